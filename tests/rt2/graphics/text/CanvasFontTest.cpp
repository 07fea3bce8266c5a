/*
 * Tests for FontKey, CanvasFont and FontManager: how family names are mapped, how keys compare and
 * hash, text measuring and byte-safe cutting, looking up and registering font files, and the
 * bounded cache of font records. Before each test the fixture pins the fonts and points FileUtils
 * at a fresh work directory inside a temporary home. Afterwards it removes the lookup hook, clears
 * FontManager::shared() and resets FileUtils, so the shared state does not carry over between
 * tests. Expected widths are font units scaled by size over a 2048-unit em, so "Hello" at 20 px is
 * 4667 × 20 / 2048 ≈ 45.58.
 */
#include "rt2/graphics/text/CanvasFont.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/text/FontCollection.h"
#include "platform/text/Utf16Text.h"
#include "rt2/core/FileUtils.h"
#include "rt2/graphics/text/FontKey.h"
#include "rt2/graphics/text/FontManager.h"
#include "tests/support/TempHome.h"
#include "tests/support/fonts/PinnedFonts.h"

namespace vesko {
namespace {

// NaN and infinity serve as degenerate sizes and widths, next to zero and negative values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// DejaVu Sans Mono advances every character by 1233 of 2048 units.
constexpr float kMonoAdvance = 1233.0f / 2048;

class CanvasFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::pinFonts();
        // The work directory is created here because gameFontFile copies into it and loadFont
        // accepts only files that lie inside it.
        m_work = std::filesystem::path(m_home.path()) / "work";
        std::filesystem::create_directories(m_work);
        FileUtils::getInstance().setWorkDirectory(m_work.string());
    }

    void TearDown() override
    {
        // Several tests install lookup lambdas that capture their locals by reference, so the hook
        // must be removed before those locals go out of scope.
        FontManager::setCachedFileLookup(nullptr);
        FontManager::shared().clear();
        FileUtils::getInstance().reset();
    }

    // A copy of a Debian font inside the game's work directory.
    std::string gameFontFile(const char* name)
    {
        // overwrite_existing lets a test copy under a name that already exists without copy_file
        // throwing.
        std::filesystem::path copy = m_work / name;
        std::filesystem::copy_file(
            test::kDejaVuSansMono, copy, std::filesystem::copy_options::overwrite_existing);
        return copy.string();
    }

    test::TempHome m_home;
    std::filesystem::path m_work;
};

