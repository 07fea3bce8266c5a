#include "rt2/graphics/canvas2d/CanvasRenderingContext2D.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/gl/GLApi.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/DrawingBuffer.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/vg/VectorRenderer.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLObject.h"
#include "rt2/script/page/HTMLCanvasElement.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/GLCallRecorder.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

using Pixel = std::array<uint8_t, 4>;

// What the canvas hands the text layer, recorded.
struct TextLog {
    std::vector<CanvasTextRun> runs;
    std::vector<std::string> texts;
    std::vector<std::string> fontPaths;
    int measures { 0 };
};
TextLog* s_textLog = nullptr;

class RecordingText final : public CanvasText {
public:
    void setFontPath(std::string_view path) override { s_textLog->fontPaths.emplace_back(path); }
    float measureText(std::string_view text, const CanvasFontInfo& font) override
    {
        ++s_textLog->measures;
        return float(text.size()) * font.size;
    }
    int cutText(std::string_view, float, const CanvasFontInfo&) override { return 1; }
    void drawText(VectorRenderer&, const CanvasTextRun& run) override
    {
        s_textLog->runs.push_back(run);
        s_textLog->texts.emplace_back(run.text);
    }
};

class CanvasRenderingContext2DTest : public test::GLTest {
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        m_shared = ObjectRef<Shared2dContext>::adopt(
            new Shared2dContext(std::make_unique<GLContext>(&screen(), GLContext::Type::Shared2d)));
        Canvas2DHost host;
        host.shared2dContext = [this] { return m_shared.get(); };
        Canvas2DHost::install(std::move(host));
        WebGLHost webgl;
        webgl.mainGLContext = [this]() -> GLContext* { return &screen(); };
        // Temporary files in the system's temporary folder, named by their disk path.
        webgl.makeTempFilePath = [](std::string_view extension, std::string& disk, std::string& script) {
            static int count = 0;
            disk = (std::filesystem::temp_directory_path()
                / ("canvas2d-test-" + std::to_string(getpid()) + "-" + std::to_string(++count)
                    + std::string(extension)))
                       .string();
            script = disk;
            return true;
        };
        WebGLHost::install(std::move(webgl));
        CanvasRenderingContext2D::registerCanvasFactory();
    }

    void TearDown() override
    {
        m_contexts.clear();
        for (HTMLCanvasElement* canvas : m_canvases) {
            canvas->unlink();
            canvas->release();
        }
        m_canvases.clear();
        CanvasText::setFactory(nullptr);
        HTMLCanvasElement::setContextFactory(CanvasContext::Type::Canvas2D, nullptr);
        Canvas2DHost::install({});
        WebGLHost::install({});
        m_shared->glContext()->makeCurrent();
        m_shared = nullptr;
        GLContext::current()->makeCurrent();
        test::GLTest::TearDown();
    }

    CanvasRenderingContext2D& make(int width = 16, int height = 16)
    {
        auto context = ObjectRef<CanvasRenderingContext2D>::adopt(new CanvasRenderingContext2D(nullptr));
        context->resize(width, height);
        m_contexts.push_back(context);
        return *context;
    }

    // A canvas element with a 2D context, as a page makes one.
    HTMLCanvasElement* makeCanvas(int width, int height)
    {
        auto* canvas = new HTMLCanvasElement();
        canvas->setWidth(width);
        canvas->setHeight(height);
        canvas->getContext(CanvasContext::Type::Canvas2D, 0);
        m_canvases.push_back(canvas);
        return canvas;
    }

    static Pixel pixel(CanvasRenderingContext2D& context, int x, int y)
    {
        Pixel p {};
        EXPECT_TRUE(context.getImageData(x, y, 1, 1, p.data(), p.size()));
        return p;
    }

    ObjectRef<Shared2dContext> m_shared;
    std::vector<ObjectRef<CanvasRenderingContext2D>> m_contexts;
    std::vector<HTMLCanvasElement*> m_canvases;
};

constexpr Pixel kRed { 255, 0, 0, 255 };
constexpr Pixel kGreen { 0, 255, 0, 255 };
constexpr Pixel kNone { 0, 0, 0, 0 };

