// The GLBatch stream writer: part of the built-in WebGame script, active when
// vesko_native.nativeGLBatch is on.
//
// Instead of one native call per WebGL or 2D canvas call, the calls are written as commands of
// 32-bit words into one shared buffer, which the native GLBatch decodes when it is handed over:
// after the frame's animation callbacks, when the buffer is full, and before any call that
// answers or passes large data (those go to the context directly once the pending commands
// have run). The opcodes and word counts come from the generated table (wg.glbatchOps).
//
// WebGL objects made in this mode are BatchObjects: their ids are written into the stream before
// the native object exists. Uniform locations are {id: GL location}.
(function (global, native) {
    'use strict';

    if (!native || !native.nativeGLBatch || !native.GLBatch)
        return;
    var wg = native._webgame;
    var OP = wg && wg.glbatchOps;
    if (!OP)
        return;

    var WORDS = 80000;
    var buffer = new ArrayBuffer(WORDS * 4);
    var u32 = new Uint32Array(buffer);
    var i32 = new Int32Array(buffer);
    var f32 = new Float32Array(buffer);
    var bytes = new Uint8Array(buffer);
    var batch = new native.GLBatch();

    var pos = 0; // words written since the last hand-over
    var target = 0; // the context id those words target now (0: none selected yet)
    // A buffer was created or something drawn since the last hand-over: buffer data calls must
    // then let the pending commands run first.
    var dataNeedsFlush = false;
    // Hand-overs so far: a context's buffer bindings written since the last one (its _boundAt
    // equals this) are the ones GL will have once the pending commands ran. Any other binding
    // is GL's own already (direct calls such as bindVertexArray or bindBufferBase may have
    // changed it after the stream last bound the target).
    var handOvers = 0;

    // The context the last command was written for, and its id: reading a 2D context's id is a
    // property read on a native object, which the engine does not cache (a WebGL context is an
    // ordinary object, webgl.js). Let go of at every hand-over, so that a context the page
    // dropped is not kept for longer than a frame.
    var lastContext = null;
    var lastId = 0;

    function flush() {
        if (pos > 0)
            batch.nativeFlushCmd(buffer, pos);
        pos = 0;
        target = 0;
        dataNeedsFlush = false;
        lastContext = null;
        handOvers++;
    }
    wg.glbatchFlush = flush;
    wg.afterAnimationFrames = flush;

    // Room for a command of `words` words aimed at `context`, with the select before it when
    // the target changes. Returns where the command starts; the caller moves pos past it.
    // A WebGL context's id in the stream (kept privately by the WebGL part), or another
    // context's; anything else is no context, on which a call throws as a browser's does.
    var webglBatchId = wg.webglBatchId || function () { return undefined; };
    function batchIdOf(context) {
        var id = webglBatchId(context);
        if (id === undefined && (context === null || context === undefined || (id = context._bid) === undefined))
            throw new TypeError('Illegal invocation');
        return id;
    }
    function begin(context, words) {
        var id;
        if (context === lastContext) {
            id = lastId;
        } else {
            id = batchIdOf(context);
            lastContext = context;
            lastId = id;
        }
        if (target === id) {
            if (pos + words <= WORDS)
                return pos;
            flush();
        } else if (pos + words + 2 > WORDS) {
            flush();
        }
        u32[pos] = OP.selectTarget;
        u32[pos + 1] = id;
        pos += 2;
        target = id;
        return pos;
    }

    // Hands the stream over with `context` as its target, for the GLBatch calls that act on the
    // current target.
    function syncTo(context) {
        begin(context, 0);
        flush();
    }

    // Writes `text` as UTF-8 with its zero byte at word `at`; returns the words used, or -1 when
    // it would not fit below `limit` words. A zero character ends the text, as the reader stops
    // there too.
    function writeText(text, at, limit) {
        var o = at * 4;
        var end = limit * 4 - 1;
        for (var k = 0; k < text.length; k++) {
            var c = text.charCodeAt(k);
            if (c === 0)
                break;
            if (c >= 0xD800 && c <= 0xDBFF && k + 1 < text.length) {
                var d = text.charCodeAt(k + 1);
                if (d >= 0xDC00 && d <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
                    k++;
                }
            }
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;
            if (c < 0x80) {
                if (o >= end)
                    return -1;
                bytes[o++] = c;
            } else if (c < 0x800) {
                if (o + 1 >= end)
                    return -1;
                bytes[o++] = 0xC0 | (c >> 6);
                bytes[o++] = 0x80 | (c & 63);
            } else if (c < 0x10000) {
                if (o + 2 >= end)
                    return -1;
                bytes[o++] = 0xE0 | (c >> 12);
                bytes[o++] = 0x80 | ((c >> 6) & 63);
                bytes[o++] = 0x80 | (c & 63);
            } else {
                if (o + 3 >= end)
                    return -1;
                bytes[o++] = 0xF0 | (c >> 18);
                bytes[o++] = 0x80 | ((c >> 12) & 63);
                bytes[o++] = 0x80 | ((c >> 6) & 63);
                bytes[o++] = 0x80 | (c & 63);
            }
        }
        var length = o - at * 4;
        // The zero byte and the rest of its word.
        var words = (length >> 2) + 1;
        var stop = (at + words) * 4;
        while (o < stop)
            bytes[o++] = 0;
        return words;
    }

    // A command of `head` words followed by a text. The words before the text are filled by
    // `fill(p)`; false when the text does not fit even into an empty buffer (the caller then
    // calls the context directly).
    function writeWithText(context, head, text, fill) {
        // At most three bytes per UTF-16 unit.
        var most = head + Math.floor(text.length * 3 / 4) + 1;
        if (most + 2 > WORDS) {
            // Measured exactly: a long text of few bytes may still fit.
            var id = batchIdOf(context);
            flush();
            var exact = writeText(text, 2 + head, WORDS);
            if (exact < 0)
                return false;
            u32[0] = OP.selectTarget;
            u32[1] = id;
            target = id;
            fill(2);
            pos = 2 + head + exact;
            return true;
        }
        var p = begin(context, most);
        fill(p);
        pos = p + head + writeText(text, p + head, WORDS);
        return true;
    }

    // ---- Batch objects ----

    var pool = [];
    var poolNext = 0;
    function takeObject() {
        if (poolNext >= pool.length) {
            var made = batch.nativeCreateBatchObj(50);
            pool = [];
            poolNext = 0;
            for (var k = 0; k + 1 < made.length; k += 2) {
                made[k]._oid = made[k + 1];
                pool.push(made[k]);
            }
            if (!pool.length)
                return null;
        }
        return pool[poolNext++];
    }

    function oid(object) {
        return (object && object._oid) || 0;
    }

    function locationId(location) {
        return location && typeof location.id === 'number' ? location.id : -1;
    }

    // The context's own value for a value of this mode: the WebGL object the stream made for a
    // batch object (null before it is made), anything else as it is.
    function direct(value) {
        return value && typeof value === 'object' && typeof value._oid === 'number' ? batch.objectOf(value) : value;
    }
    // A location of this mode as the context's calls take one (GL's location plus one); other
    // objects name no location, as in the direct mode.
    function directLocation(location) {
        if (!location || typeof location !== 'object')
            return location;
        return typeof location.id === 'number' ? location.id + 1 : null;
    }
    // The arguments of a call that goes to the context directly (WebGL 2's own calls), after the
    // pending commands.
    function directArguments(args, locationFirst) {
        var out = new Array(args.length);
        for (var k = 0; k < args.length; k++)
            out[k] = k === 0 && locationFirst ? directLocation(args[k]) : direct(args[k]);
        return out;
    }
    // The script's own object for an answer of the context: the batch object the stream filled
    // with a WebGL object the context answers with, anything else as it is.
    function scriptObject(value) {
        if (!value || typeof value !== 'object' || Array.isArray(value) || ArrayBuffer.isView(value))
            return value;
        return batch.scriptObjectOf(value);
    }
    wg.glbatchScriptObject = scriptObject;
    wg.glbatchDirectArguments = function (args, locationFirst) {
        flush();
        return directArguments(args, locationFirst);
    };

    // Every native function of a prototype that no writer replaces: the pending commands run
    // first, then the call goes to the context as it is.
    function flushFirst(proto, names, written) {
        names.forEach(function (name) {
            if (Object.prototype.hasOwnProperty.call(written, name))
                return;
            var direct = proto[name];
            if (typeof direct !== 'function')
                return;
            proto[name] = function () {
                flush();
                return direct.apply(this, arguments);
            };
        });
    }

    // The native functions of a prototype, or the forwards to them of the page's WebGL
    // prototypes (not the script layers' own, which reach the native ones through the prototype
    // and so through the writers). Accessors are not called.
    var nativeCode = /\{\s*\[native code\]\s*\}\s*$/;
    function functionNames(proto) {
        var names = Object.getOwnPropertyNames(proto);
        for (var name in proto) {
            if (names.indexOf(name) < 0)
                names.push(name);
        }
        return names.filter(function (candidate) {
            var descriptor = Object.getOwnPropertyDescriptor(proto, candidate);
            return candidate !== 'constructor' && descriptor && typeof descriptor.value === 'function'
                && ((wg.isWebGLForward && wg.isWebGLForward(descriptor.value))
                    || nativeCode.test(Function.prototype.toString.call(descriptor.value)));
        });
    }

    // ---- WebGL ----

    var GL = native.WebGLRenderingContext;
    if (GL) {
        var gl = GL.prototype;
        var glNames = functionNames(gl);
        var glWritten = {};
        var directGL = {};
        glNames.forEach(function (name) {
            directGL[name] = gl[name];
        });
        var writeGL = function (name, fn) {
            glWritten[name] = true;
            gl[name] = fn;
        };

        // Commands whose arguments are all enums or integers.
        var integerCommands = {
            activeTexture: 1, blendEquation: 1, blendEquationSeparate: 2, blendFunc: 2, blendFuncSeparate: 4,
            clear: 1, clearStencil: 1, copyTexImage2D: 8, copyTexSubImage2D: 8, cullFace: 1, depthFunc: 1,
            disable: 1, disableVertexAttribArray: 1, enable: 1, enableVertexAttribArray: 1, frontFace: 1,
            generateMipmap: 1, hint: 2, pixelStorei: 2, renderbufferStorage: 4, scissor: 4, stencilFunc: 3,
            stencilFuncSeparate: 4, stencilMask: 1, stencilMaskSeparate: 2, stencilOp: 3, stencilOpSeparate: 4,
            texParameteri: 3, viewport: 4
        };
        Object.keys(integerCommands).forEach(function (name) {
            var op = OP[name];
            var n = integerCommands[name];
            writeGL(name, function (a, b, c, d, e, f, g, h) {
                var p = begin(this, n + 1);
                u32[p] = op;
                // Enums beyond 2^31 and negative integers land on the same 32 bits either way.
                i32[p + 1] = a;
                if (n > 1) i32[p + 2] = b;
                if (n > 2) i32[p + 3] = c;
                if (n > 3) i32[p + 4] = d;
                if (n > 4) {
                    i32[p + 5] = e;
                    i32[p + 6] = f;
                    i32[p + 7] = g;
                    i32[p + 8] = h;
                }
                pos = p + n + 1;
            });
        });

        // Commands whose arguments are all floats.
        var floatCommands = {
            blendColor: 4, clearColor: 4, clearDepth: 1, depthRange: 2, lineWidth: 1, polygonOffset: 2
        };
        Object.keys(floatCommands).forEach(function (name) {
            var op = OP[name];
            var n = floatCommands[name];
            writeGL(name, function (a, b, c, d) {
                var p = begin(this, n + 1);
                u32[p] = op;
                f32[p + 1] = a;
                if (n > 1) f32[p + 2] = b;
                if (n > 2) {
                    f32[p + 3] = c;
                    f32[p + 4] = d;
                }
                pos = p + n + 1;
            });
        });

        writeGL('colorMask', function (r, g, b, a) {
            var p = begin(this, 5);
            u32[p] = OP.colorMask;
            u32[p + 1] = r ? 1 : 0;
            u32[p + 2] = g ? 1 : 0;
            u32[p + 3] = b ? 1 : 0;
            u32[p + 4] = a ? 1 : 0;
            pos = p + 5;
        });
        writeGL('depthMask', function (flag) {
            var p = begin(this, 2);
            u32[p] = OP.depthMask;
            u32[p + 1] = flag ? 1 : 0;
            pos = p + 2;
        });
        writeGL('sampleCoverage', function (value, invert) {
            var p = begin(this, 3);
            u32[p] = OP.sampleCoverage;
            f32[p + 1] = value;
            u32[p + 2] = invert ? 1 : 0;
            pos = p + 3;
        });
        writeGL('texParameterf', function (targetEnum, pname, param) {
            var p = begin(this, 4);
            u32[p] = OP.texParameterf;
            u32[p + 1] = targetEnum;
            u32[p + 2] = pname;
            f32[p + 3] = param;
            pos = p + 4;
        });

        // Commands on one object: (object) or (enum, object).
        ['compileShader', 'linkProgram', 'validateProgram', 'useProgram', 'deleteBuffer', 'deleteFramebuffer',
            'deleteProgram', 'deleteRenderbuffer', 'deleteShader', 'deleteTexture'].forEach(function (name) {
            var op = OP[name];
            // A buffer deleted while bound is unbound: a data call after it must find it so.
            var unbinds = name === 'deleteBuffer';
            writeGL(name, function (object) {
                var p = begin(this, 2);
                u32[p] = op;
                u32[p + 1] = oid(object);
                pos = p + 2;
                if (unbinds)
                    dataNeedsFlush = true;
            });
        });
        ['bindFramebuffer', 'bindRenderbuffer', 'bindTexture'].forEach(function (name) {
            var op = OP[name];
            writeGL(name, function (targetEnum, object) {
                var p = begin(this, 3);
                u32[p] = op;
                u32[p + 1] = targetEnum;
                u32[p + 2] = oid(object);
                pos = p + 3;
            });
        });
        writeGL('bindBuffer', function (targetEnum, object) {
            var p = begin(this, 3);
            u32[p] = OP.bindBuffer;
            u32[p + 1] = targetEnum;
            u32[p + 2] = oid(object);
            pos = p + 3;
            this._bound[targetEnum >>> 0] = object || null;
            this._boundAt[targetEnum >>> 0] = handOvers;
        });
        // The shaders a script attached to each program, for getAttachedShaders to answer with
        // the script's own objects.
        var attachedTo = typeof WeakMap === 'function' ? new WeakMap() : null;
        ['attachShader', 'detachShader'].forEach(function (name) {
            var op = OP[name];
            writeGL(name, function (program, shader) {
                var p = begin(this, 3);
                u32[p] = op;
                u32[p + 1] = oid(program);
                u32[p + 2] = oid(shader);
                pos = p + 3;
                if (attachedTo && oid(program) && oid(shader) && name === 'attachShader') {
                    var list = attachedTo.get(program) || [];
                    if (list.indexOf(shader) < 0)
                        list.push(shader);
                    attachedTo.set(program, list);
                }
            });
        });
        writeGL('framebufferRenderbuffer', function (targetEnum, attachment, renderbufferTarget, renderbuffer) {
            var p = begin(this, 5);
            u32[p] = OP.framebufferRenderbuffer;
            u32[p + 1] = targetEnum;
            u32[p + 2] = attachment;
            u32[p + 3] = renderbufferTarget;
            u32[p + 4] = oid(renderbuffer);
            pos = p + 5;
        });
        writeGL('framebufferTexture2D', function (targetEnum, attachment, textureTarget, texture, level) {
            var p = begin(this, 6);
            u32[p] = OP.framebufferTexture2D;
            u32[p + 1] = targetEnum;
            u32[p + 2] = attachment;
            u32[p + 3] = textureTarget;
            u32[p + 4] = oid(texture);
            i32[p + 5] = level;
            pos = p + 6;
        });

        writeGL('drawArrays', function (mode, first, count) {
            var p = begin(this, 4);
            u32[p] = OP.drawArrays;
            u32[p + 1] = mode;
            i32[p + 2] = first;
            i32[p + 3] = count;
            pos = p + 4;
            dataNeedsFlush = true;
        });
        writeGL('drawElements', function (mode, count, type, offset) {
            var p = begin(this, 5);
            u32[p] = OP.drawElements;
            u32[p + 1] = mode;
            i32[p + 2] = count;
            u32[p + 3] = type;
            i32[p + 4] = offset;
            pos = p + 5;
            dataNeedsFlush = true;
        });
        writeGL('vertexAttribPointer', function (index, size, type, normalized, stride, offset) {
            var p = begin(this, 7);
            u32[p] = OP.vertexAttribPointer;
            u32[p + 1] = index;
            i32[p + 2] = size;
            u32[p + 3] = type;
            u32[p + 4] = normalized ? 1 : 0;
            i32[p + 5] = stride;
            i32[p + 6] = offset;
            pos = p + 7;
        });

        // ---- Uniforms and vertex attributes ----
        [1, 2, 3, 4].forEach(function (n) {
            var opF = OP['uniform' + n + 'f'];
            var opI = OP['uniform' + n + 'i'];
            writeGL('uniform' + n + 'f', function (location, x, y, z, w) {
                var p = begin(this, n + 2);
                u32[p] = opF;
                i32[p + 1] = locationId(location);
                f32[p + 2] = x;
                if (n > 1) f32[p + 3] = y;
                if (n > 2) f32[p + 4] = z;
                if (n > 3) f32[p + 5] = w;
                pos = p + n + 2;
            });
            writeGL('uniform' + n + 'i', function (location, x, y, z, w) {
                var p = begin(this, n + 2);
                u32[p] = opI;
                i32[p + 1] = locationId(location);
                i32[p + 2] = x;
                if (n > 1) i32[p + 3] = y;
                if (n > 2) i32[p + 4] = z;
                if (n > 3) i32[p + 5] = w;
                pos = p + n + 2;
            });
            // One vector goes into the stream; arrays of several vectors (or too short ones, which
            // the context refuses) go to the context directly.
            ['f', 'i'].forEach(function (kind) {
                var name = 'uniform' + n + kind + 'v';
                var op = OP[name];
                var direct = gl[name];
                var view = kind === 'f' ? f32 : i32;
                writeGL(name, function (location, values) {
                    if (!values || values.length !== n) {
                        flush();
                        return direct.call(this, location ? locationId(location) + 1 : null, values);
                    }
                    var p = begin(this, n + 2);
                    u32[p] = op;
                    i32[p + 1] = locationId(location);
                    for (var k = 0; k < n; k++)
                        view[p + 2 + k] = values[k];
                    pos = p + n + 2;
                });
            });
            var attribOp = OP['vertexAttrib' + n + 'f'];
            writeGL('vertexAttrib' + n + 'f', function (index, x, y, z, w) {
                var p = begin(this, n + 2);
                u32[p] = attribOp;
                u32[p + 1] = index;
                f32[p + 2] = x;
                if (n > 1) f32[p + 3] = y;
                if (n > 2) f32[p + 4] = z;
                if (n > 3) f32[p + 5] = w;
                pos = p + n + 2;
            });
            var attribVectorOp = OP['vertexAttrib' + n + 'fv'];
            var attribDirect = gl['vertexAttrib' + n + 'fv'];
            writeGL('vertexAttrib' + n + 'fv', function (index, values) {
                if (!values || !(values.length >= n)) {
                    flush();
                    return attribDirect.call(this, index, values);
                }
                var p = begin(this, n + 2);
                u32[p] = attribVectorOp;
                u32[p + 1] = index;
                for (var k = 0; k < n; k++)
                    f32[p + 2 + k] = values[k];
                pos = p + n + 2;
            });
        });
        [2, 3, 4].forEach(function (n) {
            var name = 'uniformMatrix' + n + 'fv';
            var op = OP[name];
            var direct = gl[name];
            var count = n * n;
            writeGL(name, function (location, transpose, values) {
                if (!values || values.length !== count) {
                    flush();
                    return direct.call(this, location ? locationId(location) + 1 : null, transpose, values);
                }
                var p = begin(this, count + 3);
                u32[p] = op;
                i32[p + 1] = locationId(location);
                u32[p + 2] = transpose ? 1 : 0;
                for (var k = 0; k < count; k++)
                    f32[p + 3 + k] = values[k];
                pos = p + count + 3;
            });
        });

        // ---- Object creation ----
        var creates = {
            createBuffer: true, createFramebuffer: false, createProgram: false, createRenderbuffer: false,
            createTexture: false
        };
        Object.keys(creates).forEach(function (name) {
            var op = OP[name];
            var isBuffer = creates[name];
            writeGL(name, function () {
                var object = takeObject();
                if (!object)
                    return null;
                var p = begin(this, 2);
                u32[p] = op;
                u32[p + 1] = object._oid;
                pos = p + 2;
                if (isBuffer)
                    dataNeedsFlush = true;
                return object;
            });
        });
        writeGL('createShader', function (type) {
            var object = takeObject();
            if (!object)
                return null;
            var p = begin(this, 3);
            u32[p] = OP.createShader;
            u32[p + 1] = object._oid;
            u32[p + 2] = type;
            pos = p + 3;
            return object;
        });

        writeGL('bindAttribLocation', function (program, index, name) {
            var text = String(name);
            if (!writeWithText(this, 3, text, function (p) {
                u32[p] = OP.bindAttribLocation;
                u32[p + 1] = oid(program);
                u32[p + 2] = index;
            })) {
                // No native object can stand behind a batch object here: nothing to bind.
                wg.logError('bindAttribLocation: name too long');
            }
        });

        writeGL('drawToDrawingBuffer', function () {
            var p = begin(this, 1);
            u32[p] = OP.drawToDrawingBuffer;
            pos = p + 1;
        });

        // ---- Buffer data: straight to the context, with the target's buffer bound there ----
        ['bufferData', 'bufferSubData'].forEach(function (name) {
            var direct = gl[name];
            writeGL(name, function (targetEnum) {
                if (dataNeedsFlush) {
                    flush();
                } else if (this._boundAt[targetEnum >>> 0] === handOvers) {
                    // The pending commands keep their order: only the binding the call needs is
                    // made now, on this context.
                    batch.bindBuffer(batchIdOf(this), targetEnum, this._bound[targetEnum >>> 0] || null);
                }
                return direct.apply(this, arguments);
            });
        });

        // ---- Textures from images and canvases ----
        var texImage2D = gl.texImage2D;
        var texSubImage2D = gl.texSubImage2D;
        function isCanvas(source) {
            return source && typeof source === 'object' && typeof source.getContext === 'function';
        }
        function imageId(image) {
            var nativeImage = (image && image._native) || image;
            return (nativeImage && nativeImage.imageId) >>> 0;
        }
        writeGL('texImage2D', function (targetEnum, level, internalformat, format, type, source) {
            if (arguments.length === 6 && !isCanvas(source)) {
                var p = begin(this, 7);
                u32[p] = OP.texImage2DImage;
                u32[p + 1] = targetEnum;
                i32[p + 2] = level;
                i32[p + 3] = internalformat;
                u32[p + 4] = format;
                u32[p + 5] = type;
                u32[p + 6] = imageId(source);
                pos = p + 7;
                return;
            }
            flush();
            return texImage2D.apply(this, arguments);
        });
        writeGL('texSubImage2D', function (targetEnum, level, x, y, format, type, source) {
            if (arguments.length === 7 && !isCanvas(source)) {
                var p = begin(this, 8);
                u32[p] = OP.texSubImage2DImage;
                u32[p + 1] = targetEnum;
                i32[p + 2] = level;
                i32[p + 3] = x;
                i32[p + 4] = y;
                u32[p + 5] = format;
                u32[p + 6] = type;
                u32[p + 7] = imageId(source);
                pos = p + 8;
                return;
            }
            // A canvas upload too waits for the pending commands: they bind its texture.
            flush();
            return texSubImage2D.apply(this, arguments);
        });

        // WebGL 2's uploads from elements go straight to the context: the pending commands
        // (the texture's binding, the unpack parameters) reach GL first.
        var GL2 = native.WebGL2RenderingContext;
        var fromSource = GL2 && GL2.prototype._texFromSource;
        if (typeof fromSource === 'function') {
            GL2.prototype._texFromSource = function () {
                flush();
                return fromSource.apply(this, arguments);
            };
        }

        // ---- Calls on batch objects, answered by the GLBatch after the pending commands ----
        ['getActiveAttrib', 'getActiveUniform', 'getAttribLocation', 'getProgramInfoLog',
            'getShaderInfoLog', 'shaderSource', 'isBuffer',
            'isFramebuffer', 'isProgram', 'isRenderbuffer', 'isShader', 'isTexture'].forEach(function (name) {
            var query = batch[name];
            writeGL(name, function (object, a) {
                syncTo(this);
                return query.call(batch, object, a);
            });
        });
        writeGL('getUniformLocation', function (program, name) {
            syncTo(this);
            var location = batch.getUniformLocation(program, String(name));
            return location === -1 ? null : { id: location };
        });
        // ---- Calls answered by the context itself after the pending commands, with the objects
        // the stream made: the same values, of the same types, as in the direct mode ----
        ['getProgramParameter', 'getShaderParameter', 'getShaderSource'].forEach(function (name) {
            var fn = directGL[name];
            writeGL(name, function () {
                flush();
                return fn.apply(this, directArguments(arguments, false));
            });
        });
        ['getParameter', 'getVertexAttrib', 'getFramebufferAttachmentParameter'].forEach(function (name) {
            var fn = directGL[name];
            writeGL(name, function () {
                flush();
                return scriptObject(fn.apply(this, directArguments(arguments, false)));
            });
        });
        writeGL('getUniform', function () {
            flush();
            var args = directArguments(arguments, false);
            if (args.length > 1)
                args[1] = directLocation(args[1]);
            return directGL.getUniform.apply(this, args);
        });
        writeGL('getAttachedShaders', function (program) {
            flush();
            var shaders = directGL.getAttachedShaders.apply(this, directArguments(arguments, false));
            var mine = (attachedTo && program && attachedTo.get(program)) || [];
            return shaders && Array.prototype.map.call(shaders, function (shader) {
                for (var k = 0; k < mine.length; k++) {
                    if (batch.objectOf(mine[k]) === shader)
                        return mine[k];
                }
                return shader;
            });
        });

        flushFirst(gl, glNames, glWritten);
    }

    // ---- 2D canvas ----

    var C2D = native.CanvasRenderingContext2D;
    if (C2D) {
        var c2d = C2D.prototype;
        var c2dNames = functionNames(c2d);
        var c2dWritten = {};
        var write2d = function (name, fn) {
            c2dWritten[name] = true;
            c2d[name] = fn;
        };

        var floatCommands2d = {
            rotate: 1, scale: 2, translate: 2, transform: 6, _nativeSetTransform: 6, moveTo: 2, lineTo: 2,
            bezierCurveTo: 6, quadraticCurveTo: 4, nativeSetGlobalAlpha: 1, nativeSetLineWidth: 1, fillRect: 4,
            rect: 4
        };
        Object.keys(floatCommands2d).forEach(function (name) {
            // The script layer's _nativeX reaches the native x.
            var op = OP[name.replace(/^_native(\w)/, function (all, first) {
                return first.toLowerCase();
            })];
            var n = floatCommands2d[name];
            write2d(name, function (a, b, c, d, e, f) {
                // Too few arguments throw, as the context's own functions do.
                if (arguments.length < n)
                    throw new TypeError(name + ': ' + n + ' arguments required, but only ' + arguments.length + ' present');
                var p = begin(this, n + 1);
                u32[p] = op;
                f32[p + 1] = a;
                if (n > 1) f32[p + 2] = b;
                if (n > 2) {
                    f32[p + 3] = c;
                    f32[p + 4] = d;
                }
                if (n > 4) {
                    f32[p + 5] = e;
                    f32[p + 6] = f;
                }
                pos = p + n + 1;
            });
        });
        var plainCommands2d = {
            _nativeSave: OP.save, _nativeRestore: OP.restore, beginPath: OP.beginPath, closePath: OP.closePath,
            _nativeFill: OP.fill, _nativeStroke: OP.stroke, _nativeClip: OP.clip
        };
        Object.keys(plainCommands2d).forEach(function (name) {
            var op = plainCommands2d[name];
            write2d(name, function () {
                var p = begin(this, 1);
                u32[p] = op;
                pos = p + 1;
            });
        });
        write2d('clearRect', function (x, y, width, height) {
            if (!(isFinite(x) && isFinite(y) && isFinite(width) && isFinite(height)))
                return;
            var p = begin(this, 5);
            u32[p] = OP.clearRect;
            i32[p + 1] = x;
            i32[p + 2] = y;
            i32[p + 3] = width;
            i32[p + 4] = height;
            pos = p + 5;
        });
        write2d('nativeArc', function (x, y, radius, start, end, anticlockwise) {
            var p = begin(this, 7);
            u32[p] = OP.nativeArc;
            f32[p + 1] = x;
            f32[p + 2] = y;
            f32[p + 3] = radius;
            f32[p + 4] = start;
            f32[p + 5] = end;
            u32[p + 6] = anticlockwise ? 1 : 0;
            pos = p + 7;
        });
        ['nativeSetFillStyle', 'nativeSetStrokeStyle'].forEach(function (name) {
            var op = OP[name];
            var direct = c2d[name];
            write2d(name, function (colour) {
                if (arguments.length !== 1) {
                    // A gradient: its data goes to the context directly.
                    flush();
                    return direct.apply(this, arguments);
                }
                var p = begin(this, 2);
                u32[p] = op;
                u32[p + 1] = colour;
                pos = p + 2;
            });
        });
        write2d('nativeSetLineCap', function (cap) {
            var p = begin(this, 2);
            u32[p] = OP.nativeSetLineCap;
            i32[p + 1] = cap;
            pos = p + 2;
        });
        write2d('nativeSetFontInfo', function (size, bold, italic) {
            var p = begin(this, 4);
            u32[p] = OP.nativeSetFontInfo;
            f32[p + 1] = size;
            u32[p + 2] = bold ? 1 : 0;
            u32[p + 3] = italic ? 1 : 0;
            pos = p + 4;
        });
        write2d('nativeDrawImage', function (image, a, b, c, d, e, f, g, h) {
            var n = arguments.length;
            if (n !== 3 && n !== 5 && n !== 9)
                return;
            var p = begin(this, n + 2);
            u32[p] = OP.nativeDrawImage;
            u32[p + 1] = n;
            u32[p + 2] = (image && image.imageId) >>> 0;
            f32[p + 3] = a;
            f32[p + 4] = b;
            if (n > 3) {
                f32[p + 5] = c;
                f32[p + 6] = d;
            }
            if (n > 5) {
                f32[p + 7] = e;
                f32[p + 8] = f;
                f32[p + 9] = g;
                f32[p + 10] = h;
            }
            pos = p + n + 2;
        });
        ['nativeSetFontPath', 'nativeSetTextBaseline', 'nativeSetTextAlign'].forEach(function (name) {
            var op = OP[name];
            var direct = c2d[name];
            write2d(name, function (text) {
                text = String(text);
                if (!writeWithText(this, 1, text, function (p) {
                    u32[p] = op;
                })) {
                    flush();
                    direct.call(this, text);
                }
            });
        });
        ['fillText', 'strokeText'].forEach(function (name) {
            var op = OP[name];
            var direct = c2d[name];
            write2d(name, function (text, x, y, maxWidth) {
                if (arguments.length < 3)
                    throw new TypeError(name + ': 3 arguments required, but only ' + arguments.length + ' present');
                // The canvas's inherited direction as it is now (canvas2d.js).
                if (wg.syncTextDirection)
                    wg.syncTextDirection(this);
                if (maxWidth !== undefined) {
                    // The stream has no room for a maximum width: the call goes directly.
                    flush();
                    direct.call(this, text, x, y, maxWidth);
                    return;
                }
                text = String(text);
                if (!writeWithText(this, 3, text, function (p) {
                    u32[p] = op;
                    f32[p + 1] = x;
                    f32[p + 2] = y;
                })) {
                    flush();
                    direct.call(this, text, x, y);
                }
            });
        });

        flushFirst(c2d, c2dNames, c2dWritten);
    }

    // A canvas read back through its element sees every pending command.
    var canvasClass = native.HTMLCanvasElement;
    if (canvasClass && canvasClass.prototype && typeof canvasClass.prototype.toDataURL === 'function') {
        var toDataURL = canvasClass.prototype.toDataURL;
        canvasClass.prototype.toDataURL = function () {
            flush();
            return toDataURL.apply(this, arguments);
        };
    }

    // ---- Context set-up: every new context joins the stream under its id ----
    wg.contextSetup = wg.contextSetup || {};
    [0, 1, 2].forEach(function (type) {
        var previousSetup = wg.contextSetup[type];
        wg.contextSetup[type] = function (context, canvas, bits) {
            // A WebGL context joins under the native object behind it.
            var id = batch.getContextBatchId(wg.webglContextHandle ? wg.webglContextHandle(context) : context);
            if (!(id > 0))
                wg.logError('GLBatch: the context could not join the stream');
            if (wg.webglSetBatchId && wg.webglContextHandle && wg.webglContextHandle(context) !== context)
                wg.webglSetBatchId(context, id);
            else
                Object.defineProperty(context, '_bid', { value: id });
            Object.defineProperty(context, '_bound', { value: {} });
            Object.defineProperty(context, '_boundAt', { value: {} });
            if (previousSetup)
                previousSetup(context, canvas, bits);
        };
    });
})(typeof window !== 'undefined' ? window : this, vesko_native);
