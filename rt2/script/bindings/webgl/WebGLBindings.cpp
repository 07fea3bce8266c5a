/*
 * Exposes a native WebGL rendering context to scripts through the engine's C API, as a class whose
 * static function table maps each script method name to a callback. Most entries forward straight
 * to a context method through ForwardMethod, with the argument and result conversions chosen by
 * ContextBinding or RequiredObjectsBinding. The hand-written callbacks cover arguments that
 * convert differently: byte data, overloads picked by argument count, uniform lists, multi-draw
 * lists and interface-shaped results. Each of them converts every scalar argument before borrowing
 * array bytes. Class descriptions for the WebGL object wrappers and extensions are defined parent
 * before child and registered together with the WebGL 2 bindings through a binding hook. NamedCall
 * keeps a thread-local call name, which throwArgumentTypeError uses to prefix its TypeError
 * messages.
 */
#include "rt2/script/bindings/webgl/WebGLBindings.h"

#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "rt2/graphics/Image.h"
#include "rt2/graphics/webgl/WebGL2RenderingContext.h"
#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"
#include "rt2/graphics/webgl/WebGLObject.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/ScriptCallGuard.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/TypedArrayViews.h"
#include "rt2/script/ValueRef.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/ForwardMethod.h"
#include "rt2/script/bindings/webgl/WebGLBindingArgs.h"
#include "rt2/script/page/HTMLCanvasElement.h"

namespace vesko {

namespace {

using GL = WebGLRenderingContext;
using namespace webgl_bindings;

// Resolves `this` to the native context of the WebGLRenderingContext class. Every callback below
// treats a null answer as "no context" and returns noValue() without calling anything.
GL* contextOf(JSContextRef c, JSObjectRef thisObject)
{
    // The class is obtained through webGLRenderingContextClass, which calls
    // defineScriptClass(kContextInfo) each time it is asked.
    return nativeThis<GL>(c, thisObject, webGLRenderingContextClass());
}

// One binding function per context method: converts the arguments by WebGL's IDL types, calls
// the method and converts its result; without a context nothing is called.
struct ContextBinding : ScriptConversions {
    // The argument reader template this policy offers per parameter type. RequiredObjectsBinding
    // replaces only this member and keeps target and result.
    template <typename T> using Reader = ArgReader<T>;

