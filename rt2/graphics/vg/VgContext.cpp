#include "rt2/graphics/vg/VgContext.h"

#include <algorithm>
#include <cmath>

#include "rt2/graphics/vg/ImageCommand.h"
#include "rt2/graphics/vg/TextCommand.h"
#include "rt2/graphics/vg/VgGradient.h"

namespace vesko {

namespace {

// Single-precision values of 2 pi and pi / 2, as the arc segment table uses them.
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

bool pointsEqual(float x1, float y1, float x2, float y2, float tolerance)
{
    float dx = x2 - x1;
    float dy = y2 - y1;
    return dx * dx + dy * dy < tolerance * tolerance;
}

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

float triangleArea2(float ax, float ay, float bx, float by, float cx, float cy)
{
    float abx = bx - ax;
    float aby = by - ay;
    float acx = cx - ax;
    float acy = cy - ay;
    return acx * aby - abx * acy;
}

// Turns a path round for the fill. A closed path (or one back at its start) keeps its first
// point first, where its stroke and dashes begin; an open one is reversed whole. Doing it
// twice gives the path back.
void reversePath(VgPoint* pts, const VgPath& path)
{
    if (path.closed || path.openLoop)
        std::reverse(pts + 1, pts + path.count);
    else
        std::reverse(pts, pts + path.count);
}

// Where the path's j-th point (in its own order) lies after a reversal.
int pathIndex(const VgPath& path, int j)
{
    if (!path.reversed)
        return j;
    if (path.closed || path.openLoop)
        return j > 0 ? path.count - j : 0;
    return path.count - 1 - j;
}

float polygonArea(const VgPoint* points, int count)
{
    float area = 0;
    for (int i = 2; i < count; ++i)
        area += triangleArea2(
            points[0].x, points[0].y, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    return area * 0.5f;
}

} // namespace

std::unique_ptr<VgContext> VgContext::create(const VgBackend& backend)
{
    auto context = std::make_unique<VgContext>(CreateKey {}, backend);
    if (context->m_backend.create && !context->m_backend.create(context->m_backend.user)) {
        // The back end made nothing that needs releasing.
        context->m_backend.destroy = nullptr;
        return nullptr;
    }
    return context;
}

VgContext::VgContext(CreateKey, const VgBackend& backend)
    : m_backend(backend)
{
    m_commands.reserve(256);
    for (PathCache* cache : { &m_cache, &m_rectCache }) {
        cache->points.reserve(128);
        cache->paths.reserve(16);
        cache->verts.reserve(256);
    }
    save();
    reset();
    setDevicePixelRatio(1);
}

VgContext::~VgContext()
{
    for (int& texture : m_gradientTextures) {
        if (texture)
            retireTexture(texture);
        texture = 0;
    }
    deleteRetiredTextures();
    if (m_backend.destroy)
        m_backend.destroy(m_backend.user);
}

void VgContext::setDevicePixelRatio(float ratio)
{
    // A ratio from outside that is not a positive number would make every tolerance useless.
    if (!(ratio > 0) || !std::isfinite(ratio))
        ratio = 1;
    // Fine enough that a curve and its flattening differ by less than a tenth of a pixel.
    m_tessTol = 0.05f / ratio;
    m_distTol = 0.01f / ratio;
    m_fringeWidth = 1.0f / ratio;
    m_devicePixelRatio = ratio;
}

void VgContext::beginFrame(int width, int height, float ratio)
{
    m_stateCount = 0;
    save();
    reset();
    setDevicePixelRatio(ratio);
    m_viewWidth = std::max(width, 0);
    m_viewHeight = std::max(height, 0);
    if (m_backend.viewport)
        m_backend.viewport(m_backend.user, width, height, m_devicePixelRatio);
}

void VgContext::endFrame(int flipY)
{
    // The current path is the canvas's, not the frame's: it stays for the calls after a
    // read-back or the next frame, as it does in a browser.
    if (m_backend.flush)
        m_backend.flush(m_backend.user, flipY);
    deleteRetiredTextures();
}

void VgContext::save()
{
    if (m_stateCount >= kMaxStates)
        return;
    if (m_stateCount > 0) {
        m_states[m_stateCount] = m_states[m_stateCount - 1];
        m_states[m_stateCount].clips = 0;
    }
    ++m_stateCount;
}

void VgContext::restore()
{
    if (m_stateCount <= 0)
        return;
    if (m_backend.restoreClip) {
        for (int i = 0; i < state().clips; ++i)
            m_backend.restoreClip(m_backend.user);
    }
    if (m_stateCount > 1)
        --m_stateCount;
}

void VgContext::reset()
{
    State& s = state();
    s = State {};
    s.composite = vgCompositeForOperation(0);
    s.fill = VgPaint::solid({ 0, 0, 0, 1 });
    s.stroke = VgPaint::solid({ 0, 0, 0, 1 });
}

void VgContext::translate(float x, float y)
{
    vgTransformPremultiply(state().xform, { 1, 0, 0, 1, x, y });
}

void VgContext::rotate(float angle)
{
    float cs = std::cos(angle);
    float sn = std::sin(angle);
    vgTransformPremultiply(state().xform, { cs, sn, -sn, cs, 0, 0 });
}

void VgContext::scale(float x, float y)
{
    vgTransformPremultiply(state().xform, { x, 0, 0, y, 0, 0 });
}

void VgContext::transform(float a, float b, float c, float d, float e, float f)
{
    vgTransformPremultiply(state().xform, { a, b, c, d, e, f });
}

void VgContext::resetTransform()
{
    state().xform = kVgIdentity;
}

void VgContext::setStrokeWidth(float width)
{
    state().strokeWidth = width;
}

void VgContext::setLineCap(VgLineCap cap)
{
    state().lineCap = cap;
}

void VgContext::setShadow(const VgColor& color, float blur, float offsetX, float offsetY)
{
    State& s = state();
    s.shadowColor = color;
    s.shadowBlur = std::isfinite(blur) ? std::clamp(blur, 0.0f, 200.0f) : 0.0f;
    s.shadowOffsetX = std::isfinite(offsetX) ? offsetX : 0.0f;
    s.shadowOffsetY = std::isfinite(offsetY) ? offsetY : 0.0f;
}

bool VgContext::shadowActive() const
{
    const State& s = state();
    return s.shadowColor.a > 0 && (s.shadowBlur > 0 || s.shadowOffsetX != 0 || s.shadowOffsetY != 0);
}

std::vector<VgContext::ShadowCopy> VgContext::shadowCopies(int rings) const
{
    const State& s = state();
    std::vector<ShadowCopy> copies { { s.shadowOffsetX, s.shadowOffsetY } };
    if (s.shadowBlur <= 0)
        return copies;
    for (int ring = 1; ring <= rings; ++ring) {
        const float r = s.shadowBlur * float(ring) / float(rings + 1);
        for (int k = 0; k < 8; ++k) {
            const float a = float(k) * 0.7853982f;
            copies.push_back({ s.shadowOffsetX + r * std::cos(a), s.shadowOffsetY + r * std::sin(a) });
        }
    }
    return copies;
}

float VgContext::shadowCopyAlpha(float alpha, size_t copies)
{
    // The copies together reach the shadow's alpha where they all overlap.
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    return copies <= 1 ? alpha : 1.0f - std::pow(1.0f - alpha, 1.0f / float(copies));
}

template <typename Emit> void VgContext::castShadow(PathCache& cache, const VgPaint& shapePaint, Emit emit)
{
    auto shift = [&cache](float dx, float dy) {
        for (VgPath& path : cache.paths) {
            for (auto [vertices, count] :
                { std::pair { path.fill, path.fillCount }, { path.stroke, path.strokeCount } }) {
                auto* moved = const_cast<VgVertex*>(vertices);
                for (int i = 0; moved && i < count; ++i) {
                    moved[i].x += dx;
                    moved[i].y += dy;
                }
            }
        }
        cache.bounds[0] += dx;
        cache.bounds[2] += dx;
        cache.bounds[1] += dy;
        cache.bounds[3] += dy;
    };
    castShadowWith(shapePaint, shift, emit);
}

void VgContext::castShadowWith(const VgPaint& shapePaint, const std::function<void(float, float)>& shift,
    const std::function<void(const VgPaint&, const VgCompositeState&)>& emit)
{
    if (!shadowActive() || state().clearing)
        return;
    const State& s = state();
    const float shapeAlpha = shapePaint.innerColor.a;
    if (m_backend.shadowBegin && m_backend.shadowEnd) {
        // The shape alone, where the shadow falls (a shape beyond the canvas may cast one onto
        // it), which the back end blurs: in its own paint, moved along, for the alpha of a
        // gradient or pattern.
        m_backend.shadowBegin(m_backend.user);
        shift(s.shadowOffsetX, s.shadowOffsetY);
        VgPaint moved = shapePaint;
        moved.xform[4] += s.shadowOffsetX;
        moved.xform[5] += s.shadowOffsetY;
        emit(moved, vgCompositeForOperation(0));
        shift(-s.shadowOffsetX, -s.shadowOffsetY);
        m_backend.shadowEnd(m_backend.user, s.shadowColor, s.shadowBlur, 0, 0, s.composite);
        return;
    }
    const std::vector<ShadowCopy> copies = shadowCopies(2);
    VgColor color = s.shadowColor;
    color.a = shadowCopyAlpha(color.a * std::clamp(shapeAlpha, 0.0f, 1.0f), copies.size());
    const VgPaint paint = VgPaint::solid(color);
    for (const ShadowCopy& copy : copies) {
        shift(copy.dx, copy.dy);
        emit(paint, s.composite);
        shift(-copy.dx, -copy.dy);
    }
}

void VgContext::queueShadowText(std::unique_ptr<TextCommand> command, float alpha)
{
    if (!command || !m_backend.text)
        return;
    const State& s = state();
    if (blursShadows()) {
        m_backend.shadowBegin(m_backend.user);
        m_backend.text(m_backend.user, std::move(command), vgCompositeForOperation(0),
            VgPaint::solid({ 1, 1, 1, alpha * s.alpha }), s.scissor);
        m_backend.shadowEnd(m_backend.user, s.shadowColor, s.shadowBlur, 0, 0, s.composite);
        return;
    }
    m_backend.text(m_backend.user, std::move(command), s.composite,
        VgPaint::solid({ 1, 1, 1, alpha * s.alpha }), s.scissor);
}

void VgContext::setLineJoin(VgLineJoin join)
{
    state().lineJoin = join;
}

void VgContext::setMiterLimit(float limit)
{
    state().miterLimit = limit;
}

void VgContext::setLineDash(std::vector<float> dashes, float offset)
{
    state().dashes = std::move(dashes);
    state().dashOffset = offset;
}

void VgContext::dashPaths(const PathCache& source, float scale)
{
    const State& s = state();
    m_dashCache.points.clear();
    m_dashCache.paths.clear();
    float total = 0;
    for (float dash : s.dashes)
        total += dash * scale;
    PathCache* saved = m_current;
    m_current = &m_dashCache;
    const size_t count = s.dashes.size();
    for (const VgPath& path : source.paths) {
        if (path.count < 2)
            continue;
        const VgPoint* pts = source.points.data() + path.first;
        // The path's own order, which a reversal for the fill turned round.
        auto at = [&](int j) -> const VgPoint& { return pts[pathIndex(path, j % path.count)]; };
        // Where the offset puts the start of each sub-path in the pattern.
        float phase = std::fmod(s.dashOffset * scale, total);
        if (phase < 0)
            phase += total;
        size_t index = 0;
        while (phase >= s.dashes[index] * scale) {
            phase -= s.dashes[index] * scale;
            index = (index + 1) % count;
        }
        float left = s.dashes[index] * scale - phase;
        bool on = (index % 2) == 0;
        if (on) {
            addPath();
            addPoint(at(0).x, at(0).y, VG_PT_CORNER);
        }
        const int segments = path.closed || path.openLoop ? path.count : path.count - 1;
        // A bound on the pieces a path can make, against tiny dashes on long paths.
        int pieces = 0;
        for (int j = 0; j < segments && pieces < 100000; ++j) {
            const VgPoint& a = at(j);
            const VgPoint& b = at(j + 1);
            const float length = std::hypot(b.x - a.x, b.y - a.y);
            float done = 0;
            while (length - done > left && pieces < 100000) {
                done += left;
                const float t = done / length;
                const float x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
                if (on) {
                    addPoint(x, y, VG_PT_CORNER);
                } else {
                    addPath();
                    addPoint(x, y, VG_PT_CORNER);
                }
                on = !on;
                index = (index + 1) % count;
                left = s.dashes[index] * scale;
                ++pieces;
            }
            left -= length - done;
            if (on)
                addPoint(b.x, b.y, VG_PT_CORNER);
        }
    }
    finishPaths();
    m_current = saved;
}

void VgContext::setGlobalAlpha(float alpha)
{
    state().alpha = alpha;
}

void VgContext::setCompositeOperation(int operation)
{
    state().composite = vgCompositeForOperation(operation);
    state().clearing = operation == kVgClearOperation;
}

VgPaint VgContext::shapePaint(const VgPaint& style) const
{
    const State& s = state();
    if (s.clearing)
        return VgPaint::solid({ 0, 0, 0, 1 });
    VgPaint paint = style;
    vgTransformMultiply(paint.xform, s.xform);
    paint.innerColor.a *= s.alpha;
    paint.outerColor.a *= s.alpha;
    return paint;
}

void VgContext::setFillColor(const VgColor& color)
{
    state().fill = VgPaint::solid(color);
}

void VgContext::setStrokeColor(const VgColor& color)
{
    state().stroke = VgPaint::solid(color);
}

void VgContext::setFillPaint(const VgPaint& paint)
{
    state().fill = paint;
}

void VgContext::setStrokePaint(const VgPaint& paint)
{
    state().stroke = paint;
}

void VgContext::retireTexture(int image)
{
    if (image)
        m_retiredTextures.push_back(image);
}

void VgContext::deleteRetiredTextures()
{
    if (m_backend.deleteTexture) {
        for (int image : m_retiredTextures)
            m_backend.deleteTexture(m_backend.user, image);
    }
    m_retiredTextures.clear();
}

VgPaint VgContext::gradientPaint(VgStyle style, const VgGradientStop* stops, int count)
{
    VgPaint paint = VgPaint::solid({ 1, 1, 1, 1 });
    paint.feather = 0;
    int& slot = m_gradientTextures[styleIndex(style)];
    retireTexture(slot);
    slot = 0;
    // A negative count marks degenerate geometry: the style draws nothing and needs no texture.
    if (count < 0) {
        paint.kind = VgPaintKind::Nothing;
        return paint;
    }

    std::vector<uint8_t> texels(kGradientTextureSize * 4);
    vgRasterizeGradient(stops, count, texels.data());
    if (m_backend.createTexture)
        slot = m_backend.createTexture(
            m_backend.user, VG_TEXTURE_RGBA, kGradientTextureSize, 1, VG_IMAGE_NEAREST, texels.data());
    paint.image = slot;
    if (!slot)
        paint.kind = VgPaintKind::Nothing;
    return paint;
}

VgPaint VgContext::linearGradient(
    VgStyle style, const VgGradientStop* stops, int count, float x0, float y0, float x1, float y1)
{
    float dx = x1 - x0;
    float dy = y1 - y0;
    float length = std::sqrt(dx * dx + dy * dy);
    // A gradient of zero length paints nothing, as in a browser.
    bool valid = length > 1e-6f && std::isfinite(length) && std::isfinite(x0) && std::isfinite(y0);
    VgPaint paint = gradientPaint(style, valid ? stops : nullptr, valid ? count : -1);
    if (paint.kind == VgPaintKind::Nothing)
        return paint;
    // The paint space's x axis runs along the gradient, one gradient length per texture width,
    // so that vertical and diagonal gradients sample the texture along their own direction.
    dx /= length;
    dy /= length;
    paint.xform = { dx, dy, -dy, dx, x0, y0 };
    paint.extent = { length, length };
    paint.radius = 0;
    return paint;
}

VgPaint VgContext::radialGradient(VgStyle style, const VgGradientStop* stops, int count, float x0, float y0,
    float r0, float x1, float y1, float r1)
{
    // The two-circle form: the gradient runs from the circle (x0, y0, r0) to (x1, y1, r1). Two
    // equal circles paint nothing.
    bool valid = r0 >= 0 && r1 >= 0 && std::isfinite(r0) && std::isfinite(r1) && std::isfinite(x0)
        && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) && !(x0 == x1 && y0 == y1 && r0 == r1);
    VgPaint paint = gradientPaint(style, valid ? stops : nullptr, valid ? count : -1);
    if (paint.kind == VgPaintKind::Nothing)
        return paint;
    paint.xform = { 1, 0, 0, 1, x0, y0 };
    paint.extent = { x1 - x0, y1 - y0 };
    paint.radius = r0;
    paint.feather = r1;
    paint.kind = VgPaintKind::RadialStops;
    return paint;
}

VgPaint VgContext::conicGradient(
    VgStyle style, const VgGradientStop* stops, int count, float startAngle, float x, float y)
{
    // The gradient goes clockwise round (x, y), offset 0 at startAngle from the x axis.
    bool valid = std::isfinite(startAngle) && std::isfinite(x) && std::isfinite(y);
    VgPaint paint = gradientPaint(style, valid ? stops : nullptr, valid ? count : -1);
    if (paint.kind == VgPaintKind::Nothing)
        return paint;
    paint.xform = { 1, 0, 0, 1, x, y };
    paint.extent = { 1, 1 };
    paint.radius = startAngle;
    paint.kind = VgPaintKind::ConicStops;
    return paint;
}

VgPaint VgContext::pattern(
    VgStyle style, unsigned texture, int width, int height, int repeat, const VgTransform& transform)
{
    VgPaint paint = VgPaint::solid({ 1, 1, 1, 1 });
    int& slot = m_gradientTextures[styleIndex(style)];
    retireTexture(slot);
    slot = m_backend.wrapTexture ? m_backend.wrapTexture(m_backend.user, texture, width, height) : 0;
    if (!slot) {
        paint.kind = VgPaintKind::Nothing;
        return paint;
    }
    paint.kind = VgPaintKind::Pattern;
    paint.image = slot;
    paint.xform = transform;
    paint.extent = { float(width), float(height) };
    paint.radius = 1;
    paint.feather = float(repeat & 3);
    return paint;
}

void VgContext::appendCommands(const float* values, int count)
{
    size_t start = m_commands.size();
    m_commands.insert(m_commands.end(), values, values + count);
    float* v = m_commands.data() + start;
    int command = static_cast<int>(v[0]);
    if (command == MoveTo) {
        m_subpathX = v[1];
        m_subpathY = v[2];
    }
    if (command == Close) {
        m_commandX = m_subpathX;
        m_commandY = m_subpathY;
    } else if (command != Winding) {
        m_commandX = v[count - 2];
        m_commandY = v[count - 1];
    }
    const VgTransform& xf = state().xform;
    int i = 0;
    while (i < count) {
        switch (static_cast<int>(v[i])) {
        case MoveTo:
        case LineTo:
            vgTransformPoint(xf, v[i + 1], v[i + 2], v[i + 1], v[i + 2]);
            i += 3;
            break;
        case BezierTo:
            vgTransformPoint(xf, v[i + 1], v[i + 2], v[i + 1], v[i + 2]);
            vgTransformPoint(xf, v[i + 3], v[i + 4], v[i + 3], v[i + 4]);
            vgTransformPoint(xf, v[i + 5], v[i + 6], v[i + 5], v[i + 6]);
            i += 7;
            break;
        case Winding:
            i += 2;
            break;
        default:
            i += 1;
            break;
        }
    }
}

void VgContext::beginPath()
{
    m_cache.points.clear();
    m_cache.paths.clear();
    m_commands.clear();
    m_flattenPosition = 0;
}

void VgContext::moveTo(float x, float y)
{
    float values[] = { MoveTo, x, y };
    appendCommands(values, 3);
}

void VgContext::moveToDevice(float deviceX, float deviceY, float x, float y)
{
    const VgTransform saved = state().xform;
    state().xform = kVgIdentity;
    moveTo(deviceX, deviceY);
    state().xform = saved;
    m_commandX = x;
    m_commandY = y;
    m_subpathX = x;
    m_subpathY = y;
}

void VgContext::lineTo(float x, float y)
{
    float values[] = { LineTo, x, y };
    appendCommands(values, 3);
}

void VgContext::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    float values[] = { BezierTo, c1x, c1y, c2x, c2y, x, y };
    appendCommands(values, 7);
}

