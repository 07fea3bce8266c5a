#!/bin/sh
# Rebuilds threads.js, threads.wasm and threads.worker.js from threads.c with Debian's emscripten
# (by hand, not in CI: the built files are kept beside the source). The compiler's settings go
# under the build folder; its libraries come from the package, read only.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
work="$root/build/emscripten"
mkdir -p "$work"
if [ ! -f "$work/config" ]; then
    cp /usr/share/emscripten/.emscripten "$work/config" 2>/dev/null || emcc --generate-config "$work/config" 2>/dev/null || true
fi
export EM_CONFIG="$work/config" NODE_PATH=/usr/share/nodejs
cd "$here"
# The page's thread waits for its threads (a condition variable): they are made before main runs.
emcc -O2 -pthread -sPTHREAD_POOL_SIZE=4 -sINITIAL_MEMORY=16MB \
    -sENVIRONMENT=web,worker -sMINIFY_HTML=0 threads.c -o threads.js
