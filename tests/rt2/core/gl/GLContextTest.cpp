/*
 * Checks GLContext on the GLTest fixture, which supplies the screen context and its layer.
 * Contexts form a tree: a new child shares its parent's sharegroup and becomes current, and
 * destroying one makes its parent current. GLState mirrors the GL bindings, and
 * currentMirrorMatchesGL confirms they still agree after a step. A GLCallRecorder records the GL
 * calls made while it lives, so tests can assert exact sequences. Further tests cover kept
 * objects, viewport and scissor mapping, frame presenting, the drawing-buffer factory and stencil
 * buffers.
 */
#include "rt2/core/gl/GLContext.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <array>
#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/gl/EAGLContext.h"
#include "rt2/core/Log.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/gl/GLFramebufferScope.h"
#include "rt2/graphics/gl/GLState.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/GLCallRecorder.h"
#include "tests/support/gl/GLMirrorCheck.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

using test::glCall;
using test::GLCallRecorder;

// A context user that returns fixed viewport and scissor boxes set by each test.
struct StubUser : GLContextUser {
    Box viewport;
    Box scissor;
    Box userViewport() const override { return viewport; }
    Box userScissor() const override { return scissor; }
};

// Reads the actual GL binding, not the mirror's.
GLint boundFramebuffer()
{
    GLint value = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
    return value;
}

// Reads the four integers of a box query such as GL_VIEWPORT: x, y, width, height.
std::array<GLint, 4> glBox(GLenum pname)
{
    std::array<GLint, 4> box {};
    glGetIntegerv(pname, box.data());
    return box;
}

using GLContextTest = test::GLTest;

TEST_F(GLContextTest, ScreenContextPresentsALaidOutLayer)
{
    auto wide = std::make_shared<platform::EAGLLayer>();
    wide->setBounds(32, 16);
    wide->setContentsScale(2.0f);
    wide->setCaptureEnabled(true);
    // Storage follows the layer's bounds times its scale: 32 x 2 by 16 x 2 gives a 64 x 32 colour
    // buffer.
    ASSERT_TRUE(screen().renderbufferStorageFromLayer(wide));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_TRUE(test::currentMirrorMatchesGL()) << "layout leaves the bindings as the mirror records them";

    // Green everywhere, a red 16 x 8 block in the bottom-left corner.
    GLState::viewport(0, 0, 64, 32);
    GLState::clearColor(0, 1, 0, 1);
    GLState::clear(GL_COLOR_BUFFER_BIT);
    // The scissor limits the second, red clear to the 16 x 8 corner.
    GLState::enable(GL_SCISSOR_TEST);
    GLState::scissor(0, 0, 16, 8);
    GLState::clearColor(1, 0, 0, 1);
    GLState::clear(GL_COLOR_BUFFER_BIT);
    GLState::disable(GL_SCISSOR_TEST);
    EXPECT_TRUE(test::regionIs(0, 0, 16, 8, 0xFF0000FF));

    // Presenting binds the colour renderbuffer and then the one bound before, which belongs to
    // the screen's user.
    GLint before = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &before);
    // Records only the calls made by swapBuffers.
    GLCallRecorder recorder;
    screen().swapBuffers();
    EXPECT_THAT(recorder.names(),
        ::testing::ElementsAre("glDiscardFramebufferEXT", "glBindRenderbuffer", "glBindRenderbuffer"));
    EXPECT_EQ(
        recorder.calls()[1], glCall("glBindRenderbuffer", GL_RENDERBUFFER, screen().colorRenderbuffer()));
    EXPECT_EQ(
        recorder.calls()[2], glCall("glBindRenderbuffer", GL_RENDERBUFFER, static_cast<GLuint>(before)));

    // Presenting goes to the layer that gave the storage, not to the fixture's layer.
    EXPECT_EQ(wide->presentCount(), 1);
    EXPECT_EQ(layer()->presentCount(), 0);
    const platform::EAGLFrame& frame = wide->lastFrame();
    ASSERT_EQ(frame.width, 64);
    ASSERT_EQ(frame.height, 32);
    // Row 0 is the bottom row here, since the red block was scissored at y below 8.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint32_t expected = x < 16 && y < 8 ? 0xFF0000FF : 0x00FF00FF;
            if (frame.pixel(x, y) != expected) {
                // The frame is written out on the first mismatch, and FAIL ends the test there.
                std::string path
                    = test::writeFailureImage("ScreenContextPresentsALaidOutLayer", 64, 32, frame.rgba);
                FAIL() << "pixel (" << x << ", " << y << ") is " << std::hex << frame.pixel(x, y)
                       << ", frame in " << path;
            }
        }
    }
    // Checks that the frame can be written as an image, then deletes the file.
    std::string png = test::failureImagePath("vesko_screen_frame");
    EXPECT_TRUE(wide->writeLastFrame(png));
    std::remove(png.c_str());
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(GLContextTest, LayoutFailuresAreLogged)
{
    test::LogCapture log;
    auto empty = std::make_shared<platform::EAGLLayer>();
    EXPECT_FALSE(screen().renderbufferStorageFromLayer(empty));
    EXPECT_TRUE(log.contains(":ERROR:set render buffer failed"));
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    // A screen whose colour buffer never got storage cannot present.
    int previousLevel = logLevel();
    // The failed swap is logged at debug level. The old level is restored afterwards so later
    // tests keep it.
    setLogLevel(LOG_DEBUG);
    {
        // A screen context built here never gets layer storage, and the block destroys it before
        // the log is checked.
        ScreenGLContext unlaid;
        unlaid.swapBuffers();
    }
    setLogLevel(previousLevel);
    EXPECT_TRUE(log.contains(":DEBUG:GLContext: swap buffer failed"));
    // Destroying a root leaves no context current, even though the fixture's screen was current
    // before.
    EXPECT_EQ(GLContext::current(), nullptr);
}

