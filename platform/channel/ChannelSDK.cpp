/*
 * Stands in for a channel SDK: each call is appended to m_calls by name with its arguments, and
 * its answers come from an Outcomes block read from JSON settings. Answers reach the game as
 * NotificationCenter posts. emit either hands them to dispatchToMain, to be posted later and only
 * if reset has not run in between, or, with held delivery, keeps them in m_held until deliverHeld
 * posts one. login and pay refuse with -1 until an init whose initResult is 0. reset restores
 * default outcomes and forgets the calls, the held answers, the user and the order count.
 */
#include "platform/channel/ChannelSDK.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Uuid.h"
#include "platform/sys/SystemLog.h"

namespace platform {

namespace {

// Reads one optional member of a settings block into out; false (with the reason) when the
// member is there with another type.
bool readInt(const JsonValue& block, const char* key, int& out, std::string& error)
{
    const JsonValue* value = block.find(key);
    if (!value)
        return true;
    // The value must be an integer within 32 bits: 1.5 fails as not an integer, and 3000000000
    // fails the range check.
    if (!value->isInt() || value->asInt() < INT32_MIN || value->asInt() > INT32_MAX) {
        error = std::string("\"") + key + "\" is not a 32-bit integer";
        return false;
    }
    out = static_cast<int>(value->asInt());
    return true;
}

// Same contract as readInt: an absent member leaves out untouched and returns true.
bool readText(const JsonValue& block, const char* key, std::string& out, std::string& error)
{
    const JsonValue* value = block.find(key);
    if (!value)
        return true;
    if (!value->isString()) {
        error = std::string("\"") + key + "\" is not a text";
        return false;
    }
    out = value->asString();
    return true;
}

} // namespace

JsonValue ChannelSDK::RoleInfo::toJson() const
{
    JsonValue out = JsonValue::object();
    out.set("serverName", serverName);
    out.set("roleName", roleName);
    out.set("serverId", serverId);
    out.set("roleId", roleId);
    out.set("balance", balance);
    out.set("vipLevel", vipLevel);
    out.set("level", level);
    out.set("partyName", partyName);
    return out;
}

JsonValue ChannelSDK::OrderInfo::toJson() const
{
    JsonValue out = JsonValue::object();
    out.set("goodsId", goodsId);
    out.set("productName", productName);
    out.set("gameOrderId", gameOrderId);
    out.set("count", count);
    out.set("amount", amount);
    out.set("callbackUrl", callbackUrl);
    out.set("extraParams", extraParams);
    return out;
}

// Stops at the first bad member and copies its reason to error only when error is non-null.
// Members that are absent keep the defaults of a fresh Outcomes.
std::optional<ChannelSDK::Outcomes> ChannelSDK::Outcomes::fromJson(const JsonValue& block, std::string* error)
{
    std::string reason;
    auto fail = [&]() -> std::optional<Outcomes> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (!block.isObject()) {
        reason = "the channel settings are not an object";
        return fail();
    }
    Outcomes outcomes;
    std::string delivery;
    // orientationMask is read through an int because readInt fills only an int. Its default seeds
    // that int, so an absent member keeps it.
    int mask = static_cast<int>(outcomes.orientationMask);
    if (!readText(block, "delivery", delivery, reason)
        || !readInt(block, "channelType", outcomes.channelType, reason)
        || !readText(block, "userId", outcomes.userId, reason)
        || !readText(block, "userToken", outcomes.userToken, reason)
        || !readInt(block, "initResult", outcomes.initResult, reason)
        || !readInt(block, "loginAnswer", outcomes.loginAnswer, reason)
        || !readInt(block, "loginResult", outcomes.loginResult, reason)
        || !readInt(block, "payAnswer", outcomes.payAnswer, reason)
        || !readInt(block, "payResult", outcomes.payResult, reason)
        || !readInt(block, "orientationMask", mask, reason))
        return fail();
    outcomes.orientationMask = mask;
    // An absent or empty "delivery" and "automatic" both keep the default delivery; any other word
    // fails the whole block.
    if (delivery == "held") {
        outcomes.delivery = Delivery::Held;
    } else if (!delivery.empty() && delivery != "automatic") {
        reason = "\"delivery\" is neither \"automatic\" nor \"held\"";
        return fail();
    }
    // "config" is optional, but every value in it must be text. One non-text value fails the
    // block, and the keys already copied are dropped with it.
    if (const JsonValue* config = block.find("config")) {
        if (!config->isObject()) {
            reason = "\"config\" is not an object";
            return fail();
        }
        for (const auto& [key, value] : config->members()) {
            if (!value.isString()) {
                reason = "the config value of \"" + key + "\" is not a text";
                return fail();
            }
            outcomes.config[key] = value.asString();
        }
    }
    return outcomes;
}

ChannelSDK& ChannelSDK::shared()
{
    static ChannelSDK instance;
    return instance;
}

void ChannelSDK::record(std::string name, JsonValue arguments)
{
    m_calls.push_back({ std::move(name), std::move(arguments) });
}

// Copies the matching calls in the order they were recorded; the vector is empty when none match.
std::vector<ChannelSDK::Call> ChannelSDK::callsNamed(std::string_view name) const
{
    std::vector<Call> out;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(out),
        [name](const Call& c) { return c.name == name; });
    return out;
}

