#!/usr/bin/env bash
# YP646 against amsynth on one MIDI file: sixteen voices of sustained chords
# and a moving lead, with controllers that set the filter envelope, resonance
# and the LFO depths. One zorvhost bench run plays the file through both
# (same MIDI, same blocks, each in its own process); a second run repeats
# YP646 with its LFO switched on (LFO Wave has no controller, so it needs a
# parameter, which would mean something else to amsynth).
# Usage: bench/yp646/run.sh [BUILD_DIR] [OTHER.so]
set -euo pipefail
. "$(dirname "$0")/../common/args.sh"
bench_args "usage: bench/yp646/run.sh [BUILD_DIR] [OTHER.so]
Times YP646 beside another VST 2 instrument (default: amsynth) through zorvhost
bench, on the same MIDI. BUILD_DIR (default: build) holds the build of
README's Building." 2 "$@"
build="${1:-build}"
bench_needs "$build" bench/yp646/yp646midi tools/host/zorvhost plugins/YP646.so
other="${2:-/usr/lib/vst/amsynth_vst.so}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/yp646/yp646midi" bench "$work/bench.mid" | tee "$work/held.txt"
echo "== YP646 and $(basename "$other"), same run"
ZORV_HEADLESS=1 "$build/tools/host/zorvhost" bench "$build/plugins/YP646.so" "$other" \
  --midi "$work/bench.mid" --tail 0 2>/dev/null | tee "$work/both.txt"
echo "== YP646 with its LFO on (sine at 3.5 Hz on pitch, pulse width and cutoff)"
ZORV_HEADLESS=1 "$build/tools/host/zorvhost" bench "$build/plugins/YP646.so" \
  --midi "$work/bench.mid" --tail 0 --param 28=0.25 --param 29=0.65 --param 8=0.34 | tee "$work/lfo.txt"
# Cost per voice-sample: CPU seconds over (audio seconds x rate x held notes).
held=$(awk '/held notes/ {print $5}' "$work/held.txt")
awk -v held="$held" 'NF >= 6 && $3 ~ /^[0-9.]+$/ {
  printf "%-12s %8.1f ns per voice-sample (%.2f voices held on average)\n", $2, $4 / ($3 * 44100 * held) * 1e9, held }' \
  "$work/both.txt" "$work/lfo.txt"
