# The command line of a benchmark script, sourced by each:
#   bench_args USAGE MAX "$@"
# prints USAGE and exits 0 for -h or --help; an option it does not know (any
# other word starting with '-', which would be taken for a folder or a
# bundle) or more than MAX arguments is one line on stderr, exit 2, before
# anything is built or run.
bench_args() {
  local usage="$1" max="$2" name arg
  shift 2
  name="$(basename "$0")"
  for arg in "$@"; do
    case "$arg" in
      -h|--help) printf '%s\n' "$usage"; exit 0 ;;
      -*) echo "$name: error: unknown option '$arg'; see $0 --help" >&2; exit 2 ;;
    esac
  done
  if [ $# -gt "$max" ]; then
    echo "$name: error: at most $max argument(s), got $#; see $0 --help" >&2
    exit 2
  fi
}

# A BUILD_DIR that holds no build of what the script runs: one line, exit 2.
bench_needs() {  # build file...
  local build="$1" file
  shift
  for file in "$@"; do
    if [ ! -e "$build/$file" ]; then
      echo "$(basename "$0"): error: $build/$file is missing: build it first (README, Building) or give the build folder that holds it" >&2
      exit 2
    fi
  done
}
