#!/usr/bin/env bash
# Usage: check_layers.sh SOURCE_DIR
set -euo pipefail
cd "$1"
failed=0

# forbid FOLDER LAYER...: no source of the folder includes a private header of those layers.
forbid() {
  local folder=$1 IFS='|'
  shift
  if grep -rnE "#include \"($*)/" "$folder"; then failed=1; fi
}

layers=(foundation kernels image motion imageproc2 guidedfilter engine imageproc)
for i in "${!layers[@]}"; do
  forbid "${layers[i]}" "${layers[@]:i+1}" tests bench
done
forbid imageproc imageproc2 guidedfilter engine
forbid include "${layers[@]}"
exit $failed
