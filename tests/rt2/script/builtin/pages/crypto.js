// crypto in a page and in a dedicated worker: getRandomValues, randomUUID and subtle.digest with
// their errors. probe() runs in both (its source is the worker's); run(done) reports both results.
function probe() {
    var out = {};
    function errorText(e) {
        return [e && e.constructor && e.constructor.name, e && e.name, e && e.code, e instanceof DOMException, e && e.message].join('|');
    }
    function attempt(fn) {
        try {
            var result = fn();
            return 'ok:' + (result && result.constructor && result.constructor.name) + ':' + (result && result.length);
        } catch (e) {
            return errorText(e);
        }
    }
    function hex(buffer) {
        return Array.prototype.map.call(new Uint8Array(buffer), function (b) { return (b < 16 ? '0' : '') + b.toString(16); }).join('');
    }

    // getRandomValues: integer views only, at most 65,536 bytes, the same view back.
    out.rvFloat32 = attempt(function () { return crypto.getRandomValues(new Float32Array(4)); });
    out.rvFloat64 = attempt(function () { return crypto.getRandomValues(new Float64Array(4)); });
    out.rvDataView = attempt(function () { return crypto.getRandomValues(new DataView(new ArrayBuffer(4))); });
    out.rvArrayBuffer = attempt(function () { return crypto.getRandomValues(new ArrayBuffer(4)); });
    out.rvNumber = attempt(function () { return crypto.getRandomValues(5); });
    out.rvNull = attempt(function () { return crypto.getRandomValues(null); });
    out.rvArray = attempt(function () { return crypto.getRandomValues([1, 2]); });
    out.rvNothing = attempt(function () { return crypto.getRandomValues(); });
    out.rvTooLarge = attempt(function () { return crypto.getRandomValues(new Uint8Array(65537)); });
    out.rvTooLarge32 = attempt(function () { return crypto.getRandomValues(new Uint32Array(16385)); });
    out.rvFloatTooLarge = attempt(function () { return crypto.getRandomValues(new Float32Array(65537)); });
    out.rvLargest = attempt(function () { return crypto.getRandomValues(new Uint8Array(65536)); });
    out.rvTypes = ['Int8Array', 'Uint8Array', 'Uint8ClampedArray', 'Int16Array', 'Uint16Array', 'Int32Array',
        'Uint32Array', 'BigInt64Array', 'BigUint64Array'].map(function (name) {
        return attempt(function () { return crypto.getRandomValues(new self[name](3)); });
    }).join(',');
    out.rvSameView = (function () { var a = new Int16Array(3); return crypto.getRandomValues(a) === a; })();
    out.rvResizable = attempt(function () { return crypto.getRandomValues(new Uint8Array(new ArrayBuffer(4, { maxByteLength: 16 }))); });
    out.rvDetached = attempt(function () {
        var buffer = new ArrayBuffer(8);
        var view = new Uint8Array(buffer);
        structuredClone(buffer, { transfer: [buffer] });
        return crypto.getRandomValues(view);
    });
    out.rvShared = typeof SharedArrayBuffer === 'function'
        ? attempt(function () { return crypto.getRandomValues(new Uint8Array(new SharedArrayBuffer(8))); })
        : 'no SharedArrayBuffer';
    out.rvIllegal = attempt(function () { return crypto.getRandomValues.call({}, new Uint8Array(2)); });
    // The bytes are random: every byte value within 65,536 of them, only the view's own bytes
    // written, and two fills that differ.
    out.rvEveryByteValue = (function () {
        var seen = new Set(crypto.getRandomValues(new Uint8Array(65536)));
        return seen.size;
    })();
    out.rvOnlyItsBytes = (function () {
        var whole = new Uint8Array(16);
        var inner = new Uint32Array(whole.buffer, 4, 2);
        for (var tries = 0; tries < 4; tries++) {
            crypto.getRandomValues(inner);
            if (inner[0] !== 0 && inner[1] !== 0)
                break;
        }
        return [whole.subarray(0, 4).join(), whole.subarray(12).join(), inner[0] !== 0 && inner[1] !== 0].join(' ');
    })();
    out.rvBigInts = typeof crypto.getRandomValues(new BigUint64Array(1))[0];
    out.rvDiffer = (function () {
        var a = crypto.getRandomValues(new Uint32Array(4)).join();
        var b = crypto.getRandomValues(new Uint32Array(4)).join();
        return a !== b;
    })();

    // randomUUID: version 4, RFC 4122's variant, lower case, never the same twice.
    out.uuids = (function () {
        var seen = new Set();
        var form = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
        for (var i = 0; i < 1000; i++) {
            var id = crypto.randomUUID();
            if (!form.test(id))
                return 'bad form: ' + id;
            seen.add(id);
        }
        return seen.size;
    })();
    out.uuidIllegal = attempt(function () { return crypto.randomUUID.call({}); });

    // The interface objects.
    out.newCrypto = attempt(function () { return new Crypto(); });
    out.callCrypto = attempt(function () { return Crypto(); });
    out.newSubtle = attempt(function () { return new SubtleCrypto(); });
    out.names = [Crypto.name, SubtleCrypto.name, Crypto.length, String(crypto), String(crypto.subtle),
        crypto instanceof Crypto, crypto.subtle instanceof SubtleCrypto, crypto.subtle === crypto.subtle,
        self.crypto === crypto].join();
    out.lengths = [Crypto.prototype.getRandomValues.length, Crypto.prototype.randomUUID.length,
        SubtleCrypto.prototype.digest.length].join();
    out.members = ['getRandomValues', 'randomUUID', 'subtle'].map(function (name) {
        var d = Object.getOwnPropertyDescriptor(Crypto.prototype, name);
        return name + ':' + (d ? [d.enumerable, d.configurable, typeof d.get, typeof d.value].join('/') : 'none');
    }).join(',');
    out.globalCrypto = (function () {
        for (var o = self; o; o = Object.getPrototypeOf(o)) {
            var d = Object.getOwnPropertyDescriptor(o, 'crypto');
            if (d)
                return [typeof d.get, typeof d.set, d.enumerable, d.configurable].join('/');
        }
        return 'none';
    })();
    out.quota = (function () {
        try {
            crypto.getRandomValues(new Uint8Array(70000));
        } catch (e) {
            return [typeof QuotaExceededError, e instanceof QuotaExceededError, e instanceof DOMException, e.code,
                e.quota, e.requested, String(e), Object.prototype.toString.call(e)].join();
        }
        return 'no error';
    })();

    // digest: every failure rejects; the data is taken when digest is called.
    var pending = [];
    function digest(name, fn) {
        var promise;
        try {
            promise = fn();
        } catch (e) {
            out[name] = 'threw ' + errorText(e);
            return;
        }
        pending.push(promise.then(function (result) {
            out[name] = Object.prototype.toString.call(result) + ':' + hex(result);
        }, function (e) {
            out[name] = errorText(e);
        }));
    }
    function utf8(text) {
        return new TextEncoder().encode(text);
    }
    digest('dSha1', function () { return crypto.subtle.digest('SHA-1', utf8('abc')); });
    digest('dSha256', function () { return crypto.subtle.digest('sha-256', utf8('abc')); });
    digest('dSha384', function () { return crypto.subtle.digest({ name: 'Sha-384' }, utf8('abc').buffer); });
    digest('dSha512', function () { return crypto.subtle.digest('SHA-512', new DataView(utf8('abc').buffer)); });
    digest('dEmpty', function () { return crypto.subtle.digest('SHA-256', new Uint8Array(0)); });
    digest('dSubview', function () { return crypto.subtle.digest('SHA-256', new Uint8Array(utf8('xabcx').buffer, 1, 3)); });
    digest('dWideView', function () { return crypto.subtle.digest('SHA-1', new Uint32Array([1, 2])); });
    digest('dFloatView', function () { return crypto.subtle.digest('SHA-256', new Float64Array([1.5])); });
    digest('dCopied', function () {
        var bytes = utf8('abc');
        var promise = crypto.subtle.digest('SHA-256', bytes);
        bytes[0] = 0;
        return promise;
    });
    // Large inputs, which the page hashes off its thread: the bytes are still taken at the call.
    var large = new Uint8Array(1 << 20);
    for (var i = 0; i < large.length; i++)
        large[i] = (i * 7 + (i >> 11)) & 255;
    ['SHA-1', 'SHA-256', 'SHA-384', 'SHA-512'].forEach(function (name) {
        digest('dLarge' + name, function () { return crypto.subtle.digest(name, large); });
    });
    digest('dLargeCopied', function () {
        var bytes = large.slice(0, 1 << 19);
        var promise = crypto.subtle.digest('SHA-256', bytes);
        bytes.fill(1);
        return promise;
    });
    digest('dDetached', function () {
        var buffer = new ArrayBuffer(8);
        structuredClone(buffer, { transfer: [buffer] });
        return crypto.subtle.digest('SHA-256', buffer);
    });
    digest('dMd5', function () { return crypto.subtle.digest('MD5', utf8('abc')); });
    digest('dNoDash', function () { return crypto.subtle.digest('SHA256', utf8('abc')); });
    digest('dLongS', function () { return crypto.subtle.digest('\u017fha-1', utf8('abc')); });
    digest('dHmac', function () { return crypto.subtle.digest('hmac', utf8('abc')); });
    digest('dAesGcm', function () { return crypto.subtle.digest('aes-gcm', utf8('abc')); });
    digest('dNumber', function () { return crypto.subtle.digest(5, utf8('abc')); });
    digest('dNull', function () { return crypto.subtle.digest(null, utf8('abc')); });
    digest('dSymbol', function () { return crypto.subtle.digest(Symbol('x'), utf8('abc')); });
    digest('dNoName', function () { return crypto.subtle.digest({}, utf8('abc')); });
    digest('dNameNull', function () { return crypto.subtle.digest({ name: null }, utf8('abc')); });
    digest('dNameObject', function () { return crypto.subtle.digest({ name: { toString: function () { return 'SHA-1'; } } }, new Uint8Array(0)); });
    digest('dStringObject', function () { return crypto.subtle.digest(new String('SHA-256'), utf8('abc')); });
    digest('dThrowingName', function () { return crypto.subtle.digest({ get name() { throw new RangeError('from a getter'); } }, utf8('abc')); });
    digest('dNoData', function () { return crypto.subtle.digest('SHA-256'); });
    digest('dNoArguments', function () { return crypto.subtle.digest(); });
    digest('dTextData', function () { return crypto.subtle.digest('SHA-256', 'abc'); });
    digest('dArrayData', function () { return crypto.subtle.digest('SHA-256', [1, 2]); });
    digest('dBothBad', function () { return crypto.subtle.digest('nope', 'abc'); });
    digest('dResizableView', function () { return crypto.subtle.digest('SHA-256', new Uint8Array(new ArrayBuffer(3, { maxByteLength: 8 }))); });
    digest('dResizableBuffer', function () { return crypto.subtle.digest('SHA-256', new ArrayBuffer(3, { maxByteLength: 8 })); });
    digest('dIllegal', function () { return SubtleCrypto.prototype.digest.call({}, 'SHA-256', utf8('abc')); });
    if (typeof SharedArrayBuffer === 'function') {
        digest('dSharedView', function () { return crypto.subtle.digest('SHA-256', new Uint8Array(new SharedArrayBuffer(3))); });
        digest('dSharedBuffer', function () { return crypto.subtle.digest('SHA-256', new SharedArrayBuffer(3)); });
    }
    return Promise.all(pending).then(function () { return out; });
}

function run(done) {
    probe().then(function (page) {
        var source = probe.toString() + '\nprobe().then(function (result) { postMessage(result); });';
        var worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
        worker.onmessage = function (event) {
            done({ page: page, worker: event.data });
        };
        worker.onerror = function (event) {
            done({ page: page, worker: 'error: ' + event.message });
        };
    }, function (e) {
        done({ page: 'error: ' + e, worker: null });
    });
}
