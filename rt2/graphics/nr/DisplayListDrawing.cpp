// The walk over the display list: nodes become quads, meshes and render commands. Nothing here
// touches GL; the frame executes when it ends (OpenGLRenderer.cpp).

#include <algorithm>
#include <cmath>

#include "rt2/core/Log.h"
#include "rt2/graphics/nr/BitmapNodes.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/nr/NrRecords.h"
#include "rt2/graphics/nr/OpenGLRenderer.h"
#include "rt2/graphics/webgl/WebGLObject.h"

namespace vesko::nr {

namespace {

// Deeper trees are not drawn below this level: the walk recurses, and a page can nest nodes as
// deep as it likes.
constexpr size_t kMaxDrawDepth = 512;
// Repeat fill draws at most this many tiles per node.
constexpr int kMaxRepeatTiles = 16384;

// A zero divisor gives 0 rather than infinity, so a zero texture size yields zero texture
// coordinates and a zero source size yields zero scale.
float safeDivide(float a, float b)
{
    return b != 0 ? a / b : 0.0f;
}

// This is true when either side is positive. drawClipped and drawMaskedOrBlended then require both
// sides to be positive themselves.
bool positive(const Rect& r)
{
    return r.width > 0 || r.height > 0;
}

// Mirrors y about height / 2, mapping y to height - y; with height 100, y 10 goes to 90. Targets
// hold their rows bottom first, and this flip puts them upright.
Matrix flip(float height)
{
    return { 1, 0, 0, -1, 0, height };
}

// The node's bounds for drawing it into a target of its own: content, children, filter padding,
// widened to whole pixels (a target of the bounds' size rounded down would cut a blur's reach or
// a fractional edge off its right and bottom).
Rect measureDrawBounds(DisplayNode* node)
{
    Rect bounds;
    node->measureContentBounds(bounds);
    node->measureChildrenBounds(bounds);
    node->addFilterPadding(bounds);
    // Non-finite bounds are returned as measured, since floor and ceil could not turn them into
    // whole-pixel sides.
    if (!std::isfinite(bounds.x) || !std::isfinite(bounds.y) || !std::isfinite(bounds.width)
        || !std::isfinite(bounds.height))
        return bounds;
    // Example: x 2.5 and width 3.2 give left 2 and right ceil(5.7) = 6, so the width becomes 4.
    const float left = std::floor(bounds.x), top = std::floor(bounds.y);
    return { left, top, std::ceil(bounds.x + bounds.width) - left,
        std::ceil(bounds.y + bounds.height) - top };
}

// These containers only draw their children. drawFiltered never gives them the single-pass filter
// path, and drawMaskedOrBlended composes them in a target when they have children.
bool isPlainContainer(const DisplayNode* node)
{
    return node->renderType() == RenderType::Container
        || node->renderType() == RenderType::BoundsCacheContainer;
}

// The live filters a node names, in order.
std::vector<FilterRecord*> liveFilters(const DisplayNode* node)
{
    // Ids without a live record are dropped. A node that names only dead filters therefore ends up
    // empty here and is drawn unfiltered by drawChild.
    std::vector<FilterRecord*> filters;
    for (int id : node->filterIds()) {
        if (FilterRecord* filter = NativeRender::filter(id))
            filters.push_back(filter);
    }
    return filters;
}

// Keeps the draw offset of the renderer for a scope and puts the previous one back.
class DrawOffsetScope {
public:
    DrawOffsetScope(OpenGLRenderer& renderer, float x, float y)
        : m_renderer(renderer)
        , m_x(renderer.drawOffsetX())
        , m_y(renderer.drawOffsetY())
    {
        renderer.setDrawOffset(x, y);
    }
    ~DrawOffsetScope() { m_renderer.setDrawOffset(m_x, m_y); }
    DrawOffsetScope(const DrawOffsetScope&) = delete;
    DrawOffsetScope& operator=(const DrawOffsetScope&) = delete;

private:
    OpenGLRenderer& m_renderer;
    float m_x, m_y;
};

} // namespace

// Packs alpha into the top byte and the tint's RGB below it. Alpha is clamped to 0..1, and NaN or
// negative alpha becomes 0.
uint32_t OpenGLRenderer::vertexColour() const
{
    const RenderState& s = *m_current;
    const float alpha = s.alpha > 0 ? std::min(s.alpha, 1.0f) : 0.0f;
    const auto a = static_cast<uint32_t>(alpha * 255.0f + 0.5f);
    const auto tint = static_cast<uint32_t>(s.tint) & 0xFFFFFF;
    // At full alpha the tint passes through without the multiply.
    if (a >= 255)
        return 0xFF000000u | tint;
    // Premultiplied: each channel times alpha / 255, rounded.
    uint32_t colour = a << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t t = ((tint >> shift) & 0xFF) * a + 128;
        // (t + (t >> 8)) >> 8 divides by 255 with rounding. For channel 255 at a = 128, t = 32768,
        // which gives 32896 >> 8 = 128.
        colour |= ((t + (t >> 8)) >> 8) << shift;
    }
    return colour;
}

