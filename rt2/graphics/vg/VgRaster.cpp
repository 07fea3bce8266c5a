#include "rt2/graphics/vg/VgRaster.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace vesko {

namespace {

// Coordinates beyond this (infinities among them) are pulled in to it: far enough that no edge
// within a canvas changes, near enough that the clipping arithmetic stays finite.
constexpr double kFar = 1e18;

double pullIn(double value)
{
    return std::clamp(value, -kFar, kFar);
}

// One row's part of an edge, from column position xa to xb, covering d of the row's height
// (negative going up): the change of coverage it makes, added to each cell it crosses, the
// area right of it. `share` is 1 / |xb - xa| when known (0 when not). Positions are never
// negative, so truncation is the floor, which keeps the library's rounding calls out of the
// loops (each row of each edge passes through here).
inline void addRowPart(float* line, float xa, float xb, float d, float share)
{
    const float a = std::min(xa, xb);
    const float b = std::max(xa, xb);
    const int ai = static_cast<int>(a);
    const float aFloor = float(ai);
    if (b <= aFloor + 1) {
        // Within one pixel: the part of it right of the edge's middle.
        const float mid = 0.5f * (a + b) - aFloor;
        line[ai] += d - d * mid;
        line[ai + 1] += d * mid;
        return;
    }
    // Across several: a triangle in the first, equal steps in between, and the rest in the last
    // (which takes up the rounding: every row adds exactly d across its cells).
    const int bi = static_cast<int>(b) + (float(static_cast<int>(b)) < b ? 1 : 0);
    const float s = share > 0 ? share : 1.0f / (b - a);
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

// An edge in a band's coordinates (rows 0..rows - 1, columns 0..right) added to its cells.
void drawLine(float* cells, size_t stride, int rows, float right, float x0, float y0, float x1, float y1)
{
    if (!(y0 != y1))
        return;
    float dir = 1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1;
    }
    // Within the columns at both ends, so every position between is too (to a rounding, which
    // the cells' spare column takes) and the rows need no clamping.
    x0 = std::clamp(x0, 0.0f, right);
    x1 = std::clamp(x1, 0.0f, right);
    const float dxdy = (x1 - x0) / (y1 - y0);
    y0 = std::max(y0, 0.0f);
    if (y1 > float(rows)) {
        x1 = std::clamp(x0 + dxdy * (float(rows) - y0), 0.0f, right);
        y1 = float(rows);
    }
    if (!(y1 > y0))
        return;
    const int first = static_cast<int>(y0);
    const int last = static_cast<int>(y1) - (float(static_cast<int>(y1)) < y1 ? 0 : 1);
    auto line = [cells, stride](int row) { return cells + static_cast<size_t>(row) * stride; };
    if (first == last) {
        addRowPart(line(first), x0, x1, (y1 - y0) * dir, 0);
        return;
    }
    // The first row, cut short by the edge's start; whole rows, each crossing |dxdy| columns
    // (their share of a column kept out of the loop); the last row, cut short by its end.
    // Each row's end is worked out from the start, so that long edges do not drift.
    float x = x0 + dxdy * (float(first + 1) - y0);
    addRowPart(line(first), x0, x, (float(first + 1) - y0) * dir, 0);
    const float wholeRowShare = 1.0f / std::fabs(dxdy);
    for (int row = first + 1; row < last; ++row) {
        const float next = x0 + dxdy * (float(row + 1) - y0);
        addRowPart(line(row), x, next, dir, wholeRowShare);
        x = next;
    }
    addRowPart(line(last), x, x1, (y1 - float(last)) * dir, 0);
}

// Sums a band's rows into coverage bytes, leaving its cells at zero.
void resolveRows(
    float* cells, size_t stride, int rows, int width, VgFillRule rule, float layerAlpha, uint8_t* out)
{
    // ln(1 - a): layers of a over S of coverage leave (1 - a)^S = exp(S ln(1 - a)) of what is below.
    const float layerLog = std::log1p(-std::min(layerAlpha, 1.0f));
    for (int row = 0; row < rows; ++row) {
        float* line = cells + static_cast<size_t>(row) * stride;
        uint8_t* dst = out + static_cast<size_t>(row) * static_cast<size_t>(width);
        float sum = 0;
        if (rule == VgFillRule::Layered) {
            for (int i = 0; i < width; ++i) {
                sum += line[i];
                const float layers = std::fabs(sum);
                const float c = layers <= 1.0f ? layerAlpha * layers : 1.0f - std::exp(layers * layerLog);
                dst[i] = static_cast<uint8_t>(std::min(c, 1.0f) * 255.0f + 0.5f);
            }
        } else if (rule == VgFillRule::EvenOdd) {
            for (int i = 0; i < width; ++i) {
                sum += line[i];
                float c = std::fabs(sum);
                c -= 2.0f * std::floor(c * 0.5f);
                c = c > 1.0f ? 2.0f - c : c;
                dst[i] = static_cast<uint8_t>(c * 255.0f + 0.5f);
            }
        } else {
            for (int i = 0; i < width; ++i) {
                sum += line[i];
                dst[i] = static_cast<uint8_t>(std::min(std::fabs(sum), 1.0f) * 255.0f + 0.5f);
            }
        }
        std::fill(line, line + stride, 0.0f);
    }
}

} // namespace

