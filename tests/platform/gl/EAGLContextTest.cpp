#include "platform/gl/EAGLContext.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <png.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLPlatform.h"
#include "platform/gl/PngWriter.h"

namespace platform {
namespace {

class EAGLContextTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(glAvailable()); }
    void TearDown() override { EAGLContext::setCurrent(nullptr); }
};

GLuint makeColorFramebuffer(GLuint renderbuffer)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    return framebuffer;
}

TEST_F(EAGLContextTest, ContextsAreOpenGLES30)
{
    EAGLContext context(EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(context.isValid());
    ASSERT_TRUE(EAGLContext::setCurrent(&context));
    EXPECT_EQ(EAGLContext::current(), &context);
    EXPECT_STREQ(std::getenv("MESA_GLES_VERSION_OVERRIDE"), "3.0");
    EXPECT_EQ(std::strncmp(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "OpenGL ES 3.0", 13), 0)
        << glGetString(GL_VERSION);

    // Out-of-range buffer reads are made harmless where EGL offers robust access.
    if (glRobustAccess()) {
        GLboolean robust = GL_FALSE;
        glGetBooleanv(GL_CONTEXT_ROBUST_ACCESS_EXT, &robust);
        EXPECT_EQ(robust, GL_TRUE);
    }

    // ES 3: attachments of different sizes make a complete framebuffer (ES 2 refused it), so
    // WebGL 1.0 refuses them in its own checks.
    GLuint renderbuffers[2] = {};
    glGenRenderbuffers(2, renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 8, 8);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, 4, 4);
    GLuint framebuffer = makeColorFramebuffer(renderbuffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    // The driver takes GLSL ES 3.00 and 1.00 alike, so whoever takes shaders from games checks
    // the version line itself.
    EXPECT_EQ(std::strncmp(reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)),
                  "OpenGL ES GLSL ES 3.0", 21),
        0)
        << glGetString(GL_SHADING_LANGUAGE_VERSION);

    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, renderbuffers);
}

TEST_F(EAGLContextTest, SharegroupSharesObjectsAndSetCurrentNullReleases)
{
    EAGLContext first(EAGLRenderingAPI::OpenGLES2);
    EAGLContext second(EAGLRenderingAPI::OpenGLES2, first.sharegroup());
    EAGLContext stranger(EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(second.isValid());
    EXPECT_EQ(first.sharegroup(), second.sharegroup());
    EXPECT_NE(first.sharegroup(), stranger.sharegroup());

    ASSERT_TRUE(EAGLContext::setCurrent(&first));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFinish();

    ASSERT_TRUE(EAGLContext::setCurrent(&second));
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    ASSERT_TRUE(EAGLContext::setCurrent(&stranger));
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);

    EXPECT_TRUE(EAGLContext::setCurrent(nullptr));
    EXPECT_EQ(EAGLContext::current(), nullptr);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

// The display brought up on a worker: the first context takes over the worker's context, the
// contexts made after it share with it, and drawing works on the calling thread. In a process
// of its own (the display is brought up once per process); exit code 0 when all held.
int bringUpOnWorkerAndDraw()
{
    // Releasing before anything asked for the display must not wait for it.
    if (!EAGLContext::setCurrent(nullptr))
        return 2;
    startGLBringUp();
    startGLBringUp(); // a second call does nothing
    if (glDisplayRequested())
        return 3;
    EAGLContext first(EAGLRenderingAPI::OpenGLES2);
    if (!first.isValid() || !glDisplayRequested() || glDisplay() == EGL_NO_DISPLAY)
        return 4;
    // The worker's context went to the first context; it is not handed out twice.
    if (takeEarlyGLContext() != EGL_NO_CONTEXT)
        return 5;
    EAGLContext second(EAGLRenderingAPI::OpenGLES2, first.sharegroup());
    if (!second.isValid() || !EAGLContext::setCurrent(&first))
        return 6;
    if (std::strncmp(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "OpenGL ES 3.0", 13) != 0)
        return 7;
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 4, 4);
    glFinish();
    if (!EAGLContext::setCurrent(&second) || glIsRenderbuffer(renderbuffer) != GL_TRUE)
        return 8;
    GLuint framebuffer = makeColorFramebuffer(renderbuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return 9;
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    EAGLContext::setCurrent(nullptr);
    return pixel[0] == 0 && pixel[1] == 255 && pixel[2] == 0 && pixel[3] == 255 ? 0 : 10;
}

TEST(GLBringUpTest, DisplayAndFirstContextComeUpOnAWorker)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends without the exit handlers: Mesa keeps a little of the worker thread's
    // state until exit, which the leak checker would report outside the suppressions of ctest.
    EXPECT_EXIT(std::_Exit(bringUpOnWorkerAndDraw()), ::testing::ExitedWithCode(0), "");
}

