#!/usr/bin/env python3
"""Runs conformance pages (the Khronos WebGL conformance tests or web-platform-tests testharness
pages) in the vesko runner and in headless Chromium, and compares the two.

  conformance.py run ROOT LISTFILE OUT.json --engine vesko|chromium [--jobs N] [--vesko PATH]
  conformance.py compare OURS.json CHROMIUM.json [FAILURES.txt]

ROOT is served on 127.0.0.1; LISTFILE has one page path (relative to ROOT) per line. Every HTML
page gets a small script at its top that posts the page's subtest results back to the server.
`compare` counts, per folder, the subtests Chromium passes that we pass too."""
import argparse
import collections
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import ThreadingHTTPServer, SimpleHTTPRequestHandler

SHIM = r"""<script>
(function(){
  var results = [], sent = false;
  function post(done){
    if (sent) return; sent = true;
    var x = new XMLHttpRequest();
    x.open('POST', '/__result?page=' + encodeURIComponent(location.pathname));
    x.onloadend = function(){
      try { if (window.parent !== window) window.parent.postMessage('vesko-done', '*'); } catch (e) {}
    };
    x.send(JSON.stringify({results: results, done: done}));
  }
  window.__veskoPost = post;
  window.webglTestHarness = {
    reportResults: function(p, s, m, skipped){ if (!skipped) results.push([s ? 1 : 0, String(m)]); },
    notifyFinished: function(){ post(true); }
  };
  try { window.parent.webglTestHarness = window.webglTestHarness; } catch (e) {}
  window.__veskoWpt = function(tests, status){
    for (var i = 0; i < tests.length; ++i)
      results.push([tests[i].status === 0 ? 1 : 0, tests[i].name + (tests[i].message ? ' :: ' + tests[i].message : '')]);
    if (status && status.status !== 0) results.push([0, 'harness: ' + status.message]);
    post(true);
  };
})();
</script>"""

# The harness's own on-page display is left out: results go to the server only.
WPT_REPORT = b"""
if (window.setup) setup({output: false});
if (window.add_completion_callback) add_completion_callback(function(tests, status){ window.__veskoWpt(tests, status); });
"""

DRIVER = """<!DOCTYPE html><html><body><iframe id=f style="width:800px;height:600px"></iframe><script>
var pages = %s, i = 0, timer;
function next(){
  clearTimeout(timer);
  if (i >= pages.length) { var x = new XMLHttpRequest(); x.open('POST','/__alldone'); x.send('1'); return; }
  var p = pages[i++];
  document.getElementById('f').src = '/' + p;
  timer = setTimeout(next, %d);
}
window.addEventListener('message', function(e){ if (e.data === 'vesko-done') setTimeout(next, 10); });
next();
</script></body></html>"""


class State:
    results = {}
    lock = threading.Lock()
    alldone = threading.Event()
    pages = []
    page_timeout_ms = 20000


def make_handler(root):
    class H(SimpleHTTPRequestHandler):
        def __init__(self, *a, **k):
            super().__init__(*a, directory=root, **k)

        def log_message(self, *a):
            pass

        def do_POST(self):
            n = int(self.headers.get('Content-Length') or 0)
            body = self.rfile.read(n)
            u = urllib.parse.urlparse(self.path)
            if u.path == '/__result':
                page = urllib.parse.parse_qs(u.query).get('page', [''])[0].lstrip('/')
                try:
                    data = json.loads(body)
                except Exception:
                    data = {'results': [[0, 'unparsable result post']], 'done': False}
                with State.lock:
                    State.results[page] = data
            elif u.path == '/__alldone':
                State.alldone.set()
            self.send_response(200)
            self.send_header('Content-Length', '0')
            self.end_headers()

        def do_GET(self):
            u = urllib.parse.urlparse(self.path)
            if u.path == '/__driver.html':
                body = (DRIVER % (json.dumps(State.pages), State.page_timeout_ms)).encode()
                return self.reply(body, 'text/html')
            # The server's own mapping, which keeps '..' and its escapes inside ROOT.
            path = self.translate_path(self.path)
            if u.path.endswith('/resources/testharnessreport.js'):
                return self.reply(WPT_REPORT, 'application/javascript')
            if path.endswith('.html') and os.path.isfile(path):
                with open(path, 'rb') as f:
                    html = f.read()
                low = html.lower()
                at = low.find(b'<head>')
                at = at + 6 if at >= 0 else (low.find(b'>', low.find(b'<!doctype')) + 1 if b'<!doctype' in low[:200] else 0)
                html = html[:at] + SHIM.encode() + html[at:]
                return self.reply(html, 'text/html; charset=utf-8')
            return super().do_GET()

        def reply(self, body, ctype):
            self.send_response(200)
            self.send_header('Content-Type', ctype)
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)
    return H


