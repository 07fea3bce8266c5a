#!/usr/bin/env bash
# What CI runs: installs what the project needs, checks the layout and the format of the files a
# change touches, builds the Debug tree (AddressSanitizer and UndefinedBehaviorSanitizer, warnings
# as errors, the benchmarks built but not run), parses what the change reaches with clang as well
# (scripts/check-clang.py) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/check-format.sh

build=build/debug
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESKO_SANITIZE=ON -DVESKO_BUILD_BENCH=ON \
    -DVESKO_WERROR=ON
python3 scripts/check-includes.py "$build"
cmake --build "$build" -j"$jobs"
VESKO_JOBS=$jobs python3 scripts/check-clang.py "$build"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600
