/*
 * Drives a WebGL 2 rendering context through the script engine and checks what it answers, draws
 * and refuses, and reads GL itself where the script cannot see. The fixture sets up screen
 * metrics, a layer-backed screen GL context that a WebGLHost hands out as the main context, the
 * engine with the WebGL bindings and both built-in adapters, and a native WebGL2RenderingContext
 * that the adapter wraps as the global `gl`. It also defines the script helpers program,
 * assertNear and pixel. Most tests run JavaScript through checkScript and check it there with
 * assert and assertEqual; several then query GL directly or compare the context's record of GL
 * state with GL through currentMirrorMatchesGL. Top-level names a script defines are still there
 * in the next checkScript of the same test, so a test can split its work at the end of an
 * event-loop turn; the last group builds canvas-backed contexts in C++ and calls them directly.
 */
#include "rt2/graphics/webgl/WebGL2RenderingContext.h"

#include <GLES3/gl3.h>
#include <JavaScriptCore/JavaScript.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/gl/ScreenGLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/PresentStateScope.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/webgl/WebGLBindings.h"
#include "rt2/script/page/HTMLCanvasElement.h"
#include "tests/support/gl/GLCallRecorder.h"
#include "tests/support/gl/GLMirrorCheck.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko {
namespace {

// One size serves the view geometry, the canvas, the layer bounds and the context's drawing
// buffer, so script coordinates and GL pixels agree. With 32 pixels over NDC's span of 2, one NDC
// unit is 16 pixels: pixel(8, 8) lies in the lower-left quarter and pixel(24, 24) in the
// upper-right, which is where the instancing tests put their quads.
constexpr int kSize = 32;

// Returns the whole text of a file under the source tree. If the file cannot be opened, the stream
// copy yields nothing and the result is an empty string, which SetUp's ASSERT_FALSE turns into a
// failed setup instead of an engine error about a missing adapter.
std::string readSource(const std::string& relativePath)
{
    // The environment variable, when set, wins over the VESKO_SOURCE_ROOT value built into the
    // test, so the adapters can be read from another checkout. getenv returns null when the
    // variable is unset, and that case falls back to the built-in root.
    const char* root = std::getenv("VESKO_SOURCE_DIR");
    std::ifstream file(std::string(root ? root : VESKO_SOURCE_ROOT) + "/" + relativePath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A script engine with the WebGL classes and the built-in WebGL and WebGL 2 adapters, a screen
// GL context, `gl2`: a WebGL 2 context drawing on the screen, and `gl1`: a WebGL 1 context of
// its own canvas.
class WebGL2Test : public test::ScriptTestEngine {
protected:
    // The order matters: the screen context and the host exist before the engine starts; the
    // adapters are loaded before `gl` is wrapped by them; and the helper functions are defined
    // last because they call `gl`.
    void SetUp() override
    {
        // Without GL there is nothing to test; a fatal failure here means the test body does not
        // run.
        ASSERT_TRUE(platform::glAvailable());
        // Starts from a clean state so values left by an earlier test cannot change this test's
        // drawing-buffer size. The setters below fill in view and canvas sizes, and recompute() is
        // called only after all of them.
        ScreenMetrics::reset();
        ScreenMetrics::setViewGeometry(kSize, kSize, kSize, kSize, 1.0f);
        ScreenMetrics::setCanvasWidth(kSize);
        ScreenMetrics::setCanvasHeight(kSize);
        ScreenMetrics::recompute();
        // The layer plays the part of the on-screen surface. Its bounds match kSize, so the screen
        // renderbuffer taken from it is 32x32.
        m_layer = std::make_shared<platform::EAGLLayer>();
        m_layer->setBounds(kSize, kSize);
        m_screen = std::make_unique<ScreenGLContext>();
        // The screen context takes its renderbuffer storage from the layer. If that fails, there
        // is no surface to draw or read, so setup stops.
        ASSERT_TRUE(m_screen->renderbufferStorageFromLayer(m_layer));
        // The host's mainGLContext callback captures `this` and returns the fixture's screen
        // context each time it is called. It therefore sees m_screen as it is at call time, until
        // TearDown installs an empty host.
        WebGLHost host;
        host.mainGLContext = [this] { return m_screen.get(); };
        WebGLHost::install(std::move(host));

        // Added before start(), which brings up the engine, so the WebGL classes reached through
        // vesko_native (WebGL2RenderingContext, WebGLVertexArrayObject) are there for the scripts.
        addWebGLBindingHook();
        start();
        // Defines vesko_native._webgame with an empty contextSetup table and a logError that
        // forwards to console.error. defineProperty with only a value makes the property itself
        // fixed, but the object stays open, so the adapters can add webglPageContext and their
        // entries to contextSetup.
        eval("Object.defineProperty(vesko_native, '_webgame', { value: { contextSetup: {}, logError: "
             "function (text) { console.error(text); } } });");
        for (const char* part : { "webgl.js", "webgl2.js" }) {
            const std::string adapter = readSource(std::string("rt2/script/builtin/webgame/") + part);
            ASSERT_FALSE(adapter.empty());
            engine().evaluateNoResult(adapter, std::string("vesko://native/") + part, 1);
        }
        // Built with no canvas and the same kSize drawing size. adopt takes over the reference
        // made by new. The 7 passed here is passed again to the adapter's setup below.
        m_gl = ObjectRef<WebGL2RenderingContext>::adopt(new WebGL2RenderingContext(nullptr, 7, kSize, kSize));
        JSContextRef ctx = context();
        // Makes the native context reachable from script as the global `gl`, so the adapter can
        // wrap it on the next line.
        setProperty(ctx, JSContextGetGlobalObject(ctx), "gl", CoreObject::getScriptObject(ctx, m_gl.get()));
        // From here on, `gl` in every script is the adapter's page context, not the bare native
        // object. Both the script-side checks and the native calls therefore run for each call.
        eval("gl = vesko_native._webgame.webglPageContext(gl);");
        // Runs the adapter's setup stored under key 2 of contextSetup on the wrapped context, with
        // the 32x32 size and the same 7 given to the constructor.
        eval("vesko_native._webgame.contextSetup[2](gl, { width: " + std::to_string(kSize)
            + ", height: " + std::to_string(kSize) + " }, 7);");
        // program() asserts on compile and link status and puts the info log in the message, so a
        // shader error shows its log. assertNear compares comma-separated channels with a
        // tolerance of 1: "255,0,255,127" passes against "255,0,255,128". pixel() reads one RGBA
        // byte pixel and returns it as "r,g,b,a".
        eval(R"JS(
            function program(vertex, fragment) {
                function shader(type, source) {
                    var s = gl.createShader(type);
                    gl.shaderSource(s, source);
                    gl.compileShader(s);
                    assert(gl.getShaderParameter(s, gl.COMPILE_STATUS), gl.getShaderInfoLog(s));
                    return s;
                }
                var p = gl.createProgram();
                gl.attachShader(p, shader(gl.VERTEX_SHADER, vertex));
                gl.attachShader(p, shader(gl.FRAGMENT_SHADER, fragment));
                gl.linkProgram(p);
                assert(gl.getProgramParameter(p, gl.LINK_STATUS), gl.getProgramInfoLog(p));
                return p;
            }
            // Within one step of each channel (GL rounds blending's halves either way).
            function assertNear(actual, expected, what) {
                var a = actual.split(","), e = expected.split(",");
                assert(a.every(function (v, i) { return Math.abs(v - e[i]) <= 1; }),
                    what + ": got " + actual + ", expected " + expected);
            }
            function pixel(x, y) {
                var out = new Uint8Array(4);
                gl.readPixels(x, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
                return Array.prototype.join.call(out);
            }
        )JS");
    }

    // Tears down in reverse: the engine stops first so no script still holds `gl`; then the
    // context, screen and layer are released. The host is installed empty and the metrics are
    // reset so the next test's SetUp starts clean.
    void TearDown() override
    {
        stop();
        m_gl = nullptr;
        m_screen.reset();
        m_layer.reset();
        WebGLHost::install({});
        ScreenMetrics::reset();
    }

    // The native context that the script sees, wrapped, as `gl`.
    ObjectRef<WebGL2RenderingContext> m_gl;
    // The screen context the host returns. Tests also reach its state directly, as the present
    // scope in the indexed-blend test does.
    std::unique_ptr<ScreenGLContext> m_screen;
    // Shared with the screen context, which takes its renderbuffer storage from this layer.
    std::shared_ptr<platform::EAGLLayer> m_layer;
};

// Covers the version strings, limits and defaults, the extensions WebGL 2 absorbs, shader version
// and complexity checks, and driver enums that WebGL must refuse.
TEST_F(WebGL2Test, IsAWebGL2ContextWithItsParameters)
{
    // A #version 310 es source is refused at shaderSource with INVALID_VALUE. The later compile
    // sets COMPILE_STATUS false without a GL error. The deep expression nests 300 levels of "u+(",
    // which WebGL's own checks refuse with "Expression too complex" before the driver sees it. In
    // the extension case, a directive naming GL_ANGLE_multi_draw compiles with ": enable" while
    // the extension is not enabled, and fails with ": require". Each refused enum leaves
    // INVALID_ENUM, which the loop reads and clears before the next case.
    checkScript(R"JS(
        assert(gl instanceof vesko_native.WebGL2RenderingContext);
        assertEqual(gl.getParameter(gl.VERSION).indexOf("WebGL 2.0"), 0);
        assertEqual(gl.getParameter(gl.SHADING_LANGUAGE_VERSION).indexOf("WebGL GLSL ES 3.00"), 0);
        assert(gl.getParameter(gl.MAX_DRAW_BUFFERS) >= 4);
        assert(gl.getParameter(gl.MAX_UNIFORM_BLOCK_SIZE) >= 16384);
        assertEqual(gl.getParameter(gl.MAX_SERVER_WAIT_TIMEOUT), 0);
        assertEqual(gl.getParameter(gl.COLOR_WRITEMASK).join(), "true,true,true,true");
        assertEqual(gl.getParameter(gl.VERTEX_ARRAY_BINDING), null);
        assertEqual(gl.getParameter(gl.UNPACK_ROW_LENGTH), 0);
        gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 7);
        assertEqual(gl.getParameter(gl.UNPACK_ROW_LENGTH), 7);
        gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
        // WebGL 1's extensions that are WebGL 2's own calls are not offered.
        var offered = gl.getSupportedExtensions();
        ["OES_vertex_array_object", "ANGLE_instanced_arrays", "WEBGL_draw_buffers", "OES_texture_float"]
            .forEach(function (name) { assertEqual(offered.indexOf(name), -1, name); });
        assertEqual(gl.getError(), gl.NO_ERROR);
        // Both shading languages compile; later versions do not.
        var vs = gl.createShader(gl.VERTEX_SHADER);
        gl.shaderSource(vs, "#version 310 es\nvoid main() {}");
        assertEqual(gl.getError(), gl.INVALID_VALUE);
        gl.compileShader(vs);
        assertEqual(gl.getShaderParameter(vs, gl.COMPILE_STATUS), false);
        assertEqual(gl.getError(), gl.NO_ERROR);
        // GLSL ES 3.00 goes through WebGL's own checks too: nesting the driver would take is
        // refused with their log.
        var deep = "u+(".repeat(300) + "u" + ")".repeat(300);
        var es3 = gl.createShader(gl.VERTEX_SHADER);
        gl.shaderSource(es3, "#version 300 es\nuniform float u; void main() { float x = " + deep + "; gl_Position = vec4(x); }");
        gl.compileShader(es3);
        assertEqual(gl.getShaderParameter(es3, gl.COMPILE_STATUS), false);
        assert(gl.getShaderInfoLog(es3).indexOf("Expression too complex") >= 0, gl.getShaderInfoLog(es3));
        gl.shaderSource(es3, "#version 300 es\nin vec4 p; out vec4 c; void main() { vec4 v; c = v + p; gl_Position = p; }");
        gl.compileShader(es3);
        assert(gl.getShaderParameter(es3, gl.COMPILE_STATUS), gl.getShaderInfoLog(es3));
        assertEqual(gl.getError(), gl.NO_ERROR);
        // An engine enables an extension the context lacks in every shader: only a warning,
        // while requiring one fails.
        [[": enable", true], [": require", false]].forEach(function (c) {
            gl.shaderSource(es3, "#version 300 es\n#extension GL_ANGLE_multi_draw " + c[0] + "\nin vec4 p;"
                + " void main() { gl_Position = p; }");
            gl.compileShader(es3);
            assertEqual(gl.getShaderParameter(es3, gl.COMPILE_STATUS), c[1], c[0] + ": " + gl.getShaderInfoLog(es3));
        });

        // What the ES 3 driver takes and WebGL does not.
        var t = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, t);
        var sampler = gl.createSampler();
        [
            function () { gl.enable(0x8D69); },  // PRIMITIVE_RESTART_FIXED_INDEX
            function () { gl.isEnabled(0x3000); },  // CLIP_PLANE0
            function () { gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, 0x812D); },  // CLAMP_TO_BORDER
            function () { gl.texParameteri(gl.TEXTURE_2D, 0x8E42, gl.RED); },  // TEXTURE_SWIZZLE_R
            function () { gl.samplerParameteri(sampler, gl.TEXTURE_WRAP_T, 0x812D); },
            // Floats that name no enum.
            function () { gl.samplerParameterf(sampler, gl.TEXTURE_MIN_FILTER, NaN); },
            function () { gl.samplerParameterf(sampler, gl.TEXTURE_MIN_FILTER, -1e30); },
        ].forEach(function (call, i) {
            call();
            assertEqual(gl.getError(), gl.INVALID_ENUM, "case " + i);
        });
        gl.texParameterf(gl.TEXTURE_2D, gl.TEXTURE_MAX_LOD, 4.5);
        assertEqual(gl.getTexParameter(gl.TEXTURE_2D, gl.TEXTURE_MAX_LOD), 4.5);
        gl.samplerParameteri(sampler, gl.TEXTURE_COMPARE_MODE, gl.COMPARE_REF_TO_TEXTURE);
        assertEqual(gl.getSamplerParameter(sampler, gl.TEXTURE_COMPARE_MODE), gl.COMPARE_REF_TO_TEXTURE);
        assertEqual(gl.getParameter(gl.SAMPLE_COVERAGE), false);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
    // After many refused calls, the context's mirrored state must still match GL. A refused call
    // that changed its record, or let GL change, would fail here.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Instancing through a vertex array object: four instances of one small quad, each moved and
// coloured by per-instance attributes; a per-instance buffer too short for the instance count
// is refused.
// WebGL 2 mipmaps and repeats textures of any size: none of WebGL 1's black sampling.
TEST_F(WebGL2Test, NonPowerOfTwoTexturesMipmapAndRepeat)
{
    // A 3x5 texture has no power-of-two sides. GL's default minification filter uses mipmaps, so
    // it samples as complete only once generateMipmap succeeds. The red array has 3*5*4 = 60
    // bytes, and every fourth byte from 0 and from 3 is 255. The two triangles cover the whole
    // view, so pixel(8, 8) shows the sampled colour.
    checkScript(R"JS(
        var p = program("#version 300 es\nin vec2 corner; void main() { gl_Position = vec4(corner, 0.0, 1.0); }",
            "#version 300 es\nprecision mediump float; uniform sampler2D t; out vec4 o;"
            + " void main() { o = texture(t, vec2(0.5)); }");
        gl.useProgram(p);
        var b = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        var red = new Uint8Array(3 * 5 * 4);
        for (var i = 0; i < red.length; i += 4) { red[i] = 255; red[i + 3] = 255; }
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 3, 5, 0, gl.RGBA, gl.UNSIGNED_BYTE, red);
        gl.generateMipmap(gl.TEXTURE_2D);
        assertEqual(gl.getError(), gl.NO_ERROR, "generateMipmap of a 3x5 texture");
        gl.drawArrays(gl.TRIANGLES, 0, 6);
        assertEqual(pixel(8, 8), "255,0,0,255", "mipmapped and repeated");
    )JS");
}

// Four instances of one quad, each placed and coloured per instance, drawn from a vertex array
// object.
TEST_F(WebGL2Test, DrawsInstancesFromAVertexArray)
{
    // The corner is scaled by 0.25, which is 4 pixels, and each offset is ±0.5 NDC, which is ±8
    // pixels from the centre. So instance 0 at (-0.5, -0.5) centres on pixel (8, 8) in red,
    // instance 1 on (24, 8) in green, instance 2 on (8, 24) in blue and instance 3 on (24, 24) in
    // white, while (16, 16) keeps the black clear. The colour buffer holds four values, so five
    // instances fail. With divisor 2, instance i reads value floor(i / 2), so eight instances read
    // values 0 to 3. The element buffer is bound while the array is bound, so the array keeps it.
    checkScript(R"JS(
        var p = program("#version 300 es\n"
            + "layout(location = 0) in vec2 corner; layout(location = 1) in vec2 offset;"
            + " layout(location = 2) in vec4 colour; out vec4 v;"
            + " void main() { v = colour; gl_Position = vec4(corner * 0.25 + offset, 0.0, 1.0); }",
            "#version 300 es\nprecision mediump float; in vec4 v; out vec4 o; void main() { o = v; }");
        var vao = gl.createVertexArray();
        gl.bindVertexArray(vao);
        assertEqual(gl.getParameter(gl.VERTEX_ARRAY_BINDING), vao);
        function attribute(location, size, data, divisor) {
            var b = gl.createBuffer();
            gl.bindBuffer(gl.ARRAY_BUFFER, b);
            gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(data), gl.STATIC_DRAW);
            gl.enableVertexAttribArray(location);
            gl.vertexAttribPointer(location, size, gl.FLOAT, false, 0, 0);
            gl.vertexAttribDivisor(location, divisor);
            return b;
        }
        attribute(0, 2, [-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1], 0);
        attribute(1, 2, [-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5], 1);
        var colours = attribute(2, 4, [1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1], 1);
        gl.bindVertexArray(null);
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.useProgram(p);
        gl.bindVertexArray(vao);
        gl.drawArraysInstanced(gl.TRIANGLES, 0, 6, 4);
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(pixel(8, 8), "255,0,0,255");
        assertEqual(pixel(24, 8), "0,255,0,255");
        assertEqual(pixel(8, 24), "0,0,255,255");
        assertEqual(pixel(24, 24), "255,255,255,255");
        assertEqual(pixel(16, 16), "0,0,0,255");
        // Five instances need five colours.
        gl.drawArraysInstanced(gl.TRIANGLES, 0, 6, 5);
        assertEqual(gl.getError(), gl.INVALID_OPERATION);
        // Two instances per value: eight instances read four offsets and colours.
        gl.vertexAttribDivisor(1, 2);
        gl.vertexAttribDivisor(2, 2);
        gl.drawArraysInstanced(gl.TRIANGLES, 0, 6, 8);
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(gl.getVertexAttrib(2, gl.VERTEX_ATTRIB_ARRAY_DIVISOR), 2);
        var elements = gl.createBuffer();
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, elements);
        gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint32Array([0, 1, 2, 0xFFFFFFFF, 3, 4, 5]), gl.STATIC_DRAW);
        // The restart index reads no vertex.
        gl.drawElementsInstanced(gl.TRIANGLES, 7, gl.UNSIGNED_INT, 0, 4);
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.bindVertexArray(null);
        gl.deleteVertexArray(vao);
        assertEqual(gl.isVertexArray(vao), false);
    )JS");
    // The instancing calls, and the vertex-array bindings they changed, must leave the context's
    // record of GL state matching GL.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    // GL's divisors are back at 0 after each draw: the drawing buffer's present and the 2D
    // canvas draw through the same default vertex array, and a divisor left there made them
    // read one value for every vertex (the present showed one texel over the whole canvas).
    for (GLuint index = 0; index < 3; ++index) {
        // Starts at -1 so that a query that wrote nothing cannot pass as a divisor of 0. The loop
        // checks the three attributes the test gave divisors.
        GLint divisor = -1;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
        EXPECT_EQ(divisor, 0) << "attribute " << index;
    }
}

