#!/bin/sh
# Renders a vhinspect contact sheet in headless Chromium and checks the screenshot: every card
# drawn, and every map's card showing its thumbnail's colours (tests/sheet_check).
# Usage: scripts/check-sheet.sh [build directory] [sheet directory [map directory]]
#   build directory  configured with -DVHPACK_TESTS=ON (default: build)
#   sheet directory  an existing sheet (default: the demo's, <build>/demo/vhsheet, made afresh)
#   map directory    the map images it was made of, to check each card against its map too
#                    (default for the demo: <build>/demo)
# Environment: SHEET_SCREENSHOT (where the screenshot goes; default <build>/sheet-screenshot.png)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
sh scripts/install-deps.sh chromium
cmake --build "$build" --target sheet_screenshot_check -j 4 >/dev/null
if [ $# -ge 2 ]; then
    sheet=$2
    maps=${3:-}
else
    cmake --build "$build" --target demo >"$build/demo.log" 2>&1 || { cat "$build/demo.log"; exit 1; }
    sheet=$build/demo/vhsheet
    maps=$build/demo
fi
sheet=$(cd "$sheet" && pwd)
shot=${SHEET_SCREENSHOT:-$(cd "$build" && pwd)/sheet-screenshot.png}

# The page's cards are 276 px wide with 16 px between them, so a 1280 px window holds 4 in a
# row; a card with its caption and swatches is at most about 500 px high.
cards=$(grep -o '<figure class="card' "$sheet/index.html" | wc -l)
height=$(( 100 + (cards + 3) / 4 * 540 ))
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
rm -f "$shot"
timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --force-device-scale-factor=1 --user-data-dir="$profile" --window-size="1280,$height" \
    --screenshot="$shot" "file://$sheet/index.html" >"$profile/chromium.log" 2>&1 || {
    cat "$profile/chromium.log"; echo "chromium failed"; exit 1; }
[ -s "$shot" ] || { cat "$profile/chromium.log"; echo "chromium wrote no screenshot"; exit 1; }
# shellcheck disable=SC2086
"$build/tests/sheet_screenshot_check" "$sheet" "$shot" $maps
