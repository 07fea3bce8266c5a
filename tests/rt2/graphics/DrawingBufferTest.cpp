/*
 * Checks that a DrawingBuffer draws its source texture as one quad onto the screen context,
 * upright or flipped, and leaves the caller's GL state as it found it. The fixture installs the
 * DrawingBuffer factory for every test and builds a 2x2 nearest-filtered source texture. Most
 * tests check solid 32x32 quadrants of the screen or of the captured frame. Other tests cover the
 * drawing program, which is kept per share-tree root and deleted with it, and the screen's
 * setDrawingBuffer, presentDrawingBuffer and swapBuffers path, which must draw nothing while there
 * is no frame or no texture.
 */
#include "rt2/graphics/DrawingBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/DrawingBufferProgram.h"
#include "rt2/graphics/gl/GLState.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/GLCallRecorder.h"
#include "tests/support/gl/GLMirrorCheck.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

// Colours are packed 0xRRGGBBAA, the same packing regionIs and the captured frame's pixel()
// compare against.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kWhite = 0xFFFFFFFF;

// Gives the screen a context user whose viewport and scissor boxes are empty, so the present paths
// run with a user set.
struct StubUser : GLContextUser {
    Box userViewport() const override { return {}; }
    Box userScissor() const override { return {}; }
};

class DrawingBufferTest : public test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // The factory is installed only after the base setup has run.
        DrawingBuffer::installFactory();
    }

    // A 2 x 2 texture: first row (v = 0) red, green; second row blue, white.
    GLuint makeSource()
    {
        const uint8_t texels[] = { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255 };
        GLuint texture = GLState::genTexture();
        GLState::bindTexture(GL_TEXTURE_2D, texture);
        // Nearest filtering makes each 32x32 quadrant of the output sample a single texel, so the
        // regions are solid colours instead of blends.
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GLState::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        return texture;
    }
};

TEST_F(DrawingBufferTest, CopiesTheTextureWithAndWithoutFlip)
{
    // Each case gives the expected colour of each screen quadrant. With flip the two rows trade
    // places, so the bottom row shows blue and white instead of red and green.
    struct Case {
        bool flip;
        uint32_t bottomLeft, bottomRight, topLeft, topRight;
    } cases[] = { { false, kRed, kGreen, kBlue, kWhite }, { true, kBlue, kWhite, kRed, kGreen } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flip ? "flip" : "no flip");
        GLuint source = makeSource();
        DrawingBuffer buffer(&screen(), c.flip);
        buffer.setTexture(source);
        // draw() must add exactly one draw call to the counter.
        unsigned before = GLState::drawCallCount();
        buffer.draw();
        EXPECT_EQ(GLState::drawCallCount(), before + 1);
        // Region origins are bottom-left, as GL window coordinates are: y = 0 is paired with the
        // bottom-row colours.
        EXPECT_TRUE(test::regionIs(0, 0, 32, 32, c.bottomLeft));
        EXPECT_TRUE(test::regionIs(32, 0, 32, 32, c.bottomRight));
        EXPECT_TRUE(test::regionIs(0, 32, 32, 32, c.topLeft));
        EXPECT_TRUE(test::regionIs(32, 32, 32, 32, c.topRight));
        // The GLState mirror must still agree with real GL, so every change draw() made went
        // through GLState.
        EXPECT_TRUE(test::currentMirrorMatchesGL());
        GLState::deleteTexture(source);
    }
}

