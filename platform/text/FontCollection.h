#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/FontFace.h"

struct _FcConfig;
struct _FcCharSet;

namespace platform {

enum class FontWeight { Regular, Bold };

// The faces a font draws with, best first: the face chosen for the family, then faces that
// cover characters it lacks. Faces open when first needed. Main thread only.
class FontFallback {
public:
    struct Entry {
        std::string path;
        int index { 0 };
        // The characters fontconfig lists for the face; null for a registered face, whose own
        // character map answers.
        _FcCharSet* charset { nullptr };
        std::shared_ptr<FontFace> face;
        bool failed { false };
    };

    explicit FontFallback(std::vector<Entry> entries);
    ~FontFallback();
    FontFallback(const FontFallback&) = delete;
    FontFallback& operator=(const FontFallback&) = delete;

    // The first face that opens; null when none does (no fonts installed).
    FontFace* primary() const;
    // The first face that has every character of `characters` that needs a glyph; the primary
    // face when none has them all.
    FontFace* faceCovering(const char32_t* characters, size_t count) const;
    size_t size() const { return m_entries.size(); }

private:
    FontFace* faceAt(size_t index) const;
    bool covers(size_t index, char32_t character) const;

    mutable std::vector<Entry> m_entries;
};

// Characters that need no glyph of their own (joiners, variation selectors, controls): they
// never decide which face draws a character.
bool isIgnorableForCoverage(char32_t character);

// The fonts this process draws with: the fonts of the configured folders, found through
// fontconfig with the runtime's own aliases (fonts.conf), and the font files a game
// registered, which are found first by family or PostScript name. Main thread only.
class FontCollection {
public:
    static FontCollection& shared();

    // The font folders searched from now on (the system's font folders until this is called);
    // tests pin the fonts they measure this way.
    void setFontDirectories(std::vector<std::string> directories);

    // Registration is counted: a face registered twice stays until unregistered twice.
    void registerFace(const std::shared_ptr<FontFace>& face);
    void unregisterFace(const FontFace& face);
    size_t registeredFaceCount() const { return m_registered.size(); }
    int registrationCount(const FontFace& face) const;

    // The faces for a family name (registered faces first, then fontconfig's choice and its
    // fallbacks). Cached until the registry or the folders change.
    std::shared_ptr<const FontFallback> facesForFamily(std::string_view family, FontWeight weight);
    // `face` first, then the fallbacks of the default family.
    std::shared_ptr<const FontFallback> facesForFace(
        const std::shared_ptr<FontFace>& face, FontWeight weight);

private:
    FontCollection();
    ~FontCollection();

    _FcConfig* config();
    std::vector<FontFallback::Entry> fontconfigEntries(std::string_view family, FontWeight weight);

    std::vector<std::string> m_directories;
    _FcConfig* m_config { nullptr };
    std::vector<std::pair<std::shared_ptr<FontFace>, int>> m_registered;
    std::map<std::pair<std::string, FontWeight>, std::shared_ptr<const FontFallback>> m_families;
};

} // namespace platform
