#!/usr/bin/env python3
"""Runs conformance pages (the Khronos WebGL conformance tests or web-platform-tests testharness
pages) in the vesko runner and in headless Chromium, and compares the two.

  conformance.py run ROOT LISTFILE OUT.json --engine vesko|chromium [--jobs N] [--vesko PATH]
                 [--page-seconds S] [--missing-only]
  conformance.py compare OURS.json CHROMIUM.json [FAILURES.txt] [--list LISTFILE]
  conformance.py list-canvas ROOT   prints every page of ROOT/html/canvas: testharness pages, the
                                    generated pages of .worker.js, .any.js and .window.js tests,
                                    and reftests

ROOT is served on 127.0.0.1; LISTFILE has one page path (relative to ROOT) per line. Every HTML
page gets a small script at its top that posts the page's subtest results back to the server,
with the seconds the page took from its first script to its last result. Results are merged into
OUT.json when it exists, so one folder can be run again alone; --missing-only runs only the pages
OUT.json has no result for (Chromium's results are the same every run and are kept that way).
`compare` counts, per folder, the subtests Chromium passes that we pass too, and the pages
Chromium passes whole that pass whole here: every subtest Chromium passes must pass here too and
the page must finish with no failure of its own, so a page that skips its tests or stops early
does not count.

The runner walks each job's pages in one process: a page that has posted its results is sent on
to the next one, which reloads the runtime rather than starting a new process (a start-up of the
process and its GL display costs more than most pages). A page that crashes the runner or posts
nothing within --page-seconds ends its process, and the next page starts a new one.

A test script that web-platform-tests serves through a generated page (NAME.worker.js as
NAME.worker.html, NAME.any.js as NAME.any.html and NAME.any.worker.html, NAME.window.js as
NAME.window.html) is listed and served under that page's name. A page with a rel=match or
rel=mismatch link is a reftest: it and its reference are drawn at 800x600 (in the runner through
its --screenshot, in Chromium through its own), and the two screenshots compared as
web-platform-tests does, within the page's fuzzy annotation; its one result is that comparison."""
import argparse
import base64
import collections
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib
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
      // A runner that walks its pages in one process is sent on to its next page.
      if (window.parent === window && x.status === 200 && x.responseText) location.href = x.responseText;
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
    args = None
    # The runner's pages walked in one process per job: the pages still to run, and each
    # job's page now and when it was handed out.
    todo = []
    current = {}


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
                reply = b''
                with State.lock:
                    State.results[page] = data
                    # Kept as the run goes, so a run cut short keeps what it measured.
                    if State.args and State.current and len(State.results) % 25 == 0:
                        save(State.args.out, State.args.save_to, State.results)
                    # The job whose page this is goes on to its next page in the same process.
                    job = next((j for j, (p, _) in State.current.items() if p == page), None)
                    if job is not None:
                        following = take_page(job)
                        if following is not None:
                            reply = ('/' + urllib.parse.quote(following)).encode()
                return self.reply(reply, 'text/plain')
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
            if not os.path.exists(path):
                made = generated_test(path, u.path)
                if made is not None:
                    body, ctype = made
                    if ctype == 'text/html':
                        body = inject_shim(body)
                    return self.reply(body, ctype)
            if path.endswith(('.html', '.htm')) and os.path.isfile(path):
                with open(path, 'rb') as f:
                    html = f.read()
                return self.reply(inject_shim(html), 'text/html; charset=utf-8')
            return super().do_GET()

        def reply(self, body, ctype):
            self.send_response(200)
            self.send_header('Content-Type', ctype)
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)
    return H


def take_page(job):
    """The next page of the run, handed to JOB (State.lock held); None when none is left."""
    page = State.todo.pop(0) if State.todo else None
    if page is None:
        State.current.pop(job, None)
    else:
        State.current[job] = (page, time.time())
    return page


def inject_shim(html):
    low = html.lower()
    at = low.find(b'<head>')
    at = at + 6 if at >= 0 else (low.find(b'>', low.find(b'<!doctype')) + 1 if b'<!doctype' in low[:200] else 0)
    return html[:at] + SHIM.encode() + html[at:]


