// Script values at the bindings' entry points that take bytes: the WebGL, 2D, GLBatch, native
// renderer and file-system calls, each argument picked by the input from numbers, strings, plain
// and sparse arrays, typed arrays and ArrayBuffers (resizable, fixed, detached) and objects whose
// valueOf or getters resize, detach, throw or convert themselves again while the call converts its
// arguments. Native code must only ever touch the bytes a buffer has when the call uses them, and
// a conversion that throws must end the call (a re-entrant valueOf must end at all).
//
// The engine, the GL contexts and their script objects live for the whole run; each input gets
// fresh buffers and runs as one script. A device with small limits stands in for the real one
// (as in the GLBatch target), so sizes from the input never allocate huge surfaces.
#include <GLES2/gl2.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLApi.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/core/gl/ScreenGLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/canvas2d/CanvasRenderingContext2D.h"
#include "rt2/graphics/glbatch/GLBatch.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/canvas2d/Canvas2DBinding.h"
#include "rt2/script/bindings/glbatch/GLBatchBindings.h"
#include "rt2/script/bindings/nr/NrBindings.h"
#include "rt2/script/bindings/storage/FileSystemBinding.h"
#include "rt2/script/bindings/webgl/WebGLBindings.h"
#include "rt2/storage/FileSystem.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzScriptLeaks.h"
#include "tests/fuzz/FuzzWorkFolder.h"
#include "tests/support/script/EngineStatics.h"

