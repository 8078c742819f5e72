#!/usr/bin/env bash
# Sets up, builds what the demo needs (in build-demo), then renders the demo
# through the instruments with the command-line host, to WAV files under
# out/demo.
set -euo pipefail
usage="usage: scripts/demo.sh
Installs what is missing (scripts/setup.sh), builds what the demo needs in
build-demo and renders the demo to WAV files in out/demo. It takes no
arguments."
for arg in "$@"; do
  case "$arg" in
    -h|--help) printf '%s\n' "$usage"; exit 0 ;;
  esac
done
if [ $# -gt 0 ]; then
  echo "demo: error: unknown argument '$1' (the demo takes none); see scripts/demo.sh --help" >&2
  exit 2
fi
cd "$(dirname "$0")/.."

# One line per instrument: its render script in tools/demo and the build
# targets that script needs besides zorvhost.
instruments=(
  "render-qj717.sh QJ717 qj717bank"
  "render-zf838.sh ZF838 zf838kit"
  "render-yp646.sh YP646 yp646midi"
  "render-yp959.sh YP959"
)

bash scripts/setup.sh
targets=(zorvhost)
for line in "${instruments[@]}"; do
  read -r -a fields <<< "$line"
  targets+=("${fields[@]:1}")
done
# A build folder of its own: the user's build/ keeps its configuration.
build=build-demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

mkdir -p out/demo
status=0
for line in "${instruments[@]}"; do
  read -r -a fields <<< "$line"
  bash "tools/demo/${fields[0]}" "$build" out/demo || status=1
done
if [ $status -ne 0 ]; then
  echo "demo: a render failed (see above)" >&2
  exit 1
fi
echo "demo: the WAV files are in $(pwd)/out/demo:"
ls -l out/demo/*.wav
