#include "rt2/script/bindings/webgl/WebGLBindings.h"

#include <JavaScriptCore/JavaScript.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/gl/ScreenGLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/GLMirrorCheck.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko {
namespace {

constexpr int kSize = 32;

std::string readSource(const std::string& relativePath)
{
    const char* root = std::getenv("VESKO_SOURCE_DIR");
    std::ifstream file(std::string(root ? root : VESKO_SOURCE_ROOT) + "/" + relativePath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A script engine with the WebGL classes and the built-in WebGL adapter, a screen GL context,
// and `gl`: a WebGL context drawing on the screen, as a game's main canvas would.
class WebGLBindingsTest : public test::ScriptTestEngine {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::glAvailable());
        ScreenMetrics::reset();
        ScreenMetrics::setViewGeometry(kSize, kSize, kSize, kSize, 1.0f);
        ScreenMetrics::setCanvasWidth(kSize);
        ScreenMetrics::setCanvasHeight(kSize);
        ScreenMetrics::recompute();
        m_layer = std::make_shared<platform::EAGLLayer>();
        m_layer->setBounds(kSize, kSize);
        m_layer->setCaptureEnabled(true);
        m_screen = std::make_unique<ScreenGLContext>();
        ASSERT_TRUE(m_screen->renderbufferStorageFromLayer(m_layer));
        WebGLHost host;
        host.mainGLContext = [this] { return m_screen.get(); };
        // Temporary files in the system's temporary folder, named by their disk path.
        host.makeTempFilePath = [](std::string_view extension, std::string& disk, std::string& script) {
            static int count = 0;
            disk = (std::filesystem::temp_directory_path()
                / ("webgl-bindings-test-" + std::to_string(getpid()) + "-" + std::to_string(++count)
                    + std::string(extension)))
                       .string();
            script = disk;
            return true;
        };
        WebGLHost::install(std::move(host));

        addWebGLBindingHook();
        start();
        const std::string adapter = readSource("rt2/script/builtin/webgame/webgl.js");
        ASSERT_FALSE(adapter.empty());
        // The part-shared object of the built-in script, as its first part makes it.
        eval("Object.defineProperty(vesko_native, '_webgame', { value: { contextSetup: {} } });");
        engine().evaluateNoResult(adapter, "vesko://native/webgl.js", 1);

        m_gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
        JSContextRef ctx = context();
        setProperty(ctx, JSContextGetGlobalObject(ctx), "gl", CoreObject::getScriptObject(ctx, m_gl.get()));
        // What the DOM part does for each new WebGL context.
        eval("vesko_native._webgame.contextSetup[1](gl, { width: " + std::to_string(kSize)
            + ", height: " + std::to_string(kSize) + " }, 7);");
        eval(R"JS(
            function program(fragment) {
                function shader(type, source) {
                    var s = gl.createShader(type);
                    gl.shaderSource(s, source);
                    gl.compileShader(s);
                    assert(gl.getShaderParameter(s, gl.COMPILE_STATUS), gl.getShaderInfoLog(s));
                    return s;
                }
                var p = gl.createProgram();
                gl.attachShader(p, shader(gl.VERTEX_SHADER,
                    "attribute vec2 position; void main() { gl_Position = vec4(position, 0.0, 1.0); }"));
                gl.attachShader(p, shader(gl.FRAGMENT_SHADER, fragment ||
                    "precision mediump float; uniform vec4 colour; void main() { gl_FragColor = colour; }"));
                gl.bindAttribLocation(p, 0, "position");
                gl.linkProgram(p);
                assert(gl.getProgramParameter(p, gl.LINK_STATUS), gl.getProgramInfoLog(p));
                return p;
            }
            function triangle() {
                var b = gl.createBuffer();
                gl.bindBuffer(gl.ARRAY_BUFFER, b);
                gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
                gl.enableVertexAttribArray(0);
                gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
                return b;
            }
        )JS");
    }

    void TearDown() override
    {
        stop();
        m_gl = nullptr;
        m_screen.reset();
        m_layer.reset();
        WebGLHost::install({});
        ScreenMetrics::reset();
    }

    ObjectRef<WebGLRenderingContext> m_gl;
    std::unique_ptr<ScreenGLContext> m_screen;
    std::shared_ptr<platform::EAGLLayer> m_layer;
};

TEST_F(WebGLBindingsTest, DrawsATriangleAndReadsItsColourBack)
{
    checkScript(R"JS(
        var p = program();
        triangle();
        gl.useProgram(p);
        var colour = gl.getUniformLocation(p, "colour");
        assertEqual(typeof colour, "number");
        gl.uniform4f(colour, 0, 1, 0, 1);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        var pixels = new Uint8Array(4 * 4);
        gl.readPixels(10, 10, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        assertEqual(Array.prototype.join.call(pixels.subarray(0, 4)), "0,255,0,255");
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(gl.drawingBufferWidth, 32);
        assertEqual(gl.canvas.height, 32);
    )JS");
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    // The frame reaches the screen's layer, which the runner captures.
    m_screen->swapBuffers();
    EXPECT_EQ(m_layer->lastFrame().pixel(kSize / 2, kSize / 2), 0x00ff00ffu);
}

TEST_F(WebGLBindingsTest, UniformLocationsAreOneAboveGLsAndNullChangesNothing)
{
    checkScript(R"JS(
        var p = program("precision mediump float; uniform vec4 a; uniform vec4 colour;"
            + " void main() { gl_FragColor = colour + a * 0.0; }");
        gl.useProgram(p);
        assertEqual(gl.getUniformLocation(p, "missing"), null);
        var locations = [gl.getUniformLocation(p, "a"), gl.getUniformLocation(p, "colour")].sort();
        assertEqual(locations[0], 1, "location 0 reaches scripts as 1");
        gl.uniform4f(null, 1, 1, 1, 1);
        gl.uniform4fv(undefined, [1, 1, 1, 1]);
        gl.uniform1f(null, 1);
        assertEqual(gl.getError(), gl.NO_ERROR);

        // Vectors: plain arrays and typed arrays, whole vectors only.
        gl.uniform4fv(gl.getUniformLocation(p, "colour"), [1, 0, 1, 1, 9]);
        triangle();
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        var pixel = new Uint8Array(4);
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        assertEqual(pixel.join(), "255,0,255,255");

        var info = gl.getActiveUniform(p, 0);
        assertEqual(typeof info.name, "string");
        assertEqual(info.size, 1);
        assertEqual(info.type, gl.FLOAT_VEC4);
        var none = gl.getActiveAttrib(p, 99);
        assertEqual(none.name, "");
        assertEqual(none.size, 0);
        var precision = gl.getShaderPrecisionFormat(gl.FRAGMENT_SHADER, gl.HIGH_FLOAT);
        assert(precision.precision > 0, "precision");
    )JS");
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(WebGLBindingsTest, ConventionsOfTheFunctionTable)
{
    test::LogCapture log;
    checkScript(R"JS(
        var threw = null;
        try { new vesko_native.WebGLBuffer(); } catch (e) { threw = e; }
        assertEqual(threw, "TypeError: function is not a constructor");

        var s = gl.createShader(gl.VERTEX_SHADER);
        assertEqual(gl.getShaderSource(s), "");
        assertEqual(gl.getAttachedShaders(gl.createProgram()), undefined);
        assertEqual(gl.isContextLost(), false);
        assert(gl.createBuffer() instanceof WebGLBuffer, "buffer class");
        assert(gl.createTexture() instanceof vesko_native.WebGLObject, "object base class");

        // Another class where a WebGL object is expected reads as null.
        var t = gl.createTexture();
        gl.bindBuffer(gl.ARRAY_BUFFER, t);
        assertEqual(gl.getParameter(gl.ARRAY_BUFFER_BINDING), null);

        // Calls on something that is not a context do nothing.
        assertEqual(gl.getError.call({}), undefined);

        assertEqual(typeof gl.getParameter(gl.VERSION), "string");
        assertEqual(gl.getParameter(gl.VERSION).indexOf("WebGL 1.0 ("), 0);
        assert(gl.getParameter(gl.VIEWPORT) instanceof Int32Array, "viewport");
        assert(gl.getParameter(gl.COLOR_CLEAR_VALUE) instanceof Float32Array, "clear colour");
        assert(gl.getParameter(gl.COLOR_WRITEMASK) instanceof Uint8Array, "write mask");
        assertEqual(typeof gl.getParameter(gl.BLEND), "boolean");
        assertEqual(gl.getParameter(0x8073), undefined);
        var tex = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, tex);
        assertEqual(gl.getParameter(gl.TEXTURE_BINDING_2D), tex);

        var attributes = gl.getContextAttributes();
        assertEqual(attributes.alpha, true);
        assertEqual(attributes.stencil, false);

        var extensions = gl.getSupportedExtensions();
        assert(Array.isArray(extensions), "extension list");
        assertEqual(extensions.indexOf("WEBGL_compressed_texture_pvrtc"), -1);
        var ext = gl.getExtension("OES_standard_derivatives");
        assert(ext instanceof vesko_native.OES_standard_derivatives, "extension class");
        assertEqual(ext.getExtensionName, "OES_standard_derivatives");
        assertEqual(gl.getExtension("OES_element_index_uint"), null);

        // Argument counts of the texture uploads.
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(16));
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, 3, 2, 0, gl.RGB, gl.UNSIGNED_BYTE, new Uint8Array(17));
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, { width: 0, height: 0,
            getContext: function () { return null; } });
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE);
        // The 17-byte upload of 18 bytes was refused, and getError says so once.
        assertEqual(gl.getError(), gl.INVALID_OPERATION);
        assertEqual(gl.getError(), gl.NO_ERROR);

        // Client memory is never a vertex pointer.
        gl.bindBuffer(gl.ARRAY_BUFFER, null);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0);

        var small = new Uint8Array(15);
        gl.readPixels(0, 0, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, small);
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Float32Array(4));
    )JS");
    EXPECT_TRUE(log.contains("texImage2D numargs = 8"));
    EXPECT_TRUE(log.contains("texSubImage2D numargs = 8"));
    EXPECT_TRUE(log.contains("WebGL.texImage2D: Error(GL_INVALID_OPERATION): buffer size not big enough"));
    EXPECT_TRUE(log.contains("WebGL.vertexAttribPointer: Error(GL_INVALID_OPERATION)"));
    EXPECT_TRUE(log.contains("WebGL.drawElements: Error(GL_INVALID_OPERATION)"));
    EXPECT_TRUE(log.contains("WebGL.readPixels: Error(GL_INVALID_OPERATION): buffer size not enough"));
    EXPECT_TRUE(log.contains("WebGL.readPixels: Error(GL_INVALID_OPERATION): need Uint8Array for type"));
    EXPECT_TRUE(log.contains("gl.getExtension(OES_element_index_uint) not implemented!"));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(WebGLBindingsTest, ReadBackToDataAndFiles)
{
    checkScript(R"JS(
        gl.clearColor(1, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        var path = gl.toTempFilePathSync(0, 0, 8, 8, 4, 4, false, 1);
        assert(path.length > 0 && /\.png$/.test(path), "temporary png: " + path);
        globalThis.tempPath = path;
    )JS");
    const std::string path = evalText("tempPath");
    EXPECT_EQ(access(path.c_str(), R_OK), 0);
    unlink(path.c_str());
    EXPECT_EQ(m_gl->toDataURL().rfind("data:image/png;base64,", 0), 0u);
}

TEST_F(WebGLBindingsTest, HelloExampleSceneDraws)
{
    // The example finds its canvas in the page; this page has just the one canvas.
    checkScript(R"JS(
        var stage = { width: 32, height: 32, getContext: function (type) {
            return type === "webgl" ? gl : null; } };
        globalThis.document = { getElementById: function () { return stage; } };
    )JS");
    const std::string scene = readSource("examples/hello/webgl-scene.js");
    ASSERT_FALSE(scene.empty());
    test::LogCapture log;
    engine().evaluateNoResult(scene, "http://127.0.0.1/webgl-scene.js", 1);
    EXPECT_EQ(log.count("hello: shader"), 0u);
    EXPECT_EQ(log.count("hello: program"), 0u);
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    m_screen->swapBuffers();
    m_layer->writeLastFrame(test::failureImagePath("hello-webgl"));
    // Background corners: the gradient's top and bottom colours (rows counted from the bottom).
    const platform::EAGLFrame& frame = m_layer->lastFrame();
    const uint32_t bottom = frame.pixel(0, 0);
    const uint32_t top = frame.pixel(0, kSize - 1);
    EXPECT_NEAR(double(bottom >> 8 & 0xff), 0.50 * 255, 8);
    EXPECT_NEAR(double(top >> 8 & 0xff), 0.30 * 255, 8);
    // The triangle covers the middle, brighter in red than any background pixel.
    EXPECT_GT(frame.pixel(kSize / 2, kSize / 2) >> 24, 0x60u);
}

TEST_F(WebGLBindingsTest, DataArgumentsAreTakenAfterTheOtherArgumentsRunTheirScript)
{
    // Converting a number argument can run script; here it shrinks the resizable buffer behind
    // the call's data to nothing. The call must see the shrunk buffer, not the bytes it had.
    checkScript(R"JS(
        var p = program("precision mediump float; uniform mat4 m; void main() { gl_FragColor = m[0]; }");
        gl.useProgram(p);
        var m = gl.getUniformLocation(p, "m");
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 512, 512, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
        gl.bufferData(gl.ARRAY_BUFFER, 1 << 20, gl.STATIC_DRAW);
        var calls = [
            [1 << 20, function (data, later) { gl.bufferSubData(gl.ARRAY_BUFFER, later(0), data); }],
            [1 << 20, function (data, later) {
                gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 512, later(512), 0, gl.RGBA, gl.UNSIGNED_BYTE, data);
            }],
            [1 << 20, function (data, later) {
                gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 512, later(512), gl.RGBA, gl.UNSIGNED_BYTE, data);
            }],
            [1 << 20, function (data, later) {
                gl.readPixels(0, 0, 1, later(1), gl.RGBA, gl.UNSIGNED_BYTE, data);
            }],
            [64, function (data, later) { gl.uniformMatrix4fv(later(m), false, new Float32Array(data.buffer)); }],
            [16, function (data, later) { gl.vertexAttrib4fv(later(0), new Float32Array(data.buffer)); }],
        ];
        calls.forEach(function (call) {
            var data = new Uint8Array(new ArrayBuffer(call[0], { maxByteLength: 1 << 20 }));
            call[1](data, function (value) {
                return { valueOf: function () { data.buffer.resize(0); return value; } };
            });
            assertEqual(data.byteLength, 0, String(call[1]));
        });
    )JS");
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

} // namespace
} // namespace vesko