// WEBGL_multi_draw in WebGL 2: GLSL ES 3.00 takes its directive (another directive after it
// too), and the uniform behind gl_DrawID stays out of the program's uniform lists, whose indices
// skip it.
TEST_F(WebGL2Test, MultiDrawGivesGlsl300ShadersTheirDrawId)
{
    // gl_DrawID comes through a uniform the context adds, which must not show up in
    // ACTIVE_UNIFORMS or getUniformIndices. Draw d colours red by (d + 1) * 0.25: draw 0 gives 64
    // and draw 1 gives 128. With instance counts [2, 4], draw 0 covers the two lower quads and
    // draw 1 covers all four on top, so both probes read 128. With [4, 2], draw 0 covers all four
    // with 64 and draw 1 repaints only the lower two, so (24, 24) keeps 64. With [1, 5], draw 1
    // needs five offsets from a buffer of four. The uniforms a and z are never set, so a * z stays
    // 0.
    checkScript(R"JS(
        var ext = gl.getExtension("WEBGL_multi_draw");
        assert(ext !== null, "offered in WebGL 2");
        var p = program("#version 300 es\n#extension GL_ANGLE_multi_draw : require\n"
            + "#extension GL_OES_sample_variables : enable\n"
            + "layout(location = 0) in vec2 corner; layout(location = 1) in vec2 offset;"
            + " uniform float a; uniform float z; flat out int id;"
            + " void main() { id = gl_DrawID; gl_Position = vec4(corner * 0.25 + offset, a * z, 1.0); }",
            "#version 300 es\nprecision mediump float; flat in int id; out vec4 o;"
            + " void main() { o = vec4(float(id + 1) * 0.25, 0.0, 0.0, 1.0); }");
        assertEqual(gl.getProgramParameter(p, gl.ACTIVE_UNIFORMS), 2);
        var names = [0, 1].map(function (i) { return gl.getActiveUniform(p, i).name; }).sort().join();
        assertEqual(names, "a,z");
        var indices = gl.getUniformIndices(p, ["a", "z", "webgl_DrawID"]);
        assertEqual(indices[2], 0xFFFFFFFF, "no index for the context's uniform");
        assertEqual(gl.getActiveUniforms(p, [indices[0], indices[1]], gl.UNIFORM_TYPE).join(), "5126,5126");
        gl.useProgram(p);
        function attribute(location, data, divisor) {
            var b = gl.createBuffer();
            gl.bindBuffer(gl.ARRAY_BUFFER, b);
            gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(data), gl.STATIC_DRAW);
            gl.enableVertexAttribArray(location);
            gl.vertexAttribPointer(location, 2, gl.FLOAT, false, 0, 0);
            gl.vertexAttribDivisor(location, divisor);
        }
        attribute(0, [-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1], 0);
        attribute(1, [-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5], 1);
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        // Draw 0: instances 0-1 (the lower quarters), draw 1: instances 0-3, drawn over them.
        ext.multiDrawArraysInstancedWEBGL(gl.TRIANGLES, [0, 0], 0, [6, 6], 0, [2, 4], 0, 2);
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(pixel(8, 8), "128,0,0,255");
        assertEqual(pixel(24, 24), "128,0,0,255");
        ext.multiDrawArraysInstancedWEBGL(gl.TRIANGLES, [0, 0], 0, [6, 6], 0, [4, 2], 0, 2);
        assertEqual(pixel(8, 8), "128,0,0,255", "draw 1 over the lower quarters");
        assertEqual(pixel(24, 24), "64,0,0,255", "draw 0 alone in the upper ones");
        // Five instances need five offsets, in any of the draws.
        ext.multiDrawArraysInstancedWEBGL(gl.TRIANGLES, [0, 0], 0, [6, 6], 0, [1, 5], 0, 2);
        assertEqual(gl.getError(), gl.INVALID_OPERATION);
    )JS");
}

// A buffer deleted while vertex arrays that are not bound hold it lives on for them, until
// the last of them lets go; the script sees it deleted from the start.
TEST_F(WebGL2Test, VertexArraysKeepDrawingFromBuffersDeletedWhileUnbound)
{
    // The ARRAY_BUFFER binding is not part of a vertex array, so bufferData after arrayOver still
    // fills `positions`. ELEMENT_ARRAY_BUFFER is part of one, which is why `first` is bound while
    // the index data is uploaded. `first` holds both buffers and `second` holds only `positions`.
    // The triangle (-1,-1), (3,-1), (-1,3) covers the whole view, so pixel(16, 16) always shows
    // the uniform colour. The script sees both buffers as deleted at once, and binding one again
    // is refused, while the draws through the arrays still work.
    checkScript(R"JS(
        var p = program("#version 300 es\nlayout(location = 0) in vec2 position;"
            + " void main() { gl_Position = vec4(position, 0.0, 1.0); }",
            "#version 300 es\nprecision mediump float; uniform vec4 colour; out vec4 o;"
            + " void main() { o = colour; }");
        gl.useProgram(p);
        var colour = gl.getUniformLocation(p, "colour");
        var positions = gl.createBuffer();
        var indices = gl.createBuffer();
        function arrayOver(withIndices) {
            var array = gl.createVertexArray();
            gl.bindVertexArray(array);
            gl.bindBuffer(gl.ARRAY_BUFFER, positions);
            gl.enableVertexAttribArray(0);
            gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
            if (withIndices)
                gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
            gl.bindVertexArray(null);
            return array;
        }
        var first = arrayOver(true);
        var second = arrayOver(false);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
        gl.bindVertexArray(first);
        gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2]), gl.STATIC_DRAW);
        gl.bindVertexArray(null);
        gl.deleteBuffer(positions);
        gl.deleteBuffer(indices);
        assertEqual(gl.isBuffer(positions), false);
        assertEqual(gl.isBuffer(indices), false);
        gl.bindBufferBase(gl.UNIFORM_BUFFER, 0, positions);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "a deleted buffer binds no more");

        function drawn(array, r, g, b, indexed) {
            gl.clearColor(0, 0, 0, 1);
            gl.clear(gl.COLOR_BUFFER_BIT);
            gl.uniform4f(colour, r, g, b, 1);
            gl.bindVertexArray(array);
            if (indexed)
                gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0);
            else
                gl.drawArrays(gl.TRIANGLES, 0, 3);
            gl.bindVertexArray(null);
            assertEqual(gl.getError(), gl.NO_ERROR);
            return pixel(16, 16);
        }
        assertEqual(drawn(first, 1, 0, 0, true), "255,0,0,255");
        // Deleting one holder leaves the buffer to the other.
        gl.deleteVertexArray(first);
        assertEqual(drawn(second, 0, 1, 0, false), "0,255,0,255");
    )JS");
    // Turns a script global holding a WebGLBuffer back into the native object, so the test can
    // read its GL name from C++.
    auto native = [this](const char* name) {
        return ObjectRef<WebGLBuffer>::adopt(
            static_cast<WebGLBuffer*>(CoreObject::fromScript(context(), evalValue(name))));
    };
    ObjectRef<WebGLBuffer> positions = native("positions");
    ObjectRef<WebGLBuffer> indices = native("indices");
    ASSERT_TRUE(positions && indices);
    // The GL name is taken now, because the native object reports 0 once GL has let the buffer go.
    // That is what the later glIsBuffer check needs.
    const GLuint positionsName = positions->name();
    // `second` still holds `positions`, so the buffer must keep its GL name and still exist in GL.
    EXPECT_TRUE(positionsName != 0 && glIsBuffer(positionsName));
    // `indices` was held only by `first`, and deleting `first` released it, so its name is back to
    // 0.
    EXPECT_EQ(indices->name(), 0u) << "the element buffer's only holder was deleted";
    // Pointing attribute 0 of `second` at `fresh` drops the last hold on `positions`. The blue
    // draw shows `second` now reads the new buffer. drawn() is the helper defined by the first
    // script.
    checkScript(R"JS(
        // A holder that drops the buffer for another one lets go of it as well.
        gl.bindVertexArray(second);
        var fresh = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, fresh);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.bindVertexArray(null);
        assertEqual(drawn(second, 0, 0, 1, false), "0,0,255,255");
    )JS");
    // Once its last holder has let go, the native buffer reports no GL name.
    EXPECT_EQ(positions->name(), 0u);
    // Checked with the name saved earlier: GL itself must have deleted the buffer, not only the
    // wrapper.
    EXPECT_FALSE(glIsBuffer(positionsName));
    // Deleting the last vertex array, after its buffers are gone, must raise no error.
    checkScript(R"JS(
        gl.deleteVertexArray(second);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
    // The deferred deletions must leave no gap between the context's record and GL.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Attribute pointers under WebGL 2's rules: its wider and packed types, no buffer with offset
// 0, and a float pointer after an integer one reading floats again.
TEST_F(WebGL2Test, AttributePointersTakeWebGL2sTypes)
{
    // INT, UNSIGNED_INT, HALF_FLOAT and INT_2_10_10_10_REV pass. UNSIGNED_INT_2_10_10_10_REV with
    // size 3 is refused with INVALID_OPERATION because packed types take size 4 only. A type value
    // that names nothing is INVALID_ENUM. vertexAttribIPointer refuses FLOAT. A float pointer on
    // an attribute set by vertexAttribIPointer turns VERTEX_ATTRIB_ARRAY_INTEGER back to false.
    // With no ARRAY_BUFFER bound, offset 0 is accepted and offset 16 is refused.
    checkScript(R"JS(
        var buffer = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        [[4, gl.INT, 0], [4, gl.UNSIGNED_INT, 0], [2, gl.HALF_FLOAT, 0], [4, gl.INT_2_10_10_10_REV, 0],
            [3, gl.UNSIGNED_INT_2_10_10_10_REV, gl.INVALID_OPERATION], [2, 0x1406 + 100, gl.INVALID_ENUM]]
            .forEach(function (c) {
                gl.vertexAttribPointer(0, c[0], c[1], false, 0, 0);
                assertEqual(gl.getError(), c[2], "type " + c[1]);
            });
        gl.vertexAttribIPointer(1, 2, gl.FLOAT, 0, 0);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "no float integers");
        gl.vertexAttribIPointer(1, 2, gl.SHORT, 0, 0);
        assertEqual(gl.getVertexAttrib(1, gl.VERTEX_ATTRIB_ARRAY_INTEGER), true);
        gl.vertexAttribPointer(1, 2, gl.SHORT, true, 0, 0);
        assertEqual(gl.getVertexAttrib(1, gl.VERTEX_ATTRIB_ARRAY_INTEGER), false);
        gl.bindBuffer(gl.ARRAY_BUFFER, null);
        gl.vertexAttribPointer(2, 4, gl.FLOAT, false, 0, 0);
        assertEqual(gl.getError(), gl.NO_ERROR, "no buffer, offset 0");
        gl.vertexAttribPointer(2, 4, gl.FLOAT, false, 0, 16);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "no buffer, an offset");
    )JS");
}

// A uniform block fed from a buffer, its layout queries, and bindBufferRange's checks.
TEST_F(WebGL2Test, UniformBlocksReadTheirBuffer)
{
    // Colours holds two vec4s of 16 bytes each: a data size of 32 and offsets 0 and 16. The buffer
    // gives base = (1,0,0,1) and add = (0,0,1,0), so the drawn pixel is (1,0,1,1), read as
    // "255,0,255,255". In the table, a missing buffer, a buffer with no data store, a 16-byte
    // buffer and a 16-byte range are all too small for 32 bytes. The 64-byte range over the
    // 32-byte buffer is accepted at bind time and the draw passes. Relinking puts the block back
    // at binding 0, where nothing is bound until the last case binds ubo there.
    checkScript(R"JS(
        var p = program("#version 300 es\nin vec2 position;"
            + " void main() { gl_Position = vec4(position, 0.0, 1.0); }",
            "#version 300 es\nprecision mediump float; uniform Colours { vec4 base; vec4 add; };"
            + " out vec4 o; void main() { o = base + add; }");
        var block = gl.getUniformBlockIndex(p, "Colours");
        assertEqual(block, 0);
        assertEqual(gl.getUniformBlockIndex(p, "Missing"), gl.INVALID_INDEX);
        assertEqual(gl.getActiveUniformBlockName(p, block), "Colours");
        assertEqual(gl.getActiveUniformBlockParameter(p, block, gl.UNIFORM_BLOCK_DATA_SIZE), 32);
        var indices = gl.getUniformIndices(p, ["base", "add", "missing"]);
        assert(Array.isArray(indices));
        assertEqual(indices[2], gl.INVALID_INDEX);
        assertEqual(gl.getActiveUniforms(p, indices.slice(0, 2), gl.UNIFORM_OFFSET).join(), "0,16");
        assertEqual(gl.getActiveUniforms(p, indices.slice(0, 2), gl.UNIFORM_IS_ROW_MAJOR).join(), "false,false");
        gl.uniformBlockBinding(p, block, 3);
        var ubo = gl.createBuffer();
        gl.bindBuffer(gl.UNIFORM_BUFFER, ubo);
        gl.bufferData(gl.UNIFORM_BUFFER, new Float32Array([1, 0, 0, 1, 0, 0, 1, 0]), gl.DYNAMIC_DRAW);
        gl.bindBufferBase(gl.UNIFORM_BUFFER, 3, ubo);
        assertEqual(gl.getIndexedParameter(gl.UNIFORM_BUFFER_BINDING, 3), ubo);
        var b = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.useProgram(p);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(pixel(16, 16), "255,0,255,255");
        // Offsets must keep the device's alignment; an index past the bindings is refused.
        var alignment = gl.getParameter(gl.UNIFORM_BUFFER_OFFSET_ALIGNMENT);
        if (alignment > 1) {
            gl.bindBufferRange(gl.UNIFORM_BUFFER, 3, ubo, 1, 16);
            assertEqual(gl.getError(), gl.INVALID_VALUE);
        }
        gl.bindBufferBase(gl.UNIFORM_BUFFER, gl.getParameter(gl.MAX_UNIFORM_BUFFER_BINDINGS), ubo);
        assertEqual(gl.getError(), gl.INVALID_VALUE);
        // An element buffer never serves as a uniform buffer.
        var indicesBuffer = gl.createBuffer();
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indicesBuffer);
        gl.bindBuffer(gl.UNIFORM_BUFFER, indicesBuffer);
        assertEqual(gl.getError(), gl.INVALID_OPERATION);

        // A draw needs a buffer with the block's 32 bytes at the block's binding point (the
        // one uniformBlockBinding gave it, back to 0 after a new link).
        var small = gl.createBuffer();
        gl.bindBuffer(gl.UNIFORM_BUFFER, small);
        gl.bufferData(gl.UNIFORM_BUFFER, 16, gl.DYNAMIC_DRAW);
        var empty = gl.createBuffer();
        [[function () { gl.bindBufferBase(gl.UNIFORM_BUFFER, 3, null); }, false, "no buffer"],
         [function () { gl.bindBufferBase(gl.UNIFORM_BUFFER, 3, empty); }, false, "no data store"],
         [function () { gl.bindBufferBase(gl.UNIFORM_BUFFER, 3, small); }, false, "too small"],
         [function () { gl.bindBufferRange(gl.UNIFORM_BUFFER, 3, ubo, 0, 16); }, false, "range too small"],
         [function () { gl.bindBufferRange(gl.UNIFORM_BUFFER, 3, ubo, 0, 64); }, true, "range past the end"],
         [function () { gl.bindBufferBase(gl.UNIFORM_BUFFER, 3, ubo); }, true, "whole buffer"],
         [function () { gl.linkProgram(p); gl.useProgram(p); }, false, "relinked: binding 0"],
         [function () { gl.bindBufferBase(gl.UNIFORM_BUFFER, 0, ubo); }, true, "binding 0"]].forEach(function (c) {
            c[0]();
            gl.drawArrays(gl.TRIANGLES, 0, 3);
            assertEqual(gl.getError(), c[1] ? gl.NO_ERROR : gl.INVALID_OPERATION, c[2]);
        });
    )JS");
}

// A new range of a uniform buffer before each draw changes the draw's uniforms for GL as a
// uniform call does, so those draws are fenced alike (the rasteriser's queued work stays
// bounded); draws that keep their range set no fence.
TEST_F(WebGL2Test, UniformBufferRangesBeforeDrawsAreFencedAsUniformChanges)
{
    // DRAWS is twice the number of draws per fence, so each loop passes at least one point where a
    // fence could be set. The constant is read from GLState, so the test follows its value.
    const std::string draws = "var DRAWS = " + std::to_string(2 * GLState::kDrawsPerFence) + ";\n";
    // Setup plus one draw with a fixed 16-byte range, so the first recorded loop starts from
    // settled state. The triangle spans 0.01 NDC, which keeps the many draws cheap. step is at
    // least the device's offset alignment and at least 16, so both offsets 0 and step are aligned
    // and each holds the block's 16 bytes inside the 2 * step buffer.
    checkScript(draws + R"JS(
        var p = program("#version 300 es\nin vec2 position;"
            + " void main() { gl_Position = vec4(position, 0.0, 1.0); }",
            "#version 300 es\nprecision mediump float; uniform Colour { vec4 c; };"
            + " out vec4 o; void main() { o = c; }");
        gl.useProgram(p);
        var step = Math.max(gl.getParameter(gl.UNIFORM_BUFFER_OFFSET_ALIGNMENT), 16);
        var ubo = gl.createBuffer();
        gl.bindBuffer(gl.UNIFORM_BUFFER, ubo);
        gl.bufferData(gl.UNIFORM_BUFFER, 2 * step, gl.DYNAMIC_DRAW);
        gl.bindBufferRange(gl.UNIFORM_BUFFER, 0, ubo, 0, 16);
        var b = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 0.01, 0, 0, 0.01]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
    {
        // The recorder counts GL calls only while it exists, so this block limits it to the loop
        // over the unchanged range.
        test::GLCallRecorder recorder;
        checkScript(R"JS(
            for (var i = 0; i < DRAWS; ++i)
                gl.drawArrays(gl.TRIANGLES, 0, 3);
            assertEqual(gl.getError(), gl.NO_ERROR);
        )JS");
        // The same range and the same uniforms all along must set no fence.
        EXPECT_EQ(recorder.count("glFenceSync"), 0u) << "the same range all along";
    }
    // A second recorder, created after the first one's scope has ended, for the loop that changes
    // the range.
    test::GLCallRecorder recorder;
    // The offset alternates between 0 and step, so every draw sees a different range from the one
    // before, as a uniform call between draws would give.
    checkScript(R"JS(
        for (var i = 0; i < DRAWS; ++i) {
            gl.bindBufferRange(gl.UNIFORM_BUFFER, 0, ubo, (i % 2) * step, 16);
            gl.drawArrays(gl.TRIANGLES, 0, 3);
        }
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
    // At least one fence, since DRAWS reaches at least one fence interval of changed draws.
    EXPECT_GE(recorder.count("glFenceSync"), 1u) << "a new range before each draw";
}

// Texture memory beyond the runtime's bound on one allocation is refused at once, before GL
// writes a byte of it (a gigabyte of 3D storage, or of 3D or 2D images without data); storage
// that GL gives back from textures deleted before still reads as zeros.
TEST_F(WebGL2Test, HugeTexturesAreRefusedAndNewStorageReadsAsZeros)
{
    // 1024*1024*256 texels at 4 bytes is 1 GiB, as is 8192*8192 at 16 bytes for RGBA32F. Fourteen
    // levels of six 8192 faces come to about 8 GiB. A refused texStorage3D leaves the texture
    // mutable. The 64^3 RGBA8 storage, 1 MiB at its base, is taken. In each of the four rounds, a
    // new 256x256x4 array texture is attached at layer 3 and must read all zeros, even though the
    // previous round's texture, filled with 255 and deleted after finish(), may have given its
    // memory back to GL.
    checkScript(R"JS(
        var t = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_3D, t);
        gl.texStorage3D(gl.TEXTURE_3D, 1, gl.RGBA8, 1024, 1024, 256);
        assertEqual(gl.getError(), gl.OUT_OF_MEMORY, "texStorage3D of 1 GiB");
        assertEqual(gl.getTexParameter(gl.TEXTURE_3D, gl.TEXTURE_IMMUTABLE_FORMAT), false);
        gl.texImage3D(gl.TEXTURE_3D, 0, gl.RGBA8, 1024, 1024, 256, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        assertEqual(gl.getError(), gl.OUT_OF_MEMORY, "texImage3D of 1 GiB");
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA32F, 8192, 8192, 0, gl.RGBA, gl.FLOAT, null);
        assertEqual(gl.getError(), gl.OUT_OF_MEMORY, "texImage2D of 1 GiB");
        gl.bindTexture(gl.TEXTURE_CUBE_MAP, gl.createTexture());
        gl.texStorage2D(gl.TEXTURE_CUBE_MAP, 14, gl.RGBA32F, 8192, 8192);
        assertEqual(gl.getError(), gl.OUT_OF_MEMORY, "a cube map of 8 GiB");
        // Within the bound the storage is taken.
        gl.texStorage3D(gl.TEXTURE_3D, 3, gl.RGBA8, 64, 64, 64);
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.deleteTexture(t);

        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        var full = new Uint8Array(256 * 256 * 4).fill(255);
        for (var round = 0; round < 4; round++) {
            var texture = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D_ARRAY, texture);
            gl.texStorage3D(gl.TEXTURE_2D_ARRAY, 1, gl.RGBA8, 256, 256, 4);
            gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, texture, 0, 3);
            var out = new Uint8Array(256 * 256 * 4);
            gl.readPixels(0, 0, 256, 256, gl.RGBA, gl.UNSIGNED_BYTE, out);
            assert(out.every(function (v) { return v === 0; }), "storage of round " + round + " reads zeros");
            for (var layer = 0; layer < 4; layer++)
                gl.texSubImage3D(gl.TEXTURE_2D_ARRAY, 0, 0, 0, layer, 256, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, full);
            gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
            assertEqual(out[0], 255);
            gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, null, 0, 0);
            gl.deleteTexture(texture);
            gl.finish();
        }
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
}

