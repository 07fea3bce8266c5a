/*
 * Tests VgContext against a recording back end instead of GL: its path command buffer, flattening
 * into points and paths, stroke widths, the state stack, composite mapping, and gradient parsing,
 * rasterising and texture lifetime. RecordingBackend fills a VgBackend table with capture-free
 * lambdas that reach the recorder through the user pointer. Each fill, stroke or clip is copied
 * into a Draw, and every callback adds a name to the ordered events log. The fixture creates the
 * context over that table and begins a 100 by 100 frame at ratio 1 in SetUp, so each fixture test
 * starts inside a frame.
 */
#include "rt2/graphics/vg/VgContext.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "rt2/graphics/vg/VectorRenderer.h"
#include "rt2/graphics/vg/VgGradient.h"

namespace vesko {
namespace {

// A back end that records what the path renderer hands it.
struct RecordingBackend {
    // Holds a copy of everything one fill, stroke or clip call receives, so tests can inspect it
    // after the call has returned.
    struct Draw {
        std::string op;
        VgPaint paint;
        VgCompositeState composite;
        float fringe { 0 };
        float strokeWidth { 0 };
        std::vector<VgPath> paths;
        // One vector per path, in the same order as paths: fills[i] holds path i's fill vertices
        // and strips[i] its stroke vertices.
        std::vector<std::vector<VgVertex>> fills;
        std::vector<std::vector<VgVertex>> strips;
    };
    std::vector<Draw> draws;
    // Records every callback in call order, including texture creation and deletion, flush,
    // restoreClip and destroy, so tests can check ordering as well as content.
    std::vector<std::string> events;
    // Ids are handed out 1, 2, 3 and so on, which is why tests expect "create 1" and then "create
    // 2".
    int nextTexture { 1 };
    // One copy of the pixel data per created texture, always taken as w * h * 4 bytes whatever the
    // type argument says.
    std::vector<std::vector<uint8_t>> textures;

    // The table points back at this recorder through b.user, so the recorder must outlive any
    // context built on it; each lambda casts that void pointer back to reach it.
    VgBackend table()
    {
        VgBackend b;
        b.user = this;
        b.edgeAntiAlias = true;
        // Always reports success, so VgContext::create gets a working back end.
        b.create = [](void*) { return true; };
        b.createTexture = [](void* u, int, int w, int h, int, const unsigned char* data) {
            auto* self = static_cast<RecordingBackend*>(u);
            self->textures.emplace_back(data, data + w * h * 4);
            self->events.push_back("create " + std::to_string(self->nextTexture));
            // Returns the id before incrementing it, so the first texture is 1.
            return self->nextTexture++;
        };
        b.deleteTexture = [](void* u, int id) {
            static_cast<RecordingBackend*>(u)->events.push_back("delete " + std::to_string(id));
            return true;
        };
        b.flush = [](void* u, int) { static_cast<RecordingBackend*>(u)->events.push_back("flush"); };
        b.fill = [](void* u, const VgPaint& paint, const VgCompositeState& composite, const VgScissor&,
                     float fringe, const float*, const VgPath* paths, int count) {
            static_cast<RecordingBackend*>(u)->record("fill", paint, composite, fringe, 0, paths, count);
        };
        b.stroke = [](void* u, const VgPaint& paint, const VgCompositeState& composite, const VgScissor&,
                       float fringe, float width, const VgPath* paths, int count) {
            static_cast<RecordingBackend*>(u)->record(
                "stroke", paint, composite, fringe, width, paths, count);
        };
        b.clip = [](void* u, const VgCompositeState& composite, const VgPath* paths, int count) {
            // A clip has no paint, fringe or width of its own, so it is recorded with a default
            // paint and zeros.
            static_cast<RecordingBackend*>(u)->record("clip", {}, composite, 0, 0, paths, count);
        };
        b.restoreClip = [](void* u) { static_cast<RecordingBackend*>(u)->events.push_back("restoreClip"); };
        b.destroy = [](void* u) { static_cast<RecordingBackend*>(u)->events.push_back("destroy"); };
        return b;
    }

