#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rt2/graphics/nr/NrGeometry.h"

namespace vesko {
class NrNode;
class WebGLTexture;
} // namespace vesko

namespace vesko::nr {

class ContainerNode;
class OpenGLRenderer;

// What a node's render type says it is.
enum class RenderType : int {
    Bitmap = 1,
    Text = 2,
    Graphics = 3,
    Particle = 4,
    QuadBatch = 5,
    Mesh = 6,
    Container = 0x100,
    GraphicsContainer = 0x101,
    BoundsCacheContainer = 0x102,
};

enum class SortMode : int { None = 0, IncreasingY = 1, DecreasingY = 2, IncreasingZ = 3 };

// The renderer's cached drawing of a node (cache as bitmap): the render buffer it drew into.
struct NodeCache {
    int renderBufferId { 0 };
    float width { 0 }, height { 0 };
};

// One node of the native display list. A node is made by its script object (NrNode), which owns
// it, and changed by the nr command stream. The tree's links are plain pointers: a node going
// away unlinks itself from its parent, its children, its mask and its mask owner.
class DisplayNode {
public:
    // Whether the node takes an id in the node table. A node that is part of another (a
    // container's own graphics) has none, so no command can reach it by itself.
    enum class Listing { Listed, Unlisted };

    explicit DisplayNode(RenderType type, Listing listing = Listing::Listed);
    virtual ~DisplayNode();
    DisplayNode(const DisplayNode&) = delete;
    DisplayNode& operator=(const DisplayNode&) = delete;

    RenderType renderType() const { return m_renderType; }
    bool isContainer() const
    {
        int type = static_cast<int>(m_renderType);
        return type >= 0x100 && type <= 0x1FF;
    }
    ContainerNode* asContainer();
    int id() const { return m_id; }

    NrNode* owner() const { return m_owner; }
    void setOwner(NrNode* owner) { m_owner = owner; }

    // ---- Virtual operations ----
    virtual void setMatrix(float a, float b, float c, float d, float tx, float ty);
    virtual void setWidth(float width);
    virtual void setHeight(float height);
    virtual float getWidth() const { return m_explicitWidth; }
    virtual float getHeight() const { return m_explicitHeight; }
    virtual void setZIndex(float z);
    virtual void setSortableChildren(bool on) { m_sortableChildren = on; }
    virtual void onAddToStage() { m_onStage = true; }
    virtual void onRemoveFromStage() { m_onStage = false; }
    virtual void measureContentBounds(Rect&) { }
    virtual void measureChildrenBounds(Rect&) { }
    // Records the node's own content at offset (x, y) of the renderer's current matrix, for the
    // content the renderer does not draw itself (text, graphics, particles, a container's own
    // graphics); the count of objects drawn.
    virtual int drawContent(OpenGLRenderer&, float, float) { return 0; }
    // The texture that draw commands naming this text or graphics node use; null for none.
    virtual WebGLTexture* contentTexture() { return nullptr; }

    // ---- Transform and appearance ----
    void setX(float x);
    void setY(float y);
    void setRotation(float degrees);
    void setScaleX(float s);
    void setScaleY(float s);
    void setSkewX(float degrees);
    void setSkewY(float degrees);
    void setAlpha(float alpha);
    void setAnchorOffsetX(float x);
    void setAnchorOffsetY(float y);
    void setVisible(bool visible);
    void setBlendMode(int mode);
    void setMaskRect(const Rect& r);
    void setScrollRect(const Rect& r);
    void setTint(int rgb);
    // Links `mask` both ways; null clears. The node itself is refused (it cannot mask itself).
    void setMask(DisplayNode* mask);
    void setFilters(std::vector<int> filterIds);
    void setCacheAsBitmap(bool on);

    float x() const { return m_x; }
    float y() const { return m_y; }
    float rotation() const { return m_rotation; }
    float scaleX() const { return m_scaleX; }
    float scaleY() const { return m_scaleY; }
    float skewX() const { return m_skewX; }
    float skewY() const { return m_skewY; }
    float skewXDegrees() const { return m_skewXDegrees; }
    float skewYDegrees() const { return m_skewYDegrees; }
    float anchorOffsetX() const { return m_anchorX; }
    float anchorOffsetY() const { return m_anchorY; }
    float alpha() const { return m_alpha; }
    bool visible() const { return m_visible; }
    int blendMode() const { return m_blendMode; }
    const Rect& maskRect() const { return m_maskRect; }
    const Rect& scrollRect() const { return m_scrollRect; }
    bool scrollRectInUse() const { return m_scrollRect.width > 0 || m_scrollRect.height > 0; }
    DisplayNode* mask() const { return m_mask; }
    DisplayNode* maskOwner() const { return m_maskOwner; }
    // Filter ids as sent (0 for an entry that named no live filter); the renderer resolves them
    // through the filter table when it draws, so a deleted filter is never read.
    const std::vector<int>& filterIds() const { return m_filterIds; }
    bool cacheAsBitmap() const { return m_cacheAsBitmap; }
    const NodeCache* cache() const { return m_cache.get(); }
    void setCache(std::unique_ptr<NodeCache> cache) { m_cache = std::move(cache); }
    int tint() const { return m_tint; }
    float zIndex() const { return m_zIndex; }
    bool sortableChildren() const { return m_sortableChildren; }
    bool transformed() const { return m_transformed; }
    bool onStage() const { return m_onStage; }
    int depth() const { return m_depth; }
    ContainerNode* parent() const { return m_parent; }

