// Dedicated workers (https://html.spec.whatwg.org/multipage/workers.html#dedicated-workers-and-the-worker-interface):
// the page's Worker object over the native worker threads (vesko_native.workerStart, workerPost,
// workerTerminate). The page's thread loads the worker's script and does its network: a worker's
// fetch, XMLHttpRequest and importScripts arrive here as control packets and are answered with
// the runtime's own fetch, taken before any page script could wrap it.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    if (typeof native.workerStart !== 'function')
        return;

    var KIND_MESSAGE = 1, KIND_CONTROL = 2, KIND_REPLY = 3;
    var runtimeFetch = global.fetch;

    function ErrorEvent(type, init) {
        if (arguments.length < 1)
            throw new TypeError("Failed to construct 'ErrorEvent': 1 argument required, but only 0 present.");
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
    if (typeof global.ErrorEvent !== 'function')
        global.ErrorEvent = ErrorEvent;

    function serializeControl(message) {
        return wg.serialize(message, undefined, 'postMessage').bytes;
    }

    function pageOrigin() {
        return global.location ? global.location.origin : 'null';
    }

    // The script's text: an object URL's Blob as it is, anything else through the runtime's fetch.
    function loadScript(url) {
        if (url.substring(0, 5) === 'blob:') {
            var blob = wg.blobOfUrl(url);
            return blob ? blob.text() : Promise.reject(new Error('no such object URL'));
        }
        return runtimeFetch(url).then(function (response) {
            if (!response.ok)
                throw new Error('status ' + response.status);
            return response.text();
        });
    }

    function Worker(scriptURL, options) {
        if (!(this instanceof Worker))
            throw new TypeError("Failed to construct 'Worker': Please use the 'new' operator, this DOM object constructor cannot be called as a function.");
        if (arguments.length < 1)
            throw new TypeError("Failed to construct 'Worker': 1 argument required, but only 0 present.");
        var url;
        try {
            url = new global.URL(String(scriptURL), global.document && global.document.baseURI || global.location.href);
        } catch (e) {
            throw wg.domException('SyntaxError', "Failed to construct 'Worker': The URL '" + scriptURL + "' is invalid.");
        }
        var href = url.href;
        if ((url.protocol === 'http:' || url.protocol === 'https:') && url.origin !== pageOrigin()) {
            throw wg.domException('SecurityError', "Failed to construct 'Worker': Script at '" + href
                + "' cannot be accessed from origin '" + pageOrigin() + "'.");
        }
        options = options && typeof options === 'object' ? options : {};
        var type = options.type === undefined ? 'classic' : String(options.type);
        if (type !== 'classic' && type !== 'module')
            throw new TypeError("Failed to construct 'Worker': The provided value '" + type + "' is not a valid enum value of type WorkerType.");
        var state = { id: 0, queue: [], terminated: false, worker: this };
        Object.defineProperty(this, '_wg', { value: state });
        this.onmessage = null;
        this.onmessageerror = null;
        this.onerror = null;
        var self = this;
        loadScript(href).then(function (source) {
            if (state.terminated)
                return;
            if (type === 'module' && /(^|[;\n}])\s*(import\s*[\w{*'"]|export\s)/.test(source)) {
                console.error("A module worker's imports and exports are not supported: " + href);
                wg.dispatch(self, new Event('error'));
                return;
            }
            state.id = native.workerStart(source, href, options.name === undefined ? '' : String(options.name),
                global.navigator ? String(global.navigator.userAgent) : '', function (kind, buffer) {
                    onPacket(state, kind, buffer);
                });
            state.queue.forEach(function (bytes) {
                native.workerPost(state.id, KIND_MESSAGE, bytes);
            });
            state.queue = [];
        }, function () {
            if (state.terminated)
                return;
            state.terminated = true;
            wg.dispatch(self, new Event('error'));
        });
    }
    wg.addEventMethods(Worker.prototype);

    Worker.prototype.postMessage = function (message, transfer) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'postMessage' on 'Worker': 1 argument required, but only 0 present.");
        if (transfer && typeof transfer === 'object' && !(Symbol.iterator in transfer))
            transfer = transfer.transfer;
        if (transfer && Array.from(transfer).some(wg.isMessagePort || function () {
            return false;
        }))
            throw wg.domException('DataCloneError', "Failed to execute 'postMessage' on 'Worker': A MessagePort cannot be sent to a worker.");
        var state = this._wg;
        var bytes = wg.serialize(message, transfer, 'postMessage').bytes;
        if (state.terminated)
            return;
        if (!state.id)
            state.queue.push(bytes.slice());
        else
            native.workerPost(state.id, KIND_MESSAGE, bytes);
    };

    Worker.prototype.terminate = function () {
        var state = this._wg;
        state.terminated = true;
        state.queue = [];
        if (state.id)
            native.workerTerminate(state.id);
    };

    function onPacket(state, kind, buffer) {
        if (state.terminated)
            return;
        var worker = state.worker;
        if (kind === KIND_MESSAGE) {
            wg.dispatchMessage(worker, { bytes: new Uint8Array(buffer), ports: [], origin: '' }, null);
            return;
        }
        if (buffer.byteLength === 0) {
            // The worker closed itself: its thread is done.
            native.workerTerminate(state.id);
            return;
        }
        var control = wg.deserialize(new Uint8Array(buffer));
        switch (control.type) {
        case 'error':
            var event = new ErrorEvent('error', {
                message: control.message, filename: control.filename, lineno: control.lineno, colno: control.colno,
                cancelable: true
            });
            event.isTrusted = true;
            wg.dispatch(worker, event);
            if (!event.defaultPrevented)
                console.error(control.message + ' (' + control.filename + ':' + control.lineno + ')');
            break;
        case 'console':
            var method = console[control.level] || console.log;
            method.apply(console, control.args);
            break;
        case 'fetch':
            answerFetch(state, control);
            break;
        case 'import':
            answerImport(state, control);
            break;
        }
    }

    function answerFetch(state, request) {
        var init = { method: request.method, headers: request.headers };
        if (request.body && request.method !== 'GET' && request.method !== 'HEAD')
            init.body = request.body;
        var answer;
        runtimeFetch(request.url, init).then(function (response) {
            answer = {
                type: 'fetchReply', id: request.id, status: response.status, statusText: response.statusText,
                url: response.url, redirected: response.redirected, headers: []
            };
            response.headers.forEach(function (value, name) {
                answer.headers.push([name, value]);
            });
            return response.arrayBuffer();
        }).then(function (body) {
            answer.body = body;
            return answer;
        }, function (error) {
            return { type: 'fetchReply', id: request.id, error: String(error && error.message || error) };
        }).then(function (reply) {
            if (!state.terminated)
                native.workerPost(state.id, KIND_CONTROL, serializeControl(reply));
        });
    }

    // The worker waits for this answer without running anything else.
    function answerImport(state, request) {
        var failed;
        Promise.all(request.urls.map(function (url, index) {
            return loadScript(url).catch(function () {
                if (failed === undefined || index < failed)
                    failed = index;
                return '';
            });
        })).then(function (sources) {
            var reply = failed === undefined ? { sources: sources } : { failed: failed };
            if (!state.terminated)
                native.workerPost(state.id, KIND_REPLY, serializeControl(reply));
        });
    }

    global.Worker = Worker;
})(this, vesko_native);
