#!/usr/bin/env python3
"""Helpers of scripts/engine-pages.sh.

  engine_pages.py sprite OUT.png                  writes the pages' 32x32 test picture
  engine_pages.py shoot URL OUT.png [FRAMES [EVENTS.jsonl]]
      opens URL in headless Chromium with a 375x667 view at scale 2, waits in real time until the
      page has drawn FRAMES animation frames after its load (120 by default, as the runner's run),
      writes the view to OUT.png and prints the page's errors (uncaught exceptions, console
      errors, failed loads); exits 1 when there were any. The page's console lines that start
      with "check: " go to OUT.lines (none: no file). EVENTS.jsonl, the runner's input file, is
      played into the page on the way: its taps as touches and its text as keys, each at its frame
  engine_pages.py lines NAME RUNNER.log CHROMIUM.lines
      compares the "check: " lines the page printed in the runner (its log) with Chromium's
  engine_pages.py tone OUT.wav                    writes the sound pages' half second of 440 Hz
  engine_pages.py compare NAME OURS.png THEIRS.png
      compares two screenshots of one size pixel by pixel: a pixel differs when one of its
      channels differs by more than TOLERANCE; the pages match when at most MAX_SHARE of the
      pixels differ (text is drawn by different font engines, so a few edges always differ).
"""
import base64
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from record_input_events import Browser  # noqa: E402

TOLERANCE = 24
MAX_SHARE = 0.01


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_sprite(path):
    width = height = 32
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            red = 255 if (x // 8 + y // 8) % 2 else 40
            green = 200 if x < 16 else 60
            rows += bytes((red, green, 80, 255))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows)))
                  + chunk(b"IEND", b""))


def write_tone(path, rate=44100, seconds=0.5, frequency=440.0, amplitude=0.5):
    """A mono 16-bit WAV file of a sine."""
    import math
    frames = int(rate * seconds)
    samples = b"".join(struct.pack("<h", int(round(amplitude * 32767 * math.sin(2 * math.pi * frequency * i / rate))))
                       for i in range(frames))
    header = b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVE" + b"fmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(samples))
    with open(path, "wb") as out:
        out.write(header + samples)


