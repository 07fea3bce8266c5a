/*
 * Exercises the WebGL script bindings end to end by running JavaScript against real GL and
 * checking what comes back. The fixture builds a 32x32 screen GL context on a capturing layer and
 * installs a WebGLHost that hands that context out. It then starts a script engine with the WebGL
 * binding hook, runs the built-in webgl.js adapter, and exposes a native WebGLRenderingContext to
 * script as the page-facing `gl`. Tests run scripts against `gl`, and sometimes a second context
 * `other`, checking GL errors, returned values, thrown TypeErrors and pixels read back. Many tests
 * then call test::currentMirrorMatchesGL, inspect the frame the layer captured after swapBuffers,
 * or compare a page's printed lines with a stored browser transcript. SetUp's order matters:
 * metrics, layer and screen context exist before the host is installed, and the adapter's shared
 * object is defined before the adapter runs.
 */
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
#include <vector>

#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/gl/ScreenGLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/page/HTMLCanvasElement.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/GLMirrorCheck.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko {
namespace {

// Side in pixels of the screen view, the canvas metrics, the layer and the main context; the
// scripts' pixel coordinates assume it, such as 16,16 for the middle and 8 or 24 for the middle of
// a quarter.
constexpr int kSize = 32;

// Reads a file of the source tree whole into a string. The root is VESKO_SOURCE_DIR from the
// environment when it is set, else the build-time VESKO_SOURCE_ROOT, so the environment can point
// at another tree without a rebuild. A file that cannot be opened gives an empty string rather
// than an error; callers either assert the text is non-empty or assert that the markers they
// search for are present.
std::string readSource(const std::string& relativePath)
{
    const char* root = std::getenv("VESKO_SOURCE_DIR");
    // The path is root + "/" + relativePath, so relativePath must not begin with a slash;
    // "examples/hello/webgl-scene.js" opens that file under the root.
    std::ifstream file(std::string(root ? root : VESKO_SOURCE_ROOT) + "/" + relativePath);
    std::stringstream text;
    // Streaming the whole buffer copies every byte as it is, with no line handling; if the file
    // never opened, nothing is copied and the result is empty.
    text << file.rdbuf();
    return text.str();
}

// A script engine with the WebGL classes and the built-in WebGL adapter, a screen GL context,
// and `gl`: a WebGL context drawing on the screen, as a game's main canvas would.
class WebGLBindingsTest : public test::ScriptTestEngine {
protected:
    // Builds the fixture in dependency order: screen metrics, the capturing layer, the screen
    // context backed by it, the host callbacks, the engine with the bindings, the adapter script,
    // and last the page's `gl` with the two script helpers. Each ASSERT here is fatal to SetUp, so
    // a test body never runs on a half-built engine.
    void SetUp() override
    {
        // Without a GL platform nothing below can create a context or draw, so the fixture stops
        // before making any.
        ASSERT_TRUE(platform::glAvailable());
        // The metrics are process-wide: resetting first clears whatever an earlier test left, then
        // this test's 32x32 view at scale 1.0 and 32x32 canvas are set.
        ScreenMetrics::reset();
        ScreenMetrics::setViewGeometry(kSize, kSize, kSize, kSize, 1.0f);
        ScreenMetrics::setCanvasWidth(kSize);
        ScreenMetrics::setCanvasHeight(kSize);
        // Called after all the setters, so whatever recompute derives sees the final sizes rather
        // than a mix of old and new.
        ScreenMetrics::recompute();
        // The layer is shared between the screen context, which takes its storage from it, and the
        // tests, which read captured frames from it; its bounds match kSize so the frame is 32x32.
        m_layer = std::make_shared<platform::EAGLLayer>();
        m_layer->setBounds(kSize, kSize);
        // Capture is switched on so the frames the tests later read with lastFrame or write with
        // writeLastFrame are recorded at swapBuffers.
        m_layer->setCaptureEnabled(true);
        // Owned by the fixture and handed to the host by raw pointer below, so it must stay alive
        // as long as the host's callback can be called.
        m_screen = std::make_unique<ScreenGLContext>();
        // The screen context takes its renderbuffer storage from the layer; if that fails there is
        // nothing to draw on and the fixture stops.
        ASSERT_TRUE(m_screen->renderbufferStorageFromLayer(m_layer));
        // Filled with callbacks and then moved into WebGLHost::install, which makes it the
        // process-wide host until TearDown installs an empty one.
        WebGLHost host;
        // The lambda captures `this`; between TearDown's reset of m_screen and its installing of
        // the empty host it would return nullptr.
        host.mainGLContext = [this] { return m_screen.get(); };
        // Temporary files in the system's temporary folder, named by their disk path.
        host.makeTempFilePath = [](std::string_view extension, std::string& disk, std::string& script) {
            // The counter is static, shared by every call in the process, so each path gets a new
            // number; the process id keeps parallel runs apart. For example the second file of
            // process 4242 with extension ".png" is webgl-bindings-test-4242-2.png in the
            // temporary folder.
            static int count = 0;
            // temp_directory_path joined with the built name; .string() gives the path in the
            // platform's native form, which is what both outputs receive.
            disk = (std::filesystem::temp_directory_path()
                / ("webgl-bindings-test-" + std::to_string(getpid()) + "-" + std::to_string(++count)
                    + std::string(extension)))
                       .string();
            // The script sees the same path as the disk, so a path a script gets back can be
            // opened directly from C++, as ReadBackToDataAndFiles does with access and unlink;
            // returning true reports that a path was made.
            script = disk;
            return true;
        };
        WebGLHost::install(std::move(host));

        // The binding hook is added before start so the engine comes up with the WebGL classes,
        // such as WebGLRenderingContext and WebGLBuffer, in its global scope.
        addWebGLBindingHook();
        // The evals below need a running engine; TearDown stops it again before any native object
        // is released.
        start();
        // The adapter is read from the source tree at run time, so the script that runs is the
        // file as it stands in the tree.
        const std::string adapter = readSource("rt2/script/builtin/webgame/webgl.js");
        // Empty text means the adapter was not found under the root; the fatal assert stops SetUp
        // before the evals that depend on it.
        ASSERT_FALSE(adapter.empty());
        // The part-shared object of the built-in script, as its first part makes it.
        eval("Object.defineProperty(vesko_native, '_webgame', { value: { contextSetup: {}, logError: "
             "function (text) { console.error(text); } } });");
        engine().evaluateNoResult(adapter, "vesko://native/webgl.js", 1);

        // The main context has no canvas element; it draws on the screen context the host hands
        // out, at 32x32. The same 7 is passed to contextSetup[1] below.
        m_gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
        // The global object receives the wrapper of the native context as `gl`; the two evals
        // after it must run in this order so that contextSetup receives the page object rather
        // than the raw wrapper.
        JSContextRef ctx = context();
        // getScriptObject gives the script wrapper of the native context; it is only a first value
        // of `gl`, which the next eval replaces with the page object.
        setProperty(ctx, JSContextGetGlobalObject(ctx), "gl", CoreObject::getScriptObject(ctx, m_gl.get()));
        // The page's context of the native one, as the runtime's getContext hands it out.
        eval("gl = vesko_native._webgame.webglPageContext(gl);");
        // What the DOM part does for each new WebGL context.
        eval("vesko_native._webgame.contextSetup[1](gl, { width: " + std::to_string(kSize)
            + ", height: " + std::to_string(kSize) + " }, 7);");
        // Two helpers every test can call. program(fragment) compiles a vertex shader taking
        // `position` and either the given fragment source or one writing the `colour` uniform,
        // binds position to location 0 before linking, and asserts compile and link status with
        // the logs as messages. triangle() uploads one triangle (-1,-1), (3,-1), (-1,3), which
        // covers the whole clip square, into a new ARRAY_BUFFER, points enabled attribute 0 at it
        // with two floats per vertex, and returns the buffer.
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

    // Undoes SetUp in the opposite order of ownership: engine, then the native contexts, then the
    // screen and its layer, then the process-wide host and metrics.
    void TearDown() override
    {
        // Stopping first lets the engine drop the wrappers it holds while the native contexts and
        // canvases behind them still exist.
        stop();
        // Releases the fixture's reference to the main context only after the engine can no longer
        // call into it.
        m_gl = nullptr;
        m_screen.reset();
        m_layer.reset();
        // An empty host replaces the fixture's callbacks, which capture `this` and would outlive
        // the fixture otherwise.
        WebGLHost::install({});
        // Leaves the process-wide metrics clean; the next SetUp also resets them before setting
        // its own.
        ScreenMetrics::reset();
    }

    // A second context, of a canvas of its own, as the page's `other`: its objects are not this
    // context's.
    ObjectRef<WebGLRenderingContext> addOtherContext()
    {
        // The canvas outlives the script engine, which may hold the context until it stops.
        auto& canvas
            = m_otherCanvases.emplace_back(ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement));
        // The context below takes no size argument, so the canvas is sized before the context is
        // made from it; this context is 8x8 against the main context's 32x32.
        canvas->setWidth(8);
        canvas->setHeight(8);
        // Default attributes only: unlike ErrorRulesAsBrowsersGiveThem, which adds
        // kAttributeStencil, this context has no stencil request.
        auto other = ObjectRef<WebGLRenderingContext>::adopt(
            new WebGLRenderingContext(canvas.get(), WebGLRenderingContext::kDefaultAttributes));
        JSContextRef ctx = context();
        // As for `gl`, the native wrapper becomes a global first and is then replaced with its
        // page object.
        setProperty(
            ctx, JSContextGetGlobalObject(ctx), "other", CoreObject::getScriptObject(ctx, other.get()));
        // From here `other` in scripts is a page context of its own, with its own objects and its
        // own error state, so gl's calls on its objects are foreign-object errors.
        eval("other = vesko_native._webgame.webglPageContext(other);");
        // Returned so a test holds a native reference for the whole test; the canvas is kept
        // separately in m_otherCanvases until the fixture is destroyed.
        return other;
    }

public:
    // Public so that expectPageAnswersAsChromium, a free function and no member, can evaluate a
    // page's script and get its text result.
    std::string evalTextForPage(const std::string& code) { return evalText(code); }

protected:
    // The main native context; ErrorRulesAsBrowsersGiveThem replaces it with a stencil-capable
    // one, and ObjectChecksFollowTheWrappersNativeObject copies it before unbinding its wrapper.
    ObjectRef<WebGLRenderingContext> m_gl;
    // Owns the screen context the host's mainGLContext callback returns; it must outlive every
    // call to that callback.
    std::unique_ptr<ScreenGLContext> m_screen;
    // Shared with the screen context; the tests read the frame it captured after swapBuffers.
    std::shared_ptr<platform::EAGLLayer> m_layer;
    // Canvases of the contexts addOtherContext made, kept with the fixture so they outlive the
    // engine's hold on those contexts.
    std::vector<ObjectRef<HTMLCanvasElement>> m_otherCanvases;
};

// Draws a full-view green triangle through the page `gl` and checks the result three ways:
// readPixels in script, test::currentMirrorMatchesGL, and the frame the screen layer captured
// after a swap.
TEST_F(WebGLBindingsTest, DrawsATriangleAndReadsItsColourBack)
{
    // triangle() covers the whole view, so the 2x2 block read at 10,10 is the uniform colour
    // 0,1,0,1 as bytes 0,255,0,255; the array has 16 bytes for the four pixels and only the first
    // pixel is compared. Width and height 32 come from the size given to contextSetup. The for-in
    // copy also visits enumerable properties inherited from the prototype, which is how
    // drawingBufferHeight, not an own property (canvas is the only one), reaches the copy.
    checkScript(R"JS(
        var p = program();
        triangle();
        gl.useProgram(p);
        var colour = gl.getUniformLocation(p, "colour");
        assertEqual(typeof colour, "object");
        gl.uniform4f(colour, 0, 1, 0, 1);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        var pixels = new Uint8Array(4 * 4);
        gl.readPixels(10, 10, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        assertEqual(Array.prototype.join.call(pixels.subarray(0, 4)), "0,255,0,255");
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(gl.drawingBufferWidth, 32);
        assertEqual(gl.canvas.height, 32);
        // Attributes are enumerable: a copy of the context's members keeps them.
        var copy = {};
        for (var key in gl)
            copy[key] = gl[key];
        assertEqual(copy.canvas, gl.canvas);
        assertEqual(copy.drawingBufferHeight, 32);
    )JS");
    // Called after the script so every state change its calls made is covered before the frame is
    // swapped.
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    // The frame reaches the screen's layer, which the runner captures.
    m_screen->swapBuffers();
    // A pixel packs red in the top byte and alpha in the lowest, so opaque green at the centre,
    // 16,16, is 0x00ff00ff.
    EXPECT_EQ(m_layer->lastFrame().pixel(kSize / 2, kSize / 2), 0x00ff00ffu);
}

// Uniform locations belong to one program and to one link of it: a location from another program,
// or from before a relink, is refused even when the GL location number is the same.
TEST_F(WebGLBindingsTest, ALocationServesOnlyTheLinkOfTheProgramThatGaveIt)
{
    // Each listed call uses `theirs` while p is in use, or reads `other` through `mine`, and must
    // leave INVALID_OPERATION and no change: p keeps 0,1,0,1 and other keeps its initial 0,0,0,0.
    // After p is relinked, `mine` is stale for both setting and reading, while a location fetched
    // afterwards sets and reads back 1,0,0,1. With no program in use a real location gives
    // INVALID_OPERATION, but a null location is still a silent no-op.
    checkScript(R"JS(
        var source = "precision mediump float; uniform vec4 colour; void main() { gl_FragColor = colour; }";
        var p = program(source);
        var other = program(source);
        var mine = gl.getUniformLocation(p, "colour");
        var theirs = gl.getUniformLocation(other, "colour");
        gl.useProgram(p);
        gl.uniform4f(mine, 0, 1, 0, 1);
        // The same GL location in both programs: only the program's own object sets it.
        var calls = [
            function () { gl.uniform4f(theirs, 1, 0, 0, 1); },
            function () { gl.uniform4fv(theirs, [1, 0, 0, 1]); },
            function () { assertEqual(gl.getUniform(other, mine), null); },
        ];
        calls.forEach(function (call, i) {
            call();
            assertEqual(gl.getError(), gl.INVALID_OPERATION, "case " + i);
        });
        assertEqual(Array.prototype.join.call(gl.getUniform(p, mine)), "0,1,0,1");
        assertEqual(Array.prototype.join.call(gl.getUniform(other, theirs)), "0,0,0,0");
        // Another link, even of the same program, voids its earlier locations.
        gl.linkProgram(p);
        gl.uniform4f(mine, 1, 0, 0, 1);
        assertEqual(gl.getError(), gl.INVALID_OPERATION);
        gl.getUniform(p, mine);
        assertEqual(gl.getError(), gl.INVALID_OPERATION);
        var again = gl.getUniformLocation(p, "colour");
        gl.uniform4f(again, 1, 0, 0, 1);
        assertEqual(Array.prototype.join.call(gl.getUniform(p, again)), "1,0,0,1");
        // No program in use: any location is refused, null still ignored.
        gl.useProgram(null);
        gl.uniform4f(again, 1, 0, 0, 1);
        assertEqual(gl.getError(), gl.INVALID_OPERATION);
        gl.uniform4f(null, 1, 0, 0, 1);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
}

// Covers what getUniformLocation returns, which arguments count as a location at all, and how
// vector uniforms take their values.
TEST_F(WebGLBindingsTest, UniformLocationsAreNewObjectsOfTheirProgramAndNullChangesNothing)
{
    // A name the program lacks gives null; each call for "colour" gives a new
    // WebGLUniformLocation, which can carry the page's own properties. Null and undefined
    // locations set nothing and raise no error, while a string, a number, a plain object or a
    // buffer throws TypeError, and getUniform takes no null. Five values for a vec4 are
    // INVALID_VALUE; four set magenta, read as 255,0,255,255, and the earlier colourLocation still
    // reads them since p was not relinked. getActiveAttrib at index 99 gives null with
    // INVALID_VALUE.
    checkScript(R"JS(
        var p = program("precision mediump float; uniform vec4 a; uniform vec4 colour;"
            + " void main() { gl_FragColor = colour + a * 0.0; }");
        gl.useProgram(p);
        assertEqual(gl.getUniformLocation(p, "missing"), null);
        // A new object on every call, which takes a page's own properties.
        var colourLocation = gl.getUniformLocation(p, "colour");
        assert(colourLocation instanceof WebGLUniformLocation, "a WebGLUniformLocation");
        assert(gl.getUniformLocation(p, "colour") !== colourLocation, "a new object");
        colourLocation._currentState = [1, 2];
        assertEqual(colourLocation._currentState.join(), "1,2");
        var other = program("precision mediump float; uniform vec4 a; uniform vec4 colour;"
            + " void main() { gl_FragColor = colour + a * 0.0; }");
        assert(gl.getUniformLocation(other, "colour") !== colourLocation, "another program's object");
        gl.uniform4f(null, 1, 1, 1, 1);
        gl.uniform4fv(undefined, [1, 1, 1, 1]);
        gl.uniform1f(null, 1);
        assertEqual(gl.getError(), gl.NO_ERROR);
        // Anything else is no location: a TypeError, and getUniform takes no null either.
        [
            function () { gl.uniform2fv("foo", [0, 0]); },
            function () { gl.uniform1i(0, 1); },
            function () { gl.uniformMatrix2fv({}, false, [1, 0, 0, 1]); },
            function () { gl.uniform4f(gl.createBuffer(), 1, 1, 1, 1); },
            function () { gl.getUniform(p, null); },
            function () { gl.getUniform(p, 0); },
        ].forEach(function (call, i) {
            var threwError = null;
            try { call(); } catch (e) { threwError = e; }
            assert(threwError instanceof TypeError, "case " + i + " throws a TypeError");
        });
        assertEqual(gl.getError(), gl.NO_ERROR);

        // Vectors: plain arrays and typed arrays, whole vectors only.
        gl.uniform4fv(gl.getUniformLocation(p, "colour"), [1, 0, 1, 1, 9]);
        assertEqual(gl.getError(), gl.INVALID_VALUE);
        gl.uniform4fv(gl.getUniformLocation(p, "colour"), [1, 0, 1, 1]);
        triangle();
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        var pixel = new Uint8Array(4);
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        assertEqual(pixel.join(), "255,0,255,255");

        assertEqual(Array.prototype.join.call(gl.getUniform(p, colourLocation)), "1,0,1,1");

        var info = gl.getActiveUniform(p, 0);
        assertEqual(typeof info.name, "string");
        assertEqual(info.size, 1);
        assertEqual(info.type, gl.FLOAT_VEC4);
        assertEqual(gl.getActiveAttrib(p, 99), null);
        assertEqual(gl.getError(), gl.INVALID_VALUE);
        var precision = gl.getShaderPrecisionFormat(gl.FRAGMENT_SHADER, gl.HIGH_FLOAT);
        assert(precision.precision > 0, "precision");
    )JS");
    // Checked after a draw, a refused upload and several refused calls, so the comparison covers
    // the state those left behind.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// WebGL's floats are unrestricted: NaN and the infinities reach GL as they are, as in browsers;
// enum values given as floats name no enum when they are NaN.
TEST_F(WebGLBindingsTest, FloatArgumentsKeepNaNAndInfinities)
{
    // uniform4f stores NaN and both infinities unchanged, and so does a NaN that comes from
    // valueOf, and neither raises a GL error. A plain object and an object made from
    // WebGLUniformLocation.prototype both throw TypeError and leave the uniform at 1,1,1,1.
    // texParameterf takes its float as an enum value for TEXTURE_MIN_FILTER: NaN and 1e30 name no
    // filter and give INVALID_ENUM, while gl.NEAREST passed as a float is accepted.
    checkScript(R"JS(
        var p = program("precision highp float; uniform vec4 colour; void main() { gl_FragColor = colour; }");
        gl.useProgram(p);
        var colour = gl.getUniformLocation(p, "colour");
        gl.uniform4f(colour, NaN, Infinity, -Infinity, 0.5);
        var value = gl.getUniform(p, colour);
        assert(isNaN(value[0]), "NaN kept: " + value[0]);
        assertEqual([value[1], value[2], value[3]].join(), "Infinity,-Infinity,0.5");
        gl.uniform4f(colour, { valueOf: function () { return NaN; } }, 1, 2, 3);
        assert(isNaN(gl.getUniform(p, colour)[0]), "NaN from valueOf kept");
        assertEqual(gl.getError(), gl.NO_ERROR);

        // Objects that are not locations are refused, as the IDL conversion refuses them.
        gl.uniform4f(colour, 1, 1, 1, 1);
        [{}, Object.create(WebGLUniformLocation.prototype)].forEach(function (notALocation) {
            var thrown = null;
            try {
                gl.uniform4f(notALocation, 0, 0, 0, 0);
            } catch (e) {
                thrown = e;
            }
            assert(thrown instanceof TypeError, "not a location: " + thrown);
        });
        assertEqual(Array.prototype.join.call(gl.getUniform(p, colour)), "1,1,1,1");
        assertEqual(gl.getError(), gl.NO_ERROR);

        var texture = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.texParameterf(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, NaN);
        assertEqual(gl.getError(), gl.INVALID_ENUM);
        gl.texParameterf(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, 1e30);
        assertEqual(gl.getError(), gl.INVALID_ENUM);
        gl.texParameterf(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
}

// A binding call checks its `this` and object arguments once per wrapper; the check must not
// outlive the wrapper's tie to its native object, nor hold for another class.
TEST_F(WebGLBindingsTest, ObjectChecksFollowTheWrappersNativeObject)
{
    // First the buffer's wrapper is used where a context is expected and the context where a
    // buffer is, then the buffer again as a buffer, so a check passed by a wrapper for one class
    // never lets it through as another. Then a texture and a buffer are each given to the other's
    // bind call, and a plain object to deleteBuffer: all throw TypeError, the bindings stay as
    // first set, and no GL error is left.
    checkScript(R"JS(
        var buffer = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        assert(gl.isBuffer(buffer), "a buffer");
        // The same wrapper as `this` of a context call, and a context where a buffer goes.
        var thrown = null;
        try {
            gl.getError.call(buffer);
        } catch (e) {
            thrown = e;
        }
        assert(thrown instanceof TypeError, "a buffer is no context");
        thrown = null;
        try {
            gl.isBuffer(gl);
        } catch (e) {
            thrown = e;
        }
        assert(thrown instanceof TypeError, "a context is no buffer");
        assert(gl.isBuffer(buffer), "still a buffer");
        // Object arguments checked before, each for its own class, are still refused for another.
        var texture = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, texture);
        [[function () { gl.bindBuffer(gl.ARRAY_BUFFER, texture); }, "a texture is no buffer"],
         [function () { gl.bindTexture(gl.TEXTURE_2D, buffer); }, "a buffer is no texture"],
         [function () { gl.deleteBuffer({}); }, "a plain object is no buffer"]].forEach(function (c) {
            var threw = null;
            try { c[0](); } catch (e) { threw = e; }
            assert(threw instanceof TypeError, c[1]);
        });
        assertEqual(gl.getParameter(gl.ARRAY_BUFFER_BINDING), buffer);
        assertEqual(gl.getParameter(gl.TEXTURE_BINDING_2D), texture);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
    // Holds a native reference so the context lives on after its script wrapper is unbound below.
    ObjectRef<WebGLRenderingContext> keep = m_gl;
    // Unties the script wrapper from the native context; the script's `gl` still reaches that same
    // wrapper.
    CoreObject::unbindScriptObject(m_gl.get());
    // The script still holds the old wrapper, which has no context behind it now.
    EXPECT_EQ(evalText("String(gl.getError())"), "undefined");
    EXPECT_EQ(evalText("String(gl.isEnabled(gl.BLEND))"), "undefined");
}

// The page's context is an ordinary object whose prototype is its interface's, holding the calls
// and constants as ordinary values: what a page sees of a browser's context, and what the engine
// caches reads of. Its calls act on whichever context is their `this`, and throw on anything else.
TEST_F(WebGLBindingsTest, TheContextIsAnOrdinaryObjectOfItsInterface)
{
    // Made before the script so that prototype methods can be called with `other` as their
    // receiver.
    auto other = addOtherContext();
    // webglContextHandle and webglPageContext map between the page object and its native handle in
    // both directions, giving back the same gl. The prototype holds the methods as data properties
    // with their own names, and the constants both on it and on the constructor, TRIANGLES being
    // 4. canvas is the only own property, and constructing the interface throws. clearColor called
    // through the prototype on `other` changes only other's clear value. The 2000 calls use a null
    // location, so they set nothing.
    checkScript(R"JS(
        var proto = WebGLRenderingContext.prototype;
        assert(gl instanceof WebGLRenderingContext, "instanceof");
        assertEqual(Object.getPrototypeOf(gl), proto);
        assertEqual(Object.getPrototypeOf(proto), Object.prototype);
        assertEqual(gl.constructor, WebGLRenderingContext);
        assertEqual(vesko_native._webgame.webglPageContext(vesko_native._webgame.webglContextHandle(gl)), gl);
        assertEqual(typeof Object.getOwnPropertyDescriptor(proto, "drawArrays").value, "function");
        assertEqual(proto.drawArrays.name, "drawArrays");
        assertEqual(Object.getOwnPropertyDescriptor(proto, "TRIANGLES").value, 4);
        assertEqual(WebGLRenderingContext.TRIANGLES, 4);
        // Nothing of the native object shows among the context's own names.
        assertEqual(Object.keys(gl).join(), "canvas");
        assertEqual(Object.getOwnPropertyNames(gl).join(), "canvas");
        var threw = null;
        try { new WebGLRenderingContext(); } catch (e) { threw = e; }
        assert(threw instanceof TypeError, "no constructor");

        // A page's own properties stay; a call reaches the context that is its `this`.
        gl.userValue = 7;
        assertEqual(gl.userValue, 7);
        proto.clearColor.call(other, 0.25, 0.5, 0.75, 1);
        assertEqual(Array.from(other.getParameter(other.COLOR_CLEAR_VALUE)).join(), "0.25,0.5,0.75,1");
        assertEqual(Array.from(gl.getParameter(gl.COLOR_CLEAR_VALUE)).join(), "0,0,0,0");
        // Anything else throws, as in browsers: an object made over a context or its
        // prototype, a proxy of one, no object at all.
        [{}, Object.create(proto), Object.create(gl), new Proxy(gl, {}), undefined, 1].forEach(function (notGL, n) {
            threw = null;
            try { proto.getError.call(notGL); } catch (e) { threw = e; }
            assert(threw instanceof TypeError, "not a context: " + n);
        });
        // A method looked up in a loop keeps answering as the context's own.
        for (var i = 0; i < 2000; ++i)
            gl.uniform4f(null, i, 0, 0, 1);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
}

// Covers conventions shared by many calls: which arguments throw, which JavaScript types queries
// answer, how extension objects print, and which refused calls are logged, with the log captured
// from the start.
TEST_F(WebGLBindingsTest, ConventionsOfTheFunctionTable)
{
    // Captures log output for the whole test; the expectations after the script search it for the
    // messages the refused calls wrote.
    test::LogCapture log;
    // Texture uploads throw TypeError for argument counts no overload takes and for sources that
    // are no image, canvas or array view. For an extension format, compressed data from a DataView
    // at byte 8 of 16 gives 8 bytes and is accepted, while from byte 4 it gives 12 and is
    // INVALID_VALUE. bufferData of a DataView at byte 2 of 9 gives a 7-byte buffer. bufferSubData
    // offsets Infinity and NaN both convert to 0, so 8 bytes fit the 8-byte buffer with no error.
    // With no buffer bound, bufferSubData is INVALID_OPERATION.
    checkScript(R"JS(
        var threw = null;
        try { new vesko_native.WebGLBuffer(); } catch (e) { threw = e; }
        assertEqual(threw, "TypeError: function is not a constructor");

        var s = gl.createShader(gl.VERTEX_SHADER);
        assertEqual(gl.getShaderSource(s), "");
        assertEqual(JSON.stringify(gl.getAttachedShaders(gl.createProgram())), "[]");
        assertEqual(gl.isContextLost(), false);
        assert(gl.createBuffer() instanceof WebGLBuffer, "buffer class");
        assert(gl.createTexture() instanceof vesko_native.WebGLObject, "object base class");

        // Another class where a WebGL object is expected throws, and nothing is bound.
        var t = gl.createTexture();
        threw = null;
        try { gl.bindBuffer(gl.ARRAY_BUFFER, t); } catch (e) { threw = e; }
        assert(threw instanceof TypeError, "bindBuffer of a texture");
        assertEqual(gl.getParameter(gl.ARRAY_BUFFER_BINDING), null);

        // Calls on something that is not a context throw.
        threw = null;
        try { gl.getError.call({}); } catch (e) { threw = e; }
        assert(threw instanceof TypeError, "not a context");

        assertEqual(typeof gl.getParameter(gl.VERSION), "string");
        assertEqual(gl.getParameter(gl.VERSION).indexOf("WebGL 1.0 ("), 0);
        assert(gl.getParameter(gl.VIEWPORT) instanceof Int32Array, "viewport");
        assert(gl.getParameter(gl.COLOR_CLEAR_VALUE) instanceof Float32Array, "clear colour");
        // sequence<GLboolean>, as browsers answer it.
        assertEqual(JSON.stringify(gl.getParameter(gl.COLOR_WRITEMASK)), "[true,true,true,true]");
        assertEqual(typeof gl.getParameter(gl.BLEND), "boolean");
        assertEqual(gl.getParameter(0x8073), null);
        assertEqual(gl.getError(), gl.INVALID_ENUM);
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
        assertEqual(Object.prototype.toString.call(ext), "[object OESStandardDerivatives]");
        assertEqual(ext.FRAGMENT_SHADER_DERIVATIVE_HINT_OES, 0x8B8B);
        assertEqual(gl.getExtension("WEBGL_no_such_extension"), null);

        // Argument counts and types of the texture uploads: what names no call throws.
        var threw = function (f) { try { f(); } catch (e) { return e instanceof TypeError; } return false; };
        assert(threw(function () { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE); }),
            "8 arguments");
        assert(threw(function () { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE); }),
            "5 arguments");
        assert(threw(function () { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, 42); }),
            "a number for pixels");
        assert(threw(function () { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE,
            new ArrayBuffer(4)); }), "an ArrayBuffer for pixels");
        assert(threw(function () { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, "img"); }),
            "a string for a source");
        assert(threw(function () { gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, null); }),
            "null for a source");
        assert(threw(function () { gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE); }),
            "8 arguments to texSubImage2D");
        assert(threw(function () { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, globalThis); }),
            "the window for a source");
        assert(threw(function () { gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE,
            { tagName: "DIV" }); }), "a div for a source");
        assert(threw(function () { gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, {}); }),
            "a plain object for a source");
        assert(threw(function () { gl.compressedTexImage2D(gl.TEXTURE_2D, 0, 0x8D64, 4, 4, 0); }),
            "compressed data missing");
        assertEqual(gl.getError(), gl.NO_ERROR);
        // A DataView's bytes are compressed data as a typed array's are.
        assert(gl.getExtension("WEBGL_compressed_texture_etc1"), "ETC1");
        gl.compressedTexImage2D(gl.TEXTURE_2D, 0, 0x8D64, 4, 4, 0, new DataView(new ArrayBuffer(16), 8));
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.compressedTexImage2D(gl.TEXTURE_2D, 0, 0x8D64, 4, 4, 0, new DataView(new ArrayBuffer(16), 4));
        assertEqual(gl.getError(), gl.INVALID_VALUE);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(16));
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, 3, 2, 0, gl.RGB, gl.UNSIGNED_BYTE, new Uint8Array(17));
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, { width: 0, height: 0,
            getContext: function () { return null; } });
        // The 17-byte upload of 18 bytes was refused, and getError says so once.
        assertEqual(gl.getError(), gl.INVALID_OPERATION);
        assertEqual(gl.getError(), gl.NO_ERROR);

        // Buffer data: null is no data; a number or plain array is no sub-data; offsets convert
        // as Web IDL's integers do.
        var buffer = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        gl.bufferData(gl.ARRAY_BUFFER, null, gl.STATIC_DRAW);
        assertEqual(gl.getError(), gl.INVALID_VALUE);
        gl.bufferData(gl.ARRAY_BUFFER, 8, gl.STATIC_DRAW);
        assert(threw(function () { gl.bufferSubData(gl.ARRAY_BUFFER, 0, 12); }), "a number for sub-data");
        assert(threw(function () { gl.bufferSubData(gl.ARRAY_BUFFER, 0, [1, 2]); }), "an array for sub-data");
        assert(threw(function () { gl.bufferSubData(gl.ARRAY_BUFFER, 0, null); }), "null sub-data");
        gl.bufferSubData(gl.ARRAY_BUFFER, Infinity, new Uint8Array(8));
        gl.bufferSubData(gl.ARRAY_BUFFER, NaN, new Uint8Array(8));
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.bufferData(gl.ARRAY_BUFFER, new DataView(new ArrayBuffer(9), 2), gl.STATIC_DRAW);
        assertEqual(gl.getBufferParameter(gl.ARRAY_BUFFER, gl.BUFFER_SIZE), 7);
        gl.bindBuffer(gl.ARRAY_BUFFER, null);
        gl.bufferSubData(gl.ARRAY_BUFFER, 0, new ArrayBuffer(0));
        assertEqual(gl.getError(), gl.INVALID_OPERATION);

        // Client memory is never a vertex pointer.
        gl.bindBuffer(gl.ARRAY_BUFFER, null);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 8);
        gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0);

        var small = new Uint8Array(15);
        gl.readPixels(0, 0, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE, small);
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Float32Array(4));
    )JS");
    // The 3x2 RGB upload from a 17-byte array was refused as too small, and this is its logged
    // reason.
    EXPECT_TRUE(log.contains("WebGL.texImage2D: Error(GL_INVALID_OPERATION): buffer size not big enough"));
    // vertexAttribPointer with offset 8 and no ARRAY_BUFFER bound is refused, since client memory
    // is never a pointer source.
    EXPECT_TRUE(log.contains("WebGL.vertexAttribPointer: Error(GL_INVALID_OPERATION)"));
    // The drawElements after it is refused too; it was called with no element buffer bound.
    EXPECT_TRUE(log.contains("WebGL.drawElements: Error(GL_INVALID_OPERATION)"));
    // A 2x2 RGBA read needs 2 * 2 * 4 = 16 bytes, so the 15-byte array is refused.
    EXPECT_TRUE(log.contains("WebGL.readPixels: Error(GL_INVALID_OPERATION): buffer size not enough"));
    // UNSIGNED_BYTE reads need a Uint8Array, so the Float32Array of four elements is refused
    // although it holds 16 bytes.
    EXPECT_TRUE(log.contains("WebGL.readPixels: Error(GL_INVALID_OPERATION): need Uint8Array for type"));
    // getExtension of an unknown name returns null and logs this message.
    EXPECT_TRUE(log.contains("gl.getExtension(WEBGL_no_such_extension) not implemented!"));
    // Checked after many refused calls, so only the accepted ones, such as the uploads that
    // succeeded, should have changed state.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// toTempFilePathSync writes a PNG through the host's makeTempFilePath, so its path is in the