void OpenGLRenderer::pushQuad(QuadRotation rotation, float sx, float sy, float sw, float sh, float dx,
    float dy, float dw, float dh, float textureWidth, float textureHeight)
{
    // A new segment opens only once the current one has passed kSegmentFloats. Indices count from
    // the segment's start, which keeps them small enough for uint16.
    if (m_segmentFloats > kSegmentFloats)
        openSegment();
    // Makes room for 20 floats (four corners of x, y, u, v and colour) and 6 indices.
    makeRoom(20, 6);
    const Matrix& m = m_current->matrix;
    float ox = m.tx, oy = m.ty;
    const float offsetX = m_drawOffsetX + dx;
    const float offsetY = m_drawOffsetY + dy;
    // The draw offset plus the destination origin is carried through the matrix's linear part and
    // added to its translation. The result is the quad's first corner in target space.
    if (offsetX != 0 || offsetY != 0) {
        ox += offsetX * m.a + offsetY * m.c;
        oy += offsetX * m.b + offsetY * m.d;
    }
    // Source values are in pixels; multiplying by the reciprocal texture size turns them into 0..1
    // coordinates.
    const float iw = safeDivide(1, textureWidth);
    const float ih = safeDivide(1, textureHeight);
    float u[4], v[4];
    // A rotated region lies a quarter turn round in the texture, taking sh across and sw down. The
    // top-left corner samples (sx + sh, sy), and u then falls to sx while v rises to sy + sw.
    if (rotation == QuadRotation::Rotated) {
        const float us[4] = { sx + sh, sx + sh, sx, sx };
        const float vs[4] = { sy, sy + sw, sy + sw, sy };
        std::copy(us, us + 4, u);
        std::copy(vs, vs + 4, v);
    } else {
        const float us[4] = { sx, sx + sw, sx + sw, sx };
        const float vs[4] = { sy, sy, sy + sh, sy + sh };
        std::copy(us, us + 4, u);
        std::copy(vs, vs + 4, v);
    }
    // Corners run top-left, top-right, bottom-right, bottom-left. The width follows the matrix
    // column (a, b) and the height follows (c, d).
    const float xs[4] = { ox, ox + dw * m.a, ox + dw * m.a + dh * m.c, ox + dh * m.c };
    const float ys[4] = { oy, oy + dw * m.b, oy + dw * m.b + dh * m.d, oy + dh * m.d };
    const uint32_t colour = vertexColour();
    float colourBits;
    // The packed colour's bits go unchanged into a float slot, so each vertex is written as floats
    // only.
    std::memcpy(&colourBits, &colour, sizeof colourBits);
    float* out = m_vertices.data() + m_vertexPosition;
    for (int i = 0; i < 4; ++i) {
        out[0] = xs[i];
        out[1] = ys[i];
        out[2] = u[i] * iw;
        out[3] = v[i] * ih;
        out[4] = colourBits;
        out += kFloatsPerVertex;
    }
    // n is the segment's vertex count with this quad in, so n-4..n-1 are its corners. Its two
    // triangles share the first and third corners.
    const int n = (m_segmentFloats + 20) / kFloatsPerVertex;
    uint16_t* index = m_indices.data() + m_indexPosition;
    const uint16_t quad[6] = { uint16_t(n - 4), uint16_t(n - 3), uint16_t(n - 2), uint16_t(n - 4),
        uint16_t(n - 2), uint16_t(n - 1) };
    std::copy(quad, quad + 6, index);
    m_segmentFloats += 20;
    m_vertexPosition += 20;
    m_indexPosition += 6;
}

bool OpenGLRenderer::pushMesh(const std::vector<float>& positions, const std::vector<float>& uvs,
    const std::vector<float>& indices, QuadRotation rotation, const Rect& source, const Rect& destination,
    float textureWidth, float textureHeight, bool warn)
{
    // Positions are x, y pairs. Indices are taken in whole triangles, so a trailing one or two are
    // ignored.
    const size_t vertexCount = positions.size() / 2;
    const size_t floats = vertexCount * kFloatsPerVertex;
    const size_t indexCount = indices.size() / 3 * 3;
    // A mesh that could not fit in one segment, or whose indices would fill the index buffer, is
    // refused whole rather than split.
    if (floats + 1 > size_t(kSegmentFloats) || indexCount > size_t(kIndexCount - 1)) {
        if (warn)
            logPrint(LOG_WARNING, "nr: a mesh of %zu vertices and %zu indices is too large to draw",
                vertexCount, indices.size());
        return false;
    }
    // Every vertex needs its u, v pair; any extra uvs are ignored.
    if (uvs.size() < positions.size()) {
        if (warn)
            logPrint(LOG_WARNING, "nr: a mesh with %zu vertices has uvs for %zu; not drawn", vertexCount,
                uvs.size() / 2);
        return false;
    }
    for (size_t i = 0; i < indexCount; ++i) {
        const float value = indices[i];
        // !(value >= 0) also rejects NaN. With 3 vertices an index of 3 fails, while fractions
        // such as 1.5 pass and are truncated when written.
        if (!(value >= 0) || value >= static_cast<float>(vertexCount)) {
            if (warn)
                logPrint(LOG_WARNING, "nr: a mesh index %f is outside its %zu vertices; not drawn",
                    static_cast<double>(value), vertexCount);
            return false;
        }
    }
    // Unlike pushQuad, the fit is checked before writing, since the mesh's size is known here.
    if (m_segmentFloats + int(floats) > kSegmentFloats)
        openSegment();
    makeRoom(int(floats), int(indexCount));

    const Matrix& m = m_current->matrix;
    float ox = m.tx + (m_drawOffsetX + destination.x) * m.a + (m_drawOffsetY + destination.y) * m.c;
    float oy = m.ty + (m_drawOffsetX + destination.x) * m.b + (m_drawOffsetY + destination.y) * m.d;
    // Positions scale by destination over source size; a source 50 wide drawn 100 wide doubles
    // every x.
    const float kx = safeDivide(destination.width, source.width);
    const float ky = safeDivide(destination.height, source.height);
    const float iw = safeDivide(1, textureWidth);
    const float ih = safeDivide(1, textureHeight);
    const uint32_t colour = vertexColour();
    float colourBits;
    std::memcpy(&colourBits, &colour, sizeof colourBits);
    float* out = m_vertices.data() + m_vertexPosition;
    for (size_t i = 0; i < vertexCount; ++i) {
        const float px = positions[2 * i] * kx;
        const float py = positions[2 * i + 1] * ky;
        const float u = uvs[2 * i];
        const float v = uvs[2 * i + 1];
        out[0] = ox + px * m.a + py * m.c;
        out[1] = oy + px * m.b + py * m.d;
        // uvs run 0..1 over the source rect. A rotated region uses the same mapping as pushQuad's
        // rotated corners, where uv (0, 0) samples (x + height, y).
        if (rotation == QuadRotation::Rotated) {
            out[2] = ((1 - v) * source.height + source.x) * iw;
            out[3] = (u * source.width + source.y) * ih;
        } else {
            out[2] = (u * source.width + source.x) * iw;
            out[3] = (v * source.height + source.y) * ih;
        }
        out[4] = colourBits;
        out += kFloatsPerVertex;
    }
    // Mesh indices are local; base shifts them to where this mesh's vertices start in the segment.
    const int base = m_segmentFloats / kFloatsPerVertex;
    uint16_t* index = m_indices.data() + m_indexPosition;
    for (size_t i = 0; i < indexCount; ++i)
        index[i] = static_cast<uint16_t>(static_cast<int>(indices[i]) + base);
    m_segmentFloats += int(floats);
    m_vertexPosition += int(floats);
    m_indexPosition += int(indexCount);
    return true;
}

