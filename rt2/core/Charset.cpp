#include "rt2/core/Charset.h"

#include <climits>
#include <cstdlib>
#include <string_view>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

namespace vesko {

std::optional<Data> sys_convertToUtf8(const void* bytes, size_t n, const char* charset)
{
    if (!bytes || !charset || !*charset || n > INT32_MAX)
        return std::nullopt;

    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset, &status);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    // Bytes that are not valid in the charset fail the conversion instead of becoming
    // substitution characters.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

    auto* source = static_cast<const char*>(bytes);
    auto length = static_cast<int32_t>(n);
    int32_t needed = ucnv_toAlgorithmic(UCNV_UTF8, converter, nullptr, 0, source, length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR)
        status = U_ZERO_ERROR;
    std::optional<Data> result;
    if (U_SUCCESS(status) && needed >= 0 && needed < INT32_MAX) {
        auto* out = static_cast<char*>(std::malloc(static_cast<size_t>(needed) + 1));
        if (out) {
            ucnv_resetToUnicode(converter);
            int32_t written
                = ucnv_toAlgorithmic(UCNV_UTF8, converter, out, needed + 1, source, length, &status);
            if (U_SUCCESS(status) && written == needed) {
                out[needed] = 0;
                result.emplace();
                result->fastSet(out, static_cast<size_t>(needed));
            } else {
                std::free(out);
            }
        }
    }
    ucnv_close(converter);
    return result;
}

namespace {

// Every bad sequence becomes one U+FFFD, whatever substitute the charset itself names.
void substituteReplacementCharacter(const void*, UConverterToUnicodeArgs* arguments, const char*, int32_t,
    UConverterCallbackReason reason, UErrorCode* status)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *status = U_ZERO_ERROR;
    const UChar replacement = 0xfffd;
    ucnv_cbToUWriteUChars(arguments, &replacement, 1, 0, status);
}

} // namespace