// Two colour attachments of immutable textures written by one draw, each read back through
// readBuffer; drawBuffers' rules; the attachments blitted to a framebuffer of another size.
TEST_F(WebGL2Test, DrawsIntoMultipleRenderTargets)
{
    // The fragment shader writes red to location 0 and blue to location 1. readBuffer chooses
    // which one pixel() reads. The scaled blit maps 8x8 onto 32x32 with NEAREST, so pixel(30, 30)
    // of the drawing buffer is blue. Binding null to DRAW_FRAMEBUFFER alone leaves
    // READ_FRAMEBUFFER on fb. With FRAMEBUFFER bound to fb, reading and drawing are the same
    // framebuffer, so that blit is refused. readsNothing has readPixels and copyTexImage2D each
    // refused, with NONE and with an empty COLOR_ATTACHMENT2 as the read buffer.
    checkScript(R"JS(
        var p = program("#version 300 es\nin vec2 position;"
            + " void main() { gl_Position = vec4(position, 0.0, 1.0); }",
            "#version 300 es\nprecision mediump float; layout(location = 0) out vec4 a;"
            + " layout(location = 1) out vec4 b; void main() { a = vec4(1, 0, 0, 1); b = vec4(0, 0, 1, 1); }");
        function target() {
            var t = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, t);
            gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, 8, 8);
            return t;
        }
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, target(), 0);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT1, gl.TEXTURE_2D, target(), 0);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE);
        // Immutable storage starts as zeros and keeps its size.
        assertEqual(pixel(1, 1), "0,0,0,0");
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 8, 8, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        assertEqual(gl.getError(), gl.INVALID_OPERATION);
        gl.drawBuffers([gl.COLOR_ATTACHMENT1]);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "entry 0 must be COLOR_ATTACHMENT0 or NONE");
        gl.drawBuffers([gl.COLOR_ATTACHMENT0, gl.COLOR_ATTACHMENT1]);
        assertEqual(gl.getParameter(gl.DRAW_BUFFER1), gl.COLOR_ATTACHMENT1);
        var b = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.viewport(0, 0, 8, 8);
        gl.useProgram(p);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(pixel(4, 4), "255,0,0,255");
        gl.readBuffer(gl.COLOR_ATTACHMENT1);
        assertEqual(gl.getParameter(gl.READ_BUFFER), gl.COLOR_ATTACHMENT1);
        assertEqual(pixel(4, 4), "0,0,255,255");
        // Blit the second attachment onto the drawing buffer, scaled.
        gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, null);
        assertEqual(gl.getParameter(gl.READ_FRAMEBUFFER_BINDING), fb);
        gl.blitFramebuffer(0, 0, 8, 8, 0, 0, 32, 32, gl.COLOR_BUFFER_BIT, gl.NEAREST);
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        gl.viewport(0, 0, 32, 32);
        assertEqual(pixel(30, 30), "0,0,255,255");
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        gl.blitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, gl.COLOR_BUFFER_BIT, gl.NEAREST);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "a blit within one framebuffer");
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        gl.drawBuffers([gl.COLOR_ATTACHMENT0]);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "the drawing buffer takes BACK or NONE");

        // Reads from a read buffer of NONE, or from a point with nothing attached, read nothing
        // (the driver itself does not survive them).
        var out = new Uint8Array(4);
        function readsNothing(why) {
            gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
            assertEqual(gl.getError(), gl.INVALID_OPERATION, why + ": readPixels");
            gl.copyTexImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 0, 0, 1, 1, 0);
            assertEqual(gl.getError(), gl.INVALID_OPERATION, why + ": copyTexImage2D");
        }
        var spare = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, spare);
        gl.readBuffer(gl.NONE);
        readsNothing("the drawing buffer read as NONE");
        gl.readBuffer(gl.BACK);
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        gl.readBuffer(gl.NONE);
        readsNothing("a framebuffer read as NONE");
        gl.readBuffer(gl.COLOR_ATTACHMENT2);
        readsNothing("a framebuffer read at an empty point");
        gl.readBuffer(gl.COLOR_ATTACHMENT0);
        assertEqual(pixel(4, 4), "255,0,0,255");
    )JS");
    // The framebuffer, draw and read buffer switches must leave the context's record matching GL.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Formats: the combinations of OpenGL ES 3.0's table and WebGL's errors for the others, 3D and
// array textures with their sub-image bounds, integer colour buffers cleared and read back.
TEST_F(WebGL2Test, TexturesTakeSizedIntegerAndLayeredFormats)
{
    // With UNPACK_ALIGNMENT 1, each 2x2 case needs exactly its texels: 16 bytes for RGBA8, 4 for
    // R8. Three bytes for RGBA fall short. An unknown internal format is INVALID_VALUE; an unknown
    // format is INVALID_ENUM. With UNPACK_ROW_LENGTH 4, two R8 rows need (2 - 1) * 4 + 2 = 6
    // bytes. The array upload fills layer 2 with 200s, and a null upload leaves layer 1 at zeros.
    // The RGBA32UI clear keeps 4000000000, beyond a signed 32-bit value. RGBA32F renderbuffers
    // wait for the extension.
    checkScript(R"JS(
        var t = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, t);
        gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
        [
            [gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(16), gl.NO_ERROR],
            [gl.R8, gl.RED, gl.UNSIGNED_BYTE, new Uint8Array(4), gl.NO_ERROR],
            [gl.RGBA16F, gl.RGBA, gl.HALF_FLOAT, new Uint16Array(16), gl.NO_ERROR],
            [gl.RGBA32UI, gl.RGBA_INTEGER, gl.UNSIGNED_INT, new Uint32Array(16), gl.NO_ERROR],
            [gl.RGBA8, gl.RGBA, gl.FLOAT, new Float32Array(16), gl.INVALID_OPERATION],
            [gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(3), gl.INVALID_OPERATION],
            [0x1234, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(16), gl.INVALID_VALUE],
            [gl.RGBA8, 0x1234, gl.UNSIGNED_BYTE, new Uint8Array(16), gl.INVALID_ENUM],
        ].forEach(function (c, i) {
            gl.texImage2D(gl.TEXTURE_2D, 0, c[0], 2, 2, 0, c[1], c[2], c[3]);
            assertEqual(gl.getError(), c[4], "case " + i);
        });
        // Rows by UNPACK_ROW_LENGTH: a 2x2 image out of a 4-pixel-wide one.
        gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 4);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8, 2, 2, 0, gl.RED, gl.UNSIGNED_BYTE, new Uint8Array(5));
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "two rows of 4 need 6 bytes");
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8, 2, 2, 0, gl.RED, gl.UNSIGNED_BYTE, new Uint8Array(6));
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
        gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);

        var array = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D_ARRAY, array);
        gl.texImage3D(gl.TEXTURE_2D_ARRAY, 0, gl.RGBA8, 2, 2, 3, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        assertEqual(gl.getParameter(gl.TEXTURE_BINDING_2D_ARRAY), array);
        gl.texSubImage3D(gl.TEXTURE_2D_ARRAY, 0, 0, 0, 2, 2, 2, 1, gl.RGBA, gl.UNSIGNED_BYTE,
            new Uint8Array(16).fill(200));
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.texSubImage3D(gl.TEXTURE_2D_ARRAY, 0, 0, 0, 3, 2, 2, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(16));
        assertEqual(gl.getError(), gl.INVALID_VALUE, "layer 3 of 3");
        gl.texStorage3D(gl.TEXTURE_3D, 1, gl.RGBA8, 4, 4, 4);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "no 3D texture bound");
        // One layer of the array as a framebuffer's colour: layer 2 holds the 200s.
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, array, 0, 2);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE);
        assertEqual(pixel(1, 1), "200,200,200,200");
        gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, array, 0, 1);
        assertEqual(pixel(1, 1), "0,0,0,0");

        // An integer colour buffer, cleared and read as integers.
        var rb = gl.createRenderbuffer();
        gl.bindRenderbuffer(gl.RENDERBUFFER, rb);
        gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGBA32UI, 2, 2);
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, rb);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE);
        gl.clearBufferuiv(gl.COLOR, 0, new Uint32Array([1, 2, 3, 4000000000]));
        var out = new Uint32Array(4);
        gl.readPixels(0, 0, 1, 1, gl.RGBA_INTEGER, gl.UNSIGNED_INT, out);
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(out.join(), "1,2,3,4000000000");
        // Float colour buffers need EXT_color_buffer_float.
        gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGBA32F, 2, 2);
        assertEqual(gl.getError(), gl.INVALID_ENUM);
        if (gl.getExtension("EXT_color_buffer_float")) {
            gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGBA32F, 2, 2);
            assertEqual(gl.getError(), gl.NO_ERROR);
        }
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    )JS");
}

// The unpack parameters must leave room for the upload: skipped pixels and a row within the row
// length (the width when none is given), and (3D uploads) skipped rows and an image within the
// image height (the height when none is given); and uploads from a buffer take neither flip nor
// premultiply.
// Pixels from memory come in the typed array of their type, in 2D and 3D uploads alike, and
// FLOAT_32_UNSIGNED_INT_24_8_REV takes none.
TEST_F(WebGL2Test, UploadsTakeTheTypedArrayOfTheirType)
{
    // Each row names a format, the typed array its type takes, and one it does not. The bad view
    // is refused in all four upload calls even though its 16 elements are more than the one texel
    // needs, so size is not the reason. Between the two 2D checks, the good upload redefines level
    // 0 so that texSubImage2D has a level to write. DEPTH32F_STENCIL8 with
    // FLOAT_32_UNSIGNED_INT_24_8_REV takes null, but no view at all.
    checkScript(R"JS(
        var t = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, t);
        var a = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D_ARRAY, a);
        [
            [gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, Uint8Array, Float32Array],
            [gl.RGBA8_SNORM, gl.RGBA, gl.BYTE, Int8Array, Uint8Array],
            [gl.RGBA16F, gl.RGBA, gl.HALF_FLOAT, Uint16Array, Int16Array],
            [gl.RGBA32F, gl.RGBA, gl.FLOAT, Float32Array, Uint32Array],
            [gl.RGBA16I, gl.RGBA_INTEGER, gl.SHORT, Int16Array, Uint16Array],
            [gl.RGBA32I, gl.RGBA_INTEGER, gl.INT, Int32Array, Uint32Array],
            [gl.RGB10_A2, gl.RGBA, gl.UNSIGNED_INT_2_10_10_10_REV, Uint32Array, Int32Array],
            [gl.R11F_G11F_B10F, gl.RGB, gl.UNSIGNED_INT_10F_11F_11F_REV, Uint32Array, Float32Array],
        ].forEach(function (c) {
            var name = "internalformat " + c[0];
            var good = new c[3](16), bad = new c[4](16);
            gl.texImage2D(gl.TEXTURE_2D, 0, c[0], 1, 1, 0, c[1], c[2], good);
            assertEqual(gl.getError(), gl.NO_ERROR, name);
            gl.texImage2D(gl.TEXTURE_2D, 0, c[0], 1, 1, 0, c[1], c[2], bad);
            assertEqual(gl.getError(), gl.INVALID_OPERATION, name);
            gl.texImage2D(gl.TEXTURE_2D, 0, c[0], 1, 1, 0, c[1], c[2], good);
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 1, 1, c[1], c[2], bad);
            assertEqual(gl.getError(), gl.INVALID_OPERATION, name);
            gl.texImage3D(gl.TEXTURE_2D_ARRAY, 0, c[0], 1, 1, 1, 0, c[1], c[2], bad);
            assertEqual(gl.getError(), gl.INVALID_OPERATION, name);
            gl.texImage3D(gl.TEXTURE_2D_ARRAY, 0, c[0], 1, 1, 1, 0, c[1], c[2], good);
            assertEqual(gl.getError(), gl.NO_ERROR, name);
            gl.texSubImage3D(gl.TEXTURE_2D_ARRAY, 0, 0, 0, 0, 1, 1, 1, c[1], c[2], bad);
            assertEqual(gl.getError(), gl.INVALID_OPERATION, name);
        });
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.DEPTH32F_STENCIL8, 1, 1, 0, gl.DEPTH_STENCIL,
            gl.FLOAT_32_UNSIGNED_INT_24_8_REV, new Uint32Array(2));
        assertEqual(gl.getError(), gl.INVALID_OPERATION);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.DEPTH32F_STENCIL8, 1, 1, 0, gl.DEPTH_STENCIL,
            gl.FLOAT_32_UNSIGNED_INT_24_8_REV, null);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
}

// Compressed formats take immutable storage (2D and arrays; 3D for ASTC only), their data
// comes in any view, a DataView too, and ETC1 takes no sub-image from a buffer either.
TEST_F(WebGL2Test, CompressedFormatsTakeStorageAndAnyView)
{
    // An RGBA8 ETC2 EAC block covers 4x4 texels in 16 bytes, which is the DataView's length here,
    // and an ETC1 block is 8 bytes. texStorage3D refuses ETC2 for TEXTURE_3D and accepts it for
    // TEXTURE_2D_ARRAY. The ETC1 part runs only where that extension is offered. Its buffer
    // sub-image is refused, and the unpack buffer is unbound afterwards so later code is not
    // affected.
    checkScript(R"JS(
        var etc = gl.getExtension("WEBGL_compressed_texture_etc");
        assertEqual(!!etc, true, "ETC offered");
        var t = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, t);
        gl.texStorage2D(gl.TEXTURE_2D, 1, etc.COMPRESSED_RGBA8_ETC2_EAC, 4, 4);
        assertEqual(gl.getError(), gl.NO_ERROR, "texStorage2D");
        gl.compressedTexSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 4, 4, etc.COMPRESSED_RGBA8_ETC2_EAC,
            new DataView(new ArrayBuffer(16)));
        assertEqual(gl.getError(), gl.NO_ERROR, "sub-image from a DataView");
        var t3 = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_3D, t3);
        gl.texStorage3D(gl.TEXTURE_3D, 1, etc.COMPRESSED_RGBA8_ETC2_EAC, 4, 4, 1);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "ETC2 in 3D");
        var ta = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D_ARRAY, ta);
        gl.texStorage3D(gl.TEXTURE_2D_ARRAY, 1, etc.COMPRESSED_RGBA8_ETC2_EAC, 4, 4, 1);
        assertEqual(gl.getError(), gl.NO_ERROR, "ETC2 array");

        var etc1 = gl.getExtension("WEBGL_compressed_texture_etc1");
        if (etc1) {
            var t1 = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, t1);
            gl.compressedTexImage2D(gl.TEXTURE_2D, 0, etc1.COMPRESSED_RGB_ETC1_WEBGL, 4, 4, 0,
                new DataView(new ArrayBuffer(8)));
            assertEqual(gl.getError(), gl.NO_ERROR, "ETC1 from a DataView");
            var b = gl.createBuffer();
            gl.bindBuffer(gl.PIXEL_UNPACK_BUFFER, b);
            gl.bufferData(gl.PIXEL_UNPACK_BUFFER, 8, gl.STATIC_DRAW);
            gl.compressedTexSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 4, 4, etc1.COMPRESSED_RGB_ETC1_WEBGL, 8, 0);
            assertEqual(gl.getError(), gl.INVALID_OPERATION, "ETC1 sub-image from a buffer");
            gl.bindBuffer(gl.PIXEL_UNPACK_BUFFER, null);
        }
    )JS");
}

// Copies: an enum that names no format is INVALID_ENUM; a format with alpha needs a source
// with alpha; R11F_G11F_B10F takes no 16- or 32-bit floats; a layer is not copied into itself.
TEST_F(WebGL2Test, CopiesCheckTheFormatAgainstTheSource)
{
    // The source is an RGB565 renderbuffer, which has no alpha. Copies into RGBA or RGBA8 are
    // refused, while RGB and RGB565 pass, and copyTexSubImage2D into an RGBA level is refused for
    // the same reason. With float colour buffers, an RGBA16F source cannot go into R11F_G11F_B10F
    // but can go into RGBA16F. For the 3D texture, the framebuffer reads layer 1, so copying to
    // zoffset 1 would write the image being read and is refused, while zoffset 0 is allowed.
    checkScript(R"JS(
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        var rb = gl.createRenderbuffer();
        gl.bindRenderbuffer(gl.RENDERBUFFER, rb);
        gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGB565, 4, 4);
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, rb);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE);
        var t = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, t);
        [[0x8054, gl.INVALID_ENUM], [gl.RGBA, gl.INVALID_OPERATION], [gl.RGBA8, gl.INVALID_OPERATION],
         [gl.RGB, gl.NO_ERROR], [gl.RGB565, gl.NO_ERROR]].forEach(function (c) {
            gl.copyTexImage2D(gl.TEXTURE_2D, 0, c[0], 0, 0, 4, 4, 0);
            assertEqual(gl.getError(), c[1], "copy into " + c[0]);
        });
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.copyTexSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 0, 0, 4, 4);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "RGB565 into RGBA");

        if (gl.getExtension("EXT_color_buffer_float")) {
            gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGBA16F, 4, 4);
            gl.copyTexImage2D(gl.TEXTURE_2D, 0, gl.R11F_G11F_B10F, 0, 0, 4, 4, 0);
            assertEqual(gl.getError(), gl.INVALID_OPERATION, "RGBA16F into R11F_G11F_B10F");
            gl.copyTexImage2D(gl.TEXTURE_2D, 0, gl.RGBA16F, 0, 0, 4, 4, 0);
            assertEqual(gl.getError(), gl.NO_ERROR, "RGBA16F into RGBA16F");
        }

        var t3 = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_3D, t3);
        gl.texImage3D(gl.TEXTURE_3D, 0, gl.RGBA, 2, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, t3, 0, 1);
        gl.copyTexSubImage3D(gl.TEXTURE_3D, 0, 0, 0, 1, 0, 0, 2, 2);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "into the layer read");
        gl.copyTexSubImage3D(gl.TEXTURE_3D, 0, 0, 0, 0, 0, 0, 2, 2);
        assertEqual(gl.getError(), gl.NO_ERROR, "into another layer");
        gl.texImage2D(gl.TEXTURE_3D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "texImage2D on a 3D target");
    )JS");
}