void OpenGLRenderer::writeDraw(int bitmapDataId, int triangles, int kind)
{
    // A single-pass filter set in the state (see drawFiltered) turns every draw under it into a
    // filtered draw.
    if (m_current->filterId)
        m_commands.drawFiltered(bitmapDataId, triangles, m_current->filterId, kind);
    else
        m_commands.draw(bitmapDataId, triangles, kind);
}

void OpenGLRenderer::writeBlendMode(int mode)
{
    // Written only on change; m_blendMode tracks the last mode sent to the command buffer.
    if (mode == m_blendMode)
        return;
    m_blendMode = mode;
    m_commands.blend(mode);
}

void OpenGLRenderer::drawTexturedQuad(BitmapDataRecord* data, const TextureFrame& region, bool smoothing,
    const Rect& source, const Rect& destination)
{
    const QuadRotation rotation = region.rotated > 0 ? QuadRotation::Rotated : QuadRotation::None;
    if (data->sourceKind == BitmapDataRecord::SourceRenderBuffer) {
        // A render target holds its picture bottom row first: drawn flipped about the
        // destination's middle.
        RenderState& s = *m_current;
        const Matrix saved = s.matrix;
        // The draw offset is folded into the matrix, and the scope below sets it to zero so it is
        // not applied twice. Destination y 10 and height 20 give a flip height of 40, which maps y
        // 10 to 30 and y 30 to 10.
        s.matrix = Matrix::concat(flip(2 * destination.y + destination.height),
            Matrix::concat(Matrix::translation(m_drawOffsetX, m_drawOffsetY), s.matrix));
        DrawOffsetScope offset(*this, 0, 0);
        pushQuad(rotation, source.x, source.y, source.width, source.height, destination.x, destination.y,
            destination.width, destination.height, region.sourceWidth, region.sourceHeight);
        // Restored right after the push, since pushQuad has already placed the vertices.
        s.matrix = saved;
    } else {
        pushQuad(rotation, source.x, source.y, source.width, source.height, destination.x, destination.y,
            destination.width, destination.height, region.sourceWidth, region.sourceHeight);
    }
    // Smoothing belongs to the shared texture. When it differs from this draw's, the texture's
    // flag is updated and a smoothing command is queued before the draw.
    if (auto* texture = static_cast<WebGLTexture*>(data->cachedTexture.get());
        texture && texture->smoothing() != smoothing) {
        texture->setSmoothing(smoothing);
        m_commands.smoothing(data->id, smoothing ? 1 : 0);
    }
    writeDraw(data->id, 2, data->sourceKind);
}