    // ---- Dirty marking ----
    // Marks the node (when `self`), its ancestors up to the first dirty one, and the mask owner
    // chain the same way. Each node is visited at most once, so masks that refer to each other
    // end.
    void invalidate(bool self);
    bool dirty() const { return m_dirty; }
    void clearDirty() { m_dirty = false; }

    // ---- Matrices ----
    const Matrix& getLocalMatrix();
    const Matrix& getWorldMatrix();
    const Matrix& inverseWorldMatrix() const { return m_inverseWorld; }
    void globalToLocal(float x, float y, float& outX, float& outY);
    Matrix getRelativeMatrix(DisplayNode* node, const Matrix& m);

    // ---- Bounds ----
    // The node's bounds for its parent: content and children measured, filter padding added,
    // anchor offset subtracted. Leaves the result in bounds().
    const Rect& measureNodeBounds();
    // Adds the padding of the node's filters to `r`.
    void addFilterPadding(Rect& r) const;
    Rect& bounds() { return m_bounds; }

protected:
    float m_explicitWidth { 0 };
    float m_explicitHeight { 0 };

private:
    friend class ContainerNode;

    void updateTransformed();
    void releaseCache();
    void setParentLink(ContainerNode* parent, int depth)
    {
        m_parent = parent;
        m_depth = depth;
    }

    RenderType m_renderType;
    int m_id { 0 };
    NrNode* m_owner { nullptr };
    bool m_visible { true };
    float m_x { 0 }, m_y { 0 };
    float m_rotation { 0 };
    float m_scaleX { 1 }, m_scaleY { 1 };
    float m_skewX { 0 }, m_skewY { 0 };
    float m_skewXDegrees { 0 }, m_skewYDegrees { 0 };
    float m_anchorX { 0 }, m_anchorY { 0 };
    float m_alpha { 1 };
    int m_blendMode { 0 };
    Rect m_maskRect;
    Rect m_scrollRect;
    DisplayNode* m_mask { nullptr };
    DisplayNode* m_maskOwner { nullptr };
    std::vector<int> m_filterIds;
    int m_depth { 0 };
    ContainerNode* m_parent { nullptr };
    bool m_cacheAsBitmap { false };
    bool m_dirty { false };
    std::unique_ptr<NodeCache> m_cache;
    bool m_matrixDirty { false };
    Matrix m_local;
    bool m_transformed { false };
    float m_zIndex { 0 };
    bool m_sortableChildren { false };
    int m_tint { 0xFFFFFF };
    bool m_onStage { false };
    Matrix m_world;
    Matrix m_inverseWorld;
    Rect m_bounds;
};

// A node with children, drawn in order (render type 0x100; also the stage).
class ContainerNode : public DisplayNode {
public:
    explicit ContainerNode(RenderType type = RenderType::Container)
        : DisplayNode(type)
    {
    }
    ~ContainerNode() override;

    const std::vector<DisplayNode*>& children() const { return m_children; }
    SortMode sortMode() const { return m_sortMode; }

    // Moves `child` here at `index` (clamped), out of any other parent first. A child that is this
    // node or one of its ancestors is refused with a log line. False when refused.
    bool addChildAt(DisplayNode* child, int index);
    void removeChild(DisplayNode* child);
    void swapChildren(int i, int j);
    void setChildrenSortMode(int mode);
    void sortChildren();
    // Moves `child` (one of the children) to its place in a y-sorted list.
    void keepSortedPlace(DisplayNode* child);

    void setSortableChildren(bool on) override;
    void measureChildrenBounds(Rect& r) override;

private:
    void sortByZ();
    std::vector<DisplayNode*> m_children;
    SortMode m_sortMode { SortMode::None };
};

// Calls onAddToStage / onRemoveFromStage on a whole subtree without recursion (a script can
// nest nodes as deep as it likes).
void addSubtreeToStage(DisplayNode* root);
void removeSubtreeFromStage(DisplayNode* root);

} // namespace vesko::nr
