#!/usr/bin/env bash
# Installs the Debian packages the build, tests and demo need, only when missing.
# When another install holds the package manager's lock (an unattended
# upgrade, a second terminal), waits for it instead of failing: up to
# SETUP_LOCK_WAIT seconds (default 900).
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-dev pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsndfile1-dev libcairo2-dev libx11-dev xvfb xauth fonts-dejavu-core
  sox amsynth
  dpf-plugins-vst
)

# bench/peers.sh's peers and instruction counter: only with --bench.
if [ "${1:-}" = "--bench" ]; then
  packages+=(valgrind fluidsynth libfluidsynth-dev hydrogen)
fi
# scripts/aarch64.sh's cross compiler and emulator, and the arm64 libraries
# the bundles and zorvhost link: only with --aarch64. Those libraries are
# installed apart and may fail (that script then compiles without linking).
arm64=()
if [ "${1:-}" = "--aarch64" ]; then
  packages+=(g++-aarch64-linux-gnu qemu-user)
  arm64=(libcairo2-dev:arm64 libx11-dev:arm64)
fi

missing=()
arm64_missing=()
for p in "${packages[@]}" "${arm64[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    if [[ "$p" == *:arm64 ]]; then arm64_missing+=("$p"); else missing+=("$p"); fi
  fi
done

[ $(( ${#missing[@]} + ${#arm64_missing[@]} )) -gt 0 ] || exit 0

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

echo "setup: installing ${missing[*]} ${arm64_missing[*]}"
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
