#pragma once

#include <cstddef>
#include <optional>

#include "rt2/core/Data.h"

namespace vesko {

// Converts n bytes in the charset with the given IANA name ("gbk", "shift_jis",
// "iso-8859-1", ...) to UTF-8. The result holds the UTF-8 bytes followed by a NUL (not
// counted in its size). Nothing for a null input, a null or unknown charset name, or bytes
// that are not valid in that charset.
std::optional<Data> sys_convertToUtf8(const void* bytes, size_t n, const char* charset);

} // namespace vesko
