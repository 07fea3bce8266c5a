/*
 * Tests image loading from scripts: the native Image class's base64 and path loads, the decode
 * budget that refuses oversized images, the rules of Image::setInfo, and the HTMLImageElement
 * script from image.js built on the native class. Each fixture test starts a real AsyncTaskSystem,
 * then the engine, and exposes a PNG data URL and a temp-file path to scripts as pngUrl and
 * pngPath. Loads finish on workers and report through the main queue. So a test starts loads in
 * script, calls pumpUntil with a script condition, then checks sizes, events, logs and the
 * ImageSystem lookup by the id scripts read.
 */
#include "rt2/script/bindings/graphics/ImageBinding.h"

#include <JavaScriptCore/JavaScript.h>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/Base64.h"
#include "rt2/core/FileUtils.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/ImageSystem.h"
#include "tests/rt2/graphics/PngFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko {
namespace {

using namespace std::chrono_literals;

// Returns the address of one function-local static int as a NativeContext*, the same non-null
// pointer on every call. It is used as the task system's owner.
NativeContext* fakeOwner()
{
    static int context;
    return reinterpret_cast<NativeContext*>(&context);
}

// Image loads from scripts: the native class and the HTMLImageElement script over it, with the
// real task system (workers and main-thread completions) and the real engine.
class ImageBindingTest : public test::ScriptTestEngine {
protected:
    void SetUp() override
    {
        // The task system is created and initialised before the binding hook and the engine.
        // TearDown takes them down in the reverse order.
        m_tasks = std::make_unique<AsyncTaskSystem>(fakeOwner());
        m_tasks->init();
        addImageBindingHook();
        start();
        // 5 x 3 pixels of 4 bytes each (60 bytes, every one 200). Tests expect width 5 and height
        // 3 from pngUrl.
        std::vector<uint8_t> rgba(5 * 3 * 4, 200);
        m_dataUrl = encode_png_data_url(rgba.data(), 5, 3, false, 0, 0);
        eval("var pngUrl = '" + m_dataUrl + "';");
        // A 7 x 2 PNG on disk with every pixel 0x12345678. Path loads expect width 7 and height 2.
        m_pngPath = test::writeTempFile(
            "binding.png", test::makeRgbaPng(7, 2, [](int, int) { return 0x12345678u; }));
        eval("var pngPath = '" + m_pngPath + "';");
        // Scripts read only inside the game's roots: the file's folder is the work directory.
        FileUtils::getInstance().setWorkDirectory(m_pngPath.substr(0, m_pngPath.rfind('/')));
    }
    void TearDown() override
    {
        // The worker pool goes first, then the engine, then the task system object, the reverse of
        // SetUp's order.
        AsyncTaskSystem::destroyPool();
        stop();
        m_tasks.reset();
        // Removing the file and resetting FileUtils keeps SetUp's work directory from carrying
        // into other tests.
        std::remove(m_pngPath.c_str());
        FileUtils::getInstance().reset();
    }

    // Runs main-thread completions until the script condition holds (false after a generous
    // limit, which only a broken load reaches).
    bool pumpUntil(const std::string& condition)
    {
        // The condition is a script expression read with evalBool after each main-queue run, the
        // step in which load completions reach scripts.
        return test::pumpUntil([&] { return evalBool(condition); }, [] { AsyncTaskSystem::runMainQueue(); });
    }

    void loadImageScript()
    {
        std::ifstream file(std::string(VESKO_SOURCE_DIR) + "/rt2/script/builtin/webgame/image.js");
        // ASSERT_TRUE in this void helper only returns from the helper. The calling test goes on,
        // so a missing file also shows as later script failures.
        ASSERT_TRUE(file) << "image.js not found";
        std::stringstream text;
        text << file.rdbuf();
        engine().evaluateNoResult(text.str(), "vesko://native/image.js", 1);
    }

