#include <JavaScriptCore/JavaScript.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/Base64.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/ScriptRef.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/ImageSystem.h"
#include "rt2/script/bindings/graphics/ImageBinding.h"
#include "tests/rt2/graphics/PngFixtures.h"
#include "tests/support/Gate.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko {
namespace {

using namespace std::chrono_literals;

NativeContext* fakeOwner()
{
    static int context;
    return reinterpret_cast<NativeContext*>(&context);
}

template <typename Predicate> bool waitUntil(Predicate done)
{
    return test::pumpUntil(done, {}, 60s);
}

using test::Gate;

struct FreePixels {
    void operator()(void* pixels) const { std::free(pixels); }
};
using MallocPixels = std::unique_ptr<unsigned char, FreePixels>;

// An image that tells when and on which thread it is destroyed.
class TrackedImage : public Image {
public:
    static inline std::atomic<int> destroyed { 0 };
    static inline std::thread::id destroyedOn;

    ~TrackedImage() override
    {
        destroyedOn = std::this_thread::get_id();
        ++destroyed;
    }
};

// Loads that the task system drops when it stops: the native context's stop destroys the
// script engine first (which unbinds every native object) and the task system after it, so a
// load still queued then must give its image back without any script call.
class ImageLoadTest : public test::ScriptTestEngine {
protected:
    void SetUp() override
    {
        TrackedImage::destroyed = 0;
        TrackedImage::destroyedOn = {};
        m_pngPath = test::writeTempFile(
            "imageload.png", test::makeRgbaPng(3, 4, [](int, int) { return 0x80402010u; }));
        std::vector<uint8_t> rgba(2 * 2 * 4, 90);
        m_dataUrl = encode_png_data_url(rgba.data(), 2, 2, false, 0, 0);
    }
    void TearDown() override
    {
        AsyncTaskSystem::holdWorkers(false);
        AsyncTaskSystem::destroyPool();
        stop();
        std::remove(m_pngPath.c_str());
    }

    void startEngine()
    {
        addImageBindingHook();
        start();
        eval("var pngPath = '" + m_pngPath + "'; var pngUrl = '" + m_dataUrl + "';");
    }

