/*
 * Owns the frame's vertex, index and command arrays, which are allocated once at fixed sizes.
 * beginFrame rewinds every write position to 1 and opens the first upload segment. endFrame closes
 * the segment and writes the vertex and triangle counts into slot 0 of each array.
 */
#include "rt2/graphics/nr/Renderer.h"

#include "rt2/graphics/nr/NrRecords.h"

namespace vesko::nr {

Renderer::Renderer()
    : m_vertices(kVertexFloats, 0.0f)
    , m_indices(kIndexCount, 0)
{
    makeRootState();
}

Renderer::~Renderer() = default;

void Renderer::makeRootState()
{
    auto root = std::make_unique<RenderState>();
    // A rebuilt root keeps only the screen size; everything else returns to its default.
    if (m_root) {
        root->width = m_root->width;
        root->height = m_root->height;
    }
    m_root = std::move(root);
    m_current = m_root.get();
}

void Renderer::beginFrame()
{
    m_commands.reset();
    m_vertexPosition = 1;
    m_segmentFloats = 1;
    m_indexPosition = 1;
    // The CustomIndices flag word is written before the first segment, so it comes first in the
    // stream.
    m_commands.customIndices();
    m_commands.openSegment(m_vertexPosition, m_indexPosition);
}

void Renderer::openSegment()
{
    m_commands.openSegment(m_vertexPosition, m_indexPosition);
    m_segmentFloats = 1;
}

void Renderer::endFrame()
{
    m_commands.closeSegment(m_vertexPosition, m_indexPosition);
    // The counts of the frame, kept where no drawing data is.
    m_vertices[0] = static_cast<float>((m_vertexPosition - 1) / kFloatsPerVertex);
    m_indices[0] = static_cast<uint16_t>((m_indexPosition - 1) / 3);
    ++m_framesEnded;
}

void Renderer::activateTarget(RenderBufferTarget* target, int width, int height)
{
    // A null target selects the screen and has no size stored here.
    if (target) {
        target->width = width;
        target->height = height;
    }
    m_activeTarget = target;
}

} // namespace vesko::nr
