// The global of a dedicated worker (https://html.spec.whatwg.org/multipage/workers.html), on the
// worker's own thread: self, postMessage and close, the message and error events, timers, the
// console, location and navigator, importScripts, fetch and XMLHttpRequest, Blob, text coding,
// ImageData, ImageBitmap and createImageBitmap. The page's thread does the network for it: a
// fetch is a control packet to the page, answered by another.
//
// vesko_native here is the worker's own hidden object (rt2/script/worker/WorkerNatives.cpp); it
// leaves the global once these parts have run.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var KIND_MESSAGE = 1, KIND_CONTROL = 2;

    // A worker has no window; libraries test for it to know where they run.
    delete global.window;

    // ---- The global scope's interfaces ----

    function illegal() {
        throw new TypeError('Illegal constructor');
    }
    function EventTarget() {}
    wg.addEventMethods(EventTarget.prototype);
    function WorkerGlobalScope() {
        illegal();
    }
    WorkerGlobalScope.prototype = Object.create(EventTarget.prototype);
    WorkerGlobalScope.prototype.constructor = WorkerGlobalScope;
    function DedicatedWorkerGlobalScope() {
        illegal();
    }
    DedicatedWorkerGlobalScope.prototype = Object.create(WorkerGlobalScope.prototype);
    DedicatedWorkerGlobalScope.prototype.constructor = DedicatedWorkerGlobalScope;
    try {
        Object.setPrototypeOf(global, DedicatedWorkerGlobalScope.prototype);
    } catch (e) {
        // A global whose prototype is fixed keeps its own (answered by instanceof below).
    }
    if (!(global instanceof DedicatedWorkerGlobalScope)) {
        [EventTarget, WorkerGlobalScope, DedicatedWorkerGlobalScope].forEach(function (Interface) {
            Object.defineProperty(Interface, Symbol.hasInstance, {
                value: function (value) {
                    return value === global || Function.prototype[Symbol.hasInstance].call(this, value);
                }
            });
        });
    }
    global.EventTarget = global.EventTarget || EventTarget;
    global.WorkerGlobalScope = WorkerGlobalScope;
    global.DedicatedWorkerGlobalScope = DedicatedWorkerGlobalScope;
    global.self = global;
    global.name = native.workerName;
    global.onmessage = null;
    global.onmessageerror = null;
    global.onerror = null;

    // ---- Events ----

    function MessageEvent(type, init) {
        Event.call(this, type, init);
        init = init || {};
        this.data = init.data === undefined ? null : init.data;
        this.origin = init.origin === undefined ? '' : String(init.origin);
        this.lastEventId = init.lastEventId === undefined ? '' : String(init.lastEventId);
        this.source = init.source === undefined ? null : init.source;
        this.ports = Object.freeze(init.ports ? Array.from(init.ports) : []);
    }
    MessageEvent.prototype = Object.create(Event.prototype);
    MessageEvent.prototype.constructor = MessageEvent;
    global.MessageEvent = MessageEvent;

    function ErrorEvent(type, init) {
        Event.call(this, type, init);
        init = init || {};
        this.message = init.message === undefined ? '' : String(init.message);
        this.filename = init.filename === undefined ? '' : String(init.filename);
        this.lineno = init.lineno >>> 0;
        this.colno = init.colno >>> 0;
        this.error = init.error === undefined ? null : init.error;
    }
    ErrorEvent.prototype = Object.create(Event.prototype);
    ErrorEvent.prototype.constructor = ErrorEvent;
    global.ErrorEvent = ErrorEvent;

    function PromiseRejectionEvent(type, init) {
        Event.call(this, type, init);
        this.promise = init ? init.promise : undefined;
        this.reason = init ? init.reason : undefined;
    }
    PromiseRejectionEvent.prototype = Object.create(Event.prototype);
    PromiseRejectionEvent.prototype.constructor = PromiseRejectionEvent;
    global.PromiseRejectionEvent = PromiseRejectionEvent;

    // ---- Talking to the page ----

    function sendControl(message) {
        native.postToParent(KIND_CONTROL, wg.serialize(message, undefined, 'postMessage').bytes);
    }

    global.postMessage = function postMessage(message, transfer) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'postMessage' on 'DedicatedWorkerGlobalScope': 1 argument required, but only 0 present.");
        if (transfer && typeof transfer === 'object' && !(Symbol.iterator in transfer))
            transfer = transfer.transfer;
        var serialized = wg.serialize(message, transfer, 'postMessage');
        native.postToParent(KIND_MESSAGE, serialized.bytes);
    };

    var closing = false;
    global.close = function close() {
        closing = true;
        native.close();
    };

    // Where an uncaught error goes: the global's onerror (with the five arguments), its error
    // listeners, and, when none of them handled it, the Worker object in the page.
    function errorDetails(error) {
        var message;
        try {
            message = error instanceof Error || (error && typeof error === 'object' && 'message' in error)
                ? (error.name || 'Error') + ': ' + error.message
                : String(error);
        } catch (e) {
            message = 'Error';
        }
        var filename = error && typeof error === 'object' && typeof error.sourceURL === 'string' ? error.sourceURL : native.workerUrl;
        var lineno = error && typeof error === 'object' && typeof error.line === 'number' ? error.line : 0;
        var colno = error && typeof error === 'object' && typeof error.column === 'number' ? error.column : 0;
        return { message: 'Uncaught ' + message, filename: filename, lineno: lineno, colno: colno };
    }

    native.onError = function (error) {
        if (closing)
            return;
        var details = errorDetails(error);
        var handled = false;
        var handler = global.onerror;
        if (typeof handler === 'function') {
            try {
                handled = handler.call(global, details.message, details.filename, details.lineno, details.colno, error) === true;
            } catch (e) {
                // An error in the handler is not reported again.
            }
        }
        var event = new ErrorEvent('error', {
            message: details.message, filename: details.filename, lineno: details.lineno, colno: details.colno,
            error: error, cancelable: true
        });
        event.isTrusted = true;
        global.onerror = null;
        try {
            wg.dispatch(global, event);
        } finally {
            if (global.onerror === null)
                global.onerror = handler;
        }
        if (!handled && !event.defaultPrevented)
            sendControl({ type: 'error', message: details.message, filename: details.filename, lineno: details.lineno, colno: details.colno });
    };

    native.onUnhandledRejection = function (reason) {
        var text;
        try {
            text = reason instanceof Error ? reason.name + ': ' + reason.message : String(reason);
        } catch (e) {
            text = 'a value that cannot be shown';
        }
        sendControl({ type: 'console', level: 'error', args: ['Uncaught (in promise) ' + text] });
    };

    var pendingFetches = Object.create(null);

    native.onPacket = function (kind, buffer) {
        if (closing)
            return;
        if (kind === KIND_MESSAGE) {
            var data;
            try {
                data = wg.deserialize(new Uint8Array(buffer));
            } catch (e) {
                wg.dispatch(global, makeMessageEvent('messageerror', null));
                return;
            }
            wg.dispatch(global, makeMessageEvent('message', data));
            return;
        }
        var control = wg.deserialize(new Uint8Array(buffer));
        if (control && control.type === 'fetchReply') {
            var pending = pendingFetches[control.id];
            delete pendingFetches[control.id];
            if (pending)
                pending(control);
        }
    };

    function makeMessageEvent(type, data) {
        var event = new MessageEvent(type, { data: data, origin: '', ports: [] });
        event.isTrusted = true;
        return event;
    }

    // ---- Console ----

    function consoleArgument(value) {
        try {
            wg.serialize(value);
            return value;
        } catch (e) {
            return String(value);
        }
    }
    var consoleObject = {};
    ['log', 'info', 'warn', 'error', 'debug', 'trace', 'dir', 'table'].forEach(function (level) {
        consoleObject[level] = function () {
            var args = Array.prototype.map.call(arguments, consoleArgument);
            var to = level === 'trace' || level === 'dir' || level === 'table' ? 'log' : level;
            sendControl({ type: 'console', level: to, args: args });
        };
    });
    var counts = Object.create(null);
    var timers = Object.create(null);
    consoleObject.assert = function (condition) {
        if (!condition)
            consoleObject.error.apply(null, ['Assertion failed:'].concat(Array.prototype.slice.call(arguments, 1)));
    };
    consoleObject.count = function (label) {
        label = label === undefined ? 'default' : String(label);
        counts[label] = (counts[label] || 0) + 1;
        consoleObject.log(label + ': ' + counts[label]);
    };
    consoleObject.time = function (label) {
        timers[label === undefined ? 'default' : String(label)] = native.performanceNow();
    };
    consoleObject.timeEnd = function (label) {
        label = label === undefined ? 'default' : String(label);
        if (label in timers) {
            consoleObject.log(label + ': ' + (native.performanceNow() - timers[label]) + ' ms');
            delete timers[label];
        }
    };
    consoleObject.group = consoleObject.groupCollapsed = consoleObject.groupEnd = consoleObject.clear = function () {};
    global.console = consoleObject;

    // ---- Timers and clocks ----

    function timerFunction(handler, args) {
        if (typeof handler === 'string') {
            var code = handler;
            return function () {
                (0, eval)(code);
            };
        }
        if (typeof handler !== 'function')
            return null;
        var extra = Array.prototype.slice.call(args, 2);
        return extra.length ? function () {
            handler.apply(global, extra);
        } : function () {
            handler.call(global);
        };
    }
    function delayOf(value) {
        var delay = Number(value) | 0;
        return delay > 0 ? delay : 0;
    }
    global.setTimeout = function setTimeout(handler, delay) {
        var fn = timerFunction(handler, arguments);
        return fn ? native.addTimer(fn, delayOf(delay), false) : 0;
    };
    global.setInterval = function setInterval(handler, delay) {
        var fn = timerFunction(handler, arguments);
        return fn ? native.addTimer(fn, delayOf(delay), true) : 0;
    };
    global.clearTimeout = global.clearInterval = function (id) {
        if (id !== undefined && id !== null)
            native.removeTimer(Number(id) | 0);
    };
    if (typeof global.queueMicrotask !== 'function') {
        global.queueMicrotask = function queueMicrotask(callback) {
            if (typeof callback !== 'function')
                throw new TypeError("Failed to execute 'queueMicrotask': The callback provided as parameter 1 is not a function.");
            Promise.resolve().then(callback);
        };
    }
    var timeOrigin = Date.now() - native.performanceNow();
    global.performance = {
        timeOrigin: timeOrigin,
        now: function () {
            return native.performanceNow();
        },
        mark: function () {},
        measure: function () {},
        getEntriesByName: function () {
            return [];
        }
    };

    // ---- Location and navigator ----

    function WorkerLocation() {
        illegal();
    }
    var locationUrl = new URL(native.workerUrl);
    var location = Object.create(WorkerLocation.prototype);
    ['href', 'origin', 'protocol', 'host', 'hostname', 'port', 'pathname', 'search', 'hash'].forEach(function (key) {
        Object.defineProperty(location, key, { value: locationUrl[key], enumerable: true });
    });
    location.toString = function () {
        return this.href;
    };
    global.WorkerLocation = WorkerLocation;
    global.location = location;

    function WorkerNavigator() {
        illegal();
    }
    var navigator = Object.create(WorkerNavigator.prototype);
    navigator.userAgent = native.userAgent;
    navigator.appName = 'Netscape';
    navigator.appVersion = native.userAgent.replace(/^Mozilla\//, '');
    navigator.platform = 'Linux x86_64';
    navigator.language = 'en-US';
    navigator.languages = ['en-US', 'en'];
    navigator.onLine = true;
    navigator.hardwareConcurrency = 4;
    global.WorkerNavigator = WorkerNavigator;
    global.navigator = navigator;

    function resolveUrl(url) {
        return new URL(String(url), locationUrl.href).href;
    }

    // ---- Text, base64, Blob ----

    function utf8Encode(text) {
        text = String(text);
        var out = [];
        for (var i = 0; i < text.length; i++) {
            var code = text.charCodeAt(i);
            if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
                var low = text.charCodeAt(i + 1);
                if (low >= 0xdc00 && low <= 0xdfff) {
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    i++;
                } else {
                    code = 0xfffd;
                }
            } else if (code >= 0xd800 && code <= 0xdfff) {
                code = 0xfffd;
            }
            if (code < 0x80) {
                out.push(code);
            } else if (code < 0x800) {
                out.push(0xc0 | (code >> 6), 0x80 | (code & 63));
            } else if (code < 0x10000) {
                out.push(0xe0 | (code >> 12), 0x80 | ((code >> 6) & 63), 0x80 | (code & 63));
            } else {
                out.push(0xf0 | (code >> 18), 0x80 | ((code >> 12) & 63), 0x80 | ((code >> 6) & 63), 0x80 | (code & 63));
            }
        }
        return new Uint8Array(out);
    }

    function bytesOf(input) {
        if (input instanceof ArrayBuffer)
            return new Uint8Array(input);
        if (ArrayBuffer.isView(input))
            return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
        return null;
    }

    function TextEncoder() {}
    TextEncoder.prototype.encoding = 'utf-8';
    TextEncoder.prototype.encode = function (text) {
        return utf8Encode(text === undefined ? '' : text);
    };
    function TextDecoder(label, options) {
        var name = label === undefined ? 'utf-8' : String(label).trim().toLowerCase();
        if (name !== 'utf-8' && name !== 'utf8' && name !== 'unicode-1-1-utf-8')
            throw new RangeError("Failed to construct 'TextDecoder': The encoding label provided ('" + label + "') is invalid.");
        this.encoding = 'utf-8';
        this.fatal = !!(options && options.fatal);
        this.ignoreBOM = !!(options && options.ignoreBOM);
    }
    TextDecoder.prototype.decode = function (input) {
        if (input === undefined)
            return '';
        var bytes = bytesOf(input);
        if (!bytes)
            throw new TypeError("Failed to execute 'decode' on 'TextDecoder': The provided value is not of type '(ArrayBuffer or ArrayBufferView)'");
        if (!this.ignoreBOM && bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf)
            bytes = bytes.subarray(3);
        var text = wg.utf8Decode(bytes);
        if (this.fatal && text.indexOf('\ufffd') !== -1) {
            var again = utf8Encode(text);
            var same = again.length === bytes.length;
            for (var i = 0; same && i < bytes.length; i++)
                same = again[i] === bytes[i];
            if (!same)
                throw new TypeError("Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid.");
        }
        return text;
    };
    global.TextEncoder = TextEncoder;
    global.TextDecoder = TextDecoder;

    var kBase64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    global.btoa = function btoa(text) {
        text = String(text);
        var out = '';
        for (var i = 0; i < text.length; i += 3) {
            var a = text.charCodeAt(i), b = text.charCodeAt(i + 1), c = text.charCodeAt(i + 2);
            if (a > 255 || b > 255 || c > 255)
                throw wg.domException('InvalidCharacterError', "Failed to execute 'btoa' on 'WorkerGlobalScope': The string to be encoded contains characters outside of the Latin1 range.");
            var n = (a << 16) | ((b || 0) << 8) | (c || 0);
            out += kBase64.charAt(n >> 18) + kBase64.charAt((n >> 12) & 63)
                + (i + 1 < text.length ? kBase64.charAt((n >> 6) & 63) : '=')
                + (i + 2 < text.length ? kBase64.charAt(n & 63) : '=');
        }
        return out;
    };
    global.atob = function atob(text) {
        text = String(text).replace(/[\t\n\f\r ]/g, '');
        if (text.length % 4 === 0)
            text = text.replace(/==?$/, '');
        if (text.length % 4 === 1 || /[^A-Za-z0-9+/]/.test(text))
            throw wg.domException('InvalidCharacterError', "Failed to execute 'atob' on 'WorkerGlobalScope': The string to be decoded is not correctly encoded.");
        var out = '';
        var bits = 0, count = 0;
        for (var i = 0; i < text.length; i++) {
            bits = (bits << 6) | kBase64.indexOf(text.charAt(i));
            count += 6;
            if (count >= 8) {
                count -= 8;
                out += String.fromCharCode((bits >> count) & 255);
            }
        }
        return out;
    };

    function Blob(parts, options) {
        var chunks = [];
        var size = 0;
        Array.from(parts || []).forEach(function (part) {
            var bytes = part instanceof Blob ? new Uint8Array(part._data) : bytesOf(part) || utf8Encode(part);
            chunks.push(bytes);
            size += bytes.length;
        });
        var data = new Uint8Array(size);
        var offset = 0;
        chunks.forEach(function (bytes) {
            data.set(bytes, offset);
            offset += bytes.length;
        });
        Object.defineProperty(this, '_data', { value: data.buffer, writable: true });
        this.size = size;
        this.type = options && options.type ? String(options.type).toLowerCase() : '';
    }
    Blob.prototype.slice = function (start, end, type) {
        var blob = new Blob([this._data.slice(start === undefined ? 0 : start, end === undefined ? this.size : end)]);
        blob.type = type ? String(type).toLowerCase() : '';
        return blob;
    };
    Blob.prototype.arrayBuffer = function () {
        return Promise.resolve(this._data.slice(0));
    };
    Blob.prototype.bytes = function () {
        return Promise.resolve(new Uint8Array(this._data.slice(0)));
    };
    Blob.prototype.text = function () {
        return Promise.resolve(wg.utf8Decode(new Uint8Array(this._data)));
    };
    function File(parts, name, options) {
        if (arguments.length < 2)
            throw new TypeError("Failed to construct 'File': 2 arguments required, but only " + arguments.length + ' present.');
        Blob.call(this, parts, options);
        this.name = String(name);
        this.lastModified = options && options.lastModified !== undefined ? Number(options.lastModified) : Date.now();
    }
    File.prototype = Object.create(Blob.prototype);
    File.prototype.constructor = File;
    global.Blob = Blob;
    global.File = File;

    // ---- Headers, Response, fetch ----

    function Headers(init) {
        Object.defineProperty(this, '_list', { value: [] });
        var self = this;
        if (init instanceof Headers) {
            init.forEach(function (value, name) {
                self.append(name, value);
            });
        } else if (Array.isArray(init)) {
            init.forEach(function (pair) {
                self.append(pair[0], pair[1]);
            });
        } else if (init && typeof init === 'object') {
            Object.keys(init).forEach(function (name) {
                self.append(name, init[name]);
            });
        }
    }
    Headers.prototype.append = function (name, value) {
        this._list.push([String(name).toLowerCase(), String(value)]);
    };
    Headers.prototype.set = function (name, value) {
        this.delete(name);
        this.append(name, value);
    };
    Headers.prototype.delete = function (name) {
        var key = String(name).toLowerCase();
        for (var i = this._list.length - 1; i >= 0; i--) {
            if (this._list[i][0] === key)
                this._list.splice(i, 1);
        }
    };
    Headers.prototype.get = function (name) {
        var key = String(name).toLowerCase();
        var values = this._list.filter(function (pair) {
            return pair[0] === key;
        }).map(function (pair) {
            return pair[1];
        });
        return values.length ? values.join(', ') : null;
    };
    Headers.prototype.has = function (name) {
        return this.get(name) !== null;
    };
    Headers.prototype.entries = function () {
        var names = [];
        this._list.forEach(function (pair) {
            if (names.indexOf(pair[0]) === -1)
                names.push(pair[0]);
        });
        names.sort();
        var self = this;
        return names.map(function (name) {
            return [name, self.get(name)];
        })[Symbol.iterator]();
    };
    Headers.prototype[Symbol.iterator] = Headers.prototype.entries;
    Headers.prototype.keys = function () {
        return Array.from(this.entries(), function (pair) {
            return pair[0];
        })[Symbol.iterator]();
    };
    Headers.prototype.values = function () {
        return Array.from(this.entries(), function (pair) {
            return pair[1];
        })[Symbol.iterator]();
    };
    Headers.prototype.forEach = function (callback, thisArg) {
        for (var pair of this.entries())
            callback.call(thisArg, pair[1], pair[0], this);
    };
    global.Headers = Headers;

    function bodyBytes(body) {
        if (body === undefined || body === null)
            return null;
        if (body instanceof Blob)
            return new Uint8Array(body._data.slice(0));
        var bytes = bytesOf(body);
        return bytes ? bytes.slice() : utf8Encode(String(body));
    }

    function Response(body, init) {
        init = init || {};
        var bytes = bodyBytes(body);
        Object.defineProperty(this, '_bytes', { value: bytes || new Uint8Array(0), writable: true });
        this.status = init.status === undefined ? 200 : init.status | 0;
        this.statusText = init.statusText === undefined ? '' : String(init.statusText);
        this.ok = this.status >= 200 && this.status < 300;
        this.headers = new Headers(init.headers);
        this.url = '';
        this.type = 'default';
        this.redirected = false;
        this.bodyUsed = false;
        if (body instanceof Blob && body.type && !this.headers.has('content-type'))
            this.headers.set('content-type', body.type);
    }
    function consume(response) {
        if (response.bodyUsed)
            return Promise.reject(new TypeError("Failed to execute 'arrayBuffer' on 'Response': body stream already read"));
        response.bodyUsed = true;
        return Promise.resolve(response._bytes);
    }
    Response.prototype.arrayBuffer = function () {
        return consume(this).then(function (bytes) {
            return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
        });
    };
    Response.prototype.bytes = function () {
        return consume(this).then(function (bytes) {
            return bytes.slice();
        });
    };
    Response.prototype.text = function () {
        return consume(this).then(function (bytes) {
            return wg.utf8Decode(bytes);
        });
    };
    Response.prototype.json = function () {
        return this.text().then(JSON.parse);
    };
    Response.prototype.blob = function () {
        var type = this.headers.get('content-type') || '';
        return consume(this).then(function (bytes) {
            return new Blob([bytes], { type: type });
        });
    };
    Response.prototype.clone = function () {
        if (this.bodyUsed)
            throw new TypeError("Failed to execute 'clone' on 'Response': Response body is already used");
        var copy = new Response(this._bytes, { status: this.status, statusText: this.statusText, headers: this.headers });
        copy.url = this.url;
        copy.type = this.type;
        copy.redirected = this.redirected;
        return copy;
    };
    global.Response = Response;

    function Request(input, init) {
        init = init || {};
        this.url = input instanceof Request ? input.url : resolveUrl(input);
        this.method = String(init.method || (input instanceof Request ? input.method : 'GET')).toUpperCase();
        this.headers = new Headers(init.headers || (input instanceof Request ? input.headers : undefined));
        Object.defineProperty(this, '_body', { value: bodyBytes(init.body) });
    }
    global.Request = Request;

    function dataUrlResponse(url) {
        var text = url.substring(5);
        var comma = text.indexOf(',');
        if (comma === -1)
            return null;
        var meta = text.substring(0, comma);
        var payload = text.substring(comma + 1);
        var bytes;
        if (/;base64$/i.test(meta)) {
            var binary = global.atob(decodeURIComponent(payload));
            bytes = new Uint8Array(binary.length);
            for (var i = 0; i < binary.length; i++)
                bytes[i] = binary.charCodeAt(i);
            meta = meta.replace(/;base64$/i, '');
        } else {
            bytes = utf8Encode(decodeURIComponent(payload));
        }
        var response = new Response(bytes, { headers: { 'content-type': meta || 'text/plain;charset=US-ASCII' } });
        response.url = url;
        response.type = 'basic';
        return response;
    }

    var lastFetchId = 0;

    // Sends the request to the page, which fetches it with the runtime's network and answers
    // with a "fetchReply" control packet.
    function fetchThroughPage(request) {
        return new Promise(function (resolve, reject) {
            var id = ++lastFetchId;
            pendingFetches[id] = function (reply) {
                if (reply.error !== undefined) {
                    reject(new TypeError('Failed to fetch'));
                    return;
                }
                var response = new Response(reply.body, { status: reply.status, statusText: reply.statusText, headers: reply.headers });
                response.url = reply.url || request.url;
                response.type = 'basic';
                response.redirected = !!reply.redirected;
                resolve(response);
            };
            var headers = [];
            request.headers.forEach(function (value, name) {
                headers.push([name, value]);
            });
            sendControl({ type: 'fetch', id: id, url: request.url, method: request.method, headers: headers, body: request._body });
        });
    }

    global.fetch = function fetch(input, init) {
        var request;
        try {
            request = new Request(input, init);
        } catch (e) {
            return Promise.reject(new TypeError("Failed to execute 'fetch' on 'WorkerGlobalScope': Failed to parse URL from " + input));
        }
        if (request.url.substring(0, 5) === 'data:') {
            var response = request.method === 'GET' ? dataUrlResponse(request.url) : null;
            return response ? Promise.resolve(response) : Promise.reject(new TypeError('Failed to fetch'));
        }
        if (request.url.substring(0, 5) === 'blob:') {
            var blob = wg.blobOfUrl(request.url);
            if (blob) {
                var fromBlob = new Response(blob, { headers: { 'content-type': blob.type, 'content-length': String(blob.size) } });
                fromBlob.url = request.url;
                return Promise.resolve(fromBlob);
            }
        }
        return fetchThroughPage(request);
    };

    // ---- XMLHttpRequest (asynchronous), over the same road as fetch ----

    function XMLHttpRequest() {
        this.readyState = 0;
        this.status = 0;
        this.statusText = '';
        this.response = null;
        this.responseText = '';
        this.responseType = '';
        this.responseURL = '';
        this.timeout = 0;
        this.withCredentials = false;
        this.onreadystatechange = null;
        this.onload = this.onerror = this.onloadend = this.onprogress = this.onabort = this.ontimeout = null;
        this.upload = new EventTarget();
        Object.defineProperty(this, '_wg', { value: { headers: new Headers(), response: null, sent: 0 }, writable: true });
    }
    XMLHttpRequest.UNSENT = 0;
    XMLHttpRequest.OPENED = 1;
    XMLHttpRequest.HEADERS_RECEIVED = 2;
    XMLHttpRequest.LOADING = 3;
    XMLHttpRequest.DONE = 4;
    wg.addEventMethods(XMLHttpRequest.prototype);
    function xhrState(xhr, state) {
        xhr.readyState = state;
        wg.dispatch(xhr, new Event('readystatechange'));
    }
    XMLHttpRequest.prototype.open = function (method, url, async) {
        if (async === false)
            throw wg.domException('InvalidAccessError', "Failed to execute 'open' on 'XMLHttpRequest': Synchronous requests are not supported in this worker.");
        this._wg = { method: String(method).toUpperCase(), url: resolveUrl(url), headers: new Headers(), response: null, sent: 0 };
        this.status = 0;
        this.response = null;
        this.responseText = '';
        xhrState(this, 1);
    };
    XMLHttpRequest.prototype.setRequestHeader = function (name, value) {
        this._wg.headers.append(name, value);
    };
    XMLHttpRequest.prototype.getResponseHeader = function (name) {
        return this._wg.response ? this._wg.response.headers.get(name) : null;
    };
    XMLHttpRequest.prototype.getAllResponseHeaders = function () {
        if (!this._wg.response)
            return '';
        var out = '';
        this._wg.response.headers.forEach(function (value, name) {
            out += name + ': ' + value + '\r\n';
        });
        return out;
    };
    XMLHttpRequest.prototype.overrideMimeType = function () {};
    XMLHttpRequest.prototype.abort = function () {
        this._wg.sent++;
        this.readyState = 0;
    };
    XMLHttpRequest.prototype.send = function (body) {
        var xhr = this;
        var state = this._wg;
        var sent = ++state.sent;
        global.fetch(state.url, { method: state.method, headers: state.headers, body: body }).then(function (response) {
            if (sent !== state.sent)
                return;
            state.response = response;
            xhr.status = response.status;
            xhr.statusText = response.statusText;
            xhr.responseURL = response.url;
            xhrState(xhr, 2);
            return response.arrayBuffer().then(function (buffer) {
                if (sent !== state.sent)
                    return;
                var type = xhr.responseType;
                if (type === 'arraybuffer') {
                    xhr.response = buffer;
                } else if (type === 'blob') {
                    xhr.response = new Blob([buffer], { type: response.headers.get('content-type') || '' });
                } else {
                    var text = wg.utf8Decode(new Uint8Array(buffer));
                    if (type === 'json') {
                        try {
                            xhr.response = JSON.parse(text);
                        } catch (e) {
                            xhr.response = null;
                        }
                    } else {
                        xhr.responseText = text;
                        xhr.response = text;
                    }
                }
                xhrState(xhr, 4);
                wg.dispatch(xhr, wg.makeEvent('load', { loaded: buffer.byteLength, total: buffer.byteLength }));
                wg.dispatch(xhr, wg.makeEvent('loadend', { loaded: buffer.byteLength, total: buffer.byteLength }));
            });
        }, function () {
            if (sent !== state.sent)
                return;
            xhrState(xhr, 4);
            wg.dispatch(xhr, new Event('error'));
            wg.dispatch(xhr, new Event('loadend'));
        });
    };
    global.XMLHttpRequest = XMLHttpRequest;

    // ---- importScripts ----

    // https://html.spec.whatwg.org/multipage/workers.html#dom-workerglobalscope-importscripts:
    // every URL is fetched before any runs; they then run in order, in the global scope.
    global.importScripts = function importScripts() {
        var urls = [];
        for (var i = 0; i < arguments.length; i++) {
            try {
                urls.push(resolveUrl(arguments[i]));
            } catch (e) {
                throw wg.domException('SyntaxError',
                    "Failed to execute 'importScripts' on 'WorkerGlobalScope': The URL '" + arguments[i] + "' is invalid.");
            }
        }
        if (!urls.length)
            return;
        var sources = [];
        var remote = [];
        urls.forEach(function (url, index) {
            var local = url.substring(0, 5) === 'data:' ? dataUrlResponse(url) : null;
            if (local)
                sources[index] = wg.utf8Decode(local._bytes);
            else
                remote.push(index);
        });
        if (remote.length) {
            sendControl({ type: 'import', urls: remote.map(function (index) {
                return urls[index];
            }) });
            var buffer = native.waitReply();
            if (buffer === null)
                throw wg.domException('AbortError', 'The worker is being terminated.');
            var reply = wg.deserialize(new Uint8Array(buffer));
            if (reply.failed !== undefined) {
                throw wg.domException('NetworkError',
                    "Failed to execute 'importScripts' on 'WorkerGlobalScope': The script at '" + urls[remote[reply.failed]] + "' failed to load.");
            }
            remote.forEach(function (index, at) {
                sources[index] = reply.sources[at];
            });
        }
        for (var k = 0; k < urls.length; k++)
            native.evaluate(sources[k], urls[k]);
    };

    // ---- ImageData, ImageBitmap, createImageBitmap ----

    function ImageData(dataOrWidth, widthOrHeight, height) {
        if (dataOrWidth instanceof Uint8ClampedArray) {
            var width = widthOrHeight >>> 0;
            if (!width || dataOrWidth.length % (4 * width) !== 0)
                throw wg.domException('IndexSizeError', "Failed to construct 'ImageData': The input data length is not a multiple of (4 * width).");
            this.width = width;
            this.height = dataOrWidth.length / (4 * width);
            if (height !== undefined && height >>> 0 !== this.height)
                throw wg.domException('IndexSizeError', "Failed to construct 'ImageData': The input data length is not equal to (4 * width * height).");
            this.data = dataOrWidth;
        } else {
            this.width = dataOrWidth >>> 0;
            this.height = widthOrHeight >>> 0;
            if (!this.width || !this.height)
                throw wg.domException('IndexSizeError', "Failed to construct 'ImageData': The source width is zero or not a number.");
            this.data = new Uint8ClampedArray(this.width * this.height * 4);
        }
        this.colorSpace = 'srgb';
    }
    global.ImageData = ImageData;

    var makingBitmap = false;
    function ImageBitmap() {
        if (!makingBitmap)
            illegal();
    }
    Object.defineProperty(ImageBitmap.prototype, 'width', {
        get: function () {
            return this._pixels ? this._width : 0;
        }
    });
    Object.defineProperty(ImageBitmap.prototype, 'height', {
        get: function () {
            return this._pixels ? this._height : 0;
        }
    });
    ImageBitmap.prototype.close = function () {
        this._pixels = null;
    };
    global.ImageBitmap = ImageBitmap;

    wg.makeBitmap = function (width, height, pixels) {
        makingBitmap = true;
        var bitmap;
        try {
            bitmap = new ImageBitmap();
        } finally {
            makingBitmap = false;
        }
        Object.defineProperty(bitmap, '_width', { value: width });
        Object.defineProperty(bitmap, '_height', { value: height });
        Object.defineProperty(bitmap, '_pixels', { value: pixels, writable: true });
        return bitmap;
    };
    wg.bitmapPixels = function (value) {
        if (!(value instanceof ImageBitmap))
            return null;
        if (!value._pixels)
            return { closed: true };
        return { width: value._width, height: value._height, data: value._pixels };
    };
    wg.isPlatformObject = function (value) {
        return value === global || value === location || value === navigator || value instanceof Event
            || value instanceof XMLHttpRequest || value instanceof Headers || value instanceof Response
            || value instanceof Request;
    };

    function invalidState(message) {
        return wg.domException('InvalidStateError', "Failed to execute 'createImageBitmap' on 'WorkerGlobalScope': " + message);
    }

    // The pixels of `source` (width, height, RGBA) cropped, resized and flipped as asked: the
    // part of the crop outside the source is transparent; resizing takes the nearest pixel.
    function drawBitmap(width, height, pixels, crop, options) {
        var x = 0, y = 0, w = width, h = height;
        if (crop) {
            x = crop[2] < 0 ? crop[0] + crop[2] : crop[0];
            y = crop[3] < 0 ? crop[1] + crop[3] : crop[1];
            w = Math.abs(crop[2]);
            h = Math.abs(crop[3]);
        }
        var outWidth = options.resizeWidth, outHeight = options.resizeHeight;
        if (outWidth === undefined && outHeight === undefined) {
            outWidth = w;
            outHeight = h;
        } else if (outWidth === undefined) {
            outWidth = Math.ceil(w * outHeight / h);
        } else if (outHeight === undefined) {
            outHeight = Math.ceil(h * outWidth / w);
        }
        if (outWidth * outHeight > 0x4000000)
            throw invalidState('The ImageBitmap could not be allocated.');
        var flip = options.imageOrientation === 'flipY';
        if (!crop && outWidth === width && outHeight === height && !flip)
            return wg.makeBitmap(width, height, pixels.slice());
        var out = new Uint8Array(outWidth * outHeight * 4);
        for (var row = 0; row < outHeight; row++) {
            var sourceY = y + Math.floor((row + 0.5) * h / outHeight);
            var targetRow = flip ? outHeight - 1 - row : row;
            if (sourceY < 0 || sourceY >= height)
                continue;
            for (var column = 0; column < outWidth; column++) {
                var sourceX = x + Math.floor((column + 0.5) * w / outWidth);
                if (sourceX < 0 || sourceX >= width)
                    continue;
                var from = (sourceY * width + sourceX) * 4;
                var to = (targetRow * outWidth + column) * 4;
                out[to] = pixels[from];
                out[to + 1] = pixels[from + 1];
                out[to + 2] = pixels[from + 2];
                out[to + 3] = pixels[from + 3];
            }
        }
        return wg.makeBitmap(outWidth, outHeight, out);
    }

    global.createImageBitmap = function createImageBitmap(source, sx, sy, sw, sh, options) {
        if (arguments.length < 1)
            return Promise.reject(new TypeError("Failed to execute 'createImageBitmap' on 'WorkerGlobalScope': 1 argument required, but only 0 present."));
        var crop = null;
        if (arguments.length >= 5) {
            crop = [Math.trunc(+sx) || 0, Math.trunc(+sy) || 0, Math.trunc(+sw) || 0, Math.trunc(+sh) || 0];
            if (crop[2] === 0 || crop[3] === 0)
                return Promise.reject(new RangeError("Failed to execute 'createImageBitmap' on 'WorkerGlobalScope': The crop rect width is 0."));
        } else {
            options = sx;
        }
        options = options && typeof options === 'object' ? options : {};
        var resize = { imageOrientation: options.imageOrientation };
        if (options.resizeWidth !== undefined)
            resize.resizeWidth = options.resizeWidth >>> 0;
        if (options.resizeHeight !== undefined)
            resize.resizeHeight = options.resizeHeight >>> 0;
        if (resize.resizeWidth === 0 || resize.resizeHeight === 0)
            return Promise.reject(invalidState('The resize width or height is 0.'));
        return new Promise(function (resolve) {
            if (source instanceof Blob) {
                var decoded = native.decodeImage(new Uint8Array(source._data));
                if (!decoded)
                    throw invalidState('The source image could not be decoded.');
                resolve(drawBitmap(decoded.width, decoded.height, new Uint8Array(decoded.data), crop, resize));
                return;
            }
            if (source instanceof ImageData) {
                resolve(drawBitmap(source.width, source.height, new Uint8Array(source.data.buffer, source.data.byteOffset, source.data.byteLength), crop, resize));
                return;
            }
            if (source instanceof ImageBitmap) {
                if (!source._pixels)
                    throw invalidState('The image source is detached.');
                resolve(drawBitmap(source._width, source._height, source._pixels, crop, resize));
                return;
            }
            throw new TypeError("Failed to execute 'createImageBitmap' on 'WorkerGlobalScope': The provided value is not of type '(Blob or ImageBitmap or ImageData or OffscreenCanvas)'.");
        });
    };
})(this, vesko_native);
