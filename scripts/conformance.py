#!/usr/bin/env python3
"""Runs conformance pages (the Khronos WebGL conformance tests or web-platform-tests testharness
pages) in the vesko runner and in headless Chromium, and compares the two.

  conformance.py run ROOT LISTFILE OUT.json --engine vesko|chromium [--jobs N] [--vesko PATH]
                 [--page-seconds S] [--missing-only]
  conformance.py compare OURS.json CHROMIUM.json [FAILURES.txt] [--list LISTFILE]

ROOT is served on 127.0.0.1; LISTFILE has one page path (relative to ROOT) per line. Every HTML
page gets a small script at its top that posts the page's subtest results back to the server,
with the seconds the page took from its first script to its last result. Results are merged into
OUT.json when it exists, so one folder can be run again alone; --missing-only runs only the pages
OUT.json has no result for (Chromium's results are the same every run and are kept that way).
`compare` counts, per folder, the subtests Chromium passes that we pass too, and the pages
Chromium passes whole that pass whole here: every subtest Chromium passes must pass here too and
the page must finish with no failure of its own, so a page that skips its tests or stops early
does not count."""
import argparse
import collections
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import ThreadingHTTPServer, SimpleHTTPRequestHandler

SHIM = r"""<script>
(function(){
  var results = [], sent = false, started = Date.now();
  function post(done){
    if (sent) return; sent = true;
    var x = new XMLHttpRequest();
    x.open('POST', '/__result?page=' + encodeURIComponent(location.pathname));
    x.onloadend = function(){
      try { if (window.parent !== window) window.parent.postMessage('vesko-done', '*'); } catch (e) {}
    };
    x.send(JSON.stringify({results: results, done: done, seconds: (Date.now() - started) / 1000}));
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
    drivers_done = threading.Semaphore(0)
    shards = []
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
                State.drivers_done.release()
            self.send_response(200)
            self.send_header('Content-Length', '0')
            self.end_headers()

        def do_GET(self):
            u = urllib.parse.urlparse(self.path)
            if u.path == '/__driver.html':
                shard = int(urllib.parse.parse_qs(u.query).get('shard', ['0'])[0])
                pages = State.shards[shard] if 0 <= shard < len(State.shards) else []
                body = (DRIVER % (json.dumps(pages), State.page_timeout_ms)).encode()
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


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A page that goes on while a file still streams (a video it let go) closes its end.
        if isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            return
        super().handle_error(request, client_address)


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
            # The runner stops by itself after --seconds; one that is still there well after
            # that hangs (a frame that never returns).
            deadline = time.time() + args.page_seconds + 30
            while p.poll() is None and time.time() < deadline:
                with State.lock:
                    if page in State.results:
                        break
                time.sleep(0.05)
            hung = p.poll() is None and time.time() >= deadline
            if p.poll() is None:
                p.kill()
            p.wait()
            t.join()
            with State.lock:
                if page not in State.results:
                    tail = out[0][-600:].decode('utf-8', 'replace') if out and out[0] else ''
                    State.results[page] = {'results': [], 'done': False, 'tail': tail,
                                           'crash': p.returncode < 0 and not hung, 'hang': hung}
                # Kept as the run goes, so a run cut short keeps what it measured.
                if len(State.results) % 25 == 0:
                    save(args.out, args.save_to, State.results)
            sys.stderr.write('.')
            sys.stderr.flush()

    ts = [threading.Thread(target=worker, daemon=True) for _ in range(args.jobs)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    shutil.rmtree(home, ignore_errors=True)


def run_chromium(args, port, pages):
    # One browser per job, each walking its share of the pages one after another.
    jobs = max(1, min(args.jobs, len(pages)))
    State.shards = [pages[k::jobs] for k in range(jobs)]
    procs, folders = [], []
    for k in range(jobs):
        udd = tempfile.mkdtemp(prefix='chr-')
        folders.append(udd)
        cmd = ['chromium', '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
               '--no-first-run', '--disable-background-networking', '--disable-component-update',
               '--disable-sync', '--user-data-dir=' + udd, '--enable-unsafe-swiftshader',
               '--use-angle=swiftshader', '--ignore-gpu-blocklist',
               'http://127.0.0.1:%d/__driver.html?shard=%d' % (port, k)]
        procs.append(subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    deadline = time.time() + len(State.shards[0]) * (State.page_timeout_ms / 1000 + 1) + 60
    try:
        for _ in range(jobs):
            if not State.drivers_done.acquire(timeout=max(1, deadline - time.time())):
                break
    finally:
        for p in procs:
            p.kill()
            p.wait()
        for udd in folders:
            shutil.rmtree(udd, ignore_errors=True)


SLOW_SECONDS = 10


def subtest_name(r):
    return r[1].split(' :: ')[0]


def loose_name(r):
    # Messages that print a limit or a size of this machine differ between engines on a pass.
    return re.sub(r'[0-9.e+-]+', '#', subtest_name(r))


def page_verdict(mine, theirs):
    """(passed subtests, failed messages) of Chromium's passing subtests matched here."""
    ours_list = mine.get('results', [])
    free = list(range(len(ours_list)))
    by_name, by_loose = collections.defaultdict(list), collections.defaultdict(list)
    for i in free:
        by_name[subtest_name(ours_list[i])].append(i)
        by_loose[loose_name(ours_list[i])].append(i)
    used = set()

    def take(table, key):
        for i in table.get(key, []):
            if i not in used:
                used.add(i)
                return ours_list[i]
        return None
    passed, failed = 0, []
    theirs_list = theirs['results']
    for i, r in enumerate(theirs_list):
        if not r[0]:
            continue
        match = take(by_name, subtest_name(r)) or take(by_loose, loose_name(r))
        # Unnamed tests take the page's title, which differs where the title is not read
        # from the DOM the same way: pages with as many results match by position.
        if match is None and len(ours_list) == len(theirs_list) and i not in used:
            used.add(i)
            match = ours_list[i]
        if match and match[0]:
            passed += 1
        else:
            failed.append(match[1] if match else 'no result: ' + r[1])
    return passed, failed


