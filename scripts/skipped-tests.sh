#!/bin/sh
# Prints one line for each test that a ctest run skipped, "skipped: TEST: REASON", read from the
# JUnit file of that run (ctest --output-junit FILE). The reason is GoogleTest's skip message
# (the lines between "FILE:LINE: Skipped" and "[  SKIPPED ]" in the test's output, joined by
# spaces), else the last line the test printed (a test skipped by its exit status), else what
# ctest says (a required file missing, a fixture that failed). Prints nothing when no test was
# skipped or there is no such file (ctest ended before writing it).
# Usage: scripts/skipped-tests.sh JUNIT_FILE
set -eu
junit=${1:?usage: scripts/skipped-tests.sh JUNIT_FILE}
[ -f "$junit" ] || exit 0
awk '
    function attribute(line, key) {
        if (!match(line, " " key "=\"[^\"]*\"")) return ""
        return unescape(substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4))
    }
    function unescape(s) {
        gsub(/&lt;/, "<", s)
        gsub(/&gt;/, ">", s)
        gsub(/&quot;/, "\"", s)
        gsub(/&apos;/, "'\''", s)
        gsub(/&amp;/, "\\&", s)
        return s
    }
    # One line of a test output.
    function output(line) {
        if (gtest == 1) {
            if (line ~ /^\[  SKIPPED \]/) gtest = 2
            else if (line != "") message = message (message == "" ? "" : " ") line
        } else if (gtest == 0 && line ~ /: Skipped$/) {
            gtest = 1
        }
        if (line != "") last = line
    }
    /<testcase / {
        name = attribute($0, "name")
        skipped = attribute($0, "status") == "notrun"
        gtest = inside = 0
        said = message = last = ""
        next
    }
    /<skipped / { said = attribute($0, "message"); next }
    /<system-out>/ { inside = 1; sub(/.*<system-out>/, "") }
    inside {
        ends = sub(/<\/system-out>.*/, "")
        if ($0 != "" || !ends) output(unescape($0))
        if (ends) inside = 0
        next
    }
    /<\/testcase>/ && skipped {
        if (gtest) reason = message != "" ? message : "no reason given"
        else if (last != "") reason = last
        else reason = said != "" ? said : "no reason given"
        print "skipped: " name ": " reason
    }
' "$junit"
