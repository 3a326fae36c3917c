#!/usr/bin/env bash
# Builds Pavix Kiv and runs every test (and a short run of each benchmark), headless; then the whole suite
# again built with the address and undefined-behaviour sanitizers (build-asan/, benchmarks left out, leaks
# checked), and a short run of each fuzz target (tools/fuzz.sh, build-fuzz/). Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"

[ -f build-asan/build.ninja ] || cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIV_SANITIZE=ON -DKIV_BENCH=OFF ${KIV_CMAKE_ARGS:-}
cmake --build build-asan -j "$(nproc)"
# Leaks are checked; the suppressions name only the platform's own libraries. Undefined behaviour fails the test.
ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
LSAN_OPTIONS="suppressions=$PWD/tests/support/platform-leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)" "$@"

bash tools/fuzz.sh
