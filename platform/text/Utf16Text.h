#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct UBreakIterator;

namespace platform {

// UTF-8 text as UTF-16 code units, each with the byte offset it came from, so that positions
// found in UTF-16 (character boundaries, cuts) map back to the caller's bytes. A malformed
// sequence becomes one U+FFFD per maximal ill-formed subpart, as browsers decode.
struct Utf16Text {
    std::u16string units;
    // One offset per unit plus the end (the input's byte length).
    std::vector<uint32_t> byteOffsets;

    static Utf16Text fromUtf8(std::string_view bytes);
    size_t size() const { return units.size(); }
    // The byte length of the prefix of `unitCount` units.
    size_t byteLength(size_t unitCount) const;
};

// The next code point of UTF-16 text at `index` (a lone surrogate reads as itself); `index`
// moves past it.
char32_t nextCodePoint(std::u16string_view text, size_t& index);

// Boundaries of user-perceived characters (extended grapheme clusters: an emoji sequence or a
// letter with its combining marks is one character). The text must outlive the object.
class CharacterBoundaries {
public:
    explicit CharacterBoundaries(std::u16string_view text);
    ~CharacterBoundaries();
    CharacterBoundaries(const CharacterBoundaries&) = delete;
    CharacterBoundaries& operator=(const CharacterBoundaries&) = delete;

    // The start of the character that holds the unit at `index` (the length for an index at or
    // past the end).
    size_t characterStart(size_t index) const;
    // The end of the character that starts at or holds `index`.
    size_t characterEnd(size_t index) const;

private:
    std::u16string_view m_text;
    size_t m_length { 0 };
    UBreakIterator* m_iterator { nullptr };
};

} // namespace platform
