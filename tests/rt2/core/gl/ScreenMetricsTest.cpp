/*
 * Tests the static ScreenMetrics state, which maps canvas pixels onto screen pixels. The inputs
 * are the view's inner size in points, its size in screen pixels, the canvas's backing size, and
 * the canvas's style box or transform. Each test sets the view geometry, then canvas sizes, style
 * values or a transform, and reads back the derived scales, offsets and rectangles. In the cases
 * shown, scale x works out as pixelWidth / canvasWidth * styleWidth / innerWidth, using the style
 * width in effect. The state is shared by all tests, so the fixture resets it around each one and
 * every table row resets again.
 */
#include "rt2/core/gl/ScreenMetrics.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace vesko {
namespace {

class ScreenMetricsTest : public ::testing::Test {
protected:
    // Resets first because the metrics are process-wide statics, and values left by another test
    // would change every expected number.
    void SetUp() override { ScreenMetrics::reset(); }
    void TearDown() override
    {
        // The rotation callback can capture a test's locals by reference, as the rotation test's
        // does. Clearing it here means later setters can't call into a vector that has already
        // been destroyed.
        ScreenMetrics::setRotateViewRequest(nullptr);
        ScreenMetrics::reset();
    }
};

TEST_F(ScreenMetricsTest, ResetValues)
{
    ScreenMetrics::setViewGeometry(100, 100, 200, 200, 2.0f);
    ScreenMetrics::setCanvasStyleLeft(3);
    ScreenMetrics::reset();
    // After reset the inner and pixel sizes are 0 but the canvas is 1 by 1, not 0 by 0. All scales
    // are 1 and both offsets are 0, so the mapping is the identity.
    EXPECT_EQ(ScreenMetrics::getWindowInnerWidth(), 0);
    EXPECT_EQ(ScreenMetrics::getScreenPixelWidth(), 0);
    EXPECT_EQ(ScreenMetrics::getCanvasWidth(), 1);
    EXPECT_EQ(ScreenMetrics::getCanvasHeight(), 1);
    EXPECT_EQ(ScreenMetrics::getCanvasStyleLeft(), 0.0f);
    EXPECT_EQ(ScreenMetrics::getDevicePixelRatio(), 1.0f);
    EXPECT_EQ(ScreenMetrics::getCanvasScaleFactor(), 1.0f);
    EXPECT_EQ(ScreenMetrics::getCanvasScaleX(), 1.0f);
    EXPECT_EQ(ScreenMetrics::getCanvasToScreenScaleX(), 1.0f);
    EXPECT_EQ(ScreenMetrics::getCanvasToScreenScaleY(), 1.0f);
    EXPECT_EQ(ScreenMetrics::getCanvasToScreenOffsetX(), 0.0f);
    EXPECT_EQ(ScreenMetrics::getCanvasToScreenOffsetY(), 0.0f);
    EXPECT_FALSE(ScreenMetrics::hasTransform());
}

// One table row: the view's size in points and in screen pixels, the canvas's backing size and its
// style box, then the expected scales and offsets.
struct MappingCase {
    const char* name;
    int innerWidth, innerHeight, pixelWidth, pixelHeight;
    int canvasWidth, canvasHeight;
    // The style position is a float because a box may sit on half a point, as the last row shows.
    float styleLeft, styleTop;
    int styleWidth, styleHeight;
    float scaleX, scaleY, offsetX, offsetY;
};

TEST_F(ScreenMetricsTest, CanvasToScreenMapping)
{
    // Phone portrait traced: scale x is 750 / 640 * 375 / 375 = 1.171875 and scale y is 1334 /
    // 1136. In the letterboxed row, the 50-point box at top 25 leaves 100 - 25 - 50 = 25 points
    // below it, which is 50 pixels at ratio 2.
    const MappingCase cases[] = {
        { "phone portrait", 375, 667, 750, 1334, 640, 1136, 0, 0, 375, 667, 1.171875f, 1334.0f / 1136.0f, 0,
            0 },
        { "letterboxed", 100, 100, 200, 200, 100, 50, 0, 25, 100, 50, 2.0f, 2.0f, 0, 50.0f },
        // Offsets in y count screen rows from the bottom: the canvas's top edge sits 20 points
        // below the view's top, so its bottom edge is 20 points below the view's bottom.
        { "style smaller than canvas, offset", 100, 100, 300, 300, 200, 200, 10, 20, 100, 100, 1.5f, 1.5f,
            30.0f, -60.0f },
        // Without a style size the canvas fills the view keeping its aspect, centred.
        { "unstyled", 100, 100, 200, 200, 100, 50, 0, 0, 0, 0, 2.0f, 2.0f, 0, 50.0f },
        { "empty canvas maps one to one", 100, 100, 200, 200, 0, 0, 4, 0, 100, 100, 1.0f, 1.0f, 8.0f, 0 },
        // A centred canvas of an odd size sits half a point off: one whole pixel at ratio 2.
        { "half a point off", 375, 667, 750, 1334, 750, 1334, 0.5f, 0.5f, 375, 667, 1.0f, 1.0f, 1.0f, -1.0f },
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets per row so that style or size values from the previous row don't carry over.
        ScreenMetrics::reset();
        ScreenMetrics::setViewGeometry(c.innerWidth, c.innerHeight, c.pixelWidth, c.pixelHeight, 2.0f);
        ScreenMetrics::setCanvasStyleWidth(c.styleWidth);
        ScreenMetrics::setCanvasStyleHeight(c.styleHeight);
        ScreenMetrics::setCanvasWidth(c.canvasWidth);
        ScreenMetrics::setCanvasHeight(c.canvasHeight);
        ScreenMetrics::setCanvasStyleLeft(c.styleLeft);
        ScreenMetrics::setCanvasStyleTop(c.styleTop);
        // FLOAT_EQ leaves room for rounding in quotients such as 1334 / 1136, which no float holds
        // exactly.
        EXPECT_FLOAT_EQ(ScreenMetrics::getCanvasToScreenScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(ScreenMetrics::getCanvasToScreenScaleY(), c.scaleY);
        EXPECT_FLOAT_EQ(ScreenMetrics::getCanvasToScreenOffsetX(), c.offsetX);
        EXPECT_FLOAT_EQ(ScreenMetrics::getCanvasToScreenOffsetY(), c.offsetY);
    }
}

TEST_F(ScreenMetricsTest, PhoneExampleIsExactInSinglePrecision)
{
    ScreenMetrics::setViewGeometry(375, 667, 750, 1334, 2.0f);
    ScreenMetrics::setCanvasWidth(640);
    ScreenMetrics::setCanvasHeight(1136);
    ScreenMetrics::setCanvasStyleWidth(375);
    ScreenMetrics::setCanvasStyleHeight(667);
    // 750 / 640 is 75 / 64 = 1.171875, which a float holds exactly, so plain equality is required
    // here.
    EXPECT_EQ(ScreenMetrics::getCanvasToScreenScaleX(), 1.171875f);
    EXPECT_EQ(ScreenMetrics::getCanvasToScreenOffsetX(), 0.0f);
    EXPECT_EQ(ScreenMetrics::getCanvasToScreenOffsetY(), 0.0f);
}

TEST_F(ScreenMetricsTest, CanvasRectsMapOntoTheScreenAndSaturate)
{
    ScreenMetrics::setViewGeometry(375, 667, 750, 1334, 2.0f);
    ScreenMetrics::setCanvasWidth(640);
    ScreenMetrics::setCanvasHeight(1136);
    ScreenMetrics::setCanvasStyleWidth(375);
    ScreenMetrics::setCanvasStyleHeight(667);
    // At scale 1.171875, x 64 becomes 75 and width 320 becomes 375. y and height are truncated
    // products of scale y, not counted up from the bottom the way the offsets are.
    auto r = ScreenMetrics::canvasRectToScreen(64, 128, 320, 10);
    EXPECT_EQ(r.x, 75);
    EXPECT_EQ(r.y, int(ScreenMetrics::getCanvasToScreenScaleY() * 128));
    EXPECT_EQ(r.width, 375);
    EXPECT_EQ(r.height, int(ScreenMetrics::getCanvasToScreenScaleY() * 10));

    // Scripts pass any integer: the scaled values stay in the int range.
    const int big = std::numeric_limits<int>::max();
    // Scaled by about 1.17, these values overflow int; each result clamps to the int limit on its
    // own side instead of wrapping.
    r = ScreenMetrics::canvasRectToScreen(big, -big, big, -big);
    EXPECT_EQ(r.x, std::numeric_limits<int>::max());
    EXPECT_EQ(r.y, std::numeric_limits<int>::min());
    EXPECT_EQ(r.width, std::numeric_limits<int>::max());
    EXPECT_EQ(r.height, std::numeric_limits<int>::min());
}

TEST_F(ScreenMetricsTest, UnstyledCanvasFillsTheViewKeepingItsAspect)
{
    ScreenMetrics::setViewGeometry(375, 667, 750, 1334, 2.0f);
    struct Case {
        int width, height;
        ScreenMetrics::ClientRect client;
        ScreenMetrics::ScreenRect screen;
        bool fillsScreen;
    };
    // For 320 by 240 the width fills 375 points, so the height is 375 * 240 / 320 = 281.25 and the
    // top is (667 - 281.25) / 2 = 192.875. At ratio 2 the edges 385.75 and 948.25 round to 386 and
    // 948, giving height 562 rather than 562.5.
    const Case cases[] = {
        // Letterboxed: centred between equal margins, edges on whole screen pixels.
        { 320, 240, { 0, 192.875f, 375, 281.25f }, { 0, 386, 750, 562 }, false },
        { 800, 600, { 0, 192.875f, 375, 281.25f }, { 0, 386, 750, 562 }, false },
        // The full-screen conventions all fill the screen; only the one in screen pixels is
        // drawn straight onto it.
        { 375, 667, { 0, 0, 375, 667 }, { 0, 0, 750, 1334 }, false },
        { 750, 1334, { 0, 0, 375, 667 }, { 0, 0, 750, 1334 }, true },
        { 64, 64, { 0, 146, 375, 375 }, { 0, 292, 750, 750 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ScreenMetrics::setCanvasWidth(c.width);
        ScreenMetrics::setCanvasHeight(c.height);
        const auto client = ScreenMetrics::getCanvasClientRect();
        EXPECT_FLOAT_EQ(client.left, c.client.left);
        EXPECT_FLOAT_EQ(client.top, c.client.top);
        EXPECT_FLOAT_EQ(client.width, c.client.width);
        EXPECT_FLOAT_EQ(client.height, c.client.height);
        const auto screen = ScreenMetrics::getCanvasScreenRect();
        EXPECT_EQ(screen.x, c.screen.x);
        EXPECT_EQ(screen.y, c.screen.y);
        EXPECT_EQ(screen.width, c.screen.width);
        EXPECT_EQ(screen.height, c.screen.height);
        EXPECT_EQ(ScreenMetrics::canvasFillsScreen(), c.fillsScreen);
        // When the canvas fills the screen, the scales are exactly 1 and the offsets exactly 0, so
        // no rounding enters the mapping.
        if (c.fillsScreen) {
            EXPECT_EQ(ScreenMetrics::getCanvasToScreenScaleX(), 1.0f);
            EXPECT_EQ(ScreenMetrics::getCanvasToScreenScaleY(), 1.0f);
            EXPECT_EQ(ScreenMetrics::getCanvasToScreenOffsetX(), 0.0f);
            EXPECT_EQ(ScreenMetrics::getCanvasToScreenOffsetY(), 0.0f);
        }
    }

    // A style width alone: the height follows the canvas's aspect, at the style's place.
    ScreenMetrics::setCanvasWidth(320);
    ScreenMetrics::setCanvasHeight(240);
    ScreenMetrics::setCanvasStyleWidth(100);
    ScreenMetrics::setCanvasStyleTop(10);
    EXPECT_EQ(ScreenMetrics::getCanvasStyleWidth(), 100.0f);
    // 100 * 240 / 320 = 75.
    EXPECT_EQ(ScreenMetrics::getCanvasStyleHeight(), 75.0f);
    EXPECT_EQ(ScreenMetrics::getCanvasClientRect().top, 10.0f);
    // Emptied (0), the canvas fills the view again.
    ScreenMetrics::setCanvasStyleWidth(0);
    // 375 is the full inner width, because the 320 by 240 canvas is wider in aspect than the view
    // and so fills it by width.
    EXPECT_EQ(ScreenMetrics::getCanvasStyleWidth(), 375.0f);
}

TEST_F(ScreenMetricsTest, ScaleTransformSetsStyleSizeAndOffset)
{
    ScreenMetrics::setViewGeometry(200, 400, 400, 800, 2.0f);
    ScreenMetrics::setCanvasWidth(100);
    ScreenMetrics::setCanvasHeight(200);
    // Matrix terms a, b, c, d, e, f: a uniform 1.5 scale with a 10-point shift in x.
    ScreenMetrics::setCanvasStyleTransform(1.5f, 0, 0, 1.5f, 10, 0);
    EXPECT_TRUE(ScreenMetrics::hasTransform());
    EXPECT_EQ(ScreenMetrics::getCanvasStyleWidth(), 150.0f);
    EXPECT_EQ(ScreenMetrics::getCanvasStyleHeight(), 300.0f);
    // Traced: the shift is 10 / 200 * 400 = 20 pixels, and the scale is 400 / 100 * 150 / 200 = 3,
    // where the style width 150 is 100 * 1.5.
    EXPECT_FLOAT_EQ(ScreenMetrics::getCanvasToScreenOffsetX(), 10.0f / 200.0f * 400.0f);
    EXPECT_FLOAT_EQ(ScreenMetrics::getCanvasToScreenScaleX(), 400.0f / 100.0f * 150.0f / 200.0f);

    // With a transform, canvas sizes go through it.
    ScreenMetrics::setCanvasWidth(50);
    // 50 * 1.5 = 75; below, 20 * 1.5 = 30.
    EXPECT_EQ(ScreenMetrics::getCanvasStyleWidth(), 75.0f);
    ScreenMetrics::setCanvasHeight(20);
    EXPECT_EQ(ScreenMetrics::getCanvasStyleHeight(), 30.0f);
}

TEST_F(ScreenMetricsTest, RotatingTransformAsksForAViewRotationAndChangesNothing)
{
    std::vector<std::pair<int, int>> requests;
    // Each request records the width and height it was passed, here the view's inner size.
    ScreenMetrics::setRotateViewRequest([&](int w, int h) { requests.emplace_back(w, h); });
    ScreenMetrics::setViewGeometry(375, 667, 750, 1334, 2.0f);
    ScreenMetrics::setCanvasWidth(100);
    ScreenMetrics::setCanvasHeight(200);
    const float scaleX = ScreenMetrics::getCanvasToScreenScaleX();

    // Each matrix has a non-zero b or c term: a quarter turn, a shear with a shift, and a shear in
    // x. After these calls no transform is in place.
    const float rotations[][6] = { { 0, 1, -1, 0, 0, 0 }, { 1, 1, 0, 1, 5, 5 }, { 1, 0, 0.5f, 1, 0, 0 } };
    for (const auto& m : rotations)
        ScreenMetrics::setCanvasStyleTransform(m[0], m[1], m[2], m[3], m[4], m[5]);

    EXPECT_EQ(requests, (std::vector<std::pair<int, int>> { { 375, 667 }, { 375, 667 }, { 375, 667 } }));
    EXPECT_FALSE(ScreenMetrics::hasTransform());
    // With no transform, the 100 by 200 canvas fits the 375 by 667 view by height: width 667 / 2 =
    // 333.5, centred (375 - 333.5) / 2 = 20.75 points in, which is 41.5 pixels at ratio 2.
    EXPECT_EQ(ScreenMetrics::getCanvasStyleWidth(), 333.5f);
    EXPECT_EQ(ScreenMetrics::getCanvasStyleHeight(), 667.0f);
    EXPECT_EQ(ScreenMetrics::getCanvasToScreenScaleX(), scaleX);
    EXPECT_EQ(ScreenMetrics::getCanvasToScreenOffsetX(), 41.5f);
}

TEST_F(ScreenMetricsTest, ZeroInnerSizeKeepsThePreviousMapping)
{
    ScreenMetrics::setViewGeometry(100, 100, 200, 200, 2.0f);
    ScreenMetrics::setCanvasWidth(100);
    ScreenMetrics::setCanvasHeight(100);
    ScreenMetrics::setCanvasStyleWidth(100);
    ScreenMetrics::setCanvasStyleHeight(100);
    ScreenMetrics::setCanvasStyleLeft(5);
    ASSERT_EQ(ScreenMetrics::getCanvasToScreenScaleX(), 2.0f);
    ASSERT_EQ(ScreenMetrics::getCanvasToScreenOffsetX(), 10.0f);

    const int sizes[][2] = { { 0, 100 }, { 100, 0 }, { 0, 0 } };
    for (const auto& size : sizes) {
        // With a zero inner width or height, the mapping keeps its last values while the style
        // left and the transform are changed.
        ScreenMetrics::setViewGeometry(size[0], size[1], 0, 0, 2.0f);
        ScreenMetrics::setCanvasStyleLeft(7);
        ScreenMetrics::setCanvasStyleTransform(2, 0, 0, 2, 1, 1);
        EXPECT_EQ(ScreenMetrics::getCanvasToScreenScaleX(), 2.0f);
        EXPECT_EQ(ScreenMetrics::getCanvasToScreenScaleY(), 2.0f);
        EXPECT_EQ(ScreenMetrics::getCanvasToScreenOffsetX(), 10.0f);
        EXPECT_EQ(ScreenMetrics::getCanvasToScreenOffsetY(), 0.0f);
    }
    // Once laid out again, the pending changes apply.
    ScreenMetrics::setViewGeometry(100, 100, 200, 200, 2.0f);
    // The transform's shift of 1 adds to the style left of 7, giving 8 points, which is 16 pixels
    // at ratio 2.
    EXPECT_EQ(ScreenMetrics::getCanvasToScreenOffsetX(), (1.0f + 7.0f) / 100.0f * 200.0f);
}

TEST_F(ScreenMetricsTest, CanvasScaleSettersStoreOnly)
{
    ScreenMetrics::setCanvasScaleFactor(3.0f);
    ScreenMetrics::setCanvasScaleX(0.5f);
    ScreenMetrics::setCanvasScaleY(0.25f);
    // The three values read back exactly as set; reset, as the first test shows, returns the
    // factor and scale x to 1.
    EXPECT_EQ(ScreenMetrics::getCanvasScaleFactor(), 3.0f);
    EXPECT_EQ(ScreenMetrics::getCanvasScaleX(), 0.5f);
    EXPECT_EQ(ScreenMetrics::getCanvasScaleY(), 0.25f);
}

} // namespace
} // namespace vesko
