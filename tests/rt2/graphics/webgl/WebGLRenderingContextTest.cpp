/*
 * Exercises the WebGL 1 rendering context against real GL through the screen's GL context: drawing
 * on the screen and offscreen, pixel uploads and reads, copies, range checks at draw time, error
 * reporting, extensions and the texture memory manager. Both fixtures set the canvas to kSize
 * square and install a WebGLHost whose main GL context is the fixture's screen, then install an
 * empty host in TearDown. Most tests build a context, drive it through its script-facing calls,
 * and compare getError, captured log lines, counts of recorded GL calls and pixels read back. Many
 * end with the mirror check, in its AfterSwitch form whenever a second GL context has been made
 * current.
 */
#include "rt2/graphics/webgl/WebGLRenderingContext.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Paths.h"
#include "platform/gl/GLApi.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/Base64.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/DrawingBuffer.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageCache.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLTextureBindings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempHome.h"
#include "tests/support/gl/GLCallRecorder.h"
#include "tests/support/gl/GLMirrorCheck.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

using test::LogCapture;

// Passes the two-component attribute through as clip coordinates, so a quad with corners at -1 and
// 1 covers the whole viewport.
constexpr const char* kVertexShader = "attribute vec2 position;\n"
                                      "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
// Every fragment takes the uniform colour that drawQuad sets, so colour checks read that colour
// back exactly.
constexpr const char* kFragmentShader = "precision mediump float;\n"
                                        "uniform vec4 colour;\n"
                                        "void main() { gl_FragColor = colour; }\n";

// A program of the shaders above (or another fragment shader with a "colour" uniform), linked,
// with its attribute "position" at 0.
ObjectRef<WebGLProgram> makeProgram(WebGLRenderingContext& gl, const char* fragmentShader = kFragmentShader)
{
    auto vertex = gl.createShader(GL_VERTEX_SHADER);
    auto fragment = gl.createShader(GL_FRAGMENT_SHADER);
    gl.shaderSource(vertex.get(), kVertexShader);
    gl.shaderSource(fragment.get(), fragmentShader);
    // Both sources are set before either is compiled. A failed compile is only recorded by
    // EXPECT_EQ, with the info log streamed into the failure message; the helper goes on and
    // returns a program either way.
    gl.compileShader(vertex.get());
    gl.compileShader(fragment.get());
    EXPECT_EQ(gl.getShaderParameter(vertex.get(), GL_COMPILE_STATUS), GL_TRUE)
        << gl.getShaderInfoLog(vertex.get());
    EXPECT_EQ(gl.getShaderParameter(fragment.get(), GL_COMPILE_STATUS), GL_TRUE)
        << gl.getShaderInfoLog(fragment.get());
    auto program = gl.createProgram();
    gl.attachShader(program.get(), vertex.get());
    gl.attachShader(program.get(), fragment.get());
    // The attribute location must be bound before linkProgram to take effect; drawQuad and the
    // draw tests enable and point attribute 0 on the strength of it.
    gl.bindAttribLocation(program.get(), 0, "position");
    gl.linkProgram(program.get());
    EXPECT_EQ(gl.getProgramParameter(program.get(), GL_LINK_STATUS), GL_TRUE)
        << gl.getProgramInfoLog(program.get());
    // A failed link is also only an expectation failure, so a caller that needs a working program
    // relies on these EXPECTs having passed.
    return program;
}

// Fixture for most tests: the screen at kSize square, a host that points contexts at it, and any
// extension-string override undone afterwards.
class WebGLTest : public test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // The main canvas covers the screen, one canvas pixel to one screen pixel.
        ScreenMetrics::setCanvasWidth(kSize);
        ScreenMetrics::setCanvasHeight(kSize);
        // recompute applies the two sizes just set; contexts made after it see the new
        // canvas-to-screen scale (ViewportMapsOntoTheScreen changes the sizes the same way).
        ScreenMetrics::recompute();
        WebGLHost host;
        // Contexts ask the host for their main GL context and get the fixture's screen; the lambda
        // captures this, so the host must not outlive the fixture, which TearDown ensures.
        host.mainGLContext = [this] { return &screen(); };
        // The host is moved in; the local is not used again.
        WebGLHost::install(std::move(host));
    }

    void TearDown() override
    {
        // The empty host goes in first, so nothing made later reaches this fixture's screen. The
        // override reset follows, so the next test sees the driver's real list, and the GL fixture
        // is torn down last.
        WebGLHost::install({});
        WebGLRenderingContext::setExtensionStringForTesting(nullptr);
        GLTest::TearDown();
    }

    // A context of its own canvas (not the main one): drawn offscreen through a child of the
    // screen context once the screen has a user.
    ObjectRef<WebGLRenderingContext> makeContext(int width = 16, int height = 16)
    {
        auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement);
        // These sizes become the drawing buffer's: an 8 x 4 canvas gives pixels 0..7 by 0..3.
        canvas->setWidth(width);
        canvas->setHeight(height);
        return ObjectRef<WebGLRenderingContext>::adopt(
            new WebGLRenderingContext(canvas.get(), WebGLRenderingContext::kDefaultAttributes));
    }

    // A full-canvas quad (two triangles) in `colour`, through a vertex buffer.
    void drawQuad(WebGLRenderingContext& gl, WebGLProgram* program, const float colour[4])
    {
        // Six x, y pairs forming two triangles: (-1,-1) (1,-1) (-1,1) and (-1,1) (1,-1) (1,1),
        // which together cover clip space.
        static const float kQuad[] = { -1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1 };
        // A new buffer on every call. It stays bound to ARRAY_BUFFER, with attribute 0 pointing
        // into it, after the helper returns.
        auto buffer = gl.createBuffer();
        gl.bindBuffer(GL_ARRAY_BUFFER, buffer.get());
        gl.bufferDataBytes(GL_ARRAY_BUFFER, kQuad, sizeof kQuad, GL_STATIC_DRAW);
        gl.useProgram(program);
        // A found uniform answers as a Number; uniformLocation turns that number and the program
        // into the GL location that uniform4f takes.
        ScriptValue location = gl.getUniformLocation(program, "colour");
        // An ASSERT in a void helper returns from the helper only: a missing uniform skips the
        // draw, and the calling test goes on to fail its own checks.
        ASSERT_EQ(location.type(), ScriptValue::Number);
        gl.uniform4f(
            gl.uniformLocation(location.toNumber(), program), colour[0], colour[1], colour[2], colour[3]);
        gl.enableVertexAttribArray(0);
        // Offset 0 into the buffer just bound. A nonzero offset with no buffer bound is refused,
        // as ClientPointersAreRefused shows.
        gl.vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 0);
        gl.drawArrays(GL_TRIANGLES, 0, 6);
    }

    // Reads one pixel of whatever framebuffer the context has bound and packs it as 0xRRGGBBAA, so
    // opaque red compares as 0xff0000ffu. x and y are GL coordinates, with row 0 at the bottom.
    static uint32_t pixelAt(WebGLRenderingContext& gl, int x, int y)
    {
        uint8_t rgba[4] = {};
        gl.readPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba, sizeof rgba, ElementType::Uint8);
        return uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
    }
};

TEST_F(WebGLTest, ContextWithoutCanvasDrawsOnTheScreen)
{
    // A null canvas with explicit sizes makes the main canvas's context. It draws straight into
    // the screen's GL context and has no drawing buffer texture.
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    ASSERT_EQ(gl->glContext(), &screen());
    EXPECT_EQ(screen().user(), gl.get());
    EXPECT_TRUE(gl->drawsToScreen());
    EXPECT_EQ(gl->drawingBufferTexture(), nullptr);

    auto program = makeProgram(*gl);
    const float red[4] = { 1, 0, 0, 1 };
    screen().setHasFrame(false);
    // Cleared before the draw, so the check below shows that drawing is what marked the screen as
    // having a frame.
    drawQuad(*gl, program.get(), red);
    EXPECT_TRUE(screen().hasFrame());
    // (10, 10) lies inside the full-screen quad.
    EXPECT_EQ(pixelAt(*gl, 10, 10), 0xff0000ffu);
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    // The frame reaches the layer that the runner captures.
    screen().swapBuffers();
    // Pixels near opposite corners: the whole frame, not one spot, is red.
    EXPECT_EQ(layer()->lastFrame().pixel(1, 1), 0xff0000ffu);
    EXPECT_EQ(layer()->lastFrame().pixel(kSize - 2, kSize - 2), 0xff0000ffu);

    // Destroying the context must release the screen; a user left set would point at a dead
    // context.
    gl = nullptr;
    EXPECT_EQ(screen().user(), nullptr);
}

TEST_F(WebGLTest, ChildContextTakingTheScreenOverIsPresented)
{
    // The factory and capture are set before any context exists. The checks on
    // screen().drawingBuffer() and layer()->lastFrame() below rely on both.
    DrawingBuffer::installFactory();
    layer()->setCaptureEnabled(true);
    const float blue[4] = { 0, 0, 1, 1 }, green[4] = { 0, 1, 0, 1 }, red[4] = { 1, 0, 0, 1 };
    auto screenContext
        = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto screenProgram = makeProgram(*screenContext);
    drawQuad(*screenContext, screenProgram.get(), blue);

    auto gl = makeContext(kSize, kSize);
    // The screen already has a user, so gl gets a child of the screen's GL context.
    gl->makeCurrent();
    ASSERT_EQ(gl->glContext()->parent(), &screen());
    auto program = makeProgram(*gl);
    drawQuad(*gl, program.get(), green);
    screen().setHasFrame(false);
    // The takeover: gl becomes the screen's user, the screen's DrawingBuffer names gl's drawing
    // buffer texture, and the screen is marked as having a frame.
    gl->drawToDrawingBuffer();
    EXPECT_EQ(screen().user(), gl.get());
    ASSERT_NE(screen().drawingBuffer(), nullptr);
    EXPECT_EQ(screen().drawingBuffer()->texture(), gl->drawingBufferTexture()->name());
    EXPECT_FALSE(screen().drawingBuffer()->flipY());
    EXPECT_TRUE(screen().hasFrame());

    // One frame of the sequence: its name in the trace, the colour drawn for it (green already in
    // place for the first), and the pixel expected at each checked point.
    struct Frame {
        const char* what;
        const float* colour;
        uint32_t expected;
    } frames[]
        = { { "the frame it took over in", green, 0x00ff00ffu }, { "a later frame", red, 0xff0000ffu } };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.what);
        // Only the later frame draws; the first is presented with the green already in the drawing
        // buffer.
        if (f.colour == red) {
            // A new frame: drawing into its drawing buffer gives the screen a frame again.
            screen().setHasFrame(false);
            drawQuad(*gl, program.get(), red);
            EXPECT_TRUE(screen().hasFrame());
        }
        // The drawing buffer is put on the screen first, then the swap hands that frame to the
        // layer that lastFrame reads.
        screen().presentDrawingBuffer();
        screen().swapBuffers();
        const platform::EAGLFrame& frame = layer()->lastFrame();
        // (0, 0), the centre and (kSize - 1, kSize - 1) cover both corners and the middle.
        EXPECT_EQ(frame.pixel(0, 0), f.expected);
        EXPECT_EQ(frame.pixel(kSize / 2, kSize / 2), f.expected);
        EXPECT_EQ(frame.pixel(kSize - 1, kSize - 1), f.expected);
        EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));
    }

    // Nothing drawn since: the screen can show the last frame again (under a canvas shown over
    // it), while the drawing buffer itself reads as cleared.
    screen().setHasFrame(false);
    // Nothing has been drawn since the red frame was presented. The context then reports that it
    // keeps the presented picture, which lets the screen show that frame again.
    gl->prepareForPresent();
    EXPECT_TRUE(gl->keepsPresentedPicture());
    // The screen is told it has a frame, as when a canvas is shown over it, so the present below
    // repeats the kept red.
    screen().setHasFrame(true);
    screen().presentDrawingBuffer();
    screen().swapBuffers();
    EXPECT_EQ(layer()->lastFrame().pixel(kSize / 2, kSize / 2), 0xff0000ffu);
    gl->makeCurrent();
    // gl's own framebuffer reads 0 after its picture was presented, while the layer still shows
    // red.
    EXPECT_EQ(pixelAt(*gl, kSize / 2, kSize / 2), 0u);
    EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));

    // Gone: the screen presents nothing on its behalf, not even its dead texture.
    program = nullptr;
    // The program's reference goes first, then the context's. With the context gone, the screen's
    // user is cleared and its DrawingBuffer's texture is 0, so a later present shows nothing dead.
    gl = nullptr;
    EXPECT_EQ(screen().user(), nullptr);
    EXPECT_EQ(screen().drawingBuffer()->texture(), 0u);
}

TEST_F(WebGLTest, SecondContextDrawsOffscreenIntoItsDrawingBuffer)
{
    auto screenContext
        = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    // The blue clear gives the screen a known value, used below to show the child context did not
    // write into it.
    screenContext->clearColor(0, 0, 1, 1);
    screenContext->clear(GL_COLOR_BUFFER_BIT);

    // An 8 x 4 canvas, so (7, 3) is its top-right pixel.
    auto gl = makeContext(8, 4);
    gl->makeCurrent();
    ASSERT_NE(gl->glContext(), nullptr);
    EXPECT_EQ(gl->glContext()->parent(), &screen());
    ASSERT_NE(gl->drawingBufferTexture(), nullptr);
    EXPECT_FALSE(gl->drawsToScreen());
    // The offscreen context's default framebuffer is its drawing buffer, checked like any
    // framebuffer.
    EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);

    auto program = makeProgram(*gl);
    const float green[4] = { 0, 1, 0, 1 };
    drawQuad(*gl, program.get(), green);
    // The far corner of the 8 x 4 buffer is green: the quad covered the whole drawing buffer.
    EXPECT_EQ(pixelAt(*gl, 7, 3), 0x00ff00ffu);
    EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));

    // The screen kept its own pixels and state.
    EXPECT_EQ(pixelAt(*screenContext, 5, 5), 0x0000ffffu);
    // Reading the screen context switched GL contexts, hence AfterSwitch; the screen still reads
    // its blue clear, 0x0000ffffu.
    EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));

    // The drawing buffer is a texture another context can sample: copy it into a new one.
    auto snapshot = gl->getSnapshotTexture();
    // A null snapshot stops the test here, before name() is called on it.
    ASSERT_TRUE(snapshot);
    EXPECT_NE(snapshot->name(), 0u);
    EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));
}

// Uploads of a canvas read its pixels as RGBA and convert them for the upload's format, type
// and unpack settings: a drawing buffer with premultipliedAlpha false holds straight alpha, the
// default one premultiplied colour.
TEST_F(WebGLTest, CanvasUploadsConvertForEveryFormatAndTheUnpackSettings)
{
    // This context, on the screen, does the sampling; the two sources below are canvases of their
    // own.
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    // Canvases owning their contexts, as getContext makes them.
    WebGLRenderingContext::registerCanvasFactory();
    // second is a plain pointer: the canvas owns that context, and unlinking the canvas in the
    // destructor ends the ownership.
    struct Source {
        ObjectRef<HTMLCanvasElement> first;
        WebGLRenderingContext* second { nullptr };
        ~Source() { first->unlink(); }
    };
    // Makes a 2 x 2 canvas cleared to colour. The unique_ptr runs Source's destructor once, at the
    // end of the test, which unlinks the canvas and releases the context it owns.
    auto makeSource = [](int attributes, const float colour[4]) {
        auto source = std::make_unique<Source>();
        source->first = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement);
        source->first->setWidth(2);
        source->first->setHeight(2);
        source->second = static_cast<WebGLRenderingContext*>(
            source->first->getContext(CanvasContext::Type::WebGL, attributes));
        source->second->clearColor(colour[0], colour[1], colour[2], colour[3]);
        source->second->clear(GL_COLOR_BUFFER_BIT);
        return source;
    };
    // 204, 102, 51 at alpha 128, kept as they are, and the same colour premultiplied.
    const float straightColour[4] = { 0.8f, 0.4f, 0.2f, 128 / 255.0f };
    // 0.4, 0.2 and 0.1 times 255 are 102, 51 and 25.5: the straight colour times 128 / 255 (for
    // example 204 x 128 / 255 = 102.4).
    const float premultipliedColour[4] = { 0.4f, 0.2f, 0.1f, 128 / 255.0f };
    auto straight = makeSource(
        WebGLRenderingContext::kDefaultAttributes | WebGLRenderingContext::kAttributeUnpremultiplied,
        straightColour);
    auto premultiplied = makeSource(WebGLRenderingContext::kDefaultAttributes, premultipliedColour);
    // Adding kAttributeUnpremultiplied to the defaults gives a drawing buffer that holds straight
    // alpha.
    EXPECT_FALSE(straight->second->holdsPremultipliedAlpha());

    // Samples the middle of t and multiplies by colour. Drawn with white, the pixel is the
    // uploaded texel itself.
    auto program = makeProgram(*gl,
        "precision mediump float; uniform sampler2D t; uniform vec4 colour;"
        " void main() { gl_FragColor = texture2D(t, vec2(0.5)) * colour; }");
    auto texture = gl->createTexture();
    // Which source is uploaded, the upload's format and type, the premultiply flag, and the RGBA
    // expected on screen, within 2 per channel.
    struct Case {
        bool fromStraight;
        GLenum format;
        GLenum type;
        bool premultiply;
        uint8_t expected[4];
    };
    // From the straight source, premultiplying 204, 102, 51 by 128 / 255 gives 102, 51, 26.
    // LUMINANCE keeps red alone, so 204 fills all three channels and alpha reads 255; ALPHA keeps
    // 128 over black. The expected 5_6_5 values are those of keeping each channel's top bits: 204,
    // 102, 51 read back as 206, 101, 49. In 4_4_4_4, 26 keeps 1 and reads back as 17, and 128
    // keeps 8 and reads back as 136. The premultiplied source holds 26 for blue, which divided by
    // 128 / 255 gives 52.
    const Case cases[] = {
        { true, GL_RGBA, GL_UNSIGNED_BYTE, false, { 204, 102, 51, 128 } },
        { true, GL_RGBA, GL_UNSIGNED_BYTE, true, { 102, 51, 26, 128 } },
        { true, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, true, { 102, 102, 102, 128 } },
        { true, GL_LUMINANCE, GL_UNSIGNED_BYTE, false, { 204, 204, 204, 255 } },
        { true, GL_ALPHA, GL_UNSIGNED_BYTE, false, { 0, 0, 0, 128 } },
        { true, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, { 206, 101, 49, 255 } },
        { true, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, true, { 102, 51, 17, 136 } },
        // A premultiplied drawing buffer has its alpha divided out unless the settings keep it.
        { false, GL_RGBA, GL_UNSIGNED_BYTE, false, { 204, 102, 52, 128 } },
        { false, GL_RGBA, GL_UNSIGNED_BYTE, true, { 102, 51, 26, 128 } },
        { false, GL_RGB, GL_UNSIGNED_BYTE, false, { 204, 102, 52, 255 } },
    };
    const float white[4] = { 1, 1, 1, 1 };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << std::hex << c.format << "/" << c.type << " premultiply " << c.premultiply
            << (c.fromStraight ? " straight" : " premultiplied"));
        gl->bindTexture(GL_TEXTURE_2D, texture.get());
        // NEAREST with no mipmaps keeps the 2 x 2 texture complete, so sampling returns the
        // uploaded texel rather than black.
        gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // Set for each case and in force for the upload that follows it.
        gl->pixelStorei(GL_UNPACK_PREMULTIPLY_ALPHA_WEBGL, c.premultiply);
        // internalformat equals format, as WebG 1 uploads require.
        gl->texImage2D_canvas(GL_TEXTURE_2D, 0, static_cast<GLint>(c.format), c.format, c.type,
            (c.fromStraight ? straight : premultiplied)->first.get());
        EXPECT_EQ(gl->getError(), GL_NO_ERROR);
        drawQuad(*gl, program.get(), white);

        // The screen's centre; every texel of the 2 x 2 upload holds the same colour, so where the
        // middle sample lands does not matter.
        const uint32_t pixel = pixelAt(*gl, kSize / 2, kSize / 2);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(int(pixel >> (24 - 8 * i) & 0xff), c.expected[i], 2) << "channel " << i;
    }
    EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));
}

