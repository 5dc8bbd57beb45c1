#!/bin/sh
# What vhinspect holds and how long it takes on files far larger than the work needs to hold:
# the report of a PAK archive of 1,000,000 members (text and JSON), the listing of an archive of
# 2 GiB (sparse on disk) and the extraction of its last member, the extraction of a member that
# inflates to 1 GiB, the extraction of the member a fuzz run found (a claim of 1.25 GiB its
# stream cannot fill), a diff of two packed maps of 8192 x 8192 with its picture, and the check
# of an archive of 100,000 packed members (each inflated, one inflate state for all). Each
# command's peak memory (its maximum resident set) and median wall time; with MEMORY_REV, the
# same commands of vhinspect built from that revision run beside them, the two alternated pair
# by pair, with the ratio of the pairs' times, and their outputs compared byte for byte.
#
# Usage: bench/memory.sh [work directory]          (default build-memory-bench)
# Environment: MEMORY_REV (a git revision to compare with), MEMORY_PAIRS (runs, default 3),
#              MEMORY_JOBS (build jobs, default 8)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
work=${1:-build-memory-bench}
mkdir -p "$work"
work=$(cd "$work" && pwd)
pairs=${MEMORY_PAIRS:-3}
jobs=${MEMORY_JOBS:-8}

sh scripts/install-deps.sh libbenchmark-dev
cmake -S "$root" -B "$work/new" -DCMAKE_BUILD_TYPE=Release -DVHPACK_BENCH=ON -DVHPACK_TESTS=OFF >/dev/null
cmake --build "$work/new" --target vhinspect vhpack_memory_inputs vhpack_proctime -j "$jobs" >/dev/null
proctime=$work/new/bench/vhpack_proctime
if [ -n "${MEMORY_REV:-}" ]; then
    rm -rf "$work/old-src"
    mkdir -p "$work/old-src"
    git archive "$MEMORY_REV" | tar -x -C "$work/old-src"
    rm -f "$work/old/CMakeCache.txt"
    cmake -S "$work/old-src" -B "$work/old" -DCMAKE_BUILD_TYPE=Release -DVHPACK_TESTS=OFF >/dev/null
    cmake --build "$work/old" --target vhinspect -j "$jobs" >/dev/null
fi

inputs=$work/inputs
if [ ! -f "$inputs/b.vhm" ]; then
    "$work/new/bench/vhpack_memory_inputs" "$inputs"
    # The fuzz input is the target's own layout: a length byte and the member's name before the
    # archive.
    unit=tests/fixtures/fuzz/fuzz_pak/claim-beyond-its-stream.bin
    skip=$(( $(od -An -tu1 -N1 "$unit") + 2 ))
    tail -c +"$skip" "$unit" > "$inputs/found.pak"
fi

load() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown; }
value() { echo "$2" | sed "s/.*$1=\([0-9.]*\).*/\1/"; }
mib() { echo "$1" | awk '{ printf "%.1f", $1 / 1024 }'; }
echo "cores (nproc): $(nproc); load average before: $(load)"
if [ -n "${MEMORY_REV:-}" ]; then
    printf '%-44s %10s %10s %10s %10s %8s  %s\n' "command" "MiB now" "MiB before" "ms now" \
        "ms before" "ratio" "output"
else
    printf '%-44s %10s %10s\n' "command" "max RSS MiB" "median ms"
fi

# measure LABEL KEEP ARGS...: vhinspect ARGS in the inputs' directory (each run starts without
# d.png); KEEP yes compares the outputs of the two builds. The exit status is not the figure's:
# diff's 1 (the maps differ) and the failing check of found.pak are what the inputs make.
measure() {
    label=$1 keep=$2
    shift 2
    out_new=/dev/null out_old=/dev/null
    if [ "$keep" = yes ]; then out_new=$work/new.out out_old=$work/old.out; fi
    if [ -n "${MEMORY_REV:-}" ]; then
        out=$("$proctime" -n "$pairs" -w 1 -C "$inputs" -p 'rm -f d.png' -o "$out_new" -- \
            /bin/sh -c '"$@"; exit 0' sh "$work/new/vhinspect" "$@" \
            --vs -C "$inputs" -p 'rm -f d.png' -o "$out_old" -- \
            /bin/sh -c '"$@"; exit 0' sh "$work/old/vhinspect" "$@")
        a=$(echo "$out" | grep '^a: ') b=$(echo "$out" | grep '^b: ') r=$(echo "$out" | grep '^ratio: ')
        same=-
        if [ "$keep" = yes ]; then
            if cmp -s "$out_new" "$out_old"; then same=same; else same=DIFFERENT; fi
        fi
        printf '%-44s %10s %10s %10.0f %10.0f %8s  %s\n' "$label" "$(mib "$(value maxrss_kib "$a")")" \
            "$(mib "$(value maxrss_kib "$b")")" "$(value median_ms "$a")" "$(value median_ms "$b")" \
            "$(value median "$r")" "$same"
    else
        line=$("$proctime" -n "$pairs" -w 1 -C "$inputs" -p 'rm -f d.png' -- \
            /bin/sh -c '"$@"; exit 0' sh "$work/new/vhinspect" "$@")
        printf '%-44s %10s %10.0f\n' "$label" "$(mib "$(value maxrss_kib "$line")")" \
            "$(value median_ms "$line")"
    fi
}

measure "info, 1,000,000 members" yes info many.pak
measure "info --json, 1,000,000 members" yes info --json many.pak
measure "info, 2 GiB archive" yes info big.pak
measure "extract the last member of 2 GiB" yes extract big.pak last.txt -o -
measure "extract --unpack, 1 GiB member" no extract inflate.pak zeros.bin --unpack -o -
measure "extract --unpack, the fuzz input (1.25 GiB)" no extract found.pak vhdata.dat --unpack -o -
measure "diff --png, two maps of 8192 x 8192" yes diff a.vhm b.vhm --png d.png
measure "info, 100,000 packed members (the check)" yes info checks.pak
echo "load average after: $(load)"
