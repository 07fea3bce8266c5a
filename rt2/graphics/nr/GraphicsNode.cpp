/*
 * Builds the vector content of a graphics node from drawing calls and tracks the area that content
 * covers. GraphicsPath stores its shape as a flat float list, each entry a command code followed
 * by its coordinates; rect, roundRect and arc all reduce to moveTo, lineTo, quadTo and cubicTo.
 * GraphicsNode keeps its paths in draw order, with m_fill and m_stroke pointing at the current
 * ones, and sends each shape to them through forBothPaths. Each drawing call also moves a pen
 * position and grows the content bounds, padded by the stroke width, then ends in changed(), which
 * invalidates the node.
 */
#include "rt2/graphics/nr/GraphicsNode.h"

#include <algorithm>
#include <cmath>

namespace vesko::nr {

namespace {

constexpr float kFullTurn = 6.2831855f;
constexpr double kFullTurnDouble = 6.283185307179586;
constexpr float kQuarterTurn = 1.5707964f;
// An arc never needs more: a full turn that starts between two quarter angles takes five, and
// longer arcs only paint over what one turn painted.
constexpr int kMaxArcSegments = 8;

} // namespace

// Red, green and blue go to the top three bytes and alpha to the low byte. Any set bit in rgb's
// top byte forces the top byte to 0xFF. Alpha is clamped to [0, 1], and NaN becomes 0. Example:
// 0x123456 with alpha 0.5 gives 0x1234567F, because 0.5 * 255 truncates to 127.
uint32_t packColour(int32_t rgb, float alpha)
{
    uint32_t colour = static_cast<uint32_t>(rgb) << 8;
    if ((static_cast<uint32_t>(rgb) & 0xFF000000u) != 0)
        colour |= 0xFF000000u;
    float a = alpha > 0 ? std::min(alpha, 1.0f) : 0.0f;
    return (colour & 0xFFFFFF00u) | (static_cast<uint32_t>(a * 255) & 0xFFu);
}

// ---- GraphicsPath ----

void GraphicsPath::moveTo(float x, float y)
{
    // Each command code is followed by its coordinates: 2 floats for moveTo and lineTo, 4 for
    // quadTo and 6 for cubicTo.
    m_commands.insert(m_commands.end(), { float(PathCommand::MoveTo), x, y });
}

void GraphicsPath::lineTo(float x, float y)
{
    m_commands.insert(m_commands.end(), { float(PathCommand::LineTo), x, y });
}

void GraphicsPath::quadTo(float cx, float cy, float x, float y)
{
    m_commands.insert(m_commands.end(), { float(PathCommand::QuadTo), cx, cy, x, y });
}

void GraphicsPath::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    m_commands.insert(m_commands.end(), { float(PathCommand::CubicTo), c1x, c1y, c2x, c2y, x, y });
}

// The outline closes with a lineTo back to the start, not with a close command.
void GraphicsPath::rect(float x, float y, float w, float h)
{
    moveTo(x, y);
    lineTo(x + w, y);
    lineTo(x + w, y + h);
    lineTo(x, y + h);
    lineTo(x, y);
}

// A negative ellipse width or height gives a plain rectangle, and an ellipseHeight of -1 reuses
// the horizontal radius. Radii are capped at half the size. When both caps are reached the shape
// is a full ellipse. Example: a 10 by 10 box with ellipse 20 by 20 becomes an arc with radius 5.
void GraphicsPath::roundRect(float x, float y, float w, float h, float ellipseWidth, float ellipseHeight)
{
    float rx = ellipseWidth / 2;
    if (rx < 0) {
        rect(x, y, w, h);
        return;
    }
    float ry = ellipseHeight == -1 ? rx : ellipseHeight / 2;
    if (ry < 0) {
        rect(x, y, w, h);
        return;
    }
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    if (rx == w / 2 && ry == h / 2) {
        arc(x + rx, y + ry, rx, ry, 0, kFullTurn, false);
        return;
    }
    const float right = x + w;
    const float bottom = y + h;
    moveTo(right, bottom - ry);
    quadTo(right, bottom, right - rx, bottom);
    lineTo(x + rx, bottom);
    quadTo(x, bottom, x, bottom - ry);
    lineTo(x, y + ry);
    quadTo(x, y, x + rx, y);
    lineTo(right - rx, y);
    quadTo(right, y, right, y + ry);
    lineTo(right, bottom - ry);
}

