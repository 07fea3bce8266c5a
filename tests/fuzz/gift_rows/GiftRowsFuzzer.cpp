// What the gift rows and pickers read from the maker server: end times as decimal texts (in
// seconds or milliseconds, any length, any garbage) turned into the time-left text, and item
// pools of any shape narrowed to one gift's candidates. The time left never goes negative; the
// candidates are always elements of the pool.
#include <cstdint>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/sys/SystemLog.h"
#include "sdk/giftstore/records/ItemCandidates.h"
#include "sdk/giftstore/records/RemainingTimeText.h"
#include "sdk/giftstore/screens/LimitedGiftPicking.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (platform::setSystemLogSink([](std::string_view) {}), true);
    (void)quiet;

    vesko::fuzz::FuzzInput input(data, size);
    int root = static_cast<int16_t>(input.u16());
    std::string end(input.take(input.byte()));
    std::string now(input.take(input.byte()));
    std::string pool(input.rest());

    std::string text = giftrows::remainingTimeText(end, now);
    VESKO_FUZZ_CHECK(text.find('-') == std::string::npos);
    VESKO_FUZZ_CHECK(text.size() > 3 && text.compare(text.size() - 3, 3, "分") == 0);

    if (auto list = platform::JsonValue::parse(pool)) {
        platform::JsonValue mine = giftrows::candidatesOf(*list, root);
        VESKO_FUZZ_CHECK(mine.size() <= list->items().size());
        platform::JsonValue left = LimitedGiftPicking::candidatesForSlot(*list, root, root, 0, -1);
        VESKO_FUZZ_CHECK(left.size() <= mine.size());
    }
    return 0;
}