// temporary folder with the fixture's name pattern; toDataURL returns the drawing as a data URL.
TEST_F(WebGLBindingsTest, ReadBackToDataAndFiles)
{
    // The red clear fills the whole view, so any region read back is red; the path is stored as a
    // global so the C++ side can read it after the script.
    checkScript(R"JS(
        gl.clearColor(1, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        var path = gl.toTempFilePathSync(0, 0, 8, 8, 4, 4, false, 1);
        assert(path.length > 0 && /\.png$/.test(path), "temporary png: " + path);
        globalThis.tempPath = path;
    )JS");
    // evalText returns the global's value as text, the path the script received.
    const std::string path = evalText("tempPath");
    // access with R_OK returns 0 only when the file exists and can be read.
    EXPECT_EQ(access(path.c_str(), R_OK), 0);
    // Removes the file: the temporary folder is shared, and makeTempFilePath only keeps names
    // unique, it deletes nothing.
    unlink(path.c_str());
    // rfind with position 0 can only match at the start, so it returns 0 exactly when the URL
    // begins with the PNG data prefix.
    EXPECT_EQ(m_gl->toDataURL().rfind("data:image/png;base64,", 0), 0u);
}

// The script gives `document` a getElementById answering a 32x32 stage whose getContext returns gl
// for "webgl" and null for any other type, so the example scene draws on the fixture's context;
// then its log and its pixels are checked.
TEST_F(WebGLBindingsTest, HelloExampleSceneDraws)
{
    // The example finds its canvas in the page; this page has just the one canvas.
    checkScript(R"JS(
        var stage = { width: 32, height: 32, getContext: function (type) {
            return type === "webgl" ? gl : null; } };
        globalThis.document = { getElementById: function () { return stage; } };
    )JS");
    // Read after `document` is set, since the scene looks up its canvas as soon as it runs.
    const std::string scene = readSource("examples/hello/webgl-scene.js");
    // An empty read means the example's path is wrong; the fatal assert stops before the scene
    // runs.
    ASSERT_FALSE(scene.empty());
    // The capture starts just before the scene runs, so the counts below see only the scene's
    // messages.
    test::LogCapture log;
    // Evaluated under a page URL name with lines counted from 1, so errors the scene throws point
    // into that file.
    engine().evaluateNoResult(scene, "http://127.0.0.1/webgl-scene.js", 1);
    // The scene's messages about shader or program failures must not appear at all.
    EXPECT_EQ(log.count("hello: shader"), 0u);
    EXPECT_EQ(log.count("hello: program"), 0u);
    // Checked before the swap, right after the scene's calls.
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    // Swapping delivers the frame to the layer, which captured it because capture was switched on
    // in SetUp.
    m_screen->swapBuffers();
    // The frame is written out under the name hello-webgl, so a failing run leaves an image to
    // look at.
    m_layer->writeLastFrame(test::failureImagePath("hello-webgl"));
    // Background corners: the gradient's top and bottom colours (rows counted from the bottom).
    const platform::EAGLFrame& frame = m_layer->lastFrame();
    // Row 0 is the bottom row, so pixel(0, 0) is the lower left corner and pixel(0, kSize - 1) the
    // upper left.
    const uint32_t bottom = frame.pixel(0, 0);
    const uint32_t top = frame.pixel(0, kSize - 1);
    // A pixel packs red, green, blue and alpha from the top byte down, so >> 8 & 0xff is blue:
    // 0.50 * 255 = 127.5 is expected at the bottom and 0.30 * 255 = 76.5 at the top, each within
    // 8.
    EXPECT_NEAR(double(bottom >> 8 & 0xff), 0.50 * 255, 8);
    EXPECT_NEAR(double(top >> 8 & 0xff), 0.30 * 255, 8);
    // The triangle covers the middle, brighter in red than any background pixel.
    EXPECT_GT(frame.pixel(kSize / 2, kSize / 2) >> 24, 0x60u);
}

// Each listed entry pairs a byte size with a call whose data is a Uint8Array over a resizable
// ArrayBuffer of that size; later(v) returns an object whose valueOf shrinks that buffer to 0
// bytes and then yields v. The texture is 512x512 RGBA and the buffer 1 << 20 bytes, so before the
// shrink the data fits exactly: 512 * 512 * 4 = 1 << 20. After each call the view must have 0
// bytes, proving the conversion ran.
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
            // A location is an object (no conversion runs): the data shrinks before the call.
            [64, function (data, later) {
                later(0).valueOf();
                gl.uniformMatrix4fv(m, false, new Float32Array(data.buffer));
            }],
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
    // Compared after calls whose data was shrunk during argument conversion.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// An argument whose conversion throws ends the call with that exception before the context does
// anything (Web IDL converts every argument before the operation runs).
TEST_F(WebGLBindingsTest, AnArgumentThatThrowsWhileConvertingEndsTheCall)
{
    // A shared object whose valueOf throws `error` sits in a later argument of each call, or
    // inside a list, or as the source's toString; each call must rethrow that same error object.
    // The checks after the loop show no call acted: no GL error, the clear colour still 0,0,0,0,
    // the uniform still 0.25 in every component, the shader source unchanged, and the viewport
    // still 0,0,32,32 from the drawing buffer.
    checkScript(R"JS(
        var p = program();
        gl.useProgram(p);
        var colour = gl.getUniformLocation(p, "colour");
        gl.uniform4f(colour, 0.25, 0.25, 0.25, 0.25);
        var shader = gl.createShader(gl.FRAGMENT_SHADER);
        gl.shaderSource(shader, 'void main() {}');
        var error = new Error('conversion');
        var throws = { valueOf: function () { throw error; } };
        var cases = [
            function () { gl.clearColor(1, throws, 1, 1); },
            function () { gl.enable(throws); },
            function () { gl.uniform4f(colour, 1, 1, throws, 1); },
            function () { gl.uniform4fv(colour, [1, 1, throws, 1]); },
            function () { gl.shaderSource(shader, { toString: function () { throw error; } }); },
            function () { gl.viewport(0, 0, throws, 1); },
        ];
        cases.forEach(function (call, index) {
            var caught = null;
            try { call(); } catch (e) { caught = e; }
            assertEqual(caught, error, 'case ' + index);
        });
        assertEqual(gl.getError(), gl.NO_ERROR, 'no call reached the context');
        assertEqual(Array.prototype.join.call(gl.getParameter(gl.COLOR_CLEAR_VALUE)), '0,0,0,0');
        assertEqual(Array.prototype.join.call(gl.getUniform(p, colour)), '0.25,0.25,0.25,0.25');
        assertEqual(gl.getShaderSource(shader), 'void main() {}');
        assertEqual(Array.prototype.join.call(gl.getParameter(gl.VIEWPORT)), '0,0,' + gl.drawingBufferWidth + ',' + gl.drawingBufferHeight);
    )JS");
}

// Two active attributes on one location fail the link, a matrix's columns counted, though the
// driver lets them alias; a program that was in use draws nothing after such a link.
TEST_F(WebGLBindingsTest, AttributesBoundToOneLocationFailTheLink)
{
    // link() compiles and links with the given bindings and returns the program whatever its
    // status. A mat3 takes three consecutive locations, so m at 0 holds 0 to 2: b at 3 links, b at
    // 2 collides, and m at 1 with b at 1 collides; two vec4s at 2 collide too. Binding both to 0
    // links when the shader never reads b. Relinking the in-use program with b moved to 0 fails
    // without a GL error, and drawing afterwards gives INVALID_OPERATION.
    checkScript(R"JS(
        function link(declarations, use, bindings) {
            var vs = gl.createShader(gl.VERTEX_SHADER);
            gl.shaderSource(vs, declarations + " void main() { gl_Position = " + use + "; }");
            gl.compileShader(vs);
            var fs = gl.createShader(gl.FRAGMENT_SHADER);
            gl.shaderSource(fs, "void main() { gl_FragColor = vec4(1.0); }");
            gl.compileShader(fs);
            var p = gl.createProgram();
            gl.attachShader(p, vs);
            gl.attachShader(p, fs);
            for (var name in bindings)
                gl.bindAttribLocation(p, bindings[name], name);
            gl.linkProgram(p);
            return p;
        }
        var vectors = ["attribute vec4 a; attribute vec4 b;", "a + b"];
        var matrix = ["attribute mat3 m; attribute vec4 b;", "vec4(m[0] + m[2], 1.0) + b"];
        // [shader, bindings, links]
        [[vectors, { a: 0, b: 1 }, true], [vectors, { a: 2, b: 2 }, false], [matrix, { m: 0, b: 3 }, true],
            [matrix, { m: 0, b: 2 }, false], [matrix, { m: 1, b: 1 }, false]].forEach(function (c) {
            var p = link(c[0][0], c[0][1], c[1]);
            assertEqual(gl.getProgramParameter(p, gl.LINK_STATUS), c[2], JSON.stringify(c[1]));
        });
        // An attribute the shader never reads takes no location.
        var unused = link("attribute vec4 a; attribute vec4 b;", "a", { a: 0, b: 0 });
        assertEqual(gl.getProgramParameter(unused, gl.LINK_STATUS), true, "inactive attribute");

        var p = link(vectors[0], vectors[1], { a: 0, b: 1 });
        gl.useProgram(p);
        gl.bindAttribLocation(p, 0, "b");
        gl.linkProgram(p);
        assertEqual(gl.getProgramParameter(p, gl.LINK_STATUS), false, "relinked aliased");
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "draw with the failed program");
    )JS");
}

