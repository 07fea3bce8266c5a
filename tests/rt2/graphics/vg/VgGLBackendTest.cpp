/*
 * Drives a VectorRenderer over a CanvasRenderTarget on the shared 2D GL context and checks the
 * pixels it leaves: fill rules, coverage, clips, index widths, batching of fills, sprites and
 * text, gradients, flipped frames, clears, and a scene compared with a stored picture. The
 * VgGLTest fixture builds the Shared2dContext in SetUp, and each test calls makeCanvas first. It
 * then brackets its drawing between begin() and end(), or between bindTarget() and endFrame with a
 * flip flag, so the target is bound both when recording starts and when the frame is flushed.
 * Colours are compared as 32-bit values packed R, G, B, A from the high byte down, the same
 * packing the pixel loops build from readPixels bytes. Most tests finish by checking that
 * GLState's mirror still agrees with real GL state.
 */
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/gl/GLApi.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/CanvasRenderTarget.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/vg/ImageCommand.h"
#include "rt2/graphics/vg/TextCommand.h"
#include "rt2/graphics/vg/VectorRenderer.h"
#include "rt2/graphics/webgl/WebGLObject.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/GLCallRecorder.h"
#include "tests/support/gl/GLMirrorCheck.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

constexpr float kPi = 3.14159265f;
// Colours use the R, G, B, A packing of readPixel, alpha in the lowest byte, so kRed is opaque red
// and kBlue opaque blue, as the byte {255,0,0,255} reading back as 0xFF0000FF shows.
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kBlue = 0x0000FFFF;

// A 2D canvas's renderer over the shared 2D GL context, driven the way the canvas drives it:
// the target bound for recording and for the frame's end.
class VgGLTest : public test::GLTest {
protected:
    // The shared context wraps a GLContext of type Shared2d created over the test's screen
    // context. The fixture keeps only a raw pointer and hands it back with release() in TearDown
    // instead of deleting it.
    void SetUp() override
    {
        test::GLTest::SetUp();
        m_shared = new Shared2dContext(std::make_unique<GLContext>(&screen(), GLContext::Type::Shared2d));
    }

    // The order matters. The renderer goes first while the 2D context is current. The bound target
    // is cleared before the target is destroyed, so the shared context is not left pointing at a
    // freed target. Only then is the shared context released and the base fixture torn down.
    void TearDown() override
    {
        gl()->makeCurrent();
        m_renderer.reset();
        m_shared->setBoundTarget(nullptr);
        m_target.reset();
        m_shared->release();
        test::GLTest::TearDown();
    }

    GLContext* gl() { return m_shared->glContext(); }
    Shared2dContext* shared() { return m_shared; }
    VectorRenderer& renderer() { return *m_renderer; }
    // A ten-point concave star around (32, 32), filled in the current colour.
    void fillStar()
    {
        renderer().beginPath();
        for (int i = 0; i < 10; ++i) {
            // Even points lie on radius 28 and odd points on radius 12, 36 degrees apart starting
            // straight up (a = -pi/2), so the outline turns inward at every odd point.
            float r = i % 2 ? 12.0f : 28.0f;
            float a = -kPi / 2 + i * kPi / 5;
            float x = 32 + r * std::cos(a), y = 32 + r * std::sin(a);
            // The first point opens the subpath with moveTo; every later one extends it with
            // lineTo.
            i ? renderer().lineTo(x, y) : renderer().moveTo(x, y);
        }
        renderer().closePath();
        renderer().fill();
    }
    // Destroys only the renderer and leaves the target and shared context alive, so a test can
    // check what outlives the back end that created the GL programs.
    void dropRenderer() { m_renderer.reset(); }

    // Creates the target at the given size on the shared context and binds it. It then builds a
    // renderer that draws into the GL context's framebuffer with its stencil renderbuffer. The
    // ASSERT in this void helper returns only from the helper, so the calling test carries on and
    // a failure shows up as further failures.
    void makeCanvas(int width, int height)
    {
        gl()->makeCurrent();
        m_target = std::make_unique<CanvasRenderTarget>(nullptr, m_shared, 1);
        m_target->resize(width, height);
        bindTarget();
        m_renderer = std::make_unique<VectorRenderer>(
            VgScreenTarget::No, gl(), gl()->getFramebuffer(), gl()->getStencilRenderbuffer());
        ASSERT_TRUE(m_renderer->isValid());
    }

    // Only the target changes size. The renderer learns the new size at the next begin(), which
    // passes the target's width and height to beginFrame.
    void resizeCanvas(int width, int height) { m_target->resize(width, height); }

    // Makes the shared GL context current, records the target as the bound one and binds it. Both
    // begin() and end() call this because tests switch to other contexts and targets in between.
    void bindTarget()
    {
        gl()->makeCurrent();
        m_shared->setBoundTarget(m_target.get());
        m_target->bind();
    }

    void begin()
    {
        bindTarget();
        m_renderer->beginFrame(m_target->width(), m_target->height());
    }

    // Flushes under premultiplied source-over blending (ONE, ONE_MINUS_SRC_ALPHA) with the stencil
    // test off, and passes flip 0 so the frame lands upright. Tests that flip call bindTarget and
    // endFrame themselves, without this state.
    void end()
    {
        bindTarget();
        GLState::enable(GL_BLEND);
        GLState::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        GLState::disable(GL_STENCIL_TEST);
        m_renderer->endFrame(0);
    }

    double coverage()
    {
        // Reads the whole target and adds up each pixel's alpha as a fraction of 255. A fully
        // covered pixel counts 1 and an anti-aliased edge pixel counts its partial coverage, so
        // the sum compares with an area in square pixels: a disc of radius 20 should give about
        // 1256.6.
        std::vector<uint8_t> rgba = test::readPixels(0, 0, m_target->width(), m_target->height());
        double sum = 0;
        for (size_t i = 3; i < rgba.size(); i += 4)
            sum += rgba[i] / 255.0;
        return sum;
    }

    std::vector<uint8_t> gradientBuffer(
        std::vector<float> coords, std::vector<std::pair<float, uint32_t>> stops)
    {
        // Layout: the coordinates as consecutive 4-byte floats, then each stop as its 4-byte float
        // offset followed by its 4-byte colour, all in host byte order. Four coordinates and three
        // stops give 4*4 + 3*8 = 40 bytes.
        std::vector<uint8_t> bytes(coords.size() * 4 + stops.size() * 8);
        std::memcpy(bytes.data(), coords.data(), coords.size() * 4);
        for (size_t i = 0; i < stops.size(); ++i) {
            std::memcpy(bytes.data() + coords.size() * 4 + i * 8, &stops[i].first, 4);
            std::memcpy(bytes.data() + coords.size() * 4 + i * 8 + 4, &stops[i].second, 4);
        }
        return bytes;
    }

private:
    // Owned through release() rather than delete. It stays null until SetUp creates it.
    Shared2dContext* m_shared { nullptr };
    std::unique_ptr<CanvasRenderTarget> m_target;
    std::unique_ptr<VectorRenderer> m_renderer;
};

TEST_F(VgGLTest, ConcaveStarFillsNonZeroWithExactInterior)
{
    makeCanvas(64, 64);
    begin();
    renderer().setFillColor(kRed);
    // A ten-point concave star, and a self-intersecting pentagram whose centre winds twice.
    fillStar();
    end();

    // The centre block lies well inside the inner radius of 12, so it is filled solidly.
    EXPECT_TRUE(test::regionIs(30, 30, 4, 4, kRed));
    for (int arm = 0; arm < 5; ++arm) {
        // Each arm's tip points along an angle 72 degrees from the last, starting straight up.
        // Radius 16 lies between the inner 12 and outer 28, so the sample falls inside the arm.
        float a = -kPi / 2 + arm * 2 * kPi / 5;
        int x = static_cast<int>(std::floor(32 + 16 * std::cos(a)));
        int y = static_cast<int>(std::floor(32 + 16 * std::sin(a)));
        EXPECT_EQ(test::readPixel(x, y), kRed) << "arm " << arm;
        // Between two arms, outside the star.
        float b = a + kPi / 5;
        // Halfway between two arms, at radius 22, the point lies beyond that notch's inner vertex
        // at radius 12, so it must stay empty.
        x = static_cast<int>(std::floor(32 + 22 * std::cos(b)));
        y = static_cast<int>(std::floor(32 + 22 * std::sin(b)));
        EXPECT_EQ(test::readPixel(x, y), 0u) << "between arms " << arm;
    }
    // The corner block lies outside the star's outer radius of 28, so nothing may be drawn there.
    EXPECT_TRUE(test::regionIs(0, 0, 4, 4, 0));
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    begin();
    renderer().setFillColor(kBlue);
    renderer().beginPath();
    for (int i = 0; i < 5; ++i) {
        // i*2 % 5 visits the outer points in the order 0, 2, 4, 1, 3, so each edge skips one point
        // and the edges cross. The centre pentagon must come out blue, which the nonzero rule
        // gives and even-odd would not.
        float a = -kPi / 2 + (i * 2 % 5) * 2 * kPi / 5;
        float x = 32 + 28 * std::cos(a), y = 32 + 28 * std::sin(a);
        i ? renderer().lineTo(x, y) : renderer().moveTo(x, y);
    }
    renderer().fill();
    end();
    EXPECT_TRUE(test::regionIs(30, 30, 4, 4, kBlue));
}