TEST_F(GLContextTest, ChildTextureIsVisibleInTheParentOnceTheChildIsLeft)
{
    auto child = std::make_unique<GLContext>(&screen(), GLContext::Type::WebGL);
    EXPECT_EQ(GLContext::current(), child.get());
    EXPECT_EQ(screen().childCount(), 1);
    EXPECT_EQ(child->eaglContext()->sharegroup(), screen().eaglContext()->sharegroup());
    EXPECT_NE(child->uniqueId(), screen().uniqueId());

    const uint8_t blue[4 * 4] = { 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255 };
    GLuint texture = GLState::genTexture();
    GLState::bindTexture(GL_TEXTURE_2D, texture);
    // The texture is made while the child is current.
    GLState::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, blue);

    {
        GLCallRecorder recorder;
        // Switching from the child to the screen calls glFinish, so the child's upload is complete
        // before the parent samples the texture.
        screen().makeCurrent();
        EXPECT_EQ(recorder.names(), std::vector<std::string> { "glFinish" })
            << "leaving a child finishes its work";
    }
    EXPECT_EQ(GLContext::current(), &screen());
    EXPECT_EQ(GLState::current(), &screen().state());
    EXPECT_EQ(platform::EAGLContext::current(), screen().eaglContext());

    // In the screen's context, the child's texture is attached to a new framebuffer and read back
    // as blue.
    GLuint framebuffer = GLState::genFramebuffer();
    GLState::bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLState::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_TRUE(test::regionIs(0, 0, 2, 2, 0x0000FFFF));
    // The screen's framebuffer is rebound before the delete, keeping the mirror and GL in step.
    GLState::bindFramebuffer(GL_FRAMEBUFFER, screen().getFramebuffer());
    GLState::deleteFramebuffer(framebuffer);
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    // Each context keeps its own bindings.
    child->makeCurrent();
    // Back in the child, its texture and framebuffer bindings are as it left them.
    EXPECT_EQ(GLState::getTextureBinding(0, GL_TEXTURE_2D), texture);
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(child->getFramebuffer()));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    GLState::deleteTexture(texture);
    child.reset();
}

