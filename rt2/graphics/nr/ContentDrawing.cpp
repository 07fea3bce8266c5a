// How graphics, text and particle nodes draw: text and graphics are rasterised through the
// renderer's 2D context straight into a texture of their own (the one they had is drawn into
// again), kept until their content changes, and drawn as one quad; particles are quads of the emitter's
// bitmap data.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "rt2/core/Log.h"
#include "rt2/graphics/canvas2d/CanvasRenderingContext2D.h"
#include "rt2/graphics/nr/ContentNodes.h"
#include "rt2/graphics/nr/OpenGLRenderer.h"
#include "rt2/graphics/nr/TextMeasure.h"

namespace vesko::nr {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Sets the renderer's draw offset for one content draw and puts the old one back.
class OffsetScope {
public:
    OffsetScope(OpenGLRenderer& renderer, float x, float y)
        : m_renderer(renderer)
        , m_x(renderer.drawOffsetX())
        , m_y(renderer.drawOffsetY())
    {
        renderer.setDrawOffset(x, y);
    }
    ~OffsetScope() { m_renderer.setDrawOffset(m_x, m_y); }
    OffsetScope(const OffsetScope&) = delete;
    OffsetScope& operator=(const OffsetScope&) = delete;

private:
    OpenGLRenderer& m_renderer;
    float m_x, m_y;
};

// One quad over the whole of a node's texture at `bounds`, then the draw command naming the node.
void drawNodeTexture(OpenGLRenderer& renderer, const Rect& bounds, int nodeId, bool text, float x, float y)
{
    OffsetScope offset(renderer, x, y);
    renderer.pushQuad(QuadRotation::None, 0, 0, bounds.width, bounds.height, bounds.x, bounds.y, bounds.width,
        bounds.height, bounds.width, bounds.height);
    const int filterId = renderer.state().filterId;
    if (text)
        renderer.commands().drawText(nodeId, 2, filterId);
    else
        renderer.commands().drawGraphics(nodeId, 2, filterId);
}

// The scale a content node is drawn at: its matrix's (the canvas scale and every ancestor's
// scale included), in steps of a quarter so that a scale that moves a little does not rasterise
// again each frame.
std::pair<float, float> drawnScale(OpenGLRenderer& renderer)
{
    const Matrix& m = renderer.state().matrix;
    auto step = [](float a, float b) {
        const float scale = std::hypot(a, b);
        if (!std::isfinite(scale) || !(scale > 0))
            return 1.0f;
        return std::clamp(std::ceil(scale * 4) / 4, 0.25f, 64.0f);
    };
    return { step(m.a, m.b), step(m.c, m.d) };
}

// The scale for a texture of `width` x `height` drawn at `drawn`, kept within what GL takes.
void fitRasterScale(CanvasRenderingContext2D& context, std::pair<float, float> drawn, float width,
    float height, float& sx, float& sy)
{
    sx = drawn.first;
    sy = drawn.second;
    const float largest = static_cast<float>(std::max(context.getMaxTextureSize(), 1));
    if (width * sx > largest)
        sx = largest / width;
    if (height * sy > largest)
        sy = largest / height;
}

// Clears the context at `width` x `height` pixels and leaves it with the identity transform.
void startRaster(CanvasRenderingContext2D& context, int width, int height)
{
    context.resize(width, height);
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.clearRect(0, 0, width, height);
}

int pixelSide(float value)
{
    return std::max(1, static_cast<int>(std::ceil(value)));
}

// Draws a content node of `bounds` from its place in the renderer's content atlas, drawing it
// there first (`draw`, in node units) when `changed`, when it has no place yet or when its drawn
// scale moved. False when the atlas cannot take it (a filter samples beyond the quad, the node
// is large, the atlas is full): the node then uses a texture of its own.
template <typename Draw>
bool drawThroughAtlas(OpenGLRenderer& renderer, AtlasSlot& slot, std::pair<float, float>& rasterScale,
    bool changed, const Rect& bounds, int nodeId, bool text, float x, float y, Draw&& draw)
{
    if (renderer.state().filterId != 0)
        return false;
    CanvasRenderingContext2D* context = renderer.atlasContext();
    if (!context)
        return false;
    const std::pair<float, float> scale = drawnScale(renderer);
    const float w = bounds.width * scale.first;
    const float h = bounds.height * scale.second;
    // Measured against the largest atlas: a node the atlas takes once grown makes it grow.
    const int largest = renderer.atlasMaxSide();
    if (!(w >= 1) || !(h >= 1) || w > float(largest / 2) || h > float(largest / 4))
        return false;
    const bool redraw = changed || !renderer.inAtlas(slot) || scale != rasterScale;
    if (redraw || slot.width < pixelSide(w) || slot.height < pixelSide(h)) {
        if (!renderer.placeInAtlas(slot, pixelSide(w), pixelSide(h)))
            return false;
        renderer.queueAtlasDraw(slot,
            { scale.first, 0, 0, scale.second, float(slot.x) - scale.first * bounds.x,
                float(slot.y) - scale.second * bounds.y },
            text, std::forward<Draw>(draw));
        rasterScale = scale;
    }
    // Pixel for pixel when the matrix only moves the node by whole pixels at the scale it was
    // rasterised at, on a target of whole pixels: every pixel centre then falls on an atlas
    // pixel's centre.
    const RenderState& state = renderer.state();
    const Matrix& m = state.matrix;
    auto whole
        = [](float value) { return std::isfinite(value) && std::abs(value - std::round(value)) <= 1e-3f; };
    renderer.writeAtlasSampling(m.b == 0 && m.c == 0 && m.a == scale.first && m.d == scale.second
        && whole(m.tx + (x + bounds.x) * m.a) && whole(m.ty + (y + bounds.y) * m.d) && whole(state.width)
        && whole(state.height));
    OffsetScope offset(renderer, x, y);
    const int side = renderer.atlasSide();
    renderer.pushQuad(QuadRotation::None, float(slot.x), float(slot.y), w, h, bounds.x, bounds.y,
        bounds.width, bounds.height, float(side), float(side));
    if (text)
        renderer.commands().drawText(nodeId, 2, 0);
    else
        renderer.commands().drawGraphics(nodeId, 2, 0);
    return true;
}

std::vector<uint8_t> gradientBytes(const GradientFillPath& path)
{
    // The gradient's own box: -1 .. 1 across (linear), a circle of radius 1 (radial); the path's
    // matrix maps it into the node.
    const bool radial = path.type != 0;
    std::vector<float> coords
        = radial ? std::vector<float> { 0, 0, 0, 0, 0, 1 } : std::vector<float> { -1, 0, 1, 0 };
    std::vector<uint8_t> bytes(coords.size() * 4 + path.stops.size() * 8);
    std::memcpy(bytes.data(), coords.data(), coords.size() * 4);
    uint8_t* out = bytes.data() + coords.size() * 4;
    for (const GradientFillPath::Stop& stop : path.stops) {
        std::memcpy(out, &stop.ratio, 4);
        std::memcpy(out + 4, &stop.colour, 4);
        out += 8;
    }
    return bytes;
}

} // namespace

