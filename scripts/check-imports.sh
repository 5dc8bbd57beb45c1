#!/bin/sh
# Checks that Windows executables import only DLLs that every Windows system has, so that each
# runs from a folder of its own with no DLL beside it. Prints each executable's imports; fails
# on any DLL outside the list below.
# Usage: scripts/check-imports.sh program.exe ...
set -eu
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
# The system's own DLLs (letter case ignored): the kernel and user interface libraries, the C
# runtimes (msvcrt, the Universal CRT and its api-ms-win-* forwarders), and the few other
# libraries that are part of every installation.
system_dlls='^(kernel32|ntdll|user32|gdi32|advapi32|shell32|ole32|oleaut32|ws2_32|bcrypt|psapi|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
for exe in "$@"; do
    dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if [ -z "$dlls" ]; then
        echo "$exe: no import table found"
        status=1
        continue
    fi
    echo "$exe imports:" $dlls
    for dll in $dlls; do
        if ! printf '%s\n' "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system_dlls"; then
            echo "$exe: imports $dll, which is not a system DLL"
            status=1
        fi
    done
done
exit $status
