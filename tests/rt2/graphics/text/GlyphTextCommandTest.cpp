#include "rt2/graphics/text/GlyphTextCommand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/CanvasRenderTarget.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/text/CanvasFont.h"
#include "rt2/graphics/text/FontManager.h"
#include "rt2/graphics/vg/VectorRenderer.h"
#include "tests/support/fonts/PinnedFonts.h"
#include "tests/support/gl/GLCallRecorder.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

constexpr std::array<float, 6> kIdentity { 1, 0, 0, 1, 0, 0 };
// Liberation Sans (2048 units per em): ascent 1854, descent 434, cap height 1409.
constexpr float kAscent = 1854.0f / 2048;
constexpr float kDescent = 434.0f / 2048;
constexpr float kCapHeight = 1409.0f / 2048;
// The em square's share above the baseline: the typographic ascent over ascent plus descent.
constexpr float kEmAscent = 1491.0f / (1491 + 431);

struct InkBox {
    int left;
    int top;
    int right;
    int bottom;
};

// Canvas text through the vector renderer on a 2D render target, read back in canvas rows.
class GlyphTextCommandTest : public test::GLTest {
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        test::pinFonts();
        m_shared = new Shared2dContext(std::make_unique<GLContext>(&screen(), GLContext::Type::Shared2d));
        gl()->makeCurrent();
        m_target = std::make_unique<CanvasRenderTarget>(nullptr, m_shared, 1);
        m_target->resize(kWidth, kHeight);
        bindTarget();
        m_renderer = std::make_unique<VectorRenderer>(
            VgScreenTarget::No, gl(), gl()->getFramebuffer(), gl()->getStencilRenderbuffer());
        ASSERT_TRUE(m_renderer->isValid());
        m_font.setFontPath("Arial");
    }

    void TearDown() override
    {
        gl()->makeCurrent();
        FontManager::shared().clear();
        FontManager::shared().setMaxBitmapSize(4096);
        m_renderer.reset();
        m_shared->setBoundTarget(nullptr);
        m_target.reset();
        m_shared->release();
        test::GLTest::TearDown();
    }

    GLContext* gl() { return m_shared->glContext(); }

    void bindTarget()
    {
        gl()->makeCurrent();
        m_shared->setBoundTarget(m_target.get());
        m_target->bind();
    }

    void begin()
    {
        bindTarget();
        m_renderer->beginFrame(kWidth, kHeight);
    }

    void end()
    {
        bindTarget();
        GLState::enable(GL_BLEND);
        GLState::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        GLState::disable(GL_STENCIL_TEST);
        m_renderer->endFrame(0);
    }

    void text(const char* line, float x, float y, float size, TextAlign align = TextAlign::Left,
        TextBaseline baseline = TextBaseline::Alphabetic, const std::array<float, 6>& transform = kIdentity,
        platform::TextPaint paint = platform::TextPaint::Fill, float lineWidth = 0, bool bold = false,
        bool italic = false, uint32_t colour = 0xFFFFFFFF)
    {
        m_renderer->setTransform(
            transform[0], transform[1], transform[2], transform[3], transform[4], transform[5]);
        auto command = m_font.makeTextCommand(
            line, colour, bold, italic, baseline, align, transform, x, y, size, lineWidth, paint);
        ASSERT_TRUE(command);
        m_renderer->queueText(std::move(command));
    }

    // Draws one line on a cleared canvas and returns its ink box in canvas pixels.
    InkBox drawAlone(const char* line, float x, float y, float size, TextAlign align, TextBaseline baseline,
        const std::array<float, 6>& transform = kIdentity)
    {
        begin();
        m_renderer->clearRect(0, 0, kWidth, kHeight);
        text(line, x, y, size, align, baseline, transform);
        end();
        return inkBox();
    }

    InkBox inkBox()
    {
        std::vector<uint8_t> rgba = test::readPixels(0, 0, kWidth, kHeight);
        InkBox box { kWidth, kHeight, 0, 0 };
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (rgba[(static_cast<size_t>(y) * kWidth + x) * 4 + 3] < 128)
                    continue;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
        return box;
    }

    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;
    Shared2dContext* m_shared { nullptr };
    std::unique_ptr<CanvasRenderTarget> m_target;
    std::unique_ptr<VectorRenderer> m_renderer;
    CanvasFont m_font;
};