TEST_F(DrawingBufferTest, CanvasIsShownScaledInItsPlaceAndTheStateIsKept)
{
    // A 64 x 32 canvas on the 64 x 64 screen: letterboxed between rows 16 and 48.
    ScreenMetrics::setCanvasWidth(64);
    ScreenMetrics::setCanvasHeight(32);
    // A 64x32 canvas fits the 64x64 screen at full width. Its 32 rows are centred, which leaves 16
    // rows of letterbox above and below.
    ScreenMetrics::recompute();

    GLuint source = makeSource();
    DrawingBuffer buffer(&screen(), false);
    buffer.setTexture(source);
    // State a WebGL context drawing through the screen's context may have left.
    GLState::viewport(1, 2, 3, 4);
    // Any of these would spoil the quad if draw() honoured it: the 3x4 viewport, culling with
    // clockwise front faces, the 1x1 scissor, the closed colour mask and the yellow clear colour.
    GLState::enable(GL_CULL_FACE);
    GLState::frontFace(GL_CW);
    GLState::enable(GL_SCISSOR_TEST);
    GLState::scissor(0, 0, 1, 1);
    GLState::colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    GLState::clearColor(1, 1, 0, 1);
    buffer.draw();
    // The letterbox is opaque black.
    EXPECT_TRUE(test::regionIs(0, 0, 64, 16, 0x000000FF));
    // Black bands, not yellow ones, show that draw() clears with its own colour and its own colour
    // mask.
    EXPECT_TRUE(test::regionIs(0, 48, 64, 16, 0x000000FF));
    // The 64x32 canvas area shows the texture as four 32x16 blocks: red at the bottom-left (rows
    // 16 to 32) and white at the top-right (rows 32 to 48).
    EXPECT_TRUE(test::regionIs(0, 16, 32, 16, kRed));
    EXPECT_TRUE(test::regionIs(32, 32, 32, 16, kWhite));

    const GLState& state = screen().state();
    // After draw(), the screen's state still holds every value set before it.
    EXPECT_EQ(state.viewportBox(), (GLState::Box { 1, 2, 3, 4 }));
    EXPECT_TRUE(state.isEnabled(GL_CULL_FACE));
    EXPECT_TRUE(state.isEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(state.colorMaskValue()[0]);
    EXPECT_EQ(state.clearColorValue()[1], 1.0f);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    GLState::deleteTexture(source);
}

TEST_F(DrawingBufferTest, ProgramIsSharedWithinAShareTreeAndGoesWithItsRoot)
{
    DrawingBufferProgram* program = DrawingBufferProgram::of(&screen());
    ASSERT_NE(program, nullptr);
    // The program must be linked and both attribute locations found.
    EXPECT_NE(program->program(), 0u);
    EXPECT_GE(program->positionLocation(), 0);
    EXPECT_GE(program->coordLocation(), 0);
    {
        // A WebGL child whose parent is the screen gets the very same program pointer, because
        // programs are kept per share-tree root.
        GLContext child(&screen(), GLContext::Type::WebGL);
        EXPECT_EQ(DrawingBufferProgram::of(&child), program) << "a child uses its root's program";
        // The screen is made current again before the child leaves scope.
        screen().makeCurrent();
    }
    EXPECT_EQ(DrawingBufferProgram::of(&screen()), program);

    // The name is read before the screen is destroyed, because the program goes with its root.
    const GLuint name = program->program();
    // The recorder is started before destroyScreen so that it catches the glDeleteProgram issued
    // during teardown.
    test::GLCallRecorder recorder;
    destroyScreen();
    EXPECT_THAT(
        recorder.callsNamed("glDeleteProgram"), ::testing::Contains(test::glCall("glDeleteProgram", name)));
}

// The main context presenting a texture given as its drawing buffer, as the captured frame
// shows it. The last flag wins: a canvas of the other row order taking the screen (a page's
// default 2D canvas giving way to its WebGL one) has the buffer made again.
class DrawingBufferPresentTest : public DrawingBufferTest, public ::testing::WithParamInterface<bool> { };

TEST_P(DrawingBufferPresentTest, TheScreenShowsTheDrawingBuffersTexture)
{
    // The parameter is the flip flag passed to the second, final setDrawingBuffer call.
    const bool flip = GetParam();
    // With capture on, layer()->lastFrame() holds the frame that swapBuffers sends.
    layer()->setCaptureEnabled(true);
    StubUser user;
    GLuint source = makeSource();
    screen().setUser(&user);
    // The opposite flag goes first, so the buffer must end up built with the later flag.
    screen().setDrawingBuffer(source, !flip);
    screen().setDrawingBuffer(source, flip);
    ASSERT_NE(screen().drawingBuffer(), nullptr);
    EXPECT_EQ(screen().drawingBuffer()->flipY(), flip);
    EXPECT_TRUE(screen().hasFrame());

    // Closing the counted frame here makes the present's calls count on their own. Afterwards the
    // one quad shows in lastFrameDrawCallCount and the current count is 0, so presenting ends the
    // frame.
    GLState::endFrameDrawCalls();
    screen().presentDrawingBuffer();
    EXPECT_EQ(GLState::lastFrameDrawCallCount(), 1u) << "the quad is the frame's one draw call";
    EXPECT_EQ(GLState::drawCallCount(), 0u);
    screen().swapBuffers();

    const platform::EAGLFrame& frame = layer()->lastFrame();
    ASSERT_EQ(frame.width, kSize);
    ASSERT_EQ(frame.height, kSize);
    const uint32_t bottomLeft = flip ? kBlue : kRed, bottomRight = flip ? kWhite : kGreen;
    const uint32_t topLeft = flip ? kRed : kBlue, topRight = flip ? kGreen : kWhite;
    // Checks the corner pixels (0 and 31 on each axis) of all four quadrants, which is 16 pixels
    // per parameter.
    for (int y : { 0, 31 }) {
        for (int x : { 0, 31 }) {
            SCOPED_TRACE(testing::Message() << "at " << x << ", " << y);
            EXPECT_EQ(frame.pixel(x, y), bottomLeft);
            EXPECT_EQ(frame.pixel(x + 32, y), bottomRight);
            EXPECT_EQ(frame.pixel(x, y + 32), topLeft);
            EXPECT_EQ(frame.pixel(x + 32, y + 32), topRight);
        }
    }
    screen().makeCurrent();
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    // The user is cleared before the StubUser goes out of scope.
    screen().setUser(nullptr);
    GLState::deleteTexture(source);
}

INSTANTIATE_TEST_SUITE_P(Flip, DrawingBufferPresentTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Flipped" : "Upright"; });

TEST_F(DrawingBufferTest, NothingIsDrawnWithoutAFrameOrATexture)
{
    StubUser user;
    GLuint source = makeSource();
    screen().setUser(&user);
    screen().setDrawingBuffer(source, false);
    // Counters are reset so that the clear and the empty draw below make up the current frame.
    GLState::endFrameDrawCalls();

    // Filled green, so that any clear or quad of the drawing buffer would show.
    GLState::bindFramebuffer(GL_FRAMEBUFFER, screen().getFramebuffer());
    GLState::viewport(0, 0, kSize, kSize);
    GLState::clearColor(0, 1, 0, 1);
    GLState::clear(GL_COLOR_BUFFER_BIT);
    // A draw of zero vertices changes no pixel but raises the current count to 1, a value the
    // present could either keep or move.
    GLState::drawArrays(GL_POINTS, 0, 0);
    const unsigned lastFrame = GLState::lastFrameDrawCallCount();

    // With no frame, the present must neither draw nor end the frame, so both counters stay as
    // they were.
    screen().setHasFrame(false);
    screen().presentDrawingBuffer();
    EXPECT_EQ(GLState::drawCallCount(), 1u) << "no frame: the counters stay";
    EXPECT_EQ(GLState::lastFrameDrawCallCount(), lastFrame);
    EXPECT_TRUE(test::regionIs(0, 0, kSize, kSize, kGreen));

    // A new user has given no texture yet: the frame it drew itself is left alone.
    StubUser other;
    // Switching to another user leaves a drawing buffer whose texture is 0, so the texture set for
    // the earlier user is not kept.
    screen().setUser(&other);
    EXPECT_EQ(screen().drawingBuffer()->texture(), 0u);
    // With a frame but no texture, the present still ends the frame (the 1 moves to the last-frame
    // count and the current count returns to 0), but it draws nothing and the screen stays green.
    screen().setHasFrame(true);
    screen().presentDrawingBuffer();
    EXPECT_EQ(GLState::drawCallCount(), 0u);
    EXPECT_EQ(GLState::lastFrameDrawCallCount(), 1u);
    EXPECT_TRUE(test::regionIs(0, 0, kSize, kSize, kGreen));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    screen().setUser(nullptr);
    GLState::deleteTexture(source);
}

TEST_F(DrawingBufferTest, BrokenShaderIsReportedAndGivesZero)
{
    test::LogCapture log;
    // A source that fails to compile makes createShader return 0 and log a line with this prefix.
    EXPECT_EQ(DrawingBuffer::createShader(GL_FRAGMENT_SHADER, "this is not glsl"), 0u);
    EXPECT_TRUE(log.contains("DrawingBuffer::createShader fail: "));
}

} // namespace
} // namespace vesko
