#!/usr/bin/env bash
# Builds Pavix Kiv and runs every test (and a short run of each benchmark), headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
