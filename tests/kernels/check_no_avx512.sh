#!/usr/bin/env bash
# Usage: check_no_avx512.sh OBJDUMP LIBRARY
# Fails if the 64-bit library holds an AVX-512 instruction: one in the EVEX encoding, which starts
# with the byte 62 there (after an address-size prefix 67, if any), or one on a register that only
# AVX-512 has (zmm0 to zmm31, xmm16 to xmm31, ymm16 to ymm31, the masks k0 to k7).
set -euo pipefail
code=$("$1" -d "$2")
[[ $code == *'>:'* ]] || { echo "no code found in $2" >&2; exit 1; }
# Lines of an instruction read "address:<tab>bytes<tab>mnemonic"; longer ones go on with bytes alone.
found=$(awk -F'\t' 'NF >= 3 && ($2 ~ /^(67 )?62 / ||
  $3 ~ /%(zmm[0-9]+|[xy]mm(1[6-9]|2[0-9]|3[01])|k[0-7])([^0-9]|$)/)' <<<"$code")
if [[ -n $found ]]; then
  echo "$2 holds $(wc -l <<<"$found") instructions of AVX-512, such as:" >&2
  head -5 <<<"$found" >&2
  exit 1
fi
