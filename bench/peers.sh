#!/usr/bin/env bash
# Each instrument beside the peer a musician would pick instead, on the same
# notes and matched settings, in one table:
#   QJ717 against FluidSynth's library (linear interpolation, as QJ717 plays;
#     FluidSynth's default interpolation as a second row), V voices spread
#     over parts (channels) or in one part, the cutoff shared by a part or per
#     note (VCF Key +75 / 75 cents a key), one or two filter sections
#     (FluidSynth always runs one), blocks of 512 or 32; and the cutoff
#     moving, the LFO at 5 or 20 Hz sweeping it about 4 octaves either way,
#     against FluidSynth's modulation LFO at the same rate and depth;
#   ZF838 against Hydrogen's command-line renderer, 64 notes of the same 16
#     tones at the pads' and instruments' own settings;
#   YP646 against amsynth and YP959 against Nekobi, through zorvhost bench on
#     the MIDI of bench/yp646 and bench/yp959 (the wall time through
#     bench/yp959/yp959_peers wall, both in one process).
# Columns: instructions (callgrind, only the rendering) per voice-sample, or
# per sample for the mono bass, or M per second of audio when idle; the
# peer's figure; ours over the peer's; the wall (thread) time ratio, median
# of 7 interleaved runs (for the LP24 rows and the LP12 rows with a shared
# cutoff: the LP12 per-note rows would repeat them; in the rows of block 32
# over block 512, QJ717's two block sizes against each other, for 8 voices on
# 8 parts, 8 on one part and 512 on 16 parts); instance rows
# give ms, MiB and page faults for the 2nd to 16th instance, and again on heap pages
# written beforehand (the instance's own work, without the machine's price
# for the first write to each page). Hydrogen's figures are
# its whole run less the same run without notes (it renders through no
# library call we can count alone).
#
#   bench/peers.sh [BUILD_DIR]         (default: build-peers; a folder already
#                                      configured keeps its build type)
#
# The peers come from Debian packages: scripts/setup.sh --bench installs them.
set -euo pipefail
. "$(dirname "$0")/common/args.sh"
bench_args "usage: bench/peers.sh [BUILD_DIR]
Puts each instrument beside the peer a musician would pick instead, in one
table. BUILD_DIR defaults to build-peers (configured and built here); a
configured folder keeps its build type." 1 "$@"
build="${1:-build-peers}"
src="$(cd "$(dirname "$0")/.." && pwd)"
runs=7

if ! command -v valgrind >/dev/null || ! command -v h2cli >/dev/null ||
   ! pkg-config --exists fluidsynth 2>/dev/null || [ ! -f /usr/lib/vst/amsynth_vst.so ] ||
   [ ! -f /usr/lib/vst/Nekobi-vst.so ]; then
  "$src/scripts/setup.sh" --bench --no-dialogs
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j4 --target bench_loads bench_fluidsynth QJ717 ZF838 YP646 YP959 zorvhost \
  qj717bank yp646midi yp959_peers >/dev/null
# From here a figure that cannot be measured shows as "-" instead of
# stopping the table.
set +e

loads="$build/bench/loads/bench_loads"
fluid="$build/bench/loads/bench_fluidsynth"
host="$build/tools/host/zorvhost"
amsynth=/usr/lib/vst/amsynth_vst.so
nekobi=/usr/lib/vst/Nekobi-vst.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load before: $(cat /proc/loadavg)"

# Inputs: the QJ717 bank of the load, the YP646 chords, the YP959 bass line,
# the Hydrogen songs (64 notes a bar, 1 bar to count, 20 to time; the same
# without notes).
"$build/tools/qj717bank/qj717bank" --load "$work" >/dev/null
"$build/bench/yp646/yp646midi" bench "$work/yp646.mid" >"$work/yp646.held"
bash "$src/tools/demo/render-yp959.sh" "$build" "$work" >/dev/null
for s in "count 1 64" "count0 1 0" "time 10 64" "time0 10 0"; do
  set -- $s
  python3 "$src/bench/peers/h2song.py" "$work/h2$1" "$2" "$3"