void VgContext::quadTo(float cx, float cy, float x, float y)
{
    float x0 = m_commandX;
    float y0 = m_commandY;
    float values[] = { BezierTo, x0 + 2.0f / 3.0f * (cx - x0), y0 + 2.0f / 3.0f * (cy - y0),
        x + 2.0f / 3.0f * (cx - x), y + 2.0f / 3.0f * (cy - y), x, y };
    appendCommands(values, 7);
}

void VgContext::arc(float cx, float cy, float r, float a0, float a1, VgWinding direction)
{
    // A whole circle once the sweep in the arc's direction reaches 2 pi; otherwise the end
    // within one turn of the start in that direction.
    float da = a1 - a0;
    if (direction == VgWinding::Clockwise) {
        if (da >= kTwoPi)
            da = kTwoPi;
        else
            // Non-finite angles are handled below; fmod keeps huge ones from looping forever.
            da = da < 0 ? std::fmod(da, kTwoPi) + kTwoPi : da;
    } else {
        if (da <= -kTwoPi)
            da = -kTwoPi;
        else
            da = da > 0 ? std::fmod(da, kTwoPi) - kTwoPi : da;
    }
    if (!std::isfinite(da))
        da = 0;
    int segments = std::max(1, std::min(5, vgSaturateInt(std::fabs(da) / kHalfPi + 0.5f, 0, 5)));
    float hda = (da / static_cast<float>(segments)) / 2.0f;
    float kappa = std::fabs(4.0f / 3.0f * (1.0f - std::cos(hda)) / std::sin(hda));
    if (!std::isfinite(kappa))
        kappa = 0;
    if (direction == VgWinding::CounterClockwise)
        kappa = -kappa;

    float values[3 + 5 * 7];
    int count = 0;
    float px = 0, py = 0, ptanx = 0, ptany = 0;
    for (int i = 0; i <= segments; ++i) {
        float a = a0 + da * (static_cast<float>(i) / static_cast<float>(segments));
        float dx = std::cos(a);
        float dy = std::sin(a);
        float x = cx + dx * r;
        float y = cy + dy * r;
        float tanx = -dy * r * kappa;
        float tany = dx * r * kappa;
        if (i == 0) {
            values[count++] = m_commands.empty() ? MoveTo : LineTo;
            values[count++] = x;
            values[count++] = y;
        } else {
            values[count++] = BezierTo;
            values[count++] = px + ptanx;
            values[count++] = py + ptany;
            values[count++] = x - tanx;
            values[count++] = y - tany;
            values[count++] = x;
            values[count++] = y;
        }
        px = x;
        py = y;
        ptanx = tanx;
        ptany = tany;
    }
    appendCommands(values, count);
}

