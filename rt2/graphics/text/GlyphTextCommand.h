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

// One line of canvas text: rasterised into the shared text bitmap when the vector renderer's
// flush reaches it, uploaded into the shared glyph texture and drawn as one quad under the
// canvas transform. The record stays cached while the command is queued.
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

    void execute(float viewWidth, float viewHeight, bool screenTarget, int frameIndex) override;

    // The quad's corners in canvas units before the transform: (left, top, right, bottom) for a
    // bitmap of the given size and baseline offset in raster pixels.
    std::array<float, 4> placement(int bitmapWidth, int bitmapHeight, float baselineOffset) const;
};

} // namespace vesko
