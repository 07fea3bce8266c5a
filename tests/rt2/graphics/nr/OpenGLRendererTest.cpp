/*
 * Tests the command stream that drives the OpenGL renderer, and how the renderer handles it. The
 * RenderCommandBuffer tests run without GL and read the buffer's words directly. The fixture tests
 * run frames on NrGLTest's context, either through render() over a node tree or through frame(),
 * which writes commands between beginFrame and endFrame, and then read back GL state or pixels.
 * Textures are looked up by bitmap-data id through getTexture, and the tests edit its records to
 * reach each source kind and link case.
 */
#include "rt2/graphics/nr/OpenGLRenderer.h"

#include <GLES2/gl2.h>
#include <cstring>

#include "rt2/core/Log.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/nr/RenderCommandBuffer.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "tests/rt2/graphics/nr/NrGLTestSupport.h"
#include "tests/support/LogCapture.h"

namespace vesko::test {
namespace {

using nr::RenderCommandBuffer;

TEST(RenderCommandBufferTest, DrawsOfOneBitmapDataMergeUntilAnotherCommandComesBetween)
{
    RenderCommandBuffer buffer;
    buffer.draw(5, 2, 0);
    buffer.draw(5, 2, 0);
    buffer.draw(6, 2, 0);
    buffer.blend(1);
    buffer.draw(6, 2, 0);
    buffer.finish();
    // The second draw of data 5 directly follows the first, so the expected words hold one entry
    // for 5 with its counts added (2 + 2 = 4), while the two draws of 6 on either side of blend(1)
    // stay separate entries.
    const std::vector<int32_t> expected = { 15, 1, 5, 4, 0, 1, 6, 2, 0, 2, 1, 1, 6, 2, 0 };
    EXPECT_EQ(std::vector<int32_t>(buffer.words(), buffer.words() + buffer.size()), expected);
}

TEST(RenderCommandBufferTest, GrowsByHalfPastItsLimitAndKeepsItsWords)
{
    LogCapture log;
    const int level = logLevel();
    // The level is raised to debug so the resize message reaches the capture, and the old level is
    // restored before the check so later tests keep theirs.
    setLogLevel(LOG_DEBUG);
    RenderCommandBuffer buffer;
    for (int i = 0; i < 994; ++i)
        buffer.blend(i);
    EXPECT_EQ(buffer.capacity(), 2000);
    // Blend i's value sits at word 2 + 2i, two words per blend after one leading word, so 995
    // blends give 1 + 2 × 995 = 1991 words, and the capacity moves from 2000 to 2000 + 2000 / 2 =
    // 3000.
    buffer.blend(994);
    EXPECT_EQ(buffer.size(), 1991);
    EXPECT_EQ(buffer.capacity(), 3000);
    setLogLevel(level);
    EXPECT_TRUE(log.contains("resize cmd buffer: 2000 -> 3000"));
    for (int i = 0; i < 995; ++i)
        ASSERT_EQ(buffer.words()[2 + 2 * i], i);
}

class OpenGLRendererTest : public NrGLTest {
protected:
    // Runs one frame of hand-written commands.
    template <typename Write> void frame(Write write)
    {
        // beginFrame must come first and endFrame last, and the lambda writes into the renderer's
        // own buffer in between; by the time endFrame returns, the tests read the commands' effect
        // from GL.
        renderer().beginFrame();
        write(renderer().commands());
        renderer().endFrame();
    }
};

TEST_F(OpenGLRendererTest, Etc1BitmapIsDrawnWithItsExactColourAndNothingAround)
{
    const Etc1Colour orange { 15, 8, 0 };
    nr::BitmapNode* node = bitmap(etc1BitmapData(etc1Solid(8, 8, orange), 8, 8), 8, 8);
    node->setX(10);
    node->setY(20);
    // The 8 x 8 bitmap is drawn stretched to 16 x 12.
    node->setWidth(16);
    node->setHeight(12);
    render();
    EXPECT_TRUE(regionIs(10, 20, 16, 12, orange.decoded()));
    // These checks cover the rest of the target: the rows above 20, the rows from 32 (20 + 12)
    // down, and the columns left of 10 and right of 26 (10 + 16) in between.
    EXPECT_TRUE(regionIs(0, 0, kSize, 20, 0));
    EXPECT_TRUE(regionIs(0, 32, kSize, kSize - 32, 0));
    EXPECT_TRUE(regionIs(0, 20, 10, 12, 0));
    EXPECT_TRUE(regionIs(26, 20, kSize - 26, 12, 0));
}

TEST_F(OpenGLRendererTest, EmptyFrameUploadsNothingAndClearsOnce)
{
    renderer().beginFrame();
    renderer().clear();
    renderer().endFrame();
    // The words written by a frame holding only a clear; only the first twelve are compared.
    const std::vector<int32_t> expected = { 12, 25, 0, 14, 1, 1, 26, 1, 1, 0, 1, 1 };
    EXPECT_EQ(
        std::vector<int32_t>(renderer().commands().words(), renderer().commands().words() + 12), expected);
}

TEST_F(OpenGLRendererTest, BlendModesSetTheirFactorsAndUnknownModesChangeNothing)
{
    struct Case {
        int mode;
        GLint source, destination;
    };
    // The cases run in order on one context, and -1 follows mode 3 and expects mode 3's factors,
    // so an unknown mode must leave the previous blend state in place.
    const Case cases[] = { { 1, GL_ONE, GL_ONE }, { 7, GL_ONE, GL_ONE },
        { 2, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA }, { 3, GL_ZERO, GL_SRC_ALPHA }, { -1, GL_ZERO, GL_SRC_ALPHA },
        { 0, GL_ONE, GL_ONE_MINUS_SRC_ALPHA } };
    for (const Case& c : cases) {
        frame([&](RenderCommandBuffer& commands) { commands.blend(c.mode); });
        GLint source = 0, destination = 0;
        glGetIntegerv(GL_BLEND_SRC_RGB, &source);
        glGetIntegerv(GL_BLEND_DST_RGB, &destination);
        EXPECT_EQ(source, c.source) << "mode " << c.mode;
        EXPECT_EQ(destination, c.destination) << "mode " << c.mode;
    }
}

TEST_F(OpenGLRendererTest, ScissorCountsRowsFromTheBottomOfTheBoundTarget)
{
    auto buffer = ObjectRef<NativeRenderBuffer>::adopt(new NativeRenderBuffer());
    const int id = buffer->target()->id;
    NativeRender::activeBuffer(id, 100, 100);
    NativeRender::activeBuffer(0, 0, 0);
    frame([&](RenderCommandBuffer& commands) {
        commands.bindTarget(id, 100, 100);
        // On the 100-row target, the expected box y of 50 equals 100 plus the -50 given here; x,
        // width and height come through unchanged.
        commands.scissor(4, -(30 + 20), 10, 20);
    });
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint> { 4, 50, 10, 20 }));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));

    // Sizes from the stream never reach GL unchecked.
    frame([&](RenderCommandBuffer& commands) {
        // A NaN width comes out as 1 and a 1e30 height as the renderer's maximum texture size, as
        // checked below.
        commands.resizeTarget(id, std::numeric_limits<float>::quiet_NaN(), 1e30f);
        commands.scissor(std::numeric_limits<float>::infinity(), 0, -5, 1e30f);
        commands.scissorOff();
    });
    EXPECT_EQ(buffer->target()->width, 1);
    EXPECT_EQ(buffer->target()->height, renderer().maxTextureSize());
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(OpenGLRendererTest, RenderTargetsGetTheirStorageOnFirstResize)
{
    nr::RenderBufferTarget target;
    // Even 0 x 0 gives a 3 x 3 texture and makes the framebuffer whose completeness is checked
    // below.
    target.resize(renderer().webgl(), 0, 0);
    ASSERT_TRUE(target.texture);
    EXPECT_EQ(target.width, 3);
    EXPECT_EQ(target.height, 3);
    EXPECT_EQ(target.texture->levelSize(GL_TEXTURE_2D, 0).width, 3);
    target.ensureStencil();
    ASSERT_TRUE(target.depthStencil);
    renderer().webgl()->bindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.get());
    EXPECT_EQ(renderer().webgl()->checkFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // A new size drops the stencil buffer, made again on demand.
    target.resize(renderer().webgl(), 5, 7);
    EXPECT_FALSE(target.depthStencil);
    EXPECT_EQ(target.texture->levelSize(GL_TEXTURE_2D, 0).height, 7);
    EXPECT_EQ(renderer().webgl()->checkFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE))
        << "the dropped buffer left the bound framebuffer";
    // Unbinds so that the target's framebuffer is not left bound on the fixture's context.
    renderer().webgl()->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
}