void VgContext::rect(float x, float y, float w, float h)
{
    // Clockwise on the screen from its origin, as browsers give it (its direction counts for the
    // non-zero rule and its dashes).
    float values[] = { MoveTo, x, y, LineTo, x + w, y, LineTo, x + w, y + h, LineTo, x, y + h, Close };
    appendCommands(values, 13);
    // The batch ends with a close: the current point is the rectangle's origin, where the
    // closed sub-path began.
    m_commandX = x;
    m_commandY = y;
    m_subpathX = x;
    m_subpathY = y;
}

void VgContext::closePath()
{
    float values[] = { Close };
    appendCommands(values, 1);
}

void VgContext::addPath()
{
    VgPath path;
    path.first = static_cast<int>(m_current->points.size());
    path.winding = VgWinding::CounterClockwise;
    m_current->paths.push_back(path);
}

void VgContext::addPoint(float x, float y, uint8_t flags)
{
    if (m_current->paths.empty())
        return;
    VgPath& path = m_current->paths.back();
    if (path.count > 0 && !m_current->points.empty()) {
        VgPoint& last = m_current->points.back();
        if (pointsEqual(last.x, last.y, x, y, m_distTol)) {
            last.flags |= flags;
            return;
        }
    }
    VgPoint point {};
    point.x = x;
    point.y = y;
    point.flags = flags;
    m_current->points.push_back(point);
    ++path.count;
}

