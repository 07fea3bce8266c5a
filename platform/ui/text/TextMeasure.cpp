/*
 * Measures text either through a replaceable measurer held in one function-local static or through
 * a built-in pass that turns UTF-8 into per-character advances and wraps each paragraph greedily.
 * measureText checks the installed measurer on every call, so setTextMeasurer takes effect at
 * once, and swapping in an empty function brings the built-in pass back. The built-in size is the
 * widest line's visible width by the line count times the font's line height.
 */
#include "platform/ui/text/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

TextMeasurer& installedMeasurer()
{
    // Built on first use and empty until something is installed, so the built-in metrics apply by
    // default.
    static TextMeasurer measurer;
    return measurer;
}

struct Glyph {
    double advance;
    bool isSpace;
};

// One line of text broken into lines no wider than maxWidth (when it is positive).
void layOutLine(const std::vector<Glyph>& glyphs, double maxWidth, double& widest, int& lines)
{
    // An empty paragraph, such as one between two consecutive newlines, still counts as one line
    // of zero width.
    if (glyphs.empty()) {
        ++lines;
        return;
    }
    // A zero, negative, NaN or infinite maxWidth turns wrapping off, so each paragraph stays on
    // one line.
    bool wraps = maxWidth > 0 && std::isfinite(maxWidth);
    size_t start = 0;
    while (start < glyphs.size()) {
        double width = 0;
        size_t end = start;
        size_t lastSpace = SIZE_MAX;
        while (end < glyphs.size()) {
            // The end > start test lets one glyph wider than maxWidth take a line alone, so every
            // pass advances. Spaces never force a break and may overhang the limit.
            if (wraps && end > start && width + glyphs[end].advance > maxWidth && !glyphs[end].isSpace)
                break;
            if (glyphs[end].isSpace)
                lastSpace = end;
            width += glyphs[end].advance;
            ++end;
        }
        // A paragraph cut before its end breaks after its last space; without a space the word
        // splits at the glyph that overflowed. With 8.5-point advances, maxWidth 30 and "ab cd",
        // "ab " reaches 25.5 and "c" would make 34, so the line ends after the space.
        if (end < glyphs.size() && lastSpace != SIZE_MAX && lastSpace >= start) {
            // Break after the last space; the spaces at the end of a line take no width.
            end = lastSpace + 1;
        }
        double shown = 0;
        size_t visibleEnd = end;
        // Trailing spaces are dropped from the shown width, so "ab " in that example counts 17
        // points.
        while (visibleEnd > start && glyphs[visibleEnd - 1].isSpace)
            --visibleEnd;
        for (size_t i = start; i < visibleEnd; ++i)
            shown += glyphs[i].advance;
        widest = std::max(widest, shown);
        ++lines;
        start = end;
    }
}

TextLayout builtInMeasure(std::string_view text, const Font& font, double maxWidth)
{
    double widest = 0;
    int lines = 0;
    std::vector<Glyph> glyphs;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte. Continuation and stray bytes count as
        // one-byte characters, and each character adds one glyph.
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Keeps a truncated final sequence from stepping past the end of the text.
        length = std::min(length, text.size() - i);
        if (lead == '\n') {
            layOutLine(glyphs, maxWidth, widest, lines);
            glyphs.clear();
        } else {
            glyphs.push_back({ font.advance(lead), lead == ' ' });
        }
        i += length;
    }
    // After a trailing newline the glyph list is empty here, so it adds no line. Empty text gives
    // zero lines and a zero size.
    if (!glyphs.empty())
        layOutLine(glyphs, maxWidth, widest, lines);
    return { { widest, lines * font.lineHeight() }, lines };
}

} // namespace

TextLayout measureText(std::string_view text, const Font& font, double maxWidth)
{
    // Any non-empty installed measurer is used, and its result is returned unchanged.
    if (auto& measurer = installedMeasurer())
        return measurer(text, font, maxWidth);
    return builtInMeasure(text, font, maxWidth);
}

TextMeasurer setTextMeasurer(TextMeasurer measurer)
{
    // The swap leaves the previous measurer in the argument, which is what gets returned.
    std::swap(installedMeasurer(), measurer);
    return measurer;
}

} // namespace platform
