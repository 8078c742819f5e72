#!/usr/bin/env bash
# Real-time factor of QJ717 through the command-line host at full load:
# 16 timbres x 32 voices, from qj717bank --load. Only the ten seconds in which
# the notes sound are timed (no tail). Usage: bench/host_bench.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/qj717bank/qj717bank" --load "$work"
ZORV_HEADLESS=1 "$build/tools/host/zorvhost" bench "$build/plugins/QJ717.so" \
  --midi "$work/load.mid" --chunk-in "$work/load.717" --tail 0
