#!/bin/sh
# scripts/skipped-tests.sh on what this ctest writes: a small project of tests that pass, fail
# and are skipped in each way ctest knows (GoogleTest's skip with and without a message, a skip
# exit status, a required file missing), run with --output-junit; the summary must name exactly
# the skipped tests, each with its reason, the markup of the JUnit file undone.
# Usage: sh tests/scripts/skipped_tests_test.sh [cmake [ctest]]
set -eu
cmake=${1:-cmake}
ctest=${2:-ctest}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The lines GoogleTest prints for a test that calls GTEST_SKIP() << MESSAGE.
cat >"$work/gtest-skip.sh" <<'SCRIPT'
printf '[ RUN      ] Suite.Name\nsuite_test.cpp:12: Skipped\n%b\n[  SKIPPED ] Suite.Name (0 ms)\n' "$1"
SCRIPT
cat >"$work/CMakeLists.txt" <<SCRIPT
cmake_minimum_required(VERSION 3.20)
project(skips NONE)
enable_testing()
add_test(NAME Gtest.Skips COMMAND sh $work/gtest-skip.sh "needs a <limit> & \\"more\\"\\\\nin two lines")
add_test(NAME Gtest.SkipsSilently COMMAND sh $work/gtest-skip.sh "")
set_tests_properties(Gtest.Skips Gtest.SkipsSilently PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
add_test(NAME Script.Skips COMMAND sh -c "echo checking; echo 'no gzip here' >&2; exit 77")
set_tests_properties(Script.Skips PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Script.NeedsAFile COMMAND sh -c "exit 0")
set_tests_properties(Script.NeedsAFile PROPERTIES REQUIRED_FILES $work/missing)
add_test(NAME Script.Passes COMMAND sh -c "echo Skipped; exit 0")
add_test(NAME Script.Fails COMMAND sh -c "echo ': Skipped'; exit 1")
SCRIPT
"$cmake" -S "$work" -B "$work/build" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
"$ctest" --test-dir "$work/build" --output-junit "$work/junit.xml" >"$work/log" 2>&1 &&
    { cat "$work/log"; echo "the failing test passed"; exit 1; }
sh "$source_dir/scripts/skipped-tests.sh" "$work/junit.xml" >"$work/summary"
cat >"$work/expected" <<LINES
skipped: Gtest.Skips: needs a <limit> & "more" in two lines
skipped: Gtest.SkipsSilently: no reason given
skipped: Script.Skips: no gzip here
skipped: Script.NeedsAFile: Unable to find required file: $work/missing
LINES
diff "$work/expected" "$work/summary" || { echo "skipped-tests.sh: not the summary expected"; exit 1; }
# No JUnit file (ctest ended before writing one): nothing to say, and no failure.
sh "$source_dir/scripts/skipped-tests.sh" "$work/none.xml" | cmp -s - /dev/null
echo "skipped-tests.sh: every skipped test and its reason"
