#!/usr/bin/env bash
# QJ717's part of the demo: qj717bank builds a bank from sounds it generates
# itself and a MIDI file of four parts; zorvhost loads the bank as the chunk
# and renders the piece. Usage: render-qj717.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="${1:-}"
out="${2:-}"
source "$(dirname "$0")/needs.sh"
script_args "usage: tools/demo/render-qj717.sh BUILD_DIR OUT_DIR
Builds a QJ717 bank and a four-part MIDI file with qj717bank --demo in
OUT_DIR/qj717 and renders them to OUT_DIR/qj717.wav with zorvhost.
BUILD_DIR holds zorvhost and the tools (README, Building)." 2 "$@"
needs render-qj717.sh "$#" \
  "$build/tools/qj717bank/qj717bank" "$build/tools/host/zorvhost" "$build/plugins/QJ717.so"
mkdir -p "$out/qj717"
"$build/tools/qj717bank/qj717bank" --demo "$out/qj717"
ZORV_HEADLESS=1 "$build/tools/host/zorvhost" render "$build/plugins/QJ717.so" \
  --midi "$out/qj717/demo.mid" --chunk-in "$out/qj717/demo.717" --out "$out/qj717.wav" --tail 2
echo "QJ717 demo: $out/qj717.wav (bank $out/qj717/demo.717, MIDI $out/qj717/demo.mid)"