TEST_F(GLContextTest, DestroyingAChildMakesItsParentCurrent)
{
    auto child = std::make_unique<GLContext>(&screen(), GLContext::Type::WebGL);
    auto grandchild = std::make_unique<GLContext>(child.get(), GLContext::Type::WebGL);
    EXPECT_EQ(child->childCount(), 1);
    // Limits come from the root, whose depth they are below.
    EXPECT_EQ(grandchild->maxTextureSize(), screen().maxTextureSize());
    EXPECT_EQ(grandchild->packedDepthStencilSupported(), screen().packedDepthStencilSupported());

    // Destroying a context that is not current still ends with its parent current.
    screen().makeCurrent();
    // The grandchild is not current when destroyed, yet its parent, the child, ends up current,
    // not the screen.
    grandchild.reset();
    EXPECT_EQ(child->childCount(), 0);
    EXPECT_EQ(GLContext::current(), child.get());
    EXPECT_EQ(GLState::current(), &child->state());
    child.reset();
    EXPECT_EQ(screen().childCount(), 0);
    EXPECT_EQ(GLContext::current(), &screen());
    EXPECT_EQ(platform::EAGLContext::current(), screen().eaglContext());
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    // Tearing down the root leaves nothing current at any of the three levels.
    destroyScreen();
    EXPECT_EQ(GLContext::current(), nullptr);
    EXPECT_EQ(GLState::current(), nullptr);
    EXPECT_EQ(platform::EAGLContext::current(), nullptr);
}

// What a context keeps is its own (not its parent's or a sibling's), is replaced under the same
// key, and goes with the context while the context is current, so that its GL objects are
// deleted in the context that made them.
TEST_F(GLContextTest, KeptObjectsAreTheContextsOwnAndGoWithItWhileItIsCurrent)
{
    // Records which context was current when each kept object was deleted.
    struct Kept final : GLContextKeptObject {
        std::vector<GLContext*>* deletedIn;
        explicit Kept(std::vector<GLContext*>* log)
            : deletedIn(log)
        {
        }
        ~Kept() override { deletedIn->push_back(GLContext::current()); }
    };
    // Only the keys' distinct addresses matter, not their values.
    static const char keyA = 0, keyB = 0;
    std::vector<GLContext*> deletedIn;
    auto child = std::make_unique<GLContext>(&screen(), GLContext::Type::WebGL);
    auto sibling = std::make_unique<GLContext>(&screen(), GLContext::Type::Shared2d);
    // The address is saved because reset clears the pointer before the comparisons.
    GLContext* childAddress = child.get();

    GLContextKeptObject* first = child->keep(&keyA, std::make_unique<Kept>(&deletedIn));
    EXPECT_EQ(child->keptObject(&keyA), first);
    EXPECT_EQ(child->keptObject(&keyB), nullptr);
    EXPECT_EQ(sibling->keptObject(&keyA), nullptr);
    EXPECT_EQ(screen().keptObject(&keyA), nullptr);

    // Keeping under a key already in use deletes the old object at once.
    GLContextKeptObject* second = child->keep(&keyA, std::make_unique<Kept>(&deletedIn));
    EXPECT_EQ(deletedIn.size(), 1u) << "the one kept before is deleted";
    EXPECT_EQ(child->keptObject(&keyA), second);
    child->keep(&keyB, std::make_unique<Kept>(&deletedIn));

    // The sibling is current when the child goes, yet both of the child's objects are deleted with
    // the child current, and its parent, the screen, is current afterwards.
    sibling->makeCurrent();
    child.reset();
    ASSERT_EQ(deletedIn.size(), 3u);
    EXPECT_EQ(deletedIn[1], childAddress);
    EXPECT_EQ(deletedIn[2], childAddress);
    EXPECT_EQ(GLContext::current(), &screen());
}

