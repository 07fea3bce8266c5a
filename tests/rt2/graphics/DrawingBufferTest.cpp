#include "rt2/graphics/DrawingBuffer.h"

#include <gtest/gtest.h>

#include "rt2/core/ScreenMetrics.h"
#include "rt2/graphics/DrawingBufferProgram.h"
#include "rt2/graphics/GLState.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/GLMirrorCheck.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kWhite = 0xFFFFFFFF;

class DrawingBufferTest : public test::GLTest {
protected:
    // A 2 x 2 texture: first row (v = 0) red, green; second row blue, white.
    GLuint makeSource()
    {
        const uint8_t texels[] = { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255 };
        GLuint texture = GLState::genTexture();
        GLState::bindTexture(GL_TEXTURE_2D, texture);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GLState::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        return texture;
    }
};

TEST_F(DrawingBufferTest, CopiesTheTextureWithAndWithoutFlip)
{
    struct Case {
        bool flip;
        uint32_t bottomLeft, bottomRight, topLeft, topRight;
    } cases[] = { { false, kRed, kGreen, kBlue, kWhite }, { true, kBlue, kWhite, kRed, kGreen } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flip ? "flip" : "no flip");
        GLuint source = makeSource();
        DrawingBuffer buffer(&screen(), c.flip);
        buffer.setTexture(source);
        unsigned before = GLState::drawCallCount();
        buffer.draw();
        EXPECT_EQ(GLState::drawCallCount(), before + 1);
        EXPECT_TRUE(test::regionIs(0, 0, 32, 32, c.bottomLeft));
        EXPECT_TRUE(test::regionIs(32, 0, 32, 32, c.bottomRight));
        EXPECT_TRUE(test::regionIs(0, 32, 32, 32, c.topLeft));
        EXPECT_TRUE(test::regionIs(32, 32, 32, 32, c.topRight));
        EXPECT_TRUE(test::currentMirrorMatchesGL());
        GLState::deleteTexture(source);
    }
}

TEST_F(DrawingBufferTest, ViewportIsCentredBetweenTruncatedOffsets)
{
    // A canvas shifted 10.7 pixels right: margins of 10 on both sides.
    ScreenMetrics::setCanvasStyleLeft(10);
    ScreenMetrics::setCanvasStyleTransform(1, 0, 0, 1, 0.7f, 0);
    ScreenMetrics::recompute();
    ASSERT_FLOAT_EQ(ScreenMetrics::getCanvasToScreenOffsetX(), 10.7f);

    GLuint source = makeSource();
    DrawingBuffer buffer(&screen(), false);
    buffer.setTexture(source);
    buffer.draw();
    const GLState::Box& viewport = screen().state().viewportBox();
    EXPECT_EQ(viewport.x, 10);
    EXPECT_EQ(viewport.y, 0);
    EXPECT_EQ(viewport.width, 44);
    EXPECT_EQ(viewport.height, 64);
    // The clear covers the whole screen but the quad only the canvas area.
    EXPECT_TRUE(test::regionIs(0, 0, 10, 64, 0x00000000));
    EXPECT_TRUE(test::regionIs(54, 0, 10, 64, 0x00000000));
    EXPECT_TRUE(test::regionIs(10, 0, 22, 32, kRed));
    EXPECT_TRUE(test::regionIs(32, 32, 22, 32, kWhite));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    GLState::deleteTexture(source);
}

TEST_F(DrawingBufferTest, ProgramIsSharedWithinAShareTree)
{
    auto first = DrawingBufferProgram::shared(&screen());
    auto second = DrawingBufferProgram::shared(&screen());
    EXPECT_EQ(first.get(), second.get());
    EXPECT_NE(first->program(), 0u);
    EXPECT_GE(first->positionLocation(), 0);
    EXPECT_GE(first->coordLocation(), 0);
}

TEST_F(DrawingBufferTest, BrokenShaderIsReportedAndGivesZero)
{
    test::LogCapture log;
    EXPECT_EQ(DrawingBuffer::createShader(GL_FRAGMENT_SHADER, "this is not glsl"), 0u);
    EXPECT_TRUE(log.contains("DrawingBuffer::createShader fail: "));
}

} // namespace
} // namespace vesko
