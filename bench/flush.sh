#!/bin/sh
# What the flushes to the device cost a batch: whole-process time of vhpack converting a fresh
# batch (no map image there before, so every write creates a file and a directory entry) of 12
# and of 96 map pictures, with its flushes (fsync of each map image before its rename, fsync of
# the directory after it) and without them (the same binary with fsync and fdatasync made empty
# by the preloaded libvhpack_no_flush.so), the two alternated pair by pair in one run, so that
# both see the same load. Prints per batch the medians with and without the flushes, the median
# and range of the pairs' ratios (with / without), and the number of fsync calls of one run of
# each (strace, when installed), which shows that the preload took.
#
# The batches are written below the build directory, which must be on a disk, not a tmpfs
# (the flushes cost nothing there): the script says which file system it measured on.
#
# Usage: bench/flush.sh [build directory]          (default build-flush)
# Environment:
#   FLUSH_SIDE    side of the square map pictures (default 512)
#   FLUSH_COUNTS  the batch sizes (default "12 96")
#   FLUSH_PAIRS   pairs of runs per batch (default 21)
#   FLUSH_ARGS    vhpack's options (default -onlymaps: every picture converted)
#   FLUSH_JOBS    parallel compile jobs (default 8)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-flush}
side=${FLUSH_SIDE:-512}
counts=${FLUSH_COUNTS:-"12 96"}
pairs=${FLUSH_PAIRS:-21}
args=${FLUSH_ARGS:--onlymaps}
jobs=${FLUSH_JOBS:-8}

sh scripts/install-deps.sh libbenchmark-dev
echo "== build (Release) in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVHPACK_BENCH=ON -DVHPACK_TESTS=OFF >/dev/null
cmake --build "$build" --target vhpack vhpack_proctime vhpack_flush_inputs vhpack_no_flush \
    -j "$jobs" >/dev/null

vhpack=$(cd "$build" && pwd)/vhpack
proctime=$(cd "$build" && pwd)/bench/vhpack_proctime
no_flush=$(cd "$build" && pwd)/bench/libvhpack_no_flush.so
inputs=$(cd "$build" && pwd)/bench/flush
mkdir -p "$inputs"

fs_type=$(stat -f -c %T "$inputs")
case $fs_type in
    tmpfs | ramfs)
        echo "$inputs is on a $fs_type, where a flush costs nothing: give a build directory on a disk"
        exit 1 ;;
esac
echo "inputs in $inputs: file system $fs_type ($(df -P "$inputs" | awk 'NR == 2 { print $1 }'))"
"$build/bench/vhpack_flush_inputs" "$inputs" "$side" $counts

load() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown; }
value() { echo "$2" | sed "s/.*$1=\([0-9.]*\).*/\1/"; }
echo "cores (nproc): $(nproc); load average: $(load); $side x $side map pictures; vhpack $args"
echo
printf "%-10s %14s %14s %8s %-17s %s\n" "batch" "with flushes" "without" "ratio" "[range]" "fsync calls"
for count in $counts; do
    dir=$inputs/batch$count
    # One run of each under strace first: the flushes one run makes, with the preload and without.
    calls=""
    if command -v strace >/dev/null 2>&1; then
        for preload in "" "$no_flush"; do
            rm -f "$dir"/*.vhm
            n=$(cd "$dir" && env ${preload:+LD_PRELOAD=$preload} strace -f -qq -e trace=fsync \
                -o /dev/stdout "$vhpack" $args < "$inputs/names.txt" 2>/dev/null | grep -c 'fsync(' || true)
            calls="$calls${calls:+ / }$n"
        done
    fi
    # The same exec in both commands (env), the preload the only difference.
    out=$("$proctime" -n "$pairs" -w 1 -i "$inputs/names.txt" \
        -C "$dir" -p 'rm -f ./*.vhm' -- /usr/bin/env "$vhpack" $args \
        --vs -C "$dir" -p 'rm -f ./*.vhm' -- /usr/bin/env LD_PRELOAD="$no_flush" "$vhpack" $args) || {
        echo "batch $count failed: $out"; exit 1; }
    a=$(echo "$out" | grep '^a: ') b=$(echo "$out" | grep '^b: ') r=$(echo "$out" | grep '^ratio: ')
    printf "%-10s %11.1f ms %11.1f ms %8.3f [%.3f - %.3f] %s\n" "$count maps" \
        "$(value median_ms "$a")" "$(value median_ms "$b")" "$(value median "$r")" \
        "$(value min "$r")" "$(value max "$r")" "${calls:-(no strace)}"
done
echo "load average after: $(load)"
