/*
 * Tests VeskoSplash, which draws a logo on the screen at start-up from an options bit set: it
 * fades in over 1 s, holds until 2 s, fades out by 3 s and then frees its GL objects. The fade-out
 * starts only once onGameRunning has been called. Every draw must leave the GL state mirror
 * matching real GL, including rich state set up by the game beforehand. With the keep option the
 * objects survive the fade, and a pause and resume bring the logo back in the corner over the
 * game's frame. The logo's size follows the shorter side of the view geometry set in
 * ScreenMetrics.
 */
#include <gtest/gtest.h>

#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/VeskoSplash.h"
#include "rt2/graphics/gl/GLState.h"
#include "tests/support/gl/GLMirrorCheck.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

using SplashTest = test::GLTest;

TEST_F(SplashTest, OffWithoutTheOptionAndMakesNoGLObject)
{
    // Options 0 means no splash: draws do nothing and the elapsed time stays negative.
    VeskoSplash splash(0);
    for (int i = 0; i < 10; ++i)
        splash.draw(&screen(), 0.1f);
    EXPECT_FALSE(splash.hasGLObjects());
    EXPECT_LT(splash.elapsed(), 0.0f);
}

TEST_F(SplashTest, DefaultConstructorReadsTheInstalledOption)
{
    // The default constructor reads its options from the installed reader; with no reader the
    // options are 0.
    VeskoSplash::setOptionReader([] { return 3; });
    VeskoSplash on;
    EXPECT_EQ(on.options(), 3);
    EXPECT_EQ(on.elapsed(), 0.0f);
    VeskoSplash::setOptionReader(nullptr);
    VeskoSplash off;
    EXPECT_EQ(off.options(), 0);
}

TEST_F(SplashTest, TimelineFadesInHoldsAndFadesOutAfterTheFirstFrame)
{
    VeskoSplash splash(VeskoSplash::kOptionShow);
    // Frames 1 to 4 reach 0.5 s, so onGameRunning is called before frame 5, the game's first
    // frame.
    const float dt = 0.125f; // exact in binary: no drift over the timeline
    // Elapsed after each frame and the alpha that frame drew with; the game's first frame
    // comes at 0.5 s.
    struct Step {
        float elapsed;
        float alpha;
    };
    std::vector<Step> seen;
    for (int frame = 1; frame <= 30; ++frame) {
        if (frame == 5)
            splash.onGameRunning();
        splash.draw(&screen(), dt);
        // Only frames that drew are recorded, so seen ends on the last frame before the objects
        // were freed.
        if (splash.hasGLObjects())
            seen.push_back({ splash.elapsed(), splash.lastDrawAlpha() });
        EXPECT_TRUE(test::currentMirrorMatchesGL()) << "frame " << frame;
    }
    ASSERT_GE(seen.size(), 24u);
    // Fade-in alpha equals elapsed: after one step of 0.125 s, alpha is 0.125; after four, 0.5.
    EXPECT_FLOAT_EQ(seen[0].alpha, 0.125f); // fading in
    EXPECT_FLOAT_EQ(seen[3].alpha, 0.5f);
    EXPECT_FLOAT_EQ(seen[7].alpha, 1.0f); // 1.0 s
    EXPECT_FLOAT_EQ(seen[15].alpha, 1.0f); // 2.0 s: still held
    // Fading out from 2.0 s, one step later (2.125 s) gives 1 − 0.125 = 0.875, and 3.0 s gives 0.
    EXPECT_FLOAT_EQ(seen[16].alpha, 0.875f); // fading out
    EXPECT_FLOAT_EQ(seen[23].alpha, 0.0f); // 3.0 s: gone
    EXPECT_FLOAT_EQ(seen[23].elapsed, 3.0f);
    // Released on the frame after the fade ended.
    EXPECT_EQ(seen.size(), 24u);
    // Frame 25, at 3.125 s, freed the objects instead of drawing, which is why seen stops at 24.
    EXPECT_FALSE(splash.hasGLObjects());
}

TEST_F(SplashTest, DrawsTheLogoCentredOverAClearedScreen)
{
    VeskoSplash splash(VeskoSplash::kOptionShow);
    // Something of the game's on screen first.
    screen().makeCurrent();
    GLState::bindFramebuffer(GL_FRAMEBUFFER, screen().getFramebuffer());
    GLState::clearColor(0, 0, 1, 1);
    GLState::clear(GL_COLOR_BUFFER_BIT);
    // Twelve steps of 0.125 s reach 1.5 s, inside the hold, at full alpha.
    for (int i = 0; i < 12; ++i) // 1.5 s: fully visible
        splash.draw(&screen(), 0.125f);
    // The splash clears the whole screen first, so the corners read transparent black, not the
    // game's blue.
    EXPECT_EQ(test::readPixel(0, 0), 0x00000000u);
    EXPECT_EQ(test::readPixel(63, 63), 0x00000000u);
    // The low byte is alpha in the 0xRRGGBBAA value, so a non-zero value shows the logo drew at
    // the centre.
    EXPECT_NE(test::readPixel(32, 32) & 0xFF, 0u);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    // The clear colour the game set is back.
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // The splash restores the game's clear colour after clearing; its blue component is still 1.
    EXPECT_EQ(clear[2], 1.0f);
}

