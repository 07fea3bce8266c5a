#include "platform/text/TextFont.h"

#include <algorithm>
#include <cmath>
#include <hb.h>
#include <string>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "platform/text/GlyphCache.h"
#include "platform/text/TextLibraries.h"
#include "platform/text/Utf16Text.h"

namespace platform {

namespace {

// One buffer for all shaping: text is shaped on the main thread only.
hb_buffer_t* shapingBuffer()
{
    static hb_buffer_t* buffer = textLibrary().hb_buffer_create();
    return buffer;
}

struct Run {
    FontFace* face;
    size_t start;
    size_t end;
};

// Whether the face draws the character: spaces it has no glyph for (a no-break space, an em
// space) are drawn with its own space, widened as the shaper does, when it has one.
bool drawsCharacter(FontFace* face, char32_t c)
{
    if (face->glyphFor(c) != 0)
        return true;
    return c != U' ' && u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR && face->glyphFor(U' ') != 0;
}

// Splits the text into runs of one face each: a character (with its marks and joiners) goes
// to the first face that has all of it, so that one fallback face draws a whole cluster.
std::vector<Run> splitRuns(const FontFallback& faces, FontFace* primary, std::u16string_view text)
{
    std::vector<Run> runs;
    bool primaryCoversAll = true;
    for (size_t i = 0; i < text.size() && primaryCoversAll;) {
        char32_t c = nextCodePoint(text, i);
        primaryCoversAll = isIgnorableForCoverage(c) || drawsCharacter(primary, c);
    }
    if (primaryCoversAll) {
        runs.push_back({ primary, 0, text.size() });
        return runs;
    }
    CharacterBoundaries boundaries(text);
    std::vector<char32_t> characters;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::max(boundaries.characterEnd(start), start + 1);
        characters.clear();
        for (size_t i = start; i < end;)
            characters.push_back(nextCodePoint(text, i));
        FontFace* face = characters.size() == 1 && drawsCharacter(primary, characters[0])
            ? primary
            : faces.faceCovering(characters.data(), characters.size());
        if (!face)
            face = primary;
        if (!runs.empty() && runs.back().face == face)
            runs.back().end = end;
        else
            runs.push_back({ face, start, end });
        start = end;
    }
    return runs;
}

void composite(RgbaBitmap target, const GlyphImage& image, int penX, int penY, uint32_t rgb)
{
    const uint32_t red = (rgb >> 16) & 0xFF;
    const uint32_t green = (rgb >> 8) & 0xFF;
    const uint32_t blue = rgb & 0xFF;
    const int x0 = penX + image.left;
    const int y0 = penY - image.top;
    const int fromX = std::max(0, -x0);
    const int toX = std::min(image.width, target.width - x0);
    const int fromY = std::max(0, -y0);
    const int toY = std::min(image.height, target.height - y0);
    for (int row = fromY; row < toY; ++row) {
        const uint8_t* coverage
            = image.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(image.width);
        uint8_t* pixel = target.pixels
            + (static_cast<size_t>(y0 + row) * static_cast<size_t>(target.width)
                  + static_cast<size_t>(x0 + fromX))
                * 4;
        for (int column = fromX; column < toX; ++column, pixel += 4) {
            const uint32_t a = coverage[column];
            if (a == 0)
                continue;
            const uint32_t keep = 255 - a;
            // Premultiplied source over destination, rounded.
            pixel[0] = static_cast<uint8_t>((red * a + pixel[0] * keep + 127) / 255);
            pixel[1] = static_cast<uint8_t>((green * a + pixel[1] * keep + 127) / 255);
            pixel[2] = static_cast<uint8_t>((blue * a + pixel[2] * keep + 127) / 255);
            pixel[3] = static_cast<uint8_t>((255 * a + pixel[3] * keep + 127) / 255);
        }
    }
}

// A position split into whole pixels and a quarter-pixel step.
void splitPosition(float position, int& whole, uint8_t& quarter)
{
    float floored = std::floor(position);
    int step = static_cast<int>(std::lround((position - floored) * 4.0f));
    whole = static_cast<int>(floored);
    if (step >= 4) {
        ++whole;
        step = 0;
    }
    quarter = static_cast<uint8_t>(step);
}

} // namespace

TextFont::TextFont(std::shared_ptr<const FontFallback> faces, float size, FontSlant slant)
    : m_faces(std::move(faces))
    , m_size(std::isfinite(size) && size > 0 ? size : 0)
    , m_slant(slant)
{
}

