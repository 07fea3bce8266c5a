#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes them.
#   scripts/fuzz.sh                 every target, 60 seconds each, one after the other
#   scripts/fuzz.sh json 600        one target for ten minutes
# The committed seed corpus of a target is copied into build/fuzz/corpus/<name>, which the
# fuzzer grows; findings land in build/fuzz/findings/<name>/. Keep a finding as a regression
# input by copying it into tests/fuzz/<name>/regressions/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every folder of tests/fuzz/ is one target, so a new target is fuzzed without a list to keep.
targets=()
for dir in tests/fuzz/*/; do
  targets+=("$(basename "$dir")")
done
if [[ $# -ge 1 && -n "$1" ]]; then
  targets=("$1")
fi
seconds=${2:-60}
build=build/fuzz
jobs=${VESKO_JOBS:-4}

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is needed for libFuzzer" >&2
  exit 1
fi

# VESKO_FUZZ_SKIP_BUILD=1 runs what is built (several fuzzers at once must not build at once).
if [[ -z "${VESKO_FUZZ_SKIP_BUILD:-}" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVESKO_FUZZ=ON -DVESKO_SANITIZE=ON -DVESKO_BUILD_TESTS=OFF -DVESKO_BUILD_BENCH=OFF >/dev/null
  # Every target, the runner included, so that all the code is compiled with clang too.
  cmake --build "$build" -j"$jobs"
fi

# The leak rules of the test runs: the third-party libraries (Mesa, say) keep a few allocations
# until exit, which the leak check at the end of a run would otherwise report as a fault.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}"

status=0
for name in "${targets[@]}"; do
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  mkdir -p "$corpus" "$findings"
  cp -n tests/fuzz/"$name"/corpus/* "$corpus"/ 2>/dev/null || true
  # A target without findings has no regressions/ folder (git keeps no empty folder).
  inputs=("$corpus")
  [[ -d tests/fuzz/$name/regressions ]] && inputs+=(tests/fuzz/"$name"/regressions)
  echo "== fuzzing $name for ${seconds}s"
  if ! "$build/vesko_fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
      -print_final_stats=1 -close_fd_mask=3 -artifact_prefix="$findings/" "${inputs[@]}"; then
    echo "fuzz.sh: $name found a fault; the input is in $findings" >&2
    status=1
  fi
done
exit $status
