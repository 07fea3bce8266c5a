// The facade's orders: the game's order created on the maker server and paid through the
// channel, the channel's payment result, and the order-status check and poll.

#include <cstdio>

#include "platform/channel/ChannelSDK.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/views/Window.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/ChannelRecords.h"
#include "sdk/PreservationData.h"
#include "sdk/QZNetWorkManager.h"
#include "sdk/SDKCategory.h"
#include "sdk/StatisticsSDKAPI.h"

namespace {

using platform::JsonValue;

// Seconds between two checks of a running poll.
constexpr double kPollInterval = 5;
// The poll sends its checks while the counter is below this.
constexpr int kPollLastCheck = 11;
// After this many unfinished answers the poll reports that the order did not finish.
constexpr int kPollGiveUpNotice = 10;

} // namespace

// Remembers the caller's cp_orderid before the request, so that ostraRechargeResult can add it to
// a paid result; chl_uid is always replaced by the channel's current user id.
void StatisticsSDKAPI::doCreateOrderNo(JsonValue orderDictionary)
{
    const JsonValue& cpOrderId = orderDictionary["cp_orderid"];
    m_cp_orderid = cpOrderId.isNull() ? std::nullopt : std::optional(SDKCategory::textOf(cpOrderId));
    orderDictionary.set("chl_uid", platform::ChannelSDK::shared().userId());

    std::weak_ptr<StatisticsSDKAPI*> alive = m_alive;
    QZNetWorkManager::shareManager().post(
        "/v1/order/createOrder?", orderDictionary, m_window.get(),
        [alive](const JsonValue& reply) {
            auto self = alive.lock();
            if (!self)
                return;
            StatisticsSDKAPI& api = **self;
            platform::systemLog(redactJson(reply).serialize());
            platform::systemLog("msg==" + reply["msg"].description());
            const JsonValue& data = reply["data"];
            if (SDKCategory::textOf(reply["code"]) != "1") {
                // A refused order is a failed purchase for the stores, which read code 1 as
                // "failed" and anything else as "paid"; the server's own code goes alongside.
                JsonValue userInfo = JsonValue::object();
                userInfo.set("code", 1);
                copyIfPresent(userInfo, "msg", reply["msg"]);
                copyIfPresent(userInfo, kServerCodeKey, reply["code"]);
                api.post(kCreatOrderCallBack, std::move(userInfo));
                platform::systemLog("doCreateOrderNo fail-----" + reply["msg"].description());
                return;
            }
            // The amount is kept for the channel's payment result; an answer without one leaves
            // the previous order's amount in place.
            if (!data["amount"].isNull())
                api.m_aoutom = SDKCategory::textOf(data["amount"]);
            platform::systemLog("--99--" + data["cp_orderid"].description());
            // The order is paid only when the code is also the integer 1; a code whose text is "1"
            // but whose integer is not ends here with no notification at all.
            if (reply["code"].intValue() != 1)
                return;
            platform::ChannelSDK& channel = platform::ChannelSDK::shared();
            platform::ChannelSDK::OrderInfo order = channelOrderFromOrderData(data);
            // For that channel type the goods id is the fixed text "productlist.name" rather than
            // the server's goods id.
            if (channel.channelType() == kProductListChannelType)
                order.goodsId = "productlist.name";
            // A refused payment is only logged; observers get no creatOrderCallBack for it.
            int answer = channel.pay(order, channelRoleFrom(data));
            if (answer != 0)
                platform::systemLog(
                    "doCreateOrderNo: the channel refused the payment: " + std::to_string(answer));
        },
        nullptr);
}

// Maps the channel's payment result to creatOrderCallBack: error 0 gives code 0, the channel's
// failed or cancelled codes give code 1, and any other error posts nothing.
void StatisticsSDKAPI::ostraRechargeResult(const platform::Notification& notification)
{
    platform::systemLog("充值结果" + m_aoutom.value_or("(null)"));
    const JsonValue& result = notification.userInfo;
    int code = result["error"].intValue();
    bool paid = code == 0;
    bool failed = code == platform::ChannelSDK::kPayFailed || code == platform::ChannelSDK::kPayCancelled;
    if (!paid && !failed)
        return;
    JsonValue userInfo = JsonValue::object();
    copyIfPresent(userInfo, "orderID", result["orderId"]);
    copyIfPresent(userInfo, "cpOrderID", result["cpOrderId"]);
    // The amount is the one stored by the last successful createOrder reply in this process.
    if (m_aoutom)
        userInfo.set("amount", *m_aoutom);
    if (paid && m_cp_orderid)
        userInfo.set("cp_orderid", *m_cp_orderid);
    userInfo.set("code", paid ? 0 : 1);
    if (failed)
        platform::systemLog(
            "充值失败数据" + result["orderId"].description() + "," + result["cpOrderId"].description());
    post(kCreatOrderCallBack, std::move(userInfo));
}