TEST_F(OpenGLRendererTest, TexturesOfBitmapData)
{
    LogCapture log;
    // An image the registry does not know: one transparent texel.
    auto image = ObjectRef<NativeBitmapData>::adopt(new NativeBitmapData());
    // Marks the record as an image source with an id the registry lacks, which yields a 1 x 1
    // texture rather than null.
    record(image->nativeId())->sourceKind = nr::BitmapDataRecord::SourceImage;
    record(image->nativeId())->sourceId = 999;
    WebGLTexture* texture = renderer().getTexture(image->nativeId());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->levelSize(GL_TEXTURE_2D, 0).width, 1);
    EXPECT_EQ(renderer().getTexture(image->nativeId()), texture) << "cached";

    // No source, an unknown kind, a dead id.
    auto empty = ObjectRef<NativeBitmapData>::adopt(new NativeBitmapData());
    EXPECT_EQ(renderer().getTexture(empty->nativeId()), nullptr);
    // A record with no source logs its id together with type =-1.
    EXPECT_TRUE(
        log.contains("getTexture getTexture id=" + std::to_string(empty->nativeId()) + " type =-1 error "));
    // Kind 9, a negative id and an id no record has all give null as well.
    record(empty->nativeId())->sourceKind = 9;
    EXPECT_EQ(renderer().getTexture(empty->nativeId()), nullptr);
    EXPECT_EQ(renderer().getTexture(-1), nullptr);
    EXPECT_EQ(renderer().getTexture(12345), nullptr);

    // Compressed bytes are freed once uploaded.
    const int etc = etc1BitmapData(etc1Solid(4, 4, { 1, 2, 3 }), 4, 4);
    ASSERT_NE(renderer().getTexture(etc), nullptr);
    // Once the upload is done, the record's compressed pointer is null.
    EXPECT_EQ(record(etc)->compressed, nullptr);
}