void OpenGLRenderer::drawBitmap(BitmapNode* node)
{
    BitmapDataRecord* data = node->bitmapData();
    if (!data)
        return;
    const TextureFrame& r = node->textureFrame();
    // Nine-slice quads are rebuilt only when flagged. Each run of ten floats becomes its own quad
    // and draw command, and a trailing partial run is skipped.
    if (node->scale9Enabled()) {
        if (node->needsRebuild())
            node->buildScale9Quads();
        const std::vector<float>& q = node->sliceQuads();
        for (size_t i = 0; i + 10 <= q.size(); i += 10) {
            pushQuad(QuadRotation::None, q[i], q[i + 1], q[i + 2], q[i + 3], q[i + 4], q[i + 5], q[i + 6],
                q[i + 7], q[i + 8], q[i + 9]);
            writeDraw(data->id, 2, data->sourceKind);
        }
        return;
    }
    const float width = node->getWidth();
    const float height = node->getHeight();
    const bool smoothing = node->smoothing();
    // The region drawn unscaled from (x, y), cut at the clip box.
    auto clipped = [&](float x, float y, float clipWidth, float clipHeight) {
        // The clip sizes count from x, and the picture starts offsetX in. bitmapWidth 50, offsetX
        // 5 and clipWidth 40 draw 35 pixels.
        const float w = std::min(r.bitmapWidth, clipWidth - r.offsetX);
        const float h = std::min(r.bitmapHeight, clipHeight - r.offsetY);
        if (!(w > 0) || !(h > 0))
            return;
        drawTexturedQuad(
            data, r, smoothing, { r.bitmapX, r.bitmapY, w, h }, { x + r.offsetX, y + r.offsetY, w, h });
    };
    switch (node->fillMode()) {
    case 2:
        // Mode 2 draws once at natural size, clipped to the smaller of the node and the frame's
        // texture box.
        clipped(0, 0, std::min(width, r.textureWidth), std::min(height, r.textureHeight));
        break;
    // Mode 1 tiles at the texture size from the top-left, and the clipped lambda cuts each tile at
    // the node's right and bottom edges.
    case 1: {
        // Below one pixel (or not a number) a tile would never move on: nothing is drawn.
        if (!std::isfinite(r.textureWidth) || !std::isfinite(r.textureHeight) || r.textureWidth < 1
            || r.textureHeight < 1 || !std::isfinite(width) || !std::isfinite(height))
            break;
        int tiles = 0;
        // tiles counts over all rows, so both loops stop at kMaxRepeatTiles. A 1000x1000 node with
        // 4x4 tiles would need 62500 and stops at 16384.
        for (float y = 0; y < height && tiles < kMaxRepeatTiles; y += r.textureHeight) {
            for (float x = 0; x < width && tiles < kMaxRepeatTiles; x += r.textureWidth, ++tiles)
                clipped(x, y, std::min(r.textureWidth, width - x), std::min(r.textureHeight, height - y));
        }
        break;
    }
    default: {
        // Any other mode stretches the whole texture box, offsets included, to the node's size.
        // Width 200 over textureWidth 100 doubles both offsetX and bitmapWidth.
        const float kx = safeDivide(width, r.textureWidth);
        const float ky = safeDivide(height, r.textureHeight);
        drawTexturedQuad(data, r, smoothing, { r.bitmapX, r.bitmapY, r.bitmapWidth, r.bitmapHeight },
            { kx * r.offsetX, ky * r.offsetY, kx * r.bitmapWidth, ky * r.bitmapHeight });
        break;
    }
    }
}

int OpenGLRenderer::drawQuadBatch(DisplayNode* node)
{
    auto* batch = static_cast<QuadBatchNode*>(node);
    BitmapDataRecord* data = batch->bitmapData();
    // A missing record, or one with no source, draws nothing and counts 0.
    if (!data || data->sourceKind == BitmapDataRecord::SourceNone)
        return 0;
    auto* texture = static_cast<WebGLTexture*>(data->cachedTexture.get());
    for (const QuadEntry& entry : batch->quads()) {
        const Quad& q = entry.quad;
        pushQuad(QuadRotation::None, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9]);
        // Checked for each quad. Once the first quad has set the flag it matches, so at most one
        // smoothing command is written per batch.
        if (texture && texture->smoothing() != batch->smoothing()) {
            texture->setSmoothing(batch->smoothing());
            m_commands.smoothing(data->id, batch->smoothing() ? 1 : 0);
        }
        writeDraw(entry.bitmapDataId, 2, data->sourceKind);
    }
    // The count returned is the number of quads.
    return static_cast<int>(batch->quads().size());
}

int OpenGLRenderer::drawMesh(DisplayNode* node)
{
    auto* mesh = static_cast<MeshNode*>(node);
    if (mesh->needsRebuild())
        mesh->buildDrawEntries();
    BitmapDataRecord* data = mesh->bitmapData();
    if (!data)
        return 0;
    const QuadRotation rotation
        = mesh->textureFrame().rotated > 0 ? QuadRotation::Rotated : QuadRotation::None;
    int drawn = 0;
    for (const QuadEntry& entry : mesh->drawEntries()) {
        const Quad& q = entry.quad;
        if (!pushMesh(mesh->vertices(), mesh->uvs(), mesh->indices(), rotation, { q[0], q[1], q[2], q[3] },
                { q[4], q[5], q[6], q[7] }, q[8], q[9], !mesh->warnedOfBadData())) {
            mesh->setWarnedOfBadData();
            continue;
        }
        // The triangle count is indices / 3, the same whole-triangle count pushMesh wrote. Each
        // mesh draw is followed by setCustomIndices.
        writeDraw(entry.bitmapDataId, static_cast<int>(mesh->indices().size() / 3), data->sourceKind);
        m_commands.setCustomIndices();
        ++drawn;
    }
    return drawn;
}