    ImageSystem m_registry { nullptr };
    std::string m_pngPath;
    std::string m_dataUrl;
};

TEST_F(ImageLoadTest, LoadDroppedAtTheStopReleasesItsImage)
{
    struct Case {
        const char* name;
        bool engineFirst;
    };
    // The native context's order, and the task system going first (a reload's new pool, or a
    // host that stops it early): in both, the script-side reference of the load is let go.
    for (Case c : { Case { "engine first", true }, Case { "task system first", false } }) {
        SCOPED_TRACE(c.name);
        AsyncTaskSystem tasks(fakeOwner());
        tasks.init();
        startEngine();
        AsyncTaskSystem::holdWorkers(true);
        // The script keeps no reference: only the loads hold the images.
        checkScript("var events = [];"
                    "(function () {"
                    "  var a = new vesko_native.Image(), b = new vesko_native.Image();"
                    "  a.onload = a.onerror = b.onload = b.onerror = function () { events.push(1); };"
                    "  a.loadByPath(pngPath); b.loadByBase64(pngUrl); })();");
        collectGarbage();
        ASSERT_EQ(m_registry.size(), 2u);

        if (c.engineFirst) {
            stop();
            AsyncTaskSystem::destroyPool();
        } else {
            AsyncTaskSystem::destroyPool();
            AsyncTaskSystem::runMainQueue();
            checkScript("assertEqual(events.length, 0, 'a dropped load reports nothing');");
            stop();
        }
        AsyncTaskSystem::holdWorkers(false);
        EXPECT_EQ(m_registry.size(), 0u);
    }
}

TEST_F(ImageLoadTest, LoadWithoutTaskSystemReleasesItsImageAtOnce)
{
    AsyncTaskSystem::destroyPool();
    auto* image = new TrackedImage();
    image->loadByPath(m_pngPath);
    image->loadByBase64(m_dataUrl);
    EXPECT_EQ(image->refCount(), 1);
    EXPECT_EQ(image->scriptRefCount(), 0);
    image->release();
    EXPECT_EQ(TrackedImage::destroyed, 1);
    EXPECT_EQ(m_registry.size(), 0u);
}

TEST_F(ImageLoadTest, QueuedLoadDroppedAtTheStopReleasesItsImageOnTheStoppingThread)
{
    AsyncTaskSystem tasks(fakeOwner());
    tasks.init();
    AsyncTaskSystem::holdWorkers(true);
    auto* image = new TrackedImage();
    image->loadByPath(m_pngPath);
    EXPECT_EQ(image->scriptRefCount(), 1);
    image->release();
    EXPECT_EQ(TrackedImage::destroyed, 0);

    AsyncTaskSystem::destroyPool();
    EXPECT_EQ(TrackedImage::destroyed, 1);
    EXPECT_EQ(TrackedImage::destroyedOn, std::this_thread::get_id());
}

// The race a load can lose: its work is running when the stop begins, so its completion never
// runs. The completion owns the image's script-side reference as a load's does, and must be
// destroyed by the thread that stops the pool, not on the worker (where no GL context is
// current and the image registry may not be touched).
TEST_F(ImageLoadTest, CompletionOfWorkFinishingDuringTheStopIsReleasedOnTheStoppingThread)
{
    // One worker, so the second task is queued behind the first.
    ASSERT_TRUE(AsyncTaskSystem::createPool());
    ASSERT_TRUE(AsyncTaskSystem::addWorker(fakeOwner()));

    Gate gate;
    std::atomic<bool> started { false };
    std::atomic<bool> completed { false };
    auto* image = new TrackedImage();
    AsyncTaskSystem::runAsync(
        [&] {
            started = true;
            gate.wait();
        },
        [&completed, hold = ScriptRef<Image>(image)] {
            (void)hold;
            completed = true;
        });
    image->release();

    auto marker = std::make_shared<int>(0);
    std::weak_ptr<int> queuedTask = marker;
    AsyncTaskSystem::runAsync([marker] {}, [] {});
    marker.reset();
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));

    std::thread::id stopperId;
    std::thread stopper([&] {
        stopperId = std::this_thread::get_id();
        AsyncTaskSystem::destroyPool();
    });
    // The queued task is gone once the stop has taken the queue, which it does after marking
    // the worker stopping: from then on the running work may finish.
    bool stopBegan = waitUntil([&] { return queuedTask.expired(); });
    gate.open();
    stopper.join();
    ASSERT_TRUE(stopBegan);

    AsyncTaskSystem::runMainQueue();
    EXPECT_FALSE(completed);
    EXPECT_EQ(TrackedImage::destroyed, 1);
    EXPECT_EQ(TrackedImage::destroyedOn, stopperId);
}

