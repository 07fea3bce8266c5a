// The worker of waitasync.html: notifies the page's waits and waits itself for the page.
var i32 = null, mem = null, pending = null;
// A module of the page's shared memory exporting notify(address, count): wasm's atomic notify.
var NOTIFY = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 7, 1, 96, 2, 127, 127, 1, 127, 2, 9, 1, 1, 101, 1,
    109, 2, 3, 1, 1, 3, 2, 1, 0, 7, 10, 1, 6, 110, 111, 116, 105, 102, 121, 0, 0, 10, 12, 1, 10, 0, 32, 0, 32, 1,
    254, 0, 2, 0, 11]);
onmessage = function (e) {
    var step = e.data.step;
    if (e.data.mem) {
        mem = e.data.mem;
        i32 = new Int32Array(mem.buffer);
    }
    if (step === 'notify') {
        Atomics.store(i32, 2, 1);
        postMessage('notified ' + Atomics.notify(i32, 2));
    } else if (step === 'wasm notify') {
        Atomics.store(i32, 3, 1);
        var exports = new WebAssembly.Instance(new WebAssembly.Module(NOTIFY), { e: { m: mem } }).exports;
        postMessage('notified ' + exports.notify(12, 1));
    } else if (step === 'wait') {
        var r = Atomics.waitAsync(i32, 4, 0);
        pending = r.value;
        postMessage(r.async + ' ' + (r.value instanceof Promise));
    } else if (step === 'result') {
        pending.then(function (v) { postMessage(v); });
    } else if (step === 'time-out') {
        var t = Atomics.waitAsync(i32, 5, 0, 10);
        t.value.then(function (v) { postMessage(t.async + ' ' + v); });
    }
};
