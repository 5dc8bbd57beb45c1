#!/bin/sh
# Builds vhpack and its benchmarks in Release and prints the performance figures:
#   1. the Google Benchmark run (medians of 5 repetitions) and its table of ratios, every stage
#      of a conversion beside its limit (memcpy for the decoders, zlib compress2 level 9 for
#      packing and conversion);
#   2. whole-process figures of the built vhpack: time of no-work runs and of a run that loads
#      a large vhdata.dat, peak memory of one conversion of 2048 x 2048 and 4096 x 4096; and
#      every whole-process ratio measured with its two commands alternated pair by pair (median
#      and range of the pairs' ratios): one map against a bare compress2 of its GFX image, a
#      batch of 16 maps of 2048 x 2048 against one map (with its CPU use and the worker count
#      it chose), a batch of 32 with one map edited against all 32 converted and against one
#      map, an unchanged 8192 x 8192 map run again with -notest against its compression, and
#      one map of every form a picture comes in (PCX, IFF ILBM plain and ByteRun1, IFF PBM plain
#      and ByteRun1, PNG palette and grey, each plain and Adam7), map-like and dithered, of
#      KINDS_SIDE x KINDS_SIDE, each against a bare compress2 of its GFX image;
#   3. when valgrind is installed, the instruction counts of one 2048 x 2048 conversion: the
#      whole process against zlib's deflate inside it (a figure that other work on the machine
#      cannot disturb, unlike the times).
#
# Usage: bench/run.sh [build directory]       (default: build-bench)
# Environment: BENCH_FILTER (regex, default all), BENCH_REPETITIONS (default 5),
#              PROCESS_RUNS (runs per whole-process figure, default 15),
#              BATCH_RUNS (runs of the one-map peak-memory figures, default 3),
#              PAIR_RUNS (pairs per ratio, default 5),
#              KINDS_SIDE (side of the maps of every form, default 4096; KINDS=0 skips them),
#              KINDS_BEFORE (a git revision: its vhpack converts the maps of every form too, in
#                            pairs of its own against compress2, beside this tree's),
#              CALLGRIND=0 (skip the instruction counts).
# Results are also kept in <build>/bench/results.json.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-bench}
filter=${BENCH_FILTER:-.}
repetitions=${BENCH_REPETITIONS:-5}
process_runs=${PROCESS_RUNS:-15}
batch_runs=${BATCH_RUNS:-3}
pair_runs=${PAIR_RUNS:-5}
kinds_side=${KINDS_SIDE:-4096}
cores=$(nproc)

sh scripts/install-deps.sh libbenchmark-dev
echo "== build (Release) in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVHPACK_BENCH=ON -DVHPACK_TESTS=OFF >/dev/null
cmake --build "$build" --target vhpack vhpack_bench vhpack_proctime -j "$cores" >/dev/null

vhpack=$(cd "$build" && pwd)/vhpack
if [ -n "${KINDS_BEFORE:-}" ]; then
    before_src=$(cd "$build" && pwd)/before-src
    rm -rf "$before_src"
    mkdir -p "$before_src"
    git archive "$KINDS_BEFORE" | tar -x -C "$before_src"
    echo "== build of $KINDS_BEFORE ($(git rev-parse --short "$KINDS_BEFORE")) in $build/before"
    cmake -S "$before_src" -B "$build/before" -DCMAKE_BUILD_TYPE=Release -DVHPACK_TESTS=OFF >/dev/null
    cmake --build "$build/before" --target vhpack -j "$cores" >/dev/null
fi
bench=$build/bench/vhpack_bench
proctime=$build/bench/vhpack_proctime
fixtures=$(cd "$build" && pwd)/bench/fixtures

# Other work on the machine moves every time figure; the load average is printed with them.
load() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown; }
echo "cores (nproc): $cores; load average: $(load)"
echo
echo "== benchmarks (median of $repetitions repetitions)"
"$bench" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
    --benchmark_color=false \
    --benchmark_out="$build/bench/results.json" --benchmark_out_format=json

echo
echo "== whole-process figures of $vhpack (load average: $(load))"
"$bench" --write-fixtures "$fixtures" "$kinds_side"
names=$fixtures/names.txt

