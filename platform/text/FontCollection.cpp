/*
 * Resolves a family name to an ordered list of faces to draw with: faces a game registered come
 * first, then fontconfig's sorted matches from a private configuration built over the chosen
 * folders. FontCollection builds each FontFallback and caches it per family and weight, dropping
 * the cache whenever the registry or the folders change. FontFallback opens faces lazily and
 * picks, for a run of characters, the first face covering every character that needs a glyph.
 * Entries hold their own fontconfig charset references, released with the list.
 */
#include "platform/text/FontCollection.h"

#include <algorithm>
#include <fontconfig/fontconfig.h>

#include "platform/foundation/AsciiText.h"
#include "platform/text/FontsConf.h"
#include "platform/text/TextLibraries.h"

namespace platform {

namespace {

// A fallback list longer than this adds nothing a game draws.
constexpr size_t kMaxFallbackFaces = 24;
// Families are script-given names: the cache of resolved families is bounded.
constexpr size_t kMaxCachedFamilies = 64;

// Escapes a folder path for use as element text in the generated fontconfig XML.
std::string escapeXml(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

bool isIgnorableForCoverage(char32_t c)
{
    // A pure range test with no font lookup, so faceCovering can skip these characters before any
    // face opens.
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || c == 0x34F || (c >= 0x180B && c <= 0x180F)
        || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F)
        || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE0FFF);
}

FontFallback::FontFallback(std::vector<Entry> entries)
    : m_entries(std::move(entries))
{
}

// Each charset is the reference taken by FcCharSetCopy; entries of registered faces have none.
FontFallback::~FontFallback()
{
    for (Entry& entry : m_entries) {
        if (entry.charset)
            textLibrary().FcCharSetDestroy(entry.charset);
    }
}

// Opens the face on first use and keeps it in the mutable entry; a failed open is remembered, so
// the file is not retried on each call and null comes back.
FontFace* FontFallback::faceAt(size_t index) const
{
    Entry& entry = m_entries[index];
    if (!entry.face && !entry.failed) {
        entry.face = FontFace::open(entry.path, entry.index);
        entry.failed = !entry.face;
    }
    return entry.face.get();
}

// Answers from fontconfig's charset when there is one, with no face opened; otherwise opens the
// face and treats glyph 0 as absent.
bool FontFallback::covers(size_t index, char32_t character) const
{
    const Entry& entry = m_entries[index];
    if (entry.charset)
        return textLibrary().FcCharSetHasChar(entry.charset, character);
    FontFace* face = faceAt(index);
    return face && face->glyphFor(character) != 0;
}

// Entries whose files fail to open are skipped, so a broken first match falls through to the next.
FontFace* FontFallback::primary() const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (FontFace* face = faceAt(i))
            return face;
    }
    return nullptr;
}

// Example: with entries [Latin, CJK] and characters 'a' and '漢', Latin fails on '漢' and CJK is
// returned if it opens. With count 0 the first face that opens wins.
FontFace* FontFallback::faceCovering(const char32_t* characters, size_t count) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        bool all = true;
        for (size_t k = 0; k < count && all; ++k)
            all = isIgnorableForCoverage(characters[k]) || covers(i, characters[k]);
        if (all) {
            if (FontFace* face = faceAt(i))
                return face;
        }
    }
    return primary();
}

FontCollection& FontCollection::shared()
{
    static FontCollection collection;
    return collection;
}

FontCollection::FontCollection()
    : m_directories { "/usr/share/fonts", "/usr/local/share/fonts" }
{
}

// Cached lists go first, releasing their charset references, before the configuration is
// destroyed.
FontCollection::~FontCollection()
{
    m_families.clear();
    if (m_config)
        textLibrary().FcConfigDestroy(m_config);
}

// The next lookup builds a fresh configuration over the new folders; registered faces are kept.
void FontCollection::setFontDirectories(std::vector<std::string> directories)
{
    m_directories = std::move(directories);
    m_families.clear();
    if (m_config) {
        textLibrary().FcConfigDestroy(m_config);
        m_config = nullptr;
    }
}

// A failed build is not cached, so the next lookup tries again.
FcConfig* FontCollection::config()
{
    if (m_config)
        return m_config;
    // Without the text libraries (the system log names the missing one) there are no fonts.
    if (!textLibraries())
        return nullptr;
    // A configuration of our own: the system's aliases would make the fonts a game sees depend
    // on the machine's configuration rather than on the fonts installed.
    std::string folders = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    for (const std::string& directory : m_directories)
        folders += "  <dir>" + escapeXml(directory) + "</dir>\n";
    folders += "  <cachedir>/var/cache/fontconfig</cachedir>\n";
    folders += "  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n</fontconfig>\n";
    FcConfig* made = textLibrary().FcConfigCreate();
    if (!made)
        return nullptr;
    // Folders load first, then the runtime's own rules, then the font set is built; any failure
    // destroys the half-built configuration.
    if (!textLibrary().FcConfigParseAndLoadFromMemory(
            made, reinterpret_cast<const FcChar8*>(folders.c_str()), FcTrue)
        || !textLibrary().FcConfigParseAndLoadFromMemory(
            made, reinterpret_cast<const FcChar8*>(kFontsConf), FcTrue)
        || !textLibrary().FcConfigBuildFonts(made)) {
        textLibrary().FcConfigDestroy(made);
        return nullptr;
    }
    m_config = made;
    return m_config;
}

