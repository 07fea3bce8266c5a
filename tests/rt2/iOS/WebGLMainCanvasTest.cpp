// A whole runtime presenting a WebGL main canvas: pages served from a local server draw with
// WebGL in requestAnimationFrame, the frames are captured from the screen and read back.

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "platform/gl/EAGLLayer.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00FF;
constexpr uint32_t kBlue = 0x0000FFFF;
constexpr uint32_t kBlack = 0x000000FF;

// Draws, every animation frame, the triangle (-1,-1) (1,-1) (-1,1) in `colour` over a clear to
// `clear`, with the viewport on the whole canvas.
std::string sceneScript(const char* colour, const char* clear)
{
    return std::string(R"(
var canvas = document.getElementById('stage');
var gl = canvas.getContext('webgl');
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
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1]), gl.STATIC_DRAW);
var colour = [)")
        + colour + R"(], clear = [)" + clear + R"(];
function frame() {
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.clearColor(clear[0], clear[1], clear[2], clear[3]);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.useProgram(program);
    gl.uniform4f(gl.getUniformLocation(program, 'c'), colour[0], colour[1], colour[2], colour[3]);
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
console.log('scene set up');
)";
}

class WebGLMainCanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A canvas sized by its markup and styled to fill the window, as games set it up.
        serve("/styled.html",
            "<html><body><canvas id=\"stage\" width=\"100\" height=\"200\"></canvas><script>"
            "var stage = document.getElementById('stage');"
            "stage.style.width = window.innerWidth + 'px';"
            "stage.style.height = window.innerHeight + 'px';"
                + sceneScript("1, 0, 0, 1", "0, 0, 1, 1") + "</script></body></html>");
        // A canvas left at its default size and given no style.
        serve("/unsized.html",
            "<html><body><canvas id=\"stage\"></canvas><script>" + sceneScript("0, 1, 0, 1", "0, 0, 0, 1")
                + "</script></body></html>");
        ASSERT_TRUE(m_server.start());
    }

    void serve(const std::string& path, std::string page)
    {
        m_server.routes().Get(path, [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page, "text/html");
        });
    }

    static int indexOf(const vesko::test::HeadlessRuntime& runtime, const std::string& value)
    {
        const auto& reports = runtime.reports();
        auto it = std::find(reports.begin(), reports.end(), std::make_pair(std::string("@onState"), value));
        return it == reports.end() ? -1 : static_cast<int>(it - reports.begin());
    }

    vesko::test::LocalHttpServer m_server;
};

TEST_F(WebGLMainCanvasTest, FirstDrawnFrameReportsRunningAndReachesTheScreen)
{
    vesko::test::LogCapture log;
    vesko::test::HeadlessRuntime runtime;
    runtime.start(m_server.url("/styled.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
    EXPECT_TRUE(log.contains("scene set up"));
    EXPECT_TRUE(std::none_of(runtime.reports().begin(), runtime.reports().end(),
        [](const auto& report) { return report.first == "@onJSError"; }));
    int starting = indexOf(runtime, R"({"state":"starting"})");
    int running = indexOf(runtime, R"({"state":"running"})");
    ASSERT_GE(starting, 0);
    EXPECT_GT(running, starting);
    EXPECT_EQ(runtime.context()->state(), vesko::NativeContext::State::Running);

    // The 100 x 200 canvas fills the screen: the triangle covers its lower-left half (rows
    // counted from the bottom, as in GL), the clear colour the rest. So from the first frame
    // the game drew, the one that reported "running", on.
    auto expectScene = [&](const char* when) {
        SCOPED_TRACE(when);
        const platform::EAGLFrame& frame = runtime.layer().lastFrame();
        ASSERT_GT(frame.width, 0);
        ASSERT_GT(frame.height, 0);
        EXPECT_EQ(frame.pixel(frame.width / 4, frame.height / 4), kRed);
        EXPECT_EQ(frame.pixel(2, 2), kRed);
        EXPECT_EQ(frame.pixel(frame.width * 3 / 4, frame.height * 3 / 4), kBlue);
        EXPECT_EQ(frame.pixel(frame.width - 3, frame.height - 3), kBlue);
    };
    expectScene("first frame");

    // Every frame the game draws is presented, and "running" is reported once.
    int presented = runtime.layer().presentCount();
    runtime.step(3);
    EXPECT_EQ(runtime.layer().presentCount(), presented + 3);
    EXPECT_EQ(std::count_if(runtime.reports().begin(), runtime.reports().end(),
                  [](const auto& report) { return report.second == R"({"state":"running"})"; }),
        1);
    expectScene("later frames");
}

TEST_F(WebGLMainCanvasTest, CanvasNeverResizedFillsTheScreenKeepingItsAspect)
{
    vesko::test::HeadlessRuntime runtime;
    runtime.start(m_server.url("/unsized.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
    runtime.step(2);

    // The default 300 x 150 canvas reaches the screen metrics when it becomes the main canvas,
    // and without a style it fills the screen's width keeping its aspect ratio, centred.
    EXPECT_EQ(vesko::ScreenMetrics::getCanvasWidth(), 300);
    EXPECT_EQ(vesko::ScreenMetrics::getCanvasHeight(), 150);
    const platform::EAGLFrame& frame = runtime.layer().lastFrame();
    const vesko::ScreenMetrics::ScreenRect shown = vesko::ScreenMetrics::getCanvasScreenRect();
    EXPECT_EQ(shown.x, 0);
    EXPECT_EQ(shown.width, frame.width);
    EXPECT_EQ(shown.height, frame.width / 2);
    EXPECT_LE(std::abs(frame.height - shown.height - 2 * shown.y), 1);
    ASSERT_GT(shown.y, 8);
    // Inside the triangle: near the canvas's bottom-left corner and along its lower edge.
    EXPECT_EQ(frame.pixel(shown.x + 4, shown.y + 4), kGreen);
    EXPECT_EQ(frame.pixel(shown.x + shown.width * 8 / 10, shown.y + 4), kGreen);
    EXPECT_EQ(frame.pixel(shown.x + 4, shown.y + shown.height * 8 / 10), kGreen);
    // The canvas's clear colour above the triangle; opaque black outside the canvas, as a
    // device's screen shows it.
    EXPECT_EQ(frame.pixel(shown.x + shown.width - 8, shown.y + shown.height - 8), kBlack);
    EXPECT_EQ(frame.pixel(shown.x + shown.width / 2, shown.y - 8), 0x000000FFu);
    EXPECT_EQ(frame.pixel(shown.x + shown.width / 2, shown.y + shown.height + 8), 0x000000FFu);
}

} // namespace
