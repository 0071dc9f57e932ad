# shellcheck shell=bash
# Functions that the example's checks share, sourced by each once $work names its work folder.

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
