/*
 * Text helpers built on std::string_view, rapidjson and ICU character break iteration. Prefix and
 * case tests are built on the shared equalsIgnoringCase, and truncation cuts only at grapheme
 * boundaries.
 */
#include "rt2/core/TextUtils.h"

#include <cctype>
#include <memory>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unicode/ubrk.h>

namespace vesko {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.starts_with(prefix);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // The length check comes first so that substr never gets a prefix longer than the text.
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool isHttpUrl(std::string_view text)
{
    return startsWithIgnoringCase(text, "http://") || startsWithIgnoringCase(text, "https://");
}

bool parseOptionFlag(std::string_view value)
{
    // Only "1" counts among digits; "2", "on" and an empty value are off.
    return equalsIgnoringCase(value, "YES") || equalsIgnoringCase(value, "TRUE") || value == "1";
}

std::string jsonToString(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::u16string truncateComposedString(const std::u16string& text, size_t maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // ICU takes an int32_t length, so longer text falls back to a plain unit cut.
    if (text.size() > INT32_MAX)
        return text.substr(0, maxLength);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", text.data(), static_cast<int32_t>(text.size()), &status), &ubrk_close);
    if (U_FAILURE(status) || !breaks)
        return text.substr(0, maxLength);
    // The last boundary at or before the cut index starts the sequence that holds it.
    int32_t boundary = ubrk_preceding(breaks.get(), static_cast<int32_t>(maxLength) + 1);
    return text.substr(0, boundary == UBRK_DONE ? 0 : static_cast<size_t>(boundary));
}

std::string_view trimWhitespace(std::string_view text)
{
    // The cast to unsigned char keeps bytes of 0x80 and above within the domain that isspace
    // accepts.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

} // namespace vesko
