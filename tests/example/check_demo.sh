#!/usr/bin/env bash
# Runs the demo as a new user would, on its own burst and on files.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A check that fails names its line; the failures that the checks provoke are marked as expected.
trap 'echo "check_demo.sh: the check on line $LINENO failed" >&2' ERR

source tests/example/support.sh

# The host itself, which scripts/demo has built by the time a check runs it directly.
merge_burst=build/release/examples/merge_burst

# The demo's figures: one frame's and the merged picture's distance from the scene without noise.
# With the host's settings the merge leaves at most half a frame's noise; the library's own
# sharpening (900) lifts it with the detail, though not above one frame's. A setting reaches the
# library, and is taken before the picture's path where scripts/demo fills that in.
rm -f build/demo.png
scripts/demo --set SharpnessEnhanceLevel=900 | tee "$work/report"
mv build/demo.png "$work/sharpened.png"
scripts/demo | tee -a "$work/report"
[[ -s build/demo.png && $(grep -c ': merged' "$work/report") == 12 ]]
[[ $(grep -oE '^frame [0-9]+' "$work/report" | sort -u | xargs) == "$(printf 'frame %d ' {1..6} | xargs)" ]]
if cmp -s build/demo.png "$work/sharpened.png"; then exit 1; fi
awk '/^luma error against the noiseless scene \(root mean square, whole picture\): one frame / {
       one = $(NF - 2) + 0; merged = $NF + 0
       good += ++runs == 1 ? merged < one : merged <= one / 2
     } END { exit !(runs == 2 && good == 2) }' "$work/report"
no_temporary build

# The same holds on bursts of other scenes, of 1280 x 960 and with noise of deviation 4 to 12: the
# noise that the merge leaves (against the noiseless frames merged alike) is about half one
# frame's or less. Of the base frame's finest detail (below 1.5 pixels) the merge keeps 0.7 to 0.9:
# aligning the other frames at sub-pixel shifts softens it, and the sharpening gives some back.
# noisy_burst.c says how each figure is measured.
cc -O2 tests/example/noisy_burst.c -lm -o "$work/noisy_burst"
for scene in 0 1 2; do
  for sigma in 4 8 12; do
    mkdir "$work/burst"
    "$work/noisy_burst" make 1280 960 $scene $sigma "$work/burst"
    "$merge_burst" -o "$work/burst/merged.nv12" 1280 960 "$work"/burst/noisy?.nv12 >/dev/null
    "$merge_burst" -o "$work/burst/merged-clean.nv12" 1280 960 "$work"/burst/clean?.nv12 >/dev/null
    echo "scene $scene, noise $sigma: $("$work/noisy_burst" measure 1280 960 "$work/burst")" |
      tee "$work/figures"
    awk '{ exit !($(NF - 2) <= 0.6 * $(NF - 6) && $NF >= 0.65) }' "$work/figures"
    rm -r "$work/burst"
  done
done

head -c $((640 * 480 * 3 / 2)) /dev/zero | tr '\0' x >"$work/flat"
scripts/demo -o "$work/merged" 640 480 "$work/flat" "$work/flat"
[[ $(wc -c <"$work/merged") == $(wc -c <"$work/flat") ]]

# Odd sides, laid out as ffmpeg writes them: 481 rows of 641 luma bytes, 320 dark ones (80) and
# 321 light ones (112), then 241 rows of 321 chroma pairs (120). A row read or written at another
# pitch would move the edge from one row to the next.
row=$(printf 'P%.0s' {1..320})$(printf 'p%.0s' {1..321})
{
  for ((y = 0; y < 481; ++y)); do printf '%s' "$row"; done
  head -c $((642 * 241)) /dev/zero | tr '\0' x
} >"$work/odd"
scripts/demo -o "$work/merged" 641 481 "$work/odd" "$work/odd" "$work/odd"
[[ $(wc -c <"$work/merged") == $((641 * 481 + 2 * 321 * 241)) ]]
head -c $((641 * 481)) "$work/merged" | od -An -v -tu1 -w641 |
  awk '{ for (x = 1; x <= NF && $x < 96; ++x) {} bad += x != 321 } END { exit bad || NR != 481 }'
