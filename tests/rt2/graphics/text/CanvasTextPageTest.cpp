// Canvas text as games use it, from JavaScript in a whole headless runtime: measuring through the
// built-in adapter, and text drawn on an offscreen 2D canvas uploaded into a WebGL texture (how
// engines draw their labels).

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "platform/gl/EAGLLayer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/fonts/PinnedFonts.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"
#include "tests/support/runtime/TexturePage.h"

namespace vesko {
namespace {

const char* const kMeasurePage = R"(<html><body><script>
var canvas = document.createElement('canvas');
document.body.appendChild(canvas);
canvas.width = 64;
canvas.height = 64;
var ctx = canvas.getContext('2d');
console.log('page ready');
</script></body></html>)";

// A page whose style sheet declares a font of the game's server.
const char* const kFontFacePage = R"(<html><head><style>
body { margin: 0 }
@font-face {
  font-family: "Rule Mono";
  src: url("fonts/mono.ttf") format("truetype");
}
</style></head><body><script>
var canvas = document.createElement('canvas');
var ctx = canvas.getContext('2d');
console.log('page ready');
</script></body></html>)";

// White text on a transparent 128 x 32 offscreen canvas, drawn over the whole 64 x 64 WebGL
// canvas (texture row 0 at the bottom of the quad, as WebGL uploads it).
const std::string kLabelPage = test::offscreenCanvasTexturePage(64, R"(
var source = document.createElement('canvas');
source.width = 128;
source.height = 32;
var c2 = source.getContext('2d');
c2.font = 'bold 28px Arial';
c2.fillStyle = '#ffffff';
c2.textBaseline = 'top';
c2.fillText('Hi', 2, 2);
)");

class CanvasTextPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::pinFonts();
        serve("/measure.html", kMeasurePage);
        serve("/label.html", kLabelPage);
        serve("/fontface.html", kFontFacePage);
        std::ifstream file(test::kDejaVuSansMono, std::ios::binary);
        std::string font((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        m_server.routes().Get(
            "/fonts/mono.ttf", [font](const httplib::Request&, httplib::Response& response) {
                response.set_content(font, "font/ttf");
            });
        ASSERT_TRUE(m_server.start());
    }

    void serve(const std::string& path, std::string page)
    {
        m_server.routes().Get(path, [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page, "text/html");
        });
    }

    void open(test::HeadlessRuntime& runtime, const std::string& path)
    {
        runtime.start(m_server.url(path));
        ASSERT_TRUE(
            test::pumpUntil([&] { return m_log.contains("page ready"); }, [&] { runtime.step(); }, 10.0))
            << "the page did not run";
    }

    test::LogCapture m_log;
    test::LocalHttpServer m_server;
};

TEST_F(CanvasTextPageTest, ScriptsMeasureWithTheMappedFonts)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/measure.html");
    // Three ideographs of one em; Chinese text in a Latin family falls back to the CJK face.
    EXPECT_EQ(runtime.evaluate("ctx.font = '20px \xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91'; "
                               "ctx.measureText('\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97').width"),
        "60");
    EXPECT_EQ(runtime.evaluate(
                  "ctx.font = '20px Arial'; ctx.measureText('\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97').width"),
        "60");
    // Liberation Sans at 20 px: (1479 + 1139 + 455 + 455 + 1139) / 2048 x 20.
    EXPECT_NEAR(std::stod(runtime.evaluate("ctx.measureText('Hello').width")), 4667.0 * 20 / 2048, 1e-4);
    EXPECT_EQ(runtime.evaluate("ctx.font = '0px Arial'; ctx.measureText('Hello').width"), "0");
    // vesko_native's height of a font: its ascent and descent.
    EXPECT_NEAR(std::stod(runtime.evaluate("vesko_native.getTextHeight('Arial', 'x', 20, false, false)")),
        (1854.0 + 434.0) * 20 / 2048, 1e-4);
}

// Fonts of @font-face rules and of FontFace objects are downloaded, and document.fonts.ready
// waits for them; the canvas font then finds them by family name (in any case) anywhere in its
// list. A face
// that cannot be downloaded, or whose source is no url(), fails and leaves the fallback. (A face
// added to document.fonts loads at once, where a browser waits until a page uses it.)
TEST_F(CanvasTextPageTest, FontFacesDownloadBeforeTheFontsAreReady)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/fontface.html");
    EXPECT_EQ(runtime.evaluate(R"(
        var face = new FontFace('Game Font', 'url("fonts/mono.ttf") format("truetype")');
        var gone = new FontFace('Gone', 'url(fonts/missing.ttf)');
        var bytes = new FontFace('Bytes', new ArrayBuffer(8));
        var outcome = [];
        document.fonts.add(face);
        gone.load().catch(function (error) { outcome.push(error.name); });
        bytes.load().catch(function (error) { outcome.push(error.name); });
        var before = [gone.status, bytes.status].join('|');
        document.fonts.ready.then(function () {
            ctx.font = '20px "Rule Mono"';
            outcome.push(ctx.measureText('MM').width);
            ctx.font = '20px "Unknown", "Game Font", serif';
            outcome.push(ctx.measureText('M').width, face.status, gone.status, document.fonts.size);
            ctx.font = '20px rule MONO';
            outcome.push(ctx.measureText('M').width);
            ctx.font = '20px Gone';
            outcome.push(ctx.measureText('M').width < 24 ? 'fallback' : 'wrong');
            outcome.done = true;
        });
        before
    )"),
        "loading|error");
    ASSERT_TRUE(test::pumpUntil(
        [&] { return runtime.evaluate("String(outcome.done)") == "true"; }, [&] { runtime.step(); }, 10.0));
    // DejaVu Sans Mono advances every character by 1233 of 2048 units.
    EXPECT_EQ(runtime.evaluate("outcome.join('|')"),
        "SyntaxError|NetworkError|24.08203125|12.041015625|loaded|error|2|12.041015625|fallback");
}

TEST_F(CanvasTextPageTest, OffscreenCanvasTextShowsInTheWebGLFrame)
{
    test::HeadlessRuntime runtime(test::HeadlessRuntime::ScreenSize { 64, 64, 1 });
    open(runtime, "/label.html");
    runtime.step(3);
    const platform::EAGLFrame& frame = runtime.layer().lastFrame();
    ASSERT_EQ(frame.width, 64);
    ASSERT_EQ(frame.height, 64);
    // The label's 128 x 32 pixels fill the frame: x halves, y doubles; its top row (texture row 0)
    // is at the bottom of the GL frame, so canvas row r is frame row (GL, bottom up) 2 r.
    int ink = 0;
    int inkOutsideText = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool lit = (frame.pixel(x, y) >> 24) > 128;
            const int labelX = x * 2;
            const int labelRow = y / 2;
            // "Hi" in bold 28 px starts at x 2 and is about 32 px wide; its glyphs stand
            // between the ascent line at row 2 and the baseline at about row 28.
            const bool insideText = labelX >= 2 && labelX < 40 && labelRow >= 2 && labelRow < 32;
            ink += lit;
            inkOutsideText += lit && !insideText;
        }
    }
    EXPECT_GT(ink, 150) << "the text shows";
    EXPECT_EQ(inkOutsideText, 0);
}

} // namespace
} // namespace vesko
