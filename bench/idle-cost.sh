#!/usr/bin/env bash
# Idle cost of Pavix Kiv in live mode with a live call and no new cards: CPU time as a share of one core,
# resident memory and wakeups per second of the app's own process, over a measured window after a warm-up;
# and the cold start to the notebook shown (median of five preview-mode launches).
#   bench/idle-cost.sh [SECONDS]      (default 60; CI runs a short form)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
warmup=${KIV_IDLE_WARMUP:-15}
[ -x "build/Pavix Kiv.app/Contents/MacOS/pavix-kiv" ] || bash tools/build.sh >/dev/null
source tools/sandbox.sh "$(pwd)/build/idle-bench" tools/idle-scenario.json
unset KIV_AGENT_REPLAY
export QT_QPA_PLATFORM=offscreen

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {n += $2} END {print n}'; }

"$app" --live --host prod >"$sandbox/kiv.log" 2>&1 &
kiv=$!
trap 'kill $kiv 2>/dev/null || true; wait $kiv 2>/dev/null || true; stop_sandbox' EXIT
sleep "$warmup"
[ -f "$root/call.json" ] || echo "warning: no live call seen after ${warmup}s (see $sandbox/kiv.log)"
c0=$(cpu_ticks $kiv) w0=$(switches $kiv) t0=$(date +%s.%N)
sleep "$seconds"
c1=$(cpu_ticks $kiv) w1=$(switches $kiv) t1=$(date +%s.%N)
rss=$(awk '/VmRSS/ {print $2}' /proc/$kiv/status)
threads=$(ls /proc/$kiv/task | wc -l)
kill $kiv; wait $kiv 2>/dev/null || true
awk -v c="$((c1 - c0))" -v hz="$ticks" -v w="$((w1 - w0))" -v a="$t0" -v b="$t1" -v rss="$rss" -v th="$threads" 'BEGIN {
  d = b - a
  printf "idle, live call, no new cards, %.0f s: CPU %.2f%% of one core (target < 0.5%%), RSS %.1f MB (target < 80 MB), %.1f wakeups/s, %d threads\n", d, 100 * c / hz / d, rss / 1024, w / d, th
}'

# Cold start: preview mode shows the notebook half a second after launch by design; the figure includes it.
starts=()
for run in 1 2 3 4 5; do
  rm -f "$sandbox/start.log"
  begin=$(date +%s%N)
  "$app" >"$sandbox/start.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 200); do grep -q "notebook shown" "$sandbox/start.log" 2>/dev/null && break; sleep 0.02; done
  end=$(date +%s%N)
  kill $pid; wait $pid 2>/dev/null || true
  starts+=($(((end - begin) / 1000000)))
done
median=$(printf '%s\n' "${starts[@]}" | sort -n | sed -n 3p)
echo "cold start to the notebook shown (preview mode, includes its 0.5 s delay): median ${median} ms of ${starts[*]} ms"
