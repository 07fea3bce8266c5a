// The 2D canvas as games use it, from JavaScript in a whole headless runtime: the built-in
// adapter over the native context, pixels read back from the canvas and from the screen.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/gl/EAGLLayer.h"
#include "rt2/core/Base64.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/graphics/ImageCodec.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"
#include "tests/support/runtime/TexturePage.h"

namespace vesko {
namespace {

constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kBlue = 0x0000FFFF;
constexpr uint32_t kLime = 0x00FF00FF;

// A 64 x 64 main 2D canvas `ctx`, and `px(context, x, y)`: the pixel's bytes as "r,g,b,a".
const char* const kPage = R"(<html><body><script>
var canvas = document.createElement('canvas');
document.body.appendChild(canvas);
canvas.width = 64;
canvas.height = 64;
var ctx = canvas.getContext('2d');
function px(context, x, y) {
    return Array.prototype.join.call(context.getImageData(x, y, 1, 1).data, ',');
}
function clearAll(context) {
    context.globalCompositeOperation = 'source-over';
    context.clearRect(0, 0, context.canvas.width, context.canvas.height);
}
console.log('page ready');
</script></body></html>)";

// An offscreen 2D canvas uploaded into a WebGL texture and drawn on the WebGL main canvas.
const std::string kWebGLPage = test::offscreenCanvasTexturePage(32, R"(
var source = document.createElement('canvas');
source.width = 8;
source.height = 8;
var c2 = source.getContext('2d');
c2.fillStyle = '#ff0000';
c2.fillRect(0, 0, 4, 4);
c2.fillStyle = '#0000ff';
c2.fillRect(4, 0, 4, 4);
c2.fillStyle = 'lime';
c2.beginPath();
c2.rect(0, 4, 8, 4);
c2.fill();
)");

// Steps frames until `text` was logged; false after ten seconds of real time.
bool stepUntilLogged(test::HeadlessRuntime& runtime, const test::LogCapture& log, const char* text)
{
    return test::pumpUntil([&] { return log.contains(text); }, [&] { runtime.step(); }, 10.0);
}

class Canvas2DPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        serve("/canvas.html", kPage);
        serve("/webgl.html", kWebGLPage);
        ASSERT_TRUE(m_server.start());
    }

    void serve(const std::string& path, std::string page)
    {
        m_server.routes().Get(path, [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page, "text/html");
        });
    }

    // Starts the runtime on `path` and waits until the page's script ran.
    void open(test::HeadlessRuntime& runtime, const std::string& path)
    {
        runtime.start(m_server.url(path));
        ASSERT_TRUE(stepUntilLogged(runtime, m_log, "page ready"));
    }

    test::LogCapture m_log;
    test::LocalHttpServer m_server;
};

TEST_F(Canvas2DPageTest, FillRectReadsBackExactlyTopRowFirstAndReachesTheScreen)
{
    test::HeadlessRuntime runtime(test::HeadlessRuntime::ScreenSize { 200, 200, 1 });
    open(runtime, "/canvas.html");
    EXPECT_EQ(runtime.evaluate(R"(
        ctx.fillStyle = '#ff0000';
        ctx.fillRect(0, 0, 4, 2);
        ctx.fillStyle = 'rgb(0, 0, 255)';
        ctx.fillRect(0, 2, 4, 2);
        var d = ctx.getImageData(0, 0, 4, 4).data;
        [d.length, Array.prototype.join.call(d.subarray(0, 4)), Array.prototype.join.call(d.subarray(28, 32)),
            Array.prototype.join.call(d.subarray(32, 36)), px(ctx, 4, 0)].join(' ')
    )"),
        "64 255,0,0,255 255,0,0,255 0,0,255,255 0,0,0,0");
    EXPECT_EQ(runtime.evaluate("ctx instanceof CanvasRenderingContext2D"), "true");

    // The main canvas fills the 200 x 200 screen, its top row at the top (GL rows count from the
    // bottom).
    runtime.step(2);
    const platform::EAGLFrame& frame = runtime.layer().lastFrame();
    ASSERT_EQ(frame.height, 200);
    auto screenRow = [&](double canvasRow) { return frame.height - 1 - int(canvasRow * frame.height / 64); };
    EXPECT_EQ(frame.pixel(3, screenRow(0.5)), kRed);
    EXPECT_EQ(frame.pixel(3, screenRow(3.5)), kBlue);
    EXPECT_EQ(frame.pixel(3, screenRow(40)), 0u);
}