// A 5x7 R8 image, with 3 images for the 3D upload. Row length 4 is narrower than the width of 5.
// One skipped pixel plus 5 exceeds the default row length of 5. In [7, 0, 2, 8], 2 + 5 fits a row
// of 7, but 8 skipped rows plus 7 exceed the image height, which defaults to 7, so only 3D is
// refused. Image height 6 is below 7. With image height 9, skipping 2 rows gives 2 + 7 = 9, which
// fits, and skipping 3 gives 10, which does not. 2D ignores image height. The 256-byte unpack
// buffer holds a 4x4 RGBA image's 64 bytes, so only flip and premultiply cause the refusals.
TEST_F(WebGL2Test, UnpackParametersMustFitTheirRowsAndImages)
{
    checkScript(R"JS(
        var data = new Uint8Array(4096);
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        gl.bindTexture(gl.TEXTURE_3D, gl.createTexture());
        // [row length, image height, skip pixels, skip rows, 2D error, 3D error]
        [
            [0, 0, 0, 0, gl.NO_ERROR, gl.NO_ERROR],
            [5, 0, 0, 0, gl.NO_ERROR, gl.NO_ERROR],
            [4, 0, 0, 0, gl.INVALID_OPERATION, gl.INVALID_OPERATION],
            [0, 0, 1, 0, gl.INVALID_OPERATION, gl.INVALID_OPERATION],
            [7, 0, 2, 8, gl.NO_ERROR, gl.INVALID_OPERATION],
            [0, 6, 0, 0, gl.NO_ERROR, gl.INVALID_OPERATION],
            [0, 9, 0, 2, gl.NO_ERROR, gl.NO_ERROR],
            [0, 9, 0, 3, gl.NO_ERROR, gl.INVALID_OPERATION],
        ].forEach(function (c, i) {
            gl.pixelStorei(gl.UNPACK_ROW_LENGTH, c[0]);
            gl.pixelStorei(gl.UNPACK_IMAGE_HEIGHT, c[1]);
            gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, c[2]);
            gl.pixelStorei(gl.UNPACK_SKIP_ROWS, c[3]);
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8, 5, 7, 0, gl.RED, gl.UNSIGNED_BYTE, data);
            assertEqual(gl.getError(), c[4], "2D case " + i);
            gl.texImage3D(gl.TEXTURE_3D, 0, gl.R8, 5, 7, 3, 0, gl.RED, gl.UNSIGNED_BYTE, data);
            assertEqual(gl.getError(), c[5], "3D case " + i);
        });
        [gl.UNPACK_ROW_LENGTH, gl.UNPACK_IMAGE_HEIGHT, gl.UNPACK_SKIP_PIXELS, gl.UNPACK_SKIP_ROWS].forEach(
            function (name) { gl.pixelStorei(name, 0); });

        // Pixels from a buffer are never flipped or premultiplied: either setting refuses them.
        var buffer = gl.createBuffer();
        gl.bindBuffer(gl.PIXEL_UNPACK_BUFFER, buffer);
        gl.bufferData(gl.PIXEL_UNPACK_BUFFER, 256, gl.STATIC_DRAW);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, 0);
        assertEqual(gl.getError(), gl.NO_ERROR);
        [gl.UNPACK_FLIP_Y_WEBGL, gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL].forEach(function (name) {
            gl.pixelStorei(name, true);
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, 0);
            assertEqual(gl.getError(), gl.INVALID_OPERATION);
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 4, 4, gl.RGBA, gl.UNSIGNED_BYTE, 0);
            assertEqual(gl.getError(), gl.INVALID_OPERATION);
            gl.pixelStorei(name, false);
        });
        gl.bindBuffer(gl.PIXEL_UNPACK_BUFFER, null);
    )JS");
}

// A 2D upload reads one image: UNPACK_IMAGE_HEIGHT and UNPACK_SKIP_IMAGES neither add to the
// bytes it needs nor move its rows, flipped or not.
TEST_F(WebGL2Test, TwoDimensionalUploadsIgnoreTheImageParameters)
{
    // If a 2D upload honoured them, UNPACK_SKIP_IMAGES 3 with image height 2 would skip 3 * 2 * 2
    // * 4 = 48 bytes. Here the 2x2 image reads only its own 16 bytes. Texel (0, 0) is the first
    // row (10s) when unflipped and the last row (20s) when flipped. subarray(1) leaves 15 bytes,
    // one short.
    checkScript(R"JS(
        var fb = gl.createFramebuffer();
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        gl.pixelStorei(gl.UNPACK_IMAGE_HEIGHT, 2);
        gl.pixelStorei(gl.UNPACK_SKIP_IMAGES, 3);
        // Two rows of two pixels: the first row 10s, the second 20s; 16 bytes in all.
        var data = new Uint8Array(16);
        data.fill(10, 0, 8);
        data.fill(20, 8, 16);
        [false, true].forEach(function (flip) {
            gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, flip);
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, data);
            assertEqual(gl.getError(), gl.NO_ERROR, "flip " + flip);
            gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D,
                gl.getParameter(gl.TEXTURE_BINDING_2D), 0);
            assertEqual(pixel(0, 0), flip ? "20,20,20,20" : "10,10,10,10", "flip " + flip);
        });
        gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, data.subarray(1));
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "one byte short");
        gl.pixelStorei(gl.UNPACK_IMAGE_HEIGHT, 0);
        gl.pixelStorei(gl.UNPACK_SKIP_IMAGES, 0);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    )JS");
}

// 3D and array textures take their images from the bound PIXEL_UNPACK_BUFFER at an offset,
// under the same checks as the 2D uploads from one: the buffer must hold every byte the unpack
// parameters reach, and neither flip nor premultiply applies.
TEST_F(WebGL2Test, LayeredTexturesUploadFromAPixelUnpackBuffer)
{
    // The buffer has 52 bytes, and layer z starts at byte 4 + 16z, so layer 2 reads 150. The
    // sub-image from offset 36 = 4 + 2 * 16 copies layer 2's bytes into layer 0. Each refusal is
    // worked from the 52 bytes: offset 5 + 48 = 53; two layers from offset 24 need 24 + 32 = 56;
    // one skipped image makes 4 + 16 + 48 = 68. Row length 1 is below the width of 2. An integer
    // offset with no buffer bound is INVALID_OPERATION. The final read shows layer 0 unchanged by
    // the failed calls.
    checkScript(R"JS(
        var texture = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D_ARRAY, texture);
        var buffer = gl.createBuffer();
        gl.bindBuffer(gl.PIXEL_UNPACK_BUFFER, buffer);
        // Three 2x2 layers after 4 bytes of padding: layer z holds 50 * (z + 1).
        var bytes = new Uint8Array(4 + 48);
        for (var z = 0; z < 3; ++z)
            bytes.fill(50 * (z + 1), 4 + z * 16, 4 + (z + 1) * 16);
        gl.bufferData(gl.PIXEL_UNPACK_BUFFER, bytes, gl.STATIC_DRAW);
        gl.texImage3D(gl.TEXTURE_2D_ARRAY, 0, gl.RGBA8, 2, 2, 3, 0, gl.RGBA, gl.UNSIGNED_BYTE, 4);
        assertEqual(gl.getError(), gl.NO_ERROR);
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, texture, 0, 2);
        assertEqual(pixel(1, 1), "150,150,150,150");
        // Layer 0 again from the last layer's bytes (offset 36); then past the end.
        gl.texSubImage3D(gl.TEXTURE_2D_ARRAY, 0, 0, 0, 0, 2, 2, 1, gl.RGBA, gl.UNSIGNED_BYTE, 36);
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, texture, 0, 0);
        assertEqual(pixel(0, 0), "150,150,150,150");
        [
            ["image past the end", function () {
                gl.texImage3D(gl.TEXTURE_2D_ARRAY, 0, gl.RGBA8, 2, 2, 3, 0, gl.RGBA, gl.UNSIGNED_BYTE, 5); }],
            ["sub-image past the end", function () {
                gl.texSubImage3D(gl.TEXTURE_2D_ARRAY, 0, 0, 0, 1, 2, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, 24); }],
            ["skipped images past the end", function () {
                gl.pixelStorei(gl.UNPACK_SKIP_IMAGES, 1);
                gl.texImage3D(gl.TEXTURE_2D_ARRAY, 0, gl.RGBA8, 2, 2, 3, 0, gl.RGBA, gl.UNSIGNED_BYTE, 4);
                gl.pixelStorei(gl.UNPACK_SKIP_IMAGES, 0); }],
            ["flipped", function () {
                gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, true);
                gl.texSubImage3D(gl.TEXTURE_2D_ARRAY, 0, 0, 0, 0, 2, 2, 1, gl.RGBA, gl.UNSIGNED_BYTE, 4);
                gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false); }],
            ["premultiplied", function () {
                gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
                gl.texImage3D(gl.TEXTURE_2D_ARRAY, 0, gl.RGBA8, 2, 2, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, 4);
                gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false); }],
            ["row length below the width", function () {
                gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 1);
                gl.texImage3D(gl.TEXTURE_2D_ARRAY, 0, gl.RGBA8, 2, 2, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, 4);
                gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0); }],
        ].forEach(function (c) {
            c[1]();
            assertEqual(gl.getError(), gl.INVALID_OPERATION, c[0]);
        });
        gl.texImage3D(gl.TEXTURE_2D, 0, gl.RGBA8, 2, 2, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, 4);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "a 2D target");
        gl.bindBuffer(gl.PIXEL_UNPACK_BUFFER, null);
        gl.texImage3D(gl.TEXTURE_2D_ARRAY, 0, gl.RGBA8, 2, 2, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, 4);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "no buffer bound");
        assertEqual(pixel(0, 0), "150,150,150,150", "the failed calls left the layer alone");
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    )JS");
}

// Mipmaps of any size, below the base level, and of 3D and array textures; the levels they make
// take sub-images. A level never defined takes none, and an empty base level makes no mipmaps.
TEST_F(WebGL2Test, MipmapsAndSubImagesFollowTheLevelsDefined)
{
    // Each level halves each side, rounding down to a minimum of 1: 5x3 gives 2x1 at level 1 and
    // 1x1 at level 2. From base level 2 at 8x8, level 3 is 4x4. A 3D texture of 8x8x4 gives 4x4x2
    // at level 1, while an array keeps its 4 layers, so one more layer than the level holds is
    // INVALID_VALUE. A level that was never defined is INVALID_OPERATION. A 2x2x2 sub-image at
    // offset 1 reaches 3 and is INVALID_VALUE. A 0x0 base level makes no mipmaps.
    checkScript(R"JS(
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 5, 3, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.generateMipmap(gl.TEXTURE_2D);
        assertEqual(gl.getError(), gl.NO_ERROR, "sides that are not powers of two");
        gl.texSubImage2D(gl.TEXTURE_2D, 2, 0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
        assertEqual(gl.getError(), gl.NO_ERROR, "level 2 of 5x3 is 1x1");

        // From base level 2 (8x8) down: level 3 is 4x4.
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        gl.texImage2D(gl.TEXTURE_2D, 2, gl.RGBA8, 8, 8, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_BASE_LEVEL, 2);
        gl.generateMipmap(gl.TEXTURE_2D);
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.texSubImage2D(gl.TEXTURE_2D, 3, 0, 0, 4, 4, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(64));
        assertEqual(gl.getError(), gl.NO_ERROR, "level 3 below base level 2");

        // 3D textures halve their depth; arrays keep their layers.
        [[gl.TEXTURE_3D, 4, 2], [gl.TEXTURE_2D_ARRAY, 4, 4]].forEach(function (c) {
            gl.bindTexture(c[0], gl.createTexture());
            gl.texImage3D(c[0], 0, gl.RGBA8, 8, 8, c[1], 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
            gl.generateMipmap(c[0]);
            assertEqual(gl.getError(), gl.NO_ERROR);
            gl.texSubImage3D(c[0], 1, 0, 0, 0, 4, 4, c[2], gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(64 * c[2]));
            assertEqual(gl.getError(), gl.NO_ERROR, "level 1 is 4x4x" + c[2]);
            gl.texSubImage3D(c[0], 1, 0, 0, 0, 4, 4, c[2] + 1, gl.RGBA, gl.UNSIGNED_BYTE,
                new Uint8Array(64 * (c[2] + 1)));
            assertEqual(gl.getError(), gl.INVALID_VALUE, "level 1 has " + c[2] + " layers");
        });

        // A level never defined, with and without storage elsewhere.
        gl.bindTexture(gl.TEXTURE_3D, gl.createTexture());
        gl.texSubImage3D(gl.TEXTURE_3D, 0, 0, 0, 0, 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "no level 0");
        gl.texImage3D(gl.TEXTURE_3D, 0, gl.RGBA8, 2, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.texSubImage3D(gl.TEXTURE_3D, 3, 0, 0, 0, 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "no level 3");
        gl.texSubImage3D(gl.TEXTURE_3D, 0, 1, 1, 1, 2, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(32));
        assertEqual(gl.getError(), gl.INVALID_VALUE, "outside level 0");

        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.generateMipmap(gl.TEXTURE_2D);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "an empty base level");
    )JS");
}

// Buffers read back, copied between targets, and filled by transform feedback; a fence polled.
TEST_F(WebGL2Test, BuffersCopyReadBackAndCaptureFeedback)
{
    // Copying 4 bytes from offset 2 of a (3, 4, 5, 6) to offset 4 of b gives "0,0,0,0,3,4,5,6".
    // Reading from byte 4 into out at index 6 with length 2 puts 3 and 4 in the last two slots.
    // Eight bytes from offset 4 run past the 8-byte buffer, and copying bytes 0 to 4 onto bytes 2
    // to 6 of one buffer overlaps. Transform feedback captures x * 2 for inputs 1, 2 and 3, with
    // rasterisation discarded. A non-zero client wait timeout is refused. A query's result is
    // never available in the turn that ended it.
    checkScript(R"JS(
        var a = gl.createBuffer();
        gl.bindBuffer(gl.COPY_READ_BUFFER, a);
        gl.bufferData(gl.COPY_READ_BUFFER, new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]), gl.STATIC_DRAW);
        var b = gl.createBuffer();
        gl.bindBuffer(gl.COPY_WRITE_BUFFER, b);
        gl.bufferData(gl.COPY_WRITE_BUFFER, 8, gl.STATIC_READ);
        gl.copyBufferSubData(gl.COPY_READ_BUFFER, gl.COPY_WRITE_BUFFER, 2, 4, 4);
        var out = new Uint8Array(8);
        gl.getBufferSubData(gl.COPY_WRITE_BUFFER, 0, out);
        assertEqual(out.join(), "0,0,0,0,3,4,5,6");
        gl.getBufferSubData(gl.COPY_WRITE_BUFFER, 4, out, 6, 2);
        assertEqual(out.join(), "0,0,0,0,3,4,3,4");
        gl.getBufferSubData(gl.COPY_WRITE_BUFFER, 4, new Uint8Array(8));
        assertEqual(gl.getError(), gl.INVALID_VALUE, "past the end");
        gl.copyBufferSubData(gl.COPY_READ_BUFFER, gl.COPY_READ_BUFFER, 0, 2, 4);
        assertEqual(gl.getError(), gl.INVALID_VALUE, "overlapping");

        var p = gl.createProgram();
        var vs = gl.createShader(gl.VERTEX_SHADER);
        gl.shaderSource(vs, "#version 300 es\nin float x; out float doubled;"
            + " void main() { doubled = x * 2.0; gl_Position = vec4(0.0); }");
        gl.compileShader(vs);
        var fs = gl.createShader(gl.FRAGMENT_SHADER);
        gl.shaderSource(fs, "#version 300 es\nprecision mediump float; out vec4 o; void main() { o = vec4(1.0); }");
        gl.compileShader(fs);
        gl.attachShader(p, vs);
        gl.attachShader(p, fs);
        gl.bindAttribLocation(p, 0, "x");
        gl.transformFeedbackVaryings(p, ["doubled"], gl.SEPARATE_ATTRIBS);
        gl.linkProgram(p);
        assert(gl.getProgramParameter(p, gl.LINK_STATUS), gl.getProgramInfoLog(p));
        assertEqual(gl.getTransformFeedbackVarying(p, 0).name, "doubled");
        var input = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, input);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([1, 2, 3]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 1, gl.FLOAT, false, 0, 0);
        var captured = gl.createBuffer();
        gl.bindBuffer(gl.TRANSFORM_FEEDBACK_BUFFER, captured);
        gl.bufferData(gl.TRANSFORM_FEEDBACK_BUFFER, 12, gl.STATIC_READ);
        var tf = gl.createTransformFeedback();
        gl.bindTransformFeedback(gl.TRANSFORM_FEEDBACK, tf);
        gl.bindBufferBase(gl.TRANSFORM_FEEDBACK_BUFFER, 0, captured);
        gl.useProgram(p);
        gl.enable(gl.RASTERIZER_DISCARD);
        gl.beginTransformFeedback(gl.POINTS);
        assertEqual(gl.getParameter(gl.TRANSFORM_FEEDBACK_ACTIVE), true);
        gl.drawArrays(gl.POINTS, 0, 3);
        gl.endTransformFeedback();
        gl.disable(gl.RASTERIZER_DISCARD);
        gl.bindTransformFeedback(gl.TRANSFORM_FEEDBACK, null);
        var doubled = new Float32Array(3);
        gl.bindBuffer(gl.COPY_READ_BUFFER, captured);
        gl.getBufferSubData(gl.COPY_READ_BUFFER, 0, doubled);
        assertEqual(doubled.join(), "2,4,6");
        assertEqual(gl.getError(), gl.NO_ERROR);

        var sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
        assertEqual(gl.getSyncParameter(sync, gl.OBJECT_TYPE), gl.SYNC_FENCE);
        gl.clientWaitSync(sync, 0, 1000);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "a script never blocks");
        var status = gl.clientWaitSync(sync, gl.SYNC_FLUSH_COMMANDS_BIT, 0);
        assert([gl.ALREADY_SIGNALED, gl.TIMEOUT_EXPIRED, gl.CONDITION_SATISFIED].indexOf(status) >= 0);
        gl.deleteSync(sync);
        assertEqual(gl.isSync(sync), false);

        var q = gl.createQuery();
        gl.getQueryParameter(q, gl.QUERY_RESULT_AVAILABLE);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "never begun");
        gl.beginQuery(gl.ANY_SAMPLES_PASSED, q);
        gl.beginQuery(gl.ANY_SAMPLES_PASSED_CONSERVATIVE, gl.createQuery());
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "the two sample queries share one slot");
        assertEqual(gl.getQuery(gl.ANY_SAMPLES_PASSED, gl.CURRENT_QUERY), q);
        gl.endQuery(gl.ANY_SAMPLES_PASSED);
        // Not in the turn that ended the query.
        assertEqual(gl.getQueryParameter(q, gl.QUERY_RESULT_AVAILABLE), false);
    )JS");
}

// Timer queries: elapsed time runs in a slot of its own, a timestamp is never current, a query
// keeps the kind it was first used for, and results come after the turn as 64-bit nanoseconds.
TEST_F(WebGL2Test, TimerQueriesMeasureElapsedTimeAndTimestamps)
{
    // setTimeout is replaced so the end of the turn runs only when the second script calls the
    // queued tasks. turnEnds, elapsed and stamps are assigned without var so that script can still
    // see them. The timer targets are refused until the extension is enabled. Elapsed time may be
    // active beside a sample query. A timestamp query is never begun. A query used for elapsed
    // time cannot take a counter, and one used as a timestamp cannot be begun. A null query throws
    // a TypeError that names the extension's interface.
    checkScript(R"JS(
        // The event loop's next turn, run by hand.
        turnEnds = [];
        setTimeout = function (task) { turnEnds.push(task); };
        var TIME_ELAPSED = 0x88BF, TIMESTAMP = 0x8E28, COUNTER_BITS = 0x8864, DISJOINT = 0x8FBB;
        assertEqual(gl.getQuery(TIME_ELAPSED, gl.CURRENT_QUERY), null);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "no timer targets before the extension");
        assertEqual(gl.getParameter(TIMESTAMP), null);
        assertEqual(gl.getError(), gl.INVALID_ENUM);

        var ext = gl.getExtension("EXT_disjoint_timer_query_webgl2");
        assert(ext, "offered where the driver has timer queries");
        assertEqual(ext.TIME_ELAPSED_EXT, TIME_ELAPSED);
        assert(gl.getQuery(TIME_ELAPSED, COUNTER_BITS) >= 30);
        assertEqual(gl.getQuery(TIMESTAMP, gl.CURRENT_QUERY), null);
        assertEqual(typeof gl.getParameter(DISJOINT), "boolean");
        assert(gl.getParameter(TIMESTAMP) >= 0);

        var samples = gl.createQuery();
        gl.beginQuery(gl.ANY_SAMPLES_PASSED, samples);
        elapsed = gl.createQuery();
        gl.beginQuery(TIMESTAMP, elapsed);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "a timestamp is not begun");
        gl.beginQuery(TIME_ELAPSED, elapsed);
        assertEqual(gl.getError(), gl.NO_ERROR, "beside a sample query");
        assertEqual(gl.getQuery(TIME_ELAPSED, gl.CURRENT_QUERY), elapsed);
        ext.queryCounterEXT(elapsed, TIMESTAMP);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "an active query");
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.endQuery(TIME_ELAPSED);
        gl.endQuery(gl.ANY_SAMPLES_PASSED);
        ext.queryCounterEXT(elapsed, TIMESTAMP);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "an elapsed-time query stays one");

        stamps = [gl.createQuery(), gl.createQuery()];
        ext.queryCounterEXT(stamps[0], TIMESTAMP);
        gl.clear(gl.COLOR_BUFFER_BIT);
        ext.queryCounterEXT(stamps[1], TIMESTAMP);
        assertEqual(gl.getError(), gl.NO_ERROR);
        assert(gl.isQuery(stamps[0]));
        ext.queryCounterEXT(stamps[0], TIME_ELAPSED);
        assertEqual(gl.getError(), gl.INVALID_ENUM);
        var threw = null;
        try { ext.queryCounterEXT(null, TIMESTAMP); } catch (e) { threw = e; }
        assert(threw instanceof TypeError, "null is no query");
        assertEqual(threw.message, "Failed to execute 'queryCounterEXT' on 'EXTDisjointTimerQueryWebGL2': "
            + "parameter 1 is not of type 'WebGLQuery'.");
        gl.beginQuery(TIME_ELAPSED, stamps[0]);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "a timestamp query stays one");
        gl.finish();
        assertEqual(gl.getQueryParameter(stamps[1], gl.QUERY_RESULT_AVAILABLE), false, "not in this turn");
    )JS");
    // Running the queued tasks ends the turn, after which results can be read. The stamp check
    // accepts either a value beyond 32 bits or a second stamp later than the first, so a 64-bit
    // result that only looks unordered when truncated does not fail.
    checkScript(R"JS(
        turnEnds.forEach(function (task) { task(); });
        // A result waits for the GPU; then it is available.
        var time = gl.getQueryParameter(elapsed, gl.QUERY_RESULT);
        assert(time >= 0 && time < 5e9, "elapsed " + time);
        var first = gl.getQueryParameter(stamps[0], gl.QUERY_RESULT);
        var second = gl.getQueryParameter(stamps[1], gl.QUERY_RESULT);
        assert(first > 4294967295 || second > first, "64-bit stamps in order: " + first + " " + second);
        assertEqual(gl.getQueryParameter(stamps[1], gl.QUERY_RESULT_AVAILABLE), true);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
}