TEST_F(VgGLTest, CircleCoverageAndRoundCappedStrokeArea)
{
    makeCanvas(64, 64);
    begin();
    renderer().setFillColor(0xFFFFFFFF);
    renderer().beginPath();
    renderer().arc(32, 32, 20, 0, 2 * kPi, false);
    renderer().fill();
    end();
    // The disc's area is pi*20^2, about 1256.6. The first tolerance is a whole perimeter (about
    // 125.7 pixels). The second is a tenth of it (about 12.6), which only holds if partial edge
    // coverage is spread evenly inside and outside the true circle.
    const double circle = kPi * 20 * 20;
    EXPECT_NEAR(coverage(), circle, 2 * kPi * 20);
    EXPECT_NEAR(coverage(), circle, 0.1 * 2 * kPi * 20) << "anti-aliasing should balance at the edge";

    begin();
    // Clears the first frame's disc, which stays in the target, so that only the stroke counts
    // toward coverage.
    renderer().clearRect(0, 0, 64, 64);
    renderer().setStrokeColor(0xFFFFFFFF);
    renderer().setLineWidth(10);
    renderer().setLineCap(1);
    renderer().beginPath();
    renderer().moveTo(12, 32);
    renderer().lineTo(52, 32);
    renderer().stroke();
    end();
    // The expected area is the 40 by 10 body plus pi*5^2, a half disc of radius 5 at each end,
    // which is the shape of round caps.
    const double stroke = 40 * 10 + kPi * 5 * 5;
    const double perimeter = 2 * 40 + 2 * kPi * 5;
    EXPECT_NEAR(coverage(), stroke, 0.05 * perimeter);
    // The stroke is centred on y = 32 with width 10, so it spans y 27 to 37. Rows 28 to 35 between
    // x 12 and 52 lie wholly inside it and must be exactly white.
    EXPECT_TRUE(test::regionIs(12, 28, 40, 8, 0xFFFFFFFF));
}

TEST_F(VgGLTest, ClipThenFillOnlyInsideAndRestoreEndsTheClip)
{
    makeCanvas(64, 64);
    begin();
    renderer().save();
    renderer().beginPath();
    renderer().arc(32, 32, 16, 0, 2 * kPi, false);
    renderer().clip();
    renderer().setFillColor(kRed);
    renderer().fillRect(0, 0, 64, 64);
    renderer().restore();
    renderer().setFillColor(kBlue);
    renderer().fillRect(0, 0, 8, 8);
    end();

    // The block 26 to 38 has its corners about 8.5 from the centre, well inside the clip radius of
    // 16.
    EXPECT_TRUE(test::regionIs(26, 26, 12, 12, kRed));
    // (32, 8) is 24 from the centre and (56, 56) about 34: outside the clip, so the full-canvas
    // red fill must not reach them.
    EXPECT_EQ(test::readPixel(32, 8), 0u);
    EXPECT_EQ(test::readPixel(56, 56), 0u);
    EXPECT_TRUE(test::regionIs(0, 0, 8, 8, kBlue));
    // The expected alpha sum is the clipped disc, pi*16^2 (about 804.2), plus the blue 8x8
    // square's 64. The square does not overlap the disc and is drawn after restore has ended the
    // clip. The tolerance is a tenth of the circumference, about 10.
    EXPECT_NEAR(coverage(), kPi * 16 * 16 + 64, 2 * kPi * 16 * 0.1);
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    // A clip never outlasts its frame.
    begin();
    // This frame has no save or clip. A fill in the bottom corner, outside the old clip circle,
    // must land in full.
    renderer().setFillColor(0x00FF00FF);
    renderer().fillRect(48, 48, 16, 16);
    end();
    EXPECT_TRUE(test::regionIs(48, 48, 16, 16, 0x00FF00FF));
}

