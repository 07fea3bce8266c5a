#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/text/TextFont.h"
#include "rt2/graphics/text/CanvasFont.h"
#include "rt2/graphics/vg/TextCommand.h"

namespace vesko {

struct FontRecord;
struct TextBitmap;

// One line of canvas text: rasterised into the shared text bitmap at the start of the vector
// renderer's flush and handed to the back end, which gathers the frame's lines into one texture
// (or, drawn on its own, rasterised when the flush reaches it, uploaded into the shared glyph
// texture) and drawn as one quad under the canvas transform. The record stays cached while the command is
// queued.
class GlyphTextCommand final : public TextCommand {
public:
    std::shared_ptr<const FontRecord> record;
    uint32_t rgb { 0 };
    float x { 0 };
    float y { 0 };
    std::string text;
    platform::TextPaint paint { platform::TextPaint::Fill };
    std::array<float, 6> transform { 1, 0, 0, 1, 0, 0 };
    TextAlign align { TextAlign::Left };
    TextBaseline baseline { TextBaseline::Alphabetic };
    // Raster pixels per canvas unit.
    float scale { 1 };
    platform::TextStyle style;

    void execute(float viewWidth, float viewHeight, bool screenTarget, int frameIndex) override;
    bool rasterise(TextRaster& out) override;

    // The quad's corners in canvas units before the transform: (left, top, right, bottom) for a
    // line's bitmap (its size, offsets and advance in raster pixels). The alignment places the
    // advance box, the baseline the em square (or the font's hanging and ideographic lines).
    std::array<float, 4> placement(const TextBitmap& bitmap) const;

private:
    // The quad of a line's bitmap under the transform, texture coordinates 0..1.
    std::array<VgVertex, 6> quad(const TextBitmap& bitmap) const;
};

} // namespace vesko