// Non-finite angles draw nothing. A moveTo is added only when the start point differs from lastX
// and lastY, so an arc that starts at the pen joins the current subpath.
void GraphicsPath::arc(float cx, float cy, float rx, float ry, float start, float end, bool anticlockwise)
{
    if (!std::isfinite(start) || !std::isfinite(end))
        return;
    // Segments end on quarter angles (measured from 0), so that a circle is four clean quarters;
    // an angle within 0.001 of a quarter counts as on it.
    auto nextQuarter = [&](double angle) {
        double q = double(kQuarterTurn);
        // Example: a clockwise arc from 0 to a full turn ends its segments at a quarter, a half
        // and three quarters, then stops at end. That is four segments.
        double edge = anticlockwise ? (std::ceil(angle / q) - 1) * q : (std::floor(angle / q) + 1) * q;
        if (std::fabs(edge - angle) < 0.001)
            edge += anticlockwise ? -q : q;
        return anticlockwise ? float(std::max(edge, double(end))) : float(std::min(edge, double(end)));
    };

    float s = start;
    float e = nextQuarter(start);
    float p0x = cx + rx * std::cos(s);
    float p0y = cy + ry * std::sin(s);
    if (lastX != p0x || lastY != p0y)
        moveTo(p0x, p0y);
    for (int segment = 0; segment < kMaxArcSegments; ++segment) {
        // 4/3 tan(sweep/4) is the tangent length, as a share of the radius, that lets one cubic
        // follow a circular arc; it is about 0.552 for a quarter. An anticlockwise sweep is
        // negative, which turns the control points the other way.
        float k = std::tan((e - s) / 4) * 4 / 3;
        float p1x = cx + rx * std::cos(e);
        float p1y = cy + ry * std::sin(e);
        cubicTo(p0x - rx * std::sin(s) * k, p0y + ry * std::cos(s) * k, p1x + rx * std::sin(e) * k,
            p1y - ry * std::cos(e) * k, p1x, p1y);
        // An exact comparison works because nextQuarter returns end itself once it is capped.
        if (e == end)
            break;
        s = e;
        e = nextQuarter(e);
        p0x = p1x;
        p0y = p1y;
    }
}

GradientFillPath::GradientFillPath(int type, const float m[6], std::vector<Stop> stops)
    : GraphicsPath(Kind::GradientFill)
    , type(type)
    , matrix { m[0], m[1], m[2], m[3], m[4], m[5] }
    , stops(std::move(stops))
{
}

// ---- GraphicsNode ----

GraphicsNode::GraphicsNode()
    : DisplayNode(RenderType::Graphics)
    , m_ownerId(id())
{
}

// A graphics node that belongs to another node has no table id and carries that node's id instead.
// The default constructor reads its own id after the base constructor has run.
GraphicsNode::GraphicsNode(int ownerId)
    : DisplayNode(RenderType::Graphics, Listing::Unlisted)
    , m_ownerId(ownerId)
{
}

GraphicsNode::~GraphicsNode() = default;

void GraphicsNode::changed()
{
    m_contentChanged = true;
    invalidate(true);
}

// Example: with stroke padding 2 and 2, a value of 10 extends the range to at least 8 through 12.
// The width is rounded up to a whole number.
void GraphicsNode::extendX(float v)
{
    // Written as comparisons so that NaN leaves the extents as they were.
    if (v - m_strokeBefore < m_minX)
        m_minX = v - m_strokeBefore;
    if (v + m_strokeAfter > m_maxX)
        m_maxX = v + m_strokeAfter;
    m_contentBounds.x = m_minX;
    m_contentBounds.width = std::ceil(m_maxX - m_minX);
}

void GraphicsNode::extendY(float v)
{
    if (v - m_strokeBefore < m_minY)
        m_minY = v - m_strokeBefore;
    if (v + m_strokeAfter > m_maxY)
        m_maxY = v + m_strokeAfter;
    m_contentBounds.y = m_minY;
    m_contentBounds.height = std::ceil(m_maxY - m_minY);
}

