#!/usr/bin/env bash
# Usage: check_install.sh BUILD_DIR
# Installs the library, and builds and runs the example against that copy in both ways.
set -euo pipefail
examples=$(dirname "$0")/../../examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$1" --prefix "$work/prefix" >/dev/null
library=$(find "$work/prefix" -name libquietframe.so)
readelf -d "$library" | grep 'SONAME.*libquietframe\.so\.5'

cmake -S "$examples" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build"
"$work/build/merge_burst" -o "$work/cmake.png"

read -ra flags < <(PKG_CONFIG_PATH=${library%/*}/pkgconfig pkg-config --cflags --libs quietframe)
cc -O2 "$examples"/*.c "${flags[@]}" -lm -o "$work/merge_burst"
LD_LIBRARY_PATH=${library%/*} "$work/merge_burst" -o "$work/pkgconfig.png"
