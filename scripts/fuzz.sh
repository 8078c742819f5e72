#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# starting from its seed corpus.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1-60}"
# libFuzzer reads its time limit with atoi: "abc" or "-5" would mean no
# limit and "1m" one second. Whole seconds only, checked before any work.
if [ $# -gt 1 ] || ! [[ "$seconds" =~ ^[0-9]{1,9}$ ]] || [ "$((10#$seconds))" -lt 1 ]; then
  echo "fuzz.sh: error: the time per target is a whole number of seconds from 1, not '${*}'; usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi
seconds=$((10#$seconds))
bash scripts/setup.sh --no-dialogs
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORV_FUZZ=ON
targets=()
while IFS='|' read -r name corpus; do
  [ -n "$name" ] && targets+=("fuzz_$name")
done < build-fuzz/fuzzers.txt
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets configured" >&2
  exit 1
fi
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"
status=0
while IFS='|' read -r name corpus; do
  [ -n "$name" ] || continue
  work="build-fuzz/corpus/$name"
  mkdir -p "$work"
  echo "fuzz: $name for ${seconds}s"
  fuzzer=$(find build-fuzz -type f -name "fuzz_$name" -perm -u+x | head -n 1)
  # -timeout: one input that runs for a minute is a fault in itself, and
  # keeps the run bounded.
  "$fuzzer" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 "$work" "$corpus" || status=1
done < build-fuzz/fuzzers.txt
exit $status