int OpenGLRenderer::drawDisplayObject(DisplayNode* node, float x, float y)
{
    // m_drawStack holds the nodes being drawn, outermost first. Past kMaxDrawDepth the node and
    // everything under it are skipped, and 0 is returned.
    if (m_drawStack.size() >= kMaxDrawDepth) {
        logPrint(LOG_ERROR, "nr: display list nested deeper than %zu levels; the rest is not drawn",
            kMaxDrawDepth);
        return 0;
    }
    // A cached node goes through drawCached. That function sets m_cacheBypass to the node and
    // calls back here to draw its real content into the cache target.
    if (node->cacheAsBitmap() && node != m_cacheBypass)
        return drawCached(node, x, y);
    node->clearDirty();
    // drawMaskedOrBlended searches this stack to refuse a mask that is an ancestor still being
    // drawn.
    m_drawStack.push_back(node);
    int count = 0;
    switch (node->renderType()) {
    case RenderType::Bitmap: {
        // Bitmaps, quad batches and meshes take x, y as the renderer's draw offset; content nodes
        // receive x, y as arguments.
        DrawOffsetScope offset(*this, x, y);
        drawBitmap(static_cast<BitmapNode*>(node));
        count = 1;
        break;
    }
    case RenderType::Text:
    case RenderType::Graphics:
    case RenderType::Particle:
        count = node->drawContent(*this, x, y);
        break;
    case RenderType::QuadBatch: {
        DrawOffsetScope offset(*this, x, y);
        count = drawQuadBatch(node);
        break;
    }
    case RenderType::Mesh: {
        DrawOffsetScope offset(*this, x, y);
        count = drawMesh(node);
        break;
    }
    case RenderType::GraphicsContainer:
        // The container's own graphics go first so its children draw over them. Their count is not
        // added.
        node->drawContent(*this, x, y);
        count = drawChildren(static_cast<ContainerNode*>(node), x, y);
        break;
    case RenderType::Container:
    case RenderType::BoundsCacheContainer:
        count = drawChildren(static_cast<ContainerNode*>(node), x, y);
        break;
    }
    m_drawStack.pop_back();
    return count;
}

int OpenGLRenderer::drawChildren(ContainerNode* node, float x, float y)
{
    RenderState& s = *m_current;
    int count = 0;
    // A copy: drawing never changes the tree, but content nodes run code of their own.
    const std::vector<DisplayNode*> children = node->children();
    for (DisplayNode* child : children) {
        // The parent's alpha, tint and matrix are saved for each child and put back after it,
        // whether it drew or not.
        const float parentAlpha = s.alpha;
        const int parentTint = s.tint;
        const Matrix parentMatrix = s.matrix;
        s.alpha = parentAlpha * child->alpha();
        // 0xFFFFFF means no tint, so the parent's tint stays. Any other tint replaces the parent's
        // rather than multiplying it.
        if (child->tint() != 0xFFFFFF)
            s.tint = child->tint();
        float cx, cy;
        // A transformed child's position goes into the matrix, and only the negated anchor stays
        // as offset. Otherwise the matrix is unchanged: a child at x 10 with anchor 4 under parent
        // offset 5 gets offset 11.
        if (child->transformed()) {
            Matrix local = child->getLocalMatrix();
            local.tx = child->x() + x;
            local.ty = child->y() + y;
            s.matrix = Matrix::concat(local, s.matrix);
            cx = -child->anchorOffsetX();
            cy = -child->anchorOffsetY();
        } else {
            cx = child->x() + x - child->anchorOffsetX();
            cy = child->y() + y - child->anchorOffsetY();
        }
        if (child->visible() && child->alpha() > 0 && !child->maskOwner())
            count += drawChild(child, cx, cy);
        // The child may have drawn into targets of its own; its parent's state is current again.
        RenderState& after = *m_current;
        after.alpha = parentAlpha;
        after.tint = parentTint;
        after.matrix = parentMatrix;
    }
    return count;
}

int OpenGLRenderer::drawChild(DisplayNode* child, float x, float y)
{
    // Filters come first. drawUnfiltered then handles blend and mask, then clipping.
    if (!liveFilters(child).empty())
        return drawFiltered(child, x, y);
    return drawUnfiltered(child, x, y);
}

int OpenGLRenderer::drawUnfiltered(DisplayNode* node, float x, float y)
{
    // A non-zero blend or a staged mask goes to drawMaskedOrBlended. Otherwise blend 0 is written,
    // a clip rect goes to drawClipped, and anything else is drawn directly.
    if (node->blendMode() != 0 || (node->mask() && node->mask()->onStage()))
        return drawMaskedOrBlended(node, x, y);
    writeBlendMode(0);
    if (positive(node->maskRect()) || positive(node->scrollRect()))
        return drawClipped(node, x, y);
    return drawDisplayObject(node, x, y);
}

int OpenGLRenderer::drawClipped(DisplayNode* node, float x, float y)
{
    const Rect& scroll = node->scrollRect();
    const bool scrolls = scroll.width > 0 && scroll.height > 0;
    // A scroll rect wins when both its sides are positive. It also shifts the content by its
    // origin, so scroll.x 30 draws everything 30 to the left.
    const Rect r = scrolls ? scroll : node->maskRect();
    if (!(r.width > 0) || !(r.height > 0))
        return 0;
    if (scrolls) {
        x -= r.x;
        y -= r.y;
    }
    RenderState& s = *m_current;
    int count = 0;
    // When a clip is already active or the matrix rotates or skews, a scissor box cannot express
    // the rect, so the stencil path is used.
    if (s.clipActive || s.matrix.b != 0 || s.matrix.c != 0) {
        {
            // The offset applies only to the stencil quads, since drawDisplayObject takes x, y
            // itself.
            DrawOffsetScope offset(*this, x, y);
            pushClipRect(r.x, r.y, r.width, r.height);
        }
        count = drawDisplayObject(node, x, y);
        DrawOffsetScope offset(*this, x, y);
        popClipRect(r.x, r.y, r.width, r.height);
        return count;
    }
    const Matrix& m = s.matrix;
    // In the axis-aligned case the rect is mapped into target space, then swapped into ascending
    // order under negative scales.
    float x0 = m.a * (r.x + x) + m.tx;
    float x1 = x0 + m.a * r.width;
    float y0 = m.d * (r.y + y) + m.ty;
    float y1 = y0 + m.d * r.height;
    if (x1 < x0)
        std::swap(x0, x1);
    if (y1 < y0)
        std::swap(y0, y1);
    // Only the first scissor is recorded in the state, with -y1 as its y like the command.
    // setCurrentState replays it after nested targets rebind.
    if (!s.hasScissorRect) {
        s.scissorRect = { x0, -y1, x1 - x0, y1 - y0 };
        s.hasScissorRect = true;
    }
    m_commands.scissor(x0, -y1, x1 - x0, y1 - y0);
    s.scissorOn = true;
    s.clipActive = true;
    count = drawDisplayObject(node, x, y);
    // Read again through m_current, since drawing may have switched targets and restored the
    // current one in between.
    RenderState& after = *m_current;
    after.scissorOn = false;
    after.hasScissorRect = false;
    m_commands.scissorOff();
    after.clipActive = false;
    return count;
}

