#!/bin/sh
# Whole-process time of a -nozip conversion of one 4096 x 4096 map picture (PCX, plain ILBM,
# ByteRun1 ILBM; a dithered PCX) by two builds of vhpack, side by side: for each picture the two builds run in
# turns, pair by pair (the order inside a pair alternating), on the same input in the same
# directory. Prints per picture and build the median and range (min .. max) of the run times, and
# the speed-up of build A over build B: B's median / A's median (above 1: A is faster), and the
# median of the pairs' own B / A, which other work on the machine disturbs less.
#
# Usage: bench/fast_paths.sh [work directory]            (default build-fast-paths)
# Environment:
#   FAST_A, FAST_B  CMake options of build A and build B (default -DVHPACK_FAST_PATHS=ON and
#                   -DVHPACK_FAST_PATHS=OFF: the decoders' fast paths against their plain loops)
#                   The wide ByteRun1 copies alone are switched off with
#                   FAST_B='-DCMAKE_CXX_FLAGS=-DVHPACK_FAST_BYTERUN1_WIDE=0'.
#   FAST_REV        build both from this git revision instead of the working tree
#   FAST_INPUTS     the pictures to convert (default "pcx ilbm byterun1 pcx-dithered")
#   FAST_PAIRS      pairs of runs per picture (default 41)
#   FAST_SIDE       side of the square picture (default 4096)
#   FAST_JOBS       parallel compile jobs (default 8)
# Both builds are Release builds; the picture writer and the timer are built from the working
# tree. Other work on the machine moves every figure: the load average is printed with them.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
work=${1:-build-fast-paths}
mkdir -p "$work"
work=$(cd "$work" && pwd)
a_opts=${FAST_A:--DVHPACK_FAST_PATHS=ON}
b_opts=${FAST_B:--DVHPACK_FAST_PATHS=OFF}
inputs=${FAST_INPUTS:-"pcx ilbm byterun1 pcx-dithered"}
pairs=${FAST_PAIRS:-41}
side=${FAST_SIDE:-4096}
jobs=${FAST_JOBS:-8}

sh scripts/install-deps.sh libbenchmark-dev

src=$root
if [ -n "${FAST_REV:-}" ]; then
    src=$work/src
    rm -rf "$src"
    mkdir -p "$src"
    git archive "$FAST_REV" | tar -x -C "$src"
    echo "sources: $FAST_REV ($(git rev-parse --short "$FAST_REV"))"
else
    echo "sources: working tree ($(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ', with changes'))"
fi

# build NAME OPTIONS: a Release vhpack from $src in $work/NAME.
build() {
    # A fresh cache: options of an earlier run must not carry over into this one.
    rm -f "$work/$1/CMakeCache.txt"
    # shellcheck disable=SC2086
    cmake -S "$src" -B "$work/$1" -DCMAKE_BUILD_TYPE=Release -DVHPACK_TESTS=OFF $2 >/dev/null
    cmake --build "$work/$1" --target vhpack -j "$jobs" >/dev/null
}
echo "== build A ($a_opts), build B ($b_opts), tools"
build a "$a_opts"
build b "$b_opts"
cmake -S "$root" -B "$work/tools" -DCMAKE_BUILD_TYPE=Release -DVHPACK_TESTS=OFF -DVHPACK_BENCH=ON >/dev/null
cmake --build "$work/tools" --target vhpack_proctime vhpack_fast_path_inputs -j "$jobs" >/dev/null
proctime=$work/tools/bench/vhpack_proctime

pictures=$work/pictures-$side
for input in $inputs; do
    [ -f "$pictures/$input/bench.map" ] || { "$work/tools/bench/vhpack_fast_path_inputs" "$pictures" "$side"; break; }
done

load() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown; }

# once BUILD DIR: one timed run, its time in ms on standard output.
once() {
    line=$("$proctime" -n 1 -w 0 -C "$2" -i "$pictures/names.txt" -o "$2/$1.out" -- \
        "$work/$1/vhpack" -onlymaps -nozip) || { echo "build $1 failed in $2:" >&2; cat "$2/$1.out" >&2; exit 1; }
    echo "$line" | sed 's/.*median_ms=\([0-9.]*\).*/\1/'
}

echo "cores (nproc): $(nproc); load average before: $(load)"
printf '\n%-12s %9s %21s %9s %21s %7s %7s\n' picture "A median" "A range" "B median" "B range" \
    "B / A" "pairs"
for input in $inputs; do
    dir=$pictures/$input
    times=$work/times-$input.txt
    : > "$times"
    # One unmeasured run of each (the first writes the map image, later runs overwrite it); the
    # two builds must write the same map image.
    once a "$dir" >/dev/null
    cp "$dir/bench.vhm" "$dir/a.vhm"
    once b "$dir" >/dev/null
    cmp -s "$dir/bench.vhm" "$dir/a.vhm" || { echo "$input: the two builds write different map images"; exit 1; }
    i=0
    while [ "$i" -lt "$pairs" ]; do
        if [ $((i % 2)) -eq 0 ]; then
            ta=$(once a "$dir"); tb=$(once b "$dir")
        else
            tb=$(once b "$dir"); ta=$(once a "$dir")
        fi
        echo "$ta $tb" >> "$times"
        i=$((i + 1))
    done
    # ... and print the same lines.
    cmp -s "$dir/a.out" "$dir/b.out" || { echo "$input: the two builds print different lines"; exit 1; }
    awk -v input="$input" '
        function median(v, n,   i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        { a[NR] = $1; b[NR] = $2; r[NR] = $2 / $1; if (NR == 1 || $1 < amin) amin = $1; if ($1 > amax) amax = $1
          if (NR == 1 || $2 < bmin) bmin = $2; if ($2 > bmax) bmax = $2 }
        END {
            ma = median(a, NR); mb = median(b, NR)
            printf "%-12s %6.1f ms %8.1f .. %6.1f ms %6.1f ms %8.1f .. %6.1f ms %7.3f %7.3f\n",
                   input, ma, amin, amax, mb, bmin, bmax, mb / ma, median(r, NR)
        }' "$times"
done
echo "load average after: $(load); $pairs pairs per picture, times in $work/times-*.txt"
