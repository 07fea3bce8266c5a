#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "rt2/core/Data.h"

namespace vesko {

// Converts n bytes in the charset with the given IANA name ("gbk", "shift_jis",
// "iso-8859-1", ...) to UTF-8. The result holds the UTF-8 bytes followed by a NUL (not
// counted in its size). Nothing for a null input, a null or unknown charset name, or bytes
// that are not valid in that charset.
std::optional<Data> sys_convertToUtf8(const void* bytes, size_t n, const char* charset);

// Decodes n bytes in the charset with ICU's converter name `charset` to UTF-16, as a text
// decoder of the web does: a byte sequence that is not valid in the charset becomes U+FFFD,
// or, when `fatal`, fails the whole decode. Nothing for an unknown charset or a failure.
std::optional<std::u16string> decodeToUtf16(const void* bytes, size_t n, const char* charset, bool fatal);

} // namespace vesko
