#!/bin/sh
# Runs the tests of a Windows build cross-compiled with mingw-w64 (cmake/mingw-w64.cmake) under
# Wine, in a Wine prefix of the build tree's own (<build>/wine, made on the first run), with one
# wineserver kept up for all the test processes and stopped at the end. The tests themselves
# run without Wine's builtin zlib1.dll (tests/CMakeLists.txt says so in the command of each),
# so the whole-program tests also show that vhpack.exe starts with no DLL beside it.
# Usage: scripts/wine-test.sh [build directory] [ctest options ...]     (default build-mingw)
# Environment: JOBS, the tests run at once (default 8).
set -eu
build=${1:-build-mingw}
[ $# -gt 0 ] && shift
WINEPREFIX="$(cd "$build" && pwd)/wine"
# No Wine debug channels on standard error; no offer to install Mono or Gecko, which the tests
# never need. (zlib1.dll cannot be switched off here: Wine's own set-up needs it.)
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
# A test that hangs is stopped after 5 minutes and run once more (a Wine process that never
# got started); a test that fails is not. The summary ends with the skipped tests and why.
junit=$(cd "$build" && pwd)/Testing/junit.xml
rm -f "$junit"
status=0
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-8}" --timeout 300 \
    --repeat after-timeout:2 --output-junit "$junit" "$@" </dev/null || status=$?
sh "$(dirname "$0")/skipped-tests.sh" "$junit"
exit $status
