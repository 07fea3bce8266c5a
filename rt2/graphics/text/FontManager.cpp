/*
 * Keeps the process-wide cache of font records, keyed by size, stroke width, family, bold and
 * italic. It also holds the font files games load, and the GL textures and scratch bitmap that
 * glyph lines are rasterised into. getFont finds or builds a record and keeps a recency list, so
 * evict can drop the least recently used records nothing outside the cache holds. resolve takes
 * faces from a game's font file, loaded once per path and registered while its CustomFont lives,
 * or from a family name. clear resets everything, and deletes the textures only when a GL context
 * is current.
 */
#include "rt2/graphics/text/FontManager.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/text/FontCollection.h"
#include "platform/text/FontFace.h"
#include "platform/text/Utf16Text.h"
#include "rt2/core/FileUtils.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

namespace {

// A function-local static that setCachedFileLookup replaces. It stays empty until then, and while
// empty cachedFile returns an empty string.
FontManager::CachedFileLookup& cachedFileLookup()
{
    static FontManager::CachedFileLookup lookup;
    return lookup;
}

// The disk path of a font file a game names, or "" when the name is no file of the game's: a
// path outside the game's roots reads as a family name, as a missing file would.
std::string gameFontFile(const std::string& name)
{
    if (name.empty())
        return {};
    FileUtils& files = FileUtils::getInstance();
    // A name the script may not reach, or a missing file, gives an empty path, so resolve treats
    // the name as a family.
    if (!files.isScriptPathAllowed(name) || !files.isFileExist(name))
        return {};
    // Absolute paths are used as they are. Relative ones go under the bundle's resource path, so
    // "fonts/a.ttf" becomes resourcePath + "/fonts/a.ttf".
    if (name.front() == '/')
        return name;
    return platform::Bundle::main().resourcePath() + "/" + name;
}

} // namespace

CustomFont::CustomFont(std::string path, std::shared_ptr<platform::FontFace> face)
    : m_path(std::move(path))
    , m_face(std::move(face))
{
    // The face is registered for the object's lifetime; the destructor unregisters it.
    platform::FontCollection::shared().registerFace(m_face);
}

CustomFont::~CustomFont()
{
    platform::FontCollection::shared().unregisterFace(*m_face);
}

FontManager& FontManager::shared()
{
    static FontManager manager;
    return manager;
}

void FontManager::setCachedFileLookup(CachedFileLookup lookup)
{
    cachedFileLookup() = std::move(lookup);
}

std::string FontManager::cachedFile(std::string_view name)
{
    const CachedFileLookup& lookup = cachedFileLookup();
    return lookup ? lookup(name) : std::string();
}

std::shared_ptr<const FontRecord> FontManager::getFont(const FontKey& key)
{
    // Keys with a size that is not finite and positive, or a non-finite stroke, are never built or
    // cached; the caller gets null.
    if (!std::isfinite(key.size) || key.size <= 0 || !std::isfinite(key.strokeWidth))
        return nullptr;
    if (auto it = m_records.find(key); it != m_records.end()) {
        // A hit moves its key to the front of the recency list. The map entry's stored iterator
        // stays valid because splice keeps list iterators.
        m_uses.splice(m_uses.begin(), m_uses, it->second.use);
        return it->second.record;
    }
    // A miss builds the record, marks it most recent and then evicts. The new record survives that
    // pass, because the local pointer raises its use count above 1.
    std::shared_ptr<FontRecord> record = resolve(key);
    m_uses.push_front(key);
    m_records.emplace(key, Entry { record, m_uses.begin() });
    evict();
    return record;
}

void FontManager::evict()
{
    auto it = m_uses.end();
    // Walks from the least recently used end toward the front, until the cache is back at
    // kMaxCachedRecords or the list runs out. Records held elsewhere are skipped, so the cache can
    // stay above the limit while commands still hold them.
    while (m_records.size() > kMaxCachedRecords && it != m_uses.begin()) {
        --it;
        auto found = m_records.find(*it);
        // A record a queued command holds stays until the command has drawn.
        if (found->second.record.use_count() > 1)
            continue;
        m_records.erase(found);
        // erase returns the following element, so the next decrement steps to the key just before
        // the erased one.
        it = m_uses.erase(it);
    }
}

