#!/usr/bin/env bash
# Configures (once) and builds Pavix Kiv into build/, after installing what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
build_type="${KIV_BUILD_TYPE:-RelWithDebInfo}"
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" ${KIV_CMAKE_ARGS:-}
cmake --build build -j "$(nproc)"
