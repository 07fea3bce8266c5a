#pragma once

#include <array>
#include <cstdint>

#include "rt2/graphics/vg/VgTypes.h"

namespace vesko {

// A line rasterised ahead of the draws, for a back end that gathers a frame's lines into one
// texture.
struct TextRaster {
    // Premultiplied RGBA, rows top first; valid until the next line is rasterised. Null or an
    // empty size: the line draws nothing.
    const uint8_t* pixels { nullptr };
    int width { 0 };
    int height { 0 };
    // The quad's six vertices (two triangles) in canvas units, with texture coordinates 0..1
    // across the pixels.
    std::array<VgVertex, 6> vertices {};
};

// A line of text queued into the vector renderer in draw order with the paths. The font
// layer makes it; the GL back end executes it during the flush, with its program current
// and the call's paint set, and deletes it afterwards. Its vertices come from client memory,
// so the back end unbinds its vertex buffer first; an index buffer may stay bound, so the
// command draws arrays, not elements. A command that can rasterise its line ahead (rasterise)
// lets the back end gather the frame's lines into one texture and draw them itself.
class TextCommand {
public:
    virtual ~TextCommand() = default;
    // Rasterises and draws the text into the bound framebuffer of the given view size.
    // `frameIndex` counts the frame's text commands from 0: a command that uploads pixels can
    // use it to write a texture that no earlier draw of the frame samples, which GL would
    // otherwise have to finish first.
    virtual void execute(float viewWidth, float viewHeight, bool screenTarget, int frameIndex) = 0;
    // Rasterises the line into `out` instead of drawing it; false when the command only draws
    // itself (execute).
    virtual bool rasterise(TextRaster& /*out*/) { return false; }
};

} // namespace vesko