// Whoever draws a WebGL canvas (a 2D canvas, the screen) gets premultiplied colour.
TEST_F(WebGLTest, SnapshotsOfStraightAlphaAndOpaqueCanvasesArePremultiplied)
{
    // Made first, so the screen has a user and the canvases below get offscreen contexts with
    // drawing buffers.
    auto screenContext
        = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    struct Case {
        int attributes;
        uint32_t expected;
    };
    // Straight 204, 102, 51 at 128 premultiplies to 102, 51, 26: 0x66331a80. Without
    // kAttributeAlpha, alpha reads 255, and scaling by 255 / 255 keeps the colour: 0xcc6633ff.
    const Case cases[] = {
        { WebGLRenderingContext::kDefaultAttributes | WebGLRenderingContext::kAttributeUnpremultiplied,
            0x66331a80u },
        { (WebGLRenderingContext::kDefaultAttributes & ~WebGLRenderingContext::kAttributeAlpha)
                | WebGLRenderingContext::kAttributeUnpremultiplied,
            0xcc6633ffu },
    };
    for (const Case& c : cases) {
        auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement);
        canvas->setWidth(2);
        canvas->setHeight(2);
        auto gl
            = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(canvas.get(), c.attributes));
        gl->clearColor(0.8f, 0.4f, 0.2f, 128 / 255.0f);
        gl->clear(GL_COLOR_BUFFER_BIT);
        auto snapshot = gl->getSnapshotTexture();
        ASSERT_TRUE(snapshot);
        // The snapshot is read with raw GL through a temporary framebuffer. The earlier binding is
        // restored and the framebuffer deleted, so GL is left as the context's mirror expects.
        GLint previous = 0;
        platform::glApi.getIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint framebuffer = 0;
        platform::glApi.genFramebuffers(1, &framebuffer);
        platform::glApi.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        platform::glApi.framebufferTexture2D(
            GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, snapshot->name(), 0);
        uint8_t rgba[4] = {};
        // Pixel (0, 0); the clear filled all four texels alike.
        platform::glApi.readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        platform::glApi.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        platform::glApi.deleteFramebuffers(1, &framebuffer);
        const uint32_t pixel
            = uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(int(pixel >> (24 - 8 * i) & 0xff), int(c.expected >> (24 - 8 * i) & 0xff), 2)
                << std::hex << c.attributes << " channel " << i;
    }
}

TEST_F(WebGLTest, ToDataURLDecodesToTheDrawnPixels)
{
    // The screen context comes first, so makeContext's context is offscreen.
    auto screenContext
        = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto gl = makeContext(4, 4);
    auto program = makeProgram(*gl);
    const float yellow[4] = { 1, 1, 0, 1 };
    drawQuad(*gl, program.get(), yellow);
    // Bottom half blue: the image must come out with canvas row 0 on top.
    gl->enable(GL_SCISSOR_TEST);
    // GL rows 0 and 1 are the bottom half of the 4-row canvas.
    gl->scissor(0, 0, 4, 2);
    gl->clearColor(0, 0, 1, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);
    gl->disable(GL_SCISSOR_TEST);

    std::string url = gl->toDataURL();
    // rfind from position 0 matches only at the start: the URL must begin with the PNG data
    // prefix.
    ASSERT_EQ(url.rfind("data:image/png;base64,", 0), 0u) << url;
    // Strips the prefix and leaves the base64 text, which is decoded to PNG bytes below.
    std::string payload = parse_data_url(url);
    std::string png = base64Decode(payload.data(), payload.size());
    int width = 0;
    int height = 0;
    // Decoded at 4 bytes per pixel with rows top first in memory, so at(x, y) counts y from the
    // image's top.
    unsigned char* pixels
        = decode_image_data(png.data(), png.size(), &width, &height, GL_UNSIGNED_BYTE, 4, false, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
    auto at = [&](int x, int y) {
        const unsigned char* p = pixels + (y * width + x) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    EXPECT_EQ(at(1, 0), 0xffff00ffu); // top row: yellow
    EXPECT_EQ(at(1, 3), 0x0000ffffu); // bottom row: blue
    // The decoder's buffer is released with free.
    free(pixels);
    EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));
}

TEST_F(WebGLTest, UploadSizesCountTheUnpackAlignment)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    // Float uploads need their extension.
    ASSERT_EQ(gl->getExtension("OES_texture_float").type(), ScriptValue::Object);

    struct Case {
        GLenum format;
        GLenum type;
        int width;
        int height;
        size_t bytes;
        const char* error; // null: accepted
    };
    // The default unpack alignment is 4: an RGB row of 3 pixels is 9 bytes, padded to 12. The
    // pixels alone are 3 x 2 x 3 = 18 bytes, so 17 falls short. 4_4_4_4 takes 2 bytes a pixel: 2 x
    // 2 x 2 = 8, and a 4-byte row needs no padding. A float RGBA texel is 16 bytes.
    const Case cases[] = {
        { GL_RGB, GL_UNSIGNED_BYTE, 3, 2, 17,
            "WebGL.texImage2D: Error(GL_INVALID_OPERATION): buffer size not big enough" },
        // 18 bytes are all the pixels; the padding GL reads after the first row comes as zeros.
        { GL_RGB, GL_UNSIGNED_BYTE, 3, 2, 18, nullptr },
        { GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2, 2, 8, nullptr },
        { GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2, 2, 7, "buffer size not big enough" },
        { GL_RGBA, GL_FLOAT, 1, 1, 16, nullptr },
        { GL_RGBA, GL_UNSIGNED_INT, 1, 1, 64,
            "WebGL.texImage2D: Error(GL_INVALID_ENUM): invalid format or type" },
        { GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 1, 1, 64, "Error(GL_INVALID_ENUM): invalid format or type" },
        { GL_RGBA, GL_UNSIGNED_BYTE, -1, 1, 64, "Error(GL_INVALID_VALUE): width or height out of range" },
    };
    // 64 bytes cover every accepted case; each case passes its own byte count, so the shortfalls
    // are tested on the same storage.
    std::vector<uint8_t> pixels(64, 0x7f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " with " << c.bytes << " bytes");
        // Log and recorder are made for each case, so each sees only that case's upload.
        LogCapture log;
        test::GLCallRecorder recorder;
        gl->texImage2D(
            GL_TEXTURE_2D, 0, c.format, c.width, c.height, 0, c.format, c.type, pixels.data(), c.bytes);
        if (c.error) {
            EXPECT_TRUE(log.contains(c.error)) << (log.lines().empty() ? "" : log.lines()[0]);
            // A refused upload never reaches glTexImage2D.
            EXPECT_EQ(recorder.count("glTexImage2D"), 0u);
        } else {
            EXPECT_EQ(log.lines().size(), 0u);
            EXPECT_EQ(recorder.count("glTexImage2D"), 1u);
        }
    }

    // The refusals above are reported by getError once per kind, in the order they came.
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));

    // The short upload was read from a zero-padded copy: the second row starts with the bytes
    // after the first row.
    pixels = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18 };
    // Values 1 to 18, the same 18 bytes accepted above; the upload must not read past them.
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data(), 18);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));

    // texSubImage2D without pixels makes no GL call.
    test::GLCallRecorder recorder;
    // Null data with size 0.
    gl->texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, nullptr, 0);
    EXPECT_EQ(recorder.count("glTexSubImage2D"), 0u);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(WebGLTest, ReadPixelsChecksTheWholeStridedSize)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    // The two vectors back the cases' destinations; each case passes its own size, element type
    // and pack alignment.
    std::vector<uint8_t> bytes(64);
    std::vector<float> floats(64);
    struct Case {
        GLenum format;
        GLenum type;
        int width;
        int height;
        int packAlignment;
        void* data;
        size_t size;
        ElementType element;
        const char* error; // null: read
    };
    // RGBA 2 x 2 at alignment 4 has 8-byte rows, 16 bytes in all. RGBA 1 x 2 at alignment 8 pads
    // the first 4-byte row to 8 and needs 4 for the last, so 12. The element type must fit the
    // pixel type: Uint8 for UNSIGNED_BYTE, Float32 for FLOAT, Uint16 for 4_4_4_4. 70000 x 70000
    // RGBA is 19.6 billion bytes, past 32 bits.
    const Case cases[] = {
        { GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, 4, bytes.data(), 15, ElementType::Uint8,
            "WebGL.readPixels: Error(GL_INVALID_OPERATION): buffer size not enough" },
        { GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, 4, bytes.data(), 16, ElementType::Uint8, nullptr },
        // RGB rows of 3 bytes padded to 4: 4 + 3 bytes for two rows.
        { GL_RGB, GL_UNSIGNED_BYTE, 1, 2, 4, bytes.data(), 6, ElementType::Uint8, "buffer size not enough" },
        { GL_RGBA, GL_UNSIGNED_BYTE, 1, 2, 8, bytes.data(), 11, ElementType::Uint8,
            "buffer size not enough" },
        { GL_RGBA, GL_UNSIGNED_BYTE, 1, 2, 8, bytes.data(), 12, ElementType::Uint8, nullptr },
        { GL_RGBA, GL_UNSIGNED_BYTE, 1, 1, 4, floats.data(), 16, ElementType::Float32,
            "need Uint8Array for type" },
        { GL_RGBA, GL_FLOAT, 1, 1, 4, bytes.data(), 16, ElementType::Uint8, "need Float32Array for type" },
        { GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 1, 1, 4, bytes.data(), 8, ElementType::Uint8,
            "need Uint16Array for type" },
        { GL_RGBA, GL_UNSIGNED_BYTE, -2, 2, 4, bytes.data(), 64, ElementType::Uint8, "width or height < 0" },
        { GL_RGBA, GL_UNSIGNED_BYTE, 70000, 70000, 4, bytes.data(), 64, ElementType::Uint8,
            "buffer size not enough" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " into " << c.size);
        // The alignment changes the row stride that the size check counts.
        gl->pixelStorei(GL_PACK_ALIGNMENT, c.packAlignment);
        LogCapture log;
        test::GLCallRecorder recorder;
        gl->readPixels(0, 0, c.width, c.height, c.format, c.type, c.data, c.size, c.element);
        if (c.error) {
            EXPECT_TRUE(log.contains(c.error)) << (log.lines().empty() ? "" : log.lines()[0]);
            EXPECT_EQ(recorder.count("glReadPixels"), 0u);
        } else {
            EXPECT_EQ(recorder.count("glReadPixels"), 1u);
        }
    }
    // A format or type WebGL cannot read is refused.
    while (gl->getError() != GL_NO_ERROR) { }
    // Errors left by the cases above were drained just before, so the reads below answer for
    // themselves alone.
    LogCapture log;
    // LUMINANCE is no readable format and BYTE no readable type; each read is refused with
    // INVALID_ENUM.
    gl->readPixels(0, 0, 1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, bytes.data(), 64, ElementType::Uint8);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_ENUM));
    gl->readPixels(0, 0, 1, 1, GL_RGBA, GL_BYTE, bytes.data(), 64, ElementType::Uint8);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_ENUM));

    // The native read checks the same size, and the element type against the pixel type.
    gl->pixelStorei(GL_PACK_ALIGNMENT, 4);
    // At alignment 4, a 2 x 2 RGBA read needs 16 bytes, so 15 is refused by the native path with
    // its own wording.
    gl->readPixelsNative(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data(), 15, ElementType::Uint8);
    EXPECT_TRUE(log.contains("buffer size not big enough"));
    gl->readPixelsNative(0, 0, 1, 1, GL_RGBA, GL_FLOAT, bytes.data(), 64, ElementType::Uint8);
    EXPECT_TRUE(log.contains("ArrayBufferView was the wrong type for the pixel format"));
    // A null destination is refused as INVALID_VALUE rather than read into.
    gl->readPixelsNative(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 64, ElementType::Uint8);
    EXPECT_TRUE(log.contains("WebGL.readPixels: Error(GL_INVALID_VALUE): no destination ArrayBufferView"));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Every call of the context goes through the GL table, so the recorder and the error checks
// see all of them, the fixed-state setters and the uniform and attribute families alike.
TEST_F(WebGLTest, CallsReachGLThroughTheTable)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    test::GLCallRecorder recorder;
    // No program is in use: GL refuses these, but gets them (a null location, -1, would not).
    gl->uniform2i(0, 1, 2);
    // Locations 0 are real locations with no program in use: GL gets the calls and raises its own
    // errors.
    gl->uniform1f(0, 0.5f);
    gl->uniform4i(0, 1, 2, 3, 4);
    // Drains the errors GL raised for the uniforms; they are not what this test checks.
    gl->getError();
    gl->vertexAttrib2f(0, 1, 2);
    gl->blendColor(0, 0, 0, 1);
    gl->clearStencil(1);
    gl->depthFunc(GL_LEQUAL);
    gl->depthMask(false);
    gl->depthRange(0, 1);
    gl->lineWidth(1);
    gl->polygonOffset(1, 1);
    gl->sampleCoverage(1, false);
    // glDepthRangef is the ES entry point that depthRange reaches.
    for (const char* name : { "glUniform2i", "glUniform1f", "glUniform4i", "glVertexAttrib2f", "glBlendColor",
             "glClearStencil", "glDepthFunc", "glDepthMask", "glDepthRangef", "glLineWidth",
             "glPolygonOffset", "glSampleCoverage" })
        EXPECT_EQ(recorder.count(name), 1u) << name;
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// copyTexImage2D takes only channels the read framebuffer has: a drawing buffer without alpha
// has none, a framebuffer of the page's has those of its colour image.
TEST_F(WebGLTest, CopiesTakeOnlyTheChannelsTheReadFramebufferHas)
{
    struct Case {
        bool alpha;
        GLenum framebufferFormat; // 0: the drawing buffer
        GLenum refused[3];
    };
    // The drawing buffer with alpha refuses nothing. Without the alpha attribute, the three
    // formats carrying alpha are refused. An RGBA colour image allows them whatever the attribute;
    // an RGB image refuses them even with it.
    const Case cases[] = {
        { true, 0, {} },
        { false, 0, { GL_ALPHA, GL_LUMINANCE_ALPHA, GL_RGBA } },
        { false, GL_RGBA, {} },
        { true, GL_RGB, { GL_ALPHA, GL_LUMINANCE_ALPHA, GL_RGBA } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << ", framebuffer " << c.framebufferFormat);
        // The screen's context, whose GL buffer keeps alpha either way.
        const int attributes = c.alpha
            ? WebGLRenderingContext::kDefaultAttributes
            : WebGLRenderingContext::kDefaultAttributes & ~WebGLRenderingContext::kAttributeAlpha;
        // Each case gets its own screen context with that case's attributes.
        auto gl = ObjectRef<WebGLRenderingContext>::adopt(
            new WebGLRenderingContext(nullptr, attributes, kSize, kSize));
        ObjectRef<WebGLFramebuffer> framebuffer;
        ObjectRef<WebGLTexture> image;
        if (c.framebufferFormat) {
            image = gl->createTexture();
            gl->bindTexture(GL_TEXTURE_2D, image.get());
            gl->texImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(c.framebufferFormat), 2, 2, 0,
                c.framebufferFormat, GL_UNSIGNED_BYTE, nullptr, 0);
            framebuffer = gl->createFramebuffer();
            gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
            gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image.get(), 0);
            ASSERT_EQ(
                gl->checkFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        }
        auto texture = gl->createTexture();
        gl->bindTexture(GL_TEXTURE_2D, texture.get());
        // Each copy's error is read right after it, so each expectation answers for one format.
        // Unused refused entries are zero, which matches none of the five formats.
        for (GLenum format : { GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA }) {
            const bool refused
                = std::find(std::begin(c.refused), std::end(c.refused), format) != std::end(c.refused);
            gl->copyTexImage2D(GL_TEXTURE_2D, 0, format, 0, 0, 2, 2, 0);
            EXPECT_EQ(gl->getError(), refused ? GLenum(GL_INVALID_OPERATION) : GLenum(GL_NO_ERROR)) << format;
        }
    }
}

// Copies from renderbuffers take the channels of their formats; a copy into the image it reads
// is a feedback loop; WebGL 1 copies into unsized formats only.
TEST_F(WebGLTest, CopiesCheckTheirSourceAndTheirFormat)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto framebuffer = gl->createFramebuffer();
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    // RGB565 has no alpha, RGBA4 has; each gets a fresh renderbuffer at colour point 0.
    for (GLenum format : { GL_RGB565, GL_RGBA4 }) {
        SCOPED_TRACE(format);
        auto renderbuffer = gl->createRenderbuffer();
        gl->bindRenderbuffer(GL_RENDERBUFFER, renderbuffer.get());
        gl->renderbufferStorage(GL_RENDERBUFFER, format, 4, 4);
        gl->framebufferRenderbuffer(
            GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer.get());
        ASSERT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // RGB copies from either format; the RGBA copy below only from RGBA4.
        gl->copyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 4, 4, 0);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
        gl->copyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 4, 4, 0);
        EXPECT_EQ(gl->getError(), format == GL_RGB565 ? GLenum(GL_INVALID_OPERATION) : GLenum(GL_NO_ERROR));
        // Into an RGBA level, a sub-image copy needs alpha as much.
        gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
        // Level 0 was just redefined as RGBA 4 x 4, so the sub-image copy needs alpha that RGB565
        // lacks.
        gl->copyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 2, 2);
        EXPECT_EQ(gl->getError(), format == GL_RGB565 ? GLenum(GL_INVALID_OPERATION) : GLenum(GL_NO_ERROR));
        // Border 1: only 0 is taken, whatever the framebuffer.
        gl->copyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 4, 4, 1);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
        // A sized format is an enum WebGL 1 does not copy into, whatever the framebuffer.
        gl->copyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8_OES, 0, 0, 4, 4, 0);
        // GL_RGB8_OES is sized, so it is refused as an enum on both formats.
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_ENUM));
    }

    // source is bound and attached at level 0, so copies into its level 0 would read and write the
    // same image.
    auto source = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, source.get());
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source.get(), 0);
    // Level 1 is another image: no loop, and copyTexImage2D defines it as 2 x 2.
    gl->copyTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA, 0, 0, 2, 2, 0);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    gl->copyTexSubImage2D(GL_TEXTURE_2D, 1, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    gl->copyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 4, 4, 0);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    gl->copyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // texture still holds the RGBA 4 x 4 level 0 defined in the loop, and is not attached, so the
    // same sub-image copy into it is allowed.
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    gl->copyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Texels a copy's rectangle takes from outside the framebuffer are zeros (copyTexImage2D) or
// stay as they were (copyTexSubImage2D).
TEST_F(WebGLTest, CopiesFromOutsideTheFramebufferGiveZerosOrKeepTheTexels)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    // makeTarget binds the texture it makes, so each copy below goes into the target just made.
    auto makeTarget = [&](uint8_t value) {
        auto texture = gl->createTexture();
        gl->bindTexture(GL_TEXTURE_2D, texture.get());
        std::vector<uint8_t> pixels(4 * 4 * 4, value);
        gl->texImage2D(
            GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), pixels.size());
        return texture;
    };
    // source holds 200 in every byte and is the framebuffer's colour image, so copies read from
    // it.
    auto source = makeTarget(200);
    auto framebuffer = gl->createFramebuffer();
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source.get(), 0);
    // Attaches the texture to read, reads one texel's red byte, then attaches source again so
    // later copies still read it.
    auto readBack = [&](WebGLTexture* texture, int x, int y) {
        gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        uint8_t rgba[4] = {};
        gl->readPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba, sizeof rgba, ElementType::Uint8);
        gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source.get(), 0);
        return rgba[0];
    };
    auto copied = makeTarget(50);
    // From (-2, -2), 4 x 4: framebuffer texels 0..1 by 0..1 land at texture texels 2..3 by 2..3,
    // and every other texel lies outside and reads 0. Texel (3, 3) takes source (1, 1): 200.
    gl->copyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, -2, -2, 4, 4, 0);
    auto kept = makeTarget(50);
    // Into kept at (0, 0) from (2, 2), 4 x 4: source texels 2..3 exist, 4..5 do not. Texel (0, 0)
    // takes source (2, 2), which is 200; texel (3, 3) would take (5, 5) and keeps its 50.
    gl->copyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, 4, 4);
    // One read after both copies: neither raised an error.
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(readBack(copied.get(), 0, 0), 0);
    EXPECT_EQ(readBack(copied.get(), 3, 3), 200);
    EXPECT_EQ(readBack(kept.get(), 0, 0), 200);
    EXPECT_EQ(readBack(kept.get(), 3, 3), 50);
}