float TextFont::ascent() const
{
    FontFace* face = primaryFace();
    return face ? face->ascent(m_size) : 0;
}

float TextFont::lineGap() const
{
    FontFace* face = primaryFace();
    return face ? face->lineGap(m_size) : 0;
}

float TextFont::descent() const
{
    FontFace* face = primaryFace();
    return face ? face->descent(m_size) : 0;
}

namespace {

// Synthesised small capitals: lower-case letters drawn as capitals at this share of the size.
constexpr float kSmallCapsScale = 0.7f;

bool isLowerCase(char16_t unit)
{
    return unit < 0xD800 && u_islower(unit);
}

// Whether the text holds a character that is written right to left (or starts a right-to-left
// embedding): only then, or in a right-to-left paragraph, does the line need reordering.
bool hasRightToLeft(std::u16string_view text)
{
    for (size_t i = 0; i < text.size();) {
        switch (u_charDirection(static_cast<UChar32>(nextCodePoint(text, i)))) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_RIGHT_TO_LEFT_ISOLATE:
            return true;
        default:
            break;
        }
    }
    return false;
}

// A stretch of the text in one direction, in visual order.
struct DirectionalRun {
    size_t start;
    size_t end;
    bool rightToLeft;
};

// https://www.unicode.org/reports/tr9/
// The text's runs of one direction in the order they are drawn from the left, as ICU resolves
// the paragraph in the given direction.
std::vector<DirectionalRun> visualRuns(std::u16string_view text, bool rightToLeft)
{
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = static_cast<int32_t>(text.size());
    UBiDi* bidi = ubidi_openSized(length, 0, &error);
    std::vector<DirectionalRun> runs;
    if (U_SUCCESS(error))
        ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), length,
            rightToLeft ? UBIDI_RTL : UBIDI_LTR, nullptr, &error);
    const int32_t count = U_SUCCESS(error) ? ubidi_countRuns(bidi, &error) : 0;
    for (int32_t i = 0; U_SUCCESS(error) && i < count; ++i) {
        int32_t start = 0;
        int32_t runLength = 0;
        const UBiDiDirection direction = ubidi_getVisualRun(bidi, i, &start, &runLength);
        if (start < 0 || runLength <= 0 || start > length - runLength)
            continue;
        runs.push_back(
            { static_cast<size_t>(start), static_cast<size_t>(start + runLength), direction == UBIDI_RTL });
    }
    if (bidi)
        ubidi_close(bidi);
    // A text ICU could not resolve is drawn in its own order.
    if (U_FAILURE(error) || runs.empty())
        return { { 0, text.size(), rightToLeft } };
    return runs;
}

} // namespace

