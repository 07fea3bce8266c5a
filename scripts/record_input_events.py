#!/usr/bin/env python3
"""Records what the input test pages hear in headless Chromium.

  record_input_events.py [OUT.json]

Serves tests/app/input-pages/ on a loopback port, opens each page in headless Chromium as a
375x667@2 phone screen and drives it through the DevTools protocol (over --remote-debugging-pipe,
so nothing but the standard library is needed): keys typed into an edit box and with nothing
focused, sensor readings, and the screen turned to landscape and back. The pages log each event
they hear as "ev: ..." lines; those lines, per page, are written as JSON (by default to
tests/app/input-pages/chromium-events.json), the data the runner's input tests compare against.
"""
import fcntl
import functools
import http.server
import json
import os
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGES = os.path.join(ROOT, "tests", "app", "input-pages")
PORTRAIT = {"width": 375, "height": 667, "deviceScaleFactor": 2, "mobile": True,
            "screenWidth": 375, "screenHeight": 667,
            "screenOrientation": {"type": "portraitPrimary", "angle": 0}}
LANDSCAPE = {"width": 667, "height": 375, "deviceScaleFactor": 2, "mobile": True,
             "screenWidth": 667, "screenHeight": 375,
             "screenOrientation": {"type": "landscapePrimary", "angle": 90}}


