/*
 * Turns tab numbers, flags and the server's reply JSON into plain values and structs that both
 * store orientations read. None of these functions keeps state. List fields pass through
 * arrayOrEmpty, so a missing or non-array list arrives as an empty array.
 */
#include "sdk/giftstore/screens/GiftStoreFlows.h"

#include "platform/sys/SystemLog.h"
#include "platform/ui/views/Toast.h"
#include "sdk/giftstore/records/RecordFields.h"

using platform::JsonValue;

namespace giftstore {

namespace {

// For example, "rootlist": null yields [], while an array is returned as it is.
JsonValue arrayOrEmpty(const JsonValue& value)
{
    return value.isArray() ? value : JsonValue::array();
}

} // namespace

std::string tabName(int tab)
{
    static constexpr const char* kNames[] = { "限时礼包", "赞助礼包", "限购礼包", "无限刷充" };
    // Tabs 1 to 4 index kNames at tab-1, so tab 3 gives "限购礼包"; 0 or 5 give an empty string.
    if (tab < 1 || tab > 4)
        return {};
    return kNames[tab - 1];
}

void showRefusal(const JsonValue& reply)
{
    std::string message = displayText(reply["msg"]);
    // The log line is written even when the message is empty; only the toast is skipped.
    platform::systemLog("gift store: the server refused the tab: " + message);
    if (!message.empty())
        platform::showToast(message, 1);
}

std::optional<ActivityType> activityTypeOfTab(int tab)
{
    switch (tab) {
    case 1:
        return ActivityType::LimitedTime;
    case 2:
        return ActivityType::Sponsorship;
    case 3:
        return ActivityType::PurchaseLimited;
    case 4:
        return ActivityType::InfiniteRecharge;
    default:
        return std::nullopt;
    }
}

GiftBoxLook giftBoxLook(int hasgift)
{
    if (hasgift == 1)
        return { "gm_store_box.png", true };
    return { "gm_store_box1.png", false };
}

std::optional<SponsorshipButtonState> sponsorshipButtonState(
    GiftRowOrientation orientation, int isbuy, int isreceive)
{
    const bool landscape = orientation == GiftRowOrientation::Landscape;
    // The checks run in order, so the first match wins. Landscape (1,1) stops at the second check
    // with isPay 2, not the later landscape check with 3. Landscape (2,1) gives "已领取" with isPay
    // 3. Portrait (0,1) gives "一键领取". Portrait (2,1), or any isreceive of 2 with isbuy 0, gives
    // nullopt.
    if (isbuy == 0 && isreceive == 0)
        return SponsorshipButtonState { landscape ? "购买领取" : "购买", true, 1 };
    if (isbuy == 1 && isreceive == 1)
        return SponsorshipButtonState { "已领取", false, 2 };
    if (isbuy == 1 && isreceive == 0)
        return SponsorshipButtonState { "一键领取", true, 3 };
    if (landscape && isreceive == 1)
        return SponsorshipButtonState { "已领取", false, 3 };
    if (!landscape && isbuy == 0 && isreceive == 1)
        return SponsorshipButtonState { "一键领取", true, 3 };
    return std::nullopt;
}

bool orderCameFree(const JsonValue& orderReply)
{
    // The field is compared as displayed text against "1".
    return displayText(orderReply["data"]["is_free"]) == "1";
}

OrderResult readOrderResult(const JsonValue& userInfo)
{
    // Only a code of exactly 1 means failure; 0 or any other value reads as paid.
    return userInfo["code"].intValue() == 1 ? OrderResult::PaymentFailed : OrderResult::Paid;
}

LimitedTimeActivity readLimitedTimeActivity(const JsonValue& data)
{
    return {
        .headtitle = data["headtitle"],
        .intro = data["intro"],
        .hasgift = int32Value(data["hasgift"]),
        .activityid = data["activityid"],
        .rootlist = arrayOrEmpty(data["rootlist"]),
        .sublist = arrayOrEmpty(data["sublist"]),
    };
}

SponsorshipActivity readSponsorshipActivity(const JsonValue& data)
{
    SponsorshipActivity activity {
        .headtitle = data["headtitle"],
        .intro = data["intro"],
        .hasgift = int32Value(data["hasgift"]),
        .activityid = data["activityid"],
        .gift = std::nullopt,
        .sublist = arrayOrEmpty(data["sublist"]),
    };
    // Only an object in the first position of "rootlist" produces a gift; otherwise gift stays
    // nullopt.
    const JsonValue& first = data["rootlist"][0];
    if (first.isObject()) {
        activity.gift = SponsorshipGift {
            .isbuy = int32Value(first["isbuy"]),
            .isreceive = int32Value(first["isreceive"]),
            .goodsid = first["goodsid"],
            .price = first["price"],
        };
    }
    return activity;
}

PurchaseLimitedActivity readPurchaseLimitedActivity(const JsonValue& data)
{
    return {
        .name = data["name"],
        .intro = data["intro"],
        .activityList = arrayOrEmpty(data["activity_list"]),
        .hasgift = int32Value(data["is_receive"]),
    };
}

InfiniteRechargeActivity readInfiniteRechargeActivity(const JsonValue& data)
{
    return {
        .activityId = data["activity_id"],
        .hasgift = int32Value(data["hasgift"]),
        .show = arrayOrEmpty(data["show"]),
        .intro = data["intro"],
        .clickNum = displayText(data["click_num"]),
    };
}

JsonValue claimedGoods(const JsonValue& data)
{
    return arrayOrEmpty(data["goodslist"]);
}

} // namespace giftstore
