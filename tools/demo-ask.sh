# Sourced by the demo: one private question asked the way a user would, under Xvfb. A private
# PulseAudio server stands for the sound card: one null sink's monitor is the default source (the
# microphone), another null sink is the default output (the speakers, so the app's sounds do not reach
# the microphone). The hot key is pressed with xdotool and espeak-ng's recording of the question is played
# into the microphone's sink. Needs $sandbox. Without a PulseAudio server the app plays the recording
# itself (KIV_MIC_WAV).
demo_question="what is the release date for the new pricing"
demo_wav="$sandbox/question.wav"
demo_pulse_dir="$sandbox/pulse"
demo_pulse=

# Starts the server and points the app at it (PULSE_SERVER), else falls back to KIV_MIC_WAV.
start_demo_microphone() {
  espeak-ng -v en-us+m1 -s 165 -w "$demo_wav" "$demo_question" || return 1
  mkdir -p "$demo_pulse_dir" && chmod 700 "$demo_pulse_dir"
  cat >"$demo_pulse_dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$demo_pulse_dir/native
load-module module-null-sink sink_name=kiv_demo
load-module module-null-sink sink_name=kiv_speakers
set-default-sink kiv_speakers
set-default-source kiv_demo.monitor
PA
  XDG_RUNTIME_DIR="$demo_pulse_dir" HOME="$demo_pulse_dir" pulseaudio --daemonize=no --exit-idle-time=-1 -n \
    -F "$demo_pulse_dir/server.pa" >"$demo_pulse_dir/server.log" 2>&1 &
  demo_pulse=$!
  local tries=0
  while [ "$tries" -lt 100 ]; do
    if PULSE_SERVER="unix:$demo_pulse_dir/native" pactl info >/dev/null 2>&1; then
      export PULSE_SERVER="unix:$demo_pulse_dir/native"
      return 0
    fi
    sleep 0.1
    tries=$((tries + 1))
  done
  stop_demo_microphone
  echo "No PulseAudio server could be started ($demo_pulse_dir/server.log): the app plays the question itself."
  export KIV_MIC_WAV="$demo_wav"
}

stop_demo_microphone() {
  if [ -n "$demo_pulse" ]; then
    kill "$demo_pulse" 2>/dev/null || true
    wait "$demo_pulse" 2>/dev/null || true
  fi
  demo_pulse=
}

# Presses Ctrl+Alt+Return on display $1 and speaks the question; the app sends it 4 s after the words
# settle, and the stand-in agent's answer card follows a few seconds later.
ask_demo_question() {
  DISPLAY="$1" XAUTHORITY="$sandbox/xauthority" xdotool key ctrl+alt+Return || return 1
  sleep 1
  if [ -z "${KIV_MIC_WAV:-}" ]; then paplay --device=kiv_demo "$demo_wav"; fi
}

# What became of the question: the line in asks.ndjson and the answer card in the notebook.
report_demo_question() {
  local asked
  asked=$(grep -o '"text":"[^"]*"' "$root/asks.ndjson" 2>/dev/null | tail -n 1 || true)
  if [ -z "$asked" ]; then
    echo "The private question was not sent (see $sandbox/kiv.log)."
  elif grep -q '"id":"ask-' "$root"/calls/*/notebook.jsonl 2>/dev/null; then
    echo "The private question was heard as $asked, and its answer card reached the notebook."
  else
    echo "The private question was heard as $asked; no answer card arrived."
  fi
}