    void record(const char* op, const VgPaint& paint, const VgCompositeState& composite, float fringe,
        float width, const VgPath* paths, int count)
    {
        // The paths array is copied here; the two vertex vectors start empty and are filled per
        // path below.
        Draw draw { op, paint, composite, fringe, width, { paths, paths + count }, {}, {} };
        for (int i = 0; i < count; ++i) {
            // Each path points into vertex storage by pointer and count; copying the ranges keeps
            // the vertices along with the path.
            draw.fills.emplace_back(paths[i].fill, paths[i].fill + paths[i].fillCount);
            draw.strips.emplace_back(paths[i].stroke, paths[i].stroke + paths[i].strokeCount);
        }
        draws.push_back(std::move(draw));
        events.push_back(op);
    }
};

class VgContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = VgContext::create(backend.table());
        ASSERT_TRUE(context);
        // Without an open frame the drawing calls in the tests would have no frame to go into.
        context->beginFrame(100, 100, 1);
    }

    // The command codes of the buffer, in order.
    std::vector<int> commandCodes() const
    {
        std::vector<int> codes;
        const std::vector<float>& c = context->commands();
        // The buffer is a flat float stream in which each command is its code followed by its
        // coordinates, so the loop jumps by each command's length.
        for (size_t i = 0; i < c.size();) {
            int code = static_cast<int>(c[i]);
            codes.push_back(code);
            // BezierTo takes 7 floats (code and three points), Close 1, Winding 2 (code and
            // value), and every other code 3 (code and one point, as for MoveTo and LineTo).
            i += code == VgContext::BezierTo ? 7
                : code == VgContext::Close   ? 1
                : code == VgContext::Winding ? 2
                                             : 3;
        }
        return codes;
    }

    RecordingBackend backend;
    std::unique_ptr<VgContext> context;
};

TEST_F(VgContextTest, ArcSegmentTable)
{
    constexpr float kPi = 3.14159265f;
    struct Case {
        float a0, a1;
        VgWinding direction;
        int beziers;
    } cases[] = {
        { 0, 2 * kPi, VgWinding::Clockwise, 4 },
        { 0, 0.1f, VgWinding::Clockwise, 1 },
        { 0, 1.5f * kPi, VgWinding::Clockwise, 3 },
        { 0, 9 * kPi, VgWinding::Clockwise, 4 },
        // Backwards by more than a turn wraps to within one: not a whole circle.
        { 9 * kPi, 0, VgWinding::Clockwise, 2 },
        // Counter-clockwise from 0 to pi / 2 goes the long way round.
        { 0, 0.5f * kPi, VgWinding::CounterClockwise, 3 },
        { 0, -kPi, VgWinding::CounterClockwise, 2 },
        { 0, 0, VgWinding::Clockwise, 1 },
        { 0, std::numeric_limits<float>::quiet_NaN(), VgWinding::Clockwise, 1 },
        { 0, -std::numeric_limits<float>::infinity(), VgWinding::CounterClockwise, 4 },
    };
    // Each case begins a new path, so the codes hold only this arc: one MoveTo followed by one
    // BezierTo per segment. Even a zero or NaN sweep gives one segment.
    for (const Case& c : cases) {
        context->beginPath();
        context->arc(50, 50, 10, c.a0, c.a1, c.direction);
        std::vector<int> codes = commandCodes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes[0], VgContext::MoveTo) << c.a0 << ".." << c.a1;
        EXPECT_EQ(static_cast<int>(codes.size()) - 1, c.beziers) << c.a0 << ".." << c.a1;
    }

    // After any command an arc starts with a line to its first point.
    context->beginPath();
    // With a current point already set, the arc joins it with a LineTo instead of a MoveTo.
    context->moveTo(0, 0);
    context->arc(50, 50, 10, 0, 1, VgWinding::Clockwise);
    std::vector<int> codes = commandCodes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[1], VgContext::LineTo);
    // The MoveTo takes floats 0 to 2 and the LineTo code is float 3, so floats 4 and 5 are the
    // arc's start: centre (50, 50) plus radius 10 at angle 0 gives (60, 50).
    EXPECT_FLOAT_EQ(context->commands()[4], 60.0f);
    EXPECT_FLOAT_EQ(context->commands()[5], 50.0f);
}

