#!/bin/sh
# Builds vhpack and converts the bundled sample maps (examples/) in a copy inside the build tree.
# Usage: scripts/demo.sh [build directory]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
sh scripts/install-deps.sh
cmake -S . -B "$build"
cmake --build "$build" --target demo