done
export ZORV_HEADLESS=1

# ---------------------------------------------------------------------------
# Instruction counts: one file per job in $work/cg, run four at a time (the
# counts do not depend on the machine's load).
mkdir -p "$work/cg"
jobs="$work/jobs"
: >"$jobs"
job() { echo "$*" >>"$jobs"; }   # name, command...

# The QJ717 cases: name voices parts.
cases=("1v 1 1" "8v-parts 8 8" "8v-one 8 1" "32v-one 32 1" "64v-parts 64 16" "512v-parts 512 16")
for c in "${cases[@]}"; do
  set -- $c
  for key in 0 1; do
    for filter in lp24 lp12; do
      job "qj.$1.$key.$filter $loads qj717-case voices=$2 parts=$3 filter=$filter key=$key"
    done
    job "fl.$1.$key $fluid voices=$2 channels=$3 interp=linear key=$key"
    job "fd.$1.$key $fluid voices=$2 channels=$3 interp=default key=$key"
  done
done
for block in 512 32; do
  job "qjb.$block $loads qj717-case voices=8 parts=8 block=$block"
  job "flb.$block $fluid voices=8 channels=8 interp=linear block=$block"
  job "qji.$block $loads qj717-case voices=8 parts=8 block=$block idle=1 seconds=1"
  job "fli.$block $fluid voices=8 channels=8 interp=linear block=$block idle=1 seconds=1"
done
# Block 32 against block 512 beyond 8 voices on 8 parts: voices, parts, and
# the seconds of audio each wall-time run renders.
blockcases=("8 1 4" "512 16 1")
for c in "${blockcases[@]}"; do
  set -- $c
  for block in 512 32; do
    job "qjb.$1.$2.$block $loads qj717-case voices=$1 parts=$2 block=$block"
  done
done
# A moving cutoff: LFO rate, then voices and parts.
lfocases=("1 1" "8 8" "64 16")
for hz in 5 20; do
  for c in "${lfocases[@]}"; do
    set -- $c
    job "qjl.$hz.$1 $loads qj717-case voices=$1 parts=$2 lfo=$hz"
    job "fll.$hz.$1 $fluid voices=$1 channels=$2 interp=linear lfo=$hz"
  done
done
job "qjp.idle $loads plugin-idle $build/plugins/QJ717.so $work/load.717"
job "zf.plain $loads zf838-plain 2.9"
job "zf.idle $loads zf838-idle"
job "zf.idlef $loads zf838-idle-frames"
for b in YP646 YP959; do
  job "idle.$b $loads plugin-idle $build/plugins/$b.so -"
done
job "idle.amsynth $loads plugin-idle $amsynth -"
job "idle.nekobi $loads plugin-idle $nekobi -"