TEST_F(WebGLTest, ClientPointersAreRefused)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    LogCapture log;
    test::GLCallRecorder recorder;
    // A nonzero offset with no ARRAY_BUFFER bound, and drawElements with none on
    // ELEMENT_ARRAY_BUFFER, would be client memory addresses to GL ES 2; both are refused before
    // GL.
    gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 0x1000);
    gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0x1000);
    EXPECT_EQ(recorder.count("glVertexAttribPointer"), 0u);
    EXPECT_EQ(recorder.count("glDrawElements"), 0u);
    EXPECT_TRUE(
        log.contains("WebGL.vertexAttribPointer: Error(GL_INVALID_OPERATION): no ARRAY_BUFFER is bound"));
    EXPECT_TRUE(
        log.contains("WebGL.drawElements: Error(GL_INVALID_OPERATION): no ELEMENT_ARRAY_BUFFER is bound"));

    // With the buffers bound (and a program in use) the same calls go through, and the mirror
    // records them.
    auto program = makeProgram(*gl);
    // A linked program in use, so the accepted draw further down is not refused for lack of one.
    gl->useProgram(program.get());
    auto vertices = gl->createBuffer();
    auto indices = gl->createBuffer();
    gl->bindBuffer(GL_ARRAY_BUFFER, vertices.get());
    gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.get());
    // A number allocates that many bytes without data: 64 here, as getBufferParameter confirms.
    gl->bufferData(GL_ARRAY_BUFFER, ScriptValue::fromNumber(64), GL_STATIC_DRAW);
    const uint16_t index[3] = { 0, 1, 2 };
    gl->bufferDataBytes(GL_ELEMENT_ARRAY_BUFFER, index, sizeof index, GL_STATIC_DRAW);
    EXPECT_EQ(gl->getBufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE), 64);
    // Offset 8 now lies inside the bound 64-byte buffer.
    gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 8);
    gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0);
    EXPECT_EQ(recorder.count("glVertexAttribPointer"), 1u);
    EXPECT_EQ(recorder.count("glDrawElements"), 1u);
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    // Deleting a bound buffer unbinds it: the client-pointer refusal holds again. Offset 0
    // only takes the attribute's buffer away, and a draw reading it is refused.
    gl->deleteBuffer(vertices.get());
    // Deleting releases the GL name, so the object reads name 0.
    EXPECT_EQ(vertices->name(), 0u);
    log.clear();
    gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 4);
    EXPECT_TRUE(log.contains("no ARRAY_BUFFER is bound"));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // Offset 0 with no buffer bound is accepted; it leaves attribute 0 without a buffer, which
    // reads back as null.
    gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 0);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(gl->getVertexAttrib(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING).payload.object, nullptr);
    gl->enableVertexAttribArray(0);
    recorder.clear();
    // Attribute 0 is enabled with no buffer, so the draw is refused and nothing reaches GL.
    gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(recorder.count("glDrawElements"), 0u);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(WebGLTest, SubImageRectanglesMustLieInsideTheLevel)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    // From the 4 x 4 level 0, generateMipmap makes level 1 at 2 x 2 and level 2 at 1 x 1.
    gl->generateMipmap(GL_TEXTURE_2D);
    ASSERT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));

    struct Case {
        GLint level, x, y;
        GLsizei width, height;
        GLenum error;
    };
    // 2147483646 + 4 passes INT32_MAX, as does 2147483647 + 1, so the sums must be checked without
    // overflowing. 1 + 4 = 5 > 4 and 3 + 2 = 5 > 4. Level 1 is 2 wide, so width 3 does not fit.
    // Level 5 is beyond the defined levels, which gives INVALID_OPERATION, not VALUE.
    const Case cases[] = {
        { 0, 0, 0, 4, 4, GL_NO_ERROR },
        { 0, 3, 3, 1, 1, GL_NO_ERROR },
        { 1, 0, 0, 2, 2, GL_NO_ERROR }, // made by generateMipmap
        { 0, 2147483646, 0, 4, 1, GL_INVALID_VALUE }, // GL's own check overflows here
        { 0, 0, 2147483647, 1, 1, GL_INVALID_VALUE },
        { 0, 1, 0, 4, 1, GL_INVALID_VALUE },
        { 0, 0, 3, 1, 2, GL_INVALID_VALUE },
        { 0, -1, 0, 1, 1, GL_INVALID_VALUE },
        { 1, 0, 0, 3, 1, GL_INVALID_VALUE },
        { 5, 0, 0, 1, 1, GL_INVALID_OPERATION }, // never defined
        { -1, 0, 0, 1, 1, GL_INVALID_VALUE },
    };
    // 64 bytes cover the largest rectangle, 4 x 4 RGBA.
    std::vector<uint8_t> pixels(64, 0x55);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << "level " << c.level << " at " << c.x << "," << c.y << " size " << c.width << "x" << c.height);
        test::GLCallRecorder recorder;
        gl->texSubImage2D(GL_TEXTURE_2D, c.level, c.x, c.y, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE,
            pixels.data(), pixels.size());
        EXPECT_EQ(recorder.count("glTexSubImage2D"), c.error == GL_NO_ERROR ? 1u : 0u);
        EXPECT_EQ(gl->getError(), c.error);
    }

    // A level is replaced in the format and type it was defined with (mipmaps keep them).
    for (GLint level : { 0, 1 }) {
        // Levels 0 and 1 are RGBA with UNSIGNED_BYTE; RGB and 4_4_4_4 both mismatch.
        gl->texSubImage2D(
            GL_TEXTURE_2D, level, 0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixels.data(), pixels.size());
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
        gl->texSubImage2D(GL_TEXTURE_2D, level, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, pixels.data(),
            pixels.size());
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    }

    // The copy and compressed forms are held to the same rectangle, before GL sees it.
    gl->copyTexSubImage2D(GL_TEXTURE_2D, 0, 2147483646, 0, 0, 0, 4, 1);
    // x 2147483646 with width 4 again, on the copy form.
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
    ASSERT_EQ(gl->getExtension("WEBGL_compressed_texture_etc1").type(), ScriptValue::Object);
    // x 2147483644 plus width 4 reaches 2147483648, one past INT32_MAX.
    gl->compressedTexSubImage2D(GL_TEXTURE_2D, 0, 2147483644, 0, 4, 4, 0x8D64, pixels.data(), 8);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));

    // ETC1 levels are replaced whole only.
    gl->compressedTexImage2D(GL_TEXTURE_2D, 0, 0x8D64, 4, 4, 0, pixels.data(), 8);
    // A 4 x 4 level given in 8 bytes is accepted whole.
    ASSERT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    gl->compressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, 0x8D64, pixels.data(), 8);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));

    // Without a texture bound there is no level to write into.
    gl->bindTexture(GL_TEXTURE_2D, nullptr);
    // TEXTURE_2D now has no texture bound.
    gl->texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), pixels.size());
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // Exactly one error came of the refused sub-image.
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A cube map's face is drawn into only once all six faces of the cube are defined alike.
TEST_F(WebGLTest, CubeFacesOfAnIncompleteCubeAreIncompleteAttachments)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto cube = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_CUBE_MAP, cube.get());
    // The face enums are consecutive, and the loop stops before NEGATIVE_Z, so five faces are
    // defined at 8 x 8 and the sixth is left out.
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face < GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
        gl->texImage2D(face, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    auto framebuffer = gl->createFramebuffer();
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    gl->framebufferTexture2D(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X, cube.get(), 0);
    EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER),
        static_cast<GLenum>(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT));
    // The last face, of another size, leaves it incomplete; of the same size, complete.
    gl->texImage2D(
        GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER),
        static_cast<GLenum>(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT));
    gl->texImage2D(
        GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WebGLTest, DrawsReadOnlyLiveBuffersAndOnlyInsideThem)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    // Contexts here are robust; indices are scanned only where GL could read past a buffer.
    ASSERT_TRUE(gl->robustAccess());
    // Off, so the index range checks below run as on a context without robust access.
    gl->setRobustAccessForTesting(false);
    // An attribute left pointing far into a deleted buffer: GL would read it as client memory.
    auto doomed = gl->createBuffer();
    // doomed gets 64 bytes; attribute 0 is then pointed far past them with vec4 floats and
    // enabled.
    gl->bindBuffer(GL_ARRAY_BUFFER, doomed.get());
    gl->bufferData(GL_ARRAY_BUFFER, ScriptValue::fromNumber(64), GL_STATIC_DRAW);
    gl->vertexAttribPointer(0, 4, GL_FLOAT, false, 0, 0x41414140);
    gl->enableVertexAttribArray(0);
    // Deleted while attribute 0 still points into it and is enabled.
    gl->deleteBuffer(doomed.get());
    {
        test::GLCallRecorder recorder;
        gl->drawArrays(GL_POINTS, 0, 3);
        // Refused before GL: nothing is recorded.
        EXPECT_EQ(recorder.count("glDrawArrays"), 0u);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    }

    // Six vertices of two floats; the program reads attribute 0.
    auto program = makeProgram(*gl);
    // Attribute 0, still enabled from above, now reads these six vertices.
    gl->useProgram(program.get());
    // Six vertices, so drawArrays ranges must end by 6 and indices must lie in 0..5.
    static const float kQuad[] = { -1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1 };
    auto vertices = gl->createBuffer();
    gl->bindBuffer(GL_ARRAY_BUFFER, vertices.get());
    gl->bufferDataBytes(GL_ARRAY_BUFFER, kQuad, sizeof kQuad, GL_STATIC_DRAW);
    gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 0);
    // An enabled attribute the program does not read is not range-checked.
    auto small = gl->createBuffer();
    // Attribute 3 gets a 4-byte buffer, too small for one vec4 of floats, though the program reads
    // no attribute there.
    gl->bindBuffer(GL_ARRAY_BUFFER, small.get());
    gl->bufferData(GL_ARRAY_BUFFER, ScriptValue::fromNumber(4), GL_STATIC_DRAW);
    gl->vertexAttribPointer(3, 4, GL_FLOAT, false, 0, 0);
    gl->enableVertexAttribArray(3);

    // The first three indices reach at most 5; the last three include 6.
    const uint16_t indices[] = { 0, 1, 5, 0, 1, 6 };
    auto elements = gl->createBuffer();
    gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements.get());
    gl->bufferDataBytes(GL_ELEMENT_ARRAY_BUFFER, indices, sizeof indices, GL_STATIC_DRAW);

    struct Case {
        const char* what;
        std::function<void()> draw;
        GLenum error;
    };
    // 1 + 6 needs vertex 6. 2147483647 + 3 overflows int. At byte 6 the indices are 0, 1, 6. Three
    // UNSIGNED_BYTE indices from byte 0 are bytes of 0 and 1, at most 1. Six shorts from byte 2
    // end at byte 14 of 12. Offset 1 is not a multiple of 2. FLOAT is no index type.
    const Case cases[] = {
        { "all six vertices", [&] { gl->drawArrays(GL_TRIANGLES, 0, 6); }, GL_NO_ERROR },
        { "one past the end", [&] { gl->drawArrays(GL_TRIANGLES, 1, 6); }, GL_INVALID_OPERATION },
        { "first + count overflows", [&] { gl->drawArrays(GL_TRIANGLES, 2147483647, 3); },
            GL_INVALID_OPERATION },
        { "negative count", [&] { gl->drawArrays(GL_TRIANGLES, 0, -1); }, GL_INVALID_VALUE },
        { "indices up to 5", [&] { gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0); }, GL_NO_ERROR },
        { "index 6", [&] { gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 6); }, GL_INVALID_OPERATION },
        { "bytes read as indices", [&] { gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, 0); },
            GL_NO_ERROR },
        { "indices past the buffer", [&] { gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 2); },
            GL_INVALID_OPERATION },
        { "unaligned offset", [&] { gl->drawElements(GL_TRIANGLES, 1, GL_UNSIGNED_SHORT, 1); },
            GL_INVALID_OPERATION },
        { "float indices", [&] { gl->drawElements(GL_TRIANGLES, 1, GL_FLOAT, 0); }, GL_INVALID_ENUM },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::GLCallRecorder recorder;
        c.draw();
        // Accepted cases make exactly one GL draw, refused ones none.
        EXPECT_EQ(recorder.count("glDrawArrays") + recorder.count("glDrawElements"), c.error ? 0u : 1u);
        EXPECT_EQ(gl->getError(), c.error);
    }

    // New index data is checked anew: the cached largest index does not outlive it.
    const uint16_t far[] = { 40 };
    // 40 written at byte 2 replaces index 1, so the first three become 0, 40, 5.
    gl->bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 2, far, sizeof far);
    gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // Byte 12 plus 2 bytes ends at 14, past the 12-byte buffer.
    gl->bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 12, far, sizeof far);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE)) << "past the end of the buffer";

    // On a robust context indices past the vertices are drawn (GL reads zeros for them), as
    // browsers do; the index buffer's own range and the attributes' buffers are still checked.
    gl->setRobustAccessForTesting(true);
    {
        // The first draw, with index 40 past the six vertices, reaches GL; the second still ends
        // past the index buffer and is refused, hence one recorded draw.
        test::GLCallRecorder recorder;
        gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
        gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 2);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
        EXPECT_EQ(recorder.count("glDrawElements"), 1u);
    }
    gl->setRobustAccessForTesting(false);

    // A buffer serves one target for life, so index data is always known.
    gl->bindBuffer(GL_ARRAY_BUFFER, elements.get());
    // elements was first bound to ELEMENT_ARRAY_BUFFER, so this bind is refused.
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));

    // A store GL could not make counts as empty.
    {
        test::GLCallRecorder recorder;
        // The next store fails with out of memory; the buffer then counts as empty and a 3-vertex
        // draw reads past it.
        recorder.injectError(GL_OUT_OF_MEMORY);
        gl->bindBuffer(GL_ARRAY_BUFFER, vertices.get());
        gl->bufferDataBytes(GL_ARRAY_BUFFER, kQuad, sizeof kQuad, GL_STATIC_DRAW);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
        gl->drawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(recorder.count("glDrawArrays"), 0u);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    }
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// The page's memory may be shared with a worker that rewrites it while a call reads it. Here the
// "worker" writes right after GL took the indices: the draws are checked against what GL has.
uint16_t* g_pageIndices = nullptr;
// Plain globals, because the replacement entry points below are captureless lambdas converted to
// function pointers, which cannot capture; they reach the page array and the real functions
// through these. The saved pointers are also what restores GL at the end.
void (*g_realBufferData)(GLenum, GLsizeiptr, const void*, GLenum) = nullptr;
void (*g_realBufferSubData)(GLenum, GLintptr, GLsizeiptr, const void*) = nullptr;

TEST_F(WebGLTest, IndicesRewrittenAfterGLTookThemAreCheckedAsGLHasThem)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    gl->setRobustAccessForTesting(false);
    auto program = makeProgram(*gl);
    gl->useProgram(program.get());
    // Three vertices: indices 0 to 2 are in range, 60000 is not.
    static const float kVertices[] = { -1, -1, 1, -1, -1, 1 };
    auto vertices = gl->createBuffer();
    gl->bindBuffer(GL_ARRAY_BUFFER, vertices.get());
    gl->bufferDataBytes(GL_ARRAY_BUFFER, kVertices, sizeof kVertices, GL_STATIC_DRAW);
    gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 0);
    gl->enableVertexAttribArray(0);
    auto elements = gl->createBuffer();
    gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements.get());

    // Index 0 is 60000 when GL takes the array; each hook sets it to 0 just after.
    uint16_t page[] = { 60000, 1, 2 };
    g_pageIndices = page;
    g_realBufferData = platform::glApi.bufferData;
    g_realBufferSubData = platform::glApi.bufferSubData;
    // Calls the real bufferData and then rewrites index 0, as a worker would between GL taking the
    // data and the context scanning it.
    platform::glApi.bufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
        g_realBufferData(target, size, data, usage);
        g_pageIndices[0] = 0;
    };
    platform::glApi.bufferSubData = [](GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
        g_realBufferSubData(target, offset, size, data);
        g_pageIndices[0] = 0;
    };
    gl->bufferDataBytes(GL_ELEMENT_ARRAY_BUFFER, page, sizeof page, GL_STATIC_DRAW);
    // GL has 60000 while the page now holds 0; the refusal shows the check used what GL has.
    gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION)) << "bufferData";
    // Out of range again for the bufferSubData round.
    page[0] = 60000;
    gl->bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, page, sizeof page);
    gl->drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION)) << "bufferSubData";
    // Restored, so later tests call GL directly.
    platform::glApi.bufferData = g_realBufferData;
    platform::glApi.bufferSubData = g_realBufferSubData;
}

