/*
 * Supplies minizip's file callbacks over a block of memory. Each callback gets the ZipMemoryStream
 * back from minizip's opaque pointer and works on its position, limit and size. Reads stop at
 * size, writes either enlarge an owned block or are cut at its end, and seeks report out-of-range
 * targets instead of moving. The close and error callbacks do nothing, since the block lives as
 * long as the stream object.
 */
#include "rt2/core/ZipMemoryStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vesko {

namespace {

// Each growth of a growable block adds at least this many bytes, and its first allocation is
// exactly this size.
constexpr size_t kGrowthStep = 65535;

ZipMemoryStream& streamOf(voidpf opaque)
{
    return *static_cast<ZipMemoryStream*>(opaque);
}

voidpf ZCALLBACK openStream(voidpf opaque, const void*, int mode)
{
    auto& stream = streamOf(opaque);
    stream.position = 0;
    stream.limit = stream.size;
    // Create mode starts an empty logical file. A growable stream that has no block yet gets its
    // first one here. Returning opaque makes the stream itself the handle minizip passes back to
    // every other callback.
    if (mode & ZLIB_FILEFUNC_MODE_CREATE) {
        stream.limit = 0;
        if (stream.growable && !stream.bytes) {
            stream.bytes = static_cast<uint8_t*>(std::malloc(kGrowthStep));
            if (!stream.bytes)
                return nullptr;
            stream.size = kGrowthStep;
        }
    }
    return opaque;
}

uLong ZCALLBACK readStream(voidpf, voidpf opaque, void* buffer, uLong n)
{
    auto& stream = streamOf(opaque);
    // position never exceeds size, because seeks past size are refused and writes grow the block
    // first, so this subtraction cannot wrap.
    size_t count = std::min<size_t>(n, stream.size - stream.position);
    if (count)
        std::memcpy(buffer, stream.bytes + stream.position, count);
    stream.position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK writeStream(voidpf, voidpf opaque, const void* buffer, uLong n)
{
    auto& stream = streamOf(opaque);
    size_t count = n;
    if (count > stream.size - stream.position) {
        if (stream.growable) {
            // Example: with size 100 and position 90, a 20-byte write makes a growable block 65635
            // bytes long, while a fixed block accepts only 10 bytes.
            size_t grownSize = stream.size + (count > 0xFFFF ? count : kGrowthStep);
            auto* grown = static_cast<uint8_t*>(std::realloc(stream.bytes, grownSize));
            if (!grown)
                return 0;
            stream.bytes = grown;
            stream.size = grownSize;
        } else {
            count = stream.size - stream.position;
        }
    }
    if (count)
        std::memcpy(stream.bytes + stream.position, buffer, count);
    stream.position += count;
    // limit tracks the furthest byte written, so after writes an end-relative seek starts from the
    // written length.
    stream.limit = std::max(stream.limit, stream.position);
    return static_cast<uLong>(count);
}

ZPOS64_T ZCALLBACK tellStream(voidpf, voidpf opaque)
{
    return streamOf(opaque).position;
}

long ZCALLBACK seekStream(voidpf, voidpf opaque, ZPOS64_T offset, int origin)
{
    auto& stream = streamOf(opaque);
    uint64_t target;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        target = offset;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
    case ZLIB_FILEFUNC_SEEK_END: {
        // Relative offsets arrive as unsigned 64-bit values; a backward seek is their two's
        // complement, so the sum is taken signed. Before the start is an error, never a wrap.
        int64_t base
            = static_cast<int64_t>(origin == ZLIB_FILEFUNC_SEEK_CUR ? stream.position : stream.limit);
        int64_t sum;
        if (__builtin_add_overflow(base, static_cast<int64_t>(offset), &sum) || sum < 0)
            return -1;
        target = static_cast<uint64_t>(sum);
        break;
    }
    default:
        return -1;
    }
    // A target past the block returns 1 and leaves position unchanged; -1 means an unknown origin
    // or a target before the start.
    if (target > stream.size)
        return 1;
    stream.position = static_cast<size_t>(target);
    return 0;
}

int ZCALLBACK closeStream(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK errorStream(voidpf, voidpf)
{
    return 0;
}

} // namespace

ZipMemoryStream::ZipMemoryStream(const void* block, size_t length)
    : bytes(static_cast<uint8_t*>(const_cast<void*>(block)))
    , size(length)
    , limit(length)
{
}

// Only a growable stream owns its block; a borrowed block is left for its owner to release.
ZipMemoryStream::~ZipMemoryStream()
{
    if (growable)
        std::free(bytes);
}

zlib_filefunc64_def ZipMemoryStream::functions()
{
    zlib_filefunc64_def table {};
    table.zopen64_file = openStream;
    table.zread_file = readStream;
    table.zwrite_file = writeStream;
    table.ztell64_file = tellStream;
    table.zseek64_file = seekStream;
    table.zclose_file = closeStream;
    table.zerror_file = errorStream;
    table.opaque = this;
    return table;
}

} // namespace vesko