TextLine TextFont::layout(std::u16string_view text, const TextStyle& style) const
{
    TextLine line;
    line.m_faces = m_faces;
    line.m_size = m_size;
    line.m_slant = m_slant;
    line.m_ascent = ascent();
    line.m_descent = descent();
    FontFace* primary = primaryFace();
    if (!primary || m_size <= 0 || text.empty() || text.size() > INT32_MAX)
        return line;

    hb_buffer_t* buffer = shapingBuffer();
    hb_feature_t features[2] {};
    unsigned featureCount = 0;
    if (!style.kerning)
        features[featureCount++] = { HB_TAG('k', 'e', 'r', 'n'), 0, 0, static_cast<unsigned>(-1) };
    const hb_language_t language = style.language.empty()
        ? HB_LANGUAGE_INVALID
        : textLibrary().hb_language_from_string(style.language.c_str(), -1);
    // Faces without small capitals of their own draw lower-case letters as smaller capitals.
    std::u16string capitals;
    if (style.smallCaps) {
        capitals.assign(text);
        for (char16_t& unit : capitals) {
            // Only capitals that are one unit themselves keep the text's indexes.
            const UChar32 upper = isLowerCase(unit) ? u_toupper(unit) : unit;
            if (upper < 0xD800 || (upper > 0xDFFF && upper <= 0xFFFF))
                unit = static_cast<char16_t>(upper);
        }
    }
    const bool plain = style.isPlain();
    float pen = 0;
    // The direction of the run being shaped, when the line was reordered.
    hb_direction_t runDirection = HB_DIRECTION_INVALID;
    auto shape = [&](FontFace* face, std::u16string_view source, size_t start, size_t end, float scale,
                     bool smallCapsFeature) {
        textLibrary().hb_buffer_clear_contents(buffer);
        textLibrary().hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(source.data()),
            static_cast<int>(source.size()), static_cast<unsigned>(start), static_cast<int>(end - start));
        if (language != HB_LANGUAGE_INVALID)
            textLibrary().hb_buffer_set_language(buffer, language);
        if (runDirection != HB_DIRECTION_INVALID)
            textLibrary().hb_buffer_set_direction(buffer, runDirection);
        textLibrary().hb_buffer_guess_segment_properties(buffer);
        unsigned count = featureCount;
        hb_feature_t all[3] = { features[0], features[1], {} };
        if (smallCapsFeature)
            all[count++] = { HB_TAG('s', 'm', 'c', 'p'), 1, 0, static_cast<unsigned>(-1) };
        textLibrary().hb_shape(face->hbFont(), buffer, count ? all : nullptr, count);
        unsigned glyphCount = 0;
        const hb_glyph_info_t* infos = textLibrary().hb_buffer_get_glyph_infos(buffer, &glyphCount);
        const hb_glyph_position_t* positions = textLibrary().hb_buffer_get_glyph_positions(buffer, nullptr);
        const float unit = m_size * scale / static_cast<float>(face->unitsPerEm());
        // Words apart from the spaces between them: no kerning reaches across a space. A glyph
        // that is a space, or stands before one, keeps its own advance.
        const bool unkernSpaces = style.wordsApart && face->kernsSpace();
        auto isSpace = [&](unsigned glyph) {
            return glyph < glyphCount
                && text[std::min<size_t>(infos[glyph].cluster, text.size() - 1)] == u' ';
        };
        for (unsigned i = 0; i < glyphCount; ++i) {
            line.m_glyphs.push_back(
                { face, infos[i].codepoint, pen + static_cast<float>(positions[i].x_offset) * unit,
                    static_cast<float>(positions[i].y_offset) * unit });
            if (!plain)
                line.m_scales.push_back(scale);
            hb_position_t advance = positions[i].x_advance;
            if (unkernSpaces && (isSpace(i) || isSpace(i + 1)))
                advance = textLibrary().hb_font_get_glyph_h_advance(face->hbFont(), infos[i].codepoint);
            pen += static_cast<float>(advance) * unit;
            if (plain || (i + 1 < glyphCount && infos[i + 1].cluster == infos[i].cluster))
                continue;
            // The spacings come after the last glyph of each character.
            pen += style.letterSpacing;
            const char16_t character = text[std::min<size_t>(infos[i].cluster, text.size() - 1)];
            if (character == u' ' || character == 0xA0)
                pen += style.wordSpacing;
        }
    };
    // A piece shaped at once: one face, one size, one direction.
    struct Piece {
        FontFace* face;
        bool smallCapitals;
        size_t start;
        size_t end;
    };
    std::vector<Piece> pieces;
    // A left-to-right line without right-to-left characters is drawn in its own order, each
    // run in the direction its script suggests, as it always was.
    const bool reordered = style.rightToLeft || hasRightToLeft(text);
    const std::vector<DirectionalRun> directionalRuns = reordered
        ? visualRuns(text, style.rightToLeft)
        : std::vector<DirectionalRun> { { 0, text.size(), false } };
    for (const DirectionalRun& directional : directionalRuns) {
        const std::u16string_view part = text.substr(directional.start, directional.end - directional.start);
        pieces.clear();
        for (const Run& faceRun : splitRuns(*m_faces, primary, part)) {
            const Run run { faceRun.face, faceRun.start + directional.start,
                faceRun.end + directional.start };
            if (!style.smallCaps || run.face->hasSmallCaps()) {
                pieces.push_back({ run.face, false, run.start, run.end });
            } else {
                for (size_t start = run.start; start < run.end;) {
                    const bool lower = isLowerCase(text[start]);
                    size_t end = start + 1;
                    while (end < run.end && isLowerCase(text[end]) == lower)
                        ++end;
                    pieces.push_back({ run.face, lower, start, end });
                    start = end;
                }
            }
            if (run.face != primary) {
                line.m_ascent = std::max(line.m_ascent, run.face->ascent(m_size));
                line.m_descent = std::max(line.m_descent, run.face->descent(m_size));
            }
        }
        // A right-to-left run's pieces are drawn from its logical end, each shaped right to left.
        if (directional.rightToLeft)
            std::reverse(pieces.begin(), pieces.end());
        if (reordered)
            runDirection = directional.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
        for (const Piece& piece : pieces) {
            if (piece.smallCapitals)
                shape(piece.face, capitals, piece.start, piece.end, kSmallCapsScale, false);
            else
                shape(piece.face, text, piece.start, piece.end, 1.0f,
                    style.smallCaps && piece.face->hasSmallCaps());
        }
    }
    line.m_width = pen;
    return line;
}

