#!/usr/bin/env bash
# Runs the demo as a new user would, on its own burst and on files.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
# A folder that takes only appends cannot be removed until it takes any change again, nor a file
# system mounted there until it is unmounted.
trap 'chattr -a "$work/left" 2>/dev/null || true; umount "$work/small" 2>/dev/null || true
  rm -rf "$work"' EXIT
# A check that fails names its line; the failures that the checks provoke are marked as expected.
trap 'echo "check_demo.sh: the check on line $LINENO failed" >&2' ERR

# No file of the host's own is left beside an output: it writes a new one as .NAME.XXXXXX and
# renames it over the output.
no_temporary() { [[ -z $(find "${@:-$work}" -maxdepth 1 -name '.*.??????') ]] || return 1; }

# Runs a command that must exit with the status given, keeping its messages in $work/error. They
# are shown indented under a line that says the failure is expected, so that CI's log tells them
# from real ones.
provoke() {
  local expected=$1 command=${*:2} status=0
  echo "expected failure, exit $expected: ${command//$work/\$work}" >&2
  "${@:2}" 2>"$work/error" || status=$?
  sed 's/^/    /' "$work/error" >&2
  ((status == expected)) || return 1
}

# Runs a command under a limit of ulimit's: limited -f 100 COMMAND...
limited() { (ulimit "$1" "$2" && exec "${@:3}"); }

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
# singular; the demo's frames, which have no files, by their numbers from 1. A frame given alone is
# merged with none but denoised all the same, and the report says so.
cp "$work/textured" "$work/textured again"
scripts/demo -o /dev/null 640 480 "$work/textured" "$work/textured again" >"$work/report"
sed -E 's/ in [0-9]+ ms,/ in N ms,/' "$work/report" |
  diff - <(printf '%s\n' "$work/textured: merged" "$work/textured again: merged" \
    '2 frames of 640 x 480 in N ms, set-up included' 'wrote /dev/null')
scripts/demo -o /dev/null 640 480 "$work/textured again" >"$work/report"
[[ $(sed -n 1p "$work/report") == "$work/textured again: the only frame, denoised alone" ]]
[[ $(sed -n 2p "$work/report") == '1 frame of 640 x 480 in '* ]]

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

# A write that fails, in either form, is named with the path and the reason, and exits 1: a device
# is written directly, and a regular file through a new file beside it, so that an earlier output
# stays as it was and nothing else is left. The host ignores SIGXFSZ, so that a write beyond the
# file-size limit (here 100 KiB) fails with EFBIG rather than ending it.
cp "$work/merged" "$work/kept"
cp build/demo.png "$work/kept.png"
while read -r limit form output; do
  arguments=(-o "$output")
  [[ $form == picture ]] || arguments=(-o "$output" 640 480 "$work/flat" "$work/flat")
  provoke 1 limited -f "$limit" "$merge_burst" "${arguments[@]}" >/dev/null
  case $output in
    /dev/full) grep -qF "merge_burst: cannot write /dev/full: No space left on device" "$work/error" ;;
    *) grep -qF "merge_burst: cannot write $output: File too large" "$work/error" ;;
  esac
  no_temporary
done <<END
unlimited raw /dev/full
unlimited picture /dev/full
100 raw $work/kept
100 picture $work/kept.png
END
cmp "$work/kept" "$work/merged"
cmp "$work/kept.png" build/demo.png

# A new output is made as the umask allows, and a replaced one keeps its mode.
"$merge_burst" -o "$work/plain" 640 480 "$work/flat" "$work/flat" >/dev/null
(umask 027 && exec "$merge_burst" -o "$work/new" 640 480 "$work/flat" "$work/flat") >/dev/null
chmod 604 "$work/kept"
"$merge_burst" -o "$work/kept" 640 480 "$work/flat" "$work/flat" >/dev/null
[[ $(stat -c %a "$work/new" "$work/kept") == $'640\n604' ]]
cmp "$work/kept" "$work/plain"

