#!/usr/bin/env bash
# Renders every instrument's demo: runs each tools/demo/render-*.sh with the
# build and output folders. Usage: render.sh BUILD_DIR OUT_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
status=0
for script in "$here"/render-*.sh; do
  [ -e "$script" ] || continue
  bash "$script" "$1" "$2" || status=1
done
exit $status