// WebGL 1 keeps OpenGL ES 2's rule that GL ES 3 dropped: a texture whose sides are not powers of
// two samples as (0, 0, 0, 1) unless it is clamped to its edges and filtered without mipmaps. The
// draw gets a black texture on the unit, and the unit and the active unit get theirs back.
TEST_F(WebGLTest, NonPowerOfTwoTexturesSampleBlackUnlessClampedAndUnmipmapped)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    // The fragment colour is colour times the texture's middle sample.
    auto program = makeProgram(*gl,
        "precision mediump float;\n"
        "uniform vec4 colour;\n"
        "uniform sampler2D picture;\n"
        "void main() { gl_FragColor = colour * texture2D(picture, vec2(0.5)); }\n");
    gl->useProgram(program.get());
    ScriptValue location = gl->getUniformLocation(program.get(), "picture");
    ASSERT_EQ(location.type(), ScriptValue::Number);
    // picture samples unit 1.
    gl->uniform1i(gl->uniformLocation(location.toNumber(), program.get()), 1);

    struct Case {
        const char* what;
        int width, height;
        GLenum minFilter, wrapS, wrapT;
        uint32_t expected;
    };
    // A 3 x 5 texture with GL's default mipmap filter and REPEAT reads black. Clamped and
    // unmipmapped, with either filter, it reads red. Clamped but with a mipmap filter, black. 4 x
    // 5 repeated across and 3 x 4 mirrored down each wrap a side that is not a power of two:
    // black. 4 x 4 is all powers of two: red even with REPEAT. Black is 0x000000ff, alpha 1.
    const Case cases[] = {
        { "3x5 with GL's defaults", 3, 5, GL_NEAREST_MIPMAP_LINEAR, GL_REPEAT, GL_REPEAT, 0x000000ff },
        { "3x5 clamped, linear", 3, 5, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, 0xff0000ff },
        { "3x5 clamped, nearest", 3, 5, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, 0xff0000ff },
        { "3x5 clamped, mipmapped", 3, 5, GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
            0x000000ff },
        { "4x5 repeated across", 4, 5, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE, 0x000000ff },
        { "3x4 mirrored down", 3, 4, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, 0x000000ff },
        { "4x4 repeated", 4, 4, GL_LINEAR, GL_REPEAT, GL_REPEAT, 0xff0000ff },
    };
    const float white[4] = { 1, 1, 1, 1 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto texture = gl->createTexture();
        gl->activeTexture(GL_TEXTURE1);
        gl->bindTexture(GL_TEXTURE_2D, texture.get());
        // c.width x c.height texels of opaque red.
        const std::vector<uint8_t> red = [&] {
            std::vector<uint8_t> pixels;
            for (int i = 0; i < c.width * c.height; ++i)
                pixels.insert(pixels.end(), { 255, 0, 0, 255 });
            return pixels;
        }();
        gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, c.width, c.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.data(),
            red.size());
        gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(c.minFilter));
        gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(c.wrapS));
        gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(c.wrapT));
        if (c.minFilter != GL_LINEAR && c.minFilter != GL_NEAREST && c.width == 4 && c.height == 4)
            gl->generateMipmap(GL_TEXTURE_2D);
        // Unit 0 is active at the draw, so the context must put its black texture on unit 1 and
        // then restore both unit 1's binding and the active unit.
        gl->activeTexture(GL_TEXTURE0);
        drawQuad(*gl, program.get(), white);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(pixelAt(*gl, 8, 8), c.expected);
        EXPECT_TRUE(test::currentMirrorMatchesGL());
        GLint bound = 0;
        // Raw GL reads of unit 1's binding: the context's own bookkeeping would not show whether
        // GL got the texture back.
        platform::glApi.activeTexture(GL_TEXTURE1);
        platform::glApi.getIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        platform::glApi.activeTexture(GL_TEXTURE0);
        EXPECT_EQ(static_cast<GLuint>(bound), texture->name()) << "the unit has its own texture again";
    }
}

// Without a linked program in use GL's draw is undefined (Mesa draws with what it had last);
// every such draw is refused, and the screen keeps what was there.
TEST_F(WebGLTest, DrawsWithoutALinkedProgramAreRefused)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto program = makeProgram(*gl);
    const float red[4] = { 1, 0, 0, 1 };
    // Red is drawn with a working program, so a refused draw later shows as the blue clear left in
    // place.
    drawQuad(*gl, program.get(), red);
    ASSERT_EQ(pixelAt(*gl, 10, 10), 0xff0000ffu);
    // Six UNSIGNED_BYTE indices, 0 to 5, matching drawQuad's six vertices.
    const uint8_t indices[] = { 0, 1, 2, 3, 4, 5 };
    auto elements = gl->createBuffer();
    gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements.get());
    gl->bufferDataBytes(GL_ELEMENT_ARRAY_BUFFER, indices, sizeof indices, GL_STATIC_DRAW);

    // Compiles without checking; brokenFragment is meant to fail.
    auto compiled = [&](GLenum type, const char* source) {
        auto shader = gl->createShader(type);
        gl->shaderSource(shader.get(), source);
        gl->compileShader(shader.get());
        return shader;
    };
    auto vertex = compiled(GL_VERTEX_SHADER, kVertexShader);
    auto fragment = compiled(GL_FRAGMENT_SHADER, kFragmentShader);
    auto brokenFragment = compiled(GL_FRAGMENT_SHADER, "void main() { nonsense; }");
    // Links the shared vertex shader with the given fragment shader, with position at 0.
    auto linked = [&](WebGLShader* fragmentShader) {
        auto linkedProgram = gl->createProgram();
        gl->attachShader(linkedProgram.get(), vertex.get());
        gl->attachShader(linkedProgram.get(), fragmentShader);
        gl->bindAttribLocation(linkedProgram.get(), 0, "position");
        gl->linkProgram(linkedProgram.get());
        return linkedProgram;
    };
    // The fragment shader never compiled: the link fails.
    auto broken = linked(brokenFragment.get());
    ASSERT_EQ(gl->getProgramParameter(broken.get(), GL_LINK_STATUS), GL_FALSE);
    auto relinked = linked(fragment.get());

    struct Case {
        const char* what;
        std::function<void()> setUp;
    };
    // Each setUp leaves a different kind of missing program in use; every draw after it must be
    // refused.
    const Case cases[] = {
        { "no program", [&] { gl->useProgram(nullptr); } },
        // Refused as GL refuses it: nothing stays in use.
        { "a program whose link failed",
            [&] {
                // Nothing in use first, so the refused useProgram leaves nothing in use.
                gl->useProgram(nullptr);
                gl->useProgram(broken.get());
                EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
            } },
        { "the program in use deleted, then left",
            [&] {
                // The delete only flags the program in use; leaving it with useProgram(nullptr)
                // lets it go, so isProgram turns false.
                auto doomed = makeProgram(*gl);
                gl->useProgram(doomed.get());
                gl->deleteProgram(doomed.get());
                gl->useProgram(nullptr);
                EXPECT_FALSE(gl->isProgram(doomed.get()));
            } },
        { "the program in use relinked and failed",
            [&] {
                // relinked is in use when it is relinked with the broken shader, so the program in
                // use no longer has a valid link.
                gl->useProgram(relinked.get());
                gl->detachShader(relinked.get(), fragment.get());
                gl->attachShader(relinked.get(), brokenFragment.get());
                gl->linkProgram(relinked.get());
                EXPECT_EQ(gl->getProgramParameter(relinked.get(), GL_LINK_STATUS), GL_FALSE);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the working program in use and a blue screen.
        gl->useProgram(program.get());
        gl->clearColor(0, 0, 1, 1);
        gl->clear(GL_COLOR_BUFFER_BIT);
        c.setUp();
        // Errors raised by setUp are drained, so the two reads below belong to the draws.
        while (gl->getError() != GL_NO_ERROR) { }
        LogCapture log;
        test::GLCallRecorder recorder;
        gl->drawArrays(GL_TRIANGLES, 0, 6);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
        gl->drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, 0);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
        EXPECT_EQ(recorder.count("glDrawArrays") + recorder.count("glDrawElements"), 0u);
        // One log line for each refused draw: two draws, two lines.
        EXPECT_EQ(log.count("Error(GL_INVALID_OPERATION): no valid shader program in use"), 2u);
        // Still the blue clear.
        EXPECT_EQ(pixelAt(*gl, 10, 10), 0x0000ffffu);
        EXPECT_TRUE(test::currentMirrorMatchesGL());
    }

    // A program deleted while in use is only flagged: it stays a program and goes on drawing
    // until another one is used, and cannot be taken up again.
    {
        // drawQuad leaves doomed in use with black.
        auto doomed = makeProgram(*gl);
        const float black[4] = { 0, 0, 0, 1 };
        drawQuad(*gl, doomed.get(), black);
        const auto colour
            = gl->uniformLocation(gl->getUniformLocation(doomed.get(), "colour").toNumber(), doomed.get());
        gl->deleteProgram(doomed.get());
        EXPECT_TRUE(gl->isProgram(doomed.get()));
        EXPECT_EQ(gl->getProgramParameter(doomed.get(), GL_DELETE_STATUS), GL_TRUE);
        // Green set on the flagged program and drawn: the pixel turns 0x00ff00ffu.
        gl->uniform4f(colour, 0, 1, 0, 1);
        gl->drawArrays(GL_TRIANGLES, 0, 6);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(pixelAt(*gl, 10, 10), 0x00ff00ffu);
        // Moving to program releases doomed, so taking it up again is refused.
        gl->useProgram(program.get());
        gl->useProgram(doomed.get());
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
        EXPECT_TRUE(test::currentMirrorMatchesGL());
    }

    // A program that failed to link leaves the one in use in place, as GL does.
    gl->useProgram(program.get());
    // broken failed its link, so program, whose colour uniform still holds red, stays in use and
    // the draw goes red.
    gl->useProgram(broken.get());
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    gl->drawArrays(GL_TRIANGLES, 0, 6);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(pixelAt(*gl, 10, 10), 0xff0000ffu);
}

TEST_F(WebGLTest, RefusedCallsAreReportedByGetErrorOncePerKindInTheirOrder)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    LogCapture log;
    gl->viewport(0, 0, -1, 1); // INVALID_VALUE
    gl->cullFace(GL_CW); // INVALID_ENUM
    gl->viewport(0, 0, 1, -1); // INVALID_VALUE again: kept once
    // Both viewport refusals are logged, though getError below reports the kind once.
    EXPECT_EQ(log.count("Error(GL_INVALID_VALUE)"), 2u);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    // GL's own errors still come through once ours are read.
    gl->cullFace(GL_CW);
    // cullFace(GL_CW) is refused by the context as INVALID_ENUM, while the clear reaches GL and GL
    // raises INVALID_VALUE; the context's error comes first, then GL's.
    gl->clear(0x1); // a bit GL refuses itself
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A page that probes every enum fails thousands of calls: the log takes the first few hundred
// and one notice, while getError keeps answering for every call.
TEST_F(WebGLTest, AContextThatKeepsFailingStopsFillingTheLog)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    LogCapture log;
    // 1000 identical refusals.
    for (int i = 0; i < 1000; ++i)
        gl->cullFace(GL_CW);
    // 256 lines, then one notice; the other 744 refusals are not logged.
    EXPECT_EQ(log.count("WebGL.cullFace: Error(GL_INVALID_ENUM)"), 256u);
    EXPECT_EQ(log.count("too many errors"), 1u);
    gl->viewport(0, 0, -1, 1);
    // The first read still gives the loop's INVALID_ENUM; INVALID_VALUE is kept once for both
    // viewport calls, and neither was logged.
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_ENUM));
    gl->viewport(0, 0, -1, 1);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(log.count("Error(GL_INVALID_VALUE)"), 0u);

    // Each context has its own allowance.
    auto other = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    // The new context logs its refusal again, on an allowance of its own.
    other->viewport(0, 0, -1, 1);
    EXPECT_EQ(log.count("Error(GL_INVALID_VALUE)"), 1u);
}

TEST_F(WebGLTest, InvalidStateValuesAreRefusedAndTheMirrorStaysTrue)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    // Deleted before any bind, so binding it later is refused.
    auto deleted = gl->createFramebuffer();
    gl->deleteFramebuffer(deleted.get());
    auto buffer = gl->createBuffer();
    // A buffer is bound, so the attribute pointer refusals below concern type and size, not a
    // missing buffer.
    gl->bindBuffer(GL_ARRAY_BUFFER, buffer.get());

    LogCapture log;
    gl->blendFunc(GL_FLOAT, GL_ONE);
    gl->blendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, 0x1234);
    gl->cullFace(GL_CW);
    gl->frontFace(GL_BACK);
    gl->stencilFunc(GL_KEEP, 0, 0xff);
    gl->stencilOp(GL_KEEP, GL_KEEP, GL_NEVER);
    gl->stencilMaskSeparate(GL_CCW, 0);
    gl->vertexAttribPointer(0, 2, GL_INT, false, 0, 0);
    gl->vertexAttribPointer(0, 5, GL_FLOAT, false, 0, 0);
    gl->viewport(0, 0, -1, 4);
    gl->bindFramebuffer(GL_FRAMEBUFFER, deleted.get());
    // INVALID_ENUM: GL_FLOAT as a blend factor, 0x1234, CW as a face, BACK as a winding, KEEP as a
    // function, NEVER as an op, CCW as a face, INT as an attribute type: 8. INVALID_VALUE: size 5
    // and width -1: 2.
    EXPECT_EQ(log.count("Error(GL_INVALID_ENUM)"), 8u);
    EXPECT_EQ(log.count("Error(GL_INVALID_VALUE)"), 2u);
    EXPECT_TRUE(log.contains("WebGL.bindFramebuffer: Error(GL_INVALID_OPERATION): framebuffer deleted"));
    // The refused bind left the default framebuffer bound.
    EXPECT_TRUE(gl->drawsToScreen());
    // getError reports each kind of refusal once, in their order; GL itself saw none of the calls.
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(WebGLTest, DeletingTheBoundFramebufferRebindsTheDefault)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto framebuffer = gl->createFramebuffer();
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);

    // Attaching while the default framebuffer is bound does nothing.
    test::GLCallRecorder recorder;
    // Without a framebuffer of the page's bound, the attach makes no GL call.
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 0);
    EXPECT_EQ(recorder.count("glFramebufferTexture2D"), 0u);

    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    EXPECT_FALSE(gl->drawsToScreen());
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 0);
    // Bound and attached, the framebuffer is complete and getParameter names it.
    EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);
    ScriptValue binding = gl->getParameter(GL_FRAMEBUFFER_BINDING);
    EXPECT_EQ(binding.payload.object, framebuffer.get());

    gl->deleteFramebuffer(framebuffer.get());
    // Deleting releases the GL name, so the object reads 0.
    EXPECT_EQ(framebuffer->name(), 0u);
    EXPECT_TRUE(gl->drawsToScreen());
    EXPECT_EQ(gl->getParameter(GL_FRAMEBUFFER_BINDING).payload.object, nullptr);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // GL's binding is the screen's own framebuffer name, not 0.
    EXPECT_EQ(static_cast<GLuint>(bound), screen().getFramebuffer());
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// An empty attachment answers only its type (NONE); its name and any other parameter are
// INVALID_ENUM with null, and COLOR_ATTACHMENT1 names nothing until WEBGL_draw_buffers is on.
// The main canvas's context shares the screen's GL context: a frame presented between two of the
// script's calls leaves its renderbuffer bound, for queries and storage alike.
TEST_F(WebGLTest, PresentingKeepsTheMainCanvasRenderbufferBinding)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    ASSERT_EQ(gl->glContext(), &screen());
    auto renderbuffer = gl->createRenderbuffer();
    gl->bindRenderbuffer(GL_RENDERBUFFER, renderbuffer.get());
    gl->renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 2, 3);
    // A frame presented between the script's calls runs on this same GL context.
    screen().swapBuffers();
    // Queries after the swap still see the 2 x 3 renderbuffer, so the binding survived the
    // present.
    EXPECT_EQ(gl->queryRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH).toNumber(), 2);
    EXPECT_EQ(gl->queryRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT).toNumber(), 3);
    gl->renderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, 5, 4);
    screen().swapBuffers();
    EXPECT_EQ(gl->queryRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH).toNumber(), 5);
    // RGBA4 has red bits, so a nonzero red size shows the second storage went to this
    // renderbuffer.
    EXPECT_NE(gl->queryRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_RED_SIZE).toNumber(), 0);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    // No error across the two swaps, and GL agrees with the mirror.
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    // The screen still shows frames of its own size.
    EXPECT_EQ(layer()->lastFrame().width, kSize);

    // A canvas of its own, drawn through the screen's context, is current when the frame goes.
    auto child = makeContext();
    // The screen has gl as its user, so child gets a context of its own, drawn offscreen.
    auto other = child->createRenderbuffer();
    child->bindRenderbuffer(GL_RENDERBUFFER, other.get());
    child->renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 6, 7);
    screen().swapBuffers();
    EXPECT_EQ(child->queryRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH).toNumber(), 6);
    EXPECT_EQ(child->getError(), static_cast<GLenum>(GL_NO_ERROR));
    // Each context answers from its own binding: 6 for child, 5 for gl.
    EXPECT_EQ(gl->queryRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH).toNumber(), 5);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(WebGLTest, FramebufferAttachmentQueriesOnEmptyAndExtraColorPoints)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto framebuffer = gl->createFramebuffer();
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    struct Case {
        GLenum attachment, pname;
        bool isNull;
        GLenum error;
    };
    // An empty point answers TYPE as NONE with no error; NAME and LEVEL are INVALID_ENUM with
    // null. DEPTH_STENCIL is a point in WebGL 1; COLOR_ATTACHMENT1 without the extension is not.
    const Case cases[] = {
        { GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, false, GL_NO_ERROR },
        { GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, true, GL_INVALID_ENUM },
        { GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, true, GL_INVALID_ENUM },
        { GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, false, GL_NO_ERROR },
        { GL_COLOR_ATTACHMENT0 + 1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, true, GL_INVALID_ENUM },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << "attachment 0x" << std::hex << c.attachment << " pname 0x" << c.pname);
        const ScriptValue value
            = gl->getFramebufferAttachmentParameter(GL_FRAMEBUFFER, c.attachment, c.pname);
        if (c.isNull) {
            EXPECT_EQ(value.type(), ScriptValue::Object);
            EXPECT_EQ(value.payload.object, nullptr);
        } else {
            EXPECT_EQ(value.toNumber(), GL_NONE);
        }
        EXPECT_EQ(gl->getError(), c.error);
    }
    // Only where the driver offers the extension; getExtension is also what enables it.
    if (gl->getExtension("WEBGL_draw_buffers").type() == ScriptValue::Object) {
        EXPECT_EQ(gl->getFramebufferAttachmentParameter(
                        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + 1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE)
                      .toNumber(),
            GL_NONE);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(WebGLTest, UniformVectorsPassWholeVectorsAndNullLocationsChangeNothing)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto vertex = gl->createShader(GL_VERTEX_SHADER);
    auto fragment = gl->createShader(GL_FRAGMENT_SHADER);
    // p gets whatever location the link picks; this test draws nothing.
    gl->shaderSource(vertex.get(), "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }");
    gl->shaderSource(fragment.get(),
        "precision mediump float; uniform vec3 v[3]; uniform mat2 m;\n"
        "void main() { gl_FragColor = vec4(v[0] + v[1] + v[2], m[0][0]); }");
    gl->compileShader(vertex.get());
    gl->compileShader(fragment.get());
    auto program = gl->createProgram();
    gl->attachShader(program.get(), vertex.get());
    gl->attachShader(program.get(), fragment.get());
    gl->linkProgram(program.get());
    ASSERT_EQ(gl->getProgramParameter(program.get(), GL_LINK_STATUS), GL_TRUE);
    gl->useProgram(program.get());

    // A name the program lacks answers an Object (null), not a Number.
    EXPECT_EQ(gl->getUniformLocation(program.get(), "missing").type(), ScriptValue::Object);
    // Subscripts past a GLint name no element (the driver would wrap 2^32 to 0).
    for (const char* name : { "v[4294967296]", "v[4294967298]", "v[2147483648]", "v[99999999999999999999]" })
        EXPECT_EQ(gl->getUniformLocation(program.get(), name).type(), ScriptValue::Object) << name;
    // 2^32 would wrap to v[0] and 2^32 + 2 to v[2]; 2^31 is one past INT32_MAX; the last exceeds
    // 64 bits. None of them raised an error.
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    ScriptValue v = gl->getUniformLocation(program.get(), "v");
    ASSERT_EQ(v.type(), ScriptValue::Number);
    const GLint location = gl->uniformLocation(v.toNumber(), program.get());
    const GLint location2
        = gl->uniformLocation(gl->getUniformLocation(program.get(), "v[2]").toNumber(), program.get());

    // 6 floats are two whole vec3s: v[2] keeps its zeros.
    const float values[9] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    // Three components per vector: 6 values set v[0] to (1, 2, 3) and v[1] to (4, 5, 6).
    gl->uniformfv(3, location, values, 6);
    float read[3] = { -1, -1, -1 };
    // A raw GL read: v[2] starts as zeros.
    glGetUniformfv(program->name(), location2, read);
    EXPECT_EQ(read[0], 0.0f);
    GLint location1
        = gl->uniformLocation(gl->getUniformLocation(program.get(), "v[1]").toNumber(), program.get());
    glGetUniformfv(program->name(), location1, read);
    // v[1].z is the sixth value, 6.
    EXPECT_EQ(read[2], 6.0f);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    // Anything but whole vectors is refused, and nothing is set.
    for (size_t count : { 0, 2, 7 }) {
        // 0 floats sets no vector, and 2 and 7 are not multiples of 3.
        gl->uniformfv(3, location2, values, count);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE)) << count << " floats";
    }
    glGetUniformfv(program->name(), location2, read);
    EXPECT_EQ(read[0], 0.0f);

    // A null location reaches GL as -1, which changes nothing and raises no error.
    gl->uniform3f(-1, 9, 9, 9);
    // A 2 x 2 matrix at location -1, with the same effect.
    gl->uniformMatrixfv(2, -1, false, values, 4);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));

    // GL ES 2 takes one fragment shader per program: a second one is refused before GL.
    LogCapture log;
    auto extra = gl->createShader(GL_FRAGMENT_SHADER);
    // extra need not even compile: program already holds a fragment shader.
    gl->attachShader(program.get(), extra.get());
    EXPECT_TRUE(log.contains("WebGL.attachShader: Error(GL_INVALID_OPERATION)"));
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(WebGLTest, ShadersOfOtherVersionsAreRefused)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto shader = gl->createShader(GL_FRAGMENT_SHADER);
    LogCapture log;
    // Leading spaces before #version 300 es still count; shaderSource refuses it, and the compile
    // that follows fails.
    gl->shaderSource(shader.get(),
        "  #version 300 es\nprecision mediump float; out vec4 c; void main() { c = vec4(1.0); }");
    gl->compileShader(shader.get());
    EXPECT_TRUE(log.contains("WebGL.shaderSource: Error(GL_INVALID_VALUE)"));
    EXPECT_EQ(gl->getShaderParameter(shader.get(), GL_COMPILE_STATUS), GL_FALSE);

    log.clear();
    // #version 100 is the version WebGL 1 shaders are written in; it compiles with nothing logged.
    gl->shaderSource(
        shader.get(), "#version 100\nprecision mediump float; void main() { gl_FragColor = vec4(1.0); }");
    gl->compileShader(shader.get());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(gl->getShaderParameter(shader.get(), GL_COMPILE_STATUS), GL_TRUE);
}

