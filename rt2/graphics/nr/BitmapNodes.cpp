/*
 * Implements bitmap, quad-batch, mesh and bounds-caching container nodes for the native display
 * list. Bitmap and mesh nodes hold a reference to a bitmap data record looked up by id in the
 * current display list. While on stage, a bitmap node registers itself as a user of that record
 * and drops the registration on removal, replacement or destruction. Size and data setters raise
 * m_needsRebuild, so that buildScale9Quads or buildDrawEntries later regenerate 10-float quads
 * from the texture frame. Mesh changes mark a BoundsCacheContainerNode parent dirty, and that
 * container recomputes the union of its children's boxes only when dirty.
 */
#include "rt2/graphics/nr/BitmapNodes.h"

#include <algorithm>

#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/NativeRender.h"

namespace vesko::nr {

namespace {

// Returns an empty reference when there is no display list or the id is 0, so id 0 is never looked
// up.
BitmapDataRef bitmapDataRef(int id)
{
    DisplayList* list = NativeRender::displayList();
    BitmapDataRecord* record = list && id != 0 ? list->bitmapData(id) : nullptr;
    return record ? BitmapDataRef(record->handle()) : BitmapDataRef();
}

} // namespace

// ---- BitmapNode ----

BitmapNode::BitmapNode()
    : DisplayNode(RenderType::Bitmap)
{
    // -1 is the sentinel for no explicit size; the getters then fall back to the frame size, or to
    // 0 without data.
    m_explicitWidth = -1;
    m_explicitHeight = -1;
}

BitmapNode::~BitmapNode()
{
    // A user is only registered while on stage, so one is only removed under the same condition.
    if (BitmapDataRecord* record = m_bitmapData.record(); record && onStage())
        record->removeUser(id());
}

void BitmapNode::setWidth(float width)
{
    DisplayNode::setWidth(width);
    m_needsRebuild = true;
}

void BitmapNode::setHeight(float height)
{
    DisplayNode::setHeight(height);
    m_needsRebuild = true;
}

float BitmapNode::getWidth() const
{
    // With no data and no explicit width this gives 0. With data and no explicit width, a
    // textureWidth of 64 gives 64.
    if (!m_bitmapData.record())
        return m_explicitWidth == -1 ? 0 : m_explicitWidth;
    return m_explicitWidth == -1 ? m_frame.textureWidth : m_explicitWidth;
}

float BitmapNode::getHeight() const
{
    if (!m_bitmapData.record())
        return m_explicitHeight == -1 ? 0 : m_explicitHeight;
    return m_explicitHeight == -1 ? m_frame.textureHeight : m_explicitHeight;
}

void BitmapNode::onAddToStage()
{
    DisplayNode::onAddToStage();
    // A record can exist without a display list, and in that case the node is not registered.
    if (BitmapDataRecord* record = m_bitmapData.record(); record && NativeRender::displayList())
        record->addUser(id());
}

void BitmapNode::onRemoveFromStage()
{
    DisplayNode::onRemoveFromStage();
    if (BitmapDataRecord* record = m_bitmapData.record())
        record->removeUser(id());
}

void BitmapNode::measureContentBounds(Rect& r)
{
    r = { 0, 0, getWidth(), getHeight() };
}

void BitmapNode::setBitmapData(int dataId)
{
    BitmapDataRecord* current = m_bitmapData.record();
    // Keeping the same id keeps the current reference, but the node is still invalidated and
    // flagged for rebuild below.
    if (!current || current->id != dataId) {
        BitmapDataRef next = bitmapDataRef(dataId);
        // Off stage the reference is swapped without touching user counts, because onAddToStage
        // registers the node later.
        if (onStage()) {
            if (current)
                current->removeUser(id());
            if (BitmapDataRecord* record = next.record(); record && NativeRender::displayList())
                record->addUser(id());
        }
        m_bitmapData = std::move(next);
    }
    invalidate(true);
    m_needsRebuild = true;
}

void BitmapNode::setScale9Grid(const Rect& grid)
{
    m_scale9Grid = grid;
    // Only a negative width or height turns scale-9 off. A zero size stays enabled, and
    // buildScale9Quads turns it into a 1-pixel stretch band.
    m_scale9Enabled = !(grid.width < 0 || grid.height < 0);
    m_needsRebuild = true;
    invalidate(true);
}

void BitmapNode::buildScale9Quads()
{
    m_sliceQuads.clear();
    // At most 9 slices of 10 floats each.
    m_sliceQuads.reserve(90);
    m_sliceQuadCount = 0;
    const TextureFrame& f = m_frame;
    const float bx = f.bitmapX, by = f.bitmapY, bw = f.bitmapWidth, bh = f.bitmapHeight;
    const float ox = f.offsetX, oy = f.offsetY;
    const float sw = f.sourceWidth, sh = f.sourceHeight;
    // W is the destination width of the trimmed bitmap area. For example, a node width of 200, a
    // textureWidth of 100 and a bitmapWidth of 90 give W = 190.
    const float W = getWidth() - (f.textureWidth - bw);
    const float H = getHeight() - (f.textureHeight - bh);
    const Rect& g = m_scale9Grid;
    // Moves the grid from texture space into trimmed-bitmap space by removing the frame offset.
    const float sx = g.x - ox;
    const float sy = g.y - oy;
    float top, midH, left, midW;
    if (g.height != 0) {
        top = sy;
        midH = g.height;
    } else {
        // For example, bh = 50 and sy = 50 give top = 49, midH = 1 and bottom = 0, so the stretch
        // row stays inside the bitmap.
        midH = 1;
        top = sy >= bh ? sy - 1 : sy;
    }
    if (g.width != 0) {
        left = sx;
        midW = g.width;
    } else {
        midW = 1;
        left = sx >= bw ? sx - 1 : sx;
    }
    const float right = bw - left - midW;
    const float bottom = bh - top - midH;
    auto append = [this](std::initializer_list<float> quad) {
        m_sliceQuads.insert(m_sliceQuads.end(), quad);
        ++m_sliceQuadCount;
    };
    // When the destination is smaller than the fixed borders (for example top 10, bottom 10, H
    // 15), the whole bitmap is drawn as one stretched quad.
    if (H < top + bottom || W < left + right) {
        append({ bx, by, bw, bh, ox, oy, W, H, sw, sh });
        m_needsRebuild = false;
        return;
    }
    struct Span {
        float source, sourceSize, dest, destSize;
    };
    // Each span maps a source range to a destination range. The outer columns keep fixed
    // destination widths, and the middle one takes W minus both.
    const Span columns[3] = {
        { bx, left, ox, sx },
        { bx + left, midW, ox + sx, W - sx - right },
        { bx + left + midW, right, ox + W - right, right },
    };
    const Span rows[3] = {
        { by, top, oy, sy },
        { by + top, midH, oy + sy, H - sy - bottom },
        { by + top + midH, bottom, oy + H - bottom, bottom },
    };
    for (const Span& row : rows) {
        // Spans with no source size are skipped. A grid starting at x = 0 therefore has an empty
        // left column and yields 6 slices instead of 9.
        if (!(row.sourceSize > 0))
            continue;
        for (const Span& column : columns) {
            if (!(column.sourceSize > 0))
                continue;
            append({ column.source, row.source, column.sourceSize, row.sourceSize, column.dest, row.dest,
                column.destSize, row.destSize, sw, sh });
        }
    }
    m_needsRebuild = false;
}

// ---- QuadBatchNode ----

QuadBatchNode::QuadBatchNode()
    : DisplayNode(RenderType::QuadBatch)
{
}

void QuadBatchNode::measureContentBounds(Rect& r)
{
    float x = 0, y = 0;
    if (!m_quads.empty()) {
        // Indices 4 and 5 are the destination x and y, so the origin comes from the last quad
        // only, and the size is the explicit size.
        x = m_quads.back().quad[4];
        y = m_quads.back().quad[5];
    }
    r = { x, y, m_explicitWidth, m_explicitHeight };
}

void QuadBatchNode::setQuads(int bitmapDataId, const float* floats, size_t quadCount)
{
    m_quads.clear();
    invalidate(true);
    // An unknown id leaves the batch empty. Otherwise floats must hold quadCount * 10 values.
    m_bitmapData = bitmapDataRef(bitmapDataId);
    BitmapDataRecord* record = m_bitmapData.record();
    if (!record)
        return;
    m_quads.reserve(quadCount);
    for (size_t q = 0; q < quadCount; ++q) {
        QuadEntry entry;
        entry.bitmapDataId = record->id;
        std::copy(floats + q * 10, floats + q * 10 + 10, entry.quad.begin());
        m_quads.push_back(entry);
    }
    invalidate(true);
}

// ---- MeshNode ----

MeshNode::MeshNode()
    : DisplayNode(RenderType::Mesh)
{
    m_explicitWidth = -1;
    m_explicitHeight = -1;
}

void MeshNode::markParentBoundsDirty()
{
    // Only a bounds-caching parent needs notice, because it caches bounds built from mesh vertices
    // and local matrices.
    if (ContainerNode* p = parent(); p && p->renderType() == RenderType::BoundsCacheContainer)
        static_cast<BoundsCacheContainerNode*>(p)->setBoundsDirty();
}

void MeshNode::setMatrix(float a, float b, float c, float d, float tx, float ty)
{
    DisplayNode::setMatrix(a, b, c, d, tx, ty);
    markParentBoundsDirty();
}

void MeshNode::setWidth(float width)
{
    DisplayNode::setWidth(width);
    m_needsRebuild = true;
}

void MeshNode::setHeight(float height)
{
    DisplayNode::setHeight(height);
    m_needsRebuild = true;
}

float MeshNode::getWidth() const
{
    if (!m_bitmapData.record())
        return m_explicitWidth == -1 ? 0 : m_explicitWidth;
    // Unlike BitmapNode, a mesh falls back to the trimmed bitmapWidth rather than the full
    // textureWidth.
    return m_explicitWidth == -1 ? m_frame.bitmapWidth : m_explicitWidth;
}

float MeshNode::getHeight() const
{
    if (!m_bitmapData.record())
        return m_explicitHeight == -1 ? 0 : m_explicitHeight;
    return m_explicitHeight == -1 ? m_frame.bitmapHeight : m_explicitHeight;
}

void MeshNode::measureContentBounds(Rect& r)
{
    r = { 0, 0, getWidth(), getHeight() };
}

void MeshNode::setVertices(std::vector<float> values)
{
    m_vertices = std::move(values);
    // Clears the warning flag so that a problem in the new data can be reported again.
    m_warnedOfBadData = false;
    markParentBoundsDirty();
    invalidate(true);
}

void MeshNode::setUvs(std::vector<float> values)
{
    m_uvs = std::move(values);
    m_warnedOfBadData = false;
    markParentBoundsDirty();
    invalidate(true);
}

void MeshNode::setIndices(std::vector<float> values)
{
    m_indices = std::move(values);
    m_warnedOfBadData = false;
    markParentBoundsDirty();
    invalidate(true);
}

void MeshNode::setBitmapData(int id)
{
    m_bitmapData = bitmapDataRef(id);
    invalidate(true);
    m_needsRebuild = true;
}

void MeshNode::buildDrawEntries()
{
    m_drawEntries.clear();
    invalidate(true);
    BitmapDataRecord* record = m_bitmapData.record();
    if (!record)
        return;
    const TextureFrame& f = m_frame;
    // Scales the frame to the node size. A width of 200 with a textureWidth of 100 gives kx = 2,
    // so an offsetX of 5 becomes a destination x of 10.
    const float kx = getWidth() / f.textureWidth;
    const float ky = getHeight() / f.textureHeight;
    QuadEntry entry;
    entry.bitmapDataId = record->id;
    entry.quad = { f.bitmapX, f.bitmapY, f.bitmapWidth, f.bitmapHeight, f.offsetX * kx, f.offsetY * ky,
        f.bitmapWidth * kx, f.bitmapHeight * ky, f.sourceWidth, f.sourceHeight };
    m_drawEntries.push_back(entry);
    invalidate(true);
    m_needsRebuild = false;
}

// ---- BoundsCacheContainerNode ----

void BoundsCacheContainerNode::measureContentBounds(Rect& r)
{
    // Returns the cached rectangle until a mesh child calls setBoundsDirty.
    if (!m_boundsDirty) {
        r = m_cachedBounds;
        return;
    }
    m_boundsDirty = false;
    bool any = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    // The first box seeds the extremes, and each later box widens them.
    auto take = [&](const Rect& box, const Matrix& m) {
        Rect t = transformedBounds(box, m);
        if (!any) {
            left = t.x;
            top = t.y;
            right = t.x + t.width;
            bottom = t.y + t.height;
            any = true;
            return;
        }
        left = std::min(left, t.x);
        top = std::min(top, t.y);
        right = std::max(right, t.x + t.width);
        bottom = std::max(bottom, t.y + t.height);
    };
    for (DisplayNode* child : children()) {
        if (child->renderType() == RenderType::Bitmap) {
            auto* bitmap = static_cast<BitmapNode*>(child);
            // Bitmap children count with their full texture size at the origin, ignoring any
            // explicit width and height.
            if (bitmap->bitmapData())
                take({ 0, 0, bitmap->textureFrame().textureWidth, bitmap->textureFrame().textureHeight },
                    child->getLocalMatrix());
        } else if (child->renderType() == RenderType::Mesh) {
            auto* mesh = static_cast<MeshNode*>(child);
            const std::vector<float>& v = mesh->vertices();
            // Vertices are read as x,y pairs, and a trailing odd value is ignored. Meshes without
            // data do not contribute.
            if (v.size() < 2 || !mesh->bitmapData())
                continue;
            float minX = v[0], maxX = v[0], minY = v[1], maxY = v[1];
            for (size_t i = 0; i + 1 < v.size(); i += 2) {
                minX = std::min(minX, v[i]);
                maxX = std::max(maxX, v[i]);
                minY = std::min(minY, v[i + 1]);
                maxY = std::max(maxY, v[i + 1]);
            }
            take({ minX, minY, maxX - minX, maxY - minY }, child->getLocalMatrix());
        }
    }
    // With no contributing child, the bounds are a default Rect.
    m_cachedBounds = any ? Rect { left, top, right - left, bottom - top } : Rect {};
    r = m_cachedBounds;
}

} // namespace vesko::nr