std::shared_ptr<FontRecord> FontManager::resolve(const FontKey& key)
{
    auto record = std::make_shared<FontRecord>();
    record->size = key.size;
    // A negative stroke width is stored as 0.
    record->strokeWidth = std::max(0.0f, key.strokeWidth);
    record->bold = key.bold;
    record->italic = key.italic;
    const platform::FontWeight weight = key.bold ? platform::FontWeight::Bold : platform::FontWeight::Regular;
    platform::FontCollection& collection = platform::FontCollection::shared();

    std::shared_ptr<const platform::FontFallback> faces;
    std::string file = gameFontFile(key.family);
    if (!file.empty()) {
        record->customFont = loadFontFile(file);
        // A file that holds no font draws with the default face at the key's size.
        faces = record->customFont ? collection.facesForFace(record->customFont->face(), weight)
                                   : collection.facesForFamily("", weight);
    } else {
        // The primary face's own family name is kept, when the family yields one.
        faces = collection.facesForFamily(key.family, weight);
        if (platform::FontFace* face = faces->primary())
            record->familyName = face->familyName();
    }
    record->font = platform::TextFont(
        std::move(faces), key.size, key.italic ? platform::FontSlant::Italic : platform::FontSlant::Upright);
    record->ascent = record->font.ascent();
    record->descent = record->font.descent();
    record->lineGap = record->font.lineGap();
    // Height is ascent plus descent; the line gap is not included.
    record->height = record->ascent + record->descent;
    // Without a primary face, the em and baseline fields keep their defaults.
    if (platform::FontFace* face = record->font.primaryFace()) {
        record->emAscent = face->emAscent(key.size);
        record->emDescent = face->emDescent(key.size);
        record->hangingBaseline = face->hangingBaseline(key.size);
        record->ideographicBaseline = face->ideographicBaseline(key.size);
    }
    return record;
}

std::shared_ptr<CustomFont> FontManager::loadFontFile(const std::string& path)
{
    // Loaded files are shared per path. A file that fails to open is not remembered, so it is
    // tried again on the next call.
    if (auto it = m_customFonts.find(path); it != m_customFonts.end())
        return it->second;
    std::shared_ptr<platform::FontFace> face = platform::FontFace::open(path);
    if (!face)
        return nullptr;
    auto font = std::make_shared<CustomFont>(path, std::move(face));
    m_customFonts.emplace(path, font);
    return font;
}

std::string FontManager::loadFont(const std::string& path)
{
    std::string file = gameFontFile(path);
    if (file.empty())
        return {};
    std::shared_ptr<CustomFont> font = loadFontFile(file);
    // An empty string means the path is no game file or holds no font.
    return font ? font->face()->postScriptName() : std::string();
}

void FontManager::clear()
{
    m_records.clear();
    m_uses.clear();
    // Fonts no record holds any more are unregistered as the registry lets go of them.
    m_customFonts.clear();
    // Texture names are deleted only with a current context, but the slots are zeroed either way.
    // The next glyphTexture call then makes fresh textures and rereads the size limit.
    if (GLState::current()) {
        for (GLuint texture : m_glyphTextures) {
            if (texture)
                GLState::deleteTexture(texture);
        }
    }
    m_glyphTextures.fill(0);
    m_maxBitmapSizeRead = false;
    m_bitmap = TextBitmap();
}

GLuint FontManager::glyphTexture(int index)
{
    // A negative index uses slot 0; others wrap modulo kGlyphTextureCount, so index
    // kGlyphTextureCount + 1 reuses slot 1.
    GLuint& slot = m_glyphTextures[static_cast<size_t>(std::max(index, 0) % kGlyphTextureCount)];
    if (slot)
        return slot;
    slot = GLState::genTexture();
    GLState::bindTexture(GL_TEXTURE_2D, slot);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The driver's maximum texture size is read once, on the first texture made after construction
    // or clear, and it can only lower m_maxBitmapSize.
    if (!std::exchange(m_maxBitmapSizeRead, true)) {
        GLint limit = 0;
        GLState::getIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
        if (limit > 0)
            m_maxBitmapSize = std::min(m_maxBitmapSize, static_cast<int>(limit));
    }
    return slot;
}

