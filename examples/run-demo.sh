#!/bin/sh
# Converts the sample map pictures of this directory with the vhpack given as the first
# argument, answering its prompts, and shows the map images it wrote; then, with the vhinspect
# given as the second, writes the contact sheet of the map images (vhsheet/index.html) and shows
# what one map image and the game data hold.
# Usage (in a copy of examples/; the CMake target `demo` does this):
#   sh ./run-demo.sh path/to/vhpack path/to/vhinspect
set -eu
vhpack=${1:?usage: sh ./run-demo.sh path/to/vhpack path/to/vhinspect}
vhinspect=${2:?usage: sh ./run-demo.sh path/to/vhpack path/to/vhinspect}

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
