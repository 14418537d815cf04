#!/bin/sh
# stripped.sh OBJDUMP OBJCOPY EXE: the program as shipped carries no debug sections, and the debug
# information it lost lies in EXE.debug beside it, named by the program's debug link.
set -eu
objdump=$1 objcopy=$2 exe=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
sections() { "$objdump" -h "$1" | awk '$2 ~ /^\./ { print $2 }'; }

debug=$(sections "$exe" | grep '^\.debug_' | tr '\n' ' ' || true)
[ -z "$debug" ] || { echo "$(basename "$exe") carries debug sections: $debug"; fail=1; }
sections "$exe" | grep -qx '\.gnu_debuglink' || { echo "$(basename "$exe") has no debug link"; fail=1; }
# The link holds the file's name, then padding and a checksum.
"$objcopy" --dump-section .gnu_debuglink="$tmp/link" "$exe" "$tmp/copy" 2>/dev/null || true
[ -f "$tmp/link" ] || : >"$tmp/link"
name=$(tr '\0' '\n' <"$tmp/link" | head -n 1)
[ "$name" = "$(basename "$exe").debug" ] || { echo "the debug link names '$name', not $(basename "$exe").debug"; fail=1; }

[ -f "$exe.debug" ] || { echo "$exe.debug is missing"; exit 1; }
sections "$exe.debug" | grep -qx '\.debug_info' || { echo "$exe.debug holds no .debug_info"; fail=1; }
[ $fail -eq 0 ] && echo "$(basename "$exe"): $(wc -c <"$exe") bytes, no debug sections;" \
  "$(basename "$exe").debug: $(wc -c <"$exe.debug") bytes"
exit $fail