TEST_F(Canvas2DPageTest, ColourParser)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/canvas.html");
    struct Case {
        const char* text;
        const char* hex;
    };
    const Case cases[] = {
        { "#f00", "ff0000ff" },
        { "#F008", "ff000088" },
        { "#123456", "123456ff" },
        { "#12345678", "12345678" },
        { "rgb(300, -5, 10)", "ff000aff" },
        { " RGB( 1 , 2 , 3 ) ", "010203ff" },
        { "rgba(0, 0, 255, 0.5)", "0000ff80" },
        { "rgba(0, 0, 0, 7)", "000000ff" },
        { "hsl(120, 100%, 50%)", "00ff00ff" },
        { "hsla(0, 100%, 50%, 0.5)", "ff000080" },
        { "hsl(240, 100%, 25%)", "000080ff" },
        { "orange", "ffa500ff" },
        { "magenta", "ff00ffff" },
        // Refused: white, with a warning.
        { "hsl(120, 100, 50%)", "ffffffff" },
        { "#ggg", "ffffffff" },
        { "#12345", "ffffffff" },
        { "rgb(1, 2)", "ffffffff" },
        { "rgb(a, b, c)", "ffffffff" },
        { "nonsense", "ffffffff" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(runtime.evaluate(std::string("('00000000' + vesko_native._webgame.parseColorString('")
                      + c.text + "').toString(16)).slice(-8)"),
            c.hex);
    }
    EXPECT_TRUE(m_log.contains("parseColorString failed: (nonsense)"));
    // The parsed number reaches the native fill colour.
    EXPECT_EQ(
        runtime.evaluate("ctx.fillStyle = 'hsl(120, 100%, 25%)'; ctx.fillRect(0, 0, 1, 1); px(ctx, 0, 0)"),
        "0,128,0,255");
}