void ChannelSDK::emit(Event event, const char* name, JsonValue userInfo)
{
    // Held answers queue in emission order, and several answers for the same event can wait at
    // once.
    if (m_outcomes.delivery == Delivery::Held) {
        m_held.push_back({ event, name, std::move(userInfo) });
        return;
    }
    // The channel answers later, never from inside the call that asked.
    dispatchToMain(
        [this, generation = m_generation, name = std::string(name), userInfo = std::move(userInfo)] {
            // A reset between emit and this callback bumps m_generation, so a stale answer is
            // dropped. For example, emitted at generation 3, reset makes it 4, and nothing is
            // posted.
            if (generation == m_generation)
                NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
        });
}

bool ChannelSDK::deliverHeld(Event event, std::optional<int> resultCode)
{
    // Takes the oldest held answer for this event and returns false when there is none. A given
    // resultCode replaces the "error" set at emission: a login held with error 0 and delivered
    // with 5 posts error 5.
    auto it
        = std::find_if(m_held.begin(), m_held.end(), [event](const Result& r) { return r.event == event; });
    if (it == m_held.end())
        return false;
    // The answer is moved out and erased before the post, so a later deliverHeld for the same
    // event takes the next one.
    Result result = std::move(*it);
    m_held.erase(it);
    if (resultCode)
        result.userInfo.set("error", *resultCode);
    NotificationCenter::defaultCenter().post(result.name, nullptr, result.userInfo);
    return true;
}

void ChannelSDK::postPauseOver()
{
    NotificationCenter::defaultCenter().post(kPauseOverNotification, nullptr, JsonValue::object());
}

void ChannelSDK::reset()
{
    m_outcomes = Outcomes {};
    m_initialised = false;
    m_userId.clear();
    m_orderSequence = 0;
    // Bumping the generation voids answers already handed to dispatchToMain but not yet posted;
    // clearing m_held voids the held ones.
    ++m_generation;
    m_calls.clear();
    m_held.clear();
}

void ChannelSDK::initWithConfig(const Config& config, Application*, const JsonValue& launchOptions)
{
    JsonValue arguments = JsonValue::object();
    arguments.set("productKey", config.productKey);
    arguments.set("productCode", config.productCode);
    arguments.set("launchOptions", launchOptions);
    record("init", std::move(arguments));
    // Success depends only on initResult being 0. A second init is recorded again and re-decides
    // m_initialised.
    m_initialised = m_outcomes.initResult == 0;
    JsonValue userInfo = JsonValue::object();
    userInfo.set("error", m_outcomes.initResult);
    emit(Event::Init, kInitFinishedNotification, std::move(userInfo));
}

int ChannelSDK::login()
{
    record("login");
    // The call is recorded even when refused, and a refusal posts no notification.
    if (!m_initialised) {
        systemLog("ChannelSDK: login asked before a successful init");
        return -1;
    }
    // A nonzero loginAnswer is the synchronous refusal returned to the caller with nothing posted;
    // loginResult is the error carried by the later notification.
    if (m_outcomes.loginAnswer != 0)
        return m_outcomes.loginAnswer;
    JsonValue userInfo = JsonValue::object();
    userInfo.set("error", m_outcomes.loginResult);
    // m_userId is set when the answer is emitted, not when it is delivered. Without a configured
    // token, a fresh UUID is sent on each successful login.
    if (m_outcomes.loginResult == 0) {
        m_userId = m_outcomes.userId;
        userInfo.set("user_token", m_outcomes.userToken.empty() ? makeUuidString() : m_outcomes.userToken);
    }
    emit(Event::Login, kLoginResultNotification, std::move(userInfo));
    return 0;
}

