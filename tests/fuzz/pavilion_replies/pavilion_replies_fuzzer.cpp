// What the resource pavilion reads from the maker server: end times of any value turned into
// the seconds of a countdown and its text, date-time texts of any shape, and win lists of any
// JSON shape. Nothing may crash or overflow; a countdown text fills at most the four places of
// its pattern.
#include <cstdint>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/sys/SystemLog.h"
#include "sdk/pavilion/HCCountdown.h"
#include "sdk/pavilion/TurntableWheel.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (platform::setSystemLogSink([](std::string_view) {}), true);
    (void)quiet;

    vesko::fuzz::FuzzInput input(data, size);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(input.byte()) << (8 * i);
    const int64_t deadline = static_cast<int64_t>(bits);
    const std::string pattern(input.take(input.byte()));
    const std::string first(input.take(input.byte()));
    const std::string second(input.take(input.byte()));
    const std::string wins(input.rest());

    const int64_t left = secondsUntilDeadline(deadline);
    const std::string text = countdownText(left, pattern);
    VESKO_FUZZ_CHECK(text.size() <= pattern.size() + 4 * 24);
    (void)countdownText(deadline, pattern);
    (void)getDateDifferenceWithNowDateStr(first, second);
    if (auto list = platform::JsonValue::parse(wins))
        (void)pavilion::winListText(*list);
    return 0;
}
