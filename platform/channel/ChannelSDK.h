#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"

namespace platform {

class Application;
class Window;

// The channel aggregation SDK as the maker SDK uses it: account login and logout, payments,
// role updates, the application's life cycle. On this platform it is simulated: no login
// screen, no payment sheet. Each call is recorded, and each result is posted on the default
// notification centre (no object, userInfo a dictionary) the way the channel's own package
// posts it, with the outcome that the settings block or a test chose.
//
// Results are either posted on the main run loop after the call returns (automatic), or held
// until a test delivers them (held), so that a test can look at the state in between or
// answer with a result code of its own. Main thread.
class ChannelSDK {
public:
    // The notifications, each with the result code under "error" (0 = success) where the
    // channel reports one.
    static constexpr const char* kInitFinishedNotification = "ChannelSDKInitFinishedNotification";
    // Also "user_token": the channel's login token.
    static constexpr const char* kLoginResultNotification = "ChannelSDKLoginResultNotification";
    static constexpr const char* kLogoutResultNotification = "ChannelSDKLogoutResultNotification";
    // Also "orderId" (the channel's order id) and "cpOrderId" (the game's order id of the payment).
    static constexpr const char* kRechargeResultNotification = "ChannelSDKRechargeResultNotification";
    static constexpr const char* kPauseOverNotification = "ChannelSDKPauseOverNotification";

    // The payment's result codes the channel documents besides 0.
    static constexpr int kPayFailed = -400;
    static constexpr int kPayCancelled = -401;

    enum class Delivery { Automatic, Held };
    enum class Event { Init, Login, Logout, Recharge };

    // What the simulated channel answers. Read from a settings block (fromJson) or set by tests.
    struct Outcomes {
        Delivery delivery = Delivery::Automatic;
        int channelType = 1;
        std::string userId = "10001";
        // The login token; empty: a new random token for every login.
        std::string userToken;
        // The channel's configuration values ("customchl" and the like).
        std::map<std::string, std::string, std::less<>> config;
        int initResult = 0;
        // What the login and pay calls answer at once; non-zero: refused, no result follows.
        int loginAnswer = 0;
        int payAnswer = 0;
        // The result codes posted later.
        int loginResult = 0;
        int payResult = 0;
        // The orientation mask the channel answers for a window (all four orientations).
        long orientationMask = 30;

        // A settings block:
        //   {"delivery": "automatic" | "held", "channelType": 1, "userId": "...",
        //    "userToken": "...", "config": {"customchl": "..."}, "initResult": 0,
        //    "loginAnswer": 0, "loginResult": 0, "payAnswer": 0, "payResult": 0,
        //    "orientationMask": 30}
        // Every member is optional; unknown members are ignored. nullopt, with the reason,
        // for a block that is not an object or a member of the wrong type.
        static std::optional<Outcomes> fromJson(const JsonValue& block, std::string* error = nullptr);
    };

    struct Config {
        std::string productKey;
        std::string productCode;
    };

    struct OrderInfo {
        std::string goodsId;
        std::string productName;
        std::string gameOrderId;
        int count = 1;
        double amount = 0;
        std::string callbackUrl;
        std::string extraParams;

        JsonValue toJson() const;
    };

    struct RoleInfo {
        std::string serverName;
        std::string roleName;
        std::string serverId;
        std::string roleId;
        std::string balance;
        std::string vipLevel;
        std::string level;
        std::string partyName;

        JsonValue toJson() const;
    };

    // One call as it was made: its name and its arguments (secrets included; the record
    // stays in memory and is never logged).
    struct Call {
        std::string name;
        JsonValue arguments;
    };

    static ChannelSDK& shared();

    ChannelSDK() = default;
    ChannelSDK(const ChannelSDK&) = delete;
    ChannelSDK& operator=(const ChannelSDK&) = delete;

    void setOutcomes(Outcomes outcomes) { m_outcomes = std::move(outcomes); }
    const Outcomes& outcomes() const { return m_outcomes; }

    // The channel's operations.
    void initWithConfig(const Config& config, Application* application, const JsonValue& launchOptions);
    bool isInitialised() const { return m_initialised; }
    // Shows the channel's login (here: logs in as the configured user). 0 when the login
    // started; the result follows as a login-result notification.
    int login();
    void logout();
    // The logged-in user's id; "" before a login.
    std::string userId() const { return m_userId; }
    int channelType() const { return m_outcomes.channelType; }
    std::optional<std::string> configValue(std::string_view key) const;
    void updateRole(const RoleInfo& role, bool isCreate);
    // 0 when the payment started; the result follows as a recharge-result notification.
    int pay(const OrderInfo& order, const RoleInfo& role);

    // Life-cycle and system forwards: recorded; the simulated channel has nothing to do.
    void applicationWillResignActive(Application* application);
    void applicationDidEnterBackground(Application* application);
    void applicationWillEnterForeground(Application* application);
    void applicationDidBecomeActive(Application* application);
    void applicationWillTerminate(Application* application);
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        Application* application, std::string_view deviceToken);
    void applicationDidFailToRegisterForRemoteNotificationsWithError(
        Application* application, std::string_view error);
    bool applicationHandleOpenURL(std::string_view url, Application* application);
    bool applicationOpenURLSourceApplicationAnnotation(std::string_view url,
        std::string_view sourceApplication, Application* application, const JsonValue& annotation);
    bool applicationOpenURLOptions(std::string_view url, Application* application, const JsonValue& options);
    bool applicationContinueUserActivity(Application* application, const JsonValue& userActivity);
    long applicationSupportedInterfaceOrientationsForWindow(Application* application, const Window* window);

    // Test control. Posts the earliest held result of that event, with its own result code
    // or the given one; false when none is held.
    bool deliverHeld(Event event, std::optional<int> resultCode = std::nullopt);
    size_t heldCount() const { return m_held.size(); }
    // The channel's pause-over notice (sent when its own screens close).
    void postPauseOver();

    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<Call> callsNamed(std::string_view name) const;
    void clearCalls() { m_calls.clear(); }

    // Back to a fresh, uninitialised channel with default outcomes; held results are dropped.
    void reset();

private:
    struct Result {
        Event event;
        std::string name;
        JsonValue userInfo;
    };

    void record(std::string name, JsonValue arguments = JsonValue::object());
    void emit(Event event, const char* name, JsonValue userInfo);

    Outcomes m_outcomes;
    bool m_initialised = false;
    std::string m_userId;
    uint64_t m_orderSequence = 0;
    // Bumped by reset(), so that results queued before it are not posted after it.
    uint64_t m_generation = 0;
    std::vector<Call> m_calls;
    std::deque<Result> m_held;
};

} // namespace platform
