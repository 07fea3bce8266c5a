#pragma once

#include <cstddef>
#include <cstdint>

#include "rt2/graphics/nr/NrGeometry.h"

namespace vesko::nr {

class DisplayNode;
struct RenderBufferTarget;

// The renderer behind the display list: frames, targets and pixels. This base draws nothing; the
// GL renderer derives from it. The entry points call it in the order of a frame: beginFrame,
// clear, drawNode..., endFrame (after which the display list flushes its deletion queues).
class Renderer {
public:
    virtual ~Renderer() = default;

    virtual bool hasContext() const { return false; }
    virtual void resize(float width, float height)
    {
        m_width = width;
        m_height = height;
    }
    // Kept until the renderer has its GL context.
    void setPendingSize(float width, float height)
    {
        m_pendingWidth = width;
        m_pendingHeight = height;
        m_hasPendingSize = true;
    }

    virtual void beginFrame() { }
    virtual void clear() { }
    virtual void drawNode(DisplayNode*, const Matrix&) { }
    virtual void endFrame() { ++m_framesEnded; }
    virtual void getPixels(int, int, int, int, uint8_t*, size_t) { }
    // Null selects the screen.
    virtual void setActiveTarget(RenderBufferTarget* target) { m_activeTarget = target; }

    float width() const { return m_width; }
    float height() const { return m_height; }
    bool hasPendingSize() const { return m_hasPendingSize; }
    float pendingWidth() const { return m_pendingWidth; }
    float pendingHeight() const { return m_pendingHeight; }
    RenderBufferTarget* activeTarget() const { return m_activeTarget; }
    uint64_t framesEnded() const { return m_framesEnded; }

private:
    float m_width { 0 }, m_height { 0 };
    float m_pendingWidth { 0 }, m_pendingHeight { 0 };
    bool m_hasPendingSize { false };
    RenderBufferTarget* m_activeTarget { nullptr };
    uint64_t m_framesEnded { 0 };
};

} // namespace vesko::nr