TEST_F(Canvas2DPageTest, DrawImageTableOnATwoByTwoImage)
{
    // Red, green / blue, white.
    const uint8_t pixels[] = { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255 };
    const std::string url = encode_png_data_url(pixels, 2, 2, false, 2, 2);
    ASSERT_FALSE(url.empty());
    test::HeadlessRuntime runtime;
    open(runtime, "/canvas.html");
    runtime.evaluate(
        "var img = new Image(); img.onload = function () { console.log('image loaded'); }; img.src = '" + url
        + "';");
    ASSERT_TRUE(stepUntilLogged(runtime, m_log, "image loaded"));

    struct Case {
        const char* draw;
        const char* probes; // "x,y" points read after the draw
        const char* expected;
    };
    const Case cases[] = {
        { "ctx.drawImage(img, 0, 0)", "[[0,0],[1,0],[0,1],[1,1],[2,0]]",
            "255,0,0,255|0,255,0,255|0,0,255,255|255,255,255,255|0,0,0,0" },
        // Scaled by 8: each corner block keeps its texel.
        { "ctx.drawImage(img, 0, 0, 16, 16)", "[[1,1],[14,1],[1,14],[14,14]]",
            "255,0,0,255|0,255,0,255|0,0,255,255|255,255,255,255" },
        // Negative source sizes select the same pixels, unmirrored.
        { "ctx.drawImage(img, 2, 1, -1, -1, 0, 0, 1, 1); ctx.drawImage(img, 2, 2, -1, -1, 1, 0, 1, 1)",
            "[[0,0],[1,0]]", "0,255,0,255|255,255,255,255" },
        // A negative destination size is normalised, not mirrored.
        { "ctx.drawImage(img, 2, 2, -2, -2)", "[[0,0],[1,1]]", "255,0,0,255|255,255,255,255" },
        // Sub-pixel sizes still draw; a zero size draws nothing.
        { "ctx.drawImage(img, 0, 0, 0.5, 2, 0, 0, 2, 2)", "[[0,0],[1,1]]", "255,0,0,255|0,0,255,255" },
        { "ctx.drawImage(img, 0, 0, 2, 2, 0, 0, 0.9, 2); ctx.fillStyle = ctx.getImageData(0, 0, 1, "
          "1).data[3] > 200 "
          "? 'lime' : 'red'; ctx.fillRect(5, 5, 1, 1)",
            "[[1,0],[5,5]]", "0,0,0,0|0,255,0,255" },
        { "ctx.drawImage(img, 0, 0, 0, 2, 0, 0, 2, 2); ctx.drawImage(img, 0, 0, 2, 2, 0, 0, 2, 0)", "[[0,0]]",
            "0,0,0,0" },
        // Off the canvas, wholly and partly.
        { "ctx.drawImage(img, -10, 0)", "[[0,0]]", "0,0,0,0" },
        { "ctx.drawImage(img, -1, 0)", "[[0,0],[0,1]]", "0,255,0,255|255,255,255,255" },
        { "ctx.drawImage(img, 63, 63)", "[[63,63]]", "255,0,0,255" },
        // Values a careless page passes.
        { "ctx.drawImage(img, NaN, 0)", "[[0,0]]", "0,0,0,0" },
        { "ctx.drawImage(img, 0, 0, Infinity, Infinity, -Infinity, 0, 1e30, 1e30)", "[[0,0]]", "0,0,0,0" },
        { "ctx.globalAlpha = 0.5; ctx.drawImage(img, 0, 0); ctx.globalAlpha = 1", "[[0,0]]", "255,0,0,128" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        EXPECT_EQ(runtime.evaluate(std::string("clearAll(ctx); ") + c.draw + "; " + c.probes
                      + ".map(function (p) { return px(ctx, p[0], p[1]); }).join('|')"),
            c.expected);
    }
    EXPECT_EQ(
        runtime.evaluate("try { ctx.drawImage(img, 0, 0, 1); 'drawn' } catch (e) { e.name }"), "TypeError");
    EXPECT_EQ(
        runtime.evaluate("try { ctx.drawImage(null, 0, 0); 'drawn' } catch (e) { e.name }"), "TypeError");
    runtime.evaluate("ctx.nativeDrawImage({}, 0, 0)");
    EXPECT_TRUE(m_log.contains("nativeDrawImage: image is null"));
}

TEST_F(Canvas2DPageTest, CompositeOperationsOnInteriorsMatchTheirFormulas)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/canvas.html");
    // Destination blue on x 0..8, source red on x 4..12: read the part with the destination only
    // (2), the overlap (6) and the part with the source only (10). Operations that keep nothing
    // where the source is transparent clear the destination outside the shape.
    struct Case {
        const char* operation;
        const char* expected; // dest only | overlap | source only
    };
    const char* blue = "0,0,255,255";
    const char* red = "255,0,0,255";
    const char* none = "0,0,0,0";
    auto row = [](const char* a, const char* b, const char* c) { return std::string(a) + "|" + b + "|" + c; };
    const std::pair<const char*, std::string> cases[] = {
        { "source-over", row(blue, red, red) },
        { "source-in", row(none, red, none) },
        { "source-out", row(none, none, red) },
        { "source-atop", row(blue, red, none) },
        { "destination-over", row(blue, blue, red) },
        { "destination-in", row(none, blue, none) },
        { "destination-out", row(blue, none, none) },
        { "destination-atop", row(none, blue, red) },
        { "lighter", row(blue, "255,0,255,255", red) },
        { "copy", row(none, red, red) },
        { "xor", row(blue, none, red) },
    };
    for (const auto& [operation, expected] : cases) {
        SCOPED_TRACE(operation);
        EXPECT_EQ(runtime.evaluate(std::string(R"(
            clearAll(ctx);
            ctx.fillStyle = 'blue';
            ctx.fillRect(0, 0, 8, 8);
            ctx.globalCompositeOperation = ')")
                      + operation + R"(';
            ctx.fillStyle = 'red';
            ctx.fillRect(4, 0, 8, 8);
            [px(ctx, 2, 4), px(ctx, 6, 4), px(ctx, 10, 4)].join('|')
        )"),
            expected);
    }
    // An unknown name changes nothing.
    EXPECT_EQ(
        runtime.evaluate("ctx.globalCompositeOperation = 'xor'; ctx.globalCompositeOperation = 'bogus'; "
                         "ctx.globalCompositeOperation"),
        "xor");
}

TEST_F(Canvas2DPageTest, PutImageDataLandsExactlyWithItsDirtyRectangle)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/canvas.html");
    runtime.evaluate(R"(
        var block = ctx.createImageData(2, 2);
        block.data.set([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255]);
    )");
    EXPECT_EQ(runtime.evaluate("ctx.putImageData(block, 10, 10); "
                               "[px(ctx, 10, 10), px(ctx, 11, 10), px(ctx, 10, 11), px(ctx, 11, 11), "
                               "px(ctx, 9, 10), px(ctx, 12, 12)].join('|')"),
        "255,0,0,255|0,255,0,255|0,0,255,255|255,255,255,255|0,0,0,0|0,0,0,0");
    // The dirty rectangle's pixels at (dx + dirtyX, dy + dirtyY), clipped to the block.
    EXPECT_EQ(
        runtime.evaluate("clearAll(ctx); ctx.putImageData(block, 20, 20, 1, 0, 5, 5); "
                         "[px(ctx, 20, 20), px(ctx, 21, 20), px(ctx, 21, 21), px(ctx, 22, 20)].join('|')"),
        "0,0,0,0|0,255,0,255|255,255,255,255|0,0,0,0");
    // Blocks that lie about their size, and sizes out of range, draw nothing and break nothing;
    // an object that is no ImageData and an empty rectangle are refused as in a browser.
    EXPECT_EQ(runtime.evaluate(R"(
        clearAll(ctx);
        var refused = [];
        try { ctx.putImageData({ width: 100, height: 100, data: new Uint8Array(16) }, 0, 0); } catch (e) { refused.push(e.name); }
        ctx.nativePutImageData(new Uint8Array(16), 2, 2, 0, 0, 0, 0, -2147483648, 2147483647);
        ctx.nativePutImageData(new Uint8Array(16), 65536, 65536, 0, 0, 0, 0, 2, 2);
        ctx.nativeGetImageData(0, 0, 100000, 100000, new Uint8Array(4));
        try { ctx.getImageData(0, 0, 0, 0); } catch (e) { refused.push(e.name); }
        refused.join(' ') + ' ' + px(ctx, 0, 0)
    )"),
        "TypeError IndexSizeError 0,0,0,0");
    // Reads beyond the canvas give transparent pixels.
    EXPECT_EQ(runtime.evaluate("ctx.fillStyle = 'red'; ctx.fillRect(0, 0, 64, 64); "
                               "var d = ctx.getImageData(-1, 0, 2, 1).data; Array.prototype.join.call(d)"),
        "0,0,0,0,255,0,0,255");
}

