/*
 * Checks ImageCache, which keeps TextureRecords for WebGL textures and uploads images into the
 * bound one through texImage2D. drawElements marks the bound record as drawn. setLowMemory(true)
 * swaps undrawn file-backed textures for 1x1 placeholders and reloads from their files the
 * placeholders queued by draws, within a time budget. The fixture gives the cache a clock that
 * reads m_now, and owns the images, records and temp files it makes. Teardown removes each record
 * from the cache before its GL name is deleted. The last test checks how the ImageSystem registry
 * hands out image ids, looks them up and handles a second dispose.
 */
#include "rt2/graphics/ImageCache.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageSystem.h"
#include "rt2/graphics/TextureRecord.h"
#include "rt2/graphics/gl/GLState.h"
#include "tests/rt2/graphics/PngFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/GLCallRecorder.h"
#include "tests/support/gl/GLMirrorCheck.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

// Images are released rather than deleted, so the unique_ptr calls release().
struct ImageDeleter {
    void operator()(Image* image) const { image->release(); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

class ImageCacheTest : public test::GLTest {
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        screen().makeCurrent();
        // The clock reads m_now, which stays 0 unless a test changes it, so a restore pass
        // measures no elapsed time in the other tests.
        m_cache.setClock([this] { return m_now; });
    }
    void TearDown() override
    {
        // Textures leave the manager before they go, as WebGL textures do.
        for (auto& texture : m_textures) {
            // A record leaves the cache before its name is deleted, so the cache never refers to a
            // name that is gone.
            m_cache.removeTexture(texture.get());
            GLState::deleteTexture(texture->name);
        }
        m_images.clear();
        for (const std::string& path : m_paths)
            std::remove(path.c_str());
        test::GLTest::TearDown();
    }

    // A path image of one colour (0xRRGGBBAA).
    Image* pathImage(uint32_t colour, int size = 4)
    {
        // Files are numbered by m_paths.size(), so each image gets its own file. Loading from a
        // path is what makes an upload file-backed (hasPath).
        std::string path = test::writeTempFile("cache" + std::to_string(m_paths.size()) + ".png",
            test::makeRgbaPng(size, size, [=](int, int) { return colour; }));
        m_paths.push_back(path);
        m_images.emplace_back(new Image());
        EXPECT_TRUE(m_images.back()->loadFromPath(path));
        return m_images.back().get();
    }

    Image* memoryImage(uint32_t colour)
    {
        auto png = test::makeRgbaPng(4, 4, [=](int, int) { return colour; });
        m_images.emplace_back(new Image());
        EXPECT_TRUE(m_images.back()->loadFromMemory(png.data(), png.size()));
        return m_images.back().get();
    }

    // A managed texture with an image uploaded the way WebGL does it.
    TextureRecord* upload(Image* image)
    {
        // The fixture owns the record. It is registered with addTexture and then bound, so
        // texImage2D writes into this record.
        m_textures.push_back(std::make_unique<TextureRecord>());
        TextureRecord* texture = m_textures.back().get();
        texture->name = GLState::genTexture();
        m_cache.addTexture(texture);
        bind(texture);
        m_cache.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image, false, false);
        return texture;
    }

    void bind(TextureRecord* texture)
    {
        // The GL binding and the cache's bound record change together. A null record binds GL's
        // default texture 0.
        GLState::bindTexture(GL_TEXTURE_2D, texture ? texture->name : 0);
        m_cache.setBoundTexture(texture);
    }

    void draw(TextureRecord* texture)
    {
        bind(texture);
        // A zero-count draw changes no pixel, but the cache marks the bound record drawn, and a
        // placeholder gets queued for reload.
        m_cache.drawElements(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, nullptr);
    }

    // The texture's first texel, read through a framebuffer.
    uint32_t texel(const TextureRecord* texture)
    {
        // The previous framebuffer is saved and restored, so a read leaves the state as it was.
        GLuint previous = GLState::current()->framebuffer();
        GLuint framebuffer = GLState::genFramebuffer();
        GLState::bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        GLState::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name, 0);
        uint32_t value = test::readPixel(0, 0);
        GLState::bindFramebuffer(GL_FRAMEBUFFER, previous);
        GLState::deleteFramebuffer(framebuffer);
        return value;
    }

    // Arguments 3 and 4 of glTexImage2D are width and height, so 1x1 uploads are counted as
    // placeholders.
    static size_t placeholderUploads(const test::GLCallRecorder& recorder)
    {
        size_t count = 0;
        for (const auto& call : recorder.callsNamed("glTexImage2D"))
            count += call.args[3] == 1 && call.args[4] == 1;
        return count;
    }

    // The cache under test, shared by every helper.
    ImageCache m_cache;
    double m_now { 0 };

