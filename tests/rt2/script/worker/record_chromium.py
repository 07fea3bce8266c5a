#!/usr/bin/env python3
"""Runs the shared-memory pages of this folder in headless Chromium (by hand, not in CI):
sharedmem/page.html as a page without cross-origin isolation, with COOP same-origin and COEP
require-corp, and with COEP credentialless, each answer kept as sharedmem/chromium-NAME.json;
sharedmem/waitasync.html isolated, kept as sharedmem/chromium-waitasync.json;
and pthreads/threads.html (an Emscripten program with threads) isolated, its output kept as
pthreads/chromium.txt; clonelimit/page.html with copies just past what Chromium clones at most
(2 GB), kept as clonelimit/chromium.json. `record_chromium.py clonelimit` records that page only."""
import html
import http.server
import json
import os
import re
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..', 'scripts'))
from record_input_events import Browser  # noqa: E402  (the DevTools pipe to headless Chromium)

HERE = os.path.dirname(os.path.abspath(__file__))
MODES = {
    'plain': None,
    'isolated': 'require-corp',
    'credentialless': 'credentialless',
}


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=HERE, **kwargs)

    def end_headers(self):
        mode = self.path.split('/')[1]
        if MODES.get(mode):
            self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
            self.send_header('Cross-Origin-Embedder-Policy', MODES[mode])
        super().end_headers()

    def translate_path(self, path):
        parts = path.split('/', 2)
        return super().translate_path('/' + (parts[2] if len(parts) > 2 else ''))

    def log_message(self, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    browser = Browser()
    # Past 2 GB Chromium's serializer refuses a copy; 16 MB goes through.
    found = html.unescape(printed(browser, port, 'plain/clonelimit/page.html?over=2049&under=16&huge=1', r'<body>(\{.*\})</body>'))
    json.loads(found)
    with open(os.path.join(HERE, 'clonelimit', 'chromium.json'), 'w') as out:
        out.write(found + '\n')
    if sys.argv[1:] == ['clonelimit']:
        browser.close()
        server.shutdown()
        return
    for mode in MODES:
        found = html.unescape(printed(browser, port, mode + '/sharedmem/page.html', r'<body>(\{.*\})</body>'))
        json.loads(found)
        with open(os.path.join(HERE, 'sharedmem', 'chromium-%s.json' % mode), 'w') as out:
            out.write(found + '\n')
    found = html.unescape(printed(browser, port, 'isolated/sharedmem/waitasync.html', r'<body>(\{.*\})</body>'))
    json.loads(found)
    with open(os.path.join(HERE, 'sharedmem', 'chromium-waitasync.json'), 'w') as out:
        out.write(found + '\n')
    found = printed(browser, port, 'isolated/pthreads/threads.html', r'<pre id="out">(.*)</pre>')
    with open(os.path.join(HERE, 'pthreads', 'chromium.txt'), 'w') as out:
        out.write(html.unescape(found) + '\n')
    browser.close()
    server.shutdown()


def printed(browser, port, path, pattern):
    """What the page at `path` printed (the first group of `pattern` in its markup), once its
    title is DONE: its workers run in real time."""
    target = browser.send('Target.createTarget', {'url': 'http://127.0.0.1:%d/%s' % (port, path)})['targetId']
    session = browser.send('Target.attachToTarget', {'targetId': target, 'flatten': True})['sessionId']
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        try:
            answer = browser.send('Runtime.evaluate', {
                'expression': "document.title === 'DONE' ? document.documentElement.outerHTML : ''",
                'returnByValue': True}, session)
        except TimeoutError:
            # A page busy copying gigabytes answers late.
            continue
        markup = answer.get('result', {}).get('value', '')
        found = re.search(pattern, markup, re.S)
        if found and found.group(1):
            browser.send('Target.closeTarget', {'targetId': target})
            return found.group(1)
        time.sleep(0.2)
    raise SystemExit('%s printed nothing' % path)


if __name__ == '__main__':
    main()