# The pages (and worker scripts) web-platform-tests makes for a test script: the generated name
# and the script it comes from.
GENERATED = (('.any.worker.html', '.any.js'), ('.worker.html', '.worker.js'),
             ('.any.worker.js', '.any.js'), ('.any.html', '.any.js'), ('.window.html', '.window.js'))


def script_metas(source):
    """The `// META: script=...` lines at the top of a test script, in order."""
    scripts = []
    for line in source.splitlines():
        if not line.startswith('//'):
            break
        m = re.match(r'//\s*META:\s*script=(\S+)', line)
        if m:
            scripts.append(m.group(1))
    return scripts


def generated_test(path, url_path):
    """(body, content type) of a page or worker script generated for a test script, or None."""
    for made, source in GENERATED:
        if not path.endswith(made):
            continue
        script = path[:-len(made)] + source
        if not os.path.isfile(script):
            return None
        name = os.path.basename(url_path)[:-len(made)] + source
        with open(script, encoding='utf-8', errors='replace') as f:
            metas = script_metas(f.read())
        if made == '.any.worker.js':
            imports = ['/resources/testharness.js'] + metas + [name]
            body = ''.join('importScripts(%s);\n' % json.dumps(i) for i in imports) + 'done();\n'
            return body.encode(), 'application/javascript'
        head = ('<!DOCTYPE html>\n<meta charset=utf-8>\n<script src="/resources/testharness.js"></script>\n'
                '<script src="/resources/testharnessreport.js"></script>\n')
        if made == '.worker.html':
            return (head + '<div id=log></div>\n<script>fetch_tests_from_worker(new Worker(%s));</script>\n'
                    % json.dumps(name)).encode(), 'text/html'
        if made == '.any.worker.html':
            worker = os.path.basename(url_path)[:-len('.html')] + '.js'
            return (head + '<div id=log></div>\n<script>fetch_tests_from_worker(new Worker(%s));</script>\n'
                    % json.dumps(worker)).encode(), 'text/html'
        tags = ''.join('<script src=%s></script>\n' % json.dumps(m) for m in metas)
        return (head + tags + '<div id=log></div>\n<script src=%s></script>\n' % json.dumps(name)).encode(), \
            'text/html'
    return None


def list_canvas(root):
    """Every test page of ROOT/html/canvas, in order: testharness pages, generated pages of test
    scripts and reftests; reference pages, templates and pages that are neither are left out."""
    top = os.path.join(root, 'html', 'canvas')
    pages = []
    for folder, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if d not in ('tools', 'resources', 'support'))
        rel = os.path.relpath(folder, root)
        for name in sorted(files):
            page = rel + '/' + name
            if name.endswith('.worker.js') and not name.endswith('.any.worker.js'):
                pages.append(page[:-3] + '.html')
            elif name.endswith('.any.js'):
                pages += [page[:-3] + '.html', page[:-3] + '.worker.html']
            elif name.endswith('.window.js'):
                pages.append(page[:-3] + '.html')
            elif name.endswith(('.html', '.htm')):
                with open(os.path.join(folder, name), encoding='utf-8', errors='replace') as f:
                    text = f.read()
                if reftest_links(text) or 'testharness.js' in text:
                    pages.append(page)
    return pages


REF_LINK = re.compile(r'<link\b[^>]*>', re.I)


def reftest_links(html):
    """[(relation '==' or '!=', href)] of a page's rel=match and rel=mismatch links."""
    links = []
    for tag in REF_LINK.findall(html):
        rel = re.search(r'\brel\s*=\s*["\']?([a-z]+)', tag, re.I)
        href = re.search(r'\bhref\s*=\s*(?:"([^"]*)"|\'([^\']*)\'|([^\s>]+))', tag, re.I)
        if rel and href and rel.group(1).lower() in ('match', 'mismatch'):
            links.append(('==' if rel.group(1).lower() == 'match' else '!=',
                          next(g for g in href.groups() if g is not None)))
    return links


