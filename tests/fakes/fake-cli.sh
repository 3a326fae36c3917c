#!/bin/sh
# A stand-in for a command-line tool (the Pavix CLI, claude, a script) in tests. It records every call
# and answers from files the test wrote; tests/support/Fakes.h installs copies of it and reads the records.
#
# State folder (the installer writes its path below):
#   calls/N/        one folder per call, N counting from 1: arg.1 … arg.K (each argument's exact bytes),
#                   cwd, stdin (when capture-stdin exists), argc (written last: the call is recorded),
#                   sleeper (the process id of a sleep in progress)
#   answers/NNNN/   rules in order: arg.1 … arg.M (an argument prefix), argc (M), and the answer files
#   answers/default the answer when no rule matches
#   answer files:   stdout, stderr, exit (a number, else 0), sleep (seconds before answering),
#                   hold (seconds after answering, for streams that stay open)
state='@FAKE_STATE@'

[ -d "$state/calls" ] || { echo "fake-cli: no state folder $state" >&2; exit 97; }

# A TERM or INT ends the fake at once, taking its own sleeping child (found by parent id) along.
trap 'pkill -P $$ 2>/dev/null; exit 143' TERM INT HUP

n=1
while ! mkdir "$state/calls/$n" 2>/dev/null; do
    # A detached call may outlive its test, whose folder then goes.
    [ -d "$state/calls" ] || exit 97
    n=$((n + 1))
    [ "$n" -lt 100000 ] || exit 98
done
call="$state/calls/$n"
k=0
for arg in "$@"; do
    k=$((k + 1))
    printf '%s' "$arg" >"$call/arg.$k"
done
printf '%s' "$PWD" >"$call/cwd"
if [ -e "$state/capture-stdin" ]; then cat >"$call/stdin"; fi
printf '%s' "$k" >"$call/argc"

# Sleeps in a child, which the shell can stop waiting for when a signal arrives.
pause() {
    sleep "$1" </dev/null >/dev/null 2>&1 &
    printf '%s' "$!" >"$call/sleeper"
    wait $!
}

matches() {
    rule=$1
    shift
    m=$(cat "$rule/argc")
    [ "$m" -le "$#" ] || return 1
    j=1
    while [ "$j" -le "$m" ]; do
        eval "a=\${$j}"
        printf '%s' "$a" | cmp -s - "$rule/arg.$j" || return 1
        j=$((j + 1))
    done
    return 0
}

answer="$state/answers/default"
for rule in "$state"/answers/[0-9]*; do
    [ -d "$rule" ] || continue
    if matches "$rule" "$@"; then
        answer=$rule
        break
    fi
done

[ -d "$answer" ] || exit 0
[ -f "$answer/sleep" ] && pause "$(cat "$answer/sleep")"
[ -f "$answer/stdout" ] && cat "$answer/stdout"
[ -f "$answer/stderr" ] && cat "$answer/stderr" >&2
[ -f "$answer/hold" ] && pause "$(cat "$answer/hold")"
code=$(cat "$answer/exit" 2>/dev/null)
exit "${code:-0}"