bool VgRaster::begin(int x, int y, int width, int height)
{
    m_x = x;
    m_y = y;
    m_width = 0;
    m_height = 0;
    for (std::vector<Edge>& bucket : m_buckets)
        bucket.clear();
    m_edgeCount = 0;
    if (width <= 0 || height <= 0 || int64_t(width) * int64_t(height) > kMaxPixels)
        return false;
    m_width = width;
    m_height = height;
    // About 256 KiB of rows being summed into: they stay in the caches, and an edge long in rows
    // starts over in few bands (each start costs more than the cache misses it saves), while a
    // box of a few hundred rows still has bands enough to share out evenly among threads.
    m_bandRows = std::clamp(65536 / (width + 2), 4, 256);
    m_buckets.resize(static_cast<size_t>((height + m_bandRows - 1) / m_bandRows));
    m_bandEdges.assign(m_buckets.size() + 1, 0);
    return true;
}

void VgRaster::addLine(double x0, double y0, double x1, double y1)
{
    // Most edges of a huge path lie within the box: kept as they are (NaN compares false).
    const double left = m_x, top = m_y, right = double(m_x) + m_width, bottom = double(m_y) + m_height;
    if (m_width > 0 && x0 >= left && x0 <= right && x1 >= left && x1 <= right && y0 >= top && y0 <= bottom
        && y1 >= top && y1 <= bottom) {
        if (y0 != y1)
            store({ float(x0 - left), float(y0 - top), float(x1 - left), float(y1 - top) });
        return;
    }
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
        const float top = float(py0), bottom = float(py1);
        if (top == bottom)
            continue;
        if (mid <= 0)
            store({ 0, top, 0, bottom });
        else
            store({ float(std::clamp(px0, 0.0, w)), top, float(std::clamp(px1, 0.0, w)), bottom });
    }
}

void VgRaster::store(const Edge& edge)
{
    // Filed under the band it starts in: each band then reads its new edges one after another.
    const int band = std::min(static_cast<int>(std::min(edge.y0, edge.y1)), m_height - 1) / m_bandRows;
    m_buckets[static_cast<size_t>(band)].push_back(edge);
    ++m_edgeCount;
    // Counted in every band it reaches, to share the bands out by their work.
    const int last = std::min(static_cast<int>(std::max(edge.y0, edge.y1)), m_height - 1) / m_bandRows;
    ++m_bandEdges[static_cast<size_t>(band)];
    --m_bandEdges[static_cast<size_t>(last) + 1];
}

void VgRaster::setLayerAlpha(float alpha)
{
    // NaN counts as nothing.
    m_layerAlpha = alpha > 0 ? std::min(alpha, 1.0f) : 0.0f;
}

void VgRaster::reserve(size_t edges)
{
    // Edges of a huge path spread over the bands about evenly.
    const size_t share = edges / std::max<size_t>(m_buckets.size(), 1) * 5 / 4;
    for (std::vector<Edge>& bucket : m_buckets)
        bucket.reserve(share);
}