TEST_F(Canvas2DPageTest, StylesSurviveFrameEndsAndSaveRestore)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/canvas.html");
    runtime.evaluate(R"(
        ctx.fillStyle = 'red';
        ctx.lineWidth = 4;
        ctx.save();
        ctx.fillStyle = 'blue';
        ctx.translate(1, 0);
        ctx.fillRect(0, 0, 1, 1);
    )");
    runtime.step(2);
    EXPECT_EQ(runtime.evaluate(R"(
        ctx.restore();
        ctx.fillRect(0, 1, 1, 1);
        [ctx.fillStyle, ctx.lineWidth, px(ctx, 1, 0), px(ctx, 0, 1)].join('|')
    )"),
        "#ff0000|4|0,0,255,255|255,0,0,255");
    // Set once, used frames later.
    runtime.step(2);
    EXPECT_EQ(runtime.evaluate("ctx.fillRect(5, 5, 1, 1); px(ctx, 5, 5)"), "255,0,0,255");

    // Everything the canvas stores follows save and restore, the change-only caches too.
    EXPECT_EQ(runtime.evaluate(R"(
        ctx.save();
        ctx.globalAlpha = 0.5;
        ctx.textAlign = 'center';
        ctx.font = 'bold 20px serif';
        ctx.restore();
        ctx.globalAlpha = 0.5;
        ctx.fillRect(6, 6, 4, 4);
        [ctx.textAlign, ctx.font, px(ctx, 8, 8)].join('|')
    )"),
        "start|10px sans-serif|255,0,0,128");
}

