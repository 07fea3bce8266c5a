// crypto (https://w3c.github.io/webcrypto/): Crypto's getRandomValues and randomUUID, with bytes
// from the kernel's random source, and SubtleCrypto's digest (SHA-1 and SHA-2), with the
// argument checks, errors and messages of a browser. The page and every worker's global run this
// part: compiled games read /dev/urandom through getRandomValues, and an engine that finds no
// crypto stops. Large digests of the page are hashed on a task worker (cryptoDigestLater); a
// worker hashes on its own thread.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var fillRandom = native.cryptoFillRandom;
    var digestNow = native.cryptoDigest;
    var digestLater = native.cryptoDigestLater;
    if (typeof fillRandom !== 'function' || typeof digestNow !== 'function')
        return;

    // Web Crypto's bound on one getRandomValues call, in bytes.
    var kMaxRandomBytes = 65536;
    // Inputs larger than this are hashed off the page's thread, where a task worker can take them.
    var kBackgroundDigestBytes = 65536;

    // The engine's own accessors, which a page cannot replace on the objects it hands in.
    function getter(proto, key) {
        var descriptor = proto ? Object.getOwnPropertyDescriptor(proto, key) : null;
        return descriptor && descriptor.get ? descriptor.get : null;
    }
    var typedArrayProto = Object.getPrototypeOf(Int8Array.prototype);
    var typedArrayName = getter(typedArrayProto, Symbol.toStringTag);
    var typedArrayBuffer = getter(typedArrayProto, 'buffer');
    var typedArrayByteLength = getter(typedArrayProto, 'byteLength');
    var typedArrayByteOffset = getter(typedArrayProto, 'byteOffset');
    var dataViewBuffer = getter(DataView.prototype, 'buffer');
    var dataViewByteLength = getter(DataView.prototype, 'byteLength');
    var dataViewByteOffset = getter(DataView.prototype, 'byteOffset');
    var arrayBufferByteLength = getter(ArrayBuffer.prototype, 'byteLength');
    var arrayBufferResizable = getter(ArrayBuffer.prototype, 'resizable');
    var sharedByteLength = typeof SharedArrayBuffer === 'function' ? getter(SharedArrayBuffer.prototype, 'byteLength') : null;

    function isArrayBuffer(value) {
        try {
            arrayBufferByteLength.call(value);
            return true;
        } catch (e) {
            return false;
        }
    }
    function isShared(buffer) {
        if (!sharedByteLength)
            return false;
        try {
            sharedByteLength.call(buffer);
            return true;
        } catch (e) {
            return false;
        }
    }
    function isResizable(buffer) {
        return !!arrayBufferResizable && arrayBufferResizable.call(buffer);
    }

    // A view's parts through the engine's accessors; `name` is null for a DataView. A detached
    // buffer's view has no bytes.
    function viewParts(view) {
        var name = typedArrayName.call(view) || null;
        var parts = { name: name, buffer: name ? typedArrayBuffer.call(view) : dataViewBuffer.call(view), offset: 0, length: 0 };
        try {
            parts.offset = name ? typedArrayByteOffset.call(view) : dataViewByteOffset.call(view);
            parts.length = name ? typedArrayByteLength.call(view) : dataViewByteLength.call(view);
        } catch (e) {
            // A DataView over a detached buffer.
        }
        return parts;
    }

    function illegal(interfaceName) {
        var constructor = function () {
            throw new TypeError(new.target ? "Failed to construct '" + interfaceName + "': Illegal constructor" : 'Illegal constructor');
        };
        Object.defineProperty(constructor, 'name', { value: interfaceName, configurable: true });
        return constructor;
    }
    var Crypto = illegal('Crypto');
    var SubtleCrypto = illegal('SubtleCrypto');
    var theCrypto = Object.create(Crypto.prototype);
    var theSubtle = Object.create(SubtleCrypto.prototype);

    function method(proto, name, fn) {
        Object.defineProperty(proto, name, { value: fn, writable: true, enumerable: true, configurable: true });
    }

    // ---- Crypto ----

    var kIntegerArrays = {
        Int8Array: 1, Uint8Array: 1, Uint8ClampedArray: 1, Int16Array: 1, Uint16Array: 1, Int32Array: 1,
        Uint32Array: 1, BigInt64Array: 1, BigUint64Array: 1
    };

    // https://w3c.github.io/webcrypto/#Crypto-method-getRandomValues
    method(Crypto.prototype, 'getRandomValues', function getRandomValues(array) {
        var prefix = "Failed to execute 'getRandomValues' on 'Crypto': ";
        if (this !== theCrypto)
            throw new TypeError('Illegal invocation');
        if (arguments.length < 1)
            throw new TypeError(prefix + '1 argument required, but only 0 present.');
        if (!ArrayBuffer.isView(array))
            throw new TypeError(prefix + "parameter 1 is not of type 'ArrayBufferView'.");
        var view = viewParts(array);
        if (isShared(view.buffer))
            throw new TypeError(prefix + 'The provided ArrayBufferView value must not be shared.');
        if (isResizable(view.buffer))
            throw new TypeError(prefix + 'The provided ArrayBufferView value must not be resizable.');
        if (!view.name || !kIntegerArrays[view.name]) {
            var shown = view.name ? view.name.replace(/Array$/, '') : 'DataView';
            throw wg.domException('TypeMismatchError',
                prefix + "The provided ArrayBufferView is of type '" + shown + "', which is not an integer array type.");
        }
        if (view.length > kMaxRandomBytes) {
            throw wg.quotaExceededError(prefix + "The ArrayBufferView's byte length (" + view.length
                + ') exceeds the number of bytes of entropy available via this API (' + kMaxRandomBytes + ').');
        }
        if (view.length > 0)
            fillRandom(new Uint8Array(view.buffer, view.offset, view.length));
        return array;
    });

    Object.defineProperty(Crypto.prototype, 'subtle', {
        get: function () {
            if (this !== theCrypto)
                throw new TypeError('Illegal invocation');
            return theSubtle;
        },
        enumerable: true,
        configurable: true
    });

    var kHex = [];
    for (var i = 0; i < 256; i++)
        kHex.push((i < 16 ? '0' : '') + i.toString(16));

    // https://w3c.github.io/webcrypto/#Crypto-method-randomUUID: RFC 4122's version 4, lower case.
    method(Crypto.prototype, 'randomUUID', function randomUUID() {
        if (this !== theCrypto)
            throw new TypeError('Illegal invocation');
        var b = new Uint8Array(16);
        fillRandom(b);
        b[6] = (b[6] & 0x0f) | 0x40;
        b[8] = (b[8] & 0x3f) | 0x80;
        return kHex[b[0]] + kHex[b[1]] + kHex[b[2]] + kHex[b[3]] + '-' + kHex[b[4]] + kHex[b[5]] + '-'
            + kHex[b[6]] + kHex[b[7]] + '-' + kHex[b[8]] + kHex[b[9]] + '-' + kHex[b[10]] + kHex[b[11]]
            + kHex[b[12]] + kHex[b[13]] + kHex[b[14]] + kHex[b[15]];
    });

    // ---- SubtleCrypto ----

    // The algorithms a browser knows, by their names in upper case: those that hash, and the
    // others, which refuse to.
    var kDigests = { 'SHA-1': 'SHA-1', 'SHA-256': 'SHA-256', 'SHA-384': 'SHA-384', 'SHA-512': 'SHA-512' };
    var kOtherAlgorithms = {};
    ['AES-CBC', 'AES-CTR', 'AES-GCM', 'AES-KW', 'HMAC', 'RSASSA-PKCS1-v1_5', 'RSA-PSS', 'RSA-OAEP', 'ECDSA',
        'ECDH', 'HKDF', 'PBKDF2', 'Ed25519', 'X25519'].forEach(function (name) {
        kOtherAlgorithms[asciiUpper(name)] = name;
    });

    // Algorithm names compare without regard to ASCII case only: '\u017Fha-1' (a long s) is no SHA-1.
    function asciiUpper(text) {
        return text.replace(/[a-z]+/g, function (part) {
            return part.toUpperCase();
        });
    }

    function textOf(value, prefix) {
        if (typeof value === 'symbol')
            throw new TypeError(prefix + 'Cannot convert a Symbol value to a string');
        return String(value);
    }

    // A BufferSource's bytes as a Uint8Array over them (no copy), or the TypeError a browser gives.
    function bufferSourceBytes(data, prefix) {
        if (ArrayBuffer.isView(data)) {
            var view = viewParts(data);
            if (isShared(view.buffer))
                throw new TypeError(prefix + 'The provided ArrayBufferView value must not be shared.');
            if (isResizable(view.buffer))
                throw new TypeError(prefix + 'The provided ArrayBufferView value must not be resizable.');
            return view.length ? new Uint8Array(view.buffer, view.offset, view.length) : new Uint8Array(0);
        }
        if (isArrayBuffer(data)) {
            if (isResizable(data))
                throw new TypeError(prefix + 'The provided ArrayBuffer value must not be resizable.');
            var length = arrayBufferByteLength.call(data);
            return length ? new Uint8Array(data, 0, length) : new Uint8Array(0);
        }
        if (isShared(data))
            throw new TypeError(prefix + "Failed to convert value to 'ArrayBuffer'.");
        throw new TypeError(prefix + "The provided value is not of type '(ArrayBuffer or ArrayBufferView)'.");
    }

    // https://w3c.github.io/webcrypto/#SubtleCrypto-method-digest: the bytes are taken when it
    // is called; every failure rejects the promise.
    method(SubtleCrypto.prototype, 'digest', function digest(algorithm, data) {
        var prefix = "Failed to execute 'digest' on 'SubtleCrypto': ";
        try {
            if (this !== theSubtle)
                throw new TypeError(prefix + 'Illegal invocation');
            if (arguments.length < 2)
                throw new TypeError(prefix + '2 arguments required, but only ' + arguments.length + ' present.');
            var isObject = algorithm !== null && (typeof algorithm === 'object' || typeof algorithm === 'function');
            var name = isObject ? null : textOf(algorithm, prefix);
            var bytes = bufferSourceBytes(data, prefix);
            if (isObject) {
                var given = algorithm.name;
                if (given === undefined)
                    throw new TypeError(prefix + 'Algorithm: name: Missing or not a string');
                name = textOf(given, prefix);
            }
            var upper = asciiUpper(name);
            var hash = kDigests[upper];
            if (!hash) {
                throw wg.domException('NotSupportedError', prefix + (kOtherAlgorithms[upper]
                    ? kOtherAlgorithms[upper] + ': Unsupported operation: digest'
                    : 'Algorithm: Unrecognized name'));
            }
            if (bytes.length > kBackgroundDigestBytes && typeof digestLater === 'function') {
                var later = null;
                var promise = new Promise(function (resolve, reject) {
                    later = function (buffer) {
                        if (buffer)
                            resolve(buffer);
                        else
                            reject(wg.domException('OperationError', prefix + 'The operation failed for an operation-specific reason'));
                    };
                });
                if (digestLater(hash, bytes, later))
                    return promise;
            }
            return Promise.resolve(digestNow(hash, bytes));
        } catch (e) {
            return Promise.reject(e);
        }
    });

    [[Crypto, 'Crypto'], [SubtleCrypto, 'SubtleCrypto']].forEach(function (entry) {
        Object.defineProperty(entry[0].prototype, Symbol.toStringTag, { value: entry[1], configurable: true });
        Object.defineProperty(global, entry[1], { value: entry[0], writable: true, configurable: true });
    });

    // A read-only attribute of the global, as a browser's.
    Object.defineProperty(global, 'crypto', {
        get: function () {
            return theCrypto;
        },
        enumerable: true,
        configurable: true
    });
})(this, vesko_native);
