// What a child window's scripts are handed is of the child's realm: the bodies of its XHR and
// fetch answers (ArrayBuffers, bytes, parsed JSON) answer its own instanceof, and its own
// WebAssembly has the streaming forms. The page runs itself again in an iframe as the child.
var ADD = [0, 97, 115, 109, 1, 0, 0, 0, 1, 7, 1, 96, 2, 127, 127, 1, 127, 3, 2, 1, 0, 7, 7, 1, 3, 97, 100, 100, 0, 0,
    10, 9, 1, 7, 0, 32, 0, 32, 1, 106, 11];
function childChecks(done) {
    var r = {};
    function kinds(value) {
        return [value instanceof ArrayBuffer, value instanceof Uint8Array, value instanceof Object,
            value instanceof Array].join(' ');
    }
    var xhr = new XMLHttpRequest();
    xhr.open('GET', location.pathname);
    xhr.responseType = 'arraybuffer';
    xhr.onload = function () {
        r.xhrBuffer = kinds(xhr.response) + ' ' + (xhr.response.byteLength > 0) + ' ' + (xhr.response === xhr.response);
        fetch(location.pathname).then(function (response) {
            return response.arrayBuffer();
        }).then(function (buffer) {
            r.fetchBuffer = kinds(buffer) + ' ' + (buffer.byteLength > 0);
            return fetch(location.pathname).then(function (response) { return response.bytes(); });
        }).then(function (bytes) {
            r.fetchBytes = kinds(bytes) + ' ' + (bytes.buffer instanceof ArrayBuffer);
            return fetch('data:application/json,{"list":[1,2]}').then(function (response) { return response.json(); });
        }).then(function (json) {
            r.fetchJson = kinds(json) + ' ' + kinds(json.list);
            r.streaming = typeof WebAssembly.compileStreaming + ' ' + typeof WebAssembly.instantiateStreaming;
            var wasm = new Response(new Uint8Array(ADD), { headers: { 'Content-Type': 'application/wasm' } });
            return WebAssembly.instantiateStreaming(wasm);
        }).then(function (result) {
            r.instantiated = (result.module instanceof WebAssembly.Module) + ' ' + result.instance.exports.add(2, 3);
            return WebAssembly.compileStreaming(new Response(new Uint8Array(ADD)));
        }).catch(function (error) {
            r.wrongType = error instanceof TypeError;
        }).then(function () {
            done(r);
        });
    };
    xhr.send();
}
function run(done) {
    if (window.parent !== window) {
        childChecks(function (r) { window.parent.childDone(r); });
        return;
    }
    window.childDone = done;
    var frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.src = location.pathname + '?child';
    document.body.appendChild(frame);
}
