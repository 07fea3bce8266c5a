// Cross-document messaging in one page (https://html.spec.whatwg.org/multipage/web-messaging.html):
// MessageEvent, window.postMessage, MessageChannel and MessagePort. Messages are structured clones
// (clone.js) delivered as tasks of their own, never inside the call that posted them.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    // The one MessageEvent class of the page (00-core.js), which WebSockets deliver too.
    var MessageEvent = global.MessageEvent;

    wg.messageEvent = function (type, data, origin, source, ports) {
        var event = new MessageEvent(type, { data: data, origin: origin, source: source, ports: ports });
        // A message of undefined stays undefined (the init's default would make it null).
        event.data = data;
        event.isTrusted = true;
        return event;
    };

    // A task of its own, after whatever is running and its microtasks. Messaging tasks have a
    // queue of their own with a budget per frame, so that a storm of them leaves the page's
    // timers and frames running.
    wg.queueTask = function (fn) {
        if (typeof native.queueTask === 'function')
            native.queueTask(fn);
        else
            native.addTimer(fn, 0, false);
    };

    // ---- What cannot be cloned, and the page's image bitmaps ----

    var kPlatformClasses = ['Event', 'XMLHttpRequest', 'WebSocket', 'Image', 'HTMLImageElement', 'Worker',
        'FileReader', 'AbortController', 'AbortSignal', 'Headers', 'Request', 'Response'];
    wg.isPlatformObject = function (value) {
        if (value === global || value === global.document || value === global.location || value === global.navigator)
            return true;
        if (typeof native.Node === 'function' && value instanceof native.Node)
            return true;
        for (var i = 0; i < kPlatformClasses.length; i++) {
            var Class = global[kPlatformClasses[i]];
            if (typeof Class === 'function' && value instanceof Class)
                return true;
        }
        return false;
    };

    // The page's bitmaps are the ImageBitmaps of imagebitmap.js; their pixels are read through a
    // canvas of their size, once.
    function bitmapImageData(bitmap) {
        if (bitmap._pixels)
            return bitmap._pixels;
        var source = bitmap._bitmapSource;
        var width = bitmap.width, height = bitmap.height;
        var canvas = global.document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        var context = canvas.getContext('2d');
        context.drawImage(source, 0, 0, width, height);
        var pixels = context.getImageData(0, 0, width, height);
        Object.defineProperty(bitmap, '_pixels', { value: pixels });
        return pixels;
    }

    wg.bitmapPixels = function (value) {
        if (typeof global.ImageBitmap !== 'function' || !(value instanceof global.ImageBitmap))
            return null;
        if (!value._bitmapSource)
            return { closed: true };
        var width = value.width, height = value.height;
        if (!(width > 0 && height > 0))
            return { width: 0, height: 0, data: new Uint8Array(0) };
        var data = bitmapImageData(value).data;
        return { width: width, height: height, data: new Uint8Array(data.buffer, data.byteOffset, data.byteLength) };
    };

    // A bitmap from a message: its pixels on a canvas of its own, and kept as they came (not
    // premultiplied) for the WebGL uploads.
    wg.makeBitmap = function (width, height, pixels) {
        var canvas = global.document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        var image = null;
        if (width > 0 && height > 0) {
            var context = canvas.getContext('2d');
            image = context.createImageData(width, height);
            image.data.set(pixels);
            context.putImageData(image, 0, 0);
        }
        var bitmap = wg.makeImageBitmap(canvas, width, height, false);
        if (image)
            Object.defineProperty(bitmap, '_pixels', { value: image });
        return bitmap;
    };

    // ---- MessagePort and MessageChannel ----

    var constructing = false;

    // https://html.spec.whatwg.org/multipage/web-messaging.html#message-ports
    function MessagePort() {
        if (!constructing)
            throw new TypeError('Illegal constructor');
        Object.defineProperty(this, '_wg', {
            value: { other: null, queue: [], started: false, closed: false, onmessage: null }
        });
    }
    wg.addEventMethods(MessagePort.prototype);
    wg.isMessagePort = function (value) {
        return value instanceof MessagePort;
    };

    function deliver(port) {
        var state = port._wg;
        if (state.remote) {
            // The port lives in a worker now: what reaches it goes there.
            while (state.queue.length && !state.closed)
                state.remote(state.queue.shift().bytes);
            return;
        }
        if (!state.started || state.closed || state.scheduled || !state.queue.length)
            return;
        state.scheduled = true;
        wg.queueTask(function () {
            state.scheduled = false;
            var message = state.queue.shift();
            if (message && !state.closed)
                dispatchMessage(port, message, null);
            deliver(port);
        });
    }

    // Reads a message and dispatches it at `target`: "message" with the clone, or "messageerror"
    // when it cannot be read here.
    function dispatchMessage(target, message, source) {
        var data;
        try {
            data = wg.deserialize(message.bytes, message.ports);
        } catch (e) {
            wg.dispatch(target, wg.messageEvent('messageerror', null, message.origin || '', source, []));
            return;
        }
        wg.dispatch(target, wg.messageEvent('message', data, message.origin || '', source, message.ports));
    }
    wg.dispatchMessage = dispatchMessage;

    // A port carried by a message is a new object on the receiving side that takes over the
    // sent one's entanglement and queue; the sent one stays behind, neutered.
    function movePorts(ports) {
        return ports.map(function (sent) {
            if (!(sent instanceof MessagePort))
                return sent;
            constructing = true;
            var port;
            try {
                port = new MessagePort();
            } finally {
                constructing = false;
            }
            var from = sent._wg, to = port._wg;
            to.other = from.other;
            to.queue = from.queue;
            if (to.other)
                to.other._wg.other = port;
            from.other = null;
            from.queue = [];
            from.closed = true;
            return port;
        });
    }

    MessagePort.prototype.postMessage = function (message, transfer) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'postMessage' on 'MessagePort': 1 argument required, but only 0 present.");
        var options = transfer;
        if (transfer && typeof transfer === 'object' && !(Symbol.iterator in transfer))
            transfer = options.transfer;
        var state = this._wg;
        if (transfer && Array.from(transfer).indexOf(this) !== -1)
            throw wg.domException('DataCloneError', 'Port at index 0 contains the source port.');
        if (transfer && state.other && state.other._wg.remote && Array.from(transfer).some(function (item) {
            return item instanceof MessagePort;
        }))
            throw wg.domException('DataCloneError', "Failed to execute 'postMessage' on 'MessagePort': A port cannot be sent on to a worker through another port.");
        var serialized = wg.serialize(message, transfer, 'postMessage');
        var ports = movePorts(serialized.ports);
        if (state.closed || !state.other) {
            wg.dropUnsent(serialized);
            return;
        }
        var other = state.other;
        other._wg.queue.push({ bytes: serialized.bytes.slice(), ports: ports });
        deliver(other);
    };
    // A port sent to a worker: a stand-in here takes over its entanglement and its queue, and
    // hands what reaches it to `send(bytes)`; what the worker posts on it arrives through
    // wg.portReceive.
    wg.shipPort = function (sent, send) {
        constructing = true;
        var remote;
        try {
            remote = new MessagePort();
        } finally {
            constructing = false;
        }
        var from = sent._wg, to = remote._wg;
        to.other = from.other;
        if (to.other)
            to.other._wg.other = remote;
        to.queue = from.queue;
        to.remote = send;
        from.other = null;
        from.queue = [];
        from.closed = true;
        deliver(remote);
        return remote;
    };
    // A port a worker sent: the page's port for the script, entangled with a stand-in that hands
    // what is posted on it to `send(bytes)`; what the worker posts arrives through wg.portReceive
    // on the stand-in. Gives [the page's port, the stand-in].
    wg.receivePort = function (send) {
        constructing = true;
        var port, remote;
        try {
            port = new MessagePort();
            remote = new MessagePort();
        } finally {
            constructing = false;
        }
        port._wg.other = remote;
        remote._wg.other = port;
        remote._wg.remote = send;
        return [port, remote];
    };
    wg.portReceive = function (remote, bytes) {
        var other = remote._wg.other;
        if (remote._wg.closed || !other)
            return;
        other._wg.queue.push({ bytes: bytes, ports: [] });
        deliver(other);
    };
    wg.portClose = function (remote) {
        remote.close();
    };

    MessagePort.prototype.start = function () {
        this._wg.started = true;
        deliver(this);
    };
    MessagePort.prototype.close = function () {
        var state = this._wg;
        state.closed = true;
        if (state.other) {
            state.other._wg.other = null;
            state.other = null;
        }
    };
    // Setting onmessage starts the port, as the standard says; addEventListener does not.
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

    function MessageChannel() {
        if (!(this instanceof MessageChannel))
            throw new TypeError("Failed to construct 'MessageChannel': Please use the 'new' operator.");
        constructing = true;
        try {
            this.port1 = new MessagePort();
            this.port2 = new MessagePort();
        } finally {
            constructing = false;
        }
        this.port1._wg.other = this.port2;
        this.port2._wg.other = this.port1;
    }
    global.MessageChannel = MessageChannel;

    // ---- window.postMessage ----

    // https://html.spec.whatwg.org/multipage/web-messaging.html#dom-window-postmessage
    // `args` are postMessage's arguments on the window `target` (this page's or an <iframe>'s,
    // iframe.js); the message comes from the window whose script runs (wg.incumbentWindow, set
    // while a child window's script runs), and its origin is that window's.
    function postWindowMessage(target, args) {
        var message = args[0], targetOrigin = args[1], transfer = args[2];
        if (args.length < 1)
            throw new TypeError("Failed to execute 'postMessage' on 'Window': 1 argument required, but only 0 present.");
        var source = wg.incumbentWindow || global;
        var origin = source.location ? source.location.origin : 'null';
        var targetOwnOrigin = target.location ? target.location.origin : 'null';
        var wanted = '/';
        if (targetOrigin && typeof targetOrigin === 'object') {
            transfer = targetOrigin.transfer;
            wanted = targetOrigin.targetOrigin === undefined ? '/' : String(targetOrigin.targetOrigin);
        } else if (args.length >= 2) {
            wanted = String(targetOrigin);
        }
        var matches = true;
        if (wanted !== '*') {
            if (wanted === '/') {
                matches = targetOwnOrigin === origin;
            } else {
                var parsed;
                try {
                    parsed = new global.URL(wanted);
                } catch (e) {
                    throw wg.domException('SyntaxError',
                        "Failed to execute 'postMessage' on 'Window': Invalid target origin '" + wanted + "' in a call to 'postMessage'.");
                }
                matches = parsed.origin === targetOwnOrigin;
            }
        }
        var serialized = wg.serialize(message, transfer, 'postMessage');
        var ports = movePorts(serialized.ports);
        if (!matches) {
            wg.dropUnsent(serialized);
            return;
        }
        var queued = { bytes: serialized.bytes.slice(), ports: ports, origin: origin };
        wg.queueTask(function () {
            // A window torn down meanwhile (a navigated <iframe>'s) takes no messages.
            if (wg.isLiveWindow && !wg.isLiveWindow(target))
                return;
            wg.withIncumbentWindow(target, function () {
                dispatchMessage(target, queued, source);
            });
        });
    }
    wg.postWindowMessage = postWindowMessage;

    // Runs `fn` as script of the window `win`: what it posts comes from that window.
    wg.withIncumbentWindow = wg.withIncumbentWindow || function (win, fn) {
        var before = wg.incumbentWindow;
        wg.incumbentWindow = win === global ? null : win;
        try {
            return fn();
        } finally {
            wg.incumbentWindow = before;
        }
    };

    global.postMessage = function (message, targetOrigin, transfer) {
        return postWindowMessage(global, arguments);
    };
})(this, vesko_native);
