/*
 * Appends each command's words after the current end and patches two kinds of words afterwards:
 * the end words of an upload segment and the CustomIndices flag. Back-to-back Draw commands of the
 * same bitmap data are merged into one by adding to the triangle count.
 */
#include "rt2/graphics/nr/RenderCommandBuffer.h"

#include <algorithm>

#include "rt2/core/Log.h"

namespace vesko::nr {

RenderCommandBuffer::RenderCommandBuffer()
    : m_words(kInitialCapacity, 0)
{
}

void RenderCommandBuffer::reset()
{
    // Word 0 is kept for finish's count. Old words are left in place and the capacity is kept.
    m_size = 1;
    m_lastDraw = 0;
    m_segmentEnd = 0;
    m_customIndexFlag = 0;
}

void RenderCommandBuffer::write(std::initializer_list<int32_t> words)
{
    // The copy happens before any capacity check. This works because every write that leaves fewer
    // than kMargin (10) free words grows the buffer, and no command writes more than 6 words.
    std::copy(words.begin(), words.end(), m_words.begin() + m_size);
    m_size += static_cast<int32_t>(words.size());
    if (m_size > m_capacity - kMargin)
        grow();
}

void RenderCommandBuffer::grow()
{
    // Past the ceiling the buffer still grows to what is needed: a frame is never cut short.
    const int32_t old = m_capacity;
    // Growth is ×1.5 up to the ceiling: 2000 becomes 3000, and 600000 becomes min(900000, 800000)
    // = 800000. At or past the ceiling, the max line grows by only a few words: capacity 800000
    // with size 799995 gives 800005.
    int32_t next = std::min<int64_t>(int64_t(m_capacity) * 3 / 2, kGrowthCeiling);
    next = std::max(next, m_size + kMargin);
    logPrint(LOG_DEBUG, "resize cmd buffer: %d -> %d", old, next);
    m_words.resize(static_cast<size_t>(next), 0);
    m_capacity = next;
}

void RenderCommandBuffer::draw(int32_t bitmapDataId, int32_t triangles, int32_t kind)
{
    // A merge needs the last Draw to be the very last command (its 4 words end at m_size) and to
    // use the same bitmap-data id; the kind word is not compared. m_lastDraw 0 means no Draw yet,
    // since word 0 is never a command.
    if (m_lastDraw != 0 && m_size == m_lastDraw + 4 && m_words[m_lastDraw + 1] == bitmapDataId) {
        m_words[m_lastDraw + 2] += triangles;
        return;
    }
    m_lastDraw = m_size;
    write({ int32_t(RenderCommand::Draw), bitmapDataId, triangles, kind });
}

void RenderCommandBuffer::drawText(int32_t nodeId, int32_t triangles, int32_t filterId)
{
    // A nonzero filter id selects the filtered command, which has one more word.
    if (filterId)
        write({ int32_t(RenderCommand::DrawTextFiltered), nodeId, triangles, filterId });
    else
        write({ int32_t(RenderCommand::DrawText), nodeId, triangles });
}

void RenderCommandBuffer::drawGraphics(int32_t nodeId, int32_t triangles, int32_t filterId)
{
    if (filterId)
        write({ int32_t(RenderCommand::DrawGraphicsFiltered), nodeId, triangles, filterId });
    else
        write({ int32_t(RenderCommand::DrawGraphics), nodeId, triangles });
}

void RenderCommandBuffer::closeSegment(int32_t vertexPosition, int32_t indexPosition)
{
    // With no segment open there are no end words to fill in.
    if (!m_segmentEnd)
        return;
    // m_segmentEnd is the end word of UploadVertices; three words on is the end word of
    // UploadIndices.
    m_words[m_segmentEnd] = vertexPosition;
    m_words[m_segmentEnd + 3] = indexPosition;
}

void RenderCommandBuffer::openSegment(int32_t vertexPosition, int32_t indexPosition)
{
    // The previous segment ends exactly where the new one begins, so segments cover the arrays
    // without gaps.
    closeSegment(vertexPosition, indexPosition);
    write({ int32_t(RenderCommand::UploadVertices), vertexPosition, 0, int32_t(RenderCommand::UploadIndices),
        indexPosition, 0 });
    // After the 6-word write, m_size - 4 is the third word of the pair: the vertex end.
    m_segmentEnd = m_size - 4;
}

} // namespace vesko::nr
