#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesko {

// The bytes of a media element's data: URL as a file the players read (they read files only):
// one per content, named by its digest in the "media-data" folder of the runtime's temporary
// directory, so that the same URL on two elements is one file and one decoded sound. The
// path, or "" when there are no bytes or the file cannot be written.
std::string storeMediaData(const uint8_t* bytes, size_t size);

} // namespace vesko