count() {   # name, command...: "INSTRUCTIONS VOICE-SAMPLES SAMPLES"
  local name="$1"; shift
  local out="$work/cg/$name.out" line
  line=$(valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
           --toggle-collect=bench_measured "$@" 2>/dev/null | grep '^voice-samples')
  echo "$(grep -E '^(summary|totals):' "$out" | head -1 | awk '{print $2}') $(echo "$line" | awk '{print $2, $4}')" \
    >"$work/cg/$name"
}
export -f count
export work
# The host's render loop for the bundles run through zorvhost bench.
# zorvhost renders in a child process: its file is the one with counts.
hostcount() {   # name, bundle, midi
  valgrind --tool=callgrind --callgrind-out-file="$work/cg/$1.out.%p" --collect-atstart=no \
    --toggle-collect='zorvhost::Renderer::render*' "$host" bench "$2" --midi "$3" --tail 0 \
    >"$work/cg/$1.bench" 2>/dev/null
  cat "$work/cg/$1".out.* | grep -E '^(summary|totals):' | awk '$2 > m {m = $2} END {print m}' >"$work/cg/$1"
}
export -f hostcount
export host
# The same with settings for one bundle: the YP646 LFO rows, the LFO switched
# on by a parameter (LFO Wave has no controller) and amsynth's set to match.
hostcountset() {   # name, bundle, midi, zorvhost options...
  local name="$1" bundle="$2" midi="$3"; shift 3
  valgrind --tool=callgrind --callgrind-out-file="$work/cg/$name.out.%p" --collect-atstart=no \
    --toggle-collect='zorvhost::Renderer::render*' "$host" bench "$bundle" --midi "$midi" --tail 0 "$@" \
    >"$work/cg/$name.bench" 2>/dev/null
  cat "$work/cg/$name".out.* | grep -E '^(summary|totals):' | awk '$2 > m {m = $2} END {print m}' >"$work/cg/$name"
}
export -f hostcountset
# The LFO patch on both sides, over the chords' own controllers (VCO1 pitch
# depth 66, VCF LFO 90, LFO Freq 80: a sine at 3.16 Hz, +-47 cents on the
# pitch, +-0.42 of the modulation range on the cutoff): YP646 LFO Wave SIN;
# amsynth lfo_waveform sine, lfo_freq 3.16 Hz, freq_mod_amount +0.027 (+-47
# cents), filter_mod_amount +0.42.
yp646lfo="--param 28=0.25"
amsynthlfo="--param 16=0 --param 15=0.2369 --param 19=0.8009 --param 20=0.708"
# Hydrogen: the whole run, with and without the notes.
h2count() {   # name, song dir
  local out="$work/cg/$1.out"
  HOME="$work/h2home" valgrind --tool=callgrind --callgrind-out-file="$out" \
    h2cli -s "$2/bench.h2song" -o "$2/out.wav" >/dev/null 2>&1
  grep -E '^(summary|totals):' "$out" | head -1 | awk '{print $2}' >"$work/cg/$1"
}
export -f h2count
{
  sed 's/^/count /' "$jobs"
  echo "hostcount yp646 $build/plugins/YP646.so $work/yp646.mid"
  echo "hostcount amsynth $amsynth $work/yp646.mid"
  echo "hostcountset yp646lfo $build/plugins/YP646.so $work/yp646.mid $yp646lfo"
  echo "hostcountset amsynthlfo $amsynth $work/yp646.mid $amsynthlfo"
  echo "hostcount yp959 $build/plugins/YP959.so $work/yp959/bassline.mid"
  echo "hostcount nekobi $nekobi $work/yp959/bassline.mid"
  echo "h2count h2 $work/h2count"
  echo "h2count h20 $work/h2count0"
} | xargs -P 4 -I{} bash -c '{}'