TEST_F(GlyphTextCommandTest, PlacesTheLineForEachAlignAndBaseline)
{
    const float size = 40;
    const float x = 80;
    const float y = 60;
    // "H" sits on the baseline and rises to the cap height.
    InkBox reference = drawAlone("H", x, y, size, TextAlign::Left, TextBaseline::Alphabetic);
    EXPECT_NEAR(reference.bottom, y, 1);
    EXPECT_NEAR(reference.top, y - kCapHeight * size, 1);
    EXPECT_GT(reference.left, x);
    const float lineWidth = 1479.0f / 2048 * size;
    EXPECT_EQ(FontManager::shared().bitmap().width, std::ceil(lineWidth));

    struct Case {
        TextAlign align;
        TextBaseline baseline;
        float dx;
        float dy;
    } cases[] = {
        // The advance box is aligned, not the bitmap.
        { TextAlign::Center, TextBaseline::Alphabetic, -lineWidth / 2, 0 },
        { TextAlign::Right, TextBaseline::Alphabetic, -lineWidth, 0 },
        // The top of the em square at y.
        { TextAlign::Right, TextBaseline::Top, -lineWidth, kEmAscent * size },
        // Without baselines of its own, the font hangs at 80 % of its whole-pixel ascent.
        { TextAlign::Left, TextBaseline::Hanging, 0, std::round(kAscent * size) * 0.8f },
        { TextAlign::Left, TextBaseline::Middle, 0, (2 * kEmAscent - 1) / 2 * size },
        // The ideographic line at the whole-pixel descent, the bottom at the em square's.
        { TextAlign::Center, TextBaseline::Ideographic, -lineWidth / 2, -std::round(kDescent * size) },
        { TextAlign::Left, TextBaseline::Bottom, 0, -(1 - kEmAscent) * size },
    };
    for (const Case& c : cases) {
        InkBox box = drawAlone("H", x, y, size, c.align, c.baseline);
        SCOPED_TRACE(testing::Message() << "align " << int(c.align) << " baseline " << int(c.baseline));
        EXPECT_NEAR(box.left, reference.left + c.dx, 1);
        EXPECT_NEAR(box.right, reference.right + c.dx, 1);
        EXPECT_NEAR(box.top, reference.top + c.dy, 1);
        EXPECT_NEAR(box.bottom, reference.bottom + c.dy, 1);
    }
}

TEST_F(GlyphTextCommandTest, AScaledTransformRasterisesAtTheScaledSize)
{
    InkBox large = drawAlone("Hg", 40, 70, 40, TextAlign::Left, TextBaseline::Alphabetic);
    const int largeHeight = FontManager::shared().bitmap().height;
    InkBox scaled
        = drawAlone("Hg", 20, 35, 20, TextAlign::Left, TextBaseline::Alphabetic, { 2, 0, 0, 2, 0, 0 });
    EXPECT_EQ(FontManager::shared().bitmap().height, largeHeight) << "rasterised at 40 px";
    EXPECT_NEAR(scaled.left, large.left, 1);
    EXPECT_NEAR(scaled.top, large.top, 1);
    EXPECT_NEAR(scaled.right, large.right, 1);
    EXPECT_NEAR(scaled.bottom, large.bottom, 1);

    // Mirrored text turns the quad's winding around and still draws.
    InkBox mirrored
        = drawAlone("Hg", 20, 35, 20, TextAlign::Left, TextBaseline::Alphabetic, { -2, 0, 0, 2, 160, 0 });
    EXPECT_NEAR(mirrored.left, 160 - large.right, 1);
    EXPECT_NEAR(mirrored.right, 160 - large.left, 1);
}

