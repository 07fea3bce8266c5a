#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cmath>
#include <cstdint>
#include <string>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/graphics/webgl/TexturePixels.h"
#include "rt2/graphics/webgl/WebGL2Objects.h"
#include "rt2/graphics/webgl/WebGLObject.h"
#include "rt2/script/TypedArrayViews.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/webgl/WebGLBindings.h"

// The argument readers and result conversions of the WebGL script classes (WebGL 1 and 2).
namespace vesko::webgl_bindings {

// The pixels of an upload: null only for no view at all. A typed array with no elements is
// pixels too (too few for any upload, which the context refuses), though the engine gives
// it no storage.
inline const void* uploadPixels(const TypedArrayView& view)
{
    static const uint8_t kNoPixels = 0;
    return view.bytes() || view.type() == ElementType::None ? view.bytes() : &kNoPixels;
}

// ---- Argument conversions (WebGL's IDL types) ----

template <typename T> struct ArgReader;

// GLenum, GLbitfield, GLuint: the low 32 bits of the truncated number.
template <> struct ArgReader<GLuint> {
    static GLuint read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return static_cast<GLuint>(argInt(c, argc, argv, i));
    }
};
// GLint, GLsizei.
template <> struct ArgReader<GLint> {
    static GLint read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return argInt(c, argc, argv, i);
    }
};
template <> struct ArgReader<GLfloat> {
    static GLfloat read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return argFloat(c, argc, argv, i);
    }
};
template <> struct ArgReader<bool> {
    static bool read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return argBool(c, argc, argv, i);
    }
};
// GLintptr: truncated to 64 bits (NaN and the infinities are 0, as Web IDL converts them;
// other out-of-range values saturate and the context refuses them).
template <> struct ArgReader<int64_t> {
    static int64_t read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        const double n = std::trunc(argNumber(c, argc, argv, i));
        if (!std::isfinite(n))
            return 0;
        if (n >= 9.2e18)
            return INT64_MAX;
        if (n <= -9.2e18)
            return INT64_MIN;
        return static_cast<int64_t>(n);
    }
};
template <> struct ArgReader<const std::string&> {
    static std::string read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return argText(c, argc, argv, i);
    }
};

template <typename T> JSClassRef classOf();
template <> inline JSClassRef classOf<WebGLBuffer>()
{
    return webGLBufferClass();
}
template <> inline JSClassRef classOf<WebGLFramebuffer>()
{
    return webGLFramebufferClass();
}
template <> inline JSClassRef classOf<WebGLProgram>()
{
    return webGLProgramClass();
}
template <> inline JSClassRef classOf<WebGLRenderbuffer>()
{
    return webGLRenderbufferClass();
}
template <> inline JSClassRef classOf<WebGLShader>()
{
    return webGLShaderClass();
}
template <> inline JSClassRef classOf<WebGLTexture>()
{
    return webGLTextureClass();
}
template <> inline JSClassRef classOf<WebGLVertexArrayObject>()
{
    return webGLVertexArrayObjectClass();
}

template <> inline JSClassRef classOf<WebGLSampler>()
{
    return webGLSamplerClass();
}
template <> inline JSClassRef classOf<WebGLQuery>()
{
    return webGLQueryClass();
}
template <> inline JSClassRef classOf<WebGLSync>()
{
    return webGLSyncClass();
}
template <> inline JSClassRef classOf<WebGLTransformFeedback>()
{
    return webGLTransformFeedbackClass();
}
// The interface names TypeErrors give.
template <typename T> const char* interfaceName();
template <> inline const char* interfaceName<WebGLBuffer>()
{
    return "WebGLBuffer";
}
template <> inline const char* interfaceName<WebGLFramebuffer>()
{
    return "WebGLFramebuffer";
}
template <> inline const char* interfaceName<WebGLProgram>()
{
    return "WebGLProgram";
}
template <> inline const char* interfaceName<WebGLRenderbuffer>()
{
    return "WebGLRenderbuffer";
}
template <> inline const char* interfaceName<WebGLShader>()
{
    return "WebGLShader";
}
template <> inline const char* interfaceName<WebGLTexture>()
{
    return "WebGLTexture";
}
template <> inline const char* interfaceName<WebGLVertexArrayObject>()
{
    return "WebGLVertexArrayObject";
}
template <> inline const char* interfaceName<WebGLSampler>()
{
    return "WebGLSampler";
}
template <> inline const char* interfaceName<WebGLQuery>()
{
    return "WebGLQuery";
}
template <> inline const char* interfaceName<WebGLSync>()
{
    return "WebGLSync";
}
template <> inline const char* interfaceName<WebGLTransformFeedback>()
{
    return "WebGLTransformFeedback";
}
template <> struct ArgReader<double> {
    static double read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return argNumber(c, argc, argv, i);
    }
};

// Ends the guarded call with a TypeError, as Web IDL's conversions do
// (https://webidl.spec.whatwg.org/#es-interface). Outside a guarded call it returns. Inside a
// NamedCall the message names the call and its interface, as browsers' messages do.
void throwArgumentTypeError(JSContextRef c, size_t i, const char* expected);