namespace {

using namespace vesko;

constexpr GLint kLimit = 64;

void smallGetIntegerv(GLenum pname, GLint* values)
{
    glGetIntegerv(pname, values);
    if (pname == GL_MAX_TEXTURE_SIZE || pname == GL_MAX_CUBE_MAP_TEXTURE_SIZE
        || pname == GL_MAX_RENDERBUFFER_SIZE)
        values[0] = kLimit;
    else if (pname == GL_MAX_VIEWPORT_DIMS)
        values[0] = values[1] = kLimit;
}

void smallTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
    GLint border, GLenum format, GLenum type, const void* pixels)
{
    if (width <= kLimit && height <= kLimit)
        glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

void smallReadPixels(
    GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
{
    if (width <= kLimit && height <= kLimit)
        glReadPixels(x, y, width, height, format, type, pixels);
}

// The calls, with the script object they are made on and their argument count.
struct Call {
    const char* target;
    const char* name;
    int argc;
};

const Call kCalls[] = {
    { "gl", "bufferData", 3 },
    { "gl", "bufferSubData", 3 },
    { "gl", "texImage2D", 9 },
    { "gl", "texSubImage2D", 9 },
    { "gl", "compressedTexImage2D", 7 },
    { "gl", "compressedTexSubImage2D", 8 },
    { "gl", "readPixels", 7 },
    { "gl", "uniform4fv", 2 },
    { "gl", "uniform2iv", 2 },
    { "gl", "uniformMatrix3fv", 3 },
    { "gl", "vertexAttrib4fv", 2 },
    { "c2", "nativeGetImageData", 5 },
    { "c2", "nativePutImageData", 9 },
    { "c2", "nativeSetFillStyle", 2 },
    { "c2", "nativeSetStrokeStyle", 2 },
    { "batch", "nativeFlushCmd", 2 },
    { "bitmap", "addCompressTextureData", 5 },
    { "vesko_native.fs", "writeFileBin", 4 },
    { "vesko_native.fs", "appendFileBin", 4 },
};

// One argument from the input: a kind, and for some kinds a number.
std::string value(vesko::fuzz::FuzzInput& input)
{
    const uint8_t kind = input.byte();
    const std::string n = std::to_string(input.byte());
    switch (kind % 37) {
    case 0:
        return "0";
    case 1:
        return "-1";
    case 2:
        return "NaN";
    case 3:
        return "1e10";
    case 4:
        return "2147483648";
    case 5:
        return "3.7";
    case 6:
        return n;
    case 7: {
        // The enums the calls take: buffer and texture targets, formats, types, usages and
        // compressed formats.
        static const char* const kEnums[] = { "34962", "34963", "3553", "34069", "6408", "6407", "6406",
            "5121", "33635", "5126", "35044", "33776", "36196", "35840" };
        return kEnums[input.byte() % std::size(kEnums)];
    }
    case 8:
        return "'" + n + "'";
    case 9:
        return "null";
    case 10:
        return "undefined";
    case 11:
        return "[]";
    case 12:
        return "[1, 2.5, -3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]";
    case 13:
        return "new Uint8Array(R)";
    case 14:
        return "new Float32Array(R)";
    case 15:
        return "new Int32Array(R, 4)";
    case 16:
        return "new Uint16Array(P)";
    case 17:
        return "new Uint8Array(P, 3, 5)";
    case 18:
        return "R";
    case 19:
        return "P";
    case 20:
        return "new Uint8Array(D)";
    case 21:
        return "D";
    case 22:
        return "{ valueOf: function () { R.resize(" + n + " % 65); return " + n + "; } }";
    case 23:
        return "{ valueOf: function () { R.resize(0); return " + n + "; } }";
    case 24:
        return "{ valueOf: function () { try { P.transfer(); } catch (e) {} return " + n + " % 17; } }";
    case 25:
        return "{ valueOf: function () { throw " + n + "; } }";
    case 26:
        return "[{ valueOf: function () { R.resize(0); return 1; } }, 2, 3, 4]";
    case 27:
        return "S";
    case 28:
        return "new Float32Array(16)";
    case 29:
        return "new Uint8ClampedArray(R)";
    case 30:
        return "new Float64Array(R)";
    case 31:
        return "new BigInt64Array(2)";
    case 32:
        return "{ get length() { R.resize(0); return 4; } }";
    case 34:
        // Converting it converts it again, twice, until the stack runs out: the exception must
        // end every level (carried on, the levels would double each time).
        return "{ valueOf: function () { gl.uniform2f(null, this, this); c2.translate(this, this); "
               "return "
            + n + "; } }";
    case 35:
        return "{ valueOf: null, toString: function () { throw " + n + "; } }";
    case 36:
        return "[1, { valueOf: function () { throw " + n + "; } }, 3, 4]";
    default:
        return "new Uint8Array(R, " + n + " % 64)";
    }
}

ScriptEngineHost engineHost()
{
    ScriptEngineHost host;
    host.option = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    return host;
}

// The GL contexts, the engine and the objects the calls are made on, made once.
struct World {
    std::shared_ptr<platform::EAGLLayer> layer;
    std::unique_ptr<ScreenGLContext> screen;
    ObjectRef<Shared2dContext> shared2d;
    ObjectRef<WebGLRenderingContext> webgl;
    ObjectRef<CanvasRenderingContext2D> canvas2d;
    ObjectRef<GLBatch> batch;
    std::unique_ptr<ScriptEngine> engine;

    World()
    {
        platform::glApi.getIntegerv = smallGetIntegerv;
        platform::glApi.texImage2D = smallTexImage2D;
        platform::glApi.readPixels = smallReadPixels;
        ScreenMetrics::reset();
        ScreenMetrics::setViewGeometry(64, 64, 64, 64, 1.0f);
        ScreenMetrics::setCanvasWidth(64);
        ScreenMetrics::setCanvasHeight(64);
        ScreenMetrics::recompute();
        layer = std::make_shared<platform::EAGLLayer>();
        layer->setBounds(64, 64);
        screen = std::make_unique<ScreenGLContext>();
        screen->renderbufferStorageFromLayer(layer);
        WebGLHost host;
        host.mainGLContext = [this]() -> GLContext* { return screen.get(); };
        installWebGL(std::move(host));
        shared2d = ObjectRef<Shared2dContext>::adopt(
            new Shared2dContext(std::make_unique<GLContext>(screen.get(), GLContext::Type::Shared2d)));
        Canvas2DHost canvas;
        canvas.shared2dContext = [this] { return shared2d.get(); };
        installCanvas2D(std::move(canvas));
        addGLBatchBindingHook();
        addNativeRendererBindingHook();
        addFileSystemBindingHook();
        FileSystem::init(fuzz::makeWorkFolder("vesko-fuzz-binding-values"));

        // The engine's once-per-process allocations, made while the leak checker looks away.
        test::makeEngineStatics();
        engine = std::make_unique<ScriptEngine>(engineHost());
        engine->init();
        webgl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, 16, 16));
        canvas2d = ObjectRef<CanvasRenderingContext2D>::adopt(new CanvasRenderingContext2D(nullptr));
        canvas2d->resize(16, 16);
        batch = ObjectRef<GLBatch>::adopt(new GLBatch);
        batch->getContextBatchId(webgl.get());
        batch->getContextBatchId(canvas2d.get());
        JSContextRef context = engine->context();
        JSObjectRef global = JSContextGetGlobalObject(context);
        setProperty(context, global, "gl", CoreObject::getScriptObject(context, webgl.get()));
        setProperty(context, global, "c2", CoreObject::getScriptObject(context, canvas2d.get()));
        setProperty(context, global, "batch", CoreObject::getScriptObject(context, batch.get()));
        engine->evaluateNoResult("var bitmap = new vesko_native.NativeBitmapData();"
                                 "gl.bindBuffer(34962, gl.createBuffer());"
                                 "gl.bindTexture(3553, gl.createTexture());"
                                 "gl.texImage2D(3553, 0, 6408, 8, 8, 0, 6408, 5121, null);",
            "fuzz://setup.js", 1);
    }

    // At exit: the engine lets go of the script objects before the native ones go.
    ~World()
    {
        engine->destroy();
        engine.reset();
        batch = nullptr;
        canvas2d = nullptr;
        webgl = nullptr;
        shared2d = nullptr;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!platform::glAvailable())
        return 0;
    static World world;
    vesko::fuzz::FuzzInput input(data, size);
    // Fresh buffers for every input: resizable, fixed, detached, and a sparse array. The
    // resizable one spans pages, so that bytes used past its shrunken end fault. The sparse
    // array converts to a number through its own toString: joining four billion holes would
    // only measure the engine.
    std::string script = "(function () {"
                         "var R = new ArrayBuffer(16384, { maxByteLength: 16384 });"
                         "var P = new ArrayBuffer(64);"
                         "var D = new ArrayBuffer(16); D.transfer();"
                         "var S = []; S.length = 4294967295; S.toString = function () { return '7'; };";
    for (int calls = 0; calls < 12 && input.remaining() > 0; ++calls) {
        const Call& call = kCalls[input.byte() % std::size(kCalls)];
        script += "try { ";
        script += call.target;
        script += '.';
        script += call.name;
        script += '(';
        for (int i = 0; i < call.argc; ++i) {
            if (i)
                script += ", ";
            // The file calls write one file, synchronously, without a callback.
            if (call.target[0] == 'v' && i != 1)
                script += i == 0 ? "'user://user/f.bin'" : i == 2 ? "null" : "false";
            else
                script += value(input);
        }
        script += "); } catch (e) {}\n";
    }
    script += "})();";
    world.engine->evaluateNoResult(script, "fuzz://input.js", 1);
    return 0;
}