TEST_F(VgContextTest, QuadraticCurvesStartAtTheCurrentPoint)
{
    // The translation applies to points as they are stored, so every x below carries an extra 100.
    context->translate(100, 0);
    context->moveTo(10, 10);
    context->quadTo(20, 0, 30, 10);
    const std::vector<float>& c = context->commands();
    // 3 floats for the MoveTo plus 7 for the cubic that the quadratic becomes.
    ASSERT_EQ(c.size(), 10u);
    EXPECT_EQ(c[3], VgContext::BezierTo);
    // The first cubic control point is start + 2/3 (control - start) = (10 + 20/3, 10 - 20/3) =
    // (16.667, 3.333), moved to x = 116.667.
    EXPECT_NEAR(c[4], 116.6667f, 1e-3f);
    EXPECT_NEAR(c[5], 3.3333f, 1e-3f);
    // The second is end + 2/3 (control - end) = (30 - 20/3, 3.333) = (23.333, 3.333), moved to x =
    // 123.333.
    EXPECT_NEAR(c[6], 123.3333f, 1e-3f);
    EXPECT_NEAR(c[8], 130.0f, 1e-3f);

    // After a rectangle the current point is its origin.
    context->beginPath();
    context->resetTransform();
    context->rect(40, 50, 5, 5);
    // With the control point and end at (40, 50), the first cubic control point comes out as (40,
    // 50) only if the curve starts at (40, 50), which is what the next two checks test.
    context->quadTo(40, 50, 40, 50);
    EXPECT_NEAR(context->commands()[14], 40.0f, 1e-4f);
    EXPECT_NEAR(context->commands()[15], 50.0f, 1e-4f);
}

TEST_F(VgContextTest, FlatteningMergesPointsStartsPathsAndForcesOneWinding)
{
    // lineTo without moveTo starts a path; points 0.005 apart merge.
    context->lineTo(10, 10);
    // 0.005 from the previous point, close enough to merge, so four lineTo calls keep only three
    // points.
    context->lineTo(10.005f, 10);
    context->lineTo(90, 10);
    context->lineTo(90, 90);
    context->fill();
    ASSERT_EQ(context->paths().size(), 1u);
    EXPECT_EQ(context->paths()[0].count, 3);

    // A square drawn both ways ends with the same orientation: holes fill solid.
    auto area = [&](const VgPath& path) {
        // Twice the signed area by the shoelace sum; its sign gives the polygon's orientation.
        const VgPoint* p = context->points().data() + path.first;
        float a = 0;
        for (int i = 0; i < path.count; ++i) {
            const VgPoint& q = p[(i + 1) % path.count];
            a += p[i].x * q.y - q.x * p[i].y;
        }
        return a;
    };
    context->beginPath();
    context->rect(0, 0, 50, 50);
    context->moveTo(10, 10);
    context->lineTo(40, 10);
    context->lineTo(40, 40);
    context->lineTo(10, 40);
    context->closePath();
    context->fill();
    ASSERT_EQ(context->paths().size(), 2u);
    // A positive product means both areas have the same sign: the inner square drawn the other way
    // round was turned to match the outer one.
    EXPECT_GT(area(context->paths()[0]) * area(context->paths()[1]), 0);

    // A path that returns to its start leaves the repeated point out of its polygon, but stays
    // open (its stroke ends there, with a cap).
    context->beginPath();
    context->moveTo(0, 0);
    context->lineTo(20, 0);
    context->lineTo(20, 20);
    context->lineTo(0, 0);
    context->stroke();
    ASSERT_EQ(context->paths().size(), 1u);
    // Four points are given, but the last repeats the first and is dropped.
    EXPECT_EQ(context->paths()[0].count, 3);
    EXPECT_FALSE(context->paths()[0].closed);
    EXPECT_TRUE(context->paths()[0].openLoop);
}