// ---- Graphics ----

void GraphicsNode::drawPaths(CanvasRenderingContext2D& context) const
{
    for (const auto& path : m_paths) {
        context.beginPath();
        const std::vector<float>& c = path->commands();
        for (size_t at = 0; at < c.size();) {
            const float code = c[at];
            const size_t needs = code == 1 || code == 2 ? 2 : code == 3 ? 4 : code == 4 ? 6 : 0;
            if (needs == 0 || at + needs >= c.size()) {
                logPrint(LOG_ERROR, "%s graphic PathCommand error", "updatePath");
                break;
            }
            const float* v = &c[at + 1];
            if (code == 1)
                context.moveTo(v[0], v[1]);
            else if (code == 2)
                context.lineTo(v[0], v[1]);
            else if (code == 3)
                context.quadraticCurveTo(v[0], v[1], v[2], v[3]);
            else
                context.bezierCurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
            at += 1 + needs;
        }
        switch (path->kind()) {
        case GraphicsPath::Kind::Fill:
            context.setFillColor(static_cast<const FillPath&>(*path).colour);
            context.fill();
            break;
        case GraphicsPath::Kind::Stroke: {
            const auto& stroke = static_cast<const StrokePath&>(*path);
            context.setStrokeColor(stroke.colour);
            context.setLineWidth(static_cast<float>(stroke.thickness));
            context.stroke();
            break;
        }
        case GraphicsPath::Kind::GradientFill: {
            const auto& gradient = static_cast<const GradientFillPath&>(*path);
            const float* m = gradient.matrix;
            const std::vector<uint8_t> bytes = gradientBytes(gradient);
            // Filled inside the save: the gradient belongs to the matrix, the path was built
            // before it.
            context.save();
            context.transform(m[0], m[1], m[2], m[3], m[4], m[5]);
            context.setFillGradient(gradient.type != 0 ? 1 : 0, bytes.data(), bytes.size());
            context.fill();
            context.restore();
            break;
        }
        }
    }
}

