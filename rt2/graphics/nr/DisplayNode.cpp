/*
 * Keeps a tree of display nodes: each node holds position, scale, skew, tint, mask and filter
 * state, and containers keep an ordered child list. Every setter ends in invalidate, which reports
 * a scene change and marks ancestors and mask owners dirty. Matrices are built lazily:
 * getLocalMatrix rebuilds its 2x2 part only when m_matrixDirty is set, and getWorldMatrix composes
 * local matrices up the parent chain. Bounds are measured recursively through measureNodeBounds
 * and measureChildrenBounds. Containers move children between parents, keep y- or z-sorted orders,
 * and call stage enter and leave hooks over whole subtrees.
 */
#include "rt2/graphics/nr/DisplayNode.h"

#include <algorithm>
#include <cmath>

#include "rt2/core/Log.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/nr/NrRecords.h"

namespace vesko::nr {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;
constexpr double kPi = 3.14159265358979323846;

// Degrees folded into -180 .. 180 the way the skew setters keep them.
double foldDegrees(double degrees)
{
    // fmod keeps the sign of its input, so each side is folded separately: 270 gives -90, -200
    // gives 160, and 540 gives 180, which is left as it is.
    double t = std::fmod(degrees, 360.0);
    if (t > 180)
        t -= 360;
    else if (t < -180)
        t += 360;
    return t;
}

} // namespace

// Only Listed nodes take an id from the node table; unlisted nodes keep 0, which the destructor
// uses to skip freeing.
DisplayNode::DisplayNode(RenderType type, Listing listing)
    : m_renderType(type)
    , m_id(listing == Listing::Listed ? NativeRender::nodeTable().alloc(this) : 0)
{
}

DisplayNode::~DisplayNode()
{
    if (m_id)
        NativeRender::nodeTable().free(m_id);
    NativeRender::removeFrameCallback(this);
    // Mask links are cleared on both sides so neither the mask nor the masked node keeps a pointer
    // to this node after it is destroyed.
    if (m_mask && m_mask->m_maskOwner == this)
        m_mask->m_maskOwner = nullptr;
    if (m_maskOwner && m_maskOwner->m_mask == this)
        m_maskOwner->m_mask = nullptr;
    m_mask = nullptr;
    m_maskOwner = nullptr;
    if (m_parent)
        m_parent->removeChild(this);
    // A node that is the display list's root is taken off it so the list does not keep a pointer
    // to a destroyed node.
    if (DisplayList* list = NativeRender::displayList(); list && list->root() == this)
        list->setRoot(nullptr);
    releaseCache();
}

ContainerNode* DisplayNode::asContainer()
{
    return isContainer() ? static_cast<ContainerNode*>(this) : nullptr;
}

void DisplayNode::updateTransformed()
{
    // Rotation is not checked on its own: setRotation folds it into both skews, so scale and skew
    // cover it.
    m_transformed = m_scaleX != 1 || m_skewY != 0 || m_skewX != 0 || m_scaleY != 1;
}

void DisplayNode::setX(float x)
{
    m_x = x;
    invalidate(false);
}

void DisplayNode::setY(float y)
{
    m_y = y;
    // When the parent orders its children by y, a new y can change this node's place among its
    // siblings.
    if (m_parent
        && (m_parent->sortMode() == SortMode::IncreasingY || m_parent->sortMode() == SortMode::DecreasingY))
        m_parent->keepSortedPlace(this);
    invalidate(false);
}

void DisplayNode::setRotation(float r)
{
    if (r == m_rotation)
        return;
    // Rotation is applied as a change in radians added to both skew angles. For example, going
    // from 30 to 90 degrees adds 60 * 0.01745, about 1.047, to each.
    float delta = (r - m_rotation) * kRadiansPerDegree;
    m_skewX += delta;
    m_skewY += delta;
    m_rotation = r;
    m_matrixDirty = true;
    updateTransformed();
    invalidate(false);
}

void DisplayNode::setScaleX(float s)
{
    m_scaleX = s;
    m_matrixDirty = true;
    updateTransformed();
    invalidate(false);
}

