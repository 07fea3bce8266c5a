#!/usr/bin/env python3
"""Runs the network pages of this folder in headless Chromium and writes what each one reports
to <page>.chromium.json, the values NetPageTest expects of the runtime.

The server answers the routes that NetPageTest's server answers, and WebSocket paths as the
test's WebSocket server does (/echo, /bye, /drop, /closedrop). Run it by hand after changing a page:
    python3 tests/rt2/script/builtin/net/chromium.py [page.js ...]
"""

import base64
import hashlib
import json
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
RESULTS = {}
# A module exporting add(i32, i32), as NetPageTest's server serves it.
ADD_WASM = bytes([0, 97, 115, 109, 1, 0, 0, 0, 1, 7, 1, 96, 2, 127, 127, 1, 127, 3, 2, 1, 0, 7, 7, 1, 3,
                  97, 100, 100, 0, 0, 10, 9, 1, 7, 0, 32, 0, 32, 1, 106, 11])
RESULT_ARRIVED = threading.Event()


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    ws_port = 0
    refused_port = 0

    def log_message(self, *args):
        pass

    def answer(self, status, body=b'', content_type='text/plain', headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header('Content-Type', content_type)
            self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if status not in (204, 304) and self.command != 'HEAD':
            self.wfile.write(body)

    def route(self):
        path = urllib.parse.urlsplit(self.path).path
        if path == '/net/text':
            return self.answer(200, b'hello')
        if path == '/net/empty':
            return self.answer(204)
        if path == '/net/moved':
            return self.answer(301, b'', headers=[('Location', '/net/missing')])
        if path == '/net/missing':
            return self.answer(404, b'nope')
        if path == '/net/broken':
            return self.answer(500, b'{"oops":1}', 'application/json')
        if path == '/net/slow':
            time.sleep(3)
            return self.answer(200, b'late')
        if path in ('/net/add.wasm', '/net/add.bin'):
            return self.answer(200, ADD_WASM, 'application/wasm' if path.endswith('.wasm') else 'application/octet-stream')
        if path == '/net/headers':
            seen = {name.lower(): value for name, value in self.headers.items()}
            return self.answer(200, json.dumps(seen).encode(), 'application/json')
        if path.startswith('/pages/'):
            name = path[len('/pages/'):]
            with open(os.path.join(HERE, name), 'rb') as f:
                script = f.read().decode()
            page = PAGE.replace('%SCRIPT%', script).replace('%NAME%', name)
            page = page.replace('%WS%', 'ws://127.0.0.1:%d' % self.ws_port)
            page = page.replace('%REFUSED%', '127.0.0.1:%d' % self.refused_port)
            return self.answer(200, page.encode(), 'text/html; charset=utf-8')
        return self.answer(404, b'no route')

    def do_GET(self):
        self.route()

    def do_HEAD(self):
        self.route()

    def do_POST(self):
        length = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(length)
        if self.path.startswith('/result/'):
            RESULTS[urllib.parse.unquote(self.path[len('/result/'):])] = json.loads(body)
            RESULT_ARRIVED.set()
            return self.answer(204)
        self.route()


# The page: the script's run(done) reports its result object to the server.
PAGE = '''<!DOCTYPE html><html><head><title>%NAME%</title></head><body><script>
var WS = '%WS%';
var REFUSED = '%REFUSED%';
%SCRIPT%
run(function (result) {
    var x = new XMLHttpRequest();
    x.open('POST', '/result/%NAME%');
    x.send(JSON.stringify(result));
});
</script></body></html>'''


def ws_accept(conn):
    data = b''
    while b'\r\n\r\n' not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    head = data.split(b'\r\n\r\n', 1)[0].decode('latin-1').split('\r\n')
    path = head[0].split(' ')[1]
    fields = {}
    for line in head[1:]:
        name, _, value = line.partition(':')
        fields[name.strip().lower()] = value.strip()
    accept = base64.b64encode(hashlib.sha1(
        (fields['sec-websocket-key'] + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').encode()).digest()).decode()
    conn.sendall(('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
                  'Sec-WebSocket-Accept: %s\r\n\r\n' % accept).encode())
    return path


def ws_send(conn, opcode, payload):
    header = bytes([0x80 | opcode])
    if len(payload) < 126:
        header += bytes([len(payload)])
    elif len(payload) < 65536:
        header += bytes([126]) + struct.pack('>H', len(payload))
    else:
        header += bytes([127]) + struct.pack('>Q', len(payload))
    conn.sendall(header + payload)


def ws_read(conn):
    def exact(n):
        out = b''
        while len(out) < n:
            chunk = conn.recv(n - len(out))
            if not chunk:
                raise EOFError
            out += chunk
        return out
    first, second = exact(2)
    length = second & 0x7f
    if length == 126:
        length = struct.unpack('>H', exact(2))[0]
    elif length == 127:
        length = struct.unpack('>Q', exact(8))[0]
    mask = exact(4)
    payload = bytes(b ^ mask[i % 4] for i, b in enumerate(exact(length)))
    return first & 0x0f, payload


def ws_session(conn):
    try:
        path = ws_accept(conn)
        if path == '/drop':
            ws_send(conn, 1, b'bye')
            time.sleep(0.2)
            conn.shutdown(socket.SHUT_RDWR)
            return
        if path == '/closedrop':
            ws_send(conn, 1, b'bye')
            ws_send(conn, 8, struct.pack('>H', 4001) + b'bye')
            conn.shutdown(socket.SHUT_RDWR)
            return
        if path == '/bye':
            ws_send(conn, 1, b'bye')
            ws_send(conn, 8, struct.pack('>H', 4001) + b'done')
            ws_read(conn)
            return
        while True:
            opcode, payload = ws_read(conn)
            if opcode == 8:
                # As the test's server does: the code alone goes back.
                ws_send(conn, 8, payload[:2])
                return
            ws_send(conn, opcode, payload)
    except (EOFError, OSError):
        pass
    finally:
        conn.close()


def ws_serve(listener):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=ws_session, args=(conn,), daemon=True).start()


def main():
    pages = sys.argv[1:] or sorted(name for name in os.listdir(HERE) if name.endswith('.js'))
    listener = socket.socket()
    listener.bind(('127.0.0.1', 0))
    listener.listen(16)
    Handler.ws_port = listener.getsockname()[1]
    Handler.refused_port = free_port()
    threading.Thread(target=ws_serve, args=(listener,), daemon=True).start()
    server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    for page in pages:
        RESULT_ARRIVED.clear()
        browser = subprocess.Popen(['chromium', '--headless=new', '--no-sandbox', '--disable-gpu',
                                    '--enable-logging=stderr', '--v=0',
                                    '--user-data-dir=/tmp/vesko-net-chromium', '--remote-debugging-port=0',
                                    'http://127.0.0.1:%d/pages/%s' % (port, page)],
                                   stdout=subprocess.DEVNULL,
                                   stderr=None if os.environ.get('VERBOSE') else subprocess.DEVNULL)
        try:
            if not RESULT_ARRIVED.wait(60):
                sys.exit('no result from ' + page)
        finally:
            browser.terminate()
            browser.wait()
        out = os.path.join(HERE, page[:-3] + '.chromium.json')
        with open(out, 'w') as f:
            json.dump(RESULTS[page], f, indent=1, sort_keys=True, ensure_ascii=False)
            f.write('\n')
        print('wrote', out)


if __name__ == '__main__':
    main()
