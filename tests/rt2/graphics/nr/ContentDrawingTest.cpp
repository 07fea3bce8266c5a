#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/gl/GLApi.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/canvas2d/CanvasRenderingContext2D.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/nr/ContentNodes.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/nr/NrCommandTable.h"
#include "rt2/graphics/nr/OpenGLRenderer.h"
#include "rt2/graphics/text/FontCanvasText.h"
#include "rt2/graphics/text/FontManager.h"
#include "tests/rt2/graphics/nr/NrGLTestSupport.h"
#include "tests/rt2/graphics/nr/NrTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/fonts/PinnedFonts.h"
#include "tests/support/gl/GLCallRecorder.h"
#include "tests/support/gl/GLPixels.h"

namespace vesko::test {
namespace {

using nr::GraphicsNode;
using nr::NrCommand;
using nr::Rect;
using nr::TextNode;

int32_t cmd(NrCommand command)
{
    return static_cast<int32_t>(command);
}

uint8_t alphaOf(uint32_t pixel)
{
    return pixel & 0xFF;
}

// The box of the pixels with any alpha; (0, 0, 0, 0) when there are none.
Rect inkBox(const std::vector<uint32_t>& pixels, int width, int height)
{
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (alphaOf(pixels[static_cast<size_t>(y * width + x)])) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    return { float(left), float(top), float(right - left + 1), float(bottom - top + 1) };
}

bool inside(const Rect& inner, const Rect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width
        && inner.y + inner.height <= outer.y + outer.height;
}

// Graphics, text and particles drawn by the GL renderer, read back from the screen. Text and
// graphics go through the renderer's 2D context, so the fixture gives 2D canvases their shared
// GL context and the font layer.
class ContentDrawingTest : public NrGLTest {
protected:
    void SetUp() override
    {
        NrGLTest::SetUp();
        pinFonts();
        m_shared = ObjectRef<Shared2dContext>::adopt(
            new Shared2dContext(std::make_unique<GLContext>(&screen(), GLContext::Type::Shared2d)));
        Canvas2DHost host;
        host.shared2dContext = [this] { return m_shared.get(); };
        Canvas2DHost::install(std::move(host));
        FontCanvasText::install();
    }

    void TearDown() override
    {
        // The renderer's 2D context and the nodes' textures go before the shared context.
        owners.clear();
        bitmapData.clear();
        buffers.clear();
        NativeRender::shutdown();
        CanvasText::setFactory(nullptr);
        Canvas2DHost::install({});
        FontManager::shared().clear();
        m_shared->glContext()->makeCurrent();
        m_shared = nullptr;
        screen().makeCurrent();
        NrGLTest::TearDown();
    }

    GraphicsNode* graphics()
    {
        auto* node = makeAs<GraphicsNode>(8);
        stage()->addChildAt(node, 1 << 20);
        return node;
    }

    TextNode* text(const std::string& value, float size, int colour)
    {
        auto* node = makeAs<TextNode>(7);
        NrStreamBuilder b;
        b.command(cmd(NrCommand::SetTextProperty), node->id()).i(1).i(TextNode::FontSize).f(size);
        b.command(cmd(NrCommand::SetTextProperty), node->id()).i(1).i(TextNode::TextColour).i(colour);
        b.command(cmd(NrCommand::SetTextProperty), node->id())
            .i(static_cast<int32_t>(value.size() / 4 + 1))
            .i(TextNode::Text)
            .text(value);
        b.run();
        stage()->addChildAt(node, 1 << 20);
        return node;
    }

    void setText(TextNode* node, const std::string& value)
    {
        NrStreamBuilder b;
        b.command(cmd(NrCommand::SetTextProperty), node->id())
            .i(static_cast<int32_t>(value.size() / 4 + 1))
            .i(TextNode::Text)
            .text(value);
        b.run();
    }

