#!/bin/sh
# Builds the three release archives as the README says (Release, tests off), each twice in two
# build directories, and checks them:
#   - the two builds of every archive are the same bytes;
#   - the contents of each archive, with its size, are printed;
#   - the Windows programs import only system DLLs and carry their version resource, and the PE
#     time stamp of each is the archives' one time (SOURCE_DATE_EPOCH, else the last commit's);
#     every text of the zip ends its lines in "\r\n";
#   - the documents' examples of an install of the Linux build into a prefix of its own run as
#     written (tests/docs/documented_examples.sh), and so do those of the tarball's README.txt,
#     in the unpacked folder (its README and LICENSE at the top), from a fresh HOME;
#   - lintian finds no error in the Debian package (its warnings are printed), and, as root,
#     dpkg -i installs it: the programs, the man pages and the licence are where they belong,
#     the installed texts name /usr/share/doc/vhpack, and their examples run as written (the demo
#     from a copy of the examples, with the installed programs), the installed vhdat compiles the
#     sample text; the package is removed again;
#   - the Windows zip, unzipped into a folder named "Mäps Work" and run under Wine in a fresh
#     prefix with no DLL beside the programs, converts the sample maps to the same map images,
#     the same printed lines (ending in "\r\n") and the same PNG as the Linux tarball's programs;
#     vhdat.exe compiles the sample text (its "\r\n" copy) to the sample game data and
#     decompiles it to the same text as the Linux vhdat; the commands README-Windows.txt lists
#     for vhinspect.exe and vhdat.exe run there;
#     "press Enter to close" ends a run only when the console is the program's own (Wine started
#     from a terminal), never when started by cmd.exe or with a redirected stream.
# Usage: scripts/release-check.sh [work directory]     (default build-release)
# Environment: REUSE=1 keeps the builds of an earlier run in the work directory.
set -eu
# The Wine runs below start with the address space laid out without randomness (setarch -R,
# inherited by everything this script starts), for the reason scripts/wine-test.sh gives:
# otherwise about one Wine start in 5,000 fails by chance.
if [ -z "${VHPACK_WINE_FIXED_LAYOUT:-}" ] && setarch "$(uname -m)" -R true 2>/dev/null; then
    VHPACK_WINE_FIXED_LAYOUT=1 exec setarch "$(uname -m)" -R sh "$0" "$@"
fi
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
# The time stamp of a PE file: 4 bytes at 8 past the "PE\0\0" whose offset is at 0x3c.
pe_time() {
    pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tu4 -j$((pe + 8)) -N4 "$1" | tr -d ' '
}
epoch=${SOURCE_DATE_EPOCH:-$(git -c "safe.directory=$source_dir" log -1 --format=%ct)}
for exe in vhpack.exe vhinspect.exe vhdat.exe; do
    [ "$(pe_time "$windows/$exe")" = "$epoch" ] || {
        echo "release check failed: the PE time stamp of $exe is $(pe_time "$windows/$exe")," \
            "not $epoch"
        exit 1
    }
done
echo "the zip's programs carry the archives' time, $epoch"
cr=$(printf '\r')
for text in README-Windows.txt README.md LICENSE.txt examples/README.txt examples/vhdata.txt; do
    if grep -q "[^$cr]\$" "$windows/$text" || grep -q "^\$" "$windows/$text"; then
        echo "release check failed: $text has a line that does not end in \\r\\n"
        exit 1
    fi
done

echo "-- the documents' examples, installed and in the tarball"
sh tests/docs/documented_examples.sh "$work/linux-a"
[ -f "$linux/README.txt" ] && cmp "$linux/LICENSE" LICENSE || {
    echo "release check failed: no README.txt and LICENSE at the top of $tgz"
    exit 1
}
# Its listing names every program of bin/.
for program in "$linux"/bin/*; do
    grep "^  bin/" "$linux/README.txt" | grep -qw "${program##*/}" || {
        echo "release check failed: the tarball's README.txt does not name bin/${program##*/}"
        exit 1
    }
done
# run_doc FILE DIR [INPUT]: the commands of FILE run in DIR with INPUT as standard input, from a
# fresh HOME ($work/home).
doc_home=$work/home
run_doc() {
    rm -rf "$doc_home"
    mkdir -p "$doc_home"
    (cd "$2" && printf '%b' "${3:-}" |
        HOME=$doc_home sh "$source_dir/scripts/doc-commands.sh" --run "$1") >"$work/doc.log" 2>&1 || {
        cat "$work/doc.log"
        echo "release check failed: a command of $1"
        exit 1
    }
}
run_doc "$linux/README.txt" "$linux" 'Coast\nIsles\n'
[ -s "$doc_home/vhpack-examples/vhsheet/index.html" ] || {
    echo "release check failed: the tarball's README.txt ran no demo"
    exit 1
}
echo "the tarball's README.txt: its commands run as written"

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
            grep -qF 'cp -r /usr/share/doc/vhpack/examples ~/vhpack-examples' \
                /usr/share/doc/vhpack/examples/README.txt &&
            gzip -dc /usr/share/man/man1/vhpack.1.gz |
            grep -qxF '.I /usr/share/doc/vhpack/README.md' &&
            (run_doc /usr/share/doc/vhpack/examples/README.txt "$work" 'Coast\nIsles\n') &&
            (run_doc /usr/share/man/man1/vhpack.1.gz "$work") &&
            [ -s "$doc_home/vhpack-examples/vhsheet/index.html" ] &&
            rm -rf "$work/installed" && cp -r /usr/share/doc/vhpack/examples "$work/installed" &&
            vhdat_examples "$work/installed" vhdat &&
            echo "installed: /usr/bin/vhpack and vhinspect convert the sample maps as the" \
                "installed texts say; man pages and copyright in place"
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
# The commands README-Windows.txt lists, "     vhinspect.exe ARGS    what it does" (and the
# same of vhdat.exe), in the examples folder where the maps were just converted.
awk '/^     (vhinspect|vhdat)\.exe / {
        line = substr($0, 6)
        if (index(line, "  ")) line = substr(line, 1, index(line, "  ") - 1)
        print line
    }' "$exe_dir/README-Windows.txt" | tr -d '\r' >"$work/windows-commands"
[ -s "$work/windows-commands" ] || {
    echo "release check failed: no commands in README-Windows.txt"
    exit 1
}
while read -r program arguments; do
    # shellcheck disable=SC2086
    (cd "$exe_dir/examples" && env WINEDLLOVERRIDES=mscoree,mshtml,zlib1= timeout 120 \
        wine "../$program" $arguments </dev/null >"$work/windows-command.txt" 2>&1) || {
        cat "$work/windows-command.txt"
        echo "release check failed: $program $arguments (README-Windows.txt) under Wine"
        exit 1
    }
done <"$work/windows-commands"
echo "Wine: the vhinspect.exe and vhdat.exe commands of README-Windows.txt run as written"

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
