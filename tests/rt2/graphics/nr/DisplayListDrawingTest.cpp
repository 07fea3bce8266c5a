#include <GLES2/gl2.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/nr/BitmapNodes.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/nr/OpenGLRenderer.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "tests/rt2/graphics/nr/NrGLTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/GLCallRecorder.h"
#include "tests/support/gl/GLPixels.h"

namespace vesko::test {
namespace {

using nr::BitmapNode;
using nr::ContainerNode;
using nr::FilterRecord;

const Etc1Colour kRed { 15, 0, 0 };
const Etc1Colour kBlue { 0, 0, 15 };
const Etc1Colour kGrey { 8, 8, 8 };

class DisplayListDrawingTest : public NrGLTest {
protected:
    // The colour word of vertex `index` of the last frame.
    uint32_t vertexColour(int index)
    {
        uint32_t colour;
        std::memcpy(&colour, &renderer().vertices()[static_cast<size_t>(1 + index * 5 + 4)], sizeof colour);
        return colour;
    }
    float vertexX(int index) { return renderer().vertices()[static_cast<size_t>(1 + index * 5)]; }
    float vertexY(int index) { return renderer().vertices()[static_cast<size_t>(2 + index * 5)]; }
    int quadsDrawn() { return (renderer().vertexPosition() - 1) / 20; }