TEST_F(VgGLTest, ClipLayerFollowsTheCanvasSize)
{
    makeCanvas(300, 150);
    auto clippedFrame = [&]() {
        begin();
        renderer().save();
        renderer().beginPath();
        renderer().rect(100, 50, 50, 50);
        renderer().clip();
        renderer().setFillColor(kRed);
        renderer().fillRect(0, 0, 1000, 1000);
        renderer().restore();
        end();
    };
    clippedFrame();
    // The clip layer follows the canvas size of the frame that clipped, 300 by 150 here.
    EXPECT_EQ(renderer().backend()->clipLayerWidth(), 300);
    EXPECT_EQ(renderer().backend()->clipLayerHeight(), 150);
    EXPECT_TRUE(test::regionIs(100, 50, 50, 50, kRed));

    // After the resize, the next clipped frame must rebuild the clip layer at 400 by 200. The
    // empty region right of and below the clip rectangle shows the clip still bounds the 1000 by
    // 1000 fill on the larger canvas.
    resizeCanvas(400, 200);
    clippedFrame();
    EXPECT_EQ(renderer().backend()->clipLayerWidth(), 400);
    EXPECT_EQ(renderer().backend()->clipLayerHeight(), 200);
    EXPECT_TRUE(test::regionIs(100, 50, 50, 50, kRed));
    EXPECT_TRUE(test::regionIs(150, 100, 250, 100, 0));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// The bool parameter chooses whether the back end may use 32-bit indices (true) or is limited to
// 16-bit ones through disableWideIndices (false).
class VgGLIndexTest : public VgGLTest, public ::testing::WithParamInterface<bool> { };

// More vertices than 16-bit indices address: every circle still lands where it belongs, with
// 32-bit indices or with calls counted from their own first vertex.
TEST_P(VgGLIndexTest, AFrameOfTwoThousandCircles)
{
    // 500 by 400 holds 50 columns by 40 rows of 10-pixel cells, one circle per cell.
    makeCanvas(500, 400);
    if (!GetParam())
        renderer().backend()->disableWideIndices();
    begin();
    for (int row = 0; row < 40; ++row) {
        for (int col = 0; col < 50; ++col) {
            // Each circle gets a colour from its cell: red = col*5, green = row*6, blue and alpha
            // 255. A circle drawn in the wrong place reads back a colour that belongs to another
            // cell.
            renderer().setFillColor((uint32_t(col * 5) << 24) | (uint32_t(row * 6) << 16) | 0xFFFF);
            renderer().beginPath();
            renderer().arc(col * 10 + 5.0f, row * 10 + 5.0f, 4.5f, 0, 2 * kPi, false);
            renderer().fill();
        }
    }
    end();
    const VgGLBackend::FrameStats& stats = renderer().backend()->lastFrameStats();
    // Neighbours in a row lie too close to merge (their fringes would touch); the last circle of
    // a row and the first of the next merge.
    EXPECT_EQ(stats.calls, 2000 - 39);
    // The frame holds more than 65536 vertices, more than one call with 16-bit indices can address
    // from a single base.
    EXPECT_GT(stats.vertices, 65536);
    EXPECT_FALSE(stats.wideIndices) << "separate calls never need 32-bit indices";
    std::vector<uint8_t> rgba = test::readPixels(0, 0, 500, 400);
    int wrong = 0;
    for (int row = 0; row < 40; ++row) {
        for (int col = 0; col < 50; ++col) {
            // Samples each cell's centre pixel, (col*10+5, row*10+5), which lies inside its circle
            // of radius 4.5.
            const uint8_t* p = &rgba[((row * 10 + 5) * 500 + col * 10 + 5) * 4];
            uint32_t actual = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
            wrong += actual != ((uint32_t(col * 5) << 24) | (uint32_t(row * 6) << 16) | 0xFFFF);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_P(VgGLIndexTest, SamePaintRectanglesMergeIntoOneCall)
{
    makeCanvas(300, 300);
    if (!GetParam())
        renderer().backend()->disableWideIndices();
    begin();
    renderer().setFillColor(kRed);
    // Off whole pixels on the right and bottom: every rectangle has its anti-aliased fringe.
    for (int i = 0; i < 10000; ++i)
        renderer().fillRect(static_cast<float>(i % 100) * 3, static_cast<float>(i / 100) * 3, 1.5f, 1.5f);
    // The recorder and the draw-call count start only here, so they see the flush's GL calls and
    // not the recording.
    test::GLCallRecorder recorder;
    unsigned before = GLState::drawCallCount();
    end();
    const VgGLBackend::FrameStats& stats = renderer().backend()->lastFrameStats();
    // However the run is split, the frame uploads all its vertices in one buffer and all its
    // indices in another.
    EXPECT_EQ(recorder.callsNamed("glBufferData").size(), 2u) << "one vertex and one index upload";
    // With wide indices the 10000 rectangles are one recorded call, and the flush issues at most
    // two GL draw calls.
    if (GetParam()) {
        EXPECT_EQ(stats.calls, 1);
        EXPECT_TRUE(stats.wideIndices);
        EXPECT_LE(GLState::drawCallCount() - before, 2u);
    } else {
        // With only 16-bit indices the same run must be recorded as several calls.
        EXPECT_GT(stats.calls, 1);
        EXPECT_FALSE(stats.wideIndices);
    }
    // (0, 0) is a whole pixel of the first rectangle. (2, 2) lies in the gap between a rectangle
    // ending at 1.5 and the next starting at 3. (297, 297) is a whole pixel of the last rectangle,
    // which starts at 297.
    EXPECT_EQ(test::readPixel(0, 0), kRed);
    EXPECT_EQ(test::readPixel(2, 2), 0u);
    EXPECT_EQ(test::readPixel(297, 297), kRed);
}

// More sprites than 16-bit indices reach: one draw with 32-bit indices, otherwise the run is
// drawn in parts; every quad lands either way.
TEST_P(VgGLIndexTest, ARunOfSpritesBeyondTheShortIndexReachDrawsEveryQuad)
{
    constexpr int kWidth = 136, kHeight = 128;
    // 136 * 128 = 17408 one-pixel quads, which the static_assert places beyond the back end's
    // kMaxShortQuads.
    static_assert(kWidth * kHeight > VgGLBackend::kMaxShortQuads);
    makeCanvas(kWidth, kHeight);
    if (!GetParam())
        renderer().backend()->disableWideIndices();
    // One magenta texel stretched over each 1x1 quad, so every covered pixel reads 0xFF00FFFF
    // exactly.
    const uint8_t texel[4] = { 255, 0, 255, 255 };
    GLuint name = GLState::genTexture();
    GLState::bindTexture(GL_TEXTURE_2D, name);
    platform::glApi.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    GLState::bindTexture(GL_TEXTURE_2D, 0);
    // The WebGLTexture wraps the GL texture name. Every command shares this one object through
    // textureObject, so all the quads form one run.
    auto sprite = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nullptr, name));
    begin();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            auto command = std::make_unique<ImageCommand>();
            const float l = float(x), t = float(y), r = l + 1, b = t + 1;
            // Each vertex is x, y, u, v, in the order bottom-left, top-left, bottom-right,
            // top-right.
            command->vertices = { { { l, b, 0, 1 }, { l, t, 0, 0 }, { r, b, 1, 1 }, { r, t, 1, 0 } } };
            command->textureObject = sprite;
            renderer().queueImage(std::move(command));
        }
    }
    const unsigned before = GLState::drawCallCount();
    end();
    // With 32-bit indices the whole run is one draw. With 16-bit indices it must be drawn in
    // exactly two parts.
    EXPECT_EQ(GLState::drawCallCount() - before, GetParam() ? 1u : 2u);
    EXPECT_TRUE(test::regionIs(0, 0, kWidth, kHeight, 0xFF00FFFF));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// The names the suite reports: Wide for true, Short for false.
INSTANTIATE_TEST_SUITE_P(Indices, VgGLIndexTest, ::testing::Values(true, false),
    [](const auto& info) { return info.param ? "Wide" : "Short"; });

// An image drawn without smoothing shows its nearest texels, without a GL query, and its
// texture is smooth again for the next draw.
TEST_F(VgGLTest, AnImageDrawnWithoutSmoothingLeavesItsTextureSmooth)
{
    makeCanvas(64, 64);
    // A 2x1 image: a red texel then a blue one.
    const unsigned char rgba[8] = { 255, 0, 0, 255, 0, 0, 255, 255 };
    size_t size = 0;
    // The PNG buffer is freed with std::free once the Image has loaded from it.
    unsigned char* png = encode_png_to_memory(false, rgba, 2, 1, &size);
    ASSERT_NE(png, nullptr);
    auto image = ObjectRef<Image>::adopt(new Image);
    ASSERT_TRUE(image->loadFromMemory(png, size));
    std::free(png);
    auto draw = [&](bool nearest) {
        begin();
        renderer().clearRect(0, 0, 64, 64);
        auto command = std::make_unique<ImageCommand>();
        // The 2x1 image is stretched over x 0 to 20, so texel 0 covers pixels 0 to 9 and texel 1
        // pixels 10 to 19. With nearest sampling, pixel 9 is pure red and pixel 10 pure blue.
        command->vertices = { { { 0, 64, 0, 1 }, { 0, 0, 0, 0 }, { 20, 64, 1, 1 }, { 20, 0, 1, 0 } } };
        command->image = image;
        command->nearest = nearest;
        renderer().queueImage(std::move(command));
        end();
    };
    // A smooth draw first, so the texture already has its smooth filtering when the nearest draw
    // switches away from it.
    draw(false);
    {
        test::GLCallRecorder recorder;
        draw(true);
        // The nearest draw must set and then restore the filter without reading it back from GL.
        EXPECT_EQ(recorder.count("glGetTexParameteriv"), 0u);
    }
    EXPECT_EQ(test::readPixel(9, 32), 0xFF0000FFu);
    EXPECT_EQ(test::readPixel(10, 32), 0x0000FFFFu);
    // Drawn smooth again, pixel 9 sits at the seam between the texels and mixes them, so it
    // matches neither pure colour.
    draw(false);
    EXPECT_NE(test::readPixel(9, 32), 0xFF0000FFu) << "smooth again";
    EXPECT_NE(test::readPixel(9, 32), 0x0000FFFFu);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Solid fills carry their colours in their vertices: apart from each other they merge whatever
// their colours (also within the box around the earlier ones), and a fill over an earlier one
// of another colour starts a call of its own.
TEST_F(VgGLTest, SolidFillsMergeAcrossColoursUnlessTheyOverlapAndAnEmptyFrameMakesNoGLCall)
{
    makeCanvas(64, 64);
    begin();
    renderer().setFillColor(kRed);
    renderer().fillRect(0, 0, 10, 10);
    renderer().fillRect(20, 0, 10, 10);
    renderer().setFillColor(kBlue);
    renderer().fillRect(40, 0, 10, 10);
    renderer().setFillColor(kRed);
    renderer().fillRect(0, 20, 10, 10);
    renderer().setFillColor(kBlue);
    renderer().fillRect(40, 20, 10, 10);
    // Five rectangles in two colours, none overlapping another: still one call.
    EXPECT_EQ(renderer().backend()->callCount(), 1);
    // This blue rectangle overlaps the red one at (0, 20) to (10, 30), so it opens a second call
    // that keeps it drawn after the red.
    renderer().fillRect(5, 20, 10, 10);
    EXPECT_EQ(renderer().backend()->callCount(), 2);
    {
        test::GLCallRecorder recorder;
        end();
        // The flush sets glUniform4fv twice, matching the two recorded calls.
        EXPECT_EQ(recorder.count("glUniform4fv"), 2u);
    }
    EXPECT_TRUE(test::regionIs(0, 0, 10, 10, kRed));
    EXPECT_TRUE(test::regionIs(20, 0, 10, 10, kRed));
    EXPECT_TRUE(test::regionIs(40, 0, 10, 10, kBlue));
    // Only the left half of the red rectangle stays red. The overlapping blue one covers x 5 to
    // 15.
    EXPECT_TRUE(test::regionIs(0, 20, 5, 10, kRed));
    EXPECT_TRUE(test::regionIs(5, 20, 10, 10, kBlue));
    EXPECT_TRUE(test::regionIs(40, 20, 10, 10, kBlue));
    EXPECT_TRUE(test::regionIs(10, 0, 10, 10, 0));

    begin();
    test::GLCallRecorder recorder;
    // Calls endFrame directly, without end()'s blend and stencil setup, so any recorded call comes
    // from the flush itself. gtest builds the failure message only on failure, when the list is
    // not empty and front() exists.
    renderer().endFrame(0);
    EXPECT_TRUE(recorder.calls().empty()) << recorder.calls().front().text();
}

// A convex solid fill is cut into triangles of its own choosing: translucent, every pixel inside
// is blended exactly once (a gap or an overlap would show), whatever the count of corners.
TEST_F(VgGLTest, ConvexSolidFillsBlendEachPixelInsideOnce)
{
    constexpr int kSide = 64;
    constexpr float kRadius = 28;
    makeCanvas(kSide, kSide);
    for (int corners : { 3, 4, 5, 7, 8, 40, 41, 200 }) {
        SCOPED_TRACE(corners);
        begin();
        renderer().clearRect(0, 0, kSide, kSide);
        // Alpha 0x80 makes the fill translucent, so a pixel blended twice reads differently from
        // one blended once.
        renderer().setFillColor(0x2050F080);
        renderer().beginPath();
        for (int k = 0; k < corners; ++k) {
            // Corners are spaced evenly on radius 28 starting at 0.3 radians. Counts from 3 to 200
            // vary how the back end triangulates.
            const float a = 0.3f + float(k) * 2 * kPi / float(corners);
            const float x = 32 + kRadius * std::cos(a), y = 32 + kRadius * std::sin(a);
            k == 0 ? renderer().moveTo(x, y) : renderer().lineTo(x, y);
        }
        renderer().fill();
        end();
        const uint32_t centre = test::readPixel(32, 32);
        // A non-zero alpha at the centre shows the polygon was drawn at all, so the comparison
        // below is not between empty pixels.
        EXPECT_NE(centre & 0xFF, 0u);
        // The inscribed radius R*cos(pi/n), less 2 pixels to keep clear of the anti-aliased edge.
        // For 3 corners that is 28*0.5 - 2 = 12; for 200 about 26.
        const float inside = kRadius * std::cos(kPi / float(corners)) - 2;
        const std::vector<uint8_t> rgba = test::readPixels(0, 0, kSide, kSide);
        int wrong = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // Pixels whose centres lie outside the inset circle are skipped. Every one inside
                // must equal the centre pixel exactly.
                if (std::hypot(float(x) + 0.5f - 32, float(y) + 0.5f - 32) > inside)
                    continue;
                const uint8_t* p = &rgba[size_t(y * kSide + x) * 4];
                wrong += ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3])
                    != centre;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(VgGLTest, TwoGradientsInOneFrameAreBothExact)
{
    makeCanvas(64, 64);
    begin();
    // Hard stops keep every pixel away from a blend, so the colours are exact.
    auto horizontal
        = gradientBuffer({ 0, 0, 64, 0 }, { { 0, kRed }, { 0.5f, kRed }, { 0.5f, kBlue }, { 1, kBlue } });
    // Linear from (0, 0) to (64, 0): red up to the hard stop at x = 32, blue after it.
    renderer().setFillGradient(0, horizontal.data(), horizontal.size());
    renderer().fillRect(0, 0, 64, 32);
    // Vertical from y 32 to 64, with a hard stop at y = 48: green above it, white below.
    auto vertical
        = gradientBuffer({ 0, 32, 0, 64 }, { { 0, 0x00FF00FF }, { 0.5f, 0x00FF00FF }, { 0.5f, 0xFFFFFFFF } });
    renderer().setFillGradient(0, vertical.data(), vertical.size());
    renderer().fillRect(0, 32, 32, 32);
    // Six coordinates: two circles centred at (48, 48) with radii 0 and 16. The hard stop at 0.5
    // falls at radius 8: yellow inside it, black beyond.
    auto radial = gradientBuffer({ 48, 48, 0, 48, 48, 16 }, { { 0.5f, 0xFFFF00FF }, { 0.5f, 0x000000FF } });
    renderer().setFillGradient(1, radial.data(), radial.size());
    renderer().fillRect(32, 32, 32, 32);
    end();

    // The checked blocks keep 2 pixels away from the hard stop at x = 32.
    EXPECT_TRUE(test::regionIs(0, 0, 30, 32, kRed));
    EXPECT_TRUE(test::regionIs(34, 0, 30, 32, kBlue));
    // The rows are split at y = 48 with the same 2-pixel margin.
    EXPECT_TRUE(test::regionIs(0, 32, 32, 14, 0x00FF00FF));
    EXPECT_TRUE(test::regionIs(0, 50, 32, 14, 0xFFFFFFFF));
    EXPECT_TRUE(test::regionIs(45, 45, 6, 6, 0xFFFF00FF));
    EXPECT_TRUE(test::regionIs(32, 32, 3, 3, 0x000000FF));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(VgGLTest, AWebGLContextKeepsItsBindingsAcross2DGradientsAndClips)
{
    makeCanvas(64, 64);
    // Recording starts on the 2D context; the screen context is made current right after, as a
    // WebGL canvas would.
    begin();
    // WebGL draws through the main context with its own texture and framebuffer bound.
    screen().makeCurrent();
    GLuint texture = GLState::genTexture();
    GLState::bindTexture(GL_TEXTURE_2D, texture);
    platform::glApi.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint framebuffer = GLState::genFramebuffer();
    GLState::bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLState::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // True only when the screen context is current and its texture and framebuffer bindings are
    // still the ones set above.
    auto bindingsAreWebGLs = [&]() {
        GLint boundTexture = 0, boundFramebuffer = 0;
        platform::glApi.getIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
        platform::glApi.getIntegerv(GL_FRAMEBUFFER_BINDING, &boundFramebuffer);
        return GLContext::current() == &screen() && GLuint(boundTexture) == texture
            && GLuint(boundFramebuffer) == framebuffer;
    };

    // A gradient of one colour, so the fill is exact red while still going through the gradient
    // path.
    auto gradient = gradientBuffer({ 0, 0, 64, 0 }, { { 0, kRed }, { 1, kRed } });
    renderer().setFillGradient(0, gradient.data(), gradient.size());
    renderer().beginPath();
    renderer().rect(0, 0, 32, 64);
    renderer().clip();
    // Checked before end(), while the screen context is still current: recording a gradient and a
    // clip must leave WebGL's context and bindings alone.
    renderer().fillRect(0, 0, 64, 64);
    EXPECT_TRUE(bindingsAreWebGLs());
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    // end() rebinds the 2D target on the shared context to flush. Only the left half is red, cut
    // by the clip.
    end();
    EXPECT_TRUE(test::regionIs(0, 0, 32, 64, kRed));
    EXPECT_TRUE(test::regionIs(32, 0, 32, 64, 0));

    // Switching back must find WebGL's bindings intact and the mirror in agreement after the
    // switch.
    screen().makeCurrent();
    EXPECT_TRUE(bindingsAreWebGLs());
    EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));
    // Clearing to green and reading an 8x8 block, the texture's size, confirms that WebGL's
    // framebuffer is the one bound.
    GLState::clearColor(0, 1, 0, 1);
    GLState::clear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(test::regionIs(0, 0, 8, 8, 0x00FF00FF));
    // Rebinds the screen's own framebuffer before deleting WebGL's, so the objects are not deleted
    // while bound.
    GLState::bindFramebuffer(GL_FRAMEBUFFER, screen().getFramebuffer());
    GLState::deleteFramebuffer(framebuffer);
    GLState::deleteTexture(texture);
}

class RecordingText : public TextCommand {
public:
    explicit RecordingText(std::vector<float>& log)
        : m_log(log)
    {
    }
    void execute(float width, float height, bool screenTarget, int) override
    {
        // Logs width, height and screenTarget as 1 or 0, three floats per execution.
        m_log.insert(m_log.end(), { width, height, screenTarget ? 1.0f : 0.0f });
    }

private:
    std::vector<float>& m_log;
};

TEST_F(VgGLTest, TextAndImageCommandsDrawInOrderWithThePaths)
{
    makeCanvas(64, 64);
    begin();
    renderer().setFillColor(kRed);
    renderer().fillRect(0, 0, 64, 64);
    std::vector<float> executed;
    renderer().queueText(std::make_unique<RecordingText>(executed));
    renderer().fillRect(0, 0, 8, 8);
    EXPECT_EQ(renderer().backend()->callCount(), 3) << "a text command keeps the fills apart";

    // A pixel block drawn over the red, at a quarter of the global alpha.
    const uint8_t pixels[] = { 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255 };
    GLuint texture = GLState::genTexture();
    GLState::bindTexture(GL_TEXTURE_2D, texture);
    platform::glApi.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    auto command = std::make_unique<ImageCommand>();
    // The pixel block is given by raw GL name, not by textureObject like the sprites.
    command->texture = static_cast<int>(texture);
    command->vertices = { { { 16, 48, 0, 1 }, { 16, 16, 0, 0 }, { 48, 48, 1, 1 }, { 48, 16, 1, 0 } } };
    // The image takes the global alpha in force when it is queued.
    renderer().setGlobalAlpha(0.25f);
    renderer().queueImage(std::move(command));
    end();

    // The text ran once, with the canvas's 64 by 64 size and screenTarget false, as the renderer
    // was made with VgScreenTarget::No.
    EXPECT_EQ(executed, (std::vector<float> { 64, 64, 0 }));
    // Blue at a quarter over opaque red: red 255*0.75 gives 0xBF and blue 255*0.25 gives 0x40,
    // with alpha staying 0xFF. The region keeps 4 pixels inside the quad's 16 to 48 edges.
    EXPECT_TRUE(test::regionIs(20, 20, 24, 24, 0xBF0040FF));
    EXPECT_TRUE(test::regionIs(50, 50, 8, 8, kRed));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// A text command that draws a quad of its own texture through the program and uniforms the
// back end set for it, as glyph commands do.
class QuadText : public TextCommand {
public:
    // Two triangles covering (x, y) to (x+side, y+side). Each vertex is x, y, u, v, which gives
    // the 16-byte stride the attribute pointers use.
    QuadText(GLuint texture, float x, float y, float side)
        : m_texture(texture)
        , m_vertices { x + side, y + side, 1, 1, x, y, 0, 0, x, y + side, 0, 1, x, y, 0, 0, x + side,
            y + side, 1, 1, x + side, y, 1, 0 }
    {
    }
    // Draws from client memory with attribute 0 as position and 1 as texture coordinate, under
    // whatever program and uniforms the back end made current before calling it. Face culling is
    // off only for this draw and is turned back on afterwards.
    void execute(float, float, bool, int) override
    {
        GLState::bindTexture(GL_TEXTURE_2D, m_texture);
        GLState::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, m_vertices.data());
        GLState::vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, m_vertices.data() + 2);
        GLState::disable(GL_CULL_FACE);
        GLState::drawArrays(GL_TRIANGLES, 0, 6);
        GLState::enable(GL_CULL_FACE);
    }

private:
    GLuint m_texture;
    std::array<float, 24> m_vertices;
};

