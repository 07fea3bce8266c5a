#!/usr/bin/env bash
# The colour-bar clips of VideoColoursPage and the colours headless Chromium reads back from them.
# Twelve bars of 16 x 16 pixels (75 % bars, black, white, grey and two mixed colours) written by
# ffmpeg in each matrix (BT.601, BT.709, BT.2020) and range (limited, full), marked as such, as
# lossless VP9 in WebM, so that every decoder sees the same samples; then index.html run in
# headless Chromium from a loopback server, its answer kept as chromium.json. Needs Debian's
# ffmpeg and chromium. By hand, not in CI.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"; [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true' EXIT
python3 - "$work/bars.ppm" <<'PY'
import sys
bars = [(191, 191, 191), (191, 191, 0), (0, 191, 191), (0, 191, 0), (191, 0, 191), (191, 0, 0),
        (0, 0, 191), (16, 16, 16), (200, 120, 60), (40, 90, 160), (128, 128, 128), (240, 240, 240)]
with open(sys.argv[1], "wb") as f:
    f.write(b"P6 %d 16 255\n" % (16 * len(bars)))
    for _ in range(16):
        for colour in bars:
            f.write(bytes(colour) * 16)
PY
for matrix in bt601 bt709 bt2020; do
  case $matrix in
    bt601) space=smpte170m primaries=smpte170m transfer=smpte170m ;;
    bt709) space=bt709 primaries=bt709 transfer=bt709 ;;
    bt2020) space=bt2020nc primaries=bt2020 transfer=bt2020-10 ;;
  esac
  for range in limited full; do
    tag=$([ $range = full ] && echo pc || echo tv)
    ffmpeg -v error -y -loop 1 -i "$work/bars.ppm" -t 0.3 -r 10 \
      -vf "scale=out_color_matrix=$matrix:out_range=$range,format=yuv420p" \
      -c:v libvpx-vp9 -lossless 1 -colorspace $space -color_primaries $primaries -color_trc $transfer \
      -color_range $tag "$here/$matrix-$range.webm"
  done
done
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 "$port" --directory "$here" >/dev/null 2>&1 &
server=$!
sleep 1
chromium --headless=new --no-sandbox --virtual-time-budget=20000 --dump-dom "http://127.0.0.1:$port/index.html" 2>/dev/null \
  | sed -n 's/.*<pre id="out">\(.*\)<\/pre>.*/\1/p' > "$here/chromium.json"
[ -s "$here/chromium.json" ] || { echo "make.sh: Chromium gave no colours" >&2; exit 1; }
