#!/usr/bin/env bash
# YP959.so next to a peer bass synthesizer on the same bass line (the demo's
# MIDI file, default settings on both):
#  - instructions per sample on the line and per second of idle audio, and
#    the instructions of the 2nd..16th instance, counted with callgrind
#    (only the plug-in's own calls count; machine load does not matter);
#  - zorvhost bench on both bundles, interleaved runs (real-time factor and
#    peak memory each; YP959_BENCH_RUNS, default 7) and the median ratio of
#    YP959's CPU time to the peer's, and the same ratio from both bundles in
#    one process taking turns (yp959_peers wall);
#  - each instance's creation time and heap growth in one process.
# The peer is the Nekobi VST of Debian's dpf-plugins-vst (scripts/setup.sh
# installs it); without it YP959 is measured alone.
# Usage: bench/yp959/yp959_bench.sh [BUILD_DIR]
set -euo pipefail
. "$(dirname "$0")/../common/args.sh"
bench_args "usage: bench/yp959/yp959_bench.sh [BUILD_DIR]
Sets YP959 beside the Nekobi VST: instructions with callgrind and timed runs.
BUILD_DIR (default: build) is a configured build folder; the script builds what
it needs there." 1 "$@"
build="${1:-build}"
bench_needs "$build" CMakeCache.txt
here="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" -j4 --target YP959 zorvhost yp959_peers >/dev/null
bash "$here/tools/demo/render-yp959.sh" "$build" "$work" > /dev/null
midi="$work/yp959/bassline.mid"
bundles=("$build/plugins/YP959.so")
peer=/usr/lib/vst/Nekobi-vst.so
[ -f "$peer" ] && bundles+=("$peer")
peers="$build/bench/yp959/yp959_peers"

# Instructions inside bench_measured for one run: "INSTRUCTIONS OUTPUT".
count() {
  local out="$work/cg.$RANDOM"
  local text
  text=$(valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
           --toggle-collect=bench_measured "$@" 2>/dev/null)
  echo "$(grep -E '^(summary|totals):' "$out" | head -1 | awk '{print $2}') $text"
}

if command -v valgrind >/dev/null; then
  printf '%-14s %18s %22s %20s\n' "bundle" "instr/sample line" "idle M instr/s audio" "instr per instance"
  for b in "${bundles[@]}"; do
    read -r ir _ n < <(count "$peers" line "$b" "$midi")
    per_sample=$(awk -v a="$ir" -v n="$n" 'BEGIN{printf "%.1f", a/n}')
    read -r ir _ n < <(count "$peers" idle "$b")
    idle=$(awk -v a="$ir" -v n="$n" 'BEGIN{printf "%.3f", a*44100/n/1e6}')
    read -r one _ < <(count "$peers" instances "$b" 1)
    read -r sixteen _ < <(count "$peers" instances "$b" 16)
    printf '%-14s %18s %22s %20s\n' "$(basename "$b")" "$per_sample" "$idle" "$(( (sixteen - one) / 15 ))"
  done
  echo
else
  echo "(valgrind missing: no instruction counts)"
fi

# Interleaved runs (both bundles in each); our CPU time over the peer's per
# run, and the median of those ratios, which holds while the machine drifts.
runs="${YP959_BENCH_RUNS:-7}"
for run in $(seq "$runs"); do
  ZORV_HEADLESS=1 "$build/tools/host/zorvhost" bench "${bundles[@]}" --midi "$midi" | tee -a "$work/runs"
done
if [ ${#bundles[@]} -gt 1 ]; then
  awk '$1 ~ /YP959/ {a = $4} $1 ~ /Nekobi/ {print a / $4}' "$work/runs" | sort -g |
    awk '{r[NR] = $1} END {printf "YP959 CPU time / peer, median of %d runs: %.2f (min %.2f, max %.2f)\n", NR, r[int((NR + 1) / 2)], r[1], r[NR]}'
  # The steadier figure: both in one warm process taking turns, the line 50
  # times over (bench/peers.sh's wall column).
  for run in $(seq "$runs"); do
    "$peers" wall "${bundles[0]}" "${bundles[1]}" "$midi" 50 2>/dev/null | awk '$1 == "wall" {print $4}'
  done | sort -g |
    awk '{r[NR] = $1} END {printf "YP959 thread time / peer in one process, median of %d runs: %.3f (min %.3f, max %.3f)\n", NR, r[int((NR + 1) / 2)], r[1], r[NR]}'
fi
echo
for b in "${bundles[@]}"; do
  echo "$(basename "$b"): instances"
  "$peers" instances "$b" 16
done