std::vector<FontFallback::Entry> FontCollection::fontconfigEntries(std::string_view family, FontWeight weight)
{
    std::vector<FontFallback::Entry> entries;
    FcConfig* fc = config();
    if (!fc)
        return entries;
    FcPattern* pattern = textLibrary().FcPatternCreate();
    if (!pattern)
        return entries;
    // An empty name, or one with an embedded NUL, adds no family, so the sort falls back to what
    // the configuration and defaults supply.
    std::string name(family);
    if (!name.empty() && name.find('\0') == std::string::npos)
        textLibrary().FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    textLibrary().FcPatternAddInteger(
        pattern, FC_WEIGHT, weight == FontWeight::Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    // Italic is a shear of the upright face, never the font's own italic.
    textLibrary().FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    textLibrary().FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Configuration rules, then fontconfig's defaults, fill in the pattern before sorting, as
    // FcFontSort expects.
    textLibrary().FcConfigSubstitute(fc, pattern, FcMatchPattern);
    textLibrary().FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // With trimming on, a face that adds no characters beyond those sorted before it is dropped,
    // so each later entry brings new coverage.
    FcFontSet* set = textLibrary().FcFontSort(fc, pattern, FcTrue, nullptr, &result);
    textLibrary().FcPatternDestroy(pattern);
    if (!set)
        return entries;
    // Matches without a file are skipped and do not count toward the limit.
    for (int i = 0; i < set->nfont && entries.size() < kMaxFallbackFaces; ++i) {
        FcChar8* file = nullptr;
        if (textLibrary().FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
            continue;
        int index = 0;
        textLibrary().FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        FcCharSet* charset = nullptr;
        FontFallback::Entry entry;
        entry.path = reinterpret_cast<const char*>(file);
        entry.index = index;
        // The charset belongs to the font set destroyed below, so the entry keeps its own
        // reference.
        if (textLibrary().FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch
            && charset)
            entry.charset = textLibrary().FcCharSetCopy(charset);
        entries.push_back(std::move(entry));
    }
    textLibrary().FcFontSetDestroy(set);
    return entries;
}

std::shared_ptr<const FontFallback> FontCollection::facesForFamily(std::string_view family, FontWeight weight)
{
    // ("Arial", Bold) and ("Arial", Regular) are cached apart; the key compares names exactly,
    // though registered faces match ignoring case.
    auto key = std::make_pair(std::string(family), weight);
    if (auto it = m_families.find(key); it != m_families.end())
        return it->second;

    std::vector<FontFallback::Entry> entries;
    // Registered faces by family first, then by PostScript name; bold asks for a bold face
    // of that family when one is registered.
    const std::shared_ptr<FontFace>* chosen = nullptr;
    for (const auto& [face, count] : m_registered) {
        if (!equalsIgnoringCase(face->familyName(), family)
            && !equalsIgnoringCase(face->postScriptName(), family))
            continue;
        // Example: asking Bold with a registered Regular then a Bold face of the family picks the
        // Bold one; a later Bold face does not replace it.
        if (!chosen
            || (face->isBold() == (weight == FontWeight::Bold) && (*chosen)->isBold() != face->isBold()))
            chosen = &face;
    }
    if (chosen) {
        FontFallback::Entry entry;
        entry.path = (*chosen)->path();
        entry.index = (*chosen)->index();
        // The entry shares the open registered face and has no charset, so covers asks the face's
        // own character map.
        entry.face = *chosen;
        entries.push_back(std::move(entry));
    }
    std::vector<FontFallback::Entry> more = fontconfigEntries(family, weight);
    std::move(more.begin(), more.end(), std::back_inserter(entries));

    auto faces = std::make_shared<const FontFallback>(std::move(entries));
    // At the bound the whole cache is dropped; lists already handed out live on through their
    // shared pointers.
    if (m_families.size() >= kMaxCachedFamilies)
        m_families.clear();
    m_families.emplace(std::move(key), faces);
    return faces;
}

std::shared_ptr<const FontFallback> FontCollection::facesForFace(
    const std::shared_ptr<FontFace>& face, FontWeight weight)
{
    std::vector<FontFallback::Entry> entries;
    if (face) {
        FontFallback::Entry entry;
        entry.path = face->path();
        entry.index = face->index();
        entry.face = face;
        entries.push_back(std::move(entry));
    }
    // An empty family gives the configuration's default fallbacks; these lists are never cached.
    std::vector<FontFallback::Entry> more = fontconfigEntries("", weight);
    std::move(more.begin(), more.end(), std::back_inserter(entries));
    return std::make_shared<const FontFallback>(std::move(entries));
}

void FontCollection::registerFace(const std::shared_ptr<FontFace>& face)
{
    if (!face)
        return;
    // Matching is by pointer: the same shared face bumps its count, while another face of the same
    // file is a new entry.
    for (auto& [registered, count] : m_registered) {
        if (registered == face) {
            ++count;
            return;
        }
    }
    m_registered.emplace_back(face, 1);
    // A new face can change what a family resolves to, so cached lists are dropped.
    m_families.clear();
}

void FontCollection::unregisterFace(const FontFace& face)
{
    for (auto it = m_registered.begin(); it != m_registered.end(); ++it) {
        if (it->first.get() != &face)
            continue;
        // Only the last unregistration removes the entry and drops the cache; an unknown face is
        // ignored.
        if (--it->second == 0) {
            m_registered.erase(it);
            m_families.clear();
        }
        return;
    }
}

int FontCollection::registrationCount(const FontFace& face) const
{
    for (const auto& [registered, count] : m_registered) {
        if (registered.get() == &face)
            return count;
    }
    return 0;
}

} // namespace platform
