// The JSON reader and writer: any text either fails to parse or parses to a value whose
// written form parses back to the same value and is written the same way again.
#include <cstdint>
#include <string_view>

#include "platform/foundation/Json.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = platform::JsonValue::parse(text);
    if (!value)
        return 0;
    const std::string written = value->serialize();
    auto again = platform::JsonValue::parse(written);
    VESKO_FUZZ_CHECK(again.has_value());
    VESKO_FUZZ_CHECK(*again == *value);
    VESKO_FUZZ_CHECK(again->serialize() == written);
    // The text and number conversions callers use on any value.
    (void)value->description();
    (void)value->intValue();
    (void)value->doubleValue();
    (void)value->boolValue();
    return 0;
}