// Object parameters convert as Web IDL says: a number or an object of another interface throws a
// TypeError; null and undefined are null where the parameter is nullable and throw where not.
TEST_F(WebGLBindingsTest, ObjectArgumentsOfTheWrongTypeThrowTypeError)
{
    // Each string in `throwing` is evaluated and must throw TypeError: numbers, strings, plain
    // objects and objects of another interface where a WebGL object goes, and null or undefined
    // where the parameter is not nullable, as for the shaders and programs of the compile, link,
    // attach and query calls. No GL error follows them. The nullable list accepts null and
    // undefined for bindings, useProgram, deleteTexture and isBuffer. A null texture attached to
    // the default framebuffer is a GL error, INVALID_OPERATION, not a TypeError.
    checkScript(R"JS(
        var p = program();
        var shader = gl.getAttachedShaders(p)[0];
        var buffer = gl.createBuffer(), texture = gl.createTexture();
        var throwing = [
            "gl.bindBuffer(gl.ARRAY_BUFFER, 0)", "gl.bindBuffer(gl.ARRAY_BUFFER, texture)",
            "gl.bindTexture(gl.TEXTURE_2D, 1)", "gl.bindTexture(gl.TEXTURE_2D, 'foo')",
            "gl.bindFramebuffer(gl.FRAMEBUFFER, {})", "gl.bindRenderbuffer(gl.RENDERBUFFER, buffer)",
            "gl.useProgram(shader)", "gl.deleteBuffer(texture)", "gl.isTexture(buffer)",
            "gl.compileShader(undefined)", "gl.compileShader(null)", "gl.compileShader(p)",
            "gl.linkProgram(undefined)", "gl.attachShader(p, undefined)", "gl.attachShader(undefined, shader)",
            "gl.detachShader(p, null)", "gl.shaderSource(undefined, 'foo')",
            "gl.bindAttribLocation(undefined, 0, 'foo')", "gl.getProgramParameter(undefined, gl.LINK_STATUS)",
            "gl.getProgramInfoLog(null)", "gl.getShaderParameter(undefined, gl.COMPILE_STATUS)",
            "gl.getShaderInfoLog(undefined)", "gl.getShaderSource(undefined)", "gl.getUniform(undefined, null)",
            "gl.getUniformLocation(undefined, 'foo')", "gl.getAttribLocation(null, 'foo')",
            "gl.getActiveUniform(null, 0)", "gl.getActiveAttrib(undefined, 0)", "gl.validateProgram(null)",
            "gl.getAttachedShaders(undefined)",
        ];
        throwing.forEach(function (call) {
            var caught = null;
            try { eval(call); } catch (e) { caught = e; }
            assert(caught instanceof TypeError, call + " threw " + caught);
        });
        assertEqual(gl.getError(), gl.NO_ERROR, "no call reached the context");
        var nullable = [
            "gl.bindBuffer(gl.ARRAY_BUFFER, null)", "gl.bindBuffer(gl.ARRAY_BUFFER, undefined)",
            "gl.bindTexture(gl.TEXTURE_2D, null)", "gl.bindFramebuffer(gl.FRAMEBUFFER, undefined)",
            "gl.bindRenderbuffer(gl.RENDERBUFFER, null)", "gl.useProgram(null)", "gl.deleteTexture(null)",
            "gl.isBuffer(undefined)",
        ];
        nullable.forEach(function (call) {
            eval(call);
            assertEqual(gl.getError(), gl.NO_ERROR, call);
        });
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, null, 0);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "null texture on the default framebuffer");
    )JS");
}

// Runs the script of a page made to print its cases into a <pre> in headless Chromium (the page
// and Chromium's answer, "name=value" lines, lie next to this file), with `gl` as the page's
// context, and compares each line with Chromium's.
void expectPageAnswersAsChromium(WebGLBindingsTest& test, const std::string& page)
{
    // The page and its transcript both sit beside this file, named page + ".html" and page +
    // ".txt".
    const std::string html = readSource("tests/rt2/script/bindings/webgl/" + page + ".html");
    // The first opening tag and the last closing tag bound the text taken, so a page keeps its
    // script in one block.
    const size_t begin = html.find("<script>");
    const size_t end = html.rfind("</script>");
    // A missing tag, or tags out of order, stops the helper with the page's name in the message.
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos && begin < end) << page;
    std::istringstream expected(readSource("tests/rt2/script/bindings/webgl/" + page + ".txt"));
    // The page's script is wrapped in a function taking `context`, with a local `document`:
    // createElement gives an object whose getContext returns that context, and getElementById
    // gives `out`, so whatever the page writes to textContent is the function's result. The
    // function is called with the fixture's `gl`. 8 is the length of "<script>", so the substr
    // starts after the opening tag and stops before the closing one.
    std::string script = "(function (context) { var out = {};"
                         "var document = { createElement: function () { return { getContext: function () {"
                         " return context; } }; }, getElementById: function () { return out; } };"
        + html.substr(begin + 8, end - begin - 8) + "\nreturn out.textContent; })(gl)";
    // The page's printed text, split into lines the same way as the transcript.
    std::istringstream actual(test.evalTextForPage(script));
    std::string want, got;
    // Counts compared lines; a transcript with no answer line would otherwise pass without
    // comparing anything.
    int lines = 0;
    while (std::getline(expected, want)) {
        // Blank lines and lines starting with # in the transcript are notes, not answers; the
        // page's own output is not filtered that way.
        if (want.empty() || want[0] == '#')
            continue;
        ++lines;
        // A page that printed fewer lines stops here, naming the transcript line it has no answer
        // for.
        ASSERT_TRUE(std::getline(actual, got)) << page << ": no line for " << want;
        // Whole lines are compared, name and value together, so a wrong value and a renamed case
        // both show.
        EXPECT_EQ(got, want) << page;
    }
    // A transcript that held only notes or nothing at all fails here.
    EXPECT_GT(lines, 0) << page;
    // Any line left over once the transcript is used up is an answer the transcript does not have.
    EXPECT_FALSE(std::getline(actual, got)) << page << ": a line Chromium has not: " << got;
}

// Blending with constant factors, stencil faces at draw, texture parameters without a texture
// and draws of no vertices give the errors Chromium gives.
TEST_F(WebGLBindingsTest, ErrorRulesAsBrowsersGiveThem)
{
    // The page asks for a stencil buffer, which the stencil rules need.
    auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement);
    // The replacement context takes its size from this 8x8 canvas, so it is sized first.
    canvas->setWidth(8);
    canvas->setHeight(8);
    // Replaces the fixture's screen context in m_gl with a canvas context requesting a stencil
    // buffer on top of the defaults; unlike SetUp's context, contextSetup is not run for it.
    m_gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(
        canvas.get(), WebGLRenderingContext::kDefaultAttributes | WebGLRenderingContext::kAttributeStencil));
    JSContextRef ctx = context();
    // The same two steps as SetUp: the native wrapper is set as the global, then replaced with its
    // page object.
    setProperty(ctx, JSContextGetGlobalObject(ctx), "gl", CoreObject::getScriptObject(ctx, m_gl.get()));
    eval("gl = vesko_native._webgame.webglPageContext(gl);");
    // The page runs against the stencil-capable context just made.
    expectPageAnswersAsChromium(*this, "error_rules_chromium");
}

// getActiveAttrib/getActiveUniform and getShaderPrecisionFormat answer instances of global,
// non-constructible interfaces; the uniform calls' list argument throws TypeError unless it is a
// typed array or an iterable.
TEST_F(WebGLBindingsTest, InterfacesAndListArgumentsAsBrowsersGiveThem)
{
    // Runs interfaces_chromium.html against the fixture's main context and compares its lines with
    // interfaces_chromium.txt.
    expectPageAnswersAsChromium(*this, "interfaces_chromium");
}

// getError answers each kind of error once in the order they came, the other version's texture
// targets are refused, bufferData resolves its overloads as the IDL does (null is no data,
// DataViews give bytes, anything else a size) and every getUniformLocation call gives a new object.
TEST_F(WebGLBindingsTest, ContextRulesAsBrowsersGiveThem)
{
    // Runs context_rules_chromium.html against the fixture's main context and compares its lines
    // with context_rules_chromium.txt.
    expectPageAnswersAsChromium(*this, "context_rules_chromium");
}