// The page's first canvas is made ready to draw with it: its target built and the screen's
// drawing buffer made (with no frame presented), while it still reads back transparent where the
// warm-up drew. Later canvases are built when they first draw, and the first one's first present
// hands its picture over as before.
TEST_F(CanvasRenderingContext2DTest, ThePagesFirstCanvasIsReadyToDrawWhenMadeAndStillTransparent)
{
    struct Factory {
        Factory() { DrawingBuffer::installFactory(); }
        ~Factory() { GLContext::setDrawingBufferFactory({}); }
    } factory;
    ASSERT_EQ(screen().drawingBuffer(), nullptr);
    auto* first = static_cast<CanvasRenderingContext2D*>(RenderingContext::of(makeCanvas(8, 8)));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->getTextureId(), 0u);
    ASSERT_NE(screen().drawingBuffer(), nullptr);
    EXPECT_EQ(screen().drawingBuffer()->texture(), 0u);
    EXPECT_FALSE(screen().hasFrame());

    auto* second = static_cast<CanvasRenderingContext2D*>(RenderingContext::of(makeCanvas(8, 8)));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getTextureId(), 0u);

    for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 7, 7 } })
        EXPECT_EQ(pixel(*first, x, y), kNone) << x << "," << y;
    first->prepareForPresent();
    EXPECT_TRUE(screen().hasFrame());
    EXPECT_EQ(screen().drawingBuffer()->texture(), first->getTextureId());
}

TEST_F(CanvasRenderingContext2DTest, NewContextDefaultsAndNameTables)
{
    CanvasRenderingContext2D& ctx = make();
    const auto& s = ctx.state();
    EXPECT_EQ(s.font.size, 10.0f);
    EXPECT_EQ(s.lineWidth, 1.0f);
    EXPECT_EQ(s.globalAlpha, 1.0f);
    EXPECT_EQ(s.composite, 1);
    EXPECT_EQ(s.baseline, CanvasTextBaseline::Alphabetic);
    EXPECT_EQ(s.align, CanvasTextAlign::Left);
    EXPECT_EQ(s.transform, (std::array<float, 6> { 1, 0, 0, 1, 0, 0 }));

    const std::pair<const char*, CanvasTextBaseline> baselines[] = { { "top", CanvasTextBaseline::Top },
        { "hanging", CanvasTextBaseline::Hanging }, { "ideographic", CanvasTextBaseline::Ideographic },
        { "bottom", CanvasTextBaseline::Bottom }, { "alphabetic", CanvasTextBaseline::Alphabetic },
        { "foo", CanvasTextBaseline::Middle }, { "Top", CanvasTextBaseline::Middle } };
    for (const auto& [name, baseline] : baselines) {
        ctx.setTextBaseline(name);
        EXPECT_EQ(ctx.state().baseline, baseline) << name;
    }
    const std::pair<const char*, CanvasTextAlign> aligns[] = { { "center", CanvasTextAlign::Center },
        { "right", CanvasTextAlign::Right }, { "foo", CanvasTextAlign::Left } };
    for (const auto& [name, align] : aligns) {
        ctx.setTextAlign(name);
        EXPECT_EQ(ctx.state().align, align) << name;
    }
    const std::pair<int, int> caps[] = { { 1, 1 }, { 2, 2 }, { 7, 0 }, { -1, 0 } };
    for (const auto& [given, stored] : caps) {
        ctx.setLineCap(given);
        EXPECT_EQ(ctx.state().lineCap, stored) << given;
    }
}

TEST_F(CanvasRenderingContext2DTest, DegenerateDrawsRecordNothingAndBeginNoFrame)
{
    CanvasRenderingContext2D& ctx = make(100, 100);
    ctx.setFontInfo(0, false, false);
    ctx.fillText("text", 0, 0);
    ctx.fillRect(150, 0, 10, 10);
    ctx.fillRect(-50, -50, 40, 40);
    ctx.clearRect(0, 0, 0, 10);
    EXPECT_FALSE(ctx.frameBegun());
    EXPECT_EQ(ctx.getTextWidth("text"), 0.0f);
    EXPECT_EQ(ctx.cutText("text", 10), -1);
    // Its bounds reach past 0: drawn.
    ctx.fillRect(-50, -50, 60, 60);
    EXPECT_TRUE(ctx.frameBegun());
}

