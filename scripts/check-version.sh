#!/bin/sh
# Checks the version resource of Windows executables, read back from each file with windres:
# file and product version (the numbers and the texts) as given, a product name and a file
# description. Prints each executable's values; fails on any that is missing or wrong.
# Usage: scripts/check-version.sh VERSION program.exe ...      (VERSION: major.minor, e.g. 1.6)
set -eu
windres=${WINDRES:-x86_64-w64-mingw32-windres}
version=$1
shift
numbers="$(echo "$version" | sed 's/\./, /'), 0, 0"
status=0
for exe in "$@"; do
    rc=$("$windres" -i "$exe" -O rc 2>/dev/null) || rc=""
    value() { printf '%s\n' "$rc" | sed -n "s/^ *VALUE \"$1\", \"\(.*\)\"\$/\1/p"; }
    description=$(value FileDescription)
    product=$(value ProductName)
    echo "$exe: FileVersion $(value FileVersion), ProductVersion $(value ProductVersion)," \
        "ProductName '$product', FileDescription '$description'"
    check() {
        printf '%s\n' "$rc" | grep -Eq "$2" || { echo "$exe: $1"; status=1; }
    }
    check "no FILEVERSION $numbers" "^ *FILEVERSION $numbers\$"
    check "no PRODUCTVERSION $numbers" "^ *PRODUCTVERSION $numbers\$"
    check "FileVersion is not \"$version\"" "^ *VALUE \"FileVersion\", \"$version\"\$"
    check "ProductVersion is not \"$version\"" "^ *VALUE \"ProductVersion\", \"$version\"\$"
    [ -n "$product" ] || { echo "$exe: no ProductName"; status=1; }
    [ -n "$description" ] || { echo "$exe: no FileDescription"; status=1; }
done
exit $status
