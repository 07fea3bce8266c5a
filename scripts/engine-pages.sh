#!/usr/bin/env bash
# The game engines' pages: the npm builds of pixi.js (7 and 8), Phaser, three.js, Babylon.js (and
# its GUI), PlayCanvas (1.x and 2.x), Excalibur, Kaplay, LittleJS, p5.js (2D and WEBGL), matter.js
# and Howler.js, and the wasm physics
# engines at pinned versions, checked against their registry checksums, laid out with the pages of
# tests/engines/pages/ in a work folder (never in the tree), then run in the runner and in headless
# Chromium, and their screenshots compared. A page may run more than once with options of its
# query string (variants). The compiled pages of our own C programs (em-*, rebuilt by
# tests/engines/emscripten/build.sh) are laid out as they are kept. A page that prints lines
# starting with "check: " has them compared with Chromium's too, and a page whose folder holds
# events.jsonl gets those events played in both (docs/INPUT.md).
#
#   scripts/engine-pages.sh fetch   [WORK]            fetch, check and lay out the pages
#   scripts/engine-pages.sh compare [WORK] [VESKO]    fetch, then run and compare every page
#
# WORK defaults to build/engines, VESKO to build/debug/vesko. Needs npm and, to compare,
# chromium (Debian packages of the same names).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
command="${1:-compare}"
work="${2:-$root/build/engines}"
vesko="${3:-$root/build/debug/vesko}"