void DisplayNode::setScaleY(float s)
{
    m_scaleY = s;
    m_matrixDirty = true;
    updateTransformed();
    invalidate(false);
}

void DisplayNode::setSkewX(float v)
{
    if (v == m_skewXDegrees)
        return;
    m_skewXDegrees = v;
    // The unfolded degrees are kept for the equality check, and only the radians are folded. For
    // example, 270 is stored as 270 but gives -90 degrees, about -1.571 radians.
    m_skewX = static_cast<float>(foldDegrees(v) * kRadiansPerDegree);
    m_matrixDirty = true;
    updateTransformed();
    invalidate(false);
}

void DisplayNode::setSkewY(float v)
{
    if (v == m_skewYDegrees)
        return;
    m_skewYDegrees = v;
    m_skewY = static_cast<float>(foldDegrees(v) * kRadiansPerDegree);
    m_matrixDirty = true;
    updateTransformed();
    invalidate(false);
}

void DisplayNode::setAlpha(float alpha)
{
    m_alpha = alpha;
    invalidate(false);
}

void DisplayNode::setAnchorOffsetX(float x)
{
    m_anchorX = x;
    invalidate(false);
}

void DisplayNode::setAnchorOffsetY(float y)
{
    m_anchorY = y;
    invalidate(false);
}

void DisplayNode::setVisible(bool visible)
{
    m_visible = visible;
    invalidate(false);
}

void DisplayNode::setBlendMode(int mode)
{
    m_blendMode = mode;
    invalidate(false);
}

void DisplayNode::setMaskRect(const Rect& r)
{
    m_maskRect = r;
    invalidate(true);
}

void DisplayNode::setScrollRect(const Rect& r)
{
    m_scrollRect = r;
    invalidate(true);
}

