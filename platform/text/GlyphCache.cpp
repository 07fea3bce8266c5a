/*
 * Rasterises glyph outlines with FreeType into 8-bit coverage images and keeps them in a
 * least-recently-used cache. The key is the face's serial, the glyph, the size, the stroke width,
 * the slant and the quarter-pixel offsets. A list keeps the entries in order of use, and a hash
 * map points from each key to its list node. The stats count hits, misses and coverage bytes, and
 * the byte count decides eviction. Stroked glyphs share one FreeType stroker, made on first use.
 */
#include "platform/text/GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <cstdlib>
#include <cstring>
#include <list>
#include <unordered_map>

#include "platform/text/FontFace.h"
#include "platform/text/FreeTypeLibrary.h"
#include "platform/text/TextFont.h"
#include "platform/text/TextLibraries.h"

namespace platform {

namespace {

// Only coverage bytes count toward the budget; the cost of the list and the map is left out.
constexpr size_t kByteBudget = 8 * 1024 * 1024;

struct Key {
    // The face's serial rather than its address, so a new face at a freed face's address never
    // hits old glyphs.
    uint64_t face;
    uint32_t glyph;
    int32_t size64;
    int32_t stroke64;
    uint8_t italic;
    uint8_t subX;
    uint8_t subY;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    size_t operator()(const Key& key) const
    {
        // Each field is folded into a 64-bit value by xor and multiply; the slant and both
        // sub-pixel steps share one word.
        uint64_t h = key.face * 0x9E3779B97F4A7C15ull;
        auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
        mix(key.glyph);
        mix(static_cast<uint32_t>(key.size64));
        mix(static_cast<uint32_t>(key.stroke64));
        mix((static_cast<uint64_t>(key.italic) << 16) | (static_cast<uint64_t>(key.subX) << 8) | key.subY);
        return static_cast<size_t>(h);
    }
};

struct Cache {
    std::list<std::pair<Key, GlyphImage>> entries; // most recently used first
    // List iterators stay valid when other nodes are spliced or erased, which the map depends on.
    std::unordered_map<Key, std::list<std::pair<Key, GlyphImage>>::iterator, KeyHash> index;
    GlyphCacheStats stats;
    FT_Stroker stroker { nullptr };
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

void copyBitmap(const FT_Bitmap& bitmap, GlyphImage& image)
{
    image.width = static_cast<int>(bitmap.width);
    image.height = static_cast<int>(bitmap.rows);
    // Anything but a non-empty 8-bit gray bitmap yields a 0 by 0 image, which is still cached and
    // returned.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || image.width <= 0 || image.height <= 0 || !bitmap.buffer) {
        image.width = image.height = 0;
        return;
    }
    image.coverage.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int row = 0; row < image.height; ++row) {
        // A negative pitch stores the rows bottom-up, so row r is read from row height - 1 - r.
        const unsigned char* source = bitmap.pitch >= 0
            ? bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch
            : bitmap.buffer + static_cast<ptrdiff_t>(image.height - 1 - row) * -bitmap.pitch;
        std::memcpy(image.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(image.width),
            source, static_cast<size_t>(image.width));
    }
}

bool render(const GlyphRequest& request, GlyphImage& image)
{
    FT_Face face = request.face->ftFace();
    // At 72 dpi the 26.6 char size is in pixels: a 16 px font is 1024.
    if (textLibrary().FT_Set_Char_Size(face, 0, request.size64, 72, 72) != 0)
        return false;
    FT_Matrix shear { 0x10000, static_cast<FT_Fixed>(TextFont::kItalicShear * 65536.0f), 0, 0x10000 };
    // Sub-pixel offsets in 26.6; y is up in the outline.
    FT_Vector delta { request.subX * 16, -static_cast<FT_Pos>(request.subY) * 16 };
    textLibrary().FT_Set_Transform(face, request.italic ? &shear : nullptr, &delta);
    FT_Error error = textLibrary().FT_Load_Glyph(face, request.glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    // The transform is reset so that later loads from this shared face are drawn upright and
    // unshifted.
    textLibrary().FT_Set_Transform(face, nullptr, nullptr);
    if (error != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;

    if (request.stroke64 <= 0) {
        if (textLibrary().FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return false;
        image.left = face->glyph->bitmap_left;
        image.top = face->glyph->bitmap_top;
        copyBitmap(face->glyph->bitmap, image);
        return true;
    }

    Cache& c = cache();
    if (!c.stroker && textLibrary().FT_Stroker_New(freeTypeLibrary(), &c.stroker) != 0)
        return false;
    // The radius is half the requested width, so the stroke drawn is stroke64 wide in total.
    textLibrary().FT_Stroker_Set(
        c.stroker, request.stroke64 / 2, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    FT_Glyph glyph = nullptr;
    if (textLibrary().FT_Get_Glyph(face->glyph, &glyph) != 0)
        return false;
    // Both calls replace the glyph they are given, so the one glyph freed on failure is whatever
    // glyph last holds.
    if (textLibrary().FT_Glyph_Stroke(&glyph, c.stroker, 1) != 0
        || textLibrary().FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        textLibrary().FT_Done_Glyph(glyph);
        return false;
    }
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    image.left = bitmapGlyph->left;
    image.top = bitmapGlyph->top;
    copyBitmap(bitmapGlyph->bitmap, image);
    textLibrary().FT_Done_Glyph(glyph);
    return true;
}

} // namespace

const GlyphImage* rasteriseGlyph(const GlyphRequest& request)
{
    if (!request.face || request.size64 <= 0)
        return nullptr;
    Cache& c = cache();
    Key key { request.face->serial(), request.glyph, request.size64, request.stroke64,
        static_cast<uint8_t>(request.italic), request.subX, request.subY };
    if (auto it = c.index.find(key); it != c.index.end()) {
        ++c.stats.hits;
        // Splicing moves the node to the front without copying its image or breaking the map's
        // iterator.
        c.entries.splice(c.entries.begin(), c.entries, it->second);
        return &it->second->second;
    }
    ++c.stats.misses;
    GlyphImage image;
    if (!render(request, image))
        return nullptr;
    c.stats.bytes += image.coverage.size();
    c.entries.emplace_front(key, std::move(image));
    c.index.emplace(key, c.entries.begin());
    // Drop the least recently used, never the glyph just made.
    while (c.stats.bytes > kByteBudget && c.entries.size() > 1) {
        auto& last = c.entries.back();
        c.stats.bytes -= last.second.coverage.size();
        c.index.erase(last.first);
        c.entries.pop_back();
    }
    // The pointer stays valid only until a later call evicts this entry or the cache is cleared.
    return &c.entries.front().second;
}

GlyphCacheStats glyphCacheStats()
{
    return cache().stats;
}

void clearGlyphCache()
{
    // Clearing also resets the stats; the stroker is kept.
    Cache& c = cache();
    c.index.clear();
    c.entries.clear();
    c.stats = {};
}

} // namespace platform
