// WebAssembly's streaming entry points (https://webassembly.github.io/spec/web-api/): a module
// compiled or instantiated from a fetch Response, or a promise of one, after the checks browsers
// make before a byte is compiled. The engine's own compile and instantiate do the rest, off the
// page's thread; their promises settle when the runtime turns the engine's loop (at each frame).
// The page's and every worker's global run this part.
(function (global, native) {
    'use strict';

    var WebAssembly = global.WebAssembly;
    var Response = global.Response;
    if (typeof WebAssembly !== 'object' || !WebAssembly || typeof Response !== 'function')
        return;

    var wg = native._webgame;
    var compile = WebAssembly.compile;
    var instantiate = WebAssembly.instantiate;

    // Compiles and instantiations under way, so that a run that ends while the page still waits
    // for one can say so. The page gets the engine's own promise, unchanged.
    var pending = 0;
    function track(promise) {
        pending++;
        var settled = function () { pending--; };
        promise.then(settled, settled);
        return promise;
    }
    function tracked(name, method) {
        var fn = {
            [name]: function (source) {
                return track(method.apply(WebAssembly, arguments));
            }
        }[name];
        Object.defineProperty(fn, 'length', { value: 1 });
        return fn;
    }
    // A large module compiled from bytes is fed to the engine a slice per frame (the page's
    // vesko_native.wasmCompileInSlices), so that its parse does not hold one frame for its whole
    // length; the native answers undefined for modules that go the engine's own way (small ones,
    // workers, an engine it does not know). The bytes are the caller's at the time of the call.
    var inSlices = typeof native.wasmCompileInSlices === 'function' ? native.wasmCompileInSlices : null;
    var ArrayBufferProto = global.ArrayBuffer && global.ArrayBuffer.prototype;
    var byteLengthOf = ArrayBufferProto && Object.getOwnPropertyDescriptor(ArrayBufferProto, 'byteLength');
    var sharedProto = global.SharedArrayBuffer && global.SharedArrayBuffer.prototype;
    var sharedLengthOf = sharedProto && Object.getOwnPropertyDescriptor(sharedProto, 'byteLength');
    var isModule = function (value) {
        return wg && wg.isWasmModule ? wg.isWasmModule(value) : value instanceof WebAssembly.Module;
    };

    // A view of a BufferSource's bytes, or null for anything else (left to the engine, which
    // throws what browsers throw).
    function viewOf(source) {
        try {
            if (ArrayBuffer.isView(source))
                return new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
            if ((byteLengthOf && isBufferOf(byteLengthOf, source)) || (sharedLengthOf && isBufferOf(sharedLengthOf, source)))
                return new Uint8Array(source);
        } catch (e) {
            return null;
        }
        return null;
    }
    function isBufferOf(getter, value) {
        try {
            getter.get.call(value);
            return true;
        } catch (e) {
            return false;
        }
    }

    // The promise of a module compiled in slices, or null when the engine compiles it its own way.
    // The native copies a caller's bytes at once. `owned`: an ArrayBuffer nobody else holds (a
    // response's body), which the native reads as it is and the module keeps for posting it to a
    // worker (clone.js); a caller's bytes are kept by clone.js's compile and instantiate, which
    // call these.
    function compiledInSlices(source, owned) {
        if (!inSlices || !source || typeof source !== 'object' || isModule(source))
            return null;
        var bytes = owned ? source : viewOf(source);
        var promise = bytes && bytes.byteLength ? inSlices(bytes, owned) : undefined;
        if (!promise)
            return null;
        if (!owned)
            return promise;
        return promise.then(function (module) {
            if (wg && wg.keepModuleBytes)
                wg.keepModuleBytes(module, source);
            return module;
        });
    }

    // The promise of { module, instance } from a module compiled in slices, or null.
    function instantiatedInSlices(source, importObject, owned) {
        var promise = compiledInSlices(source, owned);
        if (!promise)
            return null;
        return track(promise.then(function (module) {
            return instantiate.call(WebAssembly, module, importObject).then(function (instance) {
                return { module: module, instance: instance };
            });
        }));
    }
    var sliced = {
        compile: function (source) {
            var promise = compiledInSlices(source, false);
            return track(promise || compile.apply(WebAssembly, arguments));
        },
        instantiate: function (source) {
            return instantiatedInSlices(source, arguments[1], false) || track(instantiate.apply(WebAssembly, arguments));
        }
    };
    Object.defineProperty(sliced.compile, 'name', { value: 'compile' });
    Object.defineProperty(sliced.instantiate, 'name', { value: 'instantiate' });
    WebAssembly.compile = inSlices ? sliced.compile : tracked('compile', compile);
    WebAssembly.instantiate = inSlices ? sliced.instantiate : tracked('instantiate', instantiate);
    if (wg)
        wg.pendingWasmCompiles = function () { return pending; };

    function failure(method, message, Error) {
        return new (Error || TypeError)("Failed to execute '" + method + "' on 'WebAssembly': " + message);
    }

    // What the fetch standard's header value parsing leaves of Content-Type: its value without
    // the white space around it. Only "application/wasm" itself passes, as in Chromium (a
    // parameter such as "; charset" makes it another type).
    function isWasmType(value) {
        if (value === null)
            return false;
        return value.replace(/^[\t\n\r ]+|[\t\n\r ]+$/g, '').toLowerCase() === 'application/wasm';
    }

    // `Error`: the TypeError of the window whose WebAssembly is asked (a child window's own).
    function bytesOf(source, method, Error) {
        return Promise.resolve(source).then(function (response) {
            if (!(response instanceof Response))
                throw failure(method, 'An argument must be provided, which must be a Response or Promise<Response> object', Error);
            if (response.type === 'error' || response.type === 'opaque' || response.type === 'opaqueredirect' || !response.ok)
                throw failure(method, 'HTTP status code is not ok', Error);
            if (!isWasmType(response.headers.get('content-type')))
                throw failure(method, "Incorrect response MIME type. Expected 'application/wasm'.", Error);
            if (response.bodyUsed)
                throw failure(method, 'Cannot compile WebAssembly.Module from an already read Response', Error);
            return response.arrayBuffer();
        });
    }

    function define(name, fn) {
        Object.defineProperty(WebAssembly, name, { value: fn, writable: true, configurable: true, enumerable: true });
    }

    // A module keeps the bytes it was compiled from, so that it can be posted to a worker
    // (clone.js); the response's bytes are nobody else's.
    function keptWith(bytes, promise) {
        return promise.then(function (result) {
            if (wg && wg.keepModuleBytes)
                wg.keepModuleBytes(result && result.module ? result.module : result, bytes);
            return result;
        });
    }

    // A streaming compile's module is likely large: the proof that sliced compiles work here is
    // started while its response arrives rather than when its bytes are there.
    function prepareSlices() {
        if (inSlices)
            inSlices();
    }

    var streaming = {
        compileStreaming: function (source) {
            prepareSlices();
            return bytesOf(source, 'compile').then(function (bytes) {
                var promise = compiledInSlices(bytes, true);
                return promise ? track(promise) : keptWith(bytes, track(compile.call(WebAssembly, bytes)));
            });
        },
        // One formal parameter, as browsers declare it (the import object is optional).
        instantiateStreaming: function (source) {
            var importObject = arguments[1];
            prepareSlices();
            return bytesOf(source, 'compile').then(function (bytes) {
                return instantiatedInSlices(bytes, importObject, true) || keptWith(bytes, track(instantiate.call(WebAssembly, bytes, importObject)));
            });
        }
    };
    define('compileStreaming', streaming.compileStreaming);
    define('instantiateStreaming', streaming.instantiateStreaming);

    // A child window's WebAssembly is the engine's own of that window (its modules are of its
    // realm): it gets the streaming forms over its own compile and instantiate.
    if (wg) {
        wg.addWasmStreaming = function (namespace, Error) {
            var ownCompile = namespace.compile;
            var ownInstantiate = namespace.instantiate;
            var own = {
                compileStreaming: function (source) {
                    return bytesOf(source, 'compile', Error).then(function (bytes) {
                        return ownCompile.call(namespace, bytes);
                    });
                },
                instantiateStreaming: function (source) {
                    var importObject = arguments[1];
                    return bytesOf(source, 'compile', Error).then(function (bytes) {
                        return ownInstantiate.call(namespace, bytes, importObject);
                    });
                }
            };
            ['compileStreaming', 'instantiateStreaming'].forEach(function (name) {
                Object.defineProperty(namespace, name, { value: own[name], writable: true, configurable: true, enumerable: true });
            });
        };
    }
})(this, vesko_native);
