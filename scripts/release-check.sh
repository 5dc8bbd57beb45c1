#!/bin/sh
# Builds the three release archives as the README says (Release, tests off), each twice in two
# build directories, and checks them:
#   - the two builds of every archive are the same bytes;
#   - the contents of each archive, with its size, are printed;
#   - the Windows programs import only system DLLs and carry their version resource;
#   - lintian finds no error in the Debian package (its warnings are printed), and, as root,
#     dpkg -i installs it: the programs, the man pages and the licence are where they belong and
#     the installed programs convert the sample maps and compile the sample game data text; the
#     package is removed again;
#   - the Windows zip, unzipped into a folder named "Mäps Work" and run under Wine in a fresh
#     prefix with no DLL beside the programs, converts the sample maps to the same map images,
#     the same printed lines (ending in "\r\n") and the same PNG as the Linux tarball's programs,
#     and vhdat.exe compiles the sample text (its "\r\n" copy) to the sample game data and
#     decompiles it to the same text as the Linux vhdat;
#     "press Enter to close" ends a run only when the console is the program's own (Wine started
#     from a terminal), never when started by cmd.exe or with a redirected stream.
# Usage: scripts/release-check.sh [work directory]     (default build-release)
# Environment: REUSE=1 keeps the builds of an earlier run in the work directory.
set -eu
cd "$(dirname "$0")/.."
source_dir=$(pwd)
work=${1:-build-release}
mkdir -p "$work"
work=$(cd "$work" && pwd)
version=$(sed -n 's/^project(vhpack VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
jobs=$(nproc 2>/dev/null || echo 2)
tgz=vhpack-$version-linux-$(uname -m).tar.gz
deb=vhpack_$version-1_$(dpkg --print-architecture).deb
zip=vhpack-$version-win64.zip

# build DIR [cmake options]: configures, builds and packs, the output in DIR/release.log.
build() {
    dir=$1
    shift
    [ "${REUSE:-0}" = 1 ] && [ -f "$dir/CPackConfig.cmake" ] && return
    rm -rf "$dir"
    if ! { cmake -S "$source_dir" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVHPACK_TESTS=OFF "$@" &&
        cmake --build "$dir" -j "$jobs" && (cd "$dir" && cpack); } >"$work/release.log" 2>&1; then
        cat "$work/release.log"
        echo "release check failed: building the archives in $dir"
        exit 1
    fi
}

# same FILE DIR1 DIR2: the two builds of an archive must be the same bytes.
same() {
    if ! cmp "$2/$1" "$3/$1"; then
        echo "release check failed: $1 differs between $2 and $3"
        exit 1
    fi
    echo "$1: $(wc -c <"$2/$1" | tr -d ' ') bytes, the same in both builds"
}

echo "-- building each archive twice"
build "$work/linux-a"
build "$work/linux-second-b"
build "$work/windows-a" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
build "$work/windows-second-b" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
same "$tgz" "$work/linux-a" "$work/linux-second-b"
same "$deb" "$work/linux-a" "$work/linux-second-b"
same "$zip" "$work/windows-a" "$work/windows-second-b"

echo "-- contents"
echo "$tgz:"
tar -tvf "$work/linux-a/$tgz"
echo "$deb:"
dpkg-deb --info "$work/linux-a/$deb"
dpkg-deb --contents "$work/linux-a/$deb"
echo "$zip:"
unzip -l "$work/windows-a/$zip"

echo "-- the Windows programs: imports and version resource"
unpacked=$work/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$work/windows-a/$zip" -d "$unpacked"
tar -xzf "$work/linux-a/$tgz" -C "$unpacked"
windows=$unpacked/vhpack-$version-win64
linux=$unpacked/vhpack-$version-linux-$(uname -m)
sh scripts/check-imports.sh "$windows/vhpack.exe" "$windows/vhinspect.exe" "$windows/vhdat.exe"
sh scripts/check-version.sh "$version" "$windows/vhpack.exe" "$windows/vhinspect.exe" \
    "$windows/vhdat.exe"
cr=$(printf '\r')
for text in README-Windows.txt LICENSE.txt examples/README.txt examples/vhdata.txt; do
    if grep -q "[^$cr]\$" "$windows/$text" || grep -q "^\$" "$windows/$text"; then
        echo "release check failed: $text has a line that does not end in \\r\\n"
        exit 1
    fi
done

echo "-- lintian"
lintian --fail-on error --info "$work/linux-a/$deb" || {
    echo "release check failed: lintian found errors in $deb"
    exit 1
}

# The sample maps, converted by the programs of one archive in a copy of its examples/: the
# printed lines, the map images, a PNG and a report, kept in DIR.
convert_examples() {  # DIR vhpack vhinspect [runner]
    (
        cd "$1"
        printf 'Coast of Varnholm\nThe Isles\n' | ${4-} "$2" >vhpack.txt
        ${4-} "$3" png coast.vhm coast.png >png.txt
        ${4-} "$3" coast.vhm isles.vhm harbour.vhm vhdata.dat >info.txt
    )
}

# The sample game data through vhdat: its text compiled, the file decompiled, the text checked;
# the printed lines in vhdat.txt.
vhdat_examples() {  # DIR vhdat [runner]
    (
        cd "$1"
        ${3-} "$2" compile vhdata.txt -o compiled.dat >vhdat.txt
        ${3-} "$2" decompile vhdata.dat -o decompiled.txt >>vhdat.txt
        ${3-} "$2" check vhdata.txt >>vhdat.txt
        cmp compiled.dat vhdata.dat
    )
}

echo "-- dpkg -i"
if [ "$(id -u)" = 0 ]; then
    dpkg -i "$work/linux-a/$deb"
    status=0
    {
        cmp /usr/share/doc/vhpack/copyright LICENSE &&
            man -w vhpack | grep -qx /usr/share/man/man1/vhpack.1.gz &&
            man -w vhinspect | grep -qx /usr/share/man/man1/vhinspect.1.gz &&
            man -w vhdat | grep -qx /usr/share/man/man1/vhdat.1.gz &&
            rm -rf "$work/installed" && cp -r /usr/share/doc/vhpack/examples "$work/installed" &&
            (cd "$work/installed" && sh run-demo.sh vhpack vhinspect >demo.txt) &&
            vhdat_examples "$work/installed" vhdat &&
            echo "installed: /usr/bin/vhpack and vhinspect convert the sample maps, vhdat compiles the sample text; man pages and copyright in place"
    } || status=1
    dpkg -r vhpack >/dev/null
    [ $status = 0 ] || {
        echo "release check failed: the installed package"
        exit 1
    }
else
    echo "dpkg -i skipped: not root"
fi

echo "-- the Windows zip under Wine, from a folder named 'Mäps Work'"
folder="$work/wine-run/Mäps Work"
rm -rf "$work/wine-run"
mkdir -p "$folder"
unzip -q "$work/windows-a/$zip" -d "$folder"
WINEPREFIX=$work/wine-run/prefix
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
wineboot --init >/dev/null 2>&1
wineserver -w
wineserver -p
trap 'wineserver -k' EXIT
trap 'exit 1' HUP INT TERM
# Wine's own background processes start here, outside the runs whose output is kept.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1
exe_dir="$folder/vhpack-$version-win64"
# The conversions run without Wine's builtin zlib1.dll too: the programs need no DLL of their
# own (Wine's cmd.exe does, so the console runs below keep it).
convert_examples "$exe_dir/examples" ../vhpack.exe ../vhinspect.exe \
    "env WINEDLLOVERRIDES=mscoree,mshtml,zlib1= timeout 120 wine"
convert_examples "$linux/share/doc/vhpack/examples" "$linux/bin/vhpack" "$linux/bin/vhinspect"
vhdat_examples "$exe_dir/examples" ../vhdat.exe "env WINEDLLOVERRIDES=mscoree,mshtml,zlib1= timeout 120 wine"
vhdat_examples "$linux/share/doc/vhpack/examples" "$linux/bin/vhdat"
for file in coast.vhm isles.vhm harbour.vhm coast.png compiled.dat decompiled.txt; do
    cmp "$exe_dir/examples/$file" "$linux/share/doc/vhpack/examples/$file"
done
for text in vhpack.txt png.txt info.txt vhdat.txt; do
    if grep -q "[^$cr]\$" "$exe_dir/examples/$text" || grep -q "^\$" "$exe_dir/examples/$text"; then
        echo "release check failed: a line of $text under Wine does not end in \\r\\n"
        exit 1
    fi
    tr -d '\r' <"$exe_dir/examples/$text" | cmp - "$linux/share/doc/vhpack/examples/$text"
done
echo "Wine: the same map images, PNG, game data, text and printed lines as the Linux build"

# console COMMAND: runs COMMAND under a terminal (script(1)), an Enter typed after 3 s, and
# prints what the terminal showed, without its control sequences and spaces (Wine's console
# draws some spaces as cursor moves).
console() {
    (sleep 3 && printf '\r') | timeout 120 script -qec "$1" /dev/null |
        sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r '
}
prompt="press Enter to close"
squeezed=pressEntertoclose
cd "$exe_dir/examples"
rm -f redirected.txt
console "wine ../vhpack.exe -onlytiles" | grep -q "$squeezed" || {
    echo "release check failed: no '$prompt' with a console of its own"
    exit 1
}
for command in "wine cmd /c ..\\\\vhpack.exe -onlytiles" "wine ../vhpack.exe -onlytiles >redirected.txt" \
    "wine ../vhpack.exe -onlytiles </dev/null"; do
    if console "$command" | grep -q "$squeezed" || grep -qs "$prompt" redirected.txt; then
        echo "release check failed: '$prompt' after: $command"
        exit 1
    fi
done
echo "Wine: '$prompt' with a console of its own, not from cmd.exe, not with a stream redirected"
