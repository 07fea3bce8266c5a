#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace platform {
class Application;
class ViewController;
class Window;
} // namespace platform

class NetworkReachabilityManager;
class ZSUserData;

// The maker SDK's facade, between the app shell, the maker server and the channel SDK. It
// starts the channel SDK, registers the game with the maker server once the channel is ready,
// turns a channel login into a maker-server login, reports roles, creates orders and hands
// them to the channel for payment, and forwards the application's life cycle to the channel.
// Results go out as notifications on the default centre (no object, userInfo a dictionary):
// "initCallBack", "loginCallBack", "logoutCallBack", "sdksubmitUserInfoSuccess",
// "creatOrderCallBack" and "checkOrderIdCallBack". Main thread.
class StatisticsSDKAPI {
public:
    static constexpr const char* kInitCallBack = "initCallBack";
    static constexpr const char* kLoginCallBack = "loginCallBack";
    static constexpr const char* kLogoutCallBack = "logoutCallBack";
    static constexpr const char* kSubmitUserInfoSuccess = "sdksubmitUserInfoSuccess";
    static constexpr const char* kCreatOrderCallBack = "creatOrderCallBack";
    static constexpr const char* kCheckOrderIdCallBack = "checkOrderIdCallBack";

    // The id every gift order carries: the server makes the real order id.
    static constexpr int64_t kGiftOrderCpOrderId = 1661409166119;
    // The channel type whose goods are named by the channel's product list.
    static constexpr int kProductListChannelType = 9999;
    // A refused order's userInfo carries the server's own code under this key.
    static constexpr const char* kServerCodeKey = "server_code";
    // A registration the maker server did not answer (down, or refusing with an error status)
    // is tried again after 2 s, then after twice the wait before, up to a minute, until it is
    // answered.
    static constexpr double kInitRetryFirstDelay = 2;
    static constexpr double kInitRetryLongestDelay = 60;

    static StatisticsSDKAPI& sharedInstance();

    // Clears the user-defaults flags "isInit" and "isLogin" of an earlier run.
    StatisticsSDKAPI();
    // Leaves the notification centre (the shared instance lives for the whole process).
    ~StatisticsSDKAPI();
    StatisticsSDKAPI(const StatisticsSDKAPI&) = delete;
    StatisticsSDKAPI& operator=(const StatisticsSDKAPI&) = delete;

    // Set-up and channel bridge.

    // The facade's start: observes the channel's results, keeps the game id and the channel
    // key, and initialises the channel with the product key and code. Returns true.
    bool applicationDidFinishLaunchingWithOptionsDornKeyDornCodeGameidChennleId(
        platform::Application* application, const platform::JsonValue& launchOptions,
        std::string_view dornKey, std::string_view dornCode, std::string_view gameid,
        std::string_view chennleId);
    void ostraInitResult(const platform::Notification& notification);
    void ostraPauseOver(const platform::Notification& notification);
    // Keeps the request settings and registers with the maker server as soon as the network
    // monitor first reports.
    void doInitWithAppId(std::string_view appId, std::string_view chennleId, std::string_view channel);
    // Sends "/v1/game/init?"; the arguments do not enter the request.
    void addQZAppId(std::string_view appId, std::string_view channelId, std::string_view osNetMode);

