#include "rt2/graphics/vg/VgRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/CanvasRenderTarget.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/vg/VectorRenderer.h"
#include "rt2/graphics/vg/VgContext.h"
#include "tests/support/gl/GLMirrorCheck.h"
#include "tests/support/gl/GLPixels.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

constexpr float kPi = 3.14159265f;

// ---- The rasteriser alone ----

struct Polygon {
    std::vector<std::array<double, 2>> points;
};

std::vector<uint8_t> rasterise(int width, int height, VgFillRule rule, const std::vector<Polygon>& polygons,
    int x = 0, int y = 0, int threads = 1)
{
    VgRaster raster;
    EXPECT_TRUE(raster.begin(x, y, width, height));
    for (const Polygon& polygon : polygons) {
        const auto& p = polygon.points;
        for (size_t i = 0; i < p.size(); ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            raster.addLine(a[0], a[1], b[0], b[1]);
        }
    }
    std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height));
    raster.finish(rule, mask.data(), threads);
    return mask;
}

double sum(const std::vector<uint8_t>& mask)
{
    return std::accumulate(mask.begin(), mask.end(), 0.0) / 255.0;
}

Polygon square(double x, double y, double size, bool clockwise = true)
{
    Polygon p { { { x, y }, { x + size, y }, { x + size, y + size }, { x, y + size } } };
    if (!clockwise)
        std::reverse(p.points.begin(), p.points.end());
    return p;
}

TEST(VgRasterTest, CoverageIsTheAreaWithinEachPixel)
{
    // A square on half pixels: whole pixels inside, halves along the sides, quarters at the corners.
    auto mask = rasterise(8, 8, VgFillRule::NonZero, { square(1.5, 1.5, 4) });
    EXPECT_NEAR(sum(mask), 16.0, 0.05);
    EXPECT_EQ(mask[3 * 8 + 3], 255);
    EXPECT_EQ(mask[1 * 8 + 3], 128);
    EXPECT_EQ(mask[1 * 8 + 1], 64);
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[6 * 8 + 6], 0);
    // A shallow sliver crossing many pixels of one row, and a triangle: areas, not samples.
    mask = rasterise(
        16, 4, VgFillRule::NonZero, { Polygon { { { 0.5, 1.2 }, { 15.5, 1.6 }, { 0.5, 1.6 } } } });
    EXPECT_NEAR(sum(mask), 15 * 0.4 / 2, 0.03);
    mask = rasterise(8, 8, VgFillRule::NonZero, { Polygon { { { 0, 0 }, { 8, 0 }, { 0, 8 } } } });
    EXPECT_NEAR(sum(mask), 32, 0.02);
    EXPECT_EQ(mask[7], 128) << "the diagonal halves the pixels it crosses";
}

// The area of a convex polygon (of at most 8 corners) within the pixel at (x, y): the polygon
// clipped to each of the pixel's sides in turn.
double areaInPixel(const Polygon& polygon, int x, int y)
{
    std::array<std::array<double, 2>, 16> points {};
    size_t count = std::min<size_t>(polygon.points.size(), 8);
    std::copy_n(polygon.points.begin(), count, points.begin());
    auto clip = [&](int axis, double limit, bool keepBelow) {
        std::array<std::array<double, 2>, 16> kept {};
        size_t keptCount = 0;
        for (size_t i = 0; i < count; ++i) {
            const auto& a = points[i];
            const auto& b = points[(i + 1) % count];
            const bool aIn = keepBelow ? a[axis] <= limit : a[axis] >= limit;
            const bool bIn = keepBelow ? b[axis] <= limit : b[axis] >= limit;
            if (aIn)
                kept[keptCount++] = a;
            if (aIn != bIn) {
                const double t = (limit - a[axis]) / (b[axis] - a[axis]);
                kept[keptCount++] = { a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t };
            }
        }
        points = kept;
        count = keptCount;
    };
    clip(0, x, false);
    clip(0, x + 1, true);
    clip(1, y, false);
    clip(1, y + 1, true);
    double area = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % count];
        area += a[0] * b[1] - b[0] * a[1];
    }
    return std::fabs(area) * 0.5;
}