# package@version and its npm integrity (sha512 of the tarball).
packages=(
  "pixi.js@7.4.2 sha512-TifqgHGNofO7UCEbdZJOpUu7dUnpu4YZ0o76kfCqxDa4RS8ITc9zjECCbtalmuNXkVhSEZmBKQvE7qhHMqw/xg=="
  "pixi.js@8.23.0 sha512-RkWSwo+mAR0d7MKnJ20IjKkWGPdFh1C0adBRYYLa+SGdxTfbrr6RnQyZZRwjBaG/bDAIQqgBcTBbiNsN6iKFVQ=="
  "phaser@3.90.0 sha512-/cziz/5ZIn02uDkC9RzN8VF9x3Gs3XdFFf9nkiMEQT3p7hQlWuyjy4QWosU802qqno2YSLn2BfqwOKLv/sSVfQ=="
  "three@0.160.0 sha512-DLU8lc0zNIPkM7rH5/e1Ks1Z8tWCGRq6g8mPowdDJpw1CFBJMU7UoJjC6PefXW7z//SSl0b2+GCw14LB+uDhng=="
  "three@0.187.0 sha512-Qiu7R+Cmh8CstZsY1uJOSWnVlfo7ZtNLV7mF8Jltk3LB3AtDu9cRZlcnRKkAk8Y4z6KKw35z7Y7Urd7jWY8etA=="
  "babylonjs@9.35.0 sha512-RiJFpxzRx3r32kTU5fotyt4VGTCEukDbUPqHyn/7Fuoh3RjeuDeS90YZu/y6gIZmIJp8IAACT07AG93/chynpA=="
  "playcanvas@1.68.2 sha512-YodgrsT3ckkB2cLfQyW85oNK6j5zzEz/Alrl2VRaxTO/1EthzEHZKfb8qAXp1Gxi4fyzeuW3UBQvfdDY69zlZQ=="
  "playcanvas@2.24.3 sha512-ai+kWEg3ERFk4ktSmPe/bN+fBb0PObWp1rZI1dixaDbv1NxP6SkwHKVHn9YoKNBNxCJqYs1DCpAicO+HAQ904A=="
  "excalibur@1.0.1 sha512-/4xxECZbBQs5Eme3QQKjaWVTy8uynXrRl7gK7qvfjsHzLWaVrPmPIlYIFoEvu1N+BQkYHhVm8hDJWwI5wLLBOQ=="
  "kaplay@3001.0.19 sha512-T8GdXGXvgv/vbYVA1lcHzuDNVhp3juOJJE8OZs0vR5MdGNElBvANEeTSnqAAhJpSXtNxpeNy29pqkok3RnXKtg=="
  "littlejsengine@1.20.0 sha512-oLnl3nYCumcGlQoyfmEU9+osfAPyAE4axMRQ6+SGqY0PNnNRU6ssVW3Qtwot8S56cSIRCppLQMQPXfEJLQX9Tw=="
  "howler@2.2.4 sha512-iARIBPgcQrwtEr+tALF+rapJ8qSc+Set2GJQl7xT1MQzWaVkFebdJhR3alVlSiUf5U7nAANKuj3aWpwerocD5w=="
  "box2d-wasm@7.0.0 sha512-6KbPoYDjm259fTh/3dw/HgP0tbqIBtKTNy2shtphWjMYgHOlYpmygHSLl6qOT79ObSiscVdkL8bYuH95bbLSSw=="
  "@dimforge/rapier2d-compat@0.21.0 sha512-cMStLQZbY5D/ajAPjOwTwoYuAJAungTYB45MNFEa5B+LGaMiZfxLwjHsfpxH5B0sDa+gkmcQFJJKiHNKnlpMnA=="
  "@babylonjs/havok@1.3.14 sha512-+j2FDwLtkh5Gb//KizE8Ks3GIB/3vH8Yx9cQsMvZQpsKkH5gn089wIlJ9Yt8dJxbwBmWKGpMTIXxZE7YdOHUnQ=="
  "p5@2.4.0 sha512-6y9X+2pjZjc1ZdLbSmJ2eyqFor3U1Ml+oeecG7069YjZXpeyurpchpnC5JCJOzUlEMypaembDo8PEMjStbuOMg=="
  "matter-js@0.20.0 sha512-iC9fYR7zVT3HppNnsFsp9XOoQdQN2tUyfaKg4CHLH8bN+j6GT4Gw7IH2rP0tflAebrHFw730RR3DkVSZRX8hwA=="
  # The GUI is published with the core it is built for; the newest release of both.
  "babylonjs@9.28.0 sha512-ajOsr6+jtdyZaw9FjkpuA2vEFPHfeniw16qqZcSitfU915/cT6MpOTFtQJUP0oshNVHDEMgfjsJ79NFi/AwDLA=="
  "babylonjs-gui@9.28.0 sha512-goUieNyTKl8hxqJl8cotXfGOIVJPAxm9Nzttb3dDYxuMzR/Jf+l+Qt76qMy201QqneLfdp0VOPsyZyaxG8vJdQ=="
)
# page folder -> the files it loads, each "package@version:path[:name]" (a package's file laid beside
# the page by its own name, or by the name given).
declare -A pageFiles=(
  [pixi]="pixi.js@7.4.2:dist/pixi.min.js"
  [pixi8]="pixi.js@8.23.0:dist/pixi.min.js"
  [phaser]="phaser@3.90.0:dist/phaser.min.js"
  [three-umd]="three@0.160.0:build/three.min.js"
  [three-module]="three@0.160.0:build/three.module.js"
  [three-current]="three@0.187.0:build/three.module.js three@0.187.0:build/three.core.js"
  [babylon]="babylonjs@9.35.0:babylon.js"
  [playcanvas]="playcanvas@1.68.2:build/playcanvas.min.js:playcanvas-1.min.js playcanvas@2.24.3:build/playcanvas.min.js:playcanvas-2.min.js"
  [excalibur]="excalibur@1.0.1:build/esm/excalibur.min.js"
  [kaplay]="kaplay@3001.0.19:dist/kaplay.js"
  [littlejs]="littlejsengine@1.20.0:dist/littlejs.js"
  [phaser-sound]="phaser@3.90.0:dist/phaser.min.js"
  [howler]="howler@2.2.4:dist/howler.min.js"
  [box2d]="box2d-wasm@7.0.0:dist/umd/entry.js box2d-wasm@7.0.0:dist/umd/Box2D.js box2d-wasm@7.0.0:dist/umd/Box2D.wasm box2d-wasm@7.0.0:dist/umd/Box2D.simd.js box2d-wasm@7.0.0:dist/umd/Box2D.simd.wasm"
  [rapier]="@dimforge/rapier2d-compat@0.21.0:dist/rapier.mjs"
  [havok]="babylonjs@9.35.0:babylon.js @babylonjs/havok@1.3.14:lib/umd/HavokPhysics_umd.js @babylonjs/havok@1.3.14:lib/umd/HavokPhysics.wasm"
  [p5]="p5@2.4.0:lib/p5.min.js"
  [p5-webgl]="p5@2.4.0:lib/p5.min.js"
  [matter]="matter-js@0.20.0:build/matter.min.js"
  [babylon-gui]="babylonjs@9.28.0:babylon.js babylonjs-gui@9.28.0:babylon.gui.min.js"
  [em-gles2]=""
  [em-gles3]=""
  [em-openal]=""
  [em-persist]=""
  [em-input]=""
  [em-random]=""
)
# Runs of one page with an option of its query string, by the name their results carry; every
# other name is its page folder run as it is.
declare -A variants=(
  [pixi8-webgl]="pixi8?preference=webgl"
  [babylon-webgl1]="babylon?engine=webgl1"
  [playcanvas1]="playcanvas?version=1"
  [playcanvas2]="playcanvas?version=2"
)
# The runs in the order they are compared; PAGES (names separated by spaces) picks some.
allPages="pixi phaser three-umd three-module pixi8 pixi8-webgl three-current babylon babylon-webgl1 playcanvas1 playcanvas2 excalibur kaplay littlejs phaser-sound howler box2d rapier havok p5 p5-webgl matter babylon-gui em-gles2 em-gles3 em-openal em-persist em-input em-random"
pages="${PAGES:-$allPages}"

need() {
  command -v "$1" >/dev/null || { echo "engine-pages: $1 is missing (apt-get install $2)" >&2; exit 2; }
}

