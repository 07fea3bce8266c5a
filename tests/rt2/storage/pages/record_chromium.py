#!/usr/bin/env python3
"""Runs the indexedDB pages of this folder in headless Chromium and keeps what each answers.

Each NAME.js defines `window.run()`, which returns (or resolves to) a text. This script serves
the folder on 127.0.0.1, opens every page in a fresh Chromium profile and writes the text to
NAME.chromium.txt beside the page; StoragePageTest runs the same file in the runtime and
compares. By hand, not in CI:  python3 tests/rt2/storage/pages/record_chromium.py [NAME...]
"""
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
WRAPPER = """<!DOCTYPE html><html><body><script src="/%s.js"></script><script>
Promise.resolve().then(function () { return window.run(); }).then(function (text) { return String(text); },
    function (error) { return 'threw ' + (error && error.name) + ': ' + (error && error.message); })
  .then(function (text) { return fetch('/__result', { method: 'POST', body: text }); });
</script></body></html>"""


def main():
    names = sys.argv[1:] or sorted(n[:-3] for n in os.listdir(HERE) if n.endswith('.js'))
    results = {}
    done = threading.Event()
    current = {}

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **k):
            super().__init__(*a, directory=HERE, **k)

        def log_message(self, *a):
            pass

        def do_GET(self):
            path = urllib.parse.urlparse(self.path).path
            if path.endswith('.html'):
                body = (WRAPPER % path[1:-5]).encode()
                self.send_response(200)
                self.send_header('Content-Type', 'text/html')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            super().do_GET()

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get('Content-Length') or 0))
            results[current['name']] = body.decode('utf-8')
            self.send_response(200)
            self.send_header('Content-Length', '0')
            self.end_headers()
            done.set()

    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    for name in names:
        current['name'] = name
        done.clear()
        profile = tempfile.mkdtemp(prefix='chr-')
        browser = subprocess.Popen(['chromium', '--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
                                    '--user-data-dir=' + profile,
                                    'http://127.0.0.1:%d/%s.html' % (server.server_port, name)],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        done.wait(timeout=120)
        browser.kill()
        browser.wait()
        shutil.rmtree(profile, ignore_errors=True)
        if name not in results:
            print('%s: no answer' % name)
            continue
        with open(os.path.join(HERE, name + '.chromium.txt'), 'w', encoding='utf-8') as out:
            out.write(results[name])
        print('%s: %s' % (name, results[name]))
    server.shutdown()


if __name__ == '__main__':
    main()
