#!/usr/bin/env bash
# Sets up and builds everything, then renders the demo through the instruments
# with the command-line host, to WAV files under out/demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
mkdir -p out/demo
if [ -x tools/demo/render.sh ]; then
  bash tools/demo/render.sh build out/demo
else
  echo "demo: no instrument is built yet; nothing rendered" >&2
  exit 1
fi
[ -f out/demo/yp959.wav ] || { echo "demo: the YP959 bass line (tools/demo/render-yp959.sh) was not rendered" >&2; exit 1; }
ls -l out/demo