TextBitmap& FontManager::rasteriseLine(const FontRecord& record, std::string_view text, uint32_t rgb,
    platform::TextPaint paint, const platform::TextStyle& style)
{
    // One bitmap is reused for every line, so the returned reference is overwritten by the next
    // call. Every exit leaves valid true; hasGlyphs says whether pixels were drawn.
    m_bitmap.width = 0;
    m_bitmap.height = 0;
    m_bitmap.baselineOffset = 0;
    m_bitmap.originOffset = 0;
    m_bitmap.advance = 0;
    m_bitmap.valid = true;
    m_bitmap.hasGlyphs = false;
    if (text.empty())
        return m_bitmap;
    platform::Utf16Text utf16 = platform::Utf16Text::fromUtf8(text);
    platform::TextLine line = record.font.layout(utf16.units, style);
    m_bitmap.advance = line.width();
    if (!line.hasGlyphs())
        return m_bitmap;

    // The line's box: from its descent below the baseline to its ascent above and across its
    // advance, widened to the ink that reaches beyond, padded by the stroke width (half on each
    // side).
    const platform::InkBounds ink = line.inkBounds();
    const float w = record.strokeWidth;
    const float inkLeft = ink.empty ? 0.0f : std::max(0.0f, std::ceil(ink.left));
    const float inkRight = ink.empty ? 0.0f : std::ceil(ink.right);
    const float y = -std::max(line.descent(), ink.empty ? 0.0f : std::ceil(ink.descent));
    const float top = std::max({ 0.0f, line.ascent(), ink.empty ? 0.0f : std::ceil(ink.ascent) });
    // Worked example: ascent 24, descent 6, advance 100, ink ascent 26, ink descent 5, ink right
    // 101.3, ink left 0 and stroke 2. These give top 26, y -6, width ceil(102 + 0 + 2) = 104 and
    // height ceil(26 + 6 + 2) = 34. The baseline offset is then 27 and the origin offset 1.
    const double fullWidth = std::ceil(static_cast<double>(std::max(line.width(), inkRight)) + inkLeft + w);
    const double fullHeight = std::ceil(static_cast<double>(top) - y + w);
    // A zero or NaN size leaves an empty bitmap with only the advance set.
    if (!(fullWidth >= 1) || !(fullHeight >= 1))
        return m_bitmap;
    // Very long text or very large scales are clipped to what a texture can hold.
    const int limit = std::max(1, m_maxBitmapSize);
    int height = static_cast<int>(std::min(fullHeight, static_cast<double>(limit)));
    int width = static_cast<int>(std::min(fullWidth, static_cast<double>(limit)));
    // The width is cut further so width × height stays within kMaxBitmapPixels. height is at least
    // 1 here, so the division is defined.
    width = static_cast<int>(
        std::min<size_t>(static_cast<size_t>(width), kMaxBitmapPixels / static_cast<size_t>(height)));
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // The buffer only grows. If growing fails, the bitmap comes back with zero size and its old
    // pixels untouched.
    if (m_bitmap.pixels.size() < bytes) {
        try {
            m_bitmap.pixels.resize(bytes);
        } catch (const std::bad_alloc&) {
            return m_bitmap;
        }
    }
    m_bitmap.width = width;
    m_bitmap.height = height;
    m_bitmap.baselineOffset = top + w / 2;
    m_bitmap.originOffset = inkLeft + w / 2;
    m_bitmap.hasGlyphs = true;
    // Only the bytes this line uses are cleared; the rest of a larger buffer keeps earlier pixels.
    std::fill_n(m_bitmap.pixels.begin(), bytes, 0);
    // The glyphs are drawn with the origin at originOffset from the left and the baseline at
    // baselineOffset from the top. The stroke width is passed as well, so the half-stroke padding
    // set above is what the drawing fills.
    line.draw({ m_bitmap.pixels.data(), width, height }, m_bitmap.originOffset, m_bitmap.baselineOffset, rgb,
        paint, w);
    return m_bitmap;
}

} // namespace vesko
