#!/bin/sh
# Runs the tests of a Windows build cross-compiled with mingw-w64 (cmake/mingw-w64.cmake) under
# Wine, in a Wine prefix of the build tree's own (<build>/wine, made on the first run), with one
# wineserver kept up for all the test processes and stopped at the end. The programs and the
# test programs run without Wine's builtin zlib1.dll, so the whole-program tests also show that
# vhpack.exe starts with no DLL beside it. It is switched off for them alone, in the prefix's
# per-program settings (AppDefaults), not for every process: Wine's own processes need it
# (wineboot, services.exe, cmd.exe, and the conhost.exe of a console, through user32.dll).
# Without it the first process of a wineserver cannot finish setting up Wine's session, and
# every later process waits 5 minutes for that set-up, or fails to start.
# Every Wine process runs with the address space laid out without randomness (setarch -R, which
# the processes it starts inherit), where the system allows it: Debian's wine64 loader sits at
# 0x7d000000 with no preloader, and the kernel puts the start of its heap anywhere in the 1 GiB
# above it, so now and then (about one start in 5,000) the heap covers 0x7ffe0000, where Wine
# must map Windows' shared user data: that process ends at once with status 1 ("failed to map
# the shared user data: c0000018"), and a test that started it failed by chance.
# Usage: scripts/wine-test.sh [build directory] [ctest options ...]     (default build-mingw)
# Environment: JOBS, the tests run at once (default 8).
set -eu
if [ -z "${VHPACK_WINE_FIXED_LAYOUT:-}" ] && setarch "$(uname -m)" -R true 2>/dev/null; then
    VHPACK_WINE_FIXED_LAYOUT=1 exec setarch "$(uname -m)" -R sh "$0" "$@"
fi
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
# zlib1.dll off for every program of the build. Wine's own background processes
# (services.exe, winedevice.exe, ...) start with this first program of the wineserver and keep
# its standard output open: started here, not by a test, they hold no pipe that ctest waits on.
overrides="$build/wine-dll-overrides.reg"
printf 'Windows Registry Editor Version 5.00\r\n' >"$overrides"
for exe in "$build"/*.exe "$build"/tests/*.exe; do
    [ -f "$exe" ] || continue
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\%s\\DllOverrides]\r\n' \
        "${exe##*/}" >>"$overrides"
    printf '"zlib1"=""\r\n' >>"$overrides"
done
wine reg import "$overrides" </dev/null >/dev/null 2>&1 || {
    echo "wine-test: could not switch zlib1.dll off for the programs ($overrides)"
    exit 1
}
# A test that hangs is stopped after 5 minutes and fails. The summary ends with the skipped
# tests and why.
junit=$(cd "$build" && pwd)/Testing/junit.xml
rm -f "$junit"
status=0
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-8}" --timeout 300 \
    --output-junit "$junit" "$@" </dev/null || status=$?
sh "$(dirname "$0")/skipped-tests.sh" "$junit"
# Every program start that was tried again (by scripts/wine-run.sh or by the tests' own
# helpers) said so in its test's output, which ctest keeps for passed tests too.
log="$build/Testing/Temporary/LastTest.log"
if [ -f "$log" ]; then
    retried=$(grep -c "start retried:" "$log" || true)
    echo "program starts tried again: $retried"
    grep "start retried:" "$log" || true
fi
exit "$status"
