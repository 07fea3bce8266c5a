#pragma once

#include <cstddef>
#include <cstdint>
#include <minizip/ioapi.h>

namespace vesko {

// A byte block that minizip reads as if it were a file: packages that were read whole (and
// deciphered) are opened from memory through it.
//
// `size` is the length of the block, `limit` the logical end (end-relative seeks start there,
// and it is the written length in create mode), `position` the current offset. A growable
// stream owns its block and enlarges it on writes; packages use a fixed, borrowed block.
struct ZipMemoryStream {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t limit = 0;
    size_t position = 0;
    bool growable = false;

    ZipMemoryStream() = default;
    ZipMemoryStream(const void* block, size_t length);
    ~ZipMemoryStream();
    ZipMemoryStream(const ZipMemoryStream&) = delete;
    ZipMemoryStream& operator=(const ZipMemoryStream&) = delete;

    // The function table minizip calls back, with this stream as its opaque value.
    zlib_filefunc64_def functions();
};

} // namespace vesko