TEST(VgRasterTest, LongSlantedEdgesCoverEachPixelByItsArea)
{
    // Shapes whose edges run across many whole rows, steep and shallow, starting and ending
    // within rows: each pixel's coverage is the shape's exact area in it, and the same on four
    // threads (whose bands are shared out by the edges in them, here mostly near the top).
    const std::vector<Polygon> shapes {
        // A stroke's piece a pixel wide: steep, then shallow.
        Polygon { { { 10.3, 2.7 }, { 11.3, 2.7 }, { 41.6, 190.2 }, { 40.6, 190.2 } } },
        Polygon { { { 2.2, 20.4 }, { 150.9, 61.3 }, { 150.9, 62.3 }, { 2.2, 21.4 } } },
        // A triangle and a sliver at slopes between.
        Polygon { { { 5.5, 0.25 }, { 90.75, 120.5 }, { 1.1, 60.9 } } },
        Polygon { { { 60.1, 3.9 }, { 61.0, 3.9 }, { 160.0, 99.2 } } },
    };
    for (const Polygon& shape : shapes) {
        const int width = 160, height = 200;
        const auto mask = rasterise(width, height, VgFillRule::NonZero, { shape });
        int worst = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int exact = static_cast<int>(std::lround(areaInPixel(shape, x, y) * 255));
                worst = std::max(worst, std::abs(int(mask[size_t(y) * width + x]) - exact));
            }
        }
        EXPECT_LE(worst, 2) << "the shape from " << shape.points[0][0] << ", " << shape.points[0][1];
        // A wide box for the threads, for bands of fewer rows.
        EXPECT_EQ(rasterise(1000, height, VgFillRule::NonZero, { shape }, 0, 0, 1),
            rasterise(1000, height, VgFillRule::NonZero, { shape }, 0, 0, 4));
    }
}

TEST(VgRasterTest, FillRulesCountWindingAndParity)
{
    // Two overlapping squares the same way round, and a square with a hole the other way round.
    const std::vector<Polygon> overlap { square(0, 0, 6), square(3, 3, 6) };
    auto nonZero = rasterise(10, 10, VgFillRule::NonZero, overlap);
    auto evenOdd = rasterise(10, 10, VgFillRule::EvenOdd, overlap);
    EXPECT_EQ(nonZero[4 * 10 + 4], 255);
    EXPECT_EQ(evenOdd[4 * 10 + 4], 0) << "covered twice";
    EXPECT_NEAR(sum(nonZero), 36 + 36 - 9, 0.02);
    EXPECT_NEAR(sum(evenOdd), 36 + 36 - 18, 0.02);
    const std::vector<Polygon> ring { square(0, 0, 10), square(3, 3, 4, false) };
    EXPECT_NEAR(sum(rasterise(10, 10, VgFillRule::NonZero, ring)), 100 - 16, 0.02);
    // Winding three deep stays full under non-zero, odd under even-odd.
    const std::vector<Polygon> thrice { square(1, 1, 4), square(1, 1, 4), square(1, 1, 4) };
    EXPECT_EQ(rasterise(6, 6, VgFillRule::NonZero, thrice)[2 * 6 + 2], 255);
    EXPECT_EQ(rasterise(6, 6, VgFillRule::EvenOdd, thrice)[2 * 6 + 2], 255);
    // Layers of a half alpha: a half where one lies, three quarters under two, 7/8 under three,
    // a quarter where half a pixel of one lies.
    VgRaster raster;
    ASSERT_TRUE(raster.begin(0, 0, 10, 10));
    for (const Polygon& p : { square(0, 0, 6.5), square(3, 3, 6), square(4, 4, 1) }) {
        for (size_t i = 0; i < p.points.size(); ++i) {
            const auto& a = p.points[i];
            const auto& b = p.points[(i + 1) % p.points.size()];
            raster.addLine(a[0], a[1], b[0], b[1]);
        }
    }
    raster.setLayerAlpha(0.5f);
    std::vector<uint8_t> layers(100);
    raster.finish(VgFillRule::Layered, layers.data());
    EXPECT_EQ(layers[1 * 10 + 1], 128);
    EXPECT_EQ(layers[3 * 10 + 3], 191);
    EXPECT_EQ(layers[4 * 10 + 4], 223);
    EXPECT_EQ(layers[1 * 10 + 6], 64);
    EXPECT_EQ(layers[8 * 10 + 8], 128);
}

