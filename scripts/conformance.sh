#!/usr/bin/env bash
# Runs the independent conformance suites in the vesko runner and in headless Chromium and
# prints, per folder, how many of the subtests Chromium passes pass here too, and how many of the
# pages Chromium passes whole pass whole here (every subtest Chromium passes passes here too).
#   scripts/conformance.sh [options] webgl [FOLDER...]
#                                     the WebGL 1.0 conformance tests: every page of conformance/
#                                     the suite's lists reach for version 1.0, or those under the
#                                     given folders (e.g. conformance/textures/misc)
#   scripts/conformance.sh [options] webgl2     the WebGL 2 conformance tests (conformance2/)
#   scripts/conformance.sh [options] 2d         the web-platform-tests canvas suite, html/canvas:
#                                     the pages of element/ and offscreen/, the worker tests, the
#                                     reftests (page and reference compared by their screenshots);
#                                     each part counted apart as well as per folder
#   scripts/conformance.sh [options] LIST ROOT  any list of pages under a folder of your own
# Options:
#   --jobs N            pages run at once, in each engine (default 3)
#   --rerun-chromium    run Chromium's side again; otherwise its results are kept in
#                       build/conformance/KIND-chromium.json and only pages it has none for run
#   --page-seconds S    the time a page gets in either engine (default 20)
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

jobs=3
rerun_chromium=0
page_seconds=20
while [ $# -gt 0 ]; do
    case "$1" in
    --jobs) jobs=${2:?--jobs needs a number}; shift 2 ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    --rerun-chromium) rerun_chromium=1; shift ;;
    --page-seconds) page_seconds=${2:?--page-seconds needs a number}; shift 2 ;;
    --*) echo "conformance: unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
done

# The suite's lists name pages and further lists, some with version options before the name
# (--min-version, --max-version); prints every page under TOP that the list LISTFILE reaches for
# VERSION, in their order, keeping those under one of the FOLDERs when some are given.
list_pages() {
    python3 - "$@" <<'PY'
import os, sys
root, listfile, top, version = sys.argv[1:5]
folders = sys.argv[5:] or [top]
def parse(v):
    return [int(x) for x in v.split(".")]
def walk(listfile):
    path = os.path.join(root, listfile)
    if not os.path.exists(path):
        return
    folder = os.path.dirname(listfile)
    for line in open(path, encoding="utf-8"):
        words = line.split("#")[0].split("//")[0].split()
        if not words:
            continue
        low, high = "0", "99"
        for i, word in enumerate(words[:-1]):
            if word == "--min-version":
                low = words[i + 1]
            elif word == "--max-version":
                high = words[i + 1]
        if not parse(low) <= parse(version) <= parse(high):
            continue
        name = words[-1]
        if name.endswith(".txt"):
            walk(os.path.join(folder, name))
        elif name.endswith(".html"):
            page = os.path.normpath(os.path.join(folder, name))
            if page.startswith(top + "/") and \
                    any(page.startswith(f.rstrip("/") + "/") or page == f for f in folders):
                print(page)
walk(listfile)
PY
}

kind=${1:-webgl}
[ $# -gt 0 ] && shift
case "$kind" in
webgl)
    fetch_suites
    root=$suites/webgl
    list=$out/webgl.list
    list_pages "$root" 00_test_list.txt conformance 1.0.4 "$@" >"$list"
    ;;
webgl2)
    fetch_suites
    root=$suites/webgl
    list=$out/webgl2.list
    list_pages "$root" conformance2/00_test_list.txt conformance2 2.0.1 "$@" >"$list"
    ;;
2d)
    fetch_suites
    root=$suites/wpt
    list=$out/2d.list
    # The whole canvas suite: the testharness pages of element/ and offscreen/, the .worker.js
    # tests (the same checks in a worker) through the page that runs them, and the reftests.
    python3 scripts/conformance.py list-canvas "$root" >"$list"
    ;;
*)
    list=$kind
    root=${1:?usage: scripts/conformance.sh LIST ROOT}
    kind=custom
    # A root among the suites' folders is fetched, or linked, as for the named suites.
    case "$root" in "$suites"/* | "$suites") fetch_suites ;; esac
    ;;
esac
[ -s "$list" ] || { echo "conformance: no pages to run" >&2; exit 1; }

bash scripts/setup.sh >/dev/null
command -v chromium >/dev/null || apt-get install -y -qq chromium >/dev/null
# The release build, through ccache where it is installed.
launcher=()
command -v ccache >/dev/null &&
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
build=build/release
cmake --preset release "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${VESKO_BUILD_JOBS:-4}" --target vesko >/dev/null

# Chromium gives the same results every run: only pages it has no result for yet are run,
# unless asked again.
chromium_json=$out/$kind-chromium.json
[ "$rerun_chromium" = 1 ] && rm -f "$chromium_json"
python3 scripts/conformance.py run "$root" "$list" "$chromium_json" --engine chromium \
    --jobs "$jobs" --page-seconds "$page_seconds" --missing-only
python3 scripts/conformance.py run "$root" "$list" "$out/$kind-vesko.json" --engine vesko \
    --vesko "$build/vesko" --jobs "$jobs" --page-seconds "$page_seconds"
python3 scripts/conformance.py compare "$out/$kind-vesko.json" "$chromium_json" \
    "$out/$kind-failures.txt" --list "$list"
echo "failures (page, failing subtests, first failure): $out/$kind-failures.txt"