class Browser:
    """Headless Chromium with the DevTools protocol on a pipe (fd 3 to it, fd 4 from it)."""

    def __init__(self, flags=("--enable-features=SensorExtraClasses",)):
        to_child, self._write = os.pipe()
        self._read, from_child = os.pipe()

        def pipes():
            # The pipes' own descriptors may be 3 or 4 already (close-on-exec, or the other one):
            # moved above them first, then put in place as inheritable copies.
            high_to, high_from = (fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (to_child, from_child))
            os.dup2(high_to, 3)
            os.dup2(high_from, 4)

        self.process = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--remote-debugging-pipe", "--no-first-run",
             *flags, "about:blank"],
            preexec_fn=pipes, close_fds=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child)
        os.close(from_child)
        self._next = 0
        self._replies = {}
        self._events = []
        self._lock = threading.Condition()
        threading.Thread(target=self._reader, daemon=True).start()

    def _reader(self):
        buffer = b""
        while True:
            chunk = os.read(self._read, 65536)
            if not chunk:
                return
            buffer += chunk
            while b"\0" in buffer:
                message, buffer = buffer.split(b"\0", 1)
                data = json.loads(message)
                with self._lock:
                    if "id" in data:
                        self._replies[data["id"]] = data
                    else:
                        self._events.append(data)
                    self._lock.notify_all()

    def send(self, method, params=None, session=None, timeout=10):
        self._next += 1
        message = {"id": self._next, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._write, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._lock:
            while self._next not in self._replies:
                if not self._lock.wait(deadline - time.monotonic()):
                    raise TimeoutError(method)
            reply = self._replies.pop(self._next)
        if "error" in reply:
            raise RuntimeError(method + ": " + json.dumps(reply["error"]))
        return reply.get("result", {})

    def wait_for(self, method, timeout=10):
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                for event in self._events:
                    if event.get("method") == method:
                        self._events.remove(event)
                        return event
                if not self._lock.wait(max(0, deadline - time.monotonic())):
                    raise TimeoutError(method)

    def lines(self, session):
        """The "ev: " lines the page of `session` logged so far, taken out of the events."""
        with self._lock:
            found = []
            for event in list(self._events):
                if event.get("method") != "Runtime.consoleAPICalled" or event.get("sessionId") != session:
                    continue
                self._events.remove(event)
                args = event["params"].get("args", [])
                text = str(args[0].get("value", "")) if args else ""
                if text.startswith("ev: "):
                    found.append(text[4:])
            return found

    def close(self):
        self.process.kill()
        self.process.wait()


def open_page(browser, url, before_load=None):
    target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    browser.send("Page.enable", session=session)
    browser.send("Runtime.enable", session=session)
    browser.send("Emulation.setDeviceMetricsOverride", PORTRAIT, session)
    if before_load:
        before_load(session)
    browser.send("Page.navigate", {"url": url}, session)
    browser.wait_for("Page.loadEventFired")
    time.sleep(0.3)
    return target, session


def key(browser, session, key_name, code, key_code, text=None, shift=False):
    for kind in ("keyDown", "keyUp"):
        params = {"type": kind, "key": key_name, "code": code, "windowsVirtualKeyCode": key_code,
                  "modifiers": 8 if shift else 0}
        if kind == "keyDown" and text:
            params["text"] = text
        browser.send("Input.dispatchKeyEvent", params, session)


def evaluate(browser, session, code):
    browser.send("Runtime.evaluate", {"expression": code}, session)


def unique(lines):
    """The lines without repeats of the one before (sensors repeat their reading)."""
    out = []
    for line in lines:
        if not out or out[-1] != line:
            out.append(line)
    return out


def record(base):
    browser = Browser()
    results = {}
    try:
        target, session = open_page(browser, base + "typing.html")
        evaluate(browser, session, "box.focus()")
        key(browser, session, "a", "KeyA", 65, "a")
        key(browser, session, "B", "KeyB", 66, "B", shift=True)
        key(browser, session, "Backspace", "Backspace", 8)
        evaluate(browser, session, "box.blur()")
        key(browser, session, "1", "Digit1", 49, "1")
        time.sleep(0.5)
        results["typing"] = browser.lines(session)
        browser.send("Target.closeTarget", {"targetId": target})

        def sensors(session):
            # The sensors are there before the page listens: it connects to them as it starts.
            for sensor, xyz in (("accelerometer", {"x": -0.5 * 9.80665, "y": 0, "z": 9.80665}),
                                ("linear-acceleration", {"x": 0, "y": 0, "z": 0}),
                                ("gravity", {"x": -0.5 * 9.80665, "y": 0, "z": 9.80665}),
                                ("gyroscope", {"x": 0.1, "y": 0.2, "z": 1})):
                browser.send("Emulation.setSensorOverrideEnabled", {"enabled": True, "type": sensor}, session)
                browser.send("Emulation.setSensorOverrideReadings", {"type": sensor, "reading": {"xyz": xyz}},
                             session)
            browser.send("DeviceOrientation.setDeviceOrientationOverride",
                         {"alpha": (-0.5 * 180 / 3.141592653589793) % 360, "beta": 0.25 * 180 / 3.141592653589793,
                          "gamma": -0.125 * 180 / 3.141592653589793}, session)

        browser.send("Browser.grantPermissions", {"permissions": ["sensors"]})
        target, session = open_page(browser, base + "motion.html", sensors)
        time.sleep(2.0)
        results["motion"] = unique(browser.lines(session))
        browser.send("Target.closeTarget", {"targetId": target})

        target, session = open_page(browser, base + "rotate.html")
        browser.send("Emulation.setDeviceMetricsOverride", LANDSCAPE, session)
        time.sleep(0.5)
        browser.send("Emulation.setDeviceMetricsOverride", PORTRAIT, session)
        time.sleep(0.5)
        results["rotate"] = browser.lines(session)
    finally:
        browser.close()
    return results


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(PAGES, "chromium-events.json")
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=PAGES)
    handler.log_message = lambda *args: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        results = record("http://127.0.0.1:%d/" % server.server_address[1])
    finally:
        server.shutdown()
    with open(out, "w") as f:
        json.dump({"chromium": subprocess.run(["chromium", "--version"], capture_output=True,
                                              text=True).stdout.strip(), "pages": results}, f, indent=1)
        f.write("\n")
    print(json.dumps(results, indent=1))


if __name__ == "__main__":
    main()