// Image runs draw through their own program and buffers: every kind of call around them (a
// clear, gradients, text, solid and concave fills, a clip, a pixel block, other opacities)
// must still draw with its own program, buffers and uniforms, in order, with exact colours.
TEST_F(VgGLTest, ImagesMixedWithEveryOtherCallKeepExactColours)
{
    constexpr uint32_t kMagenta = 0xFF00FFFF;
    constexpr uint32_t kGreen = 0x00FF00FF;
    makeCanvas(64, 64);
    // A 2x2 texture of one colour with nearest filtering, left unbound. The caller receives the
    // raw GL name.
    auto solidTexture = [](uint32_t rgba) {
        const uint8_t texel[4]
            = { uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba) };
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 4; ++i)
            pixels.insert(pixels.end(), texel, texel + 4);
        GLuint texture = GLState::genTexture();
        GLState::bindTexture(GL_TEXTURE_2D, texture);
        platform::glApi.texImage2D(
            GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GLState::bindTexture(GL_TEXTURE_2D, 0);
        return texture;
    };
    // The magenta texture is owned through a WebGLTexture. The white one stays a raw name and is
    // deleted at the end of the test.
    auto sprite = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nullptr, solidTexture(kMagenta)));
    const GLuint white = solidTexture(0xFFFFFFFF);
    // A quad from (x, y) to (x+side, y+side), mapped over the whole texture, with no texture set
    // yet.
    auto quad = [](float x, float y, float side) {
        auto command = std::make_unique<ImageCommand>();
        command->vertices = { { { x, y + side, 0, 1 }, { x, y, 0, 0 }, { x + side, y + side, 1, 1 },
            { x + side, y, 1, 0 } } };
        return command;
    };
    auto spriteAt = [&](float x, float y, float side) {
        auto command = quad(x, y, side);
        command->textureObject = sprite;
        renderer().queueImage(std::move(command));
    };

    begin();
    renderer().setFillColor(kBlue);
    renderer().fillRect(0, 0, 64, 64);
    // A blue fill wiped by a clear over the whole canvas: everything not drawn later must read
    // transparent black.
    renderer().clearRect(0, 0, 64, 64);
    auto gradient
        = gradientBuffer({ 0, 0, 16, 0 }, { { 0, kRed }, { 0.5f, kRed }, { 0.5f, kGreen }, { 1, kGreen } });
    renderer().setFillGradient(0, gradient.data(), gradient.size());
    renderer().fillRect(0, 0, 16, 16);
    // Three sprites, recorded as one call.
    const int callsBefore = renderer().backend()->callCount();
    for (int i = 0; i < 3; ++i)
        spriteAt(16.0f + i * 8, 0, 8);
    EXPECT_EQ(renderer().backend()->callCount(), callsBefore + 1);
    // A sprite at half alpha: premultiplied magenta at 0.5 reads 0x80008080.
    renderer().setGlobalAlpha(0.5f);
    spriteAt(40, 0, 8);
    renderer().setGlobalAlpha(0.25f);
    renderer().queueText(std::make_unique<QuadText>(white, 16, 16, 8));
    renderer().setGlobalAlpha(1);
    // Back to full alpha, so the sprites that follow are exact magenta.
    spriteAt(24, 16, 8);
    // A pixel block between two sprites keeps its place.
    spriteAt(48, 16, 8);
    auto block = quad(52, 16, 8);
    // A cyan pixel block by raw name, between two sprites.
    block->texture = static_cast<int>(solidTexture(0x00FFFFFF));
    renderer().queueImage(std::move(block));
    spriteAt(56, 16, 8);
    // A concave fill after the sprites.
    renderer().setFillColor(kRed);
    renderer().beginPath();
    renderer().moveTo(0, 48);
    renderer().lineTo(16, 48);
    // The point (8, 56) turns the outline inward, so the shape is concave and is filled through
    // the stencil.
    renderer().lineTo(8, 56);
    renderer().lineTo(16, 64);
    renderer().lineTo(0, 64);
    renderer().closePath();
    renderer().fill();
    // A sprite right after it: the concave fill's cover quad must not take the sprite's place.
    spriteAt(48, 48, 8);
    // A sprite through a clip.
    renderer().save();
    renderer().beginPath();
    renderer().rect(32, 32, 16, 16);
    renderer().clip();
    // The sprite spans 28 to 52 but the clip only 32 to 48, so only the clip square may turn
    // magenta.
    spriteAt(28, 28, 24);
    renderer().restore();
    end();

    EXPECT_TRUE(test::regionIs(0, 0, 7, 16, kRed));
    EXPECT_TRUE(test::regionIs(9, 0, 7, 16, kGreen));
    EXPECT_TRUE(test::regionIs(16, 0, 24, 8, kMagenta));
    // The half-alpha sprite alone on cleared pixels.
    EXPECT_TRUE(test::regionIs(40, 0, 8, 8, 0x80008080));
    // The text takes the fill style, the gradient: green beyond its end, at a quarter alpha.
    EXPECT_TRUE(test::regionIs(16, 16, 8, 8, 0x00400040));
    EXPECT_TRUE(test::regionIs(24, 16, 8, 8, kMagenta));
    EXPECT_TRUE(test::regionIs(48, 16, 4, 8, kMagenta));
    EXPECT_TRUE(test::regionIs(52, 16, 4, 8, 0x00FFFFFF));
    EXPECT_TRUE(test::regionIs(56, 16, 8, 8, kMagenta));
    // Rows 49 and 50 near the top edge of the concave shape are full red. The notch around (13 to
    // 15, 55 to 56) lies outside it and stays empty.
    EXPECT_TRUE(test::regionIs(0, 49, 6, 2, kRed));
    EXPECT_TRUE(test::regionIs(13, 55, 3, 2, 0));
    EXPECT_TRUE(test::regionIs(48, 48, 8, 8, kMagenta));
    EXPECT_TRUE(test::regionIs(32, 32, 16, 16, kMagenta));
    // The strips of the clipped sprite outside the clip square stay empty.
    EXPECT_TRUE(test::regionIs(28, 28, 24, 4, 0));
    EXPECT_TRUE(test::regionIs(48, 32, 4, 16, 0));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    GLState::deleteTexture(white);
}

