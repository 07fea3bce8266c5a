#!/usr/bin/env bash
# Runs the independent conformance suites in the vesko runner and in headless Chromium and
# prints, per folder, how many of the subtests Chromium passes pass here too.
#   scripts/conformance.sh webgl      the WebGL conformance tests' limits and renderbuffers groups
#   scripts/conformance.sh webgl2     the WebGL 2 conformance tests (every page of conformance2/)
#   scripts/conformance.sh 2d         the web-platform-tests pages of html/canvas/element
#   scripts/conformance.sh LIST ROOT  any list of pages under a folder of your own
# The suites come from Debian's firefox-esr source package (only its test folders are unpacked,
# into build/conformance/); nothing of them is kept in the repository. Not part of CI: the
# download is some 700 MB and a full 2D run takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/conformance
mkdir -p "$out"
suites=$out/suites

fetch_suites() {
    [ -d "$suites/webgl" ] && [ -d "$suites/wpt" ] && return
    # Suites unpacked once elsewhere on the machine (VESKO_CONFORMANCE_SUITES: a folder with
    # webgl/ and wpt/) are linked instead of fetched again.
    if [ -n "${VESKO_CONFORMANCE_SUITES:-}" ] && [ -d "$VESKO_CONFORMANCE_SUITES/webgl" ]; then
        mkdir -p "$suites"
        ln -sfn "$VESKO_CONFORMANCE_SUITES/webgl" "$suites/webgl"
        [ -d "$VESKO_CONFORMANCE_SUITES/wpt" ] && ln -sfn "$VESKO_CONFORMANCE_SUITES/wpt" "$suites/wpt"
        return
    fi
    if ! apt-cache showsrc firefox-esr >/dev/null 2>&1 || [ -z "$(apt-cache showsrc firefox-esr 2>/dev/null)" ]; then
        cat >/etc/apt/sources.list.d/vesko-conformance-src.sources <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
        apt-get update -qq
    fi
    local file
    file=$(apt-cache showsrc firefox-esr | awk '/orig\.tar\.xz$/ && $NF !~ /l10n/ {print $NF}' | sort -V | tail -1)
    [ -n "$file" ] || { echo "conformance: no firefox-esr source package found" >&2; exit 1; }
    # The signed source index gives the tarball's SHA-256: nothing unpacked is run unchecked.
    local sum
    sum=$(apt-cache showsrc firefox-esr | awk -v file="$file" \
        '/^Checksums-Sha256:/ {listed = 1; next} /^[^ ]/ {listed = 0} listed && $3 == file {print $1; exit}')
    [ -n "$sum" ] || { echo "conformance: no checksum listed for $file" >&2; exit 1; }
    local tarball=$out/$file
    [ -f "$tarball" ] || curl -fsS -o "$tarball" "http://deb.debian.org/debian/pool/main/f/firefox-esr/$file"
    if ! echo "$sum  $tarball" | sha256sum -c --quiet - >/dev/null; then
        rm -f "$tarball"
        echo "conformance: $file does not match its checksum" >&2
        exit 1
    fi
    local unpack=$out/unpack
    rm -rf "$unpack" && mkdir -p "$unpack"
    tar -C "$unpack" -xJf "$tarball" --wildcards \
        '*/dom/canvas/test/webgl-conf/checkout/*' \
        '*/testing/web-platform/tests/html/canvas/*' '*/testing/web-platform/tests/resources/*' \
        '*/testing/web-platform/tests/images/*' '*/testing/web-platform/tests/fonts/*' \
        '*/testing/web-platform/tests/common/*'
    mkdir -p "$suites"
    mv "$unpack"/*/dom/canvas/test/webgl-conf/checkout "$suites/webgl"
    mv "$unpack"/*/testing/web-platform/tests "$suites/wpt"
    rm -rf "$unpack" "$tarball"
}

kind=${1:-webgl}
case "$kind" in
webgl)
    fetch_suites
    root=$suites/webgl
    list=$out/webgl.list
    for group in limits renderbuffers; do
        grep -v '^#' "$root/conformance/$group/00_test_list.txt" | awk 'NF {print "conformance/'$group'/" $NF}'
    done >"$list"
    ;;
webgl2)
    fetch_suites
    root=$suites/webgl
    list=$out/webgl2.list
    # The suite's lists name pages and further lists, some with version options before the name;
    # every page of conformance2/ they reach, in their order.
    python3 - "$root" conformance2 >"$list" <<'PY'
import os, sys
root, top = sys.argv[1], sys.argv[2]
def walk(folder):
    path = os.path.join(root, folder, "00_test_list.txt")
    if not os.path.exists(path):
        return
    for line in open(path, encoding="utf-8"):
        line = line.split("#")[0].split("//")[0].strip()
        if not line:
            continue
        name = line.split()[-1]
        if name.endswith(".txt"):
            walk(os.path.join(folder, os.path.dirname(name)))
        elif name.endswith(".html"):
            print(os.path.join(folder, name))
walk(top)
PY
    ;;
2d)
    fetch_suites
    root=$suites/wpt
    list=$out/2d.list
    # Pages with testharness results; reference (screenshot) tests are left out.
    find "$root/html/canvas/element" -mindepth 2 -maxdepth 2 -name '*.html' \
        \( -path '*/canvas-context/*' -o -path '*/compositing/*' -o -path '*/conformance-requirements/*' \
        -o -path '*/drawing-images-to-the-canvas/*' -o -path '*/drawing-rectangles-to-the-canvas/*' \
        -o -path '*/fill-and-stroke-styles/*' -o -path '*/line-styles/*' -o -path '*/path-objects/*' \
        -o -path '*/pixel-manipulation/*' -o -path '*/shadows/*' -o -path '*/text/*' \
        -o -path '*/the-canvas-state/*' -o -path '*/transformations/*' \) |
        sort | while read -r page; do
            grep -qiE 'rel="?(mis)?match' "$page" && continue
            grep -q testharness.js "$page" || continue
            echo "${page#"$root"/}"
        done >"$list"
    ;;
*)
    list=$1
    root=${2:?usage: scripts/conformance.sh LIST ROOT}
    kind=custom
    ;;
esac

bash scripts/setup.sh >/dev/null
command -v chromium >/dev/null || apt-get install -y -qq chromium >/dev/null
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target vesko >/dev/null

python3 scripts/conformance.py run "$root" "$list" "$out/$kind-vesko.json" --engine vesko \
    --vesko "$build/vesko" --jobs "$(nproc)"
python3 scripts/conformance.py run "$root" "$list" "$out/$kind-chromium.json" --engine chromium
python3 scripts/conformance.py compare "$out/$kind-vesko.json" "$out/$kind-chromium.json" \
    "$out/$kind-failures.txt"
echo "failures: $out/$kind-failures.txt"