    // GL textures alive in the share group.
    static int liveTextures()
    {
        int live = 0;
        for (GLuint name = 1; name < 4096; ++name)
            live += platform::glApi.isTexture(name) ? 1 : 0;
        return live;
    }

    std::vector<ObjectRef<NativeRenderBuffer>> buffers;

private:
    ObjectRef<Shared2dContext> m_shared;
};

TEST_F(ContentDrawingTest, RectangleAndCircleFillTheirBoundsAndNothingElse)
{
    GraphicsNode* rect = graphics();
    rect->beginFill(0xFF0000, 1);
    rect->drawRect(4, 6, 20, 12);
    GraphicsNode* circle = graphics();
    circle->setX(40);
    circle->setY(40);
    circle->beginFill(0x0000FF, 1);
    circle->drawCircle(0, 0, 10);
    render();

    const std::vector<uint32_t> pixels = screenPixels();
    EXPECT_TRUE(regionIs(4, 6, 20, 12, 0xFF0000FF));
    // Around the rectangle: nothing but the circle's box.
    EXPECT_TRUE(regionIs(0, 0, kSize, 6, 0));
    EXPECT_TRUE(regionIs(0, 6, 4, 12, 0));
    EXPECT_TRUE(regionIs(24, 6, kSize - 24, 12, 0));
    EXPECT_TRUE(regionIs(0, 18, 28, kSize - 18, 0));

    // The circle: solid within 9 of its centre, empty beyond 11, all of it inside its bounds.
    const Rect circleBounds { 40 - 11, 40 - 11, 23, 23 };
    for (int y = 0; y < kSize; ++y) {
        for (int x = 28; x < kSize; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y * kSize + x)];
            const float d = std::hypot(x + 0.5f - 40, y + 0.5f - 40);
            if (d <= 9) {
                EXPECT_EQ(p, 0x0000FFFFu) << x << "," << y;
            } else if (d >= 11) {
                EXPECT_EQ(p, 0u) << x << "," << y;
            }
            if (alphaOf(p)) {
                EXPECT_TRUE(inside({ float(x), float(y), 1, 1 }, circleBounds)) << x << "," << y;
            }
        }
    }

    // Redrawn from the kept texture: the same picture, no new rasterisation.
    WebGLTexture* before = rect->contentTexture();
    ASSERT_NE(before, nullptr);
    render();
    EXPECT_EQ(rect->contentTexture(), before);
    EXPECT_EQ(screenPixels(), pixels);
}

// Graphics are rasterised at the scale they are drawn at: a circle scaled 4x has edges one or
// two pixels wide, not the four a texture stretched from one pixel per unit gives.
TEST_F(ContentDrawingTest, ScaledGraphicsAreRasterisedAtTheirDrawnScale)
{
    GraphicsNode* circle = graphics();
    circle->setX(32);
    circle->setY(32);
    circle->beginFill(0x0000FF, 1);
    circle->drawCircle(0, 0, 6.3f);
    auto edgePixels = [this] {
        int partial = 0;
        for (int x = 0; x < kSize; ++x) {
            const uint32_t alpha = pixel(x, 32) & 0xFF;
            partial += alpha > 12 && alpha < 243 ? 1 : 0;
        }
        return partial;
    };
    render();
    EXPECT_EQ(circle->rasterScale(), (std::pair { 1.0f, 1.0f }));
    circle->setScaleX(4);
    circle->setScaleY(4);
    render();
    EXPECT_EQ(circle->rasterScale(), (std::pair { 4.0f, 4.0f }));
    EXPECT_LE(edgePixels(), 4) << "two sharp edges";
    EXPECT_EQ(pixel(32, 32), 0x0000FFFFu);
    EXPECT_EQ(pixel(32 - 27, 32), 0u);
    // Back at 1x: rasterised again, small.
    circle->setScaleX(1);
    circle->setScaleY(1);
    render();
    EXPECT_EQ(circle->rasterScale(), (std::pair { 1.0f, 1.0f }));
}