def whole(result):
    return bool(result.get('done') and result.get('results') and all(r[0] for r in result['results']))


def compare(ours_path, theirs_path, failures_path=None, list_path=None):
    ours = json.load(open(ours_path))
    theirs = json.load(open(theirs_path))
    pages = list(theirs)
    if list_path:
        listed = [l.strip() for l in open(list_path) if l.strip() and not l.startswith('#')]
        pages = [p for p in listed if p in theirs]
        missing = [p for p in listed if p not in theirs]
        if missing:
            print('%d listed pages have no Chromium result (first: %s)' % (len(missing), missing[0]))
    total, passed = collections.Counter(), collections.Counter()
    pages_total, pages_passed = collections.Counter(), collections.Counter()
    failures, slow, broken = [], [], []
    for page in pages:
        result = theirs[page]
        folder = '/'.join(page.split('/')[:-1])
        mine = ours.get(page, {})
        ok, failed = page_verdict(mine, result)
        total[folder] += ok + len(failed)
        passed[folder] += ok
        if mine.get('crash') or mine.get('hang'):
            broken.append((page, 'crash' if mine.get('crash') else 'hang'))
        if not whole(result):
            continue
        pages_total[folder] += 1
        own_failures = [r[1] for r in mine.get('results', []) if not r[0]]
        if mine.get('done') and not failed and not own_failures:
            pages_passed[folder] += 1
        else:
            why = failed[0] if failed else own_failures[0] if own_failures else \
                'stopped early' if mine.get('results') else \
                'hang' if mine.get('hang') else 'crash' if mine.get('crash') else 'no result'
            failures.append((page, len(failed) + len(own_failures), why))
        if result.get('seconds', 0) <= SLOW_SECONDS and \
                (not mine.get('done') or mine.get('seconds', 0) > SLOW_SECONDS):
            slow.append((page, result.get('seconds', 0), mine.get('seconds')))
    print('%-50s %15s %11s' % ('folder', 'subtests', 'whole pages'))
    for folder in sorted(total):
        print('%-50s %7d/%7d %5d/%5d' % (folder, passed[folder], total[folder], pages_passed[folder],
                                         pages_total[folder]))
    all_total, all_passed = sum(total.values()), sum(passed.values())
    whole_total, whole_passed = sum(pages_total.values()), sum(pages_passed.values())
    print('all: %d of the %d subtests Chromium passes = %.1f%%' % (all_passed, all_total,
                                                                  100.0 * all_passed / max(1, all_total)))
    print('all: %d of the %d pages Chromium passes whole pass whole here = %.1f%%'
          % (whole_passed, whole_total, 100.0 * whole_passed / max(1, whole_total)))
    print('%d pages crash or hang the runner%s' % (len(broken), ''.join(
        '\n  %s: %s' % b for b in broken)))
    print('%d pages Chromium finishes within %d s need longer here or never finish' % (len(slow), SLOW_SECONDS))
    if failures_path:
        with open(failures_path, 'w') as f:
            for page, count, message in failures:
                f.write('%s\t%d\t%s\n' % (page, count, message[:300].replace('\n', ' ')))
            for page, theirs_s, mine_s in slow:
                f.write('%s\tslow\tChromium %.1f s, here %s\n' % (
                    page, theirs_s, '%.1f s' % mine_s if mine_s is not None else 'no end'))


