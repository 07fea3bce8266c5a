#!/usr/bin/env bash
# Builds the vesko runner (release) and runs an example game headless: the runner serves the
# example folder on a loopback port, loads its index.html, prints the runtime's reports and
# writes the last presented frame as a PNG file.
#   scripts/run-example.sh [example-folder] [screenshot.png] [runner options...]
#   scripts/run-example.sh --window [runner options...]      (plays examples/hello in a window)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

example=examples/hello
screenshot=build/hello.png
# The folder and the screenshot come first when given; anything after them goes to the runner
# (such as --option nativeGLBatch=YES or --window).
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then example=$1; shift; fi
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then screenshot=$1; shift; fi
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESKO_BUILD_TESTS=OFF -DVESKO_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target vesko
"$build/vesko" --version
echo "example: $example, screenshot: $screenshot"
# The runner keeps its downloads and settings in a home of its own under the build folder.
export VESKO_HOME=${VESKO_HOME:-$PWD/build/vesko-home}
"$build/vesko" --serve "$example" --screenshot "$screenshot" "$@"
