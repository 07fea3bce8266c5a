#include "rt2/core/Charset.h"

#include <climits>
#include <cstdlib>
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

std::optional<std::u16string> decodeToUtf16(const void* bytes, size_t n, const char* charset, bool fatal)
{
    if ((!bytes && n) || !charset || !*charset || n > INT32_MAX / 2)
        return std::nullopt;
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