void ChannelSDK::logout()
{
    record("logout");
    // Needs no init and always reports error 0.
    m_userId.clear();
    JsonValue userInfo = JsonValue::object();
    userInfo.set("error", 0);
    emit(Event::Logout, kLogoutResultNotification, std::move(userInfo));
}

std::optional<std::string> ChannelSDK::configValue(std::string_view key) const
{
    auto it = m_outcomes.config.find(key);
    if (it == m_outcomes.config.end())
        return std::nullopt;
    return it->second;
}

void ChannelSDK::updateRole(const RoleInfo& role, bool isCreate)
{
    JsonValue arguments = JsonValue::object();
    arguments.set("role", role.toJson());
    arguments.set("isCreate", isCreate);
    record("updateRole", std::move(arguments));
}

int ChannelSDK::pay(const OrderInfo& order, const RoleInfo& role)
{
    JsonValue arguments = JsonValue::object();
    arguments.set("order", order.toJson());
    arguments.set("role", role.toJson());
    record("pay", std::move(arguments));
    // Like login, the call is recorded before it is checked, so refused payments still appear in
    // callsNamed("pay").
    if (!m_initialised) {
        systemLog("ChannelSDK: payment asked before a successful init");
        return -1;
    }
    if (m_outcomes.payAnswer != 0)
        return m_outcomes.payAnswer;
    JsonValue userInfo = JsonValue::object();
    userInfo.set("error", m_outcomes.payResult);
    // Only payments that reach emission take a number: after reset the first is "SIM1", and
    // payments refused earlier use none.
    userInfo.set("orderId", "SIM" + std::to_string(++m_orderSequence));
    userInfo.set("cpOrderId", order.gameOrderId);
    emit(Event::Recharge, kRechargeResultNotification, std::move(userInfo));
    return 0;
}

void ChannelSDK::applicationWillResignActive(Application*)
{
    record("applicationWillResignActive");
}

void ChannelSDK::applicationDidEnterBackground(Application*)
{
    record("applicationDidEnterBackground");
}

void ChannelSDK::applicationWillEnterForeground(Application*)
{
    record("applicationWillEnterForeground");
}

void ChannelSDK::applicationDidBecomeActive(Application*)
{
    record("applicationDidBecomeActive");
}

void ChannelSDK::applicationWillTerminate(Application*)
{
    record("applicationWillTerminate");
}

void ChannelSDK::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    Application*, std::string_view deviceToken)
{
    JsonValue arguments = JsonValue::object();
    // Only the token's length in bytes is recorded, not its content.
    arguments.set("deviceTokenBytes", static_cast<int64_t>(deviceToken.size()));
    record("applicationDidRegisterForRemoteNotificationsWithDeviceToken", std::move(arguments));
}

void ChannelSDK::applicationDidFailToRegisterForRemoteNotificationsWithError(
    Application*, std::string_view error)
{
    JsonValue arguments = JsonValue::object();
    arguments.set("error", error);
    record("applicationDidFailToRegisterForRemoteNotificationsWithError", std::move(arguments));
}

bool ChannelSDK::applicationHandleOpenURL(std::string_view url, Application*)
{
    JsonValue arguments = JsonValue::object();
    arguments.set("url", url);
    record("applicationHandleOpenURL", std::move(arguments));
    // The URL handlers record the call and always report the URL as not handled.
    return false;
}

bool ChannelSDK::applicationOpenURLSourceApplicationAnnotation(
    std::string_view url, std::string_view sourceApplication, Application*, const JsonValue& annotation)
{
    JsonValue arguments = JsonValue::object();
    arguments.set("url", url);
    arguments.set("sourceApplication", sourceApplication);
    arguments.set("annotation", annotation);
    record("applicationOpenURLSourceApplicationAnnotation", std::move(arguments));
    return false;
}

bool ChannelSDK::applicationOpenURLOptions(std::string_view url, Application*, const JsonValue& options)
{
    JsonValue arguments = JsonValue::object();
    arguments.set("url", url);
    arguments.set("options", options);
    record("applicationOpenURLOptions", std::move(arguments));
    return false;
}

bool ChannelSDK::applicationContinueUserActivity(Application*, const JsonValue& userActivity)
{
    JsonValue arguments = JsonValue::object();
    arguments.set("userActivity", userActivity);
    record("applicationContinueUserActivity", std::move(arguments));
    return false;
}

long ChannelSDK::applicationSupportedInterfaceOrientationsForWindow(Application*, const Window*)
{
    record("applicationSupportedInterfaceOrientationsForWindow");
    // Returns the configured mask, or the default of Outcomes when the settings give none.
    return m_outcomes.orientationMask;
}

} // namespace platform
