#pragma once

#include <optional>
#include <string>
#include <string_view>

// Percent encoding of texts for URLs.
class NSStringURLEncodeing {
public:
    // Every byte outside the URL's allowed characters, every byte of ":/?#[]@!$&(){}<>*+,;="
    // and the right single quotation mark, as %XX of its UTF-8 bytes.
    static std::string urlEncodeString(std::string_view text);
    // "+" becomes a space, then %XX escapes are decoded; nullopt for a malformed escape or a
    // result that is not UTF-8.
    static std::optional<std::string> decodeFromPercentEscapeString(std::string_view text);

    // RFC 3986 query encoding: every byte except the unreserved ones (letters, digits,
    // "-", ".", "_", "~") as %XX, so that ordinary texts pass unchanged.
    static std::string percentEncodeQueryComponent(std::string_view text);
};