// Given the screen's size, the worker also makes the screen's colour and depth-stencil
// renderbuffers with their storage (the depth-stencil one while nobody waits for it: here the
// display is asked for once the worker has ended), for its own context only and once. In a
// process of its own; exit code 0 when all held.
int bringUpWithTheScreensRenderbuffers()
{
    startGLBringUp(6, 4);
    while (!glBringUpFinished())
        std::this_thread::yield();
    EAGLContext first(EAGLRenderingAPI::OpenGLES2);
    if (!first.isValid())
        return 2;
    EAGLContext second(EAGLRenderingAPI::OpenGLES2, first.sharegroup());
    if (takeEarlyRenderbuffers(second.eglContext()).color != 0)
        return 3;
    const EarlyRenderbuffers early = takeEarlyRenderbuffers(first.eglContext());
    if (early.color == 0 || early.depthStencil == 0 || early.width != 6 || early.height != 4)
        return 4;
    if (takeEarlyRenderbuffers(first.eglContext()).color != 0)
        return 5;
    if (!EAGLContext::setCurrent(&first))
        return 6;
    auto storage = [](GLuint renderbuffer, GLenum what) {
        GLint value = 0;
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, what, &value);
        return value;
    };
    if (storage(early.color, GL_RENDERBUFFER_WIDTH) != 6 || storage(early.color, GL_RENDERBUFFER_HEIGHT) != 4
        || storage(early.depthStencil, GL_RENDERBUFFER_WIDTH) != 6
        || storage(early.depthStencil, GL_RENDERBUFFER_STENCIL_SIZE) != 8
        || storage(early.depthStencil, GL_RENDERBUFFER_DEPTH_SIZE) < 24)
        return 7;
    GLuint framebuffer = makeColorFramebuffer(early.color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, early.depthStencil);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, early.depthStencil);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return 8;
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(5, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glDeleteFramebuffers(1, &framebuffer);
    EAGLContext::setCurrent(nullptr);
    return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 255 && pixel[3] == 255 && glGetError() == GL_NO_ERROR
        ? 0
        : 9;
}

TEST(GLBringUpTest, TheWorkerMakesTheScreensRenderbuffersForItsContext)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(bringUpWithTheScreensRenderbuffers()), ::testing::ExitedWithCode(0), "");
}

