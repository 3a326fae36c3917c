#!/usr/bin/env bash
# Idle cost of Pavix Kiv in live mode with a live call and no new cards, before any private question (the
# recogniser, loaded at the first one, adds about 100 MB): CPU time as a share of one core, resident
# memory, and wakeups per second of the app's process and of each of its threads, over a measured window
# after a warm-up; and the cold start to the notebook shown (median of five preview-mode launches).
#   bench/idle-cost.sh [SECONDS]      (default 60; CI runs a short form)
#   KIV_IDLE_RUNS=3                   measure that many windows in a row, each reported on its own line
#   KIV_IDLE_CPU=N                    pin the app to CPU N (taskset), so its figures do not follow the scheduler
# A wakeup is a context switch of one of the app's threads (voluntary: it slept and was woken; involuntary:
# the scheduler took the CPU), counted from /proc/PID/task/TID/status.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
warmup=${KIV_IDLE_WARMUP:-15}
runs=${KIV_IDLE_RUNS:-1}
[ -x "build/Pavix Kiv.app/Contents/MacOS/pavix-kiv" ] || bash tools/build.sh >/dev/null
source tools/sandbox.sh "$(pwd)/build/idle-bench" tools/idle-scenario.json
unset KIV_AGENT_REPLAY
export QT_QPA_PLATFORM=offscreen

ticks=$(getconf CLK_TCK)
# The process's CPU time in clock ticks, exited threads included; a tick is 10 ms, a third of a per cent
# of a 30 s window, so each thread's time in nanoseconds (schedstat) gives the finer figure.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# One line per thread: its id, its context switches so far, its CPU time in nanoseconds and its name
# (which may hold spaces).
threads() {
  for task in /proc/"$1"/task/*; do
    local n ns
    n=$(awk '/ctxt_switches/ {n += $2} END {print n}' "$task/status" 2>/dev/null) || continue
    ns=$(awk '{print $1}' "$task/schedstat" 2>/dev/null) || continue
    [ -n "$n" ] && [ -n "$ns" ] && printf '%s %s %s %s\n' "${task##*/}" "$n" "$ns" "$(cat "$task/comm" 2>/dev/null)"
  done
}

launch=("$app" --live --host prod)
[ -n "${KIV_IDLE_CPU:-}" ] && launch=(taskset -c "$KIV_IDLE_CPU" "${launch[@]}")
"${launch[@]}" >"$sandbox/kiv.log" 2>&1 &
kiv=$!
trap 'kill $kiv 2>/dev/null || true; wait $kiv 2>/dev/null || true; stop_sandbox' EXIT
sleep "$warmup"
[ -f "$root/call.json" ] || echo "warning: no live call seen after ${warmup}s (see $sandbox/kiv.log)"
for run in $(seq 1 "$runs"); do
  before=$(threads $kiv) c0=$(cpu_ticks $kiv) t0=$(date +%s.%N)
  sleep "$seconds"
  after=$(threads $kiv) c1=$(cpu_ticks $kiv) t1=$(date +%s.%N)
  rss=$(awk '/VmRSS/ {print $2}' /proc/$kiv/status)
  count=$(ls /proc/$kiv/task | wc -l)
  # Threads are matched by id; one born in the window counts from zero, one that ended in it is missing
# from the wakeups and the nanoseconds (not from the ticks).
  awk -v c="$((c1 - c0))" -v hz="$ticks" -v a="$t0" -v b="$t1" -v rss="$rss" -v th="$count" '
    FNR == NR { seen[$1] = $2; cpu[$1] = $3; next }
    {
      name = $4; for (i = 5; i <= NF; i++) name = name " " $i
      w = $2 - ($1 in seen ? seen[$1] : 0); total += w
      ns += $3 - ($1 in cpu ? cpu[$1] : 0)
      if (w > 0) { byName[name] += w; order[name] = 1 }
    }
    END {
      d = b - a
      printf "idle, live call, no new cards, %.0f s: CPU %.3f%% of one core (%.3f%% in clock ticks; target <= 0.1%%), RSS %.1f MB (target < 60 MB), %.2f wakeups/s (target <= 8), %d threads\n", d, 100 * ns / 1e9 / d, 100 * c / hz / d, rss / 1024, total / d, th
      line = "  wakeups/s by thread:"
      for (n in order) line = line sprintf(" %s %.2f;", n, byName[n] / d)
      print line
    }' <(echo "$before") <(echo "$after")
done
kill $kiv; wait $kiv 2>/dev/null || true

[ "${KIV_IDLE_START:-1}" = 0 ] && exit 0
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
