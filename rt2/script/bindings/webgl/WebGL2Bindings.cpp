// The script class WebGL2RenderingContext and the object classes WebGL 2 adds. The class derives
// from WebGLRenderingContext, so that WebGL 1's functions (and the built-in script's additions
// to them) serve a WebGL 2 context too; its own table has the calls WebGL 2 adds.

#include <JavaScriptCore/JavaScript.h>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "rt2/graphics/Image.h"
#include "rt2/graphics/webgl/WebGL2RenderingContext.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/TypedArrayViews.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/ForwardMethod.h"
#include "rt2/script/bindings/webgl/WebGLBindingArgs.h"
#include "rt2/script/bindings/webgl/WebGLBindings.h"
#include "rt2/script/page/HTMLCanvasElement.h"

namespace vesko {

namespace {

using GL2 = WebGL2RenderingContext;
using namespace webgl_bindings;

// Gives the native WebGL 2 context behind thisObject, looked up against the WebGL2RenderingContext
// class. Every handler below returns no value at once when this gives null, before it reads any
// argument.
GL2* context2Of(JSContextRef c, JSObjectRef thisObject)
{
    return nativeThis<GL2>(c, thisObject, webGL2RenderingContextClass());
}

// The policy ForwardMethod is given for plain forwarded calls. It reads arguments with Reader,
// finds the native object through target and turns the method's return value into a script value
// through result. The conversions themselves come from ScriptConversions.
struct Context2Binding : ScriptConversions {
    template <typename T> using Reader = ArgReader<T>;