TEST_F(Canvas2DPageTest, TwoGradientsInOneFrameAreBothExact)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/canvas.html");
    EXPECT_EQ(runtime.evaluate(R"(
        var a = ctx.createLinearGradient(0, 0, 8, 0);
        a.addColorStop(0, 'red');
        a.addColorStop(1, 'red');
        var b = ctx.createRadialGradient(12, 4, 0, 12, 4, 8);
        b.addColorStop(0, 'lime');
        b.addColorStop(1, 'lime');
        var ramp = ctx.createLinearGradient(16, 0, 48, 0);
        ramp.addColorStop(0, '#000000');
        ramp.addColorStop(1, '#ffffff');
        ctx.fillStyle = a;
        ctx.fillRect(0, 0, 8, 8);
        ctx.fillStyle = b;
        ctx.fillRect(8, 0, 8, 8);
        ctx.fillStyle = ramp;
        ctx.fillRect(16, 0, 32, 8);
        [px(ctx, 4, 4), px(ctx, 12, 4), ctx.fillStyle === ramp].join('|')
    )"),
        "255,0,0,255|0,255,0,255|true");
    // The ramp grows left to right.
    EXPECT_EQ(runtime.evaluate(R"(
        var left = ctx.getImageData(18, 4, 1, 1).data[0], middle = ctx.getImageData(32, 4, 1, 1).data[0],
            right = ctx.getImageData(46, 4, 1, 1).data[0];
        (left < 40) + ' ' + (middle > 100 && middle < 156) + ' ' + (right > 215)
    )"),
        "true true true");
}

// A later argument's valueOf that shrinks a resizable buffer: the native calls see the shrunken
// buffer (nothing read or written past it), as the bytes are taken after every other argument.
TEST_F(Canvas2DPageTest, PixelAndGradientBytesAreTakenAfterTheOtherArguments)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/canvas.html");
    EXPECT_EQ(runtime.evaluate(R"(
        function resizable(length) { return new Uint8Array(new ArrayBuffer(length, { maxByteLength: length })); }
        function later(data, value) { return { valueOf: function () { data.buffer.resize(0); return value; } }; }
        ctx.fillStyle = '#ff0000';
        ctx.fillRect(0, 0, 64, 64);
        var results = [];
        var out = resizable(64 * 64 * 4);
        ctx.nativeGetImageData(0, 0, 64, later(out, 64), out);
        results.push(out.byteLength);
        var source = resizable(64 * 64 * 4);
        ctx.nativePutImageData(source, 64, 64, 0, 0, 0, 0, 64, later(source, 64));
        results.push(px(ctx, 1, 1));
        var gradient = ctx.createLinearGradient(0, 0, 64, 0);
        gradient.addColorStop(0, 'lime');
        gradient.addColorStop(1, 'lime');
        ['nativeSetFillStyle', 'nativeSetStrokeStyle'].forEach(function (name) {
            var bytes = gradient._data();
            var copy = resizable(bytes.byteLength);
            copy.set(new Uint8Array(bytes));
            ctx[name](later(copy, gradient._type), copy);
        });
        ctx.fillRect(0, 0, 4, 4);
        ctx.beginPath();
        ctx.rect(8, 8, 4, 4);
        ctx.stroke();
        results.join(' ')
    )"),
        "0 255,0,0,255");
}

// An argument whose conversion throws ends the call with that exception: nothing is drawn and no
// state changes.
TEST_F(Canvas2DPageTest, AnArgumentThatThrowsWhileConvertingEndsTheCall)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/canvas.html");
    EXPECT_EQ(runtime.evaluate(R"(
        var error = new Error('conversion');
        var throws = { valueOf: function () { throw error; } };
        ctx.fillStyle = '#ff0000';
        var results = [function () { ctx.fillRect(0, 0, throws, 4); },
            function () { ctx.translate(throws, 2); },
            function () { ctx.fillText({ toString: function () { throw error; } }, 0, 10); },
            function () { ctx.setTransform(1, 0, 0, 1, 2, throws); }].map(function (call) {
            try { call(); return 'went on'; } catch (e) { return e === error ? 'threw' : String(e); }
        });
        ctx.fillRect(0, 0, 1, 1);
        [results.join(), px(ctx, 0, 0), px(ctx, 2, 2)].join(' ')
    )"),
        "threw,threw,threw,threw 255,0,0,255 0,0,0,0");
}

