#!/bin/sh
# Builds vhpack and its tests and runs every test.
# Usage: scripts/test.sh [build directory] [extra cmake options ...]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
sh scripts/install-deps.sh
cmake -S . -B "$build" -DVHPACK_TESTS=ON "$@"
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
