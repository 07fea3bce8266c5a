#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class RowOrder { TopFirst, BottomFirst };

// Writes tightly packed RGBA bytes (4 per pixel) as an 8-bit RGBA PNG file, top row first in
// the file whatever the order in memory. False when the size is not positive or the file
// cannot be written.
bool writePng(const std::string& path, int width, int height, const uint8_t* rgba, RowOrder order);

} // namespace platform