TEST_F(VgContextTest, PathsGrowInTheirOwnOrderAndStartAgainAfterACloseAtTheStart)
{
    // An open path back at its start, filled (turned round for the fill), then grown: the
    // points keep the order they were given in.
    context->beginPath();
    context->moveTo(0, 0);
    context->lineTo(0, 20);
    context->lineTo(20, 20);
    context->lineTo(0, 0);
    context->fill();
    // Adding a point after a fill extends the same path, which then no longer ends at its start.
    context->lineTo(30, 0);
    context->fill();
    ASSERT_EQ(context->paths().size(), 1u);
    EXPECT_FALSE(context->paths()[0].openLoop);
    const std::vector<float> grown = context->flattenedCommands();
    // The five points in the order they were given, ending with Close, even though the fill turned
    // the polygon round.
    const std::vector<float> expected { VgContext::MoveTo, 0, 0, VgContext::LineTo, 0, 20, VgContext::LineTo,
        20, 20, VgContext::LineTo, 0, 0, VgContext::LineTo, 30, 0, VgContext::Close };
    EXPECT_EQ(grown, expected);

    // After a close the next line starts a new path at the closed one's first point.
    context->beginPath();
    context->rect(10, 10, 10, 10);
    // The rect ends with a close, so this lineTo begins a second path at (10, 10) and gives it two
    // points.
    context->lineTo(50, 50);
    context->stroke();
    ASSERT_EQ(context->paths().size(), 2u);
    const VgPoint& start = context->points()[static_cast<size_t>(context->paths()[1].first)];
    EXPECT_EQ(start.x, 10);
    EXPECT_EQ(start.y, 10);
    EXPECT_EQ(context->paths()[1].count, 2);

    // A close on the empty path a clip leaves has no point to start from.
    context->beginPath();
    // No expectations follow: the sequence of a clip on an empty path, a close, a line and a curve
    // only has to run through to the fill.
    context->clip();
    context->closePath();
    context->lineTo(5, 5);
    context->bezierTo(10, 10, 20, 10, 30, 5);
    context->fill();
}

TEST_F(VgContextTest, FlatteningIsIncrementalAndBeziersStayOnTheCurve)
{
    context->moveTo(0, 0);
    context->lineTo(50, 0);
    context->fill();
    // The earlier fill flattened the path up to here; this point is appended to it instead of
    // starting a second path.
    context->lineTo(50, 50);
    context->fill();
    ASSERT_EQ(context->paths().size(), 1u);
    EXPECT_EQ(context->paths()[0].count, 3);

    context->beginPath();
    context->moveTo(0, 0);
    context->bezierTo(0, 100, 100, 100, 100, 0);
    context->stroke();
    ASSERT_EQ(context->paths().size(), 1u);
    const VgPath& path = context->paths()[0];
    // More than eight points shows the curve was subdivided and not reduced to its end points.
    EXPECT_GT(path.count, 8);
    // For these control points y(t) = 300 t (1 - t), highest at t = 0.5 where it is 75, so
    // flattened points must stay between 0 and 75 apart from rounding.
    for (int i = 0; i < path.count; ++i) {
        const VgPoint& p = context->points()[static_cast<size_t>(path.first + i)];
        // y = 75 t (1 - t) * 4 with x = 100 t (1 - t)^... : the curve's top is at y = 75.
        EXPECT_LE(p.y, 75.01f);
        EXPECT_GE(p.y, -0.01f);
    }
    // NaN control points end the subdivision at its depth limit instead of recursing forever.
    context->beginPath();
    float nan = std::numeric_limits<float>::quiet_NaN();
    context->moveTo(0, 0);
    context->bezierTo(nan, 1, 2, nan, 3, 3);
    context->fill();
    // Bounds the number of points these NaN coordinates can produce.
    EXPECT_LE(context->points().size(), 1025u);
}

