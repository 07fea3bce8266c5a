// The app shell's side of the game's bridge: the names the game calls, the maker SDK's results
// that go back to the game, and the game's payment and role JSON turned into the maker SDK's
// dictionaries.

#include <initializer_list>
#include <utility>

#include "app/AppDelegate.h"
#include "platform/foundation/AppState.h"
#include "platform/sys/SystemLog.h"
#include "rt2/core/LogRedaction.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "sdk/SDKCategory.h"
#include "sdk/SDKSettings.h"
#include "sdk/StatisticsSDKAPI.h"

namespace {

using platform::JsonValue;

constexpr const char* kNativeGetMessage = "Native get message: ";

// The game's JSON text; anything that is not a JSON object counts as an empty object, so
// that only the constant entries are made.
JsonValue parseGameObject(const std::string& value)
{
    auto parsed = JsonValue::parse(value);
    if (!parsed || !parsed->isObject())
        return JsonValue::object();
    return *parsed;
}

// Copies the game's values under their new keys; a key the game left out stays out.
void copyRenamed(
    JsonValue& to, const JsonValue& game, std::initializer_list<std::pair<const char*, const char*>> renames)
{
    for (const auto& [target, source] : renames) {
        if (const JsonValue* value = game.find(source))
            to.set(target, *value);
    }
}

} // namespace

void AppDelegate::observe(const char* name, void (AppDelegate::*handler)(const platform::Notification&))
{
    m_observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(name,
        [this, handler](const platform::Notification& notification) { (this->*handler)(notification); }));
}

void AppDelegate::report(const std::string& name, const std::string& value)
{
    platform::systemLog("Get " + name + ": " + redactText(value));
    if (m_reportObserver)
        m_reportObserver(name, value);
}

void AppDelegate::sendToGame(const std::string& name, const std::string& value)
{
    if (m_native)
        m_native->callExternalInterface(name, value);
}

void AppDelegate::addBridge(
    const std::string& name, std::function<void(AppDelegate&, const std::string&)> handler)
{
    std::weak_ptr<AppDelegate*> alive = m_alive;
    m_native->setExternalInterface(name, [alive, handler = std::move(handler)](const std::string& value) {
        if (auto self = alive.lock())
            handler(**self, value);
    });
}

void AppDelegate::setExternalInterfaces()
{
    if (!m_native)
        return;
    addBridge("sendToNative", [](AppDelegate& self, const std::string& value) {
        // The game hears its message back whole; the log never shows a secret of it.
        platform::systemLog(kNativeGetMessage + redactText(value));
        self.sendToGame("sendToJS", kNativeGetMessage + value);
    });
    for (const char* name : { "@onState", "@onError", "@onJSError", "@onResourceError" }) {
        std::string key = name;
        addBridge(key, [key](AppDelegate& self, const std::string& value) { self.report(key, value); });
    }
    addBridge("veskoIsReady", [](AppDelegate& self, const std::string& value) {
        platform::systemLog("veskoIsReady: " + redactText(value));
        self.m_isVeskoOk = true;
        if (self.m_needToCallVeskoLogin)
            self.sendToGame("goToLogin", self.m_loginCon);
    });
    addBridge("initSdk", [](AppDelegate& self, const std::string& value) {
        platform::systemLog("initSdk: " + redactText(value));
        self.initSdk();
    });
    addBridge("repeatLogin", [](AppDelegate& self, const std::string&) { self.m_facade.sdkLoginOut(); });
    addBridge("exitGame", [](AppDelegate& self, const std::string&) {
        // Only sends the app to the background; the runtime keeps running there (paused).
        if (self.m_app)
            self.m_app->suspend();
    });
    addBridge("pay", [](AppDelegate& self, const std::string& value) { self.pay(value); });
    addBridge(
        "turntableGift", [](AppDelegate& self, const std::string&) { self.m_facade.doResourcePavilion(); });
    addBridge(
        "sponsorshipGift", [](AppDelegate& self, const std::string&) { self.m_facade.doDiscountGiftBag(); });
    addBridge("reportRole", [](AppDelegate& self, const std::string& value) { self.reportRole(value); });
    // A mini-game's host objects: the one-shot calls are answered by createHostObject; their
    // messages and ends need nothing of the shell.
    addBridge(
        "RTObjCreate", [](AppDelegate& self, const std::string& value) { self.createHostObject(value); });
    addBridge("RTObjMsg", [](AppDelegate&, const std::string&) {});
    addBridge("RTObjDestroy", [](AppDelegate&, const std::string&) {});
}

