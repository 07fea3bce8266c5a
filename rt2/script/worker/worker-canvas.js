// OffscreenCanvas in a worker (https://html.spec.whatwg.org/multipage/canvas.html#the-offscreencanvas-interface),
// with its 2D context. A worker never touches GL, so the pixels live on the page's thread: the
// context records its calls and sends them to the page in one control packet after the task
// that made them (a microtask), where they are played on a canvas of the page's (the
// placeholder of a transferred canvas, or one of its own). What a call must answer at once
// (getImageData, measureText, isPointInPath, transferToImageBitmap) sends what is pending with
// the question and waits for the page's reply.
// A WebGL context is played the same way (see WebGL below).
// The state a 2D context's script reads back (fillStyle, font, ...) is asked of the page's
// context once after it changes, so it reads as that context made it.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    function illegal() {
        throw new TypeError('Illegal constructor');
    }
    function invalidState(method, message) {
        return wg.domException('InvalidStateError', "Failed to execute '" + method + "' on 'OffscreenCanvas': " + message);
    }

    // ---- The command stream ----

    var lastCanvasId = 0;
    var pending = [];
    var flushQueued = false;
    // A task that never ends (a worker drawing in a loop) would keep every command and every
    // array its calls passed until its end: past these bounds what is pending goes to the page,
    // which plays it before it answers, so the worker also waits while the page is behind.
    var kMostPendingCommands = 65536;
    var kMostPendingBytes = 8 << 20;
    var pendingBytes = 0;
    function bytesIn(value) {
        if (value instanceof ArrayBuffer || (typeof SharedArrayBuffer === 'function' && value instanceof SharedArrayBuffer))
            return value.byteLength;
        return ArrayBuffer.isView(value) ? value.byteLength : 0;
    }
    function bytesOf(command) {
        var bytes = 0;
        for (var i = 0; i < command.length; i++) {
            var item = command[i];
            if (Array.isArray(item)) {
                for (var j = 0; j < item.length; j++)
                    bytes += bytesIn(item[j]);
            } else {
                bytes += bytesIn(item);
            }
        }
        return bytes;
    }

    // Whether a WebGL context was used since the last flush: the flush at the end of the task
    // then shows its frame on the page.
    var glFrame = false;
    function flush() {
        flushQueued = false;
        if (!pending.length && !glFrame)
            return;
        var commands = pending;
        pending = [];
        pendingBytes = 0;
        wg.sendControl({ type: 'canvas', commands: commands, commit: glFrame });
        glFrame = false;
    }
    wg.flushCanvas = flush;
    function record(command) {
        pending.push(command);
        pendingBytes += bytesOf(command);
        if (pending.length >= kMostPendingCommands || pendingBytes >= kMostPendingBytes)
            ask(command[0], 'played', []);
        if (!flushQueued) {
            flushQueued = true;
            Promise.resolve().then(flush);
        }
    }
    // Asks the page about a canvas, with every pending command before the question.
    function ask(canvasId, query, args) {
        var commands = pending;
        pending = [];
        pendingBytes = 0;
        wg.sendControl({ type: 'canvasQuery', commands: commands, id: canvasId, query: query, args: args });
        var reply = wg.waitReply();
        if (reply === null)
            throw wg.domException('AbortError', 'The worker is being terminated.');
        if (reply.error) {
            // The page's script errors stay the kinds they were; the rest are DOMExceptions.
            var kind = reply.error.name;
            if (kind === 'TypeError' || kind === 'RangeError' || kind === 'SyntaxError' && !reply.error.dom)
                throw new global[kind](String(reply.error.message));
            throw wg.domException(kind || 'InvalidStateError', String(reply.error.message));
        }
        return reply.value;
    }

    // What the page keeps for a pattern or a canvas of the worker goes once the worker's object
    // is collected, where the engine reports collections.
    var collected = typeof FinalizationRegistry === 'function' ? new FinalizationRegistry(function (command) {
        record(command);
    }) : null;
    function forgetLater(object, command) {
        if (collected)
            collected.register(object, command);
    }

    // Values that name page-side things cross as small records the page resolves.
    function wire(value) {
        if (value instanceof OffscreenCanvas)
            return { __canvas: value._wg.id };
        if (value instanceof CanvasGradient)
            return { __gradient: value._kind, args: value._args, stops: value._stops.slice() };
        if (value instanceof CanvasPattern)
            return { __paint: value._id };
        if (value instanceof Path2D)
            return { __path: value._ops.slice() };
        if (typeof global.DOMMatrixReadOnly === 'function' && value instanceof global.DOMMatrixReadOnly)
            return { a: value.a, b: value.b, c: value.c, d: value.d, e: value.e, f: value.f };
        if (typeof global.DOMPointReadOnly === 'function' && value instanceof global.DOMPointReadOnly)
            return { x: value.x, y: value.y, z: value.z, w: value.w };
        if (value instanceof ImageData)
            return { __imageData: [value.width, value.height, new Uint8Array(value.data.buffer, value.data.byteOffset, value.data.byteLength).slice(), value.colorSpace] };
        return value;
    }
    function wireArgs(args) {
        return Array.prototype.map.call(args, wire);
    }

    // ---- Gradients, patterns, paths ----

    var lastPaintId = 0;
    function CanvasGradient() {
        illegal();
    }
    // Colour texts the page need not be asked about: hex colours and rgb() of plain numbers.
    var kPlainColour = /^\s*(#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})|rgba?\(\s*\d{1,3}\s*,\s*\d{1,3}\s*,\s*\d{1,3}\s*(?:,\s*(?:0|1|0?\.\d+)\s*)?\))\s*$/i;
    // A gradient goes whole with each style set to it, so the page keeps none: a stop added
    // while it is a context's style sets it again there.
    CanvasGradient.prototype.addColorStop = function (offset, color) {
        if (arguments.length < 2)
            throw new TypeError("Failed to execute 'addColorStop' on 'CanvasGradient': 2 arguments required, but only " + arguments.length + ' present.');
        offset = Number(offset);
        if (!isFinite(offset))
            throw new TypeError("Failed to execute 'addColorStop' on 'CanvasGradient': The provided double value is non-finite.");
        if (!(offset >= 0 && offset <= 1))
            throw wg.domException('IndexSizeError', "Failed to execute 'addColorStop' on 'CanvasGradient': The provided value (" + offset + ') is outside the range (0.0, 1.0).');
        color = String(color);
        if (!kPlainColour.test(color) && !ask(0, 'isColour', [color]))
            throw wg.domException('SyntaxError', "Failed to execute 'addColorStop' on 'CanvasGradient': The value provided ('" + color + "') could not be parsed as a color.");
        this._stops.push([offset, color]);
        var gradient = this;
        this._users = (this._users || []).filter(function (use) {
            var context = use[0], name = use[1];
            if (context._state[name] !== gradient)
                return false;
            context._known = {};
            record([context._canvasId, 'set', name, wire(gradient)]);
            return true;
        });
    };
    function CanvasPattern() {
        illegal();
    }
    CanvasPattern.prototype.setTransform = function (matrix) {
        // Read as a DOMMatrixInit, which throws for members that disagree.
        var m = wg.matrixFromInit ? wg.matrixFromInit(matrix).m : null;
        record([0, 'patternTransform', this._id, m ? { a: m[0], b: m[1], c: m[4], d: m[5], e: m[12], f: m[13] }
            : matrix ? { a: matrix.a, b: matrix.b, c: matrix.c, d: matrix.d, e: matrix.e, f: matrix.f } : null]);
    };
    function makePaint(Type, canvasId, kind, args) {
        var paint = Object.create(Type.prototype);
        Object.defineProperty(paint, '_id', { value: ++lastPaintId });
        record([canvasId, 'paint', paint._id, kind, wireArgs(args)]);
        forgetLater(paint, [0, 'forgetPaint', paint._id]);
        return paint;
    }

    function Path2D(from) {
        Object.defineProperty(this, '_ops', { value: [] });
        if (from instanceof Path2D)
            Array.prototype.push.apply(this._ops, from._ops);
        else if (typeof from === 'string')
            this._ops.push(['svg', String(from)]);
    }
    ['moveTo', 'lineTo', 'bezierCurveTo', 'quadraticCurveTo', 'arc', 'arcTo', 'ellipse', 'rect', 'roundRect', 'closePath']
        .forEach(function (name) {
            Path2D.prototype[name] = function () {
                checkCall(name, arguments);
                if (name === 'roundRect') {
                    var box = doubles(arguments, 0, 4);
                    var radii = roundRectBoxRadii(box, arguments[4]);
                    if (radii !== null)
                        this._ops.push([name].concat(box, [radii]));
                    return;
                }
                this._ops.push([name].concat(convertArgs(name, arguments)));
            };
        });
    Path2D.prototype.addPath = function (path) {
        if (path instanceof Path2D)
            Array.prototype.push.apply(this._ops, path._ops);
    };

    // ---- The 2D context ----

    var kState = {
        fillStyle: '#000000', strokeStyle: '#000000', globalAlpha: 1, globalCompositeOperation: 'source-over',
        lineWidth: 1, lineCap: 'butt', lineJoin: 'miter', miterLimit: 10, lineDashOffset: 0,
        shadowBlur: 0, shadowColor: 'rgba(0, 0, 0, 0)', shadowOffsetX: 0, shadowOffsetY: 0,
        font: '10px sans-serif', textAlign: 'start', textBaseline: 'alphabetic', direction: 'inherit',
        imageSmoothingEnabled: true, imageSmoothingQuality: 'low', filter: 'none',
        letterSpacing: '0px', wordSpacing: '0px', fontKerning: 'auto', textRendering: 'auto',
        fontStretch: 'normal', fontVariantCaps: 'normal', lang: 'inherit'
    };
    var kCalls = ['fillRect', 'strokeRect', 'clearRect', 'beginPath', 'closePath', 'moveTo', 'lineTo',
        'bezierCurveTo', 'quadraticCurveTo', 'arc', 'arcTo', 'ellipse', 'rect', 'roundRect', 'fill', 'stroke',
        'clip', 'fillText', 'strokeText', 'drawImage', 'putImageData', 'save', 'restore', 'translate', 'rotate',
        'scale', 'transform', 'setTransform', 'resetTransform', 'setLineDash', 'reset'];

    function OffscreenCanvasRenderingContext2D() {
        illegal();
    }
    var contextProto = OffscreenCanvasRenderingContext2D.prototype;
    Object.keys(kState).forEach(function (name) {
        Object.defineProperty(contextProto, name, {
            configurable: true,
            enumerable: true,
            // What the page's context made of the value (a colour serialised, a font read
            // whole, a value it refused left out), asked once and kept until the state changes.
            get: function () {
                var known = this._known;
                if (Object.prototype.hasOwnProperty.call(known, name))
                    return known[name];
                var local = this._state[name];
                if (local !== null && typeof local === 'object')
                    return local;
                var value = ask(this._canvasId, 'get', [name]);
                if (value === undefined || (value !== null && typeof value === 'object'))
                    value = local;
                known[name] = value;
                return value;
            },
            set: function (value) {
                // Anything but a style object crosses as the string or number it reads as.
                if (!(value instanceof CanvasGradient) && !(value instanceof CanvasPattern))
                    value = typeof kState[name] === 'number' ? +value
                        : typeof kState[name] === 'boolean' ? !!value : String(value);
                this._state[name] = value;
                this._known = {};
                if (value instanceof CanvasGradient) {
                    if (!value._users)
                        Object.defineProperty(value, '_users', { value: [], writable: true });
                    if (!value._users.some(function (use) { return use[0] === this && use[1] === name; }, this))
                        value._users.push([this, name]);
                }
                record([this._canvasId, 'set', name, wire(value)]);
            }
        });
    });
    // The arguments each call needs at least, as its IDL gives them.
    var kRequired = {
        fillRect: 4, strokeRect: 4, clearRect: 4, moveTo: 2, lineTo: 2, bezierCurveTo: 6, quadraticCurveTo: 4,
        arc: 5, arcTo: 5, ellipse: 7, rect: 4, roundRect: 4, fillText: 3, strokeText: 3, drawImage: 3,
        putImageData: 3, translate: 2, rotate: 1, scale: 2, transform: 6, setLineDash: 1
    };
    function failed(name, message) {
        return "Failed to execute '" + name + "' on 'OffscreenCanvasRenderingContext2D': " + message;
    }
    function isImageSource(value) {
        return value instanceof ImageBitmap || value instanceof OffscreenCanvas
            || (typeof global.VideoFrame === 'function' && value instanceof global.VideoFrame);
    }
    // Numbers as IDL's unrestricted doubles take them (a BigInt or a Symbol throws).
    function doubles(args, from, to) {
        var values = [];
        for (var i = from; i < to; ++i)
            values.push(+args[i]);
        return values;
    }
    // roundRect's radii as the page's context takes them, or null where the call draws nothing;
    // throws as the IDL and the call's checks do.
    function roundRectRadii(radii) {
        var list = radii === undefined ? [0]
            : radii !== null && typeof radii === 'object' && typeof radii[Symbol.iterator] === 'function' ? Array.from(radii)
                : [radii];
        list = list.map(function (radius) {
            if (radius !== null && typeof radius === 'object') {
                var point = wg.pointInit ? wg.pointInit(radius) : { x: +radius.x || 0, y: +radius.y || 0 };
                return { x: point.x, y: point.y };
            }
            return +radius;
        });
        if (list.length < 1 || list.length > 4)
            throw new RangeError(failed('roundRect', list.length + ' radii provided. Between one and four radii are necessary.'));
        var skip = false;
        list.forEach(function (radius) {
            var values = typeof radius === 'object' ? [radius.x, radius.y] : [radius];
            values.forEach(function (value) {
                if (!isFinite(value))
                    skip = true;
                else if (value < 0 && !skip)
                    throw new RangeError(failed('roundRect', 'Radius value ' + value + ' is negative.'));
            });
        });
        return skip ? null : list;
    }
    // A box that is not finite draws nothing before the radii are checked: only what reading
    // them throws is thrown.
    function roundRectBoxRadii(box, radii) {
        if (box.every(isFinite))
            return roundRectRadii(radii);
        try {
            roundRectRadii(radii);
        } catch (error) {
            if (!(error instanceof RangeError))
                throw error;
        }
        return null;
    }
    // Throws what the page's context would for these arguments, before they are recorded.
    function checkCall(name, args) {
        var required = kRequired[name] || 0;
        if (args.length < required)
            throw new TypeError(failed(name, required + ' arguments required, but only ' + args.length + ' present.'));
        switch (name) {
        case 'drawImage':
            if (!isImageSource(args[0]))
                throw new TypeError(failed(name, "The provided value is not of type '(CSSImageValue or HTMLCanvasElement or HTMLImageElement or HTMLVideoElement or ImageBitmap or OffscreenCanvas or SVGImageElement or VideoFrame)'."));
            break;
        case 'putImageData':
            if (!(args[0] instanceof ImageData))
                throw new TypeError(failed(name, "parameter 1 is not of type 'ImageData'."));
            if (!doubles(args, 1, args.length === 7 ? 7 : 3).every(isFinite))
                throw new TypeError(failed(name, 'The provided double value is non-finite.'));
            break;
        case 'arc':
            var arc = doubles(args, 0, 5);
            if (arc.every(isFinite) && arc[2] < 0)
                throw wg.domException('IndexSizeError', failed(name, 'The radius provided (' + arc[2] + ') is negative.'));
            break;
        case 'arcTo':
            var arcTo = doubles(args, 0, 5);
            if (arcTo.every(isFinite) && arcTo[4] < 0)
                throw wg.domException('IndexSizeError', failed(name, 'The radius provided (' + arcTo[4] + ') is negative.'));
            break;
        case 'ellipse':
            var ellipse = doubles(args, 0, 7);
            if (ellipse.every(isFinite) && (ellipse[2] < 0 || ellipse[3] < 0))
                throw wg.domException('IndexSizeError', failed(name, 'The ' + (ellipse[2] < 0 ? 'major' : 'minor')
                    + '-axis radius provided (' + (ellipse[2] < 0 ? ellipse[2] : ellipse[3]) + ') is negative.'));
            break;
        }
    }
    var kNumberCalls = { fillRect: 1, strokeRect: 1, clearRect: 1, moveTo: 1, lineTo: 1, bezierCurveTo: 1,
        quadraticCurveTo: 1, rect: 1, translate: 1, rotate: 1, scale: 1, transform: 1, arcTo: 1 };
    // The arguments as IDL converts them (numbers read once, in order, objects made plain), so
    // that what crosses to the page is plain data.
    function convertArgs(name, args) {
        if (kNumberCalls[name])
            return doubles(args, 0, args.length);
        switch (name) {
        case 'arc':
        case 'ellipse':
            var count = name === 'arc' ? 5 : 7;
            var values = doubles(args, 0, Math.min(args.length, count));
            if (args.length > count)
                values.push(!!args[count]);
            return values;
        case 'fillText':
        case 'strokeText':
            var text = [String(args[0])].concat(doubles(args, 1, 3));
            if (args.length > 3 && args[3] !== undefined)
                text.push(+args[3]);
            return text;
        case 'setTransform':
            if (args.length === 0)
                return [];
            if (args.length === 1) {
                if (args[0] !== undefined && args[0] !== null && typeof args[0] !== 'object' && typeof args[0] !== 'function')
                    throw new TypeError(failed(name, "The provided value is not of type 'DOMMatrix2DInit'."));
                var m = wg.matrixFromInit ? wg.matrixFromInit(args[0]).m : null;
                return m ? [m[0], m[1], m[4], m[5], m[12], m[13]] : wireArgs(args);
            }
            if (args.length < 6)
                throw new TypeError(failed(name, '6 arguments required, but only ' + args.length + ' present.'));
            return doubles(args, 0, 6);
        case 'setLineDash':
            if (args[0] === null || typeof args[0] !== 'object' || typeof args[0][Symbol.iterator] !== 'function')
                throw new TypeError(failed(name, 'The provided value cannot be converted to a sequence.'));
            return [Array.from(args[0]).map(Number)];
        }
        return wireArgs(args);
    }
    kCalls.forEach(function (name) {
        contextProto[name] = function () {
            checkCall(name, arguments);
            if (name === 'roundRect') {
                var box = doubles(arguments, 0, 4);
                var radii = roundRectBoxRadii(box, arguments[4]);
                if (radii === null)
                    return;
                record([this._canvasId, 'call', name, box.concat([radii])]);
                return;
            }
            var canvas = this.canvas;
            if (name === 'drawImage' && arguments[0] instanceof ImageBitmap && !arguments[0]._pixels)
                throw wg.domException('InvalidStateError', "Failed to execute 'drawImage' on 'OffscreenCanvasRenderingContext2D': The image source is detached.");
            if (name === 'drawImage' && arguments[0] instanceof OffscreenCanvas && !(arguments[0].width > 0 && arguments[0].height > 0))
                throw wg.domException('InvalidStateError', "Failed to execute 'drawImage' on 'OffscreenCanvasRenderingContext2D': The image argument is a canvas element with a width or height of 0.");
            if (name === 'setLineDash')
                this._dash = Array.from(arguments[0] || []).map(Number);
            if (name === 'save')
                this._saved.push([Object.assign({}, this._state), this._dash]);
            if (name === 'restore' && this._saved.length) {
                var saved = this._saved.pop();
                this._state = saved[0];
                this._dash = saved[1];
            }
            if (name === 'reset')
                resetState(this);
            if (name === 'save' || name === 'restore' || name === 'reset')
                this._known = {};
            record([canvas._wg.id, 'call', name, convertArgs(name, arguments)]);
        };
    });
    // Layers answer at once: a call out of turn throws, as the page's context decides.
    ['beginLayer', 'endLayer'].forEach(function (name) {
        contextProto[name] = function () {
            this._known = {};
            ask(this._canvasId, 'call2d', [name, wireArgs(arguments)]);
        };
    });
    contextProto.getLineDash = function () {
        return this._dash.slice();
    };
    function makeGradient(kind, args, count) {
        if (args.length < count)
            throw new TypeError("Failed to execute '" + kind + "' on 'OffscreenCanvasRenderingContext2D': " + count
                + ' arguments required, but only ' + args.length + ' present.');
        var values = Array.prototype.slice.call(args, 0, count).map(Number);
        if (!values.every(isFinite))
            throw new TypeError("Failed to execute '" + kind + "' on 'OffscreenCanvasRenderingContext2D': The provided double value is non-finite.");
        if (kind === 'createRadialGradient' && (values[2] < 0 || values[5] < 0))
            throw wg.domException('IndexSizeError', "Failed to execute 'createRadialGradient' on 'OffscreenCanvasRenderingContext2D': The " + (values[2] < 0 ? 'r0' : 'r1') + ' provided is less than 0.');
        var gradient = Object.create(CanvasGradient.prototype);
        Object.defineProperties(gradient, {
            _kind: { value: kind },
            _args: { value: values },
            _stops: { value: [] }
        });
        return gradient;
    }
    contextProto.createLinearGradient = function () {
        return makeGradient('createLinearGradient', arguments, 4);
    };
    contextProto.createRadialGradient = function () {
        return makeGradient('createRadialGradient', arguments, 6);
    };
    contextProto.createConicGradient = function () {
        return makeGradient('createConicGradient', arguments, 3);
    };
    contextProto.createPattern = function (image, repetition) {
        if (arguments.length < 2)
            throw new TypeError(failed('createPattern', '2 arguments required, but only ' + arguments.length + ' present.'));
        if (!isImageSource(image))
            throw new TypeError(failed('createPattern', "The provided value is not of type '(CSSImageValue or HTMLCanvasElement or HTMLImageElement or HTMLVideoElement or ImageBitmap or OffscreenCanvas or SVGImageElement or VideoFrame)'."));
        // The repetition is a string where null reads as empty, which means 'repeat'.
        repetition = repetition === null ? '' : String(repetition);
        if (['', 'repeat', 'repeat-x', 'repeat-y', 'no-repeat'].indexOf(repetition) < 0)
            throw wg.domException('SyntaxError', failed('createPattern', "The provided type ('" + repetition + "') is not one of 'repeat', 'no-repeat', 'repeat-x', or 'repeat-y'."));
        if (image instanceof OffscreenCanvas && !(image.width > 0 && image.height > 0))
            throw wg.domException('InvalidStateError', "Failed to execute 'createPattern' on 'OffscreenCanvasRenderingContext2D': The image argument is a canvas element with a width or height of 0.");
        return makePaint(CanvasPattern, this._canvasId, 'createPattern', [image, repetition === undefined ? null : repetition]);
    };
    contextProto.createImageData = function (width, height) {
        if (arguments.length === 0)
            throw new TypeError(failed('createImageData', '1 argument required, but only 0 present.'));
        if (arguments.length === 1) {
            if (!(width instanceof ImageData))
                throw new TypeError(failed('createImageData', "parameter 1 is not of type 'ImageData'."));
            return new ImageData(width.width, width.height);
        }
        var sizes = doubles(arguments, 0, 2);
        if (!sizes.every(isFinite))
            throw new TypeError(failed('createImageData', 'The provided double value is non-finite.'));
        if (!(sizes[0] | 0) || !(sizes[1] | 0))
            throw wg.domException('IndexSizeError', failed('createImageData', 'The source ' + ((sizes[0] | 0) ? 'height' : 'width') + ' is 0.'));
        return new ImageData(Math.abs(sizes[0] | 0), Math.abs(sizes[1] | 0));
    };
    contextProto.getImageData = function (x, y, width, height) {
        if (arguments.length < 4)
            throw new TypeError("Failed to execute 'getImageData' on 'OffscreenCanvasRenderingContext2D': 4 arguments required, but only " + arguments.length + ' present.');
        var box = doubles(arguments, 0, 4);
        if (!box.every(isFinite))
            throw new TypeError(failed('getImageData', 'The provided double value is non-finite.'));
        x = box[0];
        y = box[1];
        width = box[2];
        height = box[3];
        var settings = arguments[4];
        var asked = [x, y, width, height];
        if (settings !== undefined && settings !== null && typeof settings === 'object' && settings.colorSpace !== undefined)
            asked.push({ colorSpace: String(settings.colorSpace) });
        var answer = ask(this._canvasId, 'getImageData', asked);
        return new ImageData(new Uint8ClampedArray(answer.data.buffer, answer.data.byteOffset, answer.data.byteLength), answer.width, answer.height,
            { colorSpace: answer.colorSpace === 'display-p3' ? 'display-p3' : 'srgb' });
    };
    contextProto.measureText = function (text) {
        if (arguments.length < 1)
            throw new TypeError(failed('measureText', '1 argument required, but only 0 present.'));
        return ask(this._canvasId, 'measureText', [String(text)]);
    };
    contextProto.isPointInPath = function () {
        if (arguments.length < 2)
            throw new TypeError(failed('isPointInPath', '2 arguments required, but only ' + arguments.length + ' present.'));
        return ask(this._canvasId, 'isPointInPath', wireArgs(arguments));
    };
    contextProto.isPointInStroke = function () {
        if (arguments.length < 2)
            throw new TypeError(failed('isPointInStroke', '2 arguments required, but only ' + arguments.length + ' present.'));
        return ask(this._canvasId, 'isPointInStroke', wireArgs(arguments));
    };
    contextProto.getTransform = function () {
        var t = ask(this._canvasId, 'getTransform', []);
        return typeof global.DOMMatrix === 'function' ? new global.DOMMatrix([t.a, t.b, t.c, t.d, t.e, t.f]) : t;
    };

    function resetState(context) {
        context._state = Object.assign({}, kState);
        context._known = {};
        context._saved = [];
        context._dash = [];
    }
    function makeContext(canvas) {
        var context = Object.create(contextProto);
        Object.defineProperty(context, 'canvas', { value: canvas, enumerable: true });
        Object.defineProperty(context, '_canvasId', { value: canvas._wg.id });
        Object.defineProperty(context, '_state', { value: null, writable: true });
        Object.defineProperty(context, '_saved', { value: null, writable: true });
        Object.defineProperty(context, '_known', { value: null, writable: true });
        Object.defineProperty(context, '_dash', { value: null, writable: true });
        resetState(context);
        return context;
    }

    // ---- WebGL ----
    // A WebGL context of a worker's canvas is the page's context of that canvas: the calls are
    // recorded and played there like the 2D ones. The objects a call makes (buffers, textures,
    // programs, ..., uniform locations, extensions) are stand-ins here under an id the page keeps
    // the real object by. A call that answers (get*, is*, check*, readPixels) sends what is
    // pending with the question and waits, as 2D's getImageData does. The methods and constants
    // are the page's context's own, learnt when the first context of a kind is made.

    var lastGLId = 0;
    var glHandles = new Map();
    // The canvases with a WebGL context, by id: { canvas, canLose (WEBGL_lose_context was got) }.
    var glCanvases = Object.create(null);
    // The page's context of a canvas was lost or restored: the canvas here fires the event, and
    // a lost event whose default the worker prevented lets the page restore the context.
    wg.canvasEvent = function (control) {
        if (control.event === 'fontface') {
            fontFaceLoaded(control.face, control.ok);
            return;
        }
        var entry = glCanvases[control.id];
        if (!entry)
            return;
        var event = new global.Event(control.event, { cancelable: true });
        event.statusMessage = '';
        entry.canvas.dispatchEvent(event);
        if (control.event === 'webglcontextlost' && entry.canLose)
            glCall(control.id, 'WEBGL_lose_context', '_allowRestore', [event.defaultPrevented]);
    };
    var kGLClasses = ['WebGLBuffer', 'WebGLTexture', 'WebGLProgram', 'WebGLShader', 'WebGLFramebuffer',
        'WebGLRenderbuffer', 'WebGLUniformLocation', 'WebGLVertexArrayObject', 'WebGLQuery', 'WebGLSampler',
        'WebGLSync', 'WebGLTransformFeedback', 'WebGLActiveInfo', 'WebGLShaderPrecisionFormat'];
    var glClasses = {};
    kGLClasses.forEach(function (name) {
        var Class = function () {
            illegal();
        };
        Object.defineProperty(Class, 'name', { value: name });
        glClasses[name] = Class;
        global[name] = Class;
    });
    // What a create call makes, by the method's name.
    var kMade = {
        createBuffer: 'WebGLBuffer', createTexture: 'WebGLTexture', createProgram: 'WebGLProgram',
        createShader: 'WebGLShader', createFramebuffer: 'WebGLFramebuffer', createRenderbuffer: 'WebGLRenderbuffer',
        createVertexArray: 'WebGLVertexArrayObject', createVertexArrayOES: 'WebGLVertexArrayObject',
        createQuery: 'WebGLQuery', createQueryEXT: 'WebGLQuery', createSampler: 'WebGLSampler',
        fenceSync: 'WebGLSync', createTransformFeedback: 'WebGLTransformFeedback'
    };
    function makeHandle(className, id) {
        var handle = Object.create(glClasses[className].prototype);
        Object.defineProperty(handle, '_glId', { value: id });
        glHandles.set(id, handle);
        return handle;
    }
    function answers(name) {
        return /^(get|is|check)/.test(name) || name === 'readPixels' || name === 'clientWaitSync';
    }
    // Arguments cross with the stand-ins as their ids.
    function wireGL(value) {
        if (value && typeof value === 'object' && value._glId !== undefined)
            return { __gl: value._glId };
        return wire(value);
    }
    // An answer, with the page's objects made stand-ins here.
    function unwireGL(value, canvasId) {
        if (!value || typeof value !== 'object')
            return value;
        if (value.__gl !== undefined)
            return glHandles.get(value.__gl) || makeHandle(value.kind, value.__gl);
        if (value.__info !== undefined) {
            var info = Object.create(glClasses[value.kind].prototype);
            Object.keys(value.__info).forEach(function (key) {
                Object.defineProperty(info, key, { value: value.__info[key], enumerable: true });
            });
            return info;
        }
        if (value.__extension !== undefined) {
            if (value.__extension === 'WEBGL_lose_context' && glCanvases[canvasId])
                glCanvases[canvasId].canLose = true;
            return makeExtension(canvasId, value);
        }
        if (Array.isArray(value))
            return value.map(function (item) {
                return unwireGL(item, canvasId);
            });
        return value;
    }
    // A call on the context (`extension` null) or on one of its extensions.
    function glCall(canvasId, extension, name, args) {
        if (!glFrame) {
            glFrame = true;
            if (!flushQueued) {
                flushQueued = true;
                Promise.resolve().then(flush);
            }
        }
        var wired = Array.prototype.map.call(args, wireGL);
        if (kMade[name]) {
            var handle = makeHandle(kMade[name], ++lastGLId);
            record([canvasId, 'glMake', extension, name, wired, handle._glId]);
            return handle;
        }
        if (!answers(name)) {
            record([canvasId, 'gl', extension, name, wired]);
            return undefined;
        }
        var answer = ask(canvasId, 'gl', [extension, name, wired]);
        // A call that fills an array of the caller's gets the filled copy back.
        if (answer && answer.filled !== undefined) {
            var target = args[answer.filled];
            var filled = answer.data;
            new Uint8Array(target.buffer, target.byteOffset, target.byteLength).set(
                new Uint8Array(filled.buffer, filled.byteOffset, filled.byteLength));
            return undefined;
        }
        return unwireGL(answer, canvasId);
    }
    function addMethods(target, canvasId, extension, methods) {
        methods.forEach(function (name) {
            target[name] = function () {
                return glCall(this._canvasId !== undefined ? this._canvasId : canvasId, extension, name, arguments);
            };
        });
    }
    function addConstants(target, constants) {
        Object.keys(constants).forEach(function (name) {
            Object.defineProperty(target, name, { value: constants[name], enumerable: true });
        });
    }
    function makeExtension(canvasId, description) {
        var extension = {};
        addConstants(extension, description.constants);
        addMethods(extension, canvasId, description.__extension, description.methods);
        return extension;
    }

    function WebGLRenderingContext() {
        illegal();
    }
    function WebGL2RenderingContext() {
        illegal();
    }
    global.WebGLRenderingContext = WebGLRenderingContext;
    global.WebGL2RenderingContext = WebGL2RenderingContext;
    var glPrototypes = {};
    function makeGLContext(canvas, kind, attributes) {
        var answer = ask(canvas._wg.id, 'glContext', [kind, attributes && typeof attributes === 'object' ? attributes : {}]);
        if (!answer)
            return null;
        var proto = glPrototypes[kind];
        if (!proto) {
            var Class = kind === 'webgl2' ? WebGL2RenderingContext : WebGLRenderingContext;
            proto = glPrototypes[kind] = Class.prototype;
            addConstants(proto, answer.constants);
            addConstants(Class, answer.constants);
            addMethods(proto, undefined, null, answer.methods);
            Object.defineProperty(proto, 'drawingBufferWidth', {
                configurable: true,
                get: function () {
                    return ask(this._canvasId, 'gl', [null, 'drawingBufferWidth', null]);
                }
            });
            Object.defineProperty(proto, 'drawingBufferHeight', {
                configurable: true,
                get: function () {
                    return ask(this._canvasId, 'gl', [null, 'drawingBufferHeight', null]);
                }
            });
        }
        var context = Object.create(proto);
        Object.defineProperty(context, 'canvas', { value: canvas, enumerable: true });
        Object.defineProperty(context, '_canvasId', { value: canvas._wg.id });
        glCanvases[canvas._wg.id] = { canvas: canvas, canLose: false };
        return context;
    }

    // ---- Fonts ----
    // https://drafts.csswg.org/css-font-loading/: a worker's FontFace is loaded by the page,
    // where its canvases draw; `self.fonts` is the worker's FontFaceSet.

    var lastFaceId = 0;
    var loadingFaces = {};
    var pendingFaceCount = 0;
    var readyWaiters = [];
    function settleFonts() {
        if (pendingFaceCount)
            return;
        var waiters = readyWaiters;
        readyWaiters = [];
        waiters.forEach(function (resolve) {
            resolve(fonts);
        });
    }
    function fontFaceLoaded(id, ok) {
        var face = loadingFaces[id];
        if (!face)
            return;
        delete loadingFaces[id];
        face.status = ok ? 'loaded' : 'error';
        if (ok)
            face._resolve(face);
        else
            face._reject(wg.domException('NetworkError', 'A network error occurred.'));
        pendingFaceCount--;
        settleFonts();
    }
    function FontFace(family, source, descriptors) {
        if (!(this instanceof FontFace))
            throw new TypeError("Failed to construct 'FontFace': Please use the 'new' operator.");
        this.family = String(family).replace(/^\s*(["'])(.*)\1\s*$/, '$2');
        this.style = (descriptors && descriptors.style) || 'normal';
        this.weight = (descriptors && descriptors.weight) || 'normal';
        this.stretch = (descriptors && descriptors.stretch) || 'normal';
        this.display = (descriptors && descriptors.display) || 'auto';
        this.status = 'unloaded';
        var match = typeof source === 'string' ? /url\(\s*(["']?)([^"')]+)\1\s*\)/.exec(source) : null;
        this._url = match ? new URL(match[2], global.location.href).href : null;
        var face = this;
        this.loaded = new Promise(function (resolve, reject) {
            face._resolve = resolve;
            face._reject = reject;
        });
        this.loaded.catch(function () {});
        if (!this._url) {
            this.status = 'error';
            this._reject(wg.domException('SyntaxError', 'FontFace: only url() sources are supported'));
        }
    }
    FontFace.prototype.load = function () {
        if (this.status !== 'unloaded')
            return this.loaded;
        this.status = 'loading';
        var id = ++lastFaceId;
        loadingFaces[id] = this;
        pendingFaceCount++;
        record([0, 'fontFace', id, this.family, this._url,
            { style: this.style, weight: this.weight, stretch: this.stretch }]);
        flush();
        return this.loaded;
    };
    var faces = [];
    var fonts = {
        add: function (face) {
            if (!(face instanceof FontFace))
                throw new TypeError("Failed to execute 'add' on 'FontFaceSet': parameter 1 is not of type 'FontFace'.");
            if (faces.indexOf(face) < 0)
                faces.push(face);
            face.load();
            return fonts;
        },
        delete: function (face) {
            var at = faces.indexOf(face);
            if (at < 0)
                return false;
            faces.splice(at, 1);
            return true;
        },
        has: function (face) {
            return faces.indexOf(face) >= 0;
        },
        clear: function () {
            faces = [];
        },
        forEach: function (callback, thisArg) {
            faces.slice().forEach(function (face) {
                callback.call(thisArg, face, face, fonts);
            });
        },
        check: function () {
            return true;
        },
        load: function () {
            return fonts.ready.then(function () {
                return faces.filter(function (face) {
                    return face.status === 'loaded';
                });
            });
        },
        addEventListener: function () {},
        removeEventListener: function () {}
    };
    Object.defineProperty(fonts, 'size', {
        get: function () {
            return faces.length;
        }
    });
    Object.defineProperty(fonts, 'status', {
        get: function () {
            return pendingFaceCount ? 'loading' : 'loaded';
        }
    });
    Object.defineProperty(fonts, 'ready', {
        get: function () {
            return new Promise(function (resolve) {
                readyWaiters.push(resolve);
                settleFonts();
            });
        }
    });
    if (typeof global.FontFace !== 'function')
        global.FontFace = FontFace;
    if (!global.fonts)
        Object.defineProperty(global, 'fonts', { value: fonts, configurable: true, enumerable: true });

    // ---- OffscreenCanvas ----

    function size(value) {
        var number = Number(value);
        if (!isFinite(number) || number <= -1 || number >= 9007199254740992)
            throw new TypeError("Failed to set the 'width' property on 'OffscreenCanvas': Value is outside the 'unsigned long long' value range.");
        return Math.max(0, Math.trunc(number));
    }

    // `id` and the size are the page's when the canvas is the placeholder of a page canvas.
    function makeCanvas(id, width, height) {
        var canvas = Object.create(OffscreenCanvas.prototype);
        Object.defineProperty(canvas, '_wg', {
            value: { id: id, width: width, height: height, context: null, detached: false }
        });
        return canvas;
    }

    function OffscreenCanvas(width, height) {
        if (!(this instanceof OffscreenCanvas))
            throw new TypeError("Failed to construct 'OffscreenCanvas': Please use the 'new' operator, this DOM object constructor cannot be called as a function.");
        if (arguments.length < 2)
            throw new TypeError("Failed to construct 'OffscreenCanvas': 2 arguments required, but only " + arguments.length + ' present.');
        var canvas = makeCanvas('w' + ++lastCanvasId, size(width), size(height));
        record([canvas._wg.id, 'create', canvas._wg.width, canvas._wg.height]);
        forgetLater(canvas, [canvas._wg.id, 'forgetCanvas']);
        return canvas;
    }
    OffscreenCanvas.prototype = Object.create(global.EventTarget.prototype);
    OffscreenCanvas.prototype.constructor = OffscreenCanvas;
    // Object.prototype.toString names the interface, as in a browser.
    [['OffscreenCanvas', OffscreenCanvas], ['OffscreenCanvasRenderingContext2D', OffscreenCanvasRenderingContext2D],
        ['CanvasGradient', CanvasGradient], ['CanvasPattern', CanvasPattern], ['Path2D', Path2D]].forEach(function (entry) {
        Object.defineProperty(entry[1].prototype, Symbol.toStringTag, { value: entry[0], configurable: true });
    });
    ['width', 'height'].forEach(function (name) {
        Object.defineProperty(OffscreenCanvas.prototype, name, {
            configurable: true,
            enumerable: true,
            get: function () {
                return this._wg.detached ? 0 : this._wg[name];
            },
            set: function (value) {
                var state = this._wg;
                state[name] = size(value);
                // A new size clears the pixels and the context's state.
                if (state.context && state.contextKind === '2d')
                    resetState(state.context);
                record([state.id, 'size', state.width, state.height]);
            }
        });
    });
    // A 2D context's settings, read as the IDL reads its dictionary (members in order, enums
    // checked), into plain values the page's context is made with.
    function read2DSettings(settings) {
        // getContext takes any value: what is no object reads as no settings.
        if (settings === null || (typeof settings !== 'object' && typeof settings !== 'function'))
            return {};
        var out = {};
        var alpha = settings.alpha;
        if (alpha !== undefined)
            out.alpha = !!alpha;
        var enums = { colorSpace: ['srgb', 'display-p3'], colorType: ['unorm8', 'float16'] };
        Object.keys(enums).forEach(function (name) {
            var value = settings[name];
            if (value === undefined)
                return;
            value = String(value);
            if (enums[name].indexOf(value) < 0)
                throw new TypeError("Failed to read the '" + name + "' property from 'CanvasRenderingContext2DSettings': The provided value '"
                    + value + "' is not a valid enum value.");
            out[name] = value;
        });
        ['desynchronized', 'willReadFrequently'].forEach(function (name) {
            var value = settings[name];
            if (value !== undefined)
                out[name] = !!value;
        });
        return out;
    }
    OffscreenCanvas.prototype.getContext = function (kind) {
        kind = String(kind);
        if (kind !== '2d' && kind !== 'webgl' && kind !== 'webgl2' && kind !== 'bitmaprenderer')
            throw new TypeError("Failed to execute 'getContext' on 'OffscreenCanvas': The provided value '" + kind
                + "' is not a valid enum value of type OffscreenRenderingContextType.");
        var state = this._wg;
        if (state.detached)
            throw invalidState('getContext', 'OffscreenCanvas object is detached');
        if (kind === 'bitmaprenderer')
            return null;
        // A canvas has one context: asked for another kind, it answers null.
        if (state.context)
            return state.contextKind === kind ? state.context : null;
        if (kind === '2d')
            record([state.id, 'settings2d', read2DSettings(arguments[1])]);
        state.context = kind === '2d' ? makeContext(this) : makeGLContext(this, kind, arguments[1]);
        if (state.context)
            state.contextKind = kind;
        return state.context;
    };
    // The pixels drawn so far become a bitmap of this worker; the canvas starts again empty.
    OffscreenCanvas.prototype.transferToImageBitmap = function () {
        var state = this._wg;
        if (!state.context)
            throw invalidState('transferToImageBitmap', 'Cannot transfer an ImageBitmap from an OffscreenCanvas with no context');
        var answer = ask(state.id, 'transferToImageBitmap', []);
        return wg.makeBitmap(answer.width, answer.height, answer.data);
    };
    OffscreenCanvas.prototype.convertToBlob = function (options) {
        var state = this._wg;
        try {
            if (state.detached)
                throw invalidState('convertToBlob', 'OffscreenCanvas object is detached');
            if (!(state.width > 0 && state.height > 0))
                throw wg.domException('IndexSizeError', "Failed to execute 'convertToBlob' on 'OffscreenCanvas': The canvas has no pixels.");
            var type = options && options.type ? String(options.type) : 'image/png';
            var quality = options && options.quality !== undefined ? Number(options.quality) : undefined;
            var answer = ask(state.id, 'convertToBlob', [type, quality]);
            return Promise.resolve(new Blob([answer.data], { type: answer.type }));
        } catch (error) {
            return Promise.reject(error);
        }
    };
    wg.addEventMethods(OffscreenCanvas.prototype);
    global.OffscreenCanvas = OffscreenCanvas;
    global.OffscreenCanvasRenderingContext2D = OffscreenCanvasRenderingContext2D;
    global.CanvasGradient = CanvasGradient;
    global.CanvasPattern = CanvasPattern;
    global.Path2D = Path2D;

    // None of these can be cloned into a message.
    var isPlatformObject = wg.isPlatformObject;
    wg.isPlatformObject = function (value) {
        return value instanceof OffscreenCanvas || value instanceof OffscreenCanvasRenderingContext2D
            || value instanceof WebGLRenderingContext || value instanceof WebGL2RenderingContext
            || (value && typeof value === 'object' && value._glId !== undefined)
            || value instanceof CanvasGradient || value instanceof CanvasPattern || value instanceof Path2D
            || isPlatformObject(value);
    };

    // A page canvas's placeholder arrives with a message as the page's id and size.
    wg.handleMakers.canvas = function (handle) {
        return makeCanvas(handle.id, handle.width, handle.height);
    };

    // createImageBitmap takes an OffscreenCanvas of the worker as a copy of its pixels.
    var createImageBitmap = global.createImageBitmap;
    global.createImageBitmap = function (source) {
        if (source instanceof OffscreenCanvas) {
            var args = Array.prototype.slice.call(arguments);
            try {
                var state = source._wg;
                if (!(state.width > 0 && state.height > 0))
                    throw invalidState('createImageBitmap', 'The source image width or height is 0.');
                var answer = ask(state.id, 'getImageData', [0, 0, state.width, state.height]);
                args[0] = new ImageData(new Uint8ClampedArray(answer.data.buffer, answer.data.byteOffset, answer.data.byteLength), answer.width, answer.height);
            } catch (error) {
                return Promise.reject(error);
            }
            return createImageBitmap.apply(global, args);
        }
        return createImageBitmap.apply(global, arguments);
    };

    // Frames: a worker that draws on a canvas paces itself by them, as in browsers.
    var frameCallbacks = [];
    var lastFrameId = 0;
    var frameTimer = 0;
    function runFrame() {
        frameTimer = 0;
        var callbacks = frameCallbacks;
        frameCallbacks = [];
        var now = global.performance.now();
        callbacks.forEach(function (entry) {
            if (!entry.cancelled)
                entry.callback.call(global, now);
        });
        flush();
    }
    global.requestAnimationFrame = function requestAnimationFrame(callback) {
        if (typeof callback !== 'function')
            throw new TypeError("Failed to execute 'requestAnimationFrame' on 'DedicatedWorkerGlobalScope': The callback provided as parameter 1 is not a function.");
        var entry = { id: ++lastFrameId, callback: callback, cancelled: false };
        frameCallbacks.push(entry);
        if (!frameTimer)
            frameTimer = global.setTimeout(runFrame, 16);
        return entry.id;
    };
    global.cancelAnimationFrame = function cancelAnimationFrame(id) {
        frameCallbacks.forEach(function (entry) {
            if (entry.id === id)
                entry.cancelled = true;
        });
    };
})(this, vesko_native);
