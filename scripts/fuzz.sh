#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# starting from its seed corpus.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
. "$(dirname "$0")/common/args.sh"
script_args "usage: scripts/fuzz.sh [SECONDS]
Builds the libFuzzer targets with clang (build-fuzz) and runs each for SECONDS
(a whole number from 1, default 60), as many at once as there are cores
(ZORV_JOBS overrides)." 1 "$@"
cd "$(dirname "$0")/.."
seconds="${1-60}"
# libFuzzer reads its time limit with atoi: "abc" would mean no limit and
# "1m" one second. Whole seconds only, checked before any work.
if ! [[ "$seconds" =~ ^[0-9]{1,9}$ ]] || [ "$((10#$seconds))" -lt 1 ]; then
  echo "fuzz.sh: error: the time per target is a whole number of seconds from 1, not '$seconds'; see $0 --help" >&2
  exit 2
fi
seconds=$((10#$seconds))
bash scripts/setup.sh --no-dialogs
# Line tables only (-g1): a finding's stack trace keeps its files and lines,
# and the instrumented build takes about a quarter less time than with -g.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORV_FUZZ=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
targets=()
while IFS='|' read -r name corpus; do
  [ -n "$name" ] && targets+=("fuzz_$name")
done < build-fuzz/fuzzers.txt
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets configured" >&2
  exit 1
fi
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"
# The targets run side by side, as many at once as there are cores (ZORV_JOBS
# or nproc): each has a core of its own for its whole time. Each one's output
# is printed once all have stopped, in the list's order.
jobs="${ZORV_JOBS:-$(nproc)}"
# Anything but a count of at least one runs them as many at once as cores.
if ! [[ "$jobs" =~ ^[0-9]{1,4}$ ]] || [ "$((10#$jobs))" -lt 1 ]; then
  jobs=$(nproc)
fi
jobs=$((10#$jobs))
names=()
corpora=()
while IFS='|' read -r name corpus; do
  [ -n "$name" ] || continue
  names+=("$name")
  corpora+=("$corpus")
done < build-fuzz/fuzzers.txt
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
run_target() {
  local name=$1 corpus=$2 work fuzzer
  work="build-fuzz/corpus/$name"
  mkdir -p "$work"
  fuzzer=$(find build-fuzz -type f -name "fuzz_$name" -perm -u+x | head -n 1)
  # -timeout: one input that runs for a minute is a fault in itself, and
  # keeps the run bounded.
  if "$fuzzer" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 "$work" "$corpus" \
      >"$logs/$name.log" 2>&1; then
    echo 0 >"$logs/$name.status"
  else
    echo $? >"$logs/$name.status"
  fi
}
running=0
for i in "${!names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$(( running - 1 ))
  fi
  run_target "${names[$i]}" "${corpora[$i]}" &
  running=$(( running + 1 ))
done
wait
status=0
for name in "${names[@]}"; do
  echo "fuzz: $name for ${seconds}s"
  cat "$logs/$name.log"
  code=$(cat "$logs/$name.status" 2>/dev/null || echo missing)
  if [ "$code" != 0 ]; then
    echo "fuzz: $name failed (exit status $code)" >&2
    status=1
  fi
done
exit $status
