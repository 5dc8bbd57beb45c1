#!/bin/sh
# Runs the tests of a Windows build cross-compiled with mingw-w64 (cmake/mingw-w64.cmake) under
# Wine, in a Wine prefix of the build tree's own (<build>/wine, made on the first run), with one
# wineserver kept up for all the test processes and stopped at the end.
# Usage: scripts/wine-test.sh [build directory] [ctest options ...]     (default build-mingw)
set -eu
build=${1:-build-mingw}
[ $# -gt 0 ] && shift
WINEPREFIX="$(cd "$build" && pwd)/wine"
# No Wine debug channels on standard error; no offer to install Mono or Gecko, which the tests
# never need.
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making the Wine prefix $WINEPREFIX"
    wineboot --init
    wineserver -w
fi
wineserver -p
trap 'wineserver -k' EXIT
trap 'exit 1' HUP INT TERM
# Wine's own background processes (services.exe, winedevice.exe, ...) start with the first
# program of a wineserver and keep its standard output open: started here, not by a test, they
# hold no pipe that ctest waits on.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-8}" "$@"
