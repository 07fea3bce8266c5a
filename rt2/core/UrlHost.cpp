/*
 * Normalizes URL hosts. canonicalIPv6 parses an IPv6 address into eight 16-bit pieces, accepting
 * one "::" gap and an IPv4 tail. It moves the pieces after the gap to the end, then writes the
 * lowercase form with the longest zero run compressed. domainToAscii converts a UTF-8 domain with
 * a shared ICU UTS #46 converter. Both return nullopt for input they refuse.
 */
#include "rt2/core/UrlHost.h"

#include <array>
#include <climits>
#include <cstdint>
#include <unicode/uidna.h>

#include "platform/foundation/AsciiText.h"

namespace vesko {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The IPv4 tail of an IPv6 address, as two pieces at `pieces[at]` and `pieces[at + 1]`.
// AD-HOC: a number with a leading zero is read as decimal ("01" is 1), as Chromium reads it,
// where the URL standard refuses it.
bool parseIPv4Tail(std::string_view text, std::array<uint16_t, 8>& pieces, size_t at)
{
    // The tail fills two pieces, so it has to start at index 6 or lower.
    if (at > 6)
        return false;
    int numbersSeen = 0;
    size_t i = 0;
    while (i < text.size()) {
        int value = -1;
        if (numbersSeen > 0) {
            if (text[i] != '.' || numbersSeen >= 4)
                return false;
            ++i;
        }
        if (i >= text.size() || !isDigit(text[i]))
            return false;
        while (i < text.size() && isDigit(text[i])) {
            int digit = text[i] - '0';
            if (value == -1)
                value = digit;
            else
                value = value * 10 + digit;
            if (value > 255)
                return false;
            ++i;
        }
        pieces[at] = static_cast<uint16_t>(pieces[at] * 0x100 + value);
        ++numbersSeen;
        if (numbersSeen == 2 || numbersSeen == 4)
            ++at;
    }
    return numbersSeen == 4;
}

} // namespace

std::optional<std::string> canonicalIPv6(std::string_view text)
{
    std::array<uint16_t, 8> pieces {};
    size_t pieceIndex = 0;
    std::optional<size_t> compress;
    size_t i = 0;
    if (!text.empty() && text[0] == ':') {
        if (text.size() < 2 || text[1] != ':')
            return std::nullopt;
        i = 2;
        // A leading "::" sets the gap at piece 1.
        compress = ++pieceIndex;
    }
    while (i < text.size()) {
        if (pieceIndex == 8)
            return std::nullopt;
        if (text[i] == ':') {
            if (compress)
                return std::nullopt;
            ++i;
            compress = ++pieceIndex;
            continue;
        }
        unsigned value = 0;
        size_t length = 0;
        // A piece has at most four hex digits. A fifth digit is not ':' or '.', so it is refused
        // below.
        while (length < 4 && i < text.size() && platform::asciiHexDigit(text[i]) >= 0) {
            value = value * 0x10 + static_cast<unsigned>(platform::asciiHexDigit(text[i]));
            ++i;
            ++length;
        }
        if (i < text.size() && text[i] == '.') {
            if (length == 0)
                return std::nullopt;
            // The digits read as hex are rewound so that the IPv4 tail can read them again as
            // decimal.
            i -= length;
            if (pieceIndex > 6 || !parseIPv4Tail(text.substr(i), pieces, pieceIndex))
                return std::nullopt;
            pieceIndex += 2;
            i = text.size();
            break;
        }
        if (i < text.size() && text[i] == ':') {
            ++i;
            // A single ':' at the end of the text is refused. A second ':' is read as the gap at
            // the top of the loop.
            if (i >= text.size())
                return std::nullopt;
        } else if (i < text.size()) {
            return std::nullopt;
        }
        pieces[pieceIndex++] = static_cast<uint16_t>(value);
    }
    if (compress) {
        size_t swaps = pieceIndex - *compress;
        pieceIndex = 7;
        while (pieceIndex != 0 && swaps > 0) {
            // Example: "1::2" parses to [1,0,2,...] with compress 2 and pieceIndex 3. One swap
            // moves the 2 to index 7, giving [1,0,0,0,0,0,0,2].
            std::swap(pieces[pieceIndex], pieces[*compress + swaps - 1]);
            --pieceIndex;
            --swaps;
        }
    } else if (pieceIndex != 8) {
        return std::nullopt;
    }

    // https://url.spec.whatwg.org/#concept-ipv6-serializer: the first longest run of two or
    // more zero pieces is compressed.
    size_t bestStart = 8;
    // Starting at 1 with a strict ">" means a single zero piece is never compressed, and the first
    // of two equally long runs wins. Example: "1:0:0:2:0:0:3:4" becomes "1::2:0:0:3:4".
    size_t bestLength = 1;
    for (size_t start = 0; start < 8;) {
        size_t end = start;
        while (end < 8 && pieces[end] == 0)
            ++end;
        if (end - start > bestLength) {
            bestStart = start;
            bestLength = end - start;
        }
        start = end == start ? start + 1 : end;
    }
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    bool ignore0 = false;
    for (size_t index = 0; index < 8; ++index) {
        if (ignore0 && pieces[index] == 0)
            continue;
        ignore0 = false;
        if (index == bestStart) {
            // At index 0 no earlier piece wrote a trailing ':', so two are needed. Elsewhere the
            // previous piece already supplies one.
            out += index == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char digits[4];
        int count = 0;
        uint16_t piece = pieces[index];
        // Nibbles are collected lowest first and then written in reverse. The do-while prints a
        // zero piece as "0" and never adds leading zeros.
        do {
            digits[count++] = kHex[piece & 0xf];
            piece = static_cast<uint16_t>(piece >> 4);
        } while (piece);
        while (count)
            out += digits[--count];
        if (index != 7)
            out += ':';
    }
    return out;
}

std::optional<std::string> domainToAscii(std::string_view utf8)
{
    if (utf8.empty() || utf8.size() > kMaxDomainInput)
        return std::nullopt;
    // One converter for the process: ICU's UTS #46 object is immutable and safe to share.
    static UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII
                | UIDNA_NONTRANSITIONAL_TO_UNICODE,
            &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    if (!idna)
        return std::nullopt;
    // The URL standard does not apply the DNS length limits nor the hyphen rules (CheckHyphens
    // and VerifyDnsLength are false); every other error makes the domain invalid.
    constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG
        | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN
        | UIDNA_ERROR_HYPHEN_3_4;
    // The first guess is twice the input plus 16. On overflow ICU reports the needed length, and
    // the second attempt uses that length plus one. A second overflow ends the loop with nullopt.
    std::string out(utf8.size() * 2 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        if (out.size() > INT32_MAX)
            return std::nullopt;
        int32_t length = uidna_nameToASCII_UTF8(idna, utf8.data(), static_cast<int32_t>(utf8.size()),
            out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
            out.assign(static_cast<size_t>(length) + 1, '\0');
            continue;
        }
        // Only the error bits outside kIgnored reject the domain. An empty result is refused too.
        if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0 || length <= 0)
            return std::nullopt;
        out.resize(static_cast<size_t>(length));
        return out;
    }
    return std::nullopt;
}

} // namespace vesko