void VgContext::tessellateBezier(
    float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int level, uint8_t flags)
{
    if (level > 10)
        return;
    float dx = x4 - x1;
    float dy = y4 - y1;
    float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    if ((d2 + d3) * (d2 + d3) < m_tessTol * (dx * dx + dy * dy)) {
        addPoint(x4, y4, flags);
        return;
    }
    float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
    float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
    float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
    float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
    float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
    float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
    tessellateBezier(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1, 0);
    tessellateBezier(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1, flags);
}

void VgContext::reopenLastPath()
{
    if (m_current->paths.empty())
        return;
    VgPath& path = m_current->paths.back();
    VgPoint* pts = m_current->points.data() + path.first;
    if (path.reversed) {
        reversePath(pts, path);
        path.reversed = false;
    }
    if (path.openLoop) {
        ++path.count;
        path.openLoop = false;
    }
}

void VgContext::continueAfterClose()
{
    if (m_current->paths.empty() || !m_current->paths.back().closed || m_current->paths.back().count <= 0)
        return;
    const VgPath& closed = m_current->paths.back();
    const VgPoint start = m_current->points[static_cast<size_t>(closed.first)];
    addPath();
    addPoint(start.x, start.y, VG_PT_CORNER);
}

void VgContext::flattenPaths()
{
    const size_t end = m_commands.size();
    size_t i = m_flattenPosition;
    const float* c = m_commands.data();
    if (i < end)
        reopenLastPath();
    while (i < end) {
        switch (static_cast<int>(c[i])) {
        case MoveTo:
            addPath();
            addPoint(c[i + 1], c[i + 2], VG_PT_CORNER);
            i += 3;
            break;
        case LineTo:
            continueAfterClose();
            if (m_current->paths.empty())
                addPath();
            addPoint(c[i + 1], c[i + 2], VG_PT_CORNER);
            m_current->paths.back().endTangentX = 0;
            m_current->paths.back().endTangentY = 0;
            i += 3;
            break;
        case BezierTo:
            continueAfterClose();
            if (!m_current->paths.empty() && m_current->paths.back().count > 0) {
                VgPath& path = m_current->paths.back();
                const VgPoint last = m_current->points[static_cast<size_t>(path.first + path.count - 1)];
                // The curve's own directions at its ends: the first control point that differs
                // from the start, and the last one that differs from the end.
                const float xs[4] = { last.x, c[i + 1], c[i + 3], c[i + 5] };
                const float ys[4] = { last.y, c[i + 2], c[i + 4], c[i + 6] };
                float sx = 0, sy = 0, ex = 0, ey = 0;
                for (int k = 1; k < 4 && sx == 0 && sy == 0; ++k) {
                    if (!pointsEqual(xs[k], ys[k], xs[0], ys[0], 1e-4f)) {
                        sx = xs[k] - xs[0];
                        sy = ys[k] - ys[0];
                    }
                }
                for (int k = 2; k >= 0 && ex == 0 && ey == 0; --k) {
                    if (!pointsEqual(xs[k], ys[k], xs[3], ys[3], 1e-4f)) {
                        ex = xs[3] - xs[k];
                        ey = ys[3] - ys[k];
                    }
                }
                normalize(sx, sy);
                normalize(ex, ey);
                const int before = path.count;
                tessellateBezier(last.x, last.y, c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5], c[i + 6],
                    0, VG_PT_CORNER);
                VgPath& grown = m_current->paths.back();
                if (grown.count > before) {
                    if (before == 1) {
                        grown.startTangentX = sx;
                        grown.startTangentY = sy;
                    }
                    grown.endTangentX = ex;
                    grown.endTangentY = ey;
                }
            }
            i += 7;
            break;
        case Close:
            if (!m_current->paths.empty())
                m_current->paths.back().closed = true;
            i += 1;
            break;
        case Winding:
            if (!m_current->paths.empty())
                m_current->paths.back().winding = static_cast<VgWinding>(static_cast<int>(c[i + 1]));
            i += 2;
            break;
        default:
            i += 1;
            break;
        }
    }
    m_flattenPosition = end;
    finishPaths();
}

