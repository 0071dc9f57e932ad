#!/usr/bin/env bash
# Usage: check_layers.sh SOURCE_DIR
set -euo pipefail
cd "$1"
failed=0

# forbid FOLDER LAYER...: no file of the folder includes a private header of those layers.
forbid() {
  local folder=$1 IFS='|'
  shift
  if grep -rnE "#[[:space:]]*include[[:space:]]*[\"<]($*)/" "$folder"; then failed=1; fi
}

layers=(foundation kernels image motion imageproc2 guidedfilter engine imageproc)
for i in "${!layers[@]}"; do
  forbid "${layers[i]}" "${layers[@]:i+1}" tests bench
done
# imageproc/ stands on foundation/, kernels/ and image/ alone.
forbid imageproc motion imageproc2 guidedfilter engine
# A host sees the public headers only.
forbid include "${layers[@]}" tests bench
forbid examples "${layers[@]}" tests bench
exit $failed
