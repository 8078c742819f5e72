#!/usr/bin/env bash
# What automation costs the audio thread, in every instrument with its sounds
# loaded: instructions per block of 64 under callgrind with one parameter
# written by the host before every block (8 notes held), against the same
# notes with the parameter written once before the measured second; QJ717's
# CC 74 moved every block the same way; and the audio thread's time per block
# of 64 under a dense controller stream on all 16 channels, beside another
# build's QJ717 (a release's) when given.
set -euo pipefail
. "$(dirname "$0")/common/args.sh"
bench_args "usage: bench/automate.sh BUILD_DIR [AGAINST_DIR]
Prints, for the build in BUILD_DIR (configured beforehand, Release or
RelWithDebInfo; the targets are built here):
  - instructions per block of 64 (callgrind, only the rendering counted) with
    one parameter written before every block, 8 notes held, minus the same
    with the parameter written once before (\"still\"): QJ717 with the demo
    bank (qj717bank --demo), ZF838 with the demo's kit (sox sounds, zf838kit,
    as tools/demo/render-zf838.sh builds it), YP646 and YP959 as they are;
  - the same for QJ717 with MIDI controller 74 moved on channel 1 every block;
  - the audio thread's time per block of 64 (best of 5 runs, thread time)
    with 64 controller moves a block spread over the 16 channels, QJ717
    with the demo bank; and the same for AGAINST_DIR/plugins/QJ717.so when
    AGAINST_DIR is given (a release built in its own worktree:
    git worktree add /work/wt-a01 a01a27c; cmake -S /work/wt-a01
    -B /work/wt-a01/build -G Ninja -DCMAKE_BUILD_TYPE=Release; cmake --build
    /work/wt-a01/build --target QJ717). The same host (this build's
    bench_loads) and the same bank drive both.
Needs valgrind and sox." 2 "$@"
if [ $# -lt 1 ]; then
  echo "automate.sh: error: give the build folder; see $0 --help" >&2
  exit 2
fi
build="$1"
against="${2:-}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "automate.sh: error: $build is not a configured build folder; see $0 --help" >&2
  exit 2
fi
if [ -n "$against" ] && [ ! -f "$against/plugins/QJ717.so" ]; then
  echo "automate.sh: error: $against/plugins/QJ717.so is missing; see $0 --help" >&2
  exit 2
fi
for tool in valgrind sox; do
  command -v "$tool" >/dev/null || { echo "automate.sh: error: $tool is needed" >&2; exit 2; }
done
cmake --build "$build" -j3 --target bench_loads QJ717 ZF838 YP646 YP959 qj717bank zf838kit >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench="$build/bench/loads/bench_loads"
"$build/tools/qj717bank/qj717bank" --demo "$work" >/dev/null
# The demo's kit: the sounds and pans tools/demo/render-zf838.sh gives it.
mono16=(-r 44100 -b 16 -c 1 -e signed-integer)
sox -n "${mono16[@]}" "$work/kick.wav"    synth 0.45 sine 160-42 fade q 0.002 0.45 0.35 gain -2
sox -n "${mono16[@]}" "$work/snare.wav"   synth 0.25 whitenoise synth 0.25 sine mix 190 \
    fade q 0.001 0.25 0.2 gain -8 highpass 400
sox -n "${mono16[@]}" "$work/hat.wav"     synth 0.06 whitenoise fade q 0.001 0.06 0.05 gain -8 highpass 7000
sox -n "${mono16[@]}" "$work/openhat.wav" synth 0.35 whitenoise fade q 0.001 0.35 0.3 gain -10 highpass 6500
sox -n "${mono16[@]}" "$work/clap.wav"    synth 0.2 pinknoise fade q 0.001 0.2 0.18 bandpass 1200 600 gain 2
sox -n "${mono16[@]}" "$work/tom.wav"     synth 0.4 sine 140-90 fade q 0.002 0.4 0.3 gain -3
pan() { echo "--param $(( 26 * ($1 - 1) + 23 ))=$2"; }
"$build/tools/zf838kit/zf838kit" "$work/drums.838" \
  --pad 1="$work/kick.wav" --pad 2="$work/snare.wav" --pad 3="$work/hat.wav" \
  --pad 4="$work/openhat.wav" --pad 5="$work/clap.wav" --pad 6="$work/tom.wav" \
  $(pan 1 0.5) $(pan 2 0.42) $(pan 3 0.72) $(pan 4 0.8) $(pan 5 0.3) $(pan 6 0.18) >/dev/null

# Instructions inside bench_measured (and the copies an optimiser makes of
# it); prints "INSTRUCTIONS BLOCKS".
count() {
  local out="$work/cg.$RANDOM" line ir
  line=$(valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
           --toggle-collect='bench_measured*' "$@" 2>/dev/null | grep '^voice-samples')
  ir=$(grep -E '^(summary|totals):' "$out" | head -1 | awk '{print $2}')
  echo "$ir $(echo "$line" | awk '{print $6}')"
}

printf '%-50s %12s %12s %12s\n' "written before every block of 64, 8 notes" "still/block" "moved/block" "added/block"
per_block() {   # name, bundle, chunk, the setting that moves, more settings...
  local name="$1" bundle="$2" chunk="$3" what="$4" still written n
  shift 4
  read -r still n < <(count "$bench" plugin-automate "$bundle" "$chunk" "$what" still=1 "$@")
  read -r written n < <(count "$bench" plugin-automate "$bundle" "$chunk" "$what" "$@")
  awk -v s="$still" -v w="$written" -v n="$n" -v name="$name" \
    'BEGIN{printf "%-50s %12.0f %12.0f %12.0f\n", name, s/n, w/n, (w-s)/n}'
}
per_block "QJ717 demo bank, T01 VCF Cut (152)"  "$build/plugins/QJ717.so" "$work/demo.717" index=152
per_block "QJ717 demo bank, CC 74 on channel 1" "$build/plugins/QJ717.so" "$work/demo.717" cc=74 index=-1
# The kit's pads on keys 36 up: the written pad (pad 1's VCF Cut) among those played.
per_block "ZF838 demo kit, pad 1 VCF Cut (12)"  "$build/plugins/ZF838.so" "$work/drums.838" index=12 key=36
per_block "YP646, VCF Cut (14)"                 "$build/plugins/YP646.so" - index=14
per_block "YP959, VCF Cut (3), one note"        "$build/plugins/YP959.so" - index=3 notes=1

echo
printf '%-50s %12s %12s\n' "64 controller moves a block of 64, 16 channels" "us/block" "RT load"
cc_stream() {   # name, bundle
  "$bench" plugin-ccstream "$2" "$work/demo.717" block=64 per=4 seconds=2 |
    awk -v name="$1" '{printf "%-50s %12.3f %12.4f\n", name, $6, $8}'
}
cc_stream "QJ717 demo bank ($build)" "$build/plugins/QJ717.so"
if [ -n "$against" ]; then
  cc_stream "QJ717 demo bank ($against)" "$against/plugins/QJ717.so"
fi
