#!/usr/bin/env bash
# The game engines' pages: the npm builds of pixi.js, Phaser and three.js at pinned versions,
# checked against their registry checksums, laid out with the pages of tests/engines/pages/ in a
# work folder (never in the tree), then run in the runner and in headless Chromium, and their
# screenshots compared.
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

# package@version, the file the pages take from it, and its npm integrity (sha512 of the tarball).
bundles=(
  "pixi.js@7.4.2 dist/pixi.min.js sha512-TifqgHGNofO7UCEbdZJOpUu7dUnpu4YZ0o76kfCqxDa4RS8ITc9zjECCbtalmuNXkVhSEZmBKQvE7qhHMqw/xg=="
  "phaser@3.90.0 dist/phaser.min.js sha512-/cziz/5ZIn02uDkC9RzN8VF9x3Gs3XdFFf9nkiMEQT3p7hQlWuyjy4QWosU802qqno2YSLn2BfqwOKLv/sSVfQ=="
  "three@0.160.0 build/three.min.js sha512-DLU8lc0zNIPkM7rH5/e1Ks1Z8tWCGRq6g8mPowdDJpw1CFBJMU7UoJjC6PefXW7z//SSl0b2+GCw14LB+uDhng=="
  "three@0.160.0 build/three.module.js sha512-DLU8lc0zNIPkM7rH5/e1Ks1Z8tWCGRq6g8mPowdDJpw1CFBJMU7UoJjC6PefXW7z//SSl0b2+GCw14LB+uDhng=="
)
# page -> the bundle file it loads
declare -A pageBundle=(
  [pixi]="pixi.js@7.4.2 dist/pixi.min.js"
  [phaser]="phaser@3.90.0 dist/phaser.min.js"
  [three-umd]="three@0.160.0 build/three.min.js"
  [three-module]="three@0.160.0 build/three.module.js"
)

need() {
  command -v "$1" >/dev/null || { echo "engine-pages: $1 is missing (apt-get install $2)" >&2; exit 2; }
}

fetch() {
  need npm npm
  mkdir -p "$work/npm" "$work/pages"
  for entry in "${bundles[@]}"; do
    read -r spec file integrity <<<"$entry"
    name="${spec%@*}"
    version="${spec##*@}"
    tarball="$work/npm/${name//\//-}-$version.tgz"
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
  for page in "${!pageBundle[@]}"; do
    read -r spec file <<<"${pageBundle[$page]}"
    name="${spec%@*}"
    version="${spec##*@}"
    mkdir -p "$work/pages/$page"
    cp "$root/tests/engines/pages/$page/index.html" "$work/pages/$page/"
    cp "$work/npm/$name-$version/$file" "$work/pages/$page/"
    python3 "$root/scripts/engine_pages.py" sprite "$work/pages/$page/sprite.png"
  done
  echo "engine-pages: pages in $work/pages"
}

compare() {
  need chromium chromium
  [ -x "$vesko" ] || { echo "engine-pages: no runner at $vesko" >&2; exit 2; }
  mkdir -p "$work/shots"
  # Both draw a 500x667 view at scale 2: a headless Chromium window is at least 500 wide, and
  # its view is 87 shorter than its window.
  # Chromium loads the pages from a loopback server of their folder.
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
  for page in pixi phaser three-umd three-module; do
    ours="$work/shots/$page-vesko.png"
    theirs="$work/shots/$page-chromium.png"
    if ! "$vesko" --serve "$work/pages/$page" --screen 500x667@2 --frames 120 --screenshot "$ours" --fail-on-error \
      >"$work/shots/$page-vesko.log" 2>&1; then
      echo "$page: the runner reported an error (see $work/shots/$page-vesko.log)"
      status=1
    fi
    chromium --headless=new --no-sandbox --disable-gpu --use-angle=swiftshader --enable-unsafe-swiftshader \
      --hide-scrollbars --window-size=500,754 --force-device-scale-factor=2 --virtual-time-budget=5000 \
      --screenshot="$theirs" "http://127.0.0.1:$port/$page/index.html" >"$work/shots/$page-chromium.log" 2>&1 || true
    python3 "$root/scripts/engine_pages.py" compare "$page" "$ours" "$theirs" || status=1
  done
  return $status
}

case "$command" in
  fetch) fetch ;;
  compare) fetch && compare ;;
  *) echo "usage: $0 fetch|compare [WORK] [VESKO]" >&2; exit 2 ;;
esac