// Page mode: the image files go into the game's work folder and last as long as the game; a
// destination larger than a browser's largest canvas is refused before anything is allocated.
TEST_F(Canvas2DPageTest, TempFilesStayInTheGamesFolderUntilItStops)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/canvas.html");
    const std::string path = runtime.evaluate("canvas.toTempFilePathSync({ width: 8, height: 8 })");
    const std::string folder = NativeContext::workDirectory() + "tmp/";
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(path.rfind(folder, 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".png");
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(runtime.evaluate("canvas.toTempFilePathSync({ destWidth: 16384, destHeight: 16384 })"), "");
    EXPECT_EQ(runtime.evaluate("canvas.toTempFilePathSync({ width: 4097, height: 4096 })"), "");
    EXPECT_TRUE(m_log.contains("Canvas area exceeds the maximum limit (width * height > 16777216)."));
    runtime.destroy();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Canvas2DPageTest, ToDataURLDecodesToTheBytesOfGetImageData)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/canvas.html");
    const std::string url = runtime.evaluate(R"(
        ctx.fillStyle = 'rgba(255, 128, 0, 1)';
        ctx.fillRect(3, 5, 20, 9);
        ctx.fillStyle = 'navy';
        ctx.beginPath();
        ctx.arc(40, 40, 12, 0, Math.PI * 2);
        ctx.fill();
        canvas.toDataURL()
    )");
    ASSERT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
    const std::string payload = parse_data_url(url);
    std::vector<uint8_t> png(base64DecodedCapacity(payload.size()));
    const ptrdiff_t size = base64Decode(payload.data(), payload.size(), png.data(), png.size());
    ASSERT_GT(size, 0);
    int width = 0;
    int height = 0;
    unsigned char* decoded
        = decode_image_data(png.data(), size_t(size), &width, &height, GL_UNSIGNED_BYTE, 4, false, false);
    ASSERT_NE(decoded, nullptr);
    std::vector<uint8_t> pixels(decoded, decoded + size_t(width) * size_t(height) * 4);
    std::free(decoded);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 64);
    const std::string read
        = runtime.evaluate("Array.prototype.join.call(ctx.getImageData(0, 0, 64, 64).data)");
    std::string expected;
    for (size_t i = 0; i < pixels.size(); ++i)
        expected += (i ? "," : "") + std::to_string(pixels[i]);
    EXPECT_EQ(read, expected);
    EXPECT_NE(read.find("255,128,0,255"), std::string::npos);
}

TEST_F(Canvas2DPageTest, OffscreenCanvasBecomesAWebGLTextureWithExactColours)
{
    test::HeadlessRuntime runtime(test::HeadlessRuntime::ScreenSize { 200, 200, 1 });
    open(runtime, "/webgl.html");
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
    runtime.step(2);
    EXPECT_EQ(runtime.evaluate("gl.getError()"), "0");
    // The 32 x 32 WebGL canvas fills the 200 x 200 screen, each canvas pixel 6.25 screen pixels
    // wide; GL rows count from the bottom. The texture's first row (the 2D canvas's top) is at
    // v = 0, which the quad puts at the bottom.
    const platform::EAGLFrame& frame = runtime.layer().lastFrame();
    ASSERT_EQ(frame.height, 200);
    auto at = [](int canvasPixel) { return static_cast<int>((canvasPixel + 0.5) * 6.25); };
    EXPECT_EQ(frame.pixel(at(4), at(4)), kRed);
    EXPECT_EQ(frame.pixel(at(27), at(4)), kBlue);
    EXPECT_EQ(frame.pixel(at(4), at(27)), kLime);
    EXPECT_EQ(frame.pixel(at(27), at(27)), kLime);
}

} // namespace
} // namespace vesko