// After moveTo the moved-to point is left out of the bounds until something is drawn from it. The
// first later call then adds it, so a bare moveTo never grows the bounds.
void GraphicsNode::setPen(float x, float y)
{
    if (!m_includePen) {
        extend(m_penX, m_penY);
        m_includePen = true;
    }
    m_penX = x;
    m_penY = y;
    extend(x, y);
}

void GraphicsNode::beginFillColour(uint32_t rgba)
{
    auto path = std::make_unique<FillPath>(rgba);
    GraphicsPath* fill = path.get();
    // Under the current stroke, so that the stroke is drawn over the fill.
    auto strokeAt = std::find_if(
        m_paths.rbegin(), m_paths.rend(), [this](const auto& p) { return p.get() == m_stroke; });
    if (m_stroke && strokeAt != m_paths.rend())
        m_paths.insert(std::prev(strokeAt.base()), std::move(path));
    else
        m_paths.push_back(std::move(path));
    m_fill = fill;
    // A fill that is not the only path starts where the pen is.
    if (m_paths.size() >= 2)
        fill->moveTo(m_penX, m_penY);
}

void GraphicsNode::beginGradientFill(
    int type, const float matrix[6], const std::vector<GradientFillPath::Stop>& stops)
{
    // A gradient fill is appended after every path, stroke included.
    m_paths.push_back(std::make_unique<GradientFillPath>(type, matrix, stops));
    m_fill = m_paths.back().get();
    if (m_paths.size() >= 2)
        m_fill->moveTo(m_penX, m_penY);
}

void GraphicsNode::lineStyleColour(int thickness, uint32_t rgba)
{
    // A thickness below 1 ends stroking. Later shapes go to the fill only and get no stroke
    // padding.
    if (thickness < 1) {
        m_stroke = nullptr;
        m_strokeBefore = 0;
        m_strokeAfter = 0;
        return;
    }
    if (thickness == 1) {
        m_strokeBefore = 0;
        m_strokeAfter = 1;
    } else if (thickness == 3) {
        m_strokeBefore = 1;
        m_strokeAfter = 2;
    } else {
        // Sides are ceil(t/2): 2 gives 1 and 1, 4 gives 2 and 2, 5 gives 3 and 3.
        m_strokeBefore = thickness / 2 + thickness % 2;
        m_strokeAfter = m_strokeBefore;
    }
    m_paths.push_back(std::make_unique<StrokePath>(thickness, rgba));
    m_stroke = m_paths.back().get();
    m_stroke->moveTo(m_penX, m_penY);
}

void GraphicsNode::drawRect(float x, float y, float w, float h)
{
    forBothPaths([&](GraphicsPath& p) { p.rect(x, y, w, h); });
    // Only the far corner is extended here; setPen adds the origin corner and leaves the pen
    // there.
    extendX(x + w);
    extendY(y + h);
    setPen(x, y);
    changed();
}

void GraphicsNode::drawRoundRect(float x, float y, float w, float h, float ellipseWidth, float ellipseHeight)
{
    forBothPaths([&](GraphicsPath& p) { p.roundRect(x, y, w, h, ellipseWidth, ellipseHeight); });
    extend(x, y);
    extend(x + w, y + h);
    // The pen is left on the right edge, half the ellipse height above the bottom, or half the
    // width when the height is 0.
    float ry = ellipseHeight != 0 ? ellipseHeight / 2 : ellipseWidth / 2;
    setPen(x + w, y + h - ry);
    changed();
}

void GraphicsNode::drawCircle(float x, float y, float r)
{
    forBothPaths([&](GraphicsPath& p) { p.arc(x, y, r, r, 0, kFullTurn, false); });
    // The box is widened by 1 before and 2 after the circle. The pen ends at the rightmost point,
    // where the arc starts and ends.
    extend(x - r - 1, y - r - 1);
    extend(x + r + 2, y + r + 2);
    setPen(x + r, y);
    changed();
}

void GraphicsNode::drawEllipse(float x, float y, float w, float h)
{
    forBothPaths([&](GraphicsPath& p) { p.arc(x + w / 2, y + h / 2, w / 2, h / 2, 0, kFullTurn, false); });
    extend(x - 1, y - 1);
    extend(x + w + 2, y + h + 2);
    setPen(x + w, y + h / 2);
    changed();
}