# value KEY LINE: the value of KEY=... in a line of vhpack_proctime.
value() { echo "$2" | sed "s/.*$1=\([0-9.]*\).*/\1/"; }

# measure LABEL RUNS DIR ARGS... : prints "LABEL median_ms maxrss_kib cpu_ms" (and keeps the
# output of the first measured run in DIR.out).
measure() {
    label=$1 runs=$2 dir=$3
    shift 3
    line=$("$proctime" -n "$runs" -w 1 -C "$fixtures/$dir" -i "$names" -o "$fixtures/$dir.out" \
        -- "$vhpack" "$@") || { echo "$label: vhpack failed ($line)"; cat "$fixtures/$dir.out"; exit 1; }
    echo "$label $(value median_ms "$line") $(value maxrss_kib "$line") $(value cpu_ms "$line")"
}

# pair LABEL_A LABEL_B COMMAND_A --vs COMMAND_B : the two commands alternated pair by pair, PAIR_RUNS
# pairs after one warm-up pair; prints a measure line for each and appends
# "LABEL_A LABEL_B ratio_median ratio_min ratio_max" (of A / B) to $ratios.
pair() {
    label_a=$1 label_b=$2
    shift 2
    out=$("$proctime" -n "$pair_runs" -w 1 -i "$names" "$@") || {
        echo "$label_a / $label_b failed: $out"; exit 1; }
    a=$(echo "$out" | grep '^a: ') b=$(echo "$out" | grep '^b: ') r=$(echo "$out" | grep '^ratio: ')
    echo "$label_a $(value median_ms "$a") $(value maxrss_kib "$a") $(value cpu_ms "$a")"
    echo "$label_b $(value median_ms "$b") $(value maxrss_kib "$b") $(value cpu_ms "$b")"
    echo "$label_a $label_b $(value median "$r") $(value min "$r") $(value max "$r")" >> "$ratios"
}
# The data set must load, or the figure measures a failed load.
check_loaded() {
    if grep -q "structure changed\|not found\|too many\|divod" "$fixtures/$1.out"; then
        echo "the game data of $1 did not load:"; cat "$fixtures/$1.out"; exit 1
    fi
}

# The up-to-date directory needs its map image before a run can find nothing to do.
"$proctime" -n 1 -w 0 -C "$fixtures/uptodate" -i "$names" -- "$vhpack" >/dev/null

# A run over a map image that holds its picture keeps its container, so every run that is to
# compress starts without its map image (rm) or with a map image of other content (cp from
# stale/: the 2048 x 2048 map image of one2048, which no other picture gives). The batch of 32
# and the 8192 x 8192 map get their own map images first.
for dir in one2048 batch32 one8192; do
    "$proctime" -n 1 -w 0 -C "$fixtures/$dir" -i "$names" -- "$vhpack" -notest >/dev/null
done
for dir in batch32 one8192; do
    mkdir -p "$fixtures/$dir/stale"
    for image in "$fixtures/$dir"/*.vhm; do cp "$fixtures/one2048/bench.vhm" "$fixtures/$dir/stale/${image##*/}"; done
done
fresh_one='rm -f bench.vhm'
workers16=$("$bench" --workers 16)
workers32=$("$bench" --workers 32)

