#!/usr/bin/env bash
# Instruction counts of YP646 beside amsynth, which hold on a loaded machine:
# both play the same chords (bench/yp646/run.sh's file) through zorvhost
# bench under callgrind, counting only the host's render loop (MIDI delivery
# and the plug-in's processing), then an idle instance (no note, ten
# seconds), then the cost of a further instance.
#
#   bench/yp646/callgrind.sh [BUILD_DIR] [OTHER.so]
set -euo pipefail
. "$(dirname "$0")/../common/args.sh"
bench_args "usage: bench/yp646/callgrind.sh [BUILD_DIR] [OTHER.so]
Counts YP646's instructions beside another VST 2 instrument (default: amsynth)
with callgrind. BUILD_DIR (default: build) holds the build of README's Building." 2 "$@"
. "$(dirname "$0")/../common/instances.sh"
build="${1:-build}"
bench_needs "$build" bench/yp646/yp646midi tools/host/zorvhost plugins/YP646.so
other="${2:-/usr/lib/vst/amsynth_vst.so}"
[ -f "$other" ] || other="$(cd "$(dirname "$0")/.." && pwd)/zf838/amsynth_vst.so"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/yp646/yp646midi" bench "$work/bench.mid" >"$work/held.txt"
"$build/bench/yp646/yp646midi" idle "$work/idle.mid" >/dev/null
held=$(awk '/held notes/ {print $5}' "$work/held.txt")

# Instructions in the render loop of one bundle: "INSTRUCTIONS AUDIO-SECONDS".
count() {  # midi bundle [zorvhost options...]
  local midi="$1" bundle="$2"; shift 2
  rm -f "$work"/cg.*
  ZORV_HEADLESS=1 valgrind --tool=callgrind --callgrind-out-file="$work/cg.%p" --collect-atstart=no \
    --toggle-collect='*Renderer::render*' "$build/tools/host/zorvhost" bench "$bundle" --midi "$midi" --tail 0 "$@" \
    >"$work/bench.txt" 2>/dev/null
  local ir=0 f n
  for f in "$work"/cg.*; do
    n=$(grep -E '^(summary|totals):' "$f" | head -1 | awk '{print $2}')
    ir=$((ir + ${n:-0}))
  done
  echo "$ir $(awk 'NF >= 6 && $3 ~ /^[0-9.]+$/ {print $3}' "$work/bench.txt")"
}

printf '%-46s %16s %22s\n' "workload" "instructions" "figure"
per_note() {  # name midi bundle [options...]
  local name="$1"; shift
  read -r ir secs < <(count "$@")
  printf '%-46s %16s %22s\n' "$name" "$ir" \
    "$(awk -v a="$ir" -v s="$secs" -v h="$held" 'BEGIN{printf "%.1f /note-sample", a/(s*44100*h)}')"
}
per_second() {  # name midi bundle [options...]
  local name="$1"; shift
  read -r ir secs < <(count "$@")
  printf '%-46s %16s %22s\n' "$name" "$ir" "$(awk -v a="$ir" -v s="$secs" 'BEGIN{printf "%.2f M/s audio", a/s/1e6}')"
}

per_note   "YP646, chords (LFO off)"                  "$work/bench.mid" "$build/plugins/YP646.so"
per_note   "$(basename "$other"), the same chords"    "$work/bench.mid" "$other"
per_note   "YP646, chords, LFO on (sine 3.5 Hz)"      "$work/bench.mid" "$build/plugins/YP646.so" \
                                                      --param 28=0.25 --param 29=0.65 --param 8=0.34
per_second "YP646 idle (no note)"                     "$work/idle.mid" "$build/plugins/YP646.so"
per_second "$(basename "$other") idle (no note)"      "$work/idle.mid" "$other"
echo
echo "== further instances (time, heap growth, allocations each)"
cmake --build "$build" --target bench_loads >/dev/null 2>&1 || true
if [ -x "$build/bench/loads/bench_loads" ]; then
  "$build/bench/loads/bench_loads" instances "$build/plugins/YP646.so" 16
fi
# Instructions of the 2nd..16th instance, from creating 16 against creating one.
if [ -x "$build/bench/loads/bench_loads" ]; then
  printf '%-46s %16s %22s\n' "YP646.so, 2nd..16th instance" \
    "$(further_instance_instructions "$build" "$build/plugins/YP646.so" "$work")" "instructions each"
fi
