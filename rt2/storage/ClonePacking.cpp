/*
 * Rebuilds a clone's bytes from its header and its left-out parts. packedCloneSize checks each
 * part against the header and sums the size under 2 GB; writePackedClone then hands out header
 * slices and part bytes in turn, either to a callback or into one buffer that the second overload
 * fills by advancing its pointer.
 */
#include "rt2/storage/ClonePacking.h"

#include <cstring>

namespace vesko {

std::optional<size_t> packedCloneSize(std::span<const uint8_t> header, std::span<const ClonePart> parts)
{
    constexpr size_t kLimit = size_t(1) << 31;
    size_t total = header.size();
    size_t previous = 0;
    for (const ClonePart& part : parts) {
        // Offsets of at least 4 leave room for the length before them; equal offsets pass, so
        // several parts may share one place.
        if (part.at < 4 || part.at > header.size() || part.at < previous)
            return std::nullopt;
        uint32_t written = 0;
        std::memcpy(&written, header.data() + part.at - 4, 4);
        if (written != part.bytes.size() || total > kLimit || part.bytes.size() > kLimit - total)
            return std::nullopt;
        previous = part.at;
        total += part.bytes.size();
    }
    if (total > kLimit)
        return std::nullopt;
    return total;
}

void writePackedClone(std::span<const uint8_t> header, std::span<const ClonePart> parts,
    const std::function<void(std::span<const uint8_t>)>& append)
{
    size_t from = 0;
    for (const ClonePart& part : parts) {
        append(header.subspan(from, part.at - from));
        from = part.at;
        if (!part.bytes.empty())
            append(part.bytes);
    }
    append(header.subspan(from));
}

void writePackedClone(std::span<const uint8_t> header, std::span<const ClonePart> parts, uint8_t* out)
{
    writePackedClone(header, parts, [&out](std::span<const uint8_t> piece) {
        if (!piece.empty())
            std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    });
}

} // namespace vesko