void VgRaster::finish(VgFillRule rule, uint8_t* out, int threads)
{
    if (m_width <= 0 || m_height <= 0)
        return;
    const int bands = static_cast<int>(m_buckets.size());
    threads = std::clamp(threads, 1, bands);
    if (threads == 1) {
        renderBands(0, bands, rule, out);
    } else {
        // Runs of bands of about equal work: a band costs its rows for each edge reaching into
        // it, plus its summing. Edges start mostly near the top of a box of random lines, so
        // equal numbers of bands would leave the top's thread working long after the others.
        std::vector<double> work(static_cast<size_t>(bands));
        double total = 0;
        int64_t reaching = 0;
        for (int band = 0; band < bands; ++band) {
            reaching += m_bandEdges[static_cast<size_t>(band)];
            const int rows = std::min(m_bandRows, m_height - band * m_bandRows);
            work[static_cast<size_t>(band)]
                = double(rows) * (double(reaching) + m_width * 0.125) + 64.0 * reaching;
            total += work[static_cast<size_t>(band)];
        }
        std::vector<int> starts { 0 };
        double done = 0;
        for (int band = 0; band < bands && static_cast<int>(starts.size()) < threads; ++band) {
            done += work[static_cast<size_t>(band)];
            if (done >= total * double(starts.size()) / threads && band + 1 < bands)
                starts.push_back(band + 1);
        }
        starts.push_back(bands);
        std::vector<std::thread> workers;
        for (size_t t = 1; t + 1 < starts.size(); ++t)
            workers.emplace_back([&, t] { renderBands(starts[t], starts[t + 1], rule, out); });
        renderBands(starts[0], starts[1], rule, out);
        for (std::thread& worker : workers)
            worker.join();
    }
    // A huge path's edges are not kept for the next one.
    for (std::vector<Edge>& bucket : m_buckets) {
        if (bucket.capacity() > (size_t(1) << 18))
            bucket = {};
        bucket.clear();
    }
    m_edgeCount = 0;
    m_width = 0;
    m_height = 0;
}

void VgRaster::renderBands(int first, int end, VgFillRule rule, uint8_t* out) const
{
    if (first >= end)
        return;
    const size_t stride = static_cast<size_t>(m_width) + 2;
    const float right = float(m_width);
    std::vector<float> cells(stride * static_cast<size_t>(m_bandRows), 0.0f);
    auto lastBand = [this](const Edge& e) {
        const float bottom = std::max(e.y0, e.y1);
        const int below = static_cast<int>(bottom) + (float(static_cast<int>(bottom)) < bottom ? 1 : 0) - 1;
        return std::clamp(below, 0, m_height - 1) / m_bandRows;
    };
    // Edges that start above the first band and reach into it; then each band's own join them
    // while they reach further down.
    std::vector<Edge> active;
    for (int band = 0; band < first; ++band) {
        for (const Edge& e : m_buckets[static_cast<size_t>(band)]) {
            if (lastBand(e) >= first)
                active.push_back(e);
        }
    }
    std::vector<Edge> continuing;
    for (int band = first; band < end; ++band) {
        const int top = band * m_bandRows;
        const int rows = std::min(m_bandRows, m_height - top);
        const float bandTop = float(top), bandBottom = float(top + rows);
        continuing.clear();
        auto draw = [&](const Edge& e) {
            const float low = std::max(std::min(e.y0, e.y1), bandTop);
            const float high = std::min(std::max(e.y0, e.y1), bandBottom);
            if (high > low) {
                // The part within the band, in the edge's own direction.
                const float slope = (e.x1 - e.x0) / (e.y1 - e.y0);
                const float xLow = low == e.y0 ? e.x0 : (low == e.y1 ? e.x1 : e.x0 + slope * (low - e.y0));
                const float xHigh
                    = high == e.y1 ? e.x1 : (high == e.y0 ? e.x0 : e.x0 + slope * (high - e.y0));
                if (e.y0 < e.y1)
                    drawLine(cells.data(), stride, rows, right, xLow, low - bandTop, xHigh, high - bandTop);
                else
                    drawLine(cells.data(), stride, rows, right, xHigh, high - bandTop, xLow, low - bandTop);
            }
            if (lastBand(e) > band)
                continuing.push_back(e);
        };
        for (const Edge& e : active)
            draw(e);
        for (const Edge& e : m_buckets[static_cast<size_t>(band)])
            draw(e);
        active.swap(continuing);
        resolveRows(cells.data(), stride, rows, m_width, rule, m_layerAlpha,
            out + static_cast<size_t>(top) * static_cast<size_t>(m_width));
    }
}

} // namespace vesko