// Each case runs on a clean error state and names the error WebGL gives for it.
TEST_F(WebGLBindingsTest, ValidationErrorsFollowWebGL)
{
    // A separate context, so its objects are foreign to gl and the last check can show that gl's
    // errors never reached it.
    auto other = addOtherContext();
    // Each case first drains getError, since a context can hold several error kinds at once, then
    // runs its call and expects one error. maxLevel is log2 of MAX_TEXTURE_SIZE, 12 for 4096,
    // where only a 1x1 image fits; 2x2 there, or any size one level further, is INVALID_VALUE. At
    // level 1, 4 wide is a power of two and accepted while 3 wide is not. Programs, buffers and
    // shaders from `other` give INVALID_OPERATION. After the loop, the accepted mipmap hint holds
    // NICEST and the refused blendEquation left FUNC_ADD.
    checkScript(R"JS(
        var p = program();
        triangle();
        gl.useProgram(p);
        var elements = gl.createBuffer();
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, elements);
        gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2]), gl.STATIC_DRAW);
        var texture = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, texture);
        var maxLevel = Math.round(Math.log(gl.getParameter(gl.MAX_TEXTURE_SIZE)) / Math.LN2);
        function tex(level, size, format, type) {
            return function () {
                gl.texImage2D(gl.TEXTURE_2D, level, format || gl.RGBA, size, size, 0, format || gl.RGBA,
                    type || gl.UNSIGNED_BYTE, null);
            };
        }
        function attached() {
            var q = program();
            var shaders = gl.getAttachedShaders(q);
            return { program: q, vertex: shaders[0], fragment: shaders[1] };
        }
        var cases = [
            ["drawArrays with a mode WebGL lacks", function () { gl.drawArrays(0x0008, 0, 1); }, gl.INVALID_ENUM],
            ["drawArrays with a bad mode and no vertices", function () { gl.drawArrays(0x0009, 0, 0); },
                gl.INVALID_ENUM],
            ["drawArrays of no vertices", function () { gl.drawArrays(gl.TRIANGLES, 0, 0); }, gl.NO_ERROR],
            ["drawArrays of a negative count", function () { gl.drawArrays(gl.TRIANGLES, 0, -1); },
                gl.INVALID_VALUE],
            ["drawElements with a mode WebGL lacks",
                function () { gl.drawElements(0x0007, 3, gl.UNSIGNED_SHORT, 0); }, gl.INVALID_ENUM],
            ["drawElements of 32-bit indices without their extension",
                function () { gl.drawElements(gl.TRIANGLES, 1, gl.UNSIGNED_INT, 0); }, gl.INVALID_ENUM],
            ["drawElements of no indices", function () { gl.drawElements(gl.TRIANGLES, 0, gl.UNSIGNED_SHORT, 0); },
                gl.NO_ERROR],
            ["detachShader of an attached shader",
                function () { var a = attached(); gl.detachShader(a.program, a.vertex); }, gl.NO_ERROR],
            ["detachShader of a shader twice", function () {
                var a = attached(); gl.detachShader(a.program, a.vertex); gl.detachShader(a.program, a.vertex);
            }, gl.INVALID_OPERATION],
            ["attachShader of a second vertex shader",
                function () { var a = attached(); gl.attachShader(a.program, gl.createShader(gl.VERTEX_SHADER)); },
                gl.INVALID_OPERATION],
            ["createShader of a bad type", function () { gl.createShader(gl.TRIANGLES); }, gl.INVALID_ENUM],
            ["texImage2D at the last level, 1x1", tex(maxLevel, 1), gl.NO_ERROR],
            ["texImage2D one level beyond the last", tex(maxLevel + 1, 1), gl.INVALID_VALUE],
            ["texImage2D at a level too small for the size", tex(maxLevel, 2), gl.INVALID_VALUE],
            ["texImage2D of a negative level", tex(-1, 1), gl.INVALID_VALUE],
            ["texImage2D of type BYTE", tex(0, 1, gl.RGBA, gl.BYTE), gl.INVALID_ENUM],
            ["texImage2D of FLOAT without its extension", tex(0, 1, gl.RGBA, gl.FLOAT), gl.INVALID_ENUM],
            ["texImage2D of an unknown format", tex(0, 1, 0x1234), gl.INVALID_ENUM],
            ["texImage2D of 565 as RGBA", tex(0, 1, gl.RGBA, gl.UNSIGNED_SHORT_5_6_5), gl.INVALID_OPERATION],
            ["texImage2D of level 1, 4 wide", tex(1, 4), gl.NO_ERROR],
            ["texImage2D of level 1, 3 wide", tex(1, 3), gl.INVALID_VALUE],
            ["copyTexImage2D of level 1, 3 wide", function () {
                gl.copyTexImage2D(gl.TEXTURE_2D, 1, gl.RGBA, 0, 0, 3, 3, 0);
            }, gl.INVALID_VALUE],
            ["texImage2D with internalformat unlike format", function () {
                gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
            }, gl.INVALID_OPERATION],
            ["texImage2D with a border", function () {
                gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, null);
            }, gl.INVALID_VALUE],
            ["useProgram of another context's program",
                function () { gl.useProgram(other.createProgram()); }, gl.INVALID_OPERATION],
            ["bindBuffer of another context's buffer",
                function () { gl.bindBuffer(gl.ARRAY_BUFFER, other.createBuffer()); }, gl.INVALID_OPERATION],
            ["bindTexture of a texture of this context", function () { gl.bindTexture(gl.TEXTURE_2D, texture); },
                gl.NO_ERROR],
            ["deleteProgram of another context's program",
                function () { gl.deleteProgram(other.createProgram()); }, gl.INVALID_OPERATION],
            ["getProgramInfoLog of another context's program",
                function () { gl.getProgramInfoLog(other.createProgram()); }, gl.INVALID_OPERATION],
            ["getShaderInfoLog of another context's shader",
                function () { gl.getShaderInfoLog(other.createShader(gl.VERTEX_SHADER)); }, gl.INVALID_OPERATION],
            ["getBufferParameter of a bad name", function () {
                assertEqual(gl.getBufferParameter(gl.ARRAY_BUFFER, 0x1234), null);
            }, gl.INVALID_ENUM],
            ["getBufferParameter of a bad target", function () {
                assertEqual(gl.getBufferParameter(0x1234, gl.BUFFER_SIZE), null);
            }, gl.INVALID_ENUM],
            ["blendEquation of MIN_EXT without its extension", function () { gl.blendEquation(0x8007); },
                gl.INVALID_ENUM],
            ["hint of the derivative hint without its extension", function () { gl.hint(0x8B8B, gl.NICEST); },
                gl.INVALID_ENUM],
            ["hint of a bad mode", function () { gl.hint(gl.GENERATE_MIPMAP_HINT, 0x1234); }, gl.INVALID_ENUM],
            ["hint of the mipmap hint", function () { gl.hint(gl.GENERATE_MIPMAP_HINT, gl.NICEST); }, gl.NO_ERROR],
            ["pixelStorei of an alignment of 3", function () { gl.pixelStorei(gl.UNPACK_ALIGNMENT, 3); },
                gl.INVALID_VALUE],
            ["pixelStorei of an unknown name", function () { gl.pixelStorei(0x1234, 1); }, gl.INVALID_ENUM],
            ["activeTexture beyond the units", function () { gl.activeTexture(gl.TEXTURE0 + 4096); },
                gl.INVALID_ENUM],
            ["depthRange with near beyond far", function () { gl.depthRange(1, 0); }, gl.INVALID_OPERATION],
            ["generateMipmap of a texture of 3x4", function () {
                var t = gl.createTexture();
                gl.bindTexture(gl.TEXTURE_2D, t);
                gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 3, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
                gl.generateMipmap(gl.TEXTURE_2D);
            }, gl.INVALID_OPERATION],
            ["bindTexture of a deleted texture", function () {
                var t = gl.createTexture();
                gl.deleteTexture(t);
                gl.bindTexture(gl.TEXTURE_2D, t);
            }, gl.INVALID_OPERATION],
            ["framebufferTexture2D of level 1", function () {
                gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());
                gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 1);
                gl.bindFramebuffer(gl.FRAMEBUFFER, null);
            }, gl.INVALID_VALUE],
            ["framebufferTexture2D without a framebuffer", function () {
                gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
            }, gl.INVALID_OPERATION],
            ["uniformMatrix2fv transposed", function () {
                gl.uniformMatrix2fv(gl.getUniformLocation(p, "colour"), true, [1, 0, 0, 1]);
            }, gl.INVALID_VALUE],
            ["uniform4fv of no values", function () { gl.uniform4fv(gl.getUniformLocation(p, "colour"), []); },
                gl.INVALID_VALUE],
            ["uniform4fv of no values at a null location", function () { gl.uniform4fv(null, []); }, gl.NO_ERROR],
            ["vertexAttrib4fv of three values", function () { gl.vertexAttrib4fv(1, [1, 2, 3]); }, gl.INVALID_VALUE],
            ["getUniformLocation of a 257-character name", function () {
                assertEqual(gl.getUniformLocation(p, "a" + new Array(257).join("b")), null);
            }, gl.INVALID_VALUE],
            ["getUniformLocation of a reserved name", function () {
                assertEqual(gl.getUniformLocation(p, "webgl_colour"), null);
            }, gl.NO_ERROR],
            ["getAttribLocation of a reserved name", function () {
                assertEqual(gl.getAttribLocation(p, "_webgl_position"), -1);
            }, gl.NO_ERROR],
            ["bindAttribLocation of a reserved name", function () {
                gl.bindAttribLocation(gl.createProgram(), 1, "webgl_position");
            }, gl.INVALID_OPERATION],
            ["readPixels of LUMINANCE", function () {
                gl.readPixels(0, 0, 1, 1, gl.LUMINANCE, gl.UNSIGNED_BYTE, new Uint8Array(4));
            }, gl.INVALID_ENUM],
        ];
        cases.forEach(function (c) {
            while (gl.getError() !== gl.NO_ERROR) {}
            c[1]();
            assertEqual(gl.getError(), c[2], c[0]);
        });
        assertEqual(gl.getParameter(gl.GENERATE_MIPMAP_HINT), gl.NICEST);
        assertEqual(gl.getParameter(gl.BLEND_EQUATION), gl.FUNC_ADD);
        // The other context saw none of it.
        assertEqual(other.getError(), other.NO_ERROR);
    )JS");
    // Compared after many refused calls and one other context, so only the accepted calls should
    // show in the state.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Framebuffers as WebGL judges them: its completeness rules over GL's, the calls refused (and
// drawing nothing) while the bound framebuffer is incomplete, feedback loops through the
// program's samplers, and deleted attachments leaving the bound framebuffer. The expected
// values are what a browser answers to the same script.
TEST_F(WebGLBindingsTest, FramebuffersFollowWebGLsAttachmentRules)
{
    // renderbuffer(), texture() and framebuffer() make fresh objects and leave them bound;
    // framebuffer() uses framebufferTexture2D for a WebGLTexture and framebufferRenderbuffer
    // otherwise, so [C, null] detaches through the renderbuffer call. The status table covers
    // formats at the wrong point, two depth points at once (UNSUPPORTED), attachments with no
    // storage or no size, differing sizes (8x4 against 4x4 is INCOMPLETE_DIMENSIONS) and no
    // attachment, each without a GL error. The later parts check refused calls draw nothing,
    // feedback loops through samplers and sampler arrays, and deletion while bound or unbound.
    checkScript(R"JS(
        // Each case builds a framebuffer on a fresh object; sizes are 4x4 unless said.
        function renderbuffer(format, width, height) {
            var r = gl.createRenderbuffer();
            gl.bindRenderbuffer(gl.RENDERBUFFER, r);
            gl.renderbufferStorage(gl.RENDERBUFFER, format, width === undefined ? 4 : width,
                height === undefined ? 4 : height);
            return r;
        }
        function texture(width, height) {
            var t = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, t);
            if (width !== undefined)
                gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
            return t;
        }
        function framebuffer(attachments) {
            var f = gl.createFramebuffer();
            gl.bindFramebuffer(gl.FRAMEBUFFER, f);
            attachments.forEach(function (a) {
                if (a[1] instanceof WebGLTexture)
                    gl.framebufferTexture2D(gl.FRAMEBUFFER, a[0], gl.TEXTURE_2D, a[1], 0);
                else
                    gl.framebufferRenderbuffer(gl.FRAMEBUFFER, a[0], gl.RENDERBUFFER, a[1]);
            });
            return f;
        }
        var C = gl.COLOR_ATTACHMENT0, D = gl.DEPTH_ATTACHMENT, S = gl.STENCIL_ATTACHMENT,
            DS = gl.DEPTH_STENCIL_ATTACHMENT;
        function colour() { return renderbuffer(gl.RGBA4); }
        var statuses = [
            ["colour", [[C, colour()]], gl.FRAMEBUFFER_COMPLETE],
            ["colour and depth", [[C, colour()], [D, renderbuffer(gl.DEPTH_COMPONENT16)]], gl.FRAMEBUFFER_COMPLETE],
            ["colour and depth-stencil", [[C, colour()], [DS, renderbuffer(gl.DEPTH_STENCIL)]],
                gl.FRAMEBUFFER_COMPLETE],
            ["texture and depth", [[C, texture(4, 4)], [D, renderbuffer(gl.DEPTH_COMPONENT16)]],
                gl.FRAMEBUFFER_COMPLETE],
            ["depth at the stencil point", [[C, colour()], [S, renderbuffer(gl.DEPTH_COMPONENT16)]],
                gl.FRAMEBUFFER_INCOMPLETE_ATTACHMENT],
            ["depth at the depth-stencil point", [[C, colour()], [DS, renderbuffer(gl.DEPTH_COMPONENT16)]],
                gl.FRAMEBUFFER_INCOMPLETE_ATTACHMENT],
            ["stencil at the depth point", [[C, colour()], [D, renderbuffer(gl.STENCIL_INDEX8)]],
                gl.FRAMEBUFFER_INCOMPLETE_ATTACHMENT],
            ["depth-stencil at the depth point", [[C, colour()], [D, renderbuffer(gl.DEPTH_STENCIL)]],
                gl.FRAMEBUFFER_INCOMPLETE_ATTACHMENT],
            ["depth-stencil at the stencil point", [[C, colour()], [S, renderbuffer(gl.DEPTH_STENCIL)]],
                gl.FRAMEBUFFER_INCOMPLETE_ATTACHMENT],
            ["depth at the colour point", [[C, renderbuffer(gl.DEPTH_COMPONENT16)]],
                gl.FRAMEBUFFER_INCOMPLETE_ATTACHMENT],
            ["depth and stencil", [[C, colour()], [D, renderbuffer(gl.DEPTH_COMPONENT16)],
                [S, renderbuffer(gl.STENCIL_INDEX8)]], gl.FRAMEBUFFER_UNSUPPORTED],
            ["depth and depth-stencil", [[C, colour()], [D, renderbuffer(gl.DEPTH_COMPONENT16)],
                [DS, renderbuffer(gl.DEPTH_STENCIL)]], gl.FRAMEBUFFER_UNSUPPORTED],
            ["stencil and depth-stencil", [[C, colour()], [S, renderbuffer(gl.STENCIL_INDEX8)],
                [DS, renderbuffer(gl.DEPTH_STENCIL)]], gl.FRAMEBUFFER_UNSUPPORTED],
            ["a colour of no size", [[C, renderbuffer(gl.RGBA4, 0, 0)]], gl.FRAMEBUFFER_INCOMPLETE_ATTACHMENT],
            ["a renderbuffer without storage", [[C, (function () {
                var r = gl.createRenderbuffer(); gl.bindRenderbuffer(gl.RENDERBUFFER, r); return r; })()]],
                gl.FRAMEBUFFER_INCOMPLETE_ATTACHMENT],
            ["a texture never defined", [[C, texture()]], gl.FRAMEBUFFER_INCOMPLETE_ATTACHMENT],
            ["colour and a wider depth", [[C, colour()], [D, renderbuffer(gl.DEPTH_COMPONENT16, 8, 4)]],
                gl.FRAMEBUFFER_INCOMPLETE_DIMENSIONS],
            ["a wider texture and depth", [[C, texture(8, 4)], [D, renderbuffer(gl.DEPTH_COMPONENT16)]],
                gl.FRAMEBUFFER_INCOMPLETE_DIMENSIONS],
            ["nothing", [], gl.FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT],
            ["colour then none", [[C, colour()], [C, null]], gl.FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT],
        ];
        statuses.forEach(function (c) {
            framebuffer(c[1]);
            assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), c[2], c[0]);
            assertEqual(gl.getError(), gl.NO_ERROR, c[0] + " error");
        });
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);

        // A complete framebuffer cleared green; a depth buffer of another size makes it
        // incomplete, and every call that draws or reads is refused and draws nothing.
        var p = program();
        var b = triangle();
        gl.useProgram(p);
        gl.uniform4f(gl.getUniformLocation(p, "colour"), 1, 0, 0, 1);
        var elements = gl.createBuffer();
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, elements);
        gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2]), gl.STATIC_DRAW);
        var target = texture(4, 4);
        var copy = texture(4, 4);
        var depth = renderbuffer(gl.DEPTH_COMPONENT16, 8, 8);
        framebuffer([[C, target]]);
        gl.clearColor(0, 1, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, D, gl.RENDERBUFFER, depth);
        assertEqual(gl.getError(), gl.NO_ERROR);
        gl.clearColor(1, 0, 0, 1);
        var refused = [
            ["clear", function () { gl.clear(gl.COLOR_BUFFER_BIT); }],
            ["drawArrays", function () { gl.drawArrays(gl.TRIANGLES, 0, 3); }],
            ["drawElements", function () { gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0); }],
            ["readPixels", function () { gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4)); }],
            ["copyTexImage2D", function () { gl.copyTexImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 0, 0, 2, 2, 0); }],
            ["copyTexSubImage2D", function () { gl.copyTexSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 0, 0, 2, 2); }],
        ];
        refused.forEach(function (c) {
            c[1]();
            assertEqual(gl.getError(), gl.INVALID_FRAMEBUFFER_OPERATION, c[0]);
        });
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, D, gl.RENDERBUFFER, null);
        var pixel = new Uint8Array(4);
        gl.readPixels(1, 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        assertEqual(Array.prototype.join.call(pixel), "0,255,0,255", "nothing drawn while incomplete");
        // The copy target kept its 4x4 level: a sub-image at 3,3 still fits it.
        gl.copyTexSubImage2D(gl.TEXTURE_2D, 0, 3, 3, 0, 0, 1, 1);
        assertEqual(gl.getError(), gl.NO_ERROR, "copy target untouched");
        // The framebuffer complete again with the size changed back.
        gl.bindRenderbuffer(gl.RENDERBUFFER, depth);
        gl.renderbufferStorage(gl.RENDERBUFFER, gl.DEPTH_COMPONENT16, 4, 4);
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, D, gl.RENDERBUFFER, depth);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE, "sizes agree again");
        gl.bindTexture(gl.TEXTURE_2D, target);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_INCOMPLETE_DIMENSIONS,
            "the texture redefined smaller");
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);

        // Feedback loops: drawing while a texture the program samples is the framebuffer's.
        var sampling = program("precision mediump float; uniform sampler2D a; uniform sampler2D b[2];"
            + " void main() { gl_FragColor = texture2D(a, vec2(0.5)) + texture2D(b[0], vec2(0.5))"
            + " + texture2D(b[1], vec2(0.5)); }");
        gl.useProgram(sampling);
        var unit = [texture(4, 4), texture(4, 4), texture(4, 4), texture(4, 4)];
        for (var u = 0; u < 4; ++u) {
            gl.activeTexture(gl.TEXTURE0 + u);
            gl.bindTexture(gl.TEXTURE_2D, unit[u]);
        }
        gl.activeTexture(gl.TEXTURE0);
        // a on unit 0, b on units 1 and 2 once set; unit 3 is sampled by nothing.
        gl.uniform1iv(gl.getUniformLocation(sampling, "b"), [1, 2]);
        var loops = [
            ["a sampled texture", unit[0], function () { gl.drawArrays(gl.TRIANGLES, 0, 3); }, gl.INVALID_OPERATION],
            ["an array element's texture", unit[2], function () { gl.drawArrays(gl.TRIANGLES, 0, 3); },
                gl.INVALID_OPERATION],
            ["by drawElements", unit[1], function () { gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0); },
                gl.INVALID_OPERATION],
            ["a texture on a unit no sampler reads", unit[3], function () { gl.drawArrays(gl.TRIANGLES, 0, 3); },
                gl.NO_ERROR],
            ["a sampler moved onto the attached texture's unit", unit[3], function () {
                gl.uniform1i(gl.getUniformLocation(sampling, "a"), 3);
                gl.drawArrays(gl.TRIANGLES, 0, 3);
            }, gl.INVALID_OPERATION],
            ["a sampler moved away again", unit[3], function () {
                gl.uniform1i(gl.getUniformLocation(sampling, "a"), 0);
                gl.drawArrays(gl.TRIANGLES, 0, 3);
            }, gl.NO_ERROR],
            ["a program that samples nothing", unit[0], function () {
                gl.useProgram(p);
                gl.drawArrays(gl.TRIANGLES, 0, 3);
                gl.useProgram(sampling);
            }, gl.NO_ERROR],
        ];
        loops.forEach(function (c) {
            framebuffer([[C, c[1]]]);
            gl.clearColor(0, 0, 1, 1);
            gl.clear(gl.COLOR_BUFFER_BIT);
            c[2]();
            assertEqual(gl.getError(), c[3], c[0]);
            if (c[3] !== gl.NO_ERROR) {
                gl.readPixels(1, 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
                assertEqual(Array.prototype.join.call(pixel), "0,0,255,255", c[0] + " drew nothing");
            }
        });
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);

        // A depth-stencil buffer displaces a depth buffer while attached; deleted, it gives the
        // depth point back, and the depth test works again.
        gl.useProgram(p);
        var colourTexture = texture(4, 4);
        var depthOnly = renderbuffer(gl.DEPTH_COMPONENT16);
        var both = renderbuffer(gl.DEPTH_STENCIL);
        framebuffer([[C, colourTexture], [D, depthOnly], [DS, both]]);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_UNSUPPORTED, "two depth points");
        gl.deleteRenderbuffer(both);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE, "depth-stencil deleted");
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, DS, gl.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE),
            gl.NONE);
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, D, gl.FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
            depthOnly);
        gl.enable(gl.DEPTH_TEST);
        gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
        gl.uniform4f(gl.getUniformLocation(p, "colour"), 0, 1, 0, 1);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        gl.uniform4f(gl.getUniformLocation(p, "colour"), 1, 0, 0, 1);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        gl.readPixels(1, 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        assertEqual(Array.prototype.join.call(pixel), "0,255,0,255", "the depth test holds the second draw back");
        gl.disable(gl.DEPTH_TEST);

        // Deleted attachments answer NONE; other names of an empty point are INVALID_ENUM.
        gl.deleteTexture(colourTexture);
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, C, gl.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE),
            gl.NONE, "deleted texture");
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, C, gl.FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
            null);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "a name of an empty point");
        // A renderbuffer never bound cannot be attached.
        var unbound = gl.createRenderbuffer();
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, S, gl.RENDERBUFFER, unbound);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "never-bound renderbuffer");
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, S, gl.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE),
            gl.NONE, "nothing attached");
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);

        // Objects deleted while their framebuffer is not bound stay attached to it, deleted
        // again or not; deleted while it is bound, they leave it.
        var C = gl.COLOR_ATTACHMENT0, NAME = gl.FRAMEBUFFER_ATTACHMENT_OBJECT_NAME;
        [["texture", function () { return texture(4, 4); }, function (t) { gl.deleteTexture(t); }],
         ["renderbuffer", function () { return renderbuffer(gl.RGBA4); }, function (r) { gl.deleteRenderbuffer(r); }]
        ].forEach(function (c) {
            var object = c[1]();
            var f = gl.createFramebuffer();
            gl.bindFramebuffer(gl.FRAMEBUFFER, f);
            if (c[0] === "texture")
                gl.framebufferTexture2D(gl.FRAMEBUFFER, C, gl.TEXTURE_2D, object, 0);
            else
                gl.framebufferRenderbuffer(gl.FRAMEBUFFER, C, gl.RENDERBUFFER, object);
            gl.bindFramebuffer(gl.FRAMEBUFFER, null);
            c[2](object);
            gl.bindFramebuffer(gl.FRAMEBUFFER, f);
            assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, C, NAME), object, c[0] + " kept");
            c[2](object);
            assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, C, NAME), object, c[0] + " deleted twice");
            assertEqual(gl.getError(), gl.NO_ERROR, c[0]);
            var second = c[1]();
            if (c[0] === "texture")
                gl.framebufferTexture2D(gl.FRAMEBUFFER, C, gl.TEXTURE_2D, second, 0);
            else
                gl.framebufferRenderbuffer(gl.FRAMEBUFFER, C, gl.RENDERBUFFER, second);
            c[2](second);
            assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, C, gl.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE),
                gl.NONE, c[0] + " deleted while bound");
            gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        });
)JS");
    // Compared after the final rebind to the default framebuffer, once every attachment change and
    // deletion above has been made.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Return values carry WebGL's JavaScript types: booleans for statuses, numbers for counts, typed
