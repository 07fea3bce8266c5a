/*
 * Maps the four canonical SHA names to an enum and hashes a byte range with OpenSSL's one-shot
 * EVP_Digest. The output vector is trimmed to the length the algorithm reports.
 */
#include "rt2/core/Digest.h"

#include <openssl/evp.h>

namespace vesko {

// Matching is exact and case-sensitive, so "sha-256" gives nullopt.
std::optional<DigestAlgorithm> digestAlgorithmNamed(std::string_view name)
{
    if (name == "SHA-1")
        return DigestAlgorithm::Sha1;
    if (name == "SHA-256")
        return DigestAlgorithm::Sha256;
    if (name == "SHA-384")
        return DigestAlgorithm::Sha384;
    if (name == "SHA-512")
        return DigestAlgorithm::Sha512;
    return std::nullopt;
}

std::vector<uint8_t> computeDigest(DigestAlgorithm algorithm, const uint8_t* bytes, size_t size)
{
    const EVP_MD* type = nullptr;
    switch (algorithm) {
    case DigestAlgorithm::Sha1:
        type = EVP_sha1();
        break;
    case DigestAlgorithm::Sha256:
        type = EVP_sha256();
        break;
    case DigestAlgorithm::Sha384:
        type = EVP_sha384();
        break;
    case DigestAlgorithm::Sha512:
        type = EVP_sha512();
        break;
    }
    std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    // When size is 0, a valid pointer is passed in place of bytes, which may be null.
    static const uint8_t kNothing = 0;
    if (!type || EVP_Digest(size ? bytes : &kNothing, size, digest.data(), &length, type, nullptr) != 1)
        return {};
    digest.resize(length);
    return digest;
}

} // namespace vesko