int GraphicsNode::rasterise(OpenGLRenderer& renderer)
{
    const Rect& b = m_contentBounds;
    if (!(b.width > 0) || !(b.height > 0) || m_paths.empty())
        return 0;
    CanvasRenderingContext2D* context = renderer.getContext2D();
    if (!context)
        return 0;
    float sx, sy;
    m_rasterScale = drawnScale(renderer);
    fitRasterScale(*context, m_rasterScale, b.width, b.height, sx, sy);
    if (b.width * sx < 1 || b.height * sy < 1)
        sx = sy = 1;
    const float w = b.width * sx;
    const float h = b.height * sy;
    const int pixelsW = pixelSide(w);
    const int pixelsH = pixelSide(h);
    startRaster(*context, pixelsW, pixelsH);
    context->setTransform(
        sx * static_cast<float>(pixelsW) / w, 0, 0, sy * static_cast<float>(pixelsH) / h, 0, 0);
    context->translate(-b.x, -b.y);
    drawPaths(*context);
    context->setTransform(1, 0, 0, 1, 0, 0);
    cachedTexture = context->renderToTexture(cachedTexture.get());
    m_contentChanged = false;
    return cachedTexture ? 1 : 0;
}

WebGLTexture* GraphicsNode::contentTexture()
{
    return m_atlasOwner ? m_atlasOwner->atlasTexture() : cachedTexture.get();
}

int GraphicsNode::drawContent(OpenGLRenderer& renderer, float x, float y)
{
    if (!(m_contentBounds.width > 0) || !(m_contentBounds.height > 0))
        return 0;
    m_atlasOwner = nullptr;
    if (!m_paths.empty()
        && drawThroughAtlas(renderer, m_atlasSlot, m_rasterScale, m_contentChanged, m_contentBounds, id(),
            false, x, y, [this](CanvasRenderingContext2D& context) { drawPaths(context); })) {
        m_contentChanged = false;
        m_atlasOwner = &renderer;
        return 1;
    }
    drawNodeTexture(renderer, m_contentBounds, id(), false, x, y);
    if (m_contentChanged || !cachedTexture || drawnScale(renderer) != m_rasterScale)
        rasterise(renderer);
    return 1;
}

int GraphicsContainerNode::drawContent(OpenGLRenderer& renderer, float x, float y)
{
    const Rect& b = m_graphics.contentBounds();
    if (!(b.width > 0) || !(b.height > 0) || m_graphics.paths().empty())
        return 0;
    // The command names the container: its graphics has no id of its own.
    drawNodeTexture(renderer, b, id(), false, x, y);
    if (m_graphics.contentChanged() || !m_graphics.cachedTexture
        || drawnScale(renderer) != m_graphics.rasterScale())
        m_graphics.rasterise(renderer);
    return 1;
}

// ---- Text ----

int TextNode::rasterise(OpenGLRenderer& renderer)
{
    const Rect b = m_drawRect;
    if ((!m_background && m_lines.empty()) || !(b.width > 0) || !(b.height > 0))
        return 0;
    CanvasRenderingContext2D* context = renderer.getContext2D();
    if (!context)
        return 0;
    float sx, sy;
    m_rasterScale = drawnScale(renderer);
    fitRasterScale(*context, m_rasterScale, b.width, b.height, sx, sy);
    startRaster(*context, pixelSide(b.width * sx), pixelSide(b.height * sy));
    context->setTransform(sx, 0, 0, sy, -sx * b.x, -sy * b.y);
    drawInto(*context);
    context->setTransform(1, 0, 0, 1, 0, 0);
    cachedTexture = context->renderToTexture(cachedTexture.get());
    if (!cachedTexture)
        return 0;
    m_layoutDirty = 0;
    return 1;
}