// arrays for vector uniforms, objects for attachments, and null with an error for queries that
// cannot be answered.
TEST_F(WebGLBindingsTest, ReturnValuesAreWebGLs)
{
    // nullWith checks both the null and the error left behind. The uniform table gives the type
    // per GLSL type: an array location answers one element (v is element 0, v[1] is 4,5,6), float
    // and sampler give numbers, ivec2 an Int32Array, bool a boolean, bvec2 a plain array, mat2 a
    // Float32Array. BUFFER_SIZE is 24: triangle's six floats of 4 bytes. The source keeps its
    // accented characters, surrogate pair and CRLF unchanged. A deleted but attached shader stays
    // a shader until detached. MIN_EXT is refused until EXT_blend_minmax is enabled.
    checkScript(R"JS(
        function noError(what) { assertEqual(gl.getError(), gl.NO_ERROR, what); }
        function nullWith(value, error, what) {
            assertEqual(value, null, what);
            assertEqual(gl.getError(), error, what);
        }
        var p = program("precision mediump float; uniform vec3 v[2]; uniform float f; uniform ivec2 i;"
            + " uniform bool b; uniform bvec2 bv; uniform mat2 m; uniform sampler2D s;"
            + " void main() { gl_FragColor = vec4(v[1], f) + vec4(float(i.y), b ? 1.0 : 0.0,"
            + " bv.y ? 1.0 : 0.0, m[1][0]) + texture2D(s, vec2(0.5)); }");
        // Booleans are booleans, counts are numbers.
        assertEqual(gl.getProgramParameter(p, gl.LINK_STATUS), true);
        assertEqual(gl.getProgramParameter(p, gl.DELETE_STATUS), false);
        assertEqual(gl.getProgramParameter(p, gl.VALIDATE_STATUS) === true
            || gl.getProgramParameter(p, gl.VALIDATE_STATUS) === false, true);
        assertEqual(gl.getProgramParameter(p, gl.ATTACHED_SHADERS), 2);
        var shaders = gl.getAttachedShaders(p);
        assertEqual(shaders.length, 2);
        assert(shaders[0] instanceof WebGLShader, "attached shaders are shaders");
        assertEqual(gl.getShaderParameter(shaders[0], gl.COMPILE_STATUS), true);
        assertEqual(gl.getShaderParameter(shaders[1], gl.SHADER_TYPE), gl.FRAGMENT_SHADER);
        assertEqual(gl.getShaderParameter(shaders[0], gl.DELETE_STATUS), false);
        assertEqual(gl.isEnabled(gl.BLEND), false);
        noError("queries");

        // Queries WebGL does not answer give null and the error.
        nullWith(gl.getProgramParameter(p, 0x1234), gl.INVALID_ENUM, "program parameter");
        nullWith(gl.getShaderParameter(shaders[0], 0x1234), gl.INVALID_ENUM, "shader parameter");
        nullWith(gl.getParameter(0x1234), gl.INVALID_ENUM, "parameter");
        nullWith(gl.getTexParameter(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER), gl.INVALID_OPERATION,
            "texture parameter without a texture");
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        assertEqual(gl.getTexParameter(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER), gl.LINEAR);
        nullWith(gl.getTexParameter(gl.TEXTURE_2D, 0x1234), gl.INVALID_ENUM, "texture parameter");
        nullWith(gl.getRenderbufferParameter(gl.RENDERBUFFER, gl.RENDERBUFFER_WIDTH), gl.INVALID_OPERATION,
            "renderbuffer parameter without a renderbuffer");
        nullWith(gl.getVertexAttrib(0, 0x1234), gl.INVALID_ENUM, "vertex attribute");
        nullWith(gl.getVertexAttrib(100000, gl.VERTEX_ATTRIB_ARRAY_ENABLED), gl.INVALID_VALUE, "attribute index");
        nullWith(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0,
            gl.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), gl.INVALID_OPERATION, "attachment of the default framebuffer");
        nullWith(gl.getUniformLocation(gl.createProgram(), "f"), gl.INVALID_OPERATION,
            "location in a program not linked");

        // Vertex attributes as the script set them.
        var b = triangle();
        assertEqual(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_ENABLED), true);
        assertEqual(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_NORMALIZED), false);
        assertEqual(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_SIZE), 2);
        assertEqual(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), b);
        gl.vertexAttrib4f(1, 1, 2, 3, 4);
        var current = gl.getVertexAttrib(1, gl.CURRENT_VERTEX_ATTRIB);
        assert(current instanceof Float32Array, "current attribute");
        assertEqual(Array.prototype.join.call(current), "1,2,3,4");
        assertEqual(gl.getBufferParameter(gl.ARRAY_BUFFER, gl.BUFFER_SIZE), 24);
        noError("vertex attributes");

        // Uniforms come back in their type.
        gl.useProgram(p);
        var at = function (name) { return gl.getUniformLocation(p, name); };
        gl.uniform3fv(at("v"), [1, 2, 3, 4, 5, 6]);
        gl.uniform1f(at("f"), 0.5);
        gl.uniform2i(at("i"), 7, 8);
        gl.uniform1i(at("b"), 1);
        gl.uniform2i(at("bv"), 0, 1);
        gl.uniformMatrix2fv(at("m"), false, [1, 2, 3, 4]);
        var cases = [
            ["v", Float32Array, "1,2,3"], ["v[1]", Float32Array, "4,5,6"], ["f", Number, "0.5"],
            ["i", Int32Array, "7,8"], ["b", Boolean, "true"], ["bv", Array, "false,true"],
            ["m", Float32Array, "1,2,3,4"], ["s", Number, "0"],
        ];
        cases.forEach(function (c) {
            var value = gl.getUniform(p, at(c[0]));
            if (c[1] === Number || c[1] === Boolean)
                assertEqual(typeof value, c[1] === Number ? "number" : "boolean", c[0]);
            else
                assert(value instanceof c[1], c[0] + " is a " + c[1].name);
            assertEqual(String(c[1] === Number || c[1] === Boolean ? value : Array.prototype.join.call(value)),
                c[2], c[0]);
        });
        noError("uniforms");

        // The source exactly as given, whatever its characters.
        var s = gl.createShader(gl.FRAGMENT_SHADER);
        var source = "// caf\u00e9 \u2713 \ud83d\ude00\r\nvoid main() {}\n";
        gl.shaderSource(s, source);
        assertEqual(gl.getShaderSource(s), source);

        // A deleted shader lives on while a program holds it.
        var q = program();
        var vertex = gl.getAttachedShaders(q)[0];
        gl.deleteShader(vertex);
        assertEqual(gl.isShader(vertex), true, "deleted but attached");
        assertEqual(gl.getShaderParameter(vertex, gl.DELETE_STATUS), true);
        gl.detachShader(q, vertex);
        assertEqual(gl.isShader(vertex), false, "deleted and detached");
        assertEqual(gl.getAttachedShaders(q).length, 1);
        noError("shader deletion");

        // Framebuffer attachments name their objects.
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        var t = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, t);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0);
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0,
            gl.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), gl.TEXTURE);
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0,
            gl.FRAMEBUFFER_ATTACHMENT_OBJECT_NAME), t);
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.DEPTH_ATTACHMENT,
            gl.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), gl.NONE);
        // WebGL's depth-stencil point, as engines query it.
        var ds = gl.createRenderbuffer();
        gl.bindRenderbuffer(gl.RENDERBUFFER, ds);
        gl.renderbufferStorage(gl.RENDERBUFFER, gl.DEPTH_STENCIL, 4, 4);
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_STENCIL_ATTACHMENT, gl.RENDERBUFFER, ds);
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.DEPTH_STENCIL_ATTACHMENT,
            gl.FRAMEBUFFER_ATTACHMENT_OBJECT_NAME), ds);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        noError("attachments");

        // MIN and MAX blend only once their extension is enabled.
        gl.blendEquation(0x8007);
        assertEqual(gl.getError(), gl.INVALID_ENUM);
        assertEqual(gl.getParameter(gl.BLEND_EQUATION), gl.FUNC_ADD);
        var minmax = gl.getExtension("EXT_blend_minmax");
        gl.blendEquation(minmax.MIN_EXT);
        noError("MIN_EXT");
        assertEqual(gl.getParameter(gl.BLEND_EQUATION), 0x8007);
        gl.blendEquation(gl.FUNC_ADD);
    )JS");
    // Compared after shaders, uniforms, attachments and the blend equation were all changed and
    // the equation put back to FUNC_ADD.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Checks the extension list against getExtension: every offered name is accepted in lower case and
// gives one object, some names must be offered and others must be absent and give null.
TEST_F(WebGLBindingsTest, ExtensionsAreOnlyWhatIsSupportedAndEnabled)
{
    // The tag check rules out both the extension's own name and a plain Object, so each extension
    // object prints with an interface name of its own, as OES_standard_derivatives prints [object
    // OESStandardDerivatives] in ConventionsOfTheFunctionTable.
    checkScript(R"JS(
        var supported = gl.getSupportedExtensions();
        supported.forEach(function (name) {
            var ext = gl.getExtension(name.toLowerCase());
            assert(ext !== null, name);
            assertEqual(ext, gl.getExtension(name), name + " is one object");
            // Of its interface, whose name is no extension's.
            var tag = Object.prototype.toString.call(ext);
            assert(tag !== "[object " + name + "]" && tag !== "[object Object]", name + " prints as " + tag);
        });
        ["OES_element_index_uint", "OES_texture_half_float", "WEBGL_depth_texture", "WEBGL_lose_context",
            "EXT_blend_minmax", "OES_standard_derivatives"].forEach(function (name) {
            assert(supported.indexOf(name) >= 0, name + " offered");
        });
        ["WEBGL_compressed_texture_pvrtc", "EXT_draw_buffers", "WEBGL_debug"]
            .forEach(function (name) {
                assertEqual(supported.indexOf(name), -1, name + " not offered");
                assertEqual(gl.getExtension(name), null, name);
            });
    )JS");
}