TEST_F(GlyphTextCommandTest, TheLineWidthPadsTheBitmapForFillAndStroke)
{
    FontManager& fonts = FontManager::shared();
    for (platform::TextPaint paint : { platform::TextPaint::Fill, platform::TextPaint::Stroke }) {
        begin();
        text("Stroke", 10, 60, 30, TextAlign::Left, TextBaseline::Alphabetic, kIdentity, paint, 0);
        end();
        const int width = fonts.bitmap().width;
        const int height = fonts.bitmap().height;
        begin();
        text("Stroke", 10, 60, 30, TextAlign::Left, TextBaseline::Alphabetic, kIdentity, paint, 4);
        end();
        EXPECT_EQ(fonts.bitmap().width, width + 4);
        EXPECT_EQ(fonts.bitmap().height, height + 4);
    }
    // A stroke of width 0 draws nothing but still lays out.
    EXPECT_EQ(GLState::getError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlyphTextCommandTest, TheBitmapIsClippedToTheTextureLimit)
{
    FontManager& fonts = FontManager::shared();
    fonts.setMaxBitmapSize(64);
    begin();
    text("A line far longer than the texture limit allows", 0, 60, 30);
    end();
    EXPECT_EQ(fonts.bitmap().width, 64);
    EXPECT_LE(fonts.bitmap().height, 64);
    EXPECT_EQ(GLState::getError(), static_cast<GLenum>(GL_NO_ERROR));
    InkBox box = inkBox();
    EXPECT_LE(box.right, 64);
    EXPECT_GT(box.right, 40);

    // A raster size past the limit of one line is drawn smaller and stretched to its size.
    fonts.setMaxBitmapSize(4096);
    auto command = m_font.makeTextCommand("W", 0xFFFFFFFF, false, false, TextBaseline::Alphabetic,
        TextAlign::Left, { 100, 0, 0, 100, 0, 0 }, 0, 0, 20, 0, platform::TextPaint::Fill);
    ASSERT_TRUE(command);
    EXPECT_FLOAT_EQ(static_cast<GlyphTextCommand&>(*command).scale, CanvasFont::kMaxRasterFontSize / 20);
    EXPECT_FALSE(m_font.makeTextCommand("W", 0xFFFFFFFF, false, false, TextBaseline::Alphabetic,
        TextAlign::Left, kIdentity, 0, 0, std::nanf(""), 0, platform::TextPaint::Fill));
    EXPECT_FALSE(m_font.makeTextCommand("", 0xFFFFFFFF, false, false, TextBaseline::Alphabetic,
        TextAlign::Left, kIdentity, 0, 0, 20, 0, platform::TextPaint::Fill));
}

// Each line of a frame uploads its glyphs into a texture no earlier draw of the frame samples
// (rewriting one would make GL finish those draws first), the next frame uses the same
// textures again, and every line still shows its own glyphs.
// The lines of a frame go into one texture, uploaded once before the frame's first draw (a
// texture that an earlier draw of the frame samples is never rewritten), and lines of one paint
// next to each other draw together.
TEST_F(GlyphTextCommandTest, LinesOfAFrameUploadOnceBeforeAnyDraw)
{
    auto frame = [&](const std::vector<std::string>& lines, bool fills) {
        begin();
        m_renderer->clearRect(0, 0, kWidth, kHeight);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (fills) {
                m_renderer->setFillColor(0x203040FF);
                m_renderer->fillRect(0, float(i) * 20, 4, 4);
            }
            text(lines[i].c_str(), 6, 16 + float(i) * 20, 16);
        }
        end();
    };
    auto uploadsBeforeDraws = [](const test::GLCallRecorder& recorder) {
        size_t uploads = 0;
        bool drawn = false;
        for (const test::GLCall& call : recorder.calls()) {
            if (call.name == "glTexImage2D" || call.name == "glTexSubImage2D")
                uploads += drawn ? 100 : 1;
            else if (call.name.starts_with("glDraw"))
                drawn = true;
        }
        return uploads;
    };
    const std::vector<std::string> lines { "one", "two", "three", "four", "five" };
    {
        test::GLCallRecorder recorder;
        frame(lines, true);
        EXPECT_EQ(uploadsBeforeDraws(recorder), 1u);
    }
    const InkBox drawn = inkBox();
    EXPECT_LT(drawn.top, 8);
    EXPECT_GT(drawn.bottom, 4 * 20 + 8) << "the last line shows";

    test::GLCallRecorder recorder;
    frame(lines, false);
    EXPECT_EQ(uploadsBeforeDraws(recorder), 1u);
    EXPECT_EQ(recorder.count("glGenTextures"), 0u) << "the next frame takes the same texture";
    // The five lines in one draw (the clear is a GL clear).
    EXPECT_EQ(recorder.count("glDrawArrays") + recorder.count("glDrawElements"), 1u);
    EXPECT_EQ(inkBox().bottom, drawn.bottom);
}

// Latin, Chinese, bold, italic and stroked text in colours. VESKO_UPDATE_GOLDEN=1 writes the
// picture again (review it by eye before committing).
TEST_F(GlyphTextCommandTest, SceneMatchesTheGoldenPicture)
{
    begin();
    m_renderer->setFillColor(0x203040FF);
    m_renderer->fillRect(0, 0, kWidth, kHeight);
    text("Hello, text!", 6, 22, 20, TextAlign::Left, TextBaseline::Alphabetic, kIdentity,
        platform::TextPaint::Fill, 0, false, false, 0xFFFFFFFF);
    m_font.setFontPath("\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91");
    text("\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", 154, 50, 22, TextAlign::Right,
        TextBaseline::Alphabetic, kIdentity, platform::TextPaint::Fill, 0, false, false, 0xFFD040FF);
    m_font.setFontPath("Arial");
    text("Bold", 6, 78, 22, TextAlign::Left, TextBaseline::Alphabetic, kIdentity, platform::TextPaint::Fill,
        0, true, false, 0x60E080FF);
    text("Italic", 80, 78, 22, TextAlign::Left, TextBaseline::Alphabetic, kIdentity,
        platform::TextPaint::Fill, 0, false, true, 0x80C0FFFF);
    text("Stroke", 80, 112, 26, TextAlign::Center, TextBaseline::Bottom, kIdentity,
        platform::TextPaint::Stroke, 2, true, false, 0xFF6060FF);
    end();

    std::vector<uint8_t> rgba = test::readPixels(0, 0, kWidth, kHeight);
    EXPECT_TRUE(test::matchesGolden("text/scene.png", kWidth, kHeight, rgba, 3));
}

} // namespace
} // namespace vesko