private:
    // Released through ImageDeleter when the vector is cleared in TearDown.
    std::vector<ImagePtr> m_images;
    std::vector<std::unique_ptr<TextureRecord>> m_textures;
    std::vector<std::string> m_paths;
};

TEST_F(ImageCacheTest, UploadRecordsTheSettingsAndThePixels)
{
    Image* image = pathImage(0x336699FF);
    TextureRecord* texture = upload(image);
    EXPECT_EQ(texture->width, 4);
    EXPECT_EQ(texture->internalFormat, GLenum(GL_RGBA));
    EXPECT_TRUE(texture->hasPath);
    EXPECT_EQ(texture->sourcePath, image->path());
    EXPECT_EQ(texture->generation, 0);
    EXPECT_EQ(texel(texture), 0x336699FFu);

    // An image loaded from memory has no path, so its record is not file-backed.
    TextureRecord* fromMemory = upload(memoryImage(0x11223344));
    EXPECT_FALSE(fromMemory->hasPath);
    EXPECT_EQ(texel(fromMemory), 0x11223344u);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(ImageCacheTest, UploadGoesToTheCallersContext)
{
    Image* image = pathImage(0x5A6B7C8D);
    {
        // A WebGL canvas drawing offscreen has its own child context: the texture bound there
        // must get the pixels, and the screen context's state must not change.
        GLContext child(&screen(), GLContext::Type::WebGL);
        // The child is made current first, so the upload lands in the texture bound in the child
        // context.
        child.makeCurrent();
        TextureRecord* texture = upload(image);
        EXPECT_EQ(GLContext::current(), &child);
        EXPECT_EQ(texel(texture), 0x5A6B7C8Du);
        EXPECT_TRUE(test::currentMirrorMatchesGL());
        // The name is deleted and set to 0 while the child is current, so TearDown does not delete
        // it again in the screen context.
        GLState::deleteTexture(texture->name);
        texture->name = 0;
        screen().makeCurrent();
    }
    // Unit 0 of the screen still has nothing bound, which shows that the bind and the upload both
    // went to the child.
    EXPECT_EQ(screen().state().textureUnit(0).names[0], 0u);
}

TEST_F(ImageCacheTest, LowMemoryShrinksUndrawnFileTexturesOnly)
{
    TextureRecord* undrawn = upload(pathImage(0xFF0000FF));
    TextureRecord* drawn = upload(pathImage(0x00FF00FF));
    // Drawn, from memory and undrawn-from-file cover each rule. bind(nullptr) leaves nothing bound
    // when the pass runs.
    draw(drawn);
    TextureRecord* memory = upload(memoryImage(0x0000FFFF));
    bind(nullptr);

    test::GLCallRecorder recorder;
    // Only the undrawn file texture is evicted, which costs one placeholder upload. The
    // placeholder reads back as transparent black.
    m_cache.setLowMemory(true);
    EXPECT_TRUE(undrawn->evicted && undrawn->placeholder);
    EXPECT_FALSE(drawn->evicted || drawn->placeholder);
    EXPECT_FALSE(memory->evicted || memory->placeholder);
    EXPECT_EQ(placeholderUploads(recorder), 1u);
    EXPECT_EQ(texel(drawn), 0x00FF00FFu);
    EXPECT_EQ(texel(undrawn), 0x00000000u);
    // The queue is empty because no evicted texture has been drawn yet.
    EXPECT_EQ(m_cache.queuedCount(), 0u);
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    // Staying low runs nothing; off and on again runs the passes again (nothing left to do).
    recorder.clear();
    m_cache.setLowMemory(true);
    m_cache.setLowMemory(false);
    EXPECT_EQ(recorder.count("glTexImage2D"), 0u);

    // Drawing the shrunk texture queues it; the next turn-on reloads it from its file.
    draw(undrawn);
    // Drawing a placeholder only queues it. Its pixels stay those of the placeholder until the
    // next turn-on.
    EXPECT_TRUE(undrawn->queued);
    EXPECT_EQ(texel(undrawn), 0x00000000u); // the placeholder until then
    // The turn-on's restore pass reloads from the file and clears all three flags.
    m_cache.setLowMemory(true);
    EXPECT_FALSE(undrawn->placeholder || undrawn->evicted || undrawn->queued);
    EXPECT_EQ(texel(undrawn), 0xFF0000FFu);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(ImageCacheTest, OutOfMemoryUploadLeavesAPlaceholderThatADrawGetsReloaded)
{
    Image* image = pathImage(0x80808080);
    test::LogCapture log;
    TextureRecord* texture = nullptr;
    {
        test::GLCallRecorder recorder;
        // The injected GL_OUT_OF_MEMORY makes the upload fail, and the cache falls back to a
        // single 1x1 placeholder.
        recorder.injectError(GL_OUT_OF_MEMORY);
        texture = upload(image);
        EXPECT_EQ(placeholderUploads(recorder), 1u);
    }
    EXPECT_TRUE(texture->placeholder);
    // A placeholder that is not evicted marks a failed upload, as opposed to a low-memory
    // eviction.
    EXPECT_FALSE(texture->evicted);
    EXPECT_EQ(texture->generation, m_cache.currentGeneration());

    // Still out of memory at the reload: warned, placeholder again, tried again later.
    draw(texture);
    {
        // The reload fails too, so the cache logs the path, uploads another placeholder and leaves
        // the record a placeholder.
        test::GLCallRecorder recorder;
        recorder.injectError(GL_OUT_OF_MEMORY);
        m_cache.setLowMemory(true);
        EXPECT_EQ(placeholderUploads(recorder), 1u);
    }
    EXPECT_TRUE(log.contains("restore  still out of memory " + image->path()));
    EXPECT_TRUE(texture->placeholder);
    m_cache.setLowMemory(false);
    // Without the injected error, the reload succeeds this time and the original colour returns.
    m_cache.setLowMemory(true); // queued again by the eviction pass (placeholder in use)
    EXPECT_FALSE(texture->placeholder);
    EXPECT_EQ(texel(texture), 0x80808080u);
}

TEST_F(ImageCacheTest, ABase64UploadOverAFileTextureIsNeverReloadedFromTheFile)
{
    TextureRecord* texture = upload(pathImage(0xFF0000FF));
    // A memory image uploaded over the bound file-backed record clears hasPath, so the eviction
    // pass skips it and the texel stays green.
    m_cache.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, memoryImage(0x00FF00FF), false, false);
    EXPECT_FALSE(texture->hasPath);
    bind(nullptr);
    m_cache.setLowMemory(true);
    EXPECT_FALSE(texture->evicted);
    EXPECT_EQ(texel(texture), 0x00FF00FFu);
}

// WebGL 2 pairs a sized internal format with the pixels' format: both the upload and the reload
// after an eviction read the image in the format's channels.
TEST_F(ImageCacheTest, SizedInternalFormatsUploadAndReloadInTheirFormat)
{
    // The record starts from a memory upload. The overload with a separate internal format
    // (GL_RGBA8) and pixel format (GL_RGBA) then uploads a file image, which makes the record
    // file-backed.
    TextureRecord* texture = upload(memoryImage(0));
    EXPECT_TRUE(m_cache.texImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, pathImage(0x11223344u), false, false));
    EXPECT_EQ(texel(texture), 0x11223344u);
    bind(nullptr);
    m_cache.setLowMemory(true);
    ASSERT_TRUE(texture->evicted);
    m_cache.setLowMemory(false);
    // The draw queues the evicted record, and the next turn-on reloads it in the same RGBA8/RGBA
    // pair.
    draw(texture);
    m_cache.setLowMemory(true);
    EXPECT_FALSE(texture->placeholder);
    EXPECT_EQ(texel(texture), 0x11223344u);
}