// WebGL 2 takes names of up to 1024 characters, in shaders and in the calls that look them up;
// WebGL 1 keeps its 256 (WebGLRenderingContextTest).
TEST_F(WebGL2Test, NamesMayBeFourTimesAsLongAsInWebGL1)
{
    // name(n) is "a" followed by n - 1 "b"s, because joining an array of n empty slots yields n -
    // 1 separators; name(1024) is therefore 1024 characters. compiles() uses GLSL ES 1.00's
    // attribute syntax, which a WebGL 2 context also compiles. One character more fails in the
    // shader and in getAttribLocation, which answers -1, and in getUniformLocation, which answers
    // null, each with INVALID_VALUE.
    checkScript(R"JS(
        function name(length) { return "a" + new Array(length).join("b"); }
        function compiles(context, attribute) {
            var s = context.createShader(context.VERTEX_SHADER);
            context.shaderSource(s, "attribute vec4 " + attribute + "; void main() { gl_Position = " + attribute + "; }");
            context.compileShader(s);
            return context.getShaderParameter(s, context.COMPILE_STATUS);
        }
        assertEqual(compiles(gl, name(1024)), true);
        assertEqual(compiles(gl, name(1025)), false);
        var p = program("#version 300 es\nin vec4 " + name(1024) + "; void main() { gl_Position = " + name(1024) + "; }",
            "#version 300 es\nprecision mediump float; out vec4 c; void main() { c = vec4(1); }");
        assertEqual(gl.getAttribLocation(p, name(1024)), 0);
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(gl.getAttribLocation(p, name(1025)), -1);
        assertEqual(gl.getError(), gl.INVALID_VALUE);
        assertEqual(gl.getUniformLocation(p, name(1025)), null);
        assertEqual(gl.getError(), gl.INVALID_VALUE);
    )JS");
}

// One image at two colour points, or depth and stencil from different images (also different
// layers of one texture), make a framebuffer unsupported; different levels or layers do not.
TEST_F(WebGL2Test, OneImageAtTwoPointsIsUnsupported)
{
    // Layers 0 and 1 of one array texture at two colour points are complete, but layer 0 at a
    // second point is UNSUPPORTED until it is detached. The same renderbuffer at COLOR_ATTACHMENT0
    // and COLOR_ATTACHMENT3 is UNSUPPORTED too. Depth and stencil from layer 0 of one
    // DEPTH24_STENCIL8 array are complete, and moving stencil to layer 1 splits them, which makes
    // the framebuffer UNSUPPORTED.
    checkScript(R"JS(
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        var tex = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D_ARRAY, tex);
        gl.texStorage3D(gl.TEXTURE_2D_ARRAY, 2, gl.RGBA8, 4, 4, 2);
        gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, tex, 0, 0);
        gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT1, tex, 0, 1);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE);
        gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT2, tex, 0, 0);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_UNSUPPORTED);
        gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT2, null, 0, 0);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE);

        var rb = gl.createRenderbuffer();
        gl.bindRenderbuffer(gl.RENDERBUFFER, rb);
        gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGBA8, 4, 4);
        var fb2 = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb2);
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, rb);
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT3, gl.RENDERBUFFER, rb);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_UNSUPPORTED);

        var ds = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D_ARRAY, ds);
        gl.texStorage3D(gl.TEXTURE_2D_ARRAY, 1, gl.DEPTH24_STENCIL8, 4, 4, 2);
        var fb3 = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb3);
        gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.DEPTH_ATTACHMENT, ds, 0, 0);
        gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.STENCIL_ATTACHMENT, ds, 0, 0);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE);
        gl.framebufferTextureLayer(gl.FRAMEBUFFER, gl.STENCIL_ATTACHMENT, ds, 0, 1);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_UNSUPPORTED);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
}

// A texture's base level decides whether a level attached without level 0 is complete; the
// status follows the parameter.
TEST_F(WebGL2Test, TheBaseLevelDecidesWhetherAnAttachedLevelIsComplete)
{
    // Only level 1 is defined, 8x4, and the minification filter is NEAREST so no mipmaps are
    // needed. With base level 0, the attached level 1 counts as incomplete. Raising the base level
    // to 1 makes the same attachment complete without reattaching.
    checkScript(R"JS(
        var tex = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, tex);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        gl.texImage2D(gl.TEXTURE_2D, 1, gl.RGBA, 8, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 1);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_INCOMPLETE_ATTACHMENT);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_BASE_LEVEL, 1);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
}

// From a multisampled image a blit writes only images of the same format: sRGB into sRGB, not
// into a linear RGBA8 image (the driver here lets that pass).
TEST_F(WebGL2Test, MultisampledBlitsKeepTheFormat)
{
    // renderbuffer() makes a 4x4 renderbuffer with the given sample count. From a 4-sample
    // SRGB8_ALPHA8 source, a blit into single-sample SRGB8_ALPHA8 passes and one into RGBA8 is
    // refused. With a single-sample sRGB source, the same blit into RGBA8 converts and passes, and
    // the draw binding is unchanged.
    checkScript(R"JS(
        function renderbuffer(samples, format) {
            var rb = gl.createRenderbuffer();
            gl.bindRenderbuffer(gl.RENDERBUFFER, rb);
            gl.renderbufferStorageMultisample(gl.RENDERBUFFER, samples, format, 4, 4);
            return rb;
        }
        var read = gl.createFramebuffer();
        gl.bindFramebuffer(gl.READ_FRAMEBUFFER, read);
        gl.framebufferRenderbuffer(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER,
            renderbuffer(4, gl.SRGB8_ALPHA8));
        var draw = gl.createFramebuffer();
        gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, draw);
        var cases = [[gl.SRGB8_ALPHA8, gl.NO_ERROR], [gl.RGBA8, gl.INVALID_OPERATION]];
        cases.forEach(function (c) {
            gl.framebufferRenderbuffer(gl.DRAW_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER,
                renderbuffer(0, c[0]));
            gl.blitFramebuffer(0, 0, 4, 4, 0, 0, 4, 4, gl.COLOR_BUFFER_BIT, gl.NEAREST);
            assertEqual(gl.getError(), c[1], "into " + c[0]);
        });
        // A single-sampled source converts.
        gl.framebufferRenderbuffer(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER,
            renderbuffer(0, gl.SRGB8_ALPHA8));
        gl.blitFramebuffer(0, 0, 4, 4, 0, 0, 4, 4, gl.COLOR_BUFFER_BIT, gl.NEAREST);
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(gl.getParameter(gl.DRAW_FRAMEBUFFER_BINDING), draw);
    )JS");
}

// A fence signals for the script only after it returned to the event loop, however long it
// polls in the turn that made it.
TEST_F(WebGL2Test, SyncsSignalAfterTheTurn)
{
    // The fence is made and finish() waits for the GPU, yet three polls in the same turn still
    // answer UNSIGNALED and TIMEOUT_EXPIRED. sync and turnEnds are globals for the next script.
    checkScript(R"JS(
        turnEnds = [];
        setTimeout = function (task) { turnEnds.push(task); };
        sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
        gl.finish();
        for (var i = 0; i < 3; ++i) {
            assertEqual(gl.getSyncParameter(sync, gl.SYNC_STATUS), gl.UNSIGNALED);
            assertEqual(gl.clientWaitSync(sync, gl.SYNC_FLUSH_COMMANDS_BIT, 0), gl.TIMEOUT_EXPIRED);
        }
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
    // After the queued end-of-turn tasks run, the read forces the commands ahead of it. The fence
    // must then be signalled, whether clientWaitSync reports that it already was or that it became
    // so.
    checkScript(R"JS(
        turnEnds.forEach(function (task) { task(); });
        pixel(0, 0); // a read waits for every command before it, the fence's too
        var status = gl.clientWaitSync(sync, gl.SYNC_FLUSH_COMMANDS_BIT, 0);
        assert(status === gl.ALREADY_SIGNALED || status === gl.CONDITION_SATISFIED, "signalled: " + status);
        assertEqual(gl.getSyncParameter(sync, gl.SYNC_STATUS), gl.SIGNALED);
    )JS");
}

// A draw must give each attribute the type the shader reads (float, int or uint), from its
// buffer or its current value, and write every active draw buffer in the type it holds;
// clear() leaves integer draw buffers to clearBuffer of their own type.
TEST_F(WebGL2Test, DrawsAndClearsCheckTheTypesOnBothEnds)
{
    // The current value of attribute 3 takes the type of the last call: Int32Array, then
    // Uint32Array, then Float32Array again. The program reads an ivec4 at location 1, so a float
    // or uint current value fails the draw and an int one passes. t.x = 1 gives green 1, hence
    // "255,255,0,255". A float pointer fails and an integer one passes. On the framebuffer side, a
    // uvec4 output into RGBA8 fails unless rasterisation is discarded. An RGBA8UI draw buffer with
    // no shader output fails unless colour writes are masked. clear() is refused while an integer
    // draw buffer is active, and each clearBuffer call must match its buffer's type.
    checkScript(R"JS(
        gl.vertexAttribI4i(3, -1, 2, -3, 4);
        var value = gl.getVertexAttrib(3, gl.CURRENT_VERTEX_ATTRIB);
        assert(value instanceof Int32Array, "vertexAttribI4i reads back as Int32Array");
        assertEqual(Array.prototype.join.call(value), "-1,2,-3,4");
        gl.vertexAttribI4uiv(3, [1, 2, 3, 4294967295]);
        value = gl.getVertexAttrib(3, gl.CURRENT_VERTEX_ATTRIB);
        assert(value instanceof Uint32Array, "vertexAttribI4uiv reads back as Uint32Array");
        assertEqual(value[3], 4294967295);
        gl.vertexAttribI4iv(3, [1, 2]);
        assertEqual(gl.getError(), gl.INVALID_VALUE, "too few values");
        gl.vertexAttrib1f(3, 0.5);
        assert(gl.getVertexAttrib(3, gl.CURRENT_VERTEX_ATTRIB) instanceof Float32Array, "float again");

        var b = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
        var vertex = "#version 300 es\nlayout(location = 0) in vec2 position; layout(location = 1) in ivec4 tag;"
            + " flat out ivec4 t; void main() { t = tag; gl_Position = vec4(position, 0.0, 1.0); }";
        var p = program(vertex, "#version 300 es\nprecision mediump float; flat in ivec4 t;"
            + " out vec4 color; void main() { color = vec4(1, float(t.x), 0, 1); }");
        gl.useProgram(p);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "ivec4 attribute with a float current value");
        gl.vertexAttribI4ui(1, 1, 0, 0, 0);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "ivec4 attribute with a uint current value");
        gl.vertexAttribI4i(1, 1, 0, 0, 0);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(pixel(16, 16), "255,255,0,255");
        gl.enableVertexAttribArray(1);
        gl.vertexAttribPointer(1, 1, gl.FLOAT, false, 0, 0);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "ivec4 attribute from a float pointer");
        gl.vertexAttribIPointer(1, 1, gl.INT, 0, 0);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.disableVertexAttribArray(1);

        function target(format) {
            var t = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, t);
            gl.texStorage2D(gl.TEXTURE_2D, 1, format, 4, 4);
            return t;
        }
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, target(gl.RGBA8), 0);
        gl.viewport(0, 0, 4, 4);
        var essl1 = program("attribute vec2 position; void main() { gl_Position = vec4(position, 0.0, 1.0); }",
            "precision mediump float; void main() { gl_FragColor = vec4(0, 0, 1, 1); }");
        gl.useProgram(essl1);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR, "gl_FragColor writes draw buffer 0");
        assertEqual(pixel(2, 2), "0,0,255,255");
        var uintOut = program("#version 300 es\nin vec2 position; void main() { gl_Position = vec4(position, 0.0, 1.0); }",
            "#version 300 es\nout highp uvec4 color; void main() { color = uvec4(7, 0, 0, 1); }");
        gl.useProgram(uintOut);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "uvec4 output into RGBA8");
        gl.enable(gl.RASTERIZER_DISCARD);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR, "nothing is written with the rasteriser off");
        gl.disable(gl.RASTERIZER_DISCARD);

        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT1, gl.TEXTURE_2D, target(gl.RGBA8UI), 0);
        gl.drawBuffers([gl.COLOR_ATTACHMENT0, gl.COLOR_ATTACHMENT1]);
        gl.useProgram(essl1);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "draw buffer 1 gets no output");
        gl.colorMask(false, false, false, false);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR, "no colour written at all");
        gl.colorMask(true, true, true, true);
        gl.drawBuffers([gl.NONE, gl.COLOR_ATTACHMENT1]);
        gl.useProgram(program("#version 300 es\nin vec2 position; void main() { gl_Position = vec4(position, 0.0, 1.0); }",
            "#version 300 es\nlayout(location = 1) out highp uvec4 color; void main() { color = uvec4(7, 0, 0, 1); }"));
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR, "uvec4 output into RGBA8UI");

        gl.clear(gl.COLOR_BUFFER_BIT);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "clear() with an integer draw buffer");
        gl.clear(gl.DEPTH_BUFFER_BIT);
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.clearBufferfv(gl.COLOR, 1, [0, 0, 0, 0]);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "clearBufferfv on RGBA8UI");
        gl.clearBufferiv(gl.COLOR, 1, [0, 0, 0, 0]);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "clearBufferiv on RGBA8UI");
        gl.clearBufferuiv(gl.COLOR, 1, [5, 6, 7, 8]);
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.clearBufferfv(gl.COLOR, 0, [0, 0, 0, 0]);
        assertEqual(gl.getError(), gl.NO_ERROR, "draw buffer 0 is NONE");
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        gl.clearBufferiv(gl.COLOR, 0, [0, 0, 0, 0]);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "clearBufferiv on the drawing buffer");

        // MIN and MAX are WebGL 2's own.
        gl.blendEquation(gl.MAX);
        gl.blendEquationSeparate(gl.MIN, gl.MAX);
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.blendEquation(gl.FUNC_ADD);
    )JS");
    // The attribute, framebuffer, draw-buffer and blend calls must leave the context's record
    // matching GL.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// A transform feedback object keeps its own buffer bindings; a buffer it writes may not be
// read by the draw or bound elsewhere for the calls that read or write it.
TEST_F(WebGL2Test, TransformFeedbackObjectsKeepTheirBuffers)
{
    // Bindings made while tf is bound belong to tf, so the default object shows null at index 0. A
    // buffer deleted while tf was unbound still appears there when tf is bound again, and deleting
    // it twice changes nothing. A buffer bound for feedback and also at COPY_WRITE_BUFFER cannot
    // be written or read through that target, though the generic TRANSFORM_FEEDBACK_BUFFER point
    // does not count. The captured v * 2 for (1, 2, 3, 4) is (2, 4, 6, 8). Deleting the bound
    // object falls back to the default one.
    checkScript(R"JS(
        var out = gl.createBuffer();
        gl.bindBuffer(gl.TRANSFORM_FEEDBACK_BUFFER, out);
        gl.bufferData(gl.TRANSFORM_FEEDBACK_BUFFER, 64, gl.STATIC_DRAW);
        var tf = gl.createTransformFeedback();
        gl.bindTransformFeedback(gl.TRANSFORM_FEEDBACK, tf);
        gl.bindBufferBase(gl.TRANSFORM_FEEDBACK_BUFFER, 0, out);
        gl.bindTransformFeedback(gl.TRANSFORM_FEEDBACK, null);
        assertEqual(gl.getIndexedParameter(gl.TRANSFORM_FEEDBACK_BUFFER_BINDING, 0), null);
        gl.deleteBuffer(out);
        gl.bindTransformFeedback(gl.TRANSFORM_FEEDBACK, tf);
        assertEqual(gl.getIndexedParameter(gl.TRANSFORM_FEEDBACK_BUFFER_BINDING, 0), out,
            "the object keeps a buffer deleted while it was not bound");
        gl.deleteBuffer(out);
        assertEqual(gl.getIndexedParameter(gl.TRANSFORM_FEEDBACK_BUFFER_BINDING, 0), out,
            "deleting a deleted buffer again changes nothing");

        var captured = gl.createBuffer();
        gl.bindBuffer(gl.TRANSFORM_FEEDBACK_BUFFER, captured);
        gl.bufferData(gl.TRANSFORM_FEEDBACK_BUFFER, 64, gl.STATIC_DRAW);
        gl.bindBufferBase(gl.TRANSFORM_FEEDBACK_BUFFER, 0, captured);
        gl.bindBuffer(gl.COPY_WRITE_BUFFER, captured);
        gl.bufferSubData(gl.COPY_WRITE_BUFFER, 0, new Uint8Array(4));
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "bound for feedback and COPY_WRITE_BUFFER");
        gl.getBufferSubData(gl.COPY_WRITE_BUFFER, 0, new Uint8Array(4));
        assertEqual(gl.getError(), gl.INVALID_OPERATION);
        gl.bindBuffer(gl.COPY_WRITE_BUFFER, null);
        gl.bufferSubData(gl.TRANSFORM_FEEDBACK_BUFFER, 0, new Uint8Array(4));
        assertEqual(gl.getError(), gl.NO_ERROR, "the generic point does not count");

        var p = gl.createProgram();
        function attach(type, source) {
            var s = gl.createShader(type);
            gl.shaderSource(s, source);
            gl.compileShader(s);
            gl.attachShader(p, s);
        }
        attach(gl.VERTEX_SHADER, "#version 300 es\nin vec4 v; out vec4 o; void main() { o = v * 2.0; gl_Position = v; }");
        attach(gl.FRAGMENT_SHADER, "#version 300 es\nprecision mediump float; out vec4 c; void main() { c = vec4(1); }");
        gl.transformFeedbackVaryings(p, ["o"], gl.SEPARATE_ATTRIBS);
        gl.linkProgram(p);
        assert(gl.getProgramParameter(p, gl.LINK_STATUS), gl.getProgramInfoLog(p));
        gl.useProgram(p);
        gl.bindBuffer(gl.ARRAY_BUFFER, captured);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 0, 0);
        gl.enable(gl.RASTERIZER_DISCARD);
        gl.drawArrays(gl.POINTS, 0, 1);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "a draw reading the buffer feedback writes");
        var input = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, input);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([1, 2, 3, 4]), gl.STATIC_DRAW);
        gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 0, 0);
        gl.bindBufferBase(gl.TRANSFORM_FEEDBACK_BUFFER, 1, captured);
        gl.beginTransformFeedback(gl.POINTS);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "one buffer at two bindings");
        gl.bindBufferBase(gl.TRANSFORM_FEEDBACK_BUFFER, 1, null);
        gl.beginTransformFeedback(gl.POINTS);
        gl.useProgram(null);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "no program switch while capturing");
        assertEqual(gl.getParameter(gl.CURRENT_PROGRAM), p);
        gl.drawArrays(gl.POINTS, 0, 1);
        gl.endTransformFeedback();
        gl.disable(gl.RASTERIZER_DISCARD);
        assertEqual(gl.getError(), gl.NO_ERROR);
        var result = new Float32Array(4);
        gl.bindTransformFeedback(gl.TRANSFORM_FEEDBACK, null);
        gl.bindBuffer(gl.COPY_READ_BUFFER, captured);
        gl.getBufferSubData(gl.COPY_READ_BUFFER, 0, result);
        assertEqual(Array.prototype.join.call(result), "2,4,6,8");
        gl.bindTransformFeedback(gl.TRANSFORM_FEEDBACK, tf);
        gl.deleteTransformFeedback(tf);
        assertEqual(gl.getIndexedParameter(gl.TRANSFORM_FEEDBACK_BUFFER_BINDING, 0), null,
            "deleting the bound object binds the default one");
    )JS");
}