def run_vesko(args, port, pages):
    todo = list(pages)
    lock = threading.Lock()
    home = tempfile.mkdtemp(prefix='vh-')

    def worker():
        while True:
            with lock:
                if not todo:
                    return
                page = todo.pop(0)
            env = dict(os.environ, VESKO_HOME=home + '/' + str(threading.get_ident()))
            p = subprocess.Popen([args.vesko, '--url', 'http://127.0.0.1:%d/%s' % (port, page),
                                  '--seconds', str(args.page_seconds)],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
            out = []
            t = threading.Thread(target=lambda: out.append(p.stdout.read()))
            t.start()
            deadline = time.time() + args.page_seconds + 30
            while p.poll() is None and time.time() < deadline:
                with State.lock:
                    if page in State.results:
                        break
                time.sleep(0.05)
            if p.poll() is None:
                p.kill()
            p.wait()
            t.join()
            with State.lock:
                if page not in State.results:
                    tail = out[0][-600:].decode('utf-8', 'replace') if out and out[0] else ''
                    State.results[page] = {'results': [], 'done': False, 'crash': p.returncode < 0,
                                           'tail': tail}
            sys.stderr.write('.')
            sys.stderr.flush()

    ts = [threading.Thread(target=worker) for _ in range(args.jobs)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    shutil.rmtree(home, ignore_errors=True)


def run_chromium(args, port, pages):
    State.pages = pages
    udd = tempfile.mkdtemp(prefix='chr-')
    cmd = ['chromium', '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
           '--no-first-run', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--user-data-dir=' + udd, '--enable-unsafe-swiftshader',
           '--use-angle=swiftshader', '--ignore-gpu-blocklist',
           'http://127.0.0.1:%d/__driver.html' % port]
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    State.alldone.wait(timeout=len(pages) * (State.page_timeout_ms / 1000 + 1) + 60)
    p.kill()
    p.wait()
    shutil.rmtree(udd, ignore_errors=True)


def compare(ours_path, theirs_path, failures_path=None):
    ours = json.load(open(ours_path))
    theirs = json.load(open(theirs_path))

    def name(r):
        return r[1].split(' :: ')[0]
    total, passed, failures = collections.Counter(), collections.Counter(), []
    for page, result in theirs.items():
        parts = page.split('/')
        folder = '/'.join(parts[:-1])
        ours_list = ours.get(page, {}).get('results', [])
        by_name = {}
        for r in ours_list:
            by_name.setdefault(name(r), r)
        for i, r in enumerate(result['results']):
            if not r[0]:
                continue
            total[folder] += 1
            mine = by_name.get(name(r))
            # Unnamed tests take the page's title, which differs where the title is not read
            # from the DOM the same way: pages with as many results match by position.
            if mine is None and len(ours_list) == len(result['results']):
                mine = ours_list[i]
            if mine and mine[0]:
                passed[folder] += 1
            else:
                failures.append((page, mine[1] if mine else 'no result'))
    # A page passes when it finished with no failing subtest; counted over the pages Chromium
    # passes whole (the WebGL tests name a subtest by its message, which differs on failure).
    pages_total, pages_passed = collections.Counter(), collections.Counter()
    for page, result in theirs.items():
        if not result.get('done') or not result['results'] or not all(r[0] for r in result['results']):
            continue
        folder = '/'.join(page.split('/')[:-1])
        pages_total[folder] += 1
        mine = ours.get(page, {})
        if mine.get('done') and mine['results'] and all(r[0] for r in mine['results']):
            pages_passed[folder] += 1
    print('%-60s %13s %13s' % ('folder', 'subtests', 'whole pages'))
    for folder in sorted(total):
        print('%-60s %6d/%6d %6d/%6d' % (folder, passed[folder], total[folder], pages_passed[folder], pages_total[folder]))
    all_total, all_passed = sum(total.values()), sum(passed.values())
    print('all: %d of the %d subtests Chromium passes = %.1f%%; %d of the %d pages it passes whole'
          % (all_passed, all_total, 100.0 * all_passed / max(1, all_total), sum(pages_passed.values()),
             sum(pages_total.values())))
    if failures_path:
        with open(failures_path, 'w') as f:
            for page, message in failures:
                f.write(page + '\t' + message[:300].replace('\n', ' ') + '\n')


def main():
    if len(sys.argv) > 1 and sys.argv[1] == 'compare':
        return compare(*sys.argv[2:5])
    ap = argparse.ArgumentParser()
    ap.add_argument('command', choices=['run'])
    ap.add_argument('root')
    ap.add_argument('listfile')
    ap.add_argument('out')
    ap.add_argument('--engine', default='vesko', choices=['vesko', 'chromium'])
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--vesko', default='build/release/vesko')
    ap.add_argument('--page-seconds', type=int, default=10)
    args = ap.parse_args()
    args.vesko = os.path.abspath(args.vesko)
    pages = [l.strip() for l in open(args.listfile) if l.strip() and not l.startswith('#')]
    srv = ThreadingHTTPServer(('127.0.0.1', 0), make_handler(os.path.abspath(args.root)))
    port = srv.server_address[1]
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    if args.engine == 'vesko':
        run_vesko(args, port, pages)
    else:
        run_chromium(args, port, pages)
    srv.shutdown()
    with open(args.out, 'w') as f:
        json.dump(State.results, f, indent=0)
    passed = sum(sum(r[0] for r in v['results']) for v in State.results.values())
    total = sum(len(v['results']) for v in State.results.values())
    print('\n%s: %d pages, %d/%d subtests pass' % (args.engine, len(State.results), passed, total))


main()
