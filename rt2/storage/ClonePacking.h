#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace vesko {

// The structured-clone bytes of a value whose large binary parts the script's writer left out:
// the writer's bytes (the header) with each part's bytes put back at its place, right after the
// 32-bit little-endian length the writer wrote there for it.
struct ClonePart {
    size_t at { 0 };
    std::span<const uint8_t> bytes;
};

// The size of the packed bytes; nothing when a part is out of order, outside the header, not
// of the length written for it, or the whole would pass 2 GB.
std::optional<size_t> packedCloneSize(std::span<const uint8_t> header, std::span<const ClonePart> parts);
// Writes the packed bytes into `out`, which holds packedCloneSize() bytes (parts checked by it).
void writePackedClone(std::span<const uint8_t> header, std::span<const ClonePart> parts, uint8_t* out);
// The same bytes handed to `append` piece by piece, in order.
void writePackedClone(std::span<const uint8_t> header, std::span<const ClonePart> parts,
    const std::function<void(std::span<const uint8_t>)>& append);

} // namespace vesko
