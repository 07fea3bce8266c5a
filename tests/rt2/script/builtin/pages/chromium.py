#!/usr/bin/env python3
"""Runs the pages of this folder in headless Chromium and writes what each one reports to
<page>.chromium.json, the values ChromiumPagesTest expects of the runtime.

Each page is a script that defines run(done); it is served inside a bare HTML page on a loopback
port (a secure context, as the runtime's pages are), and done's object is what is written. A
page may also define TAPS, a list of [x, y] points in CSS pixels, which are tapped one after the
other (a touch down and up, as the runtime's input script plays a tap) while run waits. Run by
hand after changing a page:
    python3 tests/rt2/script/builtin/pages/chromium.py [page.js ...]
"""

import functools
import http.server
import json
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "..", "scripts"))
from record_input_events import Browser  # noqa: E402

PAGE = """<!DOCTYPE html><html><head><title>%s</title></head><body style="margin:0">
<canvas id="stage" width="375" height="667"></canvas><script>
%s
window.__done = null;
run(function (result) { window.__done = JSON.stringify(result); });
</script></body></html>"""


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        name = self.path.split("?")[0].lstrip("/")
        path = os.path.join(HERE, name)
        if "/" in name or not name.endswith(".js") or not os.path.exists(path):
            self.send_response(404)
            self.end_headers()
            return
        with open(path, encoding="utf-8") as f:
            body = (PAGE % (name, f.read())).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def open_page(browser, url):
    target = browser.send("Target.createTarget", {"url": "about:blank"}, timeout=60)["targetId"]
    session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True}, timeout=60)["sessionId"]
    for method in ("Page.enable", "Runtime.enable"):
        browser.send(method, session=session, timeout=60)
    browser.send("Emulation.setDeviceMetricsOverride", {"width": 375, "height": 667, "deviceScaleFactor": 2,
                                                        "mobile": True}, session, timeout=60)
    browser.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5}, session, timeout=60)
    browser.send("Page.navigate", {"url": url}, session, timeout=60)
    browser.wait_for("Page.loadEventFired", timeout=60)
    return session


def value(browser, session, expression):
    reply = browser.send("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session, timeout=60)
    return reply.get("result", {}).get("value")


def tap(browser, session, x, y):
    for kind, points in (("touchStart", [{"x": x, "y": y}]), ("touchEnd", [])):
        browser.send("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points}, session, timeout=60)


def run_page(browser, port, name):
    session = open_page(browser, "http://127.0.0.1:%d/%s" % (port, name))
    for x, y in value(browser, session, "typeof TAPS === 'undefined' ? [] : TAPS") or []:
        time.sleep(0.2)
        tap(browser, session, x, y)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        done = value(browser, session, "window.__done")
        if done:
            return json.loads(done)
        time.sleep(0.1)
    sys.exit("no result from " + name)


def main():
    pages = sys.argv[1:] or sorted(n for n in os.listdir(HERE) if n.endswith(".js"))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    browser = Browser(flags=())
    try:
        for name in pages:
            result = run_page(browser, server.server_address[1], name)
            out = os.path.join(HERE, name[:-3] + ".chromium.json")
            with open(out, "w", encoding="utf-8") as f:
                json.dump(result, f, indent=1, sort_keys=True, ensure_ascii=False)
                f.write("\n")
            print("wrote", out)
    finally:
        browser.close()
        server.shutdown()


if __name__ == "__main__":
    main()
