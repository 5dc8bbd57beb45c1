#!/bin/sh
# The decoders' figures of two trees side by side: the working tree (after) against the library
# of DECODERS_REV (before), each built with this tree's benchmark and encoders into a Release
# vhpack_bench of its own, the two run in turns (the order alternating from round to round) so
# that both see the same load. Each run measures every decoder on both pictures at every size
# beside memcpy (and, for PNG, beside the inflate of its image data) and prints its decoders'
# table; this script takes the median of the rounds for each ratio and prints before, after and
# the speed-up (the median of the rounds' before / after decode times).
#
# Usage: bench/decoders.sh [work directory]           (default build-decoders)
# Environment:
#   DECODERS_REV       the revision whose library is "before" (default HEAD)
#   DECODERS_ROUNDS    runs of each build (default 5)
#   DECODERS_FILTER    benchmark regex (default: every decoder, memcpy and inflate)
#   DECODERS_MIN_TIME  minimum time of each benchmark in a run, seconds (default 0.2)
#   DECODERS_JOBS      parallel compile jobs (default 8)
# The tables of every run are kept in the work directory (after-N.txt, before-N.txt).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
work=${1:-build-decoders}
mkdir -p "$work"
work=$(cd "$work" && pwd)
rev=${DECODERS_REV:-HEAD}
rounds=${DECODERS_ROUNDS:-5}
filter=${DECODERS_FILTER:-'^(memcpy|decode_|inflate_)[^/]*/'}
min_time=${DECODERS_MIN_TIME:-0.2}
jobs=${DECODERS_JOBS:-8}

sh scripts/install-deps.sh libbenchmark-dev

# The before tree: the revision's sources with this tree's benchmark and encoders (the decoders'
# interfaces are the same, so one benchmark measures both).
src=$work/before-src
rm -rf "$src"
mkdir -p "$src"
git archive "$rev" | tar -x -C "$src"
rm -rf "$src/bench" "$src/tests/support/encoders"
cp -R bench "$src/bench"
cp -R tests/support/encoders "$src/tests/support/encoders"
echo "before: $rev ($(git rev-parse --short "$rev")); after: working tree ($(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ', with changes'))"

# build NAME SOURCES: a Release vhpack_bench in $work/NAME.
build() {
    rm -f "$work/$1/CMakeCache.txt"
    cmake -S "$2" -B "$work/$1" -DCMAKE_BUILD_TYPE=Release -DVHPACK_TESTS=OFF -DVHPACK_BENCH=ON >/dev/null
    cmake --build "$work/$1" --target vhpack_bench -j "$jobs" >/dev/null
}
build before "$src"
build after "$root"

load() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown; }
echo "cores (nproc): $(nproc); load average before: $(load)"

# once NAME ROUND: one run, its decoders' table in $work/NAME-ROUND.txt.
once() {
    "$work/$1/bench/vhpack_bench" --benchmark_filter="$filter" --benchmark_min_time="$min_time" \
        --benchmark_enable_random_interleaving=true >"$work/$1-$2.log" 2>&1 ||
        { echo "the $1 benchmark failed:"; tail -n 20 "$work/$1-$2.log"; exit 1; }
    grep '^decoder ' "$work/$1-$2.log" | grep -v ' picture ' >"$work/$1-$2.txt" || true
}
i=1
while [ "$i" -le "$rounds" ]; do
    if [ $((i % 2)) -eq 1 ]; then once before "$i"; once after "$i"; else once after "$i"; once before "$i"; fi
    i=$((i + 1))
done
echo "load average after: $(load); $rounds runs of each build"

# Columns of a table line: decoder FORM PICTURE SIDE DECODE_MS MEMCPY_MS RATIO VERDICT
# [INFLATE_MS INFLATE_RATIO VERDICT].
for f in "$work"/before-*.txt; do sed 's/^/before /' "$f"; done >"$work/all.txt"
for f in "$work"/after-*.txt; do sed 's/^/after /' "$f"; done >>"$work/all.txt"
awk '
    function median(list,   v, n, i, j, t) {
        n = split(list, v, " ")
        for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    {
        key = $3 " " $4 " " $5
        if (!(key in seen)) { seen[key] = 1; order[++keys] = key }
        ratio[$1, key] = ratio[$1, key] " " $8
        if (NF >= 12) { zratio[$1, key] = zratio[$1, key] " " $11; png[key] = 1 }
        # The rounds pair up in order: the n-th before run with the n-th after run.
        time[$1, key, ++count[$1, key]] = $6
    }
    END {
        printf "%-18s %-9s %5s  %-14s %-14s %8s   %-19s\n", "form", "picture", "size",
               "before x memcpy", "after x memcpy", "speed-up", "PNG: x inflate before / after"
        for (k = 1; k <= keys; k++) {
            key = order[k]
            speedups = ""
            for (r = 1; r <= count["after", key] && r <= count["before", key]; r++)
                speedups = speedups " " time["before", key, r] / time["after", key, r]
            split(key, f, " ")
            printf "%-18s %-9s %5s  %14.3f %14.3f %8.2f", f[1], f[2], f[3], median(ratio["before", key]),
                   median(ratio["after", key]), median(speedups)
            if (key in png) printf "   %.3f / %.3f", median(zratio["before", key]), median(zratio["after", key])
            printf "\n"
        }
    }' "$work/all.txt"