TEST_F(GLContextTest, RootQueriesTheLimitsOfTheDevice)
{
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    EXPECT_EQ(screen().maxTextureSize(), maxTextureSize);
    EXPECT_TRUE(screen().packedDepthStencilSupported());
    EXPECT_EQ(screen().type(), GLContext::Type::MainScreen);
    EXPECT_EQ(screen().getStencilRenderbuffer(), screen().depthRenderbuffer());
    GLint format = 0;
    // Binds with raw GL for the query, then restores the binding the mirror records so the two
    // agree.
    glBindRenderbuffer(GL_RENDERBUFFER, screen().depthRenderbuffer());
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    glBindRenderbuffer(GL_RENDERBUFFER, screen().state().renderbuffer());
    EXPECT_EQ(format, GL_DEPTH24_STENCIL8_OES);
}

// Names match only whole, between spaces or the list's ends. A longer name that starts with the
// wanted one does not match, and the wanted name is still found after it.
TEST_F(GLContextTest, ExtensionTestMatchesWholeWordsOnly)
{
    struct Case {
        const char* list;
        bool found;
    } cases[] = {
        { "GL_OES_packed_depth_stencil", true },
        { "GL_A GL_OES_packed_depth_stencil GL_B", true },
        { "GL_A GL_OES_packed_depth_stencil", true },
        { "GL_OES_packed_depth_stencil_extra GL_B", false },
        { "GL_OES_packed_depth_stencil2", false },
        { "GL_OES_packed_depth_stencil_extra GL_OES_packed_depth_stencil", true },
        { "XGL_OES_packed_depth_stencil", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLContext::hasExtension(c.list, "GL_OES_packed_depth_stencil"), c.found)
            << '"' << c.list << '"';
}

TEST_F(GLContextTest, ViewportAndScissorMapOntoTheScreen)
{
    // Canvas-to-screen scale 2 and offset (10, 0).
    ScreenMetrics::setViewGeometry(100, 100, 200, 200, 2.0f);
    ScreenMetrics::setCanvasWidth(100);
    ScreenMetrics::setCanvasHeight(100);
    ScreenMetrics::setCanvasStyleWidth(100);
    ScreenMetrics::setCanvasStyleHeight(100);
    ScreenMetrics::setCanvasStyleLeft(5);
    ASSERT_EQ(ScreenMetrics::getCanvasToScreenScaleX(), 2.0f);
    ASSERT_EQ(ScreenMetrics::getCanvasToScreenOffsetX(), 10.0f);

    StubUser user;
    user.viewport = { 0, 0, 100, 50 };
    user.scissor = { 1, 2, 3, 4 };
    // With no user set, nothing is applied, even when forced.
    screen().applyViewportAndScissor(GLContext::BoxApply::Always);
    EXPECT_FALSE(screen().state().viewportBox().isSet()) << "nothing happens without a user";

    screen().setUser(&user);
    screen().applyViewportAndScissor(GLContext::BoxApply::IfChanged);
    // The mapping doubles every value and adds 10 to x. Viewport {0, 0, 100, 50} becomes {10, 0,
    // 200, 100}, and scissor {1, 2, 3, 4} becomes {2 + 10, 4, 6, 8}.
    EXPECT_EQ(glBox(GL_VIEWPORT), (std::array<GLint, 4> { 10, 0, 200, 100 }));
    EXPECT_EQ(glBox(GL_SCISSOR_BOX), (std::array<GLint, 4> { 12, 4, 6, 8 }));
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    {
        GLCallRecorder recorder;
        // IfChanged issues no calls when the mapped boxes are unchanged; Always reissues both.
        screen().applyViewportAndScissor(GLContext::BoxApply::IfChanged);
        EXPECT_TRUE(recorder.calls().empty()) << "same mapping, not forced";
        screen().applyViewportAndScissor(GLContext::BoxApply::Always);
        EXPECT_THAT(recorder.names(), ::testing::ElementsAre("glViewport", "glScissor"));
    }

    // Drawing into another framebuffer: the boxes apply unchanged.
    GLuint offscreen = GLState::genFramebuffer();
    // With another framebuffer bound, the user's boxes go to GL unmapped.
    GLState::bindFramebuffer(GL_FRAMEBUFFER, offscreen);
    screen().applyViewportAndScissor(GLContext::BoxApply::IfChanged);
    EXPECT_EQ(glBox(GL_VIEWPORT), (std::array<GLint, 4> { 0, 0, 100, 50 }));
    EXPECT_EQ(glBox(GL_SCISSOR_BOX), (std::array<GLint, 4> { 1, 2, 3, 4 }));

    // Leaving a framebuffer scope returns to the screen with the mapped boxes.
    {
        // The raw glBindFramebuffer leaves GL on the offscreen framebuffer while the mirror
        // records the screen's. On exit, the scope still leaves the screen's framebuffer bound and
        // the viewport mapped.
        GLFramebufferScope scope(&screen());
        GLState::bindFramebuffer(GL_FRAMEBUFFER, screen().getFramebuffer());
        glBindFramebuffer(GL_FRAMEBUFFER, offscreen);
    }
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(screen().getFramebuffer()));
    EXPECT_EQ(glBox(GL_VIEWPORT), (std::array<GLint, 4> { 10, 0, 200, 100 }));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    GLState::deleteFramebuffer(offscreen);

    // A child context never maps.
    auto child = std::make_unique<GLContext>(&screen(), GLContext::Type::WebGL);
    child->setUser(&user);
    child->applyViewportAndScissor(GLContext::BoxApply::Always);
    // A child applies the user's boxes as they are.
    EXPECT_EQ(glBox(GL_VIEWPORT), (std::array<GLint, 4> { 0, 0, 100, 50 }));
    child.reset();
    // The user is a local of this test, so the screen must not keep pointing at it.
    screen().setUser(nullptr);
}

