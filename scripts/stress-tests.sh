#!/usr/bin/env bash
# Runs test programs many times at once, to find tests that depend on timing: on a loaded
# machine a test that waits a fixed while, or checks before what it waits for has happened,
# fails in some of the runs. Every failing test is listed with the runs it failed in; the exit
# status is 1 when any run failed.
#   scripts/stress-tests.sh [-n RUNS] [-f GTEST_FILTER] PROGRAM...
# For example, the SDK and store screens' tests, 24 runs of each program at once:
#   scripts/stress-tests.sh -n 24 build/debug/vesko_sdk_tests build/debug/vesko_giftstore_tests \
#       build/debug/vesko_pavilion_tests build/debug/vesko_app_tests
set -uo pipefail

runs=24
filter='*'
while getopts "n:f:" option; do
    case $option in
    n) runs=$OPTARG ;;
    f) filter=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ]; then
    echo "usage: $0 [-n RUNS] [-f GTEST_FILTER] PROGRAM..." >&2
    exit 2
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0
for program in "$@"; do
    name=$(basename "$program")
    for run in $(seq "$runs"); do
        "$program" --gtest_filter="$filter" --gtest_brief=1 > "$logs/$name.$run.log" 2>&1 &
    done
    wait
    failed=$(grep -h '^\[  FAILED  \] [A-Za-z0-9_/]*\.[A-Za-z0-9_/]* (' "$logs/$name".*.log \
        | sed 's/^\[  FAILED  \] \([^ ]*\) .*/\1/' | sort | uniq -c)
    crashed=$(grep -L '^\[==========\]' "$logs/$name".*.log | wc -l)
    if [ -n "$failed" ] || [ "$crashed" -ne 0 ]; then
        status=1
        echo "$name: failures in $runs runs at once:"
        [ -n "$failed" ] && echo "$failed"
        [ "$crashed" -ne 0 ] && echo "  $crashed run(s) ended without a summary (crash or hang)"
        for log in $(grep -l -e '^\[  FAILED  \]' "$logs/$name".*.log) $(grep -L '^\[==========\]' "$logs/$name".*.log); do
            echo "--- $log"
            grep -B2 -A12 -e 'Failure' -e 'ERROR: AddressSanitizer' "$log" | head -60
        done
    else
        echo "$name: $runs runs at once, all passed"
    fi
done
exit $status
