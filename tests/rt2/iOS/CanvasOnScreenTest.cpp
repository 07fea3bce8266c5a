// Pages that set up their canvas the ways games do (made by script and appended, written in the
// markup, probed first, drawn once), run in a whole runtime; the presented frames are read back.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/gl/EAGLLayer.h"
#include "platform/ui/views/Window.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "tests/support/LogCapture.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00FF;
constexpr uint32_t kBlue = 0x0000FFFF;
// The screen outside the canvas's rectangle: opaque black, as a device's screen shows it.
constexpr uint32_t kNothing = 0x000000FF;

using Screen = vesko::test::HeadlessRuntime::ScreenSize;
constexpr Screen kPhone { 375, 667, 2 };
constexpr Screen kSmall { 200, 200, 1 };

// scene(gl, colour, clear, vertices) sets up a one-triangle program and returns draw(width,
// height): viewport on the given size (kept when negative), clear, triangle. fullQuad covers
// the whole viewport.
const char* const kSceneScript = R"(
var fullQuad = [-1, -1, 3, -1, -1, 3];
function scene(gl, colour, clear, vertices) {
    function shader(type, source) {
        var s = gl.createShader(type);
        gl.shaderSource(s, source);
        gl.compileShader(s);
        return s;
    }
    var program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER,
        'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
        'precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }'));
    gl.bindAttribLocation(program, 0, 'p');
    gl.linkProgram(program);
    var buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(vertices), gl.STATIC_DRAW);
    return function (width, height) {
        if (width >= 0)
            gl.viewport(0, 0, width, height);
        gl.clearColor(clear[0], clear[1], clear[2], clear[3]);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.useProgram(program);
        gl.uniform4f(gl.getUniformLocation(program, 'c'), colour[0], colour[1], colour[2], colour[3]);
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
    };
}
function box(gl, pname) {
    return Array.prototype.join.call(gl.getParameter(pname), ',');
}
)";

struct Point {
    int x, y; // screen pixels, y from the bottom row
    uint32_t colour;
};

class CanvasOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.routes().Get("/scene.js", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kSceneScript, "text/javascript");
        });
    }

    // Serves `body` (markup and scripts; scene.js is loaded first) as /name.html.
    std::string page(const std::string& name, const std::string& body)
    {
        std::string html
            = "<html><head><script src=\"scene.js\"></script></head><body>" + body + "</body></html>";
        std::string path = "/" + name + ".html";
        m_server.routes().Get(path, [html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html");
        });
        return path;
    }

    std::string startServer()
    {
        EXPECT_TRUE(m_server.start());
        return m_server.url("");
    }

    static void expectPixels(const vesko::test::HeadlessRuntime& runtime, const std::vector<Point>& points)
    {
        const platform::EAGLFrame& frame = runtime.layer().lastFrame();
        ASSERT_GT(frame.width, 0);
        for (const Point& point : points) {
            EXPECT_EQ(frame.pixel(point.x, point.y), point.colour) << "at " << point.x << "," << point.y;
        }
    }

    vesko::test::LocalHttpServer m_server;
};

// Steps frames until `done` holds; false after many frames (the virtual clock makes frames
// cheap, so the bound is generous).
template <typename Done> bool stepUntil(vesko::test::HeadlessRuntime& runtime, Done done)
{
    for (int frame = 0; frame < 600; ++frame) {
        if (done())
            return true;
        runtime.step();
    }
    return done();
}

// Drawn every animation frame: the game's usual loop.
std::string everyFrame(const std::string& canvas, const std::string& draw)
{
    return "<script>var c = " + canvas + ";\nvar gl = c.getContext('webgl');\nvar draw = " + draw
        + ";\n(function frame() { draw(c.width, c.height); requestAnimationFrame(frame); })();</script>";
}

TEST_F(CanvasOnScreenTest, CanvasMadeByScriptAppendedThenSizedShowsItsScene)
{
    std::string path = page("appended",
        "<script>var made = document.createElement('canvas');\n"
        "document.body.appendChild(made);\n"
        "made.width = 750; made.height = 1334;</script>"
            + everyFrame("made", "scene(gl, [1, 0, 0, 1], [0, 0, 1, 1], [-0.5, -0.5, 0.5, -0.5, 0, 0.5])")
            + "<script>var viewport = box(gl, gl.VIEWPORT);</script>");
    startServer();
    vesko::test::HeadlessRuntime runtime(kPhone);
    runtime.start(m_server.url(path));
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
    runtime.step(2);

    EXPECT_EQ(runtime.evaluate("viewport"), "0,0,750,1334");
    EXPECT_EQ(runtime.evaluate("box(gl, gl.VIEWPORT)"), "0,0,750,1334");
    // The 750 x 1334 canvas covers the 750 x 1334 pixel screen: the triangle in its middle.
    expectPixels(runtime,
        { { 375, 667, kRed }, { 375, 400, kRed }, { 250, 400, kRed }, { 10, 10, kBlue }, { 740, 1320, kBlue },
            { 375, 1100, kBlue } });
}

