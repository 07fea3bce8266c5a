// Pages shown as documents (the pageLayout option): their canvases, images and boxes laid out
// in the page's flow as a browser window lays them out. The expected pictures under
// tests/golden/layout/ are headless Chromium's screenshots of the same pages in a 200 x 200
// window (chromium --headless=new --hide-scrollbars --window-size=200,200 --screenshot), kept
// as they came: never write them with VESKO_UPDATE_GOLDEN.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/gl/EAGLLayer.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

// Canvases on one line sitting on its baseline (one of them scaled by its style, without
// smoothing), a block with margins, a border and a background, an image centred by auto
// margins and cut by object-fit and object-position with an outline round it, over the page's
// background.
const char* const kFlowPage = R"(<!DOCTYPE html>
<html><head><style>
body { background: #ddd; line-height: 0; }
.box { width: 50px; height: 20px; background: #00f; border: 5px solid #f00; margin: 10px 0 0 20px; }
.cell { display: block; margin: 0 auto; outline: 2px solid #0a0; }
</style></head><body><canvas id="a" width="40" height="30"></canvas><canvas id="b" width="20" height="30" style="width: 40px; height: 60px; image-rendering: pixelated"></canvas><div class="box"></div><div style="width: 100px"><img class="cell" src="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAIAAADwyuo0AAAAE0lEQVR4nGP4z8DAAMb/QSQSAABdvAT8cVwwqAAAAABJRU5ErkJggg==" style="width: 20px; height: 10px; object-fit: none; object-position: -1px 0; image-rendering: pixelated"></div>
<script>
var a = document.getElementById('a').getContext('2d');
a.fillStyle = '#f0f'; a.fillRect(0, 0, 40, 30);
var b = document.getElementById('b').getContext('2d');
b.fillStyle = '#0ff'; b.fillRect(0, 0, 20, 15);
b.fillStyle = '#880'; b.fillRect(0, 15, 20, 15);
</script></body></html>
)";

// A grid of max-content columns with gaps, its items stretched to their rows and the canvases
// centred in them, from a linked style sheet whose column count is a custom property of the
// page's; a box placed by position from the window's bottom-right corner.
const char* const kGridPage = R"(<!DOCTYPE html>
<link rel="stylesheet" href="grid.css">
<body style="margin: 5px">
<div class="grid" style="--columns: 3">
<span><canvas width="30" height="20"></canvas></span>
<span><canvas width="50" height="10"></canvas></span>
<span><canvas width="20" height="30"></canvas></span>
<span><canvas width="40" height="20"></canvas></span>
<span><canvas width="10" height="10"></canvas></span>
</div>
<div class="corner"></div>
<script>
var colours = ['#f00', '#0f0', '#00f', '#f0f', '#0ff'];
document.querySelectorAll('canvas').forEach(function (canvas, i) {
    var context = canvas.getContext('2d');
    context.fillStyle = colours[i];
    context.fillRect(0, 0, canvas.width, canvas.height);
});
</script>
</body>
)";
const char* const kGridSheet
    = R"(.grid { display: grid; gap: 6px 4px; grid-template-columns: repeat(var(--columns), max-content); }
.grid > span { background: #ff0; padding: 2px; }
.grid canvas { display: block; margin: 0 auto; }
.corner { position: absolute; right: 10px; bottom: 10px; width: 30px; height: 20px; background: #080; }
)";

// Boxes with opacity: a group at half opacity whose two overlapping children do not show
// through each other, a child of its own opacity (given in percent) inside it, a box at no
// opacity, and one alone.
const char* const kOpacityPage = R"(<!DOCTYPE html>
<html><head><style>
body { margin: 0; background: #fff; }
div { position: absolute; width: 40px; height: 40px; }
.group { position: static; margin: 10px; width: 100px; height: 60px; opacity: 0.5; }
.a { left: 10px; top: 10px; background: #f00; }
.b { left: 30px; top: 30px; background: #00f; }
.inner { left: 70px; top: 20px; background: #0a0; opacity: 50%; }
.gone { left: 120px; top: 10px; background: #000; opacity: 0; }
.solo { left: 10px; top: 100px; background: teal; opacity: 0.75; }
</style></head><body>
<div class="group"><div class="a"></div><div class="b"></div><div class="inner"></div></div>
<div class="gone"></div>
<div class="solo"></div>
</body></html>
)";

constexpr vesko::test::HeadlessRuntime::ScreenSize kWindow { 200, 200, 1 };

class DocumentLayoutTest : public ::testing::Test {
protected:
    void serve(const std::string& path, const std::string& body, const std::string& type)
    {
        m_server.routes().Get(path, [body, type](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, type);
        });
    }

    // The page's picture once `ready` (a script expression) holds, top row first.
    std::vector<uint8_t> shown(const std::string& path, const std::string& ready)
    {
        EXPECT_TRUE(m_server.start());
        vesko::test::HeadlessRuntime runtime(kWindow);
        runtime.start(m_server.url(path), { { "pageLayout", "document" } });
        // The first 2D canvas builds the 2D renderer's programs: slow under the sanitizers on a
        // busy machine, so the bound is wide.
        EXPECT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})", 60));
        // What the page loads besides itself (an image, a style sheet) arrives over the network.
        for (int frame = 0; frame < 600 && runtime.evaluate(ready) != "true"; ++frame)
            runtime.step();
        EXPECT_EQ(runtime.evaluate(ready), "true");
        runtime.step(5);
        const platform::EAGLFrame& frame = runtime.layer().lastFrame();
        EXPECT_EQ(frame.width, 200);
        EXPECT_EQ(frame.height, 200);
        std::vector<uint8_t> rows(frame.rgba.size());
        const size_t stride = static_cast<size_t>(frame.width) * 4;
        for (int y = 0; y < frame.height; ++y)
            std::copy_n(&frame.rgba[(frame.height - 1 - y) * stride], stride, &rows[y * stride]);
        return rows;
    }

    vesko::test::LocalHttpServer m_server;
};

TEST_F(DocumentLayoutTest, CanvasesImagesAndBoxesInFlowAreWhereChromiumShowsThem)
{
    serve("/flow.html", kFlowPage, "text/html");
    EXPECT_TRUE(vesko::test::matchesGolden(
        "layout/flow.png", 200, 200, shown("/flow.html", "document.querySelector('img').complete"), 2));
}

TEST_F(DocumentLayoutTest, GridFromALinkedSheetAndPlacedBoxAreWhereChromiumShowsThem)
{
    serve("/grid.html", kGridPage, "text/html");
    serve("/grid.css", kGridSheet, "text/css");
    EXPECT_TRUE(vesko::test::matchesGolden("layout/grid.png", 200, 200,
        shown("/grid.html",
            "vesko_native._webgame.declaredStyle(document.querySelector('.grid')).display "
            "=== 'grid'"),
        2));
}

TEST_F(DocumentLayoutTest, BoxesWithOpacityAreDrawnAsGroupsAsChromiumShowsThem)
{
    serve("/opacity.html", kOpacityPage, "text/html");
    EXPECT_TRUE(vesko::test::matchesGolden(
        "layout/opacity.png", 200, 200, shown("/opacity.html", "document.readyState === 'complete'"), 2));
}

// Boxes that fit their content are laid out more than once each: nested deeply, they would take
// the layout's time to the power of their depth. The page goes on running, its canvas shown.
// Some seconds under the sanitizers: each frame lays the 30 levels out again.
TEST_F(DocumentLayoutTest, DeeplyNestedShrinkingBoxesDoNotStopThePage)
{
    serve("/nested.html",
        "<!DOCTYPE html><body><script>var parent = document.body;"
        "for (var i = 0; i < 30; i++) {"
        "  var span = document.createElement('span'); span.style.display = 'inline-block';"
        "  parent.appendChild(span); parent = span; }"
        "parent.appendChild(document.createTextNode('deep'));"
        "var c = document.createElement('canvas'); c.width = 20; c.height = 20;"
        "c.style.cssText = 'position: absolute; left: 0; top: 0';"
        "document.body.appendChild(c);"
        "var x = c.getContext('2d'); x.fillStyle = '#f00'; x.fillRect(0, 0, 20, 20);</script></body>",
        "text/html");
    const std::vector<uint8_t> rows
        = shown("/nested.html", "document.querySelectorAll('span').length === 30");
    ASSERT_EQ(rows.size(), 200u * 200u * 4u);
    EXPECT_EQ(rows[(10 * 200 + 10) * 4], 255);
    EXPECT_EQ(rows[(10 * 200 + 10) * 4 + 1], 0);
}

} // namespace