void OpenGLRenderer::pushClipRect(float x, float y, float width, float height)
{
    RenderState& s = *m_current;
    // The first level turns the stencil on and clears. Deeper levels draw over the existing
    // stencil.
    if (s.stencilDepth == 0) {
        s.stencilOn = true;
        m_commands.stencilOn();
        m_commands.clearBuffers(0, 0, 1);
    }
    // The clip is a 1x1 texture quad stretched over the rect. pushStencilMask receives the depth
    // before it is raised.
    pushQuad(QuadRotation::None, 0, 0, 1, 1, x, y, width, height, 1, 1);
    m_commands.pushStencilMask(s.stencilDepth);
    ++s.stencilDepth;
}

void OpenGLRenderer::popClipRect(float x, float y, float width, float height)
{
    RenderState& s = *m_current;
    if (s.stencilDepth <= 0)
        return;
    const int old = s.stencilDepth--;
    // Popping the last level only switches the stencil off. Deeper pops draw the rect again to
    // take their level out.
    if (old == 1) {
        s.stencilOn = false;
        m_commands.stencilOff();
        return;
    }
    pushQuad(QuadRotation::None, 0, 0, 1, 1, x, y, width, height, 1, 1);
    m_commands.popStencilMask(s.stencilDepth);
}

std::unique_ptr<RenderState> OpenGLRenderer::createTargetState(float width, float height)
{
    const int max = maxTextureSize();
    // Sides are floored and kept within 1..maxTextureSize; NaN, infinity or values below 1 give 1,
    // and 10.7 gives 10.
    auto side = [max](float value) {
        if (!std::isfinite(value) || value < 1)
            return 1.0f;
        return std::min(std::floor(value), static_cast<float>(max));
    };
    auto state = std::make_unique<RenderState>();
    state->width = side(width);
    state->height = side(height);
    // A pooled target of this size first (no new storage), else the one released last.
    auto pooled = std::find_if(m_targetPool.begin(), m_targetPool.end(), [&](const PooledTarget& entry) {
        return entry.width == state->width && entry.height == state->height;
    });
    // Without an exact size match, the target released last is taken and resized below.
    if (pooled == m_targetPool.end() && !m_targetPool.empty())
        pooled = m_targetPool.end() - 1;
    RenderBufferTarget* target = nullptr;
    int id = 0;
    if (pooled != m_targetPool.end()) {
        id = pooled->id;
        target = NativeRender::renderBuffer(id);
        m_targetPool.erase(pooled);
    }
    // The pooled id may no longer name a live buffer. A new target is then made, and a full table
    // returns null so callers draw nothing.
    if (!target) {
        auto made = std::make_unique<RenderBufferTarget>();
        id = NativeRender::renderBufferTable().alloc(made.get());
        if (!id)
            return nullptr;
        made->id = id;
        target = made.release();
    }
    state->target = target;
    state->targetId = id;
    // Stencil and scissor go off before the bind so the clear covers the whole new target.
    m_commands.stencilOff();
    m_commands.scissorOff();
    m_commands.resizeTarget(id, state->width, state->height);
    m_commands.bindTarget(id, state->width, state->height);
    m_commands.clear();
    state->clipActive = false;
    // The new state becomes current. The caller must setCurrentState back to its own state and
    // then release this one.
    m_current = state.get();
    return state;
}

void OpenGLRenderer::setCurrentState(RenderState& state)
{
    // Binding, stencil and scissor are command-buffer state shared by all targets, so they are
    // replayed for the state made current.
    m_current = &state;
    m_commands.bindTarget(state.targetId, state.width, state.height);
    if (state.stencilOn)
        m_commands.stencilOn();
    else
        m_commands.stencilOff();
    if (state.scissorOn && state.hasScissorRect)
        m_commands.scissor(
            state.scissorRect.x, state.scissorRect.y, state.scissorRect.width, state.scissorRect.height);
    else
        m_commands.scissorOff();
}

void OpenGLRenderer::releaseTargetState(std::unique_ptr<RenderState> state)
{
    // Only live ids go back to the pool, stamped with the frame count. The RenderState record is
    // destroyed with the unique_ptr.
    if (!state || !state->targetId || !NativeRender::renderBuffer(state->targetId))
        return;
    m_targetPool.push_back({ state->targetId, state->width, state->height, framesEnded() });
}

