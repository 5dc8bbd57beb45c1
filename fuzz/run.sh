#!/bin/bash
# Builds the libFuzzer targets with clang, replays every committed corpus (each file once), then
# fuzzes every target for FUZZ_SECONDS seconds, all targets at once. Fails on any crash, leak,
# timeout, out-of-memory or broken check, and leaves the input that caused it in
# <build>/fuzz-artifacts/.
#
# Usage: fuzz/run.sh [build directory]                 (default build-fuzz; 30 s per target)
#        FUZZ_SECONDS=1800 fuzz/run.sh build-fuzz      (a long run on a developer's machine)
#        FUZZ_SECONDS=1800 FUZZ_RUNS=10000000 fuzz/run.sh build-fuzz
#                                  (each target until 10 million executions or 30 minutes)
# Environment:
#   FUZZ_SECONDS  fuzzing time per target in seconds (default 30; 0: only build and replay)
#   FUZZ_TARGETS  the targets to run (default: all of them)
#   FUZZ_RUNS     also stop a target after this many executions (default: no such limit)
#   FUZZ_JOBS     how many targets fuzz at the same time (default: all of them)
# What a run finds stays in <build>/fuzz-work/<target>/ and is reused by the next run with the
# same build directory; the committed seeds in fuzz/corpus/ are never changed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-30}
targets=${FUZZ_TARGETS:-"fuzz_pcx fuzz_pcx_paths fuzz_iff fuzz_iff_paths fuzz_png fuzz_pack fuzz_pak fuzz_dat fuzz_dat_text fuzz_mapname fuzz_inspect"}
# Each input may take at most this long; a run may hold at most this much memory. The largest
# block any format can claim is just under 2 GiB, which calloc takes as untouched zero pages.
limits=(-timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=2048)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

sh scripts/install-deps.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B "$build" -DVHPACK_FUZZ=ON -DVHPACK_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_all -j "$(nproc 2>/dev/null || echo 2)"

artifacts="$build/fuzz-artifacts"
logs="$build/fuzz-logs"
mkdir -p "$artifacts" "$logs"

# The committed seeds, and the inputs that once failed (tests/fixtures/fuzz/<target>/).
# fuzz_iff_paths and fuzz_pcx_paths, which compare a decoder's two builds, start from the seeds
# of that format.
corpora() {
    local t=$1
    [ "$t" = fuzz_iff_paths ] && t=fuzz_iff
    [ "$t" = fuzz_pcx_paths ] && t=fuzz_pcx
    echo "fuzz/corpus/$t"
    [ -d "tests/fixtures/fuzz/$t" ] && echo "tests/fixtures/fuzz/$t"
    return 0
}

failed=0
passed=0
echo "== replay committed corpora"
for t in $targets; do
    # shellcheck disable=SC2046
    if "$build/fuzz/$t" -runs=0 "${limits[@]}" -artifact_prefix="$artifacts/$t-" \
        $(corpora "$t") >"$logs/$t.replay.log" 2>&1; then
        echo "$t: replayed $(grep -o 'files: [0-9]*' "$logs/$t.replay.log" | head -1 | cut -d' ' -f2) files"
    else
        echo "$t: FAILED on a committed input"
        tail -n 40 "$logs/$t.replay.log"
        failed=$((failed + 1))
    fi
done
[ "$failed" -eq 0 ] || { echo "fuzz: 0 passed, $failed failed"; exit 1; }

if [ "$seconds" -gt 0 ]; then
    echo "== fuzz each target for $seconds s"
    jobs_max=${FUZZ_JOBS:-0}
    runs=()
    [ -n "${FUZZ_RUNS:-}" ] && runs=(-runs="$FUZZ_RUNS")
    declare -A pids
    for t in $targets; do
        if [ "$jobs_max" -gt 0 ]; then
            while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do sleep 1; done
        fi
        work="$build/fuzz-work/$t"
        mkdir -p "$work"
        # shellcheck disable=SC2046
        "$build/fuzz/$t" -max_total_time="$seconds" "${runs[@]}" "${limits[@]}" -dict=fuzz/vhpack.dict \
            -artifact_prefix="$artifacts/$t-" -print_final_stats=1 \
            "$work" $(corpora "$t") >"$logs/$t.log" 2>&1 &
        pids[$t]=$!
    done
    for t in $targets; do
        if wait "${pids[$t]}"; then
            status=ok
            passed=$((passed + 1))
        else
            status=FAILED
            failed=$((failed + 1))
        fi
        execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$t.log" | grep -o '[0-9]*$' || true)
        last=$(grep -E '^#[0-9]+' "$logs/$t.log" | tail -1 || true)
        cov=$(echo "$last" | grep -o 'cov: [0-9]*' | cut -d' ' -f2 || true)
        ft=$(echo "$last" | grep -o 'ft: [0-9]*' | cut -d' ' -f2 || true)
        corp=$(echo "$last" | grep -o 'corp: [0-9]*' | cut -d' ' -f2 || true)
        echo "$t: $status, ${execs:-?} executions, cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}"
        if [ "$status" = FAILED ]; then
            tail -n 60 "$logs/$t.log"
            ls "$artifacts" | sed "s|^|  artifact: $artifacts/|"
        fi
    done
else
    passed=$(echo $targets | wc -w)
fi
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