void AppDelegate::initSdk()
{
    // The game may ask again (a reload, a retry of its own): the SDK starts once and its
    // results are observed once. A repeated call while the start runs waits for it; after it,
    // the game hears the login it already has.
    if (m_sdkStart != SdkStart::NotStarted) {
        platform::systemLog(
            m_sdkStart == SdkStart::Running ? "initSdk: already starting" : "initSdk: already started");
        if (m_sdkStart == SdkStart::Done && !m_loginCon.empty() && m_isVeskoOk)
            sendToGame("goToLogin", m_loginCon);
        return;
    }
    m_sdkStart = SdkStart::Running;
    // The channel account's keys and the maker server's channel key are secrets of the
    // settings file, never of the program.
    const SDKSettings& settings = SDKSettings::current();
    m_facade.applicationDidFinishLaunchingWithOptionsDornKeyDornCodeGameidChennleId(
        m_app, m_launchOptions, settings.productKey, settings.productCode, kGameId, settings.channelKey);
    observe(StatisticsSDKAPI::kInitCallBack, &AppDelegate::initCallBack);
    observe(StatisticsSDKAPI::kLoginCallBack, &AppDelegate::loginCallBack);
    observe(StatisticsSDKAPI::kLogoutCallBack, &AppDelegate::logoutCallBack);
}

void AppDelegate::initCallBack(const platform::Notification& notification)
{
    // A failed initialisation goes on to the login all the same.
    const JsonValue& data = notification.userInfo["data"];
    m_enableActivity = data["enable_activity"];
    m_enableSource = data["enable_source"];
    m_sdkStart = SdkStart::Done;
    platform::systemLog("初始化成功");
    m_facade.sdkLogin();
}

void AppDelegate::loginCallBack(const platform::Notification& notification)
{
    const JsonValue& info = notification.userInfo;
    // Only a login the maker server accepted, with its uid and token, reaches the game; a
    // refused one would hand the game a login without an account.
    if (SDKCategory::textOf(info["code"]) != "1" || info["uid"].isNull() || info["token"].isNull()) {
        platform::systemLog("login failed: code " + info["code"].description() + ", msg "
            + info["msg"].description() + "; the game is not told");
        return;
    }
    JsonValue params = JsonValue::object();
    params.set("show_activity", m_enableActivity);
    params.set("show_source", m_enableSource);
    JsonValue login = JsonValue::object();
    login.set("uid", info["uid"]);
    login.set("token", info["token"]);
    login.set("params", std::move(params));
    m_loginCon = login.serialize();
    platform::systemLog("login game: " + redactJsonText(m_loginCon));
    if (m_isVeskoOk)
        sendToGame("goToLogin", m_loginCon);
    else
        m_needToCallVeskoLogin = true;
}

void AppDelegate::logoutCallBack(const platform::Notification&)
{
    sendToGame("reloadWin", "");
    m_facade.sdkLogin();
}

JsonValue AppDelegate::orderDictionary(const JsonValue& game)
{
    JsonValue order = JsonValue::object();
    copyRenamed(order, game,
        { { "chl_uid", "uid" }, { "cp_orderid", "cp_orderid" }, { "server_id", "server_id" },
            { "server_name", "server_name" }, { "role_id", "role_id" }, { "role_name", "role_name" } });
    order.set("role_balance", "0");
    copyRenamed(order, game, { { "role_level", "role_level" }, { "vip_level", "role_vip_level" } });
    order.set("party_name", "");
    copyRenamed(order, game, { { "amount", "amount" } });
    order.set("coin", "0");
    copyRenamed(order, game,
        { { "goods_id", "goods_id" }, { "goods_name", "goods_name" }, { "goods_num", "goods_num" },
            { "goods_desc", "goods_name" }, { "extra", "cp_orderid" } });
    return order;
}

JsonValue AppDelegate::roleDictionary(const JsonValue& game)
{
    JsonValue role = JsonValue::object();
    copyRenamed(role, game,
        { { "type", "type" }, { "server_id", "server_id" }, { "server_name", "server_name" },
            { "role_id", "role_id" }, { "role_name", "role_name" }, { "role_level", "role_level" },
            { "role_time", "role_time" }, { "vip_level", "role_vip_level" }, { "party_id", "party_id" },
            { "party_name", "party_name" }, { "role_gender", "role_gender" },
            { "role_power", "role_power" } });
    role.set("role_balance", "0");
    copyRenamed(role, game,
        { { "party_roleid", "party_roleid" }, { "party_rolename", "party_rolename" },
            { "profession", "profession" }, { "profession_id", "profession_id" },
            { "friendlist", "friendlist" } });
    return role;
}

void AppDelegate::pay(const std::string& value)
{
    JsonValue game = parseGameObject(value);
    platform::systemLog("game_orderid: " + game["game_orderid"].description());
    m_facade.doCreateOrderNo(orderDictionary(game));
}

void AppDelegate::reportRole(const std::string& value)
{
    JsonValue game = parseGameObject(value);
    platform::systemLog("role_id:" + game["role_id"].description());
    m_facade.doRoleReport(roleDictionary(game));
}
