/*
 * Keeps one process-wide record of how the game's canvas is sized, styled and placed in the view,
 * and derives from it where the canvas lands on the screen in pixels. Setters that affect
 * placement store their input and call recompute through changedAndRecompute; recompute works out
 * the shown box in points, then the whole-pixel screen rect and the canvas-to-screen scale and
 * offset that the getters report. Setters for backgrounds, scale factors and pixelation only store
 * their value and trigger no recompute. Nothing is mapped until setViewGeometry gives a non-zero
 * view size.
 */
#include "rt2/core/gl/ScreenMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

namespace vesko {

namespace {

// The single state behind every getter; a through ty hold the style transform, clientRect the
// shown box in points, and screenRect the box in screen pixels with rows counted from the bottom.
struct Metrics {
    int innerWidth { 0 };
    int innerHeight { 0 };
    int pixelWidth { 0 };
    int pixelHeight { 0 };
    int canvasWidth { 1 };
    int canvasHeight { 1 };
    float styleLeft { 0.0f };
    float styleTop { 0.0f };
    int styleWidth { 0 };
    int styleHeight { 0 };
    float a { 1.0f };
    float b { 0.0f };
    float c { 0.0f };
    float d { 1.0f };
    float tx { 0.0f };
    float ty { 0.0f };
    float devicePixelRatio { 1.0f };
    float canvasScaleFactor { 1.0f };
    float canvasScaleX { 1.0f };
    float canvasScaleY { 1.0f };
    float toScreenScaleX { 1.0f };
    float toScreenScaleY { 1.0f };
    float toScreenOffsetX { 0.0f };
    float toScreenOffsetY { 0.0f };
    ScreenMetrics::ClientRect clientRect { 0.0f, 0.0f, 0.0f, 0.0f };
    ScreenMetrics::ScreenRect screenRect { 0, 0, 0, 0 };
    bool fillsScreen { false };
    // Set by each placement setter and cleared only by a recompute that runs to the end, so a
    // change made before the view is laid out is still applied once it is.
    bool changed { false };
    bool hasTransform { false };
    bool pixelated { false };
    // Whether the game gave the style size; until then it follows the canvas size.
    bool styleWidthSet { false };
    bool styleHeightSet { false };
    uint32_t pageBackground { 0 };
    uint32_t canvasBackground { 0 };
};

Metrics s_metrics;
// Called with the view's inner size when the style asks for a rotation or skew, which these
// metrics do not model.
ScreenMetrics::RotateViewRequest s_rotateViewRequest;

// Integer part of a style size computed from a transform, kept inside int's range.
int truncated(float value)
{
    // NaN compares unequal to itself and becomes 0; the int limits, as floats, round outward, so
    // these comparisons catch every value the cast could not hold. Other values are truncated
    // toward zero.
    if (!(value == value))
        return 0;
    if (value >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// std::abs of INT_MIN overflows, so that one value saturates to INT_MAX instead.
int absolute(int value)
{
    if (value == std::numeric_limits<int>::min())
        return std::numeric_limits<int>::max();
    return std::abs(value);
}

void changedAndRecompute()
{
    s_metrics.changed = true;
    ScreenMetrics::recompute();
}

} // namespace

// Restores every default, including a 1 by 1 canvas; the rotate-view request is kept.
void ScreenMetrics::reset()
{
    s_metrics = Metrics {};
}

void ScreenMetrics::setRotateViewRequest(RotateViewRequest request)
{
    s_rotateViewRequest = std::move(request);
}

int ScreenMetrics::getWindowInnerWidth()
{
    return s_metrics.innerWidth;
}
int ScreenMetrics::getWindowInnerHeight()
{
    return s_metrics.innerHeight;
}
int ScreenMetrics::getScreenPixelWidth()
{
    return s_metrics.pixelWidth;
}
int ScreenMetrics::getScreenPixelHeight()
{
    return s_metrics.pixelHeight;
}
int ScreenMetrics::getCanvasWidth()
{
    return s_metrics.canvasWidth;
}
int ScreenMetrics::getCanvasHeight()
{
    return s_metrics.canvasHeight;
}
float ScreenMetrics::getCanvasStyleLeft()
{
    return s_metrics.styleLeft;
}
float ScreenMetrics::getCanvasStyleTop()
{
    return s_metrics.styleTop;
}
// The size the canvas is shown at, in points (see getCanvasClientRect).
float ScreenMetrics::getCanvasStyleWidth()
{
    return s_metrics.clientRect.width;
}

float ScreenMetrics::getCanvasStyleHeight()
{
    return s_metrics.clientRect.height;
}

float ScreenMetrics::getDevicePixelRatio()
{
    return s_metrics.devicePixelRatio;
}
float ScreenMetrics::getCanvasScaleFactor()
{
    return s_metrics.canvasScaleFactor;
}
float ScreenMetrics::getCanvasScaleX()
{
    return s_metrics.canvasScaleX;
}
float ScreenMetrics::getCanvasScaleY()
{
    return s_metrics.canvasScaleY;
}
float ScreenMetrics::getCanvasToScreenScaleX()
{
    return s_metrics.toScreenScaleX;
}
float ScreenMetrics::getCanvasToScreenScaleY()
{
    return s_metrics.toScreenScaleY;
}
float ScreenMetrics::getCanvasToScreenOffsetX()
{
    return s_metrics.toScreenOffsetX;
}
float ScreenMetrics::getCanvasToScreenOffsetY()
{
    return s_metrics.toScreenOffsetY;
}
ScreenMetrics::ClientRect ScreenMetrics::getCanvasClientRect()
{
    return s_metrics.clientRect;
}

ScreenMetrics::ScreenRect ScreenMetrics::getCanvasScreenRect()
{
    return s_metrics.screenRect;
}

bool ScreenMetrics::canvasFillsScreen()
{
    return s_metrics.fillsScreen;
}
bool ScreenMetrics::hasTransform()
{
    return s_metrics.hasTransform;
}

bool ScreenMetrics::isCanvasPixelated()
{
    return s_metrics.pixelated;
}

void ScreenMetrics::setCanvasPixelated(bool pixelated)
{
    s_metrics.pixelated = pixelated;
}

void ScreenMetrics::setCanvasWidth(int width)
{
    Metrics& m = s_metrics;
    m.canvasWidth = width;
    // The stored b is always 0 here (setCanvasStyleTransform stores a transform only when b and c
    // are 0), so the style width follows a times the new width: a of 2 and width 320 give 640.
    if (m.hasTransform)
        m.styleWidth = truncated(m.a * width + m.b * m.canvasHeight);
    changedAndRecompute();
}

void ScreenMetrics::setCanvasHeight(int height)
{
    Metrics& m = s_metrics;
    m.canvasHeight = height;
    if (m.hasTransform)
        m.styleHeight = truncated(m.c * m.canvasWidth + m.d * height);
    changedAndRecompute();
}

void ScreenMetrics::setCanvasStyleLeft(float left)
{
    // Non-finite positions become 0, which shownBox also reads as not placed.
    s_metrics.styleLeft = std::isfinite(left) ? left : 0.0f;
    changedAndRecompute();
}

void ScreenMetrics::setCanvasStyleTop(float top)
{
    s_metrics.styleTop = std::isfinite(top) ? top : 0.0f;
    changedAndRecompute();
}

// A style size of 0 (what the built-in script makes of an emptied CSS size) gives the canvas
// its own size back.
void ScreenMetrics::setCanvasStyleWidth(int width)
{
    // absolute folds a negative size to its positive value, so only an exact 0 clears the style
    // size.
    s_metrics.styleWidth = absolute(width);
    s_metrics.styleWidthSet = s_metrics.styleWidth != 0;
    changedAndRecompute();
}

void ScreenMetrics::setCanvasStyleHeight(int height)
{
    s_metrics.styleHeight = absolute(height);
    s_metrics.styleHeightSet = s_metrics.styleHeight != 0;
    changedAndRecompute();
}

void ScreenMetrics::setCanvasStyleTransform(float a, float b, float c, float d, float tx, float ty)
{
    Metrics& m = s_metrics;
    if (b != 0.0f || c != 0.0f) {
        if (s_rotateViewRequest)
            s_rotateViewRequest(m.innerWidth, m.innerHeight);
        return;
    }
    m.a = a;
    m.b = b;
    m.c = c;
    m.d = d;
    m.tx = tx;
    m.ty = ty;
    m.styleWidth = truncated(m.canvasWidth * a + m.canvasHeight * b);
    m.styleHeight = truncated(m.canvasWidth * c + m.canvasHeight * d);
    m.hasTransform = true;
    changedAndRecompute();
}

// Puts the style and transform back to their defaults but keeps the canvas size, view geometry,
// scale factors and page background.
void ScreenMetrics::clearCanvasStyle()
{
    Metrics& m = s_metrics;
    m.styleLeft = 0.0f;
    m.styleTop = 0.0f;
    m.styleWidth = 0;
    m.styleHeight = 0;
    m.styleWidthSet = false;
    m.styleHeightSet = false;
    m.a = 1.0f;
    m.b = 0.0f;
    m.c = 0.0f;
    m.d = 1.0f;
    m.tx = 0.0f;
    m.ty = 0.0f;
    m.hasTransform = false;
    m.pixelated = false;
    m.canvasBackground = 0;
    changedAndRecompute();
}

// Stored only; backgrounds do not move the box, so nothing is recomputed.
void ScreenMetrics::setBackgrounds(uint32_t page, uint32_t canvas)
{
    s_metrics.pageBackground = page;
    s_metrics.canvasBackground = canvas;
}

uint32_t ScreenMetrics::getPageBackground()
{
    return s_metrics.pageBackground;
}

uint32_t ScreenMetrics::getCanvasBackground()
{
    return s_metrics.canvasBackground;
}

// These three are reported as given and take no part in recompute.
void ScreenMetrics::setCanvasScaleFactor(float value)
{
    s_metrics.canvasScaleFactor = value;
}

void ScreenMetrics::setCanvasScaleX(float value)
{
    s_metrics.canvasScaleX = value;
}

void ScreenMetrics::setCanvasScaleY(float value)
{
    s_metrics.canvasScaleY = value;
}

void ScreenMetrics::setViewGeometry(
    int innerWidth, int innerHeight, int pixelWidth, int pixelHeight, float pixelRatio)
{
    Metrics& m = s_metrics;
    m.innerWidth = innerWidth;
    m.innerHeight = innerHeight;
    m.pixelWidth = pixelWidth;
    m.pixelHeight = pixelHeight;
    m.devicePixelRatio = pixelRatio;
    changedAndRecompute();
}

namespace {

// The box the canvas is shown in, in points from the view's top-left corner.
ScreenMetrics::ClientRect shownBox(const Metrics& m)
{
    const float canvasWidth = static_cast<float>(m.canvasWidth);
    const float canvasHeight = static_cast<float>(m.canvasHeight);
    const float innerWidth = static_cast<float>(m.innerWidth);
    const float innerHeight = static_cast<float>(m.innerHeight);
    // A transform wins over a plain style size and over a style position alone.
    if (m.hasTransform) {
        return { m.tx + m.styleLeft, m.ty + m.styleTop, static_cast<float>(m.styleWidth),
            static_cast<float>(m.styleHeight) };
    }
    if (m.styleWidthSet || m.styleHeightSet) {
        float width = static_cast<float>(m.styleWidth);
        float height = static_cast<float>(m.styleHeight);
        // A single given dimension keeps the canvas aspect: an 800 by 600 canvas with only a style
        // width of 400 shows 400 by 300.
        if (!m.styleWidthSet)
            width = canvasHeight > 0 ? height * canvasWidth / canvasHeight : 0.0f;
        if (!m.styleHeightSet)
            height = canvasWidth > 0 ? width * canvasHeight / canvasWidth : 0.0f;
        return { m.styleLeft, m.styleTop, width, height };
    }
    // Without a style size the canvas is the game's view: it fills the screen keeping its
    // aspect ratio, centred where the aspects differ. One the style places fills the room
    // right of and below its corner.
    const float left = m.styleLeft;
    const float top = m.styleTop;
    const float roomWidth = innerWidth - left;
    const float roomHeight = innerHeight - top;
    // With no canvas size or no room there is no scale to take; the room itself, never below zero,
    // is the box.
    if (canvasWidth <= 0 || canvasHeight <= 0 || roomWidth <= 0 || roomHeight <= 0)
        return { left, top, std::max(roomWidth, 0.0f), std::max(roomHeight, 0.0f) };
    // The smaller ratio fits both sides: an 800 by 600 canvas in a 400 by 800 view scales by 0.5
    // to 400 by 300, and with no placement it is centred with its top at 250.
    const float scale = std::min(roomWidth / canvasWidth, roomHeight / canvasHeight);
    const float width = canvasWidth * scale;
    const float height = canvasHeight * scale;
    if (m.styleLeft != 0.0f || m.styleTop != 0.0f)
        return { left, top, width, height };
    return { (innerWidth - width) / 2.0f, (innerHeight - height) / 2.0f, width, height };
}

int roundedInt(float value);

int clampedInt(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

void ScreenMetrics::recompute()
{
    Metrics& m = s_metrics;
    // Returning here leaves changed set, so the first recompute after layout still applies the
    // pending change.
    if (!m.changed)
        return;
    // Without a laid-out view there is nothing to map onto; keep the last good mapping
    // rather than divide by zero.
    if (m.innerWidth == 0 || m.innerHeight == 0)
        return;
    const float innerWidth = static_cast<float>(m.innerWidth);
    const float innerHeight = static_cast<float>(m.innerHeight);
    const float pixelWidth = static_cast<float>(m.pixelWidth);
    const float pixelHeight = static_cast<float>(m.pixelHeight);
    const ClientRect box = shownBox(m);
    m.clientRect = box;

    // Whole screen pixels, edges rounded so that neighbouring boxes meet; rows from the bottom.
    // A script can place the box anywhere: the sums are taken wide and kept in the int range.
    const int64_t left = roundedInt(box.left / innerWidth * pixelWidth);
    const int64_t right = roundedInt((box.left + box.width) / innerWidth * pixelWidth);
    const int64_t top = roundedInt(box.top / innerHeight * pixelHeight);
    const int64_t bottom = roundedInt((box.top + box.height) / innerHeight * pixelHeight);
    // The differences are taken in 64 bits because pixelHeight minus a saturated edge, or right
    // minus left, can leave the int range. Example: a 400 by 800 point view on 1200 by 2400
    // pixels, box at top 250 sized 400 by 300: edges 0, 1200, 750 and 1650 give x 0, y 2400 - 1650
    // = 750, size 1200 by 900.
    m.screenRect = { clampedInt(left), clampedInt(m.pixelHeight - bottom), clampedInt(right - left),
        clampedInt(bottom - top) };
    // Only a canvas of exactly the screen's pixel size covering it edge to edge counts; the
    // mapping is then the identity.
    m.fillsScreen = m.canvasWidth == m.pixelWidth && m.canvasHeight == m.pixelHeight && left == 0 && top == 0
        && right == m.pixelWidth && bottom == m.pixelHeight;

    if (m.fillsScreen) {
        m.toScreenScaleX = 1.0f;
        m.toScreenScaleY = 1.0f;
        m.toScreenOffsetX = 0.0f;
        m.toScreenOffsetY = 0.0f;
    } else {
        if (m.canvasWidth != 0 && m.canvasHeight != 0) {
            // Canvas pixels to screen pixels is screen pixels per point times points per canvas
            // pixel. In the example with an 800 by 600 canvas: 1200/800*400/400 = 1.5 and
            // 2400/600*300/800 = 1.5.
            m.toScreenScaleX = pixelWidth / static_cast<float>(m.canvasWidth) * box.width / innerWidth;
            m.toScreenScaleY = pixelHeight / static_cast<float>(m.canvasHeight) * box.height / innerHeight;
        } else {
            m.toScreenScaleX = 1.0f;
            m.toScreenScaleY = 1.0f;
        }
        // In the example the x offset is 0 and the y offset is (800 - 250 - 300)/800*2400 = 750,
        // the box's bottom row.
        m.toScreenOffsetX = box.left / innerWidth * pixelWidth;
        // The box's top edge counts from the top of the view; the screen's pixel rows count
        // from the bottom.
        m.toScreenOffsetY = (innerHeight - box.top - box.height) / innerHeight * pixelHeight;
    }
    m.changed = false;
}

namespace {

// Rounds half away from zero through lround; NaN gives 0 and out-of-range values saturate. The
// literal 2147483647.0f is 2^31 as a float, so the upper test catches every value too large for
// int.
int roundedInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(std::lround(value));
}

// Like roundedInt but truncating toward zero; used for the mapped rects.
int saturatingInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace

// Maps a box in canvas pixels through the scale and offset left by the last recompute; as the y
// offset is the box's bottom row, y counts up from the canvas's bottom edge. Example: scale 1.5,
// offsets 0 and 750, box (10, 20, 100, 50) gives (15, 780, 150, 75).
ScreenMetrics::ScreenRect ScreenMetrics::canvasRectToScreen(int x, int y, int width, int height)
{
    const float sx = getCanvasToScreenScaleX();
    const float sy = getCanvasToScreenScaleY();
    return { saturatingInt(sx * x + getCanvasToScreenOffsetX()),
        saturatingInt(sy * y + getCanvasToScreenOffsetY()), saturatingInt(sx * width),
        saturatingInt(sy * height) };
}

} // namespace vesko