TEST_F(WebGLTest, GetParameterResultTypes)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    struct Case {
        GLenum pname;
        uint32_t type;
    };
    // Scalars answer Number or Bool, ranges and boxes typed arrays, strings String, and bindings
    // Object; a pname WebGL 1 does not know answers an Object (null).
    const Case cases[] = {
        { GL_LINE_WIDTH, ScriptValue::Number },
        { GL_BLEND, ScriptValue::Bool },
        { GL_CULL_FACE_MODE, ScriptValue::Number },
        { GL_MAX_VERTEX_ATTRIBS, ScriptValue::Number },
        { GL_MAX_TEXTURE_SIZE, ScriptValue::Number },
        { GL_DEPTH_RANGE, ScriptValue::Float32Array },
        { GL_COLOR_CLEAR_VALUE, ScriptValue::Float32Array },
        { GL_VIEWPORT, ScriptValue::Int32Array },
        { GL_MAX_VIEWPORT_DIMS, ScriptValue::Int32Array },
        { GL_COLOR_WRITEMASK, ScriptValue::Uint8Array },
        { GL_RENDERER, ScriptValue::String },
        { GL_VERSION, ScriptValue::String },
        { GL_FRAMEBUFFER_BINDING, ScriptValue::Object },
        { GL_TEXTURE_BINDING_2D, ScriptValue::Object },
        { GL_UNPACK_FLIP_Y_WEBGL, ScriptValue::Bool },
        { 0x8073 /* MAX_3D_TEXTURE_SIZE */, ScriptValue::Object },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pname 0x" << std::hex << c.pname);
        EXPECT_EQ(gl->getParameter(c.pname).type(), c.type);
    }
    // Version strings start with WebGL's own prefix rather than GL's.
    EXPECT_EQ(gl->getParameter(GL_VERSION).toString().rfind("WebGL 1.0 (", 0), 0u);
    EXPECT_EQ(gl->getParameter(GL_SHADING_LANGUAGE_VERSION).toString().rfind("WebGL GLSL ES 1.0 (", 0), 0u);
    EXPECT_EQ(gl->getParameter(GL_COLOR_CLEAR_VALUE).count, 4u);
    EXPECT_EQ(gl->getParameter(GL_FRAMEBUFFER_BINDING).payload.object, nullptr);

    // The viewport is what reached GL: canvas pixels mapped onto the screen.
    gl->viewport(1, 2, 10, 20);
    // At the fixture's one-to-one scale, the mapped size equals what was set.
    ScriptValue viewport = gl->getParameter(GL_VIEWPORT);
    ASSERT_EQ(viewport.count, 4u);
    const auto* box = static_cast<const int32_t*>(viewport.payload.bytes);
    EXPECT_EQ(box[2], 10);
    EXPECT_EQ(box[3], 20);

    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    EXPECT_EQ(gl->getParameter(GL_TEXTURE_BINDING_2D).payload.object, texture.get());
    // 3 is no valid alignment: it is refused and the default 4 stays; 8 is taken.
    gl->pixelStorei(GL_UNPACK_ALIGNMENT, 3);
    EXPECT_EQ(gl->getParameter(GL_UNPACK_ALIGNMENT).toNumber(), 4);
    gl->pixelStorei(GL_UNPACK_ALIGNMENT, 8);
    EXPECT_EQ(gl->getParameter(GL_UNPACK_ALIGNMENT).toNumber(), 8);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(WebGLTest, ViewportMapsOntoTheScreenOnlyForTheScreenFramebuffer)
{
    // The canvas is half the screen's size, so the canvas-to-screen scale sx is no longer 1.
    ScreenMetrics::setCanvasWidth(kSize / 2);
    ScreenMetrics::setCanvasHeight(kSize / 2);
    ScreenMetrics::recompute();
    const float sx = ScreenMetrics::getCanvasToScreenScaleX();
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(
        new WebGLRenderingContext(nullptr, 7, kSize / 2, kSize / 2));
    // On the default framebuffer GL gets the viewport scaled: width 10 becomes 10 * sx, truncated
    // to an int.
    gl->viewport(0, 0, 10, 10);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], static_cast<GLint>(10 * sx));

    auto framebuffer = gl->createFramebuffer();
    // Binding a framebuffer of the page's sends the viewport unscaled: it draws in texels, not
    // screen pixels.
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 10);
    // Back on the default framebuffer, the scaled viewport is sent again.
    gl->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], static_cast<GLint>(10 * sx));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(WebGLTest, BoundTexturesStayAliveAndDeletingReleasesThem)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto texture = gl->createTexture();
    WebGLTexture* raw = texture.get();
    gl->bindTexture(GL_TEXTURE_2D, raw);
    // Two references: the ObjectRef and the binding.
    EXPECT_EQ(raw->refCount(), 2);
    texture = nullptr;
    EXPECT_TRUE(gl->isTexture(raw)) << "a bound texture lives on";
    gl->deleteTexture(raw); // releases the binding's reference: the object goes
    EXPECT_EQ(gl->getParameter(GL_TEXTURE_BINDING_2D).payload.object, nullptr);
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    // A context that goes leaves no texture references behind for its GL context.
    auto other = gl->createTexture();
    // other stays bound on unit 0 when its context goes.
    gl->bindTexture(GL_TEXTURE_2D, other.get());
    gl = nullptr;
    // The context's binding reference is gone, leaving only the test's; and no texture binding
    // state is left.
    EXPECT_EQ(other->refCount(), 1);
    EXPECT_EQ(WebGLTextureBindings::stateCount(), 0u);
}

TEST_F(WebGLTest, RenderbufferAndTextureQueries)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto renderbuffer = gl->createRenderbuffer();
    gl->bindRenderbuffer(GL_RENDERBUFFER, renderbuffer.get());
    gl->renderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, 4, 2);
    EXPECT_EQ(gl->getRenderbufferParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH), 4);
    // An unknown pname answers -1.
    EXPECT_EQ(gl->getRenderbufferParameter(GL_RENDERBUFFER, 0x8CAB /* RENDERBUFFER_SAMPLES */), -1);
    LogCapture log;
    // GL_RGBA is not an internal format for renderbuffers.
    gl->renderbufferStorage(GL_RENDERBUFFER, GL_RGBA, 4, 2);
    EXPECT_TRUE(log.contains("WebGL.renderbufferStorage: Error(GL_INVALID_ENUM): invalid internalformat"));
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    EXPECT_EQ(gl->getTexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
    // GL_TEXTURE_2D is a target, not a parameter: -1.
    EXPECT_EQ(gl->getTexParameter(GL_TEXTURE_2D, GL_TEXTURE_2D), -1);
    test::GLCallRecorder recorder;
    // finish reaches GL as glFlush and not glFinish.
    gl->finish();
    EXPECT_EQ(recorder.count("glFlush"), 1u);
    EXPECT_EQ(recorder.count("glFinish"), 0u);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(WebGLTest, ResizeIsCutToTheDeviceLimit)
{
    auto screenContext
        = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto gl = makeContext();
    gl->makeCurrent();
    // The child GL context's largest texture side is the limit for the drawing buffer.
    const int limit = gl->glContext()->maxTextureSize();
    LogCapture log;
    // limit + 10 is cut to limit, height 3 kept; the log names the size asked for.
    gl->resize(limit + 10, 3);
    EXPECT_TRUE(
        log.contains("CanvasResize(" + std::to_string(limit + 10) + ", 3) exceeds the limitted size("));
    EXPECT_EQ(gl->canvasWidth(), limit);
    EXPECT_EQ(gl->canvasHeight(), 3);
    // After a small resize the drawing buffer is complete again.
    gl->resize(5, 6);
    EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);
    EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));
}

TEST_F(WebGLTest, TempFilesAreNamedByTheHostAndFailuresGiveNoPath)
{
    std::string written;
    WebGLHost host;
    host.mainGLContext = [this] { return &screen(); };
    host.makeTempFilePath = [&](std::string_view extension, std::string& disk, std::string& script) {
        disk = written;
        script = "temp://shot" + std::string(extension);
        return true;
    };
    WebGLHost::install(std::move(host));
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    gl->clearColor(1, 1, 1, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);

    written = test::failureImagePath("webgl-temp-file");
    // The 4 x 4 source rectangle scaled to 2 x 2, as PNG at quality 1; the answer is the script
    // path ending in .png.
    EXPECT_EQ(gl->toTempFilePathSync(0, 0, 4, 4, 2, 2, false, 1), "temp://shot.png");
    int width = 0;
    int height = 0;
    unsigned char* pixels
        = decode_image_file(written.c_str(), &width, &height, GL_UNSIGNED_BYTE, 4, false, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 2);
    // The first byte is the red of the white clear.
    EXPECT_EQ(pixels[0], 255);
    free(pixels);
    std::remove(written.c_str());

    // Saving fails: no path.
    written = "/nonexistent-folder/shot.jpg";
    // The folder does not exist, so writing the JPEG fails and the answer is empty.
    LogCapture log;
    EXPECT_EQ(gl->toTempFilePathSync(0, 0, 4, 4, 4, 4, true, 0.8f), "");
    // Sizes beyond a browser's largest canvas: refused before the host is asked.
    written = test::failureImagePath("webgl-temp-file-3");
    // 16384 x 16384 = 268435456 and 4097 x 4096 = 16781312 both exceed 16777216 = 4096 x 4096; no
    // file appears at written.
    EXPECT_EQ(gl->toTempFilePathSync(0, 0, 4, 4, 16384, 16384, false, 1), "");
    EXPECT_EQ(gl->toTempFilePathSync(0, 0, 4, 4, 4097, 4096, false, 1), "");
    EXPECT_TRUE(log.contains("Canvas area exceeds the maximum limit (width * height > 16777216)."));
    EXPECT_FALSE(std::filesystem::exists(written));
    // Reading fails (an incomplete framebuffer is bound): no path.
    auto framebuffer = gl->createFramebuffer();
    // A framebuffer with no attachment is incomplete, so reading it fails.
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    written = test::failureImagePath("webgl-temp-file-2");
    EXPECT_EQ(gl->toTempFilePathSync(0, 0, 4, 4, 4, 4, false, 1), "");
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST(WebGLExtensionRegistryTest, AnswersFromTheExtensionString)
{
    // Four GL extensions; the list below adds those the runtime offers without any.
    WebGLExtensionRegistry all(
        "GL_OES_standard_derivatives GL_IMG_texture_compression_pvrtc GL_OES_texture_float "
        "GL_OES_compressed_ETC1_RGB8_texture");
    // Listed in the order browsers give (pages walk the list and may depend on its order).
    EXPECT_EQ(all.supportedList(),
        (std::vector<std::string> { "ANGLE_instanced_arrays", "EXT_shader_texture_lod", "EXT_sRGB",
            "OES_fbo_render_mipmap", "OES_standard_derivatives", "OES_texture_float",
            "OES_vertex_array_object", "WEBGL_compressed_texture_etc", "WEBGL_compressed_texture_etc1",
            "WEBGL_compressed_texture_pvrtc", "WEBGL_debug_renderer_info", "WEBGL_debug_shaders",
            "WEBGL_lose_context", "WEBGL_multi_draw" }));
    EXPECT_EQ(all.extensionId("OES_texture_float"), WebGLExtensionRegistry::kTextureFloat);
    // Browsers no longer take vendor prefixes: a prefixed name is not supported.
    EXPECT_EQ(all.extensionId("WEBKIT_OES_texture_float"), WebGLExtensionRegistry::kNotSupported);
    EXPECT_EQ(all.extensionId("MOZ_WEBGL_compressed_texture_etc1"), WebGLExtensionRegistry::kNotSupported);
    // Names match without regard to case.
    EXPECT_EQ(all.extensionId("oes_Standard_Derivatives"), WebGLExtensionRegistry::kStandardDerivatives);
    // Not in the string: unsupported. The truncated name matches nothing either.
    EXPECT_EQ(all.extensionId("OES_element_index_uint"), WebGLExtensionRegistry::kNotSupported);
    EXPECT_EQ(all.extensionId("OES_texture_floa"), WebGLExtensionRegistry::kNotSupported);

    // Only the extensions the runtime offers by itself (and those OpenGL ES 3.0, every
    // context's own, backs: its ETC and sRGB formats, its explicit-level lookups) are left
    // without their GL extension.
    WebGLExtensionRegistry none("GL_OES_texture GL_OES_texture_float_linea");
    // Neither name in the string is a known GL extension; names that are only part of a real one
    // do not count.
    EXPECT_EQ(none.supportedList(),
        (std::vector<std::string> { "ANGLE_instanced_arrays", "EXT_shader_texture_lod", "EXT_sRGB",
            "OES_fbo_render_mipmap", "OES_vertex_array_object", "WEBGL_compressed_texture_etc",
            "WEBGL_debug_renderer_info", "WEBGL_debug_shaders", "WEBGL_lose_context", "WEBGL_multi_draw" }));
    EXPECT_EQ(none.extensionId("OES_texture_float"), WebGLExtensionRegistry::kNotSupported);

    // WebGL 2 offers none of WebGL 1's extensions that became its own calls, and the ETC
    // formats OpenGL ES 3.0 has of its own.
    WebGLExtensionRegistry webgl2(
        "GL_OES_texture_float GL_OES_texture_float_linear GL_EXT_color_buffer_float GL_EXT_draw_buffers", 2);
    // The second argument, 2, asks for WebGL 2's list.
    EXPECT_EQ(webgl2.supportedList(),
        (std::vector<std::string> { "EXT_color_buffer_float", "OES_texture_float_linear",
            "WEBGL_compressed_texture_etc", "WEBGL_debug_renderer_info", "WEBGL_debug_shaders",
            "WEBGL_lose_context", "WEBGL_multi_draw" }));
    EXPECT_EQ(webgl2.extensionId("OES_vertex_array_object"), WebGLExtensionRegistry::kNotSupported);
}

// Names with a character outside the shading language's set are refused with INVALID_VALUE;
// the colour-space conversion flag reads back as set.
TEST_F(WebGLTest, NamesOutsideTheShadingCharacterSetAreInvalidValues)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto program = makeProgram(*gl);
    // Quote, dollar, backtick, at, backslash and apostrophe, a control byte, and bytes outside
    // ASCII.
    for (const char* name :
        { "colour\"", "colour$", "colour`", "colour@", "colour\\", "colour'", "col\x01", "col\xc3\xa9" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(gl->getUniformLocation(program.get(), name).type(), ScriptValue::Object);
        EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_VALUE));
        EXPECT_EQ(gl->getAttribLocation(program.get(), name), -1);
        EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_VALUE));
        gl->bindAttribLocation(program.get(), 1, name);
        EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_VALUE));
    }
    // The plain name still resolves, with no error.
    EXPECT_EQ(gl->getUniformLocation(program.get(), "colour").type(), ScriptValue::Number);
    EXPECT_EQ(gl->getError(), GLenum(GL_NO_ERROR));

    // The default is BROWSER_DEFAULT_WEBGL; NONE is taken, and 7 is refused with NONE kept.
    EXPECT_EQ(gl->getParameter(GL_UNPACK_COLORSPACE_CONVERSION_WEBGL).toNumber(), GL_BROWSER_DEFAULT_WEBGL);
    gl->pixelStorei(GL_UNPACK_COLORSPACE_CONVERSION_WEBGL, GL_NONE);
    EXPECT_EQ(gl->getParameter(GL_UNPACK_COLORSPACE_CONVERSION_WEBGL).toNumber(), GL_NONE);
    gl->pixelStorei(GL_UNPACK_COLORSPACE_CONVERSION_WEBGL, 7);
    EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(gl->getParameter(GL_UNPACK_COLORSPACE_CONVERSION_WEBGL).toNumber(), GL_NONE);
}

// The anisotropy of a texture reads back once its extension is enabled.
TEST_F(WebGLTest, TextureAnisotropyReadsBackOnlyWithItsExtension)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    // Before the extension is enabled the pname is unknown: null with INVALID_ENUM.
    EXPECT_EQ(
        gl->queryTexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT).type(), ScriptValue::Object);
    EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_ENUM));
    if (gl->getExtension("EXT_texture_filter_anisotropic").payload.object == nullptr)
        GTEST_SKIP() << "EXT_texture_filter_anisotropic is not offered by this driver";
    gl->texParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 2.0f);
    EXPECT_EQ(gl->queryTexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT).toNumber(), 2.0);
    EXPECT_EQ(gl->getError(), GLenum(GL_NO_ERROR));
}

