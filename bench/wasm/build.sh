#!/usr/bin/env bash
# Rebuilds the wasm bench's page program (kernels.js, kernels.wasm) from kernels.c and main.c with
# Debian's emscripten at -O2, emscripten's default loader; the outputs are kept in the tree.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
command -v emcc >/dev/null || { echo "build.sh: emcc is missing (apt-get install emscripten)" >&2; exit 2; }
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
cd "$here"
emcc -O2 -Wall -Werror -I"$root" kernels.c main.c -o kernels.js -sALLOW_MEMORY_GROWTH=1