TEST_F(VgContextTest, StrokeWidthRules)
{
    struct Case {
        float width;
        float scale;
        float recordedWidth;
        float alpha;
    } cases[] = {
        { 4, 1, 4, 1 },
        { 0.5f, 1, 1, 0.25f },
        { 300, 1, 300, 1 },
        { 2, 3, 6, 1 },
        { std::numeric_limits<float>::quiet_NaN(), 1, 1, 0 },
        { -3, 1, 1, 0 },
    };
    // Each case clears the recorded draws and wraps its scale in save and restore, so no case's
    // transform reaches the next.
    for (const Case& c : cases) {
        backend.draws.clear();
        context->save();
        context->scale(c.scale, c.scale);
        context->setStrokeWidth(c.width);
        context->beginPath();
        context->moveTo(10, 10);
        context->lineTo(20, 20);
        context->stroke();
        context->restore();
        ASSERT_EQ(backend.draws.size(), 1u) << c.width;
        // Widths under 1 are recorded as 1 and shown by lowering alpha instead (0.5 gives 0.25);
        // NaN and negative widths also record 1 but with alpha 0. Scale 3 turns width 2 into 6.
        EXPECT_FLOAT_EQ(backend.draws[0].strokeWidth, c.recordedWidth) << c.width;
        EXPECT_FLOAT_EQ(backend.draws[0].paint.innerColor.a, c.alpha) << c.width;
        // Even an invisible stroke still produces stroke vertices.
        EXPECT_GT(backend.draws[0].strips[0].size(), 0u);
    }
}

TEST_F(VgContextTest, StateStackLimitsAndClipRestore)
{
    for (int i = 0; i < 40; ++i)
        context->save();
    // Forty saves stop at kMaxStates and forty restores stop at one state, so neither overflows
    // nor empties the stack.
    EXPECT_EQ(context->stateCount(), VgContext::kMaxStates);
    for (int i = 0; i < 40; ++i)
        context->restore();
    EXPECT_EQ(context->stateCount(), 1);

    // The clip flag on the only state: restore ends the clip each time and keeps the state.
    context->rect(0, 0, 10, 10);
    context->clip();
    context->restore();
    context->restore();
    EXPECT_EQ(context->stateCount(), 1);
    std::vector<std::string> expected { "clip", "restoreClip", "restoreClip" };
    EXPECT_EQ(backend.events, expected);

    // A clip in a saved state ends with that state.
    backend.events.clear();
    // beginFrame resets the state: the clip flag left on the base state above no longer makes the
    // final restore call restoreClip.
    context->beginFrame(100, 100, 1);
    context->save();
    context->rect(0, 0, 10, 10);
    context->clip();
    context->restore();
    context->restore();
    expected = { "clip", "restoreClip" };
    EXPECT_EQ(backend.events, expected);
}