// A load decodes on its worker: the completion brings the pixels with it, and the first upload
// takes them as a decode of the source would give them (any flags, type and the RGB file's
// widening to RGBA), so no frame waits for the decode. Later uploads decode again.
TEST_F(ImageLoadTest, LoadsDecodeOffTheMainThreadAndHandThePixelsToTheFirstUpload)
{
    AsyncTaskSystem tasks(fakeOwner());
    tasks.init();
    const auto gradient = [](int x, int y) {
        return uint32_t(x * 40) << 24 | uint32_t(y * 50) << 16 | 0x3000u | uint32_t(60 + x * 30 + y * 20);
    };
    const std::vector<uint8_t> rgbaPng = test::makeRgbaPng(5, 3, gradient);
    std::vector<uint8_t> rgbSamples;
    for (int i = 0; i < 5 * 3; ++i)
        rgbSamples.insert(rgbSamples.end(), { uint8_t(i * 10), uint8_t(200 - i), uint8_t(i * 3) });
    const std::vector<uint8_t> rgbPng = test::makePng(test::PngSpec(5, 3, 2, 8, rgbSamples));

    struct Case {
        const char* name;
        const std::vector<uint8_t>* png;
        int components;
        GLenum type;
        bool premultiply;
        bool flipY;
    };
    const Case cases[] = {
        { "rgba as is", &rgbaPng, 4, GL_UNSIGNED_BYTE, false, false },
        { "rgba premultiplied and flipped", &rgbaPng, 4, GL_UNSIGNED_BYTE, true, true },
        { "rgba as 4444", &rgbaPng, 4, GL_UNSIGNED_SHORT_4_4_4_4, false, true },
        { "rgb as rgb", &rgbPng, 3, GL_UNSIGNED_BYTE, false, true },
        { "rgb widened to rgba", &rgbPng, 4, GL_UNSIGNED_BYTE, true, false },
        { "rgb as 565", &rgbPng, 3, GL_UNSIGNED_SHORT_5_6_5, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t>& png = *c.png;
        const std::string url = "data:image/png;base64," + base64Encode(png.data(), png.size());
        ObjectRef<Image> image = ObjectRef<Image>::adopt(new Image());
        image->loadByBase64(url);
        ASSERT_TRUE(
            test::pumpUntil([&] { return image->isLoaded(); }, [] { AsyncTaskSystem::runMainQueue(); }, 60s));
        ASSERT_TRUE(image->hasDecodedPixels());

        int width = 0, height = 0;
        MallocPixels expected(decode_image_data(
            png.data(), png.size(), &width, &height, c.type, c.components, c.premultiply, c.flipY));
        ASSERT_TRUE(expected);
        const size_t bytes
            = size_t(width) * size_t(height) * (c.type == GL_UNSIGNED_BYTE ? size_t(c.components) : 2);
        MallocPixels handed(image->takeDecodedPixels(c.components, c.type, c.premultiply, c.flipY));
        ASSERT_TRUE(handed);
        EXPECT_EQ(std::memcmp(handed.get(), expected.get(), bytes), 0);
        // Taken once: the next upload decodes the source.
        EXPECT_FALSE(image->hasDecodedPixels());
        EXPECT_EQ(image->takeDecodedPixels(c.components, c.type, c.premultiply, c.flipY), nullptr);
    }

    // The pixels held for first uploads stay within the decode budget together: a load beyond
    // it leaves the decode to its upload, and one after pixels were taken holds them again.
    {
        const std::string url = "data:image/png;base64," + base64Encode(rgbaPng.data(), rgbaPng.size());
        Image::setDecodeBudget(5 * 3 * 4 * 3 / 2);
        auto load = [&] {
            ObjectRef<Image> image = ObjectRef<Image>::adopt(new Image());
            image->loadByBase64(url);
            EXPECT_TRUE(test::pumpUntil(
                [&] { return image->isLoaded(); }, [] { AsyncTaskSystem::runMainQueue(); }, 60s));
            return image;
        };
        ObjectRef<Image> first = load();
        ObjectRef<Image> second = load();
        EXPECT_TRUE(first->hasDecodedPixels());
        EXPECT_FALSE(second->hasDecodedPixels());
        std::free(first->takeDecodedPixels(4, GL_UNSIGNED_BYTE, false, false));
        EXPECT_TRUE(load()->hasDecodedPixels());
        Image::setDecodeBudget(0);
    }

    // A path load: the pixels are those of the file when it loaded, whatever it holds later,
    // and a request for a channel count they cannot give is left to a decode.
    struct GameRoot {
        explicit GameRoot(const std::string& file)
        {
            FileUtils::getInstance().setGameRoots({ std::filesystem::path(file).parent_path().string() });
        }
        ~GameRoot() { FileUtils::getInstance().setGameRoots({}); }
    } root(m_pngPath);
    ObjectRef<Image> image = ObjectRef<Image>::adopt(new Image());
    image->loadByPath(m_pngPath);
    ASSERT_TRUE(
        test::pumpUntil([&] { return image->isLoaded(); }, [] { AsyncTaskSystem::runMainQueue(); }, 60s));
    test::writeTempFile("imageload.png", test::makeRgbaPng(3, 4, [](int, int) { return 0x01020304u; }));
    EXPECT_EQ(image->takeDecodedPixels(1, GL_UNSIGNED_BYTE, false, false), nullptr);
    MallocPixels pixels(image->takeDecodedPixels(4, GL_UNSIGNED_BYTE, false, false));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels.get()[0], 0x80);
    EXPECT_EQ(pixels.get()[3], 0x10);
    image->dispose();
}

} // namespace
} // namespace vesko
