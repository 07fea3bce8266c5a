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
    WebAssembly.compile = tracked('compile', compile);
    WebAssembly.instantiate = tracked('instantiate', instantiate);
    if (wg)
        wg.pendingWasmCompiles = function () { return pending; };

    function failure(method, message) {
        return new TypeError("Failed to execute '" + method + "' on 'WebAssembly': " + message);
    }

    // What the fetch standard's header value parsing leaves of Content-Type: its value without
    // the white space around it. Only "application/wasm" itself passes, as in Chromium (a
    // parameter such as "; charset" makes it another type).
    function isWasmType(value) {
        if (value === null)
            return false;
        return value.replace(/^[\t\n\r ]+|[\t\n\r ]+$/g, '').toLowerCase() === 'application/wasm';
    }

    function bytesOf(source, method) {
        return Promise.resolve(source).then(function (response) {
            if (!(response instanceof Response))
                throw failure(method, 'An argument must be provided, which must be a Response or Promise<Response> object');
            if (response.type === 'error' || response.type === 'opaque' || response.type === 'opaqueredirect' || !response.ok)
                throw failure(method, 'HTTP status code is not ok');
            if (!isWasmType(response.headers.get('content-type')))
                throw failure(method, "Incorrect response MIME type. Expected 'application/wasm'.");
            if (response.bodyUsed)
                throw failure(method, 'Cannot compile WebAssembly.Module from an already read Response');
            return response.arrayBuffer();
        });
    }

    function define(name, fn) {
        Object.defineProperty(WebAssembly, name, { value: fn, writable: true, configurable: true, enumerable: true });
    }

    var streaming = {
        compileStreaming: function (source) {
            return bytesOf(source, 'compile').then(function (bytes) {
                return track(compile.call(WebAssembly, bytes));
            });
        },
        // One formal parameter, as browsers declare it (the import object is optional).
        instantiateStreaming: function (source) {
            var importObject = arguments[1];
            return bytesOf(source, 'compile').then(function (bytes) {
                return track(instantiate.call(WebAssembly, bytes, importObject));
            });
        }
    };
    define('compileStreaming', streaming.compileStreaming);
    define('instantiateStreaming', streaming.instantiateStreaming);
})(this, vesko_native);