def fuzzy_ranges(html, ref):
    """((low, high) of the largest channel difference, (low, high) of the differing pixels) the
    page's fuzzy annotations allow against the reference named ref; exact when none is given."""
    allowed = ((0, 0), (0, 0))
    for tag in re.findall(r'<meta\b[^>]*>', html, re.I):
        if not re.search(r'\bname\s*=\s*["\']?fuzzy\b', tag, re.I):
            continue
        m = re.search(r'\bcontent\s*=\s*(?:"([^"]*)"|\'([^\']*)\')', tag, re.I)
        if not m:
            continue
        content = (m.group(1) if m.group(1) is not None else m.group(2)).strip()
        if ':' in content.split(';')[0] and '=' not in content.split(':')[0]:
            url, content = content.split(':', 1)
            if os.path.basename(url.strip()) != os.path.basename(ref):
                continue
        values = {}
        for i, part in enumerate(p.strip() for p in content.split(';') if p.strip()):
            key, _, value = part.rpartition('=')
            key = key.strip() or ('maxDifference', 'totalPixels')[min(i, 1)]
            low, _, high = value.strip().partition('-')
            try:
                values[key] = (int(low), int(high or low))
            except ValueError:
                continue
        allowed = (values.get('maxDifference', (0, 0)), values.get('totalPixels', (0, 0)))
    return allowed