TEST_F(CanvasRenderingContext2DTest, PendingMoveToIsEmittedOnlyBeforeTheNextSegment)
{
    CanvasRenderingContext2D& ctx = make();
    ctx.moveTo(10, 10);
    ctx.rect(0, 0, 5, 5);
    ctx.lineTo(20, 20);
    const std::vector<float>& commands = ctx.renderer()->context()->commands();
    // The rectangle (move, three lines, close), then the move to (10, 10) and the line.
    ASSERT_GE(commands.size(), 6u);
    EXPECT_EQ(commands[0], float(VgContext::MoveTo));
    const std::vector<float> tail(commands.end() - 6, commands.end());
    EXPECT_EQ(
        tail, (std::vector<float> { float(VgContext::MoveTo), 10, 10, float(VgContext::LineTo), 20, 20 }));
}

TEST_F(CanvasRenderingContext2DTest, SaveAndRestoreKeepEverythingAcrossFrameEnds)
{
    CanvasRenderingContext2D& ctx = make();
    ctx.save();
    ctx.translate(10, 0);
    ctx.restore();
    EXPECT_EQ(ctx.state().transform[4], 0.0f);

    // Saved in one frame, restored in the next: transform, colour and alpha come back.
    ctx.setFillColor(0xFF0000FF);
    ctx.fillRect(0, 0, 1, 1);
    ctx.save();
    ctx.translate(4, 0);
    ctx.setFillColor(0x00FF00FF);
    ctx.setGlobalAlpha(0.5f);
    ctx.fillRect(0, 0, 2, 2);
    ctx.flush();
    ctx.restore();
    ctx.fillRect(1, 0, 2, 2);
    EXPECT_EQ(pixel(ctx, 4, 0), (Pixel { 0, 255, 0, 128 }));
    EXPECT_EQ(pixel(ctx, 2, 1), kRed);

    // A runaway save loop neither grows without bound nor loses the pairing of restores.
    ctx.setFillColor(0x0000FFFF);
    for (int i = 0; i < 5000; ++i) {
        ctx.save();
        ctx.translate(1, 0);
        ctx.setFillColor(0x00FF00FF);
    }
    for (int i = 0; i < 5000; ++i)
        ctx.restore();
    ctx.restore();
    EXPECT_EQ(ctx.state().transform[4], 0.0f);
    EXPECT_EQ(ctx.state().fill.color, 0x0000FFFFu);
    ctx.fillRect(8, 8, 2, 2);
    EXPECT_EQ(pixel(ctx, 8, 8), (Pixel { 0, 0, 255, 255 }));
}

TEST_F(CanvasRenderingContext2DTest, GradientFillIsAppliedAgainInLaterFrames)
{
    CanvasRenderingContext2D& ctx = make();
    // A linear gradient green to green: four geometry floats, then (offset, colour) pairs.
    std::vector<uint32_t> words(8);
    const float geometry[] = { 0, 0, 16, 0 };
    std::memcpy(words.data(), geometry, sizeof geometry);
    const float zero = 0, one = 1;
    std::memcpy(&words[4], &zero, 4);
    words[5] = 0x00FF00FF;
    std::memcpy(&words[6], &one, 4);
    words[7] = 0x00FF00FF;
    ctx.setFillGradient(0, reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4);
    ctx.fillRect(0, 0, 4, 4);
    EXPECT_EQ(pixel(ctx, 1, 1), kGreen);
    ctx.fillRect(8, 8, 4, 4);
    EXPECT_EQ(pixel(ctx, 9, 9), kGreen);
}

