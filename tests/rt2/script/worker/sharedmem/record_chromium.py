#!/usr/bin/env python3
"""Runs page.html of this folder in headless Chromium as a page without cross-origin isolation,
with COOP same-origin and COEP require-corp, and with COEP credentialless, and keeps what each
page printed as chromium-NAME.json beside it (by hand, not in CI)."""
import html
import http.server
import json
import os
import re
import subprocess
import threading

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
    for mode in MODES:
        # The worker runs in real time, which the virtual budget may outrun: run again until
        # the page has printed.
        for _ in range(5):
            dom = subprocess.run(['chromium', '--headless=new', '--no-sandbox', '--disable-gpu',
                                  '--virtual-time-budget=10000', '--dump-dom',
                                  'http://127.0.0.1:%d/%s/page.html' % (port, mode)],
                                 capture_output=True, text=True, timeout=60).stdout
            found = re.search(r'<body>(\{.*\})</body>', dom, re.S)
            if found:
                break
        value = json.loads(html.unescape(found.group(1)))
        with open(os.path.join(HERE, 'chromium-%s.json' % mode), 'w') as out:
            json.dump(value, out, indent=1, sort_keys=True)
            out.write('\n')
    server.shutdown()


if __name__ == '__main__':
    main()
