// What the gift stores read from the maker server's activity, order and claim replies, of any
// shape: every list they keep is an array, the sponsorship gift is read only from an object,
// and the sponsorship button only ever takes one of its three states.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/sys/SystemLog.h"
#include "sdk/giftstore/screens/GiftStoreFlows.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (platform::setSystemLogSink([](std::string_view) {}), true);
    (void)quiet;

    auto reply = platform::JsonValue::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply)
        return 0;
    const platform::JsonValue& payload = (*reply)["data"];

    auto limited = giftstore::readLimitedTimeActivity(payload);
    VESKO_FUZZ_CHECK(limited.rootlist.isArray() && limited.sublist.isArray());
    auto sponsorship = giftstore::readSponsorshipActivity(payload);
    VESKO_FUZZ_CHECK(sponsorship.sublist.isArray());
    VESKO_FUZZ_CHECK(sponsorship.gift.has_value() == payload["rootlist"][0].isObject());
    if (sponsorship.gift) {
        for (auto orientation : { GiftRowOrientation::Portrait, GiftRowOrientation::Landscape }) {
            auto state = giftstore::sponsorshipButtonState(
                orientation, sponsorship.gift->isbuy, sponsorship.gift->isreceive);
            VESKO_FUZZ_CHECK(!state || (state->isPay >= 1 && state->isPay <= 3));
        }
    }
    VESKO_FUZZ_CHECK(giftstore::readPurchaseLimitedActivity(payload).activityList.isArray());
    VESKO_FUZZ_CHECK(giftstore::readInfiniteRechargeActivity(payload).show.isArray());
    VESKO_FUZZ_CHECK(giftstore::claimedGoods(payload).isArray());
    (void)giftstore::orderCameFree(*reply);
    (void)giftstore::readOrderResult(*reply);
    return 0;
}