TEST_F(VgContextTest, CompositeNumbersMapToBlendFactors)
{
    struct Case {
        int canvasNumber;
        VgCompositeState expected;
    } cases[] = {
        { 1, { VG_ONE, VG_ONE_MINUS_SRC_ALPHA, VG_ONE, VG_ONE_MINUS_SRC_ALPHA } },
        { 2, { VG_DST_ALPHA, VG_ZERO, VG_DST_ALPHA, VG_ZERO } },
        { 5, { VG_ONE_MINUS_DST_ALPHA, VG_ONE, VG_ONE_MINUS_DST_ALPHA, VG_ONE } },
        { 7, { VG_ZERO, VG_ONE_MINUS_SRC_ALPHA, VG_ZERO, VG_ONE_MINUS_SRC_ALPHA } },
        { 9, { VG_ONE, VG_ONE, VG_ONE, VG_ONE } },
        { 11,
            { VG_ONE_MINUS_DST_ALPHA, VG_ONE_MINUS_SRC_ALPHA, VG_ONE_MINUS_DST_ALPHA,
                VG_ONE_MINUS_SRC_ALPHA } },
        { 0, { VG_ONE, VG_ZERO, VG_ONE, VG_ZERO } },
        { 12, { VG_ONE, VG_ONE_MINUS_SRC_ALPHA, VG_ONE, VG_ONE_MINUS_SRC_ALPHA, VG_BLEND_MULTIPLY } },
        { 13, { VG_ONE, VG_ONE_MINUS_SRC_COLOR, VG_ONE, VG_ONE_MINUS_SRC_ALPHA } },
        { 14, { VG_ONE, VG_ONE_MINUS_SRC_ALPHA, VG_ONE, VG_ONE_MINUS_SRC_ALPHA, VG_BLEND_OVERLAY } },
        { 26, { VG_ONE, VG_ONE_MINUS_SRC_ALPHA, VG_ONE, VG_ONE_MINUS_SRC_ALPHA, VG_BLEND_LUMINOSITY } },
        // clear: an opaque destination-out.
        { 27, { VG_ZERO, VG_ONE_MINUS_SRC_ALPHA, VG_ZERO, VG_ONE_MINUS_SRC_ALPHA } },
        { 28, { VG_ONE, VG_ZERO, VG_ONE, VG_ZERO } },
        { -5, { VG_ONE, VG_ZERO, VG_ONE, VG_ZERO } },
    };
    for (const Case& c : cases) {
        backend.draws.clear();
        // The table numbers its cases from 1, while the call takes them from 0. Numbers 0, 28 and
        // -5 lie outside the table and map to VG_ONE, VG_ZERO, and 12, 14 and 26 also set a blend
        // mode in the fifth field.
        context->setCompositeOperation(c.canvasNumber - 1);
        context->fillRect(0, 0, 10, 10);
        ASSERT_EQ(backend.draws.size(), 1u);
        EXPECT_EQ(backend.draws[0].composite, c.expected) << c.canvasNumber;
    }

    // clear takes away what a translucent shape covers, as if it were opaque.
    backend.draws.clear();
    context->setFillColor({ 1, 0, 0, 0.5f });
    context->setGlobalAlpha(0.5f);
    // 26 is case 27 in the table above, the clear operation.
    context->setCompositeOperation(26);
    context->fillRect(0, 0, 10, 10);
    ASSERT_EQ(backend.draws.size(), 1u);
    // A fill colour alpha of 0.5 and a global alpha of 0.5 would give 0.25, but clear forces the
    // paint opaque.
    EXPECT_FLOAT_EQ(backend.draws[0].paint.innerColor.a, 1);
}

TEST_F(VgContextTest, RectFillsAndClearsLeaveTheCurrentPathAlone)
{
    context->setFillColor({ 1, 0, 0, 0.5f });
    context->setGlobalAlpha(0.5f);
    context->moveTo(0, 0);
    context->lineTo(30, 0);
    context->lineTo(30, 30);
    context->fillRect(50, 50, 10, 10);
    context->clearRect(0, 0, 5, 5);
    context->fill();
    ASSERT_EQ(backend.draws.size(), 3u);
    // The fillRect's alpha is the colour's 0.5 times the global alpha's 0.5.
    EXPECT_FLOAT_EQ(backend.draws[0].paint.innerColor.a, 0.25f);
    // A clear takes away what its coverage covers, as destination-out of an opaque colour.
    EXPECT_EQ(backend.draws[1].paint.innerColor, (VgColor { 0, 0, 0, 1 }));
    EXPECT_EQ(backend.draws[1].composite,
        (VgCompositeState { VG_ZERO, VG_ONE_MINUS_SRC_ALPHA, VG_ZERO, VG_ONE_MINUS_SRC_ALPHA }));
    // The path fill after both still sees its own three points.
    EXPECT_EQ(backend.draws[2].paths.size(), 1u);
    EXPECT_EQ(backend.draws[2].paths[0].count, 3);
    // The path is still three 3-float commands: the moveTo and two lineTo calls.
    EXPECT_EQ(context->commands().size(), 9u);
}

