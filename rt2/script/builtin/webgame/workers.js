// Dedicated workers (https://html.spec.whatwg.org/multipage/workers.html#dedicated-workers-and-the-worker-interface):
// the page's Worker object over the native worker threads (vesko_native.workerStart, workerPost,
// workerTerminate). The page's thread loads the worker's script and does its network: a worker's
// fetch, XMLHttpRequest and importScripts arrive here as control packets and are answered with
// the runtime's own fetch, taken before any page script could wrap it. A module worker gets its
// entry module's text in a control packet and loads its imports through its own fetch. The page
// also draws a worker's OffscreenCanvases (the worker sends their 2D calls) and carries what is
// posted on a MessagePort sent to a worker.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    // The page's thread never blocks: waiting belongs to workers, as in browsers.
    if (global.Atomics && typeof Atomics.wait === 'function') {
        Object.defineProperty(Atomics, 'wait', {
            value: function wait(typedArray, index, value, timeout) {
                throw new TypeError('Atomics.wait cannot be called in this context');
            },
            writable: true,
            configurable: true
        });
    }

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
        var state = {
            id: 0, queue: [], terminated: false, worker: this, children: Object.create(null), relay: null, canvases: Object.create(null), paints: Object.create(null),
            ports: Object.create(null), glObjects: Object.create(null), glIds: new Map()
        };
        Object.defineProperty(this, '_wg', { value: state });
        this.onmessage = null;
        this.onmessageerror = null;
        this.onerror = null;
        var self = this;
        loadScript(href).then(function (source) {
            if (state.terminated)
                return;
            state.id = native.workerStart(type === 'module' ? '' : source, href,
                options.name === undefined ? '' : String(options.name),
                global.navigator ? String(global.navigator.userAgent) : '', function (kind, buffer) {
                    onPacket(state, kind, buffer);
                }, global.crossOriginIsolated === true);
            if (type === 'module')
                native.workerPost(state.id, KIND_CONTROL, serializeControl({ type: 'module', source: source }));
            state.queue.forEach(function (packet) {
                native.workerPost(state.id, packet[0], packet[1], packet[2]);
            });
            state.queue = [];
        }, function () {
            if (state.terminated)
                return;
            state.terminated = true;
            state.queue.forEach(function (packet) {
                (packet[2] || []).forEach(native.dropMoved);
            });
            state.queue = [];
            wg.dispatch(self, new Event('error'));
        });
    }
    wg.addEventMethods(Worker.prototype);

    Worker.prototype.postMessage = function (message, transfer) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'postMessage' on 'Worker': 1 argument required, but only 0 present.");
        var state = this._wg;
        // A message a worker wrote for its own worker, carried as it is.
        if (state.relay && transfer && transfer._wgBytes === true && message instanceof Uint8Array) {
            if (state.terminated)
                return;
            if (!state.id)
                state.queue.push([KIND_MESSAGE, message.slice()]);
            else
                native.workerPost(state.id, KIND_MESSAGE, message);
            return;
        }
        if (transfer && typeof transfer === 'object' && !(Symbol.iterator in transfer))
            transfer = transfer.transfer;
        var serialized = wg.serialize(message, transfer, 'postMessage');
        // Ports and canvases go as handles the worker makes its own objects of.
        var handles = serialized.ports.map(function (item) {
            if (wg.isMessagePort && wg.isMessagePort(item))
                return shipPort(state, item);
            var handle = handleOf(item);
            handle.taken = true;
            return { kind: 'canvas', id: handle.id, width: handle.width, height: handle.height };
        });
        if (state.terminated) {
            wg.dropUnsent(serialized);
            return;
        }
        var packet = handles.length
            ? [KIND_CONTROL, serializeControl({ type: 'message', bytes: serialized.bytes, handles: handles })]
            : [KIND_MESSAGE, serialized.bytes];
        if (!state.id)
            state.queue.push([packet[0], packet[1].slice(), serialized.moved]);
        else
            native.workerPost(state.id, packet[0], packet[1], serialized.moved);
    };

    // The handle of a canvas that goes to a worker (set below where canvases can go).
    var handleOf = null;

    var lastPortId = 0;
    function shipPort(state, port) {
        var id = ++lastPortId;
        state.ports[id] = wg.shipPort(port, function (bytes) {
            sendToWorker(state, serializeControl({ type: 'portMessage', id: id, bytes: bytes }));
        });
        return { kind: 'port', id: id };
    }
    function sendToWorker(state, bytes) {
        if (state.terminated)
            return;
        if (!state.id)
            state.queue.push([KIND_CONTROL, bytes.slice()]);
        else
            native.workerPost(state.id, KIND_CONTROL, bytes);
    }

    Worker.prototype.terminate = function () {
        var state = this._wg;
        // A worker's own workers end with it.
        Object.keys(state.children).forEach(function (id) {
            state.children[id].terminate();
        });
        state.children = Object.create(null);
        state.terminated = true;
        // The buffers that messages not sent yet moved are let go of with them.
        state.queue.forEach(function (packet) {
            (packet[2] || []).forEach(native.dropMoved);
        });
        state.queue = [];
        Object.keys(state.ports).forEach(function (id) {
            wg.portClose(state.ports[id]);
        });
        state.ports = Object.create(null);
        state.canvases = Object.create(null);
        state.paints = Object.create(null);
        state.glObjects = Object.create(null);
        state.glIds = new Map();
        if (state.id)
            native.workerTerminate(state.id);
    };

    function onPacket(state, kind, buffer) {
        if (state.terminated)
            return;
        var worker = state.worker;
        if (kind === KIND_MESSAGE) {
            // A worker's own worker: its messages go to that worker as they are.
            if (state.relay)
                state.relay({ type: 'childMessage', bytes: new Uint8Array(buffer) });
            else
                wg.dispatchMessage(worker, { bytes: new Uint8Array(buffer), ports: [], origin: '' }, null);
            return;
        }
        if (buffer.byteLength === 0) {
            // The worker closed itself: its thread is done, and so are its own workers.
            if (state.relay)
                state.relay({ type: 'childGone' });
            worker.terminate();
            return;
        }
        var control = wg.deserialize(new Uint8Array(buffer));
        switch (control.type) {
        case 'childStart':
            startChild(state, control);
            break;
        case 'childPost':
            var child = state.children[control.id];
            if (child)
                child.postMessage(control.bytes, { _wgBytes: true });
            break;
        case 'childTerminate':
            if (state.children[control.id]) {
                state.children[control.id].terminate();
                delete state.children[control.id];
            }
            break;
        case 'error':
            if (state.relay) {
                state.relay({
                    type: 'childError', message: control.message, filename: control.filename, lineno: control.lineno,
                    colno: control.colno
                });
                break;
            }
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
        case 'loadError':
            wg.dispatch(worker, new Event('error'));
            break;
        case 'message':
            // A message that carries ports of the worker's channels.
            var ports = (control.handles || []).map(function (handle) {
                if (!handle || handle.kind !== 'port')
                    return null;
                var made = wg.receivePort(function (bytes) {
                    sendToWorker(state, serializeControl({ type: 'portMessage', id: handle.id, bytes: bytes }));
                });
                state.ports[handle.id] = made[1];
                return made[0];
            });
            wg.dispatchMessage(worker, { bytes: control.bytes, ports: ports, origin: '' }, null);
            break;
        case 'portMessage':
            if (state.ports[control.id])
                wg.portReceive(state.ports[control.id], control.bytes);
            break;
        case 'portClose':
            if (state.ports[control.id]) {
                wg.portClose(state.ports[control.id]);
                delete state.ports[control.id];
            }
            break;
        case 'canvas':
            playCanvasCommands(state, control.commands);
            if (control.commit) {
                // The worker's task ended: its frame is shown with the page's next frame.
                state.midTask = false;
                framesToShow.add(state);
                var afterTask = state.afterTask || [];
                state.afterTask = null;
                afterTask.forEach(function (run) {
                    run();
                });
            }
            break;
        case 'canvasQuery':
            var reply;
            // The worker is drawing a frame it has not finished.
            if (control.commands && control.commands.length)
                state.midTask = true;
            try {
                playCanvasCommands(state, control.commands);
                reply = { value: answerCanvasQuery(state, control) };
            } catch (error) {
                reply = { error: { name: error && error.name || 'Error', message: String(error && error.message || error),
                    dom: !!(error && global.DOMException && error instanceof global.DOMException) } };
            }
            native.workerPost(state.id, KIND_REPLY, serializeControl(reply));
            break;
        }
    }

    // ---- A worker's canvases ----

    // Page canvases whose control went to a worker (transferControlToOffscreen), by id.
    var placeholders = Object.create(null);
    var lastPlaceholderId = 0;

    function canvasEntry(state, id) {
        var entry = state.canvases[id];
        if (!entry && placeholders[id]) {
            var placeholder = placeholders[id];
            entry = state.canvases[id] = { canvas: placeholder.canvas, getContext: placeholder.getContext, context: null, placeholder: true };
        }
        if (!entry)
            throw wg.domException('InvalidStateError', 'The canvas is not known.');
        return entry;
    }
    function contextOf(entry) {
        if (!entry.context)
            entry.context = entry.getContext.call(entry.canvas, '2d', entry.settings2d || {});
        return entry.context;
    }

    function resolveValue(state, value, context) {
        if (!value || typeof value !== 'object')
            return value;
        if (value.__gradient !== undefined && context) {
            var gradient = context[value.__gradient].apply(context, value.args);
            value.stops.forEach(function (stop) {
                gradient.addColorStop(stop[0], stop[1]);
            });
            return gradient;
        }
        if (value.__canvas !== undefined)
            return canvasEntry(state, value.__canvas).canvas;
        if (value.__paint !== undefined)
            return state.paints[value.__paint] || null;
        if (value.__path !== undefined) {
            var path = typeof global.Path2D === 'function' ? new global.Path2D() : null;
            value.__path.forEach(function (op) {
                if (op[0] === 'svg')
                    path = new global.Path2D(op[1]);
                else if (op[0] === 'rect' || typeof path[op[0]] === 'function')
                    path[op[0]].apply(path, op.slice(1));
            });
            return path;
        }
        if (value.__imageData !== undefined) {
            var data = value.__imageData;
            return new global.ImageData(new Uint8ClampedArray(data[2].buffer, data[2].byteOffset, data[2].byteLength), data[0], data[1],
                { colorSpace: data[3] === 'display-p3' ? 'display-p3' : 'srgb' });
        }
        return value;
    }

    // Plays a worker's recorded 2D calls. A call the page's context refuses is reported as the
    // worker's call would have thrown.
    function playCanvasCommands(state, commands) {
        (commands || []).forEach(function (command) {
            try {
                playCanvasCommand(state, command);
            } catch (error) {
                console.error('OffscreenCanvas in a worker: ' + command[1] + ' ' + (command[2] || '') + ': '
                    + (error && error.message || error));
            }
        });
    }
    function playCanvasCommand(state, command) {
        var id = command[0], op = command[1];
        switch (op) {
        case 'create':
            var canvas = global.document.createElement('canvas');
            canvas.width = command[2];
            canvas.height = command[3];
            state.canvases[id] = { canvas: canvas, getContext: canvas.getContext, context: null };
            return;
        case 'settings2d':
            // The settings the worker's 2D context was asked for, taken when it is made here.
            var settingsEntry = canvasEntry(state, id);
            if (settingsEntry && !settingsEntry.context)
                settingsEntry.settings2d = command[2] || {};
            return;
        case 'size':
            var sized = canvasEntry(state, id);
            sized.canvas.width = command[2];
            sized.canvas.height = command[3];
            return;
        case 'set':
            var target = contextOf(canvasEntry(state, id));
            var name = command[2];
            if (name !== 'fillStyle' && name !== 'strokeStyle' && !(name in target))
                return;
            target[name] = resolveValue(state, command[3], target);
            return;
        case 'call':
            var context = contextOf(canvasEntry(state, id));
            context[command[2]].apply(context, command[3].map(function (value) {
                return resolveValue(state, value);
            }));
            return;
        case 'paint':
            var painter = contextOf(canvasEntry(state, id));
            state.paints[command[2]] = painter[command[3]].apply(painter, command[4].map(function (value) {
                return resolveValue(state, value);
            }));
            return;
        case 'forgetPaint':
            delete state.paints[command[2]];
            return;
        case 'forgetCanvas':
            delete state.canvases[id];
            return;
        case 'fontFace':
            // A worker's FontFace is loaded by the page, whose contexts draw the worker's text;
            // the worker hears how it went.
            var faceId = command[2];
            var face = new global.FontFace(command[3], 'url("' + command[4] + '")', command[5] || {});
            face.load().then(function () {
                return true;
            }, function () {
                return false;
            }).then(function (ok) {
                sendToWorker(state, serializeControl({ type: 'canvasEvent', event: 'fontface', face: faceId, ok: ok }));
            });
            return;
        case 'gl':
        case 'glMake':
            var glEntry = canvasEntry(state, id);
            var glTarget = glTargetOf(glEntry, command[2]);
            startWorkerFrame(glEntry);
            var made = glTarget[command[3]].apply(glTarget, command[4].map(function (value) {
                return resolveGL(state, value);
            }));
            if (op === 'glMake' && made) {
                state.glObjects[command[5]] = made;
                state.glIds.set(made, command[5]);
            }
            return;
        case 'patternTransform':
            if (state.paints[command[2]] && command[3] && typeof global.DOMMatrix === 'function')
                state.paints[command[2]].setTransform(new global.DOMMatrix([command[3].a, command[3].b, command[3].c, command[3].d, command[3].e, command[3].f]));
            return;
        }
    }

    // ---- A worker's WebGL contexts ----
    // The worker's calls are played on the page's context of the canvas; the objects they make
    // are kept under the worker's ids (and the page's own objects an answer hands the worker,
    // such as uniform locations, under ids given here).

    var kGLClassNames = ['WebGLBuffer', 'WebGLTexture', 'WebGLProgram', 'WebGLShader', 'WebGLFramebuffer',
        'WebGLRenderbuffer', 'WebGLUniformLocation', 'WebGLVertexArrayObject', 'WebGLVertexArrayObjectOES',
        'WebGLQuery', 'WebGLSampler', 'WebGLSync', 'WebGLTransformFeedback'];
    var kGLInfoNames = ['WebGLActiveInfo', 'WebGLShaderPrecisionFormat'];
    var lastAnsweredId = 0;

    function glTargetOf(entry, extension) {
        var target = extension === null ? entry.gl : entry.extensions && entry.extensions[extension];
        if (!target)
            throw wg.domException('InvalidStateError', 'The canvas has no WebGL context.');
        return target;
    }
    function resolveGL(state, value) {
        if (value && typeof value === 'object' && value.__gl !== undefined)
            return state.glObjects[value.__gl] || null;
        return resolveValue(state, value);
    }
    function classOf(value, names) {
        for (var i = 0; i < names.length; i++) {
            var Class = global[names[i]] || native[names[i]];
            if (typeof Class === 'function' && value instanceof Class)
                return names[i];
        }
        return null;
    }
    // What the methods and constants of a context or an extension are, for the worker's stand-in.
    function describeGL(object) {
        var constants = {};
        var methods = [];
        var seen = Object.create(null);
        for (var proto = object; proto && proto !== Object.prototype; proto = Object.getPrototypeOf(proto)) {
            Object.getOwnPropertyNames(proto).forEach(function (name) {
                if (seen[name] || name === 'constructor' || name.charAt(0) === '_' || name === 'drawToDrawingBuffer')
                    return;
                seen[name] = true;
                var descriptor = Object.getOwnPropertyDescriptor(proto, name);
                if (!('value' in descriptor))
                    return;
                if (typeof descriptor.value === 'function')
                    methods.push(name);
                else if (typeof descriptor.value === 'number' && /^[A-Z][A-Z0-9_]*$/.test(name))
                    constants[name] = descriptor.value;
            });
        }
        return { constants: constants, methods: methods };
    }
    function wireGLAnswer(state, value) {
        if (!value || typeof value !== 'object')
            return value;
        if (Array.isArray(value))
            return value.map(function (item) {
                return wireGLAnswer(state, item);
            });
        if (state.glIds.has(value))
            return { __gl: state.glIds.get(value), kind: classOf(value, kGLClassNames) || 'WebGLBuffer' };
        var kind = classOf(value, kGLClassNames);
        if (kind) {
            var id = 'p' + ++lastAnsweredId;
            state.glObjects[id] = value;
            state.glIds.set(value, id);
            return { __gl: id, kind: kind === 'WebGLVertexArrayObjectOES' ? 'WebGLVertexArrayObject' : kind };
        }
        var info = classOf(value, kGLInfoNames);
        if (info) {
            var fields = {};
            ['name', 'size', 'type', 'rangeMin', 'rangeMax', 'precision'].forEach(function (key) {
                if (value[key] !== undefined)
                    fields[key] = value[key];
            });
            return { __info: fields, kind: info };
        }
        return value;
    }
    function answerGL(state, entry, question) {
        var extension = question[0], name = String(question[1]);
        if (name === 'drawingBufferWidth' || name === 'drawingBufferHeight')
            return glTargetOf(entry, null)[name];
        var target = glTargetOf(entry, extension);
        startWorkerFrame(entry);
        var args = question[2].map(function (value) {
            return resolveGL(state, value);
        });
        if (typeof target[name] !== 'function')
            throw new TypeError(name + ' is not a function');
        var result = target[name].apply(target, args);
        // The calls that fill an array of the caller's give the filled copy back.
        for (var i = 0; i < args.length; i++) {
            if (ArrayBuffer.isView(args[i]) && (name === 'readPixels' || name === 'getBufferSubData'))
                return { filled: i, data: args[i] };
        }
        if (name === 'getExtension' && extension === null) {
            if (!result)
                return null;
            var extensionName = String(args[0]);
            entry.extensions[extensionName] = result;
            var description = describeGL(result);
            description.__extension = extensionName;
            return description;
        }
        return wireGLAnswer(state, result);
    }

    // The page's canvases a worker draws with WebGL show the frame of the worker's last finished
    // task with the page's next frame, as browsers show an OffscreenCanvas's frames.
    var framesToShow = new Set();
    var beforeAnimationFrames = wg.beforeAnimationFrames;
    wg.beforeAnimationFrames = function () {
        if (beforeAnimationFrames)
            beforeAnimationFrames();
        if (!framesToShow.size)
            return;
        Array.from(framesToShow).forEach(function (state) {
            if (state.midTask && !state.terminated)
                return;
            framesToShow.delete(state);
            if (!state.terminated)
                showWorkerFrames(state);
        });
    };
    function showWorkerFrames(state) {
        Object.keys(state.canvases).forEach(function (id) {
            var entry = state.canvases[id];
            if (entry.gl && entry.placeholder && !entry.preserve)
                entry.shownFrame = true;
        });
    }
    // Before the first call of a worker's frame on a canvas whose last frame the page showed.
    function startWorkerFrame(entry) {
        if (entry.shownFrame) {
            entry.shownFrame = false;
            clearDrawingBuffer(entry.gl);
        }
    }
    // A WebGL context's drawing buffer as a bitmap's pixels (rows from the top, not
    // premultiplied); the buffer starts again cleared.
    function takeDrawingBuffer(gl) {
        var width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
        var rows = new Uint8Array(width * height * 4);
        if (width > 0 && height > 0) {
            var framebuffer = gl.getParameter(gl.FRAMEBUFFER_BINDING);
            var packRows = gl.getParameter(gl.PACK_ALIGNMENT);
            gl.bindFramebuffer(gl.FRAMEBUFFER, null);
            gl.pixelStorei(gl.PACK_ALIGNMENT, 4);
            var read = new Uint8Array(width * height * 4);
            gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, read);
            gl.pixelStorei(gl.PACK_ALIGNMENT, packRows);
            gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
            var premultiplied = (gl.getContextAttributes() || {}).premultipliedAlpha !== false;
            var stride = width * 4;
            for (var y = 0; y < height; y++) {
                var from = (height - 1 - y) * stride;
                rows.set(read.subarray(from, from + stride), y * stride);
                if (!premultiplied)
                    continue;
                for (var x = y * stride; x < (y + 1) * stride; x += 4) {
                    var alpha = rows[x + 3];
                    if (alpha && alpha < 255) {
                        rows[x] = Math.min(255, Math.round(rows[x] * 255 / alpha));
                        rows[x + 1] = Math.min(255, Math.round(rows[x + 1] * 255 / alpha));
                        rows[x + 2] = Math.min(255, Math.round(rows[x + 2] * 255 / alpha));
                    }
                }
            }
        }
        clearDrawingBuffer(gl);
        return { width: width, height: height, data: rows };
    }
    // What a browser does to a drawing buffer it showed: cleared, whatever state the script left.
    function clearDrawingBuffer(gl) {
        var framebuffer = gl.getParameter(gl.FRAMEBUFFER_BINDING);
        var scissor = gl.isEnabled(gl.SCISSOR_TEST);
        var colour = gl.getParameter(gl.COLOR_CLEAR_VALUE);
        var mask = gl.getParameter(gl.COLOR_WRITEMASK);
        var depth = gl.getParameter(gl.DEPTH_CLEAR_VALUE);
        var depthMask = gl.getParameter(gl.DEPTH_WRITEMASK);
        var stencil = gl.getParameter(gl.STENCIL_CLEAR_VALUE);
        var stencilMask = gl.getParameter(gl.STENCIL_WRITEMASK);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        gl.disable(gl.SCISSOR_TEST);
        gl.clearColor(0, 0, 0, 0);
        gl.colorMask(true, true, true, true);
        gl.clearDepth(1);
        gl.depthMask(true);
        gl.clearStencil(0);
        gl.stencilMask(0xffffffff);
        gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT | gl.STENCIL_BUFFER_BIT);
        gl.stencilMask(stencilMask);
        gl.clearStencil(stencil);
        gl.depthMask(depthMask);
        gl.clearDepth(depth);
        gl.colorMask(mask[0], mask[1], mask[2], mask[3]);
        gl.clearColor(colour[0], colour[1], colour[2], colour[3]);
        if (scissor)
            gl.enable(gl.SCISSOR_TEST);
        gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
    }

    function imagePixels(image) {
        return { width: image.width, height: image.height, colorSpace: image.colorSpace,
            data: new Uint8Array(image.data.buffer, image.data.byteOffset, image.data.byteLength) };
    }

    function answerCanvasQuery(state, query) {
        // A worker's long task asks once its commands pile up: they were played above.
        if (query.query === 'played') {
            // What they gave the GL stream goes to GL now, rather than at the page's frame.
            if (wg.glbatchFlush)
                wg.glbatchFlush();
            return null;
        }
        // Whether a text is a colour: the worker's gradients check their stops here.
        if (query.query === 'isColour')
            return !!wg.parseColourValue && wg.parseColourValue(String((query.args || [])[0])) !== null;
        var entry = canvasEntry(state, query.id);
        var args = (query.args || []).map(function (value) {
            return resolveValue(state, value);
        });
        // The 2D questions of a canvas that has a WebGL context are asked of a context it
        // cannot have.
        var context = query.query === 'glContext' || query.query === 'gl' || entry.gl ? null : contextOf(entry);
        if (!context && query.query !== 'glContext' && query.query !== 'gl' && query.query !== 'convertToBlob'
            && !(query.query === 'transferToImageBitmap' && entry.gl))
            throw wg.domException('InvalidStateError', 'The canvas has a WebGL context.');
        switch (query.query) {
        case 'glContext':
            if (entry.context || entry.gl)
                return null;
            // The page's frames never clear it: the worker's frame ends with its task, not with
            // the page's frames. A buffer the worker did not ask to preserve is cleared before
            // the worker's next frame once the page showed the last one.
            var attributes = {};
            if (args[1] && typeof args[1] === 'object') {
                Object.keys(args[1]).forEach(function (key) {
                    attributes[key] = args[1][key];
                });
            }
            entry.preserve = !!attributes.preserveDrawingBuffer;
            attributes.preserveDrawingBuffer = true;
            var made = entry.getContext.call(entry.canvas, String(args[0]), attributes);
            if (!made)
                return null;
            entry.gl = made;
            entry.extensions = Object.create(null);
            made._restoreGate = function (restore) {
                if (state.midTask)
                    (state.afterTask || (state.afterTask = [])).push(restore);
                else
                    restore();
            };
            // The context's loss and restore are the worker's canvas's events too.
            ['webglcontextlost', 'webglcontextrestored'].forEach(function (type) {
                entry.canvas.addEventListener(type, function () {
                    sendToWorker(state, serializeControl({ type: 'canvasEvent', id: query.id, event: type }));
                });
            });
            return describeGL(made);
        case 'gl':
            return answerGL(state, entry, args);
        case 'getImageData':
            return imagePixels(context.getImageData.apply(context, args));
        case 'measureText':
            var metrics = context.measureText(args[0]);
            var answer = {};
            ['width', 'actualBoundingBoxLeft', 'actualBoundingBoxRight', 'actualBoundingBoxAscent', 'actualBoundingBoxDescent',
                'fontBoundingBoxAscent', 'fontBoundingBoxDescent', 'emHeightAscent', 'emHeightDescent', 'hangingBaseline',
                'alphabeticBaseline', 'ideographicBaseline'].forEach(function (name) {
                if (typeof metrics[name] === 'number')
                    answer[name] = metrics[name];
            });
            return answer;
        case 'isPointInPath':
        case 'isPointInStroke':
            return !!context[query.query].apply(context, args);
        case 'get':
            // A state member as the context reads it back; objects stay the worker's own.
            var member = context[args[0]];
            return member !== null && typeof member === 'object' ? { __object: true } : member;
        case 'call2d':
            var callArgs = (args[1] || []).map(function (value) {
                return resolveValue(state, value, context);
            });
            context[args[0]].apply(context, callArgs);
            return null;
        case 'getTransform':
            var matrix = context.getTransform();
            return { a: matrix.a, b: matrix.b, c: matrix.c, d: matrix.d, e: matrix.e, f: matrix.f };
        case 'transferToImageBitmap':
            if (entry.gl)
                return takeDrawingBuffer(entry.gl);
            var canvas = entry.canvas;
            var pixels = canvas.width > 0 && canvas.height > 0
                ? imagePixels(context.getImageData(0, 0, canvas.width, canvas.height))
                : { width: canvas.width, height: canvas.height, data: new Uint8Array(0) };
            context.save();
            context.setTransform(1, 0, 0, 1, 0, 0);
            context.clearRect(0, 0, canvas.width, canvas.height);
            context.restore();
            return pixels;
        case 'convertToBlob':
            var url = entry.canvas.toDataURL(args[0], args[1]);
            var comma = url.indexOf(',');
            var text = global.atob(url.substring(comma + 1));
            var bytes = new Uint8Array(text.length);
            for (var i = 0; i < text.length; i++)
                bytes[i] = text.charCodeAt(i);
            return { data: bytes, type: url.substring(5, url.indexOf(';')) };
        }
        throw new TypeError('Unknown canvas query');
    }

    // https://html.spec.whatwg.org/multipage/canvas.html#dom-canvas-transfercontroltooffscreen:
    // the canvas stays in the page as the placeholder of an OffscreenCanvas that a worker draws.
    var CanvasElement = native.HTMLCanvasElement;
    if (CanvasElement && CanvasElement.prototype && typeof global.OffscreenCanvas === 'function') {
        CanvasElement.prototype.transferControlToOffscreen = function transferControlToOffscreen() {
            var canvas = this;
            if (canvas._wgPlaceholder)
                throw wg.domException('InvalidStateError', "Failed to execute 'transferControlToOffscreen' on 'HTMLCanvasElement': Cannot transfer control from a canvas for more than one time.");
            if (canvas._wgState && canvas._wgState.context)
                throw wg.domException('InvalidStateError', "Failed to execute 'transferControlToOffscreen' on 'HTMLCanvasElement': Cannot transfer control from a canvas that has a rendering context.");
            var id = 'p' + ++lastPlaceholderId;
            placeholders[id] = { canvas: canvas, getContext: canvas.getContext };
            Object.defineProperty(canvas, '_wgPlaceholder', { value: id });
            Object.defineProperty(canvas, 'getContext', {
                configurable: true,
                writable: true,
                value: function () {
                    throw wg.domException('InvalidStateError', "Failed to execute 'getContext' on 'HTMLCanvasElement': Cannot get context from a canvas that has transferred its control to offscreen.");
                }
            });
            var offscreen = Object.create(global.OffscreenCanvas.prototype);
            Object.defineProperty(offscreen, '_wgHandle', { value: { id: id, width: canvas.width, height: canvas.height, taken: false } });
            // Kept on the page, it draws on the placeholder itself: its frames show there as the
            // page's own canvas's do.
            var getContext = placeholders[id].getContext;
            Object.defineProperty(offscreen, 'getContext', {
                configurable: true,
                writable: true,
                value: function (kind, attributes) {
                    if (offscreen._wgHandle.taken)
                        throw wg.domException('InvalidStateError', "Failed to execute 'getContext' on 'OffscreenCanvas': Cannot get a context from a canvas that was transferred.");
                    if (kind !== '2d' && kind !== 'webgl' && kind !== 'experimental-webgl' && kind !== 'webgl2'
                        && kind !== 'bitmaprenderer')
                        throw new TypeError("Failed to execute 'getContext' on 'OffscreenCanvas': The provided value '"
                            + kind + "' is not a valid enum value of type OffscreenRenderingContextType.");
                    var handle = offscreen._wgHandle;
                    if (!handle.onPage) {
                        handle.onPage = true;
                        // The size it was given before it drew here is the canvas's now.
                        if (canvas.width !== handle.width)
                            canvas.width = handle.width;
                        if (canvas.height !== handle.height)
                            canvas.height = handle.height;
                    }
                    return getContext.call(canvas, kind, attributes);
                }
            });
            // Its size is the placeholder's while it draws here; until then (and once it went to
            // a worker) it is its own.
            ['width', 'height'].forEach(function (name) {
                Object.defineProperty(offscreen, name, {
                    configurable: true,
                    get: function () {
                        var handle = offscreen._wgHandle;
                        return handle.taken ? 0 : handle.onPage ? canvas[name] : handle[name];
                    },
                    set: function (value) {
                        var handle = offscreen._wgHandle;
                        if (handle.taken)
                            throw wg.domException('InvalidStateError', "Failed to set the '" + name + "' property on 'OffscreenCanvas': Cannot resize a canvas that was transferred.");
                        var size = wg.offscreenSize(value, "set the '" + name + "' property on", 'OffscreenCanvas');
                        if (handle.onPage) {
                            canvas[name] = size;
                            handle[name] = canvas[name];
                        } else {
                            handle[name] = size;
                        }
                    }
                });
            });
            return offscreen;
        };
        // An OffscreenCanvas made in the page goes to a worker as well, while no context draws
        // on it here.
        // AD-HOC: it keeps reading its size in the page after it went.
        var OffscreenCanvas = global.OffscreenCanvas;
        wg.isTransferHandle = function (value) {
            return value !== null && typeof value === 'object' && (!!(value._wgHandle && !value._wgHandle.onPage)
                || (value instanceof OffscreenCanvas && !(value._wgState && value._wgState.context)));
        };
        handleOf = function (value) {
            if (!value._wgHandle) {
                var id = 'p' + ++lastPlaceholderId;
                placeholders[id] = { canvas: value, getContext: OffscreenCanvas.prototype.getContext };
                Object.defineProperty(value, '_wgHandle', { value: { id: id, width: value.width, height: value.height, taken: false } });
            }
            return value._wgHandle;
        };
    }

    // A worker's own worker, run by the page for it: what it says goes to that worker, whose
    // end ends it.
    function startChild(parent, control) {
        var child;
        try {
            child = new Worker(control.url, { name: control.name, type: control.workerType });
        } catch (error) {
            sendToWorker(parent, serializeControl({
                type: 'childError', id: control.id, message: String(error && error.message || error), filename: control.url,
                lineno: 0, colno: 0
            }));
            return;
        }
        var state = child._wg;
        state.relay = function (packet) {
            packet.id = control.id;
            sendToWorker(parent, serializeControl(packet));
        };
        child.addEventListener('error', function () {
            // A script that did not load: the worker that made it hears of it.
            if (!state.id)
                state.relay({ type: 'childError', message: '', filename: control.url, lineno: 0, colno: 0 });
        });
        parent.children[control.id] = child;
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