void OpenGLRenderer::trimTargetPool()
{
    // Kept while frames use them; a target no frame took for this many frames goes.
    constexpr uint64_t kIdleFrames = 30;
    std::erase_if(m_targetPool, [this](const PooledTarget& entry) {
        if (!NativeRender::renderBuffer(entry.id))
            return true;
        // A target released in frame 100 is kept while fewer than 30 frames have ended since, and
        // is released from frame 130 on.
        if (framesEnded() - entry.releasedInFrame < kIdleFrames)
            return false;
        NativeRender::releaseRenderBuffer(entry.id);
        return true;
    });
}

void OpenGLRenderer::drawTargetQuad(const RenderState& target, int filterId)
{
    // The whole target is drawn as one quad at the current matrix. The texture size equals the
    // target size, so coordinates run 0..1.
    pushQuad(QuadRotation::None, 0, 0, target.width, target.height, 0, 0, target.width, target.height,
        target.width, target.height);
    if (filterId)
        m_commands.drawTargetFiltered(target.targetId, 2, filterId);
    else
        m_commands.drawTarget(target.targetId, 2);
}

int OpenGLRenderer::drawCached(DisplayNode* node, float x, float y)
{
    RenderState& s = *m_current;
    const Rect bounds = measureDrawBounds(node);
    const NodeCache* cache = node->cache();
    // The cache counts only while its id still names a live render buffer.
    const bool cacheLive = cache && NativeRender::renderBuffer(cache->renderBufferId);
    int count = 1;
    // The target is redrawn when the node is dirty or the cache is lost. Otherwise only the cached
    // quad is drawn, counting 1.
    if (node->dirty() || !cacheLive) {
        RenderState kept;
        std::unique_ptr<RenderState> made;
        RenderState* c = &kept;
        if (cacheLive) {
            kept.targetId = cache->renderBufferId;
            kept.target = NativeRender::renderBuffer(cache->renderBufferId);
            kept.width = cache->width;
            kept.height = cache->height;
            // Current first: the parent's scissor and stencil must not cut the clear.
            setCurrentState(kept);
            const float max = static_cast<float>(maxTextureSize());
            // Sized as in createTargetState. When the bounds no longer match, the target is
            // resized and bound again before the clear.
            auto side = [max](float value) {
                return std::isfinite(value) ? std::clamp(std::floor(value), 1.0f, max) : 1.0f;
            };
            if (side(bounds.width) != kept.width || side(bounds.height) != kept.height) {
                kept.width = side(bounds.width);
                kept.height = side(bounds.height);
                m_commands.resizeTarget(kept.targetId, kept.width, kept.height);
                m_commands.bindTarget(kept.targetId, kept.width, kept.height);
            }
            m_commands.clear();
        } else {
            made = createTargetState(bounds.width, bounds.height);
            if (!made)
                return 0;
            c = made.get();
        }
        // The cache record is replaced on every redraw with the current target id and size.
        node->setCache(std::make_unique<NodeCache>(NodeCache { c->targetId, c->width, c->height }));
        // Drawn flipped into the target, at -bounds, so the bounds' top-left lands at 0, 0.
        c->matrix = flip(c->height);
        // m_cacheBypass lets drawDisplayObject draw this node directly instead of returning here.
        // The outer value is restored for nested caches.
        DisplayNode* outer = std::exchange(m_cacheBypass, node);
        count = drawDisplayObject(node, -bounds.x, -bounds.y) + 1;
        m_cacheBypass = outer;
        // The state record goes; its target stays with the node.
        setCurrentState(s);
    }
    cache = node->cache();
    RenderState quad;
    quad.targetId = cache->renderBufferId;
    quad.width = cache->width;
    quad.height = cache->height;
    {
        // The quad is placed at the bounds' corner in parent space and drawn with the parent's
        // filter id.
        DrawOffsetScope offset(*this, x + bounds.x, y + bounds.y);
        drawTargetQuad(quad, s.filterId);
    }
    node->clearDirty();
    return count;
}

int OpenGLRenderer::drawFiltered(DisplayNode* node, float x, float y)
{
    RenderState& s = *m_current;
    const std::vector<FilterRecord*> filters = liveFilters(node);
    // front() needs at least one live filter, which drawChild checks before calling here.
    FilterRecord* first = filters.front();
    // One colour-transform filter, or one custom filter without padding, on a node that is neither
    // a plain container nor masked, is applied to each draw through s.filterId with no target.
    if (filters.size() == 1
        && (first->kind == FilterRecord::ColorTransform
            || (first->kind == FilterRecord::Custom && !first->hasPadding))
        && !isPlainContainer(node) && !node->mask()) {
        writeBlendMode(node->blendMode());
        s.filterId = first->id;
        const int count = drawUnfiltered(node, x, y);
        m_current->filterId = 0;
        return count;
    }
    // Otherwise the node draws into a target of its padded bounds, offset by -bounds so its
    // top-left lands at 0, 0.
    const Rect bounds = measureDrawBounds(node);
    std::unique_ptr<RenderState> target = createTargetState(bounds.width, bounds.height);
    if (!target)
        return 0;
    int count = drawUnfiltered(node, -bounds.x, -bounds.y);
    // When nothing was drawn, the target goes back to the pool unused.
    if (count == 0) {
        setCurrentState(s);
        releaseTargetState(std::move(target));
        return 0;
    }
    writeBlendMode(node->blendMode());
    DrawOffsetScope cleared(*this, 0, 0);
    std::unique_ptr<RenderState> previous;
    RenderState* last = target.get();
    // Every filter but the last passes the previous result into a new target of the same size. The
    // previous intermediate is released once its successor holds the result, while the first
    // target stays until the end.
    for (size_t i = 0; i + 1 < filters.size(); ++i) {
        std::unique_ptr<RenderState> next = createTargetState(last->width, last->height);
        // When no target can be made, the remaining middle filters are skipped, and the last
        // filter still runs on what exists.
        if (!next)
            break;
        // The source target's rows are stored bottom first, and this flip keeps each pass upright.
        next->matrix = flip(next->height);
        next->alpha = 1;
        drawTargetQuad(*last, filters[i]->id);
        releaseTargetState(std::move(previous));
        previous = std::move(next);
        last = previous.get();
        ++count;
    }
    setCurrentState(s);
    const Matrix saved = s.matrix;
    // The last pass draws into the parent at the bounds' corner, flipped about the target's
    // height; bounds x -5 at offset 20 lands at 15.
    s.pendingX = bounds.x + x;
    s.pendingY = bounds.y + y;
    s.matrix = Matrix::concat(
        flip(last->height), Matrix::concat(Matrix::translation(s.pendingX, s.pendingY), s.matrix));
    drawTargetQuad(*last, filters.back()->id);
    s.matrix = saved;
    s.pendingX = s.pendingY = 0;
    ++count;
    releaseTargetState(std::move(previous));
    releaseTargetState(std::move(target));
    return count;
}