// A flipped frame lands upside down with every kind of call still facing the camera.
TEST_F(VgGLTest, FlippedFramesDrawUpsideDown)
{
    makeCanvas(64, 64);
    begin();
    renderer().setFillColor(kRed);
    renderer().fillRect(0, 0, 16, 8);
    renderer().setStrokeColor(kBlue);
    renderer().setLineWidth(4);
    renderer().beginPath();
    renderer().moveTo(40, 4);
    renderer().lineTo(60, 4);
    renderer().stroke();
    renderer().beginPath();
    renderer().moveTo(0, 20);
    renderer().lineTo(30, 20);
    renderer().lineTo(15, 30);
    renderer().lineTo(30, 40);
    renderer().lineTo(0, 40);
    renderer().fill();
    // Binds the target and passes flip 1 to endFrame, bypassing end()'s blend setup.
    bindTarget();
    renderer().endFrame(1);
    // Flipped, a rectangle recorded at y 0 to 8 lands at 56 to 64 (64 - 8). The stroke at y 2 to 6
    // lands at 58 to 62, and the top rows stay empty.
    EXPECT_TRUE(test::regionIs(0, 56, 16, 8, kRed));
    EXPECT_TRUE(test::regionIs(42, 58, 16, 4, kBlue));
    // The concave shape spans y 20 to 40, flipped to 24 to 44. The checked block lies inside its
    // left part.
    EXPECT_TRUE(test::regionIs(2, 26, 8, 12, kRed));
    EXPECT_TRUE(test::regionIs(0, 0, 16, 8, 0));
}

