#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORV_FUZZ=ON
cmake --build build-fuzz -j "$(nproc)"
shopt -s nullglob
for fuzzer in build-fuzz/fuzz/*/fuzz_*; do
  case "$fuzzer" in *_regress) continue ;; esac
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus_seed="fuzz/${name#fuzz_}/corpus"
  work="build-fuzz/corpus/${name}"
  mkdir -p "$work"
  echo "fuzz: $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" "$work" "$corpus_seed"
done
