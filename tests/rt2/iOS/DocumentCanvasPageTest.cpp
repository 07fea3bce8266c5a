// Canvas drawing and the boxes round it, in pages shown as documents (the pageLayout option),
// compared at chosen points with headless Chromium's screenshots of the same pages in a 200 x 200
// window (chromium --headless=new --enable-experimental-web-platform-features --hide-scrollbars
// --window-size=200,200 --screenshot; the flag turns on the canvas's layers), and each page's
// title, which it sets once it drew, with the title Chromium gave it.

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/gl/EAGLLayer.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

struct Sample {
    int x;
    int y;
    std::array<int, 4> rgba;
};

struct DrawnPage {
    const char* name;
    const char* html;
    const char* title;
    std::vector<Sample> samples;
};

constexpr std::array<int, 4> kWhite { 255, 255, 255, 255 };

const DrawnPage kPages[] = {
    // Layers begun under a transform that cannot be inverted are left out whole, their shadow
    // too, even when the transform is set again inside them; a layer begun after the transform
    // is set again is drawn, with its shadow.
    { "LayerBegunUnderAFlatTransform",
        R"(<!DOCTYPE html><body style="margin: 0"><canvas id="c" width="200" height="200"></canvas><script>
var x = document.getElementById('c').getContext('2d');
x.fillStyle = 'blue'; x.fillRect(30, 30, 50, 50);
x.scale(1, 0);
x.shadowOffsetY = 20; x.shadowColor = 'rgba(255, 165, 0, 0.6)';
x.beginLayer();
x.fillStyle = 'red'; x.fillRect(40, 70, 50, 50);
x.setTransform(1, 0, 0, 1, 0, 0);
x.fillStyle = 'green'; x.fillRect(70, 40, 50, 50);
x.endLayer();
x.beginLayer();
x.fillStyle = 'purple'; x.fillRect(100, 100, 50, 50);
x.endLayer();
x.setTransform(1, 0, 0, 1, 0, 0);
x.beginLayer();
x.fillStyle = 'teal'; x.fillRect(140, 30, 40, 40);
x.endLayer();
document.title = 'drawn';
</script></body>)",
        "drawn",
        { { 55, 55, { 0, 0, 255, 255 } }, { 65, 95, kWhite }, { 95, 65, kWhite }, { 125, 125, kWhite },
            { 60, 105, kWhite }, { 160, 50, { 0, 128, 128, 255 } }, { 160, 80, { 255, 201, 102, 255 } } } },
    // An OffscreenCanvas a page keeps from transferControlToOffscreen, resized after its context
    // was made: it shows what is drawn below its layers, never what is in a layer left open.
    { "OffscreenCanvasWithLayersLeftOpen",
        R"(<!DOCTYPE html><body style="margin: 0"><canvas id="c" width="1" height="1"></canvas><script>
var offscreen = document.getElementById('c').transferControlToOffscreen();
var x = offscreen.getContext('2d');
offscreen.width = 180;
offscreen.height = 120;
x.fillStyle = 'purple'; x.fillRect(60, 60, 75, 50);
x.beginLayer();
x.fillStyle = 'grey'; x.fillRect(20, 20, 75, 50);
x.beginLayer();
x.fillStyle = 'lime'; x.fillRect(100, 10, 40, 40);
x.endLayer();
requestAnimationFrame(function () { document.title = [offscreen.width, offscreen.height].join(); });
</script></body>)",
        "180,120",
        { { 100, 85, { 128, 0, 128, 255 } }, { 70, 65, { 128, 0, 128, 255 } }, { 30, 30, kWhite },
            { 120, 30, kWhite } } },
    // Conic-gradient backgrounds: a start angle, a centre in pixels, stops in turns, percentages
    // and degrees with two positions and one, a colour function; and the default start and
    // centre.
    { "ConicGradientBackgrounds",
        R"html(<!DOCTYPE html><body style="margin: 0"><div style="width: 150px; height: 100px; background: conic-gradient(from 90deg at 50px 40px, red 0.25turn, rgb(0, 0, 255) 0.25turn 50%, yellow 180deg 270deg, green 0.75turn)"></div><div style="width: 100px; height: 60px; background: conic-gradient(red 0 50%, blue 50% 100%)"></div><script>document.title = 'drawn';</script></body>)html",
        "drawn",
        { { 20, 20, { 255, 255, 0, 255 } }, { 100, 20, { 0, 128, 0, 255 } }, { 20, 70, { 0, 0, 255, 255 } },
            { 100, 70, { 255, 0, 0, 255 } }, { 80, 130, { 255, 0, 0, 255 } }, { 20, 130, { 0, 0, 255, 255 } },
            { 120, 130, kWhite } } },
    // Floats cleared to the left and to both sides start a line below the floats before them;
    // a line of floats alone is as tall as its tallest float.
    { "ClearedFloats",
        R"(<!DOCTYPE html><style>body { margin: 0 } div { width: 40px; height: 30px; float: left }</style><body>
<div style="background: red"></div>
<div style="background: lime"></div>
<div style="clear: left; background: blue"></div>
<div style="background: orange; height: 20px"></div>
<div style="clear: both"></div>
<div style="background: purple"></div>
<script>document.title = 'drawn';</script></body>)",
        "drawn",
        { { 20, 15, { 255, 0, 0, 255 } }, { 60, 15, { 0, 255, 0, 255 } }, { 20, 45, { 0, 0, 255, 255 } },
            { 60, 40, { 255, 165, 0, 255 } }, { 60, 55, kWhite }, { 20, 75, kWhite },
            { 60, 75, { 128, 0, 128, 255 } }, { 100, 15, kWhite } } },
    // The bitmap renderer: a bitmap stretched over the canvas and detached; another canvas's
    // cleared by a null bitmap; what it answers and throws.
    { "BitmapRenderer",
        R"(<!DOCTYPE html><body style="margin: 0"><canvas id="c" width="80" height="80"></canvas><canvas id="d" width="40" height="40"></canvas><script>
var answers = [];
var source = document.createElement('canvas');
source.width = source.height = 20;
var s = source.getContext('2d');
s.fillStyle = 'red'; s.fillRect(0, 0, 10, 10);
s.fillStyle = 'green'; s.fillRect(10, 0, 10, 10);
s.fillStyle = 'blue'; s.fillRect(0, 10, 20, 10);
var canvas = document.getElementById('c');
var renderer = canvas.getContext('bitmaprenderer');
answers.push(String(renderer), renderer.canvas === canvas, canvas.getContext('bitmaprenderer') === renderer,
    canvas.getContext('2d'));
try { renderer.transferFromImageBitmap({}); } catch (e) { answers.push(e.name); }
var cleared = document.getElementById('d').getContext('bitmaprenderer');
Promise.all([createImageBitmap(source), createImageBitmap(source)]).then(function (bitmaps) {
    renderer.transferFromImageBitmap(bitmaps[0]);
    answers.push(bitmaps[0].width, canvas.width);
    try { renderer.transferFromImageBitmap(bitmaps[0]); } catch (e) { answers.push(e.name); }
    cleared.transferFromImageBitmap(bitmaps[1]);
    cleared.transferFromImageBitmap(null);
    document.title = JSON.stringify(answers);
});
</script></body>)",
        R"(["[object ImageBitmapRenderingContext]",true,true,null,"TypeError",0,80,"InvalidStateError"])",
        { { 20, 20, { 255, 0, 0, 255 } }, { 60, 20, { 0, 128, 0, 255 } }, { 40, 60, { 0, 0, 255, 255 } },
            { 100, 20, kWhite }, { 100, 60, kWhite } } },
};