// Extensions not enabled yet: a fresh context each, since enabling cannot be undone.
// Block-compressed uploads take exactly the blocks that cover the rectangle, and a sub-rectangle
// starts and ends on block edges (or the level's edge). RGTC is backed by the driver here.
TEST_F(WebGLBindingsTest, CompressedTexturesTakeWholeBlocksAndDraw)
{
    // Before EXT_texture_compression_rgtc is enabled, 0x8DBB is INVALID_ENUM; afterwards the
    // extension's constant equals it and the format list holds it. With 8-byte 4x4 blocks, 8x12 is
    // 2x3 blocks, 48 bytes; level 1 of 1x1 implies a 2x2 level 0, not whole blocks, hence
    // INVALID_OPERATION; 16 bytes for 4x4 is INVALID_VALUE. 0x8DBD uses 16-byte blocks: each
    // sub-rectangle sends ceil(w/4) * ceil(h/4) * 16 bytes, 32 for 8x4. Only rectangles off the
    // block grid fail, or past the level's edge. The draw samples one block whose end points are
    // both 255.
    checkScript(R"JS(
        var red = 0x8DBB;
        var tex = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, tex);
        gl.compressedTexImage2D(gl.TEXTURE_2D, 0, red, 4, 4, 0, new Uint8Array(8));
        assertEqual(gl.getError(), gl.INVALID_ENUM, "format of an extension not enabled");
        var ext = gl.getExtension("EXT_texture_compression_rgtc");
        assert(ext !== null, "RGTC offered");
        assertEqual(ext.COMPRESSED_RED_RGTC1_EXT, red);
        assert(Array.prototype.indexOf.call(gl.getParameter(gl.COMPRESSED_TEXTURE_FORMATS), red) >= 0, "listed");
        // [level, width, height, bytes, error]: a 5x5 level needs 2x2 blocks of 8 bytes; level 0 is
        // whole blocks, and so is the level 0 a smaller level implies; in WebGL 1 a level past 0 has
        // sides that are powers of two.
        [[0, 4, 4, 8, gl.NO_ERROR], [0, 8, 12, 48, gl.NO_ERROR], [1, 2, 2, 8, gl.NO_ERROR], [2, 1, 1, 8, gl.NO_ERROR],
            [1, 5, 5, 32, gl.INVALID_VALUE], [2, 1, 3, 8, gl.INVALID_VALUE], [1, 1, 1, 8, gl.INVALID_OPERATION],
            [0, 5, 5, 32, gl.INVALID_OPERATION], [0, 4, 2, 8, gl.INVALID_OPERATION], [0, 4, 4, 16, gl.INVALID_VALUE],
            [0, 8, 4, 8, gl.INVALID_VALUE], [1, 5, 5, 24, gl.INVALID_VALUE]].forEach(function (c) {
            gl.compressedTexImage2D(gl.TEXTURE_2D, c[0], red, c[1], c[2], 0, new Uint8Array(c[3]));
            assertEqual(gl.getError(), c[4], c.join(" "));
        });
        gl.compressedTexImage2D(gl.TEXTURE_2D, 0, 0x8DBD, 8, 8, 0, new Uint8Array(2 * 2 * 16));
        gl.compressedTexImage2D(gl.TEXTURE_2D, 2, 0x8DBD, 2, 2, 0, new Uint8Array(16));
        assertEqual(gl.getError(), gl.NO_ERROR, "RGTC2 8x8 and its 2x2 level");
        // [level, x, y, width, height, error] on those levels: a rectangle ends on a block or the edge.
        [[0, 4, 0, 4, 4, gl.NO_ERROR], [0, 0, 4, 8, 4, gl.NO_ERROR], [2, 0, 0, 2, 2, gl.NO_ERROR],
            [0, 2, 0, 4, 4, gl.INVALID_OPERATION], [0, 0, 0, 3, 4, gl.INVALID_OPERATION],
            [2, 0, 0, 1, 2, gl.INVALID_OPERATION], [0, 4, 4, 4, 8, gl.INVALID_VALUE]].forEach(function (c) {
            var blocks = Math.ceil(c[3] / 4) * Math.ceil(c[4] / 4);
            gl.compressedTexSubImage2D(gl.TEXTURE_2D, c[0], c[1], c[2], c[3], c[4], 0x8DBD, new Uint8Array(blocks * 16));
            assertEqual(gl.getError(), c[5], c.join(" "));
        });

        // One RGTC1 block whose two end points are 255 reads as full red everywhere.
        gl.compressedTexImage2D(gl.TEXTURE_2D, 0, red, 4, 4, 0, new Uint8Array([255, 255, 0, 0, 0, 0, 0, 0]));
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        var p = program("precision mediump float; uniform sampler2D t;"
            + " void main() { gl_FragColor = vec4(texture2D(t, vec2(0.5)).rgb, 1.0); }");
        triangle();
        gl.useProgram(p);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        var pixel = new Uint8Array(4);
        gl.readPixels(16, 16, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        assertEqual(Array.prototype.join.call(pixel), "255,0,0,255");
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
}

// On a context with no extension enabled yet, shader directives and macros, compressed formats and
// the derivative hint are all absent; enabling each named extension then turns on only its own.
TEST_F(WebGLBindingsTest, ExtensionStateStartsDisabled)
{
    // compiles() returns the compile status. Each shader row names the extension that lets it
    // compile, or null for one that must keep failing: the draw-buffers directive, whose extension
    // is never enabled here, and a driver extension WebGL does not offer. Before enabling every
    // row fails; afterwards only the rows with a name compile. COMPRESSED_TEXTURE_FORMATS is empty
    // until the ETC1 extension is enabled and then lists exactly its format. The derivative hint
    // is INVALID_ENUM until enabled, then starts at DONT_CARE and takes NICEST.
    checkScript(R"JS(
        function compiles(type, source) {
            var s = gl.createShader(type);
            gl.shaderSource(s, source);
            gl.compileShader(s);
            return gl.getShaderParameter(s, gl.COMPILE_STATUS);
        }
        var shaders = [
            ["derivatives directive", "#extension GL_OES_standard_derivatives : enable\n"
                + "precision mediump float; varying vec2 t;"
                + " void main() { gl_FragColor = vec4(dFdx(t.x)); }", "OES_standard_derivatives"],
            ["derivatives macro", "#ifndef GL_OES_standard_derivatives\n#error not enabled\n#endif\n"
                + "void main() { gl_FragColor = vec4(1.0); }", "OES_standard_derivatives"],
            ["frag depth directive", "#extension GL_EXT_frag_depth : require\n"
                + "void main() { gl_FragDepthEXT = 0.5; gl_FragColor = vec4(1.0); }", "EXT_frag_depth"],
            ["draw buffers directive", "#extension GL_EXT_draw_buffers : require\n"
                + "void main() { gl_FragData[1] = vec4(1.0); }", null],
            ["a driver extension WebGL lacks", "#extension GL_OES_texture_3D : require\n"
                + "void main() { gl_FragColor = vec4(1.0); }", null],
        ];
        shaders.forEach(function (c) {
            assertEqual(compiles(gl.FRAGMENT_SHADER, c[1]), false, c[0] + " before enabling");
        });

        // Compressed formats are listed, and accepted, only once enabled.
        assertEqual(gl.getParameter(gl.COMPRESSED_TEXTURE_FORMATS).length, 0);
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        gl.compressedTexImage2D(gl.TEXTURE_2D, 0, 0x8D64, 4, 4, 0, new Uint8Array(8));
        assertEqual(gl.getError(), gl.INVALID_ENUM);

        // The derivative hint exists only with its extension, DONT_CARE at first.
        assertEqual(gl.getParameter(0x8B8B), null);
        assertEqual(gl.getError(), gl.INVALID_ENUM);

        shaders.forEach(function (c) {
            if (c[2])
                gl.getExtension(c[2]);
        });
        shaders.forEach(function (c) {
            assertEqual(compiles(gl.FRAGMENT_SHADER, c[1]), !!c[2], c[0] + " after enabling");
        });
        var derivatives = gl.getExtension("OES_standard_derivatives");
        assertEqual(gl.getParameter(derivatives.FRAGMENT_SHADER_DERIVATIVE_HINT_OES), gl.DONT_CARE);
        gl.hint(derivatives.FRAGMENT_SHADER_DERIVATIVE_HINT_OES, gl.NICEST);
        assertEqual(gl.getParameter(derivatives.FRAGMENT_SHADER_DERIVATIVE_HINT_OES), gl.NICEST);

        var etc1 = gl.getExtension("WEBGL_compressed_texture_etc1");
        assertEqual(Array.prototype.join.call(gl.getParameter(gl.COMPRESSED_TEXTURE_FORMATS)),
            String(etc1.COMPRESSED_RGB_ETC1_WEBGL));
        gl.compressedTexImage2D(gl.TEXTURE_2D, 0, etc1.COMPRESSED_RGB_ETC1_WEBGL, 4, 4, 0, new Uint8Array(8));
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
    // Compared after the extensions were enabled and an ETC1 upload was accepted.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// EXT_sRGB: sRGB textures decode when sampled, an sRGB renderbuffer or SRGB_ALPHA texture encodes
// what is drawn into it; the formats, the encoding query and the mipmap rule only once enabled.
TEST_F(WebGLBindingsTest, SrgbFormatsDecodeOnSamplingAndEncodeOnDrawing)
{
    // The constants are written as numbers and checked equal to the extension's once it is
    // enabled; before that, sRGB textures, renderbuffers and the encoding query are INVALID_ENUM.
    // Internal format and format must be the same unsized sRGB enum with UNSIGNED_BYTE, and the
    // sized SRGB8_ALPHA8 is a renderbuffer format only. near() reads pixel 4,4 and allows 2 of
    // difference. Sampling maps each pair's first value to its second, 127 to 54; drawing goes
    // back, writing 54/255 and reading 127. generateMipmap on an sRGB texture is refused, and an
    // SRGB texture makes the framebuffer incomplete.
    checkScript(R"JS(
        var SRGB = 0x8C40, SRGB_ALPHA = 0x8C42, SRGB8_ALPHA8 = 0x8C43, ENCODING = 0x8210;
        var tex = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, tex);
        gl.texImage2D(gl.TEXTURE_2D, 0, SRGB, 1, 1, 0, SRGB, gl.UNSIGNED_BYTE, null);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "texture before enabling");
        var rb = gl.createRenderbuffer();
        gl.bindRenderbuffer(gl.RENDERBUFFER, rb);
        gl.renderbufferStorage(gl.RENDERBUFFER, SRGB8_ALPHA8, 1, 1);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "renderbuffer before enabling");
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, ENCODING), null);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "encoding before enabling");

        var ext = gl.getExtension("EXT_sRGB");
        assert(ext !== null, "EXT_sRGB offered");
        assertEqual([ext.SRGB_EXT, ext.SRGB_ALPHA_EXT, ext.SRGB8_ALPHA8_EXT,
            ext.FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING_EXT].join(), [SRGB, SRGB_ALPHA, SRGB8_ALPHA8, ENCODING].join());
        assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, ENCODING),
            gl.LINEAR, "a linear texture");
        // [internal format, format, type, error]: sRGB is bytes only, and named the same twice.
        [[SRGB, SRGB, gl.UNSIGNED_BYTE, gl.NO_ERROR], [SRGB_ALPHA, SRGB_ALPHA, gl.UNSIGNED_BYTE, gl.NO_ERROR],
            [SRGB8_ALPHA8, SRGB8_ALPHA8, gl.UNSIGNED_BYTE, gl.INVALID_ENUM],
            [SRGB, gl.RGB, gl.UNSIGNED_BYTE, gl.INVALID_OPERATION],
            [gl.RGBA, SRGB_ALPHA, gl.UNSIGNED_BYTE, gl.INVALID_OPERATION],
            [SRGB_ALPHA, SRGB_ALPHA, gl.UNSIGNED_SHORT_4_4_4_4, gl.INVALID_OPERATION]].forEach(function (c) {
            gl.texImage2D(gl.TEXTURE_2D, 0, c[0], 2, 2, 0, c[1], c[2], null);
            assertEqual(gl.getError(), c[3], c.join(" "));
        });
        gl.renderbufferStorage(gl.RENDERBUFFER, SRGB, 1, 1);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "unsized renderbuffer");

        // Sampled: 0, 63, 127, 191 and 255 in sRGB are 0, 13, 54, 133 and 255 linear.
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        var p = program("precision mediump float; uniform sampler2D t;"
            + " void main() { gl_FragColor = texture2D(t, vec2(0.5)); }");
        var q = program("precision mediump float; uniform float v;"
            + " void main() { gl_FragColor = vec4(v, v, v, 1.0); }");
        triangle();
        var pixel = new Uint8Array(4);
        function near(expected, what) {
            gl.readPixels(4, 4, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
            assert(Math.abs(pixel[0] - expected) <= 2 && pixel[3] === 255,
                what + ": " + Array.prototype.join.call(pixel) + " for " + expected);
        }
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        var pairs = [[0, 0], [63, 13], [127, 54], [191, 133], [255, 255]];
        pairs.forEach(function (c) {
            gl.useProgram(p);
            gl.texImage2D(gl.TEXTURE_2D, 0, SRGB, 1, 1, 0, SRGB, gl.UNSIGNED_BYTE, new Uint8Array([c[0], c[0], c[0]]));
            gl.drawArrays(gl.TRIANGLES, 0, 3);
            near(c[1], "SRGB_EXT holding " + c[0]);
            gl.texImage2D(gl.TEXTURE_2D, 0, SRGB_ALPHA, 2, 2, 0, SRGB_ALPHA, gl.UNSIGNED_BYTE, null);
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 2, 2, SRGB_ALPHA, gl.UNSIGNED_BYTE,
                new Uint8Array(16).fill(c[0]).map(function (v, i) { return i % 4 === 3 ? 255 : v; }));
            gl.drawArrays(gl.TRIANGLES, 0, 3);
            near(c[1], "SRGB_ALPHA_EXT updated to " + c[0]);
        });
        assertEqual(gl.getError(), gl.NO_ERROR, "sampling");
        gl.generateMipmap(gl.TEXTURE_2D);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "no mipmaps of sRGB");

        // Drawn: into an SRGB8_ALPHA8 renderbuffer and an SRGB_ALPHA_EXT texture; an SRGB_EXT
        // texture is no colour attachment.
        gl.renderbufferStorage(gl.RENDERBUFFER, SRGB8_ALPHA8, 8, 8);
        var drawn = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, drawn);
        gl.texImage2D(gl.TEXTURE_2D, 0, SRGB_ALPHA, 8, 8, 0, SRGB_ALPHA, gl.UNSIGNED_BYTE, null);
        var loc = gl.getUniformLocation(q, "v");
        [function () { gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, rb); },
            function () { gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, drawn, 0); }]
            .forEach(function (attach, which) {
                var target = gl.createFramebuffer();
                gl.bindFramebuffer(gl.FRAMEBUFFER, target);
                attach();
                assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE, "attachment " + which);
                assertEqual(gl.getFramebufferAttachmentParameter(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, ENCODING),
                    SRGB, "encoding of attachment " + which);
                gl.useProgram(q);
                pairs.forEach(function (c) {
                    gl.uniform1f(loc, c[1] / 255);
                    gl.drawArrays(gl.TRIANGLES, 0, 3);
                    near(c[0], "attachment " + which + " drawn " + c[1]);
                });
            });
        gl.bindTexture(gl.TEXTURE_2D, tex);
        gl.texImage2D(gl.TEXTURE_2D, 0, SRGB, 8, 8, 0, SRGB, gl.UNSIGNED_BYTE, null);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
        assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_INCOMPLETE_ATTACHMENT);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.INVALID_FRAMEBUFFER_OPERATION);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    )JS");
    // Compared after a refused draw on the incomplete sRGB framebuffer and the rebind to the
    // default one.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// EXT_shader_texture_lod: GL takes the explicit-level lookups in GLSL ES 3.00 only, so such a
// fragment shader and the vertex shader it links with are translated; the page's names (even
// those GLSL ES 3.00 made its own) and attribute bindings hold.
TEST_F(WebGLBindingsTest, ExplicitLevelLookupsPickTheLevelAsked)
{
    // compiles() returns the shader or null. The lookups shader uses all three explicit-level
    // functions; it and the macro test fail until EXT_shader_texture_lod is enabled, and the
    // lookups still fail without the directive. The vertex shader's names smooth and round, and
    // the binding of smooth to 3, must survive translation; round(0.8) is floor(1.3) = 1, so w is
    // 1. Levels of 4, 2 and 1 texels are red, green and blue, so drawing with level n reads
    // colours[n] at 8,8. The broadcast program uses constant level 2, so both draw buffers read
    // blue.
    checkScript(R"JS(
        function compiles(type, source) {
            var s = gl.createShader(type);
            gl.shaderSource(s, source);
            gl.compileShader(s);
            return gl.getShaderParameter(s, gl.COMPILE_STATUS) ? s : null;
        }
        var lookups = "#extension GL_EXT_shader_texture_lod : enable\nprecision mediump float;\n"
            + "varying vec2 uv; uniform sampler2D texture; uniform samplerCube cube; uniform float level;\n"
            + "void main() {\n  gl_FragColor = texture2DLodEXT(texture, uv, level)\n"
            + "    + 0.0 * texture2DGradEXT(texture, uv, vec2(0.0), vec2(0.0))\n"
            + "    + 0.0 * textureCubeLodEXT(cube, vec3(uv, 1.0), level);\n}\n";
        var macro = "precision mediump float;\n#ifndef GL_EXT_shader_texture_lod\n#error off\n#endif\n"
            + "void main() { gl_FragColor = vec4(1.0); }\n";
        assertEqual(compiles(gl.FRAGMENT_SHADER, lookups), null, "lookups before enabling");
        assertEqual(compiles(gl.FRAGMENT_SHADER, macro), null, "macro before enabling");
        assert(gl.getExtension("EXT_shader_texture_lod") !== null, "EXT_shader_texture_lod offered");
        assert(compiles(gl.FRAGMENT_SHADER, macro) !== null, "macro once enabled");
        var missing = lookups.replace("#extension GL_EXT_shader_texture_lod : enable", "");
        assertEqual(compiles(gl.FRAGMENT_SHADER, missing), null, "lookups without the directive");

        var p = gl.createProgram();
        gl.attachShader(p, compiles(gl.VERTEX_SHADER, "attribute vec2 smooth; varying vec2 uv;\n"
            + "float round(float x) { return floor(x + 0.5); }\n"
            + "void main() { uv = smooth * 0.5 + 0.5; gl_Position = vec4(smooth, 0.0, round(0.8)); }\n"));
        gl.attachShader(p, compiles(gl.FRAGMENT_SHADER, lookups));
        gl.bindAttribLocation(p, 3, "smooth");
        gl.linkProgram(p);
        assert(gl.getProgramParameter(p, gl.LINK_STATUS), gl.getProgramInfoLog(p));
        assertEqual(gl.getAttribLocation(p, "smooth"), 3);
        assertEqual(gl.getAttachedShaders(p).length, 2);
        gl.useProgram(p);
        gl.uniform1i(gl.getUniformLocation(p, "texture"), 0);
        gl.uniform1i(gl.getUniformLocation(p, "cube"), 1);
        var b = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(3);
        gl.vertexAttribPointer(3, 2, gl.FLOAT, false, 0, 0);

        // Levels of 4, 2 and 1 texels: red, green, blue.
        var colours = [[255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255]];
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        colours.forEach(function (c, level) {
            var side = 4 >> level;
            var texels = new Uint8Array(side * side * 4).map(function (v, i) { return c[i % 4]; });
            gl.texImage2D(gl.TEXTURE_2D, level, gl.RGBA, side, side, 0, gl.RGBA, gl.UNSIGNED_BYTE, texels);
        });
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST_MIPMAP_NEAREST);
        var pixel = new Uint8Array(4);
        colours.forEach(function (c, level) {
            gl.uniform1f(gl.getUniformLocation(p, "level"), level);
            gl.drawArrays(gl.TRIANGLES, 0, 3);
            gl.readPixels(8, 8, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
            assertEqual(Array.prototype.join.call(pixel), c.join(), "level " + level);
        });
        assertEqual(gl.getError(), gl.NO_ERROR);

        // With WEBGL_draw_buffers enabled in the shader, gl_FragColor goes to every draw buffer.
        var buffers = gl.getExtension("WEBGL_draw_buffers");
        var levelTexture = gl.getParameter(gl.TEXTURE_BINDING_2D);
        var broadcast = gl.createProgram();
        gl.attachShader(broadcast, compiles(gl.VERTEX_SHADER, "attribute vec2 smooth; varying vec2 uv;\n"
            + "void main() { uv = smooth * 0.5 + 0.5; gl_Position = vec4(smooth, 0.0, 1.0); }\n"));
        gl.attachShader(broadcast, compiles(gl.FRAGMENT_SHADER, "#extension GL_EXT_draw_buffers : require\n"
            + lookups.replace("uniform float level;", "const float level = 2.0;")));
        gl.bindAttribLocation(broadcast, 3, "smooth");
        gl.linkProgram(broadcast);
        assert(gl.getProgramParameter(broadcast, gl.LINK_STATUS), gl.getProgramInfoLog(broadcast));
        gl.useProgram(broadcast);
        var targets = [0, 1].map(function (i) {
            var t = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, t);
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 16, 16, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
            return t;
        });
        gl.bindTexture(gl.TEXTURE_2D, levelTexture);
        var fb = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
        targets.forEach(function (t, i) {
            gl.framebufferTexture2D(gl.FRAMEBUFFER, buffers.COLOR_ATTACHMENT0_WEBGL + i, gl.TEXTURE_2D, t, 0);
        });
        buffers.drawBuffersWEBGL([buffers.COLOR_ATTACHMENT0_WEBGL, buffers.COLOR_ATTACHMENT1_WEBGL]);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        targets.forEach(function (t, i) {
            var reading = gl.createFramebuffer();
            gl.bindFramebuffer(gl.FRAMEBUFFER, reading);
            gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0);
            gl.readPixels(8, 8, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
            assertEqual(Array.prototype.join.call(pixel), colours[2].join(), "draw buffer " + i);
        });
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
    // Compared after the draw-buffers framebuffer was set up and the default framebuffer rebound.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Uploads a 1x2 image-data object with the flip and premultiply flags in each combination and
// reads back what the texture holds.
TEST_F(WebGLBindingsTest, ImageDataUploadsFollowTheUnpackFlags)
{
    // imageData is a plain object with width, height and data, accepted as image data by the
    // upload calls. readPixels of the attached texture returns texture row 0 first, so without
    // flipping the first four bytes are the data's first row. Flipping swaps the rows;
    // premultiplying turns 255,0,0,128 into 128,0,0,128, as 255 * 128 / 255 = 128; the fourth case
    // does both through texSubImage2D. RGB drops alpha, so the half-alpha row reads back with 255.
    // UNPACK_ALIGNMENT is still 4 after all uploads.
    checkScript(R"JS(
        // 1 x 2: the top row red at half alpha, the bottom row opaque blue.
        var imageData = { width: 1, height: 2,
            data: new Uint8ClampedArray([255, 0, 0, 128, 0, 0, 255, 255]) };
        function upload(format, flip, premultiply, sub) {
            var t = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, t);
            gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, flip);
            gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, premultiply);
            if (sub) {
                gl.texImage2D(gl.TEXTURE_2D, 0, format, 1, 2, 0, format, gl.UNSIGNED_BYTE, null);
                gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, format, gl.UNSIGNED_BYTE, imageData);
            } else {
                gl.texImage2D(gl.TEXTURE_2D, 0, format, format, gl.UNSIGNED_BYTE, imageData);
            }
            var fb = gl.createFramebuffer();
            gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
            gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0);
            var rows = new Uint8Array(8);
            gl.readPixels(0, 0, 1, 2, gl.RGBA, gl.UNSIGNED_BYTE, rows);
            gl.bindFramebuffer(gl.FRAMEBUFFER, null);
            assertEqual(gl.getError(), gl.NO_ERROR);
            return Array.prototype.join.call(rows);
        }
        var cases = [
            [gl.RGBA, false, false, false, "255,0,0,128,0,0,255,255"],
            [gl.RGBA, true, false, false, "0,0,255,255,255,0,0,128"],
            [gl.RGBA, false, true, false, "128,0,0,128,0,0,255,255"],
            [gl.RGBA, true, true, true, "0,0,255,255,128,0,0,128"],
            [gl.RGB, true, false, false, "0,0,255,255,255,0,0,255"],
        ];
        cases.forEach(function (c) {
            assertEqual(upload(c[0], c[1], c[2], c[3]), c[4], JSON.stringify(c));
        });
        assertEqual(gl.getParameter(gl.UNPACK_ALIGNMENT), 4);
    )JS");
    // Compared after uploads made through several framebuffers, each unbound again.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Deleting a buffer unbinds it from the current bindings only: a vertex array that is not
