#!/usr/bin/env bash
# Builds Pavix Kiv and starts its live demo (tools/demo.sh): a simulated Pavix call plays out in the
# notebook. Without a display the demo runs under Xvfb and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash tools/demo.sh "$@"
