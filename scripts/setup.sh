#!/usr/bin/env bash
# Installs the Debian packages the build, tests and demo need, only when
# missing, and zenity, the dialog program the instruments' file dialogs use
# on a desktop (where the package manager has it; a failure there is told
# and left out). When another install holds the package manager's lock (an
# unattended upgrade, a second terminal), waits for it instead of failing:
# up to SETUP_LOCK_WAIT seconds (default 900).
#
#   scripts/setup.sh [--bench] [--aarch64] [--no-dialogs]
#
# --bench adds the benchmarks' peers and valgrind, --aarch64 the cross
# compiler, qemu-user and the arm64 libraries (adding the arm64
# architecture), --no-dialogs leaves out the dialog program (the tests and
# fuzzing never show a dialog).
set -euo pipefail

bench=0
aarch64=0
dialogs=(zenity)
for arg in "$@"; do
  case "$arg" in
    -h|--help)
      echo "usage: scripts/setup.sh [--bench] [--aarch64] [--no-dialogs]
Installs with apt-get what the build, tests and demo need, only what is
missing, and zenity for the instruments' file dialogs. --bench adds the
benchmarks' peers and valgrind, --aarch64 the cross compiler, qemu-user and
the arm64 libraries (adding the arm64 architecture to the package manager),
--no-dialogs leaves zenity out. Waits up to SETUP_LOCK_WAIT seconds (900) for
another install's lock."
      exit 0
      ;;
  esac
done
for arg in "$@"; do
  case "$arg" in
    --bench) bench=1 ;;
    --aarch64) aarch64=1 ;;
    --no-dialogs) dialogs=() ;;
    *)
      echo "setup.sh: error: unknown option '$arg' (the options are --bench, --aarch64 and --no-dialogs); see $0 --help" >&2
      exit 2
      ;;
  esac
done

packages=(
  cmake ninja-build g++ clang libclang-rt-dev pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsndfile1-dev libcairo2-dev libx11-dev xvfb xauth fonts-dejavu-core
  sox amsynth
  dpf-plugins-vst
)

# bench/peers.sh's peers and instruction counter: only with --bench.
if [ $bench = 1 ]; then
  packages+=(valgrind fluidsynth libfluidsynth-dev hydrogen)
fi
# scripts/aarch64.sh's cross compiler and emulator, and the arm64 libraries
# the bundles and zorvhost link: only with --aarch64. Those libraries are
# installed apart and may fail (that script then compiles without linking).
arm64=()
if [ $aarch64 = 1 ]; then
  packages+=(g++-aarch64-linux-gnu qemu-user)
  arm64=(libcairo2-dev:arm64 libx11-dev:arm64)
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
missing=()
arm64_missing=()
for p in "${packages[@]}" "${arm64[@]}"; do
  if ! installed "$p"; then
    if [[ "$p" == *:arm64 ]]; then arm64_missing+=("$p"); else missing+=("$p"); fi
  fi
done
# A dialog program already on the PATH (zenity, kdialog or yad, whichever
# package brought it) serves as well.
dialogs_missing=()
if [ ${#dialogs[@]} -gt 0 ] && ! command -v zenity >/dev/null && ! command -v kdialog >/dev/null &&
   ! command -v yad >/dev/null; then
  for p in "${dialogs[@]}"; do
    installed "$p" || dialogs_missing+=("$p")
  done
fi

[ $(( ${#missing[@]} + ${#arm64_missing[@]} + ${#dialogs_missing[@]} )) -gt 0 ] || exit 0

wait_limit="${SETUP_LOCK_WAIT:-900}"
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# Runs apt-get; while it fails only because another process holds a package
# manager lock, tries again every 5 seconds until the wait limit. apt waits by
# itself for the dpkg lock (DPkg::Lock::Timeout); the retry also covers the
# package lists' lock that "apt-get update" takes.
apt_get() {
  local started waited log status
  started=$(date +%s)
  log=$(mktemp)
  while true; do
    status=0
    $SUDO apt-get -o DPkg::Lock::Timeout="$wait_limit" "$@" 2>"$log" || status=$?
    waited=$(( $(date +%s) - started ))
    if [ $status -ne 0 ] && [ "$waited" -lt "$wait_limit" ] &&
       grep -qiE "could not get lock|unable to lock" "$log"; then
      echo "setup: another install holds the package manager's lock; waiting (${waited}s of ${wait_limit}s)" >&2
      sleep 5
      continue
    fi
    cat "$log" >&2
    rm -f "$log"
    return $status
  done
}

echo "setup: installing ${missing[*]} ${dialogs_missing[*]} ${arm64_missing[*]}"
added_arm64=0
if [ ${#arm64_missing[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64
  added_arm64=1
fi
# A mirror without arm64 lists fails the update: the arm64 libraries are then
# left out rather than everything else.
if ! apt_get update -qq; then
  [ $added_arm64 = 1 ] || exit 1
  $SUDO dpkg --remove-architecture arm64
  arm64_missing=()
  echo "setup: no arm64 package lists; the arm64 libraries are left out" >&2
  apt_get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ ${#arm64_missing[@]} -gt 0 ]; then
  apt_get install -y -qq --no-install-recommends "${arm64_missing[@]}" ||
    echo "setup: the arm64 libraries (${arm64_missing[*]}) could not be installed" >&2
fi
# The dialog program is no part of the build: where the package manager has
# none (or it cannot be installed), the instruments say in their editor
# what to install, and everything else goes on.
if [ ${#dialogs_missing[@]} -gt 0 ]; then
  apt_get install -y -qq --no-install-recommends "${dialogs_missing[@]}" ||
    echo "setup: the dialog program (${dialogs_missing[*]}) could not be installed; the instruments' file dialogs need zenity, kdialog or yad" >&2
fi
