// The native renderer as games drive it, from JavaScript in a whole headless runtime: a canvas
// made and sized the way engines do, display objects through the built-in adapter, an Image as
// the bitmap source, and the frame drawn by nrRender on every animation frame.

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/gl/EAGLLayer.h"
#include "rt2/graphics/ImageCodec.h"
#include "tests/support/LogCapture.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace vesko {
namespace {

// A 16 x 16 picture: opaque red on its top half, blue at half alpha below.
std::string pictureUrl()
{
    std::vector<unsigned char> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels.insert(pixels.end(),
                { uint8_t(y < 8 ? 255 : 0), 0, uint8_t(y < 8 ? 0 : 255), uint8_t(y < 8 ? 255 : 128) });
    return encode_png_data_url(pixels.data(), 16, 16, false, 16, 16);
}

const char* const kPage = R"(
var canvas = document.createElement('canvas');
document.body.appendChild(canvas);
canvas.width = 64;
canvas.height = 64;
canvas.style.width = '64px';
canvas.style.height = '64px';
var nr = vesko_native;
var TYPES = nr.NativeDisplayObject.TYPES;
var pixel = new Uint8Array(4);
var img = new Image();
img.onload = function () {
    nr.nrResize(canvas.width, canvas.height);
    var stage = new nr.NativeDisplayObject(TYPES.stage);
    var node = new nr.NativeDisplayObject(TYPES.bitmap);
    node.setTexture({ bitmapData: { source: img }, bitmapX: 0, bitmapY: 0, bitmapWidth: 16, bitmapHeight: 16,
        offsetX: 0, offsetY: 0, textureWidth: 16, textureHeight: 16, sourceWidth: 16, sourceHeight: 16,
        rotated: 0, scale9Grid: null });
    node.setX(8).setY(4).setWidth(32).setHeight(32);
    stage.addChild(node);
    function frame() {
        nr._webgame.nrWriter().flush();
        nr.nrRender();
        requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
    console.log('page ready');
};
img.src = PICTURE;
)";

class NrPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string page = "<html><body><script>var PICTURE = '" + pictureUrl() + "';\n" + kPage
            + "</script></body></html>";
        m_server.routes().Get("/nr.html", [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page, "text/html");
        });
        ASSERT_TRUE(m_server.start());
    }

    test::LogCapture m_log;
    test::LocalHttpServer m_server;
};

TEST_F(NrPageTest, BitmapsOfAPageReachTheScreenTheRightWayUp)
{
    test::HeadlessRuntime runtime(test::HeadlessRuntime::ScreenSize { 64, 64, 1 });
    runtime.start(m_server.url("/nr.html"), { { "nativeRender", "1" } });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_log.contains("page ready")) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the page did not run";
        runtime.step();
    }
    runtime.step(3);
    const platform::EAGLFrame& frame = runtime.layer().lastFrame();
    ASSERT_EQ(frame.width, 64);
    // Frame rows count from the bottom: the picture spans page rows 4..36, red above blue, whose
    // half alpha is premultiplied when the image is uploaded.
    auto at = [&frame](int x, int pageY) { return frame.pixel(x, 63 - pageY); };
    EXPECT_EQ(at(10, 6), 0xFF0000FFu);
    EXPECT_EQ(at(38, 18), 0xFF0000FFu);
    EXPECT_EQ(at(10, 24), 0x00008080u);
    EXPECT_EQ(at(38, 34), 0x00008080u);
    EXPECT_EQ(at(4, 20), 0u);
    EXPECT_EQ(at(20, 40), 0u);
    EXPECT_EQ(at(20, 2), 0u);

    // nrGetPixels reads the same screen (rows from the bottom, as GL reads them).
    EXPECT_EQ(
        runtime.evaluate("nr.nrGetPixels(10, 63 - 6, 1, 1, pixel); Array.from(pixel).join()"), "255,0,0,255");
    EXPECT_FALSE(m_log.contains("JS:ERROR"));
}

} // namespace
} // namespace vesko