TEST_F(CanvasRenderingContext2DTest, CanvasDrawsReuseOneSnapshotUntilTheSourceChanges)
{
    HTMLCanvasElement* sourceCanvas = makeCanvas(8, 8);
    auto* source = static_cast<CanvasRenderingContext2D*>(RenderingContext::of(sourceCanvas));
    ASSERT_NE(source, nullptr);
    source->setFillColor(0xFF0000FF);
    source->fillRect(0, 0, 8, 4);
    source->setFillColor(0x00FF00FF);
    source->fillRect(0, 4, 8, 4);

    CanvasRenderingContext2D& ctx = make(32, 32);
    ctx.drawCanvas(sourceCanvas, 0, 0);
    ctx.drawCanvas(sourceCanvas, 16, 0, 8, 8);
    EXPECT_EQ(source->snapshotCopyCount(), 1);
    // Unmirrored, the top row on top.
    EXPECT_EQ(pixel(ctx, 1, 1), kRed);
    EXPECT_EQ(pixel(ctx, 1, 6), kGreen);
    EXPECT_EQ(pixel(ctx, 17, 1), kRed);

    source->fillRect(0, 0, 1, 1);
    ctx.drawCanvas(sourceCanvas, 0, 16);
    EXPECT_EQ(source->snapshotCopyCount(), 2);
    EXPECT_EQ(pixel(ctx, 0, 16), kGreen);

    // A canvas without a context is transparent black, drawn over the destination as any
    // other source (nothing changes); a null canvas does nothing.
    auto* empty = new HTMLCanvasElement();
    m_canvases.push_back(empty);
    ctx.drawCanvas(empty, 0, 0, 4, 4);
    ctx.drawCanvas(nullptr, 0, 0);
    EXPECT_EQ(pixel(ctx, 1, 1), kRed);
    EXPECT_EQ(pixel(ctx, 5, 1), kRed);
}

// What a texture holds, read through a framebuffer of its own: row 0 first.
std::vector<Pixel> texturePixels(GLuint texture, int width, int height)
{
    const GLuint framebuffer = GLState::genFramebuffer();
    GLState::bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLState::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const std::vector<uint8_t> bytes = test::readPixels(0, 0, width, height);
    GLState::bindFramebuffer(GL_FRAMEBUFFER, 0);
    GLState::deleteFramebuffer(framebuffer);
    std::vector<Pixel> pixels(bytes.size() / 4);
    std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
}

// GL textures alive in the share group.
int liveTextures()
{
    int live = 0;
    for (GLuint name = 1; name < 4096; ++name)
        live += platform::glApi.isTexture(name) ? 1 : 0;
    return live;
}

TEST_F(CanvasRenderingContext2DTest, RenderToTextureHandsTheDrawingOverWithoutACopy)
{
    CanvasRenderingContext2D& ctx = make(8, 8);
    ctx.setFillColor(0xFF0000FF);
    ctx.fillRect(0, 0, 8, 4);
    ctx.setFillColor(0x00FF00FF);
    ctx.fillRect(0, 4, 8, 4);
    test::GLCallRecorder recorder;
    ObjectRef<WebGLTexture> texture = ctx.renderToTexture(nullptr);
    ASSERT_TRUE(texture);
    EXPECT_EQ(recorder.count("glCopyTexImage2D") + recorder.count("glCopyTexSubImage2D"), 0u);
    EXPECT_EQ(texture->levelSize(GL_TEXTURE_2D, 0).width, 8);
    const GLuint name = texture->name();
    EXPECT_NE(ctx.getTextureId(), name) << "the canvas let its texture go";
    // The canvas's orientation: its top row is the texture's row 0.
    std::vector<Pixel> pixels = texturePixels(name, 8, 8);
    EXPECT_EQ(pixels[1 * 8 + 1], kRed);
    EXPECT_EQ(pixels[6 * 8 + 1], kGreen);

    // The next frame starts on a fresh, cleared texture.
    EXPECT_EQ(pixel(ctx, 1, 1), kNone);

    // Drawn again into the texture given, at the canvas's new size, and handed back.
    ctx.resize(4, 2);
    ctx.setFillColor(0x00FF00FF);
    ctx.fillRect(0, 0, 2, 2);
    ObjectRef<WebGLTexture> again = ctx.renderToTexture(texture.get());
    EXPECT_EQ(again.get(), texture.get());
    EXPECT_EQ(texture->name(), name);
    EXPECT_EQ(texture->levelSize(GL_TEXTURE_2D, 0).width, 4);
    pixels = texturePixels(name, 4, 2);
    EXPECT_EQ(pixels[0], kGreen);
    EXPECT_EQ(pixels[4 + 3], kNone) << "nothing of the earlier drawing is left";

    // Round after round into the same texture makes no new one; the texture outlives the
    // context and goes with its last holder.
    const int live = liveTextures();
    for (int round = 0; round < 8; ++round) {
        ctx.fillRect(0, 0, 1, 1);
        ctx.renderToTexture(texture.get());
    }
    EXPECT_EQ(liveTextures(), live);
    m_contexts.clear();
    EXPECT_TRUE(platform::glApi.isTexture(name));
    again = nullptr;
    texture = nullptr;
    EXPECT_FALSE(platform::glApi.isTexture(name));
}

