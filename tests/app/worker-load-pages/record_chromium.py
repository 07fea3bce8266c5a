#!/usr/bin/env python3
"""Runs the worker load pages of this folder in headless Chromium (by hand, not in CI) for the
seconds the runner test runs them after their load, and keeps what each page saw in
chromium.json: the ticks of its 250 ms clock and whether a sent buffer stayed the page's.
RunnerWorkerLoadTest compares the runner's ticks with these."""
import http.server
import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'scripts'))
from record_input_events import Browser  # noqa: E402  (the DevTools pipe to headless Chromium)

HERE = os.path.dirname(os.path.abspath(__file__))
# The runner test's --seconds.
SECONDS = 2
PAGES = ['idle', 'webgl-loop', 'webgl-terminated', 'message-storm', 'many-workers', 'transfers-to-ended',
         'large-transfers']


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=HERE, **kwargs)

    def log_message(self, *args):
        pass


def evaluate(browser, session, expression):
    try:
        return browser.send('Runtime.evaluate', {'expression': expression, 'returnByValue': True},
                            session).get('result', {}).get('value')
    except TimeoutError:
        return None


def run(browser, port, name):
    """The page's ticks SECONDS after its load event, and whether it logged 'not detached'."""
    target = browser.send('Target.createTarget', {'url': 'about:blank'})['targetId']
    session = browser.send('Target.attachToTarget', {'targetId': target, 'flatten': True})['sessionId']
    # Counted from the page's load, as the runner counts its --seconds.
    browser.send('Page.enable', {}, session)
    browser.send('Page.navigate', {'url': 'http://127.0.0.1:%d/%s.html' % (port, name)}, session)
    deadline = time.monotonic() + 30
    while evaluate(browser, session, "document.readyState === 'complete'") is not True:
        if time.monotonic() > deadline:
            raise SystemExit('%s did not load' % name)
        time.sleep(0.01)
    # The page's own timer takes the count at the end, so that a page too busy to answer at once
    # is counted at the right time all the same.
    started = None
    while started is None and time.monotonic() < deadline:
        started = evaluate(browser, session, "window.__kept = 0; (function () { var log = console.log; console.log = "
                           "function (text) { if (text === 'not detached') window.__kept++; "
                           "return log.apply(console, arguments); }; })(); setTimeout(function () { "
                           "window.__seen = { ticks: ticks, keptBuffers: window.__kept }; }, %d); true" % (SECONDS * 1000))
    seen = None
    while seen is None and time.monotonic() < deadline + 60:
        time.sleep(0.2)
        seen = evaluate(browser, session, "window.__seen")
    browser.send('Target.closeTarget', {'targetId': target})
    return seen


def main():
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    browser = Browser()
    seen = {name: run(browser, server.server_address[1], name) for name in PAGES}
    browser.close()
    server.shutdown()
    with open(os.path.join(HERE, 'chromium.json'), 'w') as out:
        json.dump(seen, out, indent=1, sort_keys=True)
        out.write('\n')


if __name__ == '__main__':
    main()
