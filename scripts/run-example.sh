#!/usr/bin/env bash
# Builds the vesko runner (release) and runs an example game headless: the runner serves the
# example folder on a loopback port, loads its index.html, prints the runtime's reports and
# writes the last presented frame as a PNG file.
#   scripts/run-example.sh [example-folder] [screenshot.png] [runner options...]
#   scripts/run-example.sh --window [runner options...]      (plays examples/hello in a window)
#
# Relative paths name files in the folder it is run from; one not found there (an example of the
# repository, a build/ folder) names the repository's, so the examples run from any folder.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
root=$PWD

# A file or folder to read: the caller's when it is there, else the repository's.
input_path() {
    case $1 in
    /*) printf '%s' "$1" ;;
    *) if [ -e "$here/$1" ]; then printf '%s' "$here/$1"; else printf '%s' "$root/$1"; fi ;;
    esac
}
# A file to write: in the caller's folder when its folder is there, else in the repository's
# (made when missing).
output_path() {
    case $1 in
    /*) printf '%s' "$1" ;;
    *) if [ -d "$here/$(dirname "$1")" ]; then
           printf '%s' "$here/$1"
       else
           mkdir -p "$root/$(dirname "$1")"
           printf '%s' "$root/$1"
       fi ;;
    esac
}

bash scripts/setup.sh

example=examples/hello
screenshot=build/hello.png
# The folder and the screenshot come first when given; anything after them goes to the runner
# (such as --option nativeGLBatch=YES or --window).
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then example=$1; shift; fi
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then screenshot=$1; shift; fi
example=$(input_path "$example")
screenshot=$(output_path "$screenshot")
options=()
while [ $# -gt 0 ]; do
    case $1 in
    --input) options+=("$1" "$(input_path "${2:?--input needs a file}")"); shift 2 ;;
    --report | --audio-out) options+=("$1" "$(output_path "${2:?$1 needs a file}")"); shift 2 ;;
    *) options+=("$1"); shift ;;
    esac
done
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESKO_BUILD_TESTS=OFF -DVESKO_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target vesko
"$build/vesko" --version
echo "example: $example, screenshot: $screenshot"
# The runner keeps its downloads and settings in a home of its own under the build folder.
export VESKO_HOME=${VESKO_HOME:-$PWD/build/vesko-home}
"$build/vesko" --serve "$example" --screenshot "$screenshot" ${options[@]+"${options[@]}"}
