// The native renderer as games drive it, from JavaScript in a whole headless runtime: a canvas
// made and sized the way engines do, display objects through the built-in adapter, an Image as
// the bitmap source, and the frame drawn by nrRender on every animation frame.

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/gl/EAGLLayer.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/gl/GLState.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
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

// A scene set up by `scene` (script run once the picture has loaded, with `stage`, `img` and
// `texture(bitmapData)` at hand) and drawn every frame; `early` runs before the image loads.
std::string scenePage(const std::string& scene, const std::string& early = "")
{
    return "<html><body><script>var PICTURE = '" + pictureUrl() + R"(';
var canvas = document.createElement('canvas');
document.body.appendChild(canvas);
canvas.width = 64;
canvas.height = 64;
canvas.style.width = '64px';
canvas.style.height = '64px';
var nr = vesko_native;
var TYPES = nr.NativeDisplayObject.TYPES;
nr.nrResize(64, 64);
var stage = new nr.NativeDisplayObject(TYPES.stage);
function texture(bitmapData) {
    return { bitmapData: bitmapData, bitmapX: 0, bitmapY: 0, bitmapWidth: 16, bitmapHeight: 16, offsetX: 0,
        offsetY: 0, textureWidth: 16, textureHeight: 16, sourceWidth: 16, sourceHeight: 16, rotated: 0,
        scale9Grid: null };
}
function frame() {
    nr._webgame.nrWriter().flush();
    nr.nrRender();
    requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
var img = new Image();
)" + early
        + R"(
img.onload = function () {
)" + scene
        + R"(
    console.log('scene ready');
};
img.src = PICTURE;
</script></body></html>)";
}

class NrScenePageTest : public ::testing::Test {
protected:
    void load(const std::string& page)
    {
        m_server.routes().Get("/scene.html", [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page, "text/html");
        });
        ASSERT_TRUE(m_server.start());
        m_runtime.start(m_server.url("/scene.html"), { { "nativeRender", "1" } });
        ASSERT_TRUE(
            test::pumpUntil([&] { return m_log.contains("scene ready"); }, [&] { m_runtime.step(); }));
        m_runtime.step(3);
    }
    // The pixel at page coordinates (rows from the top) as 0xRRGGBBAA.
    uint32_t at(int x, int pageY) const { return m_runtime.layer().lastFrame().pixel(x, 63 - pageY); }

    test::LogCapture m_log;
    test::LocalHttpServer m_server;
    test::HeadlessRuntime m_runtime { test::HeadlessRuntime::ScreenSize { 64, 64, 1 } };
};

