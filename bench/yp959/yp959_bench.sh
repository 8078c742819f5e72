#!/usr/bin/env bash
# YP959.so next to a peer bass synthesizer on the same bass line through the
# command-line host: the demo's MIDI file, zorvhost bench on both bundles in
# one run (real-time factor and peak memory each). The peer is the Nekobi
# VST of Debian's dpf-plugins-vst (scripts/setup.sh installs it); without it
# YP959 is measured alone. Usage: bench/yp959/yp959_bench.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$here/tools/demo/render-yp959.sh" "$build" "$work" > /dev/null
bundles=("$build/plugins/YP959.so")
peer=/usr/lib/vst/Nekobi-vst.so
[ -f "$peer" ] && bundles+=("$peer")
ZORV_HEADLESS=1 "$build/tools/host/zorvhost" bench "${bundles[@]}" --midi "$work/yp959/bassline.mid"
