/*
 * Tests for the graphics node and its paths: colour packing, stroke extents, the order of fill and
 * stroke paths, content-bound growth, arcs built from cubic segments, and the stream commands that
 * draw into graphics nodes and container-owned graphics. Most checks read a path's flat float
 * command list through countCommands, so they depend on how many floats each command carries.
 * Nodes come from the NrTest fixture through makeAs. Stream cases build a command buffer with
 * NrStreamBuilder and run it, then inspect the nodes.
 */
#include "rt2/graphics/nr/GraphicsNode.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "rt2/graphics/nr/ContentNodes.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/nr/NrCommandTable.h"
#include "tests/rt2/graphics/nr/NrTestSupport.h"

namespace vesko::test {
namespace {

using nr::GraphicsNode;
using nr::GraphicsPath;
using nr::NrCommand;
using nr::Rect;

constexpr float kPi = 3.14159265f;

// Turns a command enum into the int32 word that NrStreamBuilder::command expects.
int32_t cmd(NrCommand command)
{
    return static_cast<int32_t>(command);
}

// How many commands of a kind a path holds.
int countCommands(const GraphicsPath& path, nr::PathCommand kind)
{
    // Float operands per command code, indexed by the code itself, so slot 0 is unused. A cubic
    // takes six floats, which matches the stride of 7 in the arc test.
    static const int floatsAfter[] = { 0, 2, 2, 4, 6 };
    const std::vector<float>& c = path.commands();
    int count = 0;
    for (size_t at = 0; at < c.size();) {
        int code = static_cast<int>(c[at]);
        // An unknown code fails the test and ends the walk. Otherwise floatsAfter would be read
        // out of range, or the cursor could stop advancing.
        EXPECT_TRUE(code >= 1 && code <= 4);
        if (code < 1 || code > 4)
            break;
        count += code == static_cast<int>(kind);
        // Steps past the code word and its operands. For example, a code of 4 at index 0 moves the
        // cursor to index 7.
        at += 1 + static_cast<size_t>(floatsAfter[code]);
    }
    return count;
}

using GraphicsNodeTest = NrTest;

// Alpha is clamped to the range 0 to 1 before scaling to a byte, and NaN packs as 0. For example,
// 0.5 times 255 gives 127.5, which truncates to 0x7F.
TEST(GraphicsColourTest, PacksColourAndClampedAlpha)
{
    struct Case {
        int32_t rgb;
        float alpha;
        uint32_t packed;
    } cases[] = {
        { 0xFF0000, 0.5f, 0xFF00007F },
        { 0x123456, 1.0f, 0x123456FF },
        { 0x123456, 0.0f, 0x12345600 },
        { 0x123456, 2.0f, 0x123456FF }, // clamped, not 510 masked to 0xFE
        { 0x123456, -1.0f, 0x12345600 },
        { 0x123456, std::numeric_limits<float>::quiet_NaN(), 0x12345600 },
        { 0x01000000, 1.0f, 0xFF0000FF }, // bits above 24: a full top byte
        { -1, 1.0f, 0xFFFFFFFF },
    };
    for (const Case& c : cases)
        EXPECT_EQ(nr::packColour(c.rgb, c.alpha), c.packed) << std::hex << c.rgb << " " << c.alpha;
}

// The table pins the pixels a stroke reaches before and after a coordinate for each thickness. A
// thickness of 0 sets no stroke, so no path is added.
TEST_F(GraphicsNodeTest, LineStyleSetsStrokeExtentsAndFillGoesUnderTheStroke)
{
    struct Case {
        int thickness;
        int before, after;
        bool stroke;
    } cases[]
        = { { 2, 1, 1, true }, { 1, 0, 1, true }, { 3, 1, 2, true }, { 5, 3, 3, true }, { 0, 0, 0, false } };
    for (const Case& c : cases) {
        auto* g = makeAs<GraphicsNode>(8);
        g->lineStyle(c.thickness, 0x00FF00, 1);
        EXPECT_EQ(g->strokeBefore(), c.before) << c.thickness;
        EXPECT_EQ(g->strokeAfter(), c.after) << c.thickness;
        EXPECT_EQ(g->paths().size(), c.stroke ? 1u : 0u) << c.thickness;
    }

    // A fill begun after a line style is inserted at index 0, beneath the stroke path. Its colour
    // 0xFF0000 at alpha 0.5 packs to 0xFF00007F.
    auto* g = makeAs<GraphicsNode>(8);
    g->lineStyle(2, 0x0000FF, 1);
    g->beginFill(0xFF0000, 0.5f);
    ASSERT_EQ(g->paths().size(), 2u);
    EXPECT_EQ(g->paths()[0]->kind(), GraphicsPath::Kind::Fill);
    EXPECT_EQ(static_cast<const nr::FillPath&>(*g->paths()[0]).colour, 0xFF00007Fu);
    EXPECT_EQ(g->paths()[1]->kind(), GraphicsPath::Kind::Stroke);
    EXPECT_EQ(static_cast<const nr::StrokePath&>(*g->paths()[1]).colour, 0x0000FFFFu);
    // The drawing reaches both paths.
    g->drawRect(0, 0, 4, 4);
    // Each path gets the rectangle's four edges as LineTo commands.
    EXPECT_EQ(countCommands(*g->paths()[0], nr::PathCommand::LineTo), 4);
    EXPECT_EQ(countCommands(*g->paths()[1], nr::PathCommand::LineTo), 4);
}

TEST_F(GraphicsNodeTest, ShapesGrowTheContentBounds)
{
    auto* rect = makeAs<GraphicsNode>(8);
    rect->beginFill(0xFF0000, 1);
    rect->drawRect(10, 20, 30, 40);
    EXPECT_EQ(rect->contentBounds(), (Rect { 10, 20, 30, 40 }));
    EXPECT_TRUE(rect->contentChanged());

    auto* circle = makeAs<GraphicsNode>(8);
    circle->beginFill(0xFF0000, 1);
    circle->drawCircle(0, 0, 10);
    // The circle spans one pixel beyond the radius on each side: -11 to 12, so width 23. The pen
    // is left at the circle's start point, centre x plus the radius.
    EXPECT_EQ(circle->contentBounds(), (Rect { -11, -11, 23, 23 }));
    EXPECT_FLOAT_EQ(circle->penX(), 10);

    // With a stroke of 3 a coordinate reaches 1 before and 2 after.
    auto* stroked = makeAs<GraphicsNode>(8);
    stroked->lineStyle(3, 0, 1);
    stroked->drawRect(0, 0, 10, 10);
    // The stroke extents for thickness 3 widen the box: 0 - 1 = -1 on the left and 10 + 2 = 12 on
    // the right, giving width 13.
    EXPECT_EQ(stroked->contentBounds(), (Rect { -1, -1, 13, 13 }));

    // Neither a fill nor a stroke: no path, but the pen moves and the bounds grow.
    auto* bare = makeAs<GraphicsNode>(8);
    bare->moveTo(5, 5);
    bare->lineTo(15, 25);
    EXPECT_TRUE(bare->paths().empty());
    // The bounds are the union of the two pen points (5, 5) and (15, 25).
    EXPECT_EQ(bare->contentBounds(), (Rect { 5, 5, 10, 20 }));
    EXPECT_FLOAT_EQ(bare->penY(), 25);

    // After clear, a line adds no path; the bounds are kept.
    rect->clear();
    rect->lineTo(50, 50);
    EXPECT_TRUE(rect->paths().empty());
    // The old box ran from (10, 20) to (40, 60). Adding (50, 50) moves only the right edge, so the
    // width becomes 40 and the height stays 40.
    EXPECT_EQ(rect->contentBounds(), (Rect { 10, 20, 40, 40 }));
}

// The cubic count is the number of quarter-circle spans an arc touches. Starting at angle 1.0, a
// full turn touches parts of five quarters, and -1 to 0.5 touches two.
TEST_F(GraphicsNodeTest, ArcsAreQuarterSegmentsThatReachTheirEnd)
{
    struct Case {
        float start, end;
        bool anticlockwise;
        int cubics;
    } cases[] = {
        { 0, kPi / 2, false, 1 },
        { 0, 2 * kPi, false, 4 },
        { 0, kPi / 4, false, 1 },
        { kPi / 2, 0, true, 1 },
        // A turn that starts between quarters takes five, and still ends where it should.
        { 1.0f, 1.0f + 2 * kPi, false, 5 },
        { 1.0f, 1.0f - 2 * kPi, true, 5 },
        { -1.0f, 0.5f, false, 2 },
    };
    for (const Case& c : cases) {
        GraphicsPath path(GraphicsPath::Kind::Fill);
        path.arc(0, 0, 10, 10, c.start, c.end, c.anticlockwise);
        EXPECT_EQ(countCommands(path, nr::PathCommand::CubicTo), c.cubics) << c.start << " " << c.end;
        const std::vector<float>& v = path.commands();
        ASSERT_GE(v.size(), 2u);
        // The last two floats of the list are the arc's end point.
        EXPECT_NEAR(v[v.size() - 2], 10 * std::cos(c.end), 1e-3) << c.start << " " << c.end;
        EXPECT_NEAR(v[v.size() - 1], 10 * std::sin(c.end), 1e-3) << c.start << " " << c.end;
        // Every anchor lies on the circle.
        for (size_t at = 0; at < v.size(); at += v[at] == float(nr::PathCommand::CubicTo) ? 7 : 3) {
            if (v[at] == float(nr::PathCommand::CubicTo)) {
                EXPECT_NEAR(std::hypot(v[at + 5], v[at + 6]), 10, 1e-3);
            }
        }
    }

    // A rounded rectangle whose ellipse covers it is a circle of radius 5.
    GraphicsPath round(GraphicsPath::Kind::Fill);
    // The 20-pixel corner ellipse is larger than the 10 by 10 box, and the result is expected to
    // match a circle of radius 5. That shows as four cubics and no quadratic corners.
    round.roundRect(0, 0, 10, 10, 20, -1);
    EXPECT_EQ(countCommands(round, nr::PathCommand::CubicTo), 4);
    EXPECT_EQ(countCommands(round, nr::PathCommand::QuadTo), 0);
    EXPECT_FLOAT_EQ(round.commands()[1], 10); // starts at (centre x + 5, centre y)
    EXPECT_FLOAT_EQ(round.commands()[2], 5);
}

// Arc bounds take the box of the quarters the sweep passes. Non-finite angles leave the bounds
// alone and draw nothing.
TEST_F(GraphicsNodeTest, ArcBoundsCoverTheQuartersPassedAndIgnoreNonFiniteAngles)
{
    auto* quarter = makeAs<GraphicsNode>(8);
    quarter->drawArc(0, 0, 10, 0, kPi / 2, false);
    // From (10, 0) to (0, 10): the box of the quarter, its edges floored and ceiled (cos of the
    // float pi/2 is just below 0).
    EXPECT_EQ(quarter->contentBounds(), (Rect { -1, 0, 11, 10 }));

    auto* half = makeAs<GraphicsNode>(8);
    half->drawArc(0, 0, 10, 0, kPi, false);
    // The top edge is -1 because the sine of the float pi is just below 0, and flooring takes it
    // to -1.
    EXPECT_EQ(half->contentBounds(), (Rect { -10, -1, 20, 11 }));

    // Huge angles finish at once and cover the circle.
    auto* huge = makeAs<GraphicsNode>(8);
    auto started = std::chrono::steady_clock::now();
    huge->extendWithArc(0, 0, 10, 1, 1e30f);
    // The time limit shows that a sweep of about 1e30 radians is not walked quarter by quarter.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(huge->contentBounds(), (Rect { -10, -10, 20, 20 }));

    auto* odd = makeAs<GraphicsNode>(8);
    const Rect before = odd->contentBounds();
    odd->extendWithArc(0, 0, 10, std::numeric_limits<float>::quiet_NaN(), 1);
    odd->extendWithArc(0, 0, 10, 0, std::numeric_limits<float>::infinity());
    EXPECT_EQ(odd->contentBounds(), before);
    odd->drawArc(0, 0, 10, std::numeric_limits<float>::infinity(), 1, false);
    EXPECT_TRUE(odd->paths().empty());
}

TEST_F(GraphicsNodeTest, StreamDrawsIntoGraphicsNodesAndContainersOwnGraphics)
{
    auto* stage = container();
    auto* g = makeAs<GraphicsNode>(8);
    auto* holder = makeAs<nr::GraphicsContainerNode>(9);
    stage->addChildAt(g, 0);
    stage->addChildAt(holder, 1);
    stage->clearDirty();
    g->clearDirty();
    holder->clearDirty();

    NrStreamBuilder b;
    b.command(cmd(NrCommand::SetLineStyle), g->id()).i(2).i(0x00FF00).f(1);
    // Gradient fill with type 1 and two stops. It is followed by six matrix floats and then a
    // ratio and colour for each stop.
    b.command(cmd(NrCommand::SetBeginGradientFill), g->id()).i(1).i(2);
    b.f(819.2f).f(0).f(0).f(819.2f).f(5).f(6).f(0).i(0xFF0000FF).f(1).i(0x0000FFFF);
    b.command(cmd(NrCommand::SetDrawEllipse), g->id()).f(0).f(0).f(20).f(10);
    b.command(cmd(NrCommand::SetEndFill), g->id());
    b.command(cmd(NrCommand::SetBeginFill), holder->id()).i(0x0000FF).f(1);
    b.command(cmd(NrCommand::SetDrawRoundRect), holder->id()).f(0).f(0).f(40).f(20).f(8).f(8);
    b.command(cmd(NrCommand::SetDrawArc), holder->id()).f(0).f(0).f(5).f(0).f(1).i(1);
    b.run();

    ASSERT_EQ(g->paths().size(), 2u);
    ASSERT_EQ(g->paths()[1]->kind(), GraphicsPath::Kind::GradientFill);
    const auto& gradient = static_cast<const nr::GradientFillPath&>(*g->paths()[1]);
    EXPECT_EQ(gradient.type, 1);
    EXPECT_FLOAT_EQ(gradient.matrix[0], 819.2f);
    // matrix[5] holding 6 confirms that all six matrix floats are read before the stops.
    EXPECT_FLOAT_EQ(gradient.matrix[5], 6);
    ASSERT_EQ(gradient.stops.size(), 2u);
    EXPECT_EQ(gradient.stops[1].colour, 0x0000FFFFu);
    EXPECT_FLOAT_EQ(gradient.stops[1].ratio, 1);
    // The ellipse drawn while the gradient fill is active goes into the gradient path as four
    // cubics.
    EXPECT_EQ(countCommands(gradient, nr::PathCommand::CubicTo), 4);
    EXPECT_TRUE(g->dirty());

    nr::GraphicsNode& own = holder->graphics();
    EXPECT_EQ(own.ownerId(), holder->id());
    // The arc draws into the same fill as the rounded rectangle, so the container's graphics holds
    // a single path.
    ASSERT_EQ(own.paths().size(), 1u);
    EXPECT_EQ(countCommands(*own.paths()[0], nr::PathCommand::QuadTo), 4);
    // The container is marked: its graphics is no child that could carry the mark up.
    EXPECT_TRUE(holder->dirty());
    EXPECT_TRUE(stage->dirty());
    Rect bounds;
    // A container measures its content bounds as the bounds of its own graphics.
    holder->measureContentBounds(bounds);
    EXPECT_EQ(bounds, own.contentBounds());

    // Dispose drops the texture and asks for a new one without marking the node.
    own.clearContentChanged();
    // Gives the graphics a cached texture so that the dispose command has something to drop.
    own.cachedTexture = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nullptr, 0));
    holder->clearDirty();
    NrStreamBuilder dispose;
    dispose.command(cmd(NrCommand::DisposeGraphicData), holder->id());
    dispose.command(cmd(NrCommand::SetGraphicsClear), g->id());
    dispose.run();
    EXPECT_TRUE(own.contentChanged());
    EXPECT_EQ(own.cachedTexture.get(), nullptr);
    EXPECT_FALSE(holder->dirty());
    EXPECT_TRUE(g->paths().empty());
}

} // namespace
} // namespace vesko::test
