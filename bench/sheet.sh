#!/bin/sh
# Whole-process time of `vhinspect sheet` over twelve map images of 4096 x 4096 (map-like
# pictures, packed), with the CPU time and peak memory, and the number of CPUs the process may
# use. With SHEET_REV, the same sheet made by vhinspect built from that revision runs beside
# it, the two alternated pair by pair, and both must write the same files and print the same.
# Then what the sheet costs beside the PNGs it holds, on one CPU (both pinned to the same one
# with taskset): the sheet against a shell loop of `vhinspect png` over the same maps, alternated
# pair by pair; and, under callgrind (instructions, which load cannot disturb), the sheet of one
# of the maps against `png` of it, and the instructions the thumbnail scaler (scale_down) takes
# per map pixel.
#
# Usage: bench/sheet.sh [work directory]            (default build-sheet-bench)
# Environment: SHEET_REV (a git revision to compare with), SHEET_PAIRS (runs, default 7),
#              SHEET_COUNT (maps, default 12), SHEET_SIDE (default 4096), SHEET_JOBS (default 8),
#              SHEET_PNGS=0 (leave out the comparison with the PNGs), CALLGRIND=0 (leave out
#              the instruction counts)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
work=${1:-build-sheet-bench}
mkdir -p "$work"
work=$(cd "$work" && pwd)
pairs=${SHEET_PAIRS:-7}
count=${SHEET_COUNT:-12}
side=${SHEET_SIDE:-4096}
jobs=${SHEET_JOBS:-8}

sh scripts/install-deps.sh libbenchmark-dev
cmake -S "$root" -B "$work/new" -DCMAKE_BUILD_TYPE=Release -DVHPACK_BENCH=ON -DVHPACK_TESTS=OFF >/dev/null
cmake --build "$work/new" --target vhinspect vhinspect_sheet_inputs vhpack_proctime -j "$jobs" >/dev/null
proctime=$work/new/bench/vhpack_proctime
if [ -n "${SHEET_REV:-}" ]; then
    rm -rf "$work/old-src"
    mkdir -p "$work/old-src"
    git archive "$SHEET_REV" | tar -x -C "$work/old-src"
    rm -f "$work/old/CMakeCache.txt"
    cmake -S "$work/old-src" -B "$work/old" -DCMAKE_BUILD_TYPE=Release -DVHPACK_TESTS=OFF >/dev/null
    cmake --build "$work/old" --target vhinspect -j "$jobs" >/dev/null
fi

maps=$work/maps-$count-$side
[ -f "$maps/map$(printf %02d "$count").vhm" ] || "$work/new/bench/vhinspect_sheet_inputs" "$maps" "$count" "$side"

load() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown; }
value() { echo "$2" | sed "s/.*$1=\([0-9.]*\).*/\1/"; }
echo "cores (nproc): $(nproc); load average before: $(load)"
# Each run starts without the sheet of the run before.
if [ -n "${SHEET_REV:-}" ]; then
    out=$("$proctime" -n "$pairs" -w 1 -C "$work" -p 'rm -rf sheet-new' -o "$work/new.out" -- \
        "$work/new/vhinspect" sheet "$maps" -o sheet-new \
        --vs -C "$work" -p 'rm -rf sheet-old' -o "$work/old.out" -- \
        "$work/old/vhinspect" sheet "$maps" -o sheet-old)
    a=$(echo "$out" | grep '^a: ') b=$(echo "$out" | grep '^b: ') r=$(echo "$out" | grep '^ratio: ')
    sed 's/sheet-new/sheet/' "$work/new.out" > "$work/new.lines"
    sed 's/sheet-old/sheet/' "$work/old.out" > "$work/old.lines"
    if cmp -s "$work/new.lines" "$work/old.lines" && diff -r "$work/sheet-new" "$work/sheet-old" >/dev/null; then
        same="the same files and lines"
    else
        same="DIFFERENT files or lines (a change of the sheet's output)"
    fi
    printf '%-34s %10s %10s %10s\n' "sheet of $count x $side" "median ms" "CPU ms" "max RSS MiB"
    printf '%-34s %10.0f %10.0f %10.1f\n' "this tree" "$(value median_ms "$a")" "$(value cpu_ms "$a")" \
        "$(echo "$(value maxrss_kib "$a")" | awk '{ print $1 / 1024 }')"
    printf '%-34s %10.0f %10.0f %10.1f\n' "$SHEET_REV" "$(value median_ms "$b")" "$(value cpu_ms "$b")" \
        "$(echo "$(value maxrss_kib "$b")" | awk '{ print $1 / 1024 }')"
    echo "this tree / $SHEET_REV: median $(value median "$r") [$(value min "$r") .. $(value max "$r")] of $pairs pairs; $same"
