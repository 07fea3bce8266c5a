#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vesko {

// The hashes a page can ask for through crypto.subtle.digest.
enum class DigestAlgorithm { Sha1, Sha256, Sha384, Sha512 };

// The algorithm of a canonical name ("SHA-256"); nullopt for any other text.
std::optional<DigestAlgorithm> digestAlgorithmNamed(std::string_view name);

// The digest of `size` bytes (any thread); empty only when the hash library failed.
std::vector<uint8_t> computeDigest(DigestAlgorithm algorithm, const uint8_t* bytes, size_t size);

} // namespace vesko
