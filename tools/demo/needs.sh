# Sourced by the render scripts: checks the arguments and that everything a
# script runs is there before it makes any folder, so a wrong build folder
# costs one line and leaves nothing half-made. --help and a mistyped option
# are dealt with first, by script_args (scripts/common/args.sh):
#   script_args USAGE 2 "$@"
# Usage: needs NAME "$#" FILE_OR_COMMAND ...
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common/args.sh"
needs() {
  local name=$1 count=$2
  shift 2
  if [ "$count" -ne 2 ]; then
    echo "$name: error: give the build folder and the output folder; usage: $name BUILD_DIR OUT_DIR (see $0 --help)" >&2
    exit 2
  fi
  local missing=()
  for what in "$@"; do
    case "$what" in
      */*) [ -f "$what" ] || missing+=("$what") ;;
      *) command -v "$what" >/dev/null || missing+=("$what (run scripts/setup.sh)") ;;
    esac
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "$name: error: missing ${missing[*]}; is the build folder right, and are zorvhost and the tools built in it?" >&2
    exit 1
  fi
}