// bound goes on drawing from it, while the script sees it deleted.
TEST_F(WebGLBindingsTest, UnboundVertexArraysDrawFromTheirDeletedBuffers)
{
    // The vertex array records triangle's buffer at attribute 0 and the index buffer, then is
    // unbound. Both buffers are deleted while it is unbound: ARRAY_BUFFER_BINDING becomes null,
    // isBuffer is false and rebinding is INVALID_OPERATION, yet binding the array again shows both
    // buffers and drawElements draws red through them. A buffer deleted while the array is bound
    // clears attribute 0's binding there, so drawArrays then fails with INVALID_OPERATION.
    checkScript(R"JS(
        function pixel() {
            var px = new Uint8Array(4);
            gl.readPixels(16, 16, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
            return px.join();
        }
        var p = program();
        gl.useProgram(p);
        var vao = gl.getExtension("OES_vertex_array_object");
        var array = vao.createVertexArrayOES();
        vao.bindVertexArrayOES(array);
        var positions = triangle();
        var indices = gl.createBuffer();
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
        gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2]), gl.STATIC_DRAW);
        vao.bindVertexArrayOES(null);
        assertEqual(gl.getParameter(gl.ARRAY_BUFFER_BINDING), positions);
        gl.deleteBuffer(positions);
        gl.deleteBuffer(indices);
        assertEqual(gl.getParameter(gl.ARRAY_BUFFER_BINDING), null, "the current binding lets go");
        assertEqual(gl.isBuffer(positions), false);
        assertEqual(gl.isBuffer(indices), false);
        gl.bindBuffer(gl.ARRAY_BUFFER, positions);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "a deleted buffer binds no more");

        vao.bindVertexArrayOES(array);
        assertEqual(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), positions);
        assertEqual(gl.getParameter(gl.ELEMENT_ARRAY_BUFFER_BINDING), indices);
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.uniform4f(gl.getUniformLocation(p, "colour"), 1, 0, 0, 1);
        gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0);
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(pixel(), "255,0,0,255", "the array reads the deleted buffers");
        assertEqual(gl.isBuffer(positions), false, "drawing from it does not bring it back");

        // Deleted while its array is bound, a buffer leaves that array too.
        var other = triangle();
        gl.deleteBuffer(other);
        assertEqual(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), null);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(gl.getError(), gl.INVALID_OPERATION);
        vao.bindVertexArrayOES(null);
        vao.deleteVertexArrayOES(array);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
    // Compared after the vertex array was unbound and deleted.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// EXT_disjoint_timer_query: one elapsed-time query at a time, timestamps that are never
// current, object arguments that must be queries, and results held back until the script
// returned to the event loop.
TEST_F(WebGLBindingsTest, TimerQueriesAnswerAfterTheEventLoopTurn)
{
    // setTimeout is replaced by a collector, so scheduled tasks wait in turnEnds until the second
    // script runs them; turnEnds, ext, elapsed and stamps are assigned without var so that script
    // can read them. The cases walk an elapsed-time query through a timestamp begin, begin, a
    // second begin, reading while active, stamping, end and a second end, each with its error. Two
    // stamps bracket a clear. Even after finish, no result is available in this turn. Deleting the
    // active query ends it and makes it no query.
    checkScript(R"JS(
        turnEnds = [];
        setTimeout = function (task) { turnEnds.push(task); };
        assertEqual(gl.getParameter(0x8E28), null);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "no timestamp before the extension");
        ext = gl.getExtension("EXT_disjoint_timer_query");
        assert(ext, "offered where the driver has timer queries");
        assert(ext.getQueryEXT(ext.TIME_ELAPSED_EXT, ext.QUERY_COUNTER_BITS_EXT) >= 30);
        assertEqual(ext.getQueryEXT(ext.TIMESTAMP_EXT, ext.CURRENT_QUERY_EXT), null);
        assertEqual(typeof gl.getParameter(ext.GPU_DISJOINT_EXT), "boolean");
        assert(gl.getParameter(ext.TIMESTAMP_EXT) >= 0);
        assertEqual(gl.getError(), gl.NO_ERROR);

        elapsed = ext.createQueryEXT();
        assertEqual(ext.isQueryEXT(elapsed), false, "not begun yet");
        var cases = [
            ["begin a timestamp", function () { ext.beginQueryEXT(ext.TIMESTAMP_EXT, elapsed); }, gl.INVALID_ENUM],
            ["begin", function () { ext.beginQueryEXT(ext.TIME_ELAPSED_EXT, elapsed); }, gl.NO_ERROR],
            ["begin again", function () { ext.beginQueryEXT(ext.TIME_ELAPSED_EXT, ext.createQueryEXT()); },
                gl.INVALID_OPERATION],
            ["result while active", function () { ext.getQueryObjectEXT(elapsed, ext.QUERY_RESULT_EXT); },
                gl.INVALID_OPERATION],
            ["stamp an active query", function () { ext.queryCounterEXT(elapsed, ext.TIMESTAMP_EXT); },
                gl.INVALID_OPERATION],
            ["end", function () { gl.clear(gl.COLOR_BUFFER_BIT); ext.endQueryEXT(ext.TIME_ELAPSED_EXT); },
                gl.NO_ERROR],
            ["end again", function () { ext.endQueryEXT(ext.TIME_ELAPSED_EXT); }, gl.INVALID_OPERATION],
            ["stamp an elapsed-time query", function () { ext.queryCounterEXT(elapsed, ext.TIMESTAMP_EXT); },
                gl.INVALID_OPERATION],
        ];
        cases.forEach(function (c) {
            c[1]();
            assertEqual(gl.getError(), c[2], c[0]);
        });
        assertEqual(ext.isQueryEXT(elapsed), true);
        assertEqual(ext.getQueryEXT(ext.TIME_ELAPSED_EXT, ext.CURRENT_QUERY_EXT), null);

        stamps = [ext.createQueryEXT(), ext.createQueryEXT()];
        ext.queryCounterEXT(stamps[0], ext.TIMESTAMP_EXT);
        gl.clear(gl.COLOR_BUFFER_BIT);
        ext.queryCounterEXT(stamps[1], ext.TIMESTAMP_EXT);
        assertEqual(gl.getError(), gl.NO_ERROR);
        ext.beginQueryEXT(ext.TIME_ELAPSED_EXT, stamps[0]);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "a timestamp query stays one");
        var threw = null;
        try { ext.queryCounterEXT(null, ext.TIMESTAMP_EXT); } catch (e) { threw = e; }
        assert(threw instanceof TypeError, "null is no query");
        assertEqual(threw.message, "Failed to execute 'queryCounterEXT' on 'EXTDisjointTimerQuery': "
            + "parameter 1 is not of type 'WebGLTimerQueryEXT'.");
        gl.finish();
        assertEqual(ext.getQueryObjectEXT(elapsed, ext.QUERY_RESULT_AVAILABLE_EXT), false, "not in this turn");
        assertEqual(ext.getQueryObjectEXT(stamps[1], ext.QUERY_RESULT_EXT), null, "not in this turn");

        // Deleting the active query ends it.
        var doomed = ext.createQueryEXT();
        ext.beginQueryEXT(ext.TIME_ELAPSED_EXT, doomed);
        ext.deleteQueryEXT(doomed);
        assertEqual(ext.getQueryEXT(ext.TIME_ELAPSED_EXT, ext.CURRENT_QUERY_EXT), null);
        assertEqual(ext.isQueryEXT(doomed), false);
        ext.getQueryObjectEXT(doomed, ext.QUERY_RESULT_AVAILABLE_EXT);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "a deleted query");
    )JS");
    // Running the collected tasks ends the turn; then the elapsed time is between 0 and 5e9
    // nanoseconds, the second stamp is not earlier than the first, and its result is available.
    checkScript(R"JS(
        turnEnds.forEach(function (task) { task(); });
        var time = ext.getQueryObjectEXT(elapsed, ext.QUERY_RESULT_EXT);
        assert(time >= 0 && time < 5e9, "elapsed " + time);
        var first = ext.getQueryObjectEXT(stamps[0], ext.QUERY_RESULT_EXT);
        var second = ext.getQueryObjectEXT(stamps[1], ext.QUERY_RESULT_EXT);
        assert(second >= first, "stamps in order: " + first + " " + second);
        assertEqual(ext.getQueryObjectEXT(stamps[1], ext.QUERY_RESULT_AVAILABLE_EXT), true);
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
}

// The extensions engines probe for, each used the way an engine uses it, with its validation.
// WEBGL_multi_draw: each draw of the lists from their offsets, with its index as gl_DrawID; all
// draws checked before any is drawn. Four quads, one per quarter of the canvas (the first two
// triangles of `positions` the lower left quarter, then lower right, upper left, upper right);
// the shader colours each by its draw's index.
TEST_F(WebGLBindingsTest, MultiDrawDrawsEachEntryOfTheListsWithItsDrawId)
{
    // The broken shader misses a semicolon on its third line counting the directive, so its log
    // must name 0:3:. Quad n starts at vertex 6n. "arrays from offsets" reads firsts [18, 6] and
    // counts [6, 6]: draw 0 is the upper right quad, red 51, and draw 1 the lower right, 102,
    // giving 0,102,0,51. Element offsets are bytes, so 36 is index 18. "instanced elements" uses
    // counts [6, 6], offsets 24 and 12, which are indices 12 and 6, and instance counts [1, 0], so
    // only the upper left is drawn, in 51.
    checkScript(R"JS(
        var DIVISOR = 0x88FE;
        gl.getVertexAttrib(0, DIVISOR);
        assertEqual(gl.getError(), gl.INVALID_ENUM, "no divisors before the extension");
        function compiles(source) {
            var s = gl.createShader(gl.VERTEX_SHADER);
            gl.shaderSource(s, source);
            gl.compileShader(s);
            return gl.getShaderParameter(s, gl.COMPILE_STATUS);
        }
        var directive = "#extension GL_ANGLE_multi_draw : require\n";
        var body = "attribute vec2 position; varying vec4 c;\n" +
            "void main() { c = vec4(float(gl_DrawID + 1) * 0.2, 0.0, 0.0, 1.0);\n" +
            "    gl_Position = vec4(position, 0.0, 1.0); }";
        assert(!compiles(directive + body), "no directive of the extension before it is enabled");
        var ext = gl.getExtension("WEBGL_multi_draw");
        assert(ext !== null, "offered");
        gl.getVertexAttrib(0, DIVISOR);
        assertEqual(gl.getError(), gl.NO_ERROR, "instancing comes with it");
        assert(!compiles(body), "gl_DrawID needs the directive");
        // Messages name the lines of the page's source.
        var broken = gl.createShader(gl.VERTEX_SHADER);
        gl.shaderSource(broken, directive + "attribute vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0) }");
        gl.compileShader(broken);
        assert(/0:3:/.test(gl.getShaderInfoLog(broken)), gl.getShaderInfoLog(broken));
        // The extension's macro is defined, as engines test it: a stand-in of their own for
        // gl_DrawID goes unused.
        body = "#ifndef GL_ANGLE_multi_draw\n#define gl_DrawID pageDrawID\nuniform int pageDrawID;\n#endif\n" + body;

        var p = gl.createProgram();
        [[gl.VERTEX_SHADER, directive + body], [gl.FRAGMENT_SHADER,
            "precision mediump float; varying vec4 c; void main() { gl_FragColor = c; }"]].forEach(function (s) {
            var shader = gl.createShader(s[0]);
            gl.shaderSource(shader, s[1]);
            gl.compileShader(shader);
            assert(gl.getShaderParameter(shader, gl.COMPILE_STATUS), gl.getShaderInfoLog(shader));
            gl.attachShader(p, shader);
        });
        gl.bindAttribLocation(p, 0, "position");
        gl.linkProgram(p);
        assert(gl.getProgramParameter(p, gl.LINK_STATUS), gl.getProgramInfoLog(p));
        gl.useProgram(p);
        // The uniform behind gl_DrawID is the context's own.
        assertEqual(gl.getProgramParameter(p, gl.ACTIVE_UNIFORMS), 0, "no uniform of the page's");
        gl.getActiveUniform(p, 0);
        assertEqual(gl.getError(), gl.INVALID_VALUE, "no uniform to list");
        assertEqual(gl.getUniformLocation(p, "webgl_DrawID"), null);

        var quads = [];
        [[-1, -1], [0, -1], [-1, 0], [0, 0]].forEach(function (at) {
            var x = at[0], y = at[1];
            quads.push(x, y, x + 1, y, x, y + 1, x, y + 1, x + 1, y, x + 1, y + 1);
        });
        var positions = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, positions);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(quads), gl.STATIC_DRAW);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.enableVertexAttribArray(0);
        var elements = gl.createBuffer();
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, elements);
        var indices = [];
        for (var i = 0; i < 24; ++i)
            indices.push(i);
        gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array(indices), gl.STATIC_DRAW);

        // The red of each quarter (0 undrawn, 51 for gl_DrawID 0, 102 for 1, ...).
        function quarters() {
            var px = new Uint8Array(4), out = [];
            [[8, 8], [24, 8], [8, 24], [24, 24]].forEach(function (at) {
                gl.readPixels(at[0], at[1], 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
                out.push(px[0]);
            });
            return out.join();
        }
        function draw(name, fn, expected, error) {
            gl.clearColor(0, 0, 0, 1);
            gl.clear(gl.COLOR_BUFFER_BIT);
            fn();
            assertEqual(gl.getError(), error || gl.NO_ERROR, name);
            assertEqual(quarters(), expected, name);
        }
        var T = gl.TRIANGLES, U16 = gl.UNSIGNED_SHORT;
        draw("arrays", function () {
            ext.multiDrawArraysWEBGL(T, [0, 6, 12, 18], 0, new Int32Array([6, 6, 6, 6]), 0, 4);
        }, "51,102,153,204");
        draw("arrays from offsets", function () {
            ext.multiDrawArraysWEBGL(T, new Int32Array([-5, 18, 6]), 1, [9, 9, 6, 6], 2, 2);
        }, "0,102,0,51");
        draw("elements from byte offsets", function () {
            ext.multiDrawElementsWEBGL(T, [6, 6], 0, U16, [36, 0], 0, 2);
        }, "102,0,0,51");
        draw("instanced arrays: no instances draw nothing", function () {
            ext.multiDrawArraysInstancedWEBGL(T, [0, 6, 12], 0, [6, 6, 6], 0, [1, 0, 2], 0, 3);
        }, "51,0,153,0");
        draw("instanced elements from offsets", function () {
            ext.multiDrawElementsInstancedWEBGL(T, [0, 6, 6], 1, U16, [24, 12], 0, [7, 1, 0], 1, 2);
        }, "0,0,51,0");
        draw("other draws see gl_DrawID 0", function () { gl.drawArrays(T, 0, 24); }, "51,51,51,51");

        // Errors: nothing is drawn, not even the draws before the one at fault.
        [
            ["drawcount < 0", gl.INVALID_VALUE, function () { ext.multiDrawArraysWEBGL(T, [0], 0, [6], 0, -1); }],
            ["an offset at the end", gl.INVALID_OPERATION,
                function () { ext.multiDrawArraysWEBGL(T, [0], 1, [6], 0, 1); }],
            ["a negative offset wraps past the end", gl.INVALID_OPERATION,
                function () { ext.multiDrawArraysWEBGL(T, [0, 0], -1, [6, 6], 0, 1); }],
            ["more draws than counts", gl.INVALID_OPERATION,
                function () { ext.multiDrawElementsWEBGL(T, [6], 0, U16, [0, 12], 0, 2); }],
            ["more draws than instance counts", gl.INVALID_OPERATION,
                function () { ext.multiDrawArraysInstancedWEBGL(T, [0, 6], 0, [6, 6], 0, [1], 0, 2); }],
            ["a negative first", gl.INVALID_VALUE,
                function () { ext.multiDrawArraysWEBGL(T, [0, -6], 0, [6, 6], 0, 2); }],
            ["a negative instance count", gl.INVALID_VALUE,
                function () { ext.multiDrawElementsInstancedWEBGL(T, [6, 6], 0, U16, [0, 12], 0, [1, -1], 0, 2); }],
            ["a draw past the vertices", gl.INVALID_OPERATION,
                function () { ext.multiDrawArraysWEBGL(T, [0, 20], 0, [6, 6], 0, 2); }],
            ["indices past the element buffer", gl.INVALID_OPERATION,
                function () { ext.multiDrawElementsWEBGL(T, [6, 6], 0, U16, [0, 40], 0, 2); }],
            ["an odd byte offset", gl.INVALID_OPERATION,
                function () { ext.multiDrawElementsWEBGL(T, [6, 6], 0, U16, [0, 3], 0, 2); }],
            ["an invalid mode", gl.INVALID_ENUM, function () { ext.multiDrawArraysWEBGL(99, [0], 0, [6], 0, 1); }],
            ["an invalid mode with no draws", gl.NO_ERROR,
                function () { ext.multiDrawArraysWEBGL(99, [0], 0, [6], 0, 0); }],
        ].forEach(function (c) { draw(c[0], c[2], "0,0,0,0", c[1]); });
        [null, 5, "0,6", { length: 1, 0: 0 }].forEach(function (notAList) {
            var threw = null;
            try {
                ext.multiDrawArraysWEBGL(T, notAList, 0, [6], 0, 1);
            } catch (e) {
                threw = e;
            }
            assert(threw instanceof TypeError, String(notAList) + " is no list");
        });
        assertEqual(ext.multiDrawArraysWEBGL.name, "multiDrawArraysWEBGL");
    )JS");
}