// Arguments WebGL 2's IDL does not let be null or of another kind throw; answers come in the
// types browsers give.
TEST_F(WebGL2Test, ArgumentsAndAnswersFollowTheIDL)
{
    // For each call, null and undefined both throw TypeError instead of setting a GL error, and an
    // ArrayBuffer is not an ArrayBufferView. getUniformIndices answers names as the uniform list
    // gives them: "list" and "list[0]" have one index, while "scalar[0]" and "list[1]" have none.
    // The anisotropy parameter is INVALID_ENUM until the extension is enabled; after that the
    // sampler keeps 2 and the texture still answers 1.
    checkScript(R"JS(
        function throwsTypeError(f, what) {
            try { f(); } catch (e) { assert(e instanceof TypeError, what + ": " + e); return; }
            assert(false, what + " should throw");
        }
        [null, undefined].forEach(function (none) {
            throwsTypeError(function () { gl.samplerParameteri(none, gl.TEXTURE_MAG_FILTER, gl.NEAREST); }, "samplerParameteri");
            throwsTypeError(function () { gl.getSamplerParameter(none, gl.TEXTURE_MAG_FILTER); }, "getSamplerParameter");
            throwsTypeError(function () { gl.clientWaitSync(none, 0, 0); }, "clientWaitSync");
            throwsTypeError(function () { gl.getQueryParameter(none, gl.QUERY_RESULT); }, "getQueryParameter");
            throwsTypeError(function () { gl.transformFeedbackVaryings(none, [], gl.SEPARATE_ATTRIBS); }, "transformFeedbackVaryings");
        });
        var b = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        gl.bufferData(gl.ARRAY_BUFFER, 4, gl.STATIC_DRAW);
        throwsTypeError(function () { gl.getBufferSubData(gl.ARRAY_BUFFER, 0, new ArrayBuffer(4)); }, "into an ArrayBuffer");
        assertEqual(gl.getError(), gl.NO_ERROR);

        var p = program("#version 300 es\nuniform float scalar; uniform vec4 list[2];"
            + " void main() { gl_Position = vec4(scalar) + list[0] + list[1]; }",
            "#version 300 es\nprecision mediump float; out vec4 c; void main() { c = vec4(1); }");
        var found = gl.getUniformIndices(p, ["scalar", "scalar[0]", "list", "list[0]", "list[1]"]);
        assert(found[0] !== gl.INVALID_INDEX && found[2] !== gl.INVALID_INDEX && found[3] === found[2],
            "names as the uniform list gives them: " + found);
        assertEqual(found[1], gl.INVALID_INDEX, "a subscript on a scalar");
        assertEqual(found[4], gl.INVALID_INDEX, "a later element");

        // EXT_texture_filter_anisotropic's parameter on samplers and textures once enabled.
        var sampler = gl.createSampler();
        var t = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, t);
        gl.samplerParameterf(sampler, 0x84FE, 2);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "anisotropy before the extension");
        var ext = gl.getExtension("EXT_texture_filter_anisotropic");
        assert(ext, "EXT_texture_filter_anisotropic offered");
        gl.samplerParameterf(sampler, ext.TEXTURE_MAX_ANISOTROPY_EXT, 2);
        assertEqual(gl.getSamplerParameter(sampler, ext.TEXTURE_MAX_ANISOTROPY_EXT), 2);
        assertEqual(gl.getTexParameter(gl.TEXTURE_2D, ext.TEXTURE_MAX_ANISOTROPY_EXT), 1);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
}

// The shading-language extensions: their directives, macros and built-ins compile only once
// the script enabled them, and OES_shader_multisample_interpolation's limits answer only then.
TEST_F(WebGL2Test, ShaderExtensionsCompileOnceEnabled)
{
    // For each extension, three sources are tried: one testing the directive's macro, one enabling
    // it with the built-ins, and one requiring it. All fail before getExtension and compile after.
    // The built-ins without a directive still fail afterwards. The multisample interpolation
    // limits must reach at least 4 offset bits and a range covering ±(0.5 - 1/16).
    checkScript(R"JS(
        function compiles(source) {
            var s = gl.createShader(gl.FRAGMENT_SHADER);
            gl.shaderSource(s, source);
            gl.compileShader(s);
            return gl.getShaderParameter(s, gl.COMPILE_STATUS);
        }
        var head = "#version 300 es\n";
        var cases = [
            { name: "NV_shader_noperspective_interpolation", directive: "GL_NV_shader_noperspective_interpolation",
              body: "precision highp float; noperspective in float v; out vec4 c; void main() { c = vec4(v); }" },
            { name: "OES_sample_variables", directive: "GL_OES_sample_variables",
              body: "precision highp float; out vec4 c; void main() { gl_SampleMask[0] = gl_SampleMaskIn[0] & 1;"
                  + " c = vec4(gl_SamplePosition, float(gl_SampleID), float(gl_NumSamples + gl_MaxSamples)); }" },
            { name: "OES_shader_multisample_interpolation", directive: "GL_OES_shader_multisample_interpolation",
              body: "precision highp float; sample in float v; out vec4 c;"
                  + " void main() { c = vec4(v); }" },
            { name: "WEBGL_clip_cull_distance", directive: "GL_ANGLE_clip_cull_distance",
              body: "precision highp float; out vec4 c;"
                  + " void main() { c = vec4(gl_ClipDistance[1] + float(gl_MaxClipDistances)); }" },
            { name: "WEBGL_blend_func_extended", directive: "GL_EXT_blend_func_extended",
              body: "precision highp float; layout(location = 0) out vec4 c;"
                  + " layout(location = 0, index = 1) out vec4 d; void main() { c = vec4(1.0); d = vec4(0.5); }" },
        ];
        var macro = function (c) {
            return head + "#ifndef " + c.directive + "\n#error none\n#endif\n"
                + "precision highp float; out vec4 c; void main() { c = vec4(1.0); }";
        };
        var enabled = function (c) { return head + "#extension " + c.directive + " : enable\n" + c.body; };
        var required = function (c) { return head + "#extension " + c.directive + " : require\n" + c.body; };
        gl.getParameter(0x8E5D);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "FRAGMENT_INTERPOLATION_OFFSET_BITS_OES before the extension");
        cases.forEach(function (c) {
            assert(!compiles(macro(c)), c.name + ": no macro before");
            assert(!compiles(enabled(c)), c.name + ": no built-ins before");
            assert(!compiles(required(c)), c.name + ": refused directive before");
            assert(gl.getExtension(c.name), c.name + " offered");
            assert(compiles(macro(c)), c.name + ": macro");
            assert(compiles(enabled(c)), c.name + ": enabled");
            assert(compiles(required(c)), c.name + ": required");
            assert(!compiles(head + c.body), c.name + ": built-ins need the directive");
        });
        var ext = gl.getExtension("OES_shader_multisample_interpolation");
        assert(gl.getParameter(ext.FRAGMENT_INTERPOLATION_OFFSET_BITS_OES) >= 4, "offset bits");
        assert(gl.getParameter(ext.MIN_FRAGMENT_INTERPOLATION_OFFSET_OES) <= -0.5 + 1 / 16, "min offset");
        assert(gl.getParameter(ext.MAX_FRAGMENT_INTERPOLATION_OFFSET_OES) >= 0.5 - 1 / 16, "max offset");
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
}

// A view with no pixels left past its offset (or none at all) holds too few for any upload:
// INVALID_OPERATION, never an upload of zeros as though no view were given.
TEST_F(WebGL2Test, UploadsFromAnEmptyViewOrPastItsEndAreRefused)
{
    // A 1x1 RGBA upload needs 4 bytes. From the 8-byte view, offset 4 leaves exactly 4. Offset 5
    // leaves 3, offset 8 leaves none, offset 9 is past the end, and an empty view has nothing.
    // Each of these must be INVALID_OPERATION in all five calls, including a texImage2D of an
    // empty subarray.
    checkScript(R"JS(
        var t2 = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, t2);
        var t3 = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_3D, t3);
        var view = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]);
        var uploads = {
            texImage2D: function (v, o) {
                gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, v, o); },
            texImage2DOfASubarray: function (v, o) {
                gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, v.subarray(o)); },
            texSubImage2D: function (v, o) {
                gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, v, o); },
            texImage3D: function (v, o) {
                gl.texImage3D(gl.TEXTURE_3D, 0, gl.RGBA, 1, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, v, o); },
            texSubImage3D: function (v, o) {
                gl.texSubImage3D(gl.TEXTURE_3D, 0, 0, 0, 0, 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, v, o); },
        };
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.texImage3D(gl.TEXTURE_3D, 0, gl.RGBA, 1, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        Object.keys(uploads).forEach(function (name) {
            [[view, 4, gl.NO_ERROR], [view, 5, gl.INVALID_OPERATION], [view, 8, gl.INVALID_OPERATION],
                [view, 9, gl.INVALID_OPERATION], [new Uint8Array(0), 0, gl.INVALID_OPERATION]].forEach(function (c) {
                uploads[name](c[0], c[1]);
                assertEqual(gl.getError(), c[2], name + " of " + c[0].length + " bytes from " + c[1]);
            });
        });
    )JS");
}

// Attachments answer WebGL 2's parameters on either framebuffer target and on the drawing
// buffer; float colour images need their extension, RGB16F never renders, and a blit may
// not read the image it writes nor span more than 32 bits.
TEST_F(WebGL2Test, FramebufferAttachmentsAnswerAndRefuseAsWebGL2Does)
{
    // The drawing buffer answers at BACK as FRAMEBUFFER_DEFAULT with 8 red bits, and
    // COLOR_ATTACHMENT0 is an invalid enum for it. A query at an empty depth point is
    // INVALID_OPERATION. Asking the depth-stencil point for a component type is refused because
    // depth and stencil differ. The blit from x = -2147483648 to 2147483647 spans 2^32 - 1, past
    // 32 bits. RGB16F never renders, neither as a texture attachment nor as renderbuffer storage.
    checkScript(R"JS(
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.BACK,
            gl.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), gl.FRAMEBUFFER_DEFAULT);
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.BACK,
            gl.FRAMEBUFFER_ATTACHMENT_RED_SIZE), 8);
        gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0,
            gl.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "COLOR_ATTACHMENT0 of the drawing buffer");

        function texture(format, size) {
            var t = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, t);
            gl.texStorage2D(gl.TEXTURE_2D, 1, format, size || 4, size || 4);
            return t;
        }
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.READ_FRAMEBUFFER, fb);
        var color = texture(gl.SRGB8_ALPHA8);
        gl.framebufferTexture2D(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, color, 0);
        assertEqual(gl.getFramebufferAttachmentParameter(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0,
            gl.FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING), gl.SRGB);
        assertEqual(gl.getFramebufferAttachmentParameter(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0,
            gl.FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE), gl.UNSIGNED_NORMALIZED);
        assertEqual(gl.getFramebufferAttachmentParameter(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0,
            gl.FRAMEBUFFER_ATTACHMENT_OBJECT_NAME), color);
        gl.getFramebufferAttachmentParameter(gl.READ_FRAMEBUFFER, gl.DEPTH_ATTACHMENT,
            gl.FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "nothing at the depth point");
        var depthStencil = texture(gl.DEPTH24_STENCIL8);
        gl.framebufferTexture2D(gl.READ_FRAMEBUFFER, gl.DEPTH_STENCIL_ATTACHMENT, gl.TEXTURE_2D, depthStencil, 0);
        assertEqual(gl.getFramebufferAttachmentParameter(gl.READ_FRAMEBUFFER, gl.STENCIL_ATTACHMENT,
            gl.FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE), 8);
        gl.getFramebufferAttachmentParameter(gl.READ_FRAMEBUFFER, gl.DEPTH_STENCIL_ATTACHMENT,
            gl.FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "depth and stencil differ in type");

        // A blit from the read framebuffer into a draw framebuffer that holds the same image.
        var draw = gl.createFramebuffer();
        gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, draw);
        gl.framebufferTexture2D(gl.DRAW_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, color, 0);
        gl.blitFramebuffer(0, 0, 4, 4, 0, 0, 4, 4, gl.COLOR_BUFFER_BIT, gl.NEAREST);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "a blit onto its own image");
        gl.framebufferTexture2D(gl.DRAW_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture(gl.SRGB8_ALPHA8), 0);
        gl.blitFramebuffer(0, 0, 4, 4, 0, 0, 4, 4, gl.COLOR_BUFFER_BIT, gl.NEAREST);
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.blitFramebuffer(-2147483648, 0, 2147483647, 4, 0, 0, 4, 4, gl.COLOR_BUFFER_BIT, gl.NEAREST);
        assertEqual(gl.getError(), gl.INVALID_VALUE, "a width past 32 bits");

        gl.framebufferTexture2D(gl.DRAW_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture(gl.RGBA16F), 0);
        assertEqual(gl.checkFramebufferStatus(gl.DRAW_FRAMEBUFFER), gl.FRAMEBUFFER_INCOMPLETE_ATTACHMENT,
            "RGBA16F without EXT_color_buffer_float");
        assert(gl.getExtension("EXT_color_buffer_float"), "EXT_color_buffer_float offered");
        gl.framebufferTexture2D(gl.DRAW_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture(gl.RGBA16F), 0);
        assertEqual(gl.checkFramebufferStatus(gl.DRAW_FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE);
        gl.framebufferTexture2D(gl.DRAW_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture(gl.RGB16F), 0);
        assertEqual(gl.checkFramebufferStatus(gl.DRAW_FRAMEBUFFER), gl.FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "RGB16F");
        var rb = gl.createRenderbuffer();
        gl.bindRenderbuffer(gl.RENDERBUFFER, rb);
        gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGB16F, 4, 4);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "RGB16F renderbuffer");
        gl.renderbufferStorageMultisample(gl.RENDERBUFFER, 2, gl.DEPTH_STENCIL, 4, 4);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "multisampled DEPTH_STENCIL");
        gl.renderbufferStorageMultisample(gl.RENDERBUFFER, 4, gl.RGBA4, 2, 2);
        assertEqual(gl.getRenderbufferParameter(gl.RENDERBUFFER, gl.RENDERBUFFER_SAMPLES), 4, "samples");
        gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGBA4, 2, 2);
        assertEqual(gl.getRenderbufferParameter(gl.RENDERBUFFER, gl.RENDERBUFFER_SAMPLES), 0, "single sample");
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    )JS");
    // The attachment queries and renderbuffer changes must leave the context's record matching GL.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// A canvas resized while the script keeps a pixel unpack buffer bound gets its new drawing
// buffer all the same: the buffer stays bound and no error reaches the script.
TEST_F(WebGL2Test, ResizeKeepsThePixelUnpackBuffer)
{
    // Unlike the script tests, this one builds a context on its own 16x16 canvas with the default
    // attributes and makes it current before calling it.
    auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement);
    canvas->setWidth(16);
    canvas->setHeight(16);
    auto gl = ObjectRef<WebGL2RenderingContext>::adopt(
        new WebGL2RenderingContext(canvas.get(), WebGLRenderingContext::kDefaultAttributes));
    gl->makeCurrent();
    ObjectRef<WebGLBuffer> unpack = gl->createBuffer();
    gl->bindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack.get());
    // Shrinks the drawing buffer to 16x4 while the script's PIXEL_UNPACK_BUFFER is still bound.
    gl->resize(16, 4);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // Read from GL, not from the context, so the check sees the real binding after the resize.
    GLint bound = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), unpack->name());
}

// The clear that starts a presented canvas's next frame clears whatever the script left
// enabled, RASTERIZER_DISCARD too, and leaves it enabled.
TEST_F(WebGL2Test, TheNextFramesClearIgnoresRasterizerDiscard)
{
    // The canvas is cleared red, and then RASTERIZER_DISCARD is left on. afterPresent is followed
    // by makeCurrent, as between frames.
    auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement);
    canvas->setWidth(8);
    canvas->setHeight(8);
    auto gl = ObjectRef<WebGL2RenderingContext>::adopt(
        new WebGL2RenderingContext(canvas.get(), WebGLRenderingContext::kDefaultAttributes));
    gl->makeCurrent();
    gl->clearColor(1, 0, 0, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);
    gl->enable(GL_RASTERIZER_DISCARD);
    gl->afterPresent();
    gl->makeCurrent();
    // The script's setting survives the next frame's clear.
    EXPECT_TRUE(gl->isEnabled(GL_RASTERIZER_DISCARD));
    // Starts at 9 in every channel so that a read that wrote nothing cannot sum to 0. A sum of 0
    // means all four channels were cleared, red included.
    uint8_t pixel[4] = { 9, 9, 9, 9 };
    gl->readPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel, sizeof pixel, ElementType::Uint8);
    EXPECT_EQ(pixel[0] + pixel[1] + pixel[2] + pixel[3], 0);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The runtime's own reads (toDataURL, snapshots) go to memory whatever PIXEL_PACK_BUFFER the
// script left bound, which stays bound and untouched.
TEST_F(WebGL2Test, OwnReadsIgnoreTheScriptsPixelPackBuffer)
{
    // The canvas is cleared green, and a 64-byte PIXEL_PACK_BUFFER of zeros is left bound.
    auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement);
    canvas->setWidth(4);
    canvas->setHeight(4);
    auto gl = ObjectRef<WebGL2RenderingContext>::adopt(
        new WebGL2RenderingContext(canvas.get(), WebGLRenderingContext::kDefaultAttributes));
    gl->makeCurrent();
    gl->clearColor(0, 1, 0, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);
    ObjectRef<WebGLBuffer> pack = gl->createBuffer();
    gl->bindBuffer(GL_PIXEL_PACK_BUFFER, pack.get());
    const uint8_t zeros[64] = {};
    gl->bufferDataBytes(GL_PIXEL_PACK_BUFFER, zeros, sizeof zeros, GL_STATIC_READ);
    // rfind with a start position of 0 only matches at the start, so this checks the prefix.
    // Requiring more than 40 characters means some encoded image follows it.
    const std::string before = gl->toDataURL();
    EXPECT_EQ(before.rfind("data:image/png;base64,", 0), 0u);
    EXPECT_GT(before.size(), 40u);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint bound = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), pack->name());
    // Starts with a non-zero byte so that the memcmp against zeros also catches a getBufferSubData
    // that wrote nothing. Equal bytes mean the runtime's read did not land in the script's buffer.
    uint8_t stored[64] = { 1 };
    gl->getBufferSubData(GL_PIXEL_PACK_BUFFER, 0, stored, sizeof stored);
    EXPECT_EQ(std::memcmp(stored, zeros, sizeof zeros), 0);
}

// The next frame starts cleared with the drawing buffer's draw buffer left at NONE too, and
// stays drawn to nowhere.
TEST_F(WebGL2Test, TheNextFramesClearIgnoresANoneDrawBuffer)
{
    // Draw buffer 0 of the drawing buffer is set to NONE after a red clear. The next frame's clear
    // must still wipe the red, and the script's own clear afterwards must write nothing while
    // DRAW_BUFFER0 stays NONE.
    auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement);
    canvas->setWidth(8);
    canvas->setHeight(8);
    auto gl = ObjectRef<WebGL2RenderingContext>::adopt(
        new WebGL2RenderingContext(canvas.get(), WebGLRenderingContext::kDefaultAttributes));
    gl->makeCurrent();
    gl->clearColor(1, 0, 0, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);
    gl->drawBuffers({ GL_NONE });
    gl->afterPresent();
    gl->makeCurrent();
    // Sums one pixel, starting from 9s in each channel, so 0 means the read ran and found every
    // channel cleared.
    auto pixelSum = [&] {
        uint8_t pixel[4] = { 9, 9, 9, 9 };
        gl->readPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel, sizeof pixel, ElementType::Uint8);
        return pixel[0] + pixel[1] + pixel[2] + pixel[3];
    };
    EXPECT_EQ(pixelSum(), 0);
    gl->clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(pixelSum(), 0);
    EXPECT_EQ(gl->getParameter(GL_DRAW_BUFFER0).toNumber(), GL_NONE);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// readPixels takes OpenGL ES 3.0's formats and types (names outside them are INVALID_ENUM, into
