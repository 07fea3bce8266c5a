#pragma once

#include <array>
#include <vector>

#include "rt2/graphics/nr/DisplayNode.h"
#include "rt2/graphics/nr/NrRecords.h"

namespace vesko::nr {

// Where a node's picture lies in its bitmap data (command 167).
struct TextureFrame {
    float bitmapX { 0 }, bitmapY { 0 }, bitmapWidth { 0 }, bitmapHeight { 0 };
    float offsetX { 0 }, offsetY { 0 };
    float textureWidth { 0 }, textureHeight { 0 };
    float sourceWidth { 0 }, sourceHeight { 0 };
    int rotated { 0 };
};

// Source x, y, width, height; destination x, y, width, height; source image width, height.
using Quad = std::array<float, 10>;

struct QuadEntry {
    int bitmapDataId { 0 };
    Quad quad {};
};

// The nodes that show bitmap data keep one counted reference to its handle.
class BitmapNode : public DisplayNode {
public:
    BitmapNode();
    ~BitmapNode() override;

    void setWidth(float width) override;
    void setHeight(float height) override;
    float getWidth() const override;
    float getHeight() const override;
    void onAddToStage() override;
    void onRemoveFromStage() override;
    void measureContentBounds(Rect& r) override;

    // Command 168: the record named by `id` (none for 0 or a dead id).
    void setBitmapData(int id);
    BitmapDataRecord* bitmapData() const { return m_bitmapData.record(); }
    TextureFrame& textureFrame() { return m_frame; }

    void setScale9Grid(const Rect& grid);
    bool scale9Enabled() const { return m_scale9Enabled; }
    const Rect& scale9Grid() const { return m_scale9Grid; }
    void setSmoothing(bool on) { m_smoothing = on; }
    bool smoothing() const { return m_smoothing; }
    void setFillMode(int mode) { m_fillMode = mode; }
    int fillMode() const { return m_fillMode; }
    bool needsRebuild() const { return m_needsRebuild; }

    // Cuts the frame into up to nine quads for the node's size (run before drawing a node whose
    // grid is on and which needs rebuilding).
    void buildScale9Quads();
    const std::vector<float>& sliceQuads() const { return m_sliceQuads; }
    int sliceQuadCount() const { return m_sliceQuadCount; }

private:
    BitmapDataRef m_bitmapData;
    TextureFrame m_frame;
    Rect m_scale9Grid;
    bool m_scale9Enabled { false };
    bool m_smoothing { true };
    std::vector<float> m_sliceQuads;
    bool m_needsRebuild { true };
    int m_sliceQuadCount { 0 };
    int m_fillMode { 0 };
};

class QuadBatchNode : public DisplayNode {
public:
    QuadBatchNode();
    void measureContentBounds(Rect& r) override;

    // Command 171: the record and the quads (each float run of ten is one quad).
    void setQuads(int bitmapDataId, const float* floats, size_t quadCount);
    BitmapDataRecord* bitmapData() const { return m_bitmapData.record(); }
    const std::vector<QuadEntry>& quads() const { return m_quads; }
    void setSmoothing(bool on) { m_smoothing = on; }
    bool smoothing() const { return m_smoothing; }

private:
    BitmapDataRef m_bitmapData;
    std::vector<QuadEntry> m_quads;
    bool m_smoothing { true };
};

class MeshNode : public DisplayNode {
public:
    MeshNode();

    void setMatrix(float a, float b, float c, float d, float tx, float ty) override;
    void setWidth(float width) override;
    void setHeight(float height) override;
    float getWidth() const override;
    float getHeight() const override;
    void measureContentBounds(Rect& r) override;

    void setVertices(std::vector<float> values);
    void setUvs(std::vector<float> values);
    void setIndices(std::vector<float> values);
    const std::vector<float>& vertices() const { return m_vertices; }
    const std::vector<float>& uvs() const { return m_uvs; }
    const std::vector<float>& indices() const { return m_indices; }

    void setBitmapData(int id);
    BitmapDataRecord* bitmapData() const { return m_bitmapData.record(); }
    TextureFrame& textureFrame() { return m_frame; }
    bool needsRebuild() const { return m_needsRebuild; }

    // Rebuilds the draw entry from the frame and the node's size.
    void buildDrawEntries();
    const std::vector<QuadEntry>& drawEntries() const { return m_drawEntries; }

    // Data that cannot be drawn is said once per node, until the node gets new data.
    bool warnedOfBadData() const { return m_warnedOfBadData; }
    void setWarnedOfBadData() { m_warnedOfBadData = true; }

private:
    void markParentBoundsDirty();

    std::vector<float> m_vertices;
    std::vector<float> m_uvs;
    std::vector<float> m_indices;
    BitmapDataRef m_bitmapData;
    TextureFrame m_frame;
    std::vector<QuadEntry> m_drawEntries;
    bool m_needsRebuild { true };
    bool m_warnedOfBadData { false };
};

// A container that caches the union of its bitmap and mesh children's boxes as its content.
class BoundsCacheContainerNode : public ContainerNode {
public:
    BoundsCacheContainerNode()
        : ContainerNode(RenderType::BoundsCacheContainer)
    {
    }
    void measureContentBounds(Rect& r) override;
    void setBoundsDirty() { m_boundsDirty = true; }

private:
    bool m_boundsDirty { true };
    Rect m_cachedBounds;
};

} // namespace vesko::nr
