#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes them.
#   scripts/fuzz.sh                 every target, 60 seconds each, one after the other
#   scripts/fuzz.sh json 600        one target for ten minutes
# The committed seed corpus of a target is copied into build/fuzz/corpus/<name>, which the
# fuzzer grows; findings land in build/fuzz/findings/<name>/. Keep a finding as a regression
# input by copying it into tests/fuzz/<name>/regressions/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(html json url text zip image cache_header preload_scanner vg_paths ui_image sdk_text gift_rows keychain_file text_layout
         nr_stream text_input input_events audio_file video_file fs_unzip formats glbatch gift_replies fs_paths cache_path
         game_files font_file settings_files pavilion_replies sqlite_names ws_url response_head binding_values ws_frames game_json
         sdk_replies app_bridge indexeddb_ops media_events)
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