TEST_F(ImageCacheTest, RestorePassStopsAfterItsBudgetAndResumesNextTime)
{
    std::vector<TextureRecord*> textures;
    for (int i = 0; i < 4; ++i)
        textures.push_back(upload(pathImage(0x10203040u + i)));
    bind(nullptr);
    // Each clock reading steps 10 ms: the pass starts at 10 and reads 20 and 30 after its
    // first two shrinks.
    m_cache.setClock([this] { return m_now += 10; });
    m_cache.setLowMemory(true);
    // 10 ms after the first shrink, 20 after the second: the pass stops there.
    EXPECT_TRUE(textures[0]->placeholder);
    EXPECT_TRUE(textures[1]->placeholder);
    EXPECT_FALSE(textures[2]->placeholder);
    // The two textures the pass did not reach wait in the queue. The next turn-on shrinks them and
    // empties it.
    EXPECT_EQ(m_cache.queuedCount(), 2u);
    m_cache.setLowMemory(false);
    m_cache.setLowMemory(true);
    EXPECT_TRUE(textures[2]->placeholder);
    EXPECT_TRUE(textures[3]->placeholder);
    EXPECT_EQ(m_cache.queuedCount(), 0u);
}

TEST_F(ImageCacheTest, OversizedUploadIsWarnedAndStillMade)
{
    // With the limit at 4, an 8x8 image is logged as oversized but still uploaded with its pixels.
    m_cache.setTextureSizeLimit(4);
    test::LogCapture log;
    TextureRecord* texture = upload(pathImage(0xABCDEFFF, 8));
    EXPECT_TRUE(log.contains("The size of textrue(8,8) exceeds the limitted size(4) of this device."));
    EXPECT_EQ(texel(texture), 0xABCDEFFFu);
}