fetch() {
  need npm npm
  mkdir -p "$work/npm" "$work/pages"
  for entry in "${packages[@]}"; do
    read -r spec integrity <<<"$entry"
    name="${spec%@*}"
    version="${spec##*@}"
    # npm names a scoped package's tarball without its "@" and with "-" for the "/".
    flat="${name#@}"
    tarball="$work/npm/${flat//\//-}-$version.tgz"
    if [ ! -f "$tarball" ]; then
      (cd "$work/npm" && npm pack --silent "$spec" >/dev/null)
    fi
    # The tarball must be the one the pinned checksum names; a changed one is removed.
    actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
    if [ "$actual" != "$integrity" ]; then
      echo "engine-pages: $spec does not match its checksum ($actual)" >&2
      rm -f "$tarball"
      exit 1
    fi
    unpacked="$work/npm/$name-$version"
    if [ ! -d "$unpacked" ]; then
      mkdir -p "$unpacked"
      tar xzf "$tarball" -C "$unpacked" --strip-components=1
    fi
  done
  for page in "${!pageFiles[@]}"; do
    # A folder of an earlier layout keeps no file the page no longer loads.
    rm -rf "$work/pages/$page"
    mkdir -p "$work/pages/$page"
    # Every file of the page's folder: its index.html, and a compiled page's outputs.
    cp -p "$root/tests/engines/pages/$page/"* "$work/pages/$page/"
    for entry in ${pageFiles[$page]}; do
      IFS=: read -r spec file as <<<"$entry"
      name="${spec%@*}"
      version="${spec##*@}"
      cp "$work/npm/$name-$version/$file" "$work/pages/$page/${as:-$(basename "$file")}"
    done
    python3 "$root/scripts/engine_pages.py" sprite "$work/pages/$page/sprite.png"
    python3 "$root/scripts/engine_pages.py" tone "$work/pages/$page/tone.wav"
  done
  echo "engine-pages: pages in $work/pages"
}

compare() {
  need chromium chromium
  [ -x "$vesko" ] || { echo "engine-pages: no runner at $vesko" >&2; exit 2; }
  mkdir -p "$work/shots"
  # A sanitized runner leaves Mesa's allocations at exit to the tests' leak rules.
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
  # Both draw the runtime's default screen, a 375x667 view at scale 2 (Chromium's set through its
  # DevTools protocol, since a headless window is at least 500 wide).
  # The runner and Chromium load the pages from a loopback server of their folder.
  python3 -m http.server --bind 127.0.0.1 0 --directory "$work/pages" >"$work/server.log" 2>&1 &
  server=$!
  trap 'kill "$server" 2>/dev/null || true' EXIT
  port=""
  for _ in $(seq 100); do
    port="$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)"
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "engine-pages: the page server did not start" >&2; exit 1; }
  status=0
  for page in $pages; do
    run="${variants[$page]:-$page}"
    folder="${run%%\?*}"
    query="${run#"$folder"}"
    [ -f "$work/pages/$folder/index.html" ] || { echo "engine-pages: no page $folder" >&2; exit 2; }
    url="http://127.0.0.1:$port/$folder/index.html$query"
    ours="$work/shots/$page-vesko.png"
    theirs="$work/shots/$page-chromium.png"
    events=()
    [ -f "$work/pages/$folder/events.jsonl" ] && events=("$work/pages/$folder/events.jsonl")
    # Both load the page from the same server, with its query.
    if ! "$vesko" --url "$url" --screen 375x667@2 --frames 120 --screenshot "$ours" --fail-on-error \
      ${events[@]:+--input "${events[0]}"} >"$work/shots/$page-vesko.log" 2>&1; then
      echo "$page: the runner reported an error (see $work/shots/$page-vesko.log)"
      status=1
    fi
    # Chromium's side is the same every run: its screenshot is kept until its page changes
    # (CHROMIUM_AGAIN=1 takes it again).
    if [ -n "${CHROMIUM_AGAIN:-}" ] || [ ! -s "$theirs" ] || [ "$work/pages/$folder/index.html" -nt "$theirs" ]; then
      if ! python3 "$root/scripts/engine_pages.py" shoot "$url" "$theirs" 120 ${events[@]:+"${events[0]}"} \
        >"$work/shots/$page-chromium.log" 2>&1; then
        echo "$page: Chromium reported an error (see $work/shots/$page-chromium.log)"
        status=1
      fi
    elif grep -q '^chromium: ' "$work/shots/$page-chromium.log" 2>/dev/null; then
      echo "$page: Chromium reported an error when its screenshot was taken (see $work/shots/$page-chromium.log)"
      status=1
    fi
    # Each verdict is kept for scripts/compat-table.py too.
    verdict=$(python3 "$root/scripts/engine_pages.py" compare "$page" "$ours" "$theirs") || status=1
    echo "$verdict"
    echo "$verdict" >> "$work/results.txt"
    if [ -f "${theirs%.png}.lines" ]; then
      python3 "$root/scripts/engine_pages.py" lines "$page" "$work/shots/$page-vesko.log" "${theirs%.png}.lines" \
        || status=1
    fi
  done
  return $status
}

case "$command" in
  fetch) fetch ;;
  compare) fetch && compare ;;
  *) echo "usage: $0 fetch|compare [WORK] [VESKO]" >&2; exit 2 ;;
esac