// memory and into a pixel pack buffer alike), refuses a null view and pack skips that push a row
// past the row length, and reads back the pair the context names as its own for each colour
// image.
TEST_F(WebGL2Test, ReadPixelsTakesWebGL2sFormatsAndPackParameters)
{
    // LUMINANCE, R8 and RGBA4 are not readPixels formats, and the 24_8 types are not read types,
    // into a buffer as into memory. A null view is INVALID_VALUE. In the pack table, a width of 3
    // needs a row length of at least skip pixels + 3: 2 is too short, skip 1 with the default
    // length of 3 makes 4, length 4 with skip 1 fits, and width 0 reads nothing. For each colour
    // format, reading with IMPLEMENTATION_COLOR_READ_FORMAT and _TYPE into the matching typed
    // array must pass.
    checkScript(R"JS(
        var out = new Uint8Array(256);
        var pbo = gl.createBuffer();
        gl.bindBuffer(gl.PIXEL_PACK_BUFFER, pbo);
        gl.bufferData(gl.PIXEL_PACK_BUFFER, 256, gl.STREAM_READ);
        [[gl.LUMINANCE, gl.UNSIGNED_BYTE], [gl.R8, gl.UNSIGNED_BYTE], [gl.RGBA4, gl.UNSIGNED_BYTE],
         [gl.RGBA, gl.UNSIGNED_INT_24_8], [gl.RGBA, gl.FLOAT_32_UNSIGNED_INT_24_8_REV]].forEach(function (c) {
            gl.readPixels(0, 0, 1, 1, c[0], c[1], 0);
            assertEqual(gl.getError(), gl.INVALID_ENUM, "into a buffer: " + c);
        });
        gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
        gl.readPixels(0, 0, 1, 1, gl.LUMINANCE_ALPHA, gl.UNSIGNED_BYTE, out);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "LUMINANCE_ALPHA");
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, null);
        assertEqual(gl.getError(), gl.INVALID_VALUE, "no view");

        // [row length, skip pixels, width, valid]
        [[0, 0, 3, true], [2, 0, 3, false], [0, 1, 3, false], [4, 1, 3, true], [3, 1, 3, false],
         [0, 0, 0, true]].forEach(function (c) {
            gl.pixelStorei(gl.PACK_ROW_LENGTH, c[0]);
            gl.pixelStorei(gl.PACK_SKIP_PIXELS, c[1]);
            gl.readPixels(0, 0, c[2], 2, gl.RGBA, gl.UNSIGNED_BYTE, out);
            assertEqual(gl.getError(), c[3] ? gl.NO_ERROR : gl.INVALID_OPERATION, "pack " + c);
            gl.bindBuffer(gl.PIXEL_PACK_BUFFER, pbo);
            gl.readPixels(0, 0, c[2], 2, gl.RGBA, gl.UNSIGNED_BYTE, 0);
            assertEqual(gl.getError(), c[3] ? gl.NO_ERROR : gl.INVALID_OPERATION, "pack into a buffer " + c);
            gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
        });
        gl.pixelStorei(gl.PACK_ROW_LENGTH, 0);
        gl.pixelStorei(gl.PACK_SKIP_PIXELS, 0);

        var readable = [gl.UNSIGNED_BYTE, gl.BYTE, gl.UNSIGNED_SHORT, gl.SHORT, gl.UNSIGNED_INT, gl.INT,
            gl.HALF_FLOAT, gl.FLOAT, gl.UNSIGNED_SHORT_5_6_5, gl.UNSIGNED_SHORT_4_4_4_4,
            gl.UNSIGNED_SHORT_5_5_5_1, gl.UNSIGNED_INT_2_10_10_10_REV];
        var arrays = {};
        arrays[gl.BYTE] = Int8Array; arrays[gl.SHORT] = Int16Array; arrays[gl.UNSIGNED_SHORT] = Uint16Array;
        arrays[gl.UNSIGNED_INT] = Uint32Array; arrays[gl.INT] = Int32Array; arrays[gl.HALF_FLOAT] = Uint16Array;
        arrays[gl.FLOAT] = Float32Array; arrays[gl.UNSIGNED_SHORT_5_6_5] = Uint16Array;
        arrays[gl.UNSIGNED_SHORT_4_4_4_4] = Uint16Array; arrays[gl.UNSIGNED_SHORT_5_5_5_1] = Uint16Array;
        arrays[gl.UNSIGNED_INT_2_10_10_10_REV] = Uint32Array; arrays[gl.UNSIGNED_BYTE] = Uint8Array;
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        [gl.RGB5_A1, gl.RGBA4, gl.RGB565, gl.RGB10_A2, gl.R8, gl.RG8, gl.RGBA8, gl.R8I, gl.RGBA32UI]
            .forEach(function (format) {
            var rb = gl.createRenderbuffer();
            gl.bindRenderbuffer(gl.RENDERBUFFER, rb);
            gl.renderbufferStorage(gl.RENDERBUFFER, format, 2, 2);
            gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, rb);
            assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE, "" + format);
            var readFormat = gl.getParameter(gl.IMPLEMENTATION_COLOR_READ_FORMAT);
            var readType = gl.getParameter(gl.IMPLEMENTATION_COLOR_READ_TYPE);
            assert(readable.indexOf(readType) >= 0, format + " reads as type " + readType);
            gl.readPixels(0, 0, 2, 2, readFormat, readType, new arrays[readType](64));
            assertEqual(gl.getError(), gl.NO_ERROR, format + " read as " + readFormat + "/" + readType);
            gl.deleteRenderbuffer(rb);
        });
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    )JS");
    // The pack state restored to 0 and the framebuffers unbound must leave the context's record
    // matching GL.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// uniform*uiv take a plain list as well as a typed array with srcOffset and srcLength, values
// past 2^31 kept.
TEST_F(WebGL2Test, UnsignedUniformListsTakeASubRange)
{
    // In each case u[1] ends up (3, 4294967295). The list from offset 2 with no length is [1, 2,
    // 3, 4294967295]. The typed array from element 1 with length 4 gives the same four values. A
    // length of 0 from offset 0 takes the whole list. Zeroing u first means a call that set
    // nothing would be caught. An offset of 3 into a 2-element list is past its end.
    checkScript(R"JS(
        var p = program("#version 300 es\nvoid main() { gl_Position = vec4(0.0); }",
            "#version 300 es\nprecision mediump float; uniform uvec2 u[2]; out vec4 o;"
            + " void main() { o = vec4(u[0].x + u[1].y); }");
        gl.useProgram(p);
        var loc = gl.getUniformLocation(p, "u");
        [[[9, 9, 1, 2, 3, 4294967295], 2, undefined], [new Uint32Array([9, 1, 2, 3, 4294967295, 9]), 1, 4],
         [[1, 2, 3, 4294967295], 0, 0]].forEach(function (c) {
            gl.uniform2uiv(loc, [0, 0, 0, 0]);
            gl.uniform2uiv(loc, c[0], c[1], c[2]);
            assertEqual(gl.getError(), gl.NO_ERROR, "" + c);
            assertEqual(Array.prototype.join.call(gl.getUniform(p, gl.getUniformLocation(p, "u[1]"))),
                "3,4294967295", "" + c);
        });
        gl.uniform2uiv(loc, [1, 2], 3);
        assertEqual(gl.getError(), gl.INVALID_VALUE, "offset past the end");
    )JS");
}

// A blit is refused where the destination has an image for a buffer the source has none for,
// and leaves that buffer alone when neither side has one.
TEST_F(WebGL2Test, BlitsNeedASourceImageWhereTheDestinationHasOne)
{
    // Neither framebuffer has depth or stencil, so a blit with all three bits passes. A read
    // buffer pointing at empty COLOR_ATTACHMENT1 fails while the draw side has a colour image.
    // With draw buffers of NONE, nothing is written, so the blit passes. Depth on the draw side
    // without depth to read fails for the depth bit but not for colour alone, and the same holds
    // for stencil.
    checkScript(R"JS(
        function texture(internalFormat, format, type) {
            var t = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, t);
            gl.texImage2D(gl.TEXTURE_2D, 0, internalFormat, 4, 4, 0, format, type, null);
            return t;
        }
        var read = gl.createFramebuffer();
        gl.bindFramebuffer(gl.READ_FRAMEBUFFER, read);
        gl.framebufferTexture2D(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D,
            texture(gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE), 0);
        var draw = gl.createFramebuffer();
        gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, draw);
        gl.framebufferTexture2D(gl.DRAW_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D,
            texture(gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE), 0);
        var depth = texture(gl.DEPTH_COMPONENT16, gl.DEPTH_COMPONENT, gl.UNSIGNED_SHORT);
        var stencil = texture(gl.DEPTH24_STENCIL8, gl.DEPTH_STENCIL, gl.UNSIGNED_INT_24_8);
        function blit(mask) {
            gl.blitFramebuffer(0, 0, 4, 4, 0, 0, 4, 4, mask, gl.NEAREST);
            return gl.getError();
        }
        assertEqual(blit(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT | gl.STENCIL_BUFFER_BIT), gl.NO_ERROR,
            "no depth or stencil on either side");
        gl.readBuffer(gl.COLOR_ATTACHMENT1);
        assertEqual(blit(gl.COLOR_BUFFER_BIT), gl.INVALID_OPERATION, "the read buffer has no image");
        gl.drawBuffers([gl.NONE]);
        assertEqual(blit(gl.COLOR_BUFFER_BIT), gl.NO_ERROR, "no image on either side");
        gl.readBuffer(gl.COLOR_ATTACHMENT0);
        gl.drawBuffers([gl.COLOR_ATTACHMENT0]);
        gl.framebufferTexture2D(gl.DRAW_FRAMEBUFFER, gl.DEPTH_ATTACHMENT, gl.TEXTURE_2D, depth, 0);
        assertEqual(blit(gl.DEPTH_BUFFER_BIT), gl.INVALID_OPERATION, "no depth image to read");
        assertEqual(blit(gl.COLOR_BUFFER_BIT), gl.NO_ERROR, "depth not blitted");
        gl.framebufferTexture2D(gl.DRAW_FRAMEBUFFER, gl.DEPTH_ATTACHMENT, gl.TEXTURE_2D, null, 0);
        gl.framebufferTexture2D(gl.DRAW_FRAMEBUFFER, gl.DEPTH_STENCIL_ATTACHMENT, gl.TEXTURE_2D, stencil, 0);
        assertEqual(blit(gl.STENCIL_BUFFER_BIT), gl.INVALID_OPERATION, "no stencil image to read");
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    )JS");
}

// The program in use that the script deletes stays a GL program until the script uses another:
// the runtime's own drawing between frames changes GL's program and puts the script's back, so
// GL must not have deleted it then.
TEST_F(WebGL2Test, DeletedProgramInUseLastsUntilAnotherIsUsed)
{
    // The program is deleted while in use. It reports DELETE_STATUS true and stays
    // CURRENT_PROGRAM. p is a global for the third script.
    checkScript(R"JS(
        var p = program("#version 300 es\nvoid main() { gl_Position = vec4(0.0); }",
            "#version 300 es\nprecision mediump float; out vec4 o; void main() { o = vec4(1.0); }");
        gl.useProgram(p);
        gl.deleteProgram(p);
        assertEqual(gl.getProgramParameter(p, gl.DELETE_STATUS), true);
        assertEqual(gl.getParameter(gl.CURRENT_PROGRAM), p);
    )JS");
    // Reads GL's current program name directly, because the script only holds its wrapper.
    GLint name = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &name);
    ASSERT_GT(name, 0);
    // What a frame's presentation does to GL's program before the script's next call: another
    // program, then the script's again.
    glGetError();
    // Switching GL away from the program, as a present would, must not delete it, because the
    // script has not used another.
    glUseProgram(0);
    EXPECT_TRUE(glIsProgram(static_cast<GLuint>(name)));
    glUseProgram(static_cast<GLuint>(name));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The script draws with the deleted program, and only its own useProgram(null) lets it go. The
    // wrapper then answers isProgram false, and GL no longer has the name.
    checkScript(R"JS(
        gl.drawArrays(gl.POINTS, 0, 1);
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.useProgram(null);
        assertEqual(gl.isProgram(p), false);
    )JS");
    EXPECT_FALSE(glIsProgram(static_cast<GLuint>(name)));
}

// Compressed 2D array textures: the formats of enabled extensions only (ETC2 and EAC are
// OpenGL ES 3.0's own), exactly the bytes of every layer, from a view's sub-range or from the
// pixel unpack buffer at an offset.
TEST_F(WebGL2Test, CompressedArrayTexturesTakeTheirLayers)
{
    // An RGBA8 ETC2 EAC layer of 4x4 is one 16-byte block, so `two` holds 32 bytes. Three layers
    // need 48, so INVALID_VALUE. The sub-range (16, 16) of a 48-byte view gives one layer. With
    // the 40-byte unpack buffer, 32 bytes at offset 8 end at 40 and fit; at offset 12 they end at
    // 44. In 2D, 16 bytes at offset 24 end at 40 and at offset 25 end at 41. A view while a buffer
    // is bound, or an offset with none bound, is INVALID_OPERATION.
    checkScript(R"JS(
        var tex = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D_ARRAY, tex);
        var RGBA8_ETC2_EAC = 0x9278;
        var two = new Uint8Array(2 * 16);
        gl.compressedTexImage3D(gl.TEXTURE_2D_ARRAY, 0, RGBA8_ETC2_EAC, 4, 4, 2, 0, two);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "extension not enabled");
        var etc = gl.getExtension("WEBGL_compressed_texture_etc");
        assert(etc, "WEBGL_compressed_texture_etc");
        assertEqual(etc.COMPRESSED_RGBA8_ETC2_EAC, RGBA8_ETC2_EAC);
        assert(gl.getParameter(gl.COMPRESSED_TEXTURE_FORMATS).indexOf(RGBA8_ETC2_EAC) >= 0);
        gl.compressedTexImage3D(gl.TEXTURE_2D_ARRAY, 0, RGBA8_ETC2_EAC, 4, 4, 2, 0, two);
        assertEqual(gl.getError(), gl.NO_ERROR, "two layers");
        gl.compressedTexImage3D(gl.TEXTURE_2D_ARRAY, 0, RGBA8_ETC2_EAC, 4, 4, 3, 0, two);
        assertEqual(gl.getError(), gl.INVALID_VALUE, "three layers from two layers' bytes");
        gl.compressedTexImage3D(gl.TEXTURE_2D, 0, RGBA8_ETC2_EAC, 4, 4, 1, 0, two.subarray(16));
        assertEqual(gl.getError(), gl.INVALID_ENUM, "a 2D target");
        gl.compressedTexSubImage3D(gl.TEXTURE_2D_ARRAY, 0, 0, 0, 1, 4, 4, 1, RGBA8_ETC2_EAC,
            new Uint8Array(48), 16, 16);
        assertEqual(gl.getError(), gl.NO_ERROR, "a sub-range of a view");
        var threw = false;
        try { gl.compressedTexImage3D(gl.TEXTURE_2D_ARRAY, 0, RGBA8_ETC2_EAC, 4, 4, 2, 0, null); }
        catch (e) { threw = e instanceof TypeError; }
        assert(threw, "null data throws");

        var pbo = gl.createBuffer();
        gl.bindBuffer(gl.PIXEL_UNPACK_BUFFER, pbo);
        gl.bufferData(gl.PIXEL_UNPACK_BUFFER, 40, gl.STATIC_DRAW);
        gl.compressedTexImage3D(gl.TEXTURE_2D_ARRAY, 0, RGBA8_ETC2_EAC, 4, 4, 2, 0, 32, 8);
        assertEqual(gl.getError(), gl.NO_ERROR, "from the buffer");
        gl.compressedTexImage3D(gl.TEXTURE_2D_ARRAY, 0, RGBA8_ETC2_EAC, 4, 4, 2, 0, 32, 12);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "past the buffer's end");
        gl.compressedTexImage3D(gl.TEXTURE_2D_ARRAY, 0, RGBA8_ETC2_EAC, 4, 4, 2, 0, two);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "a view while a buffer is bound");
        gl.bindBuffer(gl.PIXEL_UNPACK_BUFFER, null);
        gl.compressedTexSubImage3D(gl.TEXTURE_2D_ARRAY, 0, 0, 0, 0, 4, 4, 1, RGBA8_ETC2_EAC, 16, 0);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "an offset without a buffer");

        // 2D textures take the same forms.
        var flat = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, flat);
        gl.compressedTexImage2D(gl.TEXTURE_2D, 0, RGBA8_ETC2_EAC, 4, 4, 0, two, 16);
        assertEqual(gl.getError(), gl.NO_ERROR, "2D from a view's sub-range");
        gl.bindBuffer(gl.PIXEL_UNPACK_BUFFER, pbo);
        gl.compressedTexImage2D(gl.TEXTURE_2D, 0, RGBA8_ETC2_EAC, 4, 4, 0, 16, 24);
        assertEqual(gl.getError(), gl.NO_ERROR, "2D from the buffer");
        gl.compressedTexSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 4, 4, RGBA8_ETC2_EAC, 16, 25);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "2D past the buffer's end");
        gl.compressedTexSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 4, 4, RGBA8_ETC2_EAC, two.subarray(16));
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "2D from a view while a buffer is bound");
        gl.bindBuffer(gl.PIXEL_UNPACK_BUFFER, null);
    )JS");
}

// WebGL 2's calls name themselves and their interface in the TypeErrors of their arguments, as
// browsers' messages do, and its vertex arrays name WebGL 2's class as text.
TEST_F(WebGL2Test, MessagesAndClassNamesAreWebGL2s)
{
    // Each TypeError message names the call, the WebGL2RenderingContext interface, the argument's
    // position and the expected type. A vertex array turns into text under its WebGL class name.
    checkScript(R"JS(
        function message(f) {
            try { f(); } catch (e) { return e instanceof TypeError ? e.message : "not a TypeError: " + e; }
            return "no exception";
        }
        [[function () { gl.samplerParameteri(null, gl.TEXTURE_MAG_FILTER, gl.NEAREST); },
          "Failed to execute 'samplerParameteri' on 'WebGL2RenderingContext': parameter 1 is not of type 'WebGLSampler'."],
         [function () { gl.getBufferSubData(gl.ARRAY_BUFFER, 0, null); },
          "Failed to execute 'getBufferSubData' on 'WebGL2RenderingContext': parameter 3 is not of type 'ArrayBufferView'."],
         [function () { gl.clientWaitSync(undefined, 0, 0); },
          "Failed to execute 'clientWaitSync' on 'WebGL2RenderingContext': parameter 1 is not of type 'WebGLSync'."]
        ].forEach(function (c) { assertEqual(message(c[0]), c[1]); });
        assertEqual(String(gl.createVertexArray()), "[object WebGLVertexArrayObject]");
    )JS");
}

} // namespace
} // namespace vesko

