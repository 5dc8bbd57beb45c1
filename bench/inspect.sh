#!/bin/sh
# vhinspect's figures, measured side by side in one run:
#   1. `png` of map-like and dithered pictures of 2048 and 4096 pixels a side against the PNG
#      writers people already use on the same pixels: pnmtopng (netpbm, from a PPM), ImageMagick
#      (convert, from the PCX) and Pillow (python3-pil, from the PCX). The commands run round
#      robin, one of each in turn, so that all see the same load; each figure is the median of
#      the runs' wall times, with the PNG's size.
#   2. the PNG writer alone, in-process against in-process: vhinspect's encode_png timed inside
#      vhpack_png_encode_time, Pillow's save() timed inside its Python process (into memory,
#      each after one unmeasured write of the same picture), the two alternated round robin;
#      the medians of the timed writes and the PNGs' sizes.
#   3. the text and the JSON report of PAK archives of 1,000, 4,000 and 20,000 members, round
#      robin the same way: text must stay within 2 x its JSON (linear, as JSON is).
# A peer that is not installed is left out (the figures then say so); the script installs them
# where it may (scripts/install-deps.sh), and nothing else needs them.
#
# Usage: bench/inspect.sh [build directory]     (default: build-bench)
# Environment: RUNS (runs per command, default 7), PILLOW_PYTHON (a python3 with PIL, default
#              /usr/bin/python3).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${RUNS:-7}
pillow_python=${PILLOW_PYTHON:-/usr/bin/python3}

sh scripts/install-deps.sh netpbm imagemagick python3-pil >/dev/null 2>&1 || true
echo "== build (Release) in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVHPACK_BENCH=ON -DVHPACK_TESTS=OFF >/dev/null
cmake --build "$build" --target vhinspect vhpack_inspect_inputs vhpack_png_encode_time -j "$(nproc)" >/dev/null
vhinspect=$(cd "$build" && pwd)/vhinspect
inputs=$(cd "$build" && pwd)/bench/inspect-inputs
rm -rf "$inputs"
"$build/bench/vhpack_inspect_inputs" "$inputs"

# ImageMagick's own convert (a wrapper earlier in PATH may stand in for it).
convert=/usr/bin/convert
[ -x "$convert" ] || convert=$(command -v convert || true)

encode_time=$(cd "$build" && pwd)/bench/vhpack_png_encode_time

python3 - "$vhinspect" "$inputs" "$runs" "$convert" "$pillow_python" "$encode_time" <<'PY'
import os, shutil, statistics, subprocess, sys, time

vhinspect, inputs, runs, convert, pillow = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
encode_time = sys.argv[6]
out = os.path.join(inputs, "out")
os.makedirs(out, exist_ok=True)

def have_pillow():
    return os.path.exists(pillow) and subprocess.run(
        [pillow, "-c", "import PIL"], capture_output=True).returncode == 0

def tools(stem):
    pcx, ppm = os.path.join(inputs, stem + ".pcx"), os.path.join(inputs, stem + ".ppm")
    t = [("vhinspect png", [vhinspect, "png", pcx, os.path.join(out, "vh.png")], None, "vh.png")]
    if shutil.which("pnmtopng"):
        t.append(("pnmtopng", ["pnmtopng", ppm], "pnm.png", "pnm.png"))
    if convert:
        t.append(("ImageMagick", [convert, pcx, os.path.join(out, "im.png")], None, "im.png"))
    if have_pillow():
        t.append(("Pillow", [pillow, "-c", "import sys; from PIL import Image; "
                  "Image.open(sys.argv[1]).save(sys.argv[2])", pcx, os.path.join(out, "pil.png")],
                  None, "pil.png"))
    return t

def run_once(args, stdout_name):
    stdout = open(os.path.join(out, stdout_name), "wb") if stdout_name else subprocess.DEVNULL
    start = time.perf_counter()
    subprocess.run(args, stdout=stdout, stderr=subprocess.DEVNULL, check=True)
    elapsed = time.perf_counter() - start
    if stdout_name:
        stdout.close()
    return elapsed

def round_robin(commands):
    times = {name: [] for name, *_ in commands}
    for name, args, stdout_name, _ in commands:  # warm-up
        run_once(args, stdout_name)
    for _ in range(runs):
        for name, args, stdout_name, _ in commands:
            times[name].append(run_once(args, stdout_name))
    return {name: statistics.median(t) * 1000 for name, t in times.items()}

print("== png: median ms of %d runs and PNG bytes, side by side" % runs)
print("%-14s %-14s %9s %10s %9s %9s" % ("picture", "writer", "ms", "bytes", "time/best", "size/best"))
for stem in ["map-2048", "dithered-2048", "map-4096", "dithered-4096"]:
    commands = tools(stem)
    medians = round_robin(commands)
    sizes = {name: os.path.getsize(os.path.join(out, f)) for name, _, _, f in commands}
    peers = [n for n in medians if n != "vhinspect png"]
    best_time = min((medians[n] for n in peers), default=float("nan"))
    best_size = min((sizes[n] for n in peers), default=float("nan"))
    for name in medians:
        print("%-14s %-14s %9.1f %10d %9.2f %9.4f" % (stem, name, medians[name], sizes[name],
              medians[name] / best_time, sizes[name] / best_size))
    if not peers:
        print("%-14s (no peer installed)" % stem)

PILLOW_SAVE = """
import io, sys, time
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
im.save(io.BytesIO(), "PNG")
b = io.BytesIO(); t = time.perf_counter(); im.save(b, "PNG"); e = time.perf_counter() - t
print("ms=%.3f bytes=%d" % (e * 1000, len(b.getvalue())))
"""

def timed(args):
    fields = dict(f.split("=") for f in subprocess.run(
        args, capture_output=True, text=True, check=True).stdout.split())
    return float(fields["ms"]), int(fields["bytes"])

print("== PNG writer in-process: median ms of %d timed writes, round robin, and PNG bytes" % runs)
if have_pillow():
    print("%-14s %12s %10s %12s %10s %9s %9s" % ("picture", "encode_png", "bytes", "Pillow save",
          "bytes", "time", "size"))
    for stem in ["dithered-2048", "map-2048", "dithered-4096", "map-4096"]:
        pcx = os.path.join(inputs, stem + ".pcx")
        writers = [("vh", [encode_time, pcx]), ("pil", [pillow, "-c", PILLOW_SAVE, pcx])]
        times, sizes = {"vh": [], "pil": []}, {}
        for _ in range(runs):
            for name, args in writers:
                ms, size = timed(args)
                times[name].append(ms)
                sizes[name] = size
        vh, pil = statistics.median(times["vh"]), statistics.median(times["pil"])
        print("%-14s %12.1f %10d %12.1f %10d %9.2f %9.4f" % (stem, vh, sizes["vh"], pil,
              sizes["pil"], vh / pil, sizes["vh"] / sizes["pil"]))
else:
    print("(Pillow is not installed)")

print("== info of a PAK archive: median ms of %d runs, text against JSON" % runs)
print("%-9s %9s %9s %7s" % ("members", "text ms", "json ms", "ratio"))
for count in [1000, 4000, 20000]:
    pak = os.path.join(inputs, "pak-%d.pak" % count)
    medians = round_robin([("text", [vhinspect, "info", pak], None, None),
                           ("json", [vhinspect, "info", "--json", pak], None, None)])
    print("%-9d %9.1f %9.1f %7.2f" % (count, medians["text"], medians["json"],
          medians["text"] / medians["json"]))
PY
