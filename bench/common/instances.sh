# Sourced by the instruction-counting scripts. The instructions a further
# instance of BUNDLE costs: creating 16 against creating one, under callgrind,
# counting only inside bench_loads' instance creation, over 15.
#   further_instance_instructions BUILD_DIR BUNDLE WORK_DIR
further_instance_instructions() {
  local build="$1" bundle="$2" work="$3" n out one sixteen
  for n in 1 16; do
    out="$work/inst.$n"
    valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
      --toggle-collect='*openInstance*' "$build/bench/loads/bench_loads" instances "$bundle" "$n" \
      >/dev/null 2>&1
    if [ "$n" = 1 ]; then
      one=$(grep -E '^(summary|totals):' "$out" | head -1 | awk '{print $2}')
    else
      sixteen=$(grep -E '^(summary|totals):' "$out" | head -1 | awk '{print $2}')
    fi
  done
  echo $(( (sixteen - one) / 15 ))
}