    // A 16 x 16 picture: red on the top half, blue below.
    int redOverBlue()
    {
        return etc1BitmapData(etc1Image(16, 16, [](int, int by) { return by < 2 ? kRed : kBlue; }), 16, 16);
    }
};

TEST_F(DisplayListDrawingTest, AlphaMultipliesDownTheTreeAndTintIsInherited)
{
    ContainerNode* parent = makeAs<ContainerNode>(0);
    stage()->addChildAt(parent, 0);
    parent->setAlpha(0.5f);
    parent->setTint(0x00FF00);
    BitmapNode* child = bitmap(etc1BitmapData(etc1Solid(4, 4, kRed), 4, 4), 4, 4, parent);
    child->setAlpha(0.5f);
    render();
    // 0.25 x 255 + 0.5 truncates to 64; green 255 premultiplied by 64 / 255.
    EXPECT_EQ(vertexColour(0), 0x40004000u);
    child->setTint(0x0000FF);
    render();
    EXPECT_EQ(vertexColour(0), 0x40400000u) << "blue in the third byte";
}

TEST_F(DisplayListDrawingTest, AdjacentBitmapsOfOneTextureShareADrawUnlessTheBlendModeChanges)
{
    const int data = etc1BitmapData(etc1Solid(4, 4, kGrey), 4, 4);
    bitmap(data, 4, 4);
    BitmapNode* second = bitmap(data, 4, 4);
    second->setX(2);
    render();
    auto draws = [this] {
        std::vector<std::vector<int32_t>> found;
        for (const auto& command : commandList())
            if (command[0] == 1 || command[0] == 2)
                found.push_back(command);
        return found;
    };
    EXPECT_EQ(draws(), (std::vector<std::vector<int32_t>> { { 1, data, 4, 2 } }));
    const uint32_t grey = kGrey.decoded();
    EXPECT_TRUE(regionIs(0, 0, 6, 4, grey));

    second->setBlendMode(1);
    render();
    EXPECT_EQ(
        draws(), (std::vector<std::vector<int32_t>> { { 1, data, 2, 2 }, { 2, 1 }, { 1, data, 2, 2 } }));
    // Added where they overlap: 138 + 138 saturates.
    EXPECT_TRUE(regionIs(0, 0, 2, 4, grey));
    EXPECT_TRUE(regionIs(2, 0, 2, 4, 0xFFFFFFFF));
    EXPECT_TRUE(regionIs(4, 0, 2, 4, grey));
}

// Untinted opaque draws skip the vertex colour; one faded or tinted quad in the draw keeps it.
TEST_F(DisplayListDrawingTest, ADrawWithOneFadedOrTintedBitmapKeepsItsColour)
{
    const int data = etc1BitmapData(etc1Solid(4, 4, kGrey), 4, 4);
    bitmap(data, 4, 4);
    BitmapNode* second = bitmap(data, 4, 4);
    second->setX(8);
    const uint32_t grey = kGrey.decoded();
    const uint32_t channel = grey >> 24;

    render();
    EXPECT_TRUE(regionIs(0, 0, 4, 4, grey));
    EXPECT_TRUE(regionIs(8, 0, 4, 4, grey));

    second->setAlpha(0.5f);
    render();
    ASSERT_EQ(commandIds(), (std::vector<int32_t> { 25, 14, 26, 0, 1 })) << "one draw for both";
    EXPECT_TRUE(regionIs(0, 0, 4, 4, grey));
    const uint32_t faded = pixel(9, 1);
    EXPECT_NEAR(double(faded & 0xFF), 128, 1);
    EXPECT_NEAR(double(faded >> 24), channel * 128 / 255.0, 1.5);

    second->setAlpha(1);
    second->setTint(0x0000FF);
    render();
    EXPECT_TRUE(regionIs(0, 0, 4, 4, grey));
    EXPECT_TRUE(regionIs(8, 0, 4, 4, (channel << 8) | 0xFF)) << "blue alone";
}

TEST_F(DisplayListDrawingTest, FiveThousandQuadsTakeTwoUploadSegmentsAndOneDrawCall)
{
    const int data = etc1BitmapData(etc1Solid(4, 4, kGrey), 4, 4);
    auto* batch = makeAs<nr::QuadBatchNode>(11);
    std::vector<float> quads;
    for (int q = 0; q < 5000; ++q) {
        const float position = q == 4999 ? 40.0f : 0.0f;
        const float quad[10] = { 0, 0, 4, 4, position, position, 1, 1, 4, 4 };
        quads.insert(quads.end(), quad, quad + 10);
    }
    batch->setQuads(data, quads.data(), 5000);
    stage()->addChildAt(batch, 0);
    const unsigned drawsBefore = GLState::drawCallCount();
    render();
    EXPECT_EQ(GLState::drawCallCount() - drawsBefore, 1u);
    const std::vector<std::vector<int32_t>> expected
        = { { 25, 0 }, { 14, 1, 81921 }, { 26, 1, 24577 }, { 0, 1, 1 }, { 1, data, 8192, 2 },
              { 14, 81921, 100001 }, { 26, 24577, 30001 }, { 1, data, 1808, 2 } };
    EXPECT_EQ(commandList(), expected);
    // The last quad is drawn from the second segment.
    EXPECT_EQ(pixel(40, 40), kGrey.decoded());
    EXPECT_EQ(pixel(20, 20), 0u);
}

// The vertex buffer keeps what it was sent: a still frame sends nothing, a frame where one
// sprite moved sends the block that holds it, and the moved sprite is drawn where it went.
TEST_F(DisplayListDrawingTest, OnlyChangedVerticesAreSentAndAMovedSpriteShowsWhereItWent)
{
    const int data = etc1BitmapData(etc1Solid(4, 4, kGrey), 4, 4);
    std::vector<BitmapNode*> sprites;
    for (int i = 0; i < 600; ++i)
        sprites.push_back(bitmap(data, 4, 4));
    BitmapNode* last = sprites.back();
    last->setX(40);
    last->setY(40);
    auto uploadedBytes = [this] {
        GLCallRecorder recorder;
        render();
        double bytes = 0;
        for (const GLCall& call : recorder.calls()) {
            if (call.name == std::string_view("glBufferData") && call.args.size() > 1
                && call.args[0] == GL_ARRAY_BUFFER)
                bytes += call.args[1];
            else if (call.name == std::string_view("glBufferSubData") && call.args.size() > 2
                && call.args[0] == GL_ARRAY_BUFFER)
                bytes += call.args[2];
        }
        return bytes;
    };
    const double all = 600.0 * 20 * sizeof(float);
    EXPECT_GE(uploadedBytes(), all) << "the first frame sends every vertex";
    EXPECT_EQ(pixel(41, 41), kGrey.decoded());
    EXPECT_EQ(uploadedBytes(), 0) << "a still frame sends nothing";
    EXPECT_EQ(pixel(41, 41), kGrey.decoded());

    last->setX(20);
    EXPECT_GT(uploadedBytes(), 0);
    EXPECT_EQ(pixel(41, 41), 0u) << "gone from where it was";
    EXPECT_EQ(pixel(21, 41), kGrey.decoded()) << "drawn where it went";
    sprites.front()->setY(50);
    last->setX(30);
    const double bytes = uploadedBytes();
    EXPECT_GT(bytes, 0);
    EXPECT_LT(bytes, all / 2) << "two blocks, not the frame";
    EXPECT_EQ(pixel(1, 51), kGrey.decoded());
    EXPECT_EQ(pixel(31, 41), kGrey.decoded());
    EXPECT_EQ(pixel(21, 41), 0u);
}

// A stage frame where nothing changed runs the last one again without walking the tree: the
// screen is drawn afresh (whatever was on it), and the next change is drawn.
TEST_F(DisplayListDrawingTest, AStillFrameIsRunAgainAndTheNextChangeIsDrawn)
{
    const int data = etc1BitmapData(etc1Solid(4, 4, kGrey), 4, 4);
    BitmapNode* sprite = bitmap(data, 4, 4);
    sprite->setX(10);
    render();
    const uint64_t replayed = renderer().framesReplayed();
    EXPECT_EQ(pixel(11, 1), kGrey.decoded());

    renderer().webgl()->clearColor(0, 0, 1, 1);
    renderer().webgl()->clear(GL_COLOR_BUFFER_BIT);
    render();
    EXPECT_EQ(renderer().framesReplayed(), replayed + 1);
    EXPECT_EQ(pixel(11, 1), kGrey.decoded());
    EXPECT_EQ(pixel(30, 30), 0u) << "the frame clears the screen as the walked one did";

    sprite->setX(20);
    render();
    EXPECT_EQ(renderer().framesReplayed(), replayed + 1) << "a change is walked";
    EXPECT_EQ(pixel(11, 1), 0u);
    EXPECT_EQ(pixel(21, 1), kGrey.decoded());
    render();
    EXPECT_EQ(renderer().framesReplayed(), replayed + 2);
    EXPECT_EQ(pixel(21, 1), kGrey.decoded());

    // Frames with filters or render targets are always walked.
    sprite->setFilters({ filter(FilterRecord::Blur, { { "blur", { 1, 0 } } })->id });
    render();
    render();
    EXPECT_EQ(renderer().framesReplayed(), replayed + 2);
    EXPECT_NE(pixel(22, 1), 0u);
}

// Segments of quads alone share one upload and draw on where the last one stopped; a texture
// change still splits the run, and a frame with a mesh (its own indices) keeps to its segments.
TEST_F(DisplayListDrawingTest, QuadsAcrossSegmentsKeepTheirTexturesAndOrder)
{
    const int red = etc1BitmapData(etc1Solid(4, 4, kRed), 4, 4);
    const int blue = etc1BitmapData(etc1Solid(4, 4, kBlue), 4, 4);
    // `count` one-pixel quads at (0, 0) but the last one, which is at `last`.
    auto addBatch = [this](int data, int count, float lastX, float lastY) {
        auto* batch = makeAs<nr::QuadBatchNode>(11);
        std::vector<float> quads;
        for (int q = 0; q < count; ++q) {
            const bool isLast = q == count - 1;
            const float quad[10] = { 0, 0, 4, 4, isLast ? lastX : 0, isLast ? lastY : 0, 1, 1, 4, 4 };
            quads.insert(quads.end(), quad, quad + 10);
        }
        batch->setQuads(data, quads.data(), count);
        stage()->addChildAt(batch, static_cast<int>(stage()->children().size()));
    };

    // Red fills the first segment exactly; blue starts the second and is drawn over red at (0, 0).
    addBatch(red, 4096, 40, 0);
    addBatch(blue, 904, 40, 40);
    unsigned drawsBefore = GLState::drawCallCount();
    render();
    EXPECT_EQ(GLState::drawCallCount() - drawsBefore, 2u);
    EXPECT_EQ(pixel(40, 0), kRed.decoded());
    EXPECT_EQ(pixel(40, 40), kBlue.decoded());
    EXPECT_EQ(pixel(0, 0), kBlue.decoded());

    // A red triangle after them: every segment uploads its own vertices and indices again.
    auto* mesh = makeAs<nr::MeshNode>(12);
    mesh->setBitmapData(etc1BitmapData(etc1Solid(8, 8, kRed), 8, 8));
    mesh->textureFrame() = { 0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0 };
    mesh->setVertices({ 0, 0, 8, 0, 0, 8 });
    mesh->setUvs({ 0, 0, 1, 0, 0, 1 });
    mesh->setIndices({ 0, 1, 2 });
    mesh->setX(20);
    stage()->addChildAt(mesh, 2);
    drawsBefore = GLState::drawCallCount();
    render();
    EXPECT_EQ(GLState::drawCallCount() - drawsBefore, 3u);
    EXPECT_EQ(pixel(40, 0), kRed.decoded());
    EXPECT_EQ(pixel(40, 40), kBlue.decoded());
    EXPECT_EQ(pixel(0, 0), kBlue.decoded());
    EXPECT_EQ(pixel(21, 1), kRed.decoded());
    EXPECT_EQ(pixel(27, 7), 0u);
}

TEST_F(DisplayListDrawingTest, FillModes)
{
    const int data = etc1BitmapData(etc1Solid(64, 64, kRed), 64, 64);
    BitmapNode* node = bitmap(data, 64, 64);
    node->setWidth(100);
    node->setHeight(50);
    node->setFillMode(1);
    render();
    ASSERT_EQ(quadsDrawn(), 2);
    EXPECT_EQ(vertexX(1), 64);
    EXPECT_EQ(vertexX(4), 64);
    EXPECT_EQ(vertexX(5), 100);
    EXPECT_EQ(vertexY(2), 50);

    // Clip: the picture stops at the node's size.
    node->setFillMode(2);
    node->setWidth(20);
    node->setHeight(10);
    render();
    EXPECT_TRUE(regionIs(0, 0, 20, 10, kRed.decoded()));
    EXPECT_TRUE(regionIs(20, 0, 44, 64, 0));
    EXPECT_TRUE(regionIs(0, 10, 20, 54, 0));

    // A logical size below one pixel or not a number draws nothing (and ends).
    node->setFillMode(1);
    for (float bad : { 0.0f, 0.5f, std::numeric_limits<float>::quiet_NaN() }) {
        node->textureFrame().textureWidth = bad;
        NativeRender::sceneChanged(); // as a texture sent through the command stream does
        render();
        EXPECT_EQ(quadsDrawn(), 0) << bad;
    }
}

TEST_F(DisplayListDrawingTest, NineSliceKeepsItsCornersUnscaled)
{
    // Red corners of 4 pixels around a blue middle, stretched to 32 x 24.
    const int data = etc1BitmapData(
        etc1Image(12, 12, [](int bx, int by) { return bx == 1 && by == 1 ? kBlue : kRed; }), 12, 12);
    BitmapNode* node = bitmap(data, 12, 12);
    node->setScale9Grid({ 4, 4, 4, 4 });
    node->setWidth(32);
    node->setHeight(24);
    render();
    EXPECT_EQ(quadsDrawn(), 9);
    EXPECT_TRUE(regionIs(0, 0, 32, 4, kRed.decoded()));
    EXPECT_TRUE(regionIs(0, 0, 4, 24, kRed.decoded()));
    EXPECT_TRUE(regionIs(28, 0, 4, 24, kRed.decoded()));
    // The middle is stretched six and four times: away from its edges (where filtering meets
    // the corners' texels) it is all blue.
    EXPECT_TRUE(regionIs(12, 10, 8, 4, kBlue.decoded()));
}

TEST_F(DisplayListDrawingTest, ScrollRectangleUsesTheScissorUnrotatedAndTheStencilUnderRotation)
{
    ContainerNode* parent = makeAs<ContainerNode>(0);
    stage()->addChildAt(parent, 0);
    BitmapNode* node = bitmap(etc1BitmapData(etc1Solid(32, 32, kRed), 32, 32), 32, 32, parent);
    node->setX(8);
    node->setY(8);
    node->setScrollRect({ 4, 0, 16, 8 });
    render();
    std::vector<int32_t> ids = commandIds();
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(ids.end() - 3, ids.end()), (std::vector<int32_t> { 6, 1, 7 }));
    // The scroll moves the picture by (-4, 0) and shows 16 x 8 of it from the node's position.
    EXPECT_TRUE(regionIs(8, 8, 16, 8, kRed.decoded()));
    EXPECT_TRUE(regionIs(0, 0, kSize, 8, 0));
    EXPECT_TRUE(regionIs(24, 8, kSize - 24, 56, 0));
    EXPECT_TRUE(regionIs(0, 16, kSize, 48, 0));