// Every canvas on one GL context draws with the programs the context keeps: a second canvas
// compiles nothing, canvases of other sizes and orientations ended in turn each land their
// drawing where they put it, and the programs outlive the canvas whose back end made them.
TEST_F(VgGLTest, CanvasesOnOneContextShareItsProgramsAndEachDrawsAsItsOwn)
{
    makeCanvas(64, 32);
    // A second target of other dimensions (32 by 64) on the same shared context.
    auto otherTarget = std::make_unique<CanvasRenderTarget>(nullptr, shared(), 2);
    otherTarget->resize(32, 64);
    std::unique_ptr<VectorRenderer> other;
    {
        // Recording only the second renderer's construction: it must neither compile nor link
        // anything.
        test::GLCallRecorder recorder;
        other = std::make_unique<VectorRenderer>(
            VgScreenTarget::No, gl(), gl()->getFramebuffer(), gl()->getStencilRenderbuffer());
        ASSERT_TRUE(other->isValid());
        EXPECT_EQ(recorder.count("glCompileShader"), 0u);
        EXPECT_EQ(recorder.count("glLinkProgram"), 0u);
    }
    // The same steps as bindTarget, for the second target.
    auto bindOther = [&] {
        gl()->makeCurrent();
        shared()->setBoundTarget(otherTarget.get());
        otherTarget->bind();
    };
    // Each draw of the second canvas is flipped, so its fill at rows 0 to 16 lands at rows 48 to
    // 64. The checks run while the second target is bound.
    auto drawOther = [&](uint32_t colour) {
        bindOther();
        other->beginFrame(32, 64);
        other->setFillColor(colour);
        other->fillRect(0, 0, 8, 16);
        bindOther();
        other->endFrame(1);
        EXPECT_TRUE(test::regionIs(0, 48, 8, 16, colour));
        EXPECT_TRUE(test::regionIs(0, 0, 8, 48, 0));
        EXPECT_TRUE(test::regionIs(8, 0, 24, 64, 0));
    };

    // The second canvas records and flushes in the middle of the first's frame. The first's
    // recording must survive that and land upright when end() flushes it.
    begin();
    renderer().setFillColor(kRed);
    renderer().fillRect(0, 0, 16, 8);
    drawOther(kBlue);
    end();
    EXPECT_TRUE(test::regionIs(0, 0, 16, 8, kRed));
    EXPECT_TRUE(test::regionIs(16, 0, 48, 32, 0));
    EXPECT_TRUE(test::regionIs(0, 8, 16, 24, 0));

    // With the first renderer gone, the second must still draw with the programs the first
    // created.
    dropRenderer();
    drawOther(kRed);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    // The second renderer goes and the bound target is cleared before TearDown destroys the first
    // target.
    other.reset();
    gl()->makeCurrent();
    shared()->setBoundTarget(nullptr);
}

// A line the back end gathers into its text batch: a square of one premultiplied colour.
class SquareText : public TextCommand {
public:
    // Fills a 4x4 buffer with the same four bytes of `rgba`. Six vertices form two triangles over
    // (x, y) to (x+side, y+side).
    SquareText(uint32_t rgba, float x, float y, float side)
        : m_pixels(16 * 4)
        , m_vertices { { { x, y + side, 0, 1 }, { x, y, 0, 0 }, { x + side, y + side, 1, 1 }, { x, y, 0, 0 },
              { x + side, y + side, 1, 1 }, { x + side, y, 1, 0 } } }
    {
        for (size_t i = 0; i < m_pixels.size(); i += 4) {
            const uint8_t bytes[4]
                = { uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba) };
            std::memcpy(&m_pixels[i], bytes, 4);
        }
    }
    // Does nothing: the square is drawn only from what rasterise hands the back end.
    void execute(float, float, bool, int) override { }
    // Points the back end at this object's pixels and vertices rather than copying them, so the
    // command must outlive the flush. Returning true asks for the square to be batched.
    bool rasterise(TextRaster& out) override
    {
        out.pixels = m_pixels.data();
        out.width = out.height = 4;
        out.vertices = m_vertices;
        return true;
    }

private:
    std::vector<uint8_t> m_pixels;
    std::array<VgVertex, 6> m_vertices;
};

// The programs that drew (the one in use at each draw call) while `recorder` recorded.
std::vector<double> programsDrawing(const test::GLCallRecorder& recorder)
{
    std::vector<double> programs;
    // -1 marks draws recorded before any glUseProgram. Each draw is charged to the program most
    // recently passed to glUseProgram.
    double current = -1;
    for (const test::GLCall& call : recorder.calls()) {
        if (call.name == "glUseProgram" && !call.args.empty())
            current = call.args[0];
        else if (call.name == "glDrawArrays" || call.name == "glDrawElements")
            programs.push_back(current);
    }
    return programs;
}

