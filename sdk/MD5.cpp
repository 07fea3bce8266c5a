#include "sdk/MD5.h"

#include "rt2/core/Md5.h"

std::string MD5::MD5Encrypt(std::string_view text)
{
    // A text ends at its first NUL, as the platform's C-string conversion has it.
    text = text.substr(0, text.find('\0'));
    return vesko::md5Hex(text.data(), text.size());
}

std::string MD5::MD5withData(std::string_view data)
{
    return vesko::md5Hex(data.data(), data.size());
}
