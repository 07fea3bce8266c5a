// The global of a dedicated worker (https://html.spec.whatwg.org/multipage/workers.html), on the
// worker's own thread: self, postMessage and close, the message and error events, timers, the
// console, location and navigator, importScripts, fetch and XMLHttpRequest (with the page's own
// Blob, Headers, Request and Response parts), ImageData, ImageBitmap and createImageBitmap,
// message ports the page sends, and the start of a module worker. The page's thread does the
// network for it: a fetch is a control packet to the page, answered by another.
//
// vesko_native here is the worker's own hidden object (rt2/script/worker/WorkerNatives.cpp); it
// leaves the global once these parts have run.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var KIND_MESSAGE = 1, KIND_CONTROL = 2;

    // A worker has no window; libraries test for it to know where they run.
    delete global.window;
    // A worker of a cross-origin isolated page has shared memory too.
    wg.setCrossOriginIsolated(native.crossOriginIsolated === true);

    // A wait on shared memory goes back to the worker's script every so often, so that a worker
    // that waits for a notify that never comes is still ended by terminate() and by the end of
    // its page: the engine cuts a terminated worker's script off only once it has run for a
    // while, which a waiting script never does, so a terminated one runs on until it is cut
    // off. AD-HOC: a notify that comes
    // between two of those waits is seen by the changed value that comes with it, which the next
    // wait finds ("ok", as for a notify); one that changes nothing is not seen.
    if (global.Atomics && typeof Atomics.wait === 'function') {
        var engineWait = Atomics.wait;
        var stopping = native.terminating;
        var kWaitSlice = 100;
        var clock = global.performance && typeof performance.now === 'function' ? performance.now.bind(performance) : Date.now;
        Object.defineProperty(Atomics, 'wait', {
            value: function wait(typedArray, index, value, timeout) {
                var total = timeout === undefined ? Infinity : Number(timeout);
                if (!(total > kWaitSlice))
                    return engineWait.apply(Atomics, arguments);
                var deadline = clock() + total;
                var result = engineWait.call(Atomics, typedArray, index, value, kWaitSlice);
                // The value as the first wait took it, so that it is read once.
                var expected = typeof value === 'bigint' || (typedArray && typedArray[Symbol.toStringTag] === 'BigInt64Array')
                    ? BigInt.asIntN(64, BigInt(value)) : value | 0;
                while (result === 'timed-out') {
                    if (stopping()) {
                        for (;;) {
                            // Until the engine cuts the script off.
                        }
                    }
                    var left = deadline - clock();
                    if (left <= 0)
                        return 'timed-out';
                    result = engineWait.call(Atomics, typedArray, index, expected, Math.min(left, kWaitSlice));
                    if (result === 'not-equal')
                        return 'ok';
                }
                return result;
            },
            writable: true,
            configurable: true
        });
    }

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
    // For the parts after this one: a control packet to the page, and the page's answer to one
    // that the worker waits for (null once the worker is being terminated).
    wg.sendControl = sendControl;
    wg.waitReply = function () {
        var buffer = native.waitReply();
        return buffer === null ? null : wg.deserialize(new Uint8Array(buffer));
    };

    global.postMessage = function postMessage(message, transfer) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'postMessage' on 'DedicatedWorkerGlobalScope': 1 argument required, but only 0 present.");
        if (transfer && typeof transfer === 'object' && !(Symbol.iterator in transfer))
            transfer = transfer.transfer;
        // AD-HOC: canvases go from the page to a worker, not back; so does a port the page sent.
        if (transfer && typeof transfer === 'object' && Array.from(transfer).some(function (item) {
            return (wg.isMessagePort(item) && !item._wg.local) || item instanceof global.OffscreenCanvas;
        }))
            throw wg.domException('DataCloneError', "Failed to execute 'postMessage' on 'DedicatedWorkerGlobalScope': A port the page sent or an OffscreenCanvas cannot be sent from a worker.");
        var serialized = wg.serialize(message, transfer, 'postMessage');
        // What was drawn on canvases before the message reaches the page before it.
        if (wg.flushCanvas)
            wg.flushCanvas();
        if (!serialized.ports.length) {
            native.postToParent(KIND_MESSAGE, serialized.bytes, serialized.moved);
            return;
        }
        // Ports of the worker's own channels go as handles the page makes its own ports of.
        var handles = serialized.ports.map(shipPort);
        sendControl({ type: 'message', bytes: serialized.bytes, handles: handles });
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

    // Messages wait while a module worker's graph loads, and arrive once its code ran.
    var heldMessages = null;

    function deliverMessage(bytes, handles) {
        if (heldMessages) {
            heldMessages.push([bytes, handles]);
            return;
        }
        var data;
        var transferred = (handles || []).map(wg.takeHandle);
        try {
            data = wg.deserialize(bytes, transferred);
        } catch (e) {
            wg.dispatch(global, makeMessageEvent('messageerror', null, []));
            return;
        }
        wg.dispatch(global, makeMessageEvent('message', data, transferred.filter(function (item) {
            return item instanceof MessagePort;
        })));
    }

    native.onPacket = function (kind, buffer) {
        if (closing)
            return;
        if (kind === KIND_MESSAGE) {
            deliverMessage(new Uint8Array(buffer));
            return;
        }
        var control = wg.deserialize(new Uint8Array(buffer));
        if (!control)
            return;
        switch (control.type) {
        case 'fetchReply':
            var pending = pendingFetches[control.id];
            delete pendingFetches[control.id];
            if (pending)
                pending(control);
            break;
        case 'message':
            // A message that carries ports or canvases.
            deliverMessage(control.bytes, control.handles);
            break;
        case 'portMessage':
            var port = ports[control.id];
            if (port)
                receiveOnPort(port, control.bytes);
            break;
        case 'portClose':
            // The page closed its end of a port this worker sent.
            var shipped = ports[control.id];
            delete ports[control.id];
            if (shipped && shipped._wg.other) {
                shipped._wg.other._wg.other = null;
                shipped._wg.other = null;
            }
            break;
        case 'module':
            runModule(control.source);
            break;
        case 'canvasEvent':
            if (wg.canvasEvent)
                wg.canvasEvent(control);
            break;
        case 'childMessage':
        case 'childError':
        case 'childGone':
            childPacket(control);
            break;
        }
    };

    // ---- Nested workers ----

    // A worker's own workers (https://html.spec.whatwg.org/multipage/workers.html#dom-worker):
    // the page's thread runs them as it runs its own, on threads of their own, and carries their
    // messages both ways; their script's URL is relative to this worker's. Ending this worker
    // ends them.
    var children = Object.create(null);
    var lastChildId = 0;
    function Worker(scriptURL, options) {
        if (!(this instanceof Worker))
            throw new TypeError("Failed to construct 'Worker': Please use the 'new' operator, this DOM object constructor cannot be called as a function.");
        if (arguments.length < 1)
            throw new TypeError("Failed to construct 'Worker': 1 argument required, but only 0 present.");
        var url;
        try {
            url = new global.URL(String(scriptURL), native.workerUrl);
        } catch (e) {
            throw wg.domException('SyntaxError', "Failed to construct 'Worker': The URL '" + scriptURL + "' is invalid.");
        }
        var own = new global.URL(native.workerUrl);
        if ((url.protocol === 'http:' || url.protocol === 'https:') && url.origin !== own.origin) {
            throw wg.domException('SecurityError', "Failed to construct 'Worker': Script at '" + url.href
                + "' cannot be accessed from origin '" + own.origin + "'.");
        }
        options = options && typeof options === 'object' ? options : {};
        var type = options.type === undefined ? 'classic' : String(options.type);
        if (type !== 'classic' && type !== 'module')
            throw new TypeError("Failed to construct 'Worker': The provided value '" + type + "' is not a valid enum value of type WorkerType.");
        var id = ++lastChildId;
        Object.defineProperty(this, '_wgChild', { value: { id: id, terminated: false } });
        this.onmessage = null;
        this.onmessageerror = null;
        this.onerror = null;
        children[id] = this;
        sendControl({ type: 'childStart', id: id, url: url.href, name: options.name === undefined ? '' : String(options.name), workerType: type });
    }
    wg.addEventMethods(Worker.prototype);
    Worker.prototype.postMessage = function (message, transfer) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'postMessage' on 'Worker': 1 argument required, but only 0 present.");
        if (transfer && typeof transfer === 'object' && !(Symbol.iterator in transfer))
            transfer = transfer.transfer;
        var serialized = wg.serialize(message, transfer, 'postMessage');
        // AD-HOC: a nested worker's messages carry no ports or canvases.
        if (serialized.ports.length)
            throw wg.domException('DataCloneError', "Failed to execute 'postMessage' on 'Worker': A port or a canvas cannot be sent to a worker's own worker.");
        var child = this._wgChild;
        if (child.terminated) {
            wg.dropUnsent(serialized);
            return;
        }
        sendControl({ type: 'childPost', id: child.id, bytes: serialized.bytes });
    };
    Worker.prototype.terminate = function () {
        var child = this._wgChild;
        if (child.terminated)
            return;
        child.terminated = true;
        delete children[child.id];
        sendControl({ type: 'childTerminate', id: child.id });
    };
    function childPacket(control) {
        var worker = children[control.id];
        if (!worker)
            return;
        if (control.type === 'childGone') {
            worker._wgChild.terminated = true;
            delete children[control.id];
            return;
        }
        if (control.type === 'childError') {
            var event = new ErrorEvent('error', {
                message: control.message, filename: control.filename, lineno: control.lineno, colno: control.colno,
                cancelable: true
            });
            event.isTrusted = true;
            wg.dispatch(worker, event);
            return;
        }
        var data;
        try {
            data = wg.deserialize(control.bytes);
        } catch (e) {
            wg.dispatch(worker, makeMessageEvent('messageerror', null, []));
            return;
        }
        wg.dispatch(worker, makeMessageEvent('message', data, []));
    }
    global.Worker = Worker;

    function makeMessageEvent(type, data, ports) {
        var event = new MessageEvent(type, { data: data, origin: '', ports: ports || [] });
        // A message of undefined stays undefined (the init's default would make it null).
        event.data = data;
        event.isTrusted = true;
        return event;
    }

    // ---- Module workers ----

    // The page sends the entry module's text once the worker runs; its imports are fetched
    // through the worker's own fetch (so through the page's runtime fetch, never a script's).
    var workerFetch = null;
    wg.fetchAs = function (kind, url) {
        return workerFetch(url);
    };
    // A graph that does not load is a plain error event at the Worker; an error the modules
    // throw as they run is an uncaught error of the worker.
    function runModule(source) {
        heldMessages = heldMessages || [];
        wg.loadModule(native.workerUrl, source).then(function (record) {
            return wg.evaluateModule(record).then(null, function (error) {
                native.onError(error);
            });
        }, function () {
            sendControl({ type: 'loadError' });
        }).then(function () {
            var held = heldMessages;
            heldMessages = null;
            held.forEach(function (message) {
                deliverMessage(message[0], message[1]);
            });
        });
    }

    // ---- Message ports ----

    // A port the page sent has its other end in the page: what is posted on either end crosses
    // as a "portMessage" control packet naming the port. A port of a channel made here is
    // entangled with its other end here (`other`); sent to the page, it stays behind as the relay
    // of its other end (`shipped`, under an id of its own) and the page makes a port of it.
    var ports = Object.create(null);
    var makingPort = false;
    var lastShippedId = 0;
    function makePort(local) {
        makingPort = true;
        try {
            var port = new MessagePort();
        } finally {
            makingPort = false;
        }
        port._wg.local = local;
        return port;
    }
    function MessagePort() {
        if (!makingPort)
            illegal();
        Object.defineProperty(this, '_wg', {
            value: { id: 0, queue: [], started: false, closed: false, onmessage: null, local: false, other: null, shipped: false }
        });
    }
    MessagePort.prototype = Object.create(EventTarget.prototype);
    MessagePort.prototype.constructor = MessagePort;
    function flushPort(port) {
        var state = port._wg;
        if (!state.started || state.closed || state.scheduled || !state.queue.length)
            return;
        state.scheduled = true;
        native.addTimer(function () {
            state.scheduled = false;
            var bytes = state.queue.shift();
            if (bytes && !state.closed) {
                var data;
                try {
                    data = wg.deserialize(bytes);
                } catch (e) {
                    wg.dispatch(port, makeMessageEvent('messageerror', null, []));
                    flushPort(port);
                    return;
                }
                wg.dispatch(port, makeMessageEvent('message', data, []));
            }
            flushPort(port);
        }, 0, false);
    }
    function receiveOnPort(port, bytes) {
        var state = port._wg;
        if (state.shipped) {
            // What the page posts on a port sent there reaches that port's other end here.
            if (state.other)
                receiveOnPort(state.other, bytes);
            return;
        }
        state.queue.push(bytes);
        flushPort(port);
    }
    // A port of this worker's own that goes to the page, as the handle the page makes a port of.
    function shipPort(port) {
        var state = port._wg;
        var id = 'w' + ++lastShippedId;
        state.id = id;
        state.shipped = true;
        state.queue = [];
        state.onmessage = null;
        ports[id] = port;
        return { kind: 'port', id: id };
    }
    MessagePort.prototype.postMessage = function (message, transfer) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'postMessage' on 'MessagePort': 1 argument required, but only 0 present.");
        if (transfer && typeof transfer === 'object' && !(Symbol.iterator in transfer))
            transfer = transfer.transfer;
        var serialized = wg.serialize(message, transfer, 'postMessage');
        if (serialized.ports.length)
            throw wg.domException('DataCloneError', "Failed to execute 'postMessage' on 'MessagePort': A port cannot be sent on from a worker.");
        var state = this._wg;
        if (state.closed || state.shipped) {
            wg.dropUnsent(serialized);
            return;
        }
        if (!state.local) {
            sendControl({ type: 'portMessage', id: state.id, bytes: serialized.bytes });
            return;
        }
        var other = state.other;
        if (!other)
            return;
        if (other._wg.shipped)
            sendControl({ type: 'portMessage', id: other._wg.id, bytes: serialized.bytes });
        else
            receiveOnPort(other, serialized.bytes);
    };
    MessagePort.prototype.start = function () {
        this._wg.started = true;
        flushPort(this);
    };
    MessagePort.prototype.close = function () {
        var state = this._wg;
        if (state.closed || state.shipped)
            return;
        state.closed = true;
        if (!state.local) {
            delete ports[state.id];
            sendControl({ type: 'portClose', id: state.id });
            return;
        }
        var other = state.other;
        state.other = null;
        if (other) {
            other._wg.other = null;
            if (other._wg.shipped) {
                delete ports[other._wg.id];
                sendControl({ type: 'portClose', id: other._wg.id });
            }
        }
    };
    Object.defineProperty(MessagePort.prototype, 'onmessage', {
        configurable: true,
        enumerable: true,
        get: function () {
            return this._wg.onmessage;
        },
        set: function (handler) {
            this._wg.onmessage = typeof handler === 'function' ? handler : null;
            this.start();
        }
    });
    MessagePort.prototype.onmessageerror = null;
    global.MessagePort = MessagePort;
    wg.isMessagePort = function (value) {
        return value instanceof MessagePort;
    };

    function MessageChannel() {
        if (!(this instanceof MessageChannel))
            throw new TypeError("Failed to construct 'MessageChannel': Please use the 'new' operator, this DOM object constructor cannot be called as a function.");
        this.port1 = makePort(true);
        this.port2 = makePort(true);
        this.port1._wg.other = this.port2;
        this.port2._wg.other = this.port1;
    }
    global.MessageChannel = MessageChannel;

    // What the page sent along a message, made here: ports, and canvases (worker-canvas.js).
    wg.handleMakers = {
        port: function (handle) {
            var port = makePort(false);
            port._wg.id = handle.id;
            ports[handle.id] = port;
            return port;
        }
    };
    wg.takeHandle = function (handle) {
        var maker = handle && wg.handleMakers[handle.kind];
        return maker ? maker(handle) : null;
    };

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

    // ---- base64 ----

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

    // Blob, File, Headers, Request, Response and the text coders are the page's own parts
    // (webgame/blob.js, webgame/fetch-types.js); a data: URL is read as fetch reads it.
    function dataUrlResponse(url) {
        var parsed = wg.readDataUrl(url);
        if (!parsed)
            return null;
        var response = new Response(parsed.bytes, { status: 200, statusText: 'OK', headers: { 'content-type': parsed.type } });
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
                var status = reply.status | 0;
                var response = new Response(reply.body, { status: status < 200 ? 200 : status, statusText: reply.statusText, headers: reply.headers });
                response.url = reply.url || request.url;
                response.type = 'basic';
                response.redirected = !!reply.redirected;
                resolve(response);
            };
            var headers = [];
            request.headers.forEach(function (value, name) {
                headers.push([name, value]);
            });
            sendControl({ type: 'fetch', id: id, url: request.url, method: request.method, headers: headers, body: request._data });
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
    workerFetch = global.fetch;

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
        var init = { method: state.method, headers: state.headers };
        // A GET or HEAD sends no body, as XMLHttpRequest says.
        if (state.method !== 'GET' && state.method !== 'HEAD')
            init.body = body;
        global.fetch(state.url, init).then(function (response) {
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
                sources[index] = wg.utf8Decode(new Uint8Array(local._data || new ArrayBuffer(0)));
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

    // Its members read only, as the page's are.
    function ImageData(dataOrWidth, widthOrHeight, height, settings) {
        var width, data;
        if (dataOrWidth instanceof Uint8ClampedArray) {
            width = widthOrHeight >>> 0;
            if (!width || dataOrWidth.length % (4 * width) !== 0)
                throw wg.domException('IndexSizeError', "Failed to construct 'ImageData': The input data length is not a multiple of (4 * width).");
            data = dataOrWidth;
            height = dataOrWidth.length / (4 * width);
            if (height !== undefined && arguments[2] !== undefined && arguments[2] >>> 0 !== height)
                throw wg.domException('IndexSizeError', "Failed to construct 'ImageData': The input data length is not equal to (4 * width * height).");
            settings = arguments[3];
        } else {
            width = dataOrWidth >>> 0;
            settings = height;
            height = widthOrHeight >>> 0;
            if (!width || !height)
                throw wg.domException('IndexSizeError', "Failed to construct 'ImageData': The source width is zero or not a number.");
            data = new Uint8ClampedArray(width * height * 4);
        }
        var colorSpace = settings && settings.colorSpace === 'display-p3' ? 'display-p3' : 'srgb';
        Object.defineProperty(this, '_fields', { value: { width: width, height: height, data: data, colorSpace: colorSpace } });
    }
    ['width', 'height', 'data', 'colorSpace'].forEach(function (name) {
        Object.defineProperty(ImageData.prototype, name, {
            enumerable: true,
            configurable: true,
            get: function () {
                return this._fields[name];
            }
        });
    });
    Object.defineProperty(ImageData.prototype, 'pixelFormat', {
        enumerable: true,
        configurable: true,
        get: function () {
            return 'rgba-unorm8';
        }
    });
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
        var crop, resize;
        try {
            var read = wg.readImageBitmapArguments(arguments, 'WorkerGlobalScope');
            crop = read.crop;
            resize = read.settings;
        } catch (error) {
            return Promise.reject(error);
        }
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
