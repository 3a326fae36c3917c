#!/usr/bin/env bash
# The live demo: a simulated Pavix build plays a call, the stand-in agent writes a recorded call's cards
# into its notebook, and Pavix Kiv follows it all in live mode. Everything lives under build/demo (its
# own HOME), so nothing touches your real configuration. Without a display it runs under Xvfb and saves
# screenshots of the notebook to build/demo/shots.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh

top=$(pwd)
demo="$top/build/demo"
app="$top/build/Pavix Kiv.app/Contents/MacOS/pavix-kiv"
rm -rf "$demo"
mkdir -p "$demo/home" "$demo/shots"
export HOME="$demo/home" XDG_CONFIG_HOME="$demo/home/.config" XDG_DATA_HOME="$demo/home/.local/share"
export XDG_CACHE_HOME="$demo/home/.cache" XDG_DATA_DIRS="$demo/home/.local/system-share"
unset KIV_HOME KIV_HOST KIV_WIKI DEBUG_CLI_BINARY
export PATH="$top/tools/demo-bin:$PATH"
export KIV_AGENT_REPLAY="$top/build/Pavix Kiv.app/Contents/Resources/fixtures/pr-review.jsonl"
export KIV_AGENT_STEP=1 KIV_AGENT_BEAT=5

root="$HOME/.pavix/kiv"
mkdir -p "$root"
printf '{"pavixCLI": "allowed", "setupCompleted": true}\n' >"$root/config.json"

seconds=${KIV_DEMO_SECONDS:-130}
echo "Pavix Kiv demo: a simulated call rings in a few seconds and ends after about two minutes."
echo "Its data root is $root; the simulator's log is $demo/apps/PavixSim.state/commands.jsonl."
tools/pavix-sim install "$demo/apps" --scenario tools/demo-scenario.json --build prod >/dev/null

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" --live --host prod
fi

echo "No display found: running under Xvfb. Screenshots of the notebook go to $demo/shots."
xvfb-run -a -s "-screen 0 1440x900x24" "$app" --live --host prod >"$demo/kiv.log" 2>&1 &
kiv=$!
trap 'kill $kiv 2>/dev/null || true' EXIT
start=$(date +%s)
for at in 25 50 75 100 125; do
  [ "$at" -lt "$seconds" ] || break
  while [ $(($(date +%s) - start)) -lt "$at" ]; do sleep 1; done
  QT_QPA_PLATFORM=offscreen "$app" --shot "$demo/shots/notebook-${at}s.png" --shot-wait 0.5 >/dev/null 2>&1 &&
    echo "  ${at}s: $demo/shots/notebook-${at}s.png" || echo "  ${at}s: no screenshot"
done
while [ $(($(date +%s) - start)) -lt "$seconds" ]; do sleep 1; done
cards=$(cat "$root"/calls/*/notebook.jsonl 2>/dev/null | grep -c "\"type\":\"note\"" || true)
echo "The demo call is over; the agent wrote $cards cards into its notebook."
echo "Commands the simulator received: $demo/apps/PavixSim.state/commands.jsonl"
