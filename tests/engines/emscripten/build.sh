#!/usr/bin/env bash
# Rebuilds the compiled pages of tests/engines/pages/em-*/ from the C sources of this folder with
# Debian's emscripten (emcc works offline with the system's node modules), each laid out beside
# its index.html. The outputs are kept in the tree, so nothing else needs emcc.
#
#   tests/engines/emscripten/build.sh [OUT]    OUT defaults to tests/engines/pages
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../pages}"
command -v emcc >/dev/null || { echo "build.sh: emcc is missing (apt-get install emscripten)" >&2; exit 2; }
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

# name, compiler, source, extra flags; every page with emscripten's default loader and
# asynchronous compilation, at -O2 as a game's release build.
build() {
    local name="$1" compiler="$2" source="$3"
    shift 3
    mkdir -p "$out/em-$name"
    (cd "$here" && "$compiler" -O2 -Wall -Werror "$source" -o "$out/em-$name/$name.js" "$@")
    if [ ! -f "$here/$name.html" ]; then
        sed -e "s/TITLE/$name/" -e "s/SCRIPT/$name.js/" "$here/shell.html" >"$out/em-$name/index.html"
    else
        cp "$here/$name.html" "$out/em-$name/index.html"
    fi
}

build gles2 emcc gles2.c
build gles3 emcc gles3.c -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
build openal emcc openal.c -lopenal
build persist emcc persist.c --preload-file assets@/assets -lidbfs.js
cp "$here/persist-run.html" "$out/em-persist/run.html"
build input emcc input.c
cp "$here/input.jsonl" "$out/em-input/events.jsonl"
build random em++ random.cpp
echo "build.sh: pages in $out"