# ---------------------------------------------------------------------------
# Wall times: the thread time of each render, the runs of a row interleaved.
seconds() { "$@" | awk '/^voice-samples/ {print $6}'; }
median() { sort -g | awk '{a[NR]=$1} END {printf "%.2f\n", (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# Ratio of two commands' times, median over the interleaved runs: ours, peer.
wall() {   # "ours command" "peer command"
  local r
  for ((i = 0; i < runs; i++)); do
    local a b
    a=$(seconds $1)
    b=$(seconds $2)
    awk -v a="$a" -v b="$b" 'BEGIN {printf "%.4f\n", a / b}'
  done | median
}
# Audio long enough for a steady time: 20 s for one voice, 1 s from 64 up.
secs() { awk -v v="$1" 'BEGIN {s = 20 / v; if (s < 1) s = 1; printf "%g", s}'; }

declare -A W
for c in "${cases[@]}"; do
  set -- $c
  s=$(secs "$2")
  for key in 0 1; do
    for filter in lp24 lp12; do
      [ $filter = lp12 ] && [ $key = 1 ] && continue
      q="$loads qj717-case voices=$2 parts=$3 filter=$filter key=$key seconds=$s"
      W[qj.$1.$key.$filter.l]=$(wall "$q" "$fluid voices=$2 channels=$3 interp=linear key=$key seconds=$s")
      [ $filter = lp24 ] &&
        W[qj.$1.$key.$filter.d]=$(wall "$q" "$fluid voices=$2 channels=$3 interp=default key=$key seconds=$s")
    done
  done
done
for hz in 5 20; do
  for c in "${lfocases[@]}"; do
    set -- $c
    s=$(secs "$1")
    W[qjl.$hz.$1]=$(wall "$loads qj717-case voices=$1 parts=$2 lfo=$hz seconds=$s" \
                         "$fluid voices=$1 channels=$2 interp=linear lfo=$hz seconds=$s")
  done
done
for block in 512 32; do
  W[qjb.$block]=$(wall "$loads qj717-case voices=8 parts=8 block=$block seconds=4" \
                       "$fluid voices=8 channels=8 interp=linear block=$block seconds=4")
done
# Block 32 over block 512 in time: QJ717 against itself, interleaved.
W[qjb.ratio]=$(wall "$loads qj717-case voices=8 parts=8 block=32 seconds=4" \
                    "$loads qj717-case voices=8 parts=8 block=512 seconds=4")
for c in "${blockcases[@]}"; do
  set -- $c
  W[qjb.$1.$2.ratio]=$(wall "$loads qj717-case voices=$1 parts=$2 block=32 seconds=$3" \
                            "$loads qj717-case voices=$1 parts=$2 block=512 seconds=$3")
done
W[zf]=$(for ((i = 0; i < runs; i++)); do
  z=$(seconds "$loads" zf838-plain 60)
  t0=$(date +%s.%N); HOME="$work/h2home" h2cli -s "$work/h2time/bench.h2song" -o "$work/h2time/out.wav" >/dev/null 2>&1
  t1=$(date +%s.%N); HOME="$work/h2home" h2cli -s "$work/h2time0/bench.h2song" -o "$work/h2time0/out.wav" >/dev/null 2>&1
  t2=$(date +%s.%N)
  awk -v z="$z" -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {printf "%.4f\n", z / ((b - a) - (c - b))}'
done | median)
# The bundles in one warm process (bench/yp959/yp959_peers wall), taking turns
# every 64 blocks and timed by thread time, the piece played PASSES times: a
# render of the bass line alone lasts a few milliseconds and swung with every
# stall of a shared machine when each render was a process of its own.
hostwall() {   # midi, ours, peer, passes
  for ((i = 0; i < runs; i++)); do
    "$build/bench/yp959/yp959_peers" wall "$2" "$3" "$1" "$4" 2>/dev/null | awk '$1 == "wall" {print $4}'
  done | median
}
W[yp646]=$(hostwall "$work/yp646.mid" "$build/plugins/YP646.so" "$amsynth" 1)
W[yp959]=$(hostwall "$work/yp959/bassline.mid" "$build/plugins/YP959.so" "$nekobi" 50)

# ---------------------------------------------------------------------------
# Instances: the 2nd to 16th, time and heap growth each, averaged.
instances() {
  awk 'NR > 2 && $1 ~ /^[0-9]+$/ {ms += $2; mib += $3; faults += $5; n++; f = NF >= 5}
       END {if (!n) printf "-"
            else if (f) printf "%.2f ms %.2f MiB %.0f faults", ms / n, mib / n, faults / n
            else printf "%.2f ms %.2f MiB", ms / n, mib / n}'
}
declare -A I
for b in QJ717 ZF838 YP646 YP959; do
  "$loads" instances "$build/plugins/$b.so" 16 >"$work/instances.$b" 2>/dev/null
  I[$b]=$(instances <"$work/instances.$b")
  # The same on heap pages written beforehand: the instance's own work,
  # without what the machine charges for the first write to each page.
  I[$b.mapped]=$("$loads" instances "$build/plugins/$b.so" 16 premapped 2>/dev/null | instances)
done
I[amsynth]=$("$loads" instances "$amsynth" 16 2>/dev/null | instances)
I[nekobi]=$("$loads" instances "$nekobi" 16 2>/dev/null | instances)
I[amsynth.mapped]=$("$loads" instances "$amsynth" 16 premapped 2>/dev/null | instances)
I[nekobi.mapped]=$("$loads" instances "$nekobi" 16 premapped 2>/dev/null | instances)
# What a fault (the first write to a new page) costs here, to read them by.
I[fault]=$(awk '/^first write to a page/ {print $(NF - 1) " us"}' "$work/instances.QJ717")
I[fluid]=$("$fluid" instances=16 2>/dev/null | instances)
I[fluid.mapped]=$("$fluid" instances=16 premapped=1 2>/dev/null | instances)

# ---------------------------------------------------------------------------
# The table.
pervs() { awk '$2 > 0 {printf "%.1f", $1 / $2; ok = 1} END {if (!ok) printf "-"}' "$work/cg/$1" 2>/dev/null || echo -; }
persec() { awk '$3 > 0 {printf "%.2f", $1 * 44100 / $3 / 1e6; ok = 1} END {if (!ok) printf "-"}' "$work/cg/$1" 2>/dev/null || echo -; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else printf "-"}'; }
row() { printf '%-46s %17s  %-24s %17s %7s %7s\n' "$@"; }
echo
row "workload (same notes, same run)" "ours" "peer" "peer's" "instr" "wall"
row "" "" "" "" "x peer" "x peer"
for c in "${cases[@]}"; do
  set -- $c
  for key in 0 1; do
    cut=$([ $key = 1 ] && echo "cutoff per note" || echo "cutoff per part")
    for filter in lp24 lp12; do
      ours=$(pervs "qj.$1.$key.$filter")
      for interp in l d; do
        peer=$(pervs "f$interp.$1.$key")
        name=$([ $interp = l ] && echo "FluidSynth linear" || echo "FluidSynth default")
        row "QJ717 $2 v/$3 parts ${filter^^} $cut" "$ours" "$name" "$peer" "$(ratio "$ours" "$peer")" \
            "${W[qj.$1.$key.$filter.$interp]:--}"
      done
    done
  done
done
for hz in 5 20; do
  for c in "${lfocases[@]}"; do
    set -- $c
    ours=$(pervs "qjl.$hz.$1"); peer=$(pervs "fll.$hz.$1")
    row "QJ717 $1 v/$2 parts LP24, cutoff LFO $hz Hz" "$ours" "FluidSynth linear" "$peer" \
        "$(ratio "$ours" "$peer")" "${W[qjl.$hz.$1]}"
  done
done
for block in 512 32; do
  ours=$(pervs "qjb.$block"); peer=$(pervs "flb.$block")
  row "QJ717 8 v/8 parts LP24, block $block" "$ours" "FluidSynth linear" "$peer" "$(ratio "$ours" "$peer")" \
      "${W[qjb.$block]}"
done
row "QJ717 block 32 over block 512 /voice-sample" "$(ratio "$(pervs qjb.32)" "$(pervs qjb.512)")" "" "" "" \
    "${W[qjb.ratio]}"
for c in "${blockcases[@]}"; do
  set -- $c
  row "  the same, $1 v/$2 parts" "$(ratio "$(pervs qjb.$1.$2.32)" "$(pervs qjb.$1.$2.512)")" "" "" "" \
      "${W[qjb.$1.$2.ratio]}"
done
for block in 512 32; do
  ours=$(persec "qji.$block"); peer=$(persec "fli.$block")
  row "QJ717 idle, block $block, M/s audio" "$ours" "FluidSynth linear" "$peer" "$(ratio "$ours" "$peer")" ""
done
row "QJ717 idle block 32 over block 512" "$(ratio "$(persec qji.32)" "$(persec qji.512)")" "" "" "" ""
row "QJ717.so idle (load.717), M/s audio" "$(persec qjp.idle)" "" "" "" ""
h2=$(cat "$work/cg/h2" 2>/dev/null); h20=$(cat "$work/cg/h20" 2>/dev/null)
h2vs=$(awk -v a="$h2" -v b="$h20" 'BEGIN {if (a > b && b > 0) printf "%.1f", (a - b) / (64 * 3 * 44100); else printf "-"}')
zf=$(pervs zf.plain)
row "ZF838 64 voices, pads' own settings" "$zf" "Hydrogen (h2cli)" "$h2vs" "$(ratio "$zf" "$h2vs")" "${W[zf]}"
row "ZF838 idle (kit loaded), M/s audio, in runs" "$(persec zf.idle)" "" "" "" ""
row "ZF838 idle, frame by frame, M/s audio" "$(persec zf.idlef)" "" "" "" ""
held=$(awk '/held notes/ {print $5}' "$work/yp646.held")
perheld() {   # name: instructions per held note-sample (per sample when held is 1)
  awk -v ir="$(cat "$work/cg/$1" 2>/dev/null)" -v h="$2" \
    'NR > 1 && $3 ~ /^[0-9.]+$/ && ir > 0 {printf "%.1f", ir / ($3 * 44100 * h); ok = 1} END {if (!ok) printf "-"}' \
    "$work/cg/$1.bench" 2>/dev/null
}
ours=$(perheld yp646 "$held"); peer=$(perheld amsynth "$held")
row "YP646 per held note-sample, same chords" "$ours" "amsynth" "$peer" "$(ratio "$ours" "$peer")" "${W[yp646]}"
ours=$(perheld yp646lfo "$held"); peer=$(perheld amsynthlfo "$held")
row "YP646 the same, LFO on pitch and cutoff" "$ours" "amsynth" "$peer" "$(ratio "$ours" "$peer")" "-"
ours=$(perheld yp959 1); peer=$(perheld nekobi 1)
row "YP959 per sample, demo bass line" "$ours" "Nekobi" "$peer" "$(ratio "$ours" "$peer")" "${W[yp959]}"
for p in "YP646 amsynth idle.amsynth" "YP959 Nekobi idle.nekobi"; do
  set -- $p
  ours=$(persec "idle.$1"); peer=$(persec "$3")
  row "$1 idle, M/s audio" "$ours" "$2" "$peer" "$(ratio "$ours" "$peer")" ""
done
row "QJ717 2nd-16th instance" "${I[QJ717]}" "FluidSynth (sound font)" "${I[fluid]}" "" ""
row "ZF838 2nd-16th instance" "${I[ZF838]}" "Hydrogen" "-" "" ""
row "YP646 2nd-16th instance" "${I[YP646]}" "amsynth" "${I[amsynth]}" "" ""
row "YP959 2nd-16th instance" "${I[YP959]}" "Nekobi" "${I[nekobi]}" "" ""
row "QJ717 2nd-16th, heap pages already written" "${I[QJ717.mapped]}" "FluidSynth (sound font)" "${I[fluid.mapped]}" "" ""
row "ZF838 2nd-16th, heap pages already written" "${I[ZF838.mapped]}" "Hydrogen" "-" "" ""
row "YP646 2nd-16th, heap pages already written" "${I[YP646.mapped]}" "amsynth" "${I[amsynth.mapped]}" "" ""
row "YP959 2nd-16th, heap pages already written" "${I[YP959.mapped]}" "Nekobi" "${I[nekobi.mapped]}" "" ""
row "first write to a new page, this machine" "${I[fault]:--}" "" "" "" ""
echo
echo "load after: $(cat /proc/loadavg)"