TEST_F(ContentDrawingTest, ContainerDrawsItsOwnGraphicsUnderItsChildren)
{
    LogCapture log;
    auto* holder = makeAs<nr::GraphicsContainerNode>(9);
    holder->setX(10);
    holder->setY(10);
    holder->graphics().beginFill(0x00FF00, 1);
    holder->graphics().drawRect(0, 0, 30, 20);
    stage()->addChildAt(holder, 1 << 20);
    GraphicsNode* child = makeAs<GraphicsNode>(8);
    child->beginFill(0xFF0000, 1);
    child->drawRect(5, 5, 10, 10);
    holder->addChildAt(child, 1 << 20);
    render();

    EXPECT_TRUE(regionIs(10, 10, 30, 5, 0x00FF00FF));
    EXPECT_TRUE(regionIs(15, 15, 10, 10, 0xFF0000FF));
    EXPECT_TRUE(regionIs(25, 15, 15, 15, 0x00FF00FF));
    EXPECT_TRUE(regionIs(0, 0, kSize, 10, 0));
    EXPECT_FALSE(log.contains("draw graphic id error"));
}

TEST_F(ContentDrawingTest, GradientSpansItsBoxFromFirstToLastColour)
{
    GraphicsNode* bar = graphics();
    // The writer's gradient box over (8, 20, 48, 16): a and d are half the box, tx and ty its centre.
    NrStreamBuilder b;
    b.command(cmd(NrCommand::SetBeginGradientFill), bar->id()).i(0).i(2);
    b.f(24).f(0).f(0).f(8).f(32).f(28).f(0).i(static_cast<int32_t>(0xFF0000FFu)).f(1).i(0x0000FFFF);
    b.command(cmd(NrCommand::SetDrawRect), bar->id()).f(8).f(20).f(48).f(16);
    b.run();
    render();

    const std::vector<uint32_t> pixels = screenPixels();
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * kSize + x)]; };
    EXPECT_EQ(inkBox(pixels, kSize, kSize), (Rect { 8, 20, 48, 16 }));
    int lastRed = 256;
    for (int x = 8; x < 56; ++x) {
        const uint32_t p = at(x, 28);
        EXPECT_EQ(alphaOf(p), 0xFF) << x;
        const int red = static_cast<int>(p >> 24);
        const int blue = static_cast<int>((p >> 8) & 0xFF);
        EXPECT_LE(red, lastRed) << x;
        EXPECT_NEAR(red + blue, 255, 3) << x;
        lastRed = red;
    }
    EXPECT_GT(at(8, 28) >> 24, 240u);
    EXPECT_GT((at(55, 28) >> 8) & 0xFF, 240u);
    // Every row of the box has the same colours.
    for (int y = 20; y < 36; ++y)
        EXPECT_EQ(at(30, y), at(30, 28)) << y;
}

TEST_F(ContentDrawingTest, TextLandsInsideItsBounds)
{
    TextNode* hello = text("Hi!", 20, 0xFFFFFF);
    hello->setX(10);
    hello->setY(12);
    render();
    const std::vector<uint32_t> pixels = screenPixels();
    const Rect ink = inkBox(pixels, kSize, kSize);
    ASSERT_GT(ink.width, 8) << "the text was drawn";
    ASSERT_GT(ink.height, 8);
    const Rect& draw = hello->drawRect();
    const Rect bounds { 10 + draw.x, 12 + draw.y, draw.width, draw.height };
    EXPECT_TRUE(inside(ink, bounds)) << ink.x << "," << ink.y << " " << ink.width << "x" << ink.height;
    // Within the measured line: the glyphs start near the node and stay within the text width.
    EXPECT_LE(ink.x, 13);
    EXPECT_LE(ink.x + ink.width, 10 + hello->textWidth() + 1);
    EXPECT_LE(ink.y + ink.height, 12 + hello->textHeight() + 1);
    // White text on nothing: the most opaque pixel is white.
    uint32_t brightest = 0;
    for (uint32_t p : pixels)
        brightest = alphaOf(p) > alphaOf(brightest) ? p : brightest;
    EXPECT_EQ(brightest, 0xFFFFFFFFu);

    // A field width of 0 draws nothing.
    NrStreamBuilder hide;
    hide.command(cmd(NrCommand::SetTextProperty), hello->id()).i(1).i(TextNode::FieldWidth).f(0);
    hide.run();
    render();
    EXPECT_TRUE(regionIs(0, 0, kSize, kSize, 0));
}