TEST(VgRasterTest, EdgesBeyondTheBoxAreClippedAndBadPointsHarmless)
{
    // A box within the canvas: its origin counts, and what lies left of it covers it.
    auto mask = rasterise(4, 4, VgFillRule::NonZero, { square(-100, 10, 105) }, 2, 12);
    EXPECT_NEAR(sum(mask), 12, 0.02) << "columns 2..4 of the canvas";
    EXPECT_EQ(mask[0], 255);
    EXPECT_EQ(mask[3], 0);
    // Huge and infinite coordinates: a triangle far larger than the box covers it whole.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (double far : { 1e9, 1e30, kInf }) {
        mask = rasterise(
            5, 5, VgFillRule::NonZero, { Polygon { { { -far, -1 }, { far, -1 }, { 0.5, far } } } });
        EXPECT_EQ(mask[0], 255) << far;
        EXPECT_NEAR(sum(mask), 25, 0.1) << far;
    }
    // A NaN end drops its edge; nothing is written outside the mask (the sanitizers watch).
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    mask = rasterise(5, 5, VgFillRule::EvenOdd, { Polygon { { { kNaN, 1 }, { 4, kNaN }, { 2, 4 } } } });
    EXPECT_EQ(mask.size(), 25u);
    // Boxes that are empty or too large are refused.
    VgRaster raster;
    EXPECT_FALSE(raster.begin(0, 0, 0, 10));
    EXPECT_FALSE(raster.begin(0, 0, 1 << 16, 1 << 16));
    raster.addLine(0, 0, 10, 10);
}

TEST(VgRasterTest, BandsAndThreadsGiveTheSameCoverage)
{
    // A tall box of many bands, edges across band borders and ending on them, and a path of
    // random points that crosses itself everywhere: the same bytes on one thread and on three.
    Polygon random;
    uint32_t seed = 7;
    auto next = [&seed](double range) {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / 16777216.0 * range;
    };
    for (int i = 0; i < 2000; ++i)
        random.points.push_back({ next(140) - 10, next(720) - 10 });
    const std::vector<Polygon> shapes { random, square(20, 64, 64), square(30.5, 127.25, 300, false) };
    for (VgFillRule rule : { VgFillRule::NonZero, VgFillRule::EvenOdd }) {
        const auto one = rasterise(120, 700, rule, shapes, 0, 0, 1);
        const auto three = rasterise(120, 700, rule, shapes, 0, 0, 3);
        EXPECT_EQ(one, three);
        EXPECT_GT(sum(one), 1000);
    }
    // A band's rows are summed alike wherever the box starts.
    const auto whole = rasterise(120, 700, VgFillRule::NonZero, { square(20, 64, 64) });
    const auto moved = rasterise(120, 650, VgFillRule::NonZero, { square(20, 64, 64) }, 0, 50);
    EXPECT_TRUE(std::equal(moved.begin(), moved.end(), whole.begin() + 50 * 120));
}

// ---- Which way a path goes ----

struct Counts {
    int fills { 0 };
    int strokes { 0 };
    int masks { 0 };
    double coverage { 0 };
};

VgBackend countingBackend(Counts& counts, bool masks)
{
    VgBackend b;
    b.user = &counts;
    b.edgeAntiAlias = true;
    b.fill = [](void* user, const VgPaint&, const VgCompositeState&, const VgScissor&, float, const float*,
                 const VgPath*, int) { ++static_cast<Counts*>(user)->fills; };
    b.stroke = [](void* user, const VgPaint&, const VgCompositeState&, const VgScissor&, float, float,
                   const VgPath*, int) { ++static_cast<Counts*>(user)->strokes; };
    if (masks)
        b.fillMask = [](void* user, const VgPaint&, const VgCompositeState&, const VgScissor&, float, float,
                         int width, int height, const uint8_t* coverage) {
            auto* c = static_cast<Counts*>(user);
            ++c->masks;
            for (int i = 0; i < width * height; ++i)
                c->coverage += coverage[i] / 255.0;
        };
    return b;
}

