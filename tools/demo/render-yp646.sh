#!/usr/bin/env bash
# YP646's part of the demo: a piece of our own (a pad of four-note chords, a
# bass line and a lead, a vibrato and a breathing filter in the second half,
# a bend into the last chord), written by yp646midi and played by zorvhost
# through YP646.so with a saw and a pulse-width-modulated square.
# Usage: render-yp646.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="${1:-}"
out="${2:-}"
source "$(dirname "$0")/needs.sh"
script_args "usage: tools/demo/render-yp646.sh BUILD_DIR OUT_DIR
Writes the YP646 demo piece with yp646midi in OUT_DIR/yp646 and renders it to
OUT_DIR/yp646.wav with zorvhost.
BUILD_DIR holds zorvhost and the tools (README, Building)." 2 "$@"
needs render-yp646.sh "$#" \
  "$build/bench/yp646/yp646midi" "$build/tools/host/zorvhost" "$build/plugins/YP646.so"
dir="$out/yp646"
mkdir -p "$dir"
midi="$dir/chords-and-lead.mid"
"$build/bench/yp646/yp646midi" demo "$midi"

# VCO1 saw; VCO2 a square a few cents sharp with its width moved by the LFO;
# the filter half open with some resonance and envelope; a soft attack, a
# medium release; the LFO a sine at about 3.5 Hz.
ZORV_HEADLESS=1 "$build/tools/host/zorvhost" render "$build/plugins/YP646.so" \
  --midi "$midi" --out "$out/yp646.wav" --tail 1.5 \
  --param 1=0 --param 7=0.85 --param 8=0.34 --param 10=0.53 --param 12=0.4 --param 13=0.65 \
  --param 14=0.5 --param 15=0.25 --param 16=0.68 \
  --param 18=0.05 --param 19=0.25 --param 20=0.75 --param 21=0.2 \
  --param 23=0.03 --param 24=0.3 --param 25=0.4 --param 26=0.2 \
  --param 28=0.25 --param 29=0.65 --param 32=0.55
echo "YP646 demo: $out/yp646.wav (MIDI $midi)"
