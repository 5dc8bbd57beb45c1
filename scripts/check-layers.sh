#!/bin/sh
# Fails when a source file includes a project header from a folder above its own. The layers,
# from the top: programs -> maps -> files -> gamedata -> formats -> core, with platform beside core
# (files and maps may use it; gamedata and formats may not).
# Usage: scripts/check-layers.sh   (from anywhere in the checkout)
set -eu
cd "$(dirname "$0")/.."
allowed() {
    case "$1" in
        core) echo "core" ;;
        platform) echo "platform core" ;;
        formats) echo "formats core" ;;
        gamedata) echo "gamedata formats core" ;;
        files) echo "files gamedata formats platform core" ;;
        maps) echo "maps files gamedata formats platform core" ;;
        programs) echo "programs maps files gamedata formats platform core" ;;
        *) echo "" ;;
    esac
}
status=0
for dir in src/*/; do
    layer=$(basename "$dir")
    ok=$(allowed "$layer")
    if [ -z "$ok" ]; then
        echo "src/$layer: a folder outside the layers"
        status=1
        continue
    fi
    for file in $(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \)); do
        for target in $(sed -n 's/^#include "\([a-z_]*\)\/.*/\1/p' "$file" | sort -u); do
            case " $ok " in
                *" $target "*) ;;
                *) echo "$file includes $target/, above its own layer ($layer)"; status=1 ;;
            esac
        done
    done
done
[ "$status" = 0 ] && echo "layers: every include points down"
exit "$status"