    // The object a forwarded method is called on. It is null whenever contextOf finds no context,
    // and in that case no method is called.
    static GL* target(JSContextRef c, JSObjectRef thisObject) { return contextOf(c, thisObject); }
    // Turns whatever the forwarded method returns into a script value through the shared toResult
    // conversions.
    template <typename V> static JSValueRef result(JSContextRef c, const V& value)
    {
        return toResult(c, value);
    }
};

// Calls whose object parameters are all non-nullable in WebGL's IDL: null and undefined throw.
struct RequiredObjectsBinding : ContextBinding {
    // RequiredArgReader in place of ArgReader is the only difference, so object parameters such as
    // programs and shaders reject null and undefined instead of reaching the context as null.
    template <typename T> using Reader = RequiredArgReader<T>;
};

// A table entry that forwards the script call named `name` to GL::method with ContextBinding
// conversions. Like every entry in the table, it cannot be deleted from the prototype.
#define WEBGL_FUNCTION(name, method)                                                                         \
    {                                                                                                        \
        name, ForwardMethod<&GL::method, ContextBinding>::call, kJSPropertyAttributeDontDelete               \
    }
// The same kind of entry, but object arguments are read through RequiredObjectsBinding, so null
// and undefined throw rather than being passed on.
#define WEBGL_FUNCTION_OBJECTS_REQUIRED(name, method)                                                        \
    {                                                                                                        \
        name, ForwardMethod<&GL::method, RequiredObjectsBinding>::call, kJSPropertyAttributeDontDelete       \
    }

// ---- Functions that convert differently ----

JSValueRef getContextAttributes(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    // Takes no arguments, so argc and argv are ignored. The attributes come back through
    // resultNumber.
    GL* gl = contextOf(c, thisObject);
    // Without a context the call answers noValue() and never reaches the context.
    return gl ? resultNumber(c, gl->getContextAttributes()) : noValue();
}

// Data arguments: the bytes of a typed array or ArrayBuffer, borrowed by convertThenBorrow after
// the call's other arguments.
// Whether a value is a DataView (no typed array to the engine's C API).
bool isDataView(JSContextRef c, JSValueRef value)
{
    // A primitive cannot be a DataView, so the global lookup is skipped for it.
    if (!JSValueIsObject(c, value))
        return false;
    // The DataView constructor is looked up on the current global at each call. If it is missing
    // or is not a constructor, nothing counts as a DataView.
    JSValueRef constructor
        = JSObjectGetProperty(c, JSContextGetGlobalObject(c), ScriptString("DataView"), nullptr);
    JSObjectRef constructorObject = constructor ? JSValueToObject(c, constructor, nullptr) : nullptr;
    // Relies on the engine's instanceof test, so an object whose prototype chain reaches
    // DataView.prototype passes here; its bytes are checked separately by dataViewBytes.
    return constructorObject && JSObjectIsConstructor(c, constructorObject)
        && JSValueIsInstanceOfConstructor(c, value, constructorObject, nullptr);
}

// A DataView's bytes: its buffer's storage from its offset, checked against the buffer's length;
// false when they cannot be had (a forged view, a detached buffer).
bool dataViewBytes(JSContextRef c, JSValueRef value, void** bytes, size_t* length)
{
    JSObjectRef view = JSValueToObject(c, value, nullptr);
    if (!view)
        return false;
    // A single exception slot is shared by the three property reads. Once one read throws, the
    // reads after it are skipped or rejected.
    JSValueRef exception = nullptr;
    JSValueRef buffer = JSObjectGetProperty(c, view, ScriptString("buffer"), &exception);
    // Reading `buffer` goes through the object's own property lookup, so the result is checked to
    // be a real ArrayBuffer before its storage is used.
    if (exception || !buffer || JSValueGetTypedArrayType(c, buffer, nullptr) != kJSTypedArrayTypeArrayBuffer)
        return false;
    JSObjectRef bufferObject = JSValueToObject(c, buffer, nullptr);
    JSValueRef offsetValue = JSObjectGetProperty(c, view, ScriptString("byteOffset"), &exception);
    // byteLength is only read if reading byteOffset did not throw.
    JSValueRef sizeValue
        = exception ? nullptr : JSObjectGetProperty(c, view, ScriptString("byteLength"), &exception);
    if (exception || !offsetValue || !sizeValue)
        return false;
    // Conversion errors are ignored here. A value that does not convert becomes NaN and is
    // rejected by the range test below.
    const double offset = JSValueToNumber(c, offsetValue, nullptr);
    const double size = JSValueToNumber(c, sizeValue, nullptr);
    const size_t bufferLength = JSObjectGetArrayBufferByteLength(c, bufferObject, nullptr);
    // The negated comparisons also reject NaN. For example, with a 16-byte buffer, offset 8 and
    // size 12 give 20 > 16 and fail, while offset 8 and size 8 pass exactly.
    if (!(offset >= 0) || !(size >= 0) || offset + size > static_cast<double>(bufferLength))
        return false;
    // When the buffer has no storage pointer, the result is null bytes and zero length, and the
    // function still answers true. Otherwise, offset 4 yields base + 4.
    auto* base = static_cast<uint8_t*>(JSObjectGetArrayBufferBytesPtr(c, bufferObject, nullptr));
    *bytes = base ? base + static_cast<size_t>(offset) : nullptr;
    *length = base ? static_cast<size_t>(size) : 0;
    // True means the range checks passed. The caller still receives null bytes when the buffer had
    // no storage.
    return true;
}

// bufferData's overloads as the IDL resolves them: null and undefined are the nullable data (no
// data: INVALID_VALUE), a buffer or view gives its bytes, anything else (strings, plain arrays,
// other objects) converts to a size, NaN as 0.
JSValueRef bufferData(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // With no context, nothing is converted or called.
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // Data is the second argument. argValue gives null when fewer arguments were passed, and that
    // counts as no data.
    JSValueRef source = argValue(argc, argv, 1);
    // Exactly one of the four flags computed here is true. The order of tests decides which
    // overload applies: no data, then typed array or ArrayBuffer, then DataView, then size.
    const bool noData = !source || JSValueIsNull(c, source) || JSValueIsUndefined(c, source);
    // JSValueGetTypedArrayType reports an ArrayBuffer as kJSTypedArrayTypeArrayBuffer rather than
    // None, so both ArrayBuffers and typed arrays take the byte path.
    const bool typedArray = !noData && JSValueGetTypedArrayType(c, source, nullptr) != kJSTypedArrayTypeNone;
    const bool dataView = !noData && !typedArray && isDataView(c, source);
    const bool size = !noData && !typedArray && !dataView;
    // Only a typed array or ArrayBuffer is handed over for borrowing. A DataView's bytes are
    // fetched inside the call by dataViewBytes, after the other arguments are converted.
    return convertThenBorrow<TypedArrayView>(
        c, typedArray ? source : nullptr,
        [&] {
            // Target and usage are converted first. The size is truncated toward zero only on the
            // size path, so 10.7 becomes 10 and -3.5 becomes -3.
            return std::tuple { ArgReader<GLuint>::read(c, argc, argv, 0),
                size ? std::trunc(argNumber(c, argc, argv, 1)) : 0.0,
                ArgReader<GLuint>::read(c, argc, argv, 2) };
        },
        [&](const TypedArrayView& data, GLenum target, double byteSize, GLenum usage) {
            void* bytes = nullptr;
            size_t length = 0;
            // The branch taken follows the flags computed before conversion. `data` is only
            // meaningful on the typed-array path.
            if (typedArray)
                gl->bufferDataBytes(target, data.bytes(), data.byteLength(), usage);
            else if (size)
                gl->bufferData(
                    target, ScriptValue::fromNumber(std::isfinite(byteSize) ? byteSize : 0), usage);
            else if (dataView && dataViewBytes(c, source, &bytes, &length))
                gl->bufferDataBytes(target, bytes, length, usage);
            else
                gl->bufferData(target, ScriptValue::undefined(), usage);
            // bufferData itself answers nothing, whichever overload ran.
            return noValue();
        });
}

// Its data is an ArrayBuffer or a view: anything else (null, numbers, plain arrays) throws
// TypeError, as the IDL conversion does.
JSValueRef bufferSubData(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // With no context, nothing is checked or thrown.
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // Names the call for the TypeError prefix until this scope ends. A bad third argument on a
    // WebGL 2 context therefore reads "Failed to execute 'bufferSubData' on
    // 'WebGL2RenderingContext': parameter 3 is not of type 'ArrayBuffer'."
    NamedCall call("bufferSubData", gl->isWebGL2() ? "WebGL2RenderingContext" : "WebGLRenderingContext");
    // The data is the third argument. The type check runs before target or offset is converted, so
    // a wrong data type throws without any conversion running.
    JSValueRef source = argValue(argc, argv, 2);
    // This is true for ArrayBuffers as well as typed arrays, as in bufferData.
    const bool typedArray = source && JSValueGetTypedArrayType(c, source, nullptr) != kJSTypedArrayTypeNone;
    if (!typedArray && !(source && isDataView(c, source))) {
        // Passes index 2, which the message shows as "parameter 3".
        throwArgumentTypeError(c, 2, "ArrayBuffer");
        return noValue();
    }
    return convertThenBorrow<TypedArrayView>(
        c, typedArray ? source : nullptr,
        [&] {
            // The offset is read as a 64-bit integer, and target as an unsigned enum.
            return std::tuple { ArgReader<GLuint>::read(c, argc, argv, 0),
                ArgReader<int64_t>::read(c, argc, argv, 1) };
        },
        [&](const TypedArrayView& data, GLenum target, int64_t offset) {
            void* bytes = nullptr;
            size_t length = 0;
            // A DataView whose bytes fail the checks in dataViewBytes leads to no upload at all,
            // and nothing is thrown.
            if (typedArray)
                gl->bufferSubData(target, offset, data.bytes(), data.byteLength());
            else if (dataViewBytes(c, source, &bytes, &length))
                gl->bufferSubData(target, offset, bytes, length);
            return noValue();
        });
}

// The pixel data is argument 6. It is borrowed only after target, level, internal format, width,
// height and border (arguments 0 to 5) are converted.
JSValueRef compressedTexImage2D(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // A missing data argument is passed as null. What reaches the context then depends on how
    // TypedArrayView treats null.
    return convertThenBorrow<TypedArrayView>(
        c, argValue(argc, argv, 6),
        [&] {
            return std::tuple { ArgReader<GLuint>::read(c, argc, argv, 0), argInt(c, argc, argv, 1),
                ArgReader<GLuint>::read(c, argc, argv, 2), argInt(c, argc, argv, 3), argInt(c, argc, argv, 4),
                argInt(c, argc, argv, 5) };
        },
        [&](const TypedArrayView& data, GLenum target, GLint level, GLenum internalFormat, GLsizei width,
            GLsizei height, GLint border) {
            // Passes the borrowed bytes and their byte length straight through. Size checks
            // against width and height are left to the context.
            gl->compressedTexImage2D(
                target, level, internalFormat, width, height, border, data.bytes(), data.byteLength());
            return noValue();
        });
}

// Here the data is argument 7, after target, level, x, y, width, height and format.
JSValueRef compressedTexSubImage2D(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // As in compressedTexImage2D, all scalar arguments are converted before the data bytes are
    // borrowed.
    return convertThenBorrow<TypedArrayView>(
        c, argValue(argc, argv, 7),
        [&] {
            return std::tuple { ArgReader<GLuint>::read(c, argc, argv, 0), argInt(c, argc, argv, 1),
                argInt(c, argc, argv, 2), argInt(c, argc, argv, 3), argInt(c, argc, argv, 4),
                argInt(c, argc, argv, 5), ArgReader<GLuint>::read(c, argc, argv, 6) };
        },
        [&](const TypedArrayView& data, GLenum target, GLint level, GLint x, GLint y, GLsizei width,
            GLsizei height, GLenum format) {
            gl->compressedTexSubImage2D(
                target, level, x, y, width, height, format, data.bytes(), data.byteLength());
            return noValue();
        });
}

// The native Image behind argument i. The answer is null when no class named "Image" is found, or
// when argObject does not match the argument to that class.
Image* imageArg(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
{
    JSClassRef imageClass = findScriptClass("Image");
    return imageClass ? argObject<Image>(c, argc, argv, i, imageClass) : nullptr;
}

// texImage2D(target, level, internalformat, width, height, border, format, type, pixels) or
// texImage2D(target, level, internalformat, format, type, image); other counts do nothing.
JSValueRef texImage2D(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Target, level and internal format sit at the same positions in both overloads, so they are
    // read before the argument count is examined.
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    const GLenum target = ArgReader<GLuint>::read(c, argc, argv, 0);
    const GLint level = argInt(c, argc, argv, 1);
    const GLint internalFormat = argInt(c, argc, argv, 2);
    // The nine-argument form reads argv[8] directly, which is in range because argc is exactly 9.
    if (argc == 9) {
        convertThenBorrow<TypedArrayView>(
            c, argv[8],
            [&] {
                return std::tuple { argInt(c, argc, argv, 3), argInt(c, argc, argv, 4),
                    argInt(c, argc, argv, 5), ArgReader<GLuint>::read(c, argc, argv, 6),
                    ArgReader<GLuint>::read(c, argc, argv, 7) };
            },
            [&](const TypedArrayView& pixels, GLsizei width, GLsizei height, GLint border, GLenum format,
                GLenum type) {
                // The element type of the pixel view is set on the context only for the duration
                // of this upload.
                gl->setUploadViewType(pixels.type());
                gl->texImage2D(target, level, internalFormat, width, height, border, format, type,
                    uploadPixels(pixels), pixels.byteLength());
                // Reset to None afterwards, so a later upload that has no view does not inherit
                // this view's type.
                gl->setUploadViewType(ElementType::None);
            });
    } else if (argc == 6) {
        // In the six-argument form, format is argument 3, type is argument 4 and the image is
        // argument 5. A non-Image value reaches the context as a null image.
        gl->texImage2D_image(target, level, internalFormat, ArgReader<GLuint>::read(c, argc, argv, 3),
            ArgReader<GLuint>::read(c, argc, argv, 4), imageArg(c, argc, argv, 5));
    }
    // Any other count, such as 7 or 8, reads the first three arguments and then calls nothing.
    return noValue();
}

JSValueRef texSubImage2D(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Without a context nothing is read.
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // Target, level, x and y lead both overloads, so they are converted before the count test.
    const GLenum target = ArgReader<GLuint>::read(c, argc, argv, 0);
    const GLint level = argInt(c, argc, argv, 1);
    const GLint x = argInt(c, argc, argv, 2);
    const GLint y = argInt(c, argc, argv, 3);
    // With nine arguments, width, height, format and type come from arguments 4 to 7 and the
    // pixels from argv[8].
    if (argc == 9) {
        convertThenBorrow<TypedArrayView>(
            c, argv[8],
            [&] {
                return std::tuple { argInt(c, argc, argv, 4), argInt(c, argc, argv, 5),
                    ArgReader<GLuint>::read(c, argc, argv, 6), ArgReader<GLuint>::read(c, argc, argv, 7) };
            },
            [&](const TypedArrayView& pixels, GLsizei width, GLsizei height, GLenum format, GLenum type) {
                // The view type is scoped to this single upload, as in texImage2D.
                gl->setUploadViewType(pixels.type());
                gl->texSubImage2D(target, level, x, y, width, height, format, type, uploadPixels(pixels),
                    pixels.byteLength());
                gl->setUploadViewType(ElementType::None);
            });
    } else if (argc == 7) {
        // With seven arguments, format and type are arguments 4 and 5 and the image is argument 6.
        // Any other count does nothing.
        gl->texSubImage2D_image(target, level, x, y, ArgReader<GLuint>::read(c, argc, argv, 4),
            ArgReader<GLuint>::read(c, argc, argv, 5), imageArg(c, argc, argv, 6));
    }
    return noValue();
}

// texImage2D_rgba(target, level, internalformat, format, type, width, height, data): image
// data's RGBA bytes (not premultiplied, top row first).
JSValueRef texImage2DRgba(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Fewer than eight arguments returns before any conversion, so argv[7] is always in range
    // below.
    GL* gl = contextOf(c, thisObject);
    if (!gl || argc < 8)
        return noValue();
    convertThenBorrow<TypedArrayView>(
        c, argv[7],
        [&] {
            // Argument order is target, level, internalformat, format, type, width, height; the
            // data comes last.
            return std::tuple { ArgReader<GLuint>::read(c, argc, argv, 0), argInt(c, argc, argv, 1),
                argInt(c, argc, argv, 2), ArgReader<GLuint>::read(c, argc, argv, 3),
                ArgReader<GLuint>::read(c, argc, argv, 4), argInt(c, argc, argv, 5),
                argInt(c, argc, argv, 6) };
        },
        [&](const TypedArrayView& data, GLenum target, GLint level, GLint internalFormat, GLenum format,
            GLenum type, GLsizei width, GLsizei height) {
            // imageDataPixels describes the data as width × height RGBA pixels.
            const RgbaPixels pixels = imageDataPixels(data, width, height);
            // When it yields no pixels for a non-empty size, the upload is skipped. A zero width
            // or height still reaches the context, with whatever imageDataPixels returned.
            if (!pixels.data && width > 0 && height > 0)
                return;
            gl->texImage2D_rgba(target, level, internalFormat, format, type, pixels);
        });
    return noValue();
}

// texSubImage2D_rgba(target, level, x, y, format, type, width, height, data).
JSValueRef texSubImage2DRgba(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL* gl = contextOf(c, thisObject);
    // Nine arguments are needed here, because x and y come before format.
    if (!gl || argc < 9)
        return noValue();
    convertThenBorrow<TypedArrayView>(
        c, argv[8],
        [&] {
            return std::tuple { ArgReader<GLuint>::read(c, argc, argv, 0), argInt(c, argc, argv, 1),
                argInt(c, argc, argv, 2), argInt(c, argc, argv, 3), ArgReader<GLuint>::read(c, argc, argv, 4),
                ArgReader<GLuint>::read(c, argc, argv, 5), argInt(c, argc, argv, 6),
                argInt(c, argc, argv, 7) };
        },
        [&](const TypedArrayView& data, GLenum target, GLint level, GLint x, GLint y, GLenum format,
            GLenum type, GLsizei width, GLsizei height) {
            // This applies the same rule as texImage2DRgba: no pixels for a positive size means no
            // call.
            const RgbaPixels pixels = imageDataPixels(data, width, height);
            if (!pixels.data && width > 0 && height > 0)
                return;
            gl->texSubImage2D_rgba(target, level, x, y, format, type, pixels);
        });
    return noValue();
}

// The canvas element behind a canvas-upload argument; null for anything else.
HTMLCanvasElement* canvasArg(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
{
    // Looks up the class by name at each call, as imageArg does for images.
    JSClassRef canvasClass = findScriptClass("HTMLCanvasElement");
    return canvasClass ? argObject<HTMLCanvasElement>(c, argc, argv, i, canvasClass) : nullptr;
}

// Takes target, level and internalformat, then format and type, then the canvas as argument 5.
JSValueRef texImage2DCanvas(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // The call is made even when argument 5 is not a canvas. The context then receives a null
    // canvas.
    gl->texImage2D_canvas(ArgReader<GLuint>::read(c, argc, argv, 0), argInt(c, argc, argv, 1),
        argInt(c, argc, argv, 2), ArgReader<GLuint>::read(c, argc, argv, 3),
        ArgReader<GLuint>::read(c, argc, argv, 4), canvasArg(c, argc, argv, 5));
    return noValue();
}

// Takes target, level, x, y, format and type, then the canvas as argument 6.
JSValueRef texSubImage2DCanvas(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // As with texImage2D_canvas, a non-canvas argument still reaches the context, as null.
    gl->texSubImage2D_canvas(ArgReader<GLuint>::read(c, argc, argv, 0), argInt(c, argc, argv, 1),
        argInt(c, argc, argv, 2), argInt(c, argc, argv, 3), ArgReader<GLuint>::read(c, argc, argv, 4),
        ArgReader<GLuint>::read(c, argc, argv, 5), canvasArg(c, argc, argv, 6));
    return noValue();
}

JSValueRef readPixels(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Without a context nothing is read back.
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // The destination is argument 6, borrowed for writing only after x, y, width, height, format
    // and type are converted.
    return convertThenBorrow<TypedArrayOutView>(
        c, argValue(argc, argv, 6),
        [&] {
            // Position and size are signed ints; format and type are unsigned enums.
            return std::tuple { argInt(c, argc, argv, 0), argInt(c, argc, argv, 1), argInt(c, argc, argv, 2),
                argInt(c, argc, argv, 3), ArgReader<GLuint>::read(c, argc, argv, 4),
                ArgReader<GLuint>::read(c, argc, argv, 5) };
        },
        [&](const TypedArrayOutView& destination, GLint x, GLint y, GLsizei width, GLsizei height,
            GLenum format, GLenum type) {
            // Only a typed array is written into: a copy of a plain array would be thrown away.
            if (destination.type() == ElementType::None || destination.type() == ElementType::ArrayBuffer)
                gl->readPixels(x, y, width, height, format, type, nullptr, 0, ElementType::None);
            else
                gl->readPixels(x, y, width, height, format, type, destination.bytes(),
                    destination.byteLength(), destination.type());
            // readPixels answers nothing. Results reach the script only through the destination's
            // own bytes.
            return noValue();
        });
}

// Forwards six integers, a boolean and a float (arguments 0 to 7) and answers the context's string
// as text.
JSValueRef toTempFilePathSync(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    return resultText(c,
        gl->toTempFilePathSync(argInt(c, argc, argv, 0), argInt(c, argc, argv, 1), argInt(c, argc, argv, 2),
            argInt(c, argc, argv, 3), argInt(c, argc, argv, 4), argInt(c, argc, argv, 5),
            argBool(c, argc, argv, 6), static_cast<float>(argNumber(c, argc, argv, 7))));
}

// getActiveAttrib and getActiveUniform: { name, size, type } of the program's index-th entry.
template <bool (GL::*GetActive)(WebGLProgram*, GLuint, GLState::ActiveInfo&)>
JSValueRef getActive(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // One template serves both getActiveAttrib and getActiveUniform, selected by the member
    // pointer in the table.
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    GLState::ActiveInfo info;
    // The program is read as non-nullable, just as RequiredObjectsBinding entries read their
    // objects.
    WebGLProgram* program = RequiredArgReader<WebGLProgram*>::read(c, argc, argv, 0);
    // The index is argument 1. The context fills `info` and reports whether the entry exists.
    bool found = (gl->*GetActive)(program, ArgReader<GLuint>::read(c, argc, argv, 1), info);
    // WebGL answers null for an index the program does not have.
    return found ? webGLActiveInfo(c, info, true) : resultNull(c);
}

// A plain object whose prototype is that of the interface the WebGL adapter keeps on
// vesko_native under `name` (so `instanceof` holds even when a page replaced the global).
JSObjectRef makeInterfaceObject(JSContextRef c, const char* name)
{
    // Starts from a plain object, so every failed lookup below still yields an object, only with
    // the default prototype.
    JSObjectRef object = makePlainObject(c);
    JSObjectRef global = JSContextGetGlobalObject(c);
    // Reads `vesko_native` without an exception slot. A missing or non-object value stops the
    // lookup here.
    JSValueRef native = JSObjectGetProperty(c, global, ScriptString("vesko_native"), nullptr);
    if (!native || !JSValueIsObject(c, native))
        return object;
    JSValueRef constructor
        = JSObjectGetProperty(c, JSValueToObject(c, native, nullptr), ScriptString(name), nullptr);
    if (!constructor || !JSValueIsObject(c, constructor))
        return object;
    // Uses the constructor's `prototype` property. When it is not an object, the prototype is left
    // unchanged.
    JSValueRef prototype = JSObjectGetProperty(
        c, JSValueToObject(c, constructor, nullptr), ScriptString("prototype"), nullptr);
    if (prototype && JSValueIsObject(c, prototype))
        JSObjectSetPrototype(c, object, prototype);
    return object;
}

JSValueRef getShaderPrecisionFormat(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Without a context, no object is built.
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // Shader type and precision type are arguments 0 and 1.
    auto format = gl->getShaderPrecisionFormat(
        ArgReader<GLuint>::read(c, argc, argv, 0), ArgReader<GLuint>::read(c, argc, argv, 1));
    // The result is built fresh on each call, so two calls never share an object.
    JSObjectRef object = makeInterfaceObject(c, "WebGLShaderPrecisionFormat");
    // The three numeric fields are copied from the context's answer as plain properties.
    setProperty(c, object, "rangeMin", resultNumber(c, format.rangeMin));
    setProperty(c, object, "rangeMax", resultNumber(c, format.rangeMax));
    setProperty(c, object, "precision", resultNumber(c, format.precision));
    return object;
}

// A call whose answer is null while the context is lost (a string otherwise).
template <JSObjectCallAsFunctionCallback Function>
JSValueRef nullWhenLost(JSContextRef c, JSObjectRef function, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef* exception)
{
    // With no context, the wrapped callback still runs and returns noValue() from its own null
    // check.
    GL* gl = contextOf(c, thisObject);
    if (gl && gl->isContextLost())
        return JSValueMakeNull(c);
    // When the context is present and not lost, the wrapped forwarded call answers as usual.
    return Function(c, function, thisObject, argc, argv, exception);
}

JSValueRef getSupportedExtensions(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    // Argument-free, so argc and argv are not read.
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // A lost context answers null rather than an empty array.
    if (gl->isContextLost())
        return JSValueMakeNull(c);
    // Names are copied into script strings in the order the context lists them.
    const auto names = gl->getSupportedExtensions();
    std::vector<JSValueRef> values;
    values.reserve(names.size());
    for (const auto& name : names)
        values.push_back(resultText(c, name));
    // An empty list gives an empty array.
    return JSObjectMakeArray(c, values.size(), values.data(), nullptr);
}

// WEBGL_draw_buffers' drawBuffersWEBGL (and WebGL 2's drawBuffers): a list of enums.
JSValueRef drawBuffersList(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Takes its single argument, a list of attachment enums.
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // There are no other arguments, so the conversion step yields an empty tuple and the list is
    // borrowed at once.
    return convertThenBorrow<Int32ArrayView>(
        c, argValue(argc, argv, 0), [] { return std::tuple {}; },
        [&](const Int32ArrayView& view) {
            std::vector<GLenum> buffers;
            // A view with no data gives an empty list, and drawBuffers is still called with it.
            // Each int32 is converted to GLenum, so -1 becomes 0xFFFFFFFF.
            if (view.data())
                buffers.assign(view.data(), view.data() + view.size());
            gl->drawBuffers(buffers);
            return noValue();
        });
}

// WEBGL_multi_draw's lists reach the context as Int32Arrays (the built-in script converts
// sequences into them) with their offsets: anything else is a list of no entries. The lists are
// read once every other argument is converted, and nothing runs script after that.
GL::DrawList drawListArg(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i, double offset)
{
    // The offset is stored as given, as a double. Checking it against the list's size is left to
    // the context.
    GL::DrawList list;
    list.offset = offset;
    JSValueRef value = argValue(argc, argv, i);
    ValueRef ref(c, value);
    // Anything that is not an Int32Array, including absent, null and plain arrays, gives data null
    // and size 0.
    if (!value || ref.typedArrayType() != kJSTypedArrayTypeInt32Array)
        return list;
    void* bytes = nullptr;
    size_t length = 0;
    ref.typedArrayBytes(&bytes, &length);
    list.data = static_cast<const int32_t*>(bytes);
    // length is in bytes, so a 12-byte Int32Array gives size 3. Null bytes give size 0.
    list.size = bytes ? length / sizeof(int32_t) : 0;
    return list;
}

// _multiDrawArrays(mode, firsts, firstsOffset, counts, countsOffset, instanceCounts or null,
// instanceCountsOffset, drawcount).
JSValueRef multiDrawArrays(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // The first two steps mirror the other callbacks: no context means no conversion.
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // Mode, all three offsets and drawcount are converted here, before any list's bytes are taken
    // by drawListArg. No script conversion can run between reading the bytes and drawing.
    const GLenum mode = ArgReader<GLuint>::read(c, argc, argv, 0);
    const double firstsOffset = argNumber(c, argc, argv, 2);
    const double countsOffset = argNumber(c, argc, argv, 4);
    JSValueRef instanceValue = argValue(argc, argv, 5);
    // Null, undefined or an absent fifth argument mean a non-instanced draw, signalled to the
    // context by a null instances pointer.
    const bool instanced
        = instanceValue && !JSValueIsNull(c, instanceValue) && !JSValueIsUndefined(c, instanceValue);
    const double instancesOffset = argNumber(c, argc, argv, 6);
    const GLsizei drawcount = argInt(c, argc, argv, 7);
    // The instance list is always built, but it is passed on only when `instanced` is true. An
    // Int32Array count list, for example, is passed as &instances.
    const GL::DrawList instances = drawListArg(c, argc, argv, 5, instancesOffset);
    gl->multiDrawArrays(mode, drawListArg(c, argc, argv, 1, firstsOffset),
        drawListArg(c, argc, argv, 3, countsOffset), instanced ? &instances : nullptr, drawcount);
    return noValue();
}

// _multiDrawElements(mode, counts, countsOffset, type, offsets, offsetsOffset, instanceCounts or
// null, instanceCountsOffset, drawcount).
JSValueRef multiDrawElements(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Same order as multiDrawArrays, with the element type added as argument 3.
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // Every scalar, including type and drawcount, is converted before the three lists are read.
    const GLenum mode = ArgReader<GLuint>::read(c, argc, argv, 0);
    const double countsOffset = argNumber(c, argc, argv, 2);
    const GLenum type = ArgReader<GLuint>::read(c, argc, argv, 3);
    const double offsetsOffset = argNumber(c, argc, argv, 5);
    JSValueRef instanceValue = argValue(argc, argv, 6);
    // The instance counts are argument 6 here. Null or undefined there means a non-instanced draw.
    const bool instanced
        = instanceValue && !JSValueIsNull(c, instanceValue) && !JSValueIsUndefined(c, instanceValue);
    const double instancesOffset = argNumber(c, argc, argv, 7);
    const GLsizei drawcount = argInt(c, argc, argv, 8);
    // The instance list is built unconditionally, and only its address is withheld when
    // `instanced` is false.
    const GL::DrawList instances = drawListArg(c, argc, argv, 6, instancesOffset);
    gl->multiDrawElements(mode, drawListArg(c, argc, argv, 1, countsOffset), type,
        drawListArg(c, argc, argv, 4, offsetsOffset), instanced ? &instances : nullptr, drawcount);
    return noValue();
}

// getParameter: COLOR_WRITEMASK is a sequence<GLboolean>, which the context answers as bytes.
JSValueRef getParameter(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Without a context nothing is queried.
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    const GLenum pname = ArgReader<GLuint>::read(c, argc, argv, 0);
    // parameterResult picks the script form by pname, so the same ScriptValue can convert
    // differently for COLOR_WRITEMASK than for other names.
    ScriptValue value = gl->getParameter(pname);
    return parameterResult(c, pname, value);
}

// Uniform locations reach scripts as numbers (GL::uniformLocation): null and undefined reach GL
// as -1, which GL ignores; a location of a program other than `program` (the current one when
// null) reaches it as one GL refuses.
GLint locationArg(GL* gl, JSContextRef c, size_t argc, const JSValueRef argv[], size_t i,
    const WebGLProgram* program = nullptr)
{
    // The argument is read as a number whatever its type, and the context maps it to a GL location
    // for `program`.
    return gl->uniformLocation(argNumber(c, argc, argv, i), program);
}

// getUniform: boolean vectors come back as arrays of booleans, everything else as the context
// gives it.
JSValueRef getUniform(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Without a context nothing is read.
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    WebGLProgram* program = RequiredArgReader<WebGLProgram*>::read(c, argc, argv, 0);
    JSValueRef locationValue = argValue(argc, argv, 1);
    // The location is resolved against the given program, not against the current one.
    const GLint location = locationArg(gl, c, argc, argv, 1, program);
    GLenum type = 0;
    // Only a numeric second argument uses the resolved location. Anything else, such as null or an
    // object, is sent as -1.
    ScriptValue value
        = gl->getUniform(program, locationValue && JSValueIsNumber(c, locationValue) ? location : -1, type);
    // For boolean vectors the context's payload is read as int32s, one per component.
    if (type == GL_BOOL_VEC2 || type == GL_BOOL_VEC3 || type == GL_BOOL_VEC4) {
        const auto* ints = static_cast<const int32_t*>(value.payload.bytes);
        // BOOL_VEC2 gives 2 items, BOOL_VEC3 gives 3, and BOOL_VEC4 gives 4. With ints {1, 0, 5},
        // a BOOL_VEC3 answers [true, false, true].
        const size_t count = type == GL_BOOL_VEC2 ? 2 : type == GL_BOOL_VEC3 ? 3 : 4;
        JSValueRef items[4];
        for (size_t i = 0; i < count; ++i)
            items[i] = resultBool(c, ints && ints[i] != 0);
        return JSObjectMakeArray(c, count, items, nullptr);
    }
    // Scalars, other vectors and non-boolean types convert through the ScriptValue itself.
    return value.toScript(c);
}

// Size selects the uniform1 to uniform4 call at compile time, and Integer selects the i or f
// family.
template <int Size, bool Integer>
JSValueRef uniformScalar(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // The location is argument 0 and is resolved against the current program, because no program
    // is passed.
    const GLint location = locationArg(gl, c, argc, argv, 0);
    if constexpr (Integer) {
        // All four integer arguments are converted whatever Size is. Only the first Size of them
        // reach the context.
        GLint v[4] = { argInt(c, argc, argv, 1), argInt(c, argc, argv, 2), argInt(c, argc, argv, 3),
            argInt(c, argc, argv, 4) };
        if constexpr (Size == 1)
            gl->uniform1i(location, v[0]);
        else if constexpr (Size == 2)
            gl->uniform2i(location, v[0], v[1]);
        else if constexpr (Size == 3)
            gl->uniform3i(location, v[0], v[1], v[2]);
        else
            gl->uniform4i(location, v[0], v[1], v[2], v[3]);
    } else {
        // The float path converts only the arguments it passes on, unlike the integer path.
        if constexpr (Size == 1) {
            gl->uniform1f(location, argFloat(c, argc, argv, 1));
        } else if constexpr (Size == 2) {
            gl->uniform2f(location, argFloat(c, argc, argv, 1), argFloat(c, argc, argv, 2));
        } else if constexpr (Size == 3) {
            gl->uniform3f(
                location, argFloat(c, argc, argv, 1), argFloat(c, argc, argv, 2), argFloat(c, argc, argv, 3));
        } else {
            gl->uniform4f(location, argFloat(c, argc, argv, 1), argFloat(c, argc, argv, 2),
                argFloat(c, argc, argv, 3), argFloat(c, argc, argv, 4));
        }
    }
    return noValue();
}

template <int Size, bool Integer>
JSValueRef uniformVector(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // A value that is not a typed array, an array or an iterable throws the IDL-style TypeError,
    // and nothing else is converted. For instance, uniform2fv(loc, 5) reports parameter 2.
    if (!listArgument(c, argc, argv, 1,
            Integer ? "(Int32Array or sequence<long>)" : "(Float32Array or sequence<unrestricted float>)"))
        return noValue();
    JSValueRef data = argValue(argc, argv, 1);
    // The location is converted inside convertThenBorrow, before the list is borrowed.
    auto location = [&] { return std::tuple { locationArg(gl, c, argc, argv, 0) }; };
    if constexpr (Integer) {
        convertThenBorrow<Int32ArrayView>(c, data, location,
            [&](const Int32ArrayView& view, GLint at) { gl->uniformiv(Size, at, view.data(), view.size()); });
    } else {
        convertThenBorrow<Float32ArrayView>(c, data, location, [&](const Float32ArrayView& view, GLint at) {
            gl->uniformfv(Size, at, view.data(), view.size());
        });
    }
    return noValue();
}

template <int Size>
JSValueRef uniformMatrix(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // The matrix data is argument 2, after location and transpose.
    if (!listArgument(c, argc, argv, 2, "(Float32Array or sequence<unrestricted float>)"))
        return noValue();
    JSValueRef data = argValue(argc, argv, 2);
    return convertThenBorrow<Float32ArrayView>(
        c, data,
        [&] {
            // Transpose is converted with argBool, and the context decides whether true is
            // accepted.
            return std::tuple { locationArg(gl, c, argc, argv, 0), argBool(c, argc, argv, 1) };
        },
        [&](const Float32ArrayView& view, GLint location, bool transpose) {
            // Size 2, 3 or 4 gives the matrix dimension. view.size() is the number of floats
            // given.
            gl->uniformMatrixfv(Size, location, transpose, view.data(), view.size());
            return noValue();
        });
}

template <int Size>
JSValueRef vertexAttribVector(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL* gl = contextOf(c, thisObject);
    if (!gl)
        return noValue();
    // The list is argument 1. Unlike the uniform calls, there is no list-type check here.
    JSValueRef data = argValue(argc, argv, 1);
    // With only one argument, the call returns without converting the index or calling the
    // context.
    if (!data)
        return noValue();
    return convertThenBorrow<Float32ArrayView>(
        c, data, [&] { return std::tuple { ArgReader<GLuint>::read(c, argc, argv, 0) }; },
        [&](const Float32ArrayView& view, GLuint index) {
            // The index is converted before the data is borrowed, and the float count is passed
            // with Size.
            gl->vertexAttribfv(Size, index, view.data(), view.size());
            return noValue();
        });
}

// The table scripts see, in this order.
const JSStaticFunction kContextFunctions[] = {
    WEBGL_FUNCTION("drawToDrawingBuffer", drawToDrawingBuffer),
    WEBGL_FUNCTION("activeTexture", activeTexture),
    WEBGL_FUNCTION_OBJECTS_REQUIRED("attachShader", attachShader),
    WEBGL_FUNCTION_OBJECTS_REQUIRED("bindAttribLocation", bindAttribLocation),
    WEBGL_FUNCTION("bindBuffer", bindBuffer),
    WEBGL_FUNCTION("bindFramebuffer", bindFramebuffer),
    WEBGL_FUNCTION("bindRenderbuffer", bindRenderbuffer),
    WEBGL_FUNCTION("bindTexture", bindTexture),
    WEBGL_FUNCTION("blendColor", blendColor),
    WEBGL_FUNCTION("blendEquation", blendEquation),
    WEBGL_FUNCTION("blendEquationSeparate", blendEquationSeparate),
    WEBGL_FUNCTION("blendFunc", blendFunc),
    WEBGL_FUNCTION("blendFuncSeparate", blendFuncSeparate),
    { "bufferData", bufferData, kJSPropertyAttributeDontDelete },
    { "bufferSubData", bufferSubData, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION("checkFramebufferStatus", checkFramebufferStatus),
    WEBGL_FUNCTION("clear", clear),
    WEBGL_FUNCTION("clearColor", clearColor),
    WEBGL_FUNCTION("clearDepth", clearDepth),
    WEBGL_FUNCTION("clearStencil", clearStencil),
    WEBGL_FUNCTION("colorMask", colorMask),
    WEBGL_FUNCTION_OBJECTS_REQUIRED("compileShader", compileShader),
    { "compressedTexImage2D", compressedTexImage2D, kJSPropertyAttributeDontDelete },
    { "compressedTexSubImage2D", compressedTexSubImage2D, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION("copyTexImage2D", copyTexImage2D),
    WEBGL_FUNCTION("copyTexSubImage2D", copyTexSubImage2D),
    WEBGL_FUNCTION("createBuffer", createBuffer),
    WEBGL_FUNCTION("createFramebuffer", createFramebuffer),
    WEBGL_FUNCTION("createProgram", createProgram),
    WEBGL_FUNCTION("createRenderbuffer", createRenderbuffer),
    WEBGL_FUNCTION("createShader", createShader),
    WEBGL_FUNCTION("createTexture", createTexture),
    WEBGL_FUNCTION("cullFace", cullFace),
    WEBGL_FUNCTION("deleteBuffer", deleteBuffer),
    WEBGL_FUNCTION("deleteFramebuffer", deleteFramebuffer),
    WEBGL_FUNCTION("deleteProgram", deleteProgram),
    WEBGL_FUNCTION("deleteRenderbuffer", deleteRenderbuffer),
    WEBGL_FUNCTION("deleteShader", deleteShader),
    WEBGL_FUNCTION("deleteTexture", deleteTexture),
    WEBGL_FUNCTION("depthFunc", depthFunc),
    WEBGL_FUNCTION("depthMask", depthMask),
    WEBGL_FUNCTION("depthRange", depthRange),
    WEBGL_FUNCTION_OBJECTS_REQUIRED("detachShader", detachShader),
    WEBGL_FUNCTION("disable", disable),
    WEBGL_FUNCTION("disableVertexAttribArray", disableVertexAttribArray),
    WEBGL_FUNCTION("drawArrays", drawArrays),
    WEBGL_FUNCTION("drawElements", drawElements),
    WEBGL_FUNCTION("enable", enable),
    WEBGL_FUNCTION("enableVertexAttribArray", enableVertexAttribArray),
    WEBGL_FUNCTION("finish", finish),
    WEBGL_FUNCTION("flush", flush),
    WEBGL_FUNCTION("framebufferRenderbuffer", framebufferRenderbuffer),
    WEBGL_FUNCTION("framebufferTexture2D", framebufferTexture2D),
    WEBGL_FUNCTION("frontFace", frontFace),
    WEBGL_FUNCTION("generateMipmap", generateMipmap),
    { "getActiveAttrib", getActive<&GL::getActiveAttrib>, kJSPropertyAttributeDontDelete },
    { "getActiveUniform", getActive<&GL::getActiveUniform>, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION_OBJECTS_REQUIRED("getAttachedShaders", getAttachedShaders),
    WEBGL_FUNCTION_OBJECTS_REQUIRED("getAttribLocation", getAttribLocation),
    WEBGL_FUNCTION("getBufferParameter", queryBufferParameter),
    { "getContextAttributes", getContextAttributes, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION("getError", getError),
    WEBGL_FUNCTION("getExtension", getExtension),
    WEBGL_FUNCTION("getFramebufferAttachmentParameter", getFramebufferAttachmentParameter),
    { "getParameter", getParameter, kJSPropertyAttributeDontDelete },
    { "getProgramInfoLog", nullWhenLost<ForwardMethod<&GL::getProgramInfoLog, RequiredObjectsBinding>::call>,
        kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION_OBJECTS_REQUIRED("getProgramParameter", queryProgramParameter),
    WEBGL_FUNCTION("getRenderbufferParameter", queryRenderbufferParameter),
    { "getShaderInfoLog", nullWhenLost<ForwardMethod<&GL::getShaderInfoLog, RequiredObjectsBinding>::call>,
        kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION_OBJECTS_REQUIRED("getShaderParameter", queryShaderParameter),
    { "getShaderPrecisionFormat", getShaderPrecisionFormat, kJSPropertyAttributeDontDelete },
    { "getShaderSource", nullWhenLost<ForwardMethod<&GL::getShaderSource, RequiredObjectsBinding>::call>,
        kJSPropertyAttributeDontDelete },
    { "getSupportedExtensions", getSupportedExtensions, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION("getTexParameter", queryTexParameter),
    { "getUniform", getUniform, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION_OBJECTS_REQUIRED("getUniformLocation", getUniformLocation),
    WEBGL_FUNCTION("getVertexAttrib", getVertexAttrib),
    WEBGL_FUNCTION("getVertexAttribOffset", getVertexAttribOffset),
    WEBGL_FUNCTION("hint", hint),
    WEBGL_FUNCTION("isBuffer", isBuffer),
    WEBGL_FUNCTION("isContextLost", isContextLost),
    WEBGL_FUNCTION("isEnabled", isEnabled),
    WEBGL_FUNCTION("isFramebuffer", isFramebuffer),
    WEBGL_FUNCTION("isProgram", isProgram),
    WEBGL_FUNCTION("isRenderbuffer", isRenderbuffer),
    WEBGL_FUNCTION("isShader", isShader),
    WEBGL_FUNCTION("isTexture", isTexture),
    WEBGL_FUNCTION("lineWidth", lineWidth),
    WEBGL_FUNCTION_OBJECTS_REQUIRED("linkProgram", linkProgram),
    WEBGL_FUNCTION("pixelStorei", pixelStorei),
    WEBGL_FUNCTION("polygonOffset", polygonOffset),
    { "readPixels", readPixels, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION("renderbufferStorage", renderbufferStorage),
    WEBGL_FUNCTION("sampleCoverage", sampleCoverage),
    WEBGL_FUNCTION("scissor", scissor),
    WEBGL_FUNCTION_OBJECTS_REQUIRED("shaderSource", shaderSource),
    WEBGL_FUNCTION("stencilFunc", stencilFunc),
    WEBGL_FUNCTION("stencilFuncSeparate", stencilFuncSeparate),
    WEBGL_FUNCTION("stencilMask", stencilMask),
    WEBGL_FUNCTION("stencilMaskSeparate", stencilMaskSeparate),
    WEBGL_FUNCTION("stencilOp", stencilOp),
    WEBGL_FUNCTION("stencilOpSeparate", stencilOpSeparate),
    { "texImage2D", texImage2D, kJSPropertyAttributeDontDelete },
    { "texImage2D_canvas", texImage2DCanvas, kJSPropertyAttributeDontDelete },
    { "texImage2D_rgba", texImage2DRgba, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION("texParameterf", texParameterf),
    WEBGL_FUNCTION("texParameteri", texParameteri),
    { "texSubImage2D", texSubImage2D, kJSPropertyAttributeDontDelete },
    { "texSubImage2D_canvas", texSubImage2DCanvas, kJSPropertyAttributeDontDelete },
    { "texSubImage2D_rgba", texSubImage2DRgba, kJSPropertyAttributeDontDelete },
    { "uniform1f", uniformScalar<1, false>, kJSPropertyAttributeDontDelete },
    { "uniform1fv", uniformVector<1, false>, kJSPropertyAttributeDontDelete },
    { "uniform1i", uniformScalar<1, true>, kJSPropertyAttributeDontDelete },
    { "uniform1iv", uniformVector<1, true>, kJSPropertyAttributeDontDelete },
    { "uniform2f", uniformScalar<2, false>, kJSPropertyAttributeDontDelete },
    { "uniform2fv", uniformVector<2, false>, kJSPropertyAttributeDontDelete },
    { "uniform2i", uniformScalar<2, true>, kJSPropertyAttributeDontDelete },
    { "uniform2iv", uniformVector<2, true>, kJSPropertyAttributeDontDelete },
    { "uniform3f", uniformScalar<3, false>, kJSPropertyAttributeDontDelete },
    { "uniform3fv", uniformVector<3, false>, kJSPropertyAttributeDontDelete },
    { "uniform3i", uniformScalar<3, true>, kJSPropertyAttributeDontDelete },
    { "uniform3iv", uniformVector<3, true>, kJSPropertyAttributeDontDelete },
    { "uniform4f", uniformScalar<4, false>, kJSPropertyAttributeDontDelete },
    { "uniform4fv", uniformVector<4, false>, kJSPropertyAttributeDontDelete },
    { "uniform4i", uniformScalar<4, true>, kJSPropertyAttributeDontDelete },
    { "uniform4iv", uniformVector<4, true>, kJSPropertyAttributeDontDelete },
    { "uniformMatrix2fv", uniformMatrix<2>, kJSPropertyAttributeDontDelete },
    { "uniformMatrix3fv", uniformMatrix<3>, kJSPropertyAttributeDontDelete },
    { "uniformMatrix4fv", uniformMatrix<4>, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION("useProgram", useProgram),
    WEBGL_FUNCTION_OBJECTS_REQUIRED("validateProgram", validateProgram),
    WEBGL_FUNCTION("vertexAttrib1f", vertexAttrib1f),
    { "vertexAttrib1fv", vertexAttribVector<1>, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION("vertexAttrib2f", vertexAttrib2f),
    { "vertexAttrib2fv", vertexAttribVector<2>, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION("vertexAttrib3f", vertexAttrib3f),
    { "vertexAttrib3fv", vertexAttribVector<3>, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION("vertexAttrib4f", vertexAttrib4f),
    { "vertexAttrib4fv", vertexAttribVector<4>, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION("vertexAttribPointer", vertexAttribPointer),
    WEBGL_FUNCTION("viewport", viewport),
    { "toTempFilePathSync", toTempFilePathSync, kJSPropertyAttributeDontDelete },
    // What the extension objects of the built-in script call.
    WEBGL_FUNCTION("_loseContext", loseContext),
    WEBGL_FUNCTION("_setUnpackDisplayP3", setUnpackDisplayP3),
    WEBGL_FUNCTION("_restoreContext", restoreContext),
    WEBGL_FUNCTION("_createVertexArray", createVertexArray),
    WEBGL_FUNCTION("_createLostVertexArray", createLostVertexArray),
    WEBGL_FUNCTION("_restoreCount", restoreCount),
    WEBGL_FUNCTION("_deleteVertexArray", deleteVertexArray),
    WEBGL_FUNCTION("_isVertexArray", isVertexArray),
    WEBGL_FUNCTION("_bindVertexArray", bindVertexArray),
    WEBGL_FUNCTION("_drawArraysInstanced", drawArraysInstanced),
    WEBGL_FUNCTION("_drawElementsInstanced", drawElementsInstanced),
    WEBGL_FUNCTION("_vertexAttribDivisor", vertexAttribDivisor),
    { "_drawBuffers", drawBuffersList, kJSPropertyAttributeDontDelete },
    { "_multiDrawArrays", multiDrawArrays, kJSPropertyAttributeDontDelete },
    { "_multiDrawElements", multiDrawElements, kJSPropertyAttributeDontDelete },
    WEBGL_FUNCTION("_polygonOffsetClamp", polygonOffsetClamp),
    WEBGL_FUNCTION("_enablei", enablei),
    WEBGL_FUNCTION("_disablei", disablei),
    WEBGL_FUNCTION("_blendEquationi", blendEquationi),
    WEBGL_FUNCTION("_blendEquationSeparatei", blendEquationSeparatei),
    WEBGL_FUNCTION("_blendFunci", blendFunci),
    WEBGL_FUNCTION("_blendFuncSeparatei", blendFuncSeparatei),
    WEBGL_FUNCTION("_colorMaski", colorMaski),
    WEBGL_FUNCTION("_clipControl", clipControl),
    WEBGL_FUNCTION_OBJECTS_REQUIRED("_getTranslatedShaderSource", getTranslatedShaderSource),
    WEBGL_FUNCTION("_createQueryEXT", createQueryEXT),
    WEBGL_FUNCTION("_deleteQueryEXT", deleteQueryEXT),
    WEBGL_FUNCTION("_isQueryEXT", isQueryEXT),
    WEBGL_FUNCTION_OBJECTS_REQUIRED("_beginQueryEXT", beginQueryEXT),
    WEBGL_FUNCTION("_endQueryEXT", endQueryEXT),
    WEBGL_FUNCTION_OBJECTS_REQUIRED("_queryCounterEXT", queryCounterEXT),
    WEBGL_FUNCTION("_getQueryEXT", getQueryEXT),
    WEBGL_FUNCTION_OBJECTS_REQUIRED("_getQueryObjectEXT", getQueryObjectEXT),
    { nullptr, nullptr, 0 },
};

#undef WEBGL_FUNCTION

// Getter of `getExtensionName` on extension wrappers. It answers nothing when the object is not
// backed by a WebGLExtension.
JSValueRef extensionName(JSContextRef c, JSObjectRef object, JSStringRef, JSValueRef*)
{
    auto* extension = static_cast<WebGLExtension*>(nativeObjectOf(c, object, webGLExtensionClass()));
    if (!extension)
        return noValue();
    const char* name = extension->getName();
    // An extension without a name answers null instead of an empty string.
    return name ? resultText(c, name) : resultNull(c);
}

// The single static value on extensions, read-only and not deletable. The null entry ends the
// table for the engine.
const JSStaticValue kExtensionValues[] = {
    { "getExtensionName", extensionName, nullptr,
        kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete },
    { nullptr, nullptr, nullptr, 0 },
};

// Each description names a script class and, where there is one, its parent. Every object wrapper
// derives from WebGLObject, and each named extension derives from WebGLExtension.
const ScriptClassInfo kObjectInfo { "WebGLObject" };
const ScriptClassInfo kBufferInfo { "WebGLBuffer", "WebGLObject" };
const ScriptClassInfo kFramebufferInfo { "WebGLFramebuffer", "WebGLObject" };
const ScriptClassInfo kProgramInfo { "WebGLProgram", "WebGLObject" };
const ScriptClassInfo kRenderbufferInfo { "WebGLRenderbuffer", "WebGLObject" };
const ScriptClassInfo kShaderInfo { "WebGLShader", "WebGLObject" };
const ScriptClassInfo kTextureInfo { "WebGLTexture", "WebGLObject" };
const ScriptClassInfo kVertexArrayInfo { "WebGLVertexArrayObjectOES", "WebGLObject" };
// The base extension class has no parent and carries the getExtensionName value table.
const ScriptClassInfo kExtensionInfo { "WebGLExtension", nullptr, kExtensionValues };
const ScriptClassInfo kETC1Info { "WebGLCompressedTextureETC1", "WebGLExtension" };
const ScriptClassInfo kPVRTCInfo { "WebGLCompressedTexturePVRTC", "WebGLExtension" };
const ScriptClassInfo kTextureFloatInfo { "OES_texture_float", "WebGLExtension" };
const ScriptClassInfo kDerivativesInfo { "OES_standard_derivatives", "WebGLExtension" };
// The context class carries the whole function table and has no parent.
const ScriptClassInfo kContextInfo { "WebGLRenderingContext", nullptr, nullptr, kContextFunctions };

// Parents first: a class is defined after the class it derives from.
JSClassRef derived(const ScriptClassInfo& info, JSClassRef (*parent)())
{
    // The parent is defined first, only for that side effect. Its returned class is discarded.
    parent();
    return defineScriptClass(info);
}

} // namespace

JSClassRef webGLObjectClass()
{
    // This root of the object wrappers has no parent to define first.
    return defineScriptClass(kObjectInfo);
}
JSClassRef webGLBufferClass()
{
    // Every object-wrapper getter routes through `derived`, so WebGLObject is asked for before the
    // child class each time.
    return derived(kBufferInfo, webGLObjectClass);
}
JSClassRef webGLFramebufferClass()
{
    return derived(kFramebufferInfo, webGLObjectClass);
}
JSClassRef webGLProgramClass()
{
    return derived(kProgramInfo, webGLObjectClass);
}
JSClassRef webGLRenderbufferClass()
{
    return derived(kRenderbufferInfo, webGLObjectClass);
}
JSClassRef webGLShaderClass()
{
    return derived(kShaderInfo, webGLObjectClass);
}
JSClassRef webGLTextureClass()
{
    return derived(kTextureInfo, webGLObjectClass);
}
JSClassRef webGLVertexArrayObjectClass()
{
    // The vertex-array class is registered with scripts under the name WebGLVertexArrayObjectOES.
    return derived(kVertexArrayInfo, webGLObjectClass);
}
JSClassRef webGLExtensionClass()
{
    // The base extension class has no parent. WebGLExtension::createScriptObject asks for it
    // before defining a named extension's class.
    return defineScriptClass(kExtensionInfo);
}
JSClassRef webGLRenderingContextClass()
{
    // contextOf calls this getter each time it resolves `this`, as does each context wrapper it
    // creates.
    return defineScriptClass(kContextInfo);
}

void registerWebGLBindings(JSContextRef context, JSObjectRef target)
{
    // Registers all 14 descriptions in the listed order, where each parent appears before the
    // classes that name it. WebGLExtension, for example, precedes ETC1, PVRTC and the two OES
    // classes.
    for (const ScriptClassInfo* info : { &kObjectInfo, &kBufferInfo, &kFramebufferInfo, &kProgramInfo,
             &kRenderbufferInfo, &kShaderInfo, &kTextureInfo, &kVertexArrayInfo, &kExtensionInfo, &kETC1Info,
             &kPVRTCInfo, &kTextureFloatInfo, &kDerivativesInfo, &kContextInfo })
        registerScriptClass(context, target, *info);
    // The WebGL 2 classes are registered on the same target after all the WebGL 1 classes.
    registerWebGL2Bindings(context, target);
}

void addWebGLBindingHook()
{
    // The hook is filed under the WebGL slot as "webgl". The engine host passed to it is not used.
    BindingRegistry::add(
        BindingSlot::WebGL, "webgl", [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerWebGLBindings(context, target);
        });
}

void installWebGL(WebGLHost host)
{
    // The host is installed before either canvas factory is registered and before the binding hook
    // is added.
    WebGLHost::install(std::move(host));
    WebGLRenderingContext::registerCanvasFactory();
    WebGL2RenderingContext::registerCanvasFactory();
    addWebGLBindingHook();
}

// ---- Script wrappers of the native objects ----

void WebGLBuffer::createScriptObject(JSContextRef context)
{
    // The wrapper's class is asked for at each creation, so its parent class is defined before it.
    makeScriptWrapper(context, webGLBufferClass(), this);
}

void WebGLFramebuffer::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, webGLFramebufferClass(), this);
}

void WebGLRenderbuffer::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, webGLRenderbufferClass(), this);
}

void WebGLShader::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, webGLShaderClass(), this);
}

void WebGLProgram::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, webGLProgramClass(), this);
}

void WebGLTexture::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, webGLTextureClass(), this);
}

void WebGLVertexArrayObject::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, webGLVertexArrayObjectClass(), this);
}

void WebGLExtension::createScriptObject(JSContextRef context)
{
    // Defines the base extension class before any derived extension class below, so a named
    // extension's parent already exists.
    webGLExtensionClass();
    const ScriptClassInfo* info = nullptr;
    // Four registry ids get their own class. Every other id is wrapped as a plain WebGLExtension.
    switch (getId()) {
    case WebGLExtensionRegistry::kCompressedTextureETC1:
        info = &kETC1Info;
        break;
    case WebGLExtensionRegistry::kCompressedTexturePVRTC:
        info = &kPVRTCInfo;
        break;
    case WebGLExtensionRegistry::kTextureFloat:
        info = &kTextureFloatInfo;
        break;
    case WebGLExtensionRegistry::kStandardDerivatives:
        info = &kDerivativesInfo;
        break;
    default:
        info = &kExtensionInfo;
        break;
    }
    // The chosen description is defined here, at wrapper creation, with its parent already defined
    // above.
    makeScriptWrapper(context, defineScriptClass(*info), this);
}

void WebGLRenderingContext::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, webGLRenderingContextClass(), this);
}

JSValueRef webGLActiveInfo(JSContextRef c, const GLState::ActiveInfo& info, bool found)
{
    // Built with the WebGLActiveInfo prototype through makeInterfaceObject, so `instanceof` holds.
    JSObjectRef object = makeInterfaceObject(c, "WebGLActiveInfo");
    // When `found` is false the fields are neutral: an empty name, size 0 and type 0. The `info`
    // contents are then ignored.
    setProperty(c, object, "name", resultText(c, found ? info.name : std::string()));
    setProperty(c, object, "size", resultNumber(c, found ? info.size : 0));
    setProperty(c, object, "type", resultNumber(c, found ? info.type : 0));
    return object;
}

bool webgl_bindings::listArgument(
    JSContextRef c, size_t argc, const JSValueRef argv[], size_t i, const char* expected)
{
    // An absent argument, like any primitive, skips the checks and throws the TypeError.
    JSValueRef value = argValue(argc, argv, i);
    if (value && JSValueIsObject(c, value)) {
        // Typed arrays are accepted, but a bare ArrayBuffer is not.
        if (JSValueGetTypedArrayType(c, value, nullptr) != kJSTypedArrayTypeNone
            && JSValueGetTypedArrayType(c, value, nullptr) != kJSTypedArrayTypeArrayBuffer)
            return true;
        // Any array is accepted without looking at its elements.
        if (JSValueIsArray(c, value))
            return true;
        JSObjectRef global = JSContextGetGlobalObject(c);
        // Symbol and Symbol.iterator are read from the current global, without an exception slot.
        // If either is missing, only the two checks above can accept the value.
        JSValueRef symbol = JSObjectGetProperty(c, global, ScriptString("Symbol"), nullptr);
        JSValueRef iterator = symbol && JSValueIsObject(c, symbol)
            ? JSObjectGetProperty(c, JSValueToObject(c, symbol, nullptr), ScriptString("iterator"), nullptr)
            : nullptr;
        JSValueRef exception = nullptr;
        // Reading the value's iterator method may run script, so any exception it throws is
        // captured.
        JSValueRef method = iterator && JSValueIsSymbol(c, iterator)
            ? JSObjectGetPropertyForKey(c, JSValueToObject(c, value, nullptr), iterator, &exception)
            : nullptr;
        // A throwing read is passed on as the call's exception, and no TypeError is added.
        if (exception) {
            scriptReadThrew(c, exception);
            return false;
        }
        // Any object with a callable iterator method counts as a sequence, for example a Set. Its
        // elements are not checked here.
        if (method && JSValueIsObject(c, method)
            && JSObjectIsFunction(c, JSValueToObject(c, method, nullptr)))
            return true;
    }
    // Reached for primitives and for objects that none of the checks above accepted.
    throwArgumentTypeError(c, i, expected);
    return false;
}

namespace {

// The name and interface of the call in progress on this thread. Both are null outside any
// NamedCall scope, and messages then carry no prefix.
thread_local const char* t_callName = nullptr;
thread_local const char* t_callInterface = nullptr;

} // namespace

// Saves the outer call's names before replacing them, so nested NamedCall scopes unwind in stack
// order.
webgl_bindings::NamedCall::NamedCall(const char* name, const char* interfaceName)
    : m_previousName(t_callName)
    , m_previousInterface(t_callInterface)
{
    t_callName = name;
    t_callInterface = interfaceName;
}

webgl_bindings::NamedCall::~NamedCall()
{
    // Restores the names saved at construction. An inner scope ending returns the outer call's
    // prefix.
    t_callName = m_previousName;
    t_callInterface = m_previousInterface;
}

void webgl_bindings::throwArgumentTypeError(JSContextRef c, size_t i, const char* expected)
{
    // Parameters are numbered from 1, so index 2 reads "parameter 3".
    std::string message = "parameter " + std::to_string(i + 1) + " is not of type '" + expected + "'.";
    // The built-in script's own entry points ("_name") stand for the call `name`.
    if (t_callName && t_callInterface)
        message = std::string("Failed to execute '") + (t_callName[0] == '_' ? t_callName + 1 : t_callName)
            + "' on '" + t_callInterface + "': " + message;
    // The bare message string is the fallback exception if no TypeError can be built.
    JSValueRef text = JSValueMakeString(c, ScriptString(message));
    JSValueRef exception = text;
    // TypeError is looked up on the current global. If it is missing or not an object, the string
    // itself is thrown.
    JSValueRef constructor
        = JSObjectGetProperty(c, JSContextGetGlobalObject(c), ScriptString("TypeError"), nullptr);
    if (constructor && JSValueIsObject(c, constructor)) {
        JSObjectRef error
            = JSObjectCallAsConstructor(c, JSValueToObject(c, constructor, nullptr), 1, &text, nullptr);
        // A constructor call that fails leaves the string as the exception.
        if (error)
            exception = error;
    }
    // The exception goes through scriptReadThrew, the same path listArgument uses for a throwing
    // property read.
    scriptReadThrew(c, exception);
}

} // namespace vesko
