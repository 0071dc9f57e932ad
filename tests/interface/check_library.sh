#!/usr/bin/env bash
# Usage: check_library.sh LIBRARY INCLUDE_DIR CC NM READELF
set -euo pipefail
library=$1 include=$2 cc=$3 nm=$4 readelf=$5
export LC_ALL=C
failed=0

# report MESSAGE NAMES: fails the check unless there are no names.
report() {
  [[ -z $2 ]] || { printf '%s:\n%s\n' "$1" "$2"; failed=1; }
}

symbols() {
  "$nm" -D "$@" | awk '{ sub(/@.*/, "", $NF); print $NF }' | sort -u
}

# With the export macros reduced to markers, every declaration is one line that names its symbol.
declared() {
  find "$include" -name '*.h' ! -name base.h -exec cat {} + | grep -v '#include' |
    "$cc" -E -P -x c '-DRAV_EXPORT(name)=@prefixed name' -DRAV_EXPORT_PLAIN=@plain - |
    tr '\n;' ' \n' |
    sed -nE -e 's/.*@prefixed (\w+).*/rav_dravik_10bit_\1/p' \
            -e 's/^[^(]*\b(\w+)\(.*@plain.*/\1/p' \
            -e 's/.*\b(\w+) +@plain.*/\1/p' |
    sort -u
}

report "Needs more than the C library" \
  "$("$readelf" -d "$library" | grep NEEDED | grep -vE '\[(libc\.so|ld-linux)' || true)"
report "Calls the math library" \
  "$(comm -12 <(symbols -u "$library") <(symbols --defined-only "$("$cc" -print-file-name=libm.so.6)"))"
report "Exported, but not declared in a public header" \
  "$(comm -23 <(symbols --defined-only "$library") <(declared))"
report "Declared in a public header, but not exported" \
  "$(comm -13 <(symbols --defined-only "$library") <(declared))"
exit $failed