void DisplayNode::setTint(int rgb)
{
    const uint32_t value = static_cast<uint32_t>(rgb);
    // Swaps the low and high bytes and keeps the middle one, so 0x112233 becomes 0x332211.
    m_tint = static_cast<int>(((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF));
    invalidate(false);
}

void DisplayNode::setMask(DisplayNode* mask)
{
    // A node cannot mask itself; the call is logged and nothing changes.
    if (mask == this) {
        logPrint(LOG_ERROR, "nr: node %d cannot be its own mask", m_id);
        return;
    }
    // The old mask's back link is cleared only if it still points here, so a mask that was already
    // taken by another node keeps that link.
    if (m_mask && m_mask->m_maskOwner == this)
        m_mask->m_maskOwner = nullptr;
    m_mask = mask;
    if (mask) {
        // A node masks one node at a time: the one it masked before loses it.
        if (mask->m_maskOwner && mask->m_maskOwner != this)
            mask->m_maskOwner->m_mask = nullptr;
        mask->m_maskOwner = this;
    }
    invalidate(true);
}

void DisplayNode::setFilters(std::vector<int> filterIds)
{
    m_filterIds = std::move(filterIds);
    invalidate(true);
}

void DisplayNode::setCacheAsBitmap(bool on)
{
    if (on == m_cacheAsBitmap)
        return;
    m_cacheAsBitmap = on;
    // Turning caching on marks only this node dirty, so the cache is redrawn. Turning it off frees
    // the render buffer.
    NativeRender::sceneChanged();
    if (on)
        m_dirty = true;
    else
        releaseCache();
}

void DisplayNode::releaseCache()
{
    if (!m_cache)
        return;
    // The buffer id is read before the cache is reset. Only positive ids are handed back to
    // NativeRender.
    int id = m_cache->renderBufferId;
    m_cache.reset();
    if (id > 0)
        NativeRender::releaseRenderBuffer(id);
}

void DisplayNode::setMatrix(float a, float b, float c, float d, float tx, float ty)
{
    // The matrix is stored as given and m_matrixDirty is cleared, so getLocalMatrix will not
    // rebuild it from the scale and skew fields derived below.
    m_local = { a, b, c, d, tx, ty };
    m_x = tx;
    m_y = ty;
    m_matrixDirty = false;
    m_transformed = !(a == 1 && b == 0 && c == 0 && d == 1);
    auto signedLength = [](float p, float q, float det) {
        float length = std::sqrt(p * p + q * q);
        return det < 0 ? -length : length;
    };
    // The scales are the column lengths, negative when the determinant is negative. For a
    // 90-degree rotation (a=0, b=1, c=-1, d=0) the determinant is 1 and both scales are 1.
    m_scaleX = b == 0 ? a : signedLength(a, b, a * d - b * c);
    m_scaleY = c == 0 ? d : signedLength(c, d, d * a - c * b);
    // For the same matrix, atan2(0, -1) is pi; since d is not negative, pi/2 is subtracted, giving
    // pi/2. skewY is atan2(1, 0), which is also pi/2. Both become 90 degrees, and rotation takes
    // the skewY value.
    double skewX = std::atan2(static_cast<double>(d), static_cast<double>(c));
    skewX += d < 0 ? kPi / 2 : -kPi / 2;
    double skewY = std::atan2(static_cast<double>(b), static_cast<double>(a));
    if (a < 0)
        skewY -= kPi;
    m_skewX = static_cast<float>(skewX);
    m_skewY = static_cast<float>(skewY);
    m_skewXDegrees = static_cast<float>(foldDegrees(skewX * 180 / kPi));
    m_skewYDegrees = static_cast<float>(foldDegrees(skewY * 180 / kPi));
    m_rotation = m_skewYDegrees;
    invalidate(false);
}

void DisplayNode::setWidth(float width)
{
    m_explicitWidth = width;
    invalidate(true);
}

void DisplayNode::setHeight(float height)
{
    m_explicitHeight = height;
    invalidate(true);
}

// Changing the z index sorts the parent's children only when the parent has sortable children.
// This setter does not call invalidate.
void DisplayNode::setZIndex(float z)
{
    m_zIndex = z;
    if (m_parent && m_parent->sortableChildren() && !m_parent->children().empty())
        m_parent->sortChildren();
}

// With self false, the node itself is not marked dirty. Only its ancestors and its mask owner are
// marked, because the node's own content did not change.
void DisplayNode::invalidate(bool self)
{
    NativeRender::sceneChanged();
    // A node that is already dirty stops the walk, so every node is visited at most once and
    // mask links that form a cycle end.
    std::vector<DisplayNode*> pending;
    // Walks up the parents until it meets one that is already dirty. Mask owners of this node and
    // of each ancestor it marks are queued, because a change in a mask changes what its owner
    // draws.
    auto markUpward = [&pending](DisplayNode* node) {
        if (node->m_maskOwner && !node->m_maskOwner->m_dirty)
            pending.push_back(node->m_maskOwner);
        for (DisplayNode* up = node->m_parent; up && !up->m_dirty; up = up->m_parent) {
            up->m_dirty = true;
            if (up->m_maskOwner && !up->m_maskOwner->m_dirty)
                pending.push_back(up->m_maskOwner);
        }
    };
    if (self)
        m_dirty = true;
    markUpward(this);
    while (!pending.empty()) {
        DisplayNode* node = pending.back();
        pending.pop_back();
        if (node->m_dirty)
            continue;
        node->m_dirty = true;
        markUpward(node);
    }
}

const Matrix& DisplayNode::getLocalMatrix()
{
    if (m_matrixDirty) {
        m_matrixDirty = false;
        // The skew angles are compared with 0 and 2*pi as floats, so only exact values take the
        // plain scale path.
        if ((m_skewX != 0 && m_skewX != kTwoPi) || (m_skewY != 0 && m_skewY != kTwoPi)) {
            m_local.a = std::cos(m_skewY) * m_scaleX;
            m_local.b = std::sin(m_skewY) * m_scaleX;
            m_local.c = -std::sin(m_skewX) * m_scaleY;
            m_local.d = std::cos(m_skewX) * m_scaleY;
        } else {
            m_local.a = m_scaleX;
            m_local.b = 0;
            m_local.c = 0;
            m_local.d = m_scaleY;
        }
    }
    // The translation is copied on every call, because setX and setY do not set m_matrixDirty.
    m_local.tx = m_x;
    m_local.ty = m_y;
    return m_local;
}

const Matrix& DisplayNode::getWorldMatrix()
{
    // Each node contributes its anchor or scroll offset, then its local matrix; composed from
    // this node upward without recursion (scripts can nest nodes without limit).
    auto placed = [](DisplayNode* node) {
        const Matrix& local = node->getLocalMatrix();
        float ox = 0, oy = 0;
        // When a scroll rect is in use, its origin is added to the anchor offset, so the content
        // scrolls by the rect's x and y as well as the anchor.
        if (node->scrollRectInUse()) {
            ox = -node->m_scrollRect.x - node->m_anchorX;
            oy = -node->m_scrollRect.y - node->m_anchorY;
        } else if (node->m_anchorX != 0 || node->m_anchorY != 0) {
            ox = -node->m_anchorX;
            oy = -node->m_anchorY;
        } else {
            return local;
        }
        return Matrix::concat(Matrix::translation(ox, oy), local);
    };
    Matrix world = placed(this);
    // The matrix is multiplied on the right by each ancestor in turn, so the child's transform
    // comes first and the topmost parent's comes last.
    for (DisplayNode* up = m_parent; up; up = up->m_parent)
        world = Matrix::concat(world, placed(up));
    m_world = world;
    return m_world;
}

void DisplayNode::globalToLocal(float x, float y, float& outX, float& outY)
{
    // The inverse is stored in m_inverseWorld, which getRelativeMatrix also overwrites.
    m_inverseWorld = getWorldMatrix().inverted();
    m_inverseWorld.apply(x, y, outX, outY);
}

Matrix DisplayNode::getRelativeMatrix(DisplayNode* node, const Matrix& m)
{
    m_inverseWorld = getWorldMatrix().inverted();
    // If the world matrix is invertible in a and d, m is mapped into this node's space directly.
    // Otherwise the result is built by walking from node up to this node's depth.
    if (m_inverseWorld.a != 0 && m_inverseWorld.d != 0)
        return Matrix::concat(m, m_inverseWorld);
    Matrix result;
    // Only nodes deeper than this one are composed, each with its scroll offset and then its local
    // matrix, so the walk stops at this node's level.
    for (DisplayNode* q = node; q && m_depth < q->m_depth; q = q->m_parent) {
        if (q->scrollRectInUse())
            result = Matrix::concat(result, Matrix::translation(-q->m_scrollRect.x, -q->m_scrollRect.y));
        result = Matrix::concat(result, q->getLocalMatrix());
    }
    return result;
}

void DisplayNode::addFilterPadding(Rect& r) const
{
    float top = 0, bottom = 0, left = 0, right = 0;
    for (int id : m_filterIds) {
        if (const FilterRecord* filter = NativeRender::filter(id)) {
            top += filter->paddingTop;
            bottom += filter->paddingBottom;
            left += filter->paddingLeft;
            right += filter->paddingRight;
        }
    }
    // Paddings are summed over all known filters. Negative totals are ignored on every side: left
    // 4 and right 6 move x by -4 and widen the rect by 10.
    float minLeft = std::min(-left, 0.0f);
    float minTop = std::min(-top, 0.0f);
    r.x += minLeft;
    r.y += minTop;
    r.width += std::max(right, 0.0f) - minLeft;
    r.height += std::max(bottom, 0.0f) - minTop;
}

const Rect& DisplayNode::measureNodeBounds()
{
    // Children are measured through their parents; a tree nested deeper than any game's is cut
    // off here instead of running the stack out.
    constexpr int kDeepest = 2000;
    // The depth counter is static, so it is shared by all nodes across the recursion through
    // measureChildrenBounds.
    static int depth = 0;
    m_bounds = {};
    if (depth >= kDeepest) {
        logPrint(LOG_ERROR, "nr: node %d is nested too deep to be measured", m_id);
        return m_bounds;
    }
    ++depth;
    measureContentBounds(m_bounds);
    measureChildrenBounds(m_bounds);
    --depth;
    // Filter padding and the anchor shift are applied after the children are merged, so they act
    // on the whole subtree's box.
    addFilterPadding(m_bounds);
    m_bounds.x -= m_anchorX;
    m_bounds.y -= m_anchorY;
    return m_bounds;
}

// ---- Containers ----

ContainerNode::~ContainerNode()
{
    // The children outlive their container (their script objects own them): they leave the
    // stage with it, and stop counting as users of what they show.
    std::vector<DisplayNode*> children = std::move(m_children);
    // The member is cleared after the move so its state is known to be empty while the children
    // are detached.
    m_children.clear();
    for (DisplayNode* child : children) {
        child->setParentLink(nullptr, 0);
        if (child->onStage())
            removeSubtreeFromStage(child);
    }
}

bool ContainerNode::addChildAt(DisplayNode* child, int index)
{
    // Walking up from this container catches both adding a node to itself and adding it below one
    // of its own descendants.
    for (DisplayNode* up = this; up; up = up->parent()) {
        if (up == child) {
            logPrint(
                LOG_ERROR, "nr: node %d cannot be added to itself or below itself (%d)", child->id(), id());
            return false;
        }
    }
    if (ContainerNode* previous = child->parent()) {
        // A child that is moved within the same parent is taken out first, so index counts only
        // the remaining children.
        if (previous == this) {
            auto it = std::find(m_children.begin(), m_children.end(), child);
            if (it != m_children.end())
                m_children.erase(it);
        } else {
            previous->removeChild(child);
        }
    }
    const int count = static_cast<int>(m_children.size());
    // Out-of-range indexes are clamped: index 10 with 3 children appends at 3, and -1 inserts at
    // 0.
    index = std::clamp(index, 0, count);
    m_children.insert(m_children.begin() + index, child);
    // The moved subtree's depths follow its new place (getRelativeMatrix compares depths).
    child->setParentLink(this, depth() + 1);
    // Each descendant's depth is reset from its parent's new depth, without recursion.
    std::vector<DisplayNode*> pending { child };
    while (!pending.empty()) {
        DisplayNode* node = pending.back();
        pending.pop_back();
        if (ContainerNode* container = node->asContainer()) {
            for (DisplayNode* grandChild : container->m_children) {
                grandChild->m_depth = node->depth() + 1;
                pending.push_back(grandChild);
            }
        }
    }
    if (m_sortMode == SortMode::IncreasingY || m_sortMode == SortMode::DecreasingY)
        keepSortedPlace(child);
    invalidate(true);
    // Stage hooks run only when this container is itself on stage.
    if (onStage())
        addSubtreeToStage(child);
    return true;
}

void ContainerNode::removeChild(DisplayNode* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) {
        m_children.erase(it);
        child->setParentLink(nullptr, 0);
        if (child->onStage())
            removeSubtreeFromStage(child);
    }
    invalidate(true);
}