void TextNode::drawInto(CanvasRenderingContext2D& target) const
{
    CanvasRenderingContext2D* context = &target;
    if (m_decoration)
        m_decoration->drawPaths(*context);
    // Lines are laid out on the font's ascent and descent: an element's y is the middle of that
    // line (the canvas's "middle" baseline is the em square's), so the text goes on its
    // alphabetic baseline below it.
    context->setTextBaseline("alphabetic");
    for (const PlacedElement& placed : m_placed) {
        const TextFormat& format = *placed.element->format;
        const std::string& family
            = format.fontFamily.empty() ? m_defaultFormat.fontFamily : format.fontFamily;
        context->setFontPath(resolveFontFamily(family));
        const float size = format.size < 0 ? m_defaultFormat.size : format.size;
        const int bold = format.bold < 0 ? m_defaultFormat.bold : format.bold;
        const int italic = format.italic < 0 ? m_defaultFormat.italic : format.italic;
        context->setFontInfo(size, bold > 0, italic > 0);
        const std::array<float, 2> extents = context->getFontExtents();
        const float baselineY = placed.y + (extents[0] - extents[1]) / 2;
        const float stroke = format.stroke < 0 ? m_defaultFormat.stroke : format.stroke;
        if (stroke > 0) {
            context->setStrokeColor(format.strokeColour ? format.strokeColour : m_defaultFormat.strokeColour);
            context->setLineWidth(2 * stroke);
            context->strokeText(placed.element->text, placed.x, baselineY);
        }
        context->setFillColor(format.textColour ? format.textColour : m_defaultFormat.textColour);
        context->fillText(placed.element->text, placed.x, baselineY);
    }
    context->setTextBaseline("middle");
}

WebGLTexture* TextNode::contentTexture()
{
    return m_atlasOwner ? m_atlasOwner->atlasTexture() : cachedTexture.get();
}

int TextNode::drawContent(OpenGLRenderer& renderer, float x, float y)
{
    if (m_layoutDirty == 1)
        prepareForDrawing();
    const Rect& b = m_drawRect;
    if (!(b.x + b.width > 0) || !(b.y + b.height > 0) || getLinesArr().empty())
        return 0;
    m_atlasOwner = nullptr;
    if ((m_background || !m_lines.empty()) && b.width > 0 && b.height > 0
        && drawThroughAtlas(renderer, m_atlasSlot, m_rasterScale, m_layoutDirty == 1, b, id(), true, x, y,
            [this](CanvasRenderingContext2D& context) { drawInto(context); })) {
        m_layoutDirty = 0;
        m_atlasOwner = &renderer;
        return 1;
    }
    drawNodeTexture(renderer, b, id(), true, x, y);
    if (m_layoutDirty == 1 || !cachedTexture || drawnScale(renderer) != m_rasterScale)
        rasterise(renderer);
    return 1;
}

// ---- Particles ----

int ParticleNodeBase::drawContent(OpenGLRenderer& renderer, float x, float y)
{
    BitmapDataRecord* data = bitmapData();
    if (!data)
        return 1;
    const TextureFrame& region = m_frame;
    // Turned about the region's centre, in whole pixels.
    auto half = [](float side) {
        return side > 0 ? static_cast<float>(static_cast<int>(std::min(std::ceil(side), 1e7f)) / 2) : 0.0f;
    };
    const float halfW = half(region.bitmapWidth);
    const float halfH = half(region.bitmapHeight);
    RenderState& s = renderer.state();
    const Matrix parent = s.matrix;
    const float parentAlpha = s.alpha;
    OffsetScope offset(renderer, 0, 0);
    // A copy of the list: drawing must not see particles come or go.
    std::vector<Particle*> particles;
    particles.reserve(m_live.size());
    for (const auto& live : m_live)
        particles.push_back(live.get());
    for (Particle* particle : particles) {
        float cosR = 1, sinR = 0;
        if (std::fmod(std::trunc(particle->rotation), 360.0f) != 0) {
            const double radians = particle->rotation * kPi / 180;
            cosR = static_cast<float>(std::cos(radians));
            sinR = static_cast<float>(std::sin(radians));
        }
        const float scale = particle->scale;
        Matrix m { cosR * scale, sinR * scale, -sinR * scale, cosR * scale, 0, 0 };
        m.tx = particle->x - (halfW * m.a + halfH * m.c);
        m.ty = particle->y - (halfW * m.b + halfH * m.d);
        particle->matrix = { m.a, m.b, m.c, m.d, m.tx, m.ty };
        m.tx += x;
        m.ty += y;
        s.matrix = Matrix::concat(m, parent);
        s.alpha = parentAlpha * particle->alpha;
        renderer.drawTexturedQuad(data, region, true,
            { region.bitmapX, region.bitmapY, region.bitmapWidth, region.bitmapHeight },
            { region.offsetX, region.offsetY, region.bitmapWidth, region.bitmapHeight });
    }
    s.matrix = parent;
    s.alpha = parentAlpha;
    return 1;
}

} // namespace vesko::nr