// Canvases of the page markup with a size and no style, drawn fully red: the canvas fills the
// screen keeping its aspect ratio, centred, and its boxes stay in its own pixels.
TEST_F(CanvasOnScreenTest, MarkupCanvasWithoutStyleFillsTheScreenKeepingItsAspect)
{
    struct Case {
        const char* name;
        Screen screen;
        const char* size;
        std::string viewport;
        std::vector<Point> points;
    };
    const std::vector<Case> cases = {
        { "screen-sized", kPhone, "width=\"750\" height=\"1334\"", "0,0,750,1334",
            { { 2, 2, kRed }, { 747, 1331, kRed }, { 375, 667, kRed } } },
        { "small", kSmall, "width=\"100\" height=\"50\"", "0,0,100,50",
            { { 2, 52, kRed }, { 197, 147, kRed }, { 100, 100, kRed }, { 2, 47, kNothing },
                { 197, 153, kNothing }, { 100, 20, kNothing } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page(c.name,
            std::string("<canvas id=\"stage\" ") + c.size + "></canvas>"
                + everyFrame(
                    "document.getElementById('stage')", "scene(gl, [1, 0, 0, 1], [0, 0, 0, 1], fullQuad)"));
    }
    startServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vesko::test::HeadlessRuntime runtime(c.screen);
        runtime.start(m_server.url(std::string("/") + c.name + ".html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
        runtime.step(2);
        EXPECT_EQ(runtime.evaluate("box(gl, gl.VIEWPORT)"), c.viewport);
        expectPixels(runtime, c.points);
    }
}

// Before the first frame the default viewport and scissor box cover the canvas: the page reads
// them and draws right after asking for the context.
TEST_F(CanvasOnScreenTest, DefaultBoxesCoverTheCanvasBeforeTheFirstFrame)
{
    struct Case {
        const char* name;
        const char* style;
        std::string boxes;
        std::vector<Point> points;
    };
    const std::vector<Case> cases = {
        { "styled", "s.style.width = '200px'; s.style.height = '200px';", "0,0,100,50 0,0,100,50",
            { { 2, 2, kGreen }, { 197, 197, kGreen } } },
        { "unstyled", "", "0,0,100,50 0,0,100,50",
            { { 2, 52, kGreen }, { 197, 147, kGreen }, { 2, 47, kNothing } } },
    };
    for (const Case& c : cases) {
        page(c.name,
            std::string("<canvas id=\"stage\" width=\"100\" height=\"50\"></canvas><script>"
                        "var s = document.getElementById('stage');")
                + c.style
                + "var gl = s.getContext('webgl');"
                  "var boxes = box(gl, gl.VIEWPORT) + ' ' + box(gl, gl.SCISSOR_BOX);"
                  "var draw = scene(gl, [0, 1, 0, 1], [0, 0, 0, 1], fullQuad);"
                  "draw(-1, -1);</script>");
    }
    startServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vesko::test::HeadlessRuntime runtime(kSmall);
        runtime.start(m_server.url(std::string("/") + c.name + ".html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
        runtime.step(2);
        EXPECT_EQ(runtime.evaluate("boxes"), c.boxes);
        expectPixels(runtime, c.points);
    }
}

// Engines probe WebGL on a throwaway canvas before they make the one they draw to.
TEST_F(CanvasOnScreenTest, ProbeCanvasGivesTheScreenToTheCanvasAddedLater)
{
    const std::string probe = "<script>var probe = document.createElement('canvas');"
                              "var probeGl = probe.getContext('webgl');"
                              "var limit = probeGl.getParameter(probeGl.MAX_TEXTURE_SIZE);"
                              "probeGl.getExtension('OES_texture_float');</script>";
    const std::string game = "<script>var c = document.createElement('canvas');"
                             "document.body.appendChild(c);"
                             "c.width = 400; c.height = 400;"
                             "c.style.width = '200px'; c.style.height = '200px';</script>"
        + everyFrame("c", "scene(gl, [0, 1, 0, 1], [0, 0, 0, 1], fullQuad)");
    // The probe, kept by the page, still draws into its own pixels.
    const std::string probeDraws
        = "<script>probe.width = 8; probe.height = 8;"
          "probeGl.clearColor(1, 0, 0, 1); probeGl.clear(probeGl.COLOR_BUFFER_BIT);"
          "var probePixel = new Uint8Array(4);"
          "probeGl.readPixels(4, 4, 1, 1, probeGl.RGBA, probeGl.UNSIGNED_BYTE, probePixel);"
          "</script>";
    // A game with one canvas that it never adds to the document still shows it.
    const std::string lone = everyFrame("document.createElement('canvas')",
        "(c.width = 200, c.height = 200, scene(gl, [0, 1, 0, 1], [0, 0, 0, 1], fullQuad))");
    // The game's renderer made before its canvas is added to the page, as some engines do.
    const std::string contextFirst = "<script>var c = document.createElement('canvas');"
                                     "c.width = 200; c.height = 200; var gl = c.getContext('webgl');"
                                     "var draw = scene(gl, [0, 1, 0, 1], [0, 0, 0, 1], fullQuad);"
                                     "document.body.appendChild(c);"
                                     "(function frame() { draw(200, 200); requestAnimationFrame(frame); })();"
                                     "</script>";
    page("probe", probe + game + probeDraws);
    page("context-first", probe + contextFirst);
    page("lone", lone);
    startServer();
    {
        SCOPED_TRACE("probe");
        vesko::test::LogCapture log;
        vesko::test::HeadlessRuntime runtime(kSmall);
        runtime.start(m_server.url("/probe.html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
        runtime.step(2);
        EXPECT_NE(runtime.evaluate("limit"), "0");
        expectPixels(runtime, { { 2, 2, kGreen }, { 100, 100, kGreen }, { 197, 197, kGreen } });
        EXPECT_EQ(runtime.evaluate("Array.prototype.join.call(probePixel, ',')"), "255,0,0,255");
        // Dropping the probe changes nothing on the screen.
        runtime.evaluate("probe = probeGl = null; vesko_native.gc && vesko_native.gc()");
        runtime.step(3);
        expectPixels(runtime, { { 2, 2, kGreen }, { 197, 197, kGreen } });
        // The probe's offscreen GL context goes before the screen's at the end.
        runtime.destroy();
        EXPECT_FALSE(log.contains("child contexts"));
        EXPECT_FALSE(log.contains("outlived the main GL context"));
    }
    {
        SCOPED_TRACE("context-first");
        vesko::test::HeadlessRuntime runtime(kSmall);
        runtime.start(m_server.url("/context-first.html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
        runtime.step(2);
        expectPixels(runtime, { { 2, 2, kGreen }, { 100, 100, kGreen }, { 197, 197, kGreen } });
    }
    {
        SCOPED_TRACE("lone");
        vesko::test::HeadlessRuntime runtime(kSmall);
        runtime.start(m_server.url("/lone.html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
        runtime.step(2);
        expectPixels(runtime, { { 2, 2, kGreen }, { 197, 197, kGreen } });
    }
}

// A page that draws once keeps its picture: later frames with nothing new are not presented.
TEST_F(CanvasOnScreenTest, FrameDrawnOnceStaysOnTheScreen)
{
    const std::string canvas = "<canvas id=\"stage\" width=\"200\" height=\"200\"></canvas><script>"
                               "var s = document.getElementById('stage'); var gl = s.getContext('webgl');"
                               "var draw = scene(gl, [0, 0, 1, 1], [0, 0, 0, 1], fullQuad);</script>";
    page("at-load", canvas + "<script>draw(200, 200);</script>");
    page("in-timer", canvas + "<script>setTimeout(function () { draw(200, 200); }, 50);</script>");
    startServer();
    for (const char* name : { "at-load", "in-timer" }) {
        SCOPED_TRACE(name);
        vesko::test::HeadlessRuntime runtime(kSmall);
        runtime.start(m_server.url(std::string("/") + name + ".html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
        const int presented = runtime.layer().presentCount();
        runtime.step(20);
        expectPixels(runtime, { { 2, 2, kBlue }, { 100, 100, kBlue }, { 197, 197, kBlue } });
        EXPECT_EQ(runtime.layer().presentCount(), presented);
        // Drawing again is presented again.
        runtime.evaluate(
            "setTimeout(function () { gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); }, 0)");
        runtime.step(3);
        EXPECT_EQ(runtime.layer().presentCount(), presented + 1);
        expectPixels(runtime, { { 100, 100, kGreen } });
    }
}

// Every coordinate a page gives or reads is in the canvas's drawing-buffer pixels, whatever the
// canvas's size and the screen's.
TEST_F(CanvasOnScreenTest, CoordinatesAreTheCanvasPixels)
{
    std::string path = page("pixels", R"(<script>
var c = document.createElement('canvas'); c.width = 64; c.height = 64;
document.body.appendChild(c);
var gl = c.getContext('webgl');
var boxes = box(gl, gl.VIEWPORT) + ' ' + box(gl, gl.SCISSOR_BOX);
var size = gl.drawingBufferWidth + 'x' + gl.drawingBufferHeight;
function read(x, y) {
    var px = new Uint8Array(4);
    gl.readPixels(x, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
    return Array.prototype.join.call(px, ',');
}
gl.clearColor(0, 0, 1, 1); gl.clear(gl.COLOR_BUFFER_BIT);
gl.enable(gl.SCISSOR_TEST); gl.scissor(16, 16, 32, 32);
gl.clearColor(1, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);
var scissored = [read(32, 32), read(2, 2), read(47, 47), read(48, 48)].join(' ');
gl.disable(gl.SCISSOR_TEST);

// gl_FragCoord: red left of x 32, green right of it, over the whole canvas.
function shader(type, source) {
    var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s;
}
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER,
    'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER, 'precision mediump float; void main() {' +
    ' gl_FragColor = gl_FragCoord.x < 32.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0); }'));
gl.bindAttribLocation(program, 0, 'p');
gl.linkProgram(program);
gl.useProgram(program);
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(fullQuad), gl.STATIC_DRAW);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
gl.drawArrays(gl.TRIANGLES, 0, 3);
var fragCoord = read(31, 5) + ' ' + read(32, 60);

// A copy of the rectangle at (40, 0) is green, the one at (0, 56) red.
function copied(x, y) {
    var texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.copyTexImage2D(gl.TEXTURE_2D, 0, gl.RGBA, x, y, 8, 8, 0);
    var fb = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    var pixel = read(4, 4);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    return pixel;
}
var copies = copied(40, 0) + ' ' + copied(0, 56);
</script>)");
    startServer();
    vesko::test::HeadlessRuntime runtime(kPhone);
    runtime.start(m_server.url(path));
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
    runtime.step(2);
    EXPECT_EQ(runtime.evaluate("boxes"), "0,0,64,64 0,0,64,64");
    EXPECT_EQ(runtime.evaluate("size"), "64x64");
    EXPECT_EQ(runtime.evaluate("scissored"), "255,0,0,255 0,0,255,255 255,0,0,255 0,0,255,255");
    EXPECT_EQ(runtime.evaluate("fragCoord"), "255,0,0,255 0,255,0,255");
    EXPECT_EQ(runtime.evaluate("copies"), "0,255,0,255 255,0,0,255");
    // Shown 750 x 750 in the middle of the 750 x 1334 screen: rows 292 to 1042.
    expectPixels(runtime,
        { { 100, 400, kRed }, { 700, 1000, kGreen }, { 375, 200, kNothing }, { 375, 1100, kNothing } });

    // Resizing the canvas resets its buffer, and the buffer has the new size.
    EXPECT_EQ(
        runtime.evaluate("c.width = 32; c.height = 16; read(2, 2) + ' ' + gl.drawingBufferWidth + 'x' + "
                         "gl.drawingBufferHeight"),
        "0,0,0,0 32x16");
}

// A main canvas without a style size fills the screen, the full-screen game convention, keeping
// its aspect ratio; one with a style size takes its box.
TEST_F(CanvasOnScreenTest, MainCanvasIsShownInItsRectangle)
{
    struct Case {
        const char* name;
        const char* setUp;
        std::vector<Point> points;
        // The scene is one draw; a canvas not drawn straight onto the screen (an antialiased one
        // goes through its resolved buffer) adds the scaled present.
        unsigned draws;
    };
    const std::vector<Case> cases = {
        { "inner", "c.width = innerWidth; c.height = innerHeight;",
            { { 2, 2, kRed }, { 747, 1331, kRed }, { 375, 667, kRed } }, 2 },
        { "device-pixels",
            "c.width = innerWidth * devicePixelRatio; c.height = innerHeight * devicePixelRatio;"
            "c.getContext('webgl', { antialias: false });",
            { { 2, 2, kRed }, { 747, 1331, kRed }, { 375, 667, kRed } }, 1 },
        { "fixed", "c.width = 750; c.height = 1334;", { { 2, 2, kRed }, { 747, 1331, kRed } }, 2 },
        // 800 x 600 on a portrait screen: letterboxed between rows 386 and 948.
        { "letterboxed", "c.width = 800; c.height = 600;",
            { { 2, 388, kRed }, { 747, 945, kRed }, { 375, 380, kNothing }, { 375, 955, kNothing } }, 2 },
        // A box of 200 x 100 points at (20, 10): screen columns 40 to 440, rows 1114 to 1314.
        { "css-box",
            "c.width = 100; c.height = 100; c.style.left = '20px'; c.style.top = '10px';"
            "c.style.width = '200px'; c.style.height = '100px';",
            { { 42, 1116, kRed }, { 437, 1311, kRed }, { 38, 1200, kNothing }, { 442, 1200, kNothing },
                { 240, 1110, kNothing }, { 240, 1318, kNothing } },
            2 },
    };
    for (const Case& c : cases) {
        page(c.name,
            std::string("<script>var c = document.createElement('canvas'); document.body.appendChild(c);")
                + c.setUp + "</script>" + everyFrame("c", "scene(gl, [1, 0, 0, 1], [1, 0, 0, 1], fullQuad)"));
    }
    startServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vesko::test::HeadlessRuntime runtime(kPhone);
        runtime.start(m_server.url(std::string("/") + c.name + ".html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
        runtime.step(2);
        expectPixels(runtime, c.points);
        EXPECT_EQ(vesko::GLState::lastFrameDrawCallCount(), c.draws);
    }
}

// The rectangle a main canvas reports is the one it is shown in, in CSS pixels, for WebGL and
// 2D canvases alike; touches come in the same space.
TEST_F(CanvasOnScreenTest, MainCanvasReportsTheRectangleItIsShownIn)
{
    const std::string report = "<script>function rect() { var r = c.getBoundingClientRect();"
                               "return [r.left, r.top, r.width, r.height, r.right, r.bottom].join(','); }"
                               "function sizes() { return [c.clientWidth, c.clientHeight, c.offsetWidth,"
                               " c.offsetHeight].join(','); }"
                               "var mapped = '';"
                               "c.addEventListener('touchstart', function (e) {"
                               " var r = c.getBoundingClientRect(), t = e.changedTouches[0];"
                               " mapped = Math.floor((t.clientX - r.left) * c.width / r.width) + ','"
                               " + Math.floor((t.clientY - r.top) * c.height / r.height); });</script>";
    page("webgl",
        "<script>var c = document.createElement('canvas'); document.body.appendChild(c);"
        "c.width = 320; c.height = 240;</script>"
            + everyFrame("c", "scene(gl, [1, 0, 0, 1], [1, 0, 0, 1], fullQuad)") + report);
    page("2d",
        "<script>var c = document.createElement('canvas'); document.body.appendChild(c);"
        "c.width = 320; c.height = 240; var g = c.getContext('2d');"
        "(function frame() { g.fillStyle = 'red'; g.fillRect(0, 0, 320, 240); requestAnimationFrame(frame); "
        "})();"
        "</script>"
            + report);
    startServer();
    for (const char* name : { "webgl", "2d" }) {
        SCOPED_TRACE(name);
        vesko::test::HeadlessRuntime runtime(kPhone);
        runtime.start(m_server.url(std::string("/") + name + ".html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
        runtime.step(2);
        EXPECT_EQ(runtime.evaluate("rect()"), "0,192.875,375,281.25,375,474.125");
        EXPECT_EQ(runtime.evaluate("sizes()"), "375,281,375,281");
        expectPixels(runtime,
            { { 2, 388, kRed }, { 747, 945, kRed }, { 375, 380, kNothing }, { 375, 955, kNothing } });

        // A finger on the shown bottom-right corner lands on the canvas's bottom-right corner.
        auto window = runtime.host().window();
        ASSERT_NE(window, nullptr);
        platform::TouchInput finger { 1, { 372, 472 } };
        window->sendTouches(platform::TouchPhase::Began, { &finger, 1 }, 0);
        runtime.step(2);
        window->sendTouches(platform::TouchPhase::Ended, { &finger, 1 }, 0);
        EXPECT_EQ(runtime.evaluate("mapped"), "317,238");
    }
}

// A new context starts from the WebGL defaults: a probe's state never reaches the game's
// context, whether the probe is kept or dropped.
TEST_F(CanvasOnScreenTest, NewContextStartsFromTheDefaults)
{
    const std::string probe
        = "<script>var probe = document.createElement('canvas');"
          "var pgl = probe.getContext('webgl');"
          "pgl.enable(pgl.SCISSOR_TEST); pgl.scissor(0, 0, 1, 1);"
          "pgl.colorMask(true, false, false, true); pgl.clearColor(0.5, 0.5, 0.5, 1);"
          "pgl.enable(pgl.BLEND); pgl.blendFunc(pgl.ZERO, pgl.ZERO); pgl.depthFunc(pgl.NEVER);"
          "pgl.activeTexture(pgl.TEXTURE3); pgl.pixelStorei(pgl.UNPACK_ALIGNMENT, 1);"
          "var probeTexture = pgl.createTexture(); pgl.bindTexture(pgl.TEXTURE_2D, probeTexture);";
    const std::string game = "var c = document.createElement('canvas'); document.body.appendChild(c);"
                             "c.width = 200; c.height = 200; var gl = c.getContext('webgl');"
                             "var defaults = [gl.getParameter(gl.SCISSOR_TEST), gl.getParameter(gl.BLEND),"
                             " box(gl, gl.COLOR_WRITEMASK), box(gl, gl.COLOR_CLEAR_VALUE),"
                             " gl.getParameter(gl.BLEND_SRC_RGB), gl.getParameter(gl.DEPTH_FUNC),"
                             " gl.getParameter(gl.ACTIVE_TEXTURE) - gl.TEXTURE0,"
                             " gl.getParameter(gl.UNPACK_ALIGNMENT)].join(' ');"
                             "(function frame() { gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
                             " requestAnimationFrame(frame); })();</script>";
    page("kept", probe + game);
    page("dropped", probe + "probe = pgl = null; vesko_native.gc && vesko_native.gc();" + game);
    startServer();
    for (const char* name : { "kept", "dropped" }) {
        SCOPED_TRACE(name);
        vesko::test::HeadlessRuntime runtime(kSmall);
        runtime.start(m_server.url(std::string("/") + name + ".html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
        runtime.step(2);
        EXPECT_EQ(runtime.evaluate("defaults"), "false false true,true,true,true 0,0,0,0 1 513 0 4");
        expectPixels(runtime, { { 2, 2, kGreen }, { 100, 100, kGreen }, { 197, 197, kGreen } });
    }
    // The probe, kept, still has its own state after the game's canvas took the screen over.
    vesko::test::HeadlessRuntime runtime(kSmall);
    runtime.start(m_server.url("/kept.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
    runtime.step(2);
    EXPECT_EQ(runtime.evaluate("[pgl.getParameter(pgl.SCISSOR_TEST), pgl.getParameter(pgl.BLEND),"
                               " box(pgl, pgl.COLOR_WRITEMASK), box(pgl, pgl.COLOR_CLEAR_VALUE),"
                               " pgl.getParameter(pgl.BLEND_SRC_RGB), pgl.getParameter(pgl.DEPTH_FUNC),"
                               " pgl.getParameter(pgl.ACTIVE_TEXTURE) - pgl.TEXTURE0,"
                               " pgl.getParameter(pgl.UNPACK_ALIGNMENT), box(pgl, pgl.SCISSOR_BOX),"
                               " pgl.getParameter(pgl.TEXTURE_BINDING_2D) === probeTexture].join(' ')"),
        "true true true,false,false,true 0.5,0.5,0.5,1 0 512 3 1 0,0,1,1 true");
    // And the game's screen is still the game's.
    runtime.step(2);
    expectPixels(runtime, { { 2, 2, kGreen }, { 197, 197, kGreen } });
}

// A game context made before its canvas joins the page, while a probe held the screen, keeps
// the state it set when the screen takes it over.
TEST_F(CanvasOnScreenTest, ContextKeepsItsStateWhenTheScreenTakesItOver)
{
    std::string path = page("late", R"(<script>
var probe = document.createElement('canvas');
probe.getContext('webgl').clear(0x4000);
var c = document.createElement('canvas'); c.width = 200; c.height = 200;
var gl = c.getContext('webgl');
var draw = scene(gl, [0, 1, 0, 1], [0, 0, 1, 1], fullQuad);
gl.enable(gl.BLEND); gl.blendFunc(gl.ONE, gl.ZERO); gl.clearColor(1, 0, 0, 1);
var texture = gl.createTexture(); gl.activeTexture(gl.TEXTURE2); gl.bindTexture(gl.TEXTURE_2D, texture);
probe = null;
function join() {
    document.body.appendChild(c);
    (function frame() { draw(200, 200); requestAnimationFrame(frame); })();
}
</script>)");
    startServer();
    vesko::test::HeadlessRuntime runtime(kSmall);
    runtime.start(m_server.url(path));
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
    runtime.collectGarbage();
    runtime.step(2);
    runtime.evaluate("join()");
    runtime.step(3);
    EXPECT_EQ(runtime.evaluate("[gl.getParameter(gl.BLEND), gl.getParameter(gl.ACTIVE_TEXTURE) - gl.TEXTURE0,"
                               " gl.getParameter(gl.TEXTURE_BINDING_2D) === texture].join(' ')"),
        "true 2 true");
    expectPixels(runtime, { { 2, 2, kGreen }, { 100, 100, kGreen }, { 197, 197, kGreen } });
}

// The creation attributes are honoured, or reported as they are: preserveDrawingBuffer keeps the
// buffer across presents, alpha: false and stencil: false buffers have no such bits, and
// antialias (the default) is given.
TEST_F(CanvasOnScreenTest, ContextAttributesAreHonoured)
{
    const std::string script = R"(<script>
var c = document.createElement('canvas'); document.body.appendChild(c);
c.width = SIZE; c.height = SIZE;
function read(gl) {
    var px = new Uint8Array(4);
    gl.readPixels(5, 5, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
    return Array.prototype.join.call(px, ',');
}
function bits(gl) {
    var a = gl.getContextAttributes();
    return [gl.getParameter(gl.ALPHA_BITS), gl.getParameter(gl.DEPTH_BITS), gl.getParameter(gl.STENCIL_BITS),
        a.alpha, a.depth, a.stencil, a.antialias, a.preserveDrawingBuffer].join(' ');
}
var gl = c.getContext('webgl', ATTRIBUTES);
gl.clearColor(1, 0, 0, 0.5); gl.clear(gl.COLOR_BUFFER_BIT);
var drawn = read(gl);
// The clear after a present covers the whole buffer whatever the game left set.
gl.enable(gl.SCISSOR_TEST); gl.scissor(0, 0, 1, 1); gl.colorMask(false, true, true, true);
</script>)";
    struct Case {
        const char* name;
        const char* size;
        const char* attributes;
        const char* bits;
        const char* drawn;
        const char* later;
    };
    const Case cases[] = {
        // A buffer of its own: 16 depth bits unless stencil comes with them.
        { "default", "64", "undefined", "8 24 0 true true false true false", "255,0,0,128", "0,0,0,0" },
        // Drawn straight onto the screen: still cleared for the next frame.
        { "default-full", "200", "{ antialias: false }", "8 24 0 true true false false false", "255,0,0,128",
            "0,0,0,0" },
        { "preserved", "64", "{ preserveDrawingBuffer: true }", "8 24 0 true true false true true",
            "255,0,0,128", "255,0,0,128" },
        { "preserved-full", "200", "{ preserveDrawingBuffer: true, stencil: true }",
            "8 24 8 true true true true true", "255,0,0,128", "255,0,0,128" },
        { "opaque", "200", "{ alpha: false, depth: false, antialias: true }",
            "0 0 0 false false false true false", "255,0,0,255", "0,0,0,255" },
    };
    for (const Case& c : cases) {
        std::string body = script;
        body.replace(body.find("SIZE; c.height = SIZE"), 22, std::string(c.size) + "; c.height = " + c.size);
        body.replace(body.find("ATTRIBUTES"), 10, c.attributes);
        page(c.name, body);
    }
    startServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vesko::test::HeadlessRuntime runtime(kSmall);
        runtime.start(m_server.url(std::string("/") + c.name + ".html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
        runtime.step(3);
        EXPECT_EQ(runtime.evaluate("bits(gl)"), c.bits);
        EXPECT_EQ(runtime.evaluate("drawn"), c.drawn);
        EXPECT_EQ(runtime.evaluate("read(gl)"), c.later);
    }
}

// A canvas of the page that the screen does not show is presented with each frame as well: a
// buffer drawn into reads back cleared once a frame went by unless preserveDrawingBuffer keeps
// it; an OffscreenCanvas is never presented, and a canvas not drawn into again keeps its clear.
TEST_F(CanvasOnScreenTest, PageCanvasesAreClearedAfterAFrameUnlessPreserved)
{
    page("others", R"(<canvas id="main"></canvas><canvas id="a"></canvas><canvas id="b"></canvas>
<script>
main.getContext('2d').fillRect(0, 0, 10, 10);
function read(gl) {
    var px = new Uint8Array(4);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
    return Array.prototype.join.call(px, ',');
}
var appended = document.createElement('canvas');
document.body.appendChild(appended);
var contexts = {
    cleared: a.getContext('webgl', { alpha: false }),
    preserved: b.getContext('webgl', { preserveDrawingBuffer: true }),
    appended: appended.getContext('webgl2'),
    offscreen: new OffscreenCanvas(8, 8).getContext('webgl')
};
for (var name in contexts) {
    contexts[name].clearColor(1, 0, 1, 1);
    contexts[name].clear(contexts[name].COLOR_BUFFER_BIT);
}
var before = Object.keys(contexts).map(function (n) { return read(contexts[n]); }).join(' ');
</script>)");
    startServer();
    vesko::test::HeadlessRuntime runtime(kSmall);
    runtime.start(m_server.url("/others.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
    runtime.step(3);
    EXPECT_EQ(runtime.evaluate("before"), "255,0,255,255 255,0,255,255 255,0,255,255 255,0,255,255");
    const char* after = "0,0,0,255 255,0,255,255 0,0,0,0 255,0,255,255";
    EXPECT_EQ(
        runtime.evaluate("Object.keys(contexts).map(function (n) { return read(contexts[n]); }).join(' ')"),
        after);
    runtime.step(2);
    EXPECT_EQ(
        runtime.evaluate("Object.keys(contexts).map(function (n) { return read(contexts[n]); }).join(' ')"),
        after);
}

// antialias (the default) gives a multisampled drawing buffer, on the screen's canvas and on
// any other: a triangle's slanted edge comes out in shades, and every read of the canvas
// (readPixels, copyTexImage2D, drawImage into a 2D canvas) sees the resolved picture. Without
// antialias the edge is hard. A buffer without alpha or stencil has none of them whichever
// canvas it is on: it reads opaque after a transparent clear, and a stencil test that would
// reject everything passes.
TEST_F(CanvasOnScreenTest, AntialiasedDrawingBuffersResolveForEveryRead)
{
    page("aa", R"(<script>
var screenCanvas = document.createElement('canvas');
document.body.appendChild(screenCanvas);
screenCanvas.width = 32; screenCanvas.height = 32;
function shades(bytes) {
    var n = 0;
    for (var i = 0; i < bytes.length; i += 4)
        if ((bytes[i] > 0 && bytes[i] < 255) || (bytes[i + 3] > 0 && bytes[i + 3] < 255)) n++;
    return n > 0 ? 'shaded' : 'hard';
}
function run(canvas, attributes) {
    canvas.width = 32; canvas.height = 32;
    var gl = canvas.getContext('webgl', attributes);
    var vs = gl.createShader(gl.VERTEX_SHADER);
    gl.shaderSource(vs, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }');
    gl.compileShader(vs);
    var fs = gl.createShader(gl.FRAGMENT_SHADER);
    gl.shaderSource(fs, 'precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }');
    gl.compileShader(fs);
    var program = gl.createProgram();
    gl.attachShader(program, vs); gl.attachShader(program, fs); gl.linkProgram(program); gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.enable(gl.STENCIL_TEST);
    gl.stencilFunc(gl.NEVER, 1, 1);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.STENCIL_BUFFER_BIT);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    var read = new Uint8Array(32 * 32 * 4);
    gl.readPixels(0, 0, 32, 32, gl.RGBA, gl.UNSIGNED_BYTE, read);
    // A script framebuffer bound while the canvas is copied changes nothing of the copy.
    gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());
    var copy = document.createElement('canvas');
    copy.width = 32; copy.height = 32;
    var context2d = copy.getContext('2d');
    context2d.drawImage(canvas, 0, 0);
    var drawn = context2d.getImageData(0, 0, 32, 32).data;
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    var texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.copyTexImage2D(gl.TEXTURE_2D, 0, gl.RGB, 0, 0, 32, 32, 0);
    var target = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, target);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    var copied = new Uint8Array(32 * 32 * 4);
    gl.readPixels(0, 0, 32, 32, gl.RGBA, gl.UNSIGNED_BYTE, copied);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    var a = gl.getContextAttributes();
    return [a.antialias, gl.getParameter(gl.SAMPLES) > 0, shades(read), shades(drawn), shades(copied),
        read[0] + ',' + read[3], read[(31 * 32 + 31) * 4 + 3], gl.getParameter(gl.STENCIL_BITS), gl.getError()].join(' ');
}
var results = [
    run(screenCanvas, { stencil: false }),
    run(document.body.appendChild(document.createElement('canvas')), { alpha: false }),
    run(document.createElement('canvas'), { antialias: false, alpha: false, stencil: false }),
    run(document.createElement('canvas'), { antialias: true, stencil: false })
].join('|');
</script>)");
    startServer();
    vesko::test::HeadlessRuntime runtime(kSmall);
    runtime.start(m_server.url("/aa.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
    EXPECT_EQ(runtime.evaluate("results"),
        "true true shaded shaded shaded 255,255 0 0 0|"
        "true true shaded shaded shaded 255,255 255 0 0|"
        "false false hard hard hard 255,255 255 0 0|"
        "true true shaded shaded shaded 255,255 0 0 0");
}

// An offscreen canvas's context draws with the depth buffer it asked for: the nearer of two
// triangles wins whichever is drawn last.
TEST_F(CanvasOnScreenTest, OffscreenContextHasTheDepthBufferItAskedFor)
{
    std::string path = page("depth", R"(<script>
var c = document.createElement('canvas'); document.body.appendChild(c); c.width = 100; c.height = 100;
c.getContext('webgl').clear(0x4000);
var off = document.createElement('canvas'); off.width = 16; off.height = 16;
function depthTested(attributes) {
    var gl = off.getContext('webgl', attributes);
    function shader(t, s) { var x = gl.createShader(t); gl.shaderSource(x, s); gl.compileShader(x); return x; }
    var p = gl.createProgram();
    gl.attachShader(p, shader(gl.VERTEX_SHADER,
        'attribute vec2 a; uniform float z; void main() { gl_Position = vec4(a, z, 1.0); }'));
    gl.attachShader(p, shader(gl.FRAGMENT_SHADER,
        'precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }'));
    gl.bindAttribLocation(p, 0, 'a'); gl.linkProgram(p); gl.useProgram(p);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(fullQuad), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.enable(gl.DEPTH_TEST); gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    [[-0.5, [1, 0, 0, 1]], [0.5, [0, 1, 0, 1]]].forEach(function (layer) {
        gl.uniform1f(gl.getUniformLocation(p, 'z'), layer[0]);
        gl.uniform4fv(gl.getUniformLocation(p, 'c'), layer[1]);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
    });
    var px = new Uint8Array(4); gl.readPixels(8, 8, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
    return [gl.getParameter(gl.DEPTH_BITS) > 0, Array.prototype.join.call(px, ',')].join(' ');
}
</script>)");
    startServer();
    vesko::test::HeadlessRuntime runtime(kSmall);
    runtime.start(m_server.url(path));
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
    EXPECT_EQ(runtime.evaluate("depthTested({ stencil: true })"), "true 255,0,0,255");
    // Resized, it still has one.
    EXPECT_EQ(runtime.evaluate("off.width = 32; depthTested()"), "true 255,0,0,255");
}

} // namespace

// A 2D canvas that the page places over its WebGL canvas (a text and interface layer, as
// engines add one) is laid over the main canvas's picture at its CSS box, with its alpha; canvases
// that are hidden or in the page's flow are not.
TEST_F(CanvasOnScreenTest, CanvasPlacedOverTheMainCanvasIsCompositedAtItsPlace)
{
    // Each hidden canvas would turn the whole screen green.
    const std::string hidden = "<script>function greenCanvas(style) {"
                               "  var g = document.createElement('canvas'); g.width = 20; g.height = 20;"
                               "  g.style.cssText = 'left: 0; top: 0; width: 200px; height: 200px; ' + style;"
                               "  var x = g.getContext('2d'); x.fillStyle = '#0f0'; x.fillRect(0, 0, 20, 20);"
                               "  return g; }</script>";
    const std::string main = "<script>var c = document.createElement('canvas');"
                             "document.body.appendChild(c); c.width = 200; c.height = 200;"
                             "c.style.width = '200px'; c.style.height = '200px';</script>"
        + everyFrame("c", "scene(gl, [0, 0, 1, 1], [0, 0, 1, 1], fullQuad)");
    // A 50 x 25 canvas shown at 100 x 50, centred the way engines centre theirs: its top-left
    // quarter opaque red, its right half half-transparent red, the rest clear.
    const std::string overlay
        = "<script>var o = document.createElement('canvas'); o.width = 50; o.height = 25;"
          "o.style.cssText = 'position:absolute;top:50%;left:50%;transform:translate(-50%,-50%)';"
          "o.style.width = '100px'; o.style.height = '50px';"
          "document.body.appendChild(o);"
          "var x = o.getContext('2d'); x.fillStyle = '#f00'; x.fillRect(0, 0, 25, 12);"
          "x.fillStyle = 'rgba(255, 0, 0, 0.5)'; x.fillRect(25, 0, 25, 25);"
          "document.body.appendChild(greenCanvas('position: fixed; display: none'));"
          "document.body.appendChild(greenCanvas('visibility: hidden; position: absolute'));"
          "document.body.appendChild(greenCanvas(''));</script>";
    page("overlay", hidden + main + overlay);
    startServer();
    vesko::test::HeadlessRuntime runtime(kSmall);
    runtime.start(m_server.url("/overlay.html"));
    // The page's first frame waits for its 2D canvases, the first of which builds the 2D
    // renderer's programs: slow on a busy machine under the sanitizers, so the bound is wide.
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})", 60));
    runtime.step(3);
    // The overlay covers x 50..150 and, counted from the bottom, y 75..125.
    expectPixels(runtime,
        { { 60, 120, kRed }, { 98, 102, kRed }, { 60, 80, kBlue }, { 40, 100, kBlue }, { 160, 100, kBlue },
            { 100, 60, kBlue }, { 100, 140, kBlue }, { 5, 5, kBlue }, { 195, 195, kBlue } });
    // Half-transparent red over blue.
    const uint32_t mixed = runtime.layer().lastFrame().pixel(140, 100);
    EXPECT_NEAR(static_cast<int>(mixed >> 24), 128, 3);
    EXPECT_EQ((mixed >> 16) & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>((mixed >> 8) & 0xFF), 128, 3);

    // Taken out of the page, it is no longer shown.
    runtime.evaluate("document.body.removeChild(o)");
    runtime.step(3);
    expectPixels(runtime, { { 60, 120, kBlue }, { 140, 100, kBlue } });
}

// A canvas shown over a main canvas that drew once changes on the screen without the main
// canvas drawing again: the frame shows the main canvas's last picture under the new one, and a
// page that draws nothing afterwards presents nothing new.
TEST_F(CanvasOnScreenTest, OverlayDrawnAfterTheMainCanvasStoppedIsPresented)
{
    struct Case {
        const char* name;
        const char* main; // draws `c` red once
        const char* overlay; // draws `o` blue, and lime on its left half through `lime()`
    };
    const Case cases[] = {
        { "2d over 2d", "var m = c.getContext('2d'); m.fillStyle = '#f00'; m.fillRect(0, 0, 200, 200);",
            "var x = o.getContext('2d'); x.fillStyle = '#00f'; x.fillRect(0, 0, 200, 50);"
            "function lime() { x.fillStyle = '#0f0'; x.fillRect(0, 0, 100, 50); }" },
        { "2d over preserved webgl",
            "var m = c.getContext('webgl', { preserveDrawingBuffer: true });"
            "m.clearColor(1, 0, 0, 1); m.clear(m.COLOR_BUFFER_BIT);",
            "var x = o.getContext('2d'); x.fillStyle = '#00f'; x.fillRect(0, 0, 200, 50);"
            "function lime() { x.fillStyle = '#0f0'; x.fillRect(0, 0, 100, 50); }" },
        // A drawing buffer that is not preserved is cleared after its present: the screen shows
        // the picture it presented, kept aside (antialiased, it resolves into it first).
        { "2d over webgl",
            "var m = c.getContext('webgl'); m.clearColor(1, 0, 0, 1); m.clear(m.COLOR_BUFFER_BIT);",
            "var x = o.getContext('2d'); x.fillStyle = '#00f'; x.fillRect(0, 0, 200, 50);"
            "function lime() { x.fillStyle = '#0f0'; x.fillRect(0, 0, 100, 50); }" },
        // Drawn straight onto the screen (the screen's size, not antialiased), a copy is kept.
        { "2d over webgl on the screen",
            "var m = c.getContext('webgl', { antialias: false });"
            "m.clearColor(1, 0, 0, 1); m.clear(m.COLOR_BUFFER_BIT);",
            "var x = o.getContext('2d'); x.fillStyle = '#00f'; x.fillRect(0, 0, 200, 50);"
            "function lime() { x.fillStyle = '#0f0'; x.fillRect(0, 0, 100, 50); }" },
        { "webgl over webgl",
            "var m = c.getContext('webgl'); m.clearColor(1, 0, 0, 1); m.clear(m.COLOR_BUFFER_BIT);",
            "var x = o.getContext('webgl'); x.clearColor(0, 0, 1, 1); x.clear(x.COLOR_BUFFER_BIT);"
            "function lime() { x.clearColor(0, 0, 1, 1); x.clear(x.COLOR_BUFFER_BIT);"
            "  x.enable(x.SCISSOR_TEST); x.scissor(0, 0, 100, 50); x.clearColor(0, 1, 0, 1);"
            "  x.clear(x.COLOR_BUFFER_BIT); x.disable(x.SCISSOR_TEST); }" },
        { "webgl over 2d", "var m = c.getContext('2d'); m.fillStyle = '#f00'; m.fillRect(0, 0, 200, 200);",
            "var x = o.getContext('webgl'); x.clearColor(0, 0, 1, 1); x.clear(x.COLOR_BUFFER_BIT);"
            "function lime() { x.clearColor(0, 0, 1, 1); x.clear(x.COLOR_BUFFER_BIT);"
            "  x.enable(x.SCISSOR_TEST); x.scissor(0, 0, 100, 50); x.clearColor(0, 1, 0, 1);"
            "  x.clear(x.COLOR_BUFFER_BIT); x.disable(x.SCISSOR_TEST); }" },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        page("late-overlay-" + std::to_string(i),
            std::string(
                "<canvas id=\"stage\" width=\"200\" height=\"200\"></canvas>"
                "<canvas id=\"ui\" width=\"200\" height=\"50\""
                " style=\"position:absolute; left:0; top:150px; width:200px; height:50px\"></canvas>"
                "<script>var c = document.getElementById('stage'); var o = document.getElementById('ui');")
                + cases[i].main + cases[i].overlay + "</script>");
    }
    startServer();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        vesko::test::HeadlessRuntime runtime(kSmall);
        runtime.start(m_server.url("/late-overlay-" + std::to_string(i) + ".html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})", 60));
        runtime.step(3);
        // The overlay covers the bottom 50 rows.
        expectPixels(runtime, { { 100, 100, kRed }, { 50, 25, kBlue }, { 150, 25, kBlue } });
        int presented = runtime.layer().presentCount();
        runtime.step(5);
        EXPECT_EQ(runtime.layer().presentCount(), presented);

        runtime.evaluate("setTimeout(lime, 0)");
        runtime.step(3);
        EXPECT_EQ(runtime.layer().presentCount(), presented + 1);
        expectPixels(runtime, { { 100, 100, kRed }, { 50, 25, kGreen }, { 150, 25, kBlue } });
        // The drawing buffer itself reads as cleared once presented, whatever the screen keeps.
        EXPECT_EQ(runtime.evaluate("(function () { if (!m.readPixels) return 'none';"
                                   "  var p = new Uint8Array(4); m.readPixels(100, 100, 1, 1, m.RGBA,"
                                   "  m.UNSIGNED_BYTE, p); return p.join(','); })()"),
            std::string(std::strstr(cases[i].main, "preserveDrawingBuffer") ? "255,0,0,255"
                    : std::strstr(cases[i].main, "webgl")                   ? "0,0,0,0"
                                                                            : "none"));

        // Taking the overlay out of the page is a change of the screen too.
        presented = runtime.layer().presentCount();
        runtime.evaluate("setTimeout(function () { document.body.removeChild(o); }, 0)");
        runtime.step(3);
        EXPECT_EQ(runtime.layer().presentCount(), presented + 1);
        expectPixels(runtime, { { 100, 100, kRed }, { 50, 25, kRed }, { 150, 25, kRed } });
        runtime.step(5);
        EXPECT_EQ(runtime.layer().presentCount(), presented + 1);
    }
}

// A canvas whose style asks for pixelated rendering is scaled onto the screen without
// smoothing, as engines with pixel art ask for theirs; any other is smoothed.
TEST_F(CanvasOnScreenTest, PixelatedCanvasIsScaledWithoutSmoothing)
{
    // A 100 x 100 canvas, red on its left half and green on its right, shown twice as large.
    const std::string canvas
        = "<script>var c = document.createElement('canvas');"
          "document.body.appendChild(c); c.width = 100; c.height = 100;"
          "c.style.cssText = 'width: 200px; height: 200px; ' + rendering;"
          "var gl = c.getContext('webgl');"
          "(function frame() { gl.disable(gl.SCISSOR_TEST); gl.clearColor(1, 0, 0, 1);"
          "  gl.clear(gl.COLOR_BUFFER_BIT); gl.enable(gl.SCISSOR_TEST);"
          "  gl.scissor(50, 0, 50, 100); gl.clearColor(0, 1, 0, 1);"
          "  gl.clear(gl.COLOR_BUFFER_BIT); requestAnimationFrame(frame); })();</script>";
    page("pixelated",
        "<script>var rendering = 'image-rendering: pixelated; image-rendering: crisp-edges';</script>"
            + canvas);
    page("smooth", "<script>var rendering = '';</script>" + canvas);
    startServer();
    for (const char* name : { "pixelated", "smooth" }) {
        SCOPED_TRACE(name);
        vesko::test::HeadlessRuntime runtime(kSmall);
        runtime.start(m_server.url(std::string("/") + name + ".html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
        runtime.step(2);
        const platform::EAGLFrame& frame = runtime.layer().lastFrame();
        ASSERT_GT(frame.width, 0);
        if (std::string(name) == "pixelated") {
            EXPECT_EQ(frame.pixel(99, 100), kRed);
            EXPECT_EQ(frame.pixel(100, 100), kGreen);
        } else {
            // The last red texel is blended with the first green one.
            EXPECT_NE(frame.pixel(99, 100), kRed);
            EXPECT_NE(frame.pixel(100, 100), kGreen);
        }
        EXPECT_EQ(frame.pixel(20, 100), kRed);
        EXPECT_EQ(frame.pixel(180, 100), kGreen);
    }
}

// A canvas centred the way engines centre theirs (left and top 50%, translate(-50%, -50%)) is
// shown on the device pixels browsers show it on: its offset from the layout (half the view) is
// rounded to a whole CSS pixel before the translation (half the canvas) moves it, so a canvas of
// the view's odd size sits half a CSS pixel right of and below the corner. The edges were
// measured in headless Chromium (scripts/centred_canvas.py) for the main canvas and for a 2D
// canvas laid over it.
TEST_F(CanvasOnScreenTest, CentredCanvasIsShownOnTheBrowsersDevicePixels)
{
    struct Case {
        const char* name;
        Screen screen;
        int width, height; // CSS pixels
        // First and last device pixel column of the canvas in the middle row, and first and last
        // row (counted from the top) in the middle column, as Chromium shows them.
        int left, right, top, bottom;
        bool overlayToo; // also checked as a canvas laid over the main canvas
    };
    const std::vector<Case> cases = {
        { "odd view, canvas of its size", kPhone, 375, 667, 1, 749, 1, 1333, true },
        { "odd view, even canvas", kPhone, 100, 50, 276, 475, 618, 717, false },
        { "odd view, odd canvas", kPhone, 101, 51, 275, 476, 617, 718, true },
        { "even view, canvas of its size", { 376, 668, 2 }, 376, 668, 0, 751, 0, 1335, false },
        { "ratio 1", { 375, 667, 1 }, 100, 50, 138, 237, 309, 358, false },
    };
    // Each case is a whole runtime of its own screen (about a second each under the sanitizers).
    const std::string centred = "position:absolute;top:50%;left:50%;transform:translate(-50%,-50%)";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string size = "c.style.width = '" + std::to_string(c.width) + "px'; c.style.height = '"
            + std::to_string(c.height) + "px';";
        // The main canvas, and the same box as a 2D canvas over a main canvas filling the view.
        page("main" + std::to_string(i),
            "<script>var c = document.createElement('canvas'); document.body.appendChild(c);"
            "c.style.cssText = '"
                + centred + "'; " + size + " c.width = 40; c.height = 40;</script>"
                + everyFrame("c", "scene(gl, [1, 0, 0, 1], [1, 0, 0, 1], fullQuad)"));
        page("over" + std::to_string(i),
            "<script>var m = document.createElement('canvas'); document.body.appendChild(m);"
            "m.style.width = '100%'; m.style.height = '100%'; m.width = 40; m.height = 40;"
            "var c = document.createElement('canvas'); document.body.appendChild(c);"
            "c.style.cssText = '"
                + centred + "'; " + size
                + " c.width = 40; c.height = 40; var x = c.getContext('2d'); x.fillStyle = '#f00';"
                  "x.fillRect(0, 0, 40, 40);</script>"
                + everyFrame("m", "scene(gl, [0, 0, 1, 1], [0, 0, 1, 1], fullQuad)"));
    }
    startServer();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        for (const std::string kind : { "main", "over" }) {
            if (kind == "over" && !c.overlayToo)
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + kind);
            const uint32_t outside = kind == "main" ? kNothing : kBlue;
            vesko::test::HeadlessRuntime runtime(c.screen);
            runtime.start(m_server.url("/" + kind + std::to_string(i) + ".html"));
            ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})", 60));
            runtime.step(3);
            const int width = static_cast<int>(c.screen.width * c.screen.scale);
            const int height = static_cast<int>(c.screen.height * c.screen.scale);
            // Rows of the frame count from the bottom.
            const int middleRow = height - 1 - (c.top + c.bottom) / 2;
            const int middleColumn = (c.left + c.right) / 2;
            std::vector<Point> points = { { c.left, middleRow, kRed }, { c.right, middleRow, kRed },
                { middleColumn, height - 1 - c.top, kRed }, { middleColumn, height - 1 - c.bottom, kRed } };
            if (c.left > 0)
                points.push_back({ c.left - 1, middleRow, outside });
            if (c.right < width - 1)
                points.push_back({ c.right + 1, middleRow, outside });
            if (c.top > 0)
                points.push_back({ middleColumn, height - c.top, outside });
            if (c.bottom < height - 1)
                points.push_back({ middleColumn, height - 2 - c.bottom, outside });
            expectPixels(runtime, points);
        }
    }
}

// Libraries make a default canvas, draw on it and drop it for the one a sketch asks for: the
// screen goes to the canvas the page still holds, whichever change comes first, and the style
// of the canvas that left stays with it.
TEST_F(CanvasOnScreenTest, ScreenFollowsThePageWhenItsCanvasLeaves)
{
    const std::string defaultCanvas
        = "<script>var old = document.createElement('canvas'); old.id = 'defaultCanvas0';"
          "old.width = 100; old.height = 100; old.style.width = '50px'; old.style.left = '30px';"
          "document.body.appendChild(old); var ctx = old.getContext('2d');"
          "ctx.fillStyle = 'red'; ctx.fillRect(0, 0, 100, 100);"
          "var c = document.createElement('canvas'); c.width = 200; c.height = 200;</script>";
    struct Case {
        const char* name;
        const char* change;
    };
    const std::vector<Case> cases = {
        { "removed-first", "old.parentNode.removeChild(old); document.body.appendChild(c);" },
        { "added-first", "document.body.appendChild(c); old.remove();" },
        { "holder-removed",
            "var holder = document.createElement('div'); document.body.appendChild(holder);"
            "holder.appendChild(old); document.body.removeChild(holder); document.body.appendChild(c);" },
        { "added-later", "old.remove(); setTimeout(function () { document.body.appendChild(c); }, 50);" },
    };
    for (const Case& c : cases) {
        page(c.name,
            defaultCanvas + "<script>" + c.change + "</script>"
                + everyFrame("c", "scene(gl, [0, 1, 0, 1], [0, 0, 0, 1], fullQuad)"));
    }
    startServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vesko::test::HeadlessRuntime runtime(kSmall);
        runtime.start(m_server.url(std::string("/") + c.name + ".html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
        ASSERT_TRUE(stepUntil(runtime, [&] { return runtime.evaluate("c.isConnected") == "true"; }));
        runtime.step(3);
        expectPixels(runtime, { { 2, 2, kGreen }, { 100, 100, kGreen }, { 197, 197, kGreen } });
        EXPECT_EQ(
            runtime.evaluate("var r = c.getBoundingClientRect(); [r.left, r.top, r.width, r.height].join()"),
            "0,0,200,200");
    }
}

// The page's background fills the screen around a canvas of another shape, and the canvas's
// own shows under its transparent pixels, as a browser shows them.
TEST_F(CanvasOnScreenTest, PageAndCanvasBackgroundsAreShownBehindTheCanvas)
{
    constexpr uint32_t kPageBlue = 0x1D2B53FF;
    page("backgrounds",
        "<style>body { background: #1d2b53 url(none.png) no-repeat; }</style>"
        "<script>var c = document.createElement('canvas'); c.width = 100; c.height = 50;"
        "c.style.background = 'rgb(255, 0, 0)'; document.body.appendChild(c);"
        "var gl = c.getContext('webgl');"
        "(function frame() { gl.disable(gl.SCISSOR_TEST); gl.clearColor(0, 0, 0, 0);"
        "  gl.clear(gl.COLOR_BUFFER_BIT); gl.enable(gl.SCISSOR_TEST); gl.scissor(0, 0, 50, 50);"
        "  gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); requestAnimationFrame(frame); })();"
        "</script>");
    startServer();
    vesko::test::HeadlessRuntime runtime(kSmall);
    runtime.start(m_server.url("/backgrounds.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
    ASSERT_TRUE(stepUntil(runtime, [&] { return runtime.layer().lastFrame().pixel(100, 20) == kPageBlue; }));
    // The 100 x 50 canvas is shown at twice its size between rows 50 and 150.
    expectPixels(runtime,
        { { 100, 20, kPageBlue }, { 100, 180, kPageBlue }, { 50, 100, kGreen }, { 150, 100, kRed },
            { 197, 52, kRed } });
    EXPECT_EQ(
        runtime.evaluate("getComputedStyle(document.body).backgroundColor + ' ' + "
                         "getComputedStyle(c).backgroundColor + ' ' + document.body.style.backgroundColor"),
        "rgb(29, 43, 83) rgb(255, 0, 0) ");
}
