#!/bin/sh
# Renders vhinspect contact sheets in headless Chromium and checks the screenshots with
# tests/sheet_check: every card drawn, every map's card showing its thumbnail's colours, its
# scale bar and its palette grid; given the map images, each card against its map (crisp pixels
# where drawn crisp, thumbnails that are worth their bytes) and the page's scales (one for every
# map where that keeps each visible, else groups of one scale each). By default it checks the
# demo's sheet, made afresh, two sheets of generated maps (maps of very different sizes, with
# thumbnails and failed files; maps up to 1024 pixels at one scale, one with names that need
# escapes), and a diff picture of a large map shown 256 pixels wide, whose frame must mark the
# one pixel that differs.
# Usage: scripts/check-sheet.sh [build directory] [sheet directory [map directory]]
#   build directory  configured with -DVHPACK_TESTS=ON (default: build)
#   sheet directory  check only this existing sheet
#   map directory    the map images it was made of, to check each card against its map too
# Environment: SHEET_SCREENSHOT (where the screenshots go; default <build>/sheet-screenshots)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
sh scripts/install-deps.sh chromium
cmake --build "$build" --target sheet_screenshot_check vhinspect -j 4 >/dev/null
build=$(cd "$build" && pwd)
check=$build/tests/sheet_screenshot_check
shots=${SHEET_SCREENSHOT:-$build/sheet-screenshots}
mkdir -p "$shots"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT

# screenshot PAGE WIDTH HEIGHT OUT
screenshot() {
    rm -f "$4"
    timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
        --disable-background-networking --disable-component-update --disable-sync \
        --no-first-run --force-device-scale-factor=1 --user-data-dir="$profile" \
        --window-size="$2,$3" --screenshot="$4" "file://$1" >"$profile/chromium.log" 2>&1 || {
        cat "$profile/chromium.log"; echo "chromium failed"; exit 1; }
    [ -s "$4" ] || { cat "$profile/chromium.log"; echo "chromium wrote no screenshot"; exit 1; }
}

# check_sheet NAME SHEET [MAPS]: the page 1280 px wide (4 cards a row) and tall enough for every
# card (at most about 640 px with its palette grid) and heading.
check_sheet() {
    name=$1
    sheet=$(cd "$2" && pwd)
    cards=$(grep -o '<figure class="card' "$sheet/index.html" | wc -l)
    groups=$(grep -o '<h2>' "$sheet/index.html" | wc -l)
    height=$(( 160 + ((cards + 3) / 4 + groups) * 660 ))
    echo "== sheet: $name ($sheet)"
    screenshot "$sheet/index.html" 1280 "$height" "$shots/$name.png"
    # shellcheck disable=SC2086
    "$check" "$sheet" "$shots/$name.png" ${3:-}
}

if [ $# -ge 2 ]; then
    check_sheet sheet "$2" "${3:-}"
    exit 0
fi

cmake --build "$build" --target demo >"$build/demo.log" 2>&1 || { cat "$build/demo.log"; exit 1; }
check_sheet demo "$build/demo/vhsheet" "$build/demo"

work=$build/sheet-check
rm -rf "$work"
for kind in mixed near; do
    "$check" --write-maps "$kind" "$work/$kind"
    # The mixed maps hold files that fail (status 1); anything else is an error.
    status=0
    "$build/vhinspect" sheet "$work/$kind" -o "$work/$kind-sheet" >/dev/null 2>"$work/$kind.err" || status=$?
    [ "$status" -le 1 ] || { cat "$work/$kind.err"; exit 1; }
    check_sheet "$kind" "$work/$kind-sheet" "$work/$kind"
done

echo "== diff: a one-pixel change in a 2048 x 1024 map, its picture shown 256 pixels wide"
"$check" --write-maps diff "$work/diff"
status=0
"$build/vhinspect" diff "$work/diff/a.vhm" "$work/diff/b.vhm" --png "$work/diff/where.png" || status=$?
[ "$status" -eq 1 ] || { echo "diff ended with status $status, not 1"; exit 1; }
printf '<!DOCTYPE html>\n<html><body style="margin:0;background:#fff"><img src="where.png" width="256" height="128"></body></html>\n' >"$work/diff/index.html"
screenshot "$work/diff/index.html" 600 400 "$shots/diff.png"
"$check" --diff "$work/diff/where.png" "$shots/diff.png" 256
