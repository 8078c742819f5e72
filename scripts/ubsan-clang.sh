#!/usr/bin/env bash
# Builds zorvhost and the four bundles with clang's UndefinedBehaviorSanitizer
# (array bounds included; GCC's does not check an array member indexed past
# its declared size) and plays dense MIDI (chords, controller moves and pitch
# bends, eleven events at one instant) through each bundle with zorvhost. Any
# report stops the run and fails the script. Usage: ubsan-clang.sh [BUILD_DIR]
# (default build-ubsan-clang); the job count comes from ZORV_JOBS or nproc.
set -euo pipefail
. "$(dirname "$0")/common/args.sh"
script_args "usage: scripts/ubsan-clang.sh [BUILD_DIR]
Builds zorvhost and the four bundles with clang's UndefinedBehaviorSanitizer in
BUILD_DIR (default: build-ubsan-clang) and plays dense MIDI through each. The
job count comes from ZORV_JOBS or nproc." 1 "$@"
cd "$(dirname "$0")/.."

build="${1:-build-ubsan-clang}"
jobs="${ZORV_JOBS:-$(nproc)}"
started=$(date +%s)

# The bundles link the shared runtime, so a host built without the sanitizer
# could load them too; the run path lets them find it.
runtime_dir=$(dirname "$(clang++ -print-file-name=libclang_rt.ubsan_standalone-$(uname -m).so)")
sanitize="-fsanitize=undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
link="-fsanitize=undefined -shared-libsan -Wl,-rpath,$runtime_dir"
# Line tables only (-g1): a report's stack trace keeps its files and lines.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_MODULE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" >/dev/null
cmake --build "$build" -j "$jobs" --target zorvhost QJ717 ZF838 YP646 YP959 qj717bank zf838kit

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ZORV_HEADLESS=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- the dense MIDI file -------------------------------------------------------
# Every eighth note at 120 BPM for four bars: the last chord's four note-offs,
# a four-note chord (within ZF838's pads 36-51 and QJ717's demo keys), the
# modulation wheel, the filter controller and a pitch bend, all at one tick.
events=()
for step in $(seq 0 31); do
  tick=$(( step * 240 ))
  root=$(( 36 + step % 8 ))
  if [ "$step" -gt 0 ]; then
    prev=$(( 36 + (step - 1) % 8 ))
    for o in 0 4 7 12; do events+=("$tick 128 $(( prev + o )) 0"); done
  fi
  for o in 0 4 7 12; do events+=("$tick 144 $(( root + o )) $(( 70 + step % 50 ))"); done
  events+=("$tick 176 1 $(( step * 4 % 128 ))" "$tick 176 74 $(( 127 - step * 4 % 128 ))")
  events+=("$tick 224 0 $(( 64 + (step % 16) - 8 ))")
done
last_tick=$(( 32 * 240 ))
for o in 0 4 7 12; do events+=("$last_tick 128 $(( 36 + 31 % 8 + o )) 0"); done

source tools/demo/midifile.sh
{
  # Note-offs before note-ons at one tick (128 < 144).
  midi_events < <(printf '%s\n' "${events[@]}" | sort -n -s -k1,1 -k2,2)
  vlq 480; byte 255; byte 47; byte 0
} > "$work/track.bin"
midi_file "$work/track.bin" "$work/dense.mid"

# --- sounds for the samplers ---------------------------------------------------
"$build/tools/qj717bank/qj717bank" --demo "$work/qj717" >/dev/null
pads=()
for pad in 1 2 3 4 5 6 7 8; do
  sox -n -r 44100 -b 16 -c 1 -e signed-integer "$work/pad$pad.wav" \
    synth 0.2 sine $(( 80 + pad * 60 )) fade q 0.002 0.2 0.1
  pads+=(--pad "$pad=$work/pad$pad.wav")
done
"$build/tools/zf838kit/zf838kit" "$work/kit.838" "${pads[@]}" >/dev/null

# --- the renders ---------------------------------------------------------------
render() {
  local bundle=$1
  shift
  "$build/tools/host/zorvhost" render "$build/plugins/$bundle.so" --midi "$work/dense.mid" \
    --out "$work/$bundle.wav" --tail 0.5 "$@" >/dev/null
  # Silence would mean the notes never reached a voice.
  local peak
  peak=$(sox "$work/$bundle.wav" -n stat 2>&1 | awk '/^Maximum amplitude/ {print $3}')
  if ! awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }'; then
    echo "ubsan-clang: $bundle rendered silence from the dense MIDI" >&2
    exit 1
  fi
  echo "ubsan-clang: $bundle played the dense MIDI cleanly (peak $peak)"
}
render QJ717 --chunk-in "$work/qj717/demo.717"
render ZF838 --chunk-in "$work/kit.838"
render YP646
render YP959
echo "ubsan-clang: took $(( $(date +%s) - started )) s"
