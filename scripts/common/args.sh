# The command line of a script here, sourced by each before it does anything:
#   script_args USAGE MAX "$@"
# prints USAGE and exits 0 for -h or --help; an option it does not know (any
# other word starting with '-', which would be taken for a folder or a
# count) or more than MAX arguments is one line on stderr, exit 2, so a
# mistyped command installs, builds and creates nothing.
script_args() {
  local usage="$1" max="$2" name arg
  shift 2
  name="$(basename "$0")"
  for arg in "$@"; do
    case "$arg" in
      -h|--help) printf '%s\n' "$usage"; exit 0 ;;
    esac
  done
  for arg in "$@"; do
    case "$arg" in
      -*) echo "$name: error: unknown option '$arg'; see $0 --help" >&2; exit 2 ;;
    esac
  done
  if [ $# -gt "$max" ]; then
    echo "$name: error: at most $max argument(s), got $#; see $0 --help" >&2
    exit 2
  fi
}
