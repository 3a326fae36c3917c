# Sourced by the demo and the idle-cost benchmark: a sandboxed HOME under $1 with the simulated Pavix
# build installed (playing scenario $2) and running, the stand-in agent set to replay the recorded call, and
# the CLI allowed. Sets: top, app, sandbox, root (the data root), sim_log; defines stop_agent and
# stop_sandbox (the agent and the simulated application).
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
app="$top/build/Pavix Kiv.app/Contents/MacOS/pavix-kiv"
sandbox="$1"
rm -rf "$sandbox"
mkdir -p "$sandbox/home"
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/home/.config" XDG_DATA_HOME="$sandbox/home/.local/share"
export XDG_CACHE_HOME="$sandbox/home/.cache" XDG_DATA_DIRS="$sandbox/home/.local/system-share"
export XDG_RUNTIME_DIR="$sandbox/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset KIV_HOME KIV_HOST KIV_WIKI DEBUG_CLI_BINARY
export PATH="$top/tools/demo-bin:$PATH"
export KIV_AGENT_REPLAY="$top/build/Pavix Kiv.app/Contents/Resources/fixtures/pr-review.jsonl"
export KIV_AGENT_STEP=1 KIV_AGENT_BEAT=5
root="$HOME/.pavix/kiv"
mkdir -p "$root"
printf '{"pavixCLI": "allowed", "setupCompleted": true}\n' >"$root/config.json"
"$top/tools/pavix-sim" install "$sandbox/apps" --scenario "$2" --build prod >/dev/null
sim_log="$sandbox/apps/PavixSim.state/commands.jsonl"
# The application runs with its CLI server on, as for a user who finished setup: the setup window then
# finds nothing missing and stays closed.
"$top/tools/pavix-sim" run "$sandbox/apps" &
sim_app=$!
for _ in $(seq 50); do /usr/bin/pgrep -x Pavix >/dev/null && break; sleep 0.1; done

# The stand-in agent, like the real one, outlives the app unless told to stop.
stop_agent() {
  agent=$(sed -n 's/.*"pid" *: *\([0-9]*\).*/\1/p' "$root/agent.json" 2>/dev/null | head -n 1)
  rm -f "$root/agent.json"
  if [ -n "$agent" ]; then kill "$agent" 2>/dev/null || true; fi
}
stop_sandbox() {
  stop_agent
  kill "$sim_app" 2>/dev/null || true
  wait "$sim_app" 2>/dev/null || true
}