    void applicationWillResignActive(platform::Application* application);
    void applicationDidEnterBackground(platform::Application* application);
    void applicationWillEnterForeground(platform::Application* application);
    void applicationDidBecomeActive(platform::Application* application);
    void applicationWillTerminate(platform::Application* application);
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        platform::Application* application, std::string_view deviceToken);
    void applicationDidFailToRegisterForRemoteNotificationsWithError(
        platform::Application* application, std::string_view error);
    bool applicationHandleOpenURL(platform::Application* application, std::string_view url);
    bool applicationOpenURLSourceApplicationAnnotation(platform::Application* application,
        std::string_view url, std::string_view sourceApplication, const platform::JsonValue& annotation);
    bool applicationOpenURLOptions(
        platform::Application* application, std::string_view url, const platform::JsonValue& options);
    bool applicationContinueUserActivityRestorationHandler(platform::Application* application,
        const platform::JsonValue& userActivity,
        const std::function<void(const platform::JsonValue&)>& handler);
    long applicationSupportedInterfaceOrientationsForWindow(
        platform::Application* application, const platform::Window* window);

    static std::string convertToJsonData(const platform::JsonValue& object);
    static std::string base64DecodeString(std::string_view text);

    // Login, logout and role report.

    void sdkLogin();
    void ostraLoginResult(const platform::Notification& notification);
    void doLoginWithData(const platform::JsonValue& data);
    void sdkLoginOut();
    void ostraLogoutResult(const platform::Notification& notification);
    void doExitLoginWith(const platform::JsonValue& ignored);
    void doRoleReport(const platform::JsonValue& roleDictionary);

    // Orders and payment.

    void doCreateOrderNo(platform::JsonValue orderDictionary);
    void ostraRechargeResult(const platform::Notification& notification);
    // Arguments keep the JSON type the caller gives them.
    void doGiftorider(const platform::JsonValue& activityId, const platform::JsonValue& goodsId,
        const platform::JsonValue& amount);
    void doCheckOrderinWith(const platform::JsonValue& orderId);
    // Checks the order now and then every 5 seconds until a final status or the eleventh
    // check; replaces a poll already running. The status and count are not used.
    void runcheckTaskWith(const platform::JsonValue& orderId, int status, int count);

    // Store screen entry. The screens come from the factories of sdk/StoreScreens.h; without
    // one, nothing is shown (one log line).

    // Whether the status bar is in a landscape orientation.
    bool isLandse() const;
    // The gift store, presented from the topmost presented controller of the key window's root.
    void doDiscountGiftBag();
    // The resource pavilion, presented from the key window's root controller only: while that
    // presents another screen, the presentation is refused.
    void doResourcePavilion();
    // The application's front controller: the controller of the first view of the key window
    // (or of the first normal-level window when the key window is above that level), else
    // that window's root controller.
    std::shared_ptr<platform::ViewController> getCurrentVC() const;

    // State.
    int i() const { return m_i; }
    bool TerminatePolling() const { return m_terminatePolling; }
    const std::string& QZUid() const { return m_QZUid; }
    std::shared_ptr<platform::Window> window() const { return m_window; }
    const std::string& APP_ID() const { return m_APP_ID; }
    const std::string& CH_CLIS() const { return m_CH_CLIS; }
    std::shared_ptr<ZSUserData> info() const { return m_info; }
    uint64_t status() const { return m_status; }
    // Empty until an order was created (or asked for) in this process.
    const std::optional<std::string>& aoutom() const { return m_aoutom; }
    const std::optional<std::string>& cp_orderid() const { return m_cp_orderid; }

private:
    void observe(const char* name, void (StatisticsSDKAPI::*handler)(const platform::Notification&));
    void post(const char* name, platform::JsonValue userInfo);
    void takeLastWindow();
    // A reply's value goes into a userInfo only when the reply has one.
    static void copyIfPresent(platform::JsonValue& to, std::string_view key, const platform::JsonValue& from);
    void retryInitLater();

    int m_i = 0;
    bool m_terminatePolling = false;
    std::string m_QZUid;
    std::shared_ptr<platform::Window> m_window;
    std::string m_APP_ID;
    std::string m_CH_CLIS;
    std::shared_ptr<ZSUserData> m_info;
    uint64_t m_status = 0;
    std::optional<std::string> m_aoutom;
    std::optional<std::string> m_cp_orderid;

    std::vector<platform::ObserverToken> m_observers;
    platform::TimerId m_pollTimer = 0;
    uint64_t m_pollGeneration = 0;
    platform::TimerId m_initRetryTimer = 0;
    double m_initRetryDelay = kInitRetryFirstDelay;
    // Taken when the facade is made, so that the shared monitor outlives the shared facade.
    NetworkReachabilityManager& m_networkMonitor;
    bool m_usesNetworkMonitor = false;
    // Handed to the server client's blocks: a reply that arrives after this facade is gone
    // (only a test's own facade ever goes) is dropped.
    std::shared_ptr<StatisticsSDKAPI*> m_alive;
};
