#!/bin/sh
# Prints the shell commands a document gives as examples, one a line, as a reader would type
# them, so that a test can run them:
#   - a man page (*.1 to *.9, also gzipped): the lines between .nf and .fi in its EXAMPLES
#     section, with the roff escapes \- \e and \& taken out; any other escape there fails, so
#     that an example is never run other than as it reads;
#   - any other text (README.txt): every line indented by exactly four spaces (prose and
#     listings are not).
# With --run, runs them instead, in the working directory, in one shell (a cd carries over to the
# next command) that shows each command as it runs it (sh -x) and ends at the first that fails,
# even within a list (a && b); standard input goes to the commands. A document without commands
# fails.
# Usage: scripts/doc-commands.sh [--run] FILE
set -eu
run=no
if [ "${1:-}" = --run ]; then
    run=yes
    shift
fi
file=${1:?usage: scripts/doc-commands.sh [--run] FILE}
if [ $run = yes ]; then
    script=$(mktemp)
    trap 'rm -f "$script"' EXIT
    # Each command a group of its own, followed by the exit of a failure.
    sh "$0" "$file" | sed 's/^/{ /; s/$/\n} || exit 1/' >"$script"
    [ -s "$script" ] || { echo "$file: no commands" >&2; exit 1; }
    sh -ex "$script"
    exit
fi
case $file in
*.gz) read_file() { gzip -dc "$file"; } ;;
*) read_file() { cat "$file"; } ;;
esac
case ${file%.gz} in
*.[1-9])
    read_file | awk -v file="$file" '
        /^\.SH/ { examples = ($0 ~ /^\.SH +"?EXAMPLES"?$/); next }
        !examples { next }
        /^\.nf/ { literal = 1; next }
        /^\.fi/ { literal = 0; next }
        !literal { next }
        {
            out = ""
            for (i = 1; i <= length($0); i++) {
                c = substr($0, i, 1)
                if (c != "\\") { out = out c; continue }
                e = substr($0, ++i, 1)
                if (e == "-") out = out "-"
                else if (e == "e") out = out "\\"
                else if (e != "&") {
                    printf "%s: the escape \\%s in an example: %s\n", file, e, $0 > "/dev/stderr"
                    failed = 1
                    exit 1
                }
            }
            print out
        }
        END { if (failed) exit 1 }'
    ;;
*)
    read_file | sed -n 's/^    \([^ ]\)/\1/p'
    ;;
esac
