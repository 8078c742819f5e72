#!/usr/bin/env bash
# Sets up, builds and runs every test; then builds and runs them all again under
# AddressSanitizer + UndefinedBehaviorSanitizer, and the tests that exercise
# threads under ThreadSanitizer; then builds every fuzz target with clang and
# runs each briefly over its seed corpus (scripts/fuzz.sh), and plays dense MIDI
# through the four bundles built by clang with UBSan (scripts/ubsan-clang.sh);
# last, cross-builds for aarch64 and compares the demos rendered there
# (scripts/aarch64.sh). Exits non-zero on any failure.
set -euo pipefail
. "$(dirname "$0")/common/args.sh"
script_args "usage: scripts/test.sh
Installs what is missing (scripts/setup.sh --no-dialogs, and --aarch64 for the
last stage, which adds the arm64 architecture to the package manager), then
builds and runs every test in stages: the normal build (build-test),
AddressSanitizer + UndefinedBehaviorSanitizer (build-asan), ThreadSanitizer
(build-tsan), clang's fuzz targets and UBSan (build-fuzz, build-ubsan-clang)
and the aarch64 cross builds. Stops at the first stage that fails. It takes no
arguments." 0 "$@"
cd "$(dirname "$0")/.."

bash scripts/setup.sh --no-dialogs

jobs=$(nproc)

# A folder of its own: the user's build/ keeps the type it was configured with.
# Every build here keeps line tables only (-g1): a failure's stack trace still
# names files and lines, and each build takes a fifth to a third less time.
line_tables=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
# The normal build is the build of everything (tests and benchmarks too) with
# the Release build's optimisation, whose warnings differ from -O2's
# (-Wstringop-overflow looks through more inlining): a warning stops it
# (-Werror), so a file that warns never builds, on this run or the next.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O3 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O3 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_FLAGS=-Werror
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 600

# The editor tests share process-wide state (pictures, windows) when a binary
# runs whole: once in one process and in a random order, so a test that
# leaves something changed behind fails here.
for editor_test in build-test/tests/QJ717/editor/test_qj717_editor build-test/tests/ZF838/test_zf838_editor; do
  ZORV_HEADLESS=1 "$editor_test" --gtest_shuffle --gtest_brief=1
done

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# -O1 keeps every sanitizer check and stack traces readable, and runs the
# signal-measuring tests several times faster than an unoptimised build.
# Only what the tests run is built (zorv_tests: the test executables and the
# bundles and tools they call); the normal build above compiles everything.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DZORV_SANITIZE=ON
cmake --build build-asan -j "$jobs" --target zorv_tests
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900

# ThreadSanitizer: only the test executables whose tests exercise threads
# (ctest label `threads`, listed by the configure step) are built and run, so
# a data race fails the run.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${line_tables[@]}" -DZORV_TSAN=ON
mapfile -t thread_tests < <(grep -v '^$' build-tsan/thread_tests.txt)
cmake --build build-tsan -j "$jobs" --target "${thread_tests[@]}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
ctest --test-dir build-tsan --output-on-failure -L threads -j "$jobs" --timeout 900

# clang: every fuzz target over its seed corpus for a few seconds, then
# zorvhost and the four bundles built by clang with its UndefinedBehaviorSanitizer
# (array bounds, which GCC's does not check) playing dense MIDI, so neither the
# fuzz command nor a clang build of the bundles can rot.
clang_started=$(date +%s)
bash scripts/fuzz.sh "${ZORV_FUZZ_SECONDS:-10}"
ZORV_JOBS="$jobs" bash scripts/ubsan-clang.sh
echo "test: the clang stage took $(( $(date +%s) - clang_started )) s"

# aarch64: the bundles and zorvhost cross-built (GCC and clang), each demo
# rendered under qemu-user against this machine's.
bash scripts/aarch64.sh build-test
