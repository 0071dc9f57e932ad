#!/usr/bin/env bash
# Usage: check_outputs.sh [--sanitized] HOST
# Checks how the example host HOST (a merge_burst) writes its output: failed writes, modes, long
# names, descriptors and links, signals, other users' files, folders that take only appends, files
# that others change while it works, and a file system without room. Most of it runs as root.
# --sanitized: HOST is built with the address and undefined-behaviour sanitizers. Then every report
# of theirs fails the check, and the two checks that their runtime cannot pass as they stand (an
# address-space limit, and a descriptor limit at the host's exit) run in a form that it can.
set -euo pipefail
sanitized=0
[[ ${1:-} != --sanitized ]] || { sanitized=1 && shift; }
merge_burst=$(realpath "$1")
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
# A folder that takes only appends cannot be removed until it takes any change again, nor a file
# system mounted there until it is unmounted.
trap 'chattr -a "$work/left" 2>/dev/null || true; chattr -a "$work/ap" 2>/dev/null || true
  umount "$work/small" 2>/dev/null || true
  rm -rf "$work"' EXIT
# A check that fails names its line; the failures that the checks provoke are marked as expected.
trap 'echo "check_outputs.sh: the check on line $LINENO failed" >&2' ERR
source tests/example/support.sh

# A sanitizer's report goes to a file of $work/reports, which any user may write, so that a report
# from a host that ends as a check expects (even by a signal) is still found at the end; and the
# host exits with a status that no check expects. Where a check sets options of its own, it keeps
# that status, and the report goes to standard error: options of both kinds, as Clang's runtime
# takes the file of either for both.
if ((sanitized)); then
  mkdir -m 1777 "$work/reports"
  export ASAN_OPTIONS="exitcode=86:log_path=$work/reports/asan" \
    UBSAN_OPTIONS="exitcode=86:print_stacktrace=1:log_path=$work/reports/ubsan"
  trap 'cat "$work"/reports/* >&2 2>/dev/null
    echo "check_outputs.sh: the check on line $LINENO failed" >&2' ERR
fi

# A flat frame; the frame that the host merges from two of them, and its demo picture.
head -c $((640 * 480 * 3 / 2)) /dev/zero | tr '\0' x >"$work/flat"
"$merge_burst" -o "$work/plain" 640 480 "$work/flat" "$work/flat" >/dev/null
"$merge_burst" -o "$work/demo.png" >/dev/null

# A write that fails, in either form, is named with the path and the reason, and exits 1: a device
# is written directly, and a regular file through a new file beside it, so that an earlier output
# stays as it was and nothing else is left. The host ignores SIGXFSZ, so that a write beyond the
# file-size limit (here 100 KiB) fails with EFBIG rather than ending it.
cp "$work/flat" "$work/kept"
cp "$work/demo.png" "$work/kept.png"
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
cmp "$work/kept" "$work/flat"
cmp "$work/kept.png" "$work/demo.png"

# A new output is made as the umask allows, and a replaced one keeps its mode.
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
rm -r "$work/deep"