void VgContext::finishPaths()
{
    PathCache& cache = *m_current;
    for (VgPath& path : cache.paths) {
        VgPoint* pts = cache.points.data() + path.first;
        if (path.count >= 2
            && pointsEqual(pts[path.count - 1].x, pts[path.count - 1].y, pts[0].x, pts[0].y, m_distTol)) {
            // The last point stays in the array after the others: reopenLastPath counts it
            // again when the path grows, and an open path's stroke ends there.
            --path.count;
            path.openLoop = !path.closed;
        }
        // A lone point is no shape; the expansions skip it.
        if (path.count < 2)
            continue;
        if (path.count > 2) {
            float area = polygonArea(pts, path.count);
            if ((path.winding == VgWinding::CounterClockwise && area < 0.0f)
                || (path.winding == VgWinding::Clockwise && area > 0.0f)) {
                reversePath(pts, path);
                // A path finished again (a second fill, a longer path) may turn back.
                path.reversed = !path.reversed;
            }
        }
    }
    measurePaths(cache);
}

void VgContext::measurePaths(PathCache& cache)
{
    cache.bounds = { 1e6f, 1e6f, -1e6f, -1e6f };
    for (VgPath& path : cache.paths) {
        if (path.count < 2)
            continue;
        VgPoint* pts = cache.points.data() + path.first;
        VgPoint* p0 = &pts[path.count - 1];
        VgPoint* p1 = &pts[0];
        for (int j = 0; j < path.count; ++j) {
            p0->dx = p1->x - p0->x;
            p0->dy = p1->y - p0->y;
            p0->len = normalize(p0->dx, p0->dy);
            cache.bounds[0] = std::min(cache.bounds[0], p0->x);
            cache.bounds[1] = std::min(cache.bounds[1], p0->y);
            cache.bounds[2] = std::max(cache.bounds[2], p0->x);
            cache.bounds[3] = std::max(cache.bounds[3], p0->y);
            p0 = p1++;
        }
    }
}

void VgContext::fill(bool evenOdd)
{
    State& s = state();
    if (s.fill.kind == VgPaintKind::Nothing)
        return;
    const VgPaint paint = shapePaint(s.fill);
    flattenPaths();
    if (fillByRaster(evenOdd, paint))
        return;
    const bool fringe = m_backend.edgeAntiAlias;
    PathCache& cache = fringe && splitSeams() ? m_seamCache : m_cache;
    m_current = &cache;
    const bool ok = expandFill(fringe ? m_fringeWidth : 0.0f, VgLineJoin::Miter, 2.4f);
    m_current = &m_cache;
    if (!ok)
        return;
    for (VgPath& path : cache.paths)
        path.evenOdd = evenOdd;
    if (m_backend.fill)
        castShadow(cache, paint, [&](const VgPaint& shadow, const VgCompositeState& composite) {
            m_backend.fill(m_backend.user, shadow, composite, s.scissor, m_fringeWidth, cache.bounds.data(),
                cache.paths.data(), static_cast<int>(cache.paths.size()));
        });
    if (m_backend.fill)
        m_backend.fill(m_backend.user, paint, s.composite, s.scissor, m_fringeWidth, cache.bounds.data(),
            cache.paths.data(), static_cast<int>(cache.paths.size()));
}

bool VgContext::splitSeams()
{
    // The seam runs along an edge at the first point and back. Either the closing edge (last
    // point to first) comes back along an edge from a later visit of the first point: the
    // loops are [0, k) and [k + 1, count - 1); or the first edge goes back from a later point
    // to the first: the loops are [1, k) and [k + 1, count). k, and the first loop's end, or
    // -1 when there is no seam.
    struct Seam {
        int k { -1 };
        bool closing { false };
    };
    auto seamOf = [this](const VgPoint* pts, int count) {
        auto same
            = [&](int a, int b) { return pointsEqual(pts[a].x, pts[a].y, pts[b].x, pts[b].y, m_distTol); };
        for (int k = 1; count >= 6 && k + 2 < count; ++k) {
            if (same(k, 0) && same(k + 1, count - 1))
                return Seam { k, true };
            if (k >= 2 && same(k, 1) && same(k + 1, 0))
                return Seam { k, false };
        }
        return Seam {};
    };
    bool any = false;
    for (const VgPath& path : m_cache.paths) {
        if (seamOf(m_cache.points.data() + path.first, path.count).k > 0) {
            any = true;
            break;
        }
    }
    if (!any)
        return false;
    m_seamCache.points.clear();
    m_seamCache.paths.clear();
    PathCache* saved = m_current;
    m_current = &m_seamCache;
    // Loops still to look at, with the path whose direction the fill counts them in.
    struct Loop {
        std::vector<VgPoint> points;
        const VgPath* from;
    };
    std::vector<Loop> work;
    for (const VgPath& path : m_cache.paths) {
        const VgPoint* pts = m_cache.points.data() + path.first;
        work.push_back({ std::vector<VgPoint>(pts, pts + std::max(path.count, 0)), &path });
        while (!work.empty()) {
            Loop loop = std::move(work.back());
            work.pop_back();
            const auto begin = loop.points.begin();
            const Seam seam = seamOf(loop.points.data(), static_cast<int>(loop.points.size()));
            if (seam.k > 0 && seam.closing) {
                work.push_back(
                    { std::vector<VgPoint>(begin + seam.k + 1, loop.points.end() - 1), loop.from });
                work.push_back({ std::vector<VgPoint>(begin, begin + seam.k), loop.from });
                continue;
            }
            if (seam.k > 0) {
                work.push_back({ std::vector<VgPoint>(begin + seam.k + 1, loop.points.end()), loop.from });
                work.push_back({ std::vector<VgPoint>(begin + 1, begin + seam.k), loop.from });
                continue;
            }
            addPath();
            VgPath& added = m_seamCache.paths.back();
            added.winding = loop.from->winding;
            added.reversed = loop.from->reversed;
            added.closed = true;
            for (const VgPoint& point : loop.points)
                addPoint(point.x, point.y, point.flags & VG_PT_CORNER);
        }
    }
    // Each loop turned round for the fill like any path (keeping the count of its direction).
    finishPaths();
    m_current = saved;
    return true;
}