TEST_F(OpenGLRendererTest, AlphaMaskLinksFollowOneLevelOnly)
{
    const int mask = etc1BitmapData(etc1Solid(4, 4, { 15, 15, 15 }), 4, 4);
    const int colour = etc1BitmapData(etc1Solid(4, 4, { 15, 0, 0 }), 4, 4, mask);
    const int self = etc1BitmapData(etc1Solid(4, 4, { 15, 0, 0 }), 4, 4);
    record(self)->linkedBitmapDataId = self;
    // chained links to colour, which has a mask of its own, and the mask's mask is not followed.
    const int chained = etc1BitmapData(etc1Solid(4, 4, { 15, 0, 0 }), 4, 4, colour);
    ASSERT_NE(renderer().getTexture(colour), nullptr);
    // Only the one-step link from colour to mask gives a mask; the self link and the chained link
    // give none.
    EXPECT_EQ(renderer().getTexture(colour)->alphaMask(), renderer().getTexture(mask));
    ASSERT_NE(renderer().getTexture(self), nullptr);
    EXPECT_EQ(renderer().getTexture(self)->alphaMask(), nullptr);
    ASSERT_NE(renderer().getTexture(chained), nullptr);
    EXPECT_EQ(renderer().getTexture(chained)->alphaMask(), nullptr);
}

TEST_F(OpenGLRendererTest, Etc1AlphaMaskGivesTheAlphaAndDiscardsWhereItIsZero)
{
    // Mask columns: full, about half (8 -> 138), none.
    const int mask = etc1BitmapData(etc1Image(12, 4,
                                        [](int bx, int) {
                                            // Each value of bx gives one 4-pixel-wide column,
                                            // matching the three 4-pixel regions checked below.
                                            const int v = bx == 0 ? 15 : bx == 1 ? 8 : 0;
                                            return Etc1Colour { v, v, v, v == 0 };
                                        }),
        12, 4);
    const Etc1Colour white { 15, 15, 15 };
    bitmap(etc1BitmapData(etc1Solid(12, 4, white), 12, 4, mask), 12, 4);
    render();
    EXPECT_TRUE(regionIs(0, 0, 4, 4, 0xFFFFFFFF));
    // Mask value 8 shows up as 0x8A, the 138 named above, in every byte of the white bitmap's
    // pixels.
    EXPECT_TRUE(regionIs(4, 0, 4, 4, 0x8A8A8A8A));
    EXPECT_TRUE(regionIs(8, 0, 4, 4, 0));
}

TEST_F(OpenGLRendererTest, GetPixelsNeedsFourBytesPerPixel)
{
    LogCapture log;
    std::vector<uint8_t> bytes(4 * 4 * 4 - 1, 0xAB);
    // 4 x 4 pixels at 4 bytes each need 64 bytes, and the buffer holds one less.
    NativeRender::getPixels(0, 0, 4, 4, bytes.data(), bytes.size());
    EXPECT_TRUE(log.contains("OpenGLRenderer::getPixels: 4 x 4 pixels need 64 bytes, the buffer has 63"));
    // Every byte still holds the fill value, so nothing was written into the short buffer.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xAB), static_cast<long>(bytes.size()));
}

} // namespace
} // namespace vesko::test
