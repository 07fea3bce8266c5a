// Fuzzes the look-ahead for script sources over untrusted page text: any bytes, any starting
// offset, scanned in small steps to the end, must neither crash nor read outside the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rt2/script/page/ScriptPreloadScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks where the scan starts, as the parser's position would.
    const size_t offset = data[0] % size;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    vesko::ScriptPreloadScanner scanner(text, offset);
    for (int step = 0; step < 100000 && !scanner.atEnd(); ++step) {
        for (const std::string& source : scanner.next(3)) {
            if (source.empty())
                __builtin_trap();
        }
    }
    return 0;
}