# A name as long as a name may be, and a path as long as a path may be, are written: the new file
# is made within the output's folder, and keeps only the start of a long name in its own.
long=$(printf 'n%.0s' {1..255})
"$merge_burst" -o "$work/$long" 640 480 "$work/flat" "$work/flat" >/dev/null
cmp "$work/$long" "$work/plain"
# A folder of the test's whose path has $1 bytes.
folder_of_length() {
  local folder=$work/deep
  while (($1 - ${#folder} > 202)); do folder+=/${long:0:200}; done
  folder+=/${long:0:$(($1 - ${#folder} - 1))}
  mkdir -p "$folder" && echo "$folder"
}
for name in "${long:0:250}" abc; do
  folder=$(folder_of_length $((4095 - 1 - ${#name})))
  "$merge_burst" -o "$folder/$name" 640 480 "$work/flat" "$work/flat" >/dev/null
  cmp "$folder/$name" "$work/plain"
  no_temporary "$folder"
done
rm -r "$work/deep" "${work:?}/$long"

# Standard output as the output holds the frame alone, the report going to stderr. It is written
# through standard output, into a pipe or a file, where >> keeps what the file held.
"$merge_burst" -o /dev/stdout 640 480 "$work/flat" "$work/flat" 2>"$work/error" | cmp - "$work/plain"
grep -qF 'wrote /dev/stdout' "$work/error"
"$merge_burst" -o /dev/stdout 640 480 "$work/flat" "$work/flat" >"$work/redirected" 2>/dev/null
cmp "$work/redirected" "$work/plain"
echo earlier >"$work/appended"
"$merge_burst" -o /dev/stdout 640 480 "$work/flat" "$work/flat" >>"$work/appended" 2>/dev/null
cmp "$work/appended" <(echo earlier && cat "$work/plain")
no_temporary
# The same in a PID namespace that has no /proc of its own, where the host's number is not the
# one that /proc knows it by.
if unshare -rpf true 2>/dev/null; then
  unshare -rpf "$merge_burst" -o /dev/stdout 640 480 "$work/flat" "$work/flat" 2>"$work/error" |
    cmp - "$work/plain"
  grep -qF 'wrote /dev/stdout' "$work/error"
else
  echo "skipped: /dev/stdout in a PID namespace of its own, as none can be made"
fi
# A device that standard output also writes to, such as /dev/null, takes no report from it.
"$merge_burst" -o /dev/null 640 480 "$work/flat" "$work/flat" >/dev/null 2>"$work/error"
[[ ! -s $work/error ]]

# An output that names a descriptor of the host's, or that is the file that one appends to, is
# written through it, at its offset: after >> what the file held stays, and after > the file that
# the shell opened is the one written. A file that a descriptor writes to without appending is
# replaced, so that no old tail stays after the frame.
echo earlier >"$work/log"
"$merge_burst" -o /dev/stderr 640 480 "$work/flat" "$work/flat" >/dev/null 2>>"$work/log"
cmp "$work/log" <(echo earlier && cat "$work/plain")
echo earlier >"$work/log"
"$merge_burst" -o /dev/fd/3 640 480 "$work/flat" "$work/flat" >/dev/null 3>>"$work/log"
cmp "$work/log" <(echo earlier && cat "$work/plain")
echo earlier >"$work/log"
# shellcheck disable=SC2094
"$merge_burst" -o "$work/log" 640 480 "$work/flat" "$work/flat" >/dev/null 2>>"$work/log"
cmp "$work/log" <(echo earlier && cat "$work/plain")
echo earlier >"$work/log"
inode=$(stat -c %i "$work/log")
"$merge_burst" -o /proc/self/fd/4 640 480 "$work/flat" "$work/flat" >/dev/null 4>"$work/log"
cmp "$work/log" "$work/plain"
[[ $(stat -c %i "$work/log") == "$inode" ]]
cat "$work/plain" "$work/plain" >"$work/big"
"$merge_burst" -o "$work/big" 640 480 "$work/flat" "$work/flat" >/dev/null 5<>"$work/big"
cmp "$work/big" "$work/plain"
no_temporary

# An output that is also a frame, by whatever path, is refused before anything is read or written.
cp "$work/flat" "$work/frame"
ln -s frame "$work/to-frame"
ln "$work/frame" "$work/hard-frame"
# Standard output appends to the frame, for /dev/stdout.
for output in "$work/frame" "$work/to-frame" "$work/hard-frame" /dev/stdout; do
  # shellcheck disable=SC2094
  provoke 2 "$merge_burst" -o "$output" 640 480 "$work/flat" "$work/frame" >>"$work/frame"
  grep -qFx "merge_burst: the output $output is the same file as the frame $work/frame" \
    "$work/error"
  cmp "$work/frame" "$work/flat"
  [[ -L $work/to-frame ]]
  no_temporary
done

# A symbolic link stays: the file at the end of its chain is made, or replaced, each link leading
# on from its own folder. Where that file cannot be made, the link is named with the reason.
mkdir "$work/links"
ln -s ../made "$work/links/dangling"
ln -s second "$work/links/chain"
ln -s ../deeper/made "$work/links/second"
mkdir "$work/deeper"
for link in dangling chain chain; do
  "$merge_burst" -o "$work/links/$link" 640 480 "$work/flat" "$work/flat" >/dev/null
done
cmp "$work/made" "$work/plain"
cmp "$work/deeper/made" "$work/plain"
[[ $(find "$work/links" -type l | wc -l) == 3 && ! -e $work/links/made ]]
# As many links as the kernel follows, 40, and no more; here each a link to the next.
for count in 40 41; do
  mkdir "$work/chain$count"
  for ((i = 1; i < count; ++i)); do ln -s "$((i + 1))" "$work/chain$count/$i"; done
  ln -s ../made$count "$work/chain$count/$count"
done
"$merge_burst" -o "$work/chain40/1" 640 480 "$work/flat" "$work/flat" >/dev/null
cmp "$work/chain40/1" "$work/plain"
provoke 1 "$merge_burst" -o "$work/chain41/1" 640 480 "$work/flat" "$work/flat"
grep -qFx "merge_burst: cannot write $work/chain41/1: Too many levels of symbolic links" \
  "$work/error"
[[ ! -e $work/made41 ]]
touch "$work/made41"
if cat "$work/chain41/1" 2>/dev/null; then exit 1; fi
ln -s missing/made "$work/links/astray"
ln -s /proc/self/fd/7 "$work/links/closed"
for failure in 'astray:No such file or directory' 'closed:No such file or directory'; do
  link=${failure%%:*}
  provoke 1 "$merge_burst" -o "$work/links/$link" 640 480 "$work/flat" "$work/flat" 7>&-
  grep -qFx "merge_burst: cannot write $work/links/$link: ${failure#*:}" "$work/error"
  [[ -L $work/links/$link ]]
  no_temporary "$work/links"
done

# With a standard descriptor closed, no file of the host's takes it, as it holds /dev/null instead;
# here seen while the host waits for a frame, with its new file open, with standard output closed
# and with all three. A standard descriptor as the output is refused and stays as it was: here
# links to the descriptors, in a folder of the test's, and /dev/stdout itself where a mount
# namespace can give it a /dev of the test's.
mkfifo "$work/waiting"
for closed in 1 '0 1 2'; do
  rm -f "$work/closed"
  if [[ $closed == 1 ]]; then
    "$merge_burst" -o "$work/closed" 640 480 "$work/flat" "$work/waiting" >&- 2>"$work/error" &
  else
    "$merge_burst" -o "$work/closed" 640 480 "$work/flat" "$work/waiting" <&- >&- 2>&- &
  fi
  for ((i = 0; i < 100; ++i)); do no_temporary || break; sleep 0.1; done
  links=$(for fd in $closed; do readlink "/proc/$!/fd/$fd"; done)
  cat "$work/flat" >"$work/waiting"
  wait $!
  [[ $(sort -u <<<"$links") == /dev/null && $(wc -l <<<"$links") == $(wc -w <<<"$closed") ]]
  cmp "$work/closed" "$work/plain"
done
[[ ! -s $work/error ]]
mkdir "$work/dev"
ln -s /proc/self/fd/0 "$work/dev/stdin"
ln -s /proc/self/fd/1 "$work/dev/stdout"
ln -s /proc/self/fd "$work/dev/fd"
for output in "$work/dev/stdin" "$work/dev/stdout" "$work/dev/fd/1"; do
  provoke 1 "$merge_burst" -o "$output" 640 480 "$work/flat" "$work/flat" <&- >&-
  grep -qFx "merge_burst: cannot write $output: Bad file descriptor" "$work/error"
  [[ -L $work/dev/stdin && -L $work/dev/stdout && -L $work/dev/fd ]]
  no_temporary "$work/dev"
done
# Runs a command with standard output closed, in a mount namespace whose /dev is $work/dev.
in_own_dev() {
  # shellcheck disable=SC2016
  unshare -rm bash -c 'mount --bind /dev/null "$1/null" && mount --rbind "$1" /dev &&
    exec "${@:2}" >&-' - "$work/dev" "$@"
}
if unshare -rm true 2>/dev/null; then
  touch "$work/dev/null"
  provoke 1 in_own_dev "$merge_burst" -o /dev/stdout 640 480 "$work/flat" "$work/flat"
  grep -qFx 'merge_burst: cannot write /dev/stdout: Bad file descriptor' "$work/error"
  [[ -L $work/dev/stdout ]]
  no_temporary "$work/dev"
else
  echo "skipped: /dev/stdout itself with standard output closed, as no mount namespace can be made"
fi

# A signal that ends the host once the output is opened, here while it waits for a frame, leaves
# no new file either.
mkfifo "$work/fifo"
"$merge_burst" -o "$work/kept" 640 480 "$work/flat" "$work/fifo" 2>/dev/null &
for ((i = 0; i < 100; ++i)); do no_temporary || break; sleep 0.1; done
if no_temporary; then exit 1; fi
kill -TERM $!
status=0
wait $! || status=$?
[[ $status == $((128 + 15)) ]]
no_temporary
cmp "$work/kept" "$work/plain"

# A failed merge names its status, writes no new output and leaves an earlier one as it was. Here
# the buffer cannot be had.
head -c $((2048 * 1536 * 3 / 2)) /dev/zero | tr '\0' x >"$work/large"
echo earlier >"$work/earlier"
for output in none earlier; do
  provoke 1 limited -v 50000 "$merge_burst" -o "$work/$output" 2048 1536 "$work/large" "$work/large"
  grep -qF 'merge_burst: the merge failed with RAV_OUT_OF_MEMORY (0x80000004)' "$work/error"
done
[[ ! -e $work/none && $(cat "$work/earlier") == earlier ]]
no_temporary

# A frame that never ends is read only so far as tells that it is too long.
provoke 1 timeout 20 scripts/demo -o "$work/none" 640 480 /dev/zero /dev/zero
grep -qF 'scripts/demo: /dev/zero has more than 460800 bytes' "$work/error"
[[ ! -e $work/none ]]

# An up-to-date scripts/demo writes no file, so that it runs under a file-size limit of 100 KiB,
# which rewriting CMake's cache would exceed.
touch "$work/stamp"
(ulimit -f 100 && exec scripts/demo --help >/dev/null)
[[ -z $(find build/release -newer "$work/stamp") ]]

# Every signal that ends the host by default and that can be caught, sent while it waits for a
# frame from a pipe, removes its new file and the output that its open made, then ends it as that
# signal would: status 128 + the signal's number (here without a core). SIGXFSZ, which the host
# ignores, and a signal that the host was started to ignore leave it merging.
waits_for_frame() {
  for ((i = 0; i < 250; ++i)); do no_temporary || return 0; sleep 0.02; done
  return 1
}
ending=(HUP INT QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 PIPE ALRM TERM STKFLT XCPU VTALRM PROF IO
  PWR SYS)
for ((number = $(kill -l RTMIN); number <= $(kill -l RTMAX); ++number)); do
  ending+=("$number")
done
ulimit -c 0
for signal in "${ending[@]}"; do
  number=$signal
  [[ $signal == [0-9]* ]] || number=$(kill -l "$signal")
  # With no signal ignored, as a job that the shell starts in the background ignores SIGINT.
  env --default-signal "$merge_burst" -o "$work/signalled" 640 480 "$work/flat" "$work/fifo" \
    >/dev/null 2>&1 &
  waits_for_frame
  kill -n "$number" $!
  status=0
  wait $! 2>/dev/null || status=$?
  [[ $status == $((128 + number)) && ! -e $work/signalled ]]
  no_temporary
done
# Signals that come in a burst while the library's workers run, as timeout sends one to the host
# and one to its group: another thread may take one while the first is handled, and the host
# still removes its files before it ends. The merge here runs for many seconds.
env --default-signal "$merge_burst" --set ChromaNoiseReductionIteration=100000 -o "$work/signalled" \
  640 480 "$work/flat" "$work/fifo" >/dev/null 2>&1 &
waits_for_frame
cat "$work/flat" >"$work/fifo"
sleep 0.5
for ((i = 0; i < 50; ++i)); do kill -TERM $! 2>/dev/null || break; done
status=0
wait $! 2>/dev/null || status=$?
[[ $status == $((128 + 15)) && ! -e $work/signalled ]]
no_temporary
for ignored in XFSZ USR1; do
  env --default-signal --ignore-signal=USR1 "$merge_burst" -o "$work/signalled" 640 480 \
    "$work/flat" "$work/fifo" >/dev/null &
  waits_for_frame
  kill -s "$ignored" $!
  cat "$work/flat" >"$work/fifo"
  wait $!
  cmp "$work/signalled" "$work/plain"
done

# Outputs that only the kernel can judge. The output is opened as a shell's > opens it, before any
# work, so that what the kernel refuses is refused with its reason; then the file that the open
# reached is replaced with its owner, group and mode, or, where it cannot be replaced whole,
# written in place once every byte is ready. Another user here is nobody.
nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
protection() { cat "/proc/sys/fs/protected_$1" 2>/dev/null || echo 0; }
if ((EUID == 0)); then
  chmod 711 "$work"
  chmod 644 "$work/flat"
  # The deleted file that another process holds as its descriptor 5 takes the frame, and no file is
  # made for its old name; nobody may not have another user's descriptor.
  sleep 60 5<>"$work/gone" &
  holder=$!
  rm "$work/gone"
  "$merge_burst" -o "/proc/$holder/fd/5" 640 480 "$work/flat" "$work/flat" >"$work/report"
  grep -qFx "wrote /proc/$holder/fd/5" "$work/report"
  cmp "/proc/$holder/fd/5" "$work/plain"
  [[ -z $(find "$work" -maxdepth 1 -name 'gone*') ]]
  provoke 1 "${nobody[@]}" "$merge_burst" -o "/proc/$holder/fd/5" 640 480 "$work/flat" "$work/flat" \
    >"$work/report"
  grep -qFx "merge_burst: cannot write /proc/$holder/fd/5: Permission denied" "$work/error"
  [[ ! -s $work/report ]]
  kill $holder
  wait $holder 2>/dev/null || true

  # In a sticky folder of daemon's that all may write, a link that nobody planted is not followed
  # where the kernel protects such links. Root's file that nobody may write, in a sticky folder of
  # daemon's that all or a group of nobody's may write, is refused before any work where the kernel
  # protects such files there (from fs.protected_regular 1, or 2), else written in place, keeping
  # its owner.
  mkdir -m 1777 "$work/sticky"
  chown daemon "$work/sticky"
  echo earlier >"$work/target"
  "${nobody[@]}" ln -s "$work/target" "$work/sticky/planted"
  if (($(protection symlinks))); then
    provoke 1 "$merge_burst" -o "$work/sticky/planted" 640 480 "$work/flat" "$work/flat" \
      >"$work/report"
    grep -qFx "merge_burst: cannot write $work/sticky/planted: Permission denied" "$work/error"
    [[ ! -s $work/report && $(cat "$work/target") == earlier ]]
  else
    echo "skipped: a link planted in a sticky folder, as fs.protected_symlinks is 0 here"
  fi
  mkdir -m 1770 "$work/group-sticky"
  chown daemon:nogroup "$work/group-sticky"
  for case in sticky:1 group-sticky:2; do
    shared=$work/${case%:*}/shared
    echo earlier >"$shared"
    chmod 666 "$shared"
    inode=$(stat -c %i "$shared")
    if (($(protection regular) >= ${case#*:})); then
      provoke 1 "${nobody[@]}" "$merge_burst" -o "$shared" 640 480 "$work/flat" "$work/flat" \
        >"$work/report"
      grep -qFx "merge_burst: cannot write $shared: Permission denied" "$work/error"
      [[ ! -s $work/report && $(cat "$shared") == earlier ]]
    else
      "${nobody[@]}" "$merge_burst" -o "$shared" 640 480 "$work/flat" "$work/flat" >/dev/null
      cmp "$shared" "$work/plain"
      [[ $(stat -c '%i %U' "$shared") == "$inode root" ]]
    fi
    no_temporary "${shared%/*}"
  done

  # A file that nobody may write, in a folder that nobody may not, is written in place; and where
  # its bytes would pass the file-size limit, that is told before one of them changes.
  mkdir -m 755 "$work/locked"
  echo earlier >"$work/locked/out"
  chown nobody: "$work/locked/out"
  inode=$(stat -c %i "$work/locked/out")
  provoke 1 limited -f 100 "${nobody[@]}" "$merge_burst" -o "$work/locked/out" 640 480 "$work/flat" \
    "$work/flat" >/dev/null
  grep -qFx "merge_burst: cannot write $work/locked/out: File too large" "$work/error"
  [[ $(cat "$work/locked/out") == earlier ]]
  "${nobody[@]}" "$merge_burst" -o "$work/locked/out" 640 480 "$work/flat" "$work/flat" >/dev/null
  cmp "$work/locked/out" "$work/plain"
  [[ $(stat -c %i "$work/locked/out") == "$inode" ]]

  # A file replaced keeps its owner, group and mode, so that its owner still reads it; one whose
  # owner the host may not give a new file is written in place, keeping them too.
  echo earlier >"$work/owned"
  chown nobody:nogroup "$work/owned"
  chmod 600 "$work/owned"
  "$merge_burst" -o "$work/owned" 640 480 "$work/flat" "$work/flat" >/dev/null
  [[ $(stat -c '%U:%G %a' "$work/owned") == 'nobody:nogroup 600' ]]
  "${nobody[@]}" cat "$work/owned" | cmp - "$work/plain"
  mkdir -m 777 "$work/open"
  echo earlier >"$work/open/root's"
  chmod 646 "$work/open/root's"
  inode=$(stat -c %i "$work/open/root's")
  "${nobody[@]}" "$merge_burst" -o "$work/open/root's" 640 480 "$work/flat" "$work/flat" >/dev/null
  cmp "$work/open/root's" "$work/plain"
  [[ $(stat -c '%i %U:%G %a' "$work/open/root's") == "$inode root:root 646" ]]
  no_temporary "$work/open"

  # A file replaced keeps its access control list, which here lets daemon read it and keeps out
  # its group, nogroup, though the mode's group bits (the list's mask) say r; and one without a
  # list gets none from its folder's default list, which would let daemon in.
  cat >"$work/acl.c" <<'EOF'
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/xattr.h>
/* acl access|default PATH UID: gives PATH a list of u::rw, u:UID:r, g::-, m::r, o::-. */
int main(int argc, char** argv) {
  const uint32_t any = UINT32_MAX, entries[][2] = {
      {1 | 6 << 16, any}, {2 | 4 << 16, (uint32_t)atoi(argv[3])}, {4, any}, {16 | 4 << 16, any},
      {32, any}};
  unsigned char value[4 + sizeof entries] = {2};
  memcpy(value + 4, entries, sizeof entries);
  const char* name = strcmp(argv[1], "access") == 0 ? "system.posix_acl_access"
                                                    : "system.posix_acl_default";
  return argc == 4 && setxattr(argv[2], name, value, sizeof value, 0) == 0 ? 0 : 1;
}
EOF
  cc "$work/acl.c" -o "$work/acl"
  mkdir "$work/listed"
  echo earlier >"$work/listed/out"
  chown root:nogroup "$work/listed/out"
  if "$work/acl" access "$work/listed/out" "$(id -u daemon)"; then
    "$merge_burst" -o "$work/listed/out" 640 480 "$work/flat" "$work/flat" >/dev/null
    daemon=(setpriv --reuid=daemon --regid=daemon --clear-groups)
    "${daemon[@]}" cat "$work/listed/out" | cmp - "$work/plain"
    if "${nobody[@]}" cat "$work/listed/out" >/dev/null 2>&1; then exit 1; fi
    echo earlier >"$work/listed/plain"
    chmod 640 "$work/listed/plain"
    "$work/acl" default "$work/listed" "$(id -u daemon)"
    "$merge_burst" -o "$work/listed/plain" 640 480 "$work/flat" "$work/flat" >/dev/null
    cmp "$work/listed/plain" "$work/plain"
    if "${daemon[@]}" cat "$work/listed/plain" >/dev/null 2>&1; then exit 1; fi
  else
    echo "skipped: a file's access control list, as the file system here takes none"
  fi
else
  echo "skipped: outputs of other users' and another process's, as the check does not run as root"
fi

# A file bind-mounted as the output, which no file can be renamed over, is written in place.
if unshare -rm true 2>/dev/null; then
  echo earlier >"$work/bound"
  touch "$work/mountpoint"
  # shellcheck disable=SC2016
  unshare -rm bash -c 'mount --bind "$1" "$2" && exec "${@:3}"' - "$work/bound" "$work/mountpoint" \
    "$merge_burst" -o "$work/mountpoint" 640 480 "$work/flat" "$work/flat" >/dev/null
  cmp "$work/bound" "$work/plain"
  [[ ! -s $work/mountpoint ]]
else
  echo "skipped: a file bind-mounted as the output, as no mount namespace can be made"
fi

# What the host leaves where it cannot replace its output, or where others act while it works:
# each case below runs in a folder of its own, its hosts end with the statuses given, and the
# output then holds the bytes given (none: nothing is there), with no file of the host's beside it.
# A folder that takes only appends lets no file be removed or renamed, so the host makes none there
# that it could not remove: it writes an earlier output in place, and a new one without a name
# until it is whole. Short of descriptors, it makes no file that it could not find again. A file
# moved to the output's name while a host waits on a frame stays, and the host says so, whether it
# replaces the output or writes it in place (as nobody does root's file here). A file that root's
# open made (with umask 0, so that nobody may write it) and that nobody then wrote in place is
# nobody's output, and stays when root fails; where root removed it before nobody wrote it,
# nobody's host tells that it wrote nothing.
left=$work/left
mkfifo "$work/awaited" "$work/awaited too"
chmod 644 "$work/awaited" "$work/awaited too"
echo earlier >"$work/earlier"
echo important >"$work/important"
appendable=0
mkdir "$left"
if chattr +a "$left" 2>/dev/null; then appendable=1 && chattr -a "$left"; fi
rmdir "$left"
# The host's arguments up to the last frame, with $left/out as the output and flat as the first.
onto_out=(-o "$left/out" 640 480 "$work/flat")
# Runs a command, adding its status to $statuses; its messages go to $work/error.
noted() {
  local status=0
  "$@" >/dev/null 2>>"$work/error" || status=$?
  statuses+=("$status")
}
# awaits PIPE COMMAND... starts a host on $left/out whose second frame comes from PIPE, and returns
# once it waits on that frame, and so has its output open. The pipe is then descriptor 3, and the
# host's number $host.
awaits() {
  "${@:2}" "${onto_out[@]}" "$1" >/dev/null 2>>"$work/error" 3>&- 4>&- &
  host=$!
  exec 3<>"$1"
  for ((i = 0; i < 250; ++i)); do
    for fd in /proc/"$host"/fd/*; do [[ ! $fd -ef $1 ]] || return 0; done
    sleep 0.02
  done
  return 1
}
# feeds DESCRIPTOR [short] gives the host that waits on it a whole frame, or 100 bytes of one.
feeds() {
  local fd=$1
  if [[ ${2:-} == short ]]; then head -c 100 "$work/flat" >&"$fd"; else cat "$work/flat" >&"$fd"; fi
  exec {fd}>&-
}
with_umask_0() { umask 0 && exec "$@"; }
appended() {
  [[ $1 == new ]] || echo earlier >"$left/out"
  chattr +a "$left"
  noted "$merge_burst" "${onto_out[@]}" "$work/$2"
}
short_of_descriptors() {
  noted limited -n "$1" "$merge_burst" "${onto_out[@]}" "$work/flat"
}
# moved_in existing|new|nobody important|removed|kept|away: the output is there (and nobody's host
# writes it in place) or not; while the host waits, another file is moved to its name, or the
# output is removed, or keeps another name (a hard link) or is moved to it before a file is moved
# to its name. The output under its other name keeps its bytes.
moved_in() {
  local as=()
  [[ $1 == new ]] || echo earlier >"$left/out"
  if [[ $1 == nobody ]]; then chmod 666 "$left/out" && as=("${nobody[@]}"); fi
  awaits "$work/awaited" "${as[@]}" "$merge_burst"
  case $2 in
    removed) rm "$left/out" ;;
    kept) ln "$left/out" "$left/$2" ;;
    away) mv "$left/out" "$left/$2" ;;
  esac
  if [[ $2 != removed ]]; then
    cp "$work/important" "$left/important" && mv "$left/important" "$left/out"
  fi
  feeds 3
  noted wait $host
  [[ $2 == removed ]] ||
    grep -qFx "merge_burst: cannot write $left/out: another file took its name meanwhile, and stays" \
      "$work/error"
  [[ $2 != kept && $2 != away ]] || cmp "$left/$2" "$work/earlier"
}
shared() {
  chmod 755 "$left"
  awaits "$work/awaited" with_umask_0 "$merge_burst"
  local root=$host
  if [[ $1 == written ]]; then
    noted "${nobody[@]}" "$merge_burst" "${onto_out[@]}" "$work/flat"
    feeds 3 short
    noted wait $root
  else
    exec 4<&3 3<&-
    awaits "$work/awaited too" "${nobody[@]}" "$merge_burst"
    feeds 4 short
    noted wait $root
    feeds 3
    noted wait $host
    grep -qFx "merge_burst: cannot write $left/out: No such file or directory" "$work/error"
  fi
}
while read -r needs expected holds case arguments; do
  if [[ $needs == root* ]] && ((EUID != 0)); then
    echo "skipped: $case $arguments, as the check does not run as root"
    continue
  fi
  if [[ $needs == *append* ]] && ((!appendable)); then
    echo "skipped: $case $arguments, as the file system here keeps no folder for appending only"
    continue
  fi
  echo "expected statuses $expected: $case $arguments" >&2
  mkdir "$left"
  statuses=()
  : >"$work/error"
  # shellcheck disable=SC2086
  "$case" $arguments
  sed 's/^/    /' "$work/error" >&2
  [[ ${statuses[*]} == "${expected//,/ }" ]]
  if [[ $holds == none ]]; then [[ ! -e $left/out ]]; else cmp "$left/out" "$work/$holds"; fi
  no_temporary "$left"
  [[ $needs != *append* ]] || chattr -a "$left"
  rm -r "$left"
done <<'END'
root,append 0   plain     appended existing flat
root,append 0   plain     appended new flat
root,append 1   earlier   appended existing short
root,append 1   none      appended new short
any         1   none      short_of_descriptors 4
any         1   none      short_of_descriptors 5
any         1   none      short_of_descriptors 6
any         1   important moved_in existing important
any         1   important moved_in new important
root        1   important moved_in nobody important
any         1   important moved_in existing kept
root        1   important moved_in nobody kept
root        1   important moved_in nobody away
any         0   plain     moved_in new removed
root        0,1 plain     shared written
root        1,1 none      shared removed
END

# Where the frame has no room on the file system, a file written in place keeps its bytes, and the
# space that the file system could reserve for the frame only in part is free again: here root's
# file, which nobody writes in place, on 3 MiB of ext4 with room for half a frame.
small=$work/small
if ((EUID == 0)) && mkdir "$small" && truncate -s 3M "$work/small.ext4" &&
  mkfs.ext4 -q "$work/small.ext4" 2>/dev/null &&
  mount -o loop "$work/small.ext4" "$small" 2>/dev/null; then
  echo earlier >"$small/out"
  chmod 666 "$small/out"
  room=$(($(stat -f -c '%a * %S' "$small") - 640 * 480 * 3 / 4))
  head -c "$room" /dev/zero >"$small/filler"
  sync
  free=$(stat -f -c %a "$small")
  provoke 1 "${nobody[@]}" "$merge_burst" -o "$small/out" 640 480 "$work/flat" "$work/flat" \
    >/dev/null
  grep -qFx "merge_burst: cannot write $small/out: No space left on device" "$work/error"
  sync
  [[ $(cat "$small/out") == earlier && $(stat -f -c %a "$small") == "$free" ]]
  umount "$small"
else
  echo "skipped: a frame without room on its file system, as no small one can be mounted here"
fi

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