// Builds a gift order from stored values (the maker uid and the role keys saved by doRoleReport)
// plus the caller's ids and amount; a key never stored is left out of the body.
void StatisticsSDKAPI::doGiftorider(
    const JsonValue& activityId, const JsonValue& goodsId, const JsonValue& amount)
{
    platform::ChannelSDK& channel = platform::ChannelSDK::shared();
    platform::systemLog("获取渠道自定义参数 " + channel.configValue("customchl").value_or("(null)"));
    JsonValue body = JsonValue::object();
    if (auto uid = PreservationData::loadNSStringValueWithKey(PreservationData::kUid))
        body.set("chl_uid", *uid);
    body.set("activityid", activityId);
    body.set("paytype", 0);
    for (const char* key : kStoredRoleKeys) {
        if (auto value = PreservationData::loadNSStringValueWithKey(key))
            body.set(key, *value);
    }
    body.set("cp_orderid", kGiftOrderCpOrderId);
    body.set("goods_id", goodsId);
    body.set("amount", amount);
    // The reply is only logged: no notification is posted for a gift order.
    QZNetWorkManager::shareManager().post(
        "/v1/game/orderGift?", body, m_window.get(),
        [](const JsonValue& reply) { platform::systemLog(redactJson(reply).serialize()); }, nullptr);
}

void StatisticsSDKAPI::doCheckOrderinWith(const JsonValue& orderId)
{
    // m_i counts checks sent, raised when a check goes out rather than when it is answered; the
    // poll and the give-up notice both read it.
    ++m_i;
    JsonValue body = JsonValue::object();
    body.set("orderid", orderId);
    std::weak_ptr<StatisticsSDKAPI*> alive = m_alive;
    QZNetWorkManager::shareManager().post(
        "/v1/order/checkOrder?", body, m_window.get(),
        [alive](const JsonValue& reply) {
            auto self = alive.lock();
            if (!self)
                return;
            StatisticsSDKAPI& api = **self;
            JsonValue userInfo = JsonValue::object();
            copyIfPresent(userInfo, "code", reply["code"]);
            copyIfPresent(userInfo, "msg", reply["msg"]);
            if (SDKCategory::textOf(reply["code"]) != "1") {
                api.post(kCheckOrderIdCallBack, std::move(userInfo));
                return;
            }
            platform::systemLog("onCheckOrder succ-----" + reply["msg"].description());
            const JsonValue& data = reply["data"];
            int status = data["status"].intValue();
            // Kept as the int's unsigned bit pattern, so a status of -1 reads back as
            // 18446744073709551615.
            api.m_status = static_cast<uint64_t>(static_cast<int64_t>(status));
            // Statuses 2, 3 and 4 are final: the count restarts at 0, the flag stops the poll at
            // its next tick, and only then does the userInfo carry orderid and status.
            if (status == 2 || status == 3 || status == 4) {
                api.m_i = 0;
                api.m_terminatePolling = true;
                copyIfPresent(userInfo, "orderid", data["orderid"]);
                copyIfPresent(userInfo, "status", data["status"]);
                api.post(kCheckOrderIdCallBack, std::move(userInfo));
                return;
            }
            api.m_terminatePolling = false;
            // Counting from 0, checks 1 to 9 that come back unfinished post nothing, and the reply
            // to the tenth posts code and msg alone, provided no further check was sent before it
            // arrives.
            if (api.m_i == kPollGiveUpNotice) {
                api.post(kCheckOrderIdCallBack, std::move(userInfo));
                platform::systemLog("onCheckOrder fail-----" + reply["msg"].description());
            }
        },
        [alive](const std::optional<JsonValue>&) {
            // A request that fails posts code "404" with a fixed message; the count and the stop
            // flag stay as they are.
            auto self = alive.lock();
            if (!self)
                return;
            JsonValue userInfo = JsonValue::object();
            userInfo.set("code", "404");
            userInfo.set("msg", "请求失败");
            (*self)->post(kCheckOrderIdCallBack, std::move(userInfo));
        });
}

// Only one poll runs: the previous timer is cancelled and the generation raised, so a fire already
// queued by the earlier poll sees a stale generation and returns.
void StatisticsSDKAPI::runcheckTaskWith(const JsonValue& orderId, int, int)
{
    platform::RunLoop& loop = platform::RunLoop::main();
    if (m_pollTimer)
        loop.cancelTimer(m_pollTimer);
    uint64_t generation = ++m_pollGeneration;
    auto fire = [this, orderId, generation] {
        if (generation != m_pollGeneration)
            return;
        char line[128];
        std::snprintf(line, sizeof line, "到这里了吗 ==%d status ===%d self->TerminatePolling==%hd", m_i,
            static_cast<int>(m_status), static_cast<short>(m_terminatePolling));
        platform::systemLog(line);
        // Traced from m_i 0, ticks send checks 1 to 11, and the tick that finds m_i at 11 stops; a
        // final status stops the poll at the tick after its reply.
        if (!m_terminatePolling && m_i != kPollLastCheck) {
            doCheckOrderinWith(orderId);
            return;
        }
        // Raising the generation on stop also silences any fire still queued.
        platform::RunLoop::main().cancelTimer(m_pollTimer);
        m_pollTimer = 0;
        ++m_pollGeneration;
    };
    m_pollTimer = loop.addTimer(kPollInterval, true, fire);
    // The first check goes at once, the others every five seconds.
    loop.post(fire);
}