InkBounds TextLine::inkBounds() const
{
    InkBounds ink;
    const float shear = m_slant == FontSlant::Italic ? TextFont::kItalicShear : 0.0f;
    float left = 0, right = 0, top = 0, bottom = 0;
    for (size_t i = 0; i < m_glyphs.size(); ++i) {
        const PlacedGlyph& glyph = m_glyphs[i];
        hb_glyph_extents_t extents {};
        if (!glyph.face
            || !textLibrary().hb_font_get_glyph_extents(glyph.face->hbFont(), glyph.glyph, &extents)
            || extents.width == 0 || extents.height == 0)
            continue;
        const float scale
            = m_size * (m_scales.empty() ? 1.0f : m_scales[i]) / static_cast<float>(glyph.face->unitsPerEm());
        const float x0 = glyph.x + static_cast<float>(extents.x_bearing) * scale;
        const float x1 = x0 + static_cast<float>(extents.width) * scale;
        const float y0 = glyph.y + static_cast<float>(extents.y_bearing) * scale;
        const float y1 = y0 + static_cast<float>(extents.height) * scale;
        const float high = std::max(y0, y1);
        const float low = std::min(y0, y1);
        const float glyphLeft = std::min(x0, x1) + std::min(low * shear, high * shear);
        const float glyphRight = std::max(x0, x1) + std::max(low * shear, high * shear);
        if (ink.empty) {
            left = glyphLeft;
            right = glyphRight;
            top = high;
            bottom = low;
            ink.empty = false;
        } else {
            left = std::min(left, glyphLeft);
            right = std::max(right, glyphRight);
            top = std::max(top, high);
            bottom = std::min(bottom, low);
        }
    }
    if (!ink.empty) {
        ink.left = -left;
        ink.right = right;
        ink.ascent = top;
        ink.descent = -bottom;
    }
    return ink;
}

void TextLine::draw(
    RgbaBitmap target, float originX, float baselineY, uint32_t rgb, TextPaint paint, float strokeWidth) const
{
    if (!target.pixels || target.width <= 0 || target.height <= 0 || m_size <= 0
        || m_size > TextFont::kMaxDrawSize)
        return;
    if (!std::isfinite(originX) || !std::isfinite(baselineY))
        return;
    GlyphRequest request;
    request.size64 = static_cast<int32_t>(std::lround(m_size * 64.0f));
    if (paint == TextPaint::Stroke) {
        if (!std::isfinite(strokeWidth) || strokeWidth <= 0)
            return;
        request.stroke64
            = static_cast<int32_t>(std::lround(std::min(strokeWidth, TextFont::kMaxDrawSize) * 64.0f));
    }
    request.italic = m_slant == FontSlant::Italic;
    const int32_t size64 = request.size64;
    for (size_t i = 0; i < m_glyphs.size(); ++i) {
        const PlacedGlyph& glyph = m_glyphs[i];
        request.size64 = m_scales.empty() || m_scales[i] == 1.0f
            ? size64
            : static_cast<int32_t>(std::lround(m_size * m_scales[i] * 64.0f));
        float x = originX + glyph.x;
        float y = baselineY - glyph.y;
        if (x < -TextFont::kMaxDrawSize * 2 || x > static_cast<float>(target.width) + TextFont::kMaxDrawSize
            || y < -TextFont::kMaxDrawSize * 2
            || y > static_cast<float>(target.height) + TextFont::kMaxDrawSize * 2)
            continue;
        int penX = 0;
        int penY = 0;
        splitPosition(x, penX, request.subX);
        splitPosition(y, penY, request.subY);
        request.face = glyph.face;
        request.glyph = glyph.glyph;
        if (const GlyphImage* image = rasteriseGlyph(request))
            composite(target, *image, penX, penY, rgb);
    }
}

} // namespace platform