void ContainerNode::swapChildren(int i, int j)
{
    const int count = static_cast<int>(m_children.size());
    // Swapping is refused while any sort mode is active, because it would break the sorted order,
    // and also for indexes out of range.
    if (m_sortMode != SortMode::None || i < 0 || j < 0 || i >= count || j >= count)
        return;
    std::swap(m_children[static_cast<size_t>(i)], m_children[static_cast<size_t>(j)]);
    invalidate(true);
}

void ContainerNode::setChildrenSortMode(int mode)
{
    m_sortMode = static_cast<SortMode>(mode);
    if (m_children.empty())
        return;
    // std::sort is not stable, so children with equal keys may change order. Modes other than the
    // three listed keep the current order.
    switch (m_sortMode) {
    case SortMode::IncreasingY:
        std::sort(m_children.begin(), m_children.end(),
            [](DisplayNode* p, DisplayNode* q) { return sortKey(p->y()) < sortKey(q->y()); });
        break;
    case SortMode::DecreasingY:
        std::sort(m_children.begin(), m_children.end(),
            [](DisplayNode* p, DisplayNode* q) { return sortKey(p->y()) > sortKey(q->y()); });
        break;
    case SortMode::IncreasingZ:
        sortByZ();
        break;
    default:
        break;
    }
}