void GraphicsNode::moveTo(float x, float y)
{
    forBothPaths([&](GraphicsPath& p) { p.moveTo(x, y); });
    m_includePen = false;
    m_penX = x;
    m_penY = y;
    changed();
}

void GraphicsNode::lineTo(float x, float y)
{
    forBothPaths([&](GraphicsPath& p) { p.lineTo(x, y); });
    setPen(x, y);
    changed();
}

void GraphicsNode::curveTo(float cx, float cy, float ax, float ay)
{
    forBothPaths([&](GraphicsPath& p) { p.quadTo(cx, cy, ax, ay); });
    extend(cx, cy);
    extend(ax, ay);
    setPen(ax, ay);
    changed();
}

void GraphicsNode::cubicCurveTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay)
{
    forBothPaths([&](GraphicsPath& p) { p.cubicTo(c1x, c1y, c2x, c2y, ax, ay); });
    extend(c1x, c1y);
    extend(c2x, c2y);
    extend(ax, ay);
    setPen(ax, ay);
    changed();
}

void GraphicsNode::drawArc(float x, float y, float r, float start, float end, bool anticlockwise)
{
    // The path's end is moved by a full turn so that the arc sweeps the requested way. Example:
    // clockwise from 3 to 1 becomes 3 to about 7.28. Equal angles give a full circle.
    float pathEnd = end;
    if (anticlockwise && start <= end)
        pathEnd = static_cast<float>(end - kFullTurnDouble);
    else if (!anticlockwise && start >= end)
        pathEnd = static_cast<float>(end + kFullTurnDouble);
    forBothPaths([&](GraphicsPath& p) {
        p.lastX = m_penX;
        p.lastY = m_penY;
        p.arc(x, y, r, r, start, pathEnd, anticlockwise);
    });
    // The bounds use the original angles, ordered low to high.
    if (anticlockwise)
        extendWithArc(x, y, r, end, start);
    else
        extendWithArc(x, y, r, start, end);
    setPen(x + r * std::cos(end), y + r * std::sin(end));
    changed();
}

void GraphicsNode::extendWithArc(float x, float y, float r, float a0, float a1)
{
    if (!std::isfinite(a0) || !std::isfinite(a1))
        return;
    // Angles within 0.01 of each other are measured as a whole circle.
    if (std::fabs(a0 - a1) < 0.01f) {
        extend(x - r, y - r);
        extend(x + r, y + r);
        return;
    }
    if (a0 > a1)
        a1 += kFullTurn;
    // The box starts from the two endpoints. Each quarter angle crossed then pushes one side out
    // to the full radius. Example: 0.5 to 2 crosses only quarter 1, so maxY becomes r.
    float maxX = std::max(r * std::cos(a0), r * std::cos(a1));
    float minX = std::min(r * std::cos(a0), r * std::cos(a1));
    float maxY = std::max(r * std::sin(a0), r * std::sin(a1));
    float minY = std::min(r * std::sin(a0), r * std::sin(a1));
    // The quarter angles the arc passes (the negative ones do not count). Four in a row reach
    // every side, so at most four are looked at however long the arc is.
    double first = std::max(std::ceil(double(a0) / kQuarterTurn), 0.0);
    double last = std::trunc(double(a1) / kQuarterTurn);
    for (double i = first; i <= last && i < first + 4; ++i) {
        switch (static_cast<int>(std::fmod(i, 4.0))) {
        case 0:
            maxX = r;
            break;
        case 1:
            maxY = r;
            break;
        case 2:
            minX = -r;
            break;
        default:
            minY = -r;
            break;
        }
    }
    // The extremes are rounded outward to whole pixels.
    extend(std::floor(minX) + x, std::floor(minY) + y);
    extend(std::ceil(maxX) + x, std::ceil(maxY) + y);
}

void GraphicsNode::clear()
{
    // The pen, the extents and the stroke padding are kept. Only the paths and the current fill
    // and stroke go.
    m_paths.clear();
    m_fill = nullptr;
    m_stroke = nullptr;
    changed();
}

void GraphicsNode::dispose()
{
    // This marks the content changed and drops the cached texture, without invalidating the node.
    m_contentChanged = true;
    cachedTexture = nullptr;
}

} // namespace vesko::nr
