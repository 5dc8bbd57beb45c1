#!/bin/sh
# Fails when a C++ source of the project differs from what clang-format makes of it with the
# project's .clang-format (clang-format 14). Usage: scripts/check-format.sh   (from anywhere)
set -eu
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$format" ] || { echo "check-format: clang-format is not installed"; exit 1; }
git ls-files '*.cpp' '*.h' '*.inc' | xargs "$format" --dry-run --Werror
echo "format: every source as clang-format writes it"