def read_png(path):
    """(width, height, RGBA bytes) of an 8-bit RGB or RGBA PNG without interlacing, or None."""
    try:
        with open(path, 'rb') as f:
            data = f.read()
    except OSError:
        return None
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        return None
    at, idat, width = 8, [], 0
    while at + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', chunk)
            if depth != 8 or colour not in (2, 6) or interlace:
                return None
            channels = 4 if colour == 6 else 3
        elif kind == b'IDAT':
            idat.append(chunk)
        at += 12 + length
    if not width:
        return None
    raw = zlib.decompress(b''.join(idat))
    stride = width * channels
    out = bytearray(height * stride)
    prev = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, prev))
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = prev[i]
                c = prev[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    if channels == 3:
        rgba = bytearray(width * height * 4)
        rgba[0::4], rgba[1::4], rgba[2::4] = out[0::3], out[1::3], out[2::3]
        rgba[3::4] = b'\xff' * (width * height)
        out = rgba
    return width, height, bytes(out)


def reftest_verdict(test_png, ref_png, relation, allowed):
    """(passes, message) of two screenshots compared as web-platform-tests compares them."""
    a, b = read_png(test_png), read_png(ref_png)
    if a is None or b is None:
        return False, 'no screenshot of the %s' % ('page' if a is None else 'reference')
    if a[:2] != b[:2]:
        return False, 'screenshots of %dx%d and %dx%d' % (a[0], a[1], b[0], b[1])
    if a[2] == b[2]:
        most, differing = 0, 0
    else:
        most, differing = 0, 0
        pa, pb = a[2], b[2]
        for i in range(0, len(pa), 4):
            if pa[i:i + 4] != pb[i:i + 4]:
                differing += 1
                most = max(most, abs(pa[i] - pb[i]), abs(pa[i + 1] - pb[i + 1]), abs(pa[i + 2] - pb[i + 2]),
                           abs(pa[i + 3] - pb[i + 3]))
    (dlow, dhigh), (plow, phigh) = allowed
    equal = (differing == 0 and plow == 0) or (most == 0 and dlow == 0) or \
        (dlow <= most <= dhigh and plow <= differing <= phigh)
    message = 'reftest %s: %d pixels differ, by up to %d' % (relation, differing, most)
    return equal == (relation == '=='), message


def reftest_of(root, page):
    """(relation, reference page relative to root, allowed differences) of a reftest, or None."""
    path = os.path.join(root, page)
    if not page.endswith(('.html', '.htm')) or not os.path.isfile(path):
        return None
    with open(path, encoding='utf-8', errors='replace') as f:
        html = f.read()
    links = reftest_links(html)
    if not links:
        return None
    relation, href = links[0]
    ref = os.path.normpath(os.path.join(os.path.dirname(page), href.split('#')[0].split('?')[0]))
    if href.startswith('/'):
        ref = os.path.normpath(href.lstrip('/'))
    return relation, ref, fuzzy_ranges(html, href)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A page that goes on while a file still streams (a video it let go) closes its end.
        if isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            return
        super().handle_error(request, client_address)


def run_vesko(args, port, pages):
    reftests = [p for p in pages if reftest_of(args.root, p)]
    State.todo = [p for p in pages if p not in set(reftests)]
    home = tempfile.mkdtemp(prefix='vh-')
    shots = Screenshots(home, lambda url, out: vesko_screenshot(args, url, out, home))

    def record(page, result):
        with State.lock:
            if page not in State.results:
                State.results[page] = result
            # Kept as the run goes, so a run cut short keeps what it measured.
            if len(State.results) % 25 == 0:
                save(args.out, args.save_to, State.results)

    def pages_in_one_process(job):
        # One runner walks the job's pages: each page, once it has posted its results, is
        # sent on to the next one (a reload of the runtime, not a new process). A page that
        # crashes the runner or posts nothing in its time ends the process; the next page
        # starts a new one.
        env = dict(os.environ, VESKO_HOME=home + '/' + str(job))
        while True:
            with State.lock:
                first = take_page(job)
            if first is None:
                return
            p = subprocess.Popen([args.vesko, '--url', 'http://127.0.0.1:%d/%s' % (port, urllib.parse.quote(first)),
                                  '--seconds', '86400', '--quiet'],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
            tail = collections.deque(maxlen=40)
            reader = threading.Thread(target=lambda: [tail.append(l) for l in p.stdout], daemon=True)
            reader.start()
            while True:
                time.sleep(0.02)
                with State.lock:
                    page, since = State.current.get(job, (None, 0))
                if page is None:
                    break
                ended = p.poll() is not None
                late = time.time() - since > args.page_seconds
                if ended or late:
                    # A runner killed by a signal crashed; one that posted nothing in the page's
                    # time is stopped (the page never finished, or the runner hangs).
                    text = b''.join(tail)[-600:].decode('utf-8', 'replace')
                    record(page, {'results': [], 'done': False, 'tail': text,
                                  'crash': ended and p.returncode < 0, 'timeout': not ended})
                    with State.lock:
                        State.current.pop(job, None)
                    break
            if p.poll() is None:
                p.kill()
            p.wait()
            reader.join(5)
            sys.stderr.write('.')
            sys.stderr.flush()

    def reftest_worker():
        while True:
            with State.lock:
                if not reftests:
                    return
                page = reftests.pop(0)
            run_reftest(port, page, reftest_of(args.root, page), shots)
            sys.stderr.write('.')
            sys.stderr.flush()

    ts = [threading.Thread(target=pages_in_one_process, args=(k,), daemon=True) for k in range(args.jobs)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    ts = [threading.Thread(target=reftest_worker, daemon=True) for _ in range(args.jobs)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    shutil.rmtree(home, ignore_errors=True)


# Reftests are drawn on a screen of the size web-platform-tests gives them.
REFTEST_SCREEN = (800, 600)
# The time a reftest gets to draw, and to take its reftest-wait class off, before its screenshot:
# at most this long in Chromium; in the runner, which starts slower on a busy machine, this long
# after its load.
REFTEST_SECONDS = 3
REFTEST_RUNNER_SECONDS = 10
# The runner's steps for a screenshot, as Chromium's is taken: once the page loaded, took its
# reftest-wait class off (or the time is up) and has its fonts, and two animation frames later,
# so that what it drew last is on the screen.
REFTEST_STEPS = [
    {'type': 'wait', 'timeout': REFTEST_RUNNER_SECONDS,
     'until': "document.readyState === 'complete' && "
              "!document.documentElement.classList.contains('reftest-wait')"},
    # Fonts the page is loading are waited for, as web-platform-tests' reftest harness does.
    {'type': 'eval', 'script': 'window.__reftestFonts = !(document.fonts && document.fonts.ready); '
                               'if (!window.__reftestFonts) document.fonts.ready.then(function () { '
                               'window.__reftestFonts = true; });'},
    {'type': 'wait', 'until': 'window.__reftestFonts === true', 'timeout': REFTEST_RUNNER_SECONDS},
    {'type': 'eval', 'script': 'window.__reftestFrames = 0; requestAnimationFrame(function () { '
                               'requestAnimationFrame(function () { window.__reftestFrames = 2; }); });'},
    {'type': 'wait', 'until': 'window.__reftestFrames === 2', 'timeout': REFTEST_RUNNER_SECONDS},
]


class Screenshots:
    """Screenshots of pages, each taken once per run: references are shared by many tests."""

    def __init__(self, folder, take):
        self.folder, self.take = folder, take
        self.lock = threading.Lock()
        self.taken = {}

    def of(self, url):
        with self.lock:
            event = self.taken.get(url)
            mine = event is None
            if mine:
                event = self.taken[url] = threading.Event()
        out = os.path.join(self.folder, 'shot-%d.png' % (hash(url) & 0xffffffffffff))
        if mine:
            try:
                self.take(url, out)
            finally:
                event.set()
        else:
            event.wait()
        return out


def run_reftest(port, page, reftest, shots):
    relation, ref, allowed = reftest
    started = time.time()
    base = 'http://127.0.0.1:%d/' % port
    test_png = shots.of(base + page)
    ref_png = shots.of(base + ref)
    ok, message = reftest_verdict(test_png, ref_png, relation, allowed)
    with State.lock:
        State.results[page] = {'results': [[1 if ok else 0, 'reftest :: ' + message]], 'done': True,
                               'seconds': time.time() - started, 'reftest': True}
        # Kept as the run goes, so a run cut short keeps what it measured.
        if State.args and len(State.results) % 10 == 0:
            save(State.args.out, State.args.save_to, State.results)


def vesko_screenshot(args, url, out, home):
    env = dict(os.environ, VESKO_HOME=home + '/' + str(threading.get_ident()))
    steps = out + '.steps.json'
    with open(steps, 'w') as f:
        json.dump(REFTEST_STEPS + [{'type': 'screenshot', 'file': os.path.abspath(out)}], f)
    # Shown as a browser window shows a page, not as a game's screen.
    try:
        subprocess.run([args.vesko, '--url', url, '--input', steps, '--screen', '%dx%d@1' % REFTEST_SCREEN,
                        '--option', 'pageLayout=document'],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                       timeout=3 * REFTEST_RUNNER_SECONDS + 30)
    except subprocess.TimeoutExpired:
        pass
    finally:
        os.remove(steps)


# Resolves once the page has taken its reftest-wait class off (or after a while), and two
# animation frames later, so what it drew last is on screen.
SETTLED = """new Promise(function (done) {
  var until = Date.now() + %d;
  (function look() {
    if (document.documentElement.classList.contains('reftest-wait') && Date.now() < until)
      return setTimeout(look, 20);
    requestAnimationFrame(function () { requestAnimationFrame(function () { done(1); }); });
  })();
})"""


def chromium_screenshot(browser, url, out):
    def send(method, params=None, session=None):
        return browser.send(method, params, session, timeout=60)
    target = send('Target.createTarget', {'url': 'about:blank'})['targetId']
    try:
        session = send('Target.attachToTarget', {'targetId': target, 'flatten': True})['sessionId']
        send('Page.enable', session=session)
        send('Emulation.setDeviceMetricsOverride', {'width': REFTEST_SCREEN[0], 'height': REFTEST_SCREEN[1],
                                                    'deviceScaleFactor': 1, 'mobile': False}, session)
        send('Page.navigate', {'url': url}, session)
        browser.wait_for('Page.loadEventFired', timeout=60)
        send('Runtime.evaluate', {'expression': SETTLED % (REFTEST_SECONDS * 1000), 'awaitPromise': True},
             session)
        shot = send('Page.captureScreenshot', {'format': 'png'}, session)
        with open(out, 'wb') as f:
            f.write(base64.b64decode(shot['data']))
    except (TimeoutError, RuntimeError):
        pass
    finally:
        try:
            send('Target.closeTarget', {'targetId': target})
        except (TimeoutError, RuntimeError):
            pass


def run_chromium_reftests(args, port, pages):
    # One browser per job, driven over the DevTools protocol, each drawing one page at a time.
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from record_input_events import Browser
    folder = tempfile.mkdtemp(prefix='chr-shots-')
    browsers = threading.local()
    shots = Screenshots(folder, lambda url, out: chromium_screenshot(browsers.browser, url, out))
    todo = list(pages)
    lock = threading.Lock()
    opened = []

    def worker():
        browsers.browser = Browser(('--disable-gpu', '--hide-scrollbars', '--enable-unsafe-swiftshader',
                                    '--use-angle=swiftshader'))
        with lock:
            opened.append(browsers.browser)
        while True:
            with lock:
                if not todo:
                    return
                page = todo.pop(0)
            run_reftest(port, page, reftest_of(args.root, page), shots)
            sys.stderr.write('.')
            sys.stderr.flush()
    ts = [threading.Thread(target=worker, daemon=True) for _ in range(args.jobs)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    for browser in opened:
        browser.close()
    shutil.rmtree(folder, ignore_errors=True)


def run_chromium(args, port, pages):
    reftests = [p for p in pages if reftest_of(args.root, p)]
    pages = [p for p in pages if p not in set(reftests)]
    if pages:
        run_chromium_pages(args, port, pages)
    if reftests:
        run_chromium_reftests(args, port, reftests)


def run_chromium_pages(args, port, pages):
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


def canvas_part(page, result):
    """The part of the canvas suite a page counts in: element, offscreen, offscreen workers (the
    tests of .worker.js files), reftests; None for a page outside html/canvas."""
    if not page.startswith('html/canvas/'):
        return None
    if result.get('reftest'):
        return 'reftests'
    area = page.split('/')[2] if page.count('/') > 2 else 'other'
    if page.endswith('.worker.html'):
        return area + ' workers'
    return area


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
    part_total, part_passed = collections.Counter(), collections.Counter()
    part_pages, part_whole = collections.Counter(), collections.Counter()
    failures, slow, broken = [], [], []
    for page in pages:
        result = theirs[page]
        folder = '/'.join(page.split('/')[:-1])
        mine = ours.get(page, {})
        ok, failed = page_verdict(mine, result)
        total[folder] += ok + len(failed)
        passed[folder] += ok
        part = canvas_part(page, result)
        if part:
            part_total[part] += ok + len(failed)
            part_passed[part] += ok
            if whole(result):
                part_pages[part] += 1
                part_whole[part] += bool(mine.get('done') and not failed and
                                         not any(not r[0] for r in mine.get('results', [])))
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
                'hang' if mine.get('hang') else 'crash' if mine.get('crash') else \
                'no result in its time' if mine.get('timeout') else 'no result'
            failures.append((page, len(failed) + len(own_failures), why))
        # A reftest's time is that of its screenshots, not of the page.
        if not result.get('reftest') and result.get('seconds', 0) <= SLOW_SECONDS and \
                (not mine.get('done') or mine.get('seconds', 0) > SLOW_SECONDS):
            slow.append((page, result.get('seconds', 0), mine.get('seconds')))
    print('%-50s %15s %11s' % ('folder', 'subtests', 'whole pages'))
    for folder in sorted(total):
        print('%-50s %7d/%7d %5d/%5d' % (folder, passed[folder], total[folder], pages_passed[folder],
                                         pages_total[folder]))
    if part_total:
        print('%-50s %15s %11s %7s' % ('part of html/canvas', 'subtests', 'whole pages', ''))
        for part in sorted(part_total):
            print('%-50s %7d/%7d %5d/%5d %6.1f%%' % (part, part_passed[part], part_total[part], part_whole[part],
                                                   part_pages[part],
                                                   100.0 * part_whole[part] / max(1, part_pages[part])))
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
    if len(sys.argv) > 2 and sys.argv[1] == 'list-canvas':
        for page in list_canvas(sys.argv[2]):
            print(page)
        return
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
    args.root = os.path.abspath(args.root)
    State.page_timeout_ms = args.page_seconds * 1000
    pages = [l.strip() for l in open(args.listfile) if l.strip() and not l.startswith('#')]
    earlier = json.load(open(args.out)) if os.path.exists(args.out) else {}
    if args.missing_only:
        pages = [p for p in pages if p not in earlier]
    if not pages:
        print('%s: every page has a result already' % args.engine)
        return
    args.save_to = earlier
    State.args = args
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
