#!/bin/sh
# Builds vhpack and its benchmarks in Release and prints the performance figures:
#   1. the Google Benchmark run (medians of 5 repetitions) and its table of ratios, every stage
#      of a conversion beside its limit (memcpy for the decoders, zlib compress2 level 9 for
#      packing and conversion);
#   2. whole-process figures of the built vhpack: time of no-work runs and of a run that loads
#      a large vhdata.dat, peak memory of one conversion of 2048 x 2048 and 4096 x 4096, and a
#      batch of 16 maps of 2048 x 2048 against one map, with the core count;
#   3. when valgrind is installed, the instruction counts of one 2048 x 2048 conversion: the
#      whole process against zlib's deflate inside it (a figure that other work on the machine
#      cannot disturb, unlike the times).
#
# Usage: bench/run.sh [build directory]       (default: build-bench)
# Environment: BENCH_FILTER (regex, default all), BENCH_REPETITIONS (default 5),
#              PROCESS_RUNS (runs per whole-process figure, default 15),
#              BATCH_RUNS (runs of the batch and one-map figures, default 3),
#              CALLGRIND=0 (skip the instruction counts).
# Results are also kept in <build>/bench/results.json.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-bench}
filter=${BENCH_FILTER:-.}
repetitions=${BENCH_REPETITIONS:-5}
process_runs=${PROCESS_RUNS:-15}
batch_runs=${BATCH_RUNS:-3}
cores=$(nproc)

sh scripts/install-deps.sh libbenchmark-dev
echo "== build (Release) in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVHPACK_BENCH=ON -DVHPACK_TESTS=OFF >/dev/null
cmake --build "$build" --target vhpack vhpack_bench vhpack_proctime -j "$cores" >/dev/null

vhpack=$(cd "$build" && pwd)/vhpack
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
"$bench" --write-fixtures "$fixtures"
names=$fixtures/names.txt

# measure LABEL RUNS DIR ARGS... : prints "LABEL median_ms maxrss_kib" (and keeps the output of
# the first measured run in DIR.out).
measure() {
    label=$1 runs=$2 dir=$3
    shift 3
    line=$("$proctime" -n "$runs" -w 1 -C "$fixtures/$dir" -i "$names" -o "$fixtures/$dir.out" \
        -- "$vhpack" "$@") || { echo "$label: vhpack failed ($line)"; cat "$fixtures/$dir.out"; exit 1; }
    median=$(echo "$line" | sed 's/.*median_ms=\([0-9.]*\).*/\1/')
    rss=$(echo "$line" | sed 's/.*maxrss_kib=\([0-9]*\).*/\1/')
    echo "$label $median $rss"
}
# The data set must load, or the figure measures a failed load.
check_loaded() {
    if grep -q "structure changed\|not found\|too many\|divod" "$fixtures/$1.out"; then
        echo "the game data of $1 did not load:"; cat "$fixtures/$1.out"; exit 1
    fi
}

# The up-to-date directory needs its map image before a run can find nothing to do.
"$proctime" -n 1 -w 0 -C "$fixtures/uptodate" -i "$names" -- "$vhpack" >/dev/null

results=$fixtures/process.txt
{
    measure "no-work:option(-onlytiles)" "$process_runs" empty -onlytiles
    measure "no-work:no-pictures" "$process_runs" empty
    measure "no-work:all-up-to-date" "$process_runs" uptodate
    measure "tiny-map-without-data" "$process_runs" nodat -onlymaps
    measure "tiny-map+vhdata.dat(plain)" "$process_runs" dat -onlymaps
    measure "tiny-map+vhdata.dat(PACK)" "$process_runs" datpacked -onlymaps
    measure "tiny-map+vhdata.dat(30%)" "$process_runs" datsmall -onlymaps
    measure "one-map-2048" "$batch_runs" one2048 -onlymaps
    measure "one-map-2048(-nozip)" "$batch_runs" one2048 -onlymaps -nozip
    measure "one-map-4096" "$batch_runs" one4096 -onlymaps
    measure "one-map-4096(-nozip)" "$batch_runs" one4096 -onlymaps -nozip
    measure "batch-16x2048" "$batch_runs" batch16 -onlymaps
} > "$results"
check_loaded dat
check_loaded datpacked
check_loaded datsmall

# The in-process compress2 medians (ms) of the benchmark run, for the whole-process ratios.
compress2_ms() {
    awk -v want="\"compress2/$1/real_time_median\"," '
        $1 == "\"name\":" { name = $2 }
        $1 == "\"real_time\":" && name == want { t = $2; sub(",", "", t) }
        $1 == "\"time_unit\":" && name == want && t != "" {
            u = $2; gsub("[\",]", "", u)
            f = u == "ns" ? 1e-6 : u == "us" ? 1e-3 : u == "s" ? 1e3 : 1
            printf "%.3f", t * f; exit
        }' "$build/bench/results.json"
}
c2048=$(compress2_ms 2048)
c4096=$(compress2_ms 4096)

awk -v cores="$cores" -v c2048="${c2048:-0}" -v c4096="${c4096:-0}" '
    { ms[$1] = $2; rss[$1] = $3 }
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
        printf "\nWhole process against the in-process compress2 level 9 of the same GFX image\n"
        if (c2048 > 0) printf "one-map-2048 / compress2         %.3f (%.1f ms / %.1f ms)\n", ms["one-map-2048"] / c2048, ms["one-map-2048"], c2048
        if (c4096 > 0) printf "one-map-4096 / compress2         %.3f (%.1f ms / %.1f ms)\n", ms["one-map-4096"] / c4096, ms["one-map-4096"], c4096
        one = ms["one-map-2048"]; batch = ms["batch-16x2048"]
        waves = int((16 + cores - 1) / cores)
        printf "\nBatch of 16 maps of 2048 x 2048 on %d cores: %.0f ms, one map %.0f ms: %.2f x one map\n",
               cores, batch, one, batch / one
        printf "target: <= 1.3 x ceil(16 / %d) = %.2f x one map (%.0f ms) %s\n", cores,
               1.3 * waves, 1.3 * waves * one, batch <= 1.3 * waves * one ? "ok" : "MISSED"
    }' "$results"

if [ "${CALLGRIND:-1}" != 0 ] && command -v valgrind >/dev/null 2>&1; then
    echo
    echo "== instruction counts of one 2048 x 2048 conversion (callgrind)"
    out=$fixtures/callgrind.out
    (cd "$fixtures/one2048" && valgrind --tool=callgrind --callgrind-out-file="$out" \
        "$vhpack" -onlymaps < "$names" > /dev/null 2>&1)
    callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null | awk '
        function count(s) { gsub(",", "", s); return s + 0 }
        /PROGRAM TOTALS/ { total = count($1) }
        /[?]:deflate / { deflate = count($1) }
        /[?]:vh::pack_block/ { pack = count($1) }
        /[?]:vh::decode_pcx/ { decode = count($1) }
        END {
            printf "whole process %.0f, pack_block %.0f, deflate %.0f, PCX decode %.0f instructions\n",
                   total, pack, deflate, decode
            if (deflate > 0)
                printf "whole process / deflate: %.4f (target for one conversion: <= 1.05)\n",
                       total / deflate
        }'
fi