class DocumentCanvasPageTest : public ::testing::TestWithParam<DrawnPage> { };

TEST_P(DocumentCanvasPageTest, ShowsWhatChromiumShows)
{
    const DrawnPage& page = GetParam();
    vesko::test::LocalHttpServer server;
    const std::string html = page.html;
    server.routes().Get("/page.html", [html](const httplib::Request&, httplib::Response& response) {
        response.set_content(html, "text/html");
    });
    ASSERT_TRUE(server.start());
    vesko::test::HeadlessRuntime runtime(vesko::test::HeadlessRuntime::ScreenSize { 200, 200, 1 });
    runtime.start(server.url("/page.html"), { { "pageLayout", "document" } });
    // The first 2D canvas builds the 2D renderer's programs: slow under the sanitizers on a busy
    // machine, so the bound is wide.
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})", 60));
    for (int frame = 0; frame < 600 && runtime.evaluate("document.title !== ''") != "true"; ++frame)
        runtime.step();
    EXPECT_EQ(runtime.evaluate("document.title"), page.title);
    runtime.step(5);
    const platform::EAGLFrame& frame = runtime.layer().lastFrame();
    ASSERT_EQ(frame.width, 200);
    ASSERT_EQ(frame.height, 200);
    for (const Sample& sample : page.samples) {
        // The frame's rows run from the bottom up.
        const size_t at = (static_cast<size_t>(frame.height - 1 - sample.y) * 200 + sample.x) * 4;
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_LE(std::abs(frame.rgba[at + channel] - sample.rgba[channel]), 2)
                << "at " << sample.x << "," << sample.y << " channel " << channel;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, DocumentCanvasPageTest, ::testing::ValuesIn(kPages),
    [](const ::testing::TestParamInfo<DrawnPage>& info) { return std::string(info.param.name); });

} // namespace
