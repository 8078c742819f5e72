#!/usr/bin/env bash
# Real-time factor of QJ717 through the command-line host at full load:
# 16 timbres x 32 voices, from qj717bank --load. Only the ten seconds in which
# the notes sound are timed (no tail). Usage: bench/host_bench.sh [BUILD_DIR]
set -euo pipefail
. "$(dirname "$0")/common/args.sh"
bench_args "usage: bench/host_bench.sh [BUILD_DIR]
Times QJ717 at full load (16 parts x 32 voices, from qj717bank --load) through
zorvhost bench. BUILD_DIR (default: build) holds the build of README's Building." 1 "$@"
build="${1:-build}"
bench_needs "$build" tools/qj717bank/qj717bank tools/host/zorvhost plugins/QJ717.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/qj717bank/qj717bank" --load "$work"
ZORV_HEADLESS=1 "$build/tools/host/zorvhost" bench "$build/plugins/QJ717.so" \
  --midi "$work/load.mid" --chunk-in "$work/load.717" --tail 0