namespace {

// How a transform scales lengths: whether it keeps shapes (the same scale every way, no skew),
// and its largest stretch.
struct TransformScale {
    bool similar { true };
    float scale { 1 };
    float largest { 1 };
};

TransformScale transformScale(const VgTransform& t)
{
    const double a = t[0], b = t[1], c = t[2], d = t[3];
    const double xx = a * a + b * b, yy = c * c + d * d, xy = a * c + b * d;
    const double sum = xx + yy;
    TransformScale result;
    result.similar = std::fabs(xy) <= 1e-5 * sum && std::fabs(xx - yy) <= 1e-5 * sum;
    result.scale = vgTransformAverageScale(t);
    // The singular values' larger one.
    const double half = (xx - yy) * 0.5;
    result.largest = static_cast<float>(std::sqrt(sum * 0.5 + std::sqrt(half * half + xy * xy)));
    return result;
}

} // namespace

bool VgContext::thinStroke() const
{
    const State& s = state();
    const TransformScale ts = transformScale(s.xform);
    // The device pixels the stroke is wide, as expandStrokeGeometry measures it against a pixel.
    const float width = s.strokeWidth * (ts.similar ? ts.scale : ts.largest);
    return !(width >= m_fringeWidth);
}

float VgContext::strokePixels() const
{
    const State& s = state();
    const TransformScale ts = transformScale(s.xform);
    return s.strokeWidth * (ts.similar ? ts.scale : ts.largest) / m_fringeWidth;
}

VgContext::StrokeGeometry VgContext::expandStrokeGeometry(float fringe, float thinWidth)
{
    const State& s = state();
    const VgTransform& t = s.xform;
    const TransformScale ts = transformScale(t);
    const double det = double(t[0]) * t[3] - double(t[1]) * t[2];
    const bool userSpace = !ts.similar;
    if (userSpace && !(std::fabs(det) > 1e-12 * ts.largest * ts.largest))
        return {};
    flattenPaths();
    // Device pixels per unit of the space the outline is made in.
    const float unit = userSpace ? ts.largest : 1.0f;
    const float scale = userSpace ? 1.0f : ts.scale;
    float width = s.strokeWidth * scale;
    StrokeGeometry geometry;
    // NaN widths count as 0.
    width = width > 0 ? std::min(width, 1e6f) : 0.0f;
    const float aa = fringe / unit;
    const float thin = thinWidth / unit;
    if (thinWidth > 0 && width < thin) {
        // Thinner than a pixel: a pixel wide, fainter.
        const float alpha = std::clamp(width / thin, 0.0f, 1.0f);
        geometry.alpha = alpha * alpha;
        width = thin;
    }
    // The outline of the paths of `source`, in the cache it ends up in; null when there is none.
    auto expand = [&](PathCache& source) -> PathCache* {
        PathCache* cache = &source;
        if (userSpace) {
            m_userCache.paths = source.paths;
            m_userCache.points = source.points;
            const VgTransform inverse = vgTransformInverse(t);
            for (VgPoint& point : m_userCache.points)
                vgTransformPoint(inverse, point.x, point.y, point.x, point.y);
            for (VgPath& path : m_userCache.paths) {
                for (auto [x, y] : { std::pair { &path.startTangentX, &path.startTangentY },
                         std::pair { &path.endTangentX, &path.endTangentY } }) {
                    const float tx = inverse[0] * *x + inverse[2] * *y,
                                ty = inverse[1] * *x + inverse[3] * *y;
                    *x = tx;
                    *y = ty;
                    normalize(*x, *y);
                }
            }
            measurePaths(m_userCache);
            cache = &m_userCache;
        }
        // Tolerances in the outline's own units.
        const float tessTol = m_tessTol, distTol = m_distTol;
        m_tessTol /= unit;
        m_distTol /= unit;
        float dashTotal = 0;
        for (float dash : s.dashes)
            dashTotal += dash;
        // A list of zeros strokes solid.
        if (dashTotal > 0 && std::isfinite(dashTotal * scale) && dashTotal * scale > 0) {
            dashPaths(*cache, scale);
            cache = &m_dashCache;
        }
        m_current = cache;
        const bool ok = expandStroke(width * 0.5f, aa, s.lineCap, s.lineJoin, s.miterLimit);
        m_current = &m_cache;
        m_tessTol = tessTol;
        m_distTol = distTol;
        return ok && !cache->paths.empty() ? cache : nullptr;
    };
    PathCache* cache = expand(m_cache);
    const bool folds = cache && std::any_of(cache->paths.begin(), cache->paths.end(), [](const VgPath& path) {
        return path.wide;
    });
    // Lines flatten to the same points however fine: only curves are worth flattening again.
    auto hasCurves = [this] {
        const size_t end = m_commands.size();
        for (size_t i = 0; i < end;) {
            const int command = static_cast<int>(m_commands[i]);
            if (command == BezierTo)
                return true;
            i += command == MoveTo || command == LineTo ? 3 : command == Winding ? 2 : 1;
        }
        return false;
    };
    if (folds && hasCurves()) {
        // A stroke wider than its curves are round: near the centres the segments of the
        // flattening would show. Its curves flattened again, until a segment is about a pixel
        // long where a curve is as round as the stroke is wide.
        const float half = width * unit * 0.5f;
        PathCache* current = m_current;
        const size_t position = m_flattenPosition;
        const float tessTol = m_tessTol;
        m_fineCache.points.clear();
        m_fineCache.paths.clear();
        m_current = &m_fineCache;
        m_flattenPosition = 0;
        m_tessTol = std::min(m_tessTol, 4.0f / (9.0f * half * half));
        flattenPaths();
        m_current = current;
        m_flattenPosition = position;
        m_tessTol = tessTol;
        cache = expand(m_fineCache);
    }
    if (!cache)
        return {};
    if (userSpace) {
        for (VgPath& path : cache->paths) {
            auto* vertices = const_cast<VgVertex*>(path.stroke);
            for (int i = 0; vertices && i < path.strokeCount; ++i)
                vgTransformPoint(t, vertices[i].x, vertices[i].y, vertices[i].x, vertices[i].y);
        }
    }
    geometry.cache = cache;
    // The back end's ramp across the stroke runs over `fringe` of its width.
    geometry.width = width * unit;
    return geometry;
}

void VgContext::stroke()
{
    State& s = state();
    if (s.stroke.kind == VgPaintKind::Nothing)
        return;
    VgPaint paint = shapePaint(s.stroke);
    if (strokeByRaster(paint))
        return;
    const float fringe = m_backend.edgeAntiAlias ? m_fringeWidth : 0.0f;
    const StrokeGeometry geometry = expandStrokeGeometry(fringe, fringe);
    if (!geometry.cache)
        return;
    paint.innerColor.a *= geometry.alpha;
    paint.outerColor.a *= geometry.alpha;
    PathCache* cache = geometry.cache;
    const float width = std::max(geometry.width, m_fringeWidth);
    if (m_backend.stroke)
        castShadow(*cache, paint, [&](const VgPaint& shadow, const VgCompositeState& composite) {
            m_backend.stroke(m_backend.user, shadow, composite, s.scissor, m_fringeWidth, width,
                cache->paths.data(), static_cast<int>(cache->paths.size()));
        });
    if (m_backend.stroke)
        m_backend.stroke(m_backend.user, paint, s.composite, s.scissor, m_fringeWidth, width,
            cache->paths.data(), static_cast<int>(cache->paths.size()));
}