TEST_F(ContentDrawingTest, ParticlesAreQuadsOfTheEmittersBitmapData)
{
    const Etc1Colour green { 0, 15, 0 };
    const int data = etc1BitmapData(etc1Solid(8, 8, green), 8, 8);
    auto* emitter = makeAs<nr::ParticleEmitterNode>(10);
    stage()->addChildAt(emitter, 0);
    emitter->textureFrame() = { 0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0 };
    emitter->setBitmapData(data);
    // Two particles of size 8 at (20, 20), fully opaque.
    const float config[] = { 0, 20, 1, 20, 3, 2, 10, 1000, 14, 8, 16, 8, 26, 1, 28, 1, 35, 2 };
    emitter->setConfig(config, std::size(config));
    ASSERT_EQ(emitter->particleCount(), 2);
    render();
    EXPECT_TRUE(regionIs(16, 16, 8, 8, green.decoded()));
    EXPECT_EQ(inkBox(screenPixels(), kSize, kSize), (Rect { 16, 16, 8, 8 }));

    // Half transparent particles under a half transparent parent: a quarter.
    emitter->setAlpha(0.5f);
    const float fade[] = { 26, 0.5f, 28, 0.5f, 35, 1 };
    emitter->stop(true);
    emitter->setConfig(fade, std::size(fade));
    ASSERT_EQ(emitter->particleCount(), 1);
    render();
    EXPECT_NEAR(static_cast<int>(alphaOf(pixel(20, 20))), 64, 2);
}

// Changed text and graphics are drawn again into their places in the content atlas: one texture
// for all of them, no texture made per change, at most one copy a frame, one draw for both, and
// the picture is the one fresh nodes with the same content show.
TEST_F(ContentDrawingTest, ChangedContentIsDrawnIntoTheContentAtlas)
{
    auto place = [this](TextNode*& label, GraphicsNode*& badge, const std::string& value, float radius) {
        label = text(value, 16, 0xFFFFFF);
        label->setX(4);
        label->setY(4);
        badge = graphics();
        badge->setX(20);
        badge->setY(44);
        badge->beginFill(0x40A0FF, 1);
        badge->drawCircle(0, 0, radius);
    };
    TextNode* label = nullptr;
    GraphicsNode* badge = nullptr;
    place(label, badge, "1", 4);
    render();
    ASSERT_NE(label->contentTexture(), nullptr);
    EXPECT_EQ(label->contentTexture(), badge->contentTexture()) << "one atlas";
    const int live = liveTextures();

    GLCallRecorder recorder;
    for (int round = 2; round <= 9; ++round) {
        setText(label, std::to_string(round * 1111));
        badge->clear();
        badge->beginFill(0x40A0FF, 1);
        badge->drawCircle(0, 0, float(4 + round));
        recorder.clear();
        render();
        // Drawn from the texture the 2D context draws the atlas into: nothing is copied.
        EXPECT_EQ(recorder.count("glCopyTexImage2D") + recorder.count("glCopyTexSubImage2D"), 0u);
        EXPECT_EQ(label->contentTexture(), badge->contentTexture());
    }
    EXPECT_EQ(liveTextures(), live) << "no texture is made per change";
    const std::vector<uint32_t> changed = screenPixels();
    // Moved, not changed: nothing is rasterised, and both are drawn with one draw call.
    label->setX(5);
    recorder.clear();
    render();
    EXPECT_EQ(recorder.count("glDrawElements"), 1u) << "label and badge in one draw";
    label->setX(4);
    render();
    EXPECT_EQ(screenPixels(), changed);
    ASSERT_GT(inkBox(changed, kSize, kSize).width, 20) << "both were drawn";
    // Only the label changes, and back: the label's place is drawn again alone, and the badge
    // keeps its pixels.
    setText(label, "5");
    render();
    EXPECT_NE(screenPixels(), changed);
    setText(label, "9999");
    render();
    EXPECT_EQ(screenPixels(), changed);

    label->setVisible(false);
    badge->setVisible(false);
    TextNode* freshLabel = nullptr;
    GraphicsNode* freshBadge = nullptr;
    place(freshLabel, freshBadge, "9999", 13);
    render();
    EXPECT_EQ(screenPixels(), changed);

    // A node whose draw carries a filter draws from a texture of its own.
    const std::vector<double> identity = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    freshBadge->setFilters({ filter(nr::FilterRecord::ColorTransform, { { "matrix", identity } })->id });
    render();
    EXPECT_NE(freshBadge->contentTexture(), freshLabel->contentTexture());
    EXPECT_NE(freshBadge->contentTexture(), nullptr);
}

