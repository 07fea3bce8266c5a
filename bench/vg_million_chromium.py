#!/usr/bin/env python3
"""The million-segment path against headless Chromium, operation by operation.

  bench/vg_million_chromium.py [--bench build/release/vesko_vg_bench] [--runs 3] [--segments N]
                               [--factor 3] [--timeout 300] [--cpu] [--no-bench]
                               [--vesko build/release/vesko] [--compare stroke|fill|stroke,fill]

Runs the same page in headless Chromium that vesko_vg_bench's BM_MillionSegmentPath draws: an
800 x 600 canvas, one path from the centre through a million points of the canvas from the same
generator and seed, stroked one pixel wide in rgba(0, 0, 255, 8/255) and then filled (non-zero)
in rgba(255, 0, 0, 128/255). The page times stroke() and fill() apart, each followed by a
getImageData of one pixel, which makes Chromium raster what it had deferred; each operation is
timed in browsers of its own, on a fresh canvas (--cpu asks for one read often, which Chromium
rasters on the CPU). The median of the runs is set beside the bench's own stroke and fill
times, printed with the ratio and "met" when ours is within FACTOR of Chromium's for the same
operation. A run over TIMEOUT is stopped and counts as TIMEOUT: Chromium's fill of a million
random segments does not end within minutes.

With --compare, a page drawing the operations named is also drawn by the runner (--vesko) and
by Chromium into screenshots, and the mean difference per channel between the two is printed
(a pure-python PNG reader); --only-compare leaves out the times. --keep DIR keeps the page and
the screenshots.
The machine's load average is printed with every number: loaded machines time poorly.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from engine_pages import read_png  # noqa: E402

PAGE = """<!DOCTYPE html>
<html><head><style>html, body { margin: 0; background: #fff; overflow: hidden; }</style></head>
<body><script>
const segments = %(segments)d;
const canvas = document.createElement('canvas');
document.body.appendChild(canvas);
canvas.width = 800;
canvas.height = 600;
canvas.style.display = 'block';
// #cpu asks for a canvas read often, which Chromium keeps in memory and rasters on the CPU.
const ctx = canvas.getContext('2d', { willReadFrequently: location.hash.includes('cpu') });
const ops = location.hash.includes('stroke') || location.hash.includes('fill') ? location.hash : '%(ops)s';
let seed = 1;
function next(range) {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    return Math.fround(Math.fround((seed >>> 8) / 16777216) * range);
}
ctx.lineWidth = %(width)s;
ctx.beginPath();
ctx.moveTo(400, 300);
for (let i = 0; i < segments; ++i) {
    const x = next(800);
    ctx.lineTo(x, next(600));
}
function timed(draw) {
    const start = performance.now();
    draw();
    ctx.getImageData(0, 0, 1, 1);
    return (performance.now() - start) / 1000;
}
ctx.strokeStyle = 'rgba(0, 0, 255, ' + 8 / 255 + ')';
const stroke = ops.includes('stroke') ? timed(() => ctx.stroke()) : -1;
ctx.fillStyle = 'rgba(255, 0, 0, ' + 128 / 255 + ')';
const fill = ops.includes('fill') ? timed(() => ctx.fill()) : -1;
const out = document.createElement('pre');
out.id = 'times';
out.style.display = 'none';
out.textContent = 'stroke=' + stroke + ' fill=' + fill;
document.body.appendChild(out);
console.log(out.textContent);
</script></body></html>
"""


def load():
    return os.getloadavg()[0]


def chromium_time(page, operation, runs, timeout, cpu):
    """The median of `runs` fresh browsers' times for one operation; (timeout, True) when one
    does not finish within `timeout` seconds (Chromium's fill of a million random segments)."""
    times = []
    for _ in range(runs):
        url = "file://" + page + "#" + operation + (",cpu" if cpu else "")
        try:
            dom = subprocess.run(["chromium", "--headless=new", "--no-sandbox", "--no-first-run", "--dump-dom",
                                  "--window-size=800,600", url],
                                 capture_output=True, text=True, timeout=timeout).stdout
        except subprocess.TimeoutExpired:
            return timeout, True
        found = re.search(operation + r"=([0-9.e-]+)", dom)
        if not found:
            sys.exit("Chromium gave no time for the " + operation + ":\n" + dom[-2000:])
        times.append(float(found.group(1)))
    return statistics.median(times), False


def bench_times(binary, runs):
    strokes, fills = [], []
    for _ in range(runs):
        out = subprocess.run([binary, "--benchmark_filter=BM_MillionSegmentPath/0"], capture_output=True, text=True,
                             timeout=1200).stdout
        found = re.search(r"stroke ([0-9.]+) s, fill ([0-9.]+) s", out)
        if not found:
            sys.exit("the bench gave no times:\n" + out[-2000:])
        strokes.append(float(found.group(1)))
        fills.append(float(found.group(2)))
    return statistics.median(strokes), statistics.median(fills)


def mean_difference(ours, theirs):
    """The mean difference per colour channel of two screenshots, each laid over white (the
    runner's keeps the page's transparency), and the two's mean colours."""
    w0, h0, a = read_png(ours)
    w1, h1, b = read_png(theirs)
    width, height = min(w0, w1), min(h0, h1)
    total = 0
    sums = [0, 0, 0], [0, 0, 0]
    for y in range(height):
        ra, rb = a[y], b[y]
        for x in range(width):
            i = x * 4
            for channel in range(3):
                ca = (ra[i + channel] * ra[i + 3] + 255 * (255 - ra[i + 3])) / 255
                cb = (rb[i + channel] * rb[i + 3] + 255 * (255 - rb[i + 3])) / 255
                total += abs(ca - cb)
                sums[0][channel] += ca
                sums[1][channel] += cb
    count = width * height
    return total / (count * 3), [s / count for s in sums[0]], [s / count for s in sums[1]]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default=os.path.join(here, "..", "build", "release", "vesko_vg_bench"))
    parser.add_argument("--vesko", default=os.path.join(here, "..", "build", "release", "vesko"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--segments", type=int, default=1000000)
    parser.add_argument("--factor", type=float, default=3.0)
    parser.add_argument("--compare", metavar="OPS", help="'stroke', 'fill' or 'stroke,fill': screenshots of the page"
                        " drawing these, compared")
    parser.add_argument("--no-bench", action="store_true", help="Chromium's side only")
    parser.add_argument("--only-compare", action="store_true")
    parser.add_argument("--line-width", type=float, default=1.0, help="the stroke's width (the bench's is 1)")
    parser.add_argument("--keep", metavar="DIR", help="where the page and screenshots are kept")
    parser.add_argument("--timeout", type=float, default=300, help="seconds a Chromium run may take")
    parser.add_argument("--cpu", action="store_true", help="ask Chromium for a canvas rastered on the CPU")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        folder = args.keep or scratch
        os.makedirs(folder, exist_ok=True)
        page = os.path.join(folder, "index.html")
        with open(page, "w") as f:
            f.write(PAGE % {"segments": args.segments, "ops": "stroke,fill", "width": args.line_width})
        if not args.only_compare:
            chromium = {}
            for operation in ("stroke", "fill"):
                seconds, unfinished = chromium_time(page, operation, args.runs, args.timeout, args.cpu)
                chromium[operation] = (seconds, unfinished)
                print("headless Chromium %s: %s%.3f s (%s, %s canvas, load %.1f)"
                      % (operation, "over " if unfinished else "", seconds,
                         "stopped" if unfinished else "median of %d" % args.runs, "CPU" if args.cpu else "its own",
                         load()))
            if not args.no_bench:
                ours = dict(zip(("stroke", "fill"), bench_times(args.bench, args.runs)))
                print("vesko_vg_bench:    stroke %.3f s, fill %.3f s (median of %d, load %.1f)"
                      % (ours["stroke"], ours["fill"], args.runs, load()))
                for name in ("stroke", "fill"):
                    theirs, unfinished = chromium[name]
                    ratio = ours[name] / theirs
                    print("  %-6s %s%.2fx Chromium's time (goal: within %.0fx)    %s"
                          % (name, "under " if unfinished else "", ratio, args.factor,
                             "met" if ratio <= args.factor else "NOT MET"))
        if args.compare:
            # A page of its own, drawing what --compare names without a fragment (which the
            # runner's served folder does not take).
            with open(page, "w") as f:
                f.write(PAGE % {"segments": args.segments, "ops": args.compare, "width": args.line_width})
            theirs = os.path.join(folder, "chromium.png")
            ours = os.path.join(folder, "vesko.png")
            subprocess.run(["chromium", "--headless=new", "--no-sandbox", "--no-first-run", "--hide-scrollbars",
                            "--window-size=800,600", "--screenshot=" + theirs, "file://" + page],
                           capture_output=True, timeout=600, check=True)
            subprocess.run([args.vesko, "--serve", folder, "--frames", "5", "--screen", "800x600@1",
                            "--screenshot", ours], capture_output=True, timeout=1200, check=True)
            diff, mine, other = mean_difference(ours, theirs)
            print("screenshots: mean difference %.2f per channel (of 255, over white); mean RGB ours %s, Chromium's %s"
                  % (diff, ["%.1f" % v for v in mine], ["%.1f" % v for v in other]))


if __name__ == "__main__":
    main()