TEST(VgRasterTest, HugeAndTangledPathsTakeTheMaskOrdinaryOnesTheVertices)
{
    auto draw = [](bool masks, auto path) {
        Counts counts;
        auto context = VgContext::create(countingBackend(counts, masks));
        context->beginFrame(400, 300, 1);
        context->beginPath();
        path(*context);
        context->fill();
        const Counts filled = counts;
        context->stroke();
        counts.fills = filled.fills;
        counts.strokes -= filled.strokes;
        counts.masks -= filled.masks;
        return std::pair { filled, counts };
    };
    auto rectangle = [](VgContext& c) { c.rect(10, 10, 100, 50); };
    auto circle = [](VgContext& c) {
        for (int i = 0; i < 300; ++i) {
            const float a = float(i) * 2 * kPi / 300;
            i ? c.lineTo(200 + 90 * std::cos(a), 150 + 90 * std::sin(a))
              : c.moveTo(200 + 90 * std::cos(a), 150 + 90 * std::sin(a));
        }
    };
    // 300 points, each joined to the one 149 further round: every fan triangle crosses the disc.
    auto tangled = [](VgContext& c) {
        for (int i = 0; i < 300; ++i) {
            const float a = float(i * 149 % 300) * 2 * kPi / 300;
            i ? c.lineTo(200 + 90 * std::cos(a), 150 + 90 * std::sin(a))
              : c.moveTo(200 + 90 * std::cos(a), 150 + 90 * std::sin(a));
        }
    };
    auto huge = [](VgContext& c) {
        c.moveTo(0, 0);
        for (int i = 0; i < int(VgContext::kRasterPoints); ++i)
            c.lineTo(float(i % 400), float(i % 7) * 40);
    };
    auto [rectFill, rectStroke] = draw(true, rectangle);
    EXPECT_EQ(rectFill.fills, 1);
    EXPECT_EQ(rectFill.masks, 0);
    EXPECT_EQ(rectStroke.strokes, 1);
    auto [circleFill, circleStroke] = draw(true, circle);
    EXPECT_EQ(circleFill.masks, 0);
    auto [tangledFill, tangledStroke] = draw(true, tangled);
    EXPECT_EQ(tangledFill.fills, 0);
    EXPECT_EQ(tangledFill.masks, 1);
    EXPECT_EQ(tangledStroke.masks, 0) << "a stroke of ordinary length keeps its strip";
    EXPECT_EQ(tangledStroke.strokes, 1);
    auto [hugeFill, hugeStroke] = draw(true, huge);
    EXPECT_EQ(hugeFill.masks, 1);
    EXPECT_EQ(hugeFill.fills, 0);
    EXPECT_EQ(hugeStroke.masks, 1);
    EXPECT_EQ(hugeStroke.strokes, 0);
    // A huge stroke thinner than a pixel in one colour takes a mask of its segments laid over
    // each other; with a gradient, whose alpha changes along it, it keeps its strip, whose faded
    // parts add up where they overlap (one mask's union would not).
    auto [thinFill, thinStroke] = draw(true, [&huge](VgContext& c) {
        c.setStrokeWidth(0.5f);
        huge(c);
    });
    EXPECT_EQ(thinStroke.masks, 1);
    EXPECT_EQ(thinStroke.strokes, 0);
    auto [gradientFill, gradientStroke] = draw(true, [&huge](VgContext& c) {
        VgPaint paint = VgPaint::solid({ 1, 0, 0, 1 });
        paint.outerColor = { 0, 0, 1, 0.5f };
        paint.extent = { 200, 150 };
        c.setStrokePaint(paint);
        c.setStrokeWidth(0.5f);
        huge(c);
    });
    EXPECT_EQ(gradientStroke.masks, 0);
    EXPECT_EQ(gradientStroke.strokes, 1);
    // The rectangle's area through a mask when the policy says so; a back end without masks
    // always gets vertices.
    Counts counts;
    auto context = VgContext::create(countingBackend(counts, true));
    context->beginFrame(400, 300, 1);
    context->setRasterPolicy(VgRasterPolicy::Always);
    context->rect(10.5f, 10, 100, 50);
    context->fill();
    EXPECT_EQ(counts.masks, 1);
    EXPECT_NEAR(counts.coverage, 5000, 1);
    // A view larger than one mask takes two, one above the other, that meet without a seam.
    Counts large;
    context = VgContext::create(countingBackend(large, true));
    context->beginFrame(5000, 4000, 1);
    context->setRasterPolicy(VgRasterPolicy::Always);
    context->rect(0.5f, 0.5f, 4999, 3999);
    context->fill();
    EXPECT_EQ(large.masks, 2);
    // Half-covered pixels round to 128 / 255 along the outline; a seam would miss a row.
    EXPECT_NEAR(large.coverage, 4999.0 * 3999.0, 50);
    auto [plainFill, plainStroke] = draw(false, huge);
    EXPECT_EQ(plainFill.fills, 1);
    EXPECT_EQ(plainStroke.strokes, 1);
}