// A context that is not shown can be drawn from where it draws: the texture object shows each
// flushed frame with no copy, keeps what earlier frames drew, and never deletes the texture the
// context owns (it names nothing once the context lets that go).
TEST_F(CanvasRenderingContext2DTest, DrawingTextureShowsEachFlushedFrameWithoutACopy)
{
    CanvasRenderingContext2D& ctx = make(8, 8);
    ctx.setFillColor(0xFF0000FF);
    ctx.fillRect(0, 0, 8, 4);
    ctx.flush();
    test::GLCallRecorder recorder;
    ObjectRef<WebGLTexture> texture = ctx.drawingTexture();
    ASSERT_TRUE(texture);
    const GLuint name = texture->name();
    EXPECT_EQ(name, ctx.getTextureId());
    EXPECT_EQ(texture->levelSize(GL_TEXTURE_2D, 0).width, 8);
    std::vector<Pixel> pixels = texturePixels(name, 8, 8);
    EXPECT_EQ(pixels[1 * 8 + 1], kRed);
    EXPECT_EQ(pixels[6 * 8 + 1], kNone);

    // The next frame draws into the same texture, over what was there.
    ctx.setFillColor(0x00FF00FF);
    ctx.fillRect(0, 4, 8, 4);
    ctx.flush();
    EXPECT_EQ(ctx.drawingTexture().get(), texture.get());
    pixels = texturePixels(name, 8, 8);
    EXPECT_EQ(pixels[1 * 8 + 1], kRed);
    EXPECT_EQ(pixels[6 * 8 + 1], kGreen);
    EXPECT_EQ(recorder.count("glCopyTexImage2D") + recorder.count("glCopyTexSubImage2D"), 0u);

    // Handed over through renderToTexture, the texture is no longer the one drawn into.
    ObjectRef<WebGLTexture> handed = ctx.renderToTexture(nullptr);
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->name(), name);
    EXPECT_EQ(texture->name(), 0u);
    ObjectRef<WebGLTexture> next = ctx.drawingTexture();
    ASSERT_TRUE(next);
    EXPECT_NE(next->name(), name);

    // The context goes with its texture; the object held on to names nothing and deletes nothing.
    const GLuint nextName = next->name();
    m_contexts.clear();
    EXPECT_EQ(next->name(), 0u);
    EXPECT_FALSE(platform::glApi.isTexture(nextName));
    EXPECT_TRUE(platform::glApi.isTexture(name)) << "the handed-over texture is its holder's";
    next = nullptr;
    texture = nullptr;
    EXPECT_TRUE(platform::glApi.isTexture(name));
}

