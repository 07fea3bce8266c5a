// Base64, the UTF-8/UTF-16 conversions and the charset conversion. Round trips that must hold:
// base64 of any bytes decodes to them; strict UTF-8 survives UTF-16 and back; TextDecoder's
// decoders answer any bytes when not fatal, with no more than two units a byte.
#include <cstdint>
#include <string>

#include "rt2/core/Base64.h"
#include "rt2/core/Charset.h"
#include "rt2/core/Utf.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

const char* const kCharsets[] = { "gbk", "shift_jis", "iso-8859-1", "utf-8", "utf-16le", "big5", "euc-kr",
    "windows-1252", "gb18030", "no-such-charset" };
// The converters TextDecoder's East Asian encodings use.
const char* const kDecoderCharsets[]
    = { "Big5-HKSCS", "GB18030", "windows-31j", "EUC-JP", "windows-949", "ISO-2022-JP" };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::fuzz::FuzzInput input(data, size);
    const uint8_t mode = input.byte();
    const std::string bytes(input.rest());

    switch (mode % 4) {
    case 0: {
        const std::string encoded = vesko::base64Encode(bytes.data(), bytes.size());
        VESKO_FUZZ_CHECK(encoded.size() == vesko::base64EncodedLength(bytes.size()));
        VESKO_FUZZ_CHECK(vesko::base64Decode(encoded.data(), encoded.size()) == bytes);
        // Any text decodes into no more than the capacity it announces.
        const std::string decoded = vesko::base64Decode(bytes.data(), bytes.size());
        VESKO_FUZZ_CHECK(decoded.size() <= vesko::base64DecodedCapacity(bytes.size()));
        // A buffer one byte short is refused, never overrun.
        if (!decoded.empty()) {
            std::string small(decoded.size() - 1, '\0');
            VESKO_FUZZ_CHECK(vesko::base64Decode(bytes.data(), bytes.size(), small.data(), small.size()) < 0);
        }
        break;
    }
    case 1: {
        const std::u16string wide
            = vesko::utf8ToUtf16String(bytes.data(), static_cast<ptrdiff_t>(bytes.size()));
        const std::string narrow = vesko::utf16ToUtf8String(wide);
        (void)vesko::utf8Length(bytes.data(), static_cast<ptrdiff_t>(bytes.size()));
        if (vesko::isValidUtf8(bytes.data(), bytes.size()) && bytes.find('\0') == std::string::npos)
            VESKO_FUZZ_CHECK(narrow == bytes);
        break;
    }
    case 2: {
        // UTF-16 from raw units, lone surrogates included.
        std::u16string units(bytes.size() / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(
                static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
        const std::string narrow
            = vesko::utf16ToUtf8String(units.data(), static_cast<ptrdiff_t>(units.size()));
        VESKO_FUZZ_CHECK(vesko::isValidUtf8(narrow.data(), narrow.size()));
        break;
    }
    case 3: {
        const char* charset = kCharsets[(mode / 4) % std::size(kCharsets)];
        if (auto converted = vesko::sys_convertToUtf8(bytes.data(), bytes.size(), charset))
            (void)vesko::utf8Length(converted->getChars(), static_cast<ptrdiff_t>(converted->getSize()));
        const char* decoder = kDecoderCharsets[(mode / 4) % std::size(kDecoderCharsets)];
        const bool fatal = (mode & 0x80) != 0;
        const auto text = vesko::decodeToUtf16(bytes.data(), bytes.size(), decoder, fatal);
        VESKO_FUZZ_CHECK(fatal || text.has_value());
        if (text)
            VESKO_FUZZ_CHECK(text->size() <= bytes.size() * 2 + 2);
        break;
    }
    }
    return 0;
}