// ---- The mask against the vertices, read back on Mesa ----

class VgRasterGLTest : public test::GLTest {
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        m_shared = new Shared2dContext(std::make_unique<GLContext>(&screen(), GLContext::Type::Shared2d));
    }

    void TearDown() override
    {
        gl()->makeCurrent();
        m_renderer.reset();
        m_shared->setBoundTarget(nullptr);
        m_target.reset();
        m_shared->release();
        test::GLTest::TearDown();
    }

    GLContext* gl() { return m_shared->glContext(); }

    void makeCanvas(int width, int height)
    {
        gl()->makeCurrent();
        m_target = std::make_unique<CanvasRenderTarget>(nullptr, m_shared, 1);
        m_target->resize(width, height);
        bindTarget();
        m_renderer = std::make_unique<VectorRenderer>(
            VgScreenTarget::No, gl(), gl()->getFramebuffer(), gl()->getStencilRenderbuffer());
        ASSERT_TRUE(m_renderer->isValid());
    }

    void bindTarget()
    {
        gl()->makeCurrent();
        m_shared->setBoundTarget(m_target.get());
        m_target->bind();
    }

    // The canvas after `draw` in a cleared frame, with the policy given.
    std::vector<uint8_t> drawn(VgRasterPolicy policy, const std::function<void(VectorRenderer&)>& draw)
    {
        bindTarget();
        m_renderer->beginFrame(m_target->width(), m_target->height());
        m_renderer->clearRect(0, 0, float(m_target->width()), float(m_target->height()));
        m_renderer->context()->setRasterPolicy(policy);
        draw(*m_renderer);
        bindTarget();
        m_renderer->endFrame(0);
        m_renderer->context()->setRasterPolicy(VgRasterPolicy::Auto);
        return test::readPixels(0, 0, m_target->width(), m_target->height());
    }

    Shared2dContext* m_shared { nullptr };
    std::unique_ptr<CanvasRenderTarget> m_target;
    std::unique_ptr<VectorRenderer> m_renderer;
};

// Where two pictures of one shape disagree beyond what anti-aliasing explains: each channel of
// each pixel of one must lie within the range of the other's pixels around it (a pixel each
// way, what edges drawn half a pixel apart change), give or take `tolerance`. Returns the
// number of channel values that do not, both ways.
int disagreements(
    const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height, int tolerance)
{
    auto outside = [&](const std::vector<uint8_t>& p, const std::vector<uint8_t>& q) {
        int count = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    int low = 255, high = 0;
                    for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
                        for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                            const int v = q[(size_t(ny) * size_t(width) + size_t(nx)) * 4 + size_t(c)];
                            low = std::min(low, v);
                            high = std::max(high, v);
                        }
                    }
                    const int v = p[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)];
                    count += v < low - tolerance || v > high + tolerance ? 1 : 0;
                }
            }
        }
        return count;
    };
    return outside(a, b) + outside(b, a);
}

double alphaSum(const std::vector<uint8_t>& rgba)
{
    double total = 0;
    for (size_t i = 3; i < rgba.size(); i += 4)
        total += rgba[i] / 255.0;
    return total;
}

void star(VectorRenderer& r, float cx, float cy, float radius, int points, int step)
{
    r.beginPath();
    for (int i = 0; i < points; ++i) {
        const float a = -kPi / 2 + float(i * step % points) * 2 * kPi / float(points);
        const float x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
        i ? r.lineTo(x, y) : r.moveTo(x, y);
    }
    r.closePath();
}

struct Case {
    const char* name;
    std::function<void(VectorRenderer&)> draw;
};

