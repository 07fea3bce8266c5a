#include "platform/text/TextFont.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/text/FontCollection.h"
#include "platform/text/Utf16Text.h"
#include "tests/support/TempHome.h"
#include "tests/support/fonts/PinnedFonts.h"

namespace platform {
namespace {

class TextFontTest : public ::testing::Test {
protected:
    void SetUp() override { vesko::test::pinFonts(); }

    static TextFont font(std::string_view family, float size, FontWeight weight = FontWeight::Regular,
        FontSlant slant = FontSlant::Upright)
    {
        return TextFont(FontCollection::shared().facesForFamily(family, weight), size, slant);
    }

    static std::u16string utf16(std::string_view text) { return Utf16Text::fromUtf8(text).units; }

    // The bounding box of the non-transparent pixels: {left, top, right, bottom} (exclusive).
    static std::vector<int> inkBox(const std::vector<uint8_t>& pixels, int width, int height)
    {
        int left = width, top = height, right = 0, bottom = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (pixels[(static_cast<size_t>(y) * width + x) * 4 + 3] == 0)
                    continue;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        }
        return { left, top, right, bottom };
    }
};

TEST_F(TextFontTest, FamiliesResolveThroughTheRuntimesAliases)
{
    struct Case {
        const char* family;
        FontWeight weight;
        const char* face;
        bool bold;
    } cases[] = {
        { "Arial", FontWeight::Regular, "Liberation Sans", false },
        { "Arial", FontWeight::Bold, "Liberation Sans", true },
        { "Helvetica", FontWeight::Regular, "Liberation Sans", false },
        { "Times New Roman", FontWeight::Regular, "Liberation Serif", false },
        { "Courier New", FontWeight::Regular, "Liberation Mono", false },
        { "Songti SC", FontWeight::Regular, "Noto Serif CJK SC", false },
        { "PingFang SC", FontWeight::Regular, "Noto Sans CJK SC", false },
        { "PingFang SC", FontWeight::Bold, "Noto Sans CJK SC", true },
        { "PingFang TC", FontWeight::Regular, "Noto Sans CJK TC", false },
        { "Songti TC", FontWeight::Regular, "Noto Serif CJK TC", false },
        { "DejaVu Serif", FontWeight::Regular, "DejaVu Serif", false },
        // Unknown names and the empty name take the default face.
        { "No Such Family", FontWeight::Regular, "Liberation Sans", false },
        { "", FontWeight::Regular, "Liberation Sans", false },
    };
    for (const Case& c : cases) {
        FontFace* face = font(c.family, 16, c.weight).primaryFace();
        ASSERT_NE(face, nullptr) << c.family;
        EXPECT_EQ(face->familyName(), c.face) << c.family;
        EXPECT_EQ(face->isBold(), c.bold) << c.family;
    }
}

TEST_F(TextFontTest, WidthsFollowTheFontsOwnMetricsUnhinted)
{
    // A CJK ideograph advances exactly one em.
    EXPECT_FLOAT_EQ(font("PingFang SC", 20).measure(utf16("中文字")), 60);
    // Liberation Sans shares its advances with the font it replaces (2048 units per em):
    // H 1479, e 1139, l 455, o 1139.
    EXPECT_FLOAT_EQ(font("Arial", 20).measure(utf16("Hello")), 4667.0f * 20 / 2048);
    EXPECT_FLOAT_EQ(font("Arial", 13.5f).measure(utf16("Hello")), 4667.0f * 13.5f / 2048);
    // Italic is a shear: it keeps the upright widths.
    EXPECT_FLOAT_EQ(font("Arial", 20, FontWeight::Regular, FontSlant::Italic).measure(utf16("Hello")),
        4667.0f * 20 / 2048);
    // Bold takes the bold face's wider advances.
    EXPECT_GT(font("Arial", 20, FontWeight::Bold).measure(utf16("Hello")), 4667.0f * 20 / 2048);

    for (float size :
        { 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        EXPECT_EQ(font("Arial", size).measure(utf16("Hello")), 0) << size;
    EXPECT_EQ(font("Arial", 20).measure(u""), 0);
}

TEST_F(TextFontTest, AscentAndDescentComeFromTheFont)
{
    TextFont latin = font("Arial", 20);
    // Liberation Sans: ascender 1854, descender -434 (hhea, 2048 units).
    EXPECT_FLOAT_EQ(latin.ascent(), 1854.0f * 20 / 2048);
    EXPECT_FLOAT_EQ(latin.descent(), 434.0f * 20 / 2048);
    // A line that falls back to a taller face grows to it; the font keeps its own.
    TextLine mixed = latin.layout(utf16("A中"));
    EXPECT_GT(mixed.ascent(), latin.ascent());
}

// Letter spacing follows every character, word spacing every space; small capitals draw
// lower-case letters as capitals at 70 % where the face has none of its own; no kerning reaches
// across a space.
TEST_F(TextFontTest, TextStylesSpaceAndShapeTheLine)
{
    // DejaVu Sans Mono advances every character by 1233 of 2048 units.
    const float advance = 1233.0f * 20 / 2048;
    TextFont mono = font("DejaVu Sans Mono", 20);
    auto styled = [](float letter, float word, bool smallCaps) {
        TextStyle style;
        style.letterSpacing = letter;
        style.wordSpacing = word;
        style.smallCaps = smallCaps;
        return style;
    };
    struct Case {
        const char16_t* text;
        TextStyle style;
        float width;
    } cases[] = {
        { u"ab c", styled(0, 0, false), 4 * advance },
        { u"ab c", styled(2, 0, false), 4 * advance + 8 },
        { u"ab c", styled(0, 3, false), 4 * advance + 3 },
        { u"ab c", styled(-1, 3, false), 4 * advance - 4 + 3 },
        { u"Ab", styled(0, 0, true), advance + advance * 0.7f },
        { u"Ab", styled(1, 0, true), advance + advance * 0.7f + 2 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(mono.measure(c.text, c.style), c.width, 1e-3) << std::u16string_view(c.text).size();

    // Liberation Sans kerns "A" against a space; browsers shape words apart, so it does not.
    TextFont latin = font("Arial", 50);
    EXPECT_FLOAT_EQ(latin.measure(u" A "), latin.measure(u" ") * 2 + latin.measure(u"A"));
    TextStyle noKerning;
    noKerning.kerning = false;
    EXPECT_LT(latin.measure(u"AVAV"), latin.measure(u"AVAV", noKerning));
}

// The ink's bounds from the glyph outlines: "H" stands on the baseline inside its advance, "g"
// descends, spaces have none, and italic leans the top right.
TEST_F(TextFontTest, InkBoundsComeFromTheOutlines)
{
    TextFont latin = font("Arial", 40);
    const InkBounds h = latin.layout(u"H").inkBounds();
    EXPECT_FALSE(h.empty);
    EXPECT_LT(h.left, 0);
    EXPECT_LT(h.right, latin.measure(u"H"));
    EXPECT_NEAR(h.ascent, 1409.0f * 40 / 2048, 0.5);
    EXPECT_NEAR(h.descent, 0, 0.5);
    EXPECT_GT(latin.layout(u"g").inkBounds().descent, 5);
    EXPECT_TRUE(latin.layout(u"   ").inkBounds().empty);
    const InkBounds spaced = latin.layout(u" H").inkBounds();
    EXPECT_NEAR(spaced.left, h.left - latin.measure(u" "), 1e-3);
    const InkBounds italic
        = font("Arial", 40, FontWeight::Regular, FontSlant::Italic).layout(u"H").inkBounds();
    EXPECT_NEAR(italic.right, h.right + h.ascent * TextFont::kItalicShear, 0.5);
}

TEST_F(TextFontTest, CharactersTheFaceLacksFallBackPerCharacter)
{
    TextFont arial = font("Arial", 20);
    TextLine line = arial.layout(utf16("Hi 中文 ok"));
    ASSERT_EQ(line.glyphs().size(), 8u);
    for (const PlacedGlyph& glyph : line.glyphs())
        EXPECT_NE(glyph.glyph, 0u) << "a .notdef glyph";
    EXPECT_EQ(line.glyphs()[0].face->familyName(), "Liberation Sans");
    EXPECT_EQ(line.glyphs()[3].face->familyName().rfind("Noto Sans CJK", 0), 0u);
    EXPECT_EQ(line.glyphs()[6].face->familyName(), "Liberation Sans");
    // The ideographs advance one em each in the fallback face.
    EXPECT_FLOAT_EQ(line.glyphs()[4].x - line.glyphs()[3].x, 20);

    // A base letter and its combining mark stay in one face even when only a later face has
    // the mark: "ǻ" written as a + ring + acute.
    TextLine marked = arial.layout(utf16("x\xE1\xB8\x81\xCC\x81"));
    for (const PlacedGlyph& glyph : marked.glyphs())
        EXPECT_NE(glyph.glyph, 0u);
}

TEST_F(TextFontTest, DrawsFillAndStrokeInsideTheLineBox)
{
    TextFont arial = font("Arial", 32);
    TextLine line = arial.layout(utf16("Hxg"));
    const int width = 80;
    const int height = 50;
    const float baseline = 36;
    std::vector<uint8_t> fill(width * height * 4, 0);
    line.draw({ fill.data(), width, height }, 4, baseline, 0xFF0000, TextPaint::Fill, 0);
    std::vector<int> box = inkBox(fill, width, height);
    // H starts near its left bearing, sits on the baseline; g descends below it.
    EXPECT_NEAR(box[0], 4 + 2, 2);
    EXPECT_NEAR(box[1], baseline - 32 * 1409.0f / 2048, 1.5); // cap height of H
    EXPECT_GT(box[3], baseline + 4);
    EXPECT_LE(box[2], 4 + line.width() + 1);
    // Premultiplied red: no green or blue, red never above alpha.
    for (size_t i = 0; i < fill.size(); i += 4) {
        EXPECT_EQ(fill[i + 1], 0);
        EXPECT_LE(fill[i], fill[i + 3]);
    }

    std::vector<uint8_t> stroke(width * height * 4, 0);
    line.draw({ stroke.data(), width, height }, 4, baseline, 0x0000FF, TextPaint::Stroke, 4);
    std::vector<int> strokeBox = inkBox(stroke, width, height);
    // The outline grows by half the line width on each side.
    EXPECT_NEAR(strokeBox[0], box[0] - 2, 1);
    EXPECT_NEAR(strokeBox[1], box[1] - 2, 1);
    EXPECT_NEAR(strokeBox[3], box[3] + 2, 1);
}

TEST_F(TextFontTest, AThinStrokeLeavesTheInsideOfAStemEmpty)
{
    const int width = 40;
    const int height = 70;
    TextLine line = font("Arial", 64).layout(u"I");
    std::vector<uint8_t> fill(width * height * 4, 0);
    std::vector<uint8_t> stroke(width * height * 4, 0);
    line.draw({ fill.data(), width, height }, 10, 60, 0xFFFFFF, TextPaint::Fill, 0);
    line.draw({ stroke.data(), width, height }, 10, 60, 0xFFFFFF, TextPaint::Stroke, 1);
    std::vector<int> box = inkBox(fill, width, height);
    const size_t middle = (static_cast<size_t>(30) * width + (box[0] + box[2]) / 2) * 4 + 3;
    EXPECT_EQ(fill[middle], 255);
    EXPECT_EQ(stroke[middle], 0);
    EXPECT_LE(inkBox(stroke, width, height)[0], box[0]);
}

TEST_F(TextFontTest, ItalicLeansTheTopRight)
{
    const int width = 60;
    const int height = 60;
    std::vector<uint8_t> upright(width * height * 4, 0);
    std::vector<uint8_t> italic(width * height * 4, 0);
    font("Arial", 40)
        .layout(u"l")
        .draw({ upright.data(), width, height }, 10, 50, 0xFFFFFF, TextPaint::Fill, 0);
    font("Arial", 40, FontWeight::Regular, FontSlant::Italic)
        .layout(u"l")
        .draw({ italic.data(), width, height }, 10, 50, 0xFFFFFF, TextPaint::Fill, 0);
    auto firstInk = [&](const std::vector<uint8_t>& pixels, int row) {
        for (int x = 0; x < width; ++x) {
            if (pixels[(static_cast<size_t>(row) * width + x) * 4 + 3] > 128)
                return x;
        }
        return -1;
    };
    // 28 pixels above the baseline the shear moves the stem by 28 x tan 10 degrees, about 5.
    EXPECT_EQ(firstInk(italic, 49) - firstInk(upright, 49), 0);
    EXPECT_NEAR(firstInk(italic, 22) - firstInk(upright, 22), 5, 1);
}

TEST_F(TextFontTest, GlyphsOutsideTheBitmapAreClipped)
{
    std::vector<uint8_t> pixels(8 * 8 * 4, 0);
    TextLine line = font("Arial", 200).layout(u"WWW");
    // Mostly outside on every side: nothing is written out of bounds (the sanitizers watch).
    for (float x : { -300.0f, -50.0f, 0.0f, 5.0f, 1e30f })
        line.draw({ pixels.data(), 8, 8 }, x, 100, 0xFFFFFF, TextPaint::Fill, 0);
    line.draw({ pixels.data(), 8, 8 }, -20, 100, 0xFFFFFF, TextPaint::Stroke, 30);
    line.draw(
        { pixels.data(), 8, 8 }, std::numeric_limits<float>::quiet_NaN(), 4, 0xFFFFFF, TextPaint::Fill, 0);
    SUCCEED();
}

TEST_F(TextFontTest, RegisteredFacesComeFirstAndAreCounted)
{
    vesko::test::TempHome home;
    std::filesystem::path copy = std::filesystem::path(home.path()) / "game-mono.ttf";
    std::filesystem::copy_file(vesko::test::kDejaVuSansMono, copy);
    FontCollection& collection = FontCollection::shared();
    EXPECT_EQ(collection.facesForFamily("DejaVu Sans Mono", FontWeight::Regular)->primary()->path(),
        vesko::test::kDejaVuSansMono);

    std::shared_ptr<FontFace> face = FontFace::open(copy.string());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->postScriptName(), "DejaVuSansMono");
    EXPECT_EQ(FontFace::open(copy.string()), face) << "one face per file";
    collection.registerFace(face);
    collection.registerFace(face);
    EXPECT_EQ(collection.registrationCount(*face), 2);
    for (const char* name : { "DejaVu Sans Mono", "dejavu sans mono", "DejaVuSansMono" })
        EXPECT_EQ(collection.facesForFamily(name, FontWeight::Regular)->primary(), face.get()) << name;

    collection.unregisterFace(*face);
    EXPECT_EQ(collection.facesForFamily("DejaVu Sans Mono", FontWeight::Regular)->primary(), face.get());
    collection.unregisterFace(*face);
    EXPECT_EQ(collection.registrationCount(*face), 0);
    EXPECT_EQ(collection.facesForFamily("DejaVu Sans Mono", FontWeight::Regular)->primary()->path(),
        vesko::test::kDejaVuSansMono);
}

TEST_F(TextFontTest, FilesThatAreNoFontOpenNothing)
{
    vesko::test::TempHome home;
    std::filesystem::path junk = std::filesystem::path(home.path()) / "junk.ttf";
    FILE* file = std::fopen(junk.c_str(), "wb");
    std::fputs("not a font at all", file);
    std::fclose(file);
    EXPECT_EQ(FontFace::open(junk.string()), nullptr);
    EXPECT_EQ(FontFace::open(std::string(home.path()) + "/missing.ttf"), nullptr);
    EXPECT_EQ(FontFace::open(""), nullptr);
    EXPECT_EQ(FontFace::open(vesko::test::kLiberationSans, 7), nullptr) << "no face 7 in a single-face file";
}

} // namespace
} // namespace platform