def save(path, earlier, run):
    merged = dict(earlier)
    merged.update(run)
    with open(path + '.tmp', 'w') as f:
        json.dump(merged, f, indent=0)
    os.replace(path + '.tmp', path)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == 'compare':
        ap = argparse.ArgumentParser()
        ap.add_argument('ours')
        ap.add_argument('theirs')
        ap.add_argument('failures', nargs='?')
        ap.add_argument('--list')
        args = ap.parse_args(sys.argv[2:])
        return compare(args.ours, args.theirs, args.failures, args.list)
    ap = argparse.ArgumentParser()
    ap.add_argument('command', choices=['run'])
    ap.add_argument('root')
    ap.add_argument('listfile')
    ap.add_argument('out')
    ap.add_argument('--engine', default='vesko', choices=['vesko', 'chromium'])
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--vesko', default='build/release/vesko')
    ap.add_argument('--page-seconds', type=int, default=20)
    ap.add_argument('--missing-only', action='store_true')
    args = ap.parse_args()
    args.vesko = os.path.abspath(args.vesko)
    State.page_timeout_ms = args.page_seconds * 1000
    pages = [l.strip() for l in open(args.listfile) if l.strip() and not l.startswith('#')]
    earlier = json.load(open(args.out)) if os.path.exists(args.out) else {}
    if args.missing_only:
        pages = [p for p in pages if p not in earlier]
    if not pages:
        print('%s: every page has a result already' % args.engine)
        return
    args.save_to = earlier
    srv = Server(('127.0.0.1', 0), make_handler(os.path.abspath(args.root)))
    port = srv.server_address[1]
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    # A run stopped early (Ctrl-C, SIGTERM) keeps the results it has.
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(1))
    try:
        if args.engine == 'vesko':
            run_vesko(args, port, pages)
        else:
            run_chromium(args, port, pages)
    finally:
        srv.shutdown()
        with State.lock:
            run = dict(State.results)
        save(args.out, earlier, run)
    passed = sum(sum(r[0] for r in v['results']) for v in run.values())
    total = sum(len(v['results']) for v in run.values())
    print('\n%s: %d pages, %d/%d subtests pass' % (args.engine, len(run), passed, total))


main()