def read_png(path):
    """(width, height, RGBA rows) of an 8-bit, non-interlaced grey, RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos = 8
    idat = b""
    width = height = depth = kind = interlace = None
    while pos < len(data):
        length, = struct.unpack(">I", data[pos:pos + 4])
        name = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if name == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif name == b"IDAT":
            idat += body
        elif name == b"IEND":
            break
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(kind)
    if depth != 8 or channels is None or interlace:
        raise ValueError(path + ": an unsupported PNG layout")
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    rows = []
    offset = 0
    for _ in range(height):
        kind_of_filter = raw[offset]
        line = bytearray(raw[offset + 1:offset + 1 + stride])
        offset += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind_of_filter == 1:
                line[i] = (line[i] + left) & 255
            elif kind_of_filter == 2:
                line[i] = (line[i] + up) & 255
            elif kind_of_filter == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind_of_filter == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 255
        previous = line
        rgba = bytearray()
        for x in range(width):
            pixel = line[x * channels:(x + 1) * channels]
            if channels == 1:
                rgba += bytes((pixel[0], pixel[0], pixel[0], 255))
            elif channels == 2:
                rgba += bytes((pixel[0], pixel[0], pixel[0], pixel[1]))
            elif channels == 3:
                rgba += bytes(pixel) + b"\xff"
            else:
                rgba += bytes(pixel)
        rows.append(rgba)
    return width, height, rows


# Pages load workers and decode images on other threads: a virtual-time budget can end before
# those finish, so the page is given its frames in real time.
VIEW = {"width": 375, "height": 667, "deviceScaleFactor": 2, "mobile": False}
COUNT_FRAMES = """new Promise(done => {
  let n = 0;
  const next = () => (++n >= %d ? done(n) : requestAnimationFrame(next));
  requestAnimationFrame(next);
})"""


def page_errors(browser, session, checks=None):
    """The page's errors as a browser's console shows them, taken out of the browser's events;
    its "check: " lines are added to `checks`."""
    errors = []
    with browser._lock:
        for event in list(browser._events):
            if event.get("sessionId") != session:
                continue
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                details = params["exceptionDetails"]
                errors.append("uncaught: " + details.get("exception", {}).get("description", details.get("text", "")))
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                errors.append("console: " + " ".join(str(a.get("value", a.get("description", "")))
                                                     for a in params.get("args", [])))
            elif method == "Runtime.consoleAPICalled" and checks is not None:
                args = params.get("args", [])
                text = str(args[0].get("value", "")) if args else ""
                if text.startswith(CHECK):
                    checks.append(text)
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                entry = params["entry"]
                if not entry.get("url", "").endswith("/favicon.ico"):
                    errors.append("log: %s %s" % (entry.get("text", ""), entry.get("url", "")))
            browser._events.remove(event)
    return errors


CHECK = "check: "
# The keys the runner's "text" events type, as Chromium's key events name them.
KEY_NAMES = {" ": ("Space", 32), "\n": ("Enter", 13)}


def key_params(char):
    if char in KEY_NAMES:
        code, key_code = KEY_NAMES[char]
    elif char.isalpha():
        code, key_code = "Key" + char.upper(), ord(char.upper())
    elif char.isdigit():
        code, key_code = "Digit" + char, ord(char)
    else:
        code, key_code = "", 0
    return {"key": "Enter" if char == "\n" else char, "code": code, "windowsVirtualKeyCode": key_code}


def play_events(send, session, events_path, frame_count):
    """Plays the runner's input file's taps and text into the page, each at its frame (counted
    from the load, as the runner counts them); returns the frames counted so far."""
    import json
    with open(events_path) as f:
        lines = [line for line in f.read().splitlines() if line.strip() and not line.lstrip().startswith(("#", "//"))]
    frame = 0
    for line in lines:
        event = json.loads(line)
        due = event.get("frame", frame)
        if due > frame:
            send("Runtime.evaluate", {"expression": COUNT_FRAMES % (due - frame), "awaitPromise": True}, session)
            frame = due
        if event["type"] == "tap":
            point = [{"x": event["x"], "y": event["y"], "id": 1}]
            send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point}, session)
            send("Runtime.evaluate", {"expression": COUNT_FRAMES % 1, "awaitPromise": True}, session)
            frame += 1
            send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []}, session)
        elif event["type"] == "text":
            for char in event["text"]:
                params = key_params(char)
                send("Input.dispatchKeyEvent", dict(params, type="keyDown", text=char), session)
                send("Input.dispatchKeyEvent", dict(params, type="keyUp"), session)
        else:
            raise ValueError("%s: Chromium plays taps and text only, not %s" % (events_path, event["type"]))
    return frame


def shoot(url, out, frames=120, events_path=None):
    # Sound plays without a gesture there, as in the runner (the sound pages draw their state).
    browser = Browser(("--disable-gpu", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                       "--hide-scrollbars", "--autoplay-policy=no-user-gesture-required"))

    # A busy machine can take Chromium tens of seconds to start or to load a large library.
    def send(method, params=None, session=None):
        return browser.send(method, params, session, timeout=120)

    try:
        target = send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            send(domain + ".enable", session=session)
        send("Emulation.setDeviceMetricsOverride", VIEW, session)
        send("Page.navigate", {"url": url}, session)
        if events_path:
            send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5}, session)
        browser.wait_for("Page.loadEventFired", timeout=120)
        played = play_events(send, session, events_path, frames) if events_path else 0
        send("Runtime.evaluate", {"expression": COUNT_FRAMES % max(1, frames - played), "awaitPromise": True},
             session)
        shot = send("Page.captureScreenshot", {"format": "png"}, session)
        with open(out, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        checks = []
        errors = page_errors(browser, session, checks)
    finally:
        browser.close()
    lines_path = os.path.splitext(out)[0] + ".lines"
    if checks:
        with open(lines_path, "w") as f:
            f.write("".join(line + "\n" for line in checks))
    elif os.path.exists(lines_path):
        os.remove(lines_path)
    for error in errors:
        print("chromium: " + error)
    return 1 if errors else 0


def compare(name, ours, theirs):
    try:
        a = read_png(ours)
        b = read_png(theirs)
    except (OSError, ValueError, zlib.error) as error:
        print("%s: no comparison: %s" % (name, error))
        return 1
    # Chromium's headless screenshot is its window, taller than the view: the view is its top.
    if a[0] == b[0] and b[1] > a[1]:
        b = (b[0], a[1], b[2][:a[1]])
    if a[:2] != b[:2]:
        print("%s: sizes differ: %dx%d and %dx%d" % (name, a[0], a[1], b[0], b[1]))
        return 1
    width, height = a[:2]
    differing = 0
    for row_a, row_b in zip(a[2], b[2]):
        for x in range(0, width * 4, 4):
            if max(abs(row_a[x + c] - row_b[x + c]) for c in range(3)) > TOLERANCE:
                differing += 1
    share = differing / float(width * height)
    verdict = "match" if share <= MAX_SHARE else "differ"
    print("%s: %s (%.2f%% of the pixels differ by more than %d)" % (name, verdict, share * 100, TOLERANCE))
    return 0 if verdict == "match" else 1


def runner_checks(log_path):
    """The "check: " lines of the page's console in a runner's log, whose script lines read
    "page: <text>" (the runner's console on stderr) or ":<thread>:JS:<LEVEL>:<text>" (the
    runtime's log)."""
    found = []
    with open(log_path, errors="replace") as f:
        for line in f:
            if line.startswith("page: "):
                text = line[len("page: "):].rstrip("\n")
                if text.startswith(CHECK):
                    found.append(text)
                continue
            at = line.find(":JS:")
            if at < 0:
                continue
            text = line[at + 4:].rstrip("\n").split(":", 1)[-1]
            if text.startswith(CHECK):
                found.append(text)
    return found


def compare_lines(name, runner_log, chromium_lines):
    try:
        ours = runner_checks(runner_log)
        with open(chromium_lines) as f:
            theirs = f.read().splitlines()
    except OSError as error:
        print("%s: no comparison of lines: %s" % (name, error))
        return 1
    if ours == theirs:
        print("%s: lines match (%d)" % (name, len(theirs)))
        return 0
    print("%s: lines differ" % name)
    for i in range(max(len(ours), len(theirs))):
        a = ours[i] if i < len(ours) else "(none)"
        b = theirs[i] if i < len(theirs) else "(none)"
        if a != b:
            print("  runner:   %s\n  Chromium: %s" % (a, b))
    return 1


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "sprite":
        write_sprite(sys.argv[2])
    elif len(sys.argv) in (4, 5, 6) and sys.argv[1] == "shoot":
        sys.exit(shoot(sys.argv[2], sys.argv[3], *(int(a) for a in sys.argv[4:5]), *sys.argv[5:]))
    elif len(sys.argv) == 5 and sys.argv[1] == "lines":
        sys.exit(compare_lines(sys.argv[2], sys.argv[3], sys.argv[4]))
    elif len(sys.argv) == 3 and sys.argv[1] == "tone":
        write_tone(sys.argv[2])
    elif len(sys.argv) == 5 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3], sys.argv[4]))
    else:
        print(__doc__)
        sys.exit(2)
