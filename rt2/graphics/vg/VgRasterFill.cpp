// Fills and strokes of huge paths through coverage masks made on the CPU. A fill's stencil fan
// shades, for every segment, a triangle reaching back to the path's first point: a path of a
// million segments across a canvas shades the canvas a million times over. The rasteriser
// walks each edge's pixels once and hands the back end one mask to paint through.

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "rt2/graphics/vg/VgContext.h"

namespace vesko {

namespace {

// Edges from which a mask is worth the start of a few threads.
constexpr size_t kThreadedEdges = 65536;
// Rows of one mask: each is a texture, and every GL this runs on takes this many.
constexpr int kMaxMaskRows = 4096;

double cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// A triangle with its edges turned to run the positive way, so that overlapping pieces add up
// under the non-zero rule instead of cancelling.
void addTriangle(VgRaster& raster, const VgVertex& a, const VgVertex& b, const VgVertex& c)
{
    const double area = cross(double(b.x) - a.x, double(b.y) - a.y, double(c.x) - a.x, double(c.y) - a.y);
    // Flat, or with a NaN corner (which nothing can place).
    if (!(std::fabs(area) > 0))
        return;
    const VgVertex& second = area > 0 ? b : c;
    const VgVertex& third = area > 0 ? c : b;
    raster.addLine(a.x, a.y, second.x, second.y);
    raster.addLine(second.x, second.y, third.x, third.y);
    raster.addLine(third.x, third.y, a.x, a.y);
}

// How the two triangles of a strip from v[0], (v0, v1, v2) and (v2, v1, v3) as their facing
// counts them, are turned: 1 or -1 when both are turned that way, 0 otherwise (one flat, or the
// two turned apart, a strip folding over).
int quadTurn(const VgVertex* v)
{
    const double first = cross(
        double(v[1].x) - v[0].x, double(v[1].y) - v[0].y, double(v[2].x) - v[0].x, double(v[2].y) - v[0].y);
    const double second = cross(
        double(v[1].x) - v[2].x, double(v[1].y) - v[2].y, double(v[3].x) - v[2].x, double(v[3].y) - v[2].y);
    if (first > 0 && second > 0)
        return 1;
    if (first < 0 && second < 0)
        return -1;
    return 0;
}

// A strip as the union of its triangles. Triangles turned alike lie on either side of the edge
// they share, so a run of quads turned alike is the polygon round the run (the sides between
// its quads cancel): the left vertices one way, the right ones back, two edges a quad where its
// triangles would take six. Anything else goes triangle by triangle, each turned the positive
// way.
void addStrip(VgRaster& raster, const VgVertex* v, int count)
{
    auto line = [&raster](const VgVertex& a, const VgVertex& b, int turn) {
        if (turn > 0)
            raster.addLine(a.x, a.y, b.x, b.y);
        else
            raster.addLine(b.x, b.y, a.x, a.y);
    };
    int i = 0;
    while (i + 3 < count) {
        const int turn = quadTurn(v + i);
        if (turn == 0) {
            addTriangle(raster, v[i], v[i + 1], v[i + 2]);
            addTriangle(raster, v[i + 2], v[i + 1], v[i + 3]);
            i += 2;
            continue;
        }
        // The run's quads start at the pairs i, i + 2, ..., j - 2; it ends with the pair at j.
        int j = i + 2;
        while (j + 3 < count && quadTurn(v + j) == turn)
            j += 2;
        line(v[i], v[i + 1], turn);
        for (int k = i; k < j; k += 2)
            line(v[k + 1], v[k + 3], turn);
        line(v[j + 1], v[j], turn);
        for (int k = j; k > i; k -= 2)
            line(v[k], v[k - 2], turn);
        i = j;
    }
    if (i + 2 < count)
        addTriangle(raster, v[i], v[i + 1], v[i + 2]);
}

} // namespace

bool VgContext::rasterPreferred(const PathCache& cache, bool stroke) const
{
    if (!m_backend.fillMask || m_rasterPolicy == VgRasterPolicy::Never)
        return false;
    if (m_rasterPolicy == VgRasterPolicy::Always)
        return true;
    size_t points = 0;
    for (const VgPath& path : cache.paths)
        points += static_cast<size_t>(std::max(path.count, 0));
    if (points >= kRasterPoints)
        return true;
    if (stroke || points < kRasterMinPoints)
        return false;
    // The stencil shades each path's fan; the rasteriser the pixels its edges pass through, then
    // the box once.
    double fan = 0, edges = 0;
    for (const VgPath& path : cache.paths) {
        const VgPoint* pts = cache.points.data() + path.first;
        for (int j = 0; j < path.count; ++j) {
            const VgPoint& a = pts[j];
            const VgPoint& b = pts[j + 1 == path.count ? 0 : j + 1];
            edges += std::fabs(double(b.x) - a.x) + std::fabs(double(b.y) - a.y);
            if (j > 0)
                fan += std::fabs(cross(double(a.x) - pts[0].x, double(a.y) - pts[0].y, double(b.x) - pts[0].x,
                           double(b.y) - pts[0].y))
                    * 0.5;
        }
    }
    const double box = std::max(0.0, double(cache.bounds[2]) - cache.bounds[0])
        * std::max(0.0, double(cache.bounds[3]) - cache.bounds[1]);
    const double view = double(m_viewWidth) * double(m_viewHeight);
    return fan > 4 * (edges + std::min(box, view));
}

bool VgContext::fillByRaster(bool evenOdd, const VgPaint& paint)
{
    if (!rasterPreferred(m_cache, false))
        return false;
    const PathCache& cache = m_cache;
    fillCoverage(
        cache.bounds, evenOdd ? VgFillRule::EvenOdd : VgFillRule::NonZero, paint, [&cache](VgRaster& raster) {
            for (const VgPath& path : cache.paths) {
                // A line (or a point) encloses nothing.
                if (path.count < 3)
                    continue;
                // Points a transform sent beyond the floats are left out, the polygon closed
                // over them, so that no edge goes missing.
                const VgPoint* pts = cache.points.data() + path.first;
                const VgPoint* first = nullptr;
                const VgPoint* previous = nullptr;
                auto edge = [&](const VgPoint& a, const VgPoint& b) {
                    // The path's own direction, which the non-zero rule counts.
                    if (path.reversed)
                        raster.addLine(b.x, b.y, a.x, a.y);
                    else
                        raster.addLine(a.x, a.y, b.x, b.y);
                };
                for (int j = 0; j < path.count; ++j) {
                    const VgPoint& p = pts[j];
                    if (!std::isfinite(p.x) || !std::isfinite(p.y))
                        continue;
                    if (previous)
                        edge(*previous, p);
                    else
                        first = &p;
                    previous = &p;
                }
                if (previous && first != previous)
                    edge(*previous, *first);
            }
        });
    return true;
}

bool VgContext::strokeByRaster(const VgPaint& strokePaint)
{
    flattenPaths();
    if (!rasterPreferred(m_cache, true))
        return false;
    // A stroke a device pixel wide or less is drawn as browsers draw such hairlines: each
    // segment a pixel across its run (a diagonal is so thinner than a pixel), without joins,
    // and laid over the others, so that a dense scribble darkens where its lines cross; a
    // stroke thinner than a pixel is fainter by the share of a pixel it is wide. With one
    // colour and no dashes the mask holds the alpha those layers make; other such strokes
    // cannot be layered in one mask, and the thin ones are left to the vertices (which lay
    // their pieces down alike) unless the mask is asked for.
    if (m_backend.edgeAntiAlias && strokePaint.kind == VgPaintKind::Plain && strokePaint.image == 0
        && strokePaint.innerColor == strokePaint.outerColor && state().dashes.empty()) {
        const float pixels = strokePixels();
        if (!(pixels > 1.0f)) {
            strokeHairlines(strokePaint, std::clamp(pixels, 0.0f, 1.0f));
            return true;
        }
    }
    if (m_rasterPolicy == VgRasterPolicy::Auto && m_backend.edgeAntiAlias && thinStroke())
        return false;
    // The outline without a fringe: the mask's coverage is the anti-aliasing.
    const StrokeGeometry geometry = expandStrokeGeometry(0, m_backend.edgeAntiAlias ? m_fringeWidth : 0.0f);
    if (!geometry.cache)
        return true;
    VgPaint paint = strokePaint;
    paint.innerColor.a *= geometry.alpha;
    paint.outerColor.a *= geometry.alpha;
    const PathCache& cache = *geometry.cache;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::array<float, 4> bounds { kInf, kInf, -kInf, -kInf };
    for (const VgPath& path : cache.paths) {
        for (int i = 0; path.stroke && i < path.strokeCount; ++i) {
            const VgVertex& v = path.stroke[i];
            if (!std::isfinite(v.x) || !std::isfinite(v.y))
                continue;
            bounds = { std::min(bounds[0], v.x), std::min(bounds[1], v.y), std::max(bounds[2], v.x),
                std::max(bounds[3], v.y) };
        }
    }
    size_t vertices = 0;
    for (const VgPath& path : cache.paths)
        vertices += static_cast<size_t>(std::max(path.strokeCount, 0));
    fillCoverage(bounds, VgFillRule::NonZero, paint, [&cache, vertices](VgRaster& raster) {
        // About an edge a vertex: a run of quads takes two edges for every two vertices, a join's
        // fan three for every two, and its links between pieces none.
        raster.reserve(vertices);
        for (const VgPath& path : cache.paths) {
            if (path.stroke)
                addStrip(raster, path.stroke, path.strokeCount);
        }
    });
    return true;
}

void VgContext::strokeHairlines(const VgPaint& strokePaint, float share)
{
    const State& s = state();
    const PathCache& cache = m_cache;
    // Half a device pixel, in the view's units.
    const double half = 0.5 * m_fringeWidth;
    const bool capped = s.lineCap != VgLineCap::Butt;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::array<float, 4> bounds { kInf, kInf, -kInf, -kInf };
    size_t segments = 0;
    for (const VgPath& path : cache.paths) {
        const int count = path.count + (!path.closed && path.openLoop ? 1 : 0);
        if (count < 2)
            continue;
        segments += static_cast<size_t>(count);
        const VgPoint* pts = cache.points.data() + path.first;
        for (int i = 0; i < count; ++i) {
            if (std::isfinite(pts[i].x) && std::isfinite(pts[i].y))
                bounds = { std::min(bounds[0], pts[i].x), std::min(bounds[1], pts[i].y),
                    std::max(bounds[2], pts[i].x), std::max(bounds[3], pts[i].y) };
        }
    }
    if (!segments)
        return;
    // A cap reaches half a pixel beyond the ends.
    bounds = { bounds[0] - 1, bounds[1] - 1, bounds[2] + 1, bounds[3] + 1 };
    // The mask holds the layers' alpha: the paint is laid through it at full alpha.
    VgPaint paint = strokePaint;
    const float layerAlpha = strokePaint.innerColor.a * share;
    paint.innerColor.a = 1;
    paint.outerColor.a = 1;
    fillCoverage(bounds, VgFillRule::Layered, paint, [&](VgRaster& raster) {
        raster.setLayerAlpha(layerAlpha);
        // Two long sides and two ends a pixel long (flat ones left out) for each segment.
        raster.reserve(segments * 4);
        for (const VgPath& path : cache.paths) {
            const int count = path.count + (!path.closed && path.openLoop ? 1 : 0);
            if (count < 2)
                continue;
            const VgPoint* pts = cache.points.data() + path.first;
            const int last = path.closed ? count : count - 1;
            for (int j = 0; j < last; ++j) {
                const VgPoint& a = pts[j];
                const VgPoint& b = pts[j + 1 == count ? 0 : j + 1];
                double ax = a.x, ay = a.y, bx = b.x, by = b.y;
                const double dx = bx - ax, dy = by - ay;
                // A point (or one a transform sent beyond the floats) lays nothing.
                if (!(std::fabs(dx) + std::fabs(dy) > 0) || !std::isfinite(dx + dy))
                    continue;
                // A pixel across the line's run: sideways for a steep one, up and down for a
                // shallow one.
                const bool steep = std::fabs(dy) >= std::fabs(dx);
                const double ox = steep ? half : 0, oy = steep ? 0 : half;
                if (capped && !path.closed) {
                    // Caps carry the ends on by half a pixel along the run.
                    const double run = steep ? std::fabs(dy) : std::fabs(dx);
                    const double ex = dx / run * half, ey = dy / run * half;
                    if (j == 0) {
                        ax -= ex;
                        ay -= ey;
                    }
                    if (j == last - 1) {
                        bx += ex;
                        by += ey;
                    }
                }
                // Wound the positive way (the offset to the left of the line's direction).
                const bool left = dx * oy - dy * ox > 0;
                const double lx = left ? ox : -ox, ly = left ? oy : -oy;
                raster.addLine(ax - lx, ay - ly, bx - lx, by - ly);
                raster.addLine(bx - lx, by - ly, bx + lx, by + ly);
                raster.addLine(bx + lx, by + ly, ax + lx, ay + ly);
                raster.addLine(ax + lx, ay + ly, ax - lx, ay - ly);
            }
        }
    });
}

void VgContext::fillCoverage(const std::array<float, 4>& bounds, VgFillRule rule, const VgPaint& paint,
    const std::function<void(VgRaster&)>& edges)
{
    const State& s = state();
    // The pixels the shape can touch, a pixel to spare each way, within the view and where a
    // shadow's offset brings shapes beyond it onto it. A shadow moved so far that the box would
    // be larger than the view (or than a mask's rows) keeps to the view, which the canvas's own
    // texture shows any GL takes.
    const double sideLimit = std::max(m_viewWidth, kMaxMaskRows) + 2.0;
    const double heightLimit = std::max(m_viewHeight, kMaxMaskRows) + 2.0;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const bool shadow : { shadowActive() && !s.clearing, false }) {
        double viewLeft = 0, viewTop = 0, viewRight = m_viewWidth, viewBottom = m_viewHeight;
        if (shadow) {
            const double reach = 3.0 * s.shadowBlur + 2;
            viewLeft = std::min(0.0, -double(s.shadowOffsetX)) - reach;
            viewTop = std::min(0.0, -double(s.shadowOffsetY)) - reach;
            viewRight = std::max(viewRight, viewRight - s.shadowOffsetX) + reach;
            viewBottom = std::max(viewBottom, viewBottom - s.shadowOffsetY) + reach;
        }
        left = std::max(viewLeft, std::floor(double(bounds[0])) - 1);
        top = std::max(viewTop, std::floor(double(bounds[1])) - 1);
        right = std::min(viewRight, std::ceil(double(bounds[2])) + 1);
        bottom = std::min(viewBottom, std::ceil(double(bounds[3])) + 1);
        if (right - left <= sideLimit && bottom - top <= heightLimit)
            break;
    }
    if (!(right > left) || !(bottom > top) || !(right - left <= sideLimit) || !(bottom - top <= heightLimit))
        return;
    const int x0 = static_cast<int>(std::floor(left));
    const int y0 = static_cast<int>(std::floor(top));
    const int width = static_cast<int>(std::ceil(right)) - x0;
    const int height = static_cast<int>(std::ceil(bottom)) - y0;
    // Masks of a few thousand rows at most: each one is a texture.
    const int rows = static_cast<int>(
        std::clamp<int64_t>(VgRaster::kMaxPixels / std::max(width, 1), 1, int64_t(kMaxMaskRows)));
    for (int y = y0; y < y0 + height; y += rows) {
        const int h = std::min(rows, y0 + height - y);
        if (!m_raster.begin(x0, y, width, h))
            return;
        edges(m_raster);
        m_mask.resize(static_cast<size_t>(width) * static_cast<size_t>(h));
        // The frame waits for the mask: a huge one is shared out among a few threads.
        const int threads = m_raster.edgeCount() >= kThreadedEdges
            ? static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u))
            : 1;
        m_raster.finish(rule, m_mask.data(), threads);
        float dx = 0, dy = 0;
        auto draw = [&](const VgPaint& drawn, const VgCompositeState& composite) {
            m_backend.fillMask(m_backend.user, drawn, composite, s.scissor, float(x0) + dx, float(y) + dy,
                width, h, m_mask.data());
        };
        castShadowWith(
            paint,
            [&](float moveX, float moveY) {
                dx += moveX;
                dy += moveY;
            },
            draw);
        dx = dy = 0;
        draw(paint, s.composite);
    }
}

} // namespace vesko
