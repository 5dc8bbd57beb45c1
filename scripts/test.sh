#!/bin/sh
# Builds vhpack and its tests and runs every test; the summary ends with one line for each
# skipped test and why it was skipped (scripts/skipped-tests.sh).
# Usage: scripts/test.sh [build directory] [extra cmake options ...]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
sh scripts/install-deps.sh
cmake -S . -B "$build" -DVHPACK_TESTS=ON "$@"
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
# The JUnit file holds each test's output, where the skip reasons are (CTest 3.21 and later).
junit=$(cd "$build" && pwd)/Testing/junit.xml
rm -f "$junit"
set --
ctest --help | grep -q -- --output-junit && set -- --output-junit "$junit"
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "$@" ||
    status=$?
sh scripts/skipped-tests.sh "$junit"
exit $status
