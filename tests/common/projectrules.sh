#!/usr/bin/env bash
# projectrules.sh events SOURCE_DIR
#   An event list's declared array has two slots while a host's holds
#   numEvents: every source reads and fills it through vstEventList, never
#   by indexing events[] itself (only the declaration may).
# projectrules.sh readme SOURCE_DIR NAME=PATH ... BUILD=BUILD_DIR
#   Every program the README calls by its bare name is on the PATH its
#   export line sets (with build/ standing for BUILD_DIR).
set -euo pipefail
mode="$1"
src="$2"
shift 2
case "$mode" in
  events)
    found=$(cd "$src" && grep -rnE '(->|\.)events\[' source platform tools tests fuzz bench \
              --include='*.h' --include='*.cpp' | grep -v '^platform/vst/aeffectx.h:' || true)
    if [ -n "$found" ]; then
      echo "events indexed without vstEventList:"
      echo "$found"
      exit 1
    fi
    ;;
  readme)
    build=""
    for arg in "$@"; do
      case "$arg" in BUILD=*) build="${arg#BUILD=}" ;; esac
    done
    line=$(grep -E '^ *export PATH=' "$src/README.md" | head -1)
    [ -n "$line" ] || { echo "README: no export PATH line"; exit 1; }
    path=${line#*export PATH=\"}
    path=${path%%\"*}
    status=0
    for arg in "$@"; do
      case "$arg" in BUILD=*) continue ;; esac
      name="${arg%%=*}"
      file="${arg#*=}"
      folder=$(dirname "$file")
      found=0
      IFS=':' read -r -a entries <<< "$path"
      for entry in "${entries[@]}"; do
        entry="${entry//\$PWD\/build/$build}"
        [ "$entry" = "$folder" ] && found=1
      done
      if [ $found = 0 ]; then
        echo "README: the export PATH line leaves out $name's folder (${folder#$build/})"
        status=1
      fi
    done
    exit $status
    ;;
  *)
    echo "projectrules.sh: unknown mode '$mode'" >&2
    exit 2
    ;;
esac
