/*
 * Answers a 2D context's text questions through the shared font manager. Each call builds a font
 * key from the stored family, the size, bold and italic, and asks the manager for its cached
 * record. setFontPath sets that family; until it runs the family is empty. Measurements convert
 * the UTF-8 text to UTF-16 and go through the record's font. makeTextCommand instead fetches a
 * record at the raster size and stroke width, and packs it with the drawing state into a glyph
 * command for the renderer.
 */
#include "rt2/graphics/text/CanvasFont.h"

#include <algorithm>
#include <cmath>

#include "platform/text/Utf16Text.h"
#include "rt2/core/FileUtils.h"
#include "rt2/graphics/text/FontManager.h"
#include "rt2/graphics/text/GlyphTextCommand.h"

namespace vesko {

namespace {

// Stroke width 0 keeps measuring records apart from those a stroked draw uses. The manager returns
// null for a size that is not finite and positive, and each caller turns that into its empty
// result.
std::shared_ptr<const FontRecord> fontFor(const std::string& family, bool bold, bool italic, float size)
{
    return FontManager::shared().getFont({ size, 0, mapFontFamily(family), bold, italic });
}

} // namespace

void CanvasFont::setFontPath(std::string_view name)
{
    // Giving the same name again skips the cache lookup and the file check.
    if (m_hasName && name == m_name)
        return;
    m_hasName = true;
    m_name = std::string(name);
    std::string local = FontManager::cachedFile(name);
    // If the cache lookup maps the name to a local file that exists, fonts are keyed by that path.
    // Otherwise the name itself is the family, so a plain family name passes straight through.
    m_family = !local.empty() && FileUtils::getInstance().isFileExist(local) ? local : m_name;
}

float CanvasFont::measureText(
    std::string_view text, bool bold, bool italic, float size, const platform::TextStyle& style)
{
    std::shared_ptr<const FontRecord> record = fontFor(m_family, bold, italic, size);
    if (!record || text.empty())
        return 0;
    return record->font.measure(platform::Utf16Text::fromUtf8(text).units, style);
}

CanvasTextMetrics CanvasFont::metrics(
    std::string_view text, bool bold, bool italic, float size, const platform::TextStyle& style)
{
    CanvasTextMetrics metrics;
    std::shared_ptr<const FontRecord> record = fontFor(m_family, bold, italic, size);
    if (!record)
        return metrics;
    // The font's line as a browser reports it: whole pixels.
    metrics.ascent = std::round(record->ascent);
    metrics.descent = std::round(record->descent);
    metrics.lineGap = std::round(record->lineGap);
    metrics.emAscent = record->emAscent;
    metrics.emDescent = record->emDescent;
    metrics.hangingBaseline = record->hangingBaseline;
    metrics.ideographicBaseline = record->ideographicBaseline;
    // The font metrics are filled in even for empty text; width and ink bounds then keep their
    // defaults.
    if (text.empty())
        return metrics;
    const platform::TextLine line = record->font.layout(platform::Utf16Text::fromUtf8(text).units, style);
    metrics.width = line.width();
    const platform::InkBounds ink = line.inkBounds();
    metrics.inkLeft = ink.left;
    metrics.inkRight = ink.right;
    metrics.inkAscent = ink.ascent;
    metrics.inkDescent = ink.descent;
    return metrics;
}

std::array<float, 2> CanvasFont::fontExtents(bool bold, bool italic, float size)
{
    std::shared_ptr<const FontRecord> record = fontFor(m_family, bold, italic, size);
    if (!record)
        return { 0, 0 };
    return { record->ascent, record->descent };
}

float CanvasFont::getFontHeight(bool bold, bool italic, float size)
{
    std::shared_ptr<const FontRecord> record = fontFor(m_family, bold, italic, size);
    return record ? record->height : 0;
}

int CanvasFont::cutText(std::string_view text, bool bold, bool italic, float maxWidth, float size,
    const platform::TextStyle& style)
{
    std::shared_ptr<const FontRecord> record = fontFor(m_family, bold, italic, size);
    if (!record)
        return -1;
    platform::Utf16Text utf16 = platform::Utf16Text::fromUtf8(text);
    const std::u16string_view units = utf16.units;
    const size_t length = units.size();
    // Prefixes are counted in UTF-16 units, not bytes.
    auto widthOf = [&](size_t count) { return record->font.measure(units.substr(0, count), style); };
    // A width that is no number fits nothing.
    const float w = std::isnan(maxWidth) ? 0 : maxWidth;

    const float whole = widthOf(length);
    // Everything fits, or there is nothing to cut: -1.
    if (w >= whole || length == 0)
        return -1;
    // A single unit that does not fit leaves nothing: 0 bytes.
    if (length == 1)
        return 0;
    // Turns a unit count into the UTF-8 byte length of that prefix, capped at INT32_MAX.
    auto result = [&](size_t count) {
        return static_cast<int>(std::min<size_t>(utf16.byteLength(count), INT32_MAX));
    };

    platform::CharacterBoundaries boundaries(units);
    // The first guess scales the length by the fraction of the width that fits. For example, w 50
    // of a whole 100 over 20 units guesses 10. The guess is clamped to 1..length-1 and moved back
    // to a character start, so it never splits a character.
    double estimate = std::floor(static_cast<double>(w) / whole * static_cast<double>(length));
    size_t guess = static_cast<size_t>(std::clamp(estimate, 1.0, static_cast<double>(length - 1)));
    guess = boundaries.characterStart(guess);
    size_t low = 0;
    size_t high = length;
    float width = widthOf(guess);
    // A guess that fits within 1 pixel of w is taken at once; otherwise it bounds the search from
    // below or from above.
    if (w >= width) {
        if (w - width < 1)
            return result(guess);
        low = guess;
    } else {
        high = guess;
    }
    // Binary search over character starts. low only moves to prefixes that fit, and high only to
    // prefixes that do not. A midpoint that falls on low is pushed to the next character end. When
    // that reaches high, no boundary lies between the two and low is the answer. A fit within 1
    // pixel also stops the search early.
    for (;;) {
        size_t mid = boundaries.characterStart((low + high) / 2);
        if (mid <= low)
            mid = boundaries.characterEnd(low);
        if (mid >= high)
            break;
        width = widthOf(mid);
        if (w >= width) {
            low = mid;
            if (w - width < 1)
                break;
        } else {
            high = mid;
        }
    }
    return result(low);
}

std::unique_ptr<TextCommand> CanvasFont::makeTextCommand(std::string_view text, uint32_t colour, bool bold,
    bool italic, TextBaseline baseline, TextAlign align, const std::array<float, 6>& transform, float x,
    float y, float fontSize, float lineWidth, platform::TextPaint paint, const platform::TextStyle& style)
{
    // Empty text, or a size that is not finite and positive, gives null.
    if (text.empty() || !std::isfinite(fontSize) || fontSize <= 0)
        return nullptr;
    // Rasterised at the size it is drawn: the larger length of the transformed axes (rotated
    // text included), never below 1x.
    float scale
        = std::max({ std::hypot(transform[0], transform[1]), std::hypot(transform[2], transform[3]), 1.0f });
    // For example, transform {2, 0, 0, 2, ...} gives scale 2, so 30px text rasterises at 60. For
    // 800px text, 1600 exceeds the cap and scale drops to 1.28, so the raster size is 1024. A
    // non-finite axis length falls back to 1.
    if (!std::isfinite(scale))
        scale = 1;
    // Huge raster sizes are drawn smaller and stretched.
    if (scale * fontSize > kMaxRasterFontSize)
        scale = kMaxRasterFontSize / fontSize;
    // An outline wider than the largest raster font outlines nothing more that can be seen.
    const float strokeWidth
        = std::isfinite(lineWidth) && lineWidth > 0 ? std::min(lineWidth * scale, kMaxRasterFontSize) : 0;
    // The key uses the raster size and raster stroke width, so each distinct scale gets its own
    // cached record.
    std::shared_ptr<const FontRecord> record = FontManager::shared().getFont(
        { fontSize * scale, strokeWidth, mapFontFamily(m_family), bold, italic });
    if (!record)
        return nullptr;
    auto command = std::make_unique<GlyphTextCommand>();
    command->record = std::move(record);
    // The alpha byte is dropped, so the command carries 0xRRGGBB.
    command->rgb = colour >> 8;
    command->x = x;
    command->y = y;
    command->text = std::string(text);
    command->paint = paint;
    command->transform = transform;
    command->align = align;
    command->baseline = baseline;
    command->scale = scale;
    command->style = style;
    // Spacings are canvas pixels; the line is laid out in raster pixels.
    command->style.letterSpacing *= scale;
    command->style.wordSpacing *= scale;
    return command;
}

} // namespace vesko
