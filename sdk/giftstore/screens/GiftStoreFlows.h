#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "sdk/giftstore/records/GiftRowLooks.h"
#include "sdk/giftstore/records/GiftStoreRequests.h"

// What the portrait and the landscape gift store decide alike, as plain functions over the
// maker server's replies and the SDK's notifications: the tabs' activity types, the gift box's
// look, the sponsorship button's state, what an order reply and an order result mean, and the
// fields each activity reply carries. The item choice of the limited-time rows that both share
// is `LimitedGiftPicking`.
namespace giftstore {

// The activity type of a store tab (1 limited-time, 2 sponsorship, 3 purchase-limited, 4
// infinite recharge); nullopt for any other tab number.
std::optional<ActivityType> activityTypeOfTab(int tab);

// The name of a store tab, as its button reads: "限时礼包", "赞助礼包", "限购礼包", "无限刷充";
// empty for any other tab number. A tab whose activity the server refused shows it as its title.
std::string tabName(int tab);

// Tells the player that the server refused a tab's activity: a one-second toast of the reply's
// "msg" (nothing when the reply has none).
void showRefusal(const platform::JsonValue& reply);

// The gift box: "gm_store_box.png", clipping, while the tab's free gift can be claimed
// (hasgift 1); "gm_store_box1.png", not clipping, otherwise.
struct GiftBoxLook {
    const char* image;
    bool clipsToBounds;
};
GiftBoxLook giftBoxLook(int hasgift);

// The sponsorship button for the sponsorship gift's (isbuy, isreceive): its title, whether it
// takes taps, and the state a tap acts on (1 buy, 2 claimed, 3 claim). Nullopt leaves the
// button as it is. The landscape store titles its buy state "购买领取" and reads any
// isreceive of 1 as claimed; the portrait store titles it "购买" and knows only 0 and 1.
struct SponsorshipButtonState {
    std::string title;
    bool enabled;
    int32_t isPay;
};
std::optional<SponsorshipButtonState> sponsorshipButtonState(
    GiftRowOrientation orientation, int isbuy, int isreceive);

// A sponsorship order reply whose "data"."is_free" reads "1": the gift came free and is
// claimed at once instead of being paid.
bool orderCameFree(const platform::JsonValue& orderReply);

// The payment result that "creatOrderCallBack" carries in its "code": 1 is a failed payment
// (the facade also reports an order the server refused as 1), anything else a paid one.
enum class OrderResult { PaymentFailed, Paid };
OrderResult readOrderResult(const platform::JsonValue& userInfo);

// The "data" of the activity replies, as the screens show them. Lists that are not arrays
// read as empty ones, so a screen never indexes into something else.
struct LimitedTimeActivity {
    platform::JsonValue headtitle;
    platform::JsonValue intro;
    int hasgift { 0 };
    platform::JsonValue activityid;
    platform::JsonValue rootlist;
    platform::JsonValue sublist;
};
LimitedTimeActivity readLimitedTimeActivity(const platform::JsonValue& data);

// The sponsorship gift itself, from the first entry of "rootlist".
struct SponsorshipGift {
    int isbuy { 0 };
    int isreceive { 0 };
    platform::JsonValue goodsid;
    platform::JsonValue price;
};
struct SponsorshipActivity {
    platform::JsonValue headtitle;
    platform::JsonValue intro;
    int hasgift { 0 };
    platform::JsonValue activityid;
    // Nullopt when "rootlist" has no object first: the screens then keep the button, the goods
    // id and the price they had.
    std::optional<SponsorshipGift> gift;
    platform::JsonValue sublist;
};
SponsorshipActivity readSponsorshipActivity(const platform::JsonValue& data);

struct PurchaseLimitedActivity {
    platform::JsonValue name;
    platform::JsonValue intro;
    platform::JsonValue activityList;
    // "is_receive" stands for the free-gift flag here.
    int hasgift { 0 };
};
PurchaseLimitedActivity readPurchaseLimitedActivity(const platform::JsonValue& data);

struct InfiniteRechargeActivity {
    platform::JsonValue activityId;
    int hasgift { 0 };
    platform::JsonValue show;
    platform::JsonValue intro;
    // The counter's text ("click_num" as the server wrote it).
    std::string clickNum;
};
InfiniteRechargeActivity readInfiniteRechargeActivity(const platform::JsonValue& data);

// The goods of a successful claim ("goodslist"), for the reward popup.
platform::JsonValue claimedGoods(const platform::JsonValue& data);

} // namespace giftstore
