// WebAssembly's promise entry points settle as in browsers: modules and instances, CompileError,
// LinkError and TypeError; the streaming ones check the Response first; a worker compiles too.
function run(done) {
    var ADD = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 7, 1, 96, 2, 127, 127, 1, 127, 3, 2, 1, 0, 7, 7, 1, 3,
        97, 100, 100, 0, 0, 10, 9, 1, 7, 0, 32, 0, 32, 1, 106, 11]);
    // A module that imports env.f, a function of one i32.
    var IMP = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 1, 127, 0, 2, 9, 1, 3, 101, 110, 118, 1, 102,
        0, 0]);
    var result = {};
    function kind(v) { return Object.prototype.toString.call(v); }
    function wasmResponse(bytes, init) {
        init = init || {};
        if (!init.headers)
            init.headers = { 'Content-Type': 'application/wasm' };
        return new Response(bytes, init);
    }
    // Error kinds only: the engines word their compile errors each their own way.
    var cases = [
        ['compile', function () { return WebAssembly.compile(ADD).then(kind); }],
        ['compile an ArrayBuffer', function () { return WebAssembly.compile(ADD.buffer).then(kind); }],
        ['compile bad bytes', function () { return WebAssembly.compile(new Uint8Array([1, 2, 3])); }],
        ['compile nothing', function () { return WebAssembly.compile(new Uint8Array(0)); }],
        ['compile a number', function () { return WebAssembly.compile(42); }],
        ['compile without an argument', function () { return WebAssembly.compile(); }],
        ['instantiate bytes', function () {
            return WebAssembly.instantiate(ADD).then(function (r) {
                return kind(r.module) + ' ' + kind(r.instance) + ' ' + r.instance.exports.add(2, 3);
            });
        }],
        ['instantiate a module', function () {
            return WebAssembly.instantiate(new WebAssembly.Module(ADD)).then(function (i) {
                return kind(i) + ' ' + i.exports.add(4, 5);
            });
        }],
        ['no import object', function () { return WebAssembly.instantiate(IMP); }],
        ['import module missing', function () { return WebAssembly.instantiate(IMP, {}); }],
        ['import field missing', function () { return WebAssembly.instantiate(IMP, { env: {} }); }],
        ['import of the wrong type', function () { return WebAssembly.instantiate(IMP, { env: { f: 1 } }); }],
        ['module import missing', function () {
            return WebAssembly.instantiate(new WebAssembly.Module(IMP), { env: {} });
        }],
        ['import given', function () {
            return WebAssembly.instantiate(IMP, { env: { f: function () {} } }).then(function (r) { return kind(r.instance); });
        }],
        ['instantiate a wrong version', function () { return WebAssembly.instantiate(new Uint8Array([0, 97, 115, 109, 2, 0, 0, 0])); }],
        ['instantiate a number', function () { return WebAssembly.instantiate(7); }],
        ['imports not an object', function () { return WebAssembly.instantiate(ADD, 5); }],
        ['stream a fetch', function () { return WebAssembly.compileStreaming(fetch('/net/add.wasm')).then(kind); }],
        ['stream a response', function () {
            return fetch('/net/add.wasm').then(function (r) { return WebAssembly.compileStreaming(r); }).then(kind);
        }],
        ['instantiate a stream', function () {
            return WebAssembly.instantiateStreaming(fetch('/net/add.wasm')).then(function (r) {
                return kind(r.module) + ' ' + r.instance.exports.add(20, 22);
            });
        }],
        ['stream of another type', function () { return WebAssembly.compileStreaming(fetch('/net/add.bin')); }],
        ['stream not found', function () { return WebAssembly.compileStreaming(fetch('/net/missing')); }],
        ['stream of bytes', function () { return WebAssembly.compileStreaming(ADD); }],
        ['stream of nothing', function () { return WebAssembly.compileStreaming(); }],
        ['stream of a rejection', function () { return WebAssembly.compileStreaming(Promise.reject(new RangeError('x'))); }],
        ['stream a made response', function () { return WebAssembly.compileStreaming(wasmResponse(ADD)).then(kind); }],
        ['made response without a type', function () { return WebAssembly.compileStreaming(new Response(ADD)); }],
        ['type with a parameter', function () {
            return WebAssembly.compileStreaming(wasmResponse(ADD, { headers: { 'Content-Type': 'application/wasm; charset=x' } }));
        }],
        ['type in capitals', function () {
            return WebAssembly.compileStreaming(wasmResponse(ADD, { headers: { 'Content-Type': 'APPLICATION/WASM' } })).then(kind);
        }],
        ['type with spaces', function () {
            return WebAssembly.compileStreaming(wasmResponse(ADD, { headers: { 'Content-Type': ' application/wasm\t' } })).then(kind);
        }],
        ['status 500', function () { return WebAssembly.compileStreaming(wasmResponse(ADD, { status: 500 })); }],
        ['body read already', function () {
            var r = wasmResponse(ADD);
            return r.arrayBuffer().then(function () { return WebAssembly.compileStreaming(r); });
        }],
        ['stream bad bytes', function () { return WebAssembly.compileStreaming(wasmResponse(new Uint8Array([1, 2, 3]))); }],
        ['stream with an import missing', function () { return WebAssembly.instantiateStreaming(wasmResponse(IMP), {}); }],
        ['stream an error response', function () { return WebAssembly.compileStreaming(Response.error()); }],
        ['order', function () {
            var order = [];
            var p = WebAssembly.compile(ADD).then(function () { order.push('compiled'); });
            order.push('sync');
            return p.then(function () { return order.join(','); });
        }],
        ['in a worker', function () {
            var source = 'onmessage = function (e) {' +
                '  WebAssembly.instantiateStreaming(new Response(e.data, { headers: { "Content-Type": "application/wasm" } }))' +
                '    .then(function (r) { return WebAssembly.instantiate(r.module); })' +
                '    .then(function (i) { return WebAssembly.compile(new Uint8Array([9])).catch(function (e) { return i.exports.add(40, 2) + " " + e.name; }); })' +
                '    .then(function (text) { postMessage(text); });' +
                '};';
            return new Promise(function (resolve) {
                var worker = new Worker(URL.createObjectURL(new Blob([source])));
                worker.onmessage = function (e) { worker.terminate(); resolve(e.data); };
                worker.postMessage(ADD);
            });
        }]
    ];
    var facts = {
        'lengths': [WebAssembly.compileStreaming.length, WebAssembly.instantiateStreaming.length,
            WebAssembly.compile.length, WebAssembly.instantiate.length].join(' '),
        'names': WebAssembly.compileStreaming.name + ' ' + WebAssembly.instantiateStreaming.name,
        'validate': WebAssembly.validate(ADD) + ' ' + WebAssembly.validate(new Uint8Array([1])),
        'streaming is enumerable': Object.keys(WebAssembly).indexOf('compileStreaming') >= 0
    };
    for (var key in facts)
        result[key] = facts[key];
    var i = 0;
    function next() {
        if (i === cases.length) {
            done(result);
            return;
        }
        var entry = cases[i++];
        var settled;
        try {
            settled = Promise.resolve(entry[1]());
        } catch (e) {
            settled = Promise.resolve('throws ' + e.name);
        }
        settled.then(function (value) {
            result[entry[0]] = value === undefined ? 'resolves' : String(value);
        }, function (error) {
            result[entry[0]] = 'rejects ' + (error && error.name);
        }).then(next);
    }
    next();
}