// A texture drawn at its own size stays sharp whatever anisotropy the page asks for (Mesa's
// software rasteriser widens every texel under anisotropic filtering), and the page reads back
// what it set.
TEST_F(WebGLTest, AnisotropyLeavesATextureDrawnAtItsOwnSizeSharp)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    if (gl->getExtension("EXT_texture_filter_anisotropic").payload.object == nullptr)
        GTEST_SKIP() << "EXT_texture_filter_anisotropic is not offered by this driver";
    // One white column in black, as wide as the screen.
    std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 4, 0);
    // Every texel opaque black, except the column x = kSize / 2, which is white.
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x)
            pixels[(static_cast<size_t>(y) * kSize + x) * 4 + 3] = 255;
        std::fill_n(pixels.begin() + (static_cast<ptrdiff_t>(y) * kSize + kSize / 2) * 4, 3, uint8_t { 255 });
    }
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    gl->texImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), pixels.size());
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->texParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 4.0f);
    EXPECT_EQ(gl->queryTexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT).toNumber(), 4.0);
    // gl_FragCoord.xy / kSize puts each fragment at the centre of its own texel, so linear
    // filtering alone returns that texel unblended.
    const std::string sampling = "precision highp float; uniform sampler2D t; uniform vec4 colour;"
                                 " void main() { gl_FragColor = texture2D(t, gl_FragCoord.xy / vec2("
        + std::to_string(kSize) + ".0)) * colour; }";
    auto program = makeProgram(*gl, sampling.c_str());
    const float white[4] = { 1, 1, 1, 1 };
    drawQuad(*gl, program.get(), white);
    EXPECT_EQ(gl->getError(), GLenum(GL_NO_ERROR));
    // The white column and its two neighbours: white, black, black.
    EXPECT_EQ(pixelAt(*gl, kSize / 2, kSize / 2), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(*gl, kSize / 2 - 1, kSize / 2), 0x000000FFu);
    EXPECT_EQ(pixelAt(*gl, kSize / 2 + 1, kSize / 2), 0x000000FFu);
}

// Depth clamp, clip control and the polygon offset clamp: refused until their extension is
// enabled, then set in GL, and set back to GL's defaults when the context leaves its GL context.
TEST_F(WebGLTest, RasterisationExtensionsReachGLOnlyOnceEnabled)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    const auto supported = gl->getSupportedExtensions();
    // All three extensions are needed; the test is skipped if any is missing.
    for (const char* name : { "EXT_depth_clamp", "EXT_clip_control", "EXT_polygon_offset_clamp" }) {
        if (std::count(supported.begin(), supported.end(), name) == 0)
            GTEST_SKIP() << name << " is not offered by this driver";
    }
    // Before getExtension: the pnames and the enable are INVALID_ENUM, and clipControl is
    // INVALID_OPERATION.
    EXPECT_EQ(gl->getParameter(GL_DEPTH_CLAMP_WEBGL).type(), ScriptValue::Object);
    EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_ENUM));
    gl->enable(GL_DEPTH_CLAMP_WEBGL);
    EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_ENUM));
    gl->clipControl(GL_UPPER_LEFT_WEBGL, GL_ZERO_TO_ONE_WEBGL);
    EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gl->getParameter(GL_CLIP_ORIGIN_WEBGL).type(), ScriptValue::Object);
    EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_ENUM));

    // getExtension enables each one.
    for (const char* name : { "EXT_depth_clamp", "EXT_clip_control", "EXT_polygon_offset_clamp" })
        ASSERT_NE(gl->getExtension(name).payload.object, nullptr);
    gl->enable(GL_DEPTH_CLAMP_WEBGL);
    EXPECT_TRUE(gl->getParameter(GL_DEPTH_CLAMP_WEBGL).toBool());
    EXPECT_TRUE(platform::glApi.isEnabled(GL_DEPTH_CLAMP_WEBGL));
    gl->clipControl(GL_UPPER_LEFT_WEBGL, GL_LOWER_LEFT_WEBGL);
    // LOWER_LEFT is an origin, not a depth mode, so the second argument is refused.
    EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_ENUM));
    gl->clipControl(GL_UPPER_LEFT_WEBGL, GL_ZERO_TO_ONE_WEBGL);
    GLint origin = 0;
    platform::glApi.getIntegerv(GL_CLIP_ORIGIN_WEBGL, &origin);
    EXPECT_EQ(origin, GLint(GL_UPPER_LEFT_WEBGL));
    EXPECT_EQ(gl->getParameter(GL_CLIP_DEPTH_MODE_WEBGL).toNumber(), GL_ZERO_TO_ONE_WEBGL);
    // Factor 1, units 2, clamp 3.
    gl->polygonOffsetClamp(1, 2, 3);
    EXPECT_EQ(gl->getParameter(GL_POLYGON_OFFSET_CLAMP_WEBGL).toNumber(), 3);
    EXPECT_EQ(gl->getParameter(GL_POLYGON_OFFSET_UNITS).toNumber(), 2);
    // The plain call clears the clamp.
    gl->polygonOffset(4, 5);
    // The plain call set factor 4 and units 5 with no error.
    EXPECT_EQ(gl->getParameter(GL_POLYGON_OFFSET_CLAMP_WEBGL).toNumber(), 0);
    EXPECT_EQ(gl->getError(), GLenum(GL_NO_ERROR));

    // The screen's GL context draws on for others: the flipped origin must not stay behind.
    gl = nullptr;
    // With the context gone, clip origin and depth clamp are back at GL's defaults on the screen's
    // GL context.
    screen().makeCurrent();
    platform::glApi.getIntegerv(GL_CLIP_ORIGIN_WEBGL, &origin);
    EXPECT_EQ(origin, GLint(GL_LOWER_LEFT_WEBGL));
    EXPECT_FALSE(platform::glApi.isEnabled(GL_DEPTH_CLAMP_WEBGL));
}

// WEBGL_debug_renderer_info and WEBGL_debug_shaders answer from what the context knows.
TEST_F(WebGLTest, DebugExtensionsAnswerTheDriverNamesAndTheCompiledSource)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    gl->getParameter(GL_UNMASKED_RENDERER_WEBGL);
    // Unknown until the extension is enabled.
    EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_ENUM));
    ASSERT_NE(gl->getExtension("WEBGL_debug_renderer_info").payload.object, nullptr);
    // The unmasked renderer is GL's own renderer string.
    EXPECT_EQ(gl->getParameter(GL_UNMASKED_RENDERER_WEBGL).toString(),
        reinterpret_cast<const char*>(platform::glApi.getString(GL_RENDERER)));
    EXPECT_FALSE(gl->getParameter(GL_UNMASKED_VENDOR_WEBGL).toString().empty());

    auto shader = gl->createShader(GL_FRAGMENT_SHADER);
    gl->shaderSource(shader.get(), kFragmentShader);
    // Before any compile there is no translated source.
    EXPECT_EQ(gl->getTranslatedShaderSource(shader.get()), "");
    gl->compileShader(shader.get());
    const std::string compiled = gl->getTranslatedShaderSource(shader.get());
    // The compiled text keeps the shader's assignment, whatever else translation changed.
    EXPECT_NE(compiled.find("gl_FragColor = colour"), std::string::npos) << compiled;
    // A new source shows only once it is compiled; a refused one has none.
    gl->shaderSource(shader.get(), "void main() { undeclared = 1.0; }");
    // The uncompiled new source changes nothing yet; compiling it fails and leaves no translated
    // source.
    EXPECT_EQ(gl->getTranslatedShaderSource(shader.get()), compiled);
    gl->compileShader(shader.get());
    EXPECT_EQ(gl->getTranslatedShaderSource(shader.get()), "");
}

TEST_F(WebGLTest, GetExtensionMakesObjectsOnlyForSupportedNames)
{
    // Contexts made after this see only float textures as GL's extensions.
    WebGLRenderingContext::setExtensionStringForTesting("GL_OES_texture_float");
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    EXPECT_EQ(gl->getExtension("WEBKIT_OES_texture_float").payload.object, nullptr);
    // Lower case finds the extension; the object reports its proper name.
    ScriptValue first = gl->getExtension("oes_texture_float");
    ASSERT_EQ(first.type(), ScriptValue::Object);
    ASSERT_NE(first.payload.object, nullptr);
    EXPECT_STREQ(static_cast<WebGLExtension*>(first.payload.object)->getName(), "OES_texture_float");
    // The extension is enabled once: every later request answers the same object.
    ScriptValue second = gl->getExtension("OES_texture_float");
    // The same object as the first request.
    EXPECT_EQ(second.payload.object, first.payload.object);

    LogCapture log;
    // Not in the overridden string, so null, and the request is logged as not implemented.
    EXPECT_EQ(gl->getExtension("OES_standard_derivatives").payload.object, nullptr);
    EXPECT_TRUE(log.contains("gl.getExtension(OES_standard_derivatives) not implemented!"));

    // The real driver's list: this machine offers ETC1, float textures and derivatives, no PVRTC.
    WebGLRenderingContext::setExtensionStringForTesting(nullptr);
    // Made after the reset, so it reads the driver's real list.
    auto real = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    const auto supported = real->getSupportedExtensions();
    EXPECT_EQ(std::count(supported.begin(), supported.end(), "WEBGL_compressed_texture_pvrtc"), 0);
    EXPECT_EQ(std::count(supported.begin(), supported.end(), "OES_standard_derivatives"), 1);
}

} // namespace
} // namespace vesko

namespace vesko {
namespace {

// Fixture for uploads between contexts and for the texture manager: the same screen and host as
// WebGLTest, plus canvases made through getContext and a texel reader.
class WebGLCopyTest : public test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        ScreenMetrics::setCanvasWidth(kSize);
        ScreenMetrics::setCanvasHeight(kSize);
        ScreenMetrics::recompute();
        WebGLHost host;
        host.mainGLContext = [this] { return &screen(); };
        WebGLHost::install(std::move(host));
    }
    void TearDown() override
    {
        WebGLHost::install({});
        GLTest::TearDown();
    }

    // A canvas with a WebGL context made the way getContext makes it: the canvas owns the
    // context, and unlinks it here as the page does when it goes.
    struct Canvas {
        // Null when setup stopped before the canvas was made; the destructor then has nothing to
        // unlink.
        ObjectRef<HTMLCanvasElement> element;
        WebGLRenderingContext* context { nullptr };
        ~Canvas()
        {
            if (element)
                element->unlink();
        }
    };

    std::unique_ptr<Canvas> makeCanvas(int width, int height, bool main = false)
    {
        // Registered before each getContext, so the canvas makes a WebGL context and owns it; main
        // marks the canvas as the page's main one, whose context draws on the screen.
        WebGLRenderingContext::registerCanvasFactory();
        auto canvas = std::make_unique<Canvas>();
        canvas->element = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement);
        canvas->element->setWidth(width);
        canvas->element->setHeight(height);
        canvas->element->setMainCanvas(main);
        canvas->context
            = static_cast<WebGLRenderingContext*>(canvas->element->getContext(CanvasContext::Type::WebGL, 7));
        return canvas;
    }

    ObjectRef<WebGLRenderingContext> makeCanvasContext(int width, int height)
    {
        auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement);
        canvas->setWidth(width);
        canvas->setHeight(height);
        // The caller holds the context; the canvas reference is dropped on return.
        return ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(canvas.get(), 7));
    }

    // The texel (x, y) of a texture, read through a framebuffer of `gl`.
    static uint32_t texel(WebGLRenderingContext& gl, WebGLTexture* texture, int x, int y)
    {
        // A framebuffer made and deleted for each read; the default framebuffer is bound again
        // afterwards.
        auto framebuffer = gl.createFramebuffer();
        gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
        gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        uint8_t rgba[4] = {};
        gl.readPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba, 4, ElementType::Uint8);
        gl.bindFramebuffer(GL_FRAMEBUFFER, nullptr);
        gl.deleteFramebuffer(framebuffer.get());
        return uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
    }
};

TEST_F(WebGLCopyTest, CanvasUploadsCopyTheSourceContextsPixels)
{
    auto main = makeCanvas(4, 4, true);
    WebGLRenderingContext* onScreen = main->context;
    ASSERT_NE(onScreen, nullptr);
    // The main canvas's context draws on the screen.
    ASSERT_TRUE(onScreen->drawsToScreen());
    // The main canvas: top half red, bottom half green (GL rows bottom first).
    onScreen->clearColor(0, 1, 0, 1);
    // GL rows 2 and 3, set by the scissor below, are the top half of the 4-row canvas.
    onScreen->clear(GL_COLOR_BUFFER_BIT);
    onScreen->enable(GL_SCISSOR_TEST);
    onScreen->scissor(0, 2, 4, 2);
    onScreen->clearColor(1, 0, 0, 1);
    onScreen->clear(GL_COLOR_BUFFER_BIT);
    onScreen->disable(GL_SCISSOR_TEST);

    auto other = makeCanvas(4, 4);
    other->context->clearColor(0, 0, 1, 1);
    other->context->clear(GL_COLOR_BUFFER_BIT);
    // The main canvas's context is the screen's user, so other is offscreen.
    EXPECT_NE(other->context->glContext(), &screen());

    auto target = makeCanvasContext(8, 8);
    auto texture = target->createTexture();
    target->bindTexture(GL_TEXTURE_2D, texture.get());

    // From the screen: read back and flipped, so texture row 0 is the canvas's top row.
    target->texImage2D_canvas(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, main->element.get());
    // Texel (1, 0) is texture row 0, the canvas's top: red; row 3 is the bottom: green.
    EXPECT_EQ(texel(*target, texture.get(), 1, 0), 0xff0000ffu);
    EXPECT_EQ(texel(*target, texture.get(), 1, 3), 0x00ff00ffu);
    EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));

    // From an offscreen context: copied from its framebuffer.
    target->texImage2D_canvas(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, other->element.get());
    // The offscreen canvas was cleared to blue throughout.
    EXPECT_EQ(texel(*target, texture.get(), 2, 2), 0x0000ffffu);
    target->texSubImage2D_canvas(GL_TEXTURE_2D, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, main->element.get());
    // Written at (0, 0), the main canvas's top row lands in texture row 0 again.
    EXPECT_EQ(texel(*target, texture.get(), 0, 0), 0xff0000ffu);

    // A canvas without a context allocates its size, 1 x 1 for an empty one.
    auto bare = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement);
    // A 0 x 0 canvas with no context.
    bare->setWidth(0);
    bare->setHeight(0);
    test::GLCallRecorder recorder;
    target->texImage2D_canvas(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, bare.get());
    ASSERT_EQ(recorder.count("glTexImage2D"), 1u);
    // args[3] of glTexImage2D is the width: 1.
    EXPECT_EQ(recorder.callsNamed("glTexImage2D")[0].args[3], 1);
    EXPECT_EQ(target->getError(), static_cast<GLenum>(GL_NO_ERROR));
    // The upload left the texture binding as it was.
    EXPECT_EQ(target->getParameter(GL_TEXTURE_BINDING_2D).payload.object, texture.get());
    EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));
}

TEST_F(WebGLCopyTest, ImageUploads)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, 4, 4));
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());

    // No image, or one not loaded yet: one zero texel.
    gl->texImage2D_image(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // One zero texel from a null image.
    EXPECT_EQ(texel(*gl, texture.get(), 0, 0), 0u);

    // Pixels of an encoded image, decoded at upload: 2 x 2, top row red, bottom row blue.
    const unsigned char rgba[16] = { 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255 };
    size_t size = 0;
    unsigned char* png = encode_png_to_memory(false, rgba, 2, 2, &size);
    ASSERT_NE(png, nullptr);
    auto image = ObjectRef<Image>::adopt(new Image);
    ASSERT_TRUE(image->loadFromMemory(png, size));
    free(png);
    // Set to 8 before the image upload; the last check shows it is still 8 afterwards.
    gl->pixelStorei(GL_UNPACK_ALIGNMENT, 8);
    // A 2 x 2 level with no data for the sub-image to fill.
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    gl->texSubImage2D_image(GL_TEXTURE_2D, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.get());
    // Texture row 0 is the image's top row: red.
    EXPECT_EQ(texel(*gl, texture.get(), 0, 0), 0xff0000ffu);
    EXPECT_EQ(texel(*gl, texture.get(), 1, 1), 0x0000ffffu);
    EXPECT_EQ(gl->getParameter(GL_UNPACK_ALIGNMENT).toNumber(), 8) << "the alignment is restored";

    // An image loaded synchronously is as loaded as one whose onload fired: a whole upload
    // takes its pixels, not the placeholder texel.
    EXPECT_TRUE(image->isLoaded());
    // A new texture, so the whole upload defines its level from the image alone.
    auto whole = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, whole.get());
    gl->texImage2D_image(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, image.get());
    EXPECT_EQ(texel(*gl, whole.get(), 1, 1), 0x0000ffffu);
    const uint8_t garbage[] = { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e' };
    auto failed = ObjectRef<Image>::adopt(new Image);
    // Bytes of no image format: loading fails and the image does not count as loaded.
    EXPECT_FALSE(failed->loadFromMemory(garbage, sizeof garbage));
    EXPECT_FALSE(failed->isLoaded());

    LogCapture log;
    // A null image on the sub-image form is refused and logged.
    gl->texSubImage2D_image(GL_TEXTURE_2D, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_TRUE(log.contains("WebGL.texSubImage2D: Error(GL_INVALID_VALUE): no image data"));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// UNPACK_FLIP_Y_WEBGL and UNPACK_PREMULTIPLY_ALPHA_WEBGL hold for every kind of source. Each
// source is 2 x 2: its top row red at half alpha, its bottom row opaque blue. A canvas holds
// that red premultiplied (128, 0, 0, 128): without the premultiply flag it is divided again
// (Chromium gives 255, 0, 0, 128 for it, and keeps it with the flag).
TEST_F(WebGLCopyTest, UnpackFlagsApplyToEverySource)
{
    auto main = makeCanvas(2, 2, true);
    WebGLRenderingContext* canvasSource = main->context;
    ASSERT_NE(canvasSource, nullptr);
    canvasSource->clearColor(0, 0, 1, 1);
    canvasSource->clear(GL_COLOR_BUFFER_BIT);
    canvasSource->enable(GL_SCISSOR_TEST);
    // GL row 1 is the top row of the 2 x 2 canvas.
    canvasSource->scissor(0, 1, 2, 1);
    // Red at half alpha, premultiplied: 128, 0, 0, 128.
    canvasSource->clearColor(128.0f / 255.0f, 0, 0, 128.0f / 255.0f);
    canvasSource->clear(GL_COLOR_BUFFER_BIT);
    canvasSource->disable(GL_SCISSOR_TEST);

    // Memory rows top first: red 255 at alpha 128, then opaque blue.
    const unsigned char rgba[16] = { 255, 0, 0, 128, 255, 0, 0, 128, 0, 0, 255, 255, 0, 0, 255, 255 };
    size_t size = 0;
    unsigned char* png = encode_png_to_memory(false, rgba, 2, 2, &size);
    ASSERT_NE(png, nullptr);
    auto image = ObjectRef<Image>::adopt(new Image);
    ASSERT_TRUE(image->loadFromMemory(png, size));
    free(png);

    auto gl = makeCanvasContext(4, 4);
    enum class Source { Memory, Image, Canvas };
    struct Case {
        Source source;
        bool flipY;
        bool premultiply;
        uint32_t row0; // texture row 0, as uploads name it: the source's first (top) row
        uint32_t row1;
    };
    // Memory with premultiply gives 255 x 128 / 255 = 128: 0x80000080. The canvas without
    // premultiply divides 128 by 128 / 255 to 255: 0xff000080. Flipping swaps the two rows.
    const Case cases[] = {
        { Source::Memory, false, false, 0xff000080u, 0x0000ffffu },
        { Source::Memory, true, false, 0x0000ffffu, 0xff000080u },
        { Source::Memory, false, true, 0x80000080u, 0x0000ffffu },
        { Source::Image, false, false, 0xff000080u, 0x0000ffffu },
        { Source::Image, true, true, 0x0000ffffu, 0x80000080u },
        { Source::Canvas, false, false, 0xff000080u, 0x0000ffffu },
        { Source::Canvas, true, false, 0x0000ffffu, 0xff000080u },
        { Source::Canvas, false, true, 0x80000080u, 0x0000ffffu },
        { Source::Canvas, true, true, 0x0000ffffu, 0x80000080u },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << "source " << int(c.source) << " flip " << c.flipY << " premultiply " << c.premultiply);
        auto texture = gl->createTexture();
        gl->bindTexture(GL_TEXTURE_2D, texture.get());
        // Both flags are set before every upload, so no case inherits another's.
        gl->pixelStorei(GL_UNPACK_FLIP_Y_WEBGL, c.flipY);
        gl->pixelStorei(GL_UNPACK_PREMULTIPLY_ALPHA_WEBGL, c.premultiply);
        switch (c.source) {
        case Source::Memory:
            gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba, sizeof rgba);
            break;
        case Source::Image:
            gl->texImage2D_image(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, image.get());
            break;
        case Source::Canvas:
            gl->texImage2D_canvas(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, main->element.get());
            break;
        }
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(texel(*gl, texture.get(), 1, 0), c.row0);
        EXPECT_EQ(texel(*gl, texture.get(), 1, 1), c.row1);
        // Sub-image uploads of a canvas follow the flag too.
        if (c.source == Source::Canvas) {
            // A 4 x 4 level of zeros, then the 2 x 2 canvas at (2, 2): texels (3, 2) and (3, 3)
            // take rows 0 and 1, and (1, 1) stays zero.
            gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
            gl->texSubImage2D_canvas(GL_TEXTURE_2D, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, main->element.get());
            EXPECT_EQ(texel(*gl, texture.get(), 3, 2), c.row0);
            EXPECT_EQ(texel(*gl, texture.get(), 3, 3), c.row1);
            EXPECT_EQ(texel(*gl, texture.get(), 1, 1), 0u) << "outside the sub-image";
        }
    }
    EXPECT_TRUE(test::currentMirrorMatchesGL(test::MirrorCheck::AfterSwitch));
}

