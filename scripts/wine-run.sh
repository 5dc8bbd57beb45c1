#!/bin/sh
# Runs one test program under Wine for ctest (the cross-build's CMAKE_CROSSCOMPILING_EMULATOR).
# Now and then a Wine process ends at once with a failing status and no output of its own: Wine
# never started the program (a GoogleTest program prints its first line before any test runs).
# Such a run is tried once more; a run that printed anything of its own counts as it is, so a
# test that fails is never retried. Wine's error lines (its err channel, quiet in a healthy run)
# go with the output, so that a start that failed says why. The output is kept in a file until
# the run has ended, and then printed whole.
# Usage: scripts/wine-run.sh PROGRAM [ARGUMENT ...]     (WINEPREFIX etc. in the environment)
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 1
trap 'rm -f "$out"' EXIT
trap 'exit 1' HUP INT TERM
WINEDEBUG=-all,err+all
export WINEDEBUG
# The address space without randomness, as scripts/wine-test.sh says why (inherited from it
# there; here for a ctest run of its own).
wine=wine
setarch "$(uname -m)" -R true 2>/dev/null && wine="setarch $(uname -m) -R wine"
try=1
while :; do
    $wine "$@" >"$out" 2>&1
    status=$?
    # Wine's own lines look like "0123:err:module:...", or "err:virtual:..." before the process
    # has an id.
    if [ "$status" -eq 0 ] || grep -qvE '^([0-9a-f]+:)?err:' "$out" || [ "$try" -ge 2 ]; then
        break
    fi
    echo "start retried: wine-run: '$1' ended with status $status before printing anything" \
        "of its own; running it once more" >&2
    sed 's/^/wine-run:   /' "$out" >&2
    try=$((try + 1))
done
cat "$out"
exit "$status"
