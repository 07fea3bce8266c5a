#!/usr/bin/env bash
# What CI runs: installs what the project needs, checks the layout and the format of every C++
# file, builds the Debug tree (AddressSanitizer and UndefinedBehaviorSanitizer, warnings as
# errors, the benchmarks built but not run), checks that the runtime calls GL through its one
# table only, parses what the change reaches with clang as well (scripts/check-clang.py) and
# runs every test.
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
# The runtime reaches GL through its one table only (read from the built objects).
python3 scripts/check-gl-calls.py "$build"
VESKO_JOBS=$jobs python3 scripts/check-clang.py "$build"
# A test that fails is run once more before the run fails: on a loaded machine LeakSanitizer's
# tracer crashed at tests' exits ("Tracer caught signal 11") after the tests had passed. The test
# environment now avoids the cause found (see VESKO_TEST_ENV in cmake/Vesko.cmake); the second run
# stays for what else a busy machine may bring. A test that fails twice fails the run; those that
# passed only on their second run are listed at the end, so that unsteady tests stay in sight.
log="$build/ctest-output.txt"
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600 --repeat until-pass:2 2>&1 | tee "$log" \
    || status=$?
python3 scripts/second-runs.py "$log" || true
exit "$status"