// Storage made without data reads as zeros: textures (from memory, whatever the memory held
// before) and buffers.
TEST_F(WebGLCopyTest, UninitialisedStorageReadsAsZeros)
{
    auto gl = makeCanvasContext(4, 4);
    // Dirty memory for the driver to hand out again.
    for (int round = 0; round < 4; ++round) {
        // Four 64 x 64 textures filled with 0xab and deleted, leaving dirty memory for the driver
        // to reuse.
        auto dirty = gl->createTexture();
        gl->bindTexture(GL_TEXTURE_2D, dirty.get());
        std::vector<uint8_t> pixels(64 * 64 * 4, 0xab);
        gl->texImage2D(
            GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), pixels.size());
        gl->deleteTexture(dirty.get());
    }
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    // Null data: the level must read as zeros anyway.
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    auto framebuffer = gl->createFramebuffer();
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 0);
    // Filled with 0x55, so any byte not written by the read would show as nonzero.
    std::vector<uint8_t> read(64 * 64 * 4, 0x55);
    gl->readPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, read.data(), read.size(), ElementType::Uint8);
    // Every one of the 16384 bytes is 0.
    EXPECT_EQ(std::count(read.begin(), read.end(), 0), static_cast<long>(read.size()));

    // A renderbuffer's storage, with the clear state and scissor of the script in place.
    gl->clearColor(1, 1, 1, 1);
    // The script's white clear, one-pixel scissor and red-and-blue mask must not reach the
    // renderbuffer's zeroing.
    gl->enable(GL_SCISSOR_TEST);
    gl->scissor(0, 0, 1, 1);
    gl->colorMask(true, false, true, false);
    auto renderbuffer = gl->createRenderbuffer();
    gl->bindRenderbuffer(GL_RENDERBUFFER, renderbuffer.get());
    // The texture bound at this point, still attached, gets 0xab data again just before the
    // renderbuffer takes its place.
    std::vector<uint8_t> dirty(64 * 64 * 4, 0xab);
    gl->texImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, dirty.data(), dirty.size());
    gl->renderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, 64, 64);
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer.get());
    std::fill(read.begin(), read.end(), 0x55);
    gl->readPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, read.data(), read.size(), ElementType::Uint8);
    EXPECT_EQ(std::count(read.begin(), read.end(), 0), static_cast<long>(read.size()));
    // The script's state reads back untouched: scissor on, green clear 1, green mask off.
    EXPECT_EQ(gl->getParameter(GL_SCISSOR_TEST).type(), ScriptValue::Bool);
    EXPECT_TRUE(gl->isEnabled(GL_SCISSOR_TEST));
    const ScriptValue clear = gl->getParameter(GL_COLOR_CLEAR_VALUE);
    EXPECT_EQ(static_cast<const float*>(clear.payload.bytes)[1], 1.0f);
    const ScriptValue mask = gl->getParameter(GL_COLOR_WRITEMASK);
    EXPECT_EQ(static_cast<const uint8_t*>(mask.payload.bytes)[1], 0);
    gl->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(WebGLCopyTest, TexturesJoinTheTextureMemoryManager)
{
    // Owned by the test; the host's lambda hands out its address.
    ImageCache cache;
    WebGLHost host;
    host.mainGLContext = [this] { return &screen(); };
    host.imageCache = [&cache] { return &cache; };
    WebGLHost::install(std::move(host));

    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, 4, 4));
    auto texture = gl->createTexture();
    // Creating a texture registers one record with the manager.
    EXPECT_EQ(cache.textureCount(), 1u);
    EXPECT_EQ(texture->record().name, texture->name());
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    // Binding makes that record the manager's bound texture.
    EXPECT_EQ(cache.boundTexture(), &texture->record());

    // Drawing marks the bound texture as used in this generation.
    auto program = makeProgram(*gl);
    // A program in use, so the draw below is not refused.
    gl->useProgram(program.get());
    auto indices = gl->createBuffer();
    gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.get());
    // Three zero indices, one drawn as a point: enough for a draw with the texture bound.
    const uint16_t index[3] = { 0, 0, 0 };
    gl->bufferDataBytes(GL_ELEMENT_ARRAY_BUFFER, index, sizeof index, GL_STATIC_DRAW);
    gl->drawElements(GL_POINTS, 1, GL_UNSIGNED_SHORT, 0);
    // The draw stamps the bound texture's record with the current generation.
    EXPECT_EQ(texture->record().generation, cache.currentGeneration());

    gl->deleteTexture(texture.get());
    // Deleting unregisters the record and clears the bound texture.
    EXPECT_EQ(cache.textureCount(), 0u);
    EXPECT_EQ(cache.boundTexture(), nullptr);

    // A texture that dies without a delete call leaves the manager too.
    auto dropped = gl->createTexture();
    EXPECT_EQ(cache.textureCount(), 1u);
    dropped = nullptr;
    // Dropping the last reference with no delete call also unregisters it.
    EXPECT_EQ(cache.textureCount(), 0u);
    gl = nullptr;
}

// At the runtime's tear-down the manager goes before the contexts that still bind its textures.
TEST_F(WebGLCopyTest, ATextureThatOutlivesItsManagerLetsItGo)
{
    auto cache = std::make_unique<ImageCache>();
    WebGLHost host;
    host.mainGLContext = [this] { return &screen(); };
    // Reads cache on every call, so it answers null once the unique_ptr is reset.
    host.imageCache = [&cache] { return cache.get(); };
    WebGLHost::install(std::move(host));
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, 4, 4));
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    EXPECT_EQ(texture->imageCache(), cache.get());
    // The manager is destroyed while the texture is still bound, and the texture's link to it is
    // cleared.
    cache = nullptr;
    EXPECT_EQ(texture->imageCache(), nullptr);
    // Under ASan, a texture that reached the deleted manager fails here.
    texture = nullptr;
    // The texture goes before its context.
    gl = nullptr;
}

TEST_F(WebGLCopyTest, LoadedImagesAreCheckedAndUploadedThroughTheManager)
{
    // A real load: decoded on a worker, completed on the main thread.
    static int owner;
    // A static int's address is passed as the task system's owner.
    AsyncTaskSystem tasks(reinterpret_cast<NativeContext*>(&owner));
    ASSERT_TRUE(tasks.init());
    const unsigned char rgba[16] = { 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255 };
    auto image = ObjectRef<Image>::adopt(new Image);
    // 2 x 2 opaque green, encoded as a PNG data URL and decoded asynchronously.
    image->loadByBase64(encode_png_data_url(rgba, 2, 2, false, 0, 0));
    // Runs the main queue until the load completes.
    ASSERT_TRUE(test::pumpUntil([&] { return image->isLoaded(); }, [] { AsyncTaskSystem::runMainQueue(); }));

    ImageCache cache;
    WebGLHost host;
    host.mainGLContext = [this] { return &screen(); };
    host.imageCache = [&cache] { return &cache; };
    WebGLHost::install(std::move(host));
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, 4, 4));
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());

    LogCapture log;
    test::GLCallRecorder recorder;
    // internalformat RGBA against format RGB is refused.
    gl->texImage2D_image(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGB, GL_UNSIGNED_BYTE, image.get());
    EXPECT_TRUE(log.contains(
        "WebGL.texImage2D: Error(GL_INVALID_OPERATION): format must be the same as internalformat"));
    // RGB with 4_4_4_4 is refused: the type does not fit the format.
    gl->texImage2D_image(GL_TEXTURE_2D, 0, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, image.get());
    EXPECT_TRUE(log.contains("WebGL.texImage2D: Error(GL_INVALID_OPERATION): type does not match format"));
    EXPECT_EQ(recorder.count("glTexImage2D"), 0u);

    gl->texImage2D_image(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, image.get());
    EXPECT_EQ(recorder.count("glTexImage2D"), 1u);
    // The record takes the image's width, 2.
    EXPECT_EQ(texture->record().width, 2);
    EXPECT_EQ(texel(*gl, texture.get(), 1, 1), 0x00ff00ffu);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    gl = nullptr;
    texture = nullptr;
    // Context and texture go before the pool is destroyed.
    AsyncTaskSystem::destroyPool();
}

// An image wider than GL's largest texture is refused before anything is decoded.
TEST_F(WebGLCopyTest, ImagesBeyondTheMaximumTextureSizeAreRefusedUndecoded)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, 4, 4));
    ASSERT_GT(gl->maxTextureSize(), 0);
    // One past the largest texture side.
    const int wide = gl->maxTextureSize() + 1;
    // A GIF header alone: only its size is read when it loads.
    const uint8_t header[13]
        = { 'G', 'I', 'F', '8', '9', 'a', uint8_t(wide), uint8_t(wide >> 8), 1, 0, 0, 0, 0 };
    // The width goes into the header as two bytes, low byte first.
    auto image = ObjectRef<Image>::adopt(new Image);
    ASSERT_TRUE(image->loadFromMemory(header, sizeof header));
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    LogCapture log;
    test::GLCallRecorder recorder;
    gl->texImage2D_image(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, image.get());
    // Both forms are refused with INVALID_VALUE, and neither reaches GL.
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
    gl->texSubImage2D_image(GL_TEXTURE_2D, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.get());
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(recorder.count("glTexImage2D"), 0u);
    EXPECT_EQ(recorder.count("glTexSubImage2D"), 0u);
    EXPECT_TRUE(log.contains("the image is larger than the maximum texture size"));
}

TEST_F(WebGLCopyTest, AnImageFileReplacedAfterItsLoadIsNeverReadAtTheOldSize)
{
    // The documents folder lives in a temporary home for the test.
    test::TempHome home;
    ASSERT_TRUE(platform::Paths::makeDirectories(platform::Paths::documents()));
    const std::string path = platform::Paths::documents() + "/swap.png";
    // Writes a side x side PNG, every byte 0x80, at path.
    auto writePng = [&](int side) {
        std::vector<unsigned char> rgba(size_t(side) * side * 4, 0x80);
        size_t size = 0;
        unsigned char* png = encode_png_to_memory(false, rgba.data(), side, side, &size);
        ASSERT_NE(png, nullptr);
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(png, 1, size, file);
        std::fclose(file);
        free(png);
    };
    writePng(512);
    static int owner;
    AsyncTaskSystem tasks(reinterpret_cast<NativeContext*>(&owner));
    ASSERT_TRUE(tasks.init());
    auto image = ObjectRef<Image>::adopt(new Image);
    // Loads by path and pumps the main queue until the load finishes.
    image->loadByPath(path);
    ASSERT_TRUE(test::pumpUntil([&] { return image->isLoaded(); }, [] { AsyncTaskSystem::runMainQueue(); }));
    ASSERT_EQ(image->width(), 512);
    // The game's server (or the game) swaps the file for a 1x1 one before the upload.
    writePng(1);
    // The load's own pixels, decoded on its worker at the loaded size, would go to the first
    // upload: taken here, so that the uploads below decode the swapped file.
    unsigned char* loaded = image->takeDecodedPixels(4, GL_UNSIGNED_BYTE, false, false);
    // The worker's 512 x 512 pixels are taken and freed here.
    EXPECT_NE(loaded, nullptr);
    free(loaded);

    ImageCache cache;
    // The same refusal is checked with the texture manager installed and without it.
    for (bool managed : { true, false }) {
        SCOPED_TRACE(managed ? "through the texture manager" : "direct");
        WebGLHost host;
        host.mainGLContext = [this] { return &screen(); };
        if (managed)
            host.imageCache = [&cache] { return &cache; };
        WebGLHost::install(std::move(host));
        auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, 4, 4));
        auto texture = gl->createTexture();
        gl->bindTexture(GL_TEXTURE_2D, texture.get());
        LogCapture log;
        test::GLCallRecorder recorder;
        gl->texImage2D_image(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, image.get());
        // The file now decodes at 1 x 1 while the image says 512 x 512: refused with
        // INVALID_VALUE.
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
        gl->texSubImage2D_image(GL_TEXTURE_2D, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.get());
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
        EXPECT_EQ(recorder.count("glTexImage2D"), 0u);
        EXPECT_EQ(recorder.count("glTexSubImage2D"), 0u);
        // The log names both sizes.
        EXPECT_TRUE(log.contains("decoded at 1x1 instead of its 512x512"));
        gl = nullptr;
        texture = nullptr;
    }
    // After both rounds the pool is destroyed.
    AsyncTaskSystem::destroyPool();
}

TEST_F(WebGLCopyTest, DrawToDrawingBufferTakesTheScreenOver)
{
    auto first = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, 4, 4));
    // Made first, so first is the screen's user.
    EXPECT_EQ(first->type(), RenderingContext::Type::WebGL);
    // The screen has a user, so second gets a child GL context.
    auto second = makeCanvasContext(4, 4);
    second->makeCurrent();
    ASSERT_NE(second->glContext(), &screen());
    // A second takeover leaves second as the user.
    second->drawToDrawingBuffer();
    EXPECT_EQ(screen().user(), second.get());
    second->drawToDrawingBuffer();
    EXPECT_EQ(screen().user(), second.get());
    // Destroying the user clears the screen's user.
    second = nullptr;
    EXPECT_EQ(screen().user(), nullptr) << "no dangling user";

    // A context made while the screen has no user attaches to it.
    auto third = makeCanvasContext(4, 4);
    // The screen has no user now, so third is placed on the screen's GL context itself.
    third->drawToDrawingBuffer();
    EXPECT_EQ(third->glContext(), &screen());
    EXPECT_EQ(screen().user(), third.get());
    // Multisampling is offered: antialias reads true.
    EXPECT_EQ(third->getContextAttributes(), 7);
}