TEST_F(GLContextTest, PresentEndsTheFrameCountOnlyWithAFrame)
{
    StubUser user;
    // Resets the running count, so the two draws below make it 2.
    GLState::endFrameDrawCalls();
    GLState::drawArrays(GL_POINTS, 0, 0);
    GLState::drawArrays(GL_POINTS, 0, 0);
    const unsigned lastFrame = GLState::lastFrameDrawCallCount();

    // Neither call ends the frame count: the first has no user, and the second has no frame.
    screen().presentDrawingBuffer();
    screen().setUser(&user);
    screen().presentDrawingBuffer();
    EXPECT_EQ(GLState::drawCallCount(), 2u);
    EXPECT_EQ(GLState::lastFrameDrawCallCount(), lastFrame);

    // With a user and a frame, presenting moves the count of 2 into the last frame's count and
    // resets the running count to 0.
    screen().setHasFrame(true);
    screen().presentDrawingBuffer();
    EXPECT_EQ(GLState::drawCallCount(), 0u);
    EXPECT_EQ(GLState::lastFrameDrawCallCount(), 2u);
    screen().setUser(nullptr);
}

// What the graphics layer's drawing buffer and program look like from here: a record of
// what the GL context asks of them.
struct FakeDrawingBuffers {
    // Records the texture and row order it is given, how often it draws, and which context was
    // current while drawing.
    struct Buffer : GLContextDrawingBuffer {
        explicit Buffer(bool flip)
            : flip(flip)
        {
        }
        void setTexture(GLuint name) override { texture_ = name; }
        GLuint texture() const override { return texture_; }
        bool flipY() const override { return flip; }
        void draw() override
        {
            ++draws;
            drewIn = GLContext::current();
        }
        bool flip;
        GLuint texture_ { 0 };
    };
    struct Program : GLContextDrawingBufferProgram {
        Program() { ++programsMade; }
        ~Program() override { ++programsDeleted; }
    };
    // Statics, so the factory's lambdas and the test read the same counters; the constructor
    // zeroes them for each test.
    static inline int draws = 0, programsMade = 0, programsDeleted = 0;
    static inline GLContext* drewIn = nullptr;

