#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct FT_FaceRec_;
struct hb_font_t;

namespace platform {

// One face of a font file, opened once and shared by every font that draws with it: the
// FreeType face that rasterises its glyphs and the HarfBuzz font that shapes and measures them
// (unhinted, in font units, so that widths scale exactly with the size). Main thread only.
class FontFace {
public:
    // The face at `index` of the file (collections hold several); a face that is already open
    // is shared. Null when the file holds no face that can be read.
    static std::shared_ptr<FontFace> open(const std::string& path, int index = 0);

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& path() const { return m_path; }
    int index() const { return m_index; }
    // Unique for the process's lifetime (a key that outlives the face).
    uint64_t serial() const { return m_serial; }
    const std::string& familyName() const { return m_familyName; }
    const std::string& postScriptName() const { return m_postScriptName; }
    bool isBold() const { return m_bold; }
    unsigned unitsPerEm() const { return m_unitsPerEm; }

    // The glyph of a character, 0 when the face has none.
    uint32_t glyphFor(char32_t character) const;
    // The distances from the baseline to the top and to the bottom of the face's line (both
    // positive for ordinary fonts) in pixels at `size`.
    float ascent(float size) const;
    float descent(float size) const;
    // The space the face asks for between its lines, in pixels at `size` (0 or more).
    float lineGap(float size) const;
    // The em square's part above and below the baseline (the typographic ascent and descent
    // scaled to add up to `size`).
    float emAscent(float size) const;
    float emDescent(float size) const;
    // The hanging and ideographic baselines above the alphabetic one (the font's own, else
    // 80 % of the ascent and the bottom of the descent).
    float hangingBaseline(float size) const;
    float ideographicBaseline(float size) const;
    // Whether the face has small capitals of its own.
    bool hasSmallCaps() const { return m_smallCaps; }
    // Whether the face kerns letters against the space (browsers shape words apart, so such a
    // face is shaped word by word).
    bool kernsSpace() const { return m_kernsSpace; }

    FT_FaceRec_* ftFace() const { return m_ftFace; }
    // At the face's own units per em; positions scale by size / unitsPerEm.
    hb_font_t* hbFont() const { return m_hbFont; }

private:
    FontFace() = default;

    std::string m_path;
    int m_index { 0 };
    uint64_t m_serial { 0 };
    std::string m_familyName;
    std::string m_postScriptName;
    bool m_bold { false };
    unsigned m_unitsPerEm { 1000 };
    int m_ascender { 0 };
    int m_descender { 0 };
    int m_lineGap { 0 };
    float m_emAscent { 0.8f }; // of the em
    bool m_hasHanging { false };
    bool m_hasIdeographic { false };
    int m_hanging { 0 };
    int m_ideographic { 0 };
    bool m_smallCaps { false };
    bool m_kernsSpace { false };
    FT_FaceRec_* m_ftFace { nullptr };
    hb_font_t* m_hbFont { nullptr };
};

} // namespace platform