// A software rasteriser runs every branch of a fragment shader on every pixel: text in a colour,
// solid fills and clears must not draw through the program that also holds the gradients and
// patterns, and a frame that counts nothing in the stencil must not clear it. A frame that does
// still finds it clear, whatever another user of the shared stencil left in it.
TEST_F(VgGLTest, TextSolidFillsAndClearsDrawWithoutTheGradientProgramAndTheStencilIsClearedOnlyWhenUsed)
{
    makeCanvas(64, 64);
    std::vector<double> gradientPrograms;
    {
        // A radial gradient from white at the centre to black at radius 30, covering the canvas.
        auto radial = gradientBuffer({ 32, 32, 0, 32, 32, 30 }, { { 0, 0xFFFFFFFF }, { 1, 0x000000FF } });
        begin();
        renderer().setFillGradient(1, radial.data(), radial.size());
        renderer().fillRect(0, 0, 64, 64);
        // The recorder covers only the flush, so every draw it sees belongs to the gradient frame.
        test::GLCallRecorder recorder;
        end();
        gradientPrograms = programsDrawing(recorder);
        // The gradient frame must have drawn something; only the first of its programs is compared
        // below.
        ASSERT_FALSE(gradientPrograms.empty());
    }

    begin();
    renderer().clearRect(0, 0, 64, 64);
    renderer().clearRect(0, 0, 8, 8);
    renderer().setFillColor(kRed);
    renderer().fillRect(0, 0, 16, 16);
    renderer().setFillColor(kBlue);
    renderer().fillRect(20, 0, 16, 16);
    renderer().setFillColor(0xFFFFFFFF);
    renderer().queueText(std::make_unique<SquareText>(0x00FF00FF, 40, 40, 16));
    {
        test::GLCallRecorder recorder;
        end();
        const std::vector<double> programs = programsDrawing(recorder);
        // At least two draws: the fills and clears, and the text square.
        EXPECT_GE(programs.size(), 2u);
        for (double program : programs)
            EXPECT_NE(program, gradientPrograms.front());
        // No glClear in this frame may include the stencil bit, since nothing in it counts in the
        // stencil.
        for (const test::GLCall& call : recorder.callsNamed("glClear"))
            EXPECT_EQ(int(call.args[0]) & GL_STENCIL_BUFFER_BIT, 0);
    }
    EXPECT_TRUE(test::regionIs(0, 0, 16, 16, kRed));
    EXPECT_TRUE(test::regionIs(20, 0, 16, 16, kBlue));
    // The checked block keeps 2 pixels inside the text square's 40 to 56 span.
    EXPECT_TRUE(test::regionIs(42, 42, 12, 12, 0x00FF00FF));
    EXPECT_TRUE(test::regionIs(0, 20, 40, 20, 0));

    // Marks left in the stencil by another user, then a concave fill that counts in it.
    bindTarget();
    // Fills the whole stencil with 0x37 through GL directly, then resets the clear value to 0 so
    // later stencil clears are not affected.
    platform::glApi.clearStencil(0x37);
    GLState::clear(GL_STENCIL_BUFFER_BIT);
    platform::glApi.clearStencil(0);
    begin();
    renderer().clearRect(0, 0, 64, 64);
    renderer().setFillColor(kBlue);
    fillStar();
    end();
    // The star's centre is blue and the corners are empty, which needs the frame to start counting
    // from a cleared stencil despite the values left in it.
    EXPECT_TRUE(test::regionIs(28, 28, 8, 8, kBlue));
    EXPECT_TRUE(test::regionIs(0, 0, 6, 6, 0));
    EXPECT_TRUE(test::regionIs(58, 58, 6, 6, 0));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(VgGLTest, NonPowerOfTwoTexturesAreClampedWithoutMipmaps)
{
    makeCanvas(64, 64);
    std::vector<uint8_t> pixels(100 * 60 * 4, 255);
    VgGLBackend& backend = *renderer().backend();
    test::LogCapture log;
    // 100 by 60 is not a power of two, yet the call asks for repeat in X and for mipmaps.
    int id = backend.createTexture(
        VG_TEXTURE_RGBA, 100, 60, VG_IMAGE_REPEAT_X | VG_IMAGE_GENERATE_MIPMAPS, pixels.data());
    ASSERT_GT(id, 0);
    // Both requests are refused with a logged message; the texture is still created.
    EXPECT_TRUE(log.contains("Repeat X/Y is not supported for non power-of-two textures (100 x 60)"));
    EXPECT_TRUE(log.contains("Mip-maps is not support for non power-of-two textures (100 x 60)"));
    GLState::bindTexture(GL_TEXTURE_2D, backend.glTexture(id));
    GLint wrap = 0, minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    // What the texture got instead: clamped edges and linear filtering with no mipmaps.
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(minFilter, GL_LINEAR);
    GLState::bindTexture(GL_TEXTURE_2D, 0);
    // The first delete succeeds. A second delete of the same id returns false.
    EXPECT_TRUE(backend.deleteTexture(id));
    EXPECT_FALSE(backend.deleteTexture(id));
    // A zero width fails with id 0, never a valid id, as the earlier ASSERT_GT shows.
    EXPECT_EQ(backend.createTexture(VG_TEXTURE_RGBA, 0, 60, 0, nullptr), 0);
}

// A clear on whole pixels clears exactly its rectangle (an anti-aliased copy-mode fill would
// also wipe the row and column just outside it), in order with the other calls, and inside a
// clip it clears the canvas's pixels within the clip.
TEST_F(VgGLTest, ClearRectClearsExactlyItsPixels)
{
    constexpr uint32_t kGreen = 0x00FF00FF;
    // True when (x, y) lies in the half-open box [left, right) by [top, bottom).
    auto inBox = [](int x, int y, int left, int top, int right, int bottom) {
        return x >= left && x < right && y >= top && y < bottom;
    };
    // Clears one after another are one draw of their quads.
    auto threeClears = [](VectorRenderer& r) {
        r.clearRect(2, 2, 4, 4);
        r.clearRect(10, 10, 10, 10);
        r.clearRect(24, 0, 8, 32);
    };
    auto inThreeBoxes = [&](int x, int y) {
        return inBox(x, y, 2, 2, 6, 6) || inBox(x, y, 10, 10, 20, 20) || inBox(x, y, 24, 0, 32, 32);
    };
    struct Case {
        const char* name;
        std::function<void(VectorRenderer&)> draw;
        int flipY;
        std::function<uint32_t(int, int)> expected;
    };
    const Case cases[] = {
        { "identity", [](VectorRenderer& r) { r.clearRect(10, 10, 10, 10); }, 0,
            [&](int x, int y) { return inBox(x, y, 10, 10, 20, 20) ? 0u : kRed; } },
        { "integer translation and scale",
            [](VectorRenderer& r) {
                r.setTransform(2, 0, 0, 1, 5, 3);
                // The transform doubles x and then moves by (5, 3). The negative width spans x 0
                // to 5, which becomes 0 to 10 and then 5 to 15; y 10 to 20 becomes 13 to 23.
                r.clearRect(5, 10, -5, 10);
            },
            0, [&](int x, int y) { return inBox(x, y, 5, 13, 15, 23) ? 0u : kRed; } },
        { "then drawn over",
            [](VectorRenderer& r) {
                r.clearRect(0, 0, 32, 32);
                r.setFillColor(kBlue);
                r.fillRect(4, 4, 4, 4);
            },
            0, [&](int x, int y) { return inBox(x, y, 4, 4, 8, 8) ? kBlue : 0u; } },
        { "flipped frame", [](VectorRenderer& r) { r.clearRect(10, 2, 10, 10); }, 1,
            [&](int x, int y) { return inBox(x, y, 10, 20, 20, 30) ? 0u : kRed; } },
        { "clears in a row", threeClears, 0, [&](int x, int y) { return inThreeBoxes(x, y) ? 0u : kRed; } },
        { "clears in a row, flipped frame", threeClears, 1,
            [&](int x, int y) { return inThreeBoxes(x, 31 - y) ? 0u : kRed; } },
        { "inside a clip",
            [](VectorRenderer& r) {
                r.save();
                r.beginPath();
                r.rect(0, 0, 16, 32);
                r.clip();
                r.setFillColor(kGreen);
                r.fillRect(0, 0, 32, 32);
                r.clearRect(10, 10, 10, 10);
                r.restore();
            },
            0, [&](int x, int y) { return x >= 16                    ? kRed
                                       : inBox(x, y, 10, 10, 20, 20) ? 0u
                                                                     : kGreen; } },
    };
    makeCanvas(32, 32);
    // Each case starts from a canvas filled with red, so any cleared pixel reads 0 and any
    // untouched one red.
    for (const Case& c : cases) {
        begin();
        renderer().setFillColor(kRed);
        renderer().fillRect(0, 0, 32, 32);
        c.draw(renderer());
        bindTarget();
        // Flipped cases land mirrored: the clear at y 2 to 12 on the 32-pixel canvas lands at 32 -
        // 12 to 32 - 2, that is 20 to 30.
        renderer().endFrame(c.flipY);
        std::vector<uint8_t> rgba = test::readPixels(0, 0, 32, 32);
        int wrong = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const uint8_t* p = &rgba[size_t(y * 32 + x) * 4];
                wrong += ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3])
                    != c.expected(x, y);
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_TRUE(test::currentMirrorMatchesGL()) << c.name;
    }

    {
        begin();
        threeClears(renderer());
        test::GLCallRecorder recorder;
        end();
        // Clears on whole pixels need no scissor, and three in a row flush as one glDrawArrays.
        EXPECT_EQ(recorder.count("glScissor"), 0u) << "no scissored clears";
        EXPECT_EQ(recorder.count("glDrawArrays"), 1u);
    }

    // Off whole pixels the clear stays a fill in copy mode: the rectangle's inside is cleared.
    begin();
    renderer().setFillColor(kRed);
    renderer().fillRect(0, 0, 32, 32);
    // A half-pixel shift moves the clear to x 10.5 to 20.5. Pixels 11 to 19 are wholly inside and
    // must be cleared; pixels 10 and 20 are partial and are not checked.
    renderer().setTransform(1, 0, 0, 1, 0.5f, 0);
    renderer().clearRect(10, 10, 10, 10);
    end();
    // Pixels from 22 on are outside the shifted clear and stay red.
    EXPECT_TRUE(test::regionIs(11, 10, 9, 10, 0));
    EXPECT_TRUE(test::regionIs(22, 0, 10, 32, kRed));
}

