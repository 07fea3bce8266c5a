#include "platform/text/TextFont.h"

#include <algorithm>
#include <cmath>
#include <hb.h>

#include "platform/text/GlyphCache.h"
#include "platform/text/Utf16Text.h"

namespace platform {

namespace {

// One buffer for all shaping: text is shaped on the main thread only.
hb_buffer_t* shapingBuffer()
{
    static hb_buffer_t* buffer = hb_buffer_create();
    return buffer;
}

struct Run {
    FontFace* face;
    size_t start;
    size_t end;
};

// Splits the text into runs of one face each: a character (with its marks and joiners) goes
// to the first face that has all of it, so that one fallback face draws a whole cluster.
std::vector<Run> splitRuns(const FontFallback& faces, FontFace* primary, std::u16string_view text)
{
    std::vector<Run> runs;
    bool primaryCoversAll = true;
    for (size_t i = 0; i < text.size() && primaryCoversAll;) {
        char32_t c = nextCodePoint(text, i);
        primaryCoversAll = isIgnorableForCoverage(c) || primary->glyphFor(c) != 0;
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
        FontFace* face = faces.faceCovering(characters.data(), characters.size());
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

float TextFont::descent() const
{
    FontFace* face = primaryFace();
    return face ? face->descent(m_size) : 0;
}

TextLine TextFont::layout(std::u16string_view text) const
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
    float pen = 0;
    for (const Run& run : splitRuns(*m_faces, primary, text)) {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()),
            static_cast<int>(text.size()), static_cast<unsigned>(run.start),
            static_cast<int>(run.end - run.start));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(run.face->hbFont(), buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
        const float scale = m_size / static_cast<float>(run.face->unitsPerEm());
        for (unsigned i = 0; i < count; ++i) {
            line.m_glyphs.push_back(
                { run.face, infos[i].codepoint, pen + static_cast<float>(positions[i].x_offset) * scale,
                    static_cast<float>(positions[i].y_offset) * scale });
            pen += static_cast<float>(positions[i].x_advance) * scale;
        }
        if (run.face != primary) {
            line.m_ascent = std::max(line.m_ascent, run.face->ascent(m_size));
            line.m_descent = std::max(line.m_descent, run.face->descent(m_size));
        }
    }
    line.m_width = pen;
    return line;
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
    for (const PlacedGlyph& glyph : m_glyphs) {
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