void ContainerNode::sortByZ()
{
    std::sort(m_children.begin(), m_children.end(),
        [](DisplayNode* p, DisplayNode* q) { return sortKey(p->zIndex()) < sortKey(q->zIndex()); });
}

void ContainerNode::sortChildren()
{
    sortByZ();
}

void ContainerNode::setSortableChildren(bool on)
{
    DisplayNode::setSortableChildren(on);
    if (on)
        sortByZ();
}

// Moves a single child to its sorted place, as one step of an insertion sort. In increasing order,
// ys [1,3,5] with the middle child moved to 6 end as [1,5,6].
void ContainerNode::keepSortedPlace(DisplayNode* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    size_t i = static_cast<size_t>(it - m_children.begin());
    const float y = sortKey(child->y());
    // In increasing order a child goes to the front past greater ys; in decreasing order past
    // smaller ones. Equal ys are never passed.
    const bool increasing = m_sortMode == SortMode::IncreasingY;
    auto before = [increasing](float p, float q) { return increasing ? p < q : p > q; };
    // If the child belongs before its left neighbour it shifts left; otherwise it shifts right
    // past neighbours that belong before it. Neighbours are moved one step as the child passes
    // them.
    if (i > 0 && before(y, sortKey(m_children[i - 1]->y()))) {
        while (i > 0 && before(y, sortKey(m_children[i - 1]->y()))) {
            m_children[i] = m_children[i - 1];
            --i;
        }
    } else {
        while (i + 1 < m_children.size() && before(sortKey(m_children[i + 1]->y()), y)) {
            m_children[i] = m_children[i + 1];
            ++i;
        }
    }
    m_children[i] = child;
}

