// The native packing of a value's clone bytes: a header and parts that a script hands over,
// offsets and lengths as it likes. Whatever is refused writes nothing; what is packed has the
// size announced, each part at its place and the header's bytes around them in order.
#include <cstring>
#include <string>
#include <vector>

#include "rt2/storage/ClonePacking.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::fuzz::FuzzInput input(data, size);
    const size_t count = input.byte() % 9;
    struct Spec {
        size_t at;
        std::string bytes;
    };
    std::vector<Spec> specs;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = input.u16();
        const size_t length = input.u16() % 4096;
        specs.push_back({ at, std::string(input.take(length)) });
    }
    const std::string_view rest = input.rest();
    const std::vector<uint8_t> header(rest.begin(), rest.end());
    std::vector<vesko::ClonePart> parts;
    for (const Spec& spec : specs)
        parts.push_back({ spec.at,
            std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(spec.bytes.data()), spec.bytes.size()) });

    const std::optional<size_t> total = vesko::packedCloneSize(header, parts);
    if (!total)
        return 0;
    size_t partBytes = 0;
    for (const vesko::ClonePart& part : parts)
        partBytes += part.bytes.size();
    VESKO_FUZZ_CHECK(*total == header.size() + partBytes);
    // Exactly the size: a write past it is a sanitizer finding.
    std::vector<uint8_t> out(*total);
    vesko::writePackedClone(header, parts, out.data());
    size_t from = 0;
    size_t to = 0;
    for (const vesko::ClonePart& part : parts) {
        VESKO_FUZZ_CHECK(part.at >= from && part.at >= 4);
        uint32_t written = 0;
        std::memcpy(&written, header.data() + part.at - 4, 4);
        VESKO_FUZZ_CHECK(written == part.bytes.size());
        VESKO_FUZZ_CHECK(std::memcmp(out.data() + to, header.data() + from, part.at - from) == 0);
        to += part.at - from;
        from = part.at;
        VESKO_FUZZ_CHECK(
            part.bytes.empty() || std::memcmp(out.data() + to, part.bytes.data(), part.bytes.size()) == 0);
        to += part.bytes.size();
    }
    VESKO_FUZZ_CHECK(header.size() - from == out.size() - to);
    VESKO_FUZZ_CHECK(header.size() == from
        || std::memcmp(out.data() + to, header.data() + from, header.size() - from) == 0);
    return 0;
}