int OpenGLRenderer::drawMaskedOrBlended(DisplayNode* node, float x, float y)
{
    RenderState& s = *m_current;
    const Rect& scroll = node->scrollRect();
    const Rect r = (scroll.width > 0 && scroll.height > 0) ? scroll : node->maskRect();
    const bool clips = r.width > 0 && r.height > 0;
    DisplayNode* mask = node->mask() && node->mask()->onStage() ? node->mask() : nullptr;
    if (mask) {
        const Matrix& local = mask->getLocalMatrix();
        // A mask whose matrix collapses a column to zero has no area, so the node is not drawn.
        if ((local.a == 0 && local.b == 0) || (local.c == 0 && local.d == 0))
            return 0;
        if (std::find(m_drawStack.begin(), m_drawStack.end(), mask) != m_drawStack.end()) {
            logPrint(
                LOG_ERROR, "nr: node %d is masked by its ancestor %d; not drawn", node->id(), mask->id());
            return 0;
        }
    }
    // Without a mask, a node that is not a container with children blends each of its own draws
    // directly, with a stencil clip when needed. Containers with children are composed in a target
    // first, so the blend applies to the group once.
    if (!mask && !(isPlainContainer(node) && !node->asContainer()->children().empty())) {
        if (clips) {
            DrawOffsetScope offset(*this, 0, 0);
            // The offset is zeroed because x, y are already added into the clip rect.
            pushClipRect(r.x + x, r.y + y, r.width, r.height);
        }
        writeBlendMode(node->blendMode());
        const int count = drawDisplayObject(node, x, y);
        if (clips) {
            DrawOffsetScope offset(*this, 0, 0);
            popClipRect(r.x + x, r.y + y, r.width, r.height);
        }
        return count;
    }
    const Rect bounds = measureDrawBounds(node);
    // Empty or NaN bounds draw nothing.
    if (!(bounds.width > 0) || !(bounds.height > 0))
        return 0;
    std::unique_ptr<RenderState> target = createTargetState(bounds.width, bounds.height);
    if (!target)
        return 0;
    int count = drawDisplayObject(node, -bounds.x, -bounds.y);
    if (mask) {
        std::unique_ptr<RenderState> maskState = createTargetState(bounds.width, bounds.height);
        if (maskState) {
            // The mask's matrix relative to the node, moved by -bounds, lines the mask up with the
            // node's picture in the target.
            Matrix relative = node->getRelativeMatrix(mask, mask->getWorldMatrix());
            relative.tx -= bounds.x;
            relative.ty -= bounds.y;
            maskState->matrix = relative;
            const int maskCount = drawDisplayObject(mask, 0, 0);
            // The node's target becomes current again, flipped because the mask target's rows are
            // stored bottom first.
            target->matrix = flip(target->height);
            setCurrentState(*target);
            // The mask's alpha multiplies what the target holds.
            writeBlendMode(3);
            drawTargetQuad(*maskState, 0);
            releaseTargetState(std::move(maskState));
            count += maskCount;
        }
    }
    const Matrix saved = s.matrix;
    const float savedAlpha = s.alpha;
    setCurrentState(s);
    // The result is composed into the parent only when something was drawn; the target is released
    // either way.
    if (count > 0) {
        writeBlendMode(node->blendMode());
        if (clips) {
            DrawOffsetScope offset(*this, 0, 0);
            pushClipRect(r.x + x, r.y + y, r.width, r.height);
        }
        // Flipped about the target's height at the bounds' corner. With bounds y 5 and height 10
        // at y 0, row 0 lands at 15 and row 10 at 5.
        s.matrix = Matrix::concat({ 1, 0, 0, -1, bounds.x + x, bounds.y + y + bounds.height }, s.matrix);
        {
            DrawOffsetScope offset(*this, 0, 0);
            drawTargetQuad(*target, s.filterId);
        }
        s.alpha = savedAlpha;
        s.matrix = saved;
        ++count;
        if (clips) {
            DrawOffsetScope offset(*this, 0, 0);
            popClipRect(r.x + x, r.y + y, r.width, r.height);
        }
    }
    releaseTargetState(std::move(target));
    return count;
}

} // namespace vesko::nr