TEST_F(VgRasterGLTest, MaskMatchesTheVerticesWithinAntiAliasing)
{
    makeCanvas(96, 96);
    const std::vector<Case> cases {
        { "self-intersecting star, non-zero",
            [](VectorRenderer& r) {
                r.setFillColor(0xFF0000FF);
                star(r, 48, 48, 40, 7, 3);
                r.fill(false);
            } },
        { "pentagram, even-odd: the centre winds twice",
            [](VectorRenderer& r) {
                r.setFillColor(0x00FF00FF);
                star(r, 48, 50, 44, 5, 2);
                r.fill(true);
            } },
        { "ring: circle with a hole the other way round",
            [](VectorRenderer& r) {
                r.setFillColor(0x3366CCFF);
                r.beginPath();
                r.arc(48, 48, 40, 0, 2 * kPi, false);
                r.arc(48, 48, 20, 2 * kPi, 0, true);
                r.fill(false);
            } },
        { "hole the same way round, even-odd",
            [](VectorRenderer& r) {
                r.setFillColor(0x3366CCFF);
                r.beginPath();
                r.rect(8, 8, 80, 80);
                r.rect(30.5f, 30.25f, 30, 30);
                r.fill(true);
            } },
        { "huge coordinates",
            [](VectorRenderer& r) {
                r.setFillColor(0xFF8800FF);
                r.beginPath();
                r.moveTo(-1e7f, 40);
                r.lineTo(1e7f, 50.5f);
                r.lineTo(48, 1e7f);
                r.fill();
            } },
        { "curves with a gradient and global alpha",
            [](VectorRenderer& r) {
                const float stops[] = { 0, 0, 96, 96 };
                std::vector<uint8_t> bytes(sizeof(stops) + 16);
                std::memcpy(bytes.data(), stops, sizeof(stops));
                const float o0 = 0, o1 = 1;
                const uint32_t c0 = 0xFF0000FF, c1 = 0x0000FFFF;
                std::memcpy(bytes.data() + 16, &o0, 4);
                std::memcpy(bytes.data() + 20, &c0, 4);
                std::memcpy(bytes.data() + 24, &o1, 4);
                std::memcpy(bytes.data() + 28, &c1, 4);
                r.setFillGradient(0, bytes.data(), bytes.size());
                r.setGlobalAlpha(0.6f);
                r.beginPath();
                r.moveTo(10, 80);
                r.bezierTo(10, -20, 90, 120, 86, 10);
                r.quadTo(40, 40, 10, 80);
                r.fill();
            } },
        { "zigzag stroke, miter joins, butt caps",
            [](VectorRenderer& r) {
                r.setStrokeColor(0x000000FF);
                r.setLineWidth(6);
                r.beginPath();
                r.moveTo(10, 80);
                for (int i = 1; i < 8; ++i)
                    r.lineTo(10 + 10.5f * float(i), i % 2 ? 20.0f : 80.0f);
                r.stroke();
            } },
        { "round joins and caps, thick",
            [](VectorRenderer& r) {
                r.setStrokeColor(0x8800FFFF);
                r.setLineWidth(14);
                r.setLineCap(1);
                r.setLineJoin(1);
                r.beginPath();
                r.moveTo(15, 20);
                r.lineTo(80, 30);
                r.lineTo(30, 75);
                r.stroke();
            } },
        { "bevel joins, square caps, a closed star",
            [](VectorRenderer& r) {
                r.setStrokeColor(0x00AA00FF);
                r.setLineWidth(3.5f);
                r.setLineCap(2);
                r.setLineJoin(2);
                star(r, 48, 48, 38, 5, 2);
                r.stroke();
                r.beginPath();
                r.moveTo(5, 90);
                r.lineTo(60, 92);
                r.stroke();
            } },
        { "dashed curve",
            [](VectorRenderer& r) {
                r.setStrokeColor(0xFFFFFFFF);
                r.setLineWidth(2);
                r.setLineDash({ 7, 3 }, 2);
                r.beginPath();
                r.moveTo(10, 10);
                r.bezierTo(90, 10, 10, 90, 90, 90);
                r.stroke();
            } },
        { "stretched stroke under a transform",
            [](VectorRenderer& r) {
                r.setStrokeColor(0xCC4400FF);
                r.setTransform(3, 0, 0.5f, 1, 0, 0);
                r.setLineWidth(4);
                r.beginPath();
                r.arc(14, 48, 10, 0, 2 * kPi, false);
                r.stroke();
            } },
        { "copy operation clears outside the shape",
            [](VectorRenderer& r) {
                r.setFillColor(0x0000FFFF);
                r.fillRect(0, 0, 96, 96);
                r.setComposite(10);
                r.setFillColor(0xFF000080);
                r.beginPath();
                r.arc(40, 50, 30, 0, 2 * kPi, false);
                r.fill();
            } },
        { "copy operation with a concave star: the notches between its points cleared too",
            [](VectorRenderer& r) {
                r.setFillColor(0x0000FFFF);
                r.fillRect(0, 0, 96, 96);
                r.setComposite(10);
                r.setFillColor(0xFF000080);
                star(r, 48, 48, 40, 7, 3);
                r.fill(true);
            } },
        { "destination-out with a shadow",
            [](VectorRenderer& r) {
                r.setFillColor(0x0000FFFF);
                r.fillRect(0, 0, 96, 96);
                r.setComposite(7);
                r.context()->setShadow({ 0, 0, 0, 1 }, 0, 6, 4);
                r.setFillColor(0xFF0000FF);
                star(r, 48, 48, 40, 7, 3);
                r.fill();
            } },
        { "inside a clip",
            [](VectorRenderer& r) {
                r.save();
                r.beginPath();
                r.rect(20, 20, 50, 50);
                r.clip();
                r.setFillColor(0x00FFFFFF);
                star(r, 48, 48, 44, 9, 4);
                r.fill();
                r.restore();
            } },
    };
    for (const Case& c : cases) {
        const auto vertices = drawn(VgRasterPolicy::Never, c.draw);
        const auto mask = drawn(VgRasterPolicy::Always, c.draw);
        const int d = disagreements(vertices, mask, 96, 96, 8);
        if (std::getenv("VG_DUMP")) {
            std::vector<uint8_t> both(vertices.size() * 2);
            for (int row = 0; row < 96; ++row) {
                std::memcpy(
                    both.data() + size_t(row) * 96 * 8, vertices.data() + size_t(row) * 96 * 4, 96 * 4);
                std::memcpy(
                    both.data() + size_t(row) * 96 * 8 + 96 * 4, mask.data() + size_t(row) * 96 * 4, 96 * 4);
            }
            test::writeFailureImage(std::string("cmp_") + std::to_string(&c - cases.data()), 192, 96, both);
        }
        // A few values at spikes and crossings, where the fringe of the vertices spreads.
        EXPECT_LE(d, 24) << c.name;
        // The vertices' fringe lies half a pixel outside holes and lobes that wind the other way,
        // where the mask gives the exact area: a few percent apart on these outlines.
        EXPECT_NEAR(alphaSum(vertices), alphaSum(mask), 0.1 * alphaSum(vertices) + 4) << c.name;
    }
}

