#!/bin/sh
# The documents' examples, run as written on an install of this build into a prefix it was not
# configured with, whose name holds a space and a quote (so the paths written into the texts at
# install time, and their quoting, are what runs):
#   - examples/README.txt of the install, from a fresh HOME, with decoys named vhpack and
#     vhinspect first on PATH (so only the full paths the text writes, and the directory written
#     into run-demo.sh, can work); the demo must end with the full paths of its directory and
#     sheet;
#   - the EXAMPLES of each man page, with the installed programs on PATH as a reader of man
#     pages has them: vhpack.1 from a fresh HOME, the others in a copy of the samples where
#     vhpack has run (as they say); `display` is a stand-in that keeps the PNG it is given;
#   - each block of README.md that opens with "$ ": its command, in a copy of the samples
#     converted as the demo does, prints exactly the lines under it.
# Also: no placeholder is left in any installed text, and a DESTDIR install names the prefix,
# never the staging directory.
# Usage: sh tests/docs/documented_examples.sh BUILD_DIR [cmake]
set -eu
build=$(cd "$1" && pwd)
cmake=${2:-cmake}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "documented examples: $*"
    exit 1
}

prefix="$work/pre fix's"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install --prefix failed"; }
docs=$prefix/share/doc/vhpack
man1=$prefix/share/man/man1
for text in "$docs"/README.md "$docs"/examples/README.txt "$docs"/examples/run-demo.sh \
    "$man1"/*.gz; do
    case $text in *.gz) gzip -dc "$text" ;; *) cat "$text" ;; esac | grep -n '@VHPACK_[A-Z_]*@' &&
        fail "$text keeps a placeholder"
done

# A directory of stand-ins for PATH: `display` keeps what it is given; decoys/ holds programs
# named vhpack and vhinspect that fail.
mkdir -p "$work/tools" "$work/decoys"
printf '#!/bin/sh\ncat >"%s/display.png"\n' "$work" >"$work/tools/display"
for name in vhpack vhinspect; do
    printf '#!/bin/sh\necho "the %s on PATH ran, not the installed one" >&2\nexit 99\n' \
        "$name" >"$work/decoys/$name"
done
chmod +x "$work/tools/display" "$work/decoys/"*

# run_doc NAME FILE DIR PATH [INPUT]: the commands of FILE, in DIR, with a fresh HOME, the given
# PATH and INPUT as standard input; the log is kept in $work/NAME.log.
run_doc() {
    rm -rf "$work/home"
    mkdir -p "$work/home"
    (cd "$3" && printf '%b' "${5:-}" |
        HOME=$work/home PATH=$4 sh "$source_dir/scripts/doc-commands.sh" --run "$2") \
        >"$work/$1.log" 2>&1 || { cat "$work/$1.log"; fail "a command of $2 failed"; }
}
expect_files() {  # DIR FILE...
    dir=$1
    shift
    for file in "$@"; do
        [ -s "$dir/$file" ] || fail "no $dir/$file after the commands"
    done
}

echo "-- examples/README.txt"
run_doc examples "$docs/examples/README.txt" "$work" "$work/decoys:$PATH" 'Coast\nIsles\n'
copy=$work/home/vhpack-examples
expect_files "$copy" coast.vhm isles.vhm harbour.vhm base/fjord.vhm base/fjord.map \
    vhsheet/index.html
printf '%s\n' "the demo's files are in $copy" \
    "its contact sheet, to open in a browser: $copy/vhsheet/index.html" >"$work/demo-end"
tail -n 2 "$work/examples.log" | cmp -s - "$work/demo-end" ||
    { tail -n 3 "$work/examples.log"; fail "the demo does not end with the paths of its files"; }

on_path="$prefix/bin:$work/tools:$PATH"
echo "-- vhpack.1"
run_doc vhpack.1 "$man1/vhpack.1.gz" "$work" "$on_path"
expect_files "$copy" coast.vhm isles.vhm harbour.vhm vhsheet/index.html

converted() {  # DIR: a copy of the samples, converted with the demo's answers
    cp -r "$docs/examples" "$1"
    (cd "$1" && printf 'Coast of Varnholm\nThe Isles\n' | "$prefix/bin/vhpack" >/dev/null)
}
for page in "$man1"/*.1.gz; do
    name=$(basename "$page" .gz)
    [ "$name" = vhpack.1 ] && continue
    echo "-- $name"
    converted "$work/$name-maps"
    run_doc "$name" "$page" "$work/$name-maps" "$on_path"
done
maps=$work/vhinspect.1-maps
expect_files "$maps" coast.png base/fjord.vhm base/fjord.map vhsheet/index.html
cmp "$work/display.png" "$maps/coast.png" || fail "display was not given the PNG of coast.vhm"

echo "-- README.md"
converted "$work/readme-maps"
# Each block: the command in $work/readme-N.sh, the lines under it in $work/readme-N.out.
awk -v to="$work/readme-" '
    /^```/ {
        if (inside) {
            inside = 0
            if (out != "") close(out)
            out = ""
        } else {
            inside = 1
            first = 1
        }
        next
    }
    inside && first {
        first = 0
        if (substr($0, 1, 2) == "$ ") {
            n++
            command = to n ".sh"
            print substr($0, 3) >command
            close(command)
            out = to n ".out"
            printf "" >out
            next
        }
    }
    inside && out != "" { print >out }
' "$source_dir/README.md"
blocks=0
for command in "$work"/readme-*.sh; do
    [ -f "$command" ] || break
    blocks=$((blocks + 1))
    (cd "$work/readme-maps" && PATH=$on_path sh -e "$command") >"$work/readme.actual" 2>&1 ||
        { cat "$work/readme.actual"; fail "README.md: $(cat "$command") failed"; }
    diff "${command%.sh}.out" "$work/readme.actual" ||
        fail "README.md: $(cat "$command") prints otherwise than README.md shows"
done
[ $blocks -gt 0 ] || fail "README.md has no block that opens with \"\$ \""

echo "-- DESTDIR"
DESTDIR=$work/stage "$cmake" --install "$build" --prefix /opt/vhpack >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "DESTDIR=... cmake --install failed"; }
staged=$work/stage/opt/vhpack
grep -qF 'cp -r /opt/vhpack/share/doc/vhpack/examples ~/vhpack-examples' \
    "$staged/share/doc/vhpack/examples/README.txt" || fail "README.txt of a DESTDIR install"
grep -qxF "installed_bin='/opt/vhpack/bin'" "$staged/share/doc/vhpack/examples/run-demo.sh" ||
    fail "run-demo.sh of a DESTDIR install"
gzip -dc "$staged/share/man/man1/vhpack.1.gz" |
    grep -qxF '.I /opt/vhpack/share/doc/vhpack/README.md' ||
    fail "vhpack.1 of a DESTDIR install"
grep -rlF "$work/stage" "$staged" && fail "a text of a DESTDIR install names the staging directory"
echo "documented examples: every one ran as written"