// A context drawing offscreen that the screen takes over, once the screen's first user is gone,
// keeps its state and its bindings on the screen's GL context.
TEST_F(WebGLCopyTest, ContextTakenOverByTheScreenKeepsItsState)
{
    auto first = makeCanvasContext(4, 4);
    first->makeCurrent();
    // first is the screen's user.
    ASSERT_EQ(first->glContext(), &screen());
    auto second = makeCanvasContext(4, 4);
    second->makeCurrent();
    ASSERT_NE(second->glContext(), &screen());
    // Blending, blend factors, clear colour, depth function, active unit 2 with a texture, an
    // array buffer and the viewport 1, 2, 3, 4, all set on the child context.
    second->enable(GL_BLEND);
    second->blendFunc(GL_ONE, GL_DST_ALPHA);
    second->clearColor(0, 1, 0, 1);
    second->depthFunc(GL_GEQUAL);
    second->activeTexture(GL_TEXTURE2);
    auto texture = second->createTexture();
    second->bindTexture(GL_TEXTURE_2D, texture.get());
    auto buffer = second->createBuffer();
    second->bindBuffer(GL_ARRAY_BUFFER, buffer.get());
    second->viewport(1, 2, 3, 4);

    // Destroying first leaves the screen without a user.
    first = nullptr;
    ASSERT_EQ(screen().user(), nullptr);
    // second moves onto the screen's GL context.
    second->drawToDrawingBuffer();
    ASSERT_EQ(second->glContext(), &screen());
    EXPECT_TRUE(second->getParameter(GL_BLEND).toBool());
    EXPECT_EQ(second->getParameter(GL_BLEND_DST_RGB).toNumber(), GL_DST_ALPHA);
    EXPECT_EQ(second->getParameter(GL_DEPTH_FUNC).toNumber(), GL_GEQUAL);
    EXPECT_EQ(second->getParameter(GL_ACTIVE_TEXTURE).toNumber(), GL_TEXTURE2);
    EXPECT_EQ(second->getParameter(GL_TEXTURE_BINDING_2D).payload.object, texture.get());
    EXPECT_EQ(second->getParameter(GL_ARRAY_BUFFER_BINDING).payload.object, buffer.get());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // 1 + 2 + 3 + 4 = 10: GL has the viewport the script set.
    EXPECT_EQ(viewport[0] + viewport[1] + viewport[2] + viewport[3], 10);
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// WEBGL_draw_buffers: the shader directive, its macro and gl_FragData indexed by a loop; one
// image at two colour points; and the draws that leave an active draw buffer unwritten.
TEST_F(WebGLTest, DrawBuffersExtensionTakesItsShadersAndChecksTheDrawBuffers)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    // Writes colour to gl_FragData[0] and [1] through a loop.
    const char* const kLoop = "#extension GL_EXT_draw_buffers : require\n"
                              "precision mediump float;\n"
                              "uniform vec4 colour;\n"
                              "void main() { for (int i = 0; i < 2; ++i) gl_FragData[i] = colour; }\n";
    auto compiles = [&](const char* source) {
        auto shader = gl->createShader(GL_FRAGMENT_SHADER);
        gl->shaderSource(shader.get(), source);
        gl->compileShader(shader.get());
        return gl->getShaderParameter(shader.get(), GL_COMPILE_STATUS) == GL_TRUE;
    };
    // Until the script enables it, the directive is refused and the macro undefined.
    EXPECT_FALSE(compiles(kLoop));
    // The macro is undefined, so the nonsense inside #ifdef is never compiled.
    EXPECT_TRUE(compiles("#ifdef GL_EXT_draw_buffers\nnonsense\n#endif\nvoid main() {}\n"));
    if (gl->getExtension("WEBGL_draw_buffers").type() != ScriptValue::Object)
        GTEST_SKIP() << "the driver has no GL_EXT_draw_buffers";
    // The extension's maximum must be at least 2 for the two attachments below.
    const int max = static_cast<int>(gl->getParameter(GL_MAX_DRAW_BUFFERS).toNumber());
    ASSERT_GE(max, 2);
    // Index max is one past the last gl_FragData.
    const std::string atMax = "#extension GL_EXT_draw_buffers : require\nprecision mediump float;\n"
                              "void main() { gl_FragData["
        + std::to_string(max) + "] = vec4(0.0); }\n";
    // The array's size is 1 when gl_MaxDrawBuffers equals max and -1 otherwise, so this compiles
    // only when the constant is right.
    const std::string maxValue = "#extension GL_EXT_draw_buffers : require\nprecision mediump float;\n"
                                 "float a[gl_MaxDrawBuffers == "
        + std::to_string(max) + " ? 1 : -1];\nvoid main() { gl_FragColor = vec4(a[0]); }\n";
    // Once the extension is enabled, the directive, the macro and the constant are accepted;
    // writing past the last draw buffer, or both built-in outputs in one shader, is refused.
    const struct {
        std::string source;
        bool compiles;
    } shaders[] = {
        { kLoop, true },
        { "#if GL_EXT_draw_buffers == 1\nvoid main() {}\n#endif\n", true },
        { atMax, false },
        { maxValue, true },
        // Both built-in outputs in one shader.
        { "#extension GL_EXT_draw_buffers : require\nprecision mediump float;\n"
          "void main() { gl_FragColor = vec4(1.0); gl_FragData[1] = vec4(1.0); }\n",
            false },
    };
    for (const auto& c : shaders)
        EXPECT_EQ(compiles(c.source.c_str()), c.compiles) << c.source;

    auto fb = gl->createFramebuffer();
    gl->bindFramebuffer(GL_FRAMEBUFFER, fb.get());
    ObjectRef<WebGLTexture> textures[2];
    // Two RGBA 4 x 4 textures at colour points 0 and 1.
    for (int i = 0; i < 2; ++i) {
        textures[i] = gl->createTexture();
        gl->bindTexture(GL_TEXTURE_2D, textures[i].get());
        gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
        gl->framebufferTexture2D(
            GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, textures[i].get(), 0);
    }
    EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // The same texture at points 0 and 2 is UNSUPPORTED; removing it makes the framebuffer
    // complete again.
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + 2, GL_TEXTURE_2D, textures[0].get(), 0);
    EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_UNSUPPORTED));
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + 2, GL_TEXTURE_2D, nullptr, 0);
    ASSERT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // Both points are drawn into, so a draw must write both.
    gl->drawBuffers({ GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT0 + 1 });

    const float green[4] = { 0, 1, 0, 1 };
    // The first two write both buffers and turn the second image green; the others leave it black
    // and are refused.
    const struct {
        const char* what;
        const char* fragment;
        GLenum error;
        // What the second image holds after a clear to black and the draw.
        uint32_t second;
    } draws[] = {
        { "gl_FragData", kLoop, GL_NO_ERROR, 0x00ff00ffu },
        { "gl_FragColor with the directive",
            "#extension GL_EXT_draw_buffers : require\nprecision mediump float;\nuniform vec4 colour;\n"
            "void main() { gl_FragColor = colour; }\n",
            GL_NO_ERROR, 0x00ff00ffu },
        { "gl_FragColor without it", kFragmentShader, GL_INVALID_OPERATION, 0x000000ffu },
        { "no output",
            "precision mediump float;\nuniform vec4 colour;\nvoid main() { if (colour.a < 0.0) discard; }\n",
            GL_INVALID_OPERATION, 0x000000ffu },
    };
    for (const auto& c : draws) {
        SCOPED_TRACE(c.what);
        auto program = makeProgram(*gl, c.fragment);
        gl->clearColor(0, 0, 0, 1);
        gl->clear(GL_COLOR_BUFFER_BIT);
        drawQuad(*gl, program.get(), green);
        EXPECT_EQ(gl->getError(), c.error);
        // Reads the second image through point 0, then attaches both textures back as they were.
        gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1].get(), 0);
        gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + 1, GL_TEXTURE_2D, nullptr, 0);
        EXPECT_EQ(pixelAt(*gl, 1, 1), c.second);
        gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0].get(), 0);
        gl->framebufferTexture2D(
            GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + 1, GL_TEXTURE_2D, textures[1].get(), 0);
        // With every channel masked nothing is written: no error.
        gl->colorMask(false, false, false, false);
        // The same draw with every channel masked.
        drawQuad(*gl, program.get(), green);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
        gl->colorMask(true, true, true, true);
    }
    // The drawing buffer too takes only a shader that writes it.
    gl->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
    // draws[3] is the shader with no output.
    auto silent = makeProgram(*gl, draws[3].fragment);
    drawQuad(*gl, silent.get(), green);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

// A float texture is a colour buffer with WEBGL_color_buffer_float, and filters linearly only
// with OES_texture_float_linear: without it, a linearly filtered float texture samples as an
// incomplete one (black), though GL itself would filter it.
TEST_F(WebGLTest, FloatTexturesRenderAndFilterAsTheirExtensionsAllow)
{
    auto gl = makeContext(4, 4);
    ASSERT_EQ(gl->getExtension("OES_texture_float").type(), ScriptValue::Object);
    if (gl->getExtension("WEBGL_color_buffer_float").type() != ScriptValue::Object)
        GTEST_SKIP() << "GL renders to no float format here";
    auto target = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, target.get());
    // A 2 x 2 float RGBA level with no data.
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_FLOAT, nullptr, 0);
    auto framebuffer = gl->createFramebuffer();
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.get(), 0);
    EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // The attachment's component type is FLOAT.
    EXPECT_EQ(gl->getFramebufferAttachmentParameter(
                    GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE_EXT)
                  .toNumber(),
        GL_FLOAT);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    gl->bindFramebuffer(GL_FRAMEBUFFER, nullptr);

    auto program = makeProgram(*gl,
        "precision mediump float; uniform sampler2D t; uniform vec4 colour;"
        "void main() { gl_FragColor = texture2D(t, vec2(0.5)) + colour; }");
    auto source = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, source.get());
    const float green[4] = { 0, 1, 0, 1 };
    // Marks the next upload's data as a Float32Array, which FLOAT uploads need; reset to None
    // right after.
    gl->setUploadViewType(ElementType::Float32);
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_FLOAT, green, sizeof green);
    gl->setUploadViewType(ElementType::None);
    // NEAREST for minification, so only the magnification filter differs between steps.
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    const float none[4] = { 0, 0, 0, 0 };
    struct Step {
        GLint magFilter;
        const char* extension;
        uint32_t expected;
    };
    // NEAREST samples green; LINEAR without the extension samples black; LINEAR with it samples
    // green. The float texture is 1 x 1 and the quad covers the whole buffer, so the magnification
    // filter is the one that applies.
    for (const Step& step :
        { Step { GL_NEAREST, nullptr, 0x00ff00ffu }, Step { GL_LINEAR, nullptr, 0x000000ffu },
            Step { GL_LINEAR, "OES_texture_float_linear", 0x00ff00ffu } }) {
        SCOPED_TRACE(step.magFilter);
        // The third step runs only where the linear-filtering extension is offered.
        if (step.extension && gl->getExtension(step.extension).type() != ScriptValue::Object)
            continue;
        gl->bindTexture(GL_TEXTURE_2D, source.get());
        gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, step.magFilter);
        // With colour zero the pixel is the texture's sample alone.
        drawQuad(*gl, program.get(), none);
        EXPECT_EQ(pixelAt(*gl, 1, 1), step.expected);
        // The texture is bound again after the draw.
        EXPECT_EQ(WebGLTextureBindings::textureObject(0, GL_TEXTURE_2D), source.get());
    }
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Half floats: uploads take a Uint16Array only, a half-float framebuffer reads back with
// HALF_FLOAT_OES and copies into the unsized formats.
TEST_F(WebGLTest, HalfFloatUploadsReadsAndCopies)
{
    auto gl = makeContext(4, 4);
    ASSERT_EQ(gl->getExtension("OES_texture_half_float").type(), ScriptValue::Object);
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    const uint16_t half[4] = { 0x3c00, 0x3800, 0x3400, 0x3c00 }; // 1, 0.5, 0.25, 1
    // Only a Uint16 view is taken for half floats; the others are INVALID_OPERATION.
    for (ElementType view : { ElementType::Uint8, ElementType::Float32, ElementType::Uint16 }) {
        gl->setUploadViewType(view);
        gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_HALF_FLOAT_OES, half, sizeof half);
        gl->setUploadViewType(ElementType::None);
        EXPECT_EQ(
            gl->getError(), view == ElementType::Uint16 ? GLenum(GL_NO_ERROR) : GLenum(GL_INVALID_OPERATION))
            << static_cast<int>(view);
    }
    if (gl->getExtension("EXT_color_buffer_half_float").type() != ScriptValue::Object)
        GTEST_SKIP() << "GL renders to no half-float format here";
    auto framebuffer = gl->createFramebuffer();
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 0);
    ASSERT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // The framebuffer's read type is HALF_FLOAT_OES.
    EXPECT_EQ(gl->getParameter(GL_IMPLEMENTATION_COLOR_READ_TYPE).toNumber(), GL_HALF_FLOAT_OES);
    uint16_t read[4] = {};
    gl->readPixels(0, 0, 1, 1, GL_RGBA, GL_HALF_FLOAT_OES, read, sizeof read, ElementType::Uint16);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    // The read gives back the uploaded halves, bit for bit.
    EXPECT_EQ(std::vector<uint16_t>(read, read + 4), std::vector<uint16_t>(half, half + 4));
    auto copy = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, copy.get());
    // Every unsized format is accepted from the half-float framebuffer.
    for (GLenum format : { GL_LUMINANCE, GL_ALPHA, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA }) {
        gl->copyTexImage2D(GL_TEXTURE_2D, 0, format, 0, 0, 1, 1, 0);
        EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR)) << format;
    }
}

// Depth textures: nothing is copied into them, they fit only their own attachment point, and
// an incomplete framebuffer names no read format.
TEST_F(WebGLTest, DepthTexturesTakeNoCopiesAndFitOnlyTheirPoint)
{
    auto gl = makeContext(4, 4);
    ASSERT_EQ(gl->getExtension("WEBGL_depth_texture").type(), ScriptValue::Object);
    auto depth = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, depth.get());
    gl->texImage2D(
        GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 2, 2, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr, 0);
    ASSERT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    // A copy into a depth texture is refused.
    gl->copyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));

    auto colour = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, colour.get());
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    auto framebuffer = gl->createFramebuffer();
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.get(), 0);
    // The depth texture fits DEPTH_ATTACHMENT only.
    for (GLenum point : { GL_DEPTH_ATTACHMENT, GL_DEPTH_STENCIL_ATTACHMENT }) {
        SCOPED_TRACE(point);
        gl->framebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, depth.get(), 0);
        const bool fits = point == GL_DEPTH_ATTACHMENT;
        EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE, fits);
        // An incomplete framebuffer answers the read format as null with INVALID_OPERATION.
        EXPECT_EQ(gl->getParameter(GL_IMPLEMENTATION_COLOR_READ_FORMAT).type(),
            fits ? ScriptValue::Number : ScriptValue::Object);
        EXPECT_EQ(gl->getError(), fits ? GLenum(GL_NO_ERROR) : GLenum(GL_INVALID_OPERATION));
        // Detached again before the next point.
        gl->framebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, nullptr, 0);
    }
}

// A compressed sub-image in another format than its level's is refused as such, before the
// size of its data (which that format would need otherwise) is looked at.
TEST_F(WebGLTest, CompressedSubImagesOfAnotherFormatAreRefusedFirst)
{
    auto gl = makeContext(4, 4);
    if (gl->getExtension("EXT_texture_compression_rgtc").type() != ScriptValue::Object)
        GTEST_SKIP() << "GL has no RGTC textures here";
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    // 8 zero bytes: the one block of a 4 x 4 level.
    const std::vector<uint8_t> block(8, 0);
    gl->compressedTexImage2D(
        GL_TEXTURE_2D, 0, GL_COMPRESSED_RED_RGTC1_EXT, 4, 4, 0, block.data(), block.size());
    ASSERT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    // The same 8 bytes under the other format are refused as INVALID_OPERATION.
    gl->compressedTexSubImage2D(
        GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_COMPRESSED_RED_GREEN_RGTC2_EXT, block.data(), block.size());
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    gl->compressedTexSubImage2D(
        GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_COMPRESSED_RED_RGTC1_EXT, block.data(), block.size());
    // In the level's own format the same bytes are taken.
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ASTC and ETC2 are offered to WebGL 1 too where GL decodes them: an ASTC level of any size
// takes the blocks that cover it (one constant-colour block here) and draws decoded.
TEST_F(WebGLTest, AstcAndEtcTexturesAreOfferedToWebGL1AndDraw)
{
    auto gl = makeContext(4, 4);
    EXPECT_EQ(gl->getExtension("WEBGL_compressed_texture_etc").type(), ScriptValue::Object);
    if (gl->getExtension("WEBGL_compressed_texture_astc").type() != ScriptValue::Object)
        GTEST_SKIP() << "GL has no ASTC here";
    // A void-extent block: the whole block one colour, as four 16-bit channels (red here).
    const uint8_t red[16]
        = { 0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF };
    // The formats below are named only by number. The second, at 7 x 7, takes 64 bytes (four
    // 16-byte blocks), and 48 (three) is INVALID_VALUE. The fourth covers 12 x 12 with one block.
    // The last is INVALID_ENUM.
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    struct Case {
        GLenum format;
        int width, height;
        size_t bytes;
        GLenum error;
    };
    for (const Case& c : { Case { 0x93B0, 4, 4, 16, GL_NO_ERROR }, Case { 0x93B4, 7, 7, 64, GL_NO_ERROR },
             Case { 0x93B4, 7, 7, 48, GL_INVALID_VALUE }, Case { 0x93DD, 12, 12, 16, GL_NO_ERROR },
             Case { 0x93BE, 4, 4, 16, GL_INVALID_ENUM } }) {
        std::vector<uint8_t> blocks;
        // c.bytes / 16 copies of the red block.
        for (size_t i = 0; i < c.bytes; i += 16)
            blocks.insert(blocks.end(), red, red + 16);
        gl->compressedTexImage2D(
            GL_TEXTURE_2D, 0, c.format, c.width, c.height, 0, blocks.data(), blocks.size());
        EXPECT_EQ(gl->getError(), c.error) << std::hex << c.format << " " << std::dec << c.bytes;
    }
    // Level 0 is redefined as one 4 x 4 block, with NEAREST below so the level is complete.
    gl->compressedTexImage2D(GL_TEXTURE_2D, 0, 0x93B0, 4, 4, 0, red, sizeof red);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    auto program = makeProgram(*gl,
        "precision mediump float; uniform sampler2D t; uniform vec4 colour;"
        "void main() { gl_FragColor = texture2D(t, vec2(0.5)) + colour; }");
    const float none[4] = { 0, 0, 0, 0 };
    drawQuad(*gl, program.get(), none);
    // The decoded texel, drawn with colour zero, is opaque red.
    EXPECT_EQ(pixelAt(*gl, 1, 1), 0xff0000ffu);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// OES_fbo_render_mipmap: without it only level 0 is a colour attachment; with it any level is,
// and draws (a clear here) reach that level alone.
TEST_F(WebGLTest, MipmapLevelsAreAttachedOnlyWithTheirExtension)
{
    auto gl = makeContext(4, 4);
    auto texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    // Levels 0 to 2: 4 x 4, 2 x 2 and 1 x 1.
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    gl->texImage2D(GL_TEXTURE_2D, 1, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    gl->texImage2D(GL_TEXTURE_2D, 2, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    auto framebuffer = gl->createFramebuffer();
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    // Level 1 is refused before the extension is enabled.
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 1);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
    ASSERT_EQ(gl->getExtension("OES_fbo_render_mipmap").type(), ScriptValue::Object);
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 1);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // The clear goes into level 1 alone.
    gl->clearColor(0, 0, 1, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);
    // (1, 1) lies inside the 2 x 2 level: blue.
    EXPECT_EQ(pixelAt(*gl, 1, 1), 0x0000ffffu);
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 0);
    // Level 0 was never drawn: zeros.
    EXPECT_EQ(pixelAt(*gl, 1, 1), 0x00000000u);
    // Level 32 is out of range even with the extension.
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 32);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_INVALID_VALUE));
}

// WEBGL_blend_func_extended in WebGL 1: SRC_ALPHA_SATURATE and the second source's factors
// for the destination once enabled, gl_SecondaryFragColorEXT blended in, and a drawing buffer
// draw refused when the shader lacks the second colour the blending reads.
TEST_F(WebGLTest, DualSourceBlendingInWebGL1)
{
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    // Both factors are refused until the extension is enabled.
    gl->blendFunc(GL_ONE, GL_SRC_ALPHA_SATURATE);
    EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_ENUM));
    gl->blendFunc(GL_ONE, GL_SRC1_COLOR_WEBGL);
    EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_ENUM));
    ASSERT_EQ(gl->getExtension("WEBGL_blend_func_extended").type(), ScriptValue::Object);
    // SRC_ALPHA_SATURATE is taken as a destination factor once the extension is on.
    gl->blendFunc(GL_ONE, GL_SRC_ALPHA_SATURATE);
    EXPECT_EQ(gl->getError(), GLenum(GL_NO_ERROR));

    auto dual = makeProgram(*gl,
        "#extension GL_EXT_blend_func_extended : require\n"
        "precision mediump float;\n"
        "uniform vec4 colour;\n"
        "void main() { gl_FragColor = colour; gl_SecondaryFragColorEXT = vec4(0.5, 0.25, 0.0, 1.0); }\n");
    auto single = makeProgram(*gl);
    // A white destination, so the destination term equals the second colour.
    gl->clearColor(1, 1, 1, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);
    gl->enable(GL_BLEND);
    gl->blendFunc(GL_ONE, GL_SRC1_COLOR_WEBGL);
    const float quarter[4] = { 0.25f, 0.25f, 0.25f, 0.25f };
    drawQuad(*gl, dual.get(), quarter);
    EXPECT_EQ(gl->getError(), GLenum(GL_NO_ERROR));
    // 0.25 + the destination (1) times the second colour, within a step of rounding.
    const uint32_t pixel = pixelAt(*gl, kSize / 2, kSize / 2);
    // Red 0.25 + 0.5 = 0.75 gives 191, green 0.25 + 0.25 gives 128, blue 0.25 + 0 gives 64, and
    // alpha 0.25 + 1 clamps to 255.
    const int expected[4] = { 191, 128, 64, 255 };
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(int((pixel >> (24 - 8 * channel)) & 0xff), expected[channel], 1) << "channel " << channel;

    drawQuad(*gl, single.get(), quarter);
    // single writes no second colour while the blending reads one: refused.
    EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_OPERATION));
    gl->disable(GL_BLEND);
    drawQuad(*gl, single.get(), quarter);
    // With blending off the same draw is accepted.
    EXPECT_EQ(gl->getError(), GLenum(GL_NO_ERROR));
}

} // namespace
} // namespace vesko
