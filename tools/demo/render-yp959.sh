#!/usr/bin/env bash
# YP959's part of the demo: a bass line of our own (16th notes at 125 BPM,
# slides where notes overlap, accents, the filter opened and closed by
# controllers, the second half on the square wave), written here as a MIDI
# file and played by zorvhost through YP959.so.
# Usage: render-yp959.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="${1:-}"
out="${2:-}"
source "$(dirname "$0")/needs.sh"
script_args "usage: tools/demo/render-yp959.sh BUILD_DIR OUT_DIR
Writes the YP959 bass line as a MIDI file in OUT_DIR/yp959 and renders it to
OUT_DIR/yp959.wav with zorvhost.
BUILD_DIR holds zorvhost and the tools (README, Building)." 2 "$@"
needs render-yp959.sh "$#" \
  "$build/tools/host/zorvhost" "$build/plugins/YP959.so"
dir="$out/yp959"
mkdir -p "$dir"
midi="$dir/bassline.mid"

# Events as "tick status data1 data2", 480 ticks a beat.
events=()
# One bar: note offsets from C2 (36) per 16th, "-" a rest; S marks a slide
# into the next note, A an accent.
pattern=(0A - 12S 0 3 - 0S 7 0A 12 10S 7 3 - 5S 0)
step=0
for bar in 0 1 2 3 4 5 6 7; do
  transpose=0
  case $bar in 2|6) transpose=5 ;; 3|7) transpose=-2 ;; esac
  for cell in "${pattern[@]}"; do
    tick=$(( step * 120 ))
    step=$(( step + 1 ))
    [ "$cell" = "-" ] && continue
    note=$(( 36 + ${cell//[AS]/} + transpose ))
    velocity=96; length=60
    [[ "$cell" == *A* ]] && velocity=127
    # A slide holds the note into the next one: legato glide.
    [[ "$cell" == *S* ]] && length=130
    events+=("$tick 144 $note $velocity" "$(( tick + length )) 128 $note 0")
  done
  # The filter opens over the first four bars and closes again; more
  # envelope towards the end; the second half on the square wave.
  cut=$(( bar < 4 ? 30 + bar * 20 : 110 - (bar - 4) * 20 ))
  events+=("$(( bar * 1920 )) 176 78 $cut" "$(( bar * 1920 )) 176 80 $(( 60 + bar * 8 ))")
done
events+=("$(( 4 * 1920 )) 176 75 127")
total=$(( step * 120 ))

source "$(dirname "$0")/midifile.sh"
track="$dir/track.bin"
{
  # Tempo 125 BPM: 480000 microseconds a beat.
  vlq 0; byte 255; byte 81; byte 3; byte 7; byte 82; byte 0
  # Note-offs before note-ons at the same tick (128 < 144).
  midi_events < <(printf '%s\n' "${events[@]}" | sort -n -k1,1 -k2,2)
  vlq $(( total + 480 - last )); byte 255; byte 47; byte 0
} > "$track"
midi_file "$track" "$midi"
rm -f "$track"

# The sound: saw, resonant, short decay, a quick glide.
ZORV_HEADLESS=1 "$build/tools/host/zorvhost" render "$build/plugins/YP959.so" \
  --midi "$midi" --out "$out/yp959.wav" --tail 1 \
  --param 3=0.3 --param 4=0.75 --param 5=0.6 --param 6=0.25 --param 7=0.12 --param 9=0.45
echo "YP959 demo: $out/yp959.wav (MIDI $midi)"
