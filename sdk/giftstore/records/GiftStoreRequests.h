#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "sdk/Biz.h"

namespace platform {
class View;
} // namespace platform

// The requests the gift store's screens and dialogs send to the maker server: each one's path
// and body, built from the key-value store at the moment of sending (a stored value that is
// missing leaves its parameter out; the request goes all the same). Replies come back on the
// main thread; only a reply whose "code" reads "1" carries data the screens use, and failed
// transfers are dropped without a word.
namespace giftstore {

// The store's activity types, one per tab, as the server numbers them.
enum class ActivityType : int {
    LimitedTime = 1,
    Sponsorship = 2,
    PurchaseLimited = 10,
    InfiniteRecharge = 11,
};

inline constexpr const char* kTimeActInfoPath = "/v1/game/timeactinfo?";
inline constexpr const char* kSponsorActInfoPath = "/v1/game/sponsoractinfo?";
inline constexpr const char* kPurchaseLimitActListPath = "/v1/game/purchaseLimitActList?";
inline constexpr const char* kInfinitePayActivityPath = "/v1/game/infinitepayactivity?";
inline constexpr const char* kReceiveGiftPath = "/v1/game/receiveGift?";
inline constexpr const char* kReceiveFreeGiftPath = "/v1/game/receiveFreeGift?";
inline constexpr const char* kUseInfinitePayActivityClickPath = "/v1/game/useinfinitepayactivityclick?";

// The role fields every claim carries: server_id, server_name, role_id, role_name,
// role_balance, role_level, vip_level and party_name.
inline constexpr const char* kRoleFields[] = { "server_id", "server_name", "role_id", "role_name",
    "role_balance", "role_level", "vip_level", "party_name" };

// Sets each store key's value under the same parameter name; missing values stay out.
void addStoredValues(platform::JsonValue& body, std::initializer_list<const char*> keys);
void addRoleFields(platform::JsonValue& body);
// Sets the parameter unless the value is missing (null).
void addIfPresent(platform::JsonValue& body, const char* key, const platform::JsonValue& value);

// A request ready to go: the client's path argument and the private parameters.
struct StoreRequest {
    const char* path;
    platform::JsonValue body;
};

// The activity request of a tab. The infinite-recharge tab's request names its type
// "act_type" and always sends online_time 11 and activity_id 99999, whatever the activity.
StoreRequest activityRequest(ActivityType type);
// Claims the sponsorship gift after it was bought; the activity id goes as decimal text.
StoreRequest receiveGiftRequest(const platform::JsonValue& sponsorshipActivityId);
// Claims the free gift (the gift box) of the active tab.
StoreRequest receiveFreeGiftRequest(ActivityType activeTab);
// Reports the taps of one infinite-recharge tapping period (online_time is a fixed 111 here).
StoreRequest useInfinitePayActivityClickRequest(
    const platform::JsonValue& activityId, const std::string& clickId, const std::string& clickNum);

// Sends through the maker server client. `success` runs on the main thread with the whole
// reply, whatever its "code"; a failed transfer runs nothing.
void send(const StoreRequest& request, const platform::View* view,
    std::function<void(const platform::JsonValue& reply)> success);

// The "data" object of a successful reply; nullopt for any other reply.
std::optional<platform::JsonValue> successfulData(const platform::JsonValue& reply);

// Gift orders as the store's buy buttons place them, through `Biz` (the order reply goes to
// `success` when its "code" is "1").
// A limited-time pack: the goods id in decimal, the price with two decimals and the three
// picked items' ids as "[a,b,c]".
void orderLimitedTimeGift(const platform::JsonValue& activityId, const platform::JsonValue& goodsid,
    const platform::JsonValue& price, const std::array<int, 3>& itemIds, const platform::View* view,
    Biz::Success success);
// The sponsorship gift: activity and goods ids in decimal, the price as received, no sub ids.
void orderSponsorshipGift(const platform::JsonValue& activityId, const platform::JsonValue& goodsid,
    const platform::JsonValue& price, const platform::View* view, Biz::Success success);
// A purchase-limited gift: activity id, goods id and amount in decimal, no sub ids.
void orderPurchaseLimitedGift(int activityId, const platform::JsonValue& rootGoodsId,
    const platform::JsonValue& price, const platform::View* view, Biz::Success success);

} // namespace giftstore
