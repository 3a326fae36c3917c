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

# ---- the call's speech: transcript, recap, read-aloud votes, shared applications
speech_guide() {
  echo "During the call: the header's speech bubble shows the last five minutes, its \"60s\" button a recap"
  echo "of the last minute, and the menu's \"Transcript\" the whole call; a card read out on the call is"
  echo "voted up, and the shared editor is noted in the notebook."
}
# Pictures of two of the speakers in the wiki, found by their Pavix user ids; the third shows initials.
speech_faces() {
  python3 - "$root/wiki/people/avatars" <<'PY'
import os, struct, sys, zlib
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
def png(path, ground, figure):
    size, rows = 64, b""
    for y in range(size):
        row = b"\0"
        for x in range(size):
            head = (x - 32) ** 2 + (y - 24) ** 2 < 11 ** 2
            body = (x - 32) ** 2 + (y - 62) ** 2 < 22 ** 2
            row += bytes(figure if head or body else ground)
        rows += row
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
png(os.path.join(folder, "priya_5117.png"), (81, 147, 222), (236, 240, 250))
png(os.path.join(folder, "tomas_6021.png"), (115, 188, 119), (240, 250, 236))
PY
}
# What the recap and the transcript window are showing, as their scripts answer the app now.
speech_now() {
  bin="$top/build/Pavix Kiv.app/Contents/Resources/bin"
  KIV_HOME="$root" "$bin/kiv-recap" --seconds 60 2>/dev/null |
    python3 -c 'import json, sys; a = json.load(sys.stdin); print("  the recap of the last 60 seconds:"); print("   ", (a.get("body") or a.get("error", "")).replace("\n", "\n    "))' ||
    echo "  no recap"
  { KIV_HOME="$root" "$bin/kiv-transcript" --title; KIV_HOME="$root" "$bin/kiv-transcript"; } 2>/dev/null |
    python3 -c '
import json, sys
title, script = (json.loads(line) for line in sys.stdin)
print("  the transcript window: \"%s\", %d lines" % (title.get("title", "?"), len(script.get("lines", []))))
for line in script.get("lines", [])[-3:]:
    print("    %s: %s" % (line.get("speaker"), line.get("text")))' || echo "  no transcript"
}
speech_report() {
  log=$(ls "$root"/calls/*/notebook.jsonl 2>/dev/null | head -n 1)
  [ -n "$log" ] || { echo "  no notebook log"; return; }
  python3 - "$log" <<'PY'
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
titles = {r.get("id"): r.get("title") for r in records if r.get("type") == "note"}
for r in records:
    if r.get("type") == "vote" and r.get("source") == "read_aloud":
        print("  read out on the call and voted up: %s" % titles.get(r.get("note"), r.get("note")))
    if r.get("type") == "app":
        print("  shared on the call: %s (%s)" % (r.get("name"), r.get("app")))
PY
}
# ----
speech_faces
if [ -n "$display" ]; then
  speech_guide
  echo "Ask Kiv privately: press Ctrl+Alt+Return and speak; Return sends the question."
  trap stop_sandbox EXIT
  "$app" --live --host prod
  exit 0
fi

seconds=${KIV_DEMO_SECONDS:-130}
shots="$sandbox/shots"
mkdir -p "$shots"
echo "No display found: running on an Xvfb desktop with openbox. Pictures go to $shots."
source tools/demo-ask.sh
start_demo_microphone || true
# Xvfb keeps its screen in a file (an X window dump): the pictures are exactly what it shows.
framebuffer="$sandbox/framebuffer"
mkdir -p "$framebuffer"
exec 3< <(exec Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 1440x900x24 -fbdir "$framebuffer" 2>/dev/null)
xvfb=$!
read -r -t 10 number <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
# The private question presses the hot key on this display.
echo "$DISPLAY" >"$sandbox/display"
# The window manager's themes are the system's, not the sandbox's.
env -u XDG_DATA_DIRS openbox --sm-disable >"$sandbox/openbox.log" 2>&1 &
wm=$!
# It has started up once it names its theme; a window mapped before may never be managed.
for _ in $(seq 100); do xprop -root _OB_THEME 2>/dev/null | grep -q "=" && break; sleep 0.1; done
"$app" --live --host prod >"$sandbox/kiv.log" 2>&1 &
kiv=$!
stop() {
  # The app quits cleanly on TERM; then its desktop goes.
  kill -TERM "$kiv" 2>/dev/null || true
  wait "$kiv" 2>/dev/null || true
  stop_sandbox
  stop_demo_microphone
  kill "$wm" "$xvfb" 2>/dev/null || true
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
  [ "$at" -ne 100 ] || speech_now
done
while [ $(($(date +%s) - start)) -lt "$seconds" ]; do sleep 1; done
cards=$(cat "$root"/calls/*/notebook.jsonl 2>/dev/null | grep -c '"type":"note"' || true)
echo "The demo call is over; the agent wrote $cards cards into its notebook."
report_demo_question
speech_report
echo "The app's log: $sandbox/kiv.log"