TEST_F(VgRasterGLTest, HairlinesLayTheirSegmentsOverEachOtherAsBrowsersDo)
{
    // Strokes a pixel wide or less are hairlines in browsers: each segment a pixel across its
    // run, laid over the others where they cross or go back over themselves, a thinner one
    // fainter by its width; a wider stroke covers the union of its parts once. Alpha values of
    // headless Chromium for rgba(0, 0, 255, 0.5) on a line, where two lines cross, and on a
    // line drawn there and back, through the mask (what a huge path takes).
    struct Expected {
        float width;
        int line, cross, thereAndBack;
    };
    makeCanvas(41, 41);
    for (const Expected& e : { Expected { 0.5f, 64, 112, 112 }, Expected { 1, 128, 192, 192 },
             Expected { 1.5f, 128, 128, 128 } }) {
        const auto pixels = drawn(VgRasterPolicy::Always, [&e](VectorRenderer& r) {
            r.setStrokeColor(0x0000FF80);
            r.setLineWidth(e.width);
            r.beginPath();
            r.moveTo(0, 20.5f);
            r.lineTo(41, 20.5f);
            r.moveTo(20.5f, 0);
            r.lineTo(20.5f, 41);
            r.moveTo(30.5f, 0);
            r.lineTo(30.5f, 41);
            r.lineTo(30.5f, 0);
            r.stroke();
        });
        // Rows bottom first: the middle row is the same either way, the vertical lines any row.
        auto alpha = [&pixels](int x, int y) { return int(pixels[(size_t(y) * 41 + size_t(x)) * 4 + 3]); };
        EXPECT_NEAR(alpha(5, 20), e.line, 3) << e.width;
        EXPECT_NEAR(alpha(20, 20), e.cross, 3) << e.width;
        EXPECT_NEAR(alpha(30, 5), e.thereAndBack, 3) << e.width;
        EXPECT_EQ(alpha(5, 5), 0) << e.width;
    }
}

} // namespace
} // namespace vesko