    FakeDrawingBuffers()
    {
        draws = programsMade = programsDeleted = 0;
        drewIn = nullptr;
        GLContextDrawingBufferFactory factory;
        factory.makeDrawingBuffer = [](GLContext*, bool flip) -> std::unique_ptr<GLContextDrawingBuffer> {
            return std::make_unique<Buffer>(flip);
        };
        factory.makeProgram
            = []() -> std::unique_ptr<GLContextDrawingBufferProgram> { return std::make_unique<Program>(); };
        GLContext::setDrawingBufferFactory(factory);
    }
    // Installing an empty factory leaves the next test with none.
    ~FakeDrawingBuffers() { GLContext::setDrawingBufferFactory({}); }
};

TEST_F(GLContextTest, DrawingBufferIsMadeThroughTheInstalledFactory)
{
    StubUser user;
    {
        // Nothing installed: the frame is still marked, and nothing is drawn.
        test::LogCapture log;
        screen().setUser(&user);
        // With no factory, the frame is still marked and the failure is logged, but no buffer or
        // program exists.
        screen().setDrawingBuffer(7, true);
        EXPECT_TRUE(screen().hasFrame());
        EXPECT_EQ(screen().drawingBuffer(), nullptr);
        EXPECT_EQ(screen().getDrawingBufferProgram(), nullptr);
        EXPECT_TRUE(log.contains("GLContext: no drawing buffer available"));
        screen().presentDrawingBuffer();
        screen().setUser(nullptr);
    }

    FakeDrawingBuffers fakes;
    auto child = std::make_unique<GLContext>(&screen(), GLContext::Type::WebGL);
    screen().setUser(&user);
    screen().setDrawingBuffer(7, true);
    GLContextDrawingBuffer* first = screen().drawingBuffer();
    // The same row order keeps the buffer object; a different order makes a new one.
    screen().setDrawingBuffer(9, true);
    EXPECT_EQ(screen().drawingBuffer(), first) << "the same order keeps the buffer";
    // The main canvas changed kind (a 2D canvas given up for a WebGL one): rows come the other
    // way from then on.
    screen().setDrawingBuffer(8, false);
    ASSERT_NE(screen().drawingBuffer(), nullptr);
    EXPECT_FALSE(screen().drawingBuffer()->flipY());
    EXPECT_EQ(screen().drawingBuffer()->texture(), 8u);

    // Presenting from the child's turn: the screen draws in its own context.
    screen().presentDrawingBuffer();
    // The child was current, yet the draw ran with the screen current.
    EXPECT_EQ(FakeDrawingBuffers::draws, 1);
    EXPECT_EQ(FakeDrawingBuffers::drewIn, &screen());

    // The tree has one program, the root's, made once.
    GLContextDrawingBufferProgram* program = child->getDrawingBufferProgram();
    ASSERT_NE(program, nullptr);
    // The child gets the root's program, made once for the whole tree.
    EXPECT_EQ(screen().getDrawingBufferProgram(), program);
    EXPECT_EQ(FakeDrawingBuffers::programsMade, 1);
    child.reset();
    EXPECT_EQ(FakeDrawingBuffers::programsDeleted, 0) << "a child does not own the program";

    // Another user's turn: the last user's texture is not presented for it.
    StubUser other;
    screen().setUser(&other);
    // A new user starts with no texture, so presenting for it draws nothing and the draw count
    // stays 1.
    EXPECT_EQ(screen().drawingBuffer()->texture(), 0u);
    screen().presentDrawingBuffer();
    EXPECT_EQ(FakeDrawingBuffers::draws, 1);
    screen().setUser(nullptr);

    destroyScreen();
    // The program goes with the root.
    EXPECT_EQ(FakeDrawingBuffers::programsDeleted, 1);
}