// Where every pixel of a label lies on one atlas pixel (whole-pixel moves at the scale it was
// rasterised at), the atlas is sampled nearest, which the software rasteriser does at less
// cost for the same colours; anywhere else it is filtered, and a frame with both kinds keeps
// each kind's filter for its own draws.
TEST_F(ContentDrawingTest, AtlasIsSampledNearestOnlyWhereDrawnPixelForPixel)
{
    TextNode* label = text("1234", 16, 0xFFFFFF);
    auto filterOf = [this](WebGLTexture* texture) {
        // Asked in the test's own context, so that the renderer's bindings stay as it left them.
        screen().makeCurrent();
        GLState::activeTexture(GL_TEXTURE0);
        GLState::bindTexture(GL_TEXTURE_2D, texture ? texture->name() : 0);
        GLint mag = 0, min = 0;
        platform::glApi.getTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        platform::glApi.getTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        GLState::bindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(mag, min);
        return mag;
    };
    struct Case {
        const char* what;
        float x, y, scale, rotation;
        GLint filter;
    };
    const Case cases[] = {
        { "whole pixels", 4, 4, 1, 0, GL_NEAREST },
        { "half a pixel across", 4.5f, 4, 1, 0, GL_LINEAR },
        { "twice its size, whole pixels", 6, 2, 2, 0, GL_NEAREST },
        { "a third of a pixel down", 4, 4.33f, 1, 0, GL_LINEAR },
        { "between raster scales", 4, 4, 1.1f, 0, GL_LINEAR },
        { "turned", 4, 4, 1, 5, GL_LINEAR },
        { "back to whole pixels", 8, 8, 1, 0, GL_NEAREST },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        label->setX(c.x);
        label->setY(c.y);
        label->setScaleX(c.scale);
        label->setScaleY(c.scale);
        label->setRotation(c.rotation);
        render();
        ASSERT_NE(label->contentTexture(), nullptr);
        EXPECT_EQ(filterOf(label->contentTexture()), c.filter);
        EXPECT_GT(inkBox(screenPixels(), kSize, kSize).width, 0);
    }

    // Frames with both: each label is drawn with its own filter, in a draw of its own, and the
    // filter is set only where it changes.
    TextNode* moved = text("5678", 16, 0xFFFFFF);
    moved->setX(3.5f);
    moved->setY(30);
    label->setX(4);
    label->setY(4);
    GLCallRecorder recorder;
    auto filtersSet = [&recorder] {
        std::vector<GLint> filters;
        for (const GLCall& call : recorder.callsNamed("glTexParameteri"))
            if (call.args.size() == 3 && call.args[1] == GL_TEXTURE_MAG_FILTER)
                filters.push_back(GLint(call.args[2]));
        return filters;
    };
    render();
    EXPECT_EQ(filtersSet(), (std::vector<GLint> { GL_LINEAR })) << "nearest still set from the last frame";
    EXPECT_EQ(recorder.count("glDrawElements"), 2u);
    recorder.clear();
    render();
    EXPECT_EQ(filtersSet(), (std::vector<GLint> { GL_NEAREST, GL_LINEAR }));
    EXPECT_EQ(recorder.count("glDrawElements"), 2u);
}

