#!/bin/bash
# Runs a command on a loaded machine: N busy loops beside it, ended with it.
#
#   scripts/under-load.sh other|same N COMMAND...
#
# "other" starts the loops in one session of their own, as another job on the machine would run
# (with the kernel's automatic session groups on, they then compete with the command's process as
# one group); "same" starts them in the caller's session, where each loop competes with each of
# the command's threads. Give the load average time to climb (it follows the load over about a
# minute): `scripts/under-load.sh other 24 sh -c 'sleep 75; build/release/vesko_...bench'`.
# One loaded run at a time: a second call waits for the first to end.
set -u
if [ $# -lt 3 ] || { [ "$1" != other ] && [ "$1" != same ]; } || ! [ "$2" -ge 1 ] 2>/dev/null; then
    echo "usage: $0 other|same N COMMAND..." >&2
    exit 2
fi
mode=$1
loops=$2
shift 2
exec 9>"${TMPDIR:-/tmp}/vesko-under-load.lock"
flock 9
if [ "$mode" = other ]; then
    setsid bash -c "for j in \$(seq $loops); do sh -c 'while :; do :; done' & done; wait" </dev/null >/dev/null 2>&1 9>&- &
    session=$!
    trap 'pkill -s "$session" 2>/dev/null' EXIT
else
    pids=()
    for _ in $(seq "$loops"); do
        sh -c 'while :; do :; done' 9>&- &
        pids+=($!)
    done
    trap 'kill "${pids[@]}" 2>/dev/null' EXIT
fi
"$@"
