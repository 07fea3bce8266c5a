#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesko {

// The family a game names, after the runtime's table of well-known Chinese family names
// (and their escaped and Latin spellings); any other name passes unchanged.
std::string mapFontFamily(std::string_view family);

// What a font record is made for: size and stroke width in raster pixels, the mapped family
// (a family name or a font file path), bold and italic.
struct FontKey {
    float size { 0 };
    float strokeWidth { 0 };
    std::string family;
    bool bold { false };
    bool italic { false };

    // The key's legacy hash value: size x 1,000,000 + stroke width x 1,000 + bold x 2 + italic,
    // in single precision. Kept for callers that report it; the cache hashes the fields.
    float legacyHash() const;

    bool operator==(const FontKey& other) const = default;
};

struct FontKeyHash {
    size_t operator()(const FontKey& key) const;
};

} // namespace vesko
