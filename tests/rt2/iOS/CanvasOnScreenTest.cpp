// Pages that set up their canvas the ways games do (made by script and appended, written in the
// markup, probed first, drawn once), run in a whole runtime; the presented frames are read back.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/gl/EAGLLayer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00FF;
constexpr uint32_t kBlue = 0x0000FFFF;
constexpr uint32_t kBlack = 0x000000FF;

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
        std::string html = "<html><head><script src=\"scene.js\"></script></head><body>" + body + "</body></html>";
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
    expectPixels(runtime, { { 375, 667, kRed }, { 375, 400, kRed }, { 250, 400, kRed }, { 10, 10, kBlue },
                              { 740, 1320, kBlue }, { 375, 1100, kBlue } });
}

// Canvases of the page markup with a size and no style, drawn fully red over a black screen:
// canvas pixels are screen pixels, and the canvas sits at the top-left corner.
TEST_F(CanvasOnScreenTest, MarkupCanvasWithoutStyleShowsFromTheTopLeft)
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
        { "small", kSmall, "width=\"100\" height=\"50\"", "0,150,100,50",
            { { 2, 197, kRed }, { 97, 152, kRed }, { 2, 147, kBlack }, { 103, 197, kBlack },
                { 150, 20, kBlack } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page(c.name,
            std::string("<canvas id=\"stage\" ") + c.size + "></canvas>"
                + everyFrame("document.getElementById('stage')", "scene(gl, [1, 0, 0, 1], [0, 0, 0, 1], fullQuad)"));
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

// Before the first frame the canvas's size and style already map the default viewport and
// scissor box: the page reads them and draws right after asking for the context.
TEST_F(CanvasOnScreenTest, DefaultBoxesAreMappedBeforeTheFirstFrame)
{
    struct Case {
        const char* name;
        const char* style;
        std::string boxes;
        std::vector<Point> points;
    };
    const std::vector<Case> cases = {
        { "styled", "s.style.width = '200px'; s.style.height = '200px';", "0,0,200,200 0,0,200,200",
            { { 2, 2, kGreen }, { 197, 197, kGreen } } },
        { "unstyled", "", "0,150,100,50 0,150,100,50", { { 2, 197, kGreen }, { 2, 147, kBlack } } },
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
    const std::string probeDraws = "<script>probe.width = 8; probe.height = 8;"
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
        runtime.evaluate("setTimeout(function () { gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); }, 0)");
        runtime.step(3);
        EXPECT_EQ(runtime.layer().presentCount(), presented + 1);
        expectPixels(runtime, { { 100, 100, kGreen } });
    }
}

} // namespace