// Enables each extension engines rely on, draws with it and checks its validation: 32-bit indices,
// vertex array objects, half-float textures, depth textures, and losing and restoring the context.
TEST_F(WebGLBindingsTest, EngineExtensionsWorkAndValidate)
{
    // A 32-bit index past the vertices draws without error. A new vertex array starts without
    // attributes or element buffer; its three-vertex buffer makes drawArrays of 4
    // INVALID_OPERATION, and deleting the bound array unbinds it. A 2x1 RGBA half-float image
    // needs 8 halves, so 4 are too few. Depth textures take level 0, no data, no UNSIGNED_BYTE and
    // no sub-images. While lost, getError reports CONTEXT_LOST_WEBGL once, new objects are invalid
    // and the clear does nothing, so the cyan of the earlier draw is read back. restoreContext
    // alone stays lost; _restoreContext(true) restores.
    checkScript(R"JS(
        function pixel() {
            var px = new Uint8Array(4);
            gl.readPixels(16, 16, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
            return px.join();
        }
        function clear() { gl.clearColor(0, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); }
        var p = program();
        gl.useProgram(p);
        var colour = gl.getUniformLocation(p, "colour");

        // OES_element_index_uint: 32-bit indices draw once enabled.
        var uint = gl.getExtension("OES_element_index_uint");
        assert(uint !== null, "element index uint");
        var positions = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, positions);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.enableVertexAttribArray(0);
        var indices = gl.createBuffer();
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
        gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint32Array([0, 1, 2]), gl.STATIC_DRAW);
        clear();
        gl.uniform4f(colour, 1, 0, 0, 1);
        gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_INT, 0);
        assertEqual(gl.getError(), gl.NO_ERROR, "32-bit indices");
        assertEqual(pixel(), "255,0,0,255");
        gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint32Array([0, 1, 7]), gl.STATIC_DRAW);
        gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_INT, 0);
        // Robust GL reads zeros for a vertex past the buffer, so browsers draw it.
        assertEqual(gl.getError(), gl.NO_ERROR, "a 32-bit index past the vertices");

        // OES_vertex_array_object: each array keeps its attributes and element buffer.
        var vao = gl.getExtension("OES_vertex_array_object");
        assert(vao !== null, "vertex array object");
        var array = vao.createVertexArrayOES();
        assertEqual(vao.isVertexArrayOES(array), false, "not bound yet");
        vao.bindVertexArrayOES(array);
        assertEqual(vao.isVertexArrayOES(array), true);
        assertEqual(gl.getParameter(vao.VERTEX_ARRAY_BINDING_OES), array);
        assertEqual(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_ENABLED), false, "a new array starts empty");
        assertEqual(gl.getParameter(gl.ELEMENT_ARRAY_BUFFER_BINDING), null);
        var quarter = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, quarter);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 0, -1, -1, 0]), gl.STATIC_DRAW);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.enableVertexAttribArray(0);
        clear();
        gl.uniform4f(colour, 0, 1, 0, 1);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(pixel(), "0,0,0,255", "the array's small triangle misses the middle");
        vao.bindVertexArrayOES(null);
        assertEqual(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), positions);
        assertEqual(gl.getParameter(gl.ELEMENT_ARRAY_BUFFER_BINDING), indices);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        assertEqual(pixel(), "0,255,0,255", "the default array's big triangle covers it");
        vao.bindVertexArrayOES(array);
        assertEqual(gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), quarter);
        gl.drawArrays(gl.TRIANGLES, 0, 4);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "the array's buffer holds three vertices");
        vao.deleteVertexArrayOES(array);
        assertEqual(vao.isVertexArrayOES(array), false);
        assertEqual(gl.getParameter(vao.VERTEX_ARRAY_BINDING_OES), null, "deleting the bound array unbinds it");
        vao.bindVertexArrayOES(array);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "binding a deleted array");

        // OES_texture_half_float: half floats upload, from 16-bit views or none. (Not sampled
        // here: a draw that samples them leaves the software rasteriser in a state the leak
        // checker trips over at exit.)
        var half = gl.getExtension("OES_texture_half_float");
        assert(half !== null, "half float");
        var t = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, t);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, half.HALF_FLOAT_OES,
            new Uint16Array([0x0000, 0x3C00, 0x3C00, 0x3C00]));
        assertEqual(gl.getError(), gl.NO_ERROR, "half float upload");
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, 4, 4, 0, gl.RGB, half.HALF_FLOAT_OES, null);
        assertEqual(gl.getError(), gl.NO_ERROR, "half float storage");
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 1, 0, gl.RGBA, half.HALF_FLOAT_OES, new Uint16Array(4));
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "too few halves");
        clear();
        gl.uniform4f(colour, 0, 1, 1, 1);
        gl.drawArrays(gl.TRIANGLES, 0, 3);

        // WEBGL_depth_texture: depth textures of level 0 without data, attachable.
        var depth = gl.getExtension("WEBGL_depth_texture");
        assert(depth !== null, "depth texture");
        var colourTexture = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, colourTexture);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        var cases = [
            [gl.DEPTH_COMPONENT, gl.UNSIGNED_SHORT, 0, null, gl.NO_ERROR, gl.DEPTH_ATTACHMENT],
            [gl.DEPTH_COMPONENT, gl.UNSIGNED_INT, 0, null, gl.NO_ERROR, gl.DEPTH_ATTACHMENT],
            [gl.DEPTH_STENCIL, depth.UNSIGNED_INT_24_8_WEBGL, 0, null, gl.NO_ERROR, gl.DEPTH_STENCIL_ATTACHMENT],
            [gl.DEPTH_COMPONENT, gl.UNSIGNED_SHORT, 1, null, gl.INVALID_OPERATION],
            [gl.DEPTH_COMPONENT, gl.UNSIGNED_SHORT, 0, new Uint16Array(16), gl.INVALID_OPERATION],
            [gl.DEPTH_COMPONENT, gl.UNSIGNED_BYTE, 0, null, gl.INVALID_OPERATION],
        ];
        cases.forEach(function (c) {
            var d = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, d);
            gl.texImage2D(gl.TEXTURE_2D, c[2], c[0], 4 >> c[2], 4 >> c[2], 0, c[0], c[1], c[3]);
            assertEqual(gl.getError(), c[4], JSON.stringify(c));
            if (c[4] !== gl.NO_ERROR)
                return;
            var fb = gl.createFramebuffer();
            gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
            gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, colourTexture, 0);
            gl.framebufferTexture2D(gl.FRAMEBUFFER, c[5], gl.TEXTURE_2D, d, 0);
            assertEqual(gl.checkFramebufferStatus(gl.FRAMEBUFFER), gl.FRAMEBUFFER_COMPLETE, JSON.stringify(c));
            gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        });
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 1, 1, gl.DEPTH_COMPONENT, gl.UNSIGNED_SHORT, new Uint16Array(1));
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "depth textures take no sub-images");

        // WEBGL_lose_context: a lost context ignores calls and says so once.
        var lose = gl.getExtension("WEBGL_lose_context");
        assert(lose !== null, "lose context");
        var bufferBefore = gl.createBuffer();
        var arraysBefore = gl.getExtension("OES_vertex_array_object");
        lose.loseContext();
        assertEqual(gl.isContextLost(), true);
        assertEqual(gl.getError(), gl.CONTEXT_LOST_WEBGL);
        assertEqual(gl.getError(), gl.NO_ERROR);
        var lostBuffer = gl.createBuffer();
        assert(lostBuffer instanceof WebGLBuffer && !gl.isBuffer(lostBuffer), "an object that is no buffer");
        gl.clearColor(1, 1, 1, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        // No lost event had its default prevented: the context stays lost.
        lose.restoreContext();
        assertEqual(gl.isContextLost(), true);
        assertEqual(gl.getError(), gl.INVALID_OPERATION);
        // What the restore does once the event allowed it.
        gl._restoreContext(true);
        assertEqual(gl.isContextLost(), false);
        gl.bindBuffer(gl.ARRAY_BUFFER, lostBuffer);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "an object made while lost stays invalid");
        gl.bindBuffer(gl.ARRAY_BUFFER, bufferBefore);
        assertEqual(gl.getError(), gl.INVALID_OPERATION, "an object of the lost context is not the restored one's");
        assert(gl.getExtension("WEBGL_lose_context") === lose, "the lose extension stays");
        assert(arraysBefore.createVertexArrayOES() !== null, "a lost extension still makes objects");
        assert(gl.getExtension("OES_vertex_array_object") !== arraysBefore, "other extensions are new objects");
        gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
        assertEqual(gl.getError(), gl.NO_ERROR);
        assertEqual(pixel(), "0,255,255,255", "the clear while lost did nothing");
        assertEqual(gl.getError(), gl.NO_ERROR);
    )JS");
    // Compared after the context was lost and restored and a new buffer bound.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Shaders WebGL forbids fail to compile with a log; shaders it allows compile.
TEST_F(WebGLBindingsTest, ShadersFollowTheShadingLanguageAsWebGLRestrictsIt)
{
    // Each row gives a source and whether it compiles; a refused one must leave a log, and every
    // source reads back unchanged. name(n) is "a" and n - 1 "b"s, n characters: 256 compile, 257
    // do not. Names starting webgl_ or _webgl_ are reserved; names only containing it are not. A
    // fragment shader may index a uniform array by a loop index, not by a uniform; loops need
    // constant bounds; while loops, a float with no precision, characters outside the set and
    // version 300 es shaders fail. The getError loop clears what compiling left, and the refused
    // vertex shader fails the link.
    checkScript(R"JS(
        function name(length) { return "a" + new Array(length).join("b"); }
        var fragment = "precision mediump float;\n";
        var cases = [
            // [what, type, source, compiles]
            ["a 256-character identifier", gl.FRAGMENT_SHADER,
                fragment + "void main() { float " + name(256) + " = 1.0; gl_FragColor = vec4(" + name(256) + "); }",
                true],
            ["a 257-character identifier", gl.FRAGMENT_SHADER,
                fragment + "void main() { float " + name(257) + " = 1.0; gl_FragColor = vec4(" + name(257) + "); }",
                false],
            ["a name beginning with webgl_", gl.FRAGMENT_SHADER,
                fragment + "void main() { float webgl_x = 1.0; gl_FragColor = vec4(webgl_x); }", false],
            ["a name beginning with _webgl_", gl.VERTEX_SHADER,
                "attribute vec4 _webgl_p; void main() { gl_Position = _webgl_p; }", false],
            ["a name merely containing webgl_", gl.VERTEX_SHADER,
                "attribute vec4 my_webgl_p; void main() { gl_Position = my_webgl_p; }", true],
            // Browsers only warn of an extension enabled that the context lacks (engines enable
            // theirs in every shader); requiring one fails (extension_directives_chromium.txt).
            ["a disabled extension enabled", gl.FRAGMENT_SHADER,
                "#extension GL_OES_standard_derivatives : enable\n" + fragment
                + "void main() { gl_FragColor = vec4(1.0); }", true],
            ["a disabled extension enabled keeps its macro undefined", gl.FRAGMENT_SHADER,
                "#extension GL_OES_standard_derivatives : warn\n#ifdef GL_OES_standard_derivatives\n"
                + "#error defined\n#endif\n" + fragment + "void main() { gl_FragColor = vec4(1.0); }", true],
            ["an unknown extension enabled", gl.FRAGMENT_SHADER,
                "#extension GL_ANGLE_multi_draw : enable\n" + fragment
                + "void main() { gl_FragColor = vec4(1.0); }", true],
            ["a disabled extension required", gl.FRAGMENT_SHADER,
                "#extension GL_OES_standard_derivatives : require\n" + fragment
                + "void main() { gl_FragColor = vec4(1.0); }", false],
            ["an unknown extension required", gl.FRAGMENT_SHADER,
                "#extension GL_FOO_bar : require\n" + fragment
                + "void main() { gl_FragColor = vec4(1.0); }", false],
            ["a disabled extension turned off", gl.FRAGMENT_SHADER,
                "#extension GL_OES_standard_derivatives : disable\n" + fragment
                + "void main() { gl_FragColor = vec4(1.0); }", true],
            ["a uniform array indexed by a uniform in a fragment shader", gl.FRAGMENT_SHADER,
                fragment + "uniform vec4 u[4]; uniform int i; void main() { gl_FragColor = u[i]; }", false],
            ["a uniform array indexed by a loop index in a fragment shader", gl.FRAGMENT_SHADER,
                fragment + "uniform vec4 u[4]; void main() { vec4 c = vec4(0.0);"
                + " for (int i = 0; i < 4; i++) c += u[i]; gl_FragColor = c; }", true],
            ["a uniform array indexed by an attribute in a vertex shader", gl.VERTEX_SHADER,
                "uniform vec4 u[4]; attribute float a; void main() { gl_Position = u[int(a)]; }", true],
            ["a loop counting with a prefix increment, as engines write them", gl.FRAGMENT_SHADER,
                fragment + "const int MAX = 4; uniform vec4 u[4]; void main() { vec4 c = vec4(0.0);"
                + " for (int i = 0; i < MAX; ++i) { c += u[i]; } for (int j = 3; j >= 0; --j) c -= u[j];"
                + " gl_FragColor = c; }", true],
            ["a loop bound by a uniform", gl.FRAGMENT_SHADER,
                fragment + "uniform int n; void main() { float s = 0.0;"
                + " for (int i = 0; i < n; i++) s += 1.0; gl_FragColor = vec4(s); }", false],
            ["a while loop", gl.FRAGMENT_SHADER,
                fragment + "void main() { float s = 0.0; while (s < 1.0) s += 0.5; gl_FragColor = vec4(s); }",
                false],
            ["a float without a precision in a fragment shader", gl.FRAGMENT_SHADER,
                "void main() { float x = 1.0; gl_FragColor = vec4(x); }", false],
            ["a character outside the language's set", gl.FRAGMENT_SHADER,
                fragment + "void main() { gl_FragColor = vec4(1.0); } $", false],
            ["a quote outside comments", gl.FRAGMENT_SHADER,
                fragment + "void main() { gl_FragColor = vec4(1.0); } \"", false],
            ["any characters inside comments", gl.FRAGMENT_SHADER,
                "// caf\u00e9 $ \" \u2713\n/* \u00e9\u00e8 ` */" + fragment + "void main() { gl_FragColor = vec4(1.0); }",
                true],
            ["preprocessor macros", gl.VERTEX_SHADER,
                "#define SCALE 2.0\n#if defined(GL_ES)\nattribute vec4 p;\n#endif\n"
                + "void main() { gl_Position = p * SCALE + vec4(1e-3, 0x1F, 0.5e2, 1.0); }", true],
            ["a shader of version 300 es", gl.VERTEX_SHADER,
                "#version 300 es\nin vec4 p; void main() { gl_Position = p; }", false],
        ];
        cases.forEach(function (c) {
            var s = gl.createShader(c[1]);
            gl.shaderSource(s, c[2]);
            gl.compileShader(s);
            var log = gl.getShaderInfoLog(s);
            assertEqual(gl.getShaderParameter(s, gl.COMPILE_STATUS), c[3], c[0] + ": " + log);
            if (!c[3])
                assert(log.length > 0, c[0] + " has a log");
            assertEqual(gl.getShaderSource(s), c[2], c[0] + " keeps its source");
        });
        while (gl.getError() !== gl.NO_ERROR) {}

        // A refused shader does not link.
        var vs = gl.createShader(gl.VERTEX_SHADER);
        gl.shaderSource(vs, "attribute vec4 webgl_p; void main() { gl_Position = webgl_p; }");
        gl.compileShader(vs);
        var fs = gl.createShader(gl.FRAGMENT_SHADER);
        gl.shaderSource(fs, fragment + "void main() { gl_FragColor = vec4(1.0); }");
        gl.compileShader(fs);
        var p = gl.createProgram();
        gl.attachShader(p, vs);
        gl.attachShader(p, fs);
        gl.linkProgram(p);
        assertEqual(gl.getProgramParameter(p, gl.LINK_STATUS), false);
    )JS");
}

} // namespace
} // namespace vesko
