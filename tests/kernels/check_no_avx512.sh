#!/usr/bin/env bash
# Usage: check_no_avx512.sh OBJDUMP LIBRARY
# Fails if the library holds an instruction on a register that only AVX-512 has: zmm0 to zmm31,
# xmm16 to xmm31, ymm16 to ymm31, or a mask register k0 to k7.
set -euo pipefail
code=$("$1" -d --no-show-raw-insn "$2")
[[ $code == *'>:'* ]] || { echo "no code found in $2" >&2; exit 1; }
found=$(grep -E '%(zmm[0-9]+|[xy]mm(1[6-9]|2[0-9]|3[01])|k[0-7])\b' <<<"$code" || true)
if [[ -n $found ]]; then
  echo "$2 holds $(wc -l <<<"$found") instructions of AVX-512, such as:" >&2
  head -5 <<<"$found" >&2
  exit 1
fi
