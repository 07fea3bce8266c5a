/*
 * Tests CanvasRenderTarget on one Shared2dContext: its default and clamped sizes, when a resize
 * keeps or clears the pixels, and switching between targets that each keep their own contents. The
 * fixture builds the shared context on the test screen in SetUp and releases it in TearDown,
 * before the base fixture tears GL down. paint binds a target as the 2D context would: shared GL
 * context current, bound target recorded, then bind. A stub RenderingContext checks that context
 * ids run on across the Canvas2D and WebGL kinds.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/CanvasRenderTarget.h"
#include "rt2/graphics/RenderingContext.h"
#include "rt2/graphics/gl/GLState.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/GLMirrorCheck.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

class RenderTargetTest : public test::GLTest {
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        // The shared context owns its GLContext and is released in TearDown, in reverse of SetUp's
        // order.
        m_shared = new Shared2dContext(std::make_unique<GLContext>(&screen(), GLContext::Type::Shared2d));
    }
    void TearDown() override
    {
        m_shared->release();
        test::GLTest::TearDown();
    }

    Shared2dContext* shared() { return m_shared; }

    // Built with no canvas and then resized, so each test starts from a known size rather than the
    // 300x150 default.
    std::unique_ptr<CanvasRenderTarget> makeTarget(int width, int height)
    {
        auto target = std::make_unique<CanvasRenderTarget>(nullptr, m_shared, 0);
        target->resize(width, height);
        return target;
    }

    // Binds the target as the 2D context would, then fills it with one colour.
    void paint(CanvasRenderTarget& target, float r, float g, float b, float a)
    {
        // The GL context must be current and the target recorded as bound before bind, or bind and
        // clear would act on other state.
        shared()->glContext()->makeCurrent();
        shared()->setBoundTarget(&target);
        target.bind();
        GLState::clearColor(r, g, b, a);
        GLState::clear(GL_COLOR_BUFFER_BIT);
    }

private:
    Shared2dContext* m_shared { nullptr };
};

TEST_F(RenderTargetTest, SizesClampAndZeroSides)
{
    // Before any resize a target reports 300x150, is dirty, and draws to the GL context's
    // framebuffer.
    auto target = std::make_unique<CanvasRenderTarget>(nullptr, shared(), 7);
    EXPECT_EQ(target->width(), 300);
    EXPECT_EQ(target->height(), 150);
    EXPECT_TRUE(target->isDirty());
    EXPECT_EQ(target->framebuffer(), shared()->glContext()->getFramebuffer());

    // Zero sides are raised to 1 rather than refused.
    target->resize(0, 0);
    EXPECT_EQ(target->width(), 1);
    EXPECT_EQ(target->height(), 1);

    int limit = shared()->glContext()->maxTextureSize();
    ASSERT_GT(limit, 0);
    test::LogCapture log;
    // A side past the device limit is cut to the limit and logged; the other side is kept as
    // given.
    target->resize(limit + 5, 12);
    EXPECT_EQ(target->width(), limit);
    EXPECT_EQ(target->height(), 12);
    EXPECT_TRUE(log.contains("CanvasResize(" + std::to_string(limit + 5) + ", 12) exceeds the limitted size("
        + std::to_string(limit) + ") of this device."));

    log.clear();
    // A negative side leaves the earlier size in place and logs nothing.
    target->resize(-1, 100);
    EXPECT_EQ(target->width(), limit);
    EXPECT_EQ(target->height(), 12);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(RenderTargetTest, SameSizeKeepsPixelsAndANewSizeClearsThem)
{
    auto target = makeTarget(16, 8);
    paint(*target, 1, 0, 0, 1);
    EXPECT_TRUE(test::regionIs(0, 0, 16, 8, 0xFF0000FF));

    // Resizing to the current size does not mark the target dirty, so the red fill survives the
    // next bind.
    target->resize(16, 8);
    EXPECT_FALSE(target->isDirty());
    target->bind();
    EXPECT_TRUE(test::regionIs(0, 0, 16, 8, 0xFF0000FF));

    // A new size marks it dirty; the next bind clears it to transparent, sets the viewport to
    // 12x10 and clears the flag.
    target->resize(12, 10);
    EXPECT_TRUE(target->isDirty());
    target->bind();
    EXPECT_FALSE(target->isDirty());
    EXPECT_TRUE(test::regionIs(0, 0, 12, 10, 0x00000000));
    const GLState::Box& viewport = shared()->glContext()->state().viewportBox();
    EXPECT_EQ(viewport.width, 12);
    EXPECT_EQ(viewport.height, 10);
    EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));
    shared()->setBoundTarget(nullptr);
}

TEST_F(RenderTargetTest, AlternatingCanvasesKeepTheirOwnContents)
{
    auto a = makeTarget(8, 8);
    auto b = makeTarget(4, 6);
    paint(*a, 0, 1, 0, 1);
    paint(*b, 0, 0, 1, 1);
    for (int round = 0; round < 2; ++round) {
        shared()->setBoundTarget(a.get());
        a->bind();
        EXPECT_TRUE(test::regionIs(0, 0, 8, 8, 0x00FF00FF));
        shared()->setBoundTarget(b.get());
        b->bind();
        EXPECT_TRUE(test::regionIs(0, 0, 4, 6, 0x0000FFFF));
    }
    EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));
    // The GL context takes on the size of the target bound last, b at 4x6.
    EXPECT_EQ(shared()->glContext()->width(), 4);
    EXPECT_EQ(shared()->glContext()->height(), 6);

    // The bound target's destruction unbinds the framebuffer and forgets itself.
    GLuint texture = b->colorTexture();
    // Destroying the bound target clears boundTarget, deletes its colour texture and leaves
    // framebuffer 0 bound.
    b.reset();
    EXPECT_EQ(shared()->boundTarget(), nullptr);
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(shared()->glContext()->state().framebuffer(), 0u);
}

// Each override is a stub; the snapshot methods abort because no test here calls them.
class TestRenderingContext : public RenderingContext {
public:
    TestRenderingContext(HTMLCanvasElement* canvas, Type type)
        : RenderingContext(nullptr, canvas, type)
    {
    }
    void resize(int, int) override { }
    std::string toDataURL() override { return {}; }
    void makeCurrent() override { }
    void copyToTexture(GLuint, GLenum, GLint, GLenum) override { }
    void copySubImage(GLuint, GLenum, GLint, GLint, GLint) override { }
    ObjectRef<WebGLTexture> getSnapshotTexture() override { std::abort(); }
    ObjectRef<WebGLTexture> presentedPicture(bool) override { std::abort(); }
};

TEST(RenderingContextTest, IdsAreSharedByBothKinds)
{
    auto* first = new TestRenderingContext(nullptr, RenderingContext::Type::Canvas2D);
    auto* second = new TestRenderingContext(nullptr, RenderingContext::Type::WebGL);
    // Ids come from one sequence for both types, so the WebGL context's id follows the 2D one's by
    // exactly 1.
    EXPECT_EQ(second->id(), first->id() + 1);
    EXPECT_EQ(first->type(), RenderingContext::Type::Canvas2D);
    EXPECT_EQ(second->type(), RenderingContext::Type::WebGL);
    EXPECT_EQ(first->canvas(), nullptr);
    EXPECT_EQ(first->userViewport().width, 0);
    first->setScissorBox({ 1, 2, 3, 4 });
    // The scissor set on the rendering context is read back through its GLContextUser base.
    EXPECT_EQ(static_cast<GLContextUser*>(first)->userScissor().height, 4);
    first->release();
    second->release();
}

} // namespace
} // namespace vesko