// The call a binding function runs, for the messages of the TypeErrors it throws; restored when
// the call ends (also when a TypeError unwinds it).
class NamedCall {
public:
    NamedCall(const char* name, const char* interfaceName);
    ~NamedCall();
    NamedCall(const NamedCall&) = delete;
    NamedCall& operator=(const NamedCall&) = delete;

private:
    const char* m_previousName;
    const char* m_previousInterface;
};

// A call's name as a template argument.
template <size_t N> struct CallName {
    constexpr CallName(const char (&text)[N])
    {
        for (size_t i = 0; i < N; ++i)
            value[i] = text[i];
    }
    char value[N] {};
};

// `Function` run as the WebGL 2 context's call `Name`.
template <CallName Name, JSObjectCallAsFunctionCallback Function>
JSValueRef namedWebGL2Call(JSContextRef c, JSObjectRef function, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef* exception)
{
    NamedCall call(Name.value, "WebGL2RenderingContext");
    return Function(c, function, thisObject, argc, argv, exception);
}

// Web IDL's (TypedArray or sequence<T>): true for a typed array or an iterable object; anything
// else (a number, null, a missing argument, an ArrayBuffer, an object without an iterator)
// throws TypeError, as throwArgumentTypeError, and gives false.
bool listArgument(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i, const char* expected);

enum class Nullable { No, Yes };

// WebGL objects (https://webidl.spec.whatwg.org/#es-interface): an object of the class is that
// object; undefined and null are null where the parameter is nullable (`WebGLBuffer?`) and a
// TypeError where it is not; anything else (a number, another class) is a TypeError.
template <typename T, Nullable N>
T* readObjectArg(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
{
    JSValueRef value = argValue(argc, argv, i);
    // A wrapper of the class met before is found without an engine call (and its lock): games
    // pass the same buffers and textures call after call.
    if (value) {
        if (T* object = static_cast<T*>(nativeObjectOf(c, value, classOf<T>())))
            return object;
    }
    const bool absent = !value || JSValueIsUndefined(c, value) || JSValueIsNull(c, value);
    if (absent && N == Nullable::Yes)
        return nullptr;
    if (absent || !JSValueIsObjectOfClass(c, value, classOf<T>())) {
        throwArgumentTypeError(c, i, interfaceName<T>());
        return nullptr;
    }
    return argObject<T>(c, argc, argv, i, classOf<T>());
}

template <typename T> struct ArgReader<T*> {
    static T* read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return readObjectArg<T, Nullable::Yes>(c, argc, argv, i);
    }
};

// The readers of calls whose object parameters are not nullable (`WebGLProgram program`).
template <typename T> struct RequiredArgReader : ArgReader<T> {
};
template <typename T> struct RequiredArgReader<T*> {
    static T* read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return readObjectArg<T, Nullable::No>(c, argc, argv, i);
    }
};

// ---- Results ----

// The RGBA bytes of image data as an upload source: null pixels when they are fewer than the
// width and height need (a zero width or height needs none).
inline RgbaPixels imageDataPixels(const TypedArrayView& data, GLsizei width, GLsizei height)
{
    RgbaPixels pixels;
    if (width < 0 || height < 0 || !data.bytes()
        || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > data.byteLength())
        return pixels;
    pixels.data = static_cast<const uint8_t*>(data.bytes());
    pixels.width = width;
    pixels.height = height;
    pixels.stride = static_cast<size_t>(width) * 4;
    return pixels;
}

inline JSValueRef toResult(JSContextRef c, bool value)
{
    return resultBool(c, value);
}
inline JSValueRef toResult(JSContextRef c, GLint value)
{
    return resultNumber(c, value);
}
inline JSValueRef toResult(JSContextRef c, GLuint value)
{
    return resultNumber(c, value);
}
inline JSValueRef toResult(JSContextRef c, int64_t value)
{
    return resultNumber(c, static_cast<double>(value));
}
inline JSValueRef toResult(JSContextRef c, const std::string& value)
{
    return resultText(c, value);
}
inline JSValueRef toResult(JSContextRef c, const ScriptValue& value)
{
    return value.toScript(c);
}
template <typename T> JSValueRef toResult(JSContextRef c, const ObjectRef<T>& value)
{
    return value ? resultObject(c, value.get()) : resultNull(c);
}

// A parameter as WebGL gives it: COLOR_WRITEMASK, which the context answers as four bytes, is an
// array of four booleans.
inline JSValueRef parameterResult(JSContextRef c, GLenum pname, const ScriptValue& value)
{
    if (pname == GL_COLOR_WRITEMASK && value.isTypedArray() && value.byteLength() == 4) {
        const auto* bytes = static_cast<const uint8_t*>(value.payload.bytes);
        JSValueRef items[4];
        for (size_t i = 0; i < 4; ++i)
            items[i] = resultBool(c, bytes && bytes[i] != 0);
        return JSObjectMakeArray(c, 4, items, nullptr);
    }
    return value.toScript(c);
}

} // namespace vesko::webgl_bindings
