#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "rt2/graphics/nr/NrGeometry.h"
#include "rt2/graphics/nr/RenderCommandBuffer.h"
#include "rt2/graphics/nr/RenderState.h"

namespace vesko::nr {

class DisplayNode;
struct RenderBufferTarget;

// The recording half of the renderer. While the display list is walked, every quad and mesh is
// appended to the vertex and index arrays and every GL action to the command buffer; nothing
// touches GL until the frame ends. The GL renderer derives from it and executes the frame. The
// entry points call it in the order of a frame: beginFrame, clear, drawNode..., endFrame (after
// which the display list flushes its deletion queues).
class Renderer {
public:
    // Floats per vertex: x, y, u, v and the colour's four bytes in one float's place.
    static constexpr int kFloatsPerVertex = 5;
    static constexpr int kVertexFloats = 327650;
    static constexpr int kIndexCount = 800000;
    static constexpr int kQuadsPerSegment = 4096;
    static constexpr int kSegmentFloats = kQuadsPerSegment * 4 * kFloatsPerVertex;

    Renderer();
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    virtual bool hasContext() const { return false; }
    virtual void resize(float width, float height)
    {
        m_root->width = width;
        m_root->height = height;
    }
    // Kept until the renderer has its GL context.
    void setPendingSize(float width, float height)
    {
        m_pendingWidth = width;
        m_pendingHeight = height;
        m_hasPendingSize = true;
    }

    // Resets the command buffer and the arrays and opens the first upload segment.
    virtual void beginFrame();
    virtual void clear() { m_commands.clear(); }
    // Draws `node` with `matrix` in front of the current state's matrix.
    virtual void drawNode(DisplayNode*, const Matrix&) { }
    // Closes the open upload segment.
    virtual void endFrame();
    // Runs the last kept frame again when it was kept at `generation` with `matrix`; false
    // (nothing done) otherwise.
    virtual bool replayFrame(uint64_t, const Matrix&) { return false; }
    // Keeps the frame just ended for replayFrame, when it can be run again as it is.
    virtual void keepFrame(uint64_t, const Matrix&) { }
    virtual void getPixels(int, int, int, int, uint8_t*, size_t) { }
    // The by-id form of nrActiveBuffer: `target` (null selects the screen) sized to width x
    // height, both already clamped by the caller.
    virtual void activateTarget(RenderBufferTarget* target, int width, int height);

    // The target is going: the renderer stops naming it.
    virtual void forgetTarget(RenderBufferTarget* target)
    {
        if (m_activeTarget == target)
            m_activeTarget = nullptr;
    }

    float width() const { return m_root->width; }
    float height() const { return m_root->height; }
    bool hasPendingSize() const { return m_hasPendingSize; }
    float pendingWidth() const { return m_pendingWidth; }
    float pendingHeight() const { return m_pendingHeight; }
    RenderBufferTarget* activeTarget() const { return m_activeTarget; }
    uint64_t framesEnded() const { return m_framesEnded; }

    // ---- What a frame recorded ----
    RenderCommandBuffer& commands() { return m_commands; }
    const std::vector<float>& vertices() const { return m_vertices; }
    const std::vector<uint16_t>& indices() const { return m_indices; }
    int vertexPosition() const { return m_vertexPosition; }
    int indexPosition() const { return m_indexPosition; }
    RenderState& state() { return *m_current; }
    RenderState& rootState() { return *m_root; }

protected:
    // Closes the open segment at the write positions and starts the next one there.
    void openSegment();
    void makeRootState();
    void forgetPendingSize() { m_hasPendingSize = false; }
    void setActiveTarget(RenderBufferTarget* target) { m_activeTarget = target; }
    void countFrame() { ++m_framesEnded; }

    RenderCommandBuffer m_commands;
    // Float 0 and index 0 hold no drawing data: positions count from 1.
    std::vector<float> m_vertices;
    int m_vertexPosition { 1 };
    int m_segmentFloats { 1 };
    std::vector<uint16_t> m_indices;
    int m_indexPosition { 1 };
    // The blend mode last written to the command stream.
    int m_blendMode { 0 };
    RenderState* m_current { nullptr };
    std::unique_ptr<RenderState> m_root;
    // Added in front of the current matrix by the quad and mesh writers.
    float m_drawOffsetX { 0 }, m_drawOffsetY { 0 };

private:
    float m_pendingWidth { 0 }, m_pendingHeight { 0 };
    bool m_hasPendingSize { false };
    RenderBufferTarget* m_activeTarget { nullptr };
    uint64_t m_framesEnded { 0 };
};

} // namespace vesko::nr
