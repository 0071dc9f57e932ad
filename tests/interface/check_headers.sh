#!/usr/bin/env bash
# Usage: check_headers.sh INCLUDE_DIR CC CXX
set -euo pipefail
include=$1 cc=$2 cxx=$3
flags=(-fsyntax-only -Wall -Wextra -pedantic -Werror -I "$include")

cd "$include"
for header in $(find quietframe -name '*.h'); do
  echo "#include <$header>" | "$cc" -std=c99 "${flags[@]}" -x c -
  echo "#include <$header>" | "$cxx" -std=c++11 "${flags[@]}" -x c++ -
done
