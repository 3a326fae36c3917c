#!/usr/bin/env bash
# The live demo: a simulated Pavix build plays a call, the stand-in agent writes a recorded call's cards
# into its notebook, and Pavix Kiv follows it all in live mode. Everything lives under build/demo (its
# own HOME), so nothing touches your real configuration. Without a display it runs on its own Xvfb
# desktop with a window manager (openbox) and saves pictures to build/demo/shots: the whole desktop as
# a user would see it, and the notebook page rendered off screen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
display="${DISPLAY:-}${WAYLAND_DISPLAY:-}"
source tools/sandbox.sh "$(pwd)/build/demo" tools/demo-scenario.json

echo "Pavix Kiv demo: a simulated call rings in a few seconds and ends after about two minutes."
echo "Its data root is $root; the simulator's log is $sim_log."
if [ -n "$display" ]; then
  trap stop_agent EXIT
  "$app" --live --host prod
  exit 0
fi

seconds=${KIV_DEMO_SECONDS:-130}
shots="$sandbox/shots"
mkdir -p "$shots"
echo "No display found: running on an Xvfb desktop with openbox. Pictures go to $shots."
# Xvfb keeps its screen in a file (an X window dump): the pictures are exactly what it shows.
framebuffer="$sandbox/framebuffer"
mkdir -p "$framebuffer"
exec 3< <(exec Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 1440x900x24 -fbdir "$framebuffer" 2>/dev/null)
xvfb=$!
read -r -t 10 number <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
# The window manager's themes are the system's, not the sandbox's.
env -u XDG_DATA_DIRS openbox --sm-disable >"$sandbox/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
"$app" --live --host prod >"$sandbox/kiv.log" 2>&1 &
kiv=$!
stop() {
  # The app quits cleanly on TERM; then its desktop goes.
  kill -TERM "$kiv" 2>/dev/null || true
  wait "$kiv" 2>/dev/null || true
  stop_agent
  kill "$wm" "$xvfb" 2>/dev/null || true
}
trap stop EXIT
start=$(date +%s)
for at in 25 50 75 100 125; do
  [ "$at" -lt "$seconds" ] || break
  while [ $(($(date +%s) - start)) -lt "$at" ]; do sleep 1; done
  if tools/xwd-png "$shots/desktop-${at}s.png" <"$framebuffer/Xvfb_screen0" 2>/dev/null; then
    echo "  ${at}s: $shots/desktop-${at}s.png"
  else
    echo "  ${at}s: no picture of the desktop"
  fi
  if QT_QPA_PLATFORM=offscreen "$app" --shot "$shots/notebook-${at}s.png" --shot-wait 0.5 >/dev/null 2>&1; then
    echo "  ${at}s: $shots/notebook-${at}s.png"
  else
    echo "  ${at}s: no screenshot"
  fi
done
while [ $(($(date +%s) - start)) -lt "$seconds" ]; do sleep 1; done
cards=$(cat "$root"/calls/*/notebook.jsonl 2>/dev/null | grep -c '"type":"note"' || true)
echo "The demo call is over; the agent wrote $cards cards into its notebook."
echo "The app's log: $sandbox/kiv.log"