TEST_F(CanvasRenderingContext2DTest, ImagesOfOneTextureDrawTogetherAndKeepTheirOrder)
{
    HTMLCanvasElement* red = makeCanvas(4, 4);
    HTMLCanvasElement* green = makeCanvas(4, 4);
    static_cast<CanvasRenderingContext2D*>(RenderingContext::of(red))->setFillColor(0xFF0000FF);
    static_cast<CanvasRenderingContext2D*>(RenderingContext::of(red))->fillRect(0, 0, 4, 4);
    static_cast<CanvasRenderingContext2D*>(RenderingContext::of(green))->setFillColor(0x00FF00FF);
    static_cast<CanvasRenderingContext2D*>(RenderingContext::of(green))->fillRect(0, 0, 4, 4);

    CanvasRenderingContext2D& ctx = make(32, 32);
    // Sprites of one texture: one draw for the run.
    for (int i = 0; i < 6; ++i)
        ctx.drawCanvas(red, float(i * 4), 0);
    unsigned before = GLState::drawCallCount();
    EXPECT_EQ(pixel(ctx, 21, 1), kRed);
    EXPECT_EQ(GLState::drawCallCount() - before, 1u);

    // Another texture between them splits the run, and the later draw stays on top.
    ctx.drawCanvas(red, 0, 8);
    ctx.drawCanvas(green, 0, 8);
    ctx.drawCanvas(red, 2, 8);
    // A pixel block replaces pixels at once: what was drawn before goes first, in three draws.
    const std::vector<uint8_t> blue { 0, 0, 255, 255 };
    before = GLState::drawCallCount();
    ctx.putImageData(blue.data(), blue.size(), 1, 1, 3, 8, 0, 0, 1, 1);
    EXPECT_EQ(GLState::drawCallCount() - before, 3u);
    EXPECT_EQ(pixel(ctx, 1, 9), kGreen);
    EXPECT_EQ(pixel(ctx, 2, 9), kRed);
    EXPECT_EQ(pixel(ctx, 3, 8), (Pixel { 0, 0, 255, 255 }));
}

TEST_F(CanvasRenderingContext2DTest, TextGoesThroughTheTextLayerWithTheCanvasState)
{
    TextLog log;
    s_textLog = &log;
    CanvasText::setFactory([]() -> std::unique_ptr<CanvasText> { return std::make_unique<RecordingText>(); });
    CanvasRenderingContext2D& ctx = make();
    ctx.setFontInfo(20, true, false);
    ctx.setFontPath("fonts/a.ttf");
    ctx.setTextAlign("center");
    ctx.setTextBaseline("top");
    ctx.setFillColor(0x11223344);
    ctx.setStrokeColor(0x55667788);
    ctx.setLineWidth(3);
    ctx.translate(5, 6);
    EXPECT_EQ(ctx.getTextWidth("abc"), 60.0f);
    EXPECT_EQ(ctx.getTextWidth(""), 0.0f);
    EXPECT_EQ(log.measures, 1);
    ctx.fillText("hello", 1, 2);
    ctx.strokeText("world", 3, 4);
    ctx.fillText("", 1, 2);
    ASSERT_EQ(log.runs.size(), 2u);
    EXPECT_EQ(log.fontPaths, std::vector<std::string> { "fonts/a.ttf" });
    EXPECT_EQ(log.texts, (std::vector<std::string> { "hello", "world" }));
    const CanvasTextRun& fill = log.runs[0];
    EXPECT_EQ(fill.color, 0x11223344u);
    EXPECT_FALSE(fill.stroke);
    EXPECT_EQ(fill.x, 1.0f);
    EXPECT_EQ(fill.y, 2.0f);
    EXPECT_EQ(fill.font.size, 20.0f);
    EXPECT_TRUE(fill.font.bold);
    EXPECT_EQ(fill.align, CanvasTextAlign::Center);
    EXPECT_EQ(fill.baseline, CanvasTextBaseline::Top);
    EXPECT_EQ(fill.transform, (std::array<float, 6> { 1, 0, 0, 1, 5, 6 }));
    EXPECT_TRUE(std::isnan(fill.maxWidth));
    const CanvasTextRun& stroke = log.runs[1];
    EXPECT_EQ(stroke.color, 0x55667788u);
    EXPECT_TRUE(stroke.stroke);
    EXPECT_EQ(stroke.lineWidth, 3.0f);
    s_textLog = nullptr;
}