void ContainerNode::measureChildrenBounds(Rect& r)
{
    if (m_children.empty())
        return;
    bool any = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    auto take = [&](const Rect& c) {
        // Rects with no width or no height are skipped, so empty children and empty content do not
        // pull the box toward their origin.
        if (c.width <= 0 || c.height <= 0)
            return;
        if (!any) {
            left = c.x;
            top = c.y;
            right = c.x + c.width;
            bottom = c.y + c.height;
            any = true;
            return;
        }
        left = std::min(left, c.x);
        top = std::min(top, c.y);
        right = std::max(right, c.x + c.width);
        bottom = std::max(bottom, c.y + c.height);
    };
    // The node's own content box is merged first, then each child's box mapped through that
    // child's local matrix.
    take(r);
    for (DisplayNode* child : m_children) {
        Rect childBounds = child->measureNodeBounds();
        take(transformedBounds(childBounds, child->getLocalMatrix()));
    }
    // If nothing had a positive size, the result is an empty rect.
    r = any ? Rect { left, top, right - left, bottom - top } : Rect {};
}

void addSubtreeToStage(DisplayNode* root)
{
    std::vector<DisplayNode*> pending { root };
    while (!pending.empty()) {
        DisplayNode* node = pending.back();
        pending.pop_back();
        // Each node gets its hook before its children. Children are pushed in reverse so they are
        // visited in list order, giving a depth-first pre-order walk.
        node->onAddToStage();
        if (ContainerNode* container = node->asContainer())
            pending.insert(pending.end(), container->children().rbegin(), container->children().rend());
    }
}

void removeSubtreeFromStage(DisplayNode* root)
{
    std::vector<DisplayNode*> pending { root };
    while (!pending.empty()) {
        DisplayNode* node = pending.back();
        pending.pop_back();
        // Uses the same pre-order walk as addSubtreeToStage, so a parent is told before its
        // children.
        node->onRemoveFromStage();
        if (ContainerNode* container = node->asContainer())
            pending.insert(pending.end(), container->children().rbegin(), container->children().rend());
    }
}

} // namespace vesko::nr