results=$fixtures/process.txt
ratios=$fixtures/ratios.txt
: > "$ratios"
{
    measure "no-work:option(-onlytiles)" "$process_runs" empty -onlytiles
    measure "no-work:no-pictures" "$process_runs" empty
    measure "no-work:all-up-to-date" "$process_runs" uptodate
    measure "tiny-map-without-data" "$process_runs" nodat -onlymaps
    measure "tiny-map+vhdata.dat(plain)" "$process_runs" dat -onlymaps
    measure "tiny-map+vhdata.dat(PACK)" "$process_runs" datpacked -onlymaps
    measure "tiny-map+vhdata.dat(30%)" "$process_runs" datsmall -onlymaps
    measure "one-map-2048(-nozip)" "$batch_runs" one2048 -onlymaps -nozip
    measure "one-map-4096(-nozip)" "$batch_runs" one4096 -onlymaps -nozip
    pair "one-map-2048" "compress2-2048" -C "$fixtures/one2048" -p "$fresh_one" -- "$vhpack" -onlymaps \
        --vs -- "$bench" --compress2 "$fixtures/gfx2048.gfx"
    pair "one-map-4096" "compress2-4096" -C "$fixtures/one4096" -p "$fresh_one" -- "$vhpack" -onlymaps \
        --vs -- "$bench" --compress2 "$fixtures/gfx4096.gfx"
    pair "batch-16x2048" "one-map-2048/b16" -C "$fixtures/batch16" -p 'rm -f ./*.vhm' -- "$vhpack" -onlymaps \
        --vs -C "$fixtures/one2048" -p "$fresh_one" -- "$vhpack" -onlymaps
    # One edited map: map01 gets back the map image of other content and is touched, so the
    # batch has work by the date stamps.
    edited='cp stale/map01.vhm . && touch map01.map'
    pair "batch-32-one-edited" "batch-32-all" -C "$fixtures/batch32" -p "$edited" -- "$vhpack" \
        --vs -C "$fixtures/batch32" -p 'cp stale/*.vhm . && touch map01.map' -- "$vhpack"
    pair "batch-32-one-edited/1" "one-map-2048/b32" -C "$fixtures/batch32" -p "$edited" -- "$vhpack" \
        --vs -C "$fixtures/one2048" -p "$fresh_one" -- "$vhpack" -onlymaps
    pair "unchanged-8192" "compress-8192" -C "$fixtures/one8192" -- "$vhpack" -notest \
        --vs -C "$fixtures/one8192" -p 'cp stale/bench.vhm .' -- "$vhpack" -notest
    # One map of every form, each against the compression of its own GFX image.
    if [ "${KINDS:-1}" != 0 ]; then
        while read -r form gfx; do
            pair "form:$form" "compress2:$form" -C "$fixtures/kinds/$form" -p "$fresh_one" -- \
                "$vhpack" -onlymaps --vs -- "$bench" --compress2 "$fixtures/kinds/$gfx"
            if [ -n "${KINDS_BEFORE:-}" ]; then
                pair "before:$form" "compress2-before:$form" -C "$fixtures/kinds/$form" \
                    -p "$fresh_one" -- "$build/before/vhpack" -onlymaps \
                    --vs -- "$bench" --compress2 "$fixtures/kinds/$gfx"
            fi
        done < "$fixtures/kinds/list.txt"
    fi
} > "$results"
check_loaded dat
check_loaded datpacked
check_loaded datsmall

