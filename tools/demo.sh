#!/usr/bin/env bash
# The live demo: a simulated Pavix build plays a call, the stand-in agent writes a recorded call's cards
# into its notebook, and Pavix Kiv follows it all in live mode. Everything lives under build/demo (its
# own HOME), so nothing touches your real configuration. Without a display it runs under Xvfb and saves
# screenshots of the notebook to build/demo/shots.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
display="${DISPLAY:-}${WAYLAND_DISPLAY:-}"
source tools/sandbox.sh "$(pwd)/build/demo" tools/demo-scenario.json

echo "Pavix Kiv demo: a simulated call rings in a few seconds and ends after about two minutes."
echo "Its data root is $root; the simulator's log is $sim_log."
if [ -n "$display" ]; then
  echo "Ask Kiv privately: press Ctrl+Alt+Return and speak; Return sends the question."
  trap stop_agent EXIT
  "$app" --live --host prod
  exit 0
fi

seconds=${KIV_DEMO_SECONDS:-130}
shots="$sandbox/shots"
mkdir -p "$shots"
echo "No display found: running under Xvfb. Screenshots of the notebook go to $shots."
source tools/demo-ask.sh
start_demo_microphone || true
# The wrapper notes the display xvfb-run picked, so the private question can press the hot key on it.
xvfb-run -a -f "$sandbox/xauthority" -s "-screen 0 1440x900x24" \
  bash -c 'echo "$DISPLAY" >"$1/display"; exec "$2" --live --host prod' demo "$sandbox" "$app" >"$sandbox/kiv.log" 2>&1 &
kiv=$!
stop() {
  # The app quits cleanly on TERM.
  pkill -TERM -P "$kiv" -f pavix-kiv 2>/dev/null || true
  wait "$kiv" 2>/dev/null || true
  stop_agent
  stop_demo_microphone
}
trap stop EXIT
start=$(date +%s)
# A private question 35 s in, while the call is live; its answer card is in the 50 s screenshot.
(
  while [ $(($(date +%s) - start)) -lt 35 ]; do sleep 1; done
  ask_demo_question "$(cat "$sandbox/display" 2>/dev/null)" >>"$sandbox/kiv.log" 2>&1
) &
for at in 25 50 75 100 125; do
  [ "$at" -lt "$seconds" ] || break
  while [ $(($(date +%s) - start)) -lt "$at" ]; do sleep 1; done
  if QT_QPA_PLATFORM=offscreen "$app" --shot "$shots/notebook-${at}s.png" --shot-wait 0.5 >/dev/null 2>&1; then
    echo "  ${at}s: $shots/notebook-${at}s.png"
  else
    echo "  ${at}s: no screenshot"
  fi
done
while [ $(($(date +%s) - start)) -lt "$seconds" ]; do sleep 1; done
cards=$(cat "$root"/calls/*/notebook.jsonl 2>/dev/null | grep -c '"type":"note"' || true)
echo "The demo call is over; the agent wrote $cards cards into its notebook."
report_demo_question
echo "The app's log: $sandbox/kiv.log"
