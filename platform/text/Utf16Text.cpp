/*
 * Converts UTF-8 into UTF-16 units, recording for each unit the byte offset of the code point it
 * came from. It also reads code points back out of UTF-16 and finds grapheme-cluster boundaries
 * with an ICU character break iterator. Both surrogates of a pair share one offset.
 * CharacterBoundaries holds one iterator over the caller's text for its whole life, and without
 * one it counts each unit as a character.
 */
#include "platform/text/Utf16Text.h"

#include <unicode/ubrk.h>
#include <unicode/utypes.h>

#include "platform/foundation/Utf8Decode.h"

namespace platform {

namespace {

// Pushing a unit and its offset together keeps the two vectors the same length until the end
// offset is added.
void appendUnit(Utf16Text& text, char16_t unit, size_t offset)
{
    text.units.push_back(unit);
    text.byteOffsets.push_back(static_cast<uint32_t>(offset));
}

void appendCodePoint(Utf16Text& text, char32_t c, size_t offset)
{
    if (c < 0x10000) {
        appendUnit(text, static_cast<char16_t>(c), offset);
        return;
    }
    // For U+1F600: 0xF600 >> 10 is 0x3D, giving 0xD83D, and 0xF600 & 0x3FF is 0x200, giving
    // 0xDE00.
    c -= 0x10000;
    appendUnit(text, static_cast<char16_t>(0xD800 + (c >> 10)), offset);
    appendUnit(text, static_cast<char16_t>(0xDC00 + (c & 0x3FF)), offset);
}

} // namespace

Utf16Text Utf16Text::fromUtf8(std::string_view bytes)
{
    Utf16Text text;
    // Offsets are 32-bit: longer text is cut, which no game line comes near.
    if (bytes.size() > UINT32_MAX - 1)
        bytes = bytes.substr(0, UINT32_MAX - 1);
    // Well-formed UTF-8 never yields more units than bytes; the offsets need one extra slot for
    // the end.
    text.units.reserve(bytes.size());
    text.byteOffsets.reserve(bytes.size() + 1);
    size_t i = 0;
    const size_t n = bytes.size();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    while (i < n) {
        // Taken before decodeUtf8 advances i, so the offset is the sequence's first byte.
        const size_t start = i;
        appendCodePoint(text, decodeUtf8(data, n, i), start);
    }
    text.byteOffsets.push_back(static_cast<uint32_t>(n));
    return text;
}

// For the bytes C3 A9 21 the offsets are [0, 2, 3], so byteLength(1) is 2 and any count of 2 or
// more gives 3.
size_t Utf16Text::byteLength(size_t unitCount) const
{
    if (unitCount >= units.size())
        return byteOffsets.empty() ? 0 : byteOffsets.back();
    return byteOffsets[unitCount];
}

// The caller must pass index < text.size(); a high surrogate at the end or before a non-low unit
// is returned alone and moves index by one.
char32_t nextCodePoint(std::u16string_view text, size_t& index)
{
    char16_t unit = text[index++];
    if (unit >= 0xD800 && unit <= 0xDBFF && index < text.size()) {
        char16_t next = text[index];
        if (next >= 0xDC00 && next <= 0xDFFF) {
            ++index;
            return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00);
        }
    }
    return unit;
}

CharacterBoundaries::CharacterBoundaries(std::u16string_view text)
    : m_text(text)
    , m_length(text.size())
{
    // ICU takes 32-bit lengths, so empty or oversized text gets no iterator.
    if (text.empty() || text.size() > INT32_MAX)
        return;
    UErrorCode status = U_ZERO_ERROR;
    m_iterator = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.data()),
        static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        if (m_iterator)
            ubrk_close(m_iterator);
        m_iterator = nullptr;
    }
}

CharacterBoundaries::~CharacterBoundaries()
{
    if (m_iterator)
        ubrk_close(m_iterator);
}

size_t CharacterBoundaries::characterStart(size_t index) const
{
    if (index >= m_length)
        return m_length;
    if (!m_iterator)
        return index;
    // ICU moves an offset inside a surrogate pair back to the pair's start before it looks,
    // so ask from a code point's start: the boundary before the next unit is this
    // character's start, unless this unit begins a pair (then ask about the unit itself).
    const char16_t unit = m_text[index];
    int32_t start = 0;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (ubrk_isBoundary(m_iterator, static_cast<int32_t>(index)))
            return index;
        start = ubrk_preceding(m_iterator, static_cast<int32_t>(index));
    } else {
        // For "e", a combining mark, then "x", characterStart(1) asks for the boundary before 2
        // and gets 0.
        start = ubrk_preceding(m_iterator, static_cast<int32_t>(index + 1));
    }
    // No earlier boundary means the text's start.
    return start == UBRK_DONE ? 0 : static_cast<size_t>(start);
}

size_t CharacterBoundaries::characterEnd(size_t index) const
{
    if (index >= m_length)
        return m_length;
    if (!m_iterator)
        return index + 1;
    // The first boundary after index is the character's end; with none, the text ends it.
    int32_t end = ubrk_following(m_iterator, static_cast<int32_t>(index));
    return end == UBRK_DONE ? m_length : static_cast<size_t>(end);
}

} // namespace platform
