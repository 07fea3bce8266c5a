// Writes the seed corpus of the structured_clone target: messages written by clone.js itself.
//   node tests/fuzz/structured_clone/make_corpus.js
'use strict';
var fs = require('fs');
var path = require('path');
var root = path.join(__dirname, '..', '..', '..');
var native = { _webgame: {} };
function Blob(parts, options) {
    this._data = new Uint8Array(Buffer.concat(parts.map(function (p) { return Buffer.from(p); }))).buffer;
    this.type = options && options.type || '';
}
function File(parts, name, options) {
    Blob.call(this, parts, options);
    this.name = name;
    this.lastModified = options.lastModified;
}
File.prototype = Object.create(Blob.prototype);
var sandbox = { Blob: Blob, File: File };
var source = fs.readFileSync(path.join(root, 'rt2/script/builtin/webgame/clone.js'), 'utf8');
new Function('global', 'vesko_native', source.replace('})(this, vesko_native);', '})(global, vesko_native);'))(
    Object.assign(Object.create(globalThis), sandbox), native);
var wg = native._webgame;
wg.bitmapPixels = function (v) { return v && v.isBitmap ? { width: v.width, height: v.height, data: v.data } : null; };

var buffer = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]).buffer;
var cyclic = { name: 'cycle' };
cyclic.self = cyclic;
var sparse = [1, , 3];
sparse.extra = true;
var seeds = {
    primitives: [undefined, null, true, false, 0, -0, 1.5, -7, 4294967295, NaN, 'text', 'wide \u4e2d\ud800', 12n, -99n],
    object: { a: 1, b: { c: [1, 2, { d: 'e' }] } },
    cycle: cyclic,
    sparse: sparse,
    dates: [new Date(0), /ab+c/gi],
    collections: [new Map([[1, 'a'], ['b', { c: 2 }]]), new Set([1, 'two', { three: 3 }])],
    boxes: [Object(true), Object(2), Object('s'), Object(3n)],
    buffers: { whole: buffer, bytes: new Uint8Array(buffer, 1, 3), floats: new Float32Array(buffer, 4, 1), view: new DataView(buffer, 2, 2), shorts: new Int16Array([1, -1]), bigs: new BigInt64Array([5n]) },
    errors: [new TypeError('bad', { cause: 'because' }), new Error('plain'), new RangeError('range')],
    blobs: [new Blob(['hello'], { type: 'text/plain' }), new File(['abc'], 'a.txt', { type: 'text/plain', lastModified: 42 })],
    bitmap: { isBitmap: true, width: 2, height: 1, data: new Uint8Array([255, 0, 0, 255, 0, 255, 0, 128]) },
    pixi: { data: ['http://127.0.0.1/a.png', 'premultiply-alpha-on-upload'], uuid: 'x', id: 1 },
    // A module with one exported function (its bytes travel); compiled again when read.
    module: { module: new WebAssembly.Module(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 127,
        3, 2, 1, 0, 7, 5, 1, 1, 102, 0, 0, 10, 6, 1, 4, 0, 65, 7, 11])) }
};
seeds.errors.forEach(function (error) {
    error.stack = error.name + ': ' + error.message + '\n    at http://fuzz.test/a.js:1:2';
});
var out = path.join(__dirname, 'corpus');
fs.mkdirSync(out, { recursive: true });
Object.keys(seeds).forEach(function (name) {
    fs.writeFileSync(path.join(out, name), Buffer.from(wg.serialize(seeds[name]).bytes));
});
// Shared memory is written only where it can be shared: its ids, made up here, name nothing the
// reader kept (a SharedArrayBuffer, a wasm memory, and one inside a view).
function sharedSeed(bytes) {
    return Buffer.from([0x56, 1].concat(bytes));
}
function id(n) {
    var b = Buffer.alloc(8);
    b.writeDoubleLE(n);
    return Array.from(b);
}
fs.writeFileSync(path.join(out, 'shared_buffer'), sharedSeed([28].concat(id(1))));
fs.writeFileSync(path.join(out, 'shared_memory'), sharedSeed([29].concat(id(2))));
fs.writeFileSync(path.join(out, 'shared_view'), sharedSeed([16, 5, 0, 0, 0, 0, 1, 0, 0, 0, 28].concat(id(3))));
// Moved buffers (version 2): the value names them by their place in the ids that follow it; the
// ids, made up here, name nothing kept (one buffer, and an array that names one buffer twice).
function u32(n) {
    var b = Buffer.alloc(4);
    b.writeUInt32LE(n);
    return Array.from(b);
}
fs.writeFileSync(path.join(out, 'moved_buffer'), Buffer.from([0x56, 2, 31].concat(u32(0), id(1), u32(1))));
fs.writeFileSync(path.join(out, 'moved_twice'),
    Buffer.from([0x56, 2, 10].concat(u32(2), [31], u32(0), [31], u32(0), id(7), id(8), u32(2))));
