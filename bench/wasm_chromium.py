#!/usr/bin/env python3
"""Runs a bench page in headless Chromium for the wasm benches.

  wasm_chromium.py FOLDER PAGE [SECONDS]

Serves FOLDER on a loopback port, opens PAGE (a path under it) in headless Chromium as the
runtime's 375x667@2 screen, and prints each line the page logs to its console, one a line, until
a line reads "done" or SECONDS (600 by default) have passed; exits 1 without "done". The benches
(vesko_wasm_bench, vesko_wasm_load_bench) read the lines as they read the runner's.
"""
import functools
import http.server
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scripts"))
from record_input_events import Browser  # noqa: E402

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


VIEW = {"width": 375, "height": 667, "deviceScaleFactor": 2, "mobile": False}


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    folder, page = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) == 4 else 600
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # The same GPU-less drawing as the engine pages' screenshots.
    browser = Browser(("--disable-gpu", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                       "--hide-scrollbars"))
    done = False
    try:
        target = browser.send("Target.createTarget", {"url": "about:blank"}, timeout=120)["targetId"]
        session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                               timeout=120)["sessionId"]
        browser.send("Runtime.enable", session=session, timeout=120)
        browser.send("Emulation.setDeviceMetricsOverride", VIEW, session, timeout=120)
        browser.send("Page.navigate", {"url": "http://127.0.0.1:%d/%s" % (server.server_address[1], page)},
                     session, timeout=120)
        deadline = time.monotonic() + seconds
        while not done and time.monotonic() < deadline:
            event = browser.wait_for("Runtime.consoleAPICalled", timeout=max(0.1, deadline - time.monotonic()))
            args = event["params"].get("args", [])
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in args)
            print(text, flush=True)
            done = text == "done"
    except TimeoutError:
        pass
    finally:
        browser.close()
        server.shutdown()
    return 0 if done else 1


if __name__ == "__main__":
    sys.exit(main())