else
    line=$("$proctime" -n "$pairs" -w 1 -C "$work" -p 'rm -rf sheet-new' -- \
        "$work/new/vhinspect" sheet "$maps" -o sheet-new)
    printf 'sheet of %s x %s: median %.0f ms [%.0f .. %.0f], CPU %.0f ms, max RSS %.1f MiB\n' \
        "$count" "$side" "$(value median_ms "$line")" "$(value min_ms "$line")" \
        "$(value max_ms "$line")" "$(value cpu_ms "$line")" \
        "$(echo "$(value maxrss_kib "$line")" | awk '{ print $1 / 1024 }')"
fi

if [ "${SHEET_PNGS:-1}" != 0 ]; then
    # The first CPU the process may use.
    taskset=$(command -v taskset)
    cpu=$("$taskset" -pc $$ | sed 's/.*: *//; s/[,-].*//')
    echo "one CPU ($cpu), sheet of $count x $side against the same maps written by png, alternated pair by pair:"
    out=$("$proctime" -n "$pairs" -w 1 -C "$work" -p 'rm -rf sheet-one' -- \
        "$taskset" -c "$cpu" "$work/new/vhinspect" sheet "$maps" -o sheet-one \
        --vs -C "$work" -p 'rm -rf pngs-one && mkdir pngs-one' -- \
        "$taskset" -c "$cpu" sh -c 'for f in "$1"/*.vhm; do "$0" png "$f" "pngs-one/${f##*/}.png" >/dev/null || exit 1; done' \
        "$work/new/vhinspect" "$maps")
    a=$(echo "$out" | grep '^a: ') b=$(echo "$out" | grep '^b: ') r=$(echo "$out" | grep '^ratio: ')
    printf '  sheet %.0f ms, PNGs %.0f ms (medians); sheet / PNGs: median %s [%s .. %s] of %s pairs\n' \
        "$(value median_ms "$a")" "$(value median_ms "$b")" "$(value median "$r")" \
        "$(value min "$r")" "$(value max "$r")" "$pairs"
fi

if [ "${CALLGRIND:-1}" != 0 ] && command -v valgrind >/dev/null; then
    one=$work/one-map
    rm -rf "$one" && mkdir -p "$one/maps"
    cp "$maps/map01.vhm" "$one/maps/"
    pixels=$((side * side))
    instructions() { valgrind --tool=callgrind --callgrind-out-file="$one/cg.out" "$@" 2>&1 >/dev/null | sed -n 's/.*refs: *//p' | tr -d ,; }
    # counts LABEL VHINSPECT: the sheet of one map against png of it, and the scaler's share.
    counts() {
        rm -rf "$one/sheet" "$one/one.png"
        png_ir=$(cd "$one" && instructions "$2" png maps/map01.vhm one.png)
        sheet_ir=$(cd "$one" && instructions "$2" sheet maps -o sheet)
        scale_ir=$(callgrind_annotate --inclusive=yes "$one/cg.out" | grep 'inspect::scale_down(' | head -1 | sed 's/^ *//; s/ .*//' | tr -d ,)
        echo "callgrind, $1, one map of $side x $side: sheet $sheet_ir, png $png_ir instructions; sheet / png $(echo "$sheet_ir $png_ir" | awk '{ printf "%.3f", $1 / $2 }')"
        if [ -n "$scale_ir" ]; then
            echo "  scale_down: $scale_ir instructions, $(echo "$scale_ir $pixels" | awk '{ printf "%.2f", $1 / $2 }') per map pixel"
        else
            echo "  scale_down not run (a map of at most 1024 pixels a side is sampled by nearest neighbour)"
        fi
    }
    counts "this tree" "$work/new/vhinspect"
    [ -z "${SHEET_REV:-}" ] || counts "$SHEET_REV" "$work/old/vhinspect"
fi
echo "load average after: $(load)"
