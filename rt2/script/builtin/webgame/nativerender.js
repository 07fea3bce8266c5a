// The native renderer's script side: part of the built-in WebGame script.
//
// Games whose engine drives the native display list (nativeRender set) mirror each
// display object by a native node and write every change as commands into one shared buffer of
// 32-bit words, handed to nrUpdate once per frame (and whenever it would overflow). This part
// holds that writer and a thin adapter over the native classes.
//
// vesko_native.NrCommandWriter: one method per command, named as in the generated command table
// (wg.nrCommands); ids are native ids (nativeId of NrNode, NativeBitmapData, NativeFilter,
// NativeRenderBuffer). The buffer: word 0 the commands since the last hand-over, word 1 the words
// used (header included), then the commands. Doubles start on an even word (one zero word
// first when needed); texts are UTF-8 with a zero byte, padded to whole words.
//
// vesko_native.NativeDisplayObject(type): one native node with chainable setters that write
// through the shared writer. type is one of NativeDisplayObject.TYPES. Besides the per-command
// setters (setX, setAlpha, setMatrix, ...) it offers:
//   addChild(child), addChildAt(child, index), removeChild(child), swapChildren(i, j)
//   setMask(object or null), setFilters([filter descriptors]), setTexture(texture),
//   setBitmapDataToMesh(texture), setBitmapDataToParticle(texture), setDataToBitmapNode(texture,
//   quads), setDataToMesh(vertices, indices, uvs), localToGlobal(x, y), globalToLocal(x, y)
//   ({x, y}; the buffer is handed over first), dispose() (deletes the node now).
// A texture is {bitmapData, bitmapX, bitmapY, bitmapWidth, bitmapHeight, offsetX, offsetY,
// textureWidth, textureHeight, sourceWidth, sourceHeight, rotated, scale9Grid ({x, y, width,
// height} or null)}; a bitmap data is {source} where the source is an Image (its imageId), a
// NativeRenderSurface, {compressed: {bytes, width, height, level, format}}, another bitmap data,
// or an ArrayBuffer (nothing is sent). Bitmap data of one Image share one native record, so
// their sprites share a texture and merge into one draw. Filter descriptors: {type: "blur",
// blurX, blurY}, {type: "colorTransform" | "glow" | "custom", vertexSource, fragmentSource,
// uniforms: {name: number | boolean | array | {x, y, z, w}}}, each with an optional `padding`
// (pixels drawn beyond the node's edge: a number or [top, bottom, left, right]; a blur's and a
// glow's reach are added by themselves); a custom filter's setUniform(name, value) updates one
// uniform. A node keeps what it was given (texture, filters, mask) alive while it uses it.
//
// vesko_native.NativeRenderSurface(width, height): a render buffer; draw(object, x, y) renders a
// display object into it; it can be a bitmap data's source.
//
// vesko_native.nrCreateArmatureDisplay(): armature display objects have no native node: logs and
// returns null.
(function (global, native) {
    "use strict";

    // The engine publishes the switch as the global nativeRender.
    if (!native || !native.NrNode || !(global.nativeRender || native.nativeRender))
        return;
    var wg = native._webgame;
    var CMD = wg.nrCommands;

    var BUFFER_WORDS = 800000;

    // ---- The writer ----

    function NrCommandWriter(words) {
        words = words || BUFFER_WORDS;
        this.buffer = new ArrayBuffer(words * 4);
        this.i32 = new Int32Array(this.buffer);
        this.f32 = new Float32Array(this.buffer);
        this.u8 = new Uint8Array(this.buffer);
        this.f64 = new Float64Array(this.buffer);
        this.capacity = words;
        this.used = 2;
        this.count = 0;
        this.i32[1] = 2;
    }
    var W = NrCommandWriter.prototype;

    // Hands the buffer over when it holds commands.
    W.flush = function () {
        if (this.count === 0)
            return;
        this.i32[0] = this.count;
        this.i32[1] = this.used;
        native.nrUpdate(this.i32);
        this.used = 2;
        this.count = 0;
    };

    // Starts a command of `words` words (the id included).
    W.begin = function (id, target, words) {
        if (words > this.capacity - 2)
            throw new RangeError("nr command " + id + " needs " + words + " words, more than the buffer holds");
        if (this.capacity < this.used + words)
            this.flush();
        this.count++;
        this.i32[this.used++] = id;
        this.i32[this.used++] = target | 0;
    };
    W.int = function (v) { this.i32[this.used++] = v | 0; };
    W.float = function (v) { this.f32[this.used++] = +v; };
    W.flag = function (v) { this.i32[this.used++] = v ? 1 : 0; };
    W.align = function () {
        if (this.used & 1)
            this.i32[this.used++] = 0;
    };
    W.doubles = function (values) {
        this.align();
        for (var k = 0; k < values.length; k++) {
            this.f64[this.used >> 1] = +values[k];
            this.used += 2;
        }
    };
    W.text = function (bytes) {
        this.u8.set(bytes, this.used * 4);
        var words = (bytes.length >> 2) + 1;
        for (var p = this.used * 4 + bytes.length; p < (this.used + words) * 4; p++)
            this.u8[p] = 0;
        this.used += words;
    };

    // UTF-8 bytes of a text without its zero characters (the reader stops at the first zero).
    function utf8(text) {
        text = String(text);
        var out = [];
        for (var k = 0; k < text.length; k++) {
            var c = text.charCodeAt(k);
            if (c >= 0xD800 && c <= 0xDBFF && k + 1 < text.length) {
                var d = text.charCodeAt(k + 1);
                if (d >= 0xDC00 && d <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
                    k++;
                }
            }
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;
            if (c === 0)
                continue;
            if (c < 0x80) {
                out.push(c);
            } else if (c < 0x800) {
                out.push(0xC0 | (c >> 6), 0x80 | (c & 63));
            } else if (c < 0x10000) {
                out.push(0xE0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
            } else {
                out.push(0xF0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
            }
        }
        return out;
    }
    function textWords(bytes) { return (bytes.length >> 2) + 1; }
    NrCommandWriter.utf8 = utf8;

    // Commands of an id and fixed arguments: the argument kinds, in order.
    var FIXED = {
        removeChild: "i", addChildAt: "ii", swapChild: "ii", setChildrenSortMode: "i",
        setX: "f", setY: "f", setRotation: "f", setScaleX: "f", setScaleY: "f", setSkewX: "f", setSkewY: "f",
        setAlpha: "f", setWidth: "f", setHeight: "f", setAnchorOffsetX: "f", setAnchorOffsetY: "f",
        setVisible: "b", setScale9Grid: "ffff", setMatrix: "ffffff", setBlendMode: "i", setMaskRect: "ffff",
        setScrollRect: "ffff", setMask: "i", setCacheAsBitmap: "b", setFilterPadding: "ffff", setIsTyping: "b",
        deleteNode: "", deleteFilter: "", disposeGraphicData: "", disposeTextData: "", setBitmapFillMode: "i",
        setBeginFill: "if", setEndFill: "", setLineStyle: "iif", setDrawRect: "ffff", setDrawRoundRect: "ffffff",
        setDrawCircle: "fff", setDrawEllipse: "ffff", setMoveTo: "ff", setLineTo: "ff", setCurveTo: "ffff",
        setCubicCurveTo: "ffffff", setDrawArc: "fffffb", setGraphicsClear: "",
        setValuesToNativeBitmapData: "ffffffffffb", setTexture: "i", setBitmapDataToMesh: "i",
        setBitmapDataToParticle: "i", disposeNativeBitmapData: "", setZIndex: "f", sortChildren: "",
        setSortableChildren: "b", setTint: "i", setSmoothing: "b", setStopToParticle: "b"
    };
    Object.keys(FIXED).forEach(function (name) {
        var id = CMD[name];
        var kinds = FIXED[name];
        if (wg.nrWords[id] !== kinds.length + 2)
            throw new Error("nr writer: " + name + " disagrees with the command table");
        if (kinds === "f") {
            // One float (positions, scales, alpha): what a game writes for every moving object,
            // every frame, so it takes no generic path.
            W[name] = function (target, v) {
                if (this.capacity < this.used + 3)
                    this.flush();
                var at = this.used;
                this.count++;
                this.i32[at] = id;
                this.i32[at + 1] = target | 0;
                this.f32[at + 2] = +v;
                this.used = at + 3;
            };
            return;
        }
        W[name] = function (target) {
            this.begin(id, target, kinds.length + 2);
            for (var k = 0; k < kinds.length; k++) {
                var v = arguments[k + 1];
                if (kinds[k] === "i")
                    this.int(v);
                else if (kinds[k] === "f")
                    this.float(v);
                else
                    this.flag(v);
            }
        };
    });

    function countedInts(name) {
        var id = CMD[name];
        return function (target, values) {
            var n = values.length;
            this.begin(id, target, n + 3);
            this.int(n);
            for (var k = 0; k < n; k++)
                this.int(values[k]);
        };
    }
    function countedFloats(name) {
        var id = CMD[name];
        return function (target, values) {
            var n = values.length;
            this.begin(id, target, n + 3);
            this.int(n);
            for (var k = 0; k < n; k++)
                this.float(values[k]);
        };
    }
    W.setFilters = countedInts("setFilters");
    W.setMeshVertices = countedFloats("setMeshVertices");
    W.setMeshUvs = countedFloats("setMeshUvs");
    W.setMeshIndices = countedFloats("setMeshIndices");
    W.setParticleConfig = countedFloats("setParticleConfig");
    W.setStartToParticle = countedFloats("setStartToParticle");

    // Text properties (command 151): property numbers and value kinds.
    var TEXT = {
        fontSize: [0, "f"], lineSpacing: [1, "i"], textColor: [2, "i"], textFieldWidth: [3, "f"],
        textFieldHeight: [4, "f"], fontFamily: [7, "t"], textAlign: [8, "i"], verticalAlign: [9, "i"],
        text: [10, "t"], bold: [11, "b"], italic: [12, "b"], wordWrap: [13, "b"], maxChars: [15, "i"],
        type: [16, "i"], strokeColor: [17, "i"], stroke: [18, "f"], scrollV: [19, "i"], multiline: [21, "b"],
        border: [22, "b"], borderColor: [23, "i"], background: [24, "b"], backgroundColor: [25, "i"],
        inputType: [26, "i"]
    };
    NrCommandWriter.TEXT_PROPERTIES = TEXT;
    W.setTextProperty = function (target, name, value) {
        var entry = TEXT[name];
        if (!entry)
            throw new TypeError("unknown text property " + name);
        if (entry[1] === "t") {
            if (name === "fontFamily" && !value)
                return;
            var bytes = utf8(value);
            this.begin(CMD.setTextProperty, target, textWords(bytes) + 4);
            this.int(textWords(bytes));
            this.int(entry[0]);
            this.text(bytes);
            return;
        }
        if ((name === "textFieldWidth" || name === "textFieldHeight") && isNaN(value))
            value = -1;
        this.begin(CMD.setTextProperty, target, 5);
        this.int(1);
        this.int(entry[0]);
        if (entry[1] === "f")
            this.float(value);
        else if (entry[1] === "b")
            this.flag(value);
        else
            this.int(value);
    };
    // Rich text (property 27): runs of {text} or {text, textColor, strokeColor, size, stroke, bold,
    // italic, underline, fontFamily}; a missing style value is sent as -1 (none).
    W.setTextFlow = function (target, runs) {
        var parts = [];
        var words = 1;
        runs.forEach(function (run) {
            var text = utf8(run.text === undefined ? "" : run.text);
            var styled = run.textColor !== undefined || run.strokeColor !== undefined || run.size !== undefined ||
                run.stroke !== undefined || run.bold !== undefined || run.italic !== undefined ||
                run.underline !== undefined || run.fontFamily !== undefined;
            var family = styled ? utf8(run.fontFamily || "") : null;
            parts.push({ run: run, styled: styled, text: text, family: family });
            words += 1 + textWords(text) + (styled ? 7 + textWords(family) : 0);
        });
        this.begin(CMD.setTextProperty, target, words + 4);
        this.int(words);
        this.int(27);
        this.int(parts.length);
        function orNone(v) { return v === undefined || v === null ? -1 : v; }
        for (var k = 0; k < parts.length; k++) {
            var p = parts[k];
            this.int(p.styled ? 1 : 0);
            if (p.styled) {
                this.int(orNone(p.run.textColor));
                this.int(orNone(p.run.strokeColor));
                this.float(orNone(p.run.size));
                this.float(orNone(p.run.stroke));
                this.int(p.run.bold === undefined ? -1 : (p.run.bold ? 1 : 0));
                this.int(p.run.italic === undefined ? -1 : (p.run.italic ? 1 : 0));
                this.flag(p.run.underline);
                this.text(p.family);
            }
            this.text(p.text);
        }
    };

    // stops: [[ratio, colour], ...]; matrix: [a, b, c, d, tx, ty].
    W.setBeginGradientFill = function (target, type, matrix, stops) {
        this.begin(CMD.setBeginGradientFill, target, 2 * stops.length + 10);
        this.int(type);
        this.int(stops.length);
        for (var k = 0; k < 6; k++)
            this.float(matrix[k]);
        for (k = 0; k < stops.length; k++) {
            this.float(stops[k][0]);
            this.int(stops[k][1]);
        }
    };

    // kind -1 clears the source (no source id is sent).
    W.setSourceToNativeBitmapData = function (dataId, kind, sourceId) {
        this.begin(CMD.setSourceToNativeBitmapData, dataId, kind === -1 ? 3 : 4);
        this.int(kind);
        if (kind !== -1)
            this.int(sourceId);
    };

    // quads: a flat list of ten floats per quad.
    W.setDataToBitmapNode = function (target, dataId, quads) {
        var q = Math.floor(quads.length / 10);
        this.begin(CMD.setDataToBitmapNode, target, 4 + 10 * q);
        this.int(dataId);
        this.int(q);
        for (var k = 0; k < q * 10; k++)
            this.float(quads[k]);
    };

    // The doubles' alignment word depends on where the command starts, so the buffer is handed
    // over first when the command might not fit, and the length is taken at the final position.
    function beginDoubles(w, id, target, fixedWords, count) {
        if (w.capacity < w.used + fixedWords + 1 + 2 * count)
            w.flush();
        w.begin(id, target, fixedWords + ((w.used + fixedWords) & 1) + 2 * count);
    }
    W.setFilterUniform = function (filterId, index, values) {
        beginDoubles(this, CMD.setFilterUniform, filterId, 4, values.length);
        this.int(index);
        this.int(values.length);
        this.doubles(values);
    };
    W.setFilterUniforms = function (filterId, values) {
        beginDoubles(this, CMD.setFilterUniforms, filterId, 3, values.length);
        this.int(values.length);
        this.doubles(values);
    };
    // names: the uniform names, each followed by one space.
    W.setFilterSources = function (filterId, kind, vertexSource, fragmentSource, names) {
        var v = utf8(vertexSource || ""), f = utf8(fragmentSource || ""), n = utf8(names || "");
        this.begin(CMD.setFilterSources, filterId, 3 + textWords(v) + textWords(f) + textWords(n));
        this.int(kind);
        this.text(v);
        this.text(f);
        this.text(n);
    };

    native.NrCommandWriter = NrCommandWriter;

    var writer = null;
    function sharedWriter() {
        if (!writer) {
            native.nrInit();
            native.nativeRenderActive = true;
            writer = new NrCommandWriter();
        }
        return writer;
    }
    wg.nrWriter = sharedWriter;
    // Each frame's changes go over before the frame is drawn.
    var afterFrames = wg.afterAnimationFrames;
    wg.afterAnimationFrames = function () {
        if (afterFrames)
            afterFrames();
        if (writer)
            writer.flush();
    };

    // ---- Bitmap data and textures ----

    // The source of a bitmap data that names an image: the page's Image element or the native
    // image itself. Bitmap data of one image share one native record (one texture, merged draws).
    function imageSource(source) {
        if (source && typeof source.imageId === "number")
            return source;
        if (source && source._native && typeof source._native.imageId === "number")
            return source._native;
        return null;
    }

    function nativeBitmapData(bitmapData) {
        if (bitmapData._native)
            return bitmapData._native;
        var source = bitmapData.source;
        var image = imageSource(source);
        if (image && source._nrBitmapData) {
            bitmapData._native = source._nrBitmapData;
            return bitmapData._native;
        }
        var data = new native.NativeBitmapData();
        bitmapData._native = data;
        if (source instanceof NativeRenderSurface) {
            sharedWriter().setSourceToNativeBitmapData(data.nativeId, 1, source.nativeId);
            // The surface stays while something shows it.
            data._source = source;
        } else if (source && source.compressed) {
            var c = source.compressed;
            data.addCompressTextureData(c.bytes, c.width, c.height, c.level, c.format);
        } else if (source && source.source !== undefined && typeof source === "object" && !image) {
            var linked = nativeBitmapData(source);
            sharedWriter().setSourceToNativeBitmapData(data.nativeId, 3, linked.nativeId);
            data._linked = linked;
        } else if (source instanceof ArrayBuffer) {
            // Raw pixels are uploaded by other means.
        } else if (image) {
            sharedWriter().setSourceToNativeBitmapData(data.nativeId, 0, image.imageId);
            source._nrBitmapData = data;
        } else {
            wg.logInfo("-----bitmapData source error-----");
        }
        return data;
    }

    // Sends the texture's frame and returns the id of its native bitmap data (0 without one).
    function sendTexture(target, texture) {
        var bitmapData = texture && texture.bitmapData;
        if (!bitmapData || !bitmapData.source)
            return 0;
        var w = sharedWriter();
        w.setValuesToNativeBitmapData(target, texture.bitmapX, texture.bitmapY, texture.bitmapWidth,
            texture.bitmapHeight, texture.offsetX || 0, texture.offsetY || 0, texture.textureWidth,
            texture.textureHeight, texture.sourceWidth, texture.sourceHeight, texture.rotated);
        return nativeBitmapData(bitmapData).nativeId;
    }

    // ---- Filters ----

    var FILTER_KINDS = { colorTransform: 1, blur: 2, glow: 3, custom: 4 };

    // Values laid out per uniform in name order: [1, v] for a number or boolean, [n, ...] for an
    // array, [k, x, y, z, w] (the numeric members among them) for an object.
    function uniformValues(uniforms, names) {
        var values = [];
        names.forEach(function (name) {
            var v = uniforms[name];
            if (typeof v === "number" || typeof v === "boolean") {
                values.push(1, +v);
            } else if (Array.isArray(v)) {
                values.push(v.length);
                v.forEach(function (e) { values.push(+e); });
            } else if (v && typeof v === "object") {
                var members = ["x", "y", "z", "w"].filter(function (m) { return typeof v[m] === "number"; });
                values.push(members.length);
                members.forEach(function (m) { values.push(v[m]); });
            } else {
                values.push(0);
            }
        });
        return values;
    }

    function NativeFilterObject(kind, vertexSource, fragmentSource, uniforms) {
        this.native = new native.NativeFilter();
        this.nativeId = this.native.nativeId;
        this.names = Object.keys(uniforms || {});
        this.uniforms = uniforms || {};
        var names = this.names.map(function (n) { return n + " "; }).join("");
        var w = sharedWriter();
        w.setFilterSources(this.nativeId, kind, vertexSource, fragmentSource, names);
        w.setFilterUniforms(this.nativeId, uniformValues(this.uniforms, this.names));
    }
    NativeFilterObject.prototype.setUniform = function (name, value) {
        var index = this.names.indexOf(name);
        if (index < 0)
            return;
        this.uniforms[name] = value;
        var values = Array.isArray(value) ? value.map(Number) : [+value];
        sharedWriter().setFilterUniform(this.nativeId, index, values);
    };
    NativeFilterObject.prototype.setPadding = function (top, bottom, left, right) {
        sharedWriter().setFilterPadding(this.nativeId, top, bottom, left, right);
    };

    // The padding a filter draws beyond the node's edge, [top, bottom, left, right]: the
    // descriptor's own `padding` (a number or the four sides), else what the blur or glow reaches.
    function filterPadding(descriptor) {
        var p = descriptor.padding;
        if (typeof p === "number")
            return [p, p, p, p];
        if (Array.isArray(p) && p.length === 4)
            return p.map(function (v) { return +v || 0; });
        if (descriptor.type === "glow") {
            var u = descriptor.uniforms || {};
            var reach = Math.ceil(Math.max(+u.blurX || 0, +u.blurY || 0) + Math.abs(+u.dist || 0));
            return [reach, reach, reach, reach];
        }
        return null;
    }

    // What a descriptor's native filters are made from, but for a custom filter's uniforms
    // (its setUniform changes them in place): games change a descriptor and pass it again.
    function descriptorKey(descriptor) {
        return JSON.stringify([descriptor.type, descriptor.blurX, descriptor.blurY, descriptor.padding,
            descriptor.vertexSource, descriptor.fragmentSource,
            descriptor.type === "custom" ? null : descriptor.uniforms]);
    }

    // The native filters of a descriptor: a blur is one pass per non-zero direction, each
    // padded by its reach. They are made again when the descriptor changed since.
    function nativeFilters(descriptor) {
        var key = descriptorKey(descriptor);
        if (descriptor._natives && descriptor._nativesKey === key)
            return descriptor._natives;
        var natives = [];
        var padding = filterPadding(descriptor);
        if (descriptor.type === "blur") {
            var x = Math.abs(+descriptor.blurX || 0), y = Math.abs(+descriptor.blurY || 0);
            if (x) {
                var horizontal = new NativeFilterObject(2, "", "", { blur: [x, 0] });
                horizontal.setPadding(0, 0, Math.ceil(x), Math.ceil(x));
                natives.push(horizontal);
            }
            if (y) {
                var vertical = new NativeFilterObject(2, "", "", { blur: [0, y] });
                vertical.setPadding(Math.ceil(y), Math.ceil(y), 0, 0);
                natives.push(vertical);
            }
            padding = null;
        } else if (FILTER_KINDS[descriptor.type]) {
            natives.push(new NativeFilterObject(FILTER_KINDS[descriptor.type], descriptor.vertexSource,
                descriptor.fragmentSource, descriptor.uniforms));
        } else {
            wg.logInfo("nr: unknown filter type " + descriptor.type);
        }
        if (padding)
            natives.forEach(function (n) { n.setPadding(padding[0], padding[1], padding[2], padding[3]); });
        Object.defineProperty(descriptor, "_natives", { configurable: true, writable: true, value: natives });
        Object.defineProperty(descriptor, "_nativesKey", { configurable: true, writable: true, value: key });
        if (descriptor.type === "custom" && natives.length)
            descriptor.setUniform = function (name, value) { natives[0].setUniform(name, value); };
        return natives;
    }

    // ---- Display objects ----

    function NativeDisplayObject(type) {
        // The renderer starts before the first node, so that a stage becomes the root.
        sharedWriter();
        this._node = new native.NrNode(type);
        this.nativeId = this._node.nativeId;
        this.parent = null;
        this.children = [];
        if (type === 10) {
            // The emitter tells its NrNode when a finite emission is over; the game listens here.
            var self = this;
            this._node.oncomplete = function () {
                if (typeof self.oncomplete === "function")
                    self.oncomplete();
            };
        }
    }
    NativeDisplayObject.TYPES = {
        container: 0, bitmap: 1, text: 7, graphics: 8, graphicsContainer: 9, particle: 10,
        quadBatch: 11, mesh: 12, stage: 13, boundsCacheContainer: 14
    };
    var D = NativeDisplayObject.prototype;

    ["setChildrenSortMode", "setX", "setY", "setRotation", "setScaleX", "setScaleY", "setSkewX", "setSkewY",
        "setAlpha", "setWidth", "setHeight", "setAnchorOffsetX", "setAnchorOffsetY", "setVisible",
        "setScale9Grid", "setMatrix", "setBlendMode", "setMaskRect", "setScrollRect", "setCacheAsBitmap",
        "setIsTyping", "disposeGraphicData", "disposeTextData", "setBitmapFillMode", "setBeginFill",
        "setBeginGradientFill", "setEndFill", "setLineStyle", "setDrawRect", "setDrawRoundRect", "setDrawCircle",
        "setDrawEllipse", "setMoveTo", "setLineTo", "setCurveTo", "setCubicCurveTo", "setDrawArc",
        "setGraphicsClear", "setZIndex", "sortChildren", "setSortableChildren", "setTint", "setSmoothing",
        "setParticleConfig", "setStartToParticle", "setStopToParticle", "setTextProperty", "setTextFlow"
    ].forEach(function (name) {
        D[name] = function () {
            var w = sharedWriter();
            var args = [this.nativeId];
            for (var k = 0; k < arguments.length; k++)
                args.push(arguments[k]);
            w[name].apply(w, args);
            return this;
        };
    });

    D.addChild = function (child) { return this.addChildAt(child, this.children.length); };
    D.addChildAt = function (child, index) {
        if (child.parent)
            child.parent._forget(child);
        index = Math.max(0, Math.min(index | 0, this.children.length));
        this.children.splice(index, 0, child);
        child.parent = this;
        sharedWriter().addChildAt(this.nativeId, child.nativeId, index);
        return child;
    };
    D._forget = function (child) {
        var at = this.children.indexOf(child);
        if (at >= 0)
            this.children.splice(at, 1);
        child.parent = null;
    };
    D.removeChild = function (child) {
        this._forget(child);
        sharedWriter().removeChild(this.nativeId, child.nativeId);
        return child;
    };
    D.swapChildren = function (i, j) {
        var c = this.children;
        if (i >= 0 && j >= 0 && i < c.length && j < c.length) {
            var t = c[i];
            c[i] = c[j];
            c[j] = t;
        }
        sharedWriter().swapChild(this.nativeId, i, j);
        return this;
    };
    // What a node hands native code stays alive while the node uses it: its mask, its filters
    // and its texture (with the bitmap data and native record behind it). Without these
    // references a collection would delete the native records and the node would go blank.
    D.setMask = function (mask) {
        this._mask = mask || null;
        sharedWriter().setMask(this.nativeId, mask ? mask.nativeId : -1);
        return this;
    };
    D.setFilters = function (filters) {
        var ids = [];
        this._filters = (filters || []).slice();
        this._filters.forEach(function (f) {
            nativeFilters(f).forEach(function (n) { ids.push(n.nativeId); });
        });
        sharedWriter().setFilters(this.nativeId, ids);
        return this;
    };
    D.setTexture = function (texture) {
        this._texture = texture || null;
        var w = sharedWriter();
        w.setTexture(this.nativeId, sendTexture(this.nativeId, texture));
        var grid = texture && texture.scale9Grid;
        if (grid)
            w.setScale9Grid(this.nativeId, grid.x, grid.y, grid.width, grid.height);
        return this;
    };
    D.setBitmapDataToMesh = function (texture) {
        this._texture = texture || null;
        sharedWriter().setBitmapDataToMesh(this.nativeId, sendTexture(this.nativeId, texture));
        return this;
    };
    D.setBitmapDataToParticle = function (texture) {
        this._texture = texture || null;
        sharedWriter().setBitmapDataToParticle(this.nativeId, sendTexture(this.nativeId, texture));
        return this;
    };
    D.setDataToBitmapNode = function (texture, quads) {
        this._texture = texture || null;
        sharedWriter().setDataToBitmapNode(this.nativeId, sendTexture(this.nativeId, texture), quads || []);
        return this;
    };
    D.setDataToMesh = function (vertices, indices, uvs) {
        var w = sharedWriter();
        w.setMeshVertices(this.nativeId, vertices);
        w.setMeshIndices(this.nativeId, indices);
        w.setMeshUvs(this.nativeId, uvs);
        return this;
    };
    function point(text) {
        var parts = String(text).split(",");
        return { x: +parts[0], y: +parts[1] };
    }
    D.localToGlobal = function (x, y) {
        sharedWriter().flush();
        return point(native.nrLocalToGlobal(this.nativeId, x, y));
    };
    D.globalToLocal = function (x, y) {
        sharedWriter().flush();
        return point(native.nrGlobalToLocal(this.nativeId, x, y));
    };
    D.dispose = function () {
        if (this.parent)
            this.parent._forget(this);
        sharedWriter().deleteNode(this.nativeId);
    };

    // ---- Render surfaces ----

    function NativeRenderSurface(width, height) {
        sharedWriter();
        this._buffer = new native.NativeRenderBuffer();
        this.nativeId = this._buffer.nativeId;
        this.width = width | 0;
        this.height = height | 0;
    }
    NativeRenderSurface.prototype.resize = function (width, height) {
        this.width = width | 0;
        this.height = height | 0;
    };
    NativeRenderSurface.prototype.draw = function (object, x, y) {
        sharedWriter().flush();
        native.nrActiveBuffer(this.nativeId, this.width, this.height);
        if (x === undefined)
            native.nrRenderDisplayObject(object.nativeId, 1, false, 0, 0, 0, 0);
        else
            native.nrRenderDisplayObject(object.nativeId, 1, true, x, y, 0, 0);
        native.nrActiveBuffer(0, 0, 0);
    };

    native.NativeDisplayObject = NativeDisplayObject;
    native.NativeRenderSurface = NativeRenderSurface;
    native.nrCreateArmatureDisplay = function () {
        wg.logInfo("nr: armature display objects are not supported");
        return null;
    };
})(this, vesko_native);