// A worker nobody waited for is joined at exit, not torn down under Mesa.
TEST(GLBringUpTest, AnUnusedWorkerEndsWithTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            startGLBringUp();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(EAGLContextTest, CurrentContextIsPerThread)
{
    EAGLContext context(EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(EAGLContext::setCurrent(&context));
    EAGLContext* seenOnOtherThread = &context;
    std::thread([&] { seenOnOtherThread = EAGLContext::current(); }).join();
    EXPECT_EQ(seenOnOtherThread, nullptr);
    EXPECT_EQ(EAGLContext::current(), &context);
}

TEST_F(EAGLContextTest, DestroyingTheCurrentContextReleasesIt)
{
    auto context = std::make_unique<EAGLContext>(EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(EAGLContext::setCurrent(context.get()));
    context.reset();
    EXPECT_EQ(EAGLContext::current(), nullptr);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST_F(EAGLContextTest, LayerPixelSizeIsBoundsTimesScale)
{
    EAGLLayer layer;
    EXPECT_TRUE(layer.isOpaque());
    layer.setBounds(37.5f, 20.0f);
    layer.setContentsScale(2.0f);
    EXPECT_EQ(layer.pixelWidth(), 75);
    EXPECT_EQ(layer.pixelHeight(), 40);
    layer.setBounds(-3.0f, 1e30f);
    EXPECT_EQ(layer.pixelWidth(), 0);
    EXPECT_GT(layer.pixelHeight(), 0);
}

TEST_F(EAGLContextTest, RenderbufferStorageFromLayerRefusesEmptyAndOversizedLayers)
{
    EAGLContext context(EAGLRenderingAPI::OpenGLES2);
    auto layer = std::make_shared<EAGLLayer>();
    GLuint renderbuffer = 0;
    // Not current yet.
    layer->setBounds(8, 8);
    EXPECT_FALSE(context.renderbufferStorage(GL_RENDERBUFFER, layer));

    ASSERT_TRUE(EAGLContext::setCurrent(&context));
    glGenRenderbuffers(1, &renderbuffer);
    // No renderbuffer bound.
    EXPECT_FALSE(context.renderbufferStorage(GL_RENDERBUFFER, layer));
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    struct Case {
        float width, height;
        bool ok;
    } cases[] = {
        { 0, 8, false },
        { 8, 0, false },
        { float(maxSize) + 1, 8, false },
        { 8, float(maxSize) + 1, false },
        { 8, 4, true },
    };
    for (const Case& c : cases) {
        layer->setBounds(c.width, c.height);
        EXPECT_EQ(context.renderbufferStorage(GL_RENDERBUFFER, layer), c.ok) << c.width << " x " << c.height;
    }
    GLint width = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    GLint format = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(format, GL_RGBA8_OES);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteRenderbuffers(1, &renderbuffer);
}

TEST_F(EAGLContextTest, PresentCountsCapturesAndRestoresBindings)
{
    EAGLContext context(EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(EAGLContext::setCurrent(&context));
    auto layer = std::make_shared<EAGLLayer>();
    layer->setBounds(4, 2);
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(context.renderbufferStorage(GL_RENDERBUFFER, layer));
    GLuint framebuffer = makeColorFramebuffer(renderbuffer);

    // Without capture, a present is only counted.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context.presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(layer->presentCount(), 1);
    EXPECT_TRUE(layer->lastFrame().rgba.empty());

    // Bottom row blue, top row red.
    layer->setCaptureEnabled(true);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 1);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    GLuint otherFramebuffer = 0;
    glGenFramebuffers(1, &otherFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, otherFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);

    ASSERT_TRUE(context.presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(layer->presentCount(), 2);
    const EAGLFrame& frame = layer->lastFrame();
    ASSERT_EQ(frame.width, 4);
    ASSERT_EQ(frame.height, 2);
    EXPECT_EQ(frame.pixel(0, 0), 0x0000FFFFu);
    EXPECT_EQ(frame.pixel(3, 1), 0xFF0000FFu);
    EXPECT_EQ(frame.pixel(4, 0), 0u);

    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), otherFramebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), renderbuffer);
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A one-shot capture reads back exactly the next present: the green frame, not the later one.
    layer->setCaptureEnabled(false);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    layer->captureNextPresent();
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context.presentRenderbuffer(GL_RENDERBUFFER));
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context.presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(layer->lastFrame().pixel(1, 1), 0x00FF00FFu);
    glBindFramebuffer(GL_FRAMEBUFFER, otherFramebuffer);

    // A renderbuffer that no layer feeds cannot be presented.
    GLuint plain = 0;
    glGenRenderbuffers(1, &plain);
    glBindRenderbuffer(GL_RENDERBUFFER, plain);
    EXPECT_FALSE(context.presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(layer->presentCount(), 4);

    glDeleteRenderbuffers(1, &plain);
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteFramebuffers(1, &otherFramebuffer);
}

GLuint compileProgram(const char* vertexSource, const char* fragmentSource)
{
    auto shader = [](GLenum type, const char* source) {
        GLuint made = glCreateShader(type);
        glShaderSource(made, 1, &source, nullptr);
        glCompileShader(made);
        return made;
    };
    GLuint program = glCreateProgram();
    glAttachShader(program, shader(GL_VERTEX_SHADER, vertexSource));
    glAttachShader(program, shader(GL_FRAGMENT_SHADER, fragmentSource));
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    return program;
}

// A slow frame followed by quick ones: the present two frames later waits until the slow one
// is drawn, so the caller never runs more than two frames ahead of the rasteriser.
TEST_F(EAGLContextTest, PresentKeepsAtMostTwoFramesInFlight)
{
    EAGLContext context(EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(EAGLContext::setCurrent(&context));
    auto layer = std::make_shared<EAGLLayer>();
    layer->setBounds(128, 128);
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(context.renderbufferStorage(GL_RENDERBUFFER, layer));
    GLuint framebuffer = makeColorFramebuffer(renderbuffer);
    glViewport(0, 0, 128, 128);

    // Every pixel runs a long loop: many milliseconds of rasteriser work for the frame, against
    // microseconds for each later present.
    GLuint program = compileProgram("attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }",
        "precision highp float; void main() { float v = gl_FragCoord.x;"
        " for (int i = 0; i < 200; i++) { v = sin(v) * 1.0001 + cos(v * 0.5); }"
        " gl_FragColor = vec4(fract(v), 0.0, 0.0, 1.0); }");
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);
    glUseProgram(program);
    const float quad[] = { -1, -1, 1, -1, -1, 1, 1, 1 };
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(0);
    for (int i = 0; i < 2; ++i)
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    GLsync slowFrameDrawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_TRUE(context.presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_LE(context.framesInFlight(), EAGLContext::kFramesInFlight);

    auto drawn = [&] {
        GLint status = 0;
        glGetSynciv(slowFrameDrawn, GL_SYNC_STATUS, 1, nullptr, &status);
        return status == GL_SIGNALED;
    };
    for (int frame = 0; frame < 2; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(context.presentRenderbuffer(GL_RENDERBUFFER));
        EXPECT_LE(context.framesInFlight(), EAGLContext::kFramesInFlight);
    }
    EXPECT_TRUE(drawn());
    EXPECT_EQ(layer->presentCount(), 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glDeleteSync(slowFrameDrawn);
    glDeleteProgram(program);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
}

TEST(PngWriterTest, WritesTopRowFirstWhateverTheOrderInMemory)
{
    // Two rows, one pixel each: red then green in memory.
    const uint8_t rgba[] = { 255, 0, 0, 255, 0, 255, 0, 255 };
    std::string path = ::testing::TempDir() + "vesko_png_writer_test.png";
    for (RowOrder order : { RowOrder::TopFirst, RowOrder::BottomFirst }) {
        ASSERT_TRUE(writePng(path, 1, 2, rgba, order));
        png_image image {};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
        image.format = PNG_FORMAT_RGBA;
        ASSERT_EQ(image.width, 1u);
        ASSERT_EQ(image.height, 2u);
        std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
        uint8_t topRed = order == RowOrder::TopFirst ? 255 : 0;
        EXPECT_EQ(decoded[0], topRed);
        EXPECT_EQ(decoded[4], 255 - topRed);
    }
    std::remove(path.c_str());
    EXPECT_FALSE(writePng(path, 0, 2, rgba, RowOrder::TopFirst));
    EXPECT_FALSE(writePng("/nonexistent-folder/x.png", 1, 2, rgba, RowOrder::TopFirst));
}

} // namespace
} // namespace platform
