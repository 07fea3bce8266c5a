/*
 * Builds the gift-order request that the maker server answers and turns its reply into a channel
 * payment. doGiftorider fills a JSON body from its arguments and the role values held by
 * PreservationData, then posts it through the shared network manager. A reply with code "1" goes
 * to the caller, who then passes it to giftPay, which builds the channel's order and role records
 * from its "data".
 */
#include "sdk/Biz.h"

#include "platform/channel/ChannelSDK.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/views/Window.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/ChannelRecords.h"
#include "sdk/PreservationData.h"
#include "sdk/QZNetWorkManager.h"
#include "sdk/SDKCategory.h"
#include "sdk/StatisticsSDKAPI.h"

using platform::JsonValue;

Biz& Biz::sharedInstance()
{
    static Biz instance;
    return instance;
}

void Biz::doGiftorider(const JsonValue& activityId, const JsonValue& goodsId, const JsonValue& amount,
    const JsonValue& subids, const platform::View*, Success tsuccess, Failure)
{
    // The last application window becomes the request's window and stays in m_window after the
    // call; with no windows it is null.
    auto windows = platform::applicationWindows();
    m_window = windows.empty() ? nullptr : windows.back();

    JsonValue body = JsonValue::object();
    if (auto uid = PreservationData::loadNSStringValueWithKey(PreservationData::kUid))
        body.set("chl_uid", *uid);
    // A null argument leaves its key out of the body instead of sending JSON null.
    if (!activityId.isNull())
        body.set("activityid", activityId);
    body.set("paytype", 0);
    // A stored role value that is missing is left out; the others are sent under the same key they
    // are stored with.
    for (const char* key : kStoredRoleKeys) {
        if (auto value = PreservationData::loadNSStringValueWithKey(key))
            body.set(key, *value);
    }
    body.set("cp_orderid", StatisticsSDKAPI::kGiftOrderCpOrderId);
    if (!goodsId.isNull())
        body.set("goods_id", goodsId);
    if (!subids.isNull())
        body.set("subids", subids);
    if (!amount.isNull())
        body.set("amount", amount);

    QZNetWorkManager::shareManager().post(
        "/v1/game/orderGift?", body, m_window.get(),
        [success = std::move(tsuccess)](const JsonValue& reply) {
            platform::systemLog(redactJson(reply).serialize());
            // The code is compared as text, so the reply passes whether its code is the number 1
            // or the string "1".
            if (SDKCategory::textOf(reply["code"]) == "1" && success)
                success(reply);
        },
        [](const std::optional<JsonValue>& reply) {
            platform::systemLog(reply ? redactJson(*reply).serialize() : std::string("(null)"));
        });
}

void Biz::giftPay(const JsonValue& reply)
{
    const JsonValue& data = reply["data"];
    platform::ChannelSDK::OrderInfo order = channelOrderFromOrderData(data);
    platform::systemLog("zzzzzz----" + order.toJson().serialize());
    // A nonzero answer from the channel is only logged.
    int answer = platform::ChannelSDK::shared().pay(order, channelRoleFrom(data));
    if (answer != 0)
        platform::systemLog(std::to_string(answer));
}

JsonValue Biz::setDic(const JsonValue& dic)
{
    platform::systemLog(redactJson(dic).serialize() + "---dic");
    return dic;
}
