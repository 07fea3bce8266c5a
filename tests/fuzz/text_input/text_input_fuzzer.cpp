// What a page hands the text input, read as hostile bytes: the keyboard bar's settings JSON, and
// text through the UTF-8/UTF-16 conversions and the length cut of the edit boxes. Nothing may
// crash; a text that went to UTF-16 and back must come out the same, and a cut must be a prefix
// no longer than its limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/views/Keyboard.h"
#include "rt2/core/TextUtils.h"
#include "rt2/input/TextInputConfig.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    vesko::TextInputConfig::fromJson(bytes);

    std::u16string text = platform::utf8ToUtf16(bytes);
    std::string utf8 = platform::utf16ToUtf8(text);
    VESKO_FUZZ_CHECK(platform::utf8ToUtf16(utf8) == text);

    size_t limit = size ? data[0] % 16 : 0;
    std::u16string cut = vesko::truncateComposedString(text, limit);
    VESKO_FUZZ_CHECK(cut.size() <= std::min(limit, text.size()));
    VESKO_FUZZ_CHECK(text.compare(0, cut.size(), cut) == 0);
    return 0;
}
