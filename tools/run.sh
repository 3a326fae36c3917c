#!/usr/bin/env bash
# Builds Pavix Kiv and starts it. Without a display it runs under Xvfb and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
app="build/Pavix Kiv.app/Contents/MacOS/pavix-kiv"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running Pavix Kiv under Xvfb (nothing will be visible)."
  exec xvfb-run -a -s "-screen 0 1440x900x24" "$app" "$@"
fi
exec "$app" "$@"