# A name that the kernel would refuse as too long (4,096 bytes or more, or a part of more than 255)
# is refused with the kernel's reason before any work, and no file is made anywhere, though its
# folder's path cut short would name another folder; a long name within the limit is written where
# it names. The table gives the files that each leaves in the folders dir and dirAB, whose names
# begin alike; in its names DOTS stands for 2,046 ./ (4,092 bytes), FEWDOTS for 2,040, SLASHES for
# 5,000 slashes and PART for a part of 256 bytes.
mkdir -p "$work/names/dir" "$work/names/dirAB"
dots=$(printf './%.0s' {1..2046})
while read -r made name; do
  echo "expected ${made/none/failure, exit 1}: $name" >&2
  name=${name//FEWDOTS/${dots:0:4080}} name=${name//DOTS/$dots}
  name=${name//SLASHES/$(printf '/%.0s' {1..5000})} name=${name//PART/${long}n}
  status=0
  (cd "$work/names" && exec "$merge_burst" -o "$name" 640 480 "$work/flat" "$work/flat") \
    >/dev/null 2>"$work/error" || status=$?
  if [[ $made == none ]]; then
    [[ $status == 1 && $(grep -c ': File name too long$' "$work/error") == 1 ]]
  else
    [[ $status == 0 ]]
  fi
  [[ $(cd "$work/names" && find . -type f | sort | xargs) == "${made/none/}" ]]
  no_temporary "$work/names/dir" "$work/names/dirAB"
  rm -f "$work/names"/dir*/*
done <<'END'
none        DOTSdirAB/out
none        dirSLASHESout
none        dir/PART
none        PART/out
./dirAB/out FEWDOTSdirAB/out
END
rm -r "$work/names" "${work:?}/$long"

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
# the buffer cannot be had: the address space is held to 50 MB, or under the sanitizers, whose
# runtime needs far more than that to start, their allocator gives no block above 50 MB (and warns).
head -c $((2048 * 1536 * 3 / 2)) /dev/zero | tr '\0' x >"$work/large"
echo earlier >"$work/earlier"
short_of_memory=(limited -v 50000)
((!sanitized)) || short_of_memory=(env UBSAN_OPTIONS=exitcode=86
  ASAN_OPTIONS=exitcode=86:max_allocation_size_mb=50:allocator_may_return_null=1)
for output in none earlier; do
  provoke 1 "${short_of_memory[@]}" "$merge_burst" -o "$work/$output" 2048 1536 "$work/large" \
    "$work/large"
  grep -qF 'merge_burst: the merge failed with RAV_OUT_OF_MEMORY (0x80000004)' "$work/error"
done
[[ ! -e $work/none && $(cat "$work/earlier") == earlier ]]
no_temporary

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
# Returns once the process $1 has the file $2 open, within 5 s.
opens() {
  for ((i = 0; i < 250; ++i)); do
    for fd in /proc/"$1"/fd/*; do [[ ! $fd -ef $2 ]] || return 0; done
    sleep 0.02
  done
  return 1
}
# awaits PIPE COMMAND... starts a host on $left/out whose second frame comes from PIPE, and returns
# once it waits on that frame, and so has its output open. The pipe is then descriptor 3, and the
# host's number $host.
awaits() {
  "${@:2}" "${onto_out[@]}" "$1" >/dev/null 2>>"$work/error" 3>&- 4>&- &
  host=$!
  exec 3<>"$1"
  opens "$host" "$1"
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
# Under the sanitizers, LeakSanitizer needs a descriptor at the host's exit to list its threads,
# and a report a descriptor for its file, which a host at the limit may not have: there leaks are
# not looked for, and a report goes to standard error.
short_of_descriptors() {
  local options=()
  ((!sanitized)) || options=(env UBSAN_OPTIONS=exitcode=86 ASAN_OPTIONS=exitcode=86:detect_leaks=0)
  noted limited -n "$1" "${options[@]}" "$merge_burst" "${onto_out[@]}" "$work/flat"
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

if ((EUID == 0)); then
  # Two hosts that write one output in place take turns, whichever comes first and wherever the
  # first is held: held at one of its writing calls while the second starts, both write, and the
  # output is the second one's picture, whole. Here both are nobody, whose folder of root's takes
  # no new file. The first is held by a library preloaded into it. The lock that makes them take
  # turns is not held up by a lock of flock's that the host runs under.
  cat >"$work/hold.c" <<'END'
/* Holds the host at its first call of $HOLD_AT until a byte comes from the pipe $HOLD_PIPE, whose
 * opening tells the check that it got there. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void holdAt(const char* call) {
  static int held;
  const char* at = getenv("HOLD_AT");
  if (held || !at || strcmp(at, call) != 0) return;
  held = 1;
  char byte;
  const int pipe = open(getenv("HOLD_PIPE"), O_RDONLY);
  if (pipe >= 0 && read(pipe, &byte, 1) < 0) byte = 0;
  if (pipe >= 0) close(pipe);
}

#define HELD(result, name, parameters, arguments)                               \
  result name parameters {                                                      \
    holdAt(#name);                                                              \
    result(*real) parameters = (result(*) parameters)dlsym(RTLD_NEXT, #name); \
    return real arguments;                                                      \
  }

HELD(int, fallocate, (int fd, int mode, off_t offset, off_t length), (fd, mode, offset, length))
HELD(ssize_t, pwrite, (int fd, const void* bytes, size_t size, off_t offset),
     (fd, bytes, size, offset))
HELD(int, ftruncate, (int fd, off_t size), (fd, size))
END
  cc -shared -fPIC -O2 "$work/hold.c" -o "$work/hold.so" -ldl
  # A sanitizer's runtime must come first of all.
  preload=$(ldd "$merge_burst" | awk '/lib[at]san/ { printf "%s ", $3 }')$work/hold.so
  "$merge_burst" --set SharpnessEnhanceLevel=0 -o "$work/soft.png" >/dev/null
  "$merge_burst" -o "$work/sharp.png" >/dev/null
  # Returns once the process $1 has ended, or waits for a lock on the file $2.
  waits_or_ends() {
    local inode state
    inode=$(stat -c %i "$2")
    for ((i = 0; i < 1000; ++i)); do
      read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null && [[ $state != Z ]] || return 0
      if grep -q -- "-> OFDLCK .*:$inode " /proc/locks; then return 0; fi
      sleep 0.02
    done
    return 1
  }
  mkfifo -m 666 "$work/hold"
  mkdir -m 755 "$work/turns"
  declare -A level=([soft]=0 [sharp]=128)
  for at in fallocate pwrite ftruncate; do
    for first in soft sharp; do
      second=sharp && [[ $first == soft ]] || second=soft
      echo earlier >"$work/turns/out.png"
      chown nobody "$work/turns/out.png"
      HOLD_AT=$at HOLD_PIPE=$work/hold LD_PRELOAD=$preload "${nobody[@]}" "$merge_burst" \
        --set SharpnessEnhanceLevel=${level[$first]} -o "$work/turns/out.png" >"$work/first" 2>&1 &
      held=$!
      # Opened after the host has started, which so has no copy of it.
      exec 5<>"$work/hold"
      opens "$held" "$work/hold"
      "${nobody[@]}" "$merge_burst" --set SharpnessEnhanceLevel=${level[$second]} \
        -o "$work/turns/out.png" >"$work/second" 2>&1 5>&- &
      waiting=$!
      waits_or_ends $waiting "$work/turns/out.png"
      echo >&5
      exec 5>&-
      wait $held
      wait $waiting
      grep -qFx "wrote $work/turns/out.png" "$work/first"
      grep -qFx "wrote $work/turns/out.png" "$work/second"
      cmp "$work/turns/out.png" "$work/$second.png"
      no_temporary "$work/turns"
    done
  done
  # A host that runs under a lock of flock's on its output, as one job at a time, writes it.
  echo earlier >"$work/turns/out.png"
  timeout 60 flock "$work/turns/out.png" "${nobody[@]}" "$merge_burst" -o "$work/turns/out.png" \
    >/dev/null
  cmp "$work/turns/out.png" "$work/sharp.png"
else
  echo "skipped: two hosts writing one output in place, as the check does not run as root"
fi

if ((EUID == 0)); then
  # Where the frame has no room on the file system, a file written in place keeps its bytes and the
  # file system its free space: here nobody writes root's file of 200,000 bytes, in a folder that
  # takes no new file of nobody's, on 4 MiB of ext4, which reserves the space first, and of ext3 and
  # of ext4 without extents, which can reserve none. With room enough the frame is written whole.
  small=$work/small
  mkdir "$small"
  head -c 200000 /dev/urandom >"$work/earlier"
  while read -r kind options; do
    rm -f "$work/small.img"
    truncate -s 4M "$work/small.img"
    # shellcheck disable=SC2086
    if ! mkfs."$kind" -q $options "$work/small.img" 2>/dev/null ||
      ! mount -o loop "$work/small.img" "$small" 2>/dev/null; then
      echo "skipped: a frame without room on $kind $options, as none can be made and mounted here"
      continue
    fi
    cp "$work/earlier" "$small/out"
    chmod 666 "$small/out"
    head -c $(($(stat -f -c '%a * %S' "$small") - 150000)) /dev/zero >"$small/filler"
    sync
    free=$(stat -f -c %a "$small")
    provoke 1 "${nobody[@]}" "$merge_burst" -o "$small/out" 640 480 "$work/flat" "$work/flat" \
      >/dev/null
    grep -qFx "merge_burst: cannot write $small/out: No space left on device" "$work/error"
    sync
    cmp "$small/out" "$work/earlier"
    [[ $(stat -f -c %a "$small") == "$free" ]]
    rm "$small/filler"
    "${nobody[@]}" "$merge_burst" -o "$small/out" 640 480 "$work/flat" "$work/flat" >/dev/null
    cmp "$small/out" "$work/plain"
    no_temporary "$small"
    umount "$small"
  done <<'END'
ext4
ext3
ext4 -O ^extent,^64bit
END
else
  echo "skipped: a frame without room on its file system, as the check does not run as root"
fi

if ((appendable)); then
  # A link that leads to nothing yet in a folder that takes only appends, from that folder or from
  # another, and one whose folder's path and what it leads to make more than 4,096 bytes together
  # (the kernel follows it all the same), leaves nothing there where the host fails (here on a frame
  # of 0 bytes), as a file made at its end could never be removed; a merge then writes the whole
  # frame at the link's end. A link to a file that is there writes it in place.
  ap=$work/ap
  mkdir "$ap" "$work/elsewhere"
  ln -s new "$ap/out"
  ln -s ../ap/far "$work/elsewhere/out"
  far=$work/far
  while ((${#far} < 3000)); do far+=/${long:0:200}; done
  mkdir -p "$far"
  ln -s "$(printf '../%.0s' {1..400})${ap#/}/farther" "$far/out"
  ln -s kept "$ap/kept-link"
  echo earlier >"$ap/kept"
  chattr +a "$ap"
  listing=$(ls -A "$ap")
  for link in "$ap/out" "$work/elsewhere/out" "$far/out"; do
    status=0
    "$merge_burst" -o "$link" 640 480 "$work/flat" /dev/null >/dev/null 2>"$work/error" || status=$?
    [[ $status == 1 && $(<"$work/error") == "merge_burst: /dev/null has 0 bytes, "* ]]
    [[ $(ls -A "$ap") == "$listing" ]]
  done
  # Short of descriptors, the host makes no file there that it could not remove: with each limit
  # from 4 up, it fails and the folder holds what it held, until it has enough to write the frame.
  options=()
  ((!sanitized)) || options=(env UBSAN_OPTIONS=exitcode=86 ASAN_OPTIONS=exitcode=86:detect_leaks=0)
  for ((limit = 4; limit < 16; ++limit)); do
    status=0
    limited -n "$limit" "${options[@]}" "$merge_burst" -o "$ap/out" 640 480 "$work/flat" \
      "$work/flat" >/dev/null 2>&1 || status=$?
    ((status != 0)) || break
    [[ $status == 1 && $(ls -A "$ap") == "$listing" ]]
  done
  ((limit > 4 && limit < 16))
  for end in "$ap/out:new" "$work/elsewhere/out:far" "$far/out:farther"; do
    "$merge_burst" -o "${end%:*}" 640 480 "$work/flat" "$work/flat" >/dev/null
    cmp "$ap/${end#*:}" "$work/plain"
  done
  "$merge_burst" -o "$ap/kept-link" 640 480 "$work/flat" "$work/flat" >/dev/null
  cmp "$ap/kept" "$work/plain"
  chattr -a "$ap"
else
  echo "skipped: links into a folder that takes only appends, as none can be made here"
fi

# A report from a host whose status no check looked at.
if ((sanitized)) && [[ -n $(ls -A "$work/reports") ]]; then
  cat "$work"/reports/* >&2
  exit 1
fi