namespace vesko {
namespace {

// Per-draw-buffer blending and masks: each attachment blends and masks by its own state, the
// calls without an index set every draw buffer's, getIndexedParameter answers each, and a
// shader may leave out a draw buffer that is masked whole.
TEST_F(WebGL2Test, DrawBuffersBlendAndMaskEachByTheirOwnState)
{
    // The table covers the extension's argument checks: a capability other than BLEND, an index
    // equal to MAX_DRAW_BUFFERS, a negative index, ONE as an equation, and constant colour with
    // constant alpha. The last row shows that the highest valid index, max - 1, passes. Both
    // attachments are cleared to (0, 0, 255, 255). Draw buffer 0 blends ONE, ONE, adding for
    // colour and reverse-subtracting for alpha; draw buffer 1 does not blend and masks green.
    // Blend is enabled for all and then disabled for 1, yet isEnabled reports buffer 0's state.
    checkScript(R"JS(
        gl.getIndexedParameter(gl.BLEND_SRC_RGB, 0);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "no indexed blend state before the extension");
        var ext = gl.getExtension("OES_draw_buffers_indexed");
        assert(ext, "OES_draw_buffers_indexed offered");
        var max = gl.getParameter(gl.MAX_DRAW_BUFFERS);
        [["enableiOES", [gl.DEPTH_TEST, 0], gl.INVALID_ENUM],
         ["enableiOES", [gl.BLEND, max], gl.INVALID_VALUE],
         ["disableiOES", [gl.BLEND, -1], gl.INVALID_VALUE],
         ["blendEquationiOES", [max, gl.FUNC_ADD], gl.INVALID_VALUE],
         ["blendEquationiOES", [0, gl.ONE], gl.INVALID_ENUM],
         ["blendFunciOES", [0, gl.CONSTANT_COLOR, gl.CONSTANT_ALPHA], gl.INVALID_OPERATION],
         ["blendFuncSeparateiOES", [max, gl.ONE, gl.ONE, gl.ONE, gl.ONE], gl.INVALID_VALUE],
         ["colorMaskiOES", [max, true, true, true, true], gl.INVALID_VALUE],
         ["colorMaskiOES", [max - 1, true, true, true, true], gl.NO_ERROR],
        ].forEach(function (c) {
            ext[c[0]].apply(ext, c[1]);
            assertEqual(gl.getError(), c[2], c[0] + "(" + c[1] + ")");
        });
        gl.getIndexedParameter(gl.BLEND_SRC_RGB, max);
        assertEqual(gl.getError(), gl.INVALID_VALUE, "index past MAX_DRAW_BUFFERS");

        var p = program("#version 300 es\nin vec2 position;"
            + " void main() { gl_Position = vec4(position, 0.0, 1.0); }",
            "#version 300 es\nprecision mediump float; layout(location = 0) out vec4 a;"
            + " layout(location = 1) out vec4 b; void main() { a = vec4(1, 0, 0, 0.5); b = vec4(1, 0, 0, 0.5); }");
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        for (var i = 0; i < 3; ++i) {
            var t = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, t);
            gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, 4, 4);
            gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0 + i, gl.TEXTURE_2D, t, 0);
        }
        gl.drawBuffers([gl.COLOR_ATTACHMENT0, gl.COLOR_ATTACHMENT1]);
        var b = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.viewport(0, 0, 4, 4);
        gl.useProgram(p);
        function read(i) {
            gl.readBuffer(gl.COLOR_ATTACHMENT0 + i);
            return pixel(1, 1);
        }

        gl.clearColor(0, 0, 1, 1);
        gl.enable(gl.BLEND);
        ext.disableiOES(gl.BLEND, 1);
        assert(gl.isEnabled(gl.BLEND), "isEnabled answers draw buffer 0's");
        ext.blendFunciOES(0, gl.ONE, gl.ONE);
        ext.blendEquationSeparateiOES(0, gl.FUNC_ADD, gl.FUNC_REVERSE_SUBTRACT);
        ext.colorMaskiOES(1, true, false, true, true);
        gl.clear(gl.COLOR_BUFFER_BIT);
    )JS");
    // A present between frames sets and puts back the GL context's state through GL's calls
    // without an index.
    {
        // The scope works on the screen context's state, through which `gl` draws. It is closed at
        // once, as a present between frames would set and then put back blend and mask through the
        // calls without an index. The next script checks that each draw buffer's own state came
        // back.
        PresentStateScope present(m_screen->state());
        present.keepBlend();
    }
    // Source (1, 0, 0, 0.5). Buffer 0: the colour is 1 * src + 1 * dst = (1, 0, 1), and alpha is
    // dst - src = 1 - 0.5, half of 255, which rounds to 127 or 128, hence assertNear. Buffer 1
    // takes the source unblended, with green kept from the destination's 0. The indexed queries
    // answer each buffer's own state, and the plain queries answer buffer 0's. The calls without
    // an index then set every buffer's state. Buffer 1 with no shader output passes only once it
    // is masked whole.
    checkScript(R"JS(
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertNear(read(0), "255,0,255,128", "blended: colour added, alpha subtracted from the destination");
        assertNear(read(1), "255,0,0,128", "not blended, green masked");
        assertEqual(gl.getIndexedParameter(gl.BLEND_SRC_RGB, 0), gl.ONE);
        assertEqual(gl.getIndexedParameter(gl.BLEND_EQUATION_ALPHA, 0), gl.FUNC_REVERSE_SUBTRACT);
        assertEqual(gl.getIndexedParameter(gl.BLEND_SRC_RGB, 1), gl.ONE);
        assertEqual(gl.getIndexedParameter(gl.BLEND_DST_RGB, 1), gl.ZERO);
        assertEqual(String(gl.getIndexedParameter(gl.COLOR_WRITEMASK, 1)), "true,false,true,true");
        assertEqual(gl.getParameter(gl.BLEND_EQUATION_ALPHA), gl.FUNC_REVERSE_SUBTRACT, "the plain query answers buffer 0's");
        assertEqual(String(gl.getParameter(gl.COLOR_WRITEMASK)), "true,true,true,true");

        // The calls without an index set every draw buffer's state.
        gl.blendFunc(gl.ZERO, gl.SRC_COLOR);
        gl.colorMask(false, true, true, true);
        assertEqual(gl.getIndexedParameter(gl.BLEND_DST_RGB, 1), gl.SRC_COLOR);
        assertEqual(String(gl.getIndexedParameter(gl.COLOR_WRITEMASK, 0)), "false,true,true,true");

        // A draw buffer masked whole needs no output of the shader.
        gl.colorMask(true, true, true, true);
        var q = program("#version 300 es\nin vec2 position;"
            + " void main() { gl_Position = vec4(position, 0.0, 1.0); }",
            "#version 300 es\nprecision mediump float; layout(location = 0) out vec4 a;"
            + " void main() { a = vec4(1.0); }");
        gl.useProgram(q);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "draw buffer 1 gets no output");
        ext.colorMaskiOES(1, false, false, false, false);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR, "draw buffer 1 masked whole");
    )JS");
}

// WEBGL_clip_cull_distance: its capabilities only once enabled, and the shader's distances
// clip what is drawn. (GL's software rasteriser clips by every distance the shader writes,
// enabled or not: a disabled distance is not checked here.)
TEST_F(WebGL2Test, ClipDistancesClipOnceEnabled)
{
    // The enables and the limit are INVALID_ENUM until the extension is on; after that,
    // CLIP_DISTANCE0 + 7 can be enabled, queried and disabled. gl_ClipDistance[0] is the vertex's
    // x, so everything left of x = 0 is clipped. Pixel 4's centre at 4.5 maps to NDC 4.5 / 16 - 1
    // = -0.72, which is clipped to the blue clear. Pixel 28 maps to 0.78 and is drawn red.
    checkScript(R"JS(
        gl.enable(0x3000);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "CLIP_DISTANCE0 before the extension");
        gl.getParameter(0x0D32);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "MAX_CLIP_DISTANCES before the extension");
        var ext = gl.getExtension("WEBGL_clip_cull_distance");
        assert(ext, "WEBGL_clip_cull_distance offered");
        assert(gl.getParameter(ext.MAX_CLIP_DISTANCES_WEBGL) >= 8);
        gl.enable(ext.CLIP_DISTANCE0_WEBGL + 7);
        assert(gl.isEnabled(ext.CLIP_DISTANCE0_WEBGL + 7));
        assertEqual(gl.getParameter(ext.CLIP_DISTANCE0_WEBGL + 7), true);
        gl.disable(ext.CLIP_DISTANCE0_WEBGL + 7);
        assertEqual(gl.getParameter(ext.CLIP_DISTANCE0_WEBGL + 7), false);

        var p = program("#version 300 es\n#extension GL_ANGLE_clip_cull_distance : require\nin vec2 position;"
            + " void main() { gl_Position = vec4(position, 0.0, 1.0); gl_ClipDistance[0] = position.x; }",
            "#version 300 es\nprecision mediump float; out vec4 c; void main() { c = vec4(1, 0, 0, 1); }");
        var b = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.useProgram(p);
        gl.clearColor(0, 0, 1, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.enable(ext.CLIP_DISTANCE0_WEBGL);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(pixel(4, 16), "0,0,255,255", "left half clipped");
        assertEqual(pixel(28, 16), "255,0,0,255", "right half drawn");
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
}

// WEBGL_blend_func_extended: the second source's factors only once enabled, blending with the
// shader's second colour, and the draws it refuses.
TEST_F(WebGL2Test, DualSourceBlendingReadsTheSecondColour)
{
    // SRC1_COLOR is INVALID_ENUM until the extension is enabled. The destination is white, and the
    // factors are ONE for the first colour and SRC1_COLOR for the destination. So 0.25 + 1 * (0.5,
    // 0.25, 0, 1) = (0.75, 0.5, 0.25, 1.25), and alpha clamps to 1: 191.25, 127.5 and 63.75 read
    // as "191,128,64,255" within assertNear's step. A shader without a second colour fails while
    // blending. With two draw buffers and a second source's factor, the draw fails even with
    // colour writes masked, until the factors drop SRC1.
    checkScript(R"JS(
        gl.blendFunc(gl.ONE, 0x88F9);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "SRC1_COLOR before the extension");
        var ext = gl.getExtension("WEBGL_blend_func_extended");
        assert(ext, "WEBGL_blend_func_extended offered");
        assert(gl.getParameter(ext.MAX_DUAL_SOURCE_DRAW_BUFFERS_WEBGL) >= 1);
        var vertex = "#version 300 es\nin vec2 position;"
            + " void main() { gl_Position = vec4(position, 0.0, 1.0); }";
        var dual = program(vertex, "#version 300 es\n#extension GL_EXT_blend_func_extended : require\n"
            + "precision mediump float; layout(location = 0) out vec4 a; layout(location = 0, index = 1) out vec4 b;"
            + " void main() { a = vec4(0.25, 0.25, 0.25, 0.25); b = vec4(0.5, 0.25, 0.0, 1.0); }");
        var single = program(vertex, "#version 300 es\nprecision mediump float; out vec4 a;"
            + " void main() { a = vec4(1.0); }");
        var b = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.clearColor(1, 1, 1, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.enable(gl.BLEND);
        gl.blendFunc(gl.ONE, ext.SRC1_COLOR_WEBGL);
        assertEqual(gl.getParameter(gl.BLEND_DST_RGB), ext.SRC1_COLOR_WEBGL);
        gl.useProgram(dual);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR);
        // 0.25 + 1 * second colour.
        assertNear(pixel(16, 16), "191,128,64,255", "0.25 added to the destination times the second colour");

        gl.useProgram(single);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "blending reads a second colour the shader lacks");
        gl.disable(gl.BLEND);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR, "not blending");

        // Dual-source factors limit the draw buffers, blending or not.
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        for (var i = 0; i < 2; ++i) {
            var r = gl.createRenderbuffer();
            gl.bindRenderbuffer(gl.RENDERBUFFER, r);
            gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGBA8, 1, 1);
            gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0 + i, gl.RENDERBUFFER, r);
        }
        gl.drawBuffers([gl.COLOR_ATTACHMENT0, gl.COLOR_ATTACHMENT1]);
        gl.colorMask(false, false, false, false);
        gl.useProgram(dual);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "two draw buffers with a second source's factor");
        gl.blendFunc(gl.ONE, gl.ONE);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.NO_ERROR, "no second source's factor");
    )JS");
}

// A sampler reads only textures of its kind: floats (or depth not compared), signed or unsigned
// integers, depth compared to the reference; a sampler object's compare mode stands for the
// texture's.
TEST_F(WebGL2Test, SamplersReadOnlyTexturesOfTheirKind)
{
    // One program per sampler kind reads texel (0, 0) of a 1x1 texture. A draw fits when the kinds
    // match, or when a depth texture meets a float sampler with compare off or a shadow sampler
    // with compare on. Filters are NEAREST so integer and depth textures are complete. Binding a
    // sampler object at unit 0 and giving it the opposite compare mode decides the result for the
    // shadow program: it passes only for a depth texture whose own mode was off, since the sampler
    // then compares.
    checkScript(R"JS(
        var vertex = "#version 300 es\nvoid main() { gl_Position = vec4(0, 0, 0, 1); gl_PointSize = 1.0; }";
        function sampling(type, coord) {
            return program(vertex, "#version 300 es\nprecision mediump float; uniform mediump " + type
                + " s; out vec4 c; void main() { c = vec4(texture(s, " + coord + ")); }");
        }
        var programs = {
            float: sampling("sampler2D", "vec2(0)"), int: sampling("isampler2D", "vec2(0)"),
            uint: sampling("usampler2D", "vec2(0)"), shadow: sampling("sampler2DShadow", "vec3(0)"),
        };
        var formats = [
            [gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, "float"],
            [gl.R16F, gl.RED, gl.HALF_FLOAT, "float"],
            [gl.RGBA8I, gl.RGBA_INTEGER, gl.BYTE, "int"],
            [gl.R32UI, gl.RED_INTEGER, gl.UNSIGNED_INT, "uint"],
            [gl.DEPTH_COMPONENT16, gl.DEPTH_COMPONENT, gl.UNSIGNED_SHORT, "depth"],
        ];
        var sampler = gl.createSampler();
        formats.forEach(function (f) {
            var t = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, t);
            gl.texImage2D(gl.TEXTURE_2D, 0, f[0], 1, 1, 0, f[1], f[2], null);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
            [false, true].forEach(function (compared) {
                gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_COMPARE_MODE, compared ? gl.COMPARE_REF_TO_TEXTURE : gl.NONE);
                for (var kind in programs) {
                    var fits = kind === f[3] || (f[3] === "depth" && kind === (compared ? "shadow" : "float"));
                    gl.useProgram(programs[kind]);
                    gl.drawArrays(gl.POINTS, 0, 1);
                    assertEqual(gl.getError(), fits ? gl.NO_ERROR : gl.INVALID_OPERATION,
                        kind + " sampler, " + f[3] + " texture, compared: " + compared);
                }
                // The bound sampler object's compare mode turns the texture's round.
                gl.bindSampler(0, sampler);
                gl.samplerParameteri(sampler, gl.TEXTURE_COMPARE_MODE, compared ? gl.NONE : gl.COMPARE_REF_TO_TEXTURE);
                gl.useProgram(programs.shadow);
                gl.drawArrays(gl.POINTS, 0, 1);
                assertEqual(gl.getError(), f[3] === "depth" && !compared ? gl.NO_ERROR : gl.INVALID_OPERATION,
                    "shadow sampler through a sampler object, " + f[3] + " texture");
                gl.bindSampler(0, null);
            });
        });
    )JS");
}

// WebGL 2's DEPTH_STENCIL_ATTACHMENT names the depth and the stencil point together: it answers
// the image both hold, and later calls at either point replace that point alone.
TEST_F(WebGL2Test, DepthStencilAttachmentNamesBothPoints)
{
    // expect() checks the object at the depth, stencil and combined points, then the pending
    // error, then the status. Attaching `both` at DEPTH_STENCIL fills both points. Replacing depth
    // alone splits them: the combined point answers null with INVALID_OPERATION, and the status is
    // UNSUPPORTED. Removing stencil leaves depth alone and complete. Attaching and then detaching
    // at DEPTH_STENCIL clears both. Detaching a colour texture at level 1000 raises no error.
    checkScript(R"JS(
        function storage(format) {
            var r = gl.createRenderbuffer();
            gl.bindRenderbuffer(gl.RENDERBUFFER, r);
            gl.renderbufferStorage(gl.RENDERBUFFER, format, 4, 4);
            return r;
        }
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, storage(gl.RGBA8));
        var both = storage(gl.DEPTH24_STENCIL8);
        var depth = storage(gl.DEPTH_COMPONENT16);
        function expect(d, s, ds, error, status, what) {
            var at = function (point) {
                return gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, point, gl.FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
            };
            assertEqual(at(gl.DEPTH_ATTACHMENT), d, what + ": depth");
            assertEqual(at(gl.STENCIL_ATTACHMENT), s, what + ": stencil");
            assertEqual(at(gl.DEPTH_STENCIL_ATTACHMENT), ds, what + ": depth-stencil");
            assertEqual(gl.getError(), error, what + ": error");
            assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), status, what + ": status");
        }
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_STENCIL_ATTACHMENT, gl.RENDERBUFFER, both);
        expect(both, both, both, gl.NO_ERROR, gl.FRAMEBUFFER_COMPLETE, "one image at both points");
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_ATTACHMENT, gl.RENDERBUFFER, depth);
        expect(depth, both, null, gl.INVALID_OPERATION, gl.FRAMEBUFFER_UNSUPPORTED, "depth replaced");
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.STENCIL_ATTACHMENT, gl.RENDERBUFFER, null);
        expect(depth, null, null, gl.INVALID_OPERATION, gl.FRAMEBUFFER_COMPLETE, "stencil removed");
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_STENCIL_ATTACHMENT, gl.RENDERBUFFER, both);
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_STENCIL_ATTACHMENT, gl.RENDERBUFFER, null);
        expect(null, null, null, gl.NO_ERROR, gl.FRAMEBUFFER_COMPLETE, "both removed at once");
        // Detaching names no level to check.
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, null, 1000);
        assertEqual(gl.getError(), gl.NO_ERROR, "detached at a level past any texture's");
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0,
            gl.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), gl.NONE);
    )JS");
    // The split and combined depth-stencil attachments must leave the context's record matching
    // GL.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// A blit whose source rectangle reaches outside the read image changes only the destination
// pixels whose centres map inside it; the script's scissor stays as it was.
TEST_F(WebGL2Test, BlitsLeaveWhatMapsOutsideTheReadImageUntouched)
{
    // The source spans x from -2 to 4 (6 pixels) and maps onto 3 to 10 (7 pixels); a destination
    // centre x + 0.5 reads source -2 + (x + 0.5 - 3) * 6/7. x = 4 gives -0.71, outside, so it
    // stays 0; x = 5 gives 0.14, inside. Reversed onto 10 to 2, x = 7 reads -2 + (10 - 7.5) * 0.75
    // = -0.125, outside, and x = 2 reads 3.625, inside. The scissor box and the disabled scissor
    // test are as the script left them.
    checkScript(R"JS(
        function framebuffer(target, pixels) {
            var t = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, t);
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 8, 8, 0, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
            var fb = gl.createFramebuffer();
            gl.bindFramebuffer(target, fb);
            gl.framebufferTexture2D(target, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0);
            return fb;
        }
        var grey = new Uint8Array(8 * 8 * 4).map(function (v, i) { return i % 4 == 3 ? 255 : 32; });
        var source = framebuffer(gl.READ_FRAMEBUFFER, grey);
        var target = framebuffer(gl.DRAW_FRAMEBUFFER, null);
        gl.scissor(1, 2, 3, 4);
        // [-2, 4] onto [3, 10]: the centres of pixels 3 and 4 map below 0.
        gl.blitFramebuffer(-2, -2, 4, 4, 3, 3, 10, 10, gl.COLOR_BUFFER_BIT, gl.LINEAR);
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(String(gl.getParameter(gl.SCISSOR_BOX)), "1,2,3,4");
        assert(!gl.isEnabled(gl.SCISSOR_TEST));
        gl.bindFramebuffer(gl.READ_FRAMEBUFFER, target);
        assertEqual(pixel(4, 4), "0,0,0,0", "maps outside");
        assertEqual(pixel(4, 6), "0,0,0,0", "maps outside on one axis");
        assertEqual(pixel(5, 5), "32,32,32,255", "maps inside");
        assertEqual(pixel(7, 7), "32,32,32,255", "maps inside");
        // Reversed: the destination's high end reads the source's low end.
        gl.clearColor(0, 0, 0, 0);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.bindFramebuffer(gl.READ_FRAMEBUFFER, source);
        gl.blitFramebuffer(-2, -2, 4, 4, 10, 10, 2, 2, gl.COLOR_BUFFER_BIT, gl.NEAREST);
        gl.bindFramebuffer(gl.READ_FRAMEBUFFER, target);
        assertEqual(pixel(7, 7), "0,0,0,0", "reversed, maps outside");
        assertEqual(pixel(2, 2), "32,32,32,255", "reversed, maps inside");
    )JS");
    // The blit's temporary changes to the scissor must leave the context's record matching GL.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Mipmaps are filtered: a 32-bit float level takes generateMipmap only once its filtering is
// enabled.
TEST_F(WebGL2Test, FloatMipmapsNeedFloatFiltering)
{
    // generateMipmap filters the levels, so a 4x4 RGBA32F base level is refused until
    // OES_texture_float_linear is enabled. The same call on the same texture passes afterwards.
    checkScript(R"JS(
        var t = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, t);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA32F, 4, 4, 0, gl.RGBA, gl.FLOAT, null);
        gl.generateMipmap(gl.TEXTURE_2D);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "before OES_texture_float_linear");
        assert(gl.getExtension("OES_texture_float_linear"));
        gl.generateMipmap(gl.TEXTURE_2D);
        assertEqual(gl.getError(), gl.NO_ERROR, "with OES_texture_float_linear");
    )JS");
}

} // namespace
} // namespace vesko