    // Turned by 90 degrees about (40, 0): (x, y) goes to (40 - y, x).
    parent->setRotation(90);
    parent->setX(40);
    node->setX(0);
    node->setY(0);
    render();
    ids = commandIds();
    EXPECT_EQ(std::vector<int32_t>(ids.end() - 5, ids.end()), (std::vector<int32_t> { 8, 12, 10, 1, 9 }));
    EXPECT_TRUE(regionIs(32, 0, 8, 16, kRed.decoded()));
    EXPECT_TRUE(regionIs(0, 16, kSize, 48, 0));
    EXPECT_TRUE(regionIs(0, 0, 32, 16, 0));
    EXPECT_TRUE(regionIs(40, 0, 24, 16, 0));
}

TEST_F(DisplayListDrawingTest, NestedClipsUnderRotationStackStencilLevels)
{
    ContainerNode* turned = makeAs<ContainerNode>(0);
    stage()->addChildAt(turned, 0);
    turned->setRotation(90);
    turned->setX(64);
    ContainerNode* outer = makeAs<ContainerNode>(0);
    turned->addChildAt(outer, 0);
    outer->setMaskRect({ 0, 0, 40, 40 });
    BitmapNode* inner = bitmap(etc1BitmapData(etc1Solid(64, 64, kBlue), 64, 64), 64, 64, outer);
    inner->setMaskRect({ 8, 8, 48, 16 });
    render();
    std::vector<std::vector<int32_t>> stencil;
    for (const auto& command : commandList())
        if (command[0] >= 8 && command[0] <= 11)
            stencil.push_back(command);
    EXPECT_EQ(stencil, (std::vector<std::vector<int32_t>> { { 8 }, { 10, 0 }, { 10, 1 }, { 11, 1 }, { 9 } }));
    // Inside both: x in 8..40 and y in 8..24 before turning, so screen x 40..56, y 8..40.
    EXPECT_TRUE(regionIs(40, 8, 16, 32, kBlue.decoded()));
    EXPECT_TRUE(regionIs(0, 0, 40, kSize, 0));
    EXPECT_TRUE(regionIs(56, 0, 8, kSize, 0));
    EXPECT_TRUE(regionIs(40, 40, 16, 24, 0));
}

TEST_F(DisplayListDrawingTest, MeshesUploadTheirOwnIndicesAndBadMeshesAreSkipped)
{
    const int data = etc1BitmapData(etc1Solid(8, 8, kRed), 8, 8);
    auto* mesh = makeAs<nr::MeshNode>(12);
    mesh->setBitmapData(data);
    mesh->textureFrame() = { 0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0 };
    // One triangle over the top-left half, and a trailing index that makes none.
    mesh->setVertices({ 0, 0, 8, 0, 0, 8 });
    mesh->setUvs({ 0, 0, 1, 0, 0, 1 });
    mesh->setIndices({ 0, 1, 2, 0 });
    stage()->addChildAt(mesh, 0);
    render();
    const auto list = commandList();
    EXPECT_EQ(list[0], (std::vector<int32_t> { 25, 1 }));
    EXPECT_EQ(pixel(1, 1), kRed.decoded());
    EXPECT_EQ(pixel(7, 7), 0u);

    LogCapture log;
    struct Case {
        std::vector<float> uvs;
        std::vector<float> indices;
        const char* logged;
    };
    const Case cases[] = {
        { { 0, 0, 1, 0 }, { 0, 1, 2 }, "uvs for 2" },
        { { 0, 0, 1, 0, 0, 1 }, { 0, 1, 3 }, "outside its 3 vertices" },
        { { 0, 0, 1, 0, 0, 1 }, { 0, -1, 2 }, "outside its 3 vertices" },
        { { 0, 0, 1, 0, 0, 1 }, { 0, std::numeric_limits<float>::quiet_NaN(), 2 }, "outside its 3 vertices" },
    };
    for (const Case& c : cases) {
        log.clear();
        mesh->setUvs(c.uvs);
        mesh->setIndices(c.indices);
        render();
        render();
        // Said once per node and data, not every frame.
        EXPECT_EQ(log.count(c.logged), 1u) << c.logged;
        EXPECT_EQ(pixel(1, 1), 0u) << c.logged;
    }
    log.clear();
    mesh->setUvs(std::vector<float>(40000, 0));
    mesh->setVertices(std::vector<float>(40000, 0));
    mesh->setIndices({ 0, 1, 2 });
    render();
    EXPECT_TRUE(log.contains("too large to draw"));
}

TEST_F(DisplayListDrawingTest, CachedSubtreeLooksLikeTheUncachedOneAndCostsOneQuadWhenClean)
{
    ContainerNode* group = makeAs<ContainerNode>(0);
    stage()->addChildAt(group, 0);
    group->setX(5);
    group->setY(3);
    BitmapNode* a = bitmap(redOverBlue(), 16, 16, group);
    BitmapNode* b = bitmap(etc1BitmapData(etc1Solid(8, 8, kGrey), 8, 8), 8, 8, group);
    a->setAlpha(0.5f);
    b->setX(10);
    b->setY(12);
    b->setScaleX(2);
    render();
    const std::vector<uint32_t> uncached = screenPixels();

    group->setCacheAsBitmap(true);
    render();
    EXPECT_EQ(screenPixels(), uncached);
    EXPECT_GT(quadsDrawn(), 1);
    render();
    EXPECT_EQ(quadsDrawn(), 1) << "a clean cache is one quad";
    EXPECT_EQ(screenPixels(), uncached);

    b->setX(20);
    render();
    EXPECT_GT(quadsDrawn(), 1) << "a changed child redraws the cache";
    EXPECT_EQ(pixel(5 + 20, 3 + 12), kGrey.decoded());
}

TEST_F(DisplayListDrawingTest, RenderTargetsComeOutTheRightWayUp)
{
    const int picture = redOverBlue();
    // Drawn through two nested cached containers...
    ContainerNode* outer = makeAs<ContainerNode>(0);
    ContainerNode* inner = makeAs<ContainerNode>(0);
    stage()->addChildAt(outer, 0);
    outer->addChildAt(inner, 0);
    bitmap(picture, 16, 16, inner);
    outer->setCacheAsBitmap(true);
    inner->setCacheAsBitmap(true);
    render();
    EXPECT_TRUE(regionIs(0, 0, 16, 8, kRed.decoded()));
    EXPECT_TRUE(regionIs(0, 8, 16, 8, kBlue.decoded()));

    // ...and through a script's render buffer shown by a bitmap of its own.
    auto buffer = ObjectRef<NativeRenderBuffer>::adopt(new NativeRenderBuffer());
    NativeRender::activeBuffer(buffer->target()->id, 16, 16);
    NativeRender::renderDisplayObject2(outer->id(), 0, 0);
    NativeRender::activeBuffer(0, 0, 0);
    stage()->removeChild(outer);
    auto shown = ObjectRef<NativeBitmapData>::adopt(new NativeBitmapData());
    record(shown->nativeId())->sourceKind = nr::BitmapDataRecord::SourceRenderBuffer;
    record(shown->nativeId())->sourceId = buffer->target()->id;
    BitmapNode* node = bitmap(shown->nativeId(), 16, 16);
    node->setX(30);
    render();
    EXPECT_TRUE(regionIs(30, 0, 16, 8, kRed.decoded()));
    EXPECT_TRUE(regionIs(30, 8, 16, 8, kBlue.decoded()));
}

TEST_F(DisplayListDrawingTest, MaskNodeShowsOnlyWhatItCovers)
{
    BitmapNode* node = bitmap(etc1BitmapData(etc1Solid(32, 32, kRed), 32, 32), 32, 32);
    BitmapNode* mask = bitmap(etc1BitmapData(etc1Solid(8, 8, kGrey), 8, 8), 8, 8);
    mask->setX(4);
    mask->setY(12);
    node->setMask(mask);
    render();
    EXPECT_TRUE(regionIs(4, 12, 8, 8, kRed.decoded()));
    EXPECT_TRUE(regionIs(0, 0, kSize, 12, 0));
    EXPECT_TRUE(regionIs(12, 12, 52, 8, 0));
    EXPECT_TRUE(regionIs(0, 20, kSize, 44, 0));

    // A mask that is an ancestor of what it masks (drawn by itself, as a mask never is in the
    // tree) is not drawn through itself.
    LogCapture log;
    ContainerNode* group = makeAs<ContainerNode>(0);
    stage()->addChildAt(group, 0);
    node->setMask(nullptr);
    group->addChildAt(node, 0);
    node->setMask(group);
    NativeRender::renderDisplayObject2(group->id(), 0, 0);
    EXPECT_TRUE(log.contains("is masked by its ancestor"));
    EXPECT_TRUE(regionIs(0, 0, kSize, kSize, 0));
}

TEST_F(DisplayListDrawingTest, ColourTransformMatchesTheCpuReference)
{
    // Red and blue swapped, green halved, 0.1 added to red; alpha kept.
    const std::vector<double> matrix = { 0, 0, 1, 0, 0, 0.5, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1 };
    FilterRecord* transform
        = filter(FilterRecord::ColorTransform, { { "matrix", matrix }, { "colorAdd", { 0.1, 0, 0, 0 } } });
    const Etc1Colour orange { 15, 8, 0 };
    BitmapNode* node = bitmap(etc1BitmapData(etc1Solid(8, 8, orange), 8, 8), 8, 8);
    node->setFilters({ transform->id });
    render();
    const uint32_t in = orange.decoded();
    const double r = (in >> 24) / 255.0, g = (in >> 16 & 0xFF) / 255.0, b = (in >> 8 & 0xFF) / 255.0;
    const double expected[3] = { std::min(b + 0.1, 1.0) * 255, g * 0.5 * 255, r * 255 };
    const uint32_t found = pixel(3, 3);
    EXPECT_NEAR(found >> 24, expected[0], 2);
    EXPECT_NEAR(found >> 16 & 0xFF, expected[1], 2);
    EXPECT_NEAR(found >> 8 & 0xFF, expected[2], 2);
    EXPECT_EQ(found & 0xFF, 0xFFu);
    EXPECT_EQ(commandIds().back(), 19) << "one filter of this kind draws directly";
}

// The blur's weights along its direction, one tap per pixel: a Gaussian that is three sigmas out
// a pixel past the reach, less its value there; `weights[i]` is the weight of the tap i pixels
// away.
std::vector<double> blurWeights(int reach)
{
    std::vector<double> weights(static_cast<size_t>(reach) + 1, 0.0);
    double total = 0;
    for (int i = -reach; i <= reach; ++i) {
        const double u = 3.0 * i / (reach + 1);
        const double weight = std::exp(-0.5 * u * u) - std::exp(-4.5);
        weights[static_cast<size_t>(std::abs(i))] = weight;
        total += weight;
    }
    for (double& weight : weights)
        weight /= total;
    return weights;
}

TEST_F(DisplayListDrawingTest, BlurMatchesTheCpuReference)
{
    // Five pixels either side in steps of one texel.
    FilterRecord* blur = filter(FilterRecord::Blur, { { "blur", { 5, 0 } } });
    blur->setPadding(0, 0, 5, 5);
    const std::vector<double> weights = blurWeights(5);
    const Etc1Colour orange { 15, 8, 0 };
    BitmapNode* node = bitmap(etc1BitmapData(etc1Solid(8, 8, orange), 8, 8), 8, 8);
    node->setX(20);
    node->setY(20);
    node->setFilters({ blur->id });
    render();
    const uint32_t in = orange.decoded();
    for (int x = 12; x < 36; ++x) {
        double inside = 0;
        for (int i = -5; i <= 5; ++i)
            inside += (x + i >= 20 && x + i < 28) ? weights[static_cast<size_t>(std::abs(i))] : 0;
        const uint32_t found = pixel(x, 24);
        for (int shift : { 24, 16, 8 })
            EXPECT_NEAR(found >> shift & 0xFF, (in >> shift & 0xFF) * inside, 2) << "x " << x;
        EXPECT_NEAR(found & 0xFF, 255.0 * inside, 2) << "x " << x;
    }
    EXPECT_EQ(pixel(24, 30), 0u) << "a horizontal blur leaves the rows below alone";
}

// A panel blurred both ways, as the script adapter sends it (a pass per direction, each padded by
// its reach), fades smoothly to nothing at the reach on every side, the fractional right and
// bottom edges included: no step where the padding ends, no edge cut off by a target rounded down.
TEST_F(DisplayListDrawingTest, ABlurredPanelFadesToNothingAtItsReach)
{
    constexpr int kReach = 10;
    FilterRecord* horizontal = filter(FilterRecord::Blur, { { "blur", { kReach, 0 } } });
    horizontal->setPadding(0, 0, kReach, kReach);
    FilterRecord* vertical = filter(FilterRecord::Blur, { { "blur", { 0, kReach } } });
    vertical->setPadding(kReach, kReach, 0, 0);
    // 24.5 points wide and high: its target must reach past the half pixel.
    BitmapNode* panel = bitmap(etc1BitmapData(etc1Solid(24, 24, kGrey), 24, 24), 24.5f, 24.5f);
    panel->setX(20);
    panel->setY(20);
    panel->setFilters({ horizontal->id, vertical->id });
    render();
    const std::vector<uint32_t> screen = screenPixels();
    const auto alpha
        = [&](int x, int y) { return static_cast<int>(screen[static_cast<size_t>(y * kSize + x)] & 0xFF); };
    // Along the middle row and column, outwards from the panel's centre on each side.
    for (int side = 0; side < 4; ++side) {
        SCOPED_TRACE("side " + std::to_string(side));
        int previous = -1;
        for (int d = 0; d <= kReach + 3; ++d) {
            const int centre = 32;
            const int edge = side == 0 ? 20 - 1 - d : side == 1 ? 45 + d : 0;
            const int x = side < 2 ? edge : centre, y = side == 2 ? 20 - 1 - d : side == 3 ? 45 + d : centre;
            const int a = alpha(x, y);
            if (previous >= 0) {
                EXPECT_LE(a, previous) << "at " << x << "," << y;
                EXPECT_LE(previous - a, 40) << "a step at " << x << "," << y;
            }
            // Nearly nothing left a pixel or two before the reach, nothing past it.
            if (d >= kReach - 2) {
                EXPECT_LE(a, d >= kReach ? 0 : 2) << "near the reach at " << x << "," << y;
            }
            previous = a;
        }
    }
    std::vector<uint8_t> rgba(screen.size() * 4);
    for (size_t i = 0; i < screen.size(); ++i) {
        for (int c = 0; c < 4; ++c)
            rgba[i * 4 + static_cast<size_t>(c)] = static_cast<uint8_t>(screen[i] >> (24 - 8 * c));
    }
    EXPECT_TRUE(matchesGolden("nr/blurred_panel.png", kSize, kSize, rgba, 3));
}

// Filtered drawing takes its targets from a pool: the second blurred node of a frame draws
// through the target the first has just been drawn from, and later frames make none.
TEST_F(DisplayListDrawingTest, TwoBlurredNodesShareOnePooledTargetAndKeepTheirOwnPictures)
{
    FilterRecord* blur = filter(FilterRecord::Blur, { { "blur", { 1, 0 } } });
    blur->setPadding(0, 0, 2, 2);
    BitmapNode* red = bitmap(etc1BitmapData(etc1Solid(8, 8, kRed), 8, 8), 8, 8);
    red->setX(4);
    red->setY(4);
    red->setFilters({ blur->id });
    BitmapNode* blue = bitmap(etc1BitmapData(etc1Solid(8, 8, kBlue), 8, 8), 8, 8);
    blue->setX(40);
    blue->setY(30);
    blue->setFilters({ blur->id });
    const HandleTable& targets = NativeRender::renderBufferTable();
    for (int frame = 0; frame < 3; ++frame) {
        render();
        EXPECT_TRUE(regionIs(6, 4, 4, 8, kRed.decoded())) << "frame " << frame;
        EXPECT_TRUE(regionIs(42, 30, 4, 8, kBlue.decoded())) << "frame " << frame;
        EXPECT_EQ(pixel(24, 20), 0u) << "frame " << frame;
        EXPECT_EQ(targets.live(), 1u) << "one target for both, kept from frame to frame";
        EXPECT_EQ(renderer().pooledTargets(), 1u);
    }
    // A frame without filters keeps the pooled target a while, then lets it go.
    red->setFilters({});
    blue->setFilters({});
    for (int frame = 0; frame < 40; ++frame)
        render();
    EXPECT_EQ(targets.live(), 0u);
    EXPECT_EQ(renderer().pooledTargets(), 0u);
    EXPECT_TRUE(regionIs(4, 4, 8, 8, kRed.decoded()));
}

TEST_F(DisplayListDrawingTest, GlowSurroundsTheObjectAndLeavesItAlone)
{
    // The script sends knockout as 1 for an object that stays visible.
    FilterRecord* glow = filter(FilterRecord::Glow,
        { { "dist", { 0 } }, { "angle", { 0 } }, { "color", { 0, 1, 0, 1 } }, { "alpha", { 1 } },
            { "blurX", { 6 } }, { "blurY", { 6 } }, { "strength", { 1 } }, { "inner", { 0 } },
            { "knockout", { 1 } }, { "hideObject", { 0 } } });
    glow->setPadding(8, 8, 8, 8);
    BitmapNode* node = bitmap(etc1BitmapData(etc1Solid(8, 8, kRed), 8, 8), 8, 8);
    node->setX(24);
    node->setY(24);
    node->setFilters({ glow->id });
    render();
    EXPECT_TRUE(regionIs(25, 25, 6, 6, kRed.decoded())) << "the object keeps its colour";
    for (auto [x, y] : { std::pair { 22, 27 }, { 33, 27 }, { 27, 22 }, { 27, 33 } }) {
        const uint32_t found = pixel(x, y);
        EXPECT_GT(found & 0xFF, 0u) << x << "," << y;
        EXPECT_GT(found >> 16 & 0xFF, found >> 24) << "green glow at " << x << "," << y;
    }
    EXPECT_EQ(pixel(4, 4), 0u);
    EXPECT_EQ(pixel(60, 60), 0u);
}

TEST_F(DisplayListDrawingTest, CustomFilterGetsItsUniformsByName)
{
    FilterRecord* custom = filter(FilterRecord::Custom, { { "strength", { 0.5 } } });
    custom->vertexSource = nr::rendererVertexShader();
    custom->fragmentSource = "precision mediump float;\n"
                             "varying vec2 vTextureCoord;\n"
                             "varying vec4 vColor;\n"
                             "uniform sampler2D uSampler;\n"
                             "uniform float strength;\n"
                             "uniform vec2 offset;\n"
                             "void main(void) {\n"
                             "    gl_FragColor = texture2D(uSampler, vTextureCoord + offset) * strength;\n"
                             "}\n";
    BitmapNode* node = bitmap(etc1BitmapData(etc1Solid(8, 8, kGrey), 8, 8), 8, 8);
    node->setFilters({ custom->id });
    LogCapture log;
    render();
    EXPECT_TRUE(log.contains("filter custom: uniform not defined: offset"));
    EXPECT_NEAR(pixel(4, 4) >> 24, (kGrey.decoded() >> 24) * 0.5, 1);
    EXPECT_NEAR(pixel(4, 4) & 0xFF, 127.5, 1);

    // Values the program cannot hold are cut to the uniform's size.
    custom->uniformNames = { { "strength", 0 } };
    const double many[] = { 40, 0.25, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    custom->hasUniformValues = false;
    custom->setUniformValues(many, std::size(many));
    render();
    EXPECT_NEAR(pixel(4, 4) & 0xFF, 255 * 0.25, 1);
}

TEST_F(DisplayListDrawingTest, ProgramsWithIdenticalSourcesAreOneRecord)
{
    nr::ShaderProgramCache& cache = *renderer().programs();
    const nr::ShaderSource& texture = nr::shaderSource(nr::ShaderIndex::Texture);
    nr::ProgramRecord* first = cache.getOrCreate("one", nr::rendererVertexShader(), texture.fragment);
    EXPECT_EQ(cache.getOrCreate("two", nr::rendererVertexShader(), texture.fragment), first);
    EXPECT_EQ(cache.getProgram(nr::ShaderIndex::Texture), first);

    LogCapture log;
    cache.getOrCreate("broken", nr::rendererVertexShader(), "void main() { nonsense; }");
    EXPECT_TRUE(log.contains("ERROR::SHADER::VERTEX::COMPILATION_FAILED: msg: "));
    EXPECT_TRUE(log.contains("ERROR::SHADER(broken)::PROGRAM::LINKING_FAILED::"));
    for (int i = 0; i < nr::kShaderCount; ++i)
        EXPECT_TRUE(cache.getProgram(static_cast<nr::ShaderIndex>(i))->program);
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](const std::string& line) { return line.find("LINKING_FAILED") != std::string::npos; }),
        1)
        << "every built-in program links";
}

TEST_F(DisplayListDrawingTest, FullArraysExecuteMidFrameButDeletionsWaitForTheFrameEnd)
{
    const int data = etc1BitmapData(etc1Solid(4, 4, kGrey), 4, 4);
    auto* batch = makeAs<nr::QuadBatchNode>(11);
    constexpr int kQuads = 17000;
    std::vector<float> quads;
    for (int q = 0; q < kQuads; ++q) {
        const float position = q == kQuads - 1 ? 40.0f : 0.0f;
        const float quad[10] = { 0, 0, 4, 4, position, position, 4, 4, 4, 4 };
        quads.insert(quads.end(), quad, quad + 10);
    }
    batch->setQuads(data, quads.data(), kQuads);
    stage()->addChildAt(batch, 0);
    // The script lets go of the bitmap data: it is deleted when the frame ends, not when the
    // full arrays are executed half-way.
    bitmapData.clear();
    render();
    EXPECT_EQ(pixel(41, 41), kGrey.decoded()) << "the quad after the mid-frame execution is drawn";
    EXPECT_EQ(NativeRender::displayList()->bitmapData(data), nullptr);
}

} // namespace
} // namespace vesko::test
