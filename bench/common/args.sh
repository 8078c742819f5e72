# The command line of a benchmark script, sourced by each:
#   bench_args USAGE MAX "$@"
# the same rules as every script's (scripts/common/args.sh): -h or --help
# prints USAGE and exits 0; an unknown option or more than MAX arguments is
# one line on stderr, exit 2, before anything is built or run.
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common/args.sh"
bench_args() {
  script_args "$@"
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