TEST(VgGradientTest, TexelsFollowTheStops)
{
    std::vector<uint8_t> texels(VgContext::kGradientTextureSize * 4);
    VgGradientStop stops[] = { { 0.25f, { 1, 0, 0, 1 } }, { 0.75f, { 0, 0, 1, 1 } } };
    vgRasterizeGradient(stops, 2, texels.data());
    auto texel = [&](int i) {
        // Packs texel i's R, G, B and A bytes into one word as 0xRRGGBBAA.
        return (uint32_t(texels[i * 4]) << 24) | (uint32_t(texels[i * 4 + 1]) << 16)
            | (uint32_t(texels[i * 4 + 2]) << 8) | texels[i * 4 + 3];
    };
    // Texels up to 255 lie at offsets below 0.25 and take the first stop's colour; from 768 on
    // they lie past 0.75 and take the last one's.
    for (int i : { 0, 100, 255 })
        EXPECT_EQ(texel(i), 0xFF0000FFu) << i;
    for (int i : { 768, 900, 1023 })
        EXPECT_EQ(texel(i), 0x0000FFFFu) << i;
    // Texel i is offset i / 1023: 256 is just past the first stop, 512 half way, where
    // t = 0.501 gives trunc(0.499 x 255) = 127 red and trunc(0.501 x 255) = 127 blue.
    EXPECT_EQ(texel(256), 0xFE0000FFu);
    EXPECT_EQ(texel(512), 0x7F007FFFu);
    VgGradientStop endsInside[]
        = { { 0, { 1, 0, 0, 1 } }, { 0.993f, { 1, 0, 0, 1 } }, { 1, { 0, 1, 0, 1 } } };
    vgRasterizeGradient(endsInside, 3, texels.data());
    EXPECT_EQ(texel(1023), 0x00FF00FFu) << "offset 1 is the last stop's colour exactly";

    // No stops leave it transparent; NaN and out-of-range offsets are clamped, not used as indices.
    vgRasterizeGradient(nullptr, 0, texels.data());
    EXPECT_EQ(texel(0), 0u);
    EXPECT_EQ(texel(1023), 0u);
    float nan = std::numeric_limits<float>::quiet_NaN();
    VgGradientStop odd[] = { { nan, { 1, 1, 1, 1 } }, { 7.0f, { 0, 1, 0, 1 } }, { -3, { 1, 0, 0, 1 } } };
    vgRasterizeGradient(odd, 3, texels.data());
    EXPECT_EQ(texel(1023), 0xFF0000FFu);
}

TEST(VgGradientTest, BufferParsing)
{
    auto buffer = [](std::vector<float> coords, std::vector<std::pair<float, uint32_t>> stops) {
        // A buffer is the header coordinates as floats, then 8 bytes per stop: a float offset
        // followed by a 32-bit colour.
        std::vector<uint8_t> bytes(coords.size() * 4 + stops.size() * 8);
        std::memcpy(bytes.data(), coords.data(), coords.size() * 4);
        for (size_t i = 0; i < stops.size(); ++i) {
            std::memcpy(bytes.data() + coords.size() * 4 + i * 8, &stops[i].first, 4);
            std::memcpy(bytes.data() + coords.size() * 4 + i * 8 + 4, &stops[i].second, 4);
        }
        return bytes;
    };
    VgGradientBuffer parsed;
    auto linear = buffer({ 1, 2, 3, 4 }, { { 0, 0xFF0000FF }, { 1, 0x00FF0080 } });
    // One stray byte after the two whole stops.
    linear.push_back(9); // a partial stop is ignored
    ASSERT_TRUE(vgParseGradientBuffer(VgGradientKind::Linear, linear.data(), linear.size(), parsed));
    EXPECT_EQ(parsed.coords[3], 4);
    ASSERT_EQ(parsed.stops.size(), 2u);
    // 0x00FF0080 reads as red 0, green 255, blue 0 and alpha 128, each scaled to 0..1.
    EXPECT_EQ(parsed.stops[1].color, (VgColor { 0, 1, 0, 128 / 255.0f }));

    auto radial = buffer({ 1, 2, 3, 4, 5, 6 }, {});
    EXPECT_TRUE(vgParseGradientBuffer(VgGradientKind::Radial, radial.data(), radial.size(), parsed));
    EXPECT_TRUE(parsed.stops.empty());
    // A radial header is six floats, 24 bytes, so 23 bytes is too short; likewise 11 bytes for
    // conic's 12 and 15 for linear's 16 below.
    EXPECT_FALSE(vgParseGradientBuffer(VgGradientKind::Radial, radial.data(), 23, parsed));
    auto conic = buffer({ 1, 2, 3 }, { { 0.5f, 0xFF0000FF } });
    ASSERT_TRUE(vgParseGradientBuffer(VgGradientKind::Conic, conic.data(), conic.size(), parsed));
    EXPECT_EQ(parsed.coords[2], 3);
    EXPECT_EQ(parsed.stops.size(), 1u);
    EXPECT_FALSE(vgParseGradientBuffer(VgGradientKind::Conic, conic.data(), 11, parsed));
    EXPECT_FALSE(vgParseGradientBuffer(VgGradientKind::Linear, linear.data(), 15, parsed));
    EXPECT_FALSE(vgParseGradientBuffer(VgGradientKind::Linear, nullptr, 100, parsed));
}

