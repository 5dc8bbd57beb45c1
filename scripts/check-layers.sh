#!/bin/sh
# Fails when a source file includes a project header that its folder may not use. The layers,
# from the top: programs -> maps -> files -> gamedata -> formats -> core, with platform beside core
# (files and maps may use it; gamedata and formats may not). Every include points down:
#   src/<layer>/         that layer and the layers below it
#   src/programs/<p>/    the library and program <p>'s own sources, never another program's;
#                        programs/console.h, programs/cli/ (the command line of vhinspect and
#                        vhdat) and programs/windows/ serve every program
#   tests/<layer>/       that layer and the layers below it, and the helpers in tests/support
#   tests/programs/      every program and layer, and the helpers; so does tests/sheet_check,
#                        the checker of a sheet's screenshot, which reads maps as vhinspect does
#   tests/cli/, tests/samples/   only the helpers: they run the built programs (or write files)
#   tests/support/       any layer and program; the encoders (tests/support/encoders) include
#                        no other helper, since the benchmarks build them without GoogleTest
#   fuzz/*.h             the targets' helpers: any layer and program
#   fuzz/*.cpp           the targets feed bytes in memory: core, formats, gamedata and the
#                        programs' in-memory entry points; not files, platform or maps (the disk,
#                        threads), and none of tests/ (the fuzz build has no test tree)
#   bench/               every layer of the library and the encoders (the programs are timed
#                        as whole processes)
# An include without a folder names a file beside the including one and is always allowed.
# Usage: scripts/check-layers.sh   (from anywhere in the checkout)
set -eu
cd "$(dirname "$0")/.."

LIBRARY="maps files gamedata formats platform core"
EVERY_LAYER="programs $LIBRARY"
HELPERS="support support/encoders"

# What a layer may include: itself and the layers below it.
below() {
    case "$1" in
        core) echo "core" ;;
        platform) echo "platform core" ;;
        formats) echo "formats core" ;;
        gamedata) echo "gamedata formats core" ;;
        files) echo "files gamedata formats platform core" ;;
        maps) echo "maps files gamedata formats platform core" ;;
        programs) echo "$EVERY_LAYER" ;;
        *) echo "" ;;
    esac
}

status=0

# check FILE PROGRAM ALLOWED: every include "folder/..." of FILE must name a folder in ALLOWED
# (support/encoders counts as a folder of its own). PROGRAM says which programs/<p>/ it may
# include: its own name, "*" for every program, empty for none (programs/cli/, programs/windows/
# and the files directly in programs/ are shared by all).
check() {
    file=$1
    program=$2
    ok=$3
    includes=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    for path in $(echo "$includes" | sort -u); do
        case "$path" in
            */*) ;;
            *) continue ;;
        esac
        case "$path" in
            support/encoders/*) folder=support/encoders ;;
            *) folder=${path%%/*} ;;
        esac
        case " $ok " in
            *" $folder "*) ;;
            *)
                echo "$file includes $path: it may include only $ok"
                status=1
                continue
                ;;
        esac
        case "$path" in
            programs/*/*)
                sub=${path#programs/}
                sub=${sub%%/*}
                case "$sub" in
                    cli | windows) continue ;;
                esac
                if [ "$program" != "*" ] && [ "$sub" != "$program" ]; then
                    echo "$file includes $path: one program never includes another's sources"
                    status=1
                fi
                ;;
        esac
    done
}

sources() {
    find "$@" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sort
}

for dir in src/*/; do
    layer=$(basename "$dir")
    ok=$(below "$layer")
    if [ -z "$ok" ]; then
        echo "src/$layer: a folder outside the layers"
        status=1
        continue
    fi
    for file in $(sources "$dir"); do
        program=""
        if [ "$layer" = programs ]; then
            rest=${file#src/programs/}
            case "$rest" in
                */*) program=${rest%%/*} ;;
            esac
        fi
        check "$file" "$program" "$ok"
    done
done

stray=$(find tests -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \))
if [ -n "$stray" ]; then
    echo "$stray: outside the test folders"
    status=1
fi
for dir in tests/*/; do
    name=$(basename "$dir")
    program=""
    case "$name" in
        fixtures) continue ;;
        docs | scripts) continue ;;  # shell tests of the documents and scripts: no sources
        support)
            for file in $(sources tests/support); do
                case "$file" in
                    tests/support/encoders/*) check "$file" "*" "$EVERY_LAYER support/encoders" ;;
                    *) check "$file" "*" "$EVERY_LAYER $HELPERS" ;;
                esac
            done
            continue
            ;;
        cli | samples) ok=$HELPERS ;;
        programs | sheet_check) ok="$EVERY_LAYER $HELPERS" program="*" ;;
        *)
            ok=$(below "$name")
            if [ -z "$ok" ]; then
                echo "tests/$name: a folder that tests no layer"
                status=1
                continue
            fi
            ok="$ok $HELPERS"
            ;;
    esac
    for file in $(sources "$dir"); do
        check "$file" "$program" "$ok"
    done
done

for file in $(sources fuzz); do
    case "$file" in
        *.h) check "$file" "*" "$EVERY_LAYER" ;;
        *) check "$file" "*" "programs gamedata formats core" ;;
    esac
done

for file in $(sources bench); do
    check "$file" "" "$LIBRARY support/encoders"
done

[ "$status" = 0 ] && echo "layers: every include points down"
exit "$status"
