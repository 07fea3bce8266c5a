#!/usr/bin/env python3
"""Where headless Chromium shows a box centred the way game engines centre their canvas.

  centred_canvas.py

Opens a page per case in headless Chromium: a view of the case's size and device pixel ratio on a
black page, and a red canvas (and then a red div) of the case's CSS size placed with position
absolute, left and top 50% and transform translate(-50%, -50%). Prints, per case, the box
getBoundingClientRect gives and the first and last device pixel column and row that show red
(with that pixel's red value: 255 covered, less where only part of it is), across the middle of
the view. CanvasOnScreenTest keeps these edges as its expected values.
"""
import base64
import json
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_pages import read_png  # noqa: E402
from record_input_events import Browser  # noqa: E402

PAGE = """<!DOCTYPE html><html><head><style>html, body { margin: 0; overflow: hidden; background: #000; }</style>
</head><body><script>
var box = document.createElement('%s');
document.body.appendChild(box);
box.style.cssText = 'position:absolute;top:50%%;left:50%%;transform:translate(-50%%,-50%%)';
box.style.width = '%dpx';
box.style.height = '%dpx';
if (box.getContext) {
    box.width = Math.floor(%d * devicePixelRatio);
    box.height = Math.floor(%d * devicePixelRatio);
    var context = box.getContext('2d');
    context.fillStyle = '#f00';
    context.fillRect(0, 0, box.width, box.height);
} else {
    box.style.background = '#f00';
}
</script></body></html>"""

# (view width, view height, device pixel ratio, box width, box height)
CASES = [(w, h, ratio, bw, bh)
         for ratio in (1, 2)
         for (w, h) in ((375, 667), (376, 668))
         for (bw, bh) in ((w, h), (100, 50), (101, 51))]


def red_edges(line):
    red = [i for i, value in enumerate(line) if value > 0]
    return (red[0], line[red[0]], red[-1], line[red[-1]]) if red else None


def main():
    browser = Browser(("--disable-gpu", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--hide-scrollbars"))
    shot_path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "centred-canvas-shot.png")
    try:
        for kind in ("canvas", "div"):
            for (width, height, ratio, box_width, box_height) in CASES:
                target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
                session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
                browser.send("Page.enable", session=session)
                browser.send("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False}, session)
                page = PAGE % (kind, box_width, box_height, box_width, box_height)
                browser.send("Page.navigate", {"url": "data:text/html," + urllib.parse.quote(page)}, session)
                browser.wait_for("Page.loadEventFired", timeout=60)
                browser.send("Runtime.evaluate", {
                    "expression": "new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))",
                    "awaitPromise": True}, session)
                rect = browser.send("Runtime.evaluate", {
                    "expression": "JSON.stringify(document.body.lastElementChild.getBoundingClientRect())",
                    "returnByValue": True}, session)["result"]["value"]
                shot = browser.send("Page.captureScreenshot", {"format": "png"}, session)
                with open(shot_path, "wb") as out:
                    out.write(base64.b64decode(shot["data"]))
                shot_width, shot_height, rows = read_png(shot_path)
                rows = rows[:height * ratio]
                middle_row = [rows[len(rows) // 2][4 * x] for x in range(shot_width)]
                middle_column = [row[4 * (shot_width // 2)] for row in rows]
                print(json.dumps({"view": [width, height, ratio], "kind": kind, "size": [box_width, box_height],
                                  "rect": json.loads(rect), "columns": red_edges(middle_row),
                                  "rows": red_edges(middle_column)}))
                sys.stdout.flush()
                browser.send("Target.closeTarget", {"targetId": target})
    finally:
        browser.close()
        if os.path.exists(shot_path):
            os.remove(shot_path)


if __name__ == "__main__":
    main()
