#!/bin/sh
# vhdat's figures: decompile and compile of the largest data set the load accepts (the records
# that fit a string store filled to its 99999 bytes: bench/vhdat_inputs.cpp), each beside
# `vhinspect info` of the same file, as whole processes on one core (taskset), alternated pair
# by pair (vhpack_proctime --vs) so that both see the same load. Prints each command's median
# and the median and range of the pairs' ratios; the target is 3 x vhinspect info. Each command
# writes its file to standard output (-o -, to /dev/null) and, apart, to a file beside the
# input, which the safe write flushes to the disk before it renames it over the old one.
#
# Usage: bench/vhdat.sh [build directory]     (default build-bench)
# Environment: PAIRS (pairs per ratio, default 11), CORE (the CPU to run on, default the last
#              one the process may use), CALLGRIND=0 (no instruction counts)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-bench}
pairs=${PAIRS:-11}

sh scripts/install-deps.sh libbenchmark-dev >/dev/null
echo "== build (Release) in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVHPACK_BENCH=ON -DVHPACK_TESTS=OFF >/dev/null
cmake --build "$build" --target vhinspect vhdat vhdat_inputs vhpack_proctime -j 8 >/dev/null
bin=$(cd "$build" && pwd)
inputs=$bin/bench/vhdat-inputs
"$bin/bench/vhdat_inputs" "$inputs"
"$bin/vhdat" decompile "$inputs/vhdata.dat" -o "$inputs/vhdata.txt" >/dev/null
echo "vhdata.txt: $(wc -l <"$inputs/vhdata.txt") lines, $(wc -c <"$inputs/vhdata.txt") bytes"
core=${CORE:-$(taskset -cp $$ | sed 's/.*[,-]//; s/.*: *//')}
load() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown; }
value() { echo "$2" | sed "s/.*$1=\([0-9.]*\).*/\1/"; }
echo "on CPU $core of $(nproc); load average before: $(load)"

# figure NAME ARGS...: the command against vhinspect info, pair by pair.
figure() {
    name=$1
    shift
    out=$(taskset -c "$core" "$bin/bench/vhpack_proctime" -n "$pairs" -w 1 -C "$inputs" -- "$@" \
        --vs -C "$inputs" -- "$bin/vhinspect" info vhdata.dat)
    a=$(echo "$out" | grep '^a: ') b=$(echo "$out" | grep '^b: ') r=$(echo "$out" | grep '^ratio: ')
    printf '%-28s %8.1f ms   vhinspect info %6.1f ms   ratio %.2f [%.2f .. %.2f]   target <= 3\n' \
        "$name" "$(value median_ms "$a")" "$(value median_ms "$b")" "$(value median "$r")" \
        "$(value min "$r")" "$(value max "$r")"
}
figure "decompile -o -" "$bin/vhdat" decompile vhdata.dat -o -
figure "compile -o -" "$bin/vhdat" compile vhdata.txt -o -
figure "decompile -o FILE" "$bin/vhdat" decompile vhdata.dat -o decompiled.txt
figure "compile -o FILE" "$bin/vhdat" compile vhdata.txt -o compiled.dat
figure "check (of the text)" "$bin/vhdat" check vhdata.txt
# Instruction counts (callgrind), which the machine's load cannot move.
if [ "${CALLGRIND:-1}" != 0 ] && command -v valgrind >/dev/null 2>&1; then
    count() {
        (cd "$inputs" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null) |
            sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
    }
    info=$(count "$bin/vhinspect" info vhdata.dat)
    for command in "decompile vhdata.dat -o -" "compile vhdata.txt -o -"; do
        # shellcheck disable=SC2086
        n=$(count "$bin/vhdat" $command)
        printf '%-28s %6.1f M instructions, vhinspect info %5.1f M: %.1f x\n' "$command" \
            "$(echo "$n" | awk '{ print $1 / 1e6 }')" "$(echo "$info" | awk '{ print $1 / 1e6 }')" \
            "$(echo "$n $info" | awk '{ print $1 / $2 }')"
    done
fi
cmp "$inputs/compiled.dat" "$inputs/vhdata.dat"
cmp "$inputs/decompiled.txt" "$inputs/vhdata.txt"
echo "the compiled file is the data set, the decompiled text its text; load average after: $(load)"
