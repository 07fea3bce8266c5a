#include "rt2/core/gl/ScreenMetrics.h"

#include <cstdlib>
#include <limits>
#include <utility>

namespace vesko {

namespace {

struct Metrics {
    int innerWidth { 0 };
    int innerHeight { 0 };
    int pixelWidth { 0 };
    int pixelHeight { 0 };
    int canvasWidth { 1 };
    int canvasHeight { 1 };
    int styleLeft { 0 };
    int styleTop { 0 };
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
    bool changed { false };
    bool hasTransform { false };
};

Metrics s_metrics;
ScreenMetrics::RotateViewRequest s_rotateViewRequest;

// Integer part of a style size computed from a transform, kept inside int's range.
int truncated(float value)
{
    if (!(value == value))
        return 0;
    if (value >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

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
    return static_cast<float>(s_metrics.styleLeft);
}
float ScreenMetrics::getCanvasStyleTop()
{
    return static_cast<float>(s_metrics.styleTop);
}
float ScreenMetrics::getCanvasStyleWidth()
{
    return static_cast<float>(s_metrics.styleWidth);
}
float ScreenMetrics::getCanvasStyleHeight()
{
    return static_cast<float>(s_metrics.styleHeight);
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
bool ScreenMetrics::hasTransform()
{
    return s_metrics.hasTransform;
}

void ScreenMetrics::setCanvasWidth(int width)
{
    Metrics& m = s_metrics;
    m.canvasWidth = width;
    if (m.hasTransform)
        m.styleWidth = truncated(m.a * width + m.b * m.canvasHeight);
    else if (m.styleWidth == 0)
        m.styleWidth = width;
    changedAndRecompute();
}

void ScreenMetrics::setCanvasHeight(int height)
{
    Metrics& m = s_metrics;
    m.canvasHeight = height;
    if (m.hasTransform)
        m.styleHeight = truncated(m.c * m.canvasWidth + m.d * height);
    else if (m.styleHeight == 0)
        m.styleHeight = height;
    changedAndRecompute();
}

void ScreenMetrics::setCanvasStyleLeft(int left)
{
    s_metrics.styleLeft = left;
    changedAndRecompute();
}

void ScreenMetrics::setCanvasStyleTop(int top)
{
    s_metrics.styleTop = top;
    changedAndRecompute();
}

void ScreenMetrics::setCanvasStyleWidth(int width)
{
    s_metrics.styleWidth = absolute(width);
    changedAndRecompute();
}

void ScreenMetrics::setCanvasStyleHeight(int height)
{
    s_metrics.styleHeight = absolute(height);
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

void ScreenMetrics::recompute()
{
    Metrics& m = s_metrics;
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
    if (m.canvasWidth != 0 && m.canvasHeight != 0) {
        m.toScreenScaleX
            = pixelWidth / static_cast<float>(m.canvasWidth) * static_cast<float>(m.styleWidth) / innerWidth;
        m.toScreenScaleY = pixelHeight / static_cast<float>(m.canvasHeight)
            * static_cast<float>(m.styleHeight) / innerHeight;
    } else {
        m.toScreenScaleX = 1.0f;
        m.toScreenScaleY = 1.0f;
    }
    m.toScreenOffsetX = (m.tx + static_cast<float>(m.styleLeft)) / innerWidth * pixelWidth;
    m.toScreenOffsetY = (m.ty + static_cast<float>(m.styleTop)) / innerHeight * pixelHeight;
    m.changed = false;
}

namespace {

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

ScreenMetrics::ScreenRect ScreenMetrics::canvasRectToScreen(int x, int y, int width, int height)
{
    const float sx = getCanvasToScreenScaleX();
    const float sy = getCanvasToScreenScaleY();
    return { saturatingInt(sx * x + getCanvasToScreenOffsetX()), saturatingInt(sy * y + getCanvasToScreenOffsetY()),
        saturatingInt(sx * width), saturatingInt(sy * height) };
}

} // namespace vesko
