// Game text through the text stand-in: UTF-8 decoding with byte offsets, character boundaries,
// per-character fallback, bidirectional ordering and shaping (with any text style), the ink's
// bounds, and rasterising
// into a small bitmap at any position, size and stroke width.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/FontCollection.h"
#include "platform/text/TextFont.h"
#include "platform/text/Utf16Text.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/fonts/PinnedFonts.h"

namespace {

const char* const kFamilies[] = { "Arial", "PingFang SC", "Songti TC", "Courier New", "no such family", "" };

// -200 to about 824 in steps of 1/64.
float floatOf(uint16_t bits)
{
    return static_cast<float>(bits) / 64.0f - 200.0f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::test::pinFonts();
    vesko::fuzz::FuzzInput input(data, size);
    const uint8_t family = input.byte();
    const uint8_t flags = input.byte();
    const float fontSize = floatOf(input.u16());
    const float x = floatOf(input.u16());
    const float y = floatOf(input.u16());
    const float stroke = floatOf(input.u16());
    const std::string bytes(input.rest());

    platform::Utf16Text text = platform::Utf16Text::fromUtf8(bytes);
    VESKO_FUZZ_CHECK(text.byteOffsets.size() == text.units.size() + 1);
    VESKO_FUZZ_CHECK(text.byteOffsets.back() == bytes.size());
    for (size_t i = 0; i + 1 < text.byteOffsets.size(); ++i)
        VESKO_FUZZ_CHECK(text.byteOffsets[i] <= text.byteOffsets[i + 1]);

    platform::CharacterBoundaries boundaries(text.units);
    size_t previous = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t start = boundaries.characterStart(i);
        size_t end = boundaries.characterEnd(i);
        VESKO_FUZZ_CHECK(start <= i && i < end && end <= text.size());
        VESKO_FUZZ_CHECK(start >= previous);
        previous = start;
    }

    platform::FontWeight weight = (flags & 1) ? platform::FontWeight::Bold : platform::FontWeight::Regular;
    platform::FontSlant slant = (flags & 2) ? platform::FontSlant::Italic : platform::FontSlant::Upright;
    platform::TextFont font(platform::FontCollection::shared().facesForFamily(
                                kFamilies[family % (sizeof kFamilies / sizeof *kFamilies)], weight),
        fontSize, slant);
    // The high flag bits pick a text style: spacings (from the stroke and x values, so either
    // sign), kerning off, small capitals and a language; strokes are laid out with words apart.
    platform::TextStyle style;
    style.letterSpacing = (flags & 8) ? stroke : 0;
    style.wordSpacing = (flags & 16) ? x : 0;
    style.kerning = !(flags & 32);
    style.smallCaps = (flags & 64) != 0;
    if (flags & 128)
        style.language = "tr";
    style.wordsApart = (flags & 4) != 0;
    // The family byte's high bit makes the paragraph right to left.
    style.rightToLeft = (family & 0x80) != 0;
    platform::TextLine line = font.layout(text.units, style);
    VESKO_FUZZ_CHECK(line.width() >= 0 || !line.hasGlyphs() || !style.isPlain());
    const platform::InkBounds ink = line.inkBounds();
    VESKO_FUZZ_CHECK(ink.empty || (ink.left + ink.right >= 0 && ink.ascent + ink.descent >= 0));

    std::vector<uint8_t> pixels(24 * 16 * 4, 0);
    line.draw({ pixels.data(), 24, 16 }, x, y, 0xFFFFFF,
        (flags & 4) ? platform::TextPaint::Stroke : platform::TextPaint::Fill, stroke);
    return 0;
}
