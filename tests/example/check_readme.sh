#!/usr/bin/env bash
# Usage: check_readme.sh BUILD_DIR
# Compiles the README's merge as it stands there, against an installed copy, and checks that it
# gives a burst of odd size in ffmpeg's layout the bytes that the example host gives it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
readme=$here/../../README.md
examples=$here/../../examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$1" --prefix "$work/prefix" >/dev/null
library=$(find "$work/prefix" -name libquietframe.so)
read -ra flags < <(PKG_CONFIG_PATH=${library%/*}/pkgconfig pkg-config --cflags --libs quietframe)
export LD_LIBRARY_PATH=${library%/*}

# The README's one block of C, which the driver includes.
[[ $(grep -c '^```c$' "$readme") == 1 ]]
awk '/^```c$/ { inside = 1; next } /^```$/ { inside = 0 } inside' "$readme" >"$work/readme.c"
cc -O2 -Wall -Wextra -Werror -I "$work" "$here/readme_burst.c" "${flags[@]}" -lm \
  -o "$work/readme_burst"
cc -O2 "$examples"/*.c "${flags[@]}" -lm -o "$work/merge_burst"

mkdir "$work/burst"
"$work/readme_burst" 641 481 "$work/burst"
"$work/merge_burst" -o "$work/host.nv12" 641 481 "$work"/burst/frame*.nv12 | tee "$work/report"
[[ $(grep -c ': merged$' "$work/report") == 3 ]]
cmp "$work/burst/merged.nv12" "$work/host.nv12"