TEST_F(GLContextTest, StencilBuffersOfRootsAndChildren)
{
    // A root without a screen's depth-stencil buffer makes one of the screen's size.
    ScreenMetrics::setViewGeometry(16, 8, 32, 16, 2.0f);
    {
        // A root with no parent makes a stencil-only renderbuffer of the screen's size, 32 x 16
        // here, and returns the same one when asked again. The size queries below read the
        // renderbuffer that the call left bound.
        GLContext root(nullptr, GLContext::Type::WebGL);
        GLuint stencil = root.getStencilRenderbuffer();
        ASSERT_NE(stencil, 0u);
        EXPECT_EQ(root.getStencilRenderbuffer(), stencil);
        GLint width = 0;
        GLint height = 0;
        GLint format = 0;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
        EXPECT_EQ(width, 32);
        EXPECT_EQ(height, 16);
        EXPECT_EQ(format, GL_STENCIL_INDEX8);
        EXPECT_TRUE(test::currentMirrorMatchesGL());
    }
    EXPECT_EQ(GLContext::current(), nullptr) << "a root leaves nothing current";
    // The root left nothing current, so the screen is made current again for the rest of the test.
    screen().makeCurrent();

    auto child = std::make_unique<GLContext>(&screen(), GLContext::Type::WebGL);
    EXPECT_NE(child->getStencilRenderbuffer(), 0u);
    child->setSize(20, 10);
    // A new size sets the viewport to 20 x 10, and the child's stencil buffer is attached to its
    // framebuffer.
    child->resizeStencilBuffer(20, 10);
    EXPECT_EQ(glBox(GL_VIEWPORT), (std::array<GLint, 4> { 0, 0, 20, 10 }));
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(
        GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(static_cast<GLuint>(attached), child->getStencilRenderbuffer());

    // The viewport follows only a size change.
    GLCallRecorder recorder;
    // Repeating the size issues no glViewport, even though the stencil size changes.
    child->setSize(20, 10);
    child->resizeStencilBuffer(40, 40);
    EXPECT_EQ(recorder.count("glViewport"), 0u);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    child.reset();
}

TEST_F(GLContextTest, Shared2dContextStartsWithACompletePlaceholderFramebuffer)
{
    // adopt takes the initial reference, so the count starts at 1.
    auto shared = ObjectRef<Shared2dContext>::adopt(
        new Shared2dContext(std::make_unique<GLContext>(&screen(), GLContext::Type::Shared2d)));
    EXPECT_EQ(shared->refCount(), 1);
    GLContext* context = shared->glContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(GLContext::current(), context);
    EXPECT_NE(shared->placeholderTexture(), 0u);
    EXPECT_EQ(shared->boundTarget(), nullptr);
    // The placeholder framebuffer is 4 wide, complete, and has the placeholder texture attached.
    // The texture is unbound from unit 0 again after setup.
    EXPECT_EQ(context->width(), 4);
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(context->getFramebuffer()));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(static_cast<GLuint>(attached), shared->placeholderTexture());
    EXPECT_EQ(GLState::getTextureBinding(0, GL_TEXTURE_2D), 0u);
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    screen().makeCurrent();
    ObjectRef<Shared2dContext> second = shared;
    EXPECT_EQ(shared->refCount(), 2);
    // Dropping one of two references keeps the context. Dropping the last destroys it, which
    // removes it from the screen's children and makes the screen current.
    shared = nullptr;
    EXPECT_EQ(screen().childCount(), 1);
    second = nullptr;
    EXPECT_EQ(GLContext::current(), &screen());
    EXPECT_EQ(screen().childCount(), 0);
}

} // namespace
} // namespace vesko
