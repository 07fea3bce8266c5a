#!/usr/bin/env bash
# Builds the vesko runner (release) and runs an example game headless.
#   scripts/run-example.sh [example-folder] [screenshot.png]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

example=${1:-examples/hello}
screenshot=${2:-build/hello.png}
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESKO_BUILD_TESTS=OFF -DVESKO_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target vesko
"$build/vesko" --version
echo "example: $example, screenshot: $screenshot"