void VgContext::clip(bool evenOdd)
{
    State& s = state();
    flattenPaths();
    calculateJoins(0, VgLineJoin::Miter, 2.4f);
    size_t total = 0;
    for (const VgPath& path : m_cache.paths)
        total += static_cast<size_t>(path.count);
    VgVertex* verts = allocTempVerts(total);
    if (!verts)
        return;
    for (VgPath& path : m_cache.paths) {
        const VgPoint* pts = m_cache.points.data() + path.first;
        path.clip = verts;
        path.clipCount = path.count;
        for (int j = 0; j < path.count; ++j)
            *verts++ = { pts[j].x, pts[j].y, 0.5f, 1.0f };
        path.fill = nullptr;
        path.fillCount = 0;
        path.stroke = nullptr;
        path.strokeCount = 0;
        path.evenOdd = evenOdd;
    }
    if (m_cache.paths.empty()) {
        // An empty clip region: nothing drawn afterwards shows.
        addPath();
    }
    ++s.clips;
    if (m_backend.clip)
        m_backend.clip(
            m_backend.user, s.composite, m_cache.paths.data(), static_cast<int>(m_cache.paths.size()));
}

void VgContext::fillRect(float x, float y, float w, float h)
{
    fillOrClearRect(x, y, w, h, false);
}

void VgContext::clearRect(float x, float y, float w, float h)
{
    fillOrClearRect(x, y, w, h, true);
}

bool VgContext::wholePixelBox(float x, float y, float w, float h, std::array<int, 4>& box) const
{
    const VgTransform& t = state().xform;
    if (t[1] != 0 || t[2] != 0)
        return false;
    // Mapped edges on whole pixels: the fill would cover exactly these pixels (its anti-aliased
    // fringe also reaches the pixels just outside, which a clear must not touch).
    const double edges[4] = { double(t[0]) * x + t[4], double(t[0]) * (double(x) + w) + t[4],
        double(t[3]) * y + t[5], double(t[3]) * (double(y) + h) + t[5] };
    constexpr double kLimit = 1 << 30;
    for (double edge : edges) {
        if (!(std::fabs(edge) < kLimit) || edge != std::floor(edge))
            return false;
    }
    box = { static_cast<int>(std::min(edges[0], edges[1])), static_cast<int>(std::min(edges[2], edges[3])),
        static_cast<int>(std::max(edges[0], edges[1])), static_cast<int>(std::max(edges[2], edges[3])) };
    return true;
}

bool VgContext::clearWholePixels(float x, float y, float w, float h)
{
    const State& s = state();
    std::array<int, 4> box;
    if (!m_backend.clearRect || s.scissor.extent[0] >= -0.5f || s.scissor.extent[1] >= -0.5f
        || !wholePixelBox(x, y, w, h, box))
        return false;
    const auto [x0, y0, x1, y1] = box;
    if (x1 > x0 && y1 > y0)
        m_backend.clearRect(m_backend.user, x0, y0, x1 - x0, y1 - y0);
    return true;
}

bool VgContext::paintWholePixels(float x, float y, float w, float h)
{
    const State& s = state();
    // An opaque plain colour laid source-over, with nothing around it (no shadow, no clip)
    // replaces what it covers: the same pixels as a clear to its colour.
    if (!m_backend.paintRect || s.clearing || s.fill.kind != VgPaintKind::Plain || s.fill.image
        || !(s.fill.innerColor == s.fill.outerColor) || s.fill.innerColor.a * s.alpha != 1
        || !(s.composite == VgCompositeState {}) || shadowActive() || s.scissor.extent[0] >= -0.5f
        || s.scissor.extent[1] >= -0.5f)
        return false;
    for (int i = 0; i < m_stateCount; ++i) {
        if (m_states[i].clips)
            return false;
    }
    std::array<int, 4> box;
    if (!wholePixelBox(x, y, w, h, box))
        return false;
    // The back end keeps the box inside the target.
    const auto [x0, y0, x1, y1] = box;
    if (x1 <= x0 || y1 <= y0)
        return false;
    return m_backend.paintRect(m_backend.user, x0, y0, x1 - x0, y1 - y0, s.fill.innerColor);
}

void VgContext::fillOrClearRect(float x, float y, float w, float h, bool clear)
{
    if (clear && clearWholePixels(x, y, w, h))
        return;
    if (!clear && paintWholePixels(x, y, w, h))
        return;
    State& s = state();
    if (!clear && s.fill.kind == VgPaintKind::Nothing)
        return;
    m_rectCache.points.clear();
    m_rectCache.paths.clear();
    m_current = &m_rectCache;
    addPath();
    const float corners[4][2] = { { x, y }, { x + w, y }, { x + w, y + h }, { x, y + h } };
    for (const auto& corner : corners) {
        float tx, ty;
        vgTransformPoint(s.xform, corner[0], corner[1], tx, ty);
        addPoint(tx, ty, VG_PT_CORNER);
    }
    m_rectCache.paths.back().closed = true;
    finishPaths();
    // A rectangle on whole device pixels needs no anti-aliased fringe (which would blend a
    // translucent pixel-sized rectangle twice).
    const VgTransform& t = s.xform;
    const float edges[4] = { t[0] * x + t[4], t[0] * (x + w) + t[4], t[3] * y + t[5], t[3] * (y + h) + t[5] };
    bool aligned = t[1] == 0 && t[2] == 0;
    for (float edge : edges)
        aligned = aligned && edge == std::floor(edge);
    const bool fringe = m_backend.edgeAntiAlias && !aligned;
    bool ok = expandFill(fringe ? m_fringeWidth : 0.0f, VgLineJoin::Miter, 2.4f);
    for (VgPath& path : m_rectCache.paths)
        path.evenOdd = false;
    m_current = &m_cache;
    if (!ok)
        return;

    VgPaint paint = s.fill;
    VgCompositeState composite = s.composite;
    if (clear) {
        // Coverage takes the destination away, as destination-out with an opaque source: the
        // anti-aliased edge clears in part, and nothing outside the rectangle is touched.
        paint = VgPaint::solid({ 0, 0, 0, 1 });
        composite = { VG_ZERO, VG_ONE_MINUS_SRC_ALPHA, VG_ZERO, VG_ONE_MINUS_SRC_ALPHA };
    } else {
        paint = shapePaint(s.fill);
    }
    if (m_backend.fill && !clear)
        castShadow(m_rectCache, paint, [&](const VgPaint& shadow, const VgCompositeState& shadowComposite) {
            m_backend.fill(m_backend.user, shadow, shadowComposite, s.scissor, m_fringeWidth,
                m_rectCache.bounds.data(), m_rectCache.paths.data(),
                static_cast<int>(m_rectCache.paths.size()));
        });
    if (m_backend.fill)
        m_backend.fill(m_backend.user, paint, composite, s.scissor, m_fringeWidth, m_rectCache.bounds.data(),
            m_rectCache.paths.data(), static_cast<int>(m_rectCache.paths.size()));
}

