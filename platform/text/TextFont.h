#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/FontCollection.h"

namespace platform {

enum class FontSlant { Upright, Italic };
enum class TextPaint { Fill, Stroke };

// Premultiplied RGBA pixels, rows top first, 4 x width bytes per row.
struct RgbaBitmap {
    uint8_t* pixels { nullptr };
    int width { 0 };
    int height { 0 };
};

// One positioned glyph of a laid-out line, in pixels from the line's origin (y up).
struct PlacedGlyph {
    FontFace* face { nullptr };
    uint32_t glyph { 0 };
    float x { 0 };
    float y { 0 };
};

class TextFont;

// How a line is laid out beyond its font: extra space after every character and after every
// space (pixels, may be negative), kerning, small capitals and the text's language (a BCP 47
// tag, "" for none).
struct TextStyle {
    float letterSpacing { 0 };
    float wordSpacing { 0 };
    bool kerning { true };
    bool smallCaps { false };
    std::string language;
    // Words shaped apart from the spaces between them (no kerning across a space), as browsers
    // shape them.
    bool wordsApart { false };
    // The paragraph's direction: a right-to-left line orders its runs (and places its neutral
    // characters, such as a final "!") from the right, by the Unicode bidirectional algorithm.
    bool rightToLeft { false };

    bool isPlain() const
    {
        return letterSpacing == 0 && wordSpacing == 0 && kerning && !smallCaps && language.empty();
    }
};

// The ink of a line: how far its glyphs reach left of and right of its origin, above and
// below its baseline (pixels; left and below count positive away from the origin). All zero
// for a line without ink.
struct InkBounds {
    float left { 0 };
    float right { 0 };
    float ascent { 0 };
    float descent { 0 };
    bool empty { true };
};

// A shaped line: its glyphs in drawing order and its typographic extent. It keeps the font's
// faces alive while it exists.
class TextLine {
public:
    float width() const { return m_width; }
    // The largest ascent and descent of the faces the line uses (at least the font's own).
    float ascent() const { return m_ascent; }
    float descent() const { return m_descent; }
    bool hasGlyphs() const { return !m_glyphs.empty(); }
    const std::vector<PlacedGlyph>& glyphs() const { return m_glyphs; }
    // From the glyphs' outlines (the italic shear included).
    InkBounds inkBounds() const;

    // Draws the line with its origin at (originX, baselineY) in bitmap pixels (y down, fractional
    // positions kept to a quarter pixel), in the colour 0xRRGGBB at full opacity, composited
    // over what the bitmap holds. A stroke outlines the glyphs with round joins and caps.
    // Glyphs outside the bitmap are clipped.
    void draw(RgbaBitmap target, float originX, float baselineY, uint32_t rgb, TextPaint paint,
        float strokeWidth) const;

private:
    friend class TextFont;

    std::shared_ptr<const FontFallback> m_faces;
    float m_size { 0 };
    FontSlant m_slant { FontSlant::Upright };
    float m_width { 0 };
    float m_ascent { 0 };
    float m_descent { 0 };
    std::vector<PlacedGlyph> m_glyphs;
    // Per glyph: its size over the font's (small capitals are drawn smaller), empty when all are 1.
    std::vector<float> m_scales;
};

// A font at a size: a face list (with per-character fallback) and an optional synthetic
// italic (a shear of 10 degrees). Widths are unhinted and fractional. Main thread only.
class TextFont {
public:
    // Drawing sizes above this draw nothing (measuring has no limit).
    static constexpr float kMaxDrawSize = 2048;
    // tan(10 degrees): how far an italic glyph leans per unit of height.
    static constexpr float kItalicShear = 0.17632697522640228f;

    // No faces: measures 0 and draws nothing.
    TextFont() = default;
    // A size that is not finite and positive measures 0 and draws nothing.
    TextFont(std::shared_ptr<const FontFallback> faces, float size, FontSlant slant);

    float size() const { return m_size; }
    FontSlant slant() const { return m_slant; }
    FontFace* primaryFace() const { return m_faces ? m_faces->primary() : nullptr; }
    float ascent() const;
    float lineGap() const;
    float descent() const;

    TextLine layout(std::u16string_view text, const TextStyle& style = TextStyle()) const;
    float measure(std::u16string_view text, const TextStyle& style = TextStyle()) const
    {
        return layout(text, style).width();
    }

private:
    std::shared_ptr<const FontFallback> m_faces;
    float m_size { 0 };
    FontSlant m_slant { FontSlant::Upright };
};

// The rasterised-glyph cache shared by all text: its counters, for the benchmarks.
struct GlyphCacheStats {
    uint64_t hits { 0 };
    uint64_t misses { 0 };
    size_t bytes { 0 };
};
GlyphCacheStats glyphCacheStats();
void clearGlyphCache();

} // namespace platform