TEST_F(ImageCacheTest, TightRowsUploadWithAlignmentOneAndPutItBack)
{
    // Alignment 4 is set first, so the test can see that it is put back afterwards.
    GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    TextureRecord* texture = nullptr;
    {
        test::GLCallRecorder recorder;
        // 3 x 3 RGB: 9-byte rows need alignment 1.
        auto png = test::makePng({ 3, 3, 2, 8, std::vector<uint8_t>(27, 200) });
        // The spec is 3x3, PNG colour type 2 (RGB), 8 bits and 27 bytes. The image is made here,
        // outside the fixture, so it is released by hand below.
        Image* image = new Image();
        ASSERT_TRUE(image->loadFromMemory(png.data(), png.size()));
        // The 4x4 RGBA upload's 16-byte rows need no change, so the two glPixelStorei calls, 1 and
        // then 4, come from the RGB upload alone.
        texture = upload(pathImage(0x01020304));
        bind(texture);
        m_cache.texImage2D(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, image, false, false);
        auto stores = recorder.callsNamed("glPixelStorei");
        ASSERT_EQ(stores.size(), 2u);
        EXPECT_EQ(stores[0].args[1], 1);
        EXPECT_EQ(stores[1].args[1], 4);
        image->release();
    }
    EXPECT_EQ(GLState::current()->unpackAlignment(), 4);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(ImageCacheTest, RemovedTexturesAreForgottenAndNoTextureMeansNoRecord)
{
    TextureRecord* texture = upload(pathImage(0xFFFFFFFF));
    // After an upload the record stays bound, and removing it clears the bound record too.
    EXPECT_EQ(m_cache.boundTexture(), texture);
    m_cache.removeTexture(texture);
    EXPECT_EQ(m_cache.boundTexture(), nullptr);
    EXPECT_EQ(m_cache.textureCount(), 0u);

    // An upload with nothing bound goes to GL's default texture and records nothing.
    TextureRecord untouched = *texture;
    // With nothing bound, the upload goes to GL's default texture, and the removed record keeps
    // the fields copied above.
    m_cache.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pathImage(0x00000001), false, false);
    EXPECT_EQ(texture->sourcePath, untouched.sourcePath);
    // Neither the draw nor the pass has a record to touch, so the removed record is never evicted.
    m_cache.drawElements(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, nullptr);
    m_cache.setLowMemory(true);
    EXPECT_FALSE(texture->evicted);
}

TEST(ImageSystemTest, ConsecutiveIdsLookupAndDoubleDispose)
{
    // Constructed with null, the registry becomes current, and Images made afterwards take
    // consecutive ids from it.
    ImageSystem registry(nullptr);
    ASSERT_EQ(ImageSystem::current(), &registry);
    Image* first = new Image();
    Image* second = new Image();
    EXPECT_EQ(second->imageId(), first->imageId() + 1);
    EXPECT_EQ(registry.getImage(first->imageId()), first);
    EXPECT_EQ(registry.getImage(second->imageId()), second);
    test::LogCapture log;
    // dispose takes the image out of the registry, and the lookup then gives null without any
    // failure line.
    first->dispose();
    EXPECT_EQ(registry.getImage(first->imageId()), nullptr);
    EXPECT_EQ(log.count("Deleting image FAILED!"), 0u);
    // Release runs the destructor, which disposes again and logs one failure because the image is
    // no longer registered.
    first->release(); // the destructor disposes again
    EXPECT_EQ(log.count("Deleting image FAILED! Image object img is not in the cache. img:"), 1u);
    second->release();
    EXPECT_EQ(registry.size(), 0u);
}

} // namespace
} // namespace vesko
