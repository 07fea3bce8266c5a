#include "rt2/graphics/vg/VgRaster.h"

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

// Coordinates beyond this (infinities among them) are pulled in to it: far enough that no edge
// within a canvas changes, near enough that the clipping arithmetic stays finite.
constexpr double kFar = 1e18;

double pullIn(double value)
{
    return std::clamp(value, -kFar, kFar);
}

} // namespace

bool VgRaster::begin(int x, int y, int width, int height)
{
    m_x = x;
    m_y = y;
    m_width = 0;
    m_height = 0;
    if (width <= 0 || height <= 0 || int64_t(width) * int64_t(height) > kMaxPixels)
        return false;
    m_width = width;
    m_height = height;
    m_stride = static_cast<size_t>(width) + 2;
    const size_t cells = m_stride * static_cast<size_t>(height);
    // finish leaves every cell at zero: only a larger box needs new ones.
    if (m_cells.size() < cells)
        m_cells.assign(cells, 0.0f);
    return true;
}

void VgRaster::addLine(double x0, double y0, double x1, double y1)
{
    if (m_width <= 0 || std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1))
        return;
    x0 = pullIn(x0) - m_x;
    x1 = pullIn(x1) - m_x;
    y0 = pullIn(y0) - m_y;
    y1 = pullIn(y1) - m_y;
    const double h = m_height;
    if (y0 == y1 || (y0 <= 0 && y1 <= 0) || (y0 >= h && y1 >= h))
        return;
    // The part within the box's rows.
    auto xAt = [&](double y) { return x0 + (x1 - x0) * ((y - y0) / (y1 - y0)); };
    double ax = x0, ay = y0, bx = x1, by = y1;
    if (ay < 0) {
        ax = xAt(0);
        ay = 0;
    } else if (ay > h) {
        ax = xAt(h);
        ay = h;
    }
    if (by < 0) {
        bx = xAt(0);
        by = 0;
    } else if (by > h) {
        bx = xAt(h);
        by = h;
    }
    addClippedRows(ax, ay, bx, by);
}

void VgRaster::addClippedRows(double x0, double y0, double x1, double y1)
{
    const double w = m_width;
    // Where the edge crosses the sides: the pieces between lie wholly left of the box, within
    // it, or right of it.
    double ts[4] = { 0, 1, 0, 0 };
    int count = 2;
    if ((x0 < 0) != (x1 < 0))
        ts[count++] = (0 - x0) / (x1 - x0);
    if ((x0 < w) != (x1 < w))
        ts[count++] = (w - x0) / (x1 - x0);
    std::sort(ts, ts + count);
    for (int k = 0; k + 1 < count; ++k) {
        const double t0 = std::clamp(ts[k], 0.0, 1.0), t1 = std::clamp(ts[k + 1], 0.0, 1.0);
        if (!(t1 > t0))
            continue;
        const double px0 = x0 + (x1 - x0) * t0, py0 = y0 + (y1 - y0) * t0;
        const double px1 = x0 + (x1 - x0) * t1, py1 = y0 + (y1 - y0) * t1;
        const double mid = (px0 + px1) * 0.5;
        // Right of the box an edge changes no pixel of it (coverage runs left to right); left
        // of it, it changes every pixel of its rows, as an edge along the left side would.
        if (mid >= w)
            continue;
        if (mid <= 0) {
            drawLine(0, float(py0), 0, float(py1));
            continue;
        }
        drawLine(float(std::clamp(px0, 0.0, w)), float(py0), float(std::clamp(px1, 0.0, w)), float(py1));
    }
}

void VgRaster::drawLine(float x0, float y0, float x1, float y1)
{
    if (!(y0 != y1))
        return;
    float dir = 1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1;
    }
    const float right = float(m_width);
    const float dxdy = (x1 - x0) / (y1 - y0);
    const int rowStart = std::max(0, static_cast<int>(y0));
    const int rowEnd = std::min(m_height, static_cast<int>(std::ceil(y1)));
    float x = x0;
    for (int row = rowStart; row < rowEnd; ++row) {
        float* line = m_cells.data() + static_cast<size_t>(row) * m_stride;
        const float bottom = std::min(float(row + 1), y1);
        const float dy = bottom - std::max(float(row), y0);
        // From the start each time, so that long edges do not drift.
        const float xNext = row + 1 >= rowEnd ? x1 : x0 + dxdy * (bottom - y0);
        const float d = dy * dir;
        const float a = std::clamp(std::min(x, xNext), 0.0f, right);
        const float b = std::clamp(std::max(x, xNext), 0.0f, right);
        const float aFloor = std::floor(a);
        const int ai = static_cast<int>(aFloor);
        const int bi = static_cast<int>(std::ceil(b));
        if (bi <= ai + 1) {
            // Within one pixel: the part of it right of the edge's middle.
            const float mid = 0.5f * (a + b) - aFloor;
            line[ai] += d - d * mid;
            line[ai + 1] += d * mid;
        } else {
            // Across several: a triangle in the first, equal steps in between, and the rest in
            // the last.
            const float s = 1.0f / (b - a);
            const float af = a - aFloor;
            const float a0 = 0.5f * s * (1 - af) * (1 - af);
            const float bf = b - float(bi) + 1;
            const float am = 0.5f * s * bf * bf;
            line[ai] += d * a0;
            if (bi == ai + 2) {
                line[ai + 1] += d * (1 - a0 - am);
            } else {
                const float a1 = s * (1.5f - af);
                line[ai + 1] += d * (a1 - a0);
                const float step = d * s;
                for (int xi = ai + 2; xi < bi - 1; ++xi)
                    line[xi] += step;
                const float a2 = a1 + float(bi - ai - 3) * s;
                line[bi - 1] += d * (1 - a2 - am);
            }
            line[bi] += d * am;
        }
        x = xNext;
    }
}

void VgRaster::finish(VgFillRule rule, uint8_t* out)
{
    for (int row = 0; row < m_height; ++row) {
        float* line = m_cells.data() + static_cast<size_t>(row) * m_stride;
        uint8_t* dst = out + static_cast<size_t>(row) * static_cast<size_t>(m_width);
        float sum = 0;
        if (rule == VgFillRule::EvenOdd) {
            for (int i = 0; i < m_width; ++i) {
                sum += line[i];
                float c = std::fabs(sum);
                c -= 2.0f * std::floor(c * 0.5f);
                c = c > 1.0f ? 2.0f - c : c;
                dst[i] = static_cast<uint8_t>(c * 255.0f + 0.5f);
            }
        } else {
            for (int i = 0; i < m_width; ++i) {
                sum += line[i];
                dst[i] = static_cast<uint8_t>(std::min(std::fabs(sum), 1.0f) * 255.0f + 0.5f);
            }
        }
        std::fill(line, line + m_stride, 0.0f);
    }
    m_width = 0;
    m_height = 0;
}

} // namespace vesko
