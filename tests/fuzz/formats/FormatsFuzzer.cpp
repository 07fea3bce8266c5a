// The date and number formatters and calendar differences: any pattern, any text to read, any
// number to write or to take as a date. A text that reads gives a finite date, which writes
// back; every number writes as some text.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NumberFormatter.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::fuzz::FuzzInput input(data, size);
    int offset = static_cast<int>(input.u16()) * 60 - 24 * 3600;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(input.byte()) << (8 * i);
    double number;
    std::memcpy(&number, &bits, sizeof number);
    size_t patternLength = input.byte();
    std::string pattern(input.take(patternLength));
    std::string text(input.rest());

    platform::DateFormatter formatter(pattern);
    formatter.setTimeZone(platform::TimeZone::fixed(offset));
    if (auto date = formatter.dateFromString(text)) {
        VESKO_FUZZ_CHECK(std::isfinite(date->secondsSince1970));
        (void)formatter.stringFromDate(*date);
    }
    (void)formatter.stringFromDate({ number });
    platform::Calendar(platform::TimeZone::fixed(offset)).components(252, { 0 }, { number });

    platform::NumberFormatter numbers(pattern);
    std::string written = numbers.stringFromNumber(number);
    VESKO_FUZZ_CHECK(!written.empty());
    return 0;
}
