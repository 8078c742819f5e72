#!/usr/bin/env bash
# Regenerates the moving-filter table test's reference figures
# (tests/Blocks/filtermoves_reference.txt) from two earlier forms of the
# filter's carry: 155216d, which carried the state-variable states as they
# were, and a01a27c, which carried them at the row's weight. Each commit's
# sources are taken with git archive into a temporary folder, and the
# measuring program (tests/Blocks/filtermoves_figures.cpp, with this tree's
# filtermoves.h) is built against that commit's filter and lookup server.
#
#   scripts/filter_references.sh            rewrite the reference file
#   scripts/filter_references.sh --tree     print this tree's figures
#
# Each line: the commit (or "tree"), the case, its steps beyond twice the
# held settings' largest step, its energy above 5 kHz (dB), its largest step
# and its peak over the held settings'.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
commits=(155216d a01a27c)
cxx="${CXX:-g++}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# figures ROOT LABEL: builds the program against ROOT/source, prints its lines.
figures() {
  local root="$1" label="$2"
  local obj="$work/obj.$label"
  mkdir -p "$obj"
  local pids=()
  for f in Blocks/zorvfilter.cpp PluginFramework/Lookupserver/zorvlookupserver2.cpp \
           PluginFramework/Lookupserver/zorvfiltertables.cpp; do
    "$cxx" -std=c++17 -O2 -c -I "$root/source" "$root/source/$f" -o "$obj/$(basename "$f" .cpp).o" &
    pids+=($!)
  done
  "$cxx" -std=c++17 -O2 -c -I "$root/source" -I "$src/tests/Blocks" "$src/tests/Blocks/filtermoves_figures.cpp" \
    -o "$obj/figures.o"
  for p in "${pids[@]}"; do wait "$p"; done
  "$cxx" "$obj"/*.o -o "$obj/figures"
  "$obj/figures" | sed "s/^/$label /"
}

if [ "${1:-}" = "--tree" ]; then
  figures "$src" tree
  exit 0
fi
[ $# -eq 0 ] || { echo "usage: scripts/filter_references.sh [--tree]" >&2; exit 2; }

out="$src/tests/Blocks/filtermoves_reference.txt"
{
  echo "# Written by scripts/filter_references.sh: commit, case, steps, dB above 5 kHz, step and peak over held."
  for c in "${commits[@]}"; do
    mkdir -p "$work/$c"
    git -C "$src" archive "$c" source | tar -x -C "$work/$c"
    figures "$work/$c" "$c"
  done
} > "$work/reference.txt"
mv "$work/reference.txt" "$out"
echo "wrote $out"