    // Built with nullptr. Tests query it by the id read from script to see that an image is held
    // after a load and gone after dispose.
    ImageSystem m_registry { nullptr };
    std::string m_dataUrl;
    std::string m_pngPath;

private:
    std::unique_ptr<AsyncTaskSystem> m_tasks;
};

TEST_F(ImageBindingTest, NativeImageLoadsFromBase64AndPath)
{
    checkScript("var events = [];"
                "var a = new vesko_native.Image();"
                "var b = new vesko_native.Image();"
                "assertEqual(b.imageId, a.imageId + 1, 'consecutive ids');"
                "assertEqual(a.width, 0, 'no size before a load');"
                "assertEqual(a.isCompressed, false, 'never compressed');"
                "var idBefore = a.imageId;"
                "a.onload = function () { events.push('a load'); };"
                "a.onerror = function () { events.push('a error'); };"
                "b.onload = function () { events.push('b load'); };"
                "b.onerror = function () { events.push('b error'); };"
                "a.loadByBase64(pngUrl);"
                "b.loadByPath(pngPath);");
    // The two loads may complete in either order, so this waits for two events and the checks use
    // indexOf, not positions.
    ASSERT_TRUE(pumpUntil("events.length == 2"));
    checkScript("assert(events.indexOf('a load') >= 0, 'base64 load');"
                "assert(events.indexOf('b load') >= 0, 'path load');"
                "assertEqual(a.width, 5, 'width'); assertEqual(a.height, 3, 'height');"
                "assertEqual(b.width, 7, 'path width'); assertEqual(b.height, 2, 'path height');"
                "assertEqual(a.imageId, idBefore, 'id unchanged');");
    EXPECT_NE(m_registry.getImage(static_cast<uint32_t>(evalNumber("a.imageId"))), nullptr);
    checkScript("a.dispose(); assertEqual(a.width, 0, 'disposed');");
    // After dispose the id is unchanged but the lookup returns null, and width already reads 0.
    EXPECT_EQ(m_registry.getImage(static_cast<uint32_t>(evalNumber("a.imageId"))), nullptr);
}

TEST_F(ImageBindingTest, SecondBase64LoadKeepsTheFirstBytesAndStillSucceeds)
{
    // 2 x 9 is a size unlike pngUrl's 5 x 3, so the size afterwards shows which bytes the image
    // kept.
    std::vector<uint8_t> other(2 * 9 * 4, 7);
    std::string otherUrl = encode_png_data_url(other.data(), 2, 9, false, 0, 0);
    eval("var otherUrl = '" + otherUrl + "';");
    checkScript("var loads = 0; var img = new vesko_native.Image();"
                "img.onload = function () { loads++; };"
                "img.loadByBase64(pngUrl);");
    ASSERT_TRUE(pumpUntil("loads == 1"));
    checkScript("img.loadByBase64(otherUrl);");
    // The second base64 load still fires onload (loads reaches 2), yet the size stays 5 x 3 from
    // the first bytes.
    ASSERT_TRUE(pumpUntil("loads == 2"));
    checkScript(
        "assertEqual(img.width, 5, 'first width kept'); assertEqual(img.height, 3, 'first height kept');");

    // A path load after it replaces the size.
    checkScript("img.loadByPath(pngPath);");
    ASSERT_TRUE(pumpUntil("loads == 3"));
    checkScript("assertEqual(img.width, 7, 'path width');");
}

TEST(ImageTest, SetInfoRefusesTooManyComponentsAndHeldBytes)
{
    Image* image = new Image();
    // Five components are refused even with no bytes given.
    EXPECT_FALSE(image->setInfo(nullptr, 0, 4, 4, 5));
    const uint8_t bytes[] = { 1, 2, 3 };
    // Two components give format id 4 and GL_LUMINANCE_ALPHA.
    EXPECT_TRUE(image->setInfo(bytes, sizeof bytes, 4, 4, 2));
    EXPECT_EQ(image->formatId(), 4);
    EXPECT_EQ(image->glFormat(), GLenum(GL_LUMINANCE_ALPHA));
    // With bytes already held, a second setInfo is refused, and width stays 4 from the first call.
    EXPECT_FALSE(image->setInfo(bytes, sizeof bytes, 8, 8, 4));
    EXPECT_EQ(image->width(), 4);
    // After dispose, glType reads GL_INVALID_VALUE and size 0. The object is then freed with
    // release(), not delete.
    image->dispose();
    EXPECT_EQ(image->glType(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(image->getSize(), 0u);
    image->release();
}

TEST_F(ImageBindingTest, FailedLoadsFireOnerrorAndHttpSourcesNothing)
{
    test::LogCapture log;
    // Five loads are started but only four events are expected. These are errors for the string
    // without a data URL prefix, for data that is not an image, and for the missing file, plus the
    // last load. The https source must produce no event.
    checkScript("var events = [];"
                "function watch(name) { var i = new vesko_native.Image();"
                "  i.onload = function () { events.push(name + ' load'); };"
                "  i.onerror = function () { events.push(name + ' error'); }; return i; }"
                "watch('http').loadByPath('https://example.invalid/a.png');"
                "watch('plain').loadByBase64('QUJDRA==');"
                "watch('garbage').loadByBase64('data:image/png;base64,QUJDRA==');"
                "watch('missing').loadByPath('/nonexistent/file.png');"
                "watch('last').loadByPath(pngPath);");
    // Waiting for 'last load' as well makes sure the good path load has also finished, not just
    // any four events.
    ASSERT_TRUE(pumpUntil("events.length >= 4 && events.indexOf('last load') >= 0"));
    // Give a wrongly started http load every chance to report too.
    for (int i = 0; i < 20; ++i) {
        AsyncTaskSystem::runMainQueue();
        std::this_thread::sleep_for(1ms);
    }
    // Exactly four: a fifth event could only come from the https load.
    checkScript("assertEqual(events.length, 4, 'events: ' + events);"
                "assert(events.indexOf('plain error') >= 0, 'no data URL prefix');"
                "assert(events.indexOf('garbage error') >= 0, 'not an image');"
                "assert(events.indexOf('missing error') >= 0, 'missing file');");
    EXPECT_TRUE(log.contains("Could not load image "));
}

// The data URL of a GIF header claiming a width x height image (all a load reads before the
// decode budget refuses it).
std::string gifHeaderUrl(int width, int height)
{
    // Six signature bytes, then width and height as little-endian 16-bit values, then three zero
    // bytes. For example, 16384 (0x4000) becomes 0x00, 0x40. Sizes above 65535 would lose their
    // high bits.
    const uint8_t header[13] = { 'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8),
        uint8_t(height), uint8_t(height >> 8), 0, 0, 0 };
    return "data:image/gif;base64," + base64Encode(header, sizeof header);
}

TEST_F(ImageBindingTest, ImagesBeyondTheDecodeBudgetFireOnerror)
{
    test::LogCapture log;
    struct Case {
        uint64_t budget; // 0: the default, 256 MB
        int width;
        int height;
        const char* event;
    };
    // The cases fit four bytes a pixel against the budget, with equality allowed. 8192 x 8192 x 4
    // = 268435456, exactly the default, so it loads; 8193 x 8192 x 4 = 268468224 exceeds it.
    // Likewise 512 x 512 x 4 = 1048576 meets 1 << 20, while 512 x 513 x 4 = 1050624 does not.
    const Case cases[] = {
        { 0, 16384, 16384, "error" }, // 1 GiB of pixels from 13 bytes
        { 0, 8193, 8192, "error" },
        { 0, 8192, 8192, "load" },
        { 1 << 20, 512, 513, "error" },
        { 1 << 20, 512, 512, "load" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The budget is static on Image, so it carries across loop rounds and tests until reset
        // below.
        Image::setDecodeBudget(c.budget);
        // outcome and image are re-declared each round, so each round waits for its own image
        // only.
        eval("var outcome = ''; var image = new vesko_native.Image();"
             "image.onload = function () { outcome = 'load'; };"
             "image.onerror = function () { outcome = 'error'; };"
             "image.loadByBase64('"
            + gifHeaderUrl(c.width, c.height) + "');");
        ASSERT_TRUE(pumpUntil("outcome !== ''"));
        EXPECT_EQ(evalText("outcome"), c.event);
    }
    // Zero restores the default, as the next line checks. Without it the last case's 1 MiB budget
    // would stay for later tests.
    Image::setDecodeBudget(0);
    EXPECT_EQ(Image::decodeBudget(), Image::kDefaultDecodeBudget);
    // The log gives the default budget in bytes: 256 * 1024 * 1024 = 268435456.
    EXPECT_TRUE(log.contains("exceed the budget of 268435456"));
}

TEST_F(ImageBindingTest, LoadingImageSurvivesGarbageCollection)
{
    // Each image is referenced only from inside the closure, so after it returns no script
    // variable holds it.
    checkScript("var loaded = 0;"
                "(function () { for (var i = 0; i < 5; i++) {"
                "  var img = new vesko_native.Image();"
                "  img.onload = function () { loaded++; };"
                "  img.loadByPath(pngPath); } })();");
    // Collected while loads are still pending. All five onload handlers must still fire, so a
    // pending load keeps its image alive.
    collectGarbage();
    ASSERT_TRUE(pumpUntil("loaded == 5"));
}

TEST_F(ImageBindingTest, ElementLoadsDataUrlsAndSharesDownloads)
{
    // Defines Image and HTMLImageElement over vesko_native before the script below uses them.
    loadImageScript();
    test::LogCapture log;
    // The network stands in as a script: requests are answered when the test says so.
    checkScript(
        "var requests = [];"
        "vesko_native.loadResource = function (url, callback) { requests.push({url: url, cb: callback}); };"
        "var log = [];"
        "var inline = new Image();"
        "assert(inline instanceof HTMLImageElement, 'an HTMLImageElement');"
        "inline.addEventListener('load', function (e) { log.push('inline ' + e.type + ' ' + this.width); });"
        "inline.src = pngUrl;"
        "var first = new Image(), second = new Image(), broken = new Image();"
        "first.onload = function () { log.push('first load'); };"
        "second.addEventListener('load', function () { log.push('second load'); });"
        "broken.onerror = function () { log.push('broken error ' + broken.complete); };"
        "first.src = 'http://game.test/a.png';"
        "second.src = 'http://game.test/a.png';"
        "broken.src = 'http://game.test/missing.png';"
        "assertEqual(requests.length, 2, 'one download per URL');");
    // Only the data URL element can finish here, since it needs no loadResource request. The three
    // http elements made just two requests because first and second share one URL.
    ASSERT_TRUE(pumpUntil("log.length == 1"));
    // Each request is answered by onHeader with a status, then onSuccess with a file path. The 404
    // one ends in an error even though onSuccess follows.
    checkScript("assertEqual(log[0], 'inline load 5', 'data URL');"
                "assertEqual(inline.complete, true, 'complete');"
                "assertEqual(inline.naturalHeight, 3, 'natural height');"
                "requests[0].cb.onHeader('{}', 200);"
                "requests[0].cb.onSuccess(requests[0].url, pngPath);"
                "requests[1].cb.onHeader('{}', 404);"
                "requests[1].cb.onSuccess(requests[1].url, '/tmp/x');");
    // Four entries: inline, broken, and the shared download's two loads.
    ASSERT_TRUE(pumpUntil("log.length == 4"));
    // log[1] shows the 404 error was logged before either load event. Setting width changes width
    // but naturalWidth keeps the file's 7.
    checkScript("assert(log.indexOf('first load') > 0, 'first');"
                "assert(log.indexOf('second load') > 0, 'second shares the download');"
                "assertEqual(log[1], 'broken error true', 'status 404');"
                "assertEqual(first.width, 7, 'size from the file');"
                "first.width = 3; assertEqual(first.width, 3, 'set width');"
                "assertEqual(first.naturalWidth, 7, 'natural width');");
    EXPECT_TRUE(log.contains("Downloading http://game.test/missing.png FAILED. errorCode: 404"));

    // The new URL makes a third request (index 2). onError gets a JSON text with the URL and code,
    // and got is checked in the same script, so the error handler runs within the onError call.
    checkScript("var failed = new Image(); var got = '';"
                "failed.onerror = function () { got = 'error'; };"
                "failed.src = 'http://game.test/b.png';"
                "requests[2].cb.onError(JSON.stringify({url: 'http://game.test/b.png', code: -1001}));"
                "assertEqual(got, 'error', 'download error');");
    // The failure log carries the code passed to onError.
    EXPECT_TRUE(log.contains("Downloading http://game.test/b.png FAILED. errorCode: -1001"));
}

} // namespace
} // namespace vesko