awk -v cores="$cores" -v pairs="$pair_runs" -v workers16="$workers16" -v workers32="$workers32" '
    FNR == NR { ms[$1] = $2; rss[$1] = $3; cpu[$1] = $4; next }
    { against[$1] = $2; median[$1] = $3; low[$1] = $4; high[$1] = $5; order[++pairs_seen] = $1 }
    # One ratio line: the median of the pairs ratios A / B and their range, both medians, and
    # the target when there is one.
    function ratio(a, label, target, text) {
        b = against[a]
        printf "%-42s %6.3f [%.3f - %.3f] %7.0f / %-7.0f ms  %s %s\n", label, median[a], low[a],
               high[a], ms[a], ms[b], text, target == "" ? "" : median[a] <= target ? "ok" : "MISSED"
    }
    END {
        printf "\n%-30s %12s %12s %12s %s\n", "run", "median", "max RSS", "target", ""
        split("no-work:option(-onlytiles) no-work:no-pictures no-work:all-up-to-date " \
              "tiny-map-without-data tiny-map+vhdata.dat(plain) tiny-map+vhdata.dat(PACK) " \
              "tiny-map+vhdata.dat(30%)", fast, " ")
        for (i = 1; i in fast; i++) {
            k = fast[i]
            printf "%-30s %9.2f ms %8.1f MiB %12s %s\n", k, ms[k], rss[k] / 1024, "< 10 ms",
                   ms[k] < 10 ? "ok" : "MISSED"
        }
        printf "vhdata.dat load adds to a run: %.2f ms plain, %.2f ms packed, %.2f ms for the 30 %% set\n",
               ms["tiny-map+vhdata.dat(plain)"] - ms["tiny-map-without-data"],
               ms["tiny-map+vhdata.dat(PACK)"] - ms["tiny-map-without-data"],
               ms["tiny-map+vhdata.dat(30%)"] - ms["tiny-map-without-data"]
        printf "\nPeak memory of one conversion (max RSS of the process; a run without work: %.1f MiB)\n",
               rss["no-work:no-pictures"] / 1024
        split("2048 4096", sides, " ")
        for (i = 1; i <= 2; i++) {
            s = sides[i]; gfx = s * s + 778; limit = (2.2 * gfx + 1048576) / 1024
            for (j = 0; j < 2; j++) {
                k = "one-map-" s (j ? "(-nozip)" : "")
                printf "%-30s %9.1f ms %8.1f MiB   <= %.1f MiB (2.2 x GFX + 1 MiB) %.2f x GFX %s\n",
                       k, ms[k], rss[k] / 1024, limit / 1024, rss[k] * 1024 / gfx,
                       rss[k] <= limit ? "ok" : "MISSED"
            }
        }
        printf "\nWhole-process ratios, the two commands alternated pair by pair (%d pairs):\n", pairs
        printf "%-42s %6s %-15s %-19s %s\n", "A / B", "median", " [range]", "  medians A / B", "target"
        ratio("one-map-2048", "one map 2048 / compress2 of its GFX", 1.05, "<= 1.05")
        ratio("one-map-4096", "one map 4096 / compress2 of its GFX", 1.05, "<= 1.05")
        waves = int((16 + cores - 1) / cores)
        ratio("batch-16x2048", "batch of 16 x 2048 / one map", 1.3 * waves,
              sprintf("<= 1.3 x ceil(16/%d) = %.1f", cores, 1.3 * waves))
        ratio("batch-32-one-edited", "batch of 32 x 2048, one edited / all 32", "", "")
        ratio("batch-32-one-edited/1", "batch of 32 x 2048, one edited / one map", 1.3, "<= 1.3")
        ratio("unchanged-8192", "unchanged 8192 -notest / its compression", 0.1, "<= 0.1")
        for (i = 1; i <= pairs_seen; i++) {
            k = order[i]
            if (k ~ /^form:/) ratio(k, "one map " substr(k, 6) " / compress2", 1.05, "<= 1.05")
            if (k ~ /^before:/) ratio(k, "  (before) " substr(k, 8), "", "")
        }
        printf "\nCPU use on %d cores (CPU time / wall time, medians):\n", cores
        split("batch-16x2048:" workers16 " batch-32-all:" workers32 " batch-32-one-edited:" workers32, runs, " ")
        for (i = 1; i in runs; i++) {
            split(runs[i], kw, ":")
            k = kw[1]
            printf "%-42s %7.0f ms CPU / %5.0f ms = %5.2f CPUs busy, %3.0f %% of the %d workers it chose\n",
                   k, cpu[k], ms[k], cpu[k] / ms[k], 100 * cpu[k] / ms[k] / kw[2], kw[2]
        }
    }' "$results" "$ratios"

if [ "${CALLGRIND:-1}" != 0 ] && command -v valgrind >/dev/null 2>&1; then
    # instructions LABEL DIR: the counts of one conversion that compresses, run in DIR.
    instructions() {
        out=$fixtures/callgrind-$1.out
        rm -f "$2/bench.vhm"
        (cd "$2" && valgrind --tool=callgrind --callgrind-out-file="$out" \
            "$vhpack" -onlymaps < "$names" > /dev/null 2>&1)
        callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null | awk -v label="$1" '
            function count(s) { gsub(",", "", s); return s + 0 }
            /PROGRAM TOTALS/ { total = count($1) }
            /[?]:deflate / { deflate = count($1) }
            /[?]:vh::pack_block/ { pack = count($1) }
            /[?]:vh::decode_(pcx|iff|png)[(]/ { decode = count($1) }
            END {
                printf "%s: whole process %.0f, pack_block %.0f, deflate %.0f, decode %.0f instructions\n",
                       label, total, pack, deflate, decode
                if (deflate > 0)
                    printf "%s: whole process / deflate: %.4f, decode / whole process: %.4f (target for one conversion: <= 1.05)\n",
                           label, total / deflate, decode / total
            }'
    }
    echo
    echo "== instruction counts of one conversion (callgrind)"
    instructions "map-like PCX 2048" "$fixtures/one2048"
    if [ "${KINDS:-1}" != 0 ]; then
        instructions "dithered PCX $kinds_side" "$fixtures/kinds/pcx-dithered"
    fi
fi
