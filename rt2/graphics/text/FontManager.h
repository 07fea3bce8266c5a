#pragma once

#include <GLES2/gl2.h>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text/TextFont.h"
#include "rt2/graphics/text/FontKey.h"

namespace platform {
class FontFace;
}

namespace vesko {

// A font file a game loaded, registered with the font collection (so that its family and
// PostScript name select it) for as long as anything holds it: the registry and every font
// record made from it.
class CustomFont {
public:
    CustomFont(std::string path, std::shared_ptr<platform::FontFace> face);
    ~CustomFont();
    CustomFont(const CustomFont&) = delete;
    CustomFont& operator=(const CustomFont&) = delete;

    const std::string& path() const { return m_path; }
    const std::shared_ptr<platform::FontFace>& face() const { return m_face; }

private:
    std::string m_path;
    std::shared_ptr<platform::FontFace> m_face;
};

// A resolved font: what a key asks for, the faces it draws with and its metrics in pixels.
struct FontRecord {
    float size { 0 };
    float strokeWidth { 0 };
    std::shared_ptr<CustomFont> customFont; // null for named fonts
    platform::TextFont font;
    std::string familyName; // of the face chosen, for named fonts
    float height { 0 };
    float ascent { 0 };
    float descent { 0 };
    // The primary face's em square and baselines (see platform::FontFace).
    float lineGap { 0 };
    float emAscent { 0 };
    float emDescent { 0 };
    float hangingBaseline { 0 };
    float ideographicBaseline { 0 };
    bool bold { false };
    bool italic { false };
};

// The one line of text being drawn: premultiplied RGBA, rows top first. Shared by every 2D
// context: each text command overwrites it and draws it before the next one is rasterised.
struct TextBitmap {
    std::vector<uint8_t> pixels; // grows, never shrinks
    int width { 0 };
    int height { 0 };
    // From the top row down to the baseline, and from the left column to the text's origin.
    float baselineOffset { 0 };
    float originOffset { 0 };
    // The line's advance width.
    float advance { 0 };
    bool valid { false };
    bool hasGlyphs { false };
};

// The process's fonts: the cache of font records by key, the registry of loaded font files and
// the shared text bitmap and its texture. Main thread only.
class FontManager {
public:
    // Records beyond this many that no queued text command holds are dropped, least recently
    // used first, so that animated sizes do not grow the cache without bound.
    static constexpr size_t kMaxCachedRecords = 256;
    // The text bitmap's pixel budget besides the texture size limit (64 MB of RGBA).
    static constexpr size_t kMaxBitmapPixels = size_t(16) << 20;

    static FontManager& shared();

    // The local file of a downloaded font, found by the name a game set ("" when not cached);
    // the runtime installs the HTTP cache's lookup.
    using CachedFileLookup = std::function<std::string(std::string_view name)>;
    static void setCachedFileLookup(CachedFileLookup lookup);
    static std::string cachedFile(std::string_view name);

    // The record for a key, made and resolved on a miss. Null for a size that is not finite
    // and positive.
    std::shared_ptr<const FontRecord> getFont(const FontKey& key);
    // A registered font file (one more holder), or null when the file holds no font.
    std::shared_ptr<CustomFont> loadFontFile(const std::string& path);
    // Loads and registers a font file for the game: its PostScript name, or "" when the path
    // is outside the game's files or holds no font.
    std::string loadFont(const std::string& path);
    // Drops every record, the registry, the glyph texture (when a GL context is current) and
    // the bitmap. Records still held by queued commands live until those are done.
    void clear();

    size_t cachedRecordCount() const { return m_records.size(); }
    size_t customFontCount() const { return m_customFonts.size(); }

    // Rasterises one line into the shared bitmap: `rgb` is 0xRRGGBB; the bitmap holds the line's
    // advance box and any ink beyond it, padded by the record's stroke width for fill and stroke
    // alike.
    TextBitmap& rasteriseLine(const FontRecord& record, std::string_view text, uint32_t rgb,
        platform::TextPaint paint, const platform::TextStyle& style = platform::TextStyle());
    const TextBitmap& bitmap() const { return m_bitmap; }

    // The glyph texture for a frame's `index`-th line, made on first use with the current GL
    // context. Lines take turns through a ring of textures: rewriting a texture that an earlier
    // draw of the same frame still samples would make GL wait for that draw first.
    GLuint glyphTexture(int index);
    static constexpr int kGlyphTextureCount = 64;
    // The largest bitmap side: the GL limit, read when the texture is made; tests lower it.
    int maxBitmapSize() const { return m_maxBitmapSize; }
    void setMaxBitmapSize(int size) { m_maxBitmapSize = size; }

private:
    FontManager() = default;

    std::shared_ptr<FontRecord> resolve(const FontKey& key);
    std::string fontFilePath(const std::string& family) const;
    void evict();

    struct Entry {
        std::shared_ptr<FontRecord> record;
        std::list<FontKey>::iterator use;
    };
    std::unordered_map<FontKey, Entry, FontKeyHash> m_records;
    std::list<FontKey> m_uses; // most recent first
    std::unordered_map<std::string, std::shared_ptr<CustomFont>> m_customFonts;
    TextBitmap m_bitmap;
    std::array<GLuint, kGlyphTextureCount> m_glyphTextures {};
    int m_maxBitmapSize { 4096 };
    bool m_maxBitmapSizeRead { false };
};

} // namespace vesko
