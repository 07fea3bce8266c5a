/*
 * Assembles the gift store's server requests as a path plus a JSON body, sends them through
 * QZNetWorkManager and places gift orders through Biz. Body builders read PreservationData when
 * they are called, so a request carries the values stored at that moment. Callers build a
 * StoreRequest, hand it to send and read the reply through successfulData; orders skip
 * StoreRequest and go straight to doGiftorider.
 */
#include "sdk/giftstore/records/GiftStoreRequests.h"

#include <cstdio>

#include "sdk/PreservationData.h"
#include "sdk/QZNetWorkManager.h"
#include "sdk/giftstore/records/RecordFields.h"

using platform::JsonValue;

namespace giftstore {

namespace {

// The integer value as decimal text, e.g. a JSON 42 becomes "42".
std::string decimal(const JsonValue& value)
{
    return std::to_string(value.intValue());
}

} // namespace

void addStoredValues(JsonValue& body, std::initializer_list<const char*> keys)
{
    // Each key doubles as the parameter name; a key with nothing stored is skipped rather than
    // sent empty.
    for (const char* key : keys) {
        if (auto value = PreservationData::loadNSStringValueWithKey(key))
            body.set(key, *value);
    }
}

void addRoleFields(JsonValue& body)
{
    // The same lookup as addStoredValues, run over the fixed kRoleFields list.
    for (const char* key : kRoleFields) {
        if (auto value = PreservationData::loadNSStringValueWithKey(key))
            body.set(key, *value);
    }
}

void addIfPresent(JsonValue& body, const char* key, const JsonValue& value)
{
    if (!value.isNull())
        body.set(key, value);
}

StoreRequest activityRequest(ActivityType type)
{
    JsonValue body = JsonValue::object();
    // server_id goes into every tab's body; game_id and role_id are added only for infinite
    // recharge.
    addStoredValues(body, { "server_id" });
    switch (type) {
    case ActivityType::LimitedTime:
        body.set("acttype", 1);
        return { kTimeActInfoPath, body };
    case ActivityType::Sponsorship:
        body.set("acttype", 2);
        return { kSponsorActInfoPath, body };
    case ActivityType::PurchaseLimited:
        body.set("acttype", 10);
        return { kPurchaseLimitActListPath, body };
    case ActivityType::InfiniteRecharge:
        addStoredValues(body, { "game_id", "role_id" });
        body.set("act_type", 11);
        body.set("online_time", 11);
        body.set("activity_id", 99999);
        return { kInfinitePayActivityPath, body };
    }
    // Reached only for a value outside the four enumerators; such a value gets the limited-time
    // path with no type set.
    return { kTimeActInfoPath, body };
}

StoreRequest receiveGiftRequest(const JsonValue& sponsorshipActivityId)
{
    JsonValue body = JsonValue::object();
    addRoleFields(body);
    body.set("activityid", decimal(sponsorshipActivityId));
    if (auto uid = PreservationData::loadNSStringValueWithKey(PreservationData::kUid))
        body.set("chl_uid", *uid);
    return { kReceiveGiftPath, body };
}

StoreRequest receiveFreeGiftRequest(ActivityType activeTab)
{
    JsonValue body = JsonValue::object();
    addRoleFields(body);
    // The enum's server number is sent as it is, e.g. PurchaseLimited sends acttype 10.
    body.set("acttype", static_cast<int>(activeTab));
    return { kReceiveFreeGiftPath, body };
}

StoreRequest useInfinitePayActivityClickRequest(
    const JsonValue& activityId, const std::string& clickId, const std::string& clickNum)
{
    JsonValue body = JsonValue::object();
    addStoredValues(body, { "server_id", "game_id", "role_id" });
    body.set("act_type", 11);
    body.set("online_time", 111);
    // A null activity id leaves activity_id out instead of sending null.
    addIfPresent(body, "activity_id", activityId);
    body.set("click_id", clickId);
    body.set("click_num", clickNum);
    return { kUseInfinitePayActivityClickPath, body };
}

void send(const StoreRequest& request, const platform::View* view,
    std::function<void(const JsonValue& reply)> success)
{
    QZNetWorkManager::shareManager().post(
        request.path, request.body, view,
        [success = std::move(success)](const JsonValue& reply) {
            // Guards against an empty std::function, which would throw std::bad_function_call if
            // called.
            if (success)
                success(reply);
        },
        [](const std::optional<JsonValue>&) {});
}

std::optional<JsonValue> successfulData(const JsonValue& reply)
{
    if (!isSuccessfulReply(reply))
        return std::nullopt;
    return reply["data"];
}

void orderLimitedTimeGift(const JsonValue& activityId, const JsonValue& goodsid, const JsonValue& price,
    const std::array<int, 3>& itemIds, const platform::View* view, Biz::Success success)
{
    double value = price.doubleValue();
    // The first snprintf only measures: for a price of 6 it returns 4, sizing the string for
    // "6.00"; the second writes into size + 1 bytes, the extra one being the terminator slot
    // std::string keeps past its end.
    std::string amount(static_cast<size_t>(std::snprintf(nullptr, 0, "%.2f", value)), '\0');
    std::snprintf(amount.data(), amount.size() + 1, "%.2f", value);
    // Picked ids 3, 7 and 12 give "[3,7,12]".
    std::string subids = "[" + std::to_string(itemIds[0]) + "," + std::to_string(itemIds[1]) + ","
        + std::to_string(itemIds[2]) + "]";
    Biz::sharedInstance().doGiftorider(
        activityId, decimal(goodsid), amount, subids, view, std::move(success), {});
}

void orderSponsorshipGift(const JsonValue& activityId, const JsonValue& goodsid, const JsonValue& price,
    const platform::View* view, Biz::Success success)
{
    Biz::sharedInstance().doGiftorider(
        decimal(activityId), decimal(goodsid), price, "", view, std::move(success), {});
}

void orderPurchaseLimitedGift(int activityId, const JsonValue& rootGoodsId, const JsonValue& price,
    const platform::View* view, Biz::Success success)
{
    // The price goes through decimal, so it is sent as integer text, not as the JSON value that
    // orderSponsorshipGift passes.
    Biz::sharedInstance().doGiftorider(
        std::to_string(activityId), decimal(rootGoodsId), decimal(price), "", view, std::move(success), {});
}

} // namespace giftstore