// Latin names match in any case, and both escaped spellings map to the same family, but a trailing
// space is not trimmed. Empty strings and file paths come back unchanged.
TEST(FontKeyTest, FamiliesMapThroughTheTable)
{
    struct Case {
        const char* name;
        const char* family;
    } cases[] = {
        { "\xE5\xAE\x8B\xE4\xBD\x93", "Songti SC" },
        { "simsun", "Songti SC" },
        { "SimSun", "Songti SC" },
        { "SIMSUN", "Songti SC" },
        { "\\5b8b\\4f53", "Songti SC" },
        { "\\5B8B\\4F53", "Songti SC" },
        { "\xE9\xBB\x91\xE4\xBD\x93", "PingFang SC" },
        { "\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91", "PingFang SC" },
        { "MS MingLiU", "Songti TC" },
        { "\xE5\xBE\xAE\xE8\xBB\x9F\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", "Songti TC" },
        { "\xE5\xBE\xAE\xE8\xBB\x9F\xE6\xAD\xA3\xE9\xBB\x91\xE9\xAB\x94", "PingFang TC" },
        { "Microsoft JhengHei", "PingFang TC" },
        // Others pass unchanged; the Chinese names compare exactly.
        { "Arial", "Arial" },
        { "simsun ", "simsun " },
        { "", "" },
        { "/fonts/a.ttf", "/fonts/a.ttf" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapFontFamily(c.name), c.family) << c.name;
}

TEST(FontKeyTest, KeysCompareAndHashByTheirFields)
{
    // legacyHash packs the fields into one float, so keys with different fields can produce the
    // same value.
    FontKey key { 12, 0, "Arial", true, false };
    EXPECT_EQ(key.legacyHash(), 12000002.0f);
    FontKeyHash hash;
    // Keys whose legacy hash collides are still told apart.
    FontKey other { 12, 0, "Arial", false, false };
    FontKey otherFamily { 12, 0, "Helvetica", true, false };
    FontKey sameHash { 11.999f, 0.998f, "Arial", true, false };
    EXPECT_NE(key, other);
    EXPECT_NE(key, otherFamily);
    EXPECT_NE(key, sameHash);
    EXPECT_EQ(key, (FontKey { 12, 0, "Arial", true, false }));
    // FontKeyHash must give 0 and -0.0f the same hash, because the two compare equal as floats.
    EXPECT_EQ(hash(key), hash(FontKey { 12, -0.0f, "Arial", true, false }));
    EXPECT_NE(hash(key), hash(otherFamily));
}

TEST_F(CanvasFontTest, MeasuresWithTheMappedFamily)
{
    CanvasFont font;
    // setFontPath maps the name through the family table, so this name measures with the CJK face
    // at one em per ideograph: 3 × 20 = 60.
    font.setFontPath("\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91");
    // Three ideographs of one em each.
    EXPECT_FLOAT_EQ(font.measureText("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", false, false, 20), 60);
    font.setFontPath("Arial");
    EXPECT_FLOAT_EQ(font.measureText("Hello", false, false, 20), 4667.0f * 20 / 2048);
    EXPECT_FLOAT_EQ(font.getFontHeight(false, false, 20), (1854.0f + 434.0f) * 20 / 2048);
    // Sizes that are zero, negative, NaN or infinite give a width and height of 0 rather than
    // spreading NaN.
    for (float size : { 0.0f, -12.0f, kNaN, kInfinity }) {
        EXPECT_EQ(font.measureText("Hello", false, false, size), 0) << size;
        EXPECT_EQ(font.getFontHeight(false, false, size), 0) << size;
    }
    EXPECT_EQ(font.measureText("", false, false, 20), 0);
}

// cutText returns -1 when the whole text fits, and otherwise the byte length of the longest prefix
// that fits. For example, at 30.5, "Hel" (30.02) fits but "Hell" (34.46) does not, so the result
// is 3. Each ideograph takes 3 bytes and 20 px, so two fit in 45 and the result is 6. An empty
// text always fits, so it gives -1 even at width 0.
TEST_F(CanvasFontTest, CutTextFindsTheLongestFittingPrefix)
{
    CanvasFont font;
    font.setFontPath("Arial");
    // Liberation Sans at 20 px: H 14.44, He 25.57, Hel 30.02, Hell 34.46, Hello 45.58.
    struct Case {
        const char* text;
        float width;
        int bytes;
    } cases[] = {
        { "abc", 1000, -1 },
        { "abc", 0, 0 },
        { "abc", -5, 0 },
        { "abc", kNaN, 0 },
        { "abc", kInfinity, -1 },
        { "", 0, -1 },
        { "a", 0, 0 },
        { "Hello", 45.6f, -1 },
        { "Hello", 30.5f, 3 },
        { "Hello", 25.0f, 1 },
        { "Hello", 14.0f, 0 },
        { "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", 45, 6 },
        { "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", 19.5f, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(font.cutText(c.text, false, false, c.width, 20), c.bytes) << c.text << " in " << c.width;
}

TEST_F(CanvasFontTest, CutTextNeverSplitsACharacter)
{
    CanvasFont font;
    font.setFontPath("Arial");
    struct Case {
        std::string text;
        // The byte offsets where a cut may fall.
        std::set<int> boundaries;
    } cases[] = {
        // a, e with a combining acute, x.
        { "ae\xCC\x81x", { 0, 1, 4, 5 } },
        // An emoji outside the basic plane between letters.
        { "ab\xF0\x9F\x98\x80"
          "cd",
            { 0, 1, 2, 6, 7, 8 } },
        // A family joined by zero-width joiners, then a flag of two regional indicators.
        { "a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
          "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"
          "b",
            { 0, 1, 19, 27, 28 } },
        // Hangul jamo that compose into one syllable.
        { "x\xE1\x84\x80\xE1\x85\xA1y", { 0, 1, 7, 8 } },
    };
    // Widths are swept in 0.25 px steps up to one pixel past the whole width, so every cut point
    // is reached.
    for (const Case& c : cases) {
        const float whole = font.measureText(c.text, false, false, 20);
        for (float width = 0; width < whole + 1; width += 0.25f) {
            int bytes = font.cutText(c.text, false, false, width, 20);
            if (bytes == -1) {
                EXPECT_GE(width, whole);
                continue;
            }
            // A cut must fall on a grapheme boundary: joiner sequences, flag pairs, combining
            // marks and jamo stay whole.
            EXPECT_TRUE(c.boundaries.count(bytes)) << "cut at byte " << bytes << " in width " << width;
            // What is cut fits, and one more character would not (or within a pixel).
            float prefix = font.measureText(c.text.substr(0, static_cast<size_t>(bytes)), false, false, 20);
            EXPECT_LE(prefix, width);
            auto next = c.boundaries.upper_bound(bytes);
            // When the leftover space is under a pixel, the next-longer prefix is not required to
            // overflow.
            if (next != c.boundaries.end() && width - prefix >= 1) {
                EXPECT_GT(
                    font.measureText(c.text.substr(0, static_cast<size_t>(*next)), false, false, 20), width)
                    << "cut too short at " << bytes << " in width " << width;
            }
        }
    }
}

TEST_F(CanvasFontTest, SettingTheSameNameAgainLooksItUpOnce)
{
    int lookups = 0;
    // The hook counts lookups. Returning an empty string means no cached file, so the name stays a
    // family name.
    FontManager::setCachedFileLookup([&](std::string_view) {
        ++lookups;
        return std::string();
    });
    CanvasFont font;
    font.setFontPath("Arial");
    // Setting the same name a second time does not call the lookup again.
    font.setFontPath("Arial");
    EXPECT_EQ(lookups, 1);
    font.setFontPath("Verdana");
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(font.family(), "Verdana");
}

TEST_F(CanvasFontTest, ADownloadedFontFileIsRegisteredAndSelectedByFamily)
{
    const std::string file = gameFontFile("downloaded.ttf");
    // The lookup maps the URL to the local copy, so the font's family becomes that file's path.
    // "iiWW" then measures 4 × 1233 / 2048 × 20 ≈ 48.16.
    FontManager::setCachedFileLookup([&](std::string_view name) {
        return name == "https://game.example/fonts/mono.ttf" ? file : std::string();
    });
    CanvasFont font;
    font.setFontPath("https://game.example/fonts/mono.ttf");
    EXPECT_EQ(font.family(), file);
    EXPECT_FLOAT_EQ(font.measureText("iiWW", false, false, 20), 4 * kMonoAdvance * 20);
    FontManager& fonts = FontManager::shared();
    EXPECT_EQ(fonts.customFontCount(), 1u);

    // While registered, its family name selects the downloaded file before any system font.
    auto faces = platform::FontCollection::shared().facesForFamily(
        "DejaVu Sans Mono", platform::FontWeight::Regular);
    // While registered, the downloaded copy wins the family lookup over the system file with the
    // same family.
    EXPECT_EQ(faces->primary()->path(), file);

    // Clearing without any glyph texture still empties the registry and unregisters the font.
    fonts.clear();
    EXPECT_EQ(fonts.customFontCount(), 0u);
    EXPECT_EQ(fonts.cachedRecordCount(), 0u);
    faces = platform::FontCollection::shared().facesForFamily(
        "DejaVu Sans Mono", platform::FontWeight::Regular);
    EXPECT_EQ(faces->primary()->path(), test::kDejaVuSansMono);
}

TEST_F(CanvasFontTest, FontFilesOutsideTheGameAreFamilyNames)
{
    FontManager& fonts = FontManager::shared();
    // A file inside the work directory registers and returns its family name.
    EXPECT_EQ(fonts.loadFont(gameFontFile("game.ttf")), "DejaVuSansMono");
    EXPECT_EQ(fonts.customFontCount(), 1u);

    // The same font, named by its system path: refused like a missing file, so the text is
    // measured in the default face.
    CanvasFont font;
    font.setFontPath(test::kDejaVuSansMono);
    // A path outside the work directory is refused, so the text does not get the mono advances.
    EXPECT_NE(font.measureText("iiWW", false, false, 20), 4 * kMonoAdvance * 20);
    EXPECT_EQ(fonts.loadFont(test::kDejaVuSansMono), "");
    // A path that climbs out of the work directory through ".." to the same file is refused as
    // well.
    EXPECT_EQ(fonts.loadFont((m_work / ".." / ".." / ".." / test::kDejaVuSansMono).string()), "");
    EXPECT_EQ(fonts.customFontCount(), 1u);

    // A file that is no font: nothing registered, text still measured in the default face.
    std::filesystem::path junk = m_work / "junk.ttf";
    // Bytes that are not a font register nothing, and the count stays at the one game font.
    FILE* out = std::fopen(junk.c_str(), "wb");
    std::fputs("junk", out);
    std::fclose(out);
    EXPECT_EQ(fonts.loadFont(junk.string()), "");
    font.setFontPath(junk.string());
    EXPECT_FLOAT_EQ(font.measureText("Hello", false, false, 20), 4667.0f * 20 / 2048);
    EXPECT_EQ(fonts.customFontCount(), 1u);
}

TEST_F(CanvasFontTest, RecordsBeyondTheBoundAreEvictedUnlessHeld)
{
    FontManager& fonts = FontManager::shared();
    // Holding the shared_ptr keeps this record in place while a thousand new sizes push the cache
    // past its bound.
    std::shared_ptr<const FontRecord> held = fonts.getFont({ 10, 0, "Arial", false, false });
    fonts.getFont({ 11, 0, "Arial", false, false });
    // An animated scale: every frame a new size.
    for (int i = 0; i < 1000; ++i)
        fonts.getFont({ 12 + i * 0.01f, 0, "Arial", false, false });
    EXPECT_LE(fonts.cachedRecordCount(), FontManager::kMaxCachedRecords);
    EXPECT_EQ(fonts.getFont({ 10, 0, "Arial", false, false }), held);
    std::shared_ptr<const FontRecord> again = fonts.getFont({ 11, 0, "Arial", false, false });
    // The unheld size-11 record may have been evicted, but getFont resolves it again with the same
    // size.
    EXPECT_EQ(again->size, 11);

    // The same key resolves once while cached.
    EXPECT_EQ(fonts.getFont({ 11, 0, "Arial", false, false }), again);
    // Invalid sizes resolve to nullptr instead of a record.
    for (float size : { 0.0f, -1.0f, kNaN, kInfinity })
        EXPECT_EQ(fonts.getFont({ size, 0, "Arial", false, false }), nullptr);
}

} // namespace
} // namespace vesko
