#!/usr/bin/env bash
# Fails when a program of the native build imports a wide-character function
# from the C library: those take 32-bit characters, the build's wchar_t is 16.
# The host layer (base/os/host/hostwide.cpp) defines the ones in use.
set -euo pipefail
status=0
for program in "$@"; do
    found=$(nm -D --undefined-only "$program" | awk '{print $NF}' |
            grep -E '^(wcs|wmem|wcto|mbsto|mbsrto|mbrto|mbto|wcrto|wcsrto|btowc|wctob|.*wprintf|.*wscanf|.*getw|.*putw|fwide)' || true)
    if [ -n "$found" ]; then
        echo "$program imports wide functions from the C library:" $found
        status=1
    fi
done
[ $status -eq 0 ] && echo "wide functions: none imported from the C library"
exit $status