namespace {

enum class MultiByte { None, Big5, Gbk, ShiftJis, EucJp, EucKr };

// The East Asian decoders whose errors the Encoding standard handles its own way
// (https://encoding.spec.whatwg.org/#legacy-multi-byte-chinese-(traditional)-encodings and the
// sections after it), by the converter names TextDecoder uses.
MultiByte multiByteKind(std::string_view charset)
{
    if (charset == "Big5-HKSCS")
        return MultiByte::Big5;
    if (charset == "GB18030")
        return MultiByte::Gbk;
    if (charset == "windows-31j")
        return MultiByte::ShiftJis;
    if (charset == "EUC-JP")
        return MultiByte::EucJp;
    if (charset == "windows-949")
        return MultiByte::EucKr;
    return MultiByte::None;
}

bool isLeadByte(MultiByte kind, unsigned char byte)
{
    switch (kind) {
    case MultiByte::ShiftJis:
        return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
    case MultiByte::EucJp:
        return byte == 0x8e || byte == 0x8f || (byte >= 0xa1 && byte <= 0xfe);
    case MultiByte::None:
        return false;
    default:
        return byte >= 0x81 && byte <= 0xfe;
    }
}

void appendCodePoint(std::u16string& out, UChar32 c)
{
    if (c > 0xffff) {
        out.push_back(static_cast<char16_t>(0xd7c0 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xdc00 | (c & 0x3ff)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// One character at a time, so that a bad sequence is handled as the standard says: one
// U+FFFD, and a trail byte that is ASCII read again on its own (ICU takes it with the lead).
// The bytes the standard gives a meaning of its own where ICU's tables differ (a lone 0x80;
// the private-use code points that Big5 and EUC-KR have no pointer for) are settled here too.
std::optional<std::u16string> decodeMultiByte(
    UConverter* converter, MultiByte kind, const char* source, const char* end, bool fatal)
{
    std::u16string out;
    out.reserve(static_cast<size_t>(end - source));
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    while (source < end) {
        const char* start = source;
        const auto lead = static_cast<unsigned char>(*start);
        if (lead == 0x80 && kind != MultiByte::Big5 && kind != MultiByte::EucJp) {
            // gb18030's euro sign, Shift_JIS's U+0080, and an error in EUC-KR.
            if (kind == MultiByte::EucKr && fatal)
                return std::nullopt;
            out.push_back(kind == MultiByte::Gbk  ? u'\u20ac'
                    : kind == MultiByte::ShiftJis ? u'\u0080'
                                                  : u'\ufffd');
            ++source;
            continue;
        }
        // EUC-JP's half-width katakana, which ICU's table reads otherwise.
        if (kind == MultiByte::EucJp && lead == 0x8e && end - start >= 2) {
            const auto trail = static_cast<unsigned char>(start[1]);
            if (trail >= 0xa1 && trail <= 0xdf) {
                out.push_back(static_cast<char16_t>(0xff61 - 0xa1 + trail));
                source = start + 2;
                continue;
            }
            if (fatal)
                return std::nullopt;
            out.push_back(u'\ufffd');
            source = start + (trail < 0x80 ? 1 : 2);
            continue;
        }
        // A gb18030 four-byte sequence with no code point is one error, all four bytes of it.
        if (kind == MultiByte::Gbk && end - start >= 4 && lead >= 0x81 && lead <= 0xfe) {
            const auto* b = reinterpret_cast<const unsigned char*>(start);
            const bool fourBytes = b[1] >= 0x30 && b[1] <= 0x39 && b[2] >= 0x81 && b[2] <= 0xfe
                && b[3] >= 0x30 && b[3] <= 0x39;
            if (fourBytes) {
                status = U_ZERO_ERROR;
                const char* at = start;
                UChar32 c = ucnv_getNextUChar(converter, &at, end, &status);
                if (U_SUCCESS(status) && at == start + 4) {
                    appendCodePoint(out, c);
                } else {
                    if (fatal)
                        return std::nullopt;
                    out.push_back(u'\ufffd');
                    ucnv_resetToUnicode(converter);
                }
                source = start + 4;
                continue;
            }
        }
        status = U_ZERO_ERROR;
        UChar32 c = ucnv_getNextUChar(converter, &source, end, &status);
        if (source <= start)
            source = start + 1;
        const bool unmapped = U_SUCCESS(status) && (kind == MultiByte::Big5 || kind == MultiByte::EucKr)
            && c >= 0xe000 && c <= 0xf8ff;
        if (U_SUCCESS(status) && !unmapped) {
            appendCodePoint(out, c);
            continue;
        }
        if (fatal)
            return std::nullopt;
        out.push_back(u'\ufffd');
        ucnv_resetToUnicode(converter);
        // A second byte that is ASCII is not part of the bad sequence; one that is not belongs
        // to it when the first byte is a lead byte, also where ICU let it go.
        if (source - start >= 2 && static_cast<unsigned char>(start[1]) < 0x80)
            source = start + 1;
        else if (source - start == 1 && end - start >= 2 && isLeadByte(kind, lead)
            && static_cast<unsigned char>(start[1]) >= 0x80)
            source = start + 2;
    }
    return out;
}

} // namespace

std::optional<std::u16string> decodeToUtf16(const void* bytes, size_t n, const char* charset, bool fatal)
{
    if ((!bytes && n) || !charset || !*charset || n > INT32_MAX / 2)
        return std::nullopt;
    if (MultiByte kind = multiByteKind(charset); kind != MultiByte::None) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(charset, &status);
        if (U_FAILURE(status) || !converter)
            return std::nullopt;
        const char* source = static_cast<const char*>(bytes);
        std::optional<std::u16string> result = decodeMultiByte(converter, kind, source, source + n, fatal);
        ucnv_close(converter);
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset, &status);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    if (fatal)
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    else
        ucnv_setToUCallBack(converter, substituteReplacementCharacter, nullptr, nullptr, nullptr, &status);
    std::optional<std::u16string> result;
    if (U_SUCCESS(status)) {
        // Each byte makes at most two UTF-16 units (a replacement or a character); a stateful
        // charset's pending bytes at the end make one replacement more.
        std::u16string out(n * 2 + 2, u'\0');
        const char* source = static_cast<const char*>(bytes);
        const char* sourceEnd = source + n;
        UChar* target = reinterpret_cast<UChar*>(out.data());
        UChar* targetStart = target;
        ucnv_toUnicode(converter, &target, target + out.size(), &source, sourceEnd, nullptr, true, &status);
        if (U_SUCCESS(status)) {
            out.resize(static_cast<size_t>(target - targetStart));
            result = std::move(out);
        }
    }
    ucnv_close(converter);
    return result;
}

} // namespace vesko