TEST_F(NrScenePageTest, BitmapsOfAPageReachTheScreenTheRightWayUp)
{
    load(scenePage(R"(
    var node = new nr.NativeDisplayObject(TYPES.bitmap);
    node.setTexture(texture({ source: img }));
    node.setX(8).setY(4).setWidth(32).setHeight(32);
    stage.addChild(node);
)"));
    // The picture spans page rows 4..36, red above blue, whose half alpha is premultiplied when
    // the image is uploaded.
    EXPECT_EQ(at(10, 6), 0xFF0000FFu);
    EXPECT_EQ(at(38, 18), 0xFF0000FFu);
    EXPECT_EQ(at(10, 24), 0x00008080u);
    EXPECT_EQ(at(38, 34), 0x00008080u);
    EXPECT_EQ(at(4, 20), 0u);
    EXPECT_EQ(at(20, 40), 0u);
    EXPECT_EQ(at(20, 2), 0u);

    // nrGetPixels reads the canvas's own pixels in the stage's coordinates, rows top first as
    // getImageData gives them: a column from page row 6 down to row 25 starts red and ends blue.
    EXPECT_EQ(m_runtime.evaluate("var pixel = new Uint8Array(4); nr.nrGetPixels(10, 6, 1, 1, pixel); "
                                 "Array.from(pixel).join()"),
        "255,0,0,255");
    EXPECT_EQ(m_runtime.evaluate(
                  "var column = new Uint8Array(4 * 20); nr.nrGetPixels(10, 6, 1, 20, column); "
                  "Array.from(column.slice(0, 4)).join() + ' ' + Array.from(column.slice(76)).join()"),
        "255,0,0,255 0,0,128,128");
    EXPECT_FALSE(m_log.contains("JS:ERROR"));
}

TEST_F(NrScenePageTest, ASceneOutlivesCollectionsAndBitmapsOfOneImageShareOneRecord)
{
    // Each sprite gets its own texture and bitmap-data objects, as engines make them; nothing but
    // the nodes keeps them.
    load(scenePage(R"(
    window.nodes = [0, 1].map(function (i) {
        var node = new nr.NativeDisplayObject(TYPES.bitmap);
        node.setTexture(texture({ source: img }));
        node.setX(4 + 32 * i).setY(4).setWidth(16).setHeight(16);
        stage.addChild(node);
        return node;
    });
    var masked = new nr.NativeDisplayObject(TYPES.bitmap);
    masked.setFilters([{ type: 'colorTransform', vertexSource: '', fragmentSource: '',
        uniforms: { matrix: [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1], colorAdd: { x: 0, y: 0, z: 0, w: 0 } } }]);
    masked.setTexture(texture({ source: img }));
    masked.setX(4).setY(40).setWidth(16).setHeight(16);
    stage.addChild(masked);
)"));
    EXPECT_EQ(at(8, 6), 0xFF0000FFu);
    EXPECT_EQ(at(40, 6), 0xFF0000FFu);
    EXPECT_EQ(at(8, 42), 0xFF0000FFu);
    EXPECT_EQ(
        m_runtime.evaluate("nodes[0]._texture.bitmapData._native === nodes[1]._texture.bitmapData._native"),
        "true");

    m_runtime.step(6);
    m_runtime.collectGarbage();
    m_runtime.step(3);
    EXPECT_EQ(at(8, 6), 0xFF0000FFu);
    EXPECT_EQ(at(40, 6), 0xFF0000FFu);
    EXPECT_EQ(at(8, 42), 0xFF0000FFu);
    EXPECT_FALSE(m_log.contains("JS:ERROR"));
}

// Bitmap data made apart for one image (as a page that makes its own records does) share one
// texture, and the sprites of both are drawn with one draw call.
TEST_F(NrScenePageTest, RecordsOfOneImageShareATextureAndOneDraw)
{
    load(scenePage(R"(
    var imageId = typeof img.imageId === 'number' ? img.imageId : img._native.imageId;
    window.records = [0, 1].map(function () {
        var data = new nr.NativeBitmapData();
        nr._webgame.nrWriter().setSourceToNativeBitmapData(data.nativeId, 0, imageId);
        return data;
    });
    window.nodes = records.map(function (data, i) {
        var node = new nr.NativeDisplayObject(TYPES.bitmap);
        node.setTexture(texture({ source: img, _native: data }));
        node.setX(4 + 32 * i).setY(4).setWidth(16).setHeight(16);
        stage.addChild(node);
        return node;
    });
)"));
    ASSERT_EQ(m_runtime.evaluate("records[0].nativeId !== records[1].nativeId"), "true");
    EXPECT_EQ(at(8, 6), 0xFF0000FFu);
    EXPECT_EQ(at(40, 6), 0xFF0000FFu);
    const unsigned before = GLState::drawCallCount();
    m_runtime.evaluate("nodes[1].setX(36); nr._webgame.nrWriter().flush(); nr.nrRender(); 0");
    EXPECT_EQ(GLState::drawCallCount() - before, 1u);
    m_runtime.step(2);
    EXPECT_EQ(at(8, 6), 0xFF0000FFu);
    EXPECT_EQ(at(40, 6), 0xFF0000FFu);
    EXPECT_FALSE(m_log.contains("JS:ERROR"));
}

TEST_F(NrScenePageTest, ABitmapDrawnBeforeItsImageLoadedShowsThePictureOnceItHas)
{
    load(scenePage("", R"(
var early = new nr.NativeDisplayObject(TYPES.bitmap);
early.setTexture(texture({ source: img }));
early.setX(8).setY(8).setWidth(16).setHeight(16);
stage.addChild(early);
)"));
    EXPECT_EQ(at(12, 10), 0xFF0000FFu);
}

TEST_F(NrScenePageTest, BlursReachBeyondTheirNodeAndCachesRedrawWhatChanged)
{
    load(scenePage(R"(
    window.blurred = new nr.NativeDisplayObject(TYPES.bitmap);
    blurred.setTexture(texture({ source: img }));
    blurred.setX(8).setY(2).setWidth(16).setHeight(8);
    window.blur = { type: 'blur', blurX: 6, blurY: 0 };
    blurred.setFilters([blur]);
    stage.addChild(blurred);

    window.group = new nr.NativeDisplayObject(TYPES.container);
    window.child = new nr.NativeDisplayObject(TYPES.bitmap);
    child.setTexture(texture({ source: img }));
    child.setMatrix(1, 0, 0, 0.5, 0, 0);
    group.addChild(child);
    group.setY(32).setCacheAsBitmap(true);
    stage.addChild(group);
)"));
    // The blur spreads the red sideways past the node's left and right edges.
    EXPECT_NE(at(5, 4) & 0xFF, 0u);
    EXPECT_NE(at(26, 4) & 0xFF, 0u);
    EXPECT_FALSE(m_log.contains("blurX"));
    // The same descriptor changed and passed again: the new blur, up and down only.
    EXPECT_EQ(at(12, 0) & 0xFF, 0u);
    m_runtime.evaluate("blur.blurX = 0; blur.blurY = 2; blurred.setFilters([blur])");
    m_runtime.step(3);
    EXPECT_EQ(at(5, 4) & 0xFF, 0u);
    EXPECT_NE(at(12, 0) & 0xFF, 0u);

    // Turning caching on changes nothing drawn: a moved and a tinted child show as they are now.
    EXPECT_EQ(at(4, 34), 0xFF0000FFu);
    m_runtime.evaluate("child.setMatrix(1, 0, 0, 0.5, 40, 0)");
    m_runtime.step(3);
    EXPECT_EQ(at(4, 34), 0u);
    EXPECT_EQ(at(44, 34), 0xFF0000FFu);
    m_runtime.evaluate("child.setTint(0x00ff00)");
    m_runtime.step(3);
    EXPECT_EQ(at(44, 34), 0x000000FFu);
}

} // namespace
} // namespace vesko