// The atlas starts small and grows only when what is shown does not fit it: places given up by
// nodes that grew come back when it starts afresh at the same side, while more nodes than a
// fresh atlas holds make it grow, after which they all draw from it again.
TEST_F(ContentDrawingTest, ContentAtlasGrowsOnlyWhenWhatIsShownDoesNotFit)
{
    render();
    auto* renderer = static_cast<nr::OpenGLRenderer*>(NativeRender::renderer());
    ASSERT_NE(renderer->atlasContext(), nullptr);
    const int first = renderer->atlasSide();
    ASSERT_LT(first, renderer->atlasMaxSide()) << "the atlas starts below its largest side";

    // Labels one to a shelf: a dozen fill most of the first atlas.
    const std::string wide(static_cast<size_t>(first / 40), 'W');
    std::vector<TextNode*> labels;
    auto addLabels = [&](const std::string& value) {
        for (int i = 0; i < 12; ++i) {
            labels.push_back(text(value, 24, 0xFFFFFF));
            labels.back()->setY(float(4 * i));
        }
    };
    auto oneTexture = [&] {
        return std::all_of(labels.begin(), labels.end(),
            [&](TextNode* label) { return label->contentTexture() == labels.front()->contentTexture(); });
    };
    addLabels(wide);
    render();
    ASSERT_TRUE(oneTexture());

    // Each label grows and takes a new place: the atlas runs out of room, starts afresh, and
    // everything fits again at the same side.
    for (TextNode* label : labels)
        setText(label, wide + "WW");
    for (int frame = 0; frame < 3; ++frame)
        render();
    EXPECT_EQ(renderer->atlasSide(), first);
    EXPECT_TRUE(oneTexture());

    // Twice as many labels do not fit a fresh atlas: it grows, and they share it.
    addLabels(wide + "WW");
    for (int frame = 0; frame < 4; ++frame)
        render();
    EXPECT_EQ(renderer->atlasSide(), renderer->atlasMaxSide());
    EXPECT_TRUE(oneTexture());
}

// A frame whose changed labels do not all fit the atlas draws some from textures of their own, and
// the atlas starts afresh with the next frame. Those own textures are drawn through the 2D
// canvases' shared framebuffer at a label's size; the atlas drawn after them must still get all
// of its pixels, in that frame and from then on. Every label is wider than the screen, so one
// more letter does not change the picture: it must stay the one drawn before the change.
TEST_F(ContentDrawingTest, LabelsThatOverflowTheAtlasShowTheSamePictureAfterItStartsAfresh)
{
    auto* renderer = static_cast<nr::OpenGLRenderer*>(NativeRender::renderer());
    ASSERT_NE(renderer->atlasContext(), nullptr);
    const int first = renderer->atlasSide();
    struct Case {
        int labels;
        int side; // the atlas's side once the labels are shown
    };
    // A dozen labels fit the first atlas, which starts afresh at its side when they change;
    // 56 make it grow first, and then start afresh at the larger side.
    for (const Case& c : { Case { 12, first }, Case { 56, renderer->atlasMaxSide() } }) {
        SCOPED_TRACE(c.labels);
        std::vector<TextNode*> labels;
        for (int i = 0; i < c.labels; ++i) {
            labels.push_back(text(std::string(20, 'W'), 24, 0xFFFFFF));
            labels.back()->setY(float(i));
        }
        for (int frame = 0; frame < 3; ++frame)
            render();
        ASSERT_EQ(renderer->atlasSide(), c.side);
        const std::vector<uint32_t> before = screenPixels();
        const auto ink
            = std::count_if(before.begin(), before.end(), [](uint32_t p) { return alphaOf(p) != 0; });
        ASSERT_GT(ink, kSize * kSize / 4) << "the labels were drawn";

        for (TextNode* label : labels)
            setText(label, std::string(21, 'W'));
        for (int frame = 0; frame < 4; ++frame) {
            render();
            const std::vector<uint32_t> after = screenPixels();
            size_t differing = 0;
            for (size_t i = 0; i < after.size(); ++i)
                differing += after[i] != before[i] ? 1 : 0;
            EXPECT_EQ(differing, 0u) << "pixels that differ, frame " << frame << " after the change";
        }
        EXPECT_EQ(renderer->atlasSide(), c.side);
        for (TextNode* label : labels)
            label->setVisible(false);
        render();
    }
}

