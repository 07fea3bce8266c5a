// The WebGL adapter: part of the built-in WebGame script.
//
// The native side offers the class WebGLRenderingContext (on vesko_native) with one function
// per WebGL call. This part completes it for games: the WebGL 1.0 constants, the context's
// canvas and drawing-buffer size, the context attributes as an object, and the texImage2D and
// texSubImage2D overloads (memory, image, canvas). canvas.getContext("webgl") itself is the DOM
// part's: it makes the native context and hands it to the set-up registered here.
(function (global, native) {
    "use strict";

    if (!native || !native.WebGLRenderingContext)
        return;
    var wg = native._webgame;

    // ---- The context object ----
    // The native class's objects are what the native calls act on, but the engine caches no
    // property read on them: every `gl.drawArrays` or `gl.TRIANGLES` would be looked up by name
    // in the class's tables. So a page never sees them. Its context is a plain object whose
    // prototype chain is plain too (the interface objects below), holding the methods as
    // ordinary function values and the constants as ordinary properties, and carrying the native
    // object under a key of this closure. Each native function is reached through a forward that
    // reads the key and calls the function with the native object as `this`: a read the engine
    // caches per call site, and a call it inlines.
    //
    // A context is also stamped with a private brand (a class's private method), checked by the
    // forwards before the read: an object that is no context (a plain object, an object made over
    // a context, a proxy of one) has none, and the call throws a TypeError, as a browser's does.
    // The brand is added to the plain object itself: a base class whose constructor returns the
    // object it is given makes `new ContextBrand(object, handle)` stamp that object. (A brand,
    // not a private field holding the native object: the engine never frees the name of a
    // private field once it added one to an object, an allocation per engine.)
    var HANDLE = Symbol("WebGL context");
    var BATCH_ID = Symbol("GLBatch id");
    function illegalInvocation() {
        return new TypeError("Illegal invocation");
    }
    class ReturnsItsArgument {
        constructor(object) {
            return object;
        }
    }
    // A context that joined a GLBatch stream keeps its id there the same way, so that the
    // stream's writers refuse other objects as the forwards do.
    class ContextBrand extends ReturnsItsArgument {
        #isContext() {}
        constructor(object, handle) {
            super(object);
            Object.defineProperty(this, HANDLE, { value: handle });
        }
        static setBatchId(context, id) {
            Object.defineProperty(context, BATCH_ID, { value: id });
        }
        static batchIdOf(object) {
            return object !== null && typeof object === "object" && #isContext in object ? object[BATCH_ID] : undefined;
        }
        static forward(fn) {
            return function () {
                if (!(#isContext in this))
                    throw illegalInvocation();
                return fn.apply(this[HANDLE], arguments);
            };
        }
        static of(object) {
            return object !== null && typeof object === "object" && #isContext in object ? object[HANDLE] : undefined;
        }
    }
    // WebGL 2's own calls take WebGL 2 contexts only: those carry a second brand, checked by the
    // forwards of WebGL 2's prototype.
    class WebGL2Brand extends ReturnsItsArgument {
        #isWebGL2() {}
        static forward(fn) {
            return function () {
                if (!(#isWebGL2 in this))
                    throw illegalInvocation();
                return fn.apply(this[HANDLE], arguments);
            };
        }
    }
    var forwards = typeof WeakSet === "function" ? new WeakSet() : null;
    // Functions found on a native prototype, its own properties only (accessors not called).
    function nativeFunctionNames(nativeProto) {
        var names = Object.getOwnPropertyNames(nativeProto);
        for (var key in nativeProto) {
            if (names.indexOf(key) < 0 && Object.prototype.hasOwnProperty.call(nativeProto, key))
                names.push(key);
        }
        return names.filter(function (key) {
            var descriptor = Object.getOwnPropertyDescriptor(nativeProto, key);
            return key !== "constructor" && descriptor && typeof descriptor.value === "function";
        });
    }
    function forwardTo(fn, name, version2) {
        var forward = version2 ? WebGL2Brand.forward(fn) : ContextBrand.forward(fn);
        Object.defineProperty(forward, "name", { value: name });
        if (forwards)
            forwards.add(forward);
        return forward;
    }
    // A plain prototype over `parent` with a forward for each function of the native prototype.
    function forwardingPrototype(nativeProto, parent, version2) {
        var made = Object.create(parent);
        nativeFunctionNames(nativeProto).forEach(function (name) {
            made[name] = forwardTo(nativeProto[name], name, version2);
        });
        return made;
    }
    // The interface object of a prototype: a function, as in browsers, that constructs nothing.
    function interfaceObject(name, prototype) {
        var face = function () {
            throw new TypeError("Illegal constructor");
        };
        Object.defineProperty(face, "name", { value: name });
        Object.defineProperty(face, "prototype", { value: prototype, writable: false });
        Object.defineProperty(prototype, "constructor", { value: face, writable: true, configurable: true });
        return face;
    }
    // Native prototypes and the page's prototypes made over them, most derived first.
    var contextKinds = [];
    var pageContexts = typeof WeakMap === "function" ? new WeakMap() : null;
    // The page's context of a native context object (itself for anything else), made once.
    function pageContext(handle) {
        if (!handle || typeof handle !== "object")
            return handle;
        var known = pageContexts && pageContexts.get(handle);
        if (known)
            return known;
        var nativeProto = Object.getPrototypeOf(handle);
        for (var k = 0; k < contextKinds.length; ++k) {
            if (contextKinds[k].nativeProto !== nativeProto)
                continue;
            var context = new ContextBrand(Object.create(contextKinds[k].face.prototype), handle);
            if (contextKinds[k].version2)
                new WebGL2Brand(context);
            if (pageContexts)
                pageContexts.set(handle, context);
            return context;
        }
        return handle;
    }
    // The native context object behind a page's context (for the native calls that take one).
    function contextHandle(context) {
        return ContextBrand.of(context) || context;
    }
    function pageInterface(name, nativeFace, parentProto) {
        var version2 = name === "WebGL2RenderingContext";
        var face = interfaceObject(name, forwardingPrototype(nativeFace.prototype, parentProto, version2));
        // Objects of the interface print as such ("[object WebGLRenderingContext]").
        if (typeof Symbol === "function" && Symbol.toStringTag)
            Object.defineProperty(face.prototype, Symbol.toStringTag, { value: name, configurable: true });
        contextKinds.unshift({ nativeProto: nativeFace.prototype, face: face, version2: version2 });
        native[name] = face;
        global[name] = face;
        return face;
    }
    if (wg) {
        wg.webglPageInterface = pageInterface;
        wg.webglPageContext = pageContext;
        wg.webglContextHandle = contextHandle;
        wg.webglSetBatchId = ContextBrand.setBatchId;
        wg.webglBatchId = ContextBrand.batchIdOf;
        wg.isWebGLForward = function (fn) {
            return !!forwards && forwards.has(fn);
        };
    }
    // The runtime's getContext hands out the page's context.
    var nativeGetContext = native.getContext;
    if (typeof nativeGetContext === "function") {
        native.getContext = function () {
            return pageContext(nativeGetContext.apply(this, arguments));
        };
    }

    var Context = pageInterface("WebGLRenderingContext", native.WebGLRenderingContext, Object.prototype);
    var proto = Context.prototype;
    // The calls this part makes itself: the ones the context had, whatever a page later puts on
    // its prototype (pages wrap getParameter and the like).
    var isLost = proto.isContextLost;
    var ownGetParameter = proto.getParameter;

    // ---- Constants (WebGL 1.0) ----
    var constants = {
        DEPTH_BUFFER_BIT: 0x00000100, STENCIL_BUFFER_BIT: 0x00000400, COLOR_BUFFER_BIT: 0x00004000,
        POINTS: 0x0000, LINES: 0x0001, LINE_LOOP: 0x0002, LINE_STRIP: 0x0003, TRIANGLES: 0x0004,
        TRIANGLE_STRIP: 0x0005, TRIANGLE_FAN: 0x0006,
        ZERO: 0, ONE: 1, SRC_COLOR: 0x0300, ONE_MINUS_SRC_COLOR: 0x0301, SRC_ALPHA: 0x0302,
        ONE_MINUS_SRC_ALPHA: 0x0303, DST_ALPHA: 0x0304, ONE_MINUS_DST_ALPHA: 0x0305, DST_COLOR: 0x0306,
        ONE_MINUS_DST_COLOR: 0x0307, SRC_ALPHA_SATURATE: 0x0308,
        FUNC_ADD: 0x8006, BLEND_EQUATION: 0x8009, BLEND_EQUATION_RGB: 0x8009, BLEND_EQUATION_ALPHA: 0x883D,
        FUNC_SUBTRACT: 0x800A, FUNC_REVERSE_SUBTRACT: 0x800B,
        BLEND_DST_RGB: 0x80C8, BLEND_SRC_RGB: 0x80C9, BLEND_DST_ALPHA: 0x80CA, BLEND_SRC_ALPHA: 0x80CB,
        CONSTANT_COLOR: 0x8001, ONE_MINUS_CONSTANT_COLOR: 0x8002, CONSTANT_ALPHA: 0x8003,
        ONE_MINUS_CONSTANT_ALPHA: 0x8004, BLEND_COLOR: 0x8005,
        ARRAY_BUFFER: 0x8892, ELEMENT_ARRAY_BUFFER: 0x8893, ARRAY_BUFFER_BINDING: 0x8894,
        ELEMENT_ARRAY_BUFFER_BINDING: 0x8895, STREAM_DRAW: 0x88E0, STATIC_DRAW: 0x88E4, DYNAMIC_DRAW: 0x88E8,
        BUFFER_SIZE: 0x8764, BUFFER_USAGE: 0x8765, CURRENT_VERTEX_ATTRIB: 0x8626,
        FRONT: 0x0404, BACK: 0x0405, FRONT_AND_BACK: 0x0408,
        CULL_FACE: 0x0B44, BLEND: 0x0BE2, DITHER: 0x0BD0, STENCIL_TEST: 0x0B90, DEPTH_TEST: 0x0B71,
        SCISSOR_TEST: 0x0C11, POLYGON_OFFSET_FILL: 0x8037, SAMPLE_ALPHA_TO_COVERAGE: 0x809E,
        SAMPLE_COVERAGE: 0x80A0,
        NO_ERROR: 0, INVALID_ENUM: 0x0500, INVALID_VALUE: 0x0501, INVALID_OPERATION: 0x0502,
        OUT_OF_MEMORY: 0x0505,
        CW: 0x0900, CCW: 0x0901,
        LINE_WIDTH: 0x0B21, ALIASED_POINT_SIZE_RANGE: 0x846D, ALIASED_LINE_WIDTH_RANGE: 0x846E,
        CULL_FACE_MODE: 0x0B45, FRONT_FACE: 0x0B46, DEPTH_RANGE: 0x0B70, DEPTH_WRITEMASK: 0x0B72,
        DEPTH_CLEAR_VALUE: 0x0B73, DEPTH_FUNC: 0x0B74, STENCIL_CLEAR_VALUE: 0x0B91, STENCIL_FUNC: 0x0B92,
        STENCIL_FAIL: 0x0B94, STENCIL_PASS_DEPTH_FAIL: 0x0B95, STENCIL_PASS_DEPTH_PASS: 0x0B96,
        STENCIL_REF: 0x0B97, STENCIL_VALUE_MASK: 0x0B93, STENCIL_WRITEMASK: 0x0B98,
        STENCIL_BACK_FUNC: 0x8800, STENCIL_BACK_FAIL: 0x8801, STENCIL_BACK_PASS_DEPTH_FAIL: 0x8802,
        STENCIL_BACK_PASS_DEPTH_PASS: 0x8803, STENCIL_BACK_REF: 0x8CA3, STENCIL_BACK_VALUE_MASK: 0x8CA4,
        STENCIL_BACK_WRITEMASK: 0x8CA5, VIEWPORT: 0x0BA2, SCISSOR_BOX: 0x0C10,
        COLOR_CLEAR_VALUE: 0x0C22, COLOR_WRITEMASK: 0x0C23, UNPACK_ALIGNMENT: 0x0CF5, PACK_ALIGNMENT: 0x0D05,
        MAX_TEXTURE_SIZE: 0x0D33, MAX_VIEWPORT_DIMS: 0x0D3A, SUBPIXEL_BITS: 0x0D50, RED_BITS: 0x0D52,
        GREEN_BITS: 0x0D53, BLUE_BITS: 0x0D54, ALPHA_BITS: 0x0D55, DEPTH_BITS: 0x0D56, STENCIL_BITS: 0x0D57,
        POLYGON_OFFSET_UNITS: 0x2A00, POLYGON_OFFSET_FACTOR: 0x8038, TEXTURE_BINDING_2D: 0x8069,
        SAMPLE_BUFFERS: 0x80A8, SAMPLES: 0x80A9, SAMPLE_COVERAGE_VALUE: 0x80AA,
        SAMPLE_COVERAGE_INVERT: 0x80AB, COMPRESSED_TEXTURE_FORMATS: 0x86A3,
        DONT_CARE: 0x1100, FASTEST: 0x1101, NICEST: 0x1102, GENERATE_MIPMAP_HINT: 0x8192,
        BYTE: 0x1400, UNSIGNED_BYTE: 0x1401, SHORT: 0x1402, UNSIGNED_SHORT: 0x1403, INT: 0x1404,
        UNSIGNED_INT: 0x1405, FLOAT: 0x1406,
        DEPTH_COMPONENT: 0x1902, ALPHA: 0x1906, RGB: 0x1907, RGBA: 0x1908, LUMINANCE: 0x1909,
        LUMINANCE_ALPHA: 0x190A,
        UNSIGNED_SHORT_4_4_4_4: 0x8033, UNSIGNED_SHORT_5_5_5_1: 0x8034, UNSIGNED_SHORT_5_6_5: 0x8363,
        FRAGMENT_SHADER: 0x8B30, VERTEX_SHADER: 0x8B31, MAX_VERTEX_ATTRIBS: 0x8869,
        MAX_VERTEX_UNIFORM_VECTORS: 0x8DFB, MAX_VARYING_VECTORS: 0x8DFC,
        MAX_COMBINED_TEXTURE_IMAGE_UNITS: 0x8B4D, MAX_VERTEX_TEXTURE_IMAGE_UNITS: 0x8B4C,
        MAX_TEXTURE_IMAGE_UNITS: 0x8872, MAX_FRAGMENT_UNIFORM_VECTORS: 0x8DFD, SHADER_TYPE: 0x8B4F,
        DELETE_STATUS: 0x8B80, LINK_STATUS: 0x8B82, VALIDATE_STATUS: 0x8B83, ATTACHED_SHADERS: 0x8B85,
        ACTIVE_UNIFORMS: 0x8B86, ACTIVE_ATTRIBUTES: 0x8B89, SHADING_LANGUAGE_VERSION: 0x8B8C,
        CURRENT_PROGRAM: 0x8B8D,
        NEVER: 0x0200, LESS: 0x0201, EQUAL: 0x0202, LEQUAL: 0x0203, GREATER: 0x0204, NOTEQUAL: 0x0205,
        GEQUAL: 0x0206, ALWAYS: 0x0207,
        KEEP: 0x1E00, REPLACE: 0x1E01, INCR: 0x1E02, DECR: 0x1E03, INVERT: 0x150A, INCR_WRAP: 0x8507,
        DECR_WRAP: 0x8508,
        VENDOR: 0x1F00, RENDERER: 0x1F01, VERSION: 0x1F02,
        NEAREST: 0x2600, LINEAR: 0x2601, NEAREST_MIPMAP_NEAREST: 0x2700, LINEAR_MIPMAP_NEAREST: 0x2701,
        NEAREST_MIPMAP_LINEAR: 0x2702, LINEAR_MIPMAP_LINEAR: 0x2703,
        TEXTURE_MAG_FILTER: 0x2800, TEXTURE_MIN_FILTER: 0x2801, TEXTURE_WRAP_S: 0x2802,
        TEXTURE_WRAP_T: 0x2803, TEXTURE_2D: 0x0DE1, TEXTURE: 0x1702, TEXTURE_CUBE_MAP: 0x8513,
        TEXTURE_BINDING_CUBE_MAP: 0x8514, TEXTURE_CUBE_MAP_POSITIVE_X: 0x8515,
        TEXTURE_CUBE_MAP_NEGATIVE_X: 0x8516, TEXTURE_CUBE_MAP_POSITIVE_Y: 0x8517,
        TEXTURE_CUBE_MAP_NEGATIVE_Y: 0x8518, TEXTURE_CUBE_MAP_POSITIVE_Z: 0x8519,
        TEXTURE_CUBE_MAP_NEGATIVE_Z: 0x851A, MAX_CUBE_MAP_TEXTURE_SIZE: 0x851C,
        TEXTURE0: 0x84C0, ACTIVE_TEXTURE: 0x84E0, REPEAT: 0x2901, CLAMP_TO_EDGE: 0x812F,
        MIRRORED_REPEAT: 0x8370,
        FLOAT_VEC2: 0x8B50, FLOAT_VEC3: 0x8B51, FLOAT_VEC4: 0x8B52, INT_VEC2: 0x8B53, INT_VEC3: 0x8B54,
        INT_VEC4: 0x8B55, BOOL: 0x8B56, BOOL_VEC2: 0x8B57, BOOL_VEC3: 0x8B58, BOOL_VEC4: 0x8B59,
        FLOAT_MAT2: 0x8B5A, FLOAT_MAT3: 0x8B5B, FLOAT_MAT4: 0x8B5C, SAMPLER_2D: 0x8B5E,
        SAMPLER_CUBE: 0x8B60,
        VERTEX_ATTRIB_ARRAY_ENABLED: 0x8622, VERTEX_ATTRIB_ARRAY_SIZE: 0x8623,
        VERTEX_ATTRIB_ARRAY_STRIDE: 0x8624, VERTEX_ATTRIB_ARRAY_TYPE: 0x8625,
        VERTEX_ATTRIB_ARRAY_NORMALIZED: 0x886A, VERTEX_ATTRIB_ARRAY_POINTER: 0x8645,
        VERTEX_ATTRIB_ARRAY_BUFFER_BINDING: 0x889F,
        IMPLEMENTATION_COLOR_READ_TYPE: 0x8B9A, IMPLEMENTATION_COLOR_READ_FORMAT: 0x8B9B,
        COMPILE_STATUS: 0x8B81, LOW_FLOAT: 0x8DF0, MEDIUM_FLOAT: 0x8DF1, HIGH_FLOAT: 0x8DF2,
        LOW_INT: 0x8DF3, MEDIUM_INT: 0x8DF4, HIGH_INT: 0x8DF5,
        FRAMEBUFFER: 0x8D40, RENDERBUFFER: 0x8D41, RGBA4: 0x8056, RGB5_A1: 0x8057, RGB565: 0x8D62,
        DEPTH_COMPONENT16: 0x81A5, STENCIL_INDEX: 0x1901, STENCIL_INDEX8: 0x8D48, DEPTH_STENCIL: 0x84F9,
        RENDERBUFFER_WIDTH: 0x8D42, RENDERBUFFER_HEIGHT: 0x8D43, RENDERBUFFER_INTERNAL_FORMAT: 0x8D44,
        RENDERBUFFER_RED_SIZE: 0x8D50, RENDERBUFFER_GREEN_SIZE: 0x8D51, RENDERBUFFER_BLUE_SIZE: 0x8D52,
        RENDERBUFFER_ALPHA_SIZE: 0x8D53, RENDERBUFFER_DEPTH_SIZE: 0x8D54,
        RENDERBUFFER_STENCIL_SIZE: 0x8D55,
        FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE: 0x8CD0, FRAMEBUFFER_ATTACHMENT_OBJECT_NAME: 0x8CD1,
        FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL: 0x8CD2, FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE: 0x8CD3,
        COLOR_ATTACHMENT0: 0x8CE0, DEPTH_ATTACHMENT: 0x8D00, STENCIL_ATTACHMENT: 0x8D20,
        DEPTH_STENCIL_ATTACHMENT: 0x821A, NONE: 0,
        FRAMEBUFFER_COMPLETE: 0x8CD5, FRAMEBUFFER_INCOMPLETE_ATTACHMENT: 0x8CD6,
        FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: 0x8CD7, FRAMEBUFFER_INCOMPLETE_DIMENSIONS: 0x8CD9,
        FRAMEBUFFER_UNSUPPORTED: 0x8CDD, FRAMEBUFFER_BINDING: 0x8CA6, RENDERBUFFER_BINDING: 0x8CA7,
        MAX_RENDERBUFFER_SIZE: 0x84E8, INVALID_FRAMEBUFFER_OPERATION: 0x0506,
        UNPACK_FLIP_Y_WEBGL: 0x9240, UNPACK_PREMULTIPLY_ALPHA_WEBGL: 0x9241, CONTEXT_LOST_WEBGL: 0x9242,
        UNPACK_COLORSPACE_CONVERSION_WEBGL: 0x9243, BROWSER_DEFAULT_WEBGL: 0x9244
    };
    for (var name in constants) {
        proto[name] = constants[name];
        Context[name] = constants[name];
    }
    for (var i = 1; i < 32; ++i)
        proto["TEXTURE" + i] = Context["TEXTURE" + i] = constants.TEXTURE0 + i;

    // ---- Context attributes ----
    // The native context answers with its attribute bits: alpha 1, antialias 2, depth 4,
    // stencil 8, preserveDrawingBuffer 16, 32 when premultipliedAlpha is false.
    var nativeAttributes = proto.getContextAttributes;
    proto.getContextAttributes = function () {
        if (isLost.call(this))
            return null;
        var bits = nativeAttributes.call(this);
        return {
            alpha: (bits & 1) !== 0,
            antialias: (bits & 2) !== 0,
            depth: (bits & 4) !== 0,
            stencil: (bits & 8) !== 0,
            premultipliedAlpha: (bits & 32) === 0,
            preserveDrawingBuffer: (bits & 16) !== 0,
            failIfMajorPerformanceCaveat: false
        };
    };

    // ---- Drawing buffer ----
    // The drawing buffer has the canvas's size, within the device's largest texture; a canvas
    // side of 0 still has a buffer side of 1, as in browsers.
    var bufferLimits = typeof WeakMap === 'function' ? new WeakMap() : null;
    function bufferSide(context, side) {
        if (!context.canvas)
            return 0;
        var limit = bufferLimits && bufferLimits.get(context);
        if (limit === undefined) {
            limit = ownGetParameter.call(context, constants.MAX_TEXTURE_SIZE) || Infinity;
            if (bufferLimits)
                bufferLimits.set(context, limit);
        }
        return Math.max(1, Math.min(context.canvas[side], limit));
    }
    Object.defineProperty(proto, "drawingBufferWidth", {
        get: function () { return bufferSide(this, 'width'); },
        configurable: true,
        enumerable: true
    });
    Object.defineProperty(proto, "drawingBufferHeight", {
        get: function () { return bufferSide(this, 'height'); },
        configurable: true,
        enumerable: true
    });
    // The colour space pictures from the page are converted to as they are uploaded; a value
    // other than the two known ones is ignored, as an enumeration attribute ignores it.
    var unpackColorSpaces = typeof WeakMap === "function" ? new WeakMap() : null;
    Object.defineProperty(proto, "unpackColorSpace", {
        get: function () { return (unpackColorSpaces && unpackColorSpaces.get(this)) || "srgb"; },
        set: function (value) {
            value = String(value);
            if ((value !== "srgb" && value !== "display-p3") || !unpackColorSpaces)
                return;
            unpackColorSpaces.set(this, value);
            this._setUnpackDisplayP3(value === "display-p3");
        },
        enumerable: true,
        configurable: true
    });

    // ---- texImage2D and texSubImage2D overloads ----
    // A canvas source is told apart from an image by having getContext; it goes to the canvas
    // entry points, which copy the pixels of the canvas's rendering context. Other sources are
    // images.
    function isCanvas(source) {
        return source && typeof source === "object" && typeof source.getContext === "function";
    }
    // Image elements keep the native image they load into.
    function imageSource(image) {
        return (image && image._native) || image;
    }
    // ImageData (and objects shaped like it): RGBA bytes, not premultiplied, top row first.
    function isImageData(source) {
        return source && typeof source === "object" && !isCanvas(source) && !source._native
            && typeof source.width === "number" && typeof source.height === "number"
            && source.data && typeof source.data.length === "number" && source.data.BYTES_PER_ELEMENT === 1;
    }
    // An ImageBitmap that came from a worker keeps its pixels as they were decoded (not
    // premultiplied): they are uploaded as image data, not read back from its canvas.
    function bitmapImageData(source) {
        return source && typeof source === "object" && source._wgPixels && !source._wgClosed
            ? { width: source.width, height: source.height, data: source._wgPixels }
            : source;
    }

    // An SVG picture uploads at the size of its element, as browsers draw it there (a raster
    // picture keeps its own size): drawn at that size into a canvas, which is uploaded.
    function svgAtElementSize(source) {
        if (!source || !source._native || source._state !== 1
            || !/^data:image\/svg|\.svg(?:[?#]|$)/i.test(String(source._src)))
            return source;
        var width = source.width, height = source.height;
        if (!(width > 0 && height > 0) || (width === source.naturalWidth && height === source.naturalHeight)
            || !global.document)
            return source;
        var canvas = global.document.createElement("canvas");
        canvas.width = width;
        canvas.height = height;
        canvas.getContext("2d").drawImage(source, 0, 0, width, height);
        return canvas;
    }
    if (wg)
        wg.svgAtElementSize = svgAtElementSize;

    // The IDL's conversions: a source must be an object (an image, canvas, video, bitmap or
    // image data), memory pixels a typed array or null, and too few arguments name no call.
    var globalObject = typeof globalThis !== "undefined" ? globalThis : this;
    function checkSource(call, source) {
        var taken = source !== null && source !== undefined && source !== globalObject
            && (typeof source === "object" || typeof source === "function");
        // Of the page's elements, only images, canvases and videos are sources; any other
        // object must be image data, a bitmap or an offscreen canvas (a plain {} is none).
        if (taken && typeof source.tagName === "string")
            taken = /^(img|canvas|video)$/i.test(source.tagName);
        else if (taken)
            taken = typeof source.getContext === "function"
                || (typeof source.width === "number" && typeof source.height === "number");
        if (!taken)
            throw new TypeError("Failed to execute '" + call + "': Overload resolution failed.");
        checkOriginClean(call, source);
    }
    // Another origin's pixels (an image, or a canvas they were drawn on) never reach a texture.
    function checkOriginClean(call, source) {
        if (source._tainted || source._originDirty) {
            var message = "Failed to execute '" + call + "': the source holds cross-origin data.";
            var wg = native._webgame;
            throw wg && wg.domException ? wg.domException("SecurityError", message) : new Error(message);
        }
    }
    function checkPixels(call, pixels) {
        if (pixels !== null && pixels !== undefined && !ArrayBuffer.isView(pixels))
            throw new TypeError("Failed to execute '" + call + "': parameter 9 is not of type 'ArrayBufferView'.");
    }
    function checkCount(call, count, sourceForm) {
        if (count !== sourceForm && count < 9)
            throw new TypeError("Failed to execute '" + call + "': Valid arities are: [" + sourceForm
                + ", 9], but " + count + " arguments provided.");
    }

    var nativeTexImage2D = proto.texImage2D;
    proto.texImage2D = function (target, level, internalformat, a, b, c, d, e, f) {
        var count = arguments.length;
        checkCount("texImage2D", count, 6);
        if (count === 6) {
            checkSource("texImage2D", c);
            c = svgAtElementSize(bitmapImageData(c));
            if (isCanvas(c))
                return this.texImage2D_canvas(target, level, internalformat, a, b, c);
            if (isImageData(c))
                return this.texImage2D_rgba(target, level, internalformat, a, b, c.width, c.height, c.data);
            return nativeTexImage2D.call(this, target, level, internalformat, a, b, imageSource(c));
        }
        checkPixels("texImage2D", f);
        return nativeTexImage2D.call(this, target, level, internalformat, a, b, c, d, e, f);
    };

    var nativeTexSubImage2D = proto.texSubImage2D;
    proto.texSubImage2D = function (target, level, x, y, a, b, c, d, e) {
        var count = arguments.length;
        checkCount("texSubImage2D", count, 7);
        if (count === 7) {
            checkSource("texSubImage2D", c);
            c = svgAtElementSize(bitmapImageData(c));
            if (isCanvas(c))
                return this.texSubImage2D_canvas(target, level, x, y, a, b, c);
            if (isImageData(c))
                return this.texSubImage2D_rgba(target, level, x, y, a, b, c.width, c.height, c.data);
            return nativeTexSubImage2D.call(this, target, level, x, y, a, b, imageSource(c));
        }
        checkPixels("texSubImage2D", e);
        return nativeTexSubImage2D.call(this, target, level, x, y, a, b, c, d, e);
    };

    // Compressed data is a typed array or DataView, never null or missing; the native call
    // reads a DataView's bytes through a byte array over them.
    function compressedData(name, native, dataIndex) {
        return function () {
            var data = arguments[dataIndex];
            if (!ArrayBuffer.isView(data))
                throw new TypeError("Failed to execute '" + name + "' on 'WebGLRenderingContext': parameter "
                    + (dataIndex + 1) + " is not of type 'ArrayBufferView'.");
            var args = Array.prototype.slice.call(arguments, 0, dataIndex);
            if (data instanceof DataView)
                data = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
            return native.apply(this, args.concat([data]));
        };
    }
    proto.compressedTexImage2D = compressedData("compressedTexImage2D", proto.compressedTexImage2D, 6);
    proto.compressedTexSubImage2D = compressedData("compressedTexSubImage2D", proto.compressedTexSubImage2D, 7);

    // ---- Extensions ----
    // The native context enables an extension when it is asked for and answers the same object
    // every time; the object gets the extension's constants and functions here, once.
    var extensionMembers = {
        OES_standard_derivatives: { FRAGMENT_SHADER_DERIVATIVE_HINT_OES: 0x8B8B },
        OES_texture_half_float: { HALF_FLOAT_OES: 0x8D61 },
        OES_vertex_array_object: { VERTEX_ARRAY_BINDING_OES: 0x85B5 },
        WEBGL_depth_texture: { UNSIGNED_INT_24_8_WEBGL: 0x84FA },
        EXT_blend_minmax: { MIN_EXT: 0x8007, MAX_EXT: 0x8008 },
        EXT_sRGB: {
            SRGB_EXT: 0x8C40, SRGB_ALPHA_EXT: 0x8C42, SRGB8_ALPHA8_EXT: 0x8C43,
            FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING_EXT: 0x8210
        },
        WEBGL_compressed_texture_s3tc: {
            COMPRESSED_RGB_S3TC_DXT1_EXT: 0x83F0, COMPRESSED_RGBA_S3TC_DXT1_EXT: 0x83F1,
            COMPRESSED_RGBA_S3TC_DXT3_EXT: 0x83F2, COMPRESSED_RGBA_S3TC_DXT5_EXT: 0x83F3
        },
        WEBGL_compressed_texture_etc1: { COMPRESSED_RGB_ETC1_WEBGL: 0x8D64 },
        WEBGL_compressed_texture_etc: {
            COMPRESSED_R11_EAC: 0x9270, COMPRESSED_SIGNED_R11_EAC: 0x9271, COMPRESSED_RG11_EAC: 0x9272,
            COMPRESSED_SIGNED_RG11_EAC: 0x9273, COMPRESSED_RGB8_ETC2: 0x9274, COMPRESSED_SRGB8_ETC2: 0x9275,
            COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2: 0x9276, COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2: 0x9277,
            COMPRESSED_RGBA8_ETC2_EAC: 0x9278, COMPRESSED_SRGB8_ALPHA8_ETC2_EAC: 0x9279
        },
        EXT_texture_compression_rgtc: {
            COMPRESSED_RED_RGTC1_EXT: 0x8DBB, COMPRESSED_SIGNED_RED_RGTC1_EXT: 0x8DBC,
            COMPRESSED_RED_GREEN_RGTC2_EXT: 0x8DBD, COMPRESSED_SIGNED_RED_GREEN_RGTC2_EXT: 0x8DBE
        },
        EXT_texture_compression_bptc: {
            COMPRESSED_RGBA_BPTC_UNORM_EXT: 0x8E8C, COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT: 0x8E8D,
            COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT: 0x8E8E, COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT: 0x8E8F
        },
        ANGLE_instanced_arrays: { VERTEX_ATTRIB_ARRAY_DIVISOR_ANGLE: 0x88FE },
        EXT_color_buffer_half_float: {
            RGBA16F_EXT: 0x881A, RGB16F_EXT: 0x881B, FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE_EXT: 0x8211,
            UNSIGNED_NORMALIZED_EXT: 0x8C17
        },
        WEBGL_color_buffer_float: {
            RGBA32F_EXT: 0x8814, FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE_EXT: 0x8211, UNSIGNED_NORMALIZED_EXT: 0x8C17
        },
        EXT_texture_filter_anisotropic: { TEXTURE_MAX_ANISOTROPY_EXT: 0x84FE, MAX_TEXTURE_MAX_ANISOTROPY_EXT: 0x84FF },
        WEBGL_draw_buffers: (function () {
            var members = { MAX_COLOR_ATTACHMENTS_WEBGL: 0x8CDF, MAX_DRAW_BUFFERS_WEBGL: 0x8824 };
            for (var i = 0; i < 16; ++i) {
                members["COLOR_ATTACHMENT" + i + "_WEBGL"] = 0x8CE0 + i;
                members["DRAW_BUFFER" + i + "_WEBGL"] = 0x8825 + i;
            }
            return members;
        })(),
        WEBGL_compressed_texture_pvrtc: {
            COMPRESSED_RGB_PVRTC_4BPPV1_IMG: 0x8C00, COMPRESSED_RGB_PVRTC_2BPPV1_IMG: 0x8C01,
            COMPRESSED_RGBA_PVRTC_4BPPV1_IMG: 0x8C02, COMPRESSED_RGBA_PVRTC_2BPPV1_IMG: 0x8C03
        },
        WEBGL_compressed_texture_s3tc_srgb: {
            COMPRESSED_SRGB_S3TC_DXT1_EXT: 0x8C4C, COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT: 0x8C4D,
            COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT: 0x8C4E, COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT: 0x8C4F
        },
        WEBGL_compressed_texture_astc: (function () {
            var sizes = ["4x4", "5x4", "5x5", "6x5", "6x6", "8x5", "8x6", "8x8", "10x5", "10x6", "10x8", "10x10",
                "12x10", "12x12"];
            var members = {};
            for (var i = 0; i < sizes.length; ++i) {
                members["COMPRESSED_RGBA_ASTC_" + sizes[i] + "_KHR"] = 0x93B0 + i;
                members["COMPRESSED_SRGB8_ALPHA8_ASTC_" + sizes[i] + "_KHR"] = 0x93D0 + i;
            }
            return members;
        })(),
        WEBGL_debug_renderer_info: { UNMASKED_VENDOR_WEBGL: 0x9245, UNMASKED_RENDERER_WEBGL: 0x9246 },
        EXT_depth_clamp: { DEPTH_CLAMP_EXT: 0x864F },
        OES_shader_multisample_interpolation: {
            MIN_FRAGMENT_INTERPOLATION_OFFSET_OES: 0x8E5B, MAX_FRAGMENT_INTERPOLATION_OFFSET_OES: 0x8E5C,
            FRAGMENT_INTERPOLATION_OFFSET_BITS_OES: 0x8E5D
        },
        EXT_polygon_offset_clamp: { POLYGON_OFFSET_CLAMP_EXT: 0x8E1B },
        WEBGL_blend_func_extended: {
            SRC1_COLOR_WEBGL: 0x88F9, SRC1_ALPHA_WEBGL: 0x8589, ONE_MINUS_SRC1_COLOR_WEBGL: 0x88FA,
            ONE_MINUS_SRC1_ALPHA_WEBGL: 0x88FB, MAX_DUAL_SOURCE_DRAW_BUFFERS_WEBGL: 0x88FC
        },
        WEBGL_clip_cull_distance: (function () {
            var members = { MAX_CLIP_DISTANCES_WEBGL: 0x0D32, MAX_CULL_DISTANCES_WEBGL: 0x82F9,
                MAX_COMBINED_CLIP_AND_CULL_DISTANCES_WEBGL: 0x82FA };
            for (var i = 0; i < 8; ++i)
                members["CLIP_DISTANCE" + i + "_WEBGL"] = 0x3000 + i;
            return members;
        })(),
        EXT_disjoint_timer_query_webgl2: {
            QUERY_COUNTER_BITS_EXT: 0x8864, TIME_ELAPSED_EXT: 0x88BF, TIMESTAMP_EXT: 0x8E28, GPU_DISJOINT_EXT: 0x8FBB
        },
        EXT_disjoint_timer_query: {
            QUERY_COUNTER_BITS_EXT: 0x8864, CURRENT_QUERY_EXT: 0x8865, QUERY_RESULT_EXT: 0x8866,
            QUERY_RESULT_AVAILABLE_EXT: 0x8867, TIME_ELAPSED_EXT: 0x88BF, TIMESTAMP_EXT: 0x8E28, GPU_DISJOINT_EXT: 0x8FBB
        },
        EXT_clip_control: {
            LOWER_LEFT_EXT: 0x8CA1, UPPER_LEFT_EXT: 0x8CA2, NEGATIVE_ONE_TO_ONE_EXT: 0x935E,
            ZERO_TO_ONE_EXT: 0x935F, CLIP_ORIGIN_EXT: 0x935C, CLIP_DEPTH_MODE_EXT: 0x935D
        }
    };
    // Context loss is announced to the canvas after the call, as a browser queues it; `done`
    // gets the event once it was dispatched.
    function announce(context, type, done) {
        var canvas = context.canvas;
        if (typeof setTimeout !== "function")
            return;
        setTimeout(function () {
            var event = { type: type, target: canvas, currentTarget: canvas, statusMessage: "",
                defaultPrevented: false, preventDefault: function () { this.defaultPrevented = true; } };
            if (canvas && typeof canvas.dispatchEvent === "function")
                canvas.dispatchEvent(event);
            if (done)
                done(event);
        }, 0);
    }
    // The extension functions call the context directly: commands a GLBatch stream still holds
    // run first, so that they keep their order.
    function flushPending() {
        if (wg && wg.glbatchFlush)
            wg.glbatchFlush();
    }
    var extensionFunctions = {
        // GL's ASTC here is the low-dynamic-range profile only.
        WEBGL_compressed_texture_astc: function (ext) {
            ext.getSupportedProfiles = function () { return ["ldr"]; };
        },
        WEBGL_lose_context: function (ext, context) {
            // Losing a lost context, or restoring a live one, is an INVALID_OPERATION the
            // native context records. A lost context may be restored only once its lost
            // event's default was prevented; it comes back later, with the restored event.
            var restore = { allowed: false, pending: false };
            ext.loseContext = function () {
                flushPending();
                if (!context._loseContext())
                    return;
                restore.allowed = false;
                restore.pending = false;
                announce(context, "webglcontextlost", function (event) {
                    restore.allowed = event.defaultPrevented;
                });
            };
            // A worker's context hears of its loss after the page dispatched it: whether the
            // worker prevented its default comes later.
            ext._allowRestore = function (allowed) {
                restore.allowed = !!allowed && isLost.call(context);
            };
            ext.restoreContext = function () {
                if (!isLost.call(context) || !restore.allowed) {
                    context._restoreContext(false);
                    return;
                }
                if (restore.pending)
                    return;
                restore.pending = true;
                function finish() {
                    if (!restore.pending)
                        return;
                    restore.pending = false;
                    restore.allowed = false;
                    if (context._restoreContext(true))
                        announce(context, "webglcontextrestored");
                }
                setTimeout(function () {
                    // A worker's context comes back once the worker's task is over, so that
                    // the task sees it lost to its end, as its own thread would.
                    if (typeof context._restoreGate === "function")
                        context._restoreGate(finish);
                    else
                        finish();
                }, 0);
            };
        },
        ANGLE_instanced_arrays: function (ext, context) {
            ext.drawArraysInstancedANGLE = function (mode, first, count, primcount) {
                flushPending();
                context._drawArraysInstanced(mode, first, count, primcount);
            };
            ext.drawElementsInstancedANGLE = function (mode, count, type, offset, primcount) {
                flushPending();
                context._drawElementsInstanced(mode, count, type, offset, primcount);
            };
            ext.vertexAttribDivisorANGLE = function (index, divisor) {
                flushPending();
                context._vertexAttribDivisor(index, divisor);
            };
        },
        WEBGL_multi_draw: function (ext, context) {
            // An object made over Int32Array.prototype is none: it is taken as a sequence, whose
            // iteration throws.
            var typedArrayKind = Object.getOwnPropertyDescriptor(
                Object.getPrototypeOf(Int32Array.prototype), Symbol.toStringTag).get;
            // A list is an Int32Array or a sequence of numbers (any iterable, each converted as
            // the IDL converts a long); the native calls read Int32Arrays only. The functions
            // have their names, which pages print.
            function list(value, call, position) {
                if (typedArrayKind.call(value) === "Int32Array")
                    return value;
                if (value !== null && typeof value === "object" && typeof Symbol === "function"
                    && typeof value[Symbol.iterator] === "function")
                    return new Int32Array(Array.from(value));
                throw new TypeError("Failed to execute '" + call + "' on 'WebGLMultiDraw': parameter " + position
                    + " is not an Int32Array or a sequence.");
            }
            ext.multiDrawArraysWEBGL = function multiDrawArraysWEBGL(
                mode, firsts, firstsOffset, counts, countsOffset, drawcount) {
                var call = "multiDrawArraysWEBGL";
                firsts = list(firsts, call, 2);
                counts = list(counts, call, 4);
                flushPending();
                context._multiDrawArrays(mode, firsts, firstsOffset, counts, countsOffset, null, 0, drawcount);
            };
            ext.multiDrawElementsWEBGL = function multiDrawElementsWEBGL(
                mode, counts, countsOffset, type, offsets, offsetsOffset, drawcount) {
                var call = "multiDrawElementsWEBGL";
                counts = list(counts, call, 2);
                offsets = list(offsets, call, 5);
                flushPending();
                context._multiDrawElements(
                    mode, counts, countsOffset, type, offsets, offsetsOffset, null, 0, drawcount);
            };
            ext.multiDrawArraysInstancedWEBGL = function multiDrawArraysInstancedWEBGL(
                mode, firsts, firstsOffset, counts, countsOffset, instanceCounts, instanceCountsOffset, drawcount) {
                var call = "multiDrawArraysInstancedWEBGL";
                firsts = list(firsts, call, 2);
                counts = list(counts, call, 4);
                instanceCounts = list(instanceCounts, call, 6);
                flushPending();
                context._multiDrawArrays(mode, firsts, firstsOffset, counts, countsOffset, instanceCounts,
                    instanceCountsOffset, drawcount);
            };
            ext.multiDrawElementsInstancedWEBGL = function multiDrawElementsInstancedWEBGL(mode, counts,
                countsOffset, type, offsets, offsetsOffset, instanceCounts, instanceCountsOffset, drawcount) {
                var call = "multiDrawElementsInstancedWEBGL";
                counts = list(counts, call, 2);
                offsets = list(offsets, call, 5);
                instanceCounts = list(instanceCounts, call, 7);
                flushPending();
                context._multiDrawElements(mode, counts, countsOffset, type, offsets, offsetsOffset, instanceCounts,
                    instanceCountsOffset, drawcount);
            };
        },
        WEBGL_draw_buffers: function (ext, context) {
            ext.drawBuffersWEBGL = function (buffers) {
                flushPending();
                context._drawBuffers(buffers);
            };
        },
        EXT_polygon_offset_clamp: function (ext, context) {
            ext.polygonOffsetClampEXT = function (factor, units, clamp) {
                flushPending();
                context._polygonOffsetClamp(factor, units, clamp);
            };
        },
        OES_draw_buffers_indexed: function (ext, context) {
            ext.enableiOES = function (target, index) { flushPending(); context._enablei(target, index); };
            ext.disableiOES = function (target, index) { flushPending(); context._disablei(target, index); };
            ext.blendEquationiOES = function (index, mode) { flushPending(); context._blendEquationi(index, mode); };
            ext.blendEquationSeparateiOES = function (index, modeRGB, modeAlpha) {
                flushPending();
                context._blendEquationSeparatei(index, modeRGB, modeAlpha);
            };
            ext.blendFunciOES = function (index, src, dst) { flushPending(); context._blendFunci(index, src, dst); };
            ext.blendFuncSeparateiOES = function (index, srcRGB, dstRGB, srcAlpha, dstAlpha) {
                flushPending();
                context._blendFuncSeparatei(index, srcRGB, dstRGB, srcAlpha, dstAlpha);
            };
            ext.colorMaskiOES = function (index, r, g, b, a) {
                flushPending();
                context._colorMaski(index, r, g, b, a);
            };
        },
        EXT_clip_control: function (ext, context) {
            ext.clipControlEXT = function (origin, depth) {
                flushPending();
                context._clipControl(origin, depth);
            };
        },
        EXT_disjoint_timer_query_webgl2: function (ext, context) {
            ext.queryCounterEXT = function (query, target) {
                flushPending();
                try {
                    context._queryCounter(query, target);
                } catch (e) {
                    // The argument errors name the extension's call, as browsers word them.
                    if (e instanceof TypeError) {
                        throw new TypeError(String(e.message).replace("'queryCounter' on 'WebGL2RenderingContext'",
                            "'queryCounterEXT' on 'EXTDisjointTimerQueryWebGL2'"));
                    }
                    throw e;
                }
            };
        },
        EXT_disjoint_timer_query: function (ext, context) {
            // A query's result reaches the script only after it returned to the event loop.
            var pending = typeof WeakSet === "function" ? new WeakSet() : null;
            function holdBack(query) {
                if (!query || !pending)
                    return;
                pending.add(query);
                setTimeout(function () { pending.delete(query); }, 0);
            }
            // Argument errors name the extension's call and its query type, as browsers word them.
            function call(name, args) {
                flushPending();
                try {
                    return context["_" + name].apply(context, args);
                } catch (e) {
                    if (e instanceof TypeError) {
                        var message = String(e.message).replace("'WebGLQuery'", "'WebGLTimerQueryEXT'");
                        if (message.indexOf("Failed to execute") !== 0)
                            message = "Failed to execute '" + name + "' on 'EXTDisjointTimerQuery': " + message;
                        throw new TypeError(message);
                    }
                    throw e;
                }
            }
            ext.createQueryEXT = function () { return call("createQueryEXT", []); };
            ext.deleteQueryEXT = function (query) { call("deleteQueryEXT", [query]); };
            ext.isQueryEXT = function (query) { return call("isQueryEXT", [query]); };
            ext.beginQueryEXT = function (target, query) { call("beginQueryEXT", [target, query]); };
            ext.endQueryEXT = function (target) {
                var query = target === 0x88BF ? context._getQueryEXT(target, 0x8865) : null;
                call("endQueryEXT", [target]);
                holdBack(query);
            };
            ext.queryCounterEXT = function (query, target) {
                if (call("queryCounterEXT", [query, target]))
                    holdBack(query);
            };
            ext.getQueryEXT = function (target, pname) { return call("getQueryEXT", [target, pname]); };
            ext.getQueryObjectEXT = function (query, pname) {
                var value = call("getQueryObjectEXT", [query, pname]);
                if (value !== null && pending && pending.has(query) && (pname === 0x8866 || pname === 0x8867))
                    return pname === 0x8867 ? false : null;
                return value;
            };
        },
        WEBGL_debug_shaders: function (ext, context) {
            ext.getTranslatedShaderSource = function (shader) {
                flushPending();
                return context._getTranslatedShaderSource(shader);
            };
        },
        OES_vertex_array_object: function (ext, context) {
            // An extension object of a context lost since is lost too: it makes arrays that
            // never become valid and does nothing else.
            var made = context._restoreCount();
            function lost() { return isLost.call(context) || context._restoreCount() !== made; }
            ext.createVertexArrayOES = function () {
                flushPending();
                return lost() ? context._createLostVertexArray() : context._createVertexArray();
            };
            ext.deleteVertexArrayOES = function (array) {
                flushPending();
                if (!lost())
                    context._deleteVertexArray(array);
            };
            ext.isVertexArrayOES = function (array) { flushPending(); return !lost() && context._isVertexArray(array); };
            ext.bindVertexArrayOES = function (array) {
                flushPending();
                if (!lost())
                    context._bindVertexArray(array);
            };
        }
    };
    // An extension object stays with the context it was got from: once that context was
    // restored, its calls do nothing and answer as a lost context's (the page gets new objects).
    function lostOnRestore(ext, context) {
        var made = context._restoreCount();
        Object.keys(ext).forEach(function (key) {
            var fn = ext[key];
            if (typeof fn !== "function" || key.charAt(0) === "_")
                return;
            var answer = /^is/.test(key) ? false : /^(create|get)/.test(key) ? null : undefined;
            var call = function () {
                if (context._restoreCount() !== made)
                    return answer;
                return fn.apply(this, arguments);
            };
            Object.defineProperty(call, "name", { value: fn.name || key });
            Object.defineProperty(call, "length", { value: fn.length });
            ext[key] = call;
        });
    }
    // The interface each extension object is of, as browsers name them: objects print as such
    // ("[object WebGLMultiDraw]"). The interfaces are no globals.
    var extensionInterfaces = {
        ANGLE_instanced_arrays: "ANGLEInstancedArrays", EXT_blend_minmax: "EXTBlendMinMax",
        EXT_clip_control: "EXTClipControl", EXT_color_buffer_float: "EXTColorBufferFloat",
        EXT_color_buffer_half_float: "EXTColorBufferHalfFloat", EXT_conservative_depth: "EXTConservativeDepth",
        EXT_depth_clamp: "EXTDepthClamp", EXT_disjoint_timer_query: "EXTDisjointTimerQuery",
        EXT_disjoint_timer_query_webgl2: "EXTDisjointTimerQueryWebGL2", EXT_float_blend: "EXTFloatBlend",
        EXT_frag_depth: "EXTFragDepth", EXT_polygon_offset_clamp: "EXTPolygonOffsetClamp",
        EXT_shader_texture_lod: "EXTShaderTextureLOD", EXT_sRGB: "EXTsRGB",
        EXT_texture_compression_bptc: "EXTTextureCompressionBPTC",
        EXT_texture_compression_rgtc: "EXTTextureCompressionRGTC",
        EXT_texture_filter_anisotropic: "EXTTextureFilterAnisotropic",
        EXT_texture_mirror_clamp_to_edge: "EXTTextureMirrorClampToEdge", EXT_texture_norm16: "EXTTextureNorm16",
        KHR_parallel_shader_compile: "KHRParallelShaderCompile",
        NV_shader_noperspective_interpolation: "NVShaderNoperspectiveInterpolation",
        OES_draw_buffers_indexed: "OESDrawBuffersIndexed", OES_element_index_uint: "OESElementIndexUint",
        OES_fbo_render_mipmap: "OESFboRenderMipmap", OES_sample_variables: "OESSampleVariables",
        OES_shader_multisample_interpolation: "OESShaderMultisampleInterpolation",
        OES_standard_derivatives: "OESStandardDerivatives", OES_texture_float: "OESTextureFloat",
        OES_texture_float_linear: "OESTextureFloatLinear", OES_texture_half_float: "OESTextureHalfFloat",
        OES_texture_half_float_linear: "OESTextureHalfFloatLinear", OES_vertex_array_object: "OESVertexArrayObject",
        OVR_multiview2: "OVRMultiview2", WEBGL_blend_func_extended: "WebGLBlendFuncExtended",
        WEBGL_clip_cull_distance: "WebGLClipCullDistance", WEBGL_color_buffer_float: "WebGLColorBufferFloat",
        WEBGL_compressed_texture_astc: "WebGLCompressedTextureASTC",
        WEBGL_compressed_texture_etc: "WebGLCompressedTextureETC",
        WEBGL_compressed_texture_etc1: "WebGLCompressedTextureETC1",
        WEBGL_compressed_texture_pvrtc: "WebGLCompressedTexturePVRTC",
        WEBGL_compressed_texture_s3tc: "WebGLCompressedTextureS3TC",
        WEBGL_compressed_texture_s3tc_srgb: "WebGLCompressedTextureS3TCsRGB",
        WEBGL_debug_renderer_info: "WebGLDebugRendererInfo", WEBGL_debug_shaders: "WebGLDebugShaders",
        WEBGL_depth_texture: "WebGLDepthTexture", WEBGL_draw_buffers: "WebGLDrawBuffers",
        WEBGL_lose_context: "WebGLLoseContext", WEBGL_multi_draw: "WebGLMultiDraw",
        WEBGL_polygon_mode: "WebGLPolygonMode", WEBGL_provoking_vertex: "WebGLProvokingVertex",
        WEBGL_render_shared_exponent: "WebGLRenderSharedExponent", WEBGL_stencil_texturing: "WebGLStencilTexturing"
    };
    // An extension object's methods and constants live on its interface's prototype, one per
    // extension. The methods find the calls of the object they were called on here: on anything
    // else they throw ("Illegal invocation"), as a browser's do.
    var extensionCalls = new WeakMap();
    var extensionPrototypes = Object.create(null);
    function extensionMethod(key, fn) {
        var method = function () {
            var calls = extensionCalls.get(this);
            if (!calls)
                throw new TypeError("Illegal invocation");
            return calls[key].apply(this, arguments);
        };
        Object.defineProperty(method, "name", { value: fn.name || key });
        Object.defineProperty(method, "length", { value: fn.length });
        return method;
    }
    function extensionPrototype(extName, calls) {
        var made = extensionPrototypes[extName];
        if (made)
            return made;
        made = Object.create(Object.prototype);
        var members = extensionMembers[extName];
        for (var key in members)
            Object.defineProperty(made, key, { value: members[key], enumerable: true });
        Object.keys(calls).forEach(function (name) {
            if (typeof calls[name] === "function" && name.charAt(0) !== "_")
                Object.defineProperty(made, name, {
                    value: extensionMethod(name, calls[name]), writable: true, enumerable: true, configurable: true });
        });
        Object.defineProperty(made, Symbol.toStringTag, {
            value: extensionInterfaces[extName] || extName, configurable: true });
        extensionPrototypes[extName] = made;
        return made;
    }
    // The native extension objects print as the native class's; the page gets a plain object of
    // the extension's interface for each, made once.
    var pageExtensions = new WeakMap();
    var nativeGetExtension = proto.getExtension;
    proto.getExtension = function (name) {
        if (isLost.call(this))
            return null;
        var ext = nativeGetExtension.call(this, String(name));
        if (!ext || typeof ext !== "object")
            return ext;
        var made = pageExtensions.get(ext);
        if (made)
            return made;
        var extName = ext.getExtensionName;
        var calls = {};
        if (extensionFunctions[extName]) {
            extensionFunctions[extName](calls, this);
            if (extName !== "WEBGL_lose_context" && extName !== "OES_vertex_array_object")
                lostOnRestore(calls, this);
        }
        made = Object.create(extensionPrototype(extName, calls));
        // Calls of the runtime's own (a worker's context) stay on the object.
        Object.keys(calls).forEach(function (key) {
            if (key.charAt(0) === "_") {
                Object.defineProperty(made, key, { value: calls[key] });
                delete calls[key];
            }
        });
        extensionCalls.set(made, calls);
        pageExtensions.set(ext, made);
        return made;
    };

    // ---- Uniform locations ----
    // The native context answers a uniform location as a number (GL's location plus one).
    // Scripts get a WebGLUniformLocation object for it instead, a new one on every call as browsers
    // give them: two calls for the same uniform give two objects, each with its own properties.
    // (The GLBatch stream, when it is on, makes location objects of its own.)
    function WebGLUniformLocation() {
        throw new TypeError("Illegal constructor");
    }
    if (!native.nativeGLBatch) {
        // The number is an own property of the location object under a key of this closure:
        // a property read the engine caches per call site, where a WeakMap lookup hashes the
        // object on every uniform call.
        var NUMBER = typeof Symbol === "function" ? Symbol("location") : null;
        var nativeGetUniformLocation = proto.getUniformLocation;
        proto.getUniformLocation = function (program, name) {
            var number = nativeGetUniformLocation.call(this, program, name);
            if (typeof number !== "number" || !NUMBER)
                return number;
            var location = Object.create(WebGLUniformLocation.prototype);
            Object.defineProperty(location, NUMBER, { value: number });
            return location;
        };
        // The number of a location object; null for null (GL then gets -1 and ignores the call).
        // Anything else is no WebGLUniformLocation: a TypeError, as the IDL conversion gives.
        var notALocation = function (position) {
            return new TypeError("parameter " + position + " is not of type 'WebGLUniformLocation'.");
        };
        var numberOf = function (location) {
            if (location === null || location === undefined)
                return null;
            if (!NUMBER)
                return location;
            var number = typeof location === "object" ? location[NUMBER] : undefined;
            if (number === undefined)
                throw notALocation(1);
            return number;
        };
        var withLocation = function (fn) {
            return function (location, a, b, c, d, e) {
                return fn.call(this, numberOf(location), a, b, c, d, e);
            };
        };
        Object.getOwnPropertyNames(proto).forEach(function (key) {
            if (/^uniform(\d|Matrix)/.test(key) && typeof proto[key] === "function")
                proto[key] = withLocation(proto[key]);
        });
        var nativeGetUniform = proto.getUniform;
        // Its location is not nullable.
        proto.getUniform = function (program, location) {
            if (!NUMBER)
                return nativeGetUniform.call(this, program, location);
            var number = location === null || location === undefined ? undefined
                : typeof location === "object" ? location[NUMBER] : undefined;
            if (number === undefined)
                throw notALocation(2);
            return nativeGetUniform.call(this, program, number);
        };
        if (wg)
            wg.uniformLocationNumber = numberOf;
    }
    if (!global.WebGLUniformLocation)
        global.WebGLUniformLocation = WebGLUniformLocation;

    // ---- Result interfaces ----
    // The native context makes its getActiveAttrib/getActiveUniform and getShaderPrecisionFormat
    // results with these prototypes; like the other WebGL interfaces, scripts cannot construct them.
    ["WebGLActiveInfo", "WebGLShaderPrecisionFormat"].forEach(function (className) {
        if (!native[className]) {
            var constructor = function () {
                throw new TypeError("Illegal constructor");
            };
            Object.defineProperty(constructor, "name", { value: className });
            Object.defineProperty(native, className, { value: constructor });
        }
        if (!global[className])
            global[className] = native[className];
    });

    // ---- Script-visible classes ----
    ["WebGLObject", "WebGLBuffer", "WebGLFramebuffer", "WebGLProgram",
        "WebGLRenderbuffer", "WebGLShader", "WebGLTexture"].forEach(function (className) {
        if (native[className] && !global[className])
            global[className] = native[className];
    });

    // ---- Context set-up ----
    // Called by the DOM part for each new WebGL context, after any set-up registered before.
    if (wg) {
        wg.contextSetup = wg.contextSetup || {};
        var previousSetup = wg.contextSetup[1];
        wg.contextSetup[1] = function (context, canvas, bits) {
            // Enumerable, as an IDL attribute is: pages copy a context's members with for...in.
            Object.defineProperty(context, "canvas", { value: canvas, configurable: true, enumerable: true });
            if (previousSetup)
                previousSetup(context, canvas, bits);
        };
    }
})(typeof window !== "undefined" ? window : this, vesko_native);