tail -c $((642 * 241)) "$work/merged" | od -An -v -tu1 -w642 |
  awk '{ for (x = 1; x <= NF; ++x) bad += $x != 120 } END { exit bad || NR != 241 }'

# A frame file of any other size is named with the size that it has and the size that it should
# have, and nothing is written.
head -c 1000 "$work/flat" >"$work/short"
{ cat "$work/flat" && echo; } >"$work/long"
for bad in short:1000 long:460801 odd:463043 missing:; do
  name=${bad%:*} bytes=${bad#*:}
  provoke 1 scripts/demo -o "$work/none" 640 480 "$work/flat" "$work/$name"
  grep -q "scripts/demo: .*$name" "$work/error"
  [[ -z $bytes ]] ||
    grep -qF "$work/$name has $bytes bytes, but a frame of 640 x 480 has 460800" "$work/error"
  [[ ! -e $work/none ]]
  no_temporary
done

# -h and --help print the usage and exit 0, and write no picture. Through scripts/demo the usage
# names the script as it was called, and the picture that it writes without -o; run directly, it
# names merge_burst. So do the errors, here one of each form.
for help in -h --help; do
  scripts/demo "$help" >"$work/usage"
  grep -qF 'usage: scripts/demo [--set NAME=VALUE]... [-o PICTURE.png]' "$work/usage"
  grep -qF '       scripts/demo [--set NAME=VALUE]... -o OUTPUT WIDTH HEIGHT FRAME...' "$work/usage"
  grep -qF 'scripts/demo --help lists them' "$work/usage"
  grep -qxF '         build/demo.png without -o' "$work/usage"
  if grep merge_burst "$work/usage"; then exit 1; fi
  [[ ! -e $help ]]
done
# From another folder the picture is named as seen from there.
(cd "$work" && "$OLDPWD/scripts/demo" --help) >"$work/usage"
grep -qxF "         $PWD/build/demo.png without -o" "$work/usage"
"$merge_burst" --help >"$work/direct"
grep -qF 'usage: merge_burst [--set NAME=VALUE]... -o PICTURE.png' "$work/direct"
if grep -F 'without -o' "$work/direct"; then exit 1; fi
# Each kind of error: of the usage, of a frame, of the library's setter, and of start's refusal.
while read -r status arguments; do
  for host in scripts/demo "$merge_burst"; do
    # shellcheck disable=SC2086
    provoke "$status" "$host" $arguments
    name=merge_burst
    [[ $host != scripts/demo ]] || name=scripts/demo
    grep -q "^$name: " "$work/error"
    [[ $name == merge_burst ]] || if grep merge_burst "$work/error"; then exit 1; fi
  done
done <<END
2 -o $work/none 640 480
1 -o $work/none 640 480 $work/missing
1 --set Gain=1001 -o $work/none 640 480 $work/flat
1 --set ContrastSize=0 -o $work/none 640 480 $work/flat
END
[[ ! -e $work/none ]]

# The help lists every setting of quietframe.h whose setter takes one number, with its type, and
# says that AutoSorting is stored only.
tr -s ' \n' ' ' <include/quietframe/quietframe.h |
  grep -oE 'ravlen_Quietframe5_set[A-Za-z]+\(Quietframe5Handle\* handle, (u?int32_t|float|double) \w+\)' |
  sed -E 's/^ravlen_Quietframe5_set(\w+)\(Quietframe5Handle\* handle, (\w+) .*/\1 \2/' |
  sort >"$work/settings"
[[ $(wc -l <"$work/settings") -ge 20 ]]
grep '^  [A-Z]' "$work/usage" >"$work/listing"
awk '{ print $1, $2 }' "$work/listing" | sort | diff "$work/settings" -
grep -qF 'AutoSorting is stored only' "$work/usage"

# Usage errors print the usage and exit 2, and write nothing.
eleven=$(for _ in {1..11}; do printf '%s ' "$work/flat"; done)
while read -ra arguments; do
  provoke 2 scripts/demo "${arguments[@]}"
  grep -qF 'usage: scripts/demo [--set NAME=VALUE]... [-o PICTURE.png]' "$work/error"
  [[ ! -e $work/none && ! -e $work/none.png && ! -e ${arguments[0]} ]]
  no_temporary
done <<END
-o $work/none 640x480 $work/flat $work/flat
-o $work/none 640 480.0 $work/flat
-o $work/none 640 -480 $work/flat
-o $work/none 639 480 $work/flat
-o $work/none 640 480
-o $work/none 640 480 $eleven
-o $work/none 640 480 $work/flat $work/flat --set SharpnessEnhanceLevel=0
-o $work/none 640 480 $work/flat $work/flat -o $work/none.png
-o $work/none -o $work/none.png
-x
--set
-o
--set SharpnessEnhanceLevel -o $work/none 640 480 $work/flat
--set SharpnessEnhanceLevel= -o $work/none 640 480 $work/flat
--set Sharpness=0 -o $work/none 640 480 $work/flat
--set SharpnessEnhanceLevel=0 --set -o $work/none 640 480 $work/flat
--set SharpnessEnhanceLevel=9x -o $work/none 640 480 $work/flat
--set SharpnessEnhanceLevel=-1 -o $work/none 640 480 $work/flat
--set SharpnessEnhanceLevel=+1 -o $work/none 640 480 $work/flat
--set SharpnessEnhanceLevel=4294967296 -o $work/none 640 480 $work/flat
--set Offset=2147483648 -o $work/none 640 480 $work/flat
--set Offset=1.5 -o $work/none 640 480 $work/flat
--set ObjBlurDetectionLevel=nan -o $work/none 640 480 $work/flat
--set ObjBlurDetectionLevel=1e999 -o $work/none 640 480 $work/flat
--set ObjBlurDetectionLevel=0x1p1 -o $work/none 640 480 $work/flat
--set ObjBlurDetectionLevel=1e -o $work/none 640 480 $work/flat
--set ObjBlurDetectionLevel=. -o $work/none.png
END
# Of two bad sides the first is named; an option without its value is told as such, and not given
# scripts/demo's default picture as its value.
provoke 2 scripts/demo -o "$work/none" 640x480 "$work/flat" "$work/flat"
grep -qFx 'scripts/demo: a side is a whole number up to 16384, not 640x480' "$work/error"
while IFS='|' read -r arguments line; do
  # shellcheck disable=SC2086
  provoke 2 scripts/demo $arguments
  grep -qFx "scripts/demo: $line" "$work/error"
done <<'END'
--set|--set takes NAME=VALUE
--set SharpnessEnhanceLevel=0 --set|--set takes NAME=VALUE
-o|-o takes OUTPUT
--set SharpnessEnhanceLevel=0 -o|-o takes OUTPUT
END

# Values of each type that are read, the last of two counting; and a value that the library
# refuses, in either form, which is named with its range and the status and writes nothing.
scripts/demo --set Offset=-5 --set ObjBlurDetectionLevel=.5 --set MinimumSharpnessRatio=1e-1 \
  --set LumaNoiseReductionCoeff=2. --set SharpnessEnhanceLevel=10001 \
  --set SharpnessEnhanceLevel=0 -o "$work/merged" 640 480 "$work/flat" "$work/flat"
for arguments in "-o $work/none 640 480 $work/flat $work/flat" "-o $work/none.png"; do
  # shellcheck disable=SC2086
  provoke 1 scripts/demo --set SharpnessEnhanceLevel=10001 $arguments
  grep -qF 'scripts/demo: the library refuses SharpnessEnhanceLevel=10001; SharpnessEnhanceLevel takes 0 to 10000' "$work/error"
  grep -qF 'scripts/demo: the merge failed with RAV_INVALID_ARGUMENT' "$work/error"
  [[ ! -e $work/none && ! -e $work/none.png ]]
  no_temporary
done

# A burst that merges every frame: a texture, which the merge aligns with itself. Merged into
# /dev/null, which is written directly, so that a merge that timeout ends has no new file.
texture() {
  LC_ALL=C awk -v bytes=$(($1 * $2 + ($1 + 1) / 2 * 2 * (($2 + 1) / 2))) \
    'BEGIN { srand(7); for (i = 0; i < bytes; ++i) printf "%c", 40 + int(rand() * 80) }'
}
texture 640 480 >"$work/textured"
merges() {
  timeout 3 "$merge_burst" "$@" -o /dev/null 640 480 "$work/textured" "$work/textured" \
    >"$work/report" 2>"$work/error"
}
merges
[[ $(grep -c ': merged$' "$work/report") == 2 ]]

# The report names each frame by its file, as it was given, and counts the frames, one in the
# singular; the demo's frames, which have no files, by their numbers from 1. A frame merged alone is
# merged with none but denoised all the same, and the report says so.
cp "$work/textured" "$work/textured again"
scripts/demo -o /dev/null 640 480 "$work/textured" "$work/textured again" >"$work/report"
sed -E 's/ in [0-9]+ ms,/ in N ms,/' "$work/report" |
  diff - <(printf '%s\n' "$work/textured: merged" "$work/textured again: merged" \
    '2 frames of 640 x 480 in N ms, set-up included' 'wrote /dev/null')
scripts/demo -o /dev/null 640 480 "$work/textured again" >"$work/report"
[[ $(sed -n 1p "$work/report") == "$work/textured again: the only frame, denoised alone" ]]
[[ $(sed -n 2p "$work/report") == '1 frame of 640 x 480 in '* ]]
# Of several frames, where one is to be merged, the report cannot name the sharpest, which is.
scripts/demo --set NumberOfMergeImages=1 -o /dev/null 640 480 "$work/textured" \
  "$work/textured again" >"$work/report"
[[ $(sed -n 1,2p "$work/report" | sed "s|^$work/textured\( again\)\?: ||" | sort -u) == \
  'denoised alone if the sharpest, else untouched' ]]

# Each setting has one range, the values with which the merge runs, and every message that names a
# value gives it: the help, the refusal of a value of another type, the setter's refusal and the
# refusal by start or the result call of what the setter took. The ends of a range merge (or are
# still merging after 3 s, as 2147483647 passes of a filter), and the values just beyond them are
# refused with the range, as is a word. Where a range depends on the burst, here two frames of
# 640 x 480 with a pass of the weak chroma filter (the last of two values counting), its ends are
# 2 and 320 (two thirds of 480).
# A line of the help is NAME TYPE DEFAULT RANGE, the default followed by two spaces at least.
while read -r name type rest; do
  default=${rest%%  *} range=${rest#*  }
  echo "$name $type ${range#"${range%%[! ]*}"}" >>"$work/ranges"
  echo "$name ${default#*, here }" >>"$work/defaults"
done <"$work/listing"
# A number a thousandth beyond $1, away from 0, written as awk writes numbers: for 0, -0.001.
beyond() {
  awk -v end="$1" 'BEGIN {
    split(end, parts, "e"); mantissa = parts[1] * 1.001
    if (end + 0 == 0) print -0.001; else if (2 in parts) printf "%.6ge%s\n", mantissa, parts[2]; else print mantissa
  }'
}
while read -r name type range; do
  ends=${range%%, or *}
  low=${ends%% to *} high=${ends#* to }
  high=${high/the number of frames/2} high=${high/two thirds of the shorter side of a frame/320}
  if [[ $type == *int32_t ]]; then
    outside=($((low - 1)) $((high + 1)) x 1.5)
  else
    outside=("$(beyond "$low")" "$(beyond "$high")" x)
  fi
  for value in "$low" "$high"; do
    merges --set WeakUvNrIteration=1 --set "$name=$value" || (($? == 124))
    if grep -E 'takes|refuses|failed' "$work/error"; then exit 1; fi
  done
  for value in "${outside[@]}"; do
    status=0
    "$merge_burst" --set WeakUvNrIteration=1 --set "$name=$value" -o "$work/none" 640 480 \
      "$work/textured" "$work/textured" >/dev/null 2>"$work/error" || status=$?
    ((status == 1 || status == 2))
    grep -qxF -e "merge_burst: the library refuses $name=$value; $name takes $range" \
      -e "merge_burst: the merge refuses $name=$value; $name takes $range" \
      -e "merge_burst: the merge of frames of 640 x 480 refuses $name=$value; $name takes $range" \
      -e "merge_burst: $name takes a whole number from $range, not \"$value\"" \
      -e "merge_burst: $name takes a number from $range, not \"$value\"" "$work/error"
  done
done <"$work/ranges"
[[ ! -e $work/none ]]
no_temporary

# Each default that the help gives is the one that the host merges with: the merge with every
# setting given at its default (the host's own where it has one) has the same bytes as the merge
# without that setting, each in turn. The burst is the texture and two copies with noise of their
# own, which most settings change. A second round runs the weak chroma filter and the local
# contrast, whose other settings do nothing without them. "all" frames is no number to give.
for seed in 1 2; do
  od -An -v -tu1 "$work/textured" | LC_ALL=C awk -v seed=$seed 'BEGIN { srand(seed) }
    { for (i = 1; i <= NF; ++i) printf "%c", $i + int(rand() * 21) - 10 }' >"$work/textured$seed"
done
burst=(640 480 "$work/textured" "$work/textured1" "$work/textured2")
for extra in '' 'WeakUvNrIteration=1 ContrastStrength=512'; do
  all=()
  while read -r name default; do
    [[ $default == all ]] || all+=(--set "$name=$default")
  done <"$work/defaults"
  after=()
  for setting in $extra; do after+=(--set "$setting"); done
  "$merge_burst" "${all[@]}" "${after[@]}" -o "$work/at-defaults" "${burst[@]}" >/dev/null
  for ((i = 0; i < ${#all[@]}; i += 2)); do
    "$merge_burst" "${all[@]:0:i}" "${all[@]:i+2}" "${after[@]}" -o "$work/without" \
      "${burst[@]}" >/dev/null
    cmp "$work/without" "$work/at-defaults"
  done
done

# The values that only start or the result call refuses are named with their ranges, and so are
# a value of another type and the setter's refusal of the same setting.
while IFS='|' read -r arguments line; do
  status=1
  [[ $line != *', not "'* ]] || status=2
  # shellcheck disable=SC2086
  provoke "$status" "$merge_burst" $arguments -o "$work/none" 640 480 "$work/textured" \
    "$work/textured"
  grep -qxF "merge_burst: $line" "$work/error"
done <<'END'
--set ContrastSize=0|the merge refuses ContrastSize=0; ContrastSize takes 1 to 2147483647
--set TexturePreservationLevel=1|the merge refuses TexturePreservationLevel=1; TexturePreservationLevel takes 2 to 2147483647, or from 0 where NumberOfMergeImages is 1
--set LumaNoiseReductionCoeff=1e38|the merge refuses LumaNoiseReductionCoeff=1e38; LumaNoiseReductionCoeff takes 0 to 1.33444e+34
--set WeakUvNrScale=400 --set WeakUvNrIteration=1|the merge of frames of 640 x 480 refuses WeakUvNrScale=400; WeakUvNrScale takes 2 to two thirds of the shorter side of a frame, or 1 to 2147483647 where WeakUvNrIteration is 0
--set MinimumSharpnessRatio=2|the merge refuses MinimumSharpnessRatio=2; MinimumSharpnessRatio takes -1.79769e+308 to 1, or up to 1.79769e+308 where NumberOfMergeImages is 1
--set MinimumSharpnessRatio=2|the merge failed with RAV_FAILED (0x80000000)
--set SharpnessEvaluationMethod=5|the merge refuses SharpnessEvaluationMethod=5; SharpnessEvaluationMethod takes 0 to 1
--set SharpnessEnhanceLevel=-5|SharpnessEnhanceLevel takes a whole number from 0 to 10000, not "-5"
--set SharpnessEnhanceLevel=20000|the library refuses SharpnessEnhanceLevel=20000; SharpnessEnhanceLevel takes 0 to 10000
--set SaturationLevel=-1|SaturationLevel takes a whole number from 0 to 4096, not "-1"
--set Gain=99999999999|Gain takes a whole number from 0 to 1000, not "99999999999"
--set Gain=1001|the library refuses Gain=1001; Gain takes 0 to 1000
END
[[ ! -e $work/none ]]
# What the ranges take beside, where one frame is merged or the weak chroma filter runs no pass.
for arguments in 'TexturePreservationLevel=0 NumberOfMergeImages=1' \
  'MinimumSharpnessRatio=1e308 NumberOfMergeImages=1' WeakUvNrScale=1 WeakUvNrScale=2147483647; do
  # shellcheck disable=SC2046,SC2086
  timeout 3 "$merge_burst" $(printf -- '--set %s ' $arguments) -o /dev/null 640 480 \
    "$work/textured" "$work/textured" >/dev/null
done

# Frames given without an output, as by the README's pattern with the output left out, or a frame
# alone, are refused before any work, and no file changes; so are a size with an output and no
# frame, and a width alone. The frames differ, so that a merge over the first would change it.
mkdir "$work/photos"
cp "$work/flat" "$work/photos/frame01.nv12"
cp "$work/textured" "$work/photos/frame02.nv12"
cp "$work/textured" "$work/photos/frame03.nv12"
(cd "$work/photos" && md5sum frame*.nv12 >"$work/sums")
demo=$PWD/scripts/demo
while IFS='|' read -r arguments line; do
  # shellcheck disable=SC2086
  (cd "$work/photos" && provoke 2 "$demo" $arguments) >"$work/report"
  grep -qxF "$demo: $line" "$work/error"
  grep -qF "usage: $demo" "$work/error"
  [[ ! -s $work/report ]]
  (cd "$work/photos" && md5sum -c --quiet "$work/sums" && [[ $(find . -mindepth 1 | wc -l) == 3 ]])
done <<'END'
640 480 frame*.nv12|no output was given: -o OUTPUT names it, before the size
frame01.nv12|no output was given: -o OUTPUT names it, before the size
-o m.nv12 640 480|no frame was given after the size
-o m.nv12 640|no height and no frame were given after the width
END

# The bytes of a PNG's chunks of type $2, one after the other.
png_chunks() {
  local size offset=8 length type
  size=$(stat -c %s "$1")
  while ((offset + 12 <= size)); do
    length=$(od -An -tu4 --endian=big -j "$offset" -N 4 "$1" | tr -d ' ')
    type=$(od -An -c -j $((offset + 4)) -N 4 "$1" | tr -d ' ')
    [[ $type != "$2" ]] || tail -c +$((offset + 9)) "$1" | head -c "$length"
    offset=$((offset + 12 + length))
  done
}

# Whether $1 is a PNG of 8-bit RGB, $3 x $4, whose pixels are those of the NV12 frame $2 in
# full-range BT.601, each channel to within one step. Its data are inflated as a gzip stream
# (whose missing trailer gzip reports) and unfiltered here.
png_shows_frame() {
  [[ $(od -An -tx1 -N 8 "$1") == ' 89 50 4e 47 0d 0a 1a 0a' ]] || return 1
  [[ $(png_chunks "$1" IHDR | od -An -tu1 | xargs) == "$(printf '%d ' \
    $(($3 >> 24)) $(($3 >> 16 & 255)) $(($3 >> 8 & 255)) $(($3 & 255)) \
    $(($4 >> 24)) $(($4 >> 16 & 255)) $(($4 >> 8 & 255)) $(($4 & 255)) 8 2 0 0 0 | xargs)" ]] ||
    return 1
  { printf '\x1f\x8b\x08\0\0\0\0\0\0\3' && png_chunks "$1" IDAT | tail -c +3; } |
    { gzip -dc 2>/dev/null || true; } | od -An -v -tu1 | awk -v width="$3" -v height="$4" -v frame="$2" '
    function clamp(value) { value += 0.5; return value <= 0 ? 0 : value >= 255 ? 255 : int(value) }
    function paeth(a, b, c,   p, pa, pb, pc) {
      p = a + b - c; pa = p > a ? p - a : a - p; pb = p > b ? p - b : b - p; pc = p > c ? p - c : c - p
      return pa <= pb && pa <= pc ? a : pb <= pc ? b : c
    }
    BEGIN {
      command = "od -An -v -tu1 " frame
      while ((command | getline line) > 0) {
        count = split(line, bytes); for (k = 1; k <= count; ++k) nv12[n++] = bytes[k]
      }
      pitch = int((width + 1) / 2) * 2; rowBytes = 3 * width + 1
    }
    {
      for (k = 1; k <= NF; ++k) {
        i = seen % rowBytes; y = int(seen / rowBytes); ++seen
        if (i == 0) { filter = $k; for (j = 0; j < 3 * width; ++j) { above[j] = row[j] } ; continue }
        j = i - 1; a = j >= 3 ? row[j - 3] : 0; b = y ? above[j] : 0; c = j >= 3 && y ? above[j - 3] : 0
        value = $k + (filter == 1 ? a : filter == 2 ? b : filter == 3 ? int((a + b) / 2) : filter == 4 ? paeth(a, b, c) : 0)
        row[j] = value % 256
        if (j % 3 == 2) {
          x = int(j / 3); pair = width * height + int(y / 2) * pitch + int(x / 2) * 2
          luma = nv12[y * width + x]; u = nv12[pair] - 128; v = nv12[pair + 1] - 128
          expected[0] = clamp(luma + 1.402 * v); expected[1] = clamp(luma - 0.344 * u - 0.714 * v)
          expected[2] = clamp(luma + 1.772 * u)
          for (channel = 0; channel < 3; ++channel) {
            difference = row[j - 2 + channel] - expected[channel]
            bad += difference > 1 || difference < -1
          }
        }
      }
    }
    END { exit bad || seen != height * rowBytes }'
}

# An output named *.png, in any case, gets a PNG of the whole merged frame, as the help says; here
# of odd sides, so that each chroma pair's place is checked.
grep -qF 'a PNG of the whole merged frame where its name ends in .png (in any case)' "$work/usage"
texture 641 481 >"$work/textured-odd"
scripts/demo -o "$work/merged.nv12" 641 481 "$work/textured-odd" "$work/textured-odd" >/dev/null
for name in merged.png merged.PNG; do
  scripts/demo -o "$work/$name" 641 481 "$work/textured-odd" "$work/textured-odd" >"$work/report"
  grep -qxF "wrote $work/$name" "$work/report"
  png_shows_frame "$work/$name" "$work/merged.nv12" 641 481
done
if png_shows_frame "$work/merged.png" "$work/merged.nv12" 640 481; then exit 1; fi
no_temporary

# The scene is drawn on a thread for each processor that the host may use, with the same bytes on
# any number: on one processor the demo's picture is the one that scripts/demo wrote on all.
if taskset -c 0 true 2>/dev/null; then
  taskset -c 0 "$merge_burst" -o "$work/one.png" >/dev/null
  cmp "$work/one.png" build/demo.png
else
  echo "skipped: the demo on one processor, as taskset cannot hold the host to one"
fi

# The output is opened first, so that a path that cannot be written costs no merge.
provoke 1 scripts/demo -o "$work/no/merged" 640 480 "$work/flat" "$work/flat" >"$work/report"
grep -qF "scripts/demo: cannot write $work/no/merged: No such file or directory" "$work/error"
[[ ! -s $work/report ]]

# A frame that never ends is read only so far as tells that it is too long.
provoke 1 timeout 20 scripts/demo -o "$work/none" 640 480 /dev/zero /dev/zero
grep -qF 'scripts/demo: /dev/zero has more than 460800 bytes' "$work/error"
[[ ! -e $work/none ]]

# An up-to-date scripts/demo writes no file, so that it runs under a file-size limit of 100 KiB,
# which rewriting CMake's cache would exceed.
touch "$work/stamp"
(ulimit -f 100 && exec scripts/demo --help >/dev/null)
[[ -z $(find build/release -newer "$work/stamp") ]]

# How the host writes its output, in checks of their own that run the host directly, so that a
# build of the host with sanitizers runs them too.
tests/example/check_outputs.sh "$merge_burst"

# An empty name for the output is a usage error in either form, told before any work.
for form in raw picture; do
  arguments=(-o '')
  [[ $form == picture ]] || arguments=(-o '' 640 480 "$work/flat" "$work/flat")
  provoke 2 "$merge_burst" "${arguments[@]}" >"$work/report"
  grep -qFx "merge_burst: the output's name is empty" "$work/error"
  [[ ! -s $work/report ]]
done

# An output that names no PNG is not taken for the demo's picture: a frame named by mistake stays
# as it was, and a name such as 4000 makes no file. A descriptor, as here, is written.
cp "$work/flat" "$work/frame.nv12"
for name in frame.nv12 4000; do
  provoke 2 "$merge_burst" -o "$work/$name"
  grep -qF "merge_burst: the demo writes a PNG, so its picture is named *.png, not $work/$name" \
    "$work/error"
done
cmp "$work/flat" "$work/frame.nv12"
[[ ! -e $work/4000 ]]
no_temporary
"$merge_burst" -o /dev/stdout >"$work/picture" 2>/dev/null
[[ $(head -c 8 "$work/picture" | od -An -tx1 | tr -d ' ') == 89504e470d0a1a0a ]]

# Where standard output is the output, the report goes to standard error, and comes before a failure
# to write the output.
provoke 1 "$merge_burst" -o /dev/stdout 640 480 "$work/flat" "$work/flat" >/dev/full
[[ $(head -n 1 "$work/error") == "$work/flat: merged" &&
  $(tail -n 1 "$work/error") == 'merge_burst: cannot write /dev/stdout: No space left on device' ]]

# Where standard error is the output as well as standard output, the report is not written into it.
"$merge_burst" -o /dev/stdout 640 480 "$work/flat" "$work/flat" >"$work/both" 2>&1
[[ $(wc -c <"$work/both") == $((640 * 480 * 3 / 2)) ]]

# Under valgrind the host, in its file form and in its demo form, makes no invalid access and
# loses no memory.
source scripts/packages.sh
require_packages "${LEAK_CHECK_PACKAGES[@]}"
for form in raw picture; do
  arguments=(-o "$work/checked.png")
  [[ $form == picture ]] || arguments=(-o "$work/checked" 640 480 "$work/flat" "$work/flat")
  valgrind -q --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=3 \
    "$merge_burst" "${arguments[@]}" >/dev/null
done

