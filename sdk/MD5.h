#pragma once

#include <string>
#include <string_view>

// MD5 digests as 32 lower-case hexadecimal digits (the maker server's signature hash).
class MD5 {
public:
    // The digest of the text's UTF-8 bytes up to its first NUL character.
    static std::string MD5Encrypt(std::string_view text);
    static std::string MD5withData(std::string_view data);
};