TEST_F(SplashTest, LeavesARichMirrorStateAsItFoundIt)
{
    screen().makeCurrent();
    GLuint buffer = GLState::genBuffer();
    GLState::bindBuffer(GL_ARRAY_BUFFER, buffer);
    GLState::bufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    GLState::enableVertexAttribArray(0);
    GLState::vertexAttribPointer(0, 3, GL_UNSIGNED_BYTE, GL_TRUE, 12, reinterpret_cast<const void*>(4));
    GLState::vertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(16));
    GLState::viewport(3, 4, 20, 30);
    GLState::enable(GL_DEPTH_TEST);
    GLState::enable(GL_STENCIL_TEST);
    GLuint texture = GLState::genTexture();
    GLState::activeTexture(GL_TEXTURE0);
    GLState::bindTexture(GL_TEXTURE_2D, texture);
    GLState::activeTexture(GL_TEXTURE3);
    GLState::clearColor(0.25f, 0.5f, 0.75f, 1.0f);

    VeskoSplash splash(VeskoSplash::kOptionShow);
    // Three steps of 0.25 s stay inside the first second; after each, the mirror must still hold
    // the buffer, attributes, viewport, tests, texture binding and active unit set above.
    for (int i = 0; i < 3; ++i) {
        splash.draw(&screen(), 0.25f);
        EXPECT_TRUE(test::currentMirrorMatchesGL());
    }
    GLState::deleteTexture(texture);
    GLState::deleteBuffer(buffer);
}

TEST_F(SplashTest, KeepOptionShowsTheLogoAgainInTheCornerAfterAResume)
{
    VeskoSplash splash(VeskoSplash::kOptionShow | VeskoSplash::kOptionKeep);
    splash.onGameRunning();
    // Forty steps of 0.125 s reach 5 s, well past the 3 s fade-out.
    for (int i = 0; i < 40; ++i)
        splash.draw(&screen(), 0.125f);
    EXPECT_LE(splash.alpha(), 0.0f);
    EXPECT_TRUE(splash.hasGLObjects()); // kept

    splash.onPause();
    splash.onResume();
    // Resume brings back full alpha, keeps elapsed at 5.0 and skips the clear so the logo sits
    // over the game, with the quad's origin at the (−1, −1) corner.
    EXPECT_EQ(splash.alpha(), 1.0f);
    EXPECT_EQ(splash.elapsed(), 5.0f);
    EXPECT_FALSE(splash.clearsBeforeDraw());
    EXPECT_EQ(splash.quadX(), -1.0f);
    EXPECT_EQ(splash.quadY(), -1.0f);

    // Drawn over the game's frame, at full strength first.
    GLState::bindFramebuffer(GL_FRAMEBUFFER, screen().getFramebuffer());
    GLState::clearColor(0, 0, 1, 1);
    GLState::clear(GL_COLOR_BUFFER_BIT);
    splash.draw(&screen(), 0.125f);
    // One 0.125 s step from full alpha gives 0.875, fading out again.
    EXPECT_FLOAT_EQ(splash.lastDrawAlpha(), 0.875f);
    // Away from the bottom-left corner the game's blue frame is left as it was.
    EXPECT_EQ(test::readPixel(63, 63), 0x0000FFFFu); // outside the logo: the game's frame
    EXPECT_NE(test::readPixel(2, 2), 0x0000FFFFu); // the corner logo
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(SplashTest, ResumeWithoutKeepReleases)
{
    VeskoSplash splash(VeskoSplash::kOptionShow);
    splash.draw(&screen(), 0.1f);
    EXPECT_TRUE(splash.hasGLObjects());
    splash.onPause();
    splash.onResume();
    // Without the keep option a resume frees the GL objects.
    EXPECT_FALSE(splash.hasGLObjects());
}

TEST_F(SplashTest, LogoIsThirtyPercentOfTheShorterSideAndCentred)
{
    ScreenMetrics::setViewGeometry(540, 960, 1080, 1920, 2.0f);
    VeskoSplash splash(VeskoSplash::kOptionShow);
    splash.draw(&screen(), 0.1f);
    // The image is 539x259 pixels; the quad is in normalised units, so width / 2 × 1080 gives the
    // width in pixels.
    ASSERT_EQ(splash.imageWidth(), 539);
    ASSERT_EQ(splash.imageHeight(), 259);
    // 30% of the shorter side, 1080, is 324 pixels wide; the height keeps the image's shape: 324 ×
    // 259 / 539 ≈ 155.7.
    EXPECT_NEAR(splash.quadWidth() / 2 * 1080, 324.0f, 0.01f);
    EXPECT_NEAR(splash.quadHeight() / 2 * 1920, 155.7f, 0.1f);
    EXPECT_FLOAT_EQ(splash.quadX(), -splash.quadWidth() / 2);
    EXPECT_FLOAT_EQ(splash.quadY(), -splash.quadHeight() / 2);

    // Landscape: the shorter side is the height.
    ScreenMetrics::setViewGeometry(960, 540, 1920, 1080, 2.0f);
    VeskoSplash wide(VeskoSplash::kOptionShow);
    wide.draw(&screen(), 0.1f);
    // In landscape the shorter side is the height of 1080, so the width is again 324 pixels, now
    // measured against 1920.
    EXPECT_NEAR(wide.quadWidth() / 2 * 1920, 324.0f, 0.01f);
}

} // namespace
} // namespace vesko
