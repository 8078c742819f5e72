#!/usr/bin/env bash
# ZF838's part of the demo: sox synthesises six drum sounds of our own,
# zf838kit builds a kit file from them with the drum machine's own code, and
# zorvhost loads the kit as the chunk and plays the drum part.
# Usage: render-zf838.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="${1:-}"
out="${2:-}"
source "$(dirname "$0")/needs.sh"
source "$(dirname "$0")/demokit.sh"
script_args "usage: tools/demo/render-zf838.sh BUILD_DIR OUT_DIR
Synthesises six drum sounds with sox, builds a ZF838 kit of them with zf838kit
in OUT_DIR/zf838 and renders the drum part to OUT_DIR/zf838.wav with zorvhost.
BUILD_DIR holds zorvhost and the tools (README, Building)." 2 "$@"
needs render-zf838.sh "$#" \
  sox "$build/tools/zf838kit/zf838kit" "$build/tools/host/zorvhost" "$build/plugins/ZF838.so"
dir="$out/zf838"
mkdir -p "$dir"
demo_kit "$build/tools/zf838kit/zf838kit" "$dir"
"$build/tools/zf838kit/zf838kit" --demo-midi "$dir/drums.mid"

ZORV_HEADLESS=1 "$build/tools/host/zorvhost" render "$build/plugins/ZF838.so" \
  --midi "$dir/drums.mid" --chunk-in "$dir/drums.838" --out "$out/zf838.wav" --tail 1
echo "ZF838 demo: $out/zf838.wav (kit $dir/drums.838, MIDI $dir/drums.mid)"
