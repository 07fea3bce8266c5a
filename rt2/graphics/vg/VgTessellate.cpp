// Expansion of flattened paths into fill fans, anti-aliasing fringes and stroke strips.

#include <algorithm>
#include <cmath>

#include "rt2/graphics/vg/VgContext.h"

namespace vesko {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Writes one vertex and returns the slot after it, so emitters chain dst = put(dst, ...). u runs
// across the stroke: 0 on the left edge, 1 on the right, 0.5 on the centre line. v is 1 inside the
// shape and 0 on a cap's outer fringe edge.
VgVertex* put(VgVertex* dst, float x, float y, float u, float v)
{
    *dst = { x, y, u, v };
    return dst + 1;
}

// Scales (x, y) in place to unit length and returns the length it had. A vector no longer than
// 1e-6 is left as it is, so a zero vector stays zero instead of being divided by zero.
float normalize(float& x, float& y)
{
    float d = std::sqrt(x * x + y * y);
    if (d > 1e-6f) {
        float id = 1.0f / d;
        x *= id;
        y *= id;
    }
    return d;
}

// Divisions of a half circle of radius r within the tolerance; clamped, since the radius comes
// from a script's line width.
int curveDivisions(float r, float arc, float tolerance)
{
    // da is the angle step at which a polygon round radius r keeps within the tolerance. Example:
    // r = 1 and tolerance 0.25 give acos(0.8) * 2 ≈ 1.287, so a half circle (arc π) takes
    // ceil(2.44) = 3 divisions. r = 0 gives a step of π and so the floor of 2.
    float da = std::acos(r / (r + tolerance)) * 2.0f;
    // std::max keeps the count at least 2, which the cap and join loops rely on, since they divide
    // by the count minus one.
    return std::max(2, vgSaturateInt(std::ceil(arc / da), 2, 256));
}

// Gives the two vertices on one side of the join at p1. With `bevel` they are the ends of the
// incoming and outgoing segments' offset edges, w along each segment's left normal. Otherwise both
// are the one miter point along p1's dm vector. A negative w selects the right side.
void chooseBevel(
    bool bevel, const VgPoint& p0, const VgPoint& p1, float w, float& x0, float& y0, float& x1, float& y1)
{
    if (bevel) {
        x0 = p1.x + p0.dy * w;
        y0 = p1.y - p0.dx * w;
        x1 = p1.x + p1.dy * w;
        y1 = p1.y - p1.dx * w;
    } else {
        x0 = p1.x + p1.dmx * w;
        y0 = p1.y + p1.dmy * w;
        x1 = x0;
        y1 = y0;
    }
}

// Emits strip vertices round the corner at p1, lw wide on the left and rw on the right. The turn's
// inner side goes through chooseBevel. The outer side is either a bevel between the two segment
// normals or, when only the inner side is bevelled, a miter point fanned through p1 at u 0.5. This
// makes 8 vertices in the first case and 10 in the second, within the five extra pairs per bevel
// the callers budget.
VgVertex* bevelJoin(
    VgVertex* dst, const VgPoint& p0, const VgPoint& p1, float lw, float rw, float lu, float ru)
{
    float dlx0 = p0.dy, dly0 = -p0.dx;
    float dlx1 = p1.dy, dly1 = -p1.dx;
    bool inner = p1.flags & VG_PT_INNER_BEVEL;
    // A left turn (positive cross product in calculateJoins) makes the right side the outer one
    // and the left side the inner one.
    if (p1.flags & VG_PT_LEFT) {
        float lx0, ly0, lx1, ly1;
        chooseBevel(inner, p0, p1, lw, lx0, ly0, lx1, ly1);
        dst = put(dst, lx0, ly0, lu, 1);
        dst = put(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
        // The repeated pair forms empty triangles, so the strip passes straight from the incoming
        // edge to the outgoing one and cuts the corner.
        if (p1.flags & VG_PT_BEVEL) {
            dst = put(dst, lx0, ly0, lu, 1);
            dst = put(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
            dst = put(dst, lx1, ly1, lu, 1);
            dst = put(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
        } else {
            // The right side's miter point; the triangles through p1 fill the wedge between it and
            // the two segment normals.
            float rx0 = p1.x - p1.dmx * rw;
            float ry0 = p1.y - p1.dmy * rw;
            dst = put(dst, p1.x, p1.y, 0.5f, 1);
            dst = put(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
            dst = put(dst, rx0, ry0, ru, 1);
            dst = put(dst, rx0, ry0, ru, 1);
            dst = put(dst, p1.x, p1.y, 0.5f, 1);
            dst = put(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
        }
        dst = put(dst, lx1, ly1, lu, 1);
        dst = put(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
    } else {
        float rx0, ry0, rx1, ry1;
        chooseBevel(inner, p0, p1, -rw, rx0, ry0, rx1, ry1);
        dst = put(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
        dst = put(dst, rx0, ry0, ru, 1);
        if (p1.flags & VG_PT_BEVEL) {
            dst = put(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
            dst = put(dst, rx0, ry0, ru, 1);
            dst = put(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
            dst = put(dst, rx1, ry1, ru, 1);
        } else {
            float lx0 = p1.x + p1.dmx * lw;
            float ly0 = p1.y + p1.dmy * lw;
            dst = put(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
            dst = put(dst, p1.x, p1.y, 0.5f, 1);
            dst = put(dst, lx0, ly0, lu, 1);
            dst = put(dst, lx0, ly0, lu, 1);
            dst = put(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
            dst = put(dst, p1.x, p1.y, 0.5f, 1);
        }
        dst = put(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
        dst = put(dst, rx1, ry1, ru, 1);
    }
    return dst;
}

// A round join: the inner side as a bevel would take it, the outer side swept around the corner
// in a fan from the point itself.
VgVertex* roundJoin(
    VgVertex* dst, const VgPoint& p0, const VgPoint& p1, float lw, float rw, float lu, float ru, int ncap)
{
    float dlx0 = p0.dy, dly0 = -p0.dx;
    float dlx1 = p1.dy, dly1 = -p1.dx;
    bool inner = p1.flags & VG_PT_INNER_BEVEL;
    if (p1.flags & VG_PT_LEFT) {
        float lx0, ly0, lx1, ly1;
        chooseBevel(inner, p0, p1, lw, lx0, ly0, lx1, ly1);
        // Angles of the right-hand (outer) offset directions. a1 is brought below a0 so the fan
        // sweeps from a0 down to a1.
        float a0 = std::atan2(-dly0, -dlx0);
        float a1 = std::atan2(-dly1, -dlx1);
        if (a1 > a0)
            a1 -= 2 * kPi;
        dst = put(dst, lx0, ly0, lu, 1);
        dst = put(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
        // Points in proportion to the angle, ncap for a half turn. Example: a 90° turn with ncap 8
        // gives ceil(0.5 * 8) = 4 points, at 0°, 30°, 60° and 90° from the incoming normal. At
        // least 2, so the first and last land on the two segment normals.
        int n = std::clamp(static_cast<int>(std::ceil((a0 - a1) / kPi * static_cast<float>(ncap))), 2, ncap);
        for (int i = 0; i < n; ++i) {
            float a = a0 + static_cast<float>(i) / static_cast<float>(n - 1) * (a1 - a0);
            dst = put(dst, p1.x, p1.y, 0.5f, 1);
            dst = put(dst, p1.x + std::cos(a) * rw, p1.y + std::sin(a) * rw, ru, 1);
        }
        dst = put(dst, lx1, ly1, lu, 1);
        dst = put(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
    } else {
        float rx0, ry0, rx1, ry1;
        chooseBevel(inner, p0, p1, -rw, rx0, ry0, rx1, ry1);
        // Mirror for a right turn: the arc runs on the left side, from a0 up to a1.
        float a0 = std::atan2(dly0, dlx0);
        float a1 = std::atan2(dly1, dlx1);
        if (a1 < a0)
            a1 += 2 * kPi;
        dst = put(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
        dst = put(dst, rx0, ry0, ru, 1);
        int n = std::clamp(static_cast<int>(std::ceil((a1 - a0) / kPi * static_cast<float>(ncap))), 2, ncap);
        for (int i = 0; i < n; ++i) {
            float a = a0 + static_cast<float>(i) / static_cast<float>(n - 1) * (a1 - a0);
            dst = put(dst, p1.x + std::cos(a) * lw, p1.y + std::sin(a) * lw, lu, 1);
            dst = put(dst, p1.x, p1.y, 0.5f, 1);
        }
        dst = put(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
        dst = put(dst, rx1, ry1, ru, 1);
    }
    return dst;
}

// Starts a stroke with a flat end. The end line is moved back from p by d against the direction
// (dx, dy), and a second line a further aa back carries v = 0. The quad between them fades from
// the body (v = 1) to the outer fringe edge.
VgVertex* buttCapStart(
    VgVertex* dst, const VgPoint& p, float dx, float dy, float w, float d, float aa, float u0, float u1)
{
    float px = p.x - dx * d, py = p.y - dy * d;
    float dlx = dy, dly = -dx;
    dst = put(dst, px + dlx * w - dx * aa, py + dly * w - dy * aa, u0, 0);
    dst = put(dst, px - dlx * w - dx * aa, py - dly * w - dy * aa, u1, 0);
    dst = put(dst, px + dlx * w, py + dly * w, u0, 1);
    dst = put(dst, px - dlx * w, py - dly * w, u1, 1);
    return dst;
}

// Mirror of buttCapStart for the end of a stroke: the body pair comes first, then the fringe pair
// aa beyond it, as the strip runs forward.
VgVertex* buttCapEnd(
    VgVertex* dst, const VgPoint& p, float dx, float dy, float w, float d, float aa, float u0, float u1)
{
    float px = p.x + dx * d, py = p.y + dy * d;
    float dlx = dy, dly = -dx;
    dst = put(dst, px + dlx * w, py + dly * w, u0, 1);
    dst = put(dst, px - dlx * w, py - dly * w, u1, 1);
    dst = put(dst, px + dlx * w + dx * aa, py + dly * w + dy * aa, u0, 0);
    dst = put(dst, px - dlx * w + dx * aa, py - dly * w + dy * aa, u1, 0);
    return dst;
}

// Emits a half circle of ncap points behind p, each followed by p itself so the strip fans from
// it. It runs from the right side (angle 0) round to the left side (angle π), then adds the pair
// across p that the body continues from. ncap must be at least 2, as curveDivisions ensures.
VgVertex* roundCapStart(
    VgVertex* dst, const VgPoint& p, float dx, float dy, float w, int ncap, float u0, float u1)
{
    float dlx = dy, dly = -dx;
    for (int i = 0; i < ncap; ++i) {
        float a = static_cast<float>(i) / static_cast<float>(ncap - 1) * kPi;
        float ax = std::cos(a) * w, ay = std::sin(a) * w;
        dst = put(dst, p.x - dlx * ax - dx * ay, p.y - dly * ax - dy * ay, u0, 1);
        dst = put(dst, p.x, p.y, 0.5f, 1);
    }
    dst = put(dst, p.x + dlx * w, p.y + dly * w, u0, 1);
    dst = put(dst, p.x - dlx * w, p.y - dly * w, u1, 1);
    return dst;
}

// Mirror of roundCapStart: the pair across p that ends the body, then the half circle ahead of p,
// fanned from p.
VgVertex* roundCapEnd(
    VgVertex* dst, const VgPoint& p, float dx, float dy, float w, int ncap, float u0, float u1)
{
    float dlx = dy, dly = -dx;
    dst = put(dst, p.x + dlx * w, p.y + dly * w, u0, 1);
    dst = put(dst, p.x - dlx * w, p.y - dly * w, u1, 1);
    for (int i = 0; i < ncap; ++i) {
        float a = static_cast<float>(i) / static_cast<float>(ncap - 1) * kPi;
        float ax = std::cos(a) * w, ay = std::sin(a) * w;
        dst = put(dst, p.x, p.y, 0.5f, 1);
        dst = put(dst, p.x - dlx * ax + dx * ay, p.y - dly * ax + dy * ay, u0, 1);
    }
    return dst;
}

// The join at p between a segment going d0 and one going d1, for strokes whose segments are
// laid down one by one (see expandStroke): the outer side as a fan from p (bevel, miter or
// round), the inner side left to the two segments' overlap, unless `sweep` (a point within a
// curve, whose normal sweeps both sides) adds the wedge there too. Starts with the pair that
// ends the first segment's side and ends with the pair that begins the second's, so that it
// links to them with empty triangles.
VgVertex* wideJoin(VgVertex* dst, float px, float py, float d0x, float d0y, float d1x, float d1y, float w,
    float u0, float u1, VgLineJoin join, float miterLimit, int ncap, bool sweep)
{
    const float dlx0 = d0y, dly0 = -d0x;
    const float dlx1 = d1y, dly1 = -d1x;
    // The sign of the cross product gives the turn's side; together with the dot product it shows
    // whether there is a turn at all.
    const float cross = d1x * d0y - d0x * d1y;
    const float dot = d0x * d1x + d0y * d1y;
    // Going straight on, within the tolerance, needs no join. A reversal (negative dot) is not
    // skipped.
    if (std::fabs(cross) < 1e-6f && dot > 0)
        return dst;
    // Dividing the mean normal by its squared length gives the miter vector. For a 90° turn, the
    // mean of two perpendicular unit normals has squared length 0.5, so it grows to length √2, the
    // square's corner. The miter is kept while that length, 1/|dm|, is at most miterLimit half
    // widths.
    float dmx = (dlx0 + dlx1) * 0.5f, dmy = (dly0 + dly1) * 0.5f;
    const float dmr2 = dmx * dmx + dmy * dmy;
    const bool miter = join == VgLineJoin::Miter && dmr2 > 1e-6f && dmr2 * miterLimit * miterLimit >= 1.0f;
    if (dmr2 > 1e-6f) {
        dmx /= dmr2;
        dmy /= dmr2;
    }
    if (cross >= 0) {
        // Turning left: the outer side is the right one.
        if (sweep) {
            // The sweep adds the inner wedge between the two normals, fanned from p.
            dst = put(dst, px, py, 0.5f, 1);
            dst = put(dst, px + dlx0 * w, py + dly0 * w, u0, 1);
            dst = put(dst, px, py, 0.5f, 1);
            dst = put(dst, px + dlx1 * w, py + dly1 * w, u0, 1);
        }
        dst = put(dst, px, py, 0.5f, 1);
        dst = put(dst, px - dlx0 * w, py - dly0 * w, u1, 1);
        if (join == VgLineJoin::Round) {
            const float a0 = std::atan2(-dly0, -dlx0);
            float a1 = std::atan2(-dly1, -dlx1);
            if (a1 > a0)
                a1 -= 2 * kPi;
            const int n = std::clamp(
                static_cast<int>(std::ceil((a0 - a1) / kPi * static_cast<float>(ncap))), 2, ncap);
            // Only the arc's inner points are added; its first and last are the pairs emitted
            // before and after the loop.
            for (int i = 1; i < n - 1; ++i) {
                const float a = a0 + static_cast<float>(i) / static_cast<float>(n - 1) * (a1 - a0);
                dst = put(dst, px, py, 0.5f, 1);
                dst = put(dst, px + std::cos(a) * w, py + std::sin(a) * w, u1, 1);
            }
        } else if (miter) {
            // The miter point adds one fan triangle beyond the segments' edges. Without a miter or
            // round join, the two edge pairs alone make a bevel.
            dst = put(dst, px, py, 0.5f, 1);
            dst = put(dst, px - dmx * w, py - dmy * w, u1, 1);
        }
        dst = put(dst, px, py, 0.5f, 1);
        dst = put(dst, px - dlx1 * w, py - dly1 * w, u1, 1);
    } else {
        if (sweep) {
            dst = put(dst, px - dlx0 * w, py - dly0 * w, u1, 1);
            dst = put(dst, px, py, 0.5f, 1);
            dst = put(dst, px - dlx1 * w, py - dly1 * w, u1, 1);
            dst = put(dst, px, py, 0.5f, 1);
        }
        dst = put(dst, px + dlx0 * w, py + dly0 * w, u0, 1);
        dst = put(dst, px, py, 0.5f, 1);
        if (join == VgLineJoin::Round) {
            const float a0 = std::atan2(dly0, dlx0);
            float a1 = std::atan2(dly1, dlx1);
            if (a1 < a0)
                a1 += 2 * kPi;
            const int n = std::clamp(
                static_cast<int>(std::ceil((a1 - a0) / kPi * static_cast<float>(ncap))), 2, ncap);
            for (int i = 1; i < n - 1; ++i) {
                const float a = a0 + static_cast<float>(i) / static_cast<float>(n - 1) * (a1 - a0);
                dst = put(dst, px + std::cos(a) * w, py + std::sin(a) * w, u0, 1);
                dst = put(dst, px, py, 0.5f, 1);
            }
        } else if (miter) {
            dst = put(dst, px + dmx * w, py + dmy * w, u0, 1);
            dst = put(dst, px, py, 0.5f, 1);
        }
        dst = put(dst, px + dlx1 * w, py + dly1 * w, u0, 1);
        dst = put(dst, px, py, 0.5f, 1);
    }
    return dst;
}

// Whether a stroke of half width w folds over itself at a turn from d0 to d1 between segments
// of the lengths given: its inner edges then meet beyond the shorter segment.
bool foldsAt(float d0x, float d0y, float d1x, float d1y, float len0, float len1, float w)
{
    // c is the cosine of the turn, clamped against rounding. The test is w·tan(θ/2) > shorter,
    // squared out: the inner edges cross that far from the point. Example: a 90° turn (c = 0)
    // folds when w exceeds the shorter length, so w = 2 with segments of 1 and 3 folds. A reversal
    // (c = −1) folds for any w > 0.
    const float c = std::clamp(d0x * d1x + d0y * d1y, -1.0f, 1.0f);
    const float shorter = std::min(len0, len1);
    return w * w * (1 - c) > shorter * shorter * (1 + c);
}

// The directions of an open path's caps: the curve's own at an end a curve makes, the first or
// last segment's otherwise (in the order the points now run).
struct CapDirections {
    float startX, startY, endX, endY;
};

CapDirections capDirections(const VgPath& path, const VgPoint* pts, int count)
{
    // A reversed path runs its points backwards, so its start cap takes the negated end tangent,
    // and its end cap the negated start tangent.
    CapDirections caps { path.reversed ? -path.endTangentX : path.startTangentX,
        path.reversed ? -path.endTangentY : path.startTangentY,
        path.reversed ? -path.startTangentX : path.endTangentX,
        path.reversed ? -path.startTangentY : path.endTangentY };
    // A zero tangent falls back to the first or last segment, which needs count ≥ 2.
    if (caps.startX == 0 && caps.startY == 0) {
        caps.startX = pts[1].x - pts[0].x;
        caps.startY = pts[1].y - pts[0].y;
        normalize(caps.startX, caps.startY);
    }
    if (caps.endX == 0 && caps.endY == 0) {
        caps.endX = pts[count - 1].x - pts[count - 2].x;
        caps.endY = pts[count - 1].y - pts[count - 2].y;
        normalize(caps.endX, caps.endY);
    }
    return caps;
}

// A stroke wider than its segments are long at a turn (a wide line round a small arc) would
// fold its inner edge over: such a path is laid down segment by segment (see expandStroke).
bool strokeFolds(const VgPoint* pts, int count, bool loop, const CapDirections& caps, float w)
{
    // In a loop every point turns from its predecessor, wrapping to the last. In an open path only
    // the inner points 1 to count − 2 lie between two segments.
    for (int j = loop ? 0 : 1; j < (loop ? count : count - 1); ++j) {
        const VgPoint& a = pts[(j + count - 1) % count];
        const VgPoint& b = pts[j];
        if (foldsAt(a.dx, a.dy, b.dx, b.dy, a.len, b.len, w))
            return true;
    }
    if (loop)
        return false;
    // The turns from the start direction into the first segment and from the last segment into the
    // end direction. Each uses that one segment's length on both sides.
    const VgPoint& last = pts[count - 2];
    return foldsAt(caps.startX, caps.startY, pts[0].dx, pts[0].dy, pts[0].len, pts[0].len, w)
        || foldsAt(last.dx, last.dy, caps.endX, caps.endY, last.len, last.len, w);
}

} // namespace

// Hands out the current cache's vertex space for count vertices. When it is too small it grows,
// rounded up to a multiple of 256 (300 asks for 512). Growing may move it, so the expanders reset
// every path's vertex pointers before refilling them.
VgVertex* VgContext::allocTempVerts(size_t count)
{
    VertexSpace& verts = m_current->verts;
    if (count > verts.size())
        verts.reserve((count + 0xff) & ~static_cast<size_t>(0xff));
    return verts.data();
}

// For each path of at least two points, walks each point p1 with its predecessor p0 (the last
// point for the first). It stores in p1 a scaled miter vector and join flags, counts in bevelCount
// the points needing extra vertices, and sets convex. iw is the inverse half width, or 0 when w is
// not positive.
void VgContext::calculateJoins(float w, VgLineJoin lineJoin, float miterLimit)
{
    PathCache& cache = *m_current;
    float iw = w > 0.0f ? 1.0f / w : 0.0f;
    for (VgPath& path : cache.paths) {
        path.bevelCount = 0;
        path.convex = false;
        if (path.count < 2)
            continue;
        VgPoint* pts = cache.points.data() + path.first;
        VgPoint* p0 = &pts[path.count - 1];
        VgPoint* p1 = &pts[0];
        int leftTurns = 0;
        // The turning of the whole outline: one full turn for a convex polygon, more for one
        // that crosses itself with every turn alike (a star).
        float turning = 0;
        for (int j = 0; j < path.count; ++j) {
            float dlx0 = p0->dy, dly0 = -p0->dx;
            float dlx1 = p1->dy, dly1 = -p1->dx;
            // The scale 1/dmr2 makes dm the miter vector. It is capped at 600 so that near a
            // reversal, where dmr2 is tiny, the vector stays bounded.
            p1->dmx = (dlx0 + dlx1) * 0.5f;
            p1->dmy = (dly0 + dly1) * 0.5f;
            float dmr2 = p1->dmx * p1->dmx + p1->dmy * p1->dmy;
            if (dmr2 > 0.000001f) {
                float scale = std::min(1.0f / dmr2, 600.0f);
                p1->dmx *= scale;
                p1->dmy *= scale;
            }
            // Only the corner mark survives from earlier flags; the rest are recomputed on each
            // call.
            p1->flags = (p1->flags & VG_PT_CORNER) ? VG_PT_CORNER : 0;
            float cross = p1->dx * p0->dy - p0->dx * p1->dy;
            // atan2 of cross and dot gives the signed turn at this point, so the sum is the
            // outline's total turning.
            turning += std::atan2(cross, p0->dx * p1->dx + p0->dy * p1->dy);
            if (cross > 0.0f) {
                ++leftTurns;
                p1->flags |= VG_PT_LEFT;
            }
            // The shorter neighbouring segment, measured in half widths and at least 1.01. When
            // the miter reaches past it, the inner side is bevelled. Example: w = 2, segments 1
            // and 3 and a 90° turn give limit 1.01 and dmr2 0.5, and 0.5 · 1.02 < 1 marks an inner
            // bevel.
            float limit = std::max(1.01f, std::min(p0->len, p1->len) * iw);
            if (dmr2 * limit * limit < 1.0f)
                p1->flags |= VG_PT_INNER_BEVEL;
            // Only corner points get an outer bevel: when the miter exceeds miterLimit, or for
            // bevel and round joins. Round joins are then drawn by roundJoin at those points.
            if (p1->flags & VG_PT_CORNER) {
                if (dmr2 * miterLimit * miterLimit < 1.0f || lineJoin == VgLineJoin::Bevel
                    || lineJoin == VgLineJoin::Round)
                    p1->flags |= VG_PT_BEVEL;
            }
            if (p1->flags & (VG_PT_BEVEL | VG_PT_INNER_BEVEL))
                ++path.bevelCount;
            p0 = p1++;
        }
        // Convex needs every point to turn left and a total turn under 3π. A simple convex outline
        // turns 2π; a star such as a pentagram turns 4π.
        path.convex = leftTurns == path.count && std::fabs(turning) < 3 * kPi;
    }
}

// Computes joins with w as the fringe width and sizes the vertex space for all paths at once. For
// each path of three or more points it writes the fill's vertices, then, when w > 0, an
// anti-aliasing fringe strip round them. These are recorded in path.fill/fillCount and
// path.stroke/strokeCount.
bool VgContext::expandFill(float w, VgLineJoin lineJoin, float miterLimit)
{
    PathCache& cache = *m_current;
    const float aa = m_fringeWidth;
    const bool fringe = w > 0.0f;
    calculateJoins(w, lineJoin, miterLimit);

    // Per path, the fill takes one vertex per point, one per bevel and one more. The fringe takes
    // two per point, ten per bevel and a closing pair.
    size_t budget = 0;
    for (const VgPath& path : cache.paths) {
        if (path.count < 3)
            continue;
        size_t count = static_cast<size_t>(path.count), bevels = static_cast<size_t>(path.bevelCount);
        budget += count + bevels + 1;
        if (fringe)
            budget += (count + bevels * 5 + 1) * 2;
    }
    VgVertex* verts = allocTempVerts(budget);
    if (!verts)
        return false;

    int shapes = 0;
    for (const VgPath& path : cache.paths)
        shapes += path.count >= 3 ? 1 : 0;
    // The stencil-free convex case needs the one path to be the only shape and convex.
    const bool convex = shapes == 1 && cache.paths.size() == 1 && cache.paths[0].convex;

    for (VgPath& path : cache.paths) {
        // Vertices of an earlier expansion may have moved with the vertex buffer.
        path.fill = nullptr;
        path.fillCount = 0;
        path.stroke = nullptr;
        path.strokeCount = 0;
        path.clip = nullptr;
        path.clipCount = 0;
        // A line (or a point) encloses nothing.
        if (path.count < 3)
            continue;
        const VgPoint* pts = cache.points.data() + path.first;
        // Fill vertices sit half the fringe width along the miter vectors, the middle of the
        // fringe.
        const float woff = 0.5f * aa;
        VgVertex* dst = verts;
        path.fill = dst;
        if (fringe) {
            const VgPoint* p0 = &pts[path.count - 1];
            const VgPoint* p1 = &pts[0];
            for (int j = 0; j < path.count; ++j) {
                if (p1->flags & VG_PT_BEVEL) {
                    float dlx0 = p0->dy, dly0 = -p0->dx;
                    float dlx1 = p1->dy, dly1 = -p1->dx;
                    // A bevelled left turn uses the miter point. A bevelled right turn takes both
                    // segment normals, as the fringe's bevel does.
                    if (p1->flags & VG_PT_LEFT) {
                        dst = put(dst, p1->x + p1->dmx * woff, p1->y + p1->dmy * woff, 0.5f, 1);
                    } else {
                        dst = put(dst, p1->x + dlx0 * woff, p1->y + dly0 * woff, 0.5f, 1);
                        dst = put(dst, p1->x + dlx1 * woff, p1->y + dly1 * woff, 0.5f, 1);
                    }
                } else {
                    dst = put(dst, p1->x + p1->dmx * woff, p1->y + p1->dmy * woff, 0.5f, 1);
                }
                p0 = p1++;
            }
        } else {
            for (int j = 0; j < path.count; ++j)
                dst = put(dst, pts[j].x, pts[j].y, 0.5f, 1);
        }
        path.fillCount = static_cast<int>(dst - verts);
        verts = dst;

        if (fringe) {
            // The left edge lies w + woff from the outline and the right edge w − woff, with u
            // running from 0 to 1 across. Example: w = 1 and aa = 1 give woff 0.5, lw 1.5 and rw
            // 0.5.
            float lw = w + woff;
            float rw = w - woff;
            float lu = 0;
            float ru = 1;
            dst = verts;
            path.stroke = dst;
            // A single convex shape draws without the stencil, so its fringe is only the outer half.
            if (convex) {
                // woff on the left reaches only the fill's edge, where u = 0.5.
                lw = woff;
                lu = 0.5f;
            }
            const VgPoint* p0 = &pts[path.count - 1];
            const VgPoint* p1 = &pts[0];
            for (int j = 0; j < path.count; ++j) {
                if (p1->flags & (VG_PT_BEVEL | VG_PT_INNER_BEVEL)) {
                    dst = bevelJoin(dst, *p0, *p1, lw, rw, lu, ru);
                } else {
                    dst = put(dst, p1->x + p1->dmx * lw, p1->y + p1->dmy * lw, lu, 1);
                    dst = put(dst, p1->x - p1->dmx * rw, p1->y - p1->dmy * rw, ru, 1);
                }
                p0 = p1++;
            }
            // Closes the ring by repeating the strip's first pair, which verts still points to.
            dst = put(dst, verts[0].x, verts[0].y, lu, 1);
            dst = put(dst, verts[1].x, verts[1].y, ru, 1);
            path.strokeCount = static_cast<int>(dst - verts);
            verts = dst;
        }
    }
    return true;
}

// Expands each path of two or more points into one triangle strip of half width w plus half the
// fringe. Ordinary paths go point by point with joins and, when open, caps. Paths whose stroke
// would fold are laid down segment by segment. All vertices share one allocation sized beforehand,
// each path's strip following the last.
bool VgContext::expandStroke(float w, float fringe, VgLineCap lineCap, VgLineJoin lineJoin, float miterLimit)
{
    PathCache& cache = *m_current;
    const float aa = fringe;
    float u0 = 0.0f, u1 = 1.0f;
    // ncap comes from the half width before the fringe widens it.
    const int ncap = curveDivisions(w, kPi, m_tessTol);
    // The edges move out by half the fringe; calculateJoins and the folding test then see the
    // widened half width.
    w += aa * 0.5f;
    // Without anti-aliasing the ramp across the stroke is flat.
    if (aa == 0.0f) {
        u0 = 0.5f;
        u1 = 0.5f;
    }
    calculateJoins(w, lineJoin, miterLimit);

    size_t budget = 0;
    for (VgPath& path : cache.paths) {
        path.wide = false;
        if (path.count < 2)
            continue;
        // An open path that comes back to its start has one more point, its last, stored after its
        // count.
        const int points = path.count + (!path.closed && path.openLoop ? 1 : 0);
        const VgPoint* pts = cache.points.data() + path.first;
        path.wide = strokeFolds(pts, points, path.closed, capDirections(path, pts, points), w);
        size_t count = static_cast<size_t>(points);
        size_t bevels = static_cast<size_t>(path.bevelCount);
        // Per bevel, a round join adds up to ncap + 2 pairs and a bevel or miter join five.
        const size_t perBevel = lineJoin == VgLineJoin::Round ? static_cast<size_t>(ncap) + 2 : 5;
        budget += (count + bevels * perBevel + 1) * 2;
        // Laid down segment by segment: each point's join and two pairs per segment, and the
        // turns from the end tangents into the first and last segments.
        if (path.wide)
            budget += (count + 2) * (static_cast<size_t>(ncap) * 2 + 16);
        // Two caps: a round cap writes 2·ncap + 2 vertices, a butt or square cap 4, budgeted at 6.
        if (!path.closed)
            budget += lineCap == VgLineCap::Round ? (static_cast<size_t>(ncap) * 2 + 2) * 2 : (3 + 3) * 2;
    }
    VgVertex* verts = allocTempVerts(budget);
    if (!verts)
        return false;

    for (VgPath& path : cache.paths) {
        // Vertices of an earlier expansion may have moved with the vertex buffer.
        path.fill = nullptr;
        path.fillCount = 0;
        path.stroke = nullptr;
        path.strokeCount = 0;
        path.clip = nullptr;
        path.clipCount = 0;
        if (path.count < 2)
            continue;
        const VgPoint* pts = cache.points.data() + path.first;
        const bool loop = path.closed;
        // An open path back at its start ends on its last point (kept after the others).
        const int count = path.count + (!loop && path.openLoop ? 1 : 0);
        VgVertex* dst = verts;
        path.stroke = dst;
        // A loop has no caps, so its directions stay zero and are not used.
        const CapDirections caps = loop ? CapDirections {} : capDirections(path, pts, count);
        const float startX = caps.startX, startY = caps.startY, endX = caps.endX, endY = caps.endY;
        auto capStart = [&](VgVertex* out) {
            if (lineCap == VgLineCap::Butt)
                return buttCapStart(out, pts[0], startX, startY, w, -aa * 0.5f, aa, u0, u1);
            if (lineCap == VgLineCap::Square)
                return buttCapStart(out, pts[0], startX, startY, w, w - aa, aa, u0, u1);
            return roundCapStart(out, pts[0], startX, startY, w, ncap, u0, u1);
        };
        auto capEnd = [&](VgVertex* out) {
            const VgPoint& last = pts[count - 1];
            if (lineCap == VgLineCap::Butt)
                return buttCapEnd(out, last, endX, endY, w, -aa * 0.5f, aa, u0, u1);
            if (lineCap == VgLineCap::Square)
                return buttCapEnd(out, last, endX, endY, w, w - aa, aa, u0, u1);
            return roundCapEnd(out, last, endX, endY, w, ncap, u0, u1);
        };

        // A path whose stroke folds (see strokeFolds) is laid down segment by segment, each a
        // rectangle, with the joins' outer sides as fans, so that it covers what the stroke
        // sweeps and no more.
        const int segments = loop ? count : count - 1;
        if (path.wide) {
            if (!loop) {
                // The cap comes first, then the turn from the cap direction into the first
                // segment, swept like a point in a curve with miter limit 4.
                dst = capStart(dst);
                dst = wideJoin(dst, pts[0].x, pts[0].y, startX, startY, pts[0].dx, pts[0].dy, w, u0, u1,
                    VgLineJoin::Miter, 4, ncap, true);
            }
            for (int j = 0; j < segments; ++j) {
                const VgPoint& a = pts[j];
                const VgPoint& b = pts[(j + 1) % count];
                // The first segment of an open path is reached by the cap's turn instead of a
                // join.
                if (j > 0 || loop) {
                    const VgPoint& before = pts[(j + count - 1) % count];
                    const bool corner = (a.flags & VG_PT_CORNER) != 0;
                    // Corners take the requested join. Points within a curve take a miter limited
                    // to 4 and add the inner wedge.
                    dst = wideJoin(dst, a.x, a.y, before.dx, before.dy, a.dx, a.dy, w, u0, u1,
                        corner ? lineJoin : VgLineJoin::Miter, corner ? miterLimit : 4, ncap, !corner);
                }
                // Each segment is a rectangle of its own, w either side along its left normal.
                // Since wideJoin starts and ends on the segments' edge pairs, consecutive pieces
                // link by empty triangles.
                const float dlx = a.dy, dly = -a.dx;
                dst = put(dst, a.x + dlx * w, a.y + dly * w, u0, 1);
                dst = put(dst, a.x - dlx * w, a.y - dly * w, u1, 1);
                dst = put(dst, b.x + dlx * w, b.y + dly * w, u0, 1);
                dst = put(dst, b.x - dlx * w, b.y - dly * w, u1, 1);
            }
            if (!loop) {
                const VgPoint& last = pts[count - 2];
                dst = wideJoin(dst, pts[count - 1].x, pts[count - 1].y, last.dx, last.dy, endX, endY, w, u0,
                    u1, VgLineJoin::Miter, 4, ncap, true);
                dst = capEnd(dst);
            }
            path.strokeCount = static_cast<int>(dst - verts);
            verts = dst;
            continue;
        }

        const VgPoint* p0;
        const VgPoint* p1;
        int s, e;
        // A loop visits every point, starting with the turn at point 0 from the last. An open path
        // visits only the inner points 1 to count − 2, its ends being the caps.
        if (loop) {
            p0 = &pts[path.count - 1];
            p1 = &pts[0];
            s = 0;
            e = path.count;
        } else {
            p0 = &pts[0];
            p1 = &pts[1];
            s = 1;
            e = count - 1;
        }
        if (!loop)
            dst = capStart(dst);
        for (int j = s; j < e; ++j) {
            // Joins needing extra vertices use the requested style. The others take the miter pair
            // at dm, which calculateJoins has already scaled.
            if (p1->flags & (VG_PT_BEVEL | VG_PT_INNER_BEVEL)) {
                if (lineJoin == VgLineJoin::Round)
                    dst = roundJoin(dst, *p0, *p1, w, w, u0, u1, ncap);
                else
                    dst = bevelJoin(dst, *p0, *p1, w, w, u0, u1);
            } else {
                dst = put(dst, p1->x + p1->dmx * w, p1->y + p1->dmy * w, u0, 1);
                dst = put(dst, p1->x - p1->dmx * w, p1->y - p1->dmy * w, u1, 1);
            }
            p0 = p1++;
        }
        if (loop) {
            // Closes the loop by repeating the strip's first pair, which verts still points to.
            dst = put(dst, verts[0].x, verts[0].y, u0, 1);
            dst = put(dst, verts[1].x, verts[1].y, u1, 1);
        } else {
            dst = capEnd(dst);
        }
        path.strokeCount = static_cast<int>(dst - verts);
        verts = dst;
    }
    return true;
}

} // namespace vesko