void VgContext::queueText(std::unique_ptr<TextCommand> command, bool stroke)
{
    if (!command || !m_backend.text)
        return;
    const State& s = state();
    // Gradients and patterns are placed in user space, the glyphs in canvas pixels.
    const VgPaint paint = shapePaint(stroke ? s.stroke : s.fill);
    // A style that paints nothing (a gradient of no size) draws no glyphs either.
    if (paint.kind == VgPaintKind::Nothing)
        return;
    m_backend.text(m_backend.user, std::move(command), s.composite, paint, s.scissor);
}

void VgContext::queueImage(std::unique_ptr<ImageCommand> command)
{
    if (!command || !m_backend.image)
        return;
    // Images take the global alpha only, never the fill style's.
    const State& s = state();
    VgPaint paint = VgPaint::solid({ 1, 1, 1, s.alpha });
    // The shadow of an image (a pixel block never casts one): the same quad drawn alone first.
    std::unique_ptr<ImageCommand> shape
        = shadowActive() && m_backend.shadowBegin && m_backend.shadowEnd ? command->duplicate() : nullptr;
    if (shape) {
        m_backend.shadowBegin(m_backend.user);
        for (VgVertex& vertex : shape->vertices) {
            vertex.x += s.shadowOffsetX;
            vertex.y += s.shadowOffsetY;
        }
        m_backend.image(m_backend.user, std::move(shape), vgCompositeForOperation(0), paint, s.scissor);
        m_backend.shadowEnd(m_backend.user, s.shadowColor, s.shadowBlur, 0, 0, s.composite);
    }
    m_backend.image(m_backend.user, std::move(command), s.composite, paint, s.scissor);
}

std::vector<float> VgContext::flattenedCommands() const
{
    std::vector<float> commands;
    for (const VgPath& path : m_cache.paths) {
        if (path.count <= 0)
            continue;
        const VgPoint* pts = m_cache.points.data() + path.first;
        for (int j = 0; j < path.count; ++j) {
            const VgPoint& p = pts[pathIndex(path, j)];
            commands.insert(commands.end(), { j == 0 ? float(MoveTo) : float(LineTo), p.x, p.y });
        }
        commands.push_back(Close);
    }
    return commands;
}

void VgContext::pushPath()
{
    // Path objects do not nest; the bound keeps a runaway script from growing the stack.
    if (m_savedPaths.size() >= 16)
        return;
    m_savedPaths.push_back(SavedPath { std::move(m_commands), m_flattenPosition, std::move(m_cache),
        m_commandX, m_commandY, m_subpathX, m_subpathY });
    m_commands = {};
    m_cache = PathCache {};
    m_flattenPosition = 0;
}

void VgContext::popPath()
{
    if (m_savedPaths.empty())
        return;
    SavedPath& saved = m_savedPaths.back();
    m_commands = std::move(saved.commands);
    m_flattenPosition = saved.flattenPosition;
    m_cache = std::move(saved.cache);
    m_commandX = saved.commandX;
    m_commandY = saved.commandY;
    m_subpathX = saved.subpathX;
    m_subpathY = saved.subpathY;
    m_savedPaths.pop_back();
}

bool VgContext::currentPoint(float& x, float& y) const
{
    if (m_commands.empty() && m_cache.points.empty())
        return false;
    x = m_commandX;
    y = m_commandY;
    return true;
}

bool VgContext::pointInPath(float x, float y, bool evenOdd)
{
    flattenPaths();
    // A point on the outline counts as inside.
    for (const VgPath& path : m_cache.paths) {
        if (path.count < 3)
            continue;
        const VgPoint* pts = m_cache.points.data() + path.first;
        for (int j = 0; j < path.count; ++j) {
            const VgPoint& a = pts[j];
            const VgPoint& b = pts[(j + 1) % path.count];
            const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
            const double cross = dx * (double(y) - a.y) - dy * (double(x) - a.x);
            const double along = dx * (double(x) - a.x) + dy * (double(y) - a.y);
            const double length2 = dx * dx + dy * dy;
            if (std::fabs(cross) <= 1e-4 * std::sqrt(length2) && along >= 0 && along <= length2)
                return true;
        }
    }
    int winding = 0;
    int crossings = 0;
    for (const VgPath& path : m_cache.paths) {
        if (path.count < 3)
            continue;
        const VgPoint* pts = m_cache.points.data() + path.first;
        const int sign = path.reversed ? -1 : 1;
        for (int j = 0; j < path.count; ++j) {
            const VgPoint& a = pts[j];
            const VgPoint& b = pts[(j + 1) % path.count];
            if ((a.y <= y) != (b.y <= y)) {
                const float t = (y - a.y) / (b.y - a.y);
                if (x < a.x + t * (b.x - a.x)) {
                    ++crossings;
                    winding += (b.y > a.y ? 1 : -1) * sign;
                }
            }
        }
    }
    return evenOdd ? (crossings & 1) != 0 : winding != 0;
}

bool VgContext::pointInStroke(float x, float y)
{
    // The outline a stroke would fill (caps, joins and dashes included), without its fringe.
    const StrokeGeometry geometry = expandStrokeGeometry(0, 0);
    if (!geometry.cache)
        return false;
    auto side = [x, y](const VgVertex& a, const VgVertex& b) {
        return (double(b.x) - a.x) * (double(y) - a.y) - (double(b.y) - a.y) * (double(x) - a.x);
    };
    for (const VgPath& path : geometry.cache->paths) {
        // The outline is a strip: each vertex makes a triangle with the two before it.
        for (int i = 2; path.stroke && i < path.strokeCount; ++i) {
            const VgVertex& a = path.stroke[i - 2];
            const VgVertex& b = path.stroke[i - 1];
            const VgVertex& c = path.stroke[i];
            const double d1 = side(a, b), d2 = side(b, c), d3 = side(c, a);
            const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
            const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
            if (!(negative && positive) && (d1 != 0 || d2 != 0 || d3 != 0))
                return true;
        }
    }
    return false;
}

void VgContext::clipDeviceCommands(const std::vector<float>& commands, bool evenOdd)
{
    // The current path stays as it is: the clip flattens in a cache of its own.
    std::vector<float> savedCommands = std::move(m_commands);
    const size_t savedPosition = m_flattenPosition;
    PathCache saved = std::move(m_cache);
    m_cache = PathCache {};
    m_commands = commands;
    m_flattenPosition = 0;
    const VgTransform savedTransform = state().xform;
    state().xform = kVgIdentity;
    clip(evenOdd);
    state().xform = savedTransform;
    m_cache = std::move(saved);
    m_commands = std::move(savedCommands);
    m_flattenPosition = savedPosition;
}

} // namespace vesko
