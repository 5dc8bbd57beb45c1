#!/bin/sh
# Converts the sample map pictures of the working directory (a copy of examples/) with vhpack,
# answering its prompts, and shows the map images it wrote; then, with vhinspect, writes the
# contact sheet of the map images (vhsheet/index.html) and shows what one map image and the game
# data hold. It ends with the full paths of the directory and of the sheet.
# Usage, in a copy of examples/ (the CMake target `demo` makes one in the build tree):
#   sh run-demo.sh [path/to/vhpack path/to/vhinspect]
# Without arguments it runs the programs installed with it, from anywhere: the install writes
# their directory into the line below (cmake --install, the Debian package). In the source tree
# and in the tarball, which may be unpacked anywhere, that line names none, and the programs on
# PATH are run.
set -eu
installed_bin='@VHPACK_BIN_DIR@'
case $installed_bin in
/*) vhpack=$installed_bin/vhpack vhinspect=$installed_bin/vhinspect ;;
*) vhpack=vhpack vhinspect=vhinspect ;;
esac
if [ $# -eq 2 ]; then
    vhpack=$1
    vhinspect=$2
elif [ $# -ne 0 ]; then
    echo "usage: sh run-demo.sh [path/to/vhpack path/to/vhinspect]" >&2
    exit 2
fi
for program in "$vhpack" "$vhinspect"; do
    case $program in
    */*) [ -x "$program" ] ;;
    *) command -v "$program" >/dev/null 2>&1 ;;
    esac || {
        echo "run-demo.sh: no program '$program' to run; name both:" \
            "sh run-demo.sh path/to/vhpack path/to/vhinspect" >&2
        exit 1
    }
done

# The pictures are listed by name: coast.map and isles.map have no map image yet, so vhpack asks
# for their names, in that order; harbour.map has one, whose stored name "Old Harbour" is reused.
# -notest converts every picture whatever the date stamps of the copied files say.
printf 'Coast of Varnholm\nThe Isles\n' | "$vhpack" -notest

echo "map images written:"
for image in *.vhm; do
    size=$(wc -c < "$image" | tr -d ' ')
    # The map name is stored from byte 14 up to its NUL.
    name=$(dd if="$image" bs=1 skip=14 count=99 2>/dev/null | tr '\000' '\n' | head -n 1)
    printf '  %-12s %6s bytes  map name "%s"\n' "$image" "$size" "$name"
done

echo
echo "contact sheet:"
"$vhinspect" sheet -o vhsheet
echo
echo "vhinspect coast.vhm vhdata.dat:"
"$vhinspect" coast.vhm vhdata.dat
echo
echo "the demo's files are in $(pwd)"
echo "its contact sheet, to open in a browser: $(pwd)/vhsheet/index.html"
