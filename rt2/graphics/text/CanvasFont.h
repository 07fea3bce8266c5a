#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text/TextFont.h"
#include "rt2/graphics/canvas2d/CanvasText.h"
#include "rt2/graphics/vg/TextCommand.h"

namespace vesko {

// Text baselines and alignments in the 2D canvas's numbering.
enum class TextBaseline : int {
    Alphabetic = 0,
    Top = 1,
    Hanging = 2,
    Middle = 3,
    Ideographic = 4,
    Bottom = 5
};
enum class TextAlign : int { Left = 0, Center = 1, Right = 2 };

// What a 2D context draws and measures text with: the font it was last given (a family name,
// or a font file the game downloaded, found in the HTTP cache). One per 2D context, made on
// its first text call. Main thread only.
class CanvasFont {
public:
    // Raster sizes (font size x transform scale) above this are drawn at this size and scaled
    // up by the quad: the bitmap of one line stays bounded.
    static constexpr float kMaxRasterFontSize = 1024;

    // A family name, or the name of a downloaded font file; nothing when it equals the last.
    void setFontPath(std::string_view name);
    // The family a key is made with: the name itself or the downloaded file's local path.
    const std::string& family() const { return m_family; }

    // 0 for a size that is not finite and positive.
    float measureText(std::string_view text, bool bold, bool italic, float size,
        const platform::TextStyle& style = platform::TextStyle());
    // The advance, ink and font metrics of the text (see CanvasTextMetrics); zeros without a font.
    CanvasTextMetrics metrics(
        std::string_view text, bool bold, bool italic, float size, const platform::TextStyle& style);
    float getFontHeight(bool bold, bool italic, float size);
    // Ascent and descent of the font at the size; zeros without a font.
    std::array<float, 2> fontExtents(bool bold, bool italic, float size);
    // The byte length of the longest prefix that fits `maxWidth` without splitting a character
    // (a letter with its marks, an emoji sequence), or -1 when everything fits.
    int cutText(std::string_view text, bool bold, bool italic, float maxWidth, float size,
        const platform::TextStyle& style = platform::TextStyle());
    // The command that draws `text` at (x, y) under the transform {a, b, c, d, e, f}; null when
    // there is nothing to draw. `colour` is 0xRRGGBBAA; its alpha is the renderer's business.
    std::unique_ptr<TextCommand> makeTextCommand(std::string_view text, uint32_t colour, bool bold,
        bool italic, TextBaseline baseline, TextAlign align, const std::array<float, 6>& transform, float x,
        float y, float fontSize, float lineWidth, platform::TextPaint paint,
        const platform::TextStyle& style = platform::TextStyle());

private:
    std::string m_family;
    std::string m_name;
    bool m_hasName { false };
};

} // namespace vesko