// Text and graphics together, drawn into a render buffer and compared with a picture reviewed by
// eye. VESKO_UPDATE_GOLDEN=1 writes the picture again.
TEST_F(ContentDrawingTest, SceneMatchesTheGoldenPicture)
{
    constexpr int kWidth = 160, kHeight = 96;
    buffers.push_back(ObjectRef<NativeRenderBuffer>::adopt(new NativeRenderBuffer()));
    const int target = buffers.back()->target()->id;

    GraphicsNode* panel = graphics();
    NrStreamBuilder b;
    b.command(cmd(NrCommand::SetBeginFill), panel->id()).i(0x203040).f(1);
    b.command(cmd(NrCommand::SetDrawRoundRect), panel->id()).f(2).f(2).f(156).f(92).f(16).f(16);
    b.command(cmd(NrCommand::SetEndFill), panel->id());
    b.command(cmd(NrCommand::SetLineStyle), panel->id()).i(2).i(0xFFD040).f(1);
    b.command(cmd(NrCommand::SetDrawCircle), panel->id()).f(140).f(26).f(12);
    b.command(cmd(NrCommand::SetLineStyle), panel->id()).i(0).i(0).f(0);
    b.command(cmd(NrCommand::SetBeginGradientFill), panel->id()).i(0).i(2);
    b.f(64).f(0).f(0).f(6).f(76).f(78).f(0).i(static_cast<int32_t>(0xFF4040FFu)).f(1).i(0x40A0FFFF);
    b.command(cmd(NrCommand::SetDrawRect), panel->id()).f(12).f(72).f(128).f(12);
    b.run();

    TextNode* title = text("Hello, nodes!", 18, 0xFFFFFF);
    title->setX(12);
    title->setY(14);
    TextNode* wrapped = text("wrapped under a width", 12, 0x80E0A0);
    wrapped->setX(12);
    wrapped->setY(38);
    NrStreamBuilder wrap;
    wrap.command(cmd(NrCommand::SetTextProperty), wrapped->id()).i(1).i(TextNode::WordWrap).i(1);
    wrap.command(cmd(NrCommand::SetTextProperty), wrapped->id()).i(1).i(TextNode::FieldWidth).f(90);
    wrap.run();
    ASSERT_EQ(wrapped->getLinesArr().size(), 2u);

    NativeRender::activeBuffer(target, kWidth, kHeight);
    NativeRender::renderDisplayObject(stage()->id(), 1, true, 0, 0);
    std::vector<uint8_t> rgba(4 * kWidth * kHeight);
    NativeRender::getPixels(0, 0, kWidth, kHeight, rgba.data(), rgba.size());
    NativeRender::activeBuffer(0, 0, 0);

    EXPECT_TRUE(test::matchesGolden("nr/scene.png", kWidth, kHeight, rgba, 3));
}

} // namespace
} // namespace vesko::test
