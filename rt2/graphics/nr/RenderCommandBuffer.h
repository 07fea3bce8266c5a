#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace vesko::nr {

// The GL actions the display-list walk records for the end of the frame. Each command is its id
// followed by its argument words; arguments marked f are 32-bit floats stored bit for bit.
enum class RenderCommand : int32_t {
    Clear = 0, // 1, 1
    Draw = 1, // bitmap-data id, triangles, bitmap-data kind
    Blend = 2, // blend mode
    BindTarget = 4, // target id, f width, f height
    ResizeTarget = 5, // target id, f width, f height
    Scissor = 6, // f x, f y (minus the bottom), f width, f height
    ScissorOff = 7,
    StencilOn = 8,
    StencilOff = 9,
    PushStencilMask = 10, // level
    PopStencilMask = 11, // level
    ClearBuffers = 12, // colour, depth, stencil flags
    UploadVertices = 14, // first float, end float
    DrawTarget = 15, // target id, triangles
    DrawFiltered = 19, // bitmap-data id, triangles, filter id, bitmap-data kind
    DrawTargetFiltered = 20, // target id, triangles, filter id
    DrawText = 21, // text node id, triangles
    DrawGraphics = 22, // graphics node id, triangles
    DrawTextFiltered = 23, // text node id, triangles, filter id
    DrawGraphicsFiltered = 24, // graphics node id, triangles, filter id
    CustomIndices = 25, // 1 when the frame uploads its own indices
    UploadIndices = 26, // first index, end index
    Smoothing = 27, // bitmap-data id, smoothing
    AtlasSampling = 28, // 1: the content atlas's draws that follow sample it nearest, 0: linearly
};

// The word buffer of one frame's render commands. Word 0 holds the number of words used once the
// frame is finished; commands follow from word 1. Every upload segment starts with the pair
// UploadVertices / UploadIndices whose end words are filled in when the segment closes.
class RenderCommandBuffer {
public:
    static constexpr int32_t kInitialCapacity = 2000;
    static constexpr int32_t kMargin = 10;
    static constexpr int32_t kGrowthCeiling = 800000;

    RenderCommandBuffer();

    // An empty frame: no commands, no open segment.
    void reset();

    void clear() { write({ int32_t(RenderCommand::Clear), 1, 1 }); }
    // Adds the triangles to the previous command when it is a Draw of the same bitmap data
    // written just before, so runs of quads from one texture become one draw call.
    void draw(int32_t bitmapDataId, int32_t triangles, int32_t kind);
    void blend(int32_t mode) { write({ int32_t(RenderCommand::Blend), mode }); }
    void atlasSampling(bool nearest) { write({ int32_t(RenderCommand::AtlasSampling), nearest ? 1 : 0 }); }
    void bindTarget(int32_t id, float width, float height)
    {
        write({ int32_t(RenderCommand::BindTarget), id, bits(width), bits(height) });
    }
    void resizeTarget(int32_t id, float width, float height)
    {
        write({ int32_t(RenderCommand::ResizeTarget), id, bits(width), bits(height) });
    }
    void scissor(float x, float y, float width, float height)
    {
        write({ int32_t(RenderCommand::Scissor), bits(x), bits(y), bits(width), bits(height) });
    }
    void scissorOff() { write({ int32_t(RenderCommand::ScissorOff) }); }
    void stencilOn() { write({ int32_t(RenderCommand::StencilOn) }); }
    void stencilOff() { write({ int32_t(RenderCommand::StencilOff) }); }
    void pushStencilMask(int32_t level) { write({ int32_t(RenderCommand::PushStencilMask), level }); }
    void popStencilMask(int32_t level) { write({ int32_t(RenderCommand::PopStencilMask), level }); }
    void clearBuffers(int32_t colour, int32_t depth, int32_t stencil)
    {
        write({ int32_t(RenderCommand::ClearBuffers), colour, depth, stencil });
    }
    void drawTarget(int32_t targetId, int32_t triangles)
    {
        write({ int32_t(RenderCommand::DrawTarget), targetId, triangles });
    }
    void drawFiltered(int32_t bitmapDataId, int32_t triangles, int32_t filterId, int32_t kind)
    {
        write({ int32_t(RenderCommand::DrawFiltered), bitmapDataId, triangles, filterId, kind });
    }
    void drawTargetFiltered(int32_t targetId, int32_t triangles, int32_t filterId)
    {
        write({ int32_t(RenderCommand::DrawTargetFiltered), targetId, triangles, filterId });
    }
    // Text and graphics nodes' rasterised textures; a filter id of 0 draws unfiltered.
    void drawText(int32_t nodeId, int32_t triangles, int32_t filterId);
    void drawGraphics(int32_t nodeId, int32_t triangles, int32_t filterId);
    // Writes CustomIndices with 0 and remembers its argument word, which setCustomIndices sets.
    void customIndices()
    {
        write({ int32_t(RenderCommand::CustomIndices), 0 });
        m_customIndexFlag = m_size - 1;
    }
    void setCustomIndices() { m_words[m_customIndexFlag] = 1; }
    void smoothing(int32_t bitmapDataId, int32_t on)
    {
        write({ int32_t(RenderCommand::Smoothing), bitmapDataId, on });
    }

    // Closes the open segment at (vertex float, index) positions and opens the next one there.
    void openSegment(int32_t vertexPosition, int32_t indexPosition);
    void closeSegment(int32_t vertexPosition, int32_t indexPosition);
    // Word 0 = the number of words used.
    void finish() { m_words[0] = m_size; }

    const int32_t* words() const { return m_words.data(); }
    int32_t size() const { return m_size; }
    int32_t capacity() const { return m_capacity; }

    static int32_t bits(float value)
    {
        int32_t word;
        std::memcpy(&word, &value, sizeof word);
        return word;
    }
    static float asFloat(int32_t word)
    {
        float value;
        std::memcpy(&value, &word, sizeof value);
        return value;
    }

private:
    void write(std::initializer_list<int32_t> words);
    void grow();

    std::vector<int32_t> m_words;
    int32_t m_size { 1 };
    int32_t m_capacity { kInitialCapacity };
    int32_t m_lastDraw { 0 };
    int32_t m_segmentEnd { 0 };
    int32_t m_customIndexFlag { 0 };
};

} // namespace vesko::nr
