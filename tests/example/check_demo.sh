#!/usr/bin/env bash
# Runs the demo as a new user would, on its own burst and on files.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -f build/demo.png
scripts/demo | tee "$work/report"
[[ -s build/demo.png && $(grep -c ': merged' "$work/report") == 6 ]]
awk '/^luma noise/ { quieter = $5 < $3 / 2 } END { exit !quieter }' "$work/report"

head -c $((640 * 480 * 3 / 2)) /dev/zero | tr '\0' x >"$work/flat"
scripts/demo 640 480 "$work/merged" "$work/flat" "$work/flat"
[[ $(wc -c <"$work/merged") == $(wc -c <"$work/flat") ]]

# A short file and a missing one are named, and nothing is written.
head -c 1000 "$work/flat" >"$work/short"
for bad in short missing; do
  if scripts/demo 640 480 "$work/none" "$work/flat" "$work/$bad" 2>"$work/error"; then exit 1; fi
  grep "merge_burst: .*$bad" "$work/error"
  [[ ! -e $work/none ]]
done
