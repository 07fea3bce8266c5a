/*
 * Opens a font face once per file path and face index, and shares it while any caller still holds
 * it. The open-face map holds weak references, so the face is freed when its last holder lets go.
 * Each face pairs a FreeType face with a HarfBuzz font scaled to the face's own units per em, so
 * shaped positions come out in font units. All metrics are read once at open time: line metrics,
 * the em square's split, the hanging and ideographic baselines, small caps and whether spaces are
 * kerned. The accessors then scale these by size / unitsPerEm.
 */
#include "platform/text/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <algorithm>
#include <cmath>
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>
#include <map>
#include <utility>

#include "platform/text/FreeTypeLibrary.h"
#include "platform/text/TextLibraries.h"

namespace platform {

namespace {

// Open faces by (path, index): fonts of every size and style share them.
std::map<std::pair<std::string, int>, std::weak_ptr<FontFace>>& openFaces()
{
    // An entry whose face has died stays in the map until the same path and index are opened
    // again.
    static std::map<std::pair<std::string, int>, std::weak_ptr<FontFace>> faces;
    return faces;
}

// Starts at 1 and only grows, so a face reopened after the old one died gets a new serial; the
// glyph cache keys on it.
uint64_t nextSerial()
{
    static uint64_t serial = 0;
    return ++serial;
}

} // namespace

std::shared_ptr<FontFace> FontFace::open(const std::string& path, int index)
{
    // A negative index is refused here rather than handed to FreeType.
    if (path.empty() || index < 0)
        return nullptr;
    auto& faces = openFaces();
    auto key = std::make_pair(path, index);
    // A live face is shared; a dead entry is dropped and the face is opened afresh.
    if (auto it = faces.find(key); it != faces.end()) {
        if (auto face = it->second.lock())
            return face;
        faces.erase(it);
    }
    FT_Library library = freeTypeLibrary();
    if (!library)
        return nullptr;

    // Built with new because the constructor is private, which rules out make_shared.
    std::shared_ptr<FontFace> face(new FontFace());
    if (textLibrary().FT_New_Face(library, path.c_str(), index, &face->m_ftFace) != 0) {
        // Cleared so the destructor does not pass a face that failed to open to FT_Done_Face.
        face->m_ftFace = nullptr;
        return nullptr;
    }
    // Only scalable outlines can be measured unhinted and stroked.
    if (!FT_IS_SCALABLE(face->m_ftFace) || face->m_ftFace->units_per_EM == 0)
        return nullptr;
    hb_blob_t* blob = textLibrary().hb_blob_create_from_file_or_fail(path.c_str());
    // Every early return from here on drops the only shared_ptr, and the destructor releases what
    // was already made.
    if (!blob)
        return nullptr;
    hb_face_t* hbFace = textLibrary().hb_face_create(blob, static_cast<unsigned>(index));
    // The HarfBuzz face holds its own reference to the blob, so this one can go.
    textLibrary().hb_blob_destroy(blob);
    // Compressed web fonts (WOFF, WOFF2) are read through FreeType, which unpacks their tables.
    if (textLibrary().hb_face_get_glyph_count(hbFace) == 0) {
        textLibrary().hb_face_destroy(hbFace);
        // The FreeType-backed face reads tables through m_ftFace, which lives as long as this
        // object.
        hbFace = textLibrary().hb_ft_face_create_referenced(face->m_ftFace);
    }
    face->m_hbFont = textLibrary().hb_font_create(hbFace);
    textLibrary().hb_face_destroy(hbFace);
    face->m_unitsPerEm = face->m_ftFace->units_per_EM;
    int scale = static_cast<int>(face->m_unitsPerEm);
    // With the scale equal to units per em, a 2048-unit font's advance of 1229 becomes 1229 * 16 /
    // 2048 ≈ 9.6 px at size 16.
    textLibrary().hb_font_set_scale(face->m_hbFont, scale, scale);

    face->m_path = path;
    face->m_index = index;
    face->m_serial = nextSerial();
    if (face->m_ftFace->family_name)
        face->m_familyName = face->m_ftFace->family_name;
    if (const char* name = textLibrary().FT_Get_Postscript_Name(face->m_ftFace))
        face->m_postScriptName = name;
    face->m_bold = (face->m_ftFace->style_flags & FT_STYLE_FLAG_BOLD) != 0;

    hb_font_extents_t extents {};
    if (textLibrary().hb_font_get_h_extents(face->m_hbFont, &extents)) {
        face->m_ascender = extents.ascender;
        face->m_descender = extents.descender;
        face->m_lineGap = std::max(0, static_cast<int>(extents.line_gap));
    } else {
        face->m_ascender = face->m_ftFace->ascender;
        face->m_descender = face->m_ftFace->descender;
        // Example: ascender 800, descender -200 and height 1200 give a gap of 200; a negative gap
        // becomes 0.
        face->m_lineGap
            = std::max(0, face->m_ftFace->height - face->m_ftFace->ascender + face->m_ftFace->descender);
    }
    // The em square: the typographic ascent and descent when the font has them.
    double up = face->m_ascender;
    double down = -face->m_descender;
    if (auto* os2 = static_cast<TT_OS2*>(textLibrary().FT_Get_Sfnt_Table(face->m_ftFace, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF && os2->sTypoAscender - os2->sTypoDescender > 0) {
        up = os2->sTypoAscender;
        down = -os2->sTypoDescender;
    }
    // Without any positive total, m_emAscent keeps its default of 0.8.
    if (!(up + down > 0)) {
        up = face->m_ascender;
        down = -face->m_descender;
    }
    // Fonts whose metrics point the wrong way still keep the em square around the baseline.
    if (up + down > 0)
        face->m_emAscent = static_cast<float>(std::clamp(up / (up + down), 0.0, 1.0));
    hb_position_t coordinate = 0;
    // Each baseline takes the value from the first of these scripts that defines it; the
    // coordinate is in font units.
    for (hb_tag_t script : { HB_OT_TAG_DEFAULT_SCRIPT, HB_TAG('l', 'a', 't', 'n') }) {
        if (!face->m_hasHanging
            && textLibrary().hb_ot_layout_get_baseline(face->m_hbFont, HB_OT_LAYOUT_BASELINE_TAG_HANGING,
                HB_DIRECTION_LTR, script, HB_OT_TAG_DEFAULT_LANGUAGE, &coordinate)) {
            face->m_hasHanging = true;
            face->m_hanging = coordinate;
        }
        if (!face->m_hasIdeographic
            && textLibrary().hb_ot_layout_get_baseline(face->m_hbFont,
                HB_OT_LAYOUT_BASELINE_TAG_IDEO_EMBOX_BOTTOM_OR_LEFT, HB_DIRECTION_LTR, script,
                HB_OT_TAG_DEFAULT_LANGUAGE, &coordinate)) {
            face->m_hasIdeographic = true;
            face->m_ideographic = coordinate;
        }
    }
    hb_face_t* shapeFace = textLibrary().hb_font_get_face(face->m_hbFont);
    const hb_tag_t smallCaps = HB_TAG('s', 'm', 'c', 'p');
    unsigned featureIndex = 0;
    const unsigned scriptCount
        = textLibrary().hb_ot_layout_table_get_script_tags(shapeFace, HB_OT_TAG_GSUB, 0, nullptr, nullptr);
    // The search stops at the first script whose default language system lists the small caps
    // feature.
    for (unsigned script = 0; script < scriptCount && !face->m_smallCaps; ++script)
        face->m_smallCaps = textLibrary().hb_ot_layout_language_find_feature(
            shapeFace, HB_OT_TAG_GSUB, script, HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX, smallCaps, &featureIndex);
    // Letters that fonts commonly kern, each between spaces: a shaped width other than the sum
    // of the nominal advances means the space takes part in kerning.
    const char kSpaced[] = " A V T Y W L P F f v w y 1 7 \" ' ";
    hb_buffer_t* probe = textLibrary().hb_buffer_create();
    textLibrary().hb_buffer_add_utf8(probe, kSpaced, -1, 0, -1);
    textLibrary().hb_buffer_guess_segment_properties(probe);
    textLibrary().hb_shape(face->m_hbFont, probe, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = textLibrary().hb_buffer_get_glyph_infos(probe, &count);
    const hb_glyph_position_t* positions = textLibrary().hb_buffer_get_glyph_positions(probe, nullptr);
    // Any glyph whose shaped advance differs from its nominal advance marks the face, and the loop
    // stops there.
    for (unsigned i = 0; i < count && !face->m_kernsSpace; ++i)
        face->m_kernsSpace = positions[i].x_advance
            != textLibrary().hb_font_get_glyph_h_advance(face->m_hbFont, infos[i].codepoint);
    textLibrary().hb_buffer_destroy(probe);
    // Only a fully built face is registered, so a failed open leaves no entry behind.
    faces[key] = face;
    return face;
}

FontFace::~FontFace()
{
    // Each handle is released only when it was set, which covers faces left half built by open.
    if (m_hbFont)
        textLibrary().hb_font_destroy(m_hbFont);
    if (m_ftFace)
        textLibrary().FT_Done_Face(m_ftFace);
}

uint32_t FontFace::glyphFor(char32_t character) const
{
    hb_codepoint_t glyph = 0;
    // Returns 0 both when the face maps the character to no glyph and for glyph 0 itself.
    if (!textLibrary().hb_font_get_nominal_glyph(m_hbFont, character, &glyph))
        return 0;
    return glyph;
}

float FontFace::ascent(float size) const
{
    return static_cast<float>(m_ascender) * size / static_cast<float>(m_unitsPerEm);
}

float FontFace::descent(float size) const
{
    // Font descenders are negative below the baseline, so the sign is flipped to make descent
    // positive.
    return static_cast<float>(-m_descender) * size / static_cast<float>(m_unitsPerEm);
}

float FontFace::lineGap(float size) const
{
    return static_cast<float>(m_lineGap) * size / static_cast<float>(m_unitsPerEm);
}

float FontFace::emAscent(float size) const
{
    return m_emAscent * size;
}

float FontFace::emDescent(float size) const
{
    // The two em parts always add up to size.
    return size - emAscent(size);
}

float FontFace::hangingBaseline(float size) const
{
    if (m_hasHanging)
        return static_cast<float>(m_hanging) * size / static_cast<float>(m_unitsPerEm);
    // Example: an ascent of 11.6 px rounds to 12, which gives 9.6.
    return std::round(ascent(size)) * 0.8f;
}

float FontFace::ideographicBaseline(float size) const
{
    if (m_hasIdeographic)
        return static_cast<float>(m_ideographic) * size / static_cast<float>(m_unitsPerEm);
    // Negative, because the bottom of the descent lies below the alphabetic baseline.
    return -std::round(descent(size));
}

} // namespace platform
