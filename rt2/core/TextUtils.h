#pragma once

#include <rapidjson/document.h>
#include <string>
#include <string_view>

#include "platform/foundation/AsciiText.h"

namespace vesko {

// Byte-wise prefix test.
bool startsWith(std::string_view text, std::string_view prefix);

// ASCII case-insensitive comparisons (header names, methods, option values); other bytes must
// match exactly.
using platform::equalsIgnoringCase;
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

// True when the text begins with "http://" or "https://" in any ASCII case.
bool isHttpUrl(std::string_view text);

// An option flag's value: "YES" or "TRUE" in any case, or "1", is on; anything else is off.
bool parseOptionFlag(std::string_view value);

// The text without leading and trailing ASCII white space.
std::string_view trimWhitespace(std::string_view text);

// Compact JSON text of a value (no white space).
std::string jsonToString(const rapidjson::Value& value);

// The text itself when it is at most maxLength UTF-16 units long; otherwise the part before
// the composed character sequence (a surrogate pair, a base character with its combining
// marks, an emoji sequence) that holds the unit at index maxLength, so a cut never splits
// a character the user sees as one.
std::u16string truncateComposedString(const std::u16string& text, size_t maxLength);

} // namespace vesko