TEST_F(VgContextTest, GradientStylesKeepTheirTexturesUntilTheFlush)
{
    // A 16-byte linear header followed by one stop whose offset bytes stay 0 and whose colour is
    // red.
    std::vector<uint8_t> bytes(16 + 8, 0);
    float coords[4] = { 0, 0, 100, 0 };
    std::memcpy(bytes.data(), coords, 16);
    uint32_t red = 0xFF0000FF;
    std::memcpy(bytes.data() + 20, &red, 4);

    VgPaint fill = VectorRenderer::gradientPaint(*context, VgStyle::Fill, 0, bytes.data(), bytes.size());
    context->setFillPaint(fill);
    VgPaint stroke = VectorRenderer::gradientPaint(*context, VgStyle::Stroke, 1, bytes.data(), bytes.size());
    EXPECT_EQ(stroke.kind, VgPaintKind::Nothing) << "a radial buffer needs 24 header bytes";
    context->rect(0, 0, 10, 10);
    context->fill();
    // A second fill gradient in the same frame: the first texture stays until the flush.
    context->setFillPaint(
        VectorRenderer::gradientPaint(*context, VgStyle::Fill, 0, bytes.data(), bytes.size()));
    context->fill();
    context->endFrame(0);
    // The second gradient creates texture 2 while texture 1 is still used by the first fill;
    // texture 1 is deleted only after the flush.
    std::vector<std::string> expected { "create 1", "fill", "create 2", "fill", "flush", "delete 1" };
    EXPECT_EQ(backend.events, expected);
    ASSERT_EQ(backend.draws.size(), 2u);
    EXPECT_EQ(backend.draws[0].paint.image, 1);
    EXPECT_EQ(backend.draws[1].paint.image, 2);
    EXPECT_EQ(context->gradientTexture(VgStyle::Fill), 2);

    // A buffer shorter than its header draws nothing.
    backend.draws.clear();
    context->beginFrame(100, 100, 1);
    // 15 bytes is shorter than the 16-byte linear header, so the paint draws nothing, both for the
    // path fill and for fillRect.
    context->setFillPaint(VectorRenderer::gradientPaint(*context, VgStyle::Fill, 0, bytes.data(), 15));
    context->fill();
    context->fillRect(0, 0, 5, 5);
    EXPECT_TRUE(backend.draws.empty());

    // A vertical gradient samples along its own axis.
    VgPaint vertical = context->linearGradient(VgStyle::Fill, nullptr, 0, 10, 20, 10, 60);
    ASSERT_EQ(vertical.kind, VgPaintKind::Plain);
    VgTransform inverse = vgTransformInverse(vertical.xform);
    float u, v;
    // (10, 40) lies half way from (10, 20) to (10, 60), so the inverse paint transform must put it
    // at half the extent along u.
    vgTransformPoint(inverse, 10, 40, u, v);
    EXPECT_NEAR(u / vertical.extent[0], 0.5f, 1e-6f);
}

TEST_F(VgContextTest, DeletingTheContextReleasesTexturesThenTheBackend)
{
    // Each call creates a gradient texture, ids 1 and 2.
    context->linearGradient(VgStyle::Fill, nullptr, 0, 0, 0, 1, 0);
    context->linearGradient(VgStyle::Stroke, nullptr, 0, 0, 0, 1, 0);
    backend.events.clear();
    // Destroying the context deletes both textures before the back end's destroy callback is
    // called.
    context.reset();
    std::vector<std::string> expected { "delete 1", "delete 2", "destroy" };
    EXPECT_EQ(backend.events, expected);
}

} // namespace
} // namespace vesko
