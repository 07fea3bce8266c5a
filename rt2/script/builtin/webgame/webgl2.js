// The WebGL 2 adapter: part of the built-in WebGame script.
//
// The native side offers WebGL2RenderingContext (on vesko_native), a class derived from
// WebGLRenderingContext with the calls WebGL 2 adds. This part completes it: the WebGL 2.0
// constants, the overloads WebGL 2 gives older calls (sub-ranges of typed arrays, uploads from
// and reads into pixel buffers), the results that are sequences (plain arrays here), query
// results held back until the script returned to the event loop, and canvas.getContext("webgl2")'s
// set-up. WebGL 1's additions (webgl.js) reach a WebGL 2 context through the class's parent.
(function (global, native) {
    "use strict";

    if (!native || !native.WebGL2RenderingContext || !native.WebGLRenderingContext)
        return;
    var wg = native._webgame;

    var proto1 = native.WebGLRenderingContext.prototype;
    // The page's contexts are plain objects over plain prototypes, as WebGL 1's (webgl.js): this
    // one forwards WebGL 2's own calls to the native context.
    var Context2 = wg && wg.webglPageInterface
        ? wg.webglPageInterface("WebGL2RenderingContext", native.WebGL2RenderingContext, proto1)
        : native.WebGL2RenderingContext;
    var proto = Context2.prototype;

    // ---- Constants (WebGL 2.0; WebGL 1's come from the parent) ----
    var constants = {
        READ_BUFFER: 0x0C02, UNPACK_ROW_LENGTH: 0x0CF2, UNPACK_SKIP_ROWS: 0x0CF3, UNPACK_SKIP_PIXELS: 0x0CF4,
        PACK_ROW_LENGTH: 0x0D02, PACK_SKIP_ROWS: 0x0D03, PACK_SKIP_PIXELS: 0x0D04, COLOR: 0x1800,
        DEPTH: 0x1801, STENCIL: 0x1802, RED: 0x1903, RGB8: 0x8051, RGBA8: 0x8058, RGB10_A2: 0x8059,
        TEXTURE_BINDING_3D: 0x806A, UNPACK_SKIP_IMAGES: 0x806D, UNPACK_IMAGE_HEIGHT: 0x806E,
        TEXTURE_3D: 0x806F, TEXTURE_WRAP_R: 0x8072, MAX_3D_TEXTURE_SIZE: 0x8073,
        UNSIGNED_INT_2_10_10_10_REV: 0x8368, MAX_ELEMENTS_VERTICES: 0x80E8, MAX_ELEMENTS_INDICES: 0x80E9,
        TEXTURE_MIN_LOD: 0x813A, TEXTURE_MAX_LOD: 0x813B, TEXTURE_BASE_LEVEL: 0x813C,
        TEXTURE_MAX_LEVEL: 0x813D, MIN: 0x8007, MAX: 0x8008, DEPTH_COMPONENT24: 0x81A6,
        MAX_TEXTURE_LOD_BIAS: 0x84FD, TEXTURE_COMPARE_MODE: 0x884C, TEXTURE_COMPARE_FUNC: 0x884D,
        CURRENT_QUERY: 0x8865, QUERY_RESULT: 0x8866, QUERY_RESULT_AVAILABLE: 0x8867, STREAM_READ: 0x88E1,
        STREAM_COPY: 0x88E2, STATIC_READ: 0x88E5, STATIC_COPY: 0x88E6, DYNAMIC_READ: 0x88E9,
        DYNAMIC_COPY: 0x88EA, MAX_DRAW_BUFFERS: 0x8824, DRAW_BUFFER0: 0x8825, DRAW_BUFFER1: 0x8826,
        DRAW_BUFFER2: 0x8827, DRAW_BUFFER3: 0x8828, DRAW_BUFFER4: 0x8829, DRAW_BUFFER5: 0x882A,
        DRAW_BUFFER6: 0x882B, DRAW_BUFFER7: 0x882C, DRAW_BUFFER8: 0x882D, DRAW_BUFFER9: 0x882E,
        DRAW_BUFFER10: 0x882F, DRAW_BUFFER11: 0x8830, DRAW_BUFFER12: 0x8831, DRAW_BUFFER13: 0x8832,
        DRAW_BUFFER14: 0x8833, DRAW_BUFFER15: 0x8834, MAX_FRAGMENT_UNIFORM_COMPONENTS: 0x8B49,
        MAX_VERTEX_UNIFORM_COMPONENTS: 0x8B4A, SAMPLER_3D: 0x8B5F, SAMPLER_2D_SHADOW: 0x8B62,
        FRAGMENT_SHADER_DERIVATIVE_HINT: 0x8B8B, PIXEL_PACK_BUFFER: 0x88EB, PIXEL_UNPACK_BUFFER: 0x88EC,
        PIXEL_PACK_BUFFER_BINDING: 0x88ED, PIXEL_UNPACK_BUFFER_BINDING: 0x88EF, FLOAT_MAT2x3: 0x8B65,
        FLOAT_MAT2x4: 0x8B66, FLOAT_MAT3x2: 0x8B67, FLOAT_MAT3x4: 0x8B68, FLOAT_MAT4x2: 0x8B69,
        FLOAT_MAT4x3: 0x8B6A, SRGB: 0x8C40, SRGB8: 0x8C41, SRGB8_ALPHA8: 0x8C43,
        COMPARE_REF_TO_TEXTURE: 0x884E, RGBA32F: 0x8814, RGB32F: 0x8815, RGBA16F: 0x881A, RGB16F: 0x881B,
        VERTEX_ATTRIB_ARRAY_INTEGER: 0x88FD, MAX_ARRAY_TEXTURE_LAYERS: 0x88FF,
        MIN_PROGRAM_TEXEL_OFFSET: 0x8904, MAX_PROGRAM_TEXEL_OFFSET: 0x8905, MAX_VARYING_COMPONENTS: 0x8B4B,
        TEXTURE_2D_ARRAY: 0x8C1A, TEXTURE_BINDING_2D_ARRAY: 0x8C1D, R11F_G11F_B10F: 0x8C3A,
        UNSIGNED_INT_10F_11F_11F_REV: 0x8C3B, RGB9_E5: 0x8C3D, UNSIGNED_INT_5_9_9_9_REV: 0x8C3E,
        TRANSFORM_FEEDBACK_BUFFER_MODE: 0x8C7F, MAX_TRANSFORM_FEEDBACK_SEPARATE_COMPONENTS: 0x8C80,
        TRANSFORM_FEEDBACK_VARYINGS: 0x8C83, TRANSFORM_FEEDBACK_BUFFER_START: 0x8C84,
        TRANSFORM_FEEDBACK_BUFFER_SIZE: 0x8C85, TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN: 0x8C88,
        RASTERIZER_DISCARD: 0x8C89, MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS: 0x8C8A,
        MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS: 0x8C8B, INTERLEAVED_ATTRIBS: 0x8C8C, SEPARATE_ATTRIBS: 0x8C8D,
        TRANSFORM_FEEDBACK_BUFFER: 0x8C8E, TRANSFORM_FEEDBACK_BUFFER_BINDING: 0x8C8F, RGBA32UI: 0x8D70,
        RGB32UI: 0x8D71, RGBA16UI: 0x8D76, RGB16UI: 0x8D77, RGBA8UI: 0x8D7C, RGB8UI: 0x8D7D, RGBA32I: 0x8D82,
        RGB32I: 0x8D83, RGBA16I: 0x8D88, RGB16I: 0x8D89, RGBA8I: 0x8D8E, RGB8I: 0x8D8F, RED_INTEGER: 0x8D94,
        RGB_INTEGER: 0x8D98, RGBA_INTEGER: 0x8D99, SAMPLER_2D_ARRAY: 0x8DC1, SAMPLER_2D_ARRAY_SHADOW: 0x8DC4,
        SAMPLER_CUBE_SHADOW: 0x8DC5, UNSIGNED_INT_VEC2: 0x8DC6, UNSIGNED_INT_VEC3: 0x8DC7,
        UNSIGNED_INT_VEC4: 0x8DC8, INT_SAMPLER_2D: 0x8DCA, INT_SAMPLER_3D: 0x8DCB, INT_SAMPLER_CUBE: 0x8DCC,
        INT_SAMPLER_2D_ARRAY: 0x8DCF, UNSIGNED_INT_SAMPLER_2D: 0x8DD2, UNSIGNED_INT_SAMPLER_3D: 0x8DD3,
        UNSIGNED_INT_SAMPLER_CUBE: 0x8DD4, UNSIGNED_INT_SAMPLER_2D_ARRAY: 0x8DD7, DEPTH_COMPONENT32F: 0x8CAC,
        DEPTH32F_STENCIL8: 0x8CAD, FLOAT_32_UNSIGNED_INT_24_8_REV: 0x8DAD,
        FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING: 0x8210, FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE: 0x8211,
        FRAMEBUFFER_ATTACHMENT_RED_SIZE: 0x8212, FRAMEBUFFER_ATTACHMENT_GREEN_SIZE: 0x8213,
        FRAMEBUFFER_ATTACHMENT_BLUE_SIZE: 0x8214, FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE: 0x8215,
        FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE: 0x8216, FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE: 0x8217,
        FRAMEBUFFER_DEFAULT: 0x8218, UNSIGNED_INT_24_8: 0x84FA, DEPTH24_STENCIL8: 0x88F0,
        UNSIGNED_NORMALIZED: 0x8C17, DRAW_FRAMEBUFFER_BINDING: 0x8CA6, READ_FRAMEBUFFER: 0x8CA8,
        DRAW_FRAMEBUFFER: 0x8CA9, READ_FRAMEBUFFER_BINDING: 0x8CAA, RENDERBUFFER_SAMPLES: 0x8CAB,
        FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER: 0x8CD4, MAX_COLOR_ATTACHMENTS: 0x8CDF, COLOR_ATTACHMENT1: 0x8CE1,
        COLOR_ATTACHMENT2: 0x8CE2, COLOR_ATTACHMENT3: 0x8CE3, COLOR_ATTACHMENT4: 0x8CE4,
        COLOR_ATTACHMENT5: 0x8CE5, COLOR_ATTACHMENT6: 0x8CE6, COLOR_ATTACHMENT7: 0x8CE7,
        COLOR_ATTACHMENT8: 0x8CE8, COLOR_ATTACHMENT9: 0x8CE9, COLOR_ATTACHMENT10: 0x8CEA,
        COLOR_ATTACHMENT11: 0x8CEB, COLOR_ATTACHMENT12: 0x8CEC, COLOR_ATTACHMENT13: 0x8CED,
        COLOR_ATTACHMENT14: 0x8CEE, COLOR_ATTACHMENT15: 0x8CEF, FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: 0x8D56,
        MAX_SAMPLES: 0x8D57, HALF_FLOAT: 0x140B, RG: 0x8227, RG_INTEGER: 0x8228, R8: 0x8229, RG8: 0x822B,
        R16F: 0x822D, R32F: 0x822E, RG16F: 0x822F, RG32F: 0x8230, R8I: 0x8231, R8UI: 0x8232, R16I: 0x8233,
        R16UI: 0x8234, R32I: 0x8235, R32UI: 0x8236, RG8I: 0x8237, RG8UI: 0x8238, RG16I: 0x8239, RG16UI: 0x823A,
        RG32I: 0x823B, RG32UI: 0x823C, VERTEX_ARRAY_BINDING: 0x85B5, R8_SNORM: 0x8F94, RG8_SNORM: 0x8F95,
        RGB8_SNORM: 0x8F96, RGBA8_SNORM: 0x8F97, SIGNED_NORMALIZED: 0x8F9C, COPY_READ_BUFFER: 0x8F36,
        COPY_WRITE_BUFFER: 0x8F37, COPY_READ_BUFFER_BINDING: 0x8F36, COPY_WRITE_BUFFER_BINDING: 0x8F37,
        UNIFORM_BUFFER: 0x8A11, UNIFORM_BUFFER_BINDING: 0x8A28, UNIFORM_BUFFER_START: 0x8A29,
        UNIFORM_BUFFER_SIZE: 0x8A2A, MAX_VERTEX_UNIFORM_BLOCKS: 0x8A2B, MAX_FRAGMENT_UNIFORM_BLOCKS: 0x8A2D,
        MAX_COMBINED_UNIFORM_BLOCKS: 0x8A2E, MAX_UNIFORM_BUFFER_BINDINGS: 0x8A2F,
        MAX_UNIFORM_BLOCK_SIZE: 0x8A30, MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS: 0x8A31,
        MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS: 0x8A33, UNIFORM_BUFFER_OFFSET_ALIGNMENT: 0x8A34,
        ACTIVE_UNIFORM_BLOCKS: 0x8A36, UNIFORM_TYPE: 0x8A37, UNIFORM_SIZE: 0x8A38, UNIFORM_BLOCK_INDEX: 0x8A3A,
        UNIFORM_OFFSET: 0x8A3B, UNIFORM_ARRAY_STRIDE: 0x8A3C, UNIFORM_MATRIX_STRIDE: 0x8A3D,
        UNIFORM_IS_ROW_MAJOR: 0x8A3E, UNIFORM_BLOCK_BINDING: 0x8A3F, UNIFORM_BLOCK_DATA_SIZE: 0x8A40,
        UNIFORM_BLOCK_ACTIVE_UNIFORMS: 0x8A42, UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES: 0x8A43,
        UNIFORM_BLOCK_REFERENCED_BY_VERTEX_SHADER: 0x8A44, UNIFORM_BLOCK_REFERENCED_BY_FRAGMENT_SHADER: 0x8A46,
        INVALID_INDEX: 0xFFFFFFFF, MAX_VERTEX_OUTPUT_COMPONENTS: 0x9122, MAX_FRAGMENT_INPUT_COMPONENTS: 0x9125,
        MAX_SERVER_WAIT_TIMEOUT: 0x9111, OBJECT_TYPE: 0x9112, SYNC_CONDITION: 0x9113, SYNC_STATUS: 0x9114,
        SYNC_FLAGS: 0x9115, SYNC_FENCE: 0x9116, SYNC_GPU_COMMANDS_COMPLETE: 0x9117, UNSIGNALED: 0x9118,
        SIGNALED: 0x9119, ALREADY_SIGNALED: 0x911A, TIMEOUT_EXPIRED: 0x911B, CONDITION_SATISFIED: 0x911C,
        WAIT_FAILED: 0x911D, SYNC_FLUSH_COMMANDS_BIT: 0x00000001, VERTEX_ATTRIB_ARRAY_DIVISOR: 0x88FE,
        ANY_SAMPLES_PASSED: 0x8C2F, ANY_SAMPLES_PASSED_CONSERVATIVE: 0x8D6A, SAMPLER_BINDING: 0x8919,
        RGB10_A2UI: 0x906F, INT_2_10_10_10_REV: 0x8D9F, TRANSFORM_FEEDBACK: 0x8E22,
        TRANSFORM_FEEDBACK_PAUSED: 0x8E23, TRANSFORM_FEEDBACK_ACTIVE: 0x8E24,
        TRANSFORM_FEEDBACK_BINDING: 0x8E25, TEXTURE_IMMUTABLE_FORMAT: 0x912F, MAX_ELEMENT_INDEX: 0x8D6B,
        TEXTURE_IMMUTABLE_LEVELS: 0x82DF, TIMEOUT_IGNORED: -1, MAX_CLIENT_WAIT_TIMEOUT_WEBGL: 0x9247
    };
    for (var name in constants) {
        proto[name] = constants[name];
        Context2[name] = constants[name];
    }
    for (var name1 in proto1) {
        if (typeof proto1[name1] === "number" && /^[A-Z0-9_]+$/.test(name1) && !(name1 in Context2))
            Context2[name1] = proto1[name1];
    }

    // ---- WebGL 1's calls, on WebGL 2's own prototype ----
    // The GLBatch stream (when it is on) replaces WebGL 1's functions with its writers after this
    // part ran: a WebGL 2 context then takes those over with the rest of WebGL 1's prototype
    // (takeOwnPrototype below), and WebGL 2's own calls go to the context directly, after the
    // commands the stream still holds, with the stream's objects and locations made the
    // context's own.
    var nativeCode = /\{\s*\[native code\]\s*\}\s*$/;
    // A native function, or the forward to one that the page's prototypes hold.
    function isNative(fn) {
        return (wg && wg.isWebGLForward && wg.isWebGLForward(fn))
            || nativeCode.test(Function.prototype.toString.call(fn));
    }
    if (!native.nativeGLBatch) {
        Object.getOwnPropertyNames(proto1).forEach(function (key) {
            var descriptor = Object.getOwnPropertyDescriptor(proto1, key);
            if (!descriptor || typeof descriptor.value !== "function" || key === "constructor"
                || Object.prototype.hasOwnProperty.call(proto, key)
                || !isNative(descriptor.value))
                return;
            proto[key] = descriptor.value;
        });
    } else {
        Object.getOwnPropertyNames(proto).forEach(function (key) {
            var descriptor = Object.getOwnPropertyDescriptor(proto, key);
            if (!descriptor || typeof descriptor.value !== "function" || key === "constructor"
                || !isNative(descriptor.value))
                return;
            var fn = descriptor.value;
            var locationFirst = /^uniform(\d|Matrix)/.test(key);
            // What answers with an object answers with the script's own.
            var answers = /^get/.test(key);
            proto[key] = function () {
                var args = wg && wg.glbatchDirectArguments ? wg.glbatchDirectArguments(arguments, locationFirst)
                    : arguments;
                var result = fn.apply(this, args);
                return answers && wg.glbatchScriptObject ? wg.glbatchScriptObject(result) : result;
            };
        });
    }
    // WebGL 1's function `key` as the context has it when called: the context's own copy, or
    // else WebGL 1's prototype's at the time of the call (where later parts add their layers).
    function webgl1(key) {
        if (Object.prototype.hasOwnProperty.call(proto, key))
            return proto[key];
        return function () {
            return proto1[key].apply(this, arguments);
        };
    }

    // ---- Uniform locations: WebGL 2's own uniform calls take webgl.js's location objects ----
    if (wg && wg.uniformLocationNumber) {
        var numberOf = wg.uniformLocationNumber;
        Object.getOwnPropertyNames(proto).forEach(function (key) {
            if (!/^uniform(\d|Matrix)/.test(key) || typeof proto[key] !== "function")
                return;
            var fn = proto[key];
            proto[key] = function (location, a, b, c, d, e) {
                return fn.call(this, numberOf(location), a, b, c, d, e);
            };
        });
    }

    // ---- Sub-ranges of typed arrays (srcOffset, srcLength / length) ----
    function isView(value) {
        return value && typeof value === "object" && ArrayBuffer.isView(value) && !(value instanceof DataView);
    }
    // The part of `view` from element `offset`, `length` elements long (0: to the end); null when
    // the range is outside the view (the call then reports INVALID_VALUE itself).
    function range(view, offset, length) {
        offset = offset >>> 0;
        length = length >>> 0;
        if (offset > view.length || (length && offset + length > view.length))
            return null;
        return view.subarray(offset, length ? offset + length : view.length);
    }
    // The pixels of a texture upload from element `offset` on: a view with none left (offset at
    // or past the end) holds too little for any upload, an INVALID_OPERATION the call reports.
    function pixelRange(view, offset) {
        return range(view, offset, 0) || view.subarray(view.length);
    }
    function invalidValue(context) {
        // An out-of-range sub-range: INVALID_VALUE through a call GL refuses the same way.
        context.bindBufferRange(constants.UNIFORM_BUFFER, 0, null, -1, 1);
    }

    var nativeBufferData = webgl1("bufferData");
    proto.bufferData = function (target, data, usage, srcOffset, length) {
        if (arguments.length > 3 && isView(data)) {
            var part = range(data, srcOffset, length);
            if (!part)
                return invalidValue(this);
            return nativeBufferData.call(this, target, part, usage);
        }
        return nativeBufferData.call(this, target, data, usage);
    };
    var nativeBufferSubData = webgl1("bufferSubData");
    proto.bufferSubData = function (target, offset, data, srcOffset, length) {
        if (arguments.length > 3 && isView(data)) {
            var part = range(data, srcOffset, length);
            if (!part)
                return invalidValue(this);
            return nativeBufferSubData.call(this, target, offset, part);
        }
        return nativeBufferSubData.call(this, target, offset, data);
    };

    // uniform*v(location, data, srcOffset, srcLength) and uniformMatrix*fv(location, transpose,
    // data, srcOffset, srcLength).
    function withRange(fn, dataIndex, ArrayType) {
        return function () {
            var args = Array.prototype.slice.call(arguments);
            if (args.length > dataIndex + 1) {
                var data = args[dataIndex];
                if (!isView(data))
                    data = new ArrayType(data || []);
                var part = range(data, args[dataIndex + 1], args[dataIndex + 2]);
                if (!part)
                    return invalidValue(this);
                args = args.slice(0, dataIndex).concat([part]);
            }
            return fn.apply(this, args);
        };
    }
    ["uniform1fv", "uniform2fv", "uniform3fv", "uniform4fv", "uniform1iv", "uniform2iv", "uniform3iv",
        "uniform4iv", "uniform1uiv", "uniform2uiv", "uniform3uiv", "uniform4uiv"].forEach(function (key) {
        // Unsigned lists reach the native side as the same bits in an Int32Array (see asInt32).
        var type = /iv$/.test(key) ? Int32Array : Float32Array;
        proto[key] = withRange(key in proto1 ? webgl1(key) : proto[key], 1, type);
    });
    ["uniformMatrix2fv", "uniformMatrix3fv", "uniformMatrix4fv", "uniformMatrix2x3fv", "uniformMatrix2x4fv",
        "uniformMatrix3x2fv", "uniformMatrix3x4fv", "uniformMatrix4x2fv", "uniformMatrix4x3fv"].forEach(function (key) {
        proto[key] = withRange(key in proto1 ? webgl1(key) : proto[key], 2, Float32Array);
    });

    // Lists of unsigned integers reach the native side as the same bits in an Int32Array.
    function asInt32(values) {
        if (values instanceof Uint32Array)
            return new Int32Array(values.buffer, values.byteOffset, values.length);
        return values;
    }
    ["uniform1uiv", "uniform2uiv", "uniform3uiv", "uniform4uiv"].forEach(function (key) {
        var fn = proto[key];
        proto[key] = function (location, data) {
            var args = Array.prototype.slice.call(arguments);
            args[1] = asInt32(data);
            return fn.apply(this, args);
        };
    });
    var clearBufferuiv = proto.clearBufferuiv;
    proto.clearBufferuiv = function (buffer, drawBuffer, values, srcOffset) {
        return clearBufferuiv.call(this, buffer, drawBuffer, asInt32(values), srcOffset || 0);
    };
    ["drawBuffers", "invalidateFramebuffer", "invalidateSubFramebuffer"].forEach(function (key) {
        var fn = proto[key];
        proto[key] = function () {
            var args = Array.prototype.slice.call(arguments);
            var at = key === "drawBuffers" ? 0 : 1;
            args[at] = asInt32(args[at]);
            return fn.apply(this, args);
        };
    });

    // Fewer than four values: INVALID_VALUE, as the float forms give.
    proto.vertexAttribI4iv = function (index, values) {
        values = values || [];
        if (values.length < 4)
            return invalidValue(this);
        return this.vertexAttribI4i(index, values[0], values[1], values[2], values[3]);
    };
    proto.vertexAttribI4uiv = function (index, values) {
        values = values || [];
        if (values.length < 4)
            return invalidValue(this);
        return this.vertexAttribI4ui(index, values[0], values[1], values[2], values[3]);
    };

    // ---- Uploads: from a pixel unpack buffer (a number), a sub-range, or an element ----
    // Images, canvases, image data and a video's current picture go to one native entry, which
    // cuts the part the unpack parameters and the size name from them (a sub-rectangle, or a 3D
    // upload's images).
    var NativeImage = native.Image;
    function elementSource(source) {
        if (!source || typeof source !== "object" || isView(source))
            return null;
        // Another origin's pixels (an image, or a canvas they were drawn on) never reach a texture.
        if (source._tainted || source._originDirty) {
            var message = "The source holds cross-origin data.";
            throw wg && wg.domException ? wg.domException("SecurityError", message) : new Error(message);
        }
        // A video's picture is image data (video.js reads it); a video without one uploads nothing.
        var picture = typeof wg.videoPicture === "function" ? wg.videoPicture(source) : undefined;
        if (picture !== undefined)
            return picture ? { kind: 2, source: picture.data, width: picture.width, height: picture.height }
                : { kind: -1 };
        if (wg && wg.svgAtElementSize)
            source = wg.svgAtElementSize(source);
        if (typeof source.getContext === "function")
            return { kind: 1, source: source };
        // Image elements keep the native image they load into.
        if (source._native && typeof source._native === "object")
            return { kind: 0, source: source._native };
        if (typeof NativeImage === "function" && source instanceof NativeImage)
            return { kind: 0, source: source };
        var data = source.data;
        if (typeof source.width === "number" && typeof source.height === "number" && data
            && typeof data.length === "number" && data.BYTES_PER_ELEMENT === 1)
            return { kind: 2, source: data, width: source.width, height: source.height };
        return null;
    }
    var kTexImage2D = 0, kTexSubImage2D = 1, kTexImage3D = 2, kTexSubImage3D = 3;
    function fromElement(context, call, target, level, internalformat, x, y, z, sized, width, height, depth,
        border, format, type, element) {
        if (element.kind < 0)
            return undefined;
        return context._texFromSource(call, target, level, internalformat, x, y, z, sized ? 1 : 0, width, height,
            depth, border, format, type, element.kind, element.source, element.width || 0, element.height || 0);
    }

    var texImage2D1 = webgl1("texImage2D");
    proto.texImage2D = function (target, level, internalformat, a, b, c, d, e, f, g) {
        var element;
        if (arguments.length >= 9) {
            if (typeof f === "number")
                return this._texImage2DFromBuffer(target, level, internalformat, a, b, c, d, e, f);
            if (isView(f) || f === null || f === undefined) {
                var pixels = f;
                if (arguments.length > 9 && isView(f)) {
                    pixels = pixelRange(f, g);
                }
                return texImage2D1.call(this, target, level, internalformat, a, b, c, d, e, pixels);
            }
            // An element with a size: the sub-rectangle of it the unpack parameters place.
            if ((element = elementSource(f)))
                return fromElement(this, kTexImage2D, target, level, internalformat, 0, 0, 0, true, a, b, 1, c, d,
                    e, element);
            return texImage2D1.call(this, target, level, internalformat, d, e, f);
        }
        if (arguments.length === 6 && (element = elementSource(c)))
            return fromElement(this, kTexImage2D, target, level, internalformat, 0, 0, 0, false, 0, 0, 1, 0, a, b,
                element);
        return texImage2D1.apply(this, arguments);
    };
    var texSubImage2D1 = webgl1("texSubImage2D");
    proto.texSubImage2D = function (target, level, x, y, a, b, c, d, e, f) {
        var element;
        if (arguments.length >= 9) {
            if (typeof e === "number")
                return this._texSubImage2DFromBuffer(target, level, x, y, a, b, c, d, e);
            if (isView(e) || e === null || e === undefined) {
                var pixels = e;
                if (arguments.length > 9 && isView(e)) {
                    pixels = pixelRange(e, f);
                }
                return texSubImage2D1.call(this, target, level, x, y, a, b, c, d, pixels);
            }
            if ((element = elementSource(e)))
                return fromElement(this, kTexSubImage2D, target, level, 0, x, y, 0, true, a, b, 1, 0, c, d, element);
            return texSubImage2D1.call(this, target, level, x, y, c, d, e);
        }
        if (arguments.length === 7 && (element = elementSource(c)))
            return fromElement(this, kTexSubImage2D, target, level, 0, x, y, 0, false, 0, 0, 1, 0, a, b, element);
        return texSubImage2D1.apply(this, arguments);
    };
    var texImage3D = proto.texImage3D;
    proto.texImage3D = function (target, level, internalformat, width, height, depth, border, format, type,
        source, srcOffset) {
        if (arguments.length > 10 && isView(source)) {
            source = pixelRange(source, srcOffset);
        }
        if (typeof source === "number")
            return this._texImage3DFromBuffer(target, level, internalformat, width, height, depth, border, format,
                type, source);
        var element = elementSource(source);
        if (element)
            return fromElement(this, kTexImage3D, target, level, internalformat, 0, 0, 0, true, width, height, depth,
                border, format, type, element);
        if (source !== null && source !== undefined && !isView(source)) {
            console.error("texImage3D: this kind of source is not taken here");
            return;
        }
        return texImage3D.call(this, target, level, internalformat, width, height, depth, border, format, type,
            source === undefined ? null : source);
    };
    // compressedTexImage2D and 3D(..., border, data[, srcOffset[, srcLengthOverride]]) or, from the
    // bound pixel unpack buffer, (..., border, imageSize, offset); the sub-image calls alike.
    function compressedUpload(name, fromView, fromBuffer, dataIndex) {
        return function () {
            var args = Array.prototype.slice.call(arguments, 0, dataIndex);
            var data = arguments[dataIndex];
            if (typeof data === "number")
                return fromBuffer.apply(this, args.concat([data, Number(arguments[dataIndex + 1]) || 0]));
            // Compressed data may come in a DataView too: its bytes, as a byte array.
            if (data instanceof DataView)
                data = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
            if (isView(data) && arguments.length > dataIndex + 1) {
                data = range(data, arguments[dataIndex + 1], arguments[dataIndex + 2]);
                if (!data)
                    return invalidValue(this);
            }
            if (!isView(data))
                throw new TypeError("Failed to execute '" + name + "' on 'WebGL2RenderingContext': parameter "
                    + (dataIndex + 1) + " is not of type 'ArrayBufferView'.");
            return fromView.apply(this, args.concat([data]));
        };
    }
    proto.compressedTexImage2D = compressedUpload("compressedTexImage2D", webgl1("compressedTexImage2D"),
        proto._compressedTexImage2DFromBuffer, 6);
    proto.compressedTexSubImage2D = compressedUpload("compressedTexSubImage2D", webgl1("compressedTexSubImage2D"),
        proto._compressedTexSubImage2DFromBuffer, 7);
    proto.compressedTexImage3D = compressedUpload("compressedTexImage3D", proto._compressedTexImage3D,
        proto._compressedTexImage3DFromBuffer, 7);
    proto.compressedTexSubImage3D = compressedUpload("compressedTexSubImage3D", proto._compressedTexSubImage3D,
        proto._compressedTexSubImage3DFromBuffer, 9);
    var texSubImage3D = proto.texSubImage3D;
    proto.texSubImage3D = function (target, level, x, y, z, width, height, depth, format, type, source,
        srcOffset) {
        if (arguments.length > 11 && isView(source)) {
            source = pixelRange(source, srcOffset);
        }
        if (typeof source === "number")
            return this._texSubImage3DFromBuffer(target, level, x, y, z, width, height, depth, format, type, source);
        var element = elementSource(source);
        if (element)
            return fromElement(this, kTexSubImage3D, target, level, 0, x, y, z, true, width, height, depth, 0,
                format, type, element);
        if (!isView(source)) {
            console.error("texSubImage3D: this kind of source is not taken here");
            return;
        }
        return texSubImage3D.call(this, target, level, x, y, z, width, height, depth, format, type, source);
    };

    var readPixels1 = webgl1("readPixels");
    proto.readPixels = function (x, y, width, height, format, type, destination, dstOffset) {
        if (typeof destination === "number")
            return this._readPixelsToBuffer(x, y, width, height, format, type, destination);
        if (arguments.length > 7 && isView(destination)) {
            destination = range(destination, dstOffset, 0);
            if (!destination)
                return invalidValue(this);
        }
        return readPixels1.call(this, x, y, width, height, format, type, destination);
    };

    // ---- Results that are sequences ----
    var getUniformIndices = proto.getUniformIndices;
    proto.getUniformIndices = function (program, names) {
        var indices = getUniformIndices.call(this, program, names);
        return indices ? Array.prototype.slice.call(indices) : null;
    };
    var getActiveUniforms = proto.getActiveUniforms;
    proto.getActiveUniforms = function (program, indices, pname) {
        var values = getActiveUniforms.call(this, program, asInt32(indices), pname);
        if (!values)
            return null;
        var list = Array.prototype.slice.call(values);
        return pname === constants.UNIFORM_IS_ROW_MAJOR ? list.map(function (v) { return v !== 0; }) : list;
    };

    // ---- Queries answer after the script returned to the event loop ----
    var pendingQueries = typeof WeakSet === "function" ? new WeakSet() : null;
    // Keeps `object` in the set `pending` until the script returned to the event loop.
    function holdBack(pending, object) {
        if (!object || !pending)
            return;
        pending.add(object);
        var release = function () { pending.delete(object); };
        if (typeof setTimeout === "function")
            setTimeout(release, 0);
        else
            Promise.resolve().then(release);
    }
    var endQuery = proto.endQuery;
    proto.endQuery = function (target) {
        var query = this.getQuery(target, constants.CURRENT_QUERY);
        endQuery.call(this, target);
        holdBack(pendingQueries, query);
    };
    // EXT_disjoint_timer_query_webgl2's timestamps, the same.
    var queryCounter = proto._queryCounter;
    if (queryCounter) {
        proto._queryCounter = function (query, target) {
            if (queryCounter.call(this, query, target))
                holdBack(pendingQueries, query);
        };
    }
    var getQueryParameter = proto.getQueryParameter;
    proto.getQueryParameter = function (query, pname) {
        var value = getQueryParameter.call(this, query, pname);
        if (value !== null && pendingQueries && query && pendingQueries.has(query)
            && (pname === constants.QUERY_RESULT_AVAILABLE || pname === constants.QUERY_RESULT))
            return pname === constants.QUERY_RESULT_AVAILABLE ? false : null;
        return value;
    };

    // ---- Sync objects signal after the script returned to the event loop, as queries answer ----
    var pendingSyncs = typeof WeakSet === "function" ? new WeakSet() : null;
    var fenceSync = proto.fenceSync;
    proto.fenceSync = function (condition, flags) {
        var sync = fenceSync.call(this, condition, flags);
        holdBack(pendingSyncs, sync);
        return sync;
    };
    var getSyncParameter = proto.getSyncParameter;
    proto.getSyncParameter = function (sync, pname) {
        var value = getSyncParameter.call(this, sync, pname);
        if (pname === constants.SYNC_STATUS && value === constants.SIGNALED && pendingSyncs && pendingSyncs.has(sync))
            return constants.UNSIGNALED;
        return value;
    };
    var clientWaitSync = proto.clientWaitSync;
    proto.clientWaitSync = function (sync, flags, timeout) {
        var status = clientWaitSync.call(this, sync, flags, timeout);
        if ((status === constants.ALREADY_SIGNALED || status === constants.CONDITION_SATISFIED) && pendingSyncs
            && pendingSyncs.has(sync))
            return constants.TIMEOUT_EXPIRED;
        return status;
    };

    // ---- Script-visible classes ----
    ["WebGL2RenderingContext", "WebGLSampler", "WebGLQuery", "WebGLSync", "WebGLTransformFeedback"].forEach(
        function (className) {
            if (native[className] && !global[className])
                global[className] = native[className];
        });
    if (native.WebGLVertexArrayObjectOES && !global.WebGLVertexArrayObject)
        global.WebGLVertexArrayObject = native.WebGLVertexArrayObjectOES;
    // WebGL 2's vertex arrays are objects of the extension's class here; they name WebGL 2's
    // class where a script turns them into text ("[object WebGLVertexArrayObject]").
    var createVertexArray = proto.createVertexArray;
    proto.createVertexArray = function () {
        var array = createVertexArray.apply(this, arguments);
        if (array && typeof Symbol === "function" && Symbol.toStringTag)
            Object.defineProperty(array, Symbol.toStringTag, { value: "WebGLVertexArrayObject" });
        return array;
    };

    // ---- A prototype of its own ----
    // In browsers the two context classes share their WebGL 1 calls but not a prototype: a
    // WebGL 2 context is no `instanceof WebGLRenderingContext` (engines pick their WebGL 1 paths
    // by that test). The native class derives from WebGL 1's, so its prototype starts chained to
    // WebGL 1's; when the first WebGL 2 context is made, every part of the built-in script has
    // added its own layers to WebGL 1's prototype, and those are copied over as they are then and
    // the chain cut.
    var ownPrototype = false;
    function takeOwnPrototype() {
        if (ownPrototype)
            return;
        ownPrototype = true;
        var keys = Object.getOwnPropertyNames(proto1).concat(Object.getOwnPropertySymbols(proto1));
        keys.forEach(function (key) {
            if (key === "constructor" || Object.prototype.hasOwnProperty.call(proto, key))
                return;
            Object.defineProperty(proto, key, Object.getOwnPropertyDescriptor(proto1, key));
        });
        Object.setPrototypeOf(proto, Object.getPrototypeOf(proto1));
    }
    if (wg)
        wg.webgl2OwnPrototype = takeOwnPrototype;

    // ---- Context set-up (canvas.getContext("webgl2"), type 2) ----
    if (wg) {
        wg.contextSetup = wg.contextSetup || {};
        var previousSetup = wg.contextSetup[2];
        wg.contextSetup[2] = function (context, canvas, bits) {
            takeOwnPrototype();
            // Enumerable, as an IDL attribute is: pages copy a context's members with for...in.
            Object.defineProperty(context, "canvas", { value: canvas, configurable: true, enumerable: true });
            if (previousSetup)
                previousSetup(context, canvas, bits);
        };
    }
})(typeof window !== "undefined" ? window : this, vesko_native);
