#!/usr/bin/env bash
# ZF838's part of the demo: sox synthesises six drum sounds of our own,
# zf838kit builds a kit file from them with the drum machine's own code, and
# zorvhost loads the kit as the chunk and plays the drum part.
# Usage: render-zf838.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="${1:-}"
out="${2:-}"
source "$(dirname "$0")/needs.sh"
script_args "usage: tools/demo/render-zf838.sh BUILD_DIR OUT_DIR
Synthesises six drum sounds with sox, builds a ZF838 kit of them with zf838kit
in OUT_DIR/zf838 and renders the drum part to OUT_DIR/zf838.wav with zorvhost.
BUILD_DIR holds zorvhost and the tools (README, Building)." 2 "$@"
needs render-zf838.sh "$#" \
  sox "$build/tools/zf838kit/zf838kit" "$build/tools/host/zorvhost" "$build/plugins/ZF838.so"
dir="$out/zf838"
mkdir -p "$dir"
mono16=(-r 44100 -b 16 -c 1 -e signed-integer)

sox -n "${mono16[@]}" "$dir/kick.wav"   synth 0.45 sine 160-42 fade q 0.002 0.45 0.35 gain -2
sox -n "${mono16[@]}" "$dir/snare.wav"  synth 0.25 whitenoise synth 0.25 sine mix 190 \
    fade q 0.001 0.25 0.2 gain -8 highpass 400
sox -n "${mono16[@]}" "$dir/hat.wav"    synth 0.06 whitenoise fade q 0.001 0.06 0.05 gain -8 highpass 7000
sox -n "${mono16[@]}" "$dir/openhat.wav" synth 0.35 whitenoise fade q 0.001 0.35 0.3 gain -10 highpass 6500
sox -n "${mono16[@]}" "$dir/clap.wav"   synth 0.2 pinknoise fade q 0.001 0.2 0.18 bandpass 1200 600 gain 2
sox -n "${mono16[@]}" "$dir/tom.wav"    synth 0.4 sine 140-90 fade q 0.002 0.4 0.3 gain -3

# Where each pad sits in the stereo field (0 left, 0.5 centre, 1 right), as
# a drummer's kit is heard from the front: kick and snare near the middle,
# hats to the right, clap a little and the tom further to the left. Pad N's
# pan is parameter 26 x (N - 1) + 23.
pan() { echo "--param $(( 26 * ($1 - 1) + 23 ))=$2"; }

"$build/tools/zf838kit/zf838kit" "$dir/drums.838" \
  --pad 1="$dir/kick.wav" --pad 2="$dir/snare.wav" --pad 3="$dir/hat.wav" \
  --pad 4="$dir/openhat.wav" --pad 5="$dir/clap.wav" --pad 6="$dir/tom.wav" \
  $(pan 1 0.5) $(pan 2 0.42) $(pan 3 0.72) $(pan 4 0.8) $(pan 5 0.3) $(pan 6 0.18)
"$build/tools/zf838kit/zf838kit" --demo-midi "$dir/drums.mid"

ZORV_HEADLESS=1 "$build/tools/host/zorvhost" render "$build/plugins/ZF838.so" \
  --midi "$dir/drums.mid" --chunk-in "$dir/drums.838" --out "$out/zf838.wav" --tail 1
echo "ZF838 demo: $out/zf838.wav (kit $dir/drums.838, MIDI $dir/drums.mid)"
