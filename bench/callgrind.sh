#!/usr/bin/env bash
# Instruction counts that hold on a loaded machine: runs each fixed workload of
# bench_loads (and FluidSynth's library on the same QJ717 load) under
# callgrind, counting only the rendering, and prints instructions per
# voice-sample for the loads and instructions per second of audio when idle.
#
#   bench/callgrind.sh [BUILD_DIR]      (default: build-callgrind)
#
# The default folder is the script's own (RelWithDebInfo). A BUILD_DIR that is
# already configured keeps its build type: the script only builds in it.
#
# Installs valgrind and FluidSynth's library (Debian packages) when missing;
# they are needed by this script only.
set -euo pipefail
. "$(dirname "$0")/common/args.sh"
bench_args "usage: bench/callgrind.sh [BUILD_DIR]
Counts instructions per voice-sample, per idle second and per automated block
with callgrind. BUILD_DIR defaults to build-callgrind (configured and built
here); a configured folder keeps its build type." 1 "$@"
build="${1:-build-callgrind}"
src="$(cd "$(dirname "$0")/.." && pwd)"
. "$src/bench/common/instances.sh"

need=()
command -v valgrind >/dev/null || need+=(valgrind)
pkg-config --exists fluidsynth 2>/dev/null || need+=(libfluidsynth-dev)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${need[@]}" >/dev/null
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j4 --target bench_loads bench_fluidsynth QJ717 ZF838 YP646 YP959 qj717bank >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/qj717bank/qj717bank" --load "$work" >/dev/null
# ZF838's kit for the automation row: a tone on every pad.
"$build/bench/loads/bench_loads" zf838-kit "$work/load.838"

# Runs one workload; prints "INSTRUCTIONS VOICE-SAMPLES SAMPLES". The pattern
# also catches the copies an optimiser makes of the measured function
# (bench_measured.constprop.0, .isra.0): counting only the name itself
# counts nothing once the calls go to a copy.
count() {
  local out="$work/cg.$RANDOM"
  local line
  line=$(valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
           --toggle-collect='bench_measured*' "$@" 2>/dev/null | grep '^voice-samples')
  local ir
  ir=$(grep -E '^(summary|totals):' "$out" | head -1 | awk '{print $2}')
  echo "$ir $(echo "$line" | awk '{print $2, $4}')"
}

printf '%-44s %16s %14s\n' "workload" "instructions" "figure"
per_voice() {   # name, command...
  local name="$1"; shift
  read -r ir vs n < <(count "$@")
  printf '%-44s %16s %14s\n' "$name" "$ir" "$(awk -v a="$ir" -v b="$vs" 'BEGIN{printf "%.1f /voice-sample", a/b}')"
}
per_second() {  # name, command...
  local name="$1"; shift
  read -r ir vs n < <(count "$@")
  printf '%-44s %16s %14s\n' "$name" "$ir" "$(awk -v a="$ir" -v n="$n" 'BEGIN{printf "%.2f M/s audio", a*44100/n/1e6}')"
}

per_voice  "QJ717 engine, 512 voices"                 "$build/bench/loads/bench_loads" qj717-load
per_voice  "QJ717.so, the same voices (processReplacing)" "$build/bench/loads/bench_loads" plugin-load \
                                                      "$build/plugins/QJ717.so" "$work/load.717"
if [ -x "$build/bench/loads/bench_fluidsynth" ]; then
  per_voice "FluidSynth, the same 512 voices"         "$build/bench/loads/bench_fluidsynth"
fi
per_voice  "ZF838 engine, 64 voices, in runs"         "$build/bench/loads/bench_loads" zf838-load
per_voice  "ZF838 engine, 64 voices, frame by frame"  "$build/bench/loads/bench_loads" zf838-load-frames
per_second "QJ717 engine idle (bank loaded)"          "$build/bench/loads/bench_loads" qj717-idle
per_second "QJ717.so instance idle (load.717)"        "$build/bench/loads/bench_loads" plugin-idle \
                                                      "$build/plugins/QJ717.so" "$work/load.717"
# A host that reports its tempo every block, at a long and a short block: the
# short one's fixed steps per block show against the long one's.
for b in 512 32; do
  per_second "QJ717.so idle, host tempo 120, block $b" "$build/bench/loads/bench_loads" plugin-idle \
                                                      "$build/plugins/QJ717.so" "$work/load.717" block=$b tempo=120
done
# The other bundles idle as a host calls them, at a long and a short block.
for b in ZF838 YP646 YP959; do
  for blk in 512 32; do
    per_second "$b.so instance idle, block $blk" "$build/bench/loads/bench_loads" plugin-idle \
                                                      "$build/plugins/$b.so" - block=$blk
  done
done
per_second "ZF838 engine idle (kit loaded), in runs"  "$build/bench/loads/bench_loads" zf838-idle
per_second "ZF838 engine idle, frame by frame"        "$build/bench/loads/bench_loads" zf838-idle-frames

# One parameter written by the host before every block (VCF cutoff, a slow
# ramp), at block 64 with notes held: what the writes add to each block, the
# same notes with the parameter written once at the ramp's start subtracted
# (the same filter running; the display text included: blocks format it).
# ZF838 plays its kit, the notes on pads 1 to 8 (keys 36 up), the written
# pad among them.
per_block_write() {   # name, bundle, chunk, index, notes[, first key]
  local name="$1" bundle="$2" chunk="$3" index="$4" notes="$5" key="${6:-48}"
  read -r still _ _ < <(count "$build/bench/loads/bench_loads" plugin-automate "$bundle" "$chunk" index="$index" still=1 \
                          notes="$notes" key="$key")
  read -r written _ n < <(count "$build/bench/loads/bench_loads" plugin-automate "$bundle" "$chunk" index="$index" \
                            notes="$notes" key="$key")
  printf '%-44s %16s %14s\n' "$name" "$((written - still))" \
    "$(awk -v a="$written" -v b="$still" -v n="$n" 'BEGIN{printf "%.0f /block", (a-b)/(n/64)}')"
}
per_block_write "QJ717.so, T01 VCF Cut written every block" "$build/plugins/QJ717.so" "$work/load.717" 152 8
# A controller moved before every block instead (no parameter written): what
# the MIDI and its publish add to each block.
read -r still _ _ < <(count "$build/bench/loads/bench_loads" plugin-automate "$build/plugins/QJ717.so" "$work/load.717" index=-1)
read -r moved _ n < <(count "$build/bench/loads/bench_loads" plugin-automate "$build/plugins/QJ717.so" "$work/load.717" index=-1 cc=74)
printf '%-44s %16s %14s\n' "QJ717.so, CC 74 every block" "$((moved - still))" \
  "$(awk -v a="$moved" -v b="$still" -v n="$n" 'BEGIN{printf "%.0f /block", (a-b)/(n/64)}')"
per_block_write "ZF838.so, 1 VCF Cut written every block"  "$build/plugins/ZF838.so" "$work/load.838" 12 8 36
per_block_write "YP646.so, VCF Cut written every block"    "$build/plugins/YP646.so" - 14 8
per_block_write "YP959.so, VCF Cut written every block"    "$build/plugins/YP959.so" - 3 1

# Instance creation (open, rate, block, resume): the instructions of the 2nd to
# 16th instance, from the difference between creating 16 and creating one,
# then each instance's thread time, heap growth and allocations in one process.
printf '%-44s %16s %14s\n' "QJ717.so, 2nd..16th instance" "$(further_instance_instructions "$build" "$build/plugins/QJ717.so" "$work")" "per instance"
echo
"$build/bench/loads/bench_loads" instances "$build/plugins/QJ717.so" 16