    // ForwardMethod calls this to find the object it forwards to, so forwarded calls see a WebGL 2
    // context the same way the custom handlers do.
    static GL2* target(JSContextRef c, JSObjectRef thisObject) { return context2Of(c, thisObject); }
    template <typename V> static JSValueRef result(JSContextRef c, const V& value)
    {
        return toResult(c, value);
    }
};

// Builds one JSStaticFunction entry whose callback forwards the script arguments to the GL2 method
// of that name. DontDelete keeps scripts from removing the function from the class.
#define WEBGL2_FUNCTION(name, method)                                                                        \
    {                                                                                                        \
        name, namedWebGL2Call<name, ForwardMethod<&GL2::method, Context2Binding>::call>,                     \
            kJSPropertyAttributeDontDelete                                                                   \
    }
// Calls whose object parameters are all non-nullable in WebGL 2's IDL: null and undefined throw.
struct RequiredObjects2Binding : Context2Binding {
    // Only the reader changes: RequiredArgReader in place of ArgReader, so the forwarded method's
    // object parameters reject null and undefined instead of passing them through.
    template <typename T> using Reader = RequiredArgReader<T>;
};
// Same entry as WEBGL2_FUNCTION, but it forwards through RequiredObjects2Binding.
#define WEBGL2_FUNCTION_OBJECTS_REQUIRED(name, method)                                                       \
    {                                                                                                        \
        name, namedWebGL2Call<name, ForwardMethod<&GL2::method, RequiredObjects2Binding>::call>,             \
            kJSPropertyAttributeDontDelete                                                                   \
    }
// An entry for a hand-written callback, for calls whose arguments ForwardMethod cannot read on its
// own (lists, typed arrays, optional offsets).
#define WEBGL2_CUSTOM(name, function)                                                                        \
    {                                                                                                        \
        name, namedWebGL2Call<name, function>, kJSPropertyAttributeDontDelete                                \
    }

// Uniform locations reach scripts as numbers (see WebGLBindings.cpp).
GLint locationArg(WebGLRenderingContext* gl, JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
{
    // Reads the argument as a number and lets the context map it to its own location value. This
    // is the inverse of how getUniformLocation hands locations to scripts.
    return gl->uniformLocation(argNumber(c, argc, argv, i));
}

// The texts of a script array (sequence<DOMString>); empty for anything else.
std::vector<std::string> textList(JSContextRef c, JSValueRef value)
{
    // The result is filled in index order, one text for each array slot, holes included.
    std::vector<std::string> texts;
    // A missing value or a value that is not an array gives an empty list, not an error.
    if (!value || !JSValueIsArray(c, value))
        return texts;
    JSObjectRef array = JSValueToObject(c, value, nullptr);
    // The C API has no array-length call, so length is read as a property. The name string is
    // released straight after use.
    JSStringRef lengthName = JSStringCreateWithUTF8CString("length");
    const double length = JSValueToNumber(c, JSObjectGetProperty(c, array, lengthName, nullptr), nullptr);
    JSStringRelease(lengthName);
    // The loop reads at most 65536 items, whatever length says. A length that is NaN fails the
    // first comparison, so no item is read.
    for (unsigned i = 0; i < length && i < 65536; ++i) {
        JSValueRef item = JSObjectGetPropertyAtIndex(c, array, i, nullptr);
        // Each item goes through argText as the only argument of a one-argument call, so it gets
        // the same text conversion as any DOMString argument.
        texts.push_back(argText(c, 1, &item, 0));
    }
    return texts;
}

// Bytes per element of a typed array type, used to turn byte lengths into element counts and
// element offsets into byte offsets. For example, 40 bytes of Float32 are 10 elements. Eight-bit
// types and any other type count as 1.
size_t elementSize(ElementType type)
{
    switch (type) {
    case ElementType::Uint16:
    case ElementType::Int16:
        return 2;
    case ElementType::Uint32:
    case ElementType::Int32:
    case ElementType::Float32:
        return 4;
    case ElementType::Float64:
        return 8;
    default:
        return 1;
    }
}

// The numbers of a script array or typed array, as 32-bit values.
template <typename T>
JSValueRef withNumbers(JSContextRef c, JSValueRef value, const std::function<void(std::vector<T>&)>& use)
{
    // The value is converted as an Int32 view. The prepare step reads no further arguments, so its
    // tuple is empty.
    return convertThenBorrow<Int32ArrayView>(
        c, value, [] { return std::tuple {}; },
        [&](const Int32ArrayView& view) {
            // Each int32 is cast to T. For unsigned T, -1 becomes 0xFFFFFFFF.
            std::vector<T> numbers;
            // A view with no data gives an empty list, and use still runs on it.
            if (view.data())
                for (size_t i = 0; i < view.size(); ++i)
                    numbers.push_back(static_cast<T>(view.data()[i]));
            // use runs while the view is borrowed, so it must not keep the view's memory. It gets
            // its own copied vector instead.
            use(numbers);
            return noValue();
        });
}

// drawBuffers(buffers): argument 0 is the list of buffer enums, passed on as GLenum values.
JSValueRef drawBuffers(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    return withNumbers<GLenum>(
        c, argValue(argc, argv, 0), [&](std::vector<GLenum>& buffers) { gl->drawBuffers(buffers); });
}

// Sub picks invalidateSubFramebuffer, which also takes x, y, width and height from arguments 2 to
// 5. Otherwise it calls invalidateFramebuffer with the target and attachments only.
template <bool Sub>
JSValueRef invalidate(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    // The target is read before the attachment list is converted. The region arguments are read
    // inside the callback, after that conversion.
    const GLenum target = ArgReader<GLuint>::read(c, argc, argv, 0);
    return withNumbers<GLenum>(c, argValue(argc, argv, 1), [&](std::vector<GLenum>& attachments) {
        if constexpr (Sub)
            gl->invalidateSubFramebuffer(target, attachments, argInt(c, argc, argv, 2),
                argInt(c, argc, argv, 3), argInt(c, argc, argv, 4), argInt(c, argc, argv, 5));
        else
            gl->invalidateFramebuffer(target, attachments);
    });
}

// uniform1ui to uniform4ui: reads Size numbers from arguments 1 to Size into a zero-filled array
// of four. For example, uniform3ui(loc, 1, 2, 3) sends {1, 2, 3, 0} with Size 3.
template <int Size>
JSValueRef uniformUint(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    // The location comes from argument 0, before the values are read.
    const GLint location = locationArg(gl, c, argc, argv, 0);
    GLuint values[4] = {};
    for (int i = 0; i < Size; ++i)
        values[i] = ArgReader<GLuint>::read(c, argc, argv, static_cast<size_t>(i + 1));
    gl->uniformui(Size, location, values);
    return noValue();
}

// uniform1uiv to uniform4uiv (location, data). The data is read as an Int32 view and reinterpreted
// as GLuint, which keeps the bit patterns.
template <int Size>
JSValueRef uniformUintVector(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL2* gl = context2Of(c, thisObject);
    // listArgument checks that argument 1 is a list. The text given names the expected type for
    // its error. When the check fails, nothing is uploaded.
    if (!gl || !listArgument(c, argc, argv, 1, "(Uint32Array or sequence<unsigned long>)"))
        return noValue();
    // The location is read in the prepare step, so it is converted before the data view is
    // borrowed.
    return convertThenBorrow<Int32ArrayView>(
        c, argValue(argc, argv, 1), [&] { return std::tuple { locationArg(gl, c, argc, argv, 0) }; },
        [&](const Int32ArrayView& view, GLint location) {
            gl->uniformuiv(Size, location, reinterpret_cast<const GLuint*>(view.data()), view.size());
            return noValue();
        });
}

// Non-square uniformMatrixCxRfv (location, transpose, data): Columns and Rows come from the table
// entry. For example, 2x3 sends 6 floats per matrix.
template <int Columns, int Rows>
JSValueRef uniformMatrix(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL2* gl = context2Of(c, thisObject);
    // Argument 2 must be a float list. If it is not, the call ends with no value.
    if (!gl || !listArgument(c, argc, argv, 2, "(Float32Array or sequence<unrestricted float>)"))
        return noValue();
    // The location (argument 0) and transpose (argument 1) are read in the prepare step, before
    // the float data is borrowed.
    return convertThenBorrow<Float32ArrayView>(
        c, argValue(argc, argv, 2),
        [&] {
            return std::tuple { locationArg(gl, c, argc, argv, 0), argBool(c, argc, argv, 1) };
        },
        [&](const Float32ArrayView& view, GLint location, bool transpose) {
            gl->uniformMatrixNxMfv(Columns, Rows, location, transpose, view.data(), view.size());
            return noValue();
        });
}

// clearBufferfv / iv / uiv (buffer, drawbuffer, values, srcOffset = 0).
template <typename View, typename T, void (GL2::*Clear)(GLenum, GLint, const T*, size_t)>
JSValueRef clearBuffer(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // View and T choose the element type: clearBufferuiv reads an Int32 view and passes it on as
    // GLuint.
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    // The values are argument 2. The buffer, draw buffer and srcOffset (argument 3) are read in
    // the prepare step.
    return convertThenBorrow<View>(
        c, argValue(argc, argv, 2),
        [&] {
            return std::tuple { ArgReader<GLuint>::read(c, argc, argv, 0), argInt(c, argc, argv, 1),
                ArgReader<GLuint>::read(c, argc, argv, 3) };
        },
        [&](const View& view, GLenum buffer, GLint drawBuffer, GLuint offset) {
            // A view without data counts as zero elements.
            const size_t size = view.data() ? view.size() : 0;
            // An offset past the end sends no values and a count of 0, and leaves the outcome to
            // the context. For example, with 4 values, offset 1 sends values 1 to 3, and offset 5
            // sends nullptr with 0.
            if (offset > size) {
                (gl->*Clear)(buffer, drawBuffer, nullptr, 0);
                return noValue();
            }
            (gl->*Clear)(buffer, drawBuffer, reinterpret_cast<const T*>(view.data()) + offset, size - offset);
            return noValue();
        });
}

// getBufferSubData(target, srcByteOffset, dstBuffer, dstOffset = 0, length = 0): offsets and
// lengths count the view's elements.
// getIndexedParameter: COLOR_WRITEMASK is a sequence<GLboolean>, which the context answers as
// bytes (as getParameter's).
JSValueRef getIndexedParameter(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // getIndexedParameter(target, index): both arguments are read as unsigned numbers.
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    const GLenum target = ArgReader<GLuint>::read(c, argc, argv, 0);
    ScriptValue value = gl->getIndexedParameter(target, ArgReader<GLuint>::read(c, argc, argv, 1));
    // The target is passed along so that parameterResult can choose the script form of the answer
    // for that target.
    return parameterResult(c, target, value);
}

JSValueRef getBufferSubData(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // getBufferSubData: all offsets and lengths are read as 64-bit signed numbers, so negative
    // values reach the range check below intact.
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    // dstBuffer is argument 2 and is borrowed as a writable view. The target, srcByteOffset,
    // dstOffset and length are read in the prepare step.
    return convertThenBorrow<TypedArrayOutView>(
        c, argValue(argc, argv, 2),
        [&] {
            return std::tuple { ArgReader<GLuint>::read(c, argc, argv, 0),
                ArgReader<int64_t>::read(c, argc, argv, 1), ArgReader<int64_t>::read(c, argc, argv, 3),
                ArgReader<int64_t>::read(c, argc, argv, 4) };
        },
        [&](const TypedArrayOutView& view, GLenum target, int64_t offset, int64_t dstOffset, int64_t length) {
            // dstBuffer is an ArrayBufferView: an ArrayBuffer or a value that is no object throws.
            if (view.type() == ElementType::ArrayBuffer || !JSValueIsObject(c, argValue(argc, argv, 2))) {
                // The throw reports argument index 2, the position of dstBuffer.
                throwArgumentTypeError(c, 2, "ArrayBufferView");
                return noValue();
            }
            // A view of no type is passed on as an empty read, with nullptr and 0.
            if (view.type() == ElementType::None) {
                gl->getBufferSubData(target, offset, nullptr, 0);
                return noValue();
            }
            // A detached view has no bytes and counts as empty: dstOffset and length still have
            // to fit in it.
            const size_t element = elementSize(view.type());
            // count is the view's length in elements, for example 10 for a 40-byte Float32Array.
            const size_t count = view.bytes() ? view.byteLength() / element : 0;
            // The second test subtracts instead of adding, so dstOffset + length cannot overflow.
            // With count 10, dstOffset 4 and length 7, 7 > 6 fails with INVALID_VALUE.
            if (dstOffset < 0 || length < 0 || static_cast<uint64_t>(dstOffset) > count
                || static_cast<uint64_t>(length) > count - static_cast<size_t>(dstOffset)) {
                gl->reportScriptError(
                    "getBufferSubData", GL_INVALID_VALUE, "dstOffset or length outside the view");
                return noValue();
            }
            // A length of 0 means "to the end of the view": count 10 and dstOffset 4 give 6
            // elements.
            const size_t elements
                = length ? static_cast<size_t>(length) : count - static_cast<size_t>(dstOffset);
            // Nothing left to fill, for example dstOffset equal to count with length 0, is passed
            // on as nullptr and 0.
            if (!elements) {
                gl->getBufferSubData(target, offset, nullptr, 0);
                return noValue();
            }
            // The element offset and count become bytes. For Float32, dstOffset 4 and 6 elements
            // write 24 bytes from byte 16.
            gl->getBufferSubData(target, offset, static_cast<uint8_t*>(view.bytes()) + dstOffset * element,
                elements * element);
            return noValue();
        });
}

// texImage3D(target, level, internalformat, width, height, depth, border, format, type, source)
// with a typed array or null as the source (the built-in script sends other sources elsewhere).
JSValueRef texImage3D(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // The pixels are argument 9. The nine numbers before it are read in the prepare step, so they
    // are converted before the view is borrowed.
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    return convertThenBorrow<TypedArrayView>(
        c, argValue(argc, argv, 9),
        [&] {
            return std::tuple { ArgReader<GLuint>::read(c, argc, argv, 0), argInt(c, argc, argv, 1),
                argInt(c, argc, argv, 2), argInt(c, argc, argv, 3), argInt(c, argc, argv, 4),
                argInt(c, argc, argv, 5), argInt(c, argc, argv, 6), ArgReader<GLuint>::read(c, argc, argv, 7),
                ArgReader<GLuint>::read(c, argc, argv, 8) };
        },
        [&](const TypedArrayView& pixels, GLenum target, GLint level, GLint internalFormat, GLsizei width,
            GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type) {
            // The context is told the view's element type for this one upload only. It is reset to
            // None right after, so later uploads without a view do not see a stale type.
            gl->setUploadViewType(pixels.type());
            gl->texImage3D(target, level, internalFormat, width, height, depth, border, format, type,
                uploadPixels(pixels), pixels.byteLength());
            gl->setUploadViewType(ElementType::None);
            return noValue();
        });
}

// _texFromSource(call, target, level, internalformat, x, y, z, sized, width, height, depth, border,
// format, type, kind, source, dataWidth, dataHeight): an upload from an image (kind 0), a canvas
// (1) or image data's RGBA bytes of dataWidth x dataHeight (2); `call` is texImage2D,
// texSubImage2D, texImage3D or texSubImage3D in that order; without `sized` the upload takes the
// source's own width and height.
JSValueRef texFromSource(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Fewer than 16 arguments means there is no source at index 15, so nothing is uploaded.
    GL2* gl = context2Of(c, thisObject);
    if (!gl || argc < 16)
        return noValue();
    const int call = argInt(c, argc, argv, 0);
    // Call numbers other than 0 to 3 have no SourceCall and are dropped without an error.
    if (call < 0 || call > 3)
        return noValue();
    // Every field of upload is filled from arguments 1 to 13, whichever call it is. The context
    // decides which fields that call uses.
    GL2::SourceUpload upload;
    upload.call = static_cast<GL2::SourceCall>(call);
    upload.target = ArgReader<GLuint>::read(c, argc, argv, 1);
    upload.level = argInt(c, argc, argv, 2);
    upload.internalFormat = argInt(c, argc, argv, 3);
    upload.x = argInt(c, argc, argv, 4);
    upload.y = argInt(c, argc, argv, 5);
    upload.z = argInt(c, argc, argv, 6);
    // Any nonzero number counts as sized.
    upload.sized = argInt(c, argc, argv, 7) != 0;
    upload.width = argInt(c, argc, argv, 8);
    upload.height = argInt(c, argc, argv, 9);
    upload.depth = argInt(c, argc, argv, 10);
    upload.border = argInt(c, argc, argv, 11);
    upload.format = ArgReader<GLuint>::read(c, argc, argv, 12);
    upload.type = ArgReader<GLuint>::read(c, argc, argv, 13);
    const int kind = argInt(c, argc, argv, 14);
    GL2::TexSource source;
    if (kind == 0) {
        // If no Image class is defined, or argument 15 is not an Image, nothing is uploaded.
        JSClassRef imageClass = findScriptClass("Image");
        source.image = imageClass ? argObject<Image>(c, argc, argv, 15, imageClass) : nullptr;
        if (source.image)
            gl->texFromSource(upload, source);
        return noValue();
    }
    if (kind == 1) {
        // The same rule as kind 0, applied to the canvas class.
        JSClassRef canvasClass = findScriptClass("HTMLCanvasElement");
        source.canvas = canvasClass ? argObject<HTMLCanvasElement>(c, argc, argv, 15, canvasClass) : nullptr;
        if (source.canvas)
            gl->texFromSource(upload, source);
        return noValue();
    }
    // Any kind other than 0 or 1 is treated as image data, so for example kind 7 takes this path
    // like kind 2.
    return convertThenBorrow<TypedArrayView>(
        c, argValue(argc, argv, 15),
        [&] {
            // dataWidth and dataHeight are arguments 16 and 17.
            return std::tuple { argInt(c, argc, argv, 16), argInt(c, argc, argv, 17) };
        },
        [&](const TypedArrayView& data, GLsizei width, GLsizei height) {
            // Image data holds width x height RGBA pixels; fewer bytes are no source.
            source.data = imageDataPixels(data, width, height);
            // No pixels from imageDataPixels means no upload and no error.
            if (!source.data.data)
                return noValue();
            gl->texFromSource(upload, source);
            return noValue();
        });
}

// compressedTexImage3D(target, level, internalformat, width, height, depth, border, data) with a
// typed array (the built-in script applies srcOffset and srcLengthOverride, and sends the
// upload from a pixel unpack buffer elsewhere).
JSValueRef compressedTexImage3D(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // The compressed bytes go through unchanged. Unlike texImage3D, no upload view type is set.
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    // The data is argument 7. The target, level, internalformat, three sizes and border are read
    // first.
    return convertThenBorrow<TypedArrayView>(
        c, argValue(argc, argv, 7),
        [&] {
            return std::tuple { ArgReader<GLuint>::read(c, argc, argv, 0), argInt(c, argc, argv, 1),
                ArgReader<GLuint>::read(c, argc, argv, 2), argInt(c, argc, argv, 3), argInt(c, argc, argv, 4),
                argInt(c, argc, argv, 5), argInt(c, argc, argv, 6) };
        },
        [&](const TypedArrayView& data, GLenum target, GLint level, GLenum internalFormat, GLsizei width,
            GLsizei height, GLsizei depth, GLint border) {
            gl->compressedTexImage3D(
                target, level, internalFormat, width, height, depth, border, data.bytes(), data.byteLength());
            return noValue();
        });
}

// compressedTexSubImage3D(target, level, x, y, z, width, height, depth, format, data): the data is
// argument 9 and is sent as raw bytes.
JSValueRef compressedTexSubImage3D(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    return convertThenBorrow<TypedArrayView>(
        c, argValue(argc, argv, 9),
        [&] {
            return std::tuple { ArgReader<GLuint>::read(c, argc, argv, 0), argInt(c, argc, argv, 1),
                argInt(c, argc, argv, 2), argInt(c, argc, argv, 3), argInt(c, argc, argv, 4),
                argInt(c, argc, argv, 5), argInt(c, argc, argv, 6), argInt(c, argc, argv, 7),
                ArgReader<GLuint>::read(c, argc, argv, 8) };
        },
        [&](const TypedArrayView& data, GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width,
            GLsizei height, GLsizei depth, GLenum format) {
            gl->compressedTexSubImage3D(
                target, level, x, y, z, width, height, depth, format, data.bytes(), data.byteLength());
            return noValue();
        });
}

// texSubImage3D(target, level, x, y, z, width, height, depth, format, type, pixels): the pixels
// are argument 10.
JSValueRef texSubImage3D(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    return convertThenBorrow<TypedArrayView>(
        c, argValue(argc, argv, 10),
        [&] {
            return std::tuple { ArgReader<GLuint>::read(c, argc, argv, 0), argInt(c, argc, argv, 1),
                argInt(c, argc, argv, 2), argInt(c, argc, argv, 3), argInt(c, argc, argv, 4),
                argInt(c, argc, argv, 5), argInt(c, argc, argv, 6), argInt(c, argc, argv, 7),
                ArgReader<GLuint>::read(c, argc, argv, 8), ArgReader<GLuint>::read(c, argc, argv, 9) };
        },
        [&](const TypedArrayView& pixels, GLenum target, GLint level, GLint x, GLint y, GLint z,
            GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type) {
            // The element type is set and reset around the upload, as in texImage3D.
            gl->setUploadViewType(pixels.type());
            gl->texSubImage3D(target, level, x, y, z, width, height, depth, format, type,
                uploadPixels(pixels), pixels.byteLength());
            gl->setUploadViewType(ElementType::None);
            return noValue();
        });
}

// getUniformIndices(program, names): the program is required, and names that are not an array
// become an empty list.
JSValueRef getUniformIndices(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    WebGLProgram* program = RequiredArgReader<WebGLProgram*>::read(c, argc, argv, 0);
    return gl->getUniformIndices(program, textList(c, argValue(argc, argv, 1))).toScript(c);
}

// getActiveUniforms(program, indices, pname): pname is read before the index list is converted.
JSValueRef getActiveUniforms(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    WebGLProgram* program = RequiredArgReader<WebGLProgram*>::read(c, argc, argv, 0);
    const GLenum pname = ArgReader<GLuint>::read(c, argc, argv, 2);
    // The result starts as null and only changes if the callback runs. The return value of
    // withNumbers itself is discarded.
    JSValueRef result = resultNull(c);
    withNumbers<GLuint>(c, argValue(argc, argv, 1), [&](std::vector<GLuint>& indices) {
        result = gl->getActiveUniforms(program, indices, pname).toScript(c);
    });
    return result;
}

// transformFeedbackVaryings(program, varyings, bufferMode): the varyings are read with textList,
// so a value that is not an array gives an empty list.
JSValueRef transformFeedbackVaryings(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    WebGLProgram* program = RequiredArgReader<WebGLProgram*>::read(c, argc, argv, 0);
    std::vector<std::string> varyings = textList(c, argValue(argc, argv, 1));
    gl->transformFeedbackVaryings(program, varyings, ArgReader<GLuint>::read(c, argc, argv, 2));
    return noValue();
}

// getTransformFeedbackVarying(program, index): info is filled only when the context finds the
// varying. Otherwise the result is null.
JSValueRef getTransformFeedbackVarying(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GL2* gl = context2Of(c, thisObject);
    if (!gl)
        return noValue();
    GLState::ActiveInfo info;
    const bool found
        = gl->getTransformFeedbackVarying(RequiredArgReader<WebGLProgram*>::read(c, argc, argv, 0),
            ArgReader<GLuint>::read(c, argc, argv, 1), info);
    return found ? webGLActiveInfo(c, info, true) : resultNull(c);
}

// The prototype functions of WebGL2RenderingContext. The closing all-null entry ends the array as
// JSC requires. Underscore names such as _texFromSource are not WebGL 2 API names.
const JSStaticFunction kContext2Functions[] = {
    WEBGL2_FUNCTION("bindBufferBase", bindBufferBase),
    WEBGL2_FUNCTION("bindBufferRange", bindBufferRange),
    WEBGL2_FUNCTION("copyBufferSubData", copyBufferSubData),
    WEBGL2_CUSTOM("getBufferSubData", getBufferSubData),
    WEBGL2_CUSTOM("getIndexedParameter", getIndexedParameter),
    WEBGL2_FUNCTION_OBJECTS_REQUIRED("getUniformBlockIndex", getUniformBlockIndex),
    WEBGL2_FUNCTION_OBJECTS_REQUIRED("uniformBlockBinding", uniformBlockBinding),
    WEBGL2_FUNCTION_OBJECTS_REQUIRED("getActiveUniformBlockParameter", getActiveUniformBlockParameter),
    WEBGL2_FUNCTION_OBJECTS_REQUIRED("getActiveUniformBlockName", getActiveUniformBlockName),
    WEBGL2_CUSTOM("getUniformIndices", getUniformIndices),
    WEBGL2_CUSTOM("getActiveUniforms", getActiveUniforms),
    WEBGL2_FUNCTION_OBJECTS_REQUIRED("getFragDataLocation", getFragDataLocation),
    WEBGL2_CUSTOM("uniform1ui", uniformUint<1>),
    WEBGL2_CUSTOM("uniform2ui", uniformUint<2>),
    WEBGL2_CUSTOM("uniform3ui", uniformUint<3>),
    WEBGL2_CUSTOM("uniform4ui", uniformUint<4>),
    WEBGL2_CUSTOM("uniform1uiv", uniformUintVector<1>),
    WEBGL2_CUSTOM("uniform2uiv", uniformUintVector<2>),
    WEBGL2_CUSTOM("uniform3uiv", uniformUintVector<3>),
    WEBGL2_CUSTOM("uniform4uiv", uniformUintVector<4>),
    WEBGL2_CUSTOM("uniformMatrix2x3fv", (uniformMatrix<2, 3>)),
    WEBGL2_CUSTOM("uniformMatrix2x4fv", (uniformMatrix<2, 4>)),
    WEBGL2_CUSTOM("uniformMatrix3x2fv", (uniformMatrix<3, 2>)),
    WEBGL2_CUSTOM("uniformMatrix3x4fv", (uniformMatrix<3, 4>)),
    WEBGL2_CUSTOM("uniformMatrix4x2fv", (uniformMatrix<4, 2>)),
    WEBGL2_CUSTOM("uniformMatrix4x3fv", (uniformMatrix<4, 3>)),
    WEBGL2_FUNCTION("vertexAttribI4i", vertexAttribI4i),
    WEBGL2_FUNCTION("vertexAttribI4ui", vertexAttribI4ui),
    WEBGL2_FUNCTION("vertexAttribIPointer", vertexAttribIPointer),
    WEBGL2_FUNCTION("vertexAttribDivisor", vertexAttribDivisor),
    WEBGL2_FUNCTION("drawArraysInstanced", drawArraysInstanced),
    WEBGL2_FUNCTION("drawElementsInstanced", drawElementsInstanced),
    WEBGL2_FUNCTION("drawRangeElements", drawRangeElements),
    WEBGL2_CUSTOM("drawBuffers", drawBuffers),
    WEBGL2_FUNCTION("createVertexArray", createVertexArray),
    WEBGL2_FUNCTION("deleteVertexArray", deleteVertexArray),
    WEBGL2_FUNCTION("isVertexArray", isVertexArray),
    WEBGL2_FUNCTION("bindVertexArray", bindVertexArray),
    WEBGL2_FUNCTION("texStorage2D", texStorage2D),
    WEBGL2_FUNCTION("texStorage3D", texStorage3D),
    WEBGL2_CUSTOM("texImage3D", texImage3D),
    WEBGL2_CUSTOM("texSubImage3D", texSubImage3D),
    WEBGL2_CUSTOM("_texFromSource", texFromSource),
    WEBGL2_CUSTOM("_compressedTexImage3D", compressedTexImage3D),
    WEBGL2_CUSTOM("_compressedTexSubImage3D", compressedTexSubImage3D),
    WEBGL2_FUNCTION("_compressedTexImage2DFromBuffer", compressedTexImage2DFromBuffer),
    WEBGL2_FUNCTION("_compressedTexSubImage2DFromBuffer", compressedTexSubImage2DFromBuffer),
    WEBGL2_FUNCTION("_compressedTexImage3DFromBuffer", compressedTexImage3DFromBuffer),
    WEBGL2_FUNCTION("_compressedTexSubImage3DFromBuffer", compressedTexSubImage3DFromBuffer),
    WEBGL2_FUNCTION("_texImage2DFromBuffer", texImage2DFromBuffer),
    WEBGL2_FUNCTION("_texSubImage2DFromBuffer", texSubImage2DFromBuffer),
    WEBGL2_FUNCTION("_texImage3DFromBuffer", texImage3DFromBuffer),
    WEBGL2_FUNCTION("_texSubImage3DFromBuffer", texSubImage3DFromBuffer),
    WEBGL2_FUNCTION("copyTexSubImage3D", copyTexSubImage3D),
    WEBGL2_FUNCTION("getInternalformatParameter", getInternalformatParameter),
    WEBGL2_FUNCTION("createSampler", createSampler),
    WEBGL2_FUNCTION("deleteSampler", deleteSampler),
    WEBGL2_FUNCTION("isSampler", isSampler),
    WEBGL2_FUNCTION("bindSampler", bindSampler),
    WEBGL2_FUNCTION_OBJECTS_REQUIRED("samplerParameteri", samplerParameteri),
    WEBGL2_FUNCTION_OBJECTS_REQUIRED("samplerParameterf", samplerParameterf),
    WEBGL2_FUNCTION_OBJECTS_REQUIRED("getSamplerParameter", getSamplerParameter),
    WEBGL2_FUNCTION("blitFramebuffer", blitFramebuffer),
    WEBGL2_FUNCTION("framebufferTextureLayer", framebufferTextureLayer),
    WEBGL2_CUSTOM("invalidateFramebuffer", invalidate<false>),
    WEBGL2_CUSTOM("invalidateSubFramebuffer", invalidate<true>),
    WEBGL2_FUNCTION("readBuffer", readBuffer),
    WEBGL2_FUNCTION("renderbufferStorageMultisample", renderbufferStorageMultisample),
    WEBGL2_CUSTOM("clearBufferfv", (clearBuffer<Float32ArrayView, GLfloat, &GL2::clearBufferfv>)),
    WEBGL2_CUSTOM("clearBufferiv", (clearBuffer<Int32ArrayView, GLint, &GL2::clearBufferiv>)),
    WEBGL2_CUSTOM("clearBufferuiv", (clearBuffer<Int32ArrayView, GLuint, &GL2::clearBufferuiv>)),
    WEBGL2_FUNCTION("clearBufferfi", clearBufferfi),
    WEBGL2_FUNCTION("_readPixelsToBuffer", readPixelsToBuffer),
    WEBGL2_FUNCTION("createQuery", createQuery),
    WEBGL2_FUNCTION("deleteQuery", deleteQuery),
    WEBGL2_FUNCTION("isQuery", isQuery),
    WEBGL2_FUNCTION("beginQuery", beginQuery),
    WEBGL2_FUNCTION("endQuery", endQuery),
    WEBGL2_FUNCTION("getQuery", getQuery),
    WEBGL2_FUNCTION_OBJECTS_REQUIRED("getQueryParameter", getQueryParameter),
    WEBGL2_FUNCTION_OBJECTS_REQUIRED("_queryCounter", queryCounter),
    WEBGL2_FUNCTION("fenceSync", fenceSync),
    WEBGL2_FUNCTION("isSync", isSync),
    WEBGL2_FUNCTION("deleteSync", deleteSync),
    WEBGL2_FUNCTION_OBJECTS_REQUIRED("clientWaitSync", clientWaitSync),
    WEBGL2_FUNCTION_OBJECTS_REQUIRED("waitSync", waitSync),
    WEBGL2_FUNCTION_OBJECTS_REQUIRED("getSyncParameter", getSyncParameter),
    WEBGL2_FUNCTION("createTransformFeedback", createTransformFeedback),
    WEBGL2_FUNCTION("deleteTransformFeedback", deleteTransformFeedback),
    WEBGL2_FUNCTION("isTransformFeedback", isTransformFeedback),
    WEBGL2_FUNCTION("bindTransformFeedback", bindTransformFeedback),
    WEBGL2_FUNCTION("beginTransformFeedback", beginTransformFeedback),
    WEBGL2_FUNCTION("endTransformFeedback", endTransformFeedback),
    WEBGL2_FUNCTION("pauseTransformFeedback", pauseTransformFeedback),
    WEBGL2_FUNCTION("resumeTransformFeedback", resumeTransformFeedback),
    WEBGL2_CUSTOM("transformFeedbackVaryings", transformFeedbackVaryings),
    WEBGL2_CUSTOM("getTransformFeedbackVarying", getTransformFeedbackVarying),
    { nullptr, nullptr, 0 },
};

#undef WEBGL2_FUNCTION
#undef WEBGL2_FUNCTION_OBJECTS_REQUIRED
#undef WEBGL2_CUSTOM

// Each info gives the script class name and the name of its parent. All four object classes derive
// from WebGLObject.
const ScriptClassInfo kSamplerInfo { "WebGLSampler", "WebGLObject" };
const ScriptClassInfo kQueryInfo { "WebGLQuery", "WebGLObject" };
const ScriptClassInfo kSyncInfo { "WebGLSync", "WebGLObject" };
const ScriptClassInfo kTransformFeedbackInfo { "WebGLTransformFeedback", "WebGLObject" };
// The context class names WebGLRenderingContext as its parent and carries the function table
// above.
const ScriptClassInfo kContext2Info { "WebGL2RenderingContext", "WebGLRenderingContext", nullptr,
    kContext2Functions };

// WebGLObject is defined first so that the parent named in info exists before the child class is
// defined.
JSClassRef objectClass(const ScriptClassInfo& info)
{
    webGLObjectClass();
    return defineScriptClass(info);
}

} // namespace

JSClassRef webGLSamplerClass()
{
    return objectClass(kSamplerInfo);
}
JSClassRef webGLQueryClass()
{
    return objectClass(kQueryInfo);
}
JSClassRef webGLSyncClass()
{
    return objectClass(kSyncInfo);
}
JSClassRef webGLTransformFeedbackClass()
{
    return objectClass(kTransformFeedbackInfo);
}
JSClassRef webGL2RenderingContextClass()
{
    // The WebGL 1 class is defined first, for the same reason as in objectClass.
    webGLRenderingContextClass();
    return defineScriptClass(kContext2Info);
}

// Defines all five classes, then registers each one on target in the order listed.
void registerWebGL2Bindings(JSContextRef context, JSObjectRef target)
{
    webGLSamplerClass();
    webGLQueryClass();
    webGLSyncClass();
    webGLTransformFeedbackClass();
    webGL2RenderingContextClass();
    for (const ScriptClassInfo* info :
        { &kSamplerInfo, &kQueryInfo, &kSyncInfo, &kTransformFeedbackInfo, &kContext2Info })
        registerScriptClass(context, target, *info);
}

// Wraps this native sampler in a script object of its class, defining the class on first use if
// needed. The four methods below do the same for their own classes.
void WebGLSampler::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, webGLSamplerClass(), this);
}

// The query's wrapper, of class WebGLQuery.
void WebGLQuery::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, webGLQueryClass(), this);
}

// The sync's wrapper, of class WebGLSync.
void WebGLSync::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, webGLSyncClass(), this);
}

// The transform feedback's wrapper, of class WebGLTransformFeedback.
void WebGLTransformFeedback::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, webGLTransformFeedbackClass(), this);
}

// The context's own wrapper. Its class also gives it the inherited WebGL 1 functions.
void WebGL2RenderingContext::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, webGL2RenderingContextClass(), this);
}

} // namespace vesko
