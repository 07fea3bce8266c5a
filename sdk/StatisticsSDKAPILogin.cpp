// The facade's login chain (channel login -> maker-server login), the logout chain and the
// role report.

#include "platform/channel/ChannelSDK.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/views/Window.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/ChannelRecords.h"
#include "sdk/PreservationData.h"
#include "sdk/QZNetWorkManager.h"
#include "sdk/SDKCategory.h"
#include "sdk/StatisticsSDKAPI.h"
#include "sdk/ZSUserData.h"
#include "sdk/timer.h"

using platform::JsonValue;

// Starts the channel's own login; a nonzero answer from the channel is only logged, and nothing is
// posted to the facade's observers from here.
void StatisticsSDKAPI::sdkLogin()
{
    if (platform::ChannelSDK::shared().login() != 0)
        platform::systemLog("登陆失败！");
}

// Turns a successful channel login into a maker-server login: a nonzero "error" ends here without
// any loginCallBack, so observers hear nothing of a failed channel login.
void StatisticsSDKAPI::ostraLoginResult(const platform::Notification& notification)
{
    if (notification.userInfo["error"].intValue() != 0)
        return;
    platform::ChannelSDK& channel = platform::ChannelSDK::shared();
    std::string uid = channel.userId();
    platform::systemLog("chaaaa--" + uid);
    // The channel uid is stored before the server login is sent, so it is kept even when that
    // login is later refused.
    PreservationData::saveNSStringValueWith(uid, PreservationData::kChannelUid);

    JsonValue data = JsonValue::object();
    data.set("chl_appid", m_CH_CLIS);
    data.set("chl_uid", uid);
    // The token enters the body only when the channel's result carries one; "customchl" likewise
    // only when the channel's configuration has it.
    copyIfPresent(data, "chl_token", notification.userInfo["user_token"]);
    if (auto custom = channel.configValue("customchl"))
        data.set("customchl", *custom);
    doLoginWithData(data);
    // Set right after the request is sent and before any reply, so m_QZUid names the channel user
    // even if the server login fails.
    m_QZUid = uid;
}

void StatisticsSDKAPI::doLoginWithData(const JsonValue& data)
{
    // The block holds only a weak reference to m_alive; once the facade is gone, lock() fails and
    // the reply is dropped.
    std::weak_ptr<StatisticsSDKAPI*> alive = m_alive;
    QZNetWorkManager::shareManager().post(
        "/v1/user/channelLogin?", data, m_window.get(),
        [alive](const JsonValue& reply) {
            auto self = alive.lock();
            if (!self)
                return;
            platform::systemLog(redactJson(reply).serialize());
            const JsonValue& answer = reply["data"];
            JsonValue userInfo = JsonValue::object();
            copyIfPresent(userInfo, "code", reply["code"]);
            copyIfPresent(userInfo, "msg", reply["msg"]);
            for (const char* key : { "uid", "token", "username", "time", "nickname" })
                copyIfPresent(userInfo, key, answer[key]);
            // Any code other than "1" posts the reply's code, msg and data fields as they are, and
            // stores neither token nor uid.
            if (SDKCategory::textOf(reply["code"]) != "1") {
                (*self)->post(kLoginCallBack, std::move(userInfo));
                return;
            }
            platform::systemLog("login suss-----" + redactJson(answer).serialize());
            // Posted before the store changes: observers see the previous token and uid there.
            (*self)->post(kLoginCallBack, std::move(userInfo));
            // A reply without a token or uid leaves the stored one as it is, rather than
            // storing the text of nothing.
            if (!answer["token"].isNull())
                PreservationData::saveNSStringValueWith(
                    SDKCategory::textOf(answer["token"]), PreservationData::kToken);
            if (!answer["uid"].isNull()) {
                std::string uid = SDKCategory::textOf(answer["uid"]);
                PreservationData::saveNSStringValueWith(uid, PreservationData::kUid);
                platform::systemLog("saveuid ===" + uid);
            }
        },
        nullptr);
}

void StatisticsSDKAPI::sdkLoginOut()
{
    platform::ChannelSDK::shared().logout();
}

// Every logout result from the channel, whatever its content, is reported to observers as a
// success.
void StatisticsSDKAPI::ostraLogoutResult(const platform::Notification&)
{
    doExitLoginWith(JsonValue());
}

// The argument is ignored and the answer is a fixed success; no stored token or uid is cleared
// here.
void StatisticsSDKAPI::doExitLoginWith(const JsonValue&)
{
    JsonValue userInfo = JsonValue::object();
    userInfo.set("code", "1");
    userInfo.set("msg", "Success");
    post(kLogoutCallBack, std::move(userInfo));
}

void StatisticsSDKAPI::doRoleReport(const JsonValue& roleDictionary)
{
    // The record is read from the compact text, so its texts carry no spaces.
    m_info = ZSUserData::initWithJson(convertToJsonData(roleDictionary));
    // Each role key is stored from the caller's dictionary; doGiftorider reads these stored values
    // back into the gift order's body.
    for (const char* key : kStoredRoleKeys)
        PreservationData::saveNSStringValueWith(roleDictionary[key], key);

    platform::ChannelSDK::RoleInfo role = channelRoleFrom(roleDictionary);
    platform::systemLog(roleDictionary["chl_uid"].description() + "-uid-");
    // A "type" of 1 tells the channel the role was just created; any other value, or none, reports
    // an update.
    bool isCreate = roleDictionary["type"].intValue() == 1;
    platform::ChannelSDK::shared().updateRole(role, isCreate);

    std::weak_ptr<StatisticsSDKAPI*> alive = m_alive;
    QZNetWorkManager::shareManager().post(
        "/v1/game/upRole?", roleDictionary, m_window.get(),
        [alive](const JsonValue& reply) {
            auto self = alive.lock();
            if (!self)
                return;
            StatisticsSDKAPI& api = **self;
            JsonValue userInfo = JsonValue::object();
            copyIfPresent(userInfo, "code", reply["code"]);
            copyIfPresent(userInfo, "msg", reply["msg"]);
            // "Userinfo" is the role record as it stands when the reply arrives, so a second
            // report sent before this reply shows the newer role; an unparsable record gives a
            // null value.
            if (SDKCategory::textOf(reply["code"]) == "1") {
                if (api.m_info)
                    userInfo.set("Userinfo", JsonValue::parse(api.m_info->toJason()).value_or(JsonValue()));
                timer::sharedInstance().createTimerWithTime();
                platform::systemLog("tiiii");
                api.post(kSubmitUserInfoSuccess, std::move(userInfo));
                return;
            }
            // Success and refusal post the same notification, so observers must read "code" to
            // tell them apart; only success starts the timer.
            api.post(kSubmitUserInfoSuccess, std::move(userInfo));
            platform::systemLog("sumbitUserInfo fail-----" + reply["msg"].description());
        },
        nullptr);
}