TEST_F(CanvasRenderingContext2DTest, PixelTransferRefusesBadSizesAndShortBuffers)
{
    test::LogCapture log;
    CanvasRenderingContext2D& ctx = make();
    std::vector<uint8_t> small(4);
    EXPECT_FALSE(ctx.getImageData(0, 0, 2, 2, small.data(), small.size()));
    EXPECT_FALSE(ctx.getImageData(0, 0, 0, 1, small.data(), small.size()));
    EXPECT_FALSE(ctx.getImageData(0, 0, -1, -1, small.data(), small.size()));
    EXPECT_FALSE(ctx.getImageData(0, 0, 65536, 65536, small.data(), small.size()));
    // A block claiming more pixels than its bytes hold, or more than a texture can.
    const std::vector<uint8_t> red { 255, 0, 0, 255 };
    ctx.putImageData(red.data(), red.size(), 2, 2, 0, 0, 0, 0, 2, 2);
    ctx.putImageData(red.data(), red.size(), 1 << 20, 1, 0, 0, 0, 0, 1, 1);
    EXPECT_FALSE(ctx.frameBegun());
    EXPECT_TRUE(log.contains("putImageData: 4 bytes for 2x2 pixels"));

    EXPECT_EQ(ctx.toTempFilePathSync(0, 0, 4, 4, 0, 4, false, 1), "");
    EXPECT_EQ(ctx.toTempFilePathSync(0, 0, 100000, 4, 4, 4, false, 1), "");
    // A destination beyond a browser's largest canvas (here 1 GiB of pixels).
    EXPECT_EQ(ctx.toTempFilePathSync(0, 0, 4, 4, 16384, 16384, false, 1), "");
    EXPECT_TRUE(log.contains("Canvas area exceeds the maximum limit (width * height > 16777216)."));
    ctx.putImageData(red.data(), red.size(), 1, 1, 3, 3, 0, 0, 1, 1);
    const std::string path = ctx.toTempFilePathSync(0, 0, 8, 8, 4, 4, false, 1);
    ASSERT_GE(path.size(), 4u);
    EXPECT_EQ(path.substr(path.size() - 4), ".png");
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

// A layer draws without the clip and with full alpha, then lands on the canvas with the alpha,
// the clip and the shadow it was begun under; clearing inside it clears only the layer.
TEST_F(CanvasRenderingContext2DTest, LayersDrawApartAndLandWithTheStateTheyWereBegunUnder)
{
    CanvasRenderingContext2D& ctx = make(16, 16);
    ctx.setFillColor(0x00FF00FF);
    ctx.fillRect(0, 0, 16, 16);
    ctx.rect(0, 0, 8, 16);
    ctx.clip();
    ctx.setGlobalAlpha(0.5f);
    ctx.beginLayer();
    EXPECT_EQ(ctx.layerDepth(), 1u);
    EXPECT_EQ(ctx.state().globalAlpha, 1.0f);
    EXPECT_TRUE(ctx.state().clips.empty());
    ctx.setFillColor(0xFF0000FF);
    ctx.fillRect(0, 0, 16, 16);
    ctx.clearRect(0, 8, 16, 8);
    ctx.endLayer({});
    EXPECT_EQ(ctx.layerDepth(), 0u);
    EXPECT_EQ(ctx.state().globalAlpha, 0.5f);
    // Half red over green inside the clip, where the layer kept its red.
    const Pixel mixed = pixel(ctx, 2, 2);
    EXPECT_NEAR(mixed[0], 128, 2);
    EXPECT_NEAR(mixed[1], 127, 2);
    EXPECT_EQ(pixel(ctx, 12, 2), kGreen);
    EXPECT_EQ(pixel(ctx, 2, 12), kGreen);

    // A layer's filter runs on its pixels: a colour matrix that swaps red for blue.
    CanvasRenderingContext2D& other = make(8, 8);
    other.beginLayer();
    other.setFillColor(0xFF0000FF);
    other.fillRect(0, 0, 8, 8);
    std::vector<float> swap { 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0 };
    other.endLayer(swap);
    EXPECT_EQ(pixel(other, 4, 4), (Pixel { 0, 0, 255, 255 }));

    // Layers left open go with a reset; the canvas shows what was below them.
    other.beginLayer();
    other.beginLayer();
    other.reset();
    EXPECT_EQ(other.layerDepth(), 0u);
    EXPECT_EQ(pixel(other, 4, 4), kNone);
}

} // namespace
} // namespace vesko