// A large opaque fillRect on whole pixels is laid as a clear to its colour: the same pixels as
// the fill's shading gives, and nothing outside it touched. Anything that would make the fill
// differ from a clear keeps it a fill.
TEST_F(VgGLTest, AnOpaqueFillRectOnWholePixelsIsAClearOfTheSamePixels)
{
    constexpr int kSide = 300; // over the size below which rectangles stay fills
    constexpr uint32_t kGreen = 0x00FF00FF;
    struct Case {
        const char* name;
        std::function<void(VectorRenderer&)> draw;
        bool clears;
        int left, top, right, bottom; // the rectangle's pixels
        uint32_t colour;
    };
    const Case cases[] = {
        { "whole canvas", [](VectorRenderer& r) { r.fillRect(0, 0, kSide, kSide); }, true, 0, 0, kSide, kSide,
            0x111111FF },
        { "inside, odd colour", [](VectorRenderer& r) { r.fillRect(10, 20, 270, 260); }, true, 10, 20, 280,
            280, 0x7F8081FF },
        { "scaled and moved, negative width",
            [](VectorRenderer& r) {
                r.setTransform(2, 0, 0, 1, 4, -10);
                // The transform doubles x and moves by (4, -10). The negative width spans x 10 to
                // 140, which becomes 20 to 280 and then 24 to 284; y 30 to 300 becomes 20 to 290.
                r.fillRect(140, 30, -130, 270);
            },
            true, 24, 20, 284, 290, 0x44CC44FF },
        { "beyond the canvas", [](VectorRenderer& r) { r.fillRect(-50, 100, 1000, 150); }, true, 0, 100,
            kSide, 250, 0x2060A0FF },
        { "half a pixel off", [](VectorRenderer& r) { r.fillRect(10.5f, 20, 270, 260); }, false, 0, 0, 0, 0,
            0x7F8081FF },
        { "translucent colour", [](VectorRenderer& r) { r.fillRect(10, 20, 270, 260); }, false, 0, 0, 0, 0,
            0x7F808180 },
        { "global alpha",
            [](VectorRenderer& r) {
                // A global alpha below 1 makes the result differ from an opaque clear, so the
                // rectangle stays a fill.
                r.setGlobalAlpha(0.5f);
                r.fillRect(10, 20, 270, 260);
            },
            false, 0, 0, 0, 0, 0x7F8081FF },
        { "another operation",
            [](VectorRenderer& r) {
                r.setComposite(10); // xor
                r.fillRect(10, 20, 270, 260);
            },
            false, 0, 0, 0, 0, 0x7F8081FF },
        { "inside a clip",
            [](VectorRenderer& r) {
                r.save();
                r.beginPath();
                // Clipped to the left half, the fill must not spread over the whole rectangle as a
                // clear would.
                r.rect(0, 0, 150, kSide);
                r.clip();
                r.setFillColor(0x7F8081FF);
                r.fillRect(10, 20, 270, 260);
                r.restore();
            },
            false, 0, 0, 0, 0, 0x7F8081FF },
    };
    // Every case first draws a small reference fill of its colour, then the case itself, in two
    // frames.
    makeCanvas(kSide, kSide);
    for (const Case& c : cases) {
        // The same colour shaded: a small rectangle stays a fill.
        begin();
        renderer().clearRect(0, 0, kSide, kSide);
        renderer().setFillColor(c.colour);
        renderer().fillRect(0, 0, 8, 8);
        end();
        // The centre of the small reference fill gives the exact shaded colour the clear must
        // reproduce.
        const std::vector<uint8_t> shaded = test::readPixels(4, 4, 1, 1);

        begin();
        renderer().clearRect(0, 0, kSide, kSide);
        renderer().save();
        renderer().setFillColor(kGreen);
        renderer().fillRect(0, 0, 1, 1); // a fill before: the clear keeps its place among the calls
        renderer().setFillColor(c.colour);
        c.draw(renderer());
        renderer().restore();
        test::GLCallRecorder recorder;
        end();
        size_t opaqueClears = 0; // a clear to transparent black comes first
        for (const test::GLCall& call : recorder.callsNamed("glClearColor"))
            opaqueClears += call.args.size() == 4 && call.args[3] == 1;
        EXPECT_EQ(opaqueClears > 0, c.clears) << c.name;
        EXPECT_TRUE(test::currentMirrorMatchesGL()) << c.name;
        // Cases that keep a fill check only that choice and the mirror; their pixels are not
        // compared.
        if (!c.clears)
            continue;
        const std::vector<uint8_t> rgba = test::readPixels(0, 0, kSide, kSide);
        int wrong = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const uint8_t* p = &rgba[size_t(y * kSide + x) * 4];
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                // Outside the rectangle only (0, 0) holds the green 1x1 fill. Where the rectangle
                // covers (0, 0), the clear must come after that fill and overwrite it.
                const uint32_t outside = x == 0 && y == 0 ? kGreen : 0u;
                const uint32_t got
                    = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
                const uint32_t want = inside ? (uint32_t(shaded[0]) << 24) | (uint32_t(shaded[1]) << 16)
                        | (uint32_t(shaded[2]) << 8) | shaded[3]
                                             : outside;
                wrong += got != want;
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// Anti-aliased edges have no exact values: a small scene is compared with a reviewed picture.
// VESKO_UPDATE_GOLDEN=1 writes the picture again (review it by eye before committing).
TEST_F(VgGLTest, SceneMatchesTheGoldenPicture)
{
    constexpr int kSide = 96;
    makeCanvas(kSide, kSide);
    begin();
    // A radial gradient inside the disc of radius 26 at (34, 34). Its last stop's colour has alpha
    // 0, so the disc fades out at its edge.
    auto radial = gradientBuffer(
        { 34, 34, 0, 34, 34, 26 }, { { 0, 0xFFE080FF }, { 0.7f, 0xE04020FF }, { 1, 0x80102000 } });
    renderer().setFillGradient(1, radial.data(), radial.size());
    renderer().beginPath();
    renderer().arc(34, 34, 26, 0, 2 * kPi, false);
    renderer().fill();

    renderer().save();
    // A rotation of 0.5 radians followed by a move to (62, 40). The translucent rectangle is
    // centred on that point because it spans -14 to 14 by -10 to 10.
    renderer().setTransform(std::cos(0.5f), std::sin(0.5f), -std::sin(0.5f), std::cos(0.5f), 62, 40);
    renderer().setFillColor(0x2050F0A0);
    renderer().fillRect(-14, -10, 28, 20);
    renderer().restore();

    renderer().setStrokeColor(0x108030FF);
    renderer().setLineWidth(5);
    renderer().setLineCap(1);
    renderer().beginPath();
    renderer().moveTo(10, 86);
    // A round-capped, 5-pixel-wide curve followed by a straight segment, which also gives a join.
    renderer().bezierTo(30, 50, 50, 100, 86, 66);
    renderer().lineTo(70, 60);
    renderer().stroke();
    end();

    std::vector<uint8_t> rgba = test::readPixels(0, 0, kSide, kSide);
    // Compares against the stored picture, with a tolerance passed as the last argument.
    EXPECT_TRUE(test::matchesGolden("vg/scene.png", kSide, kSide, rgba, 2));
}

} // namespace
} // namespace vesko
