/*
 * Starts the channel SDK, registers the app with the maker server, and forwards the host's
 * application lifecycle and URL calls to the channel SDK. The launch call subscribes to the
 * channel's notifications, applies the settings' channel block, points SDKCategory's channel
 * source at the channel and starts the channel's init. The init-finished notification then runs
 * doInitWithAppId, which fills the SDKCategory singleton and posts the init request, either at
 * once or when the network watcher reports. The server's reply is reposted as the kInitCallBack
 * notification, and a failed request is retried on a timer with a growing delay. Callbacks hold a
 * weak copy of m_alive and do nothing once the instance is gone.
 */
#include "sdk/StatisticsSDKAPI.h"

#include <algorithm>

#include "platform/channel/ChannelSDK.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/views/Window.h"
#include "rt2/core/Base64.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/JsonText.h"
#include "sdk/NetworkReachabilityManager.h"
#include "sdk/PreservationData.h"
#include "sdk/QZNetWorkManager.h"
#include "sdk/SDKCategory.h"
#include "sdk/SDKSettings.h"

namespace {

using platform::JsonValue;

// The text saved as the network mode for each reachability status; a value outside the four cases
// gives nullptr, and nothing is saved.
const char* netModeText(NetworkReachabilityManager::Status status)
{
    switch (status) {
    case NetworkReachabilityManager::Status::Unknown:
        return "未知网络";
    case NetworkReachabilityManager::Status::NotReachable:
        return "无服务";
    case NetworkReachabilityManager::Status::ReachableViaWWAN:
        return "4G";
    case NetworkReachabilityManager::Status::ReachableViaWiFi:
        return "WIFI";
    }
    return nullptr;
}

} // namespace

StatisticsSDKAPI& StatisticsSDKAPI::sharedInstance()
{
    static StatisticsSDKAPI instance;
    return instance;
}

// m_alive points at this instance; asynchronous callbacks keep weak copies and lock them, so they
// stop running once the destructor has released it.
StatisticsSDKAPI::StatisticsSDKAPI()
    : m_networkMonitor(NetworkReachabilityManager::sharedManager())
    , m_alive(std::make_shared<StatisticsSDKAPI*>(this))
{
    // Both flags are removed when the singleton is first built, so no value from an earlier run is
    // seen.
    auto& defaults = platform::UserDefaults::standard();
    defaults.remove("isInit");
    defaults.remove("isLogin");
}

StatisticsSDKAPI::~StatisticsSDKAPI()
{
    // Undoes what the instance set up: the observers, both timers and, only if doInitWithAppId
    // started it, the shared network watcher along with its callback.
    for (platform::ObserverToken token : m_observers)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    if (m_pollTimer)
        platform::RunLoop::main().cancelTimer(m_pollTimer);
    if (m_initRetryTimer)
        platform::RunLoop::main().cancelTimer(m_initRetryTimer);
    if (m_usesNetworkMonitor) {
        m_networkMonitor.stopMonitoring();
        m_networkMonitor.setReachabilityStatusChangeBlock(nullptr);
    }
}

void StatisticsSDKAPI::observe(
    const char* name, void (StatisticsSDKAPI::*handler)(const platform::Notification&))
{
    // The handler captures this as a raw pointer; the token kept in m_observers is what lets the
    // destructor remove it.
    m_observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(name,
        [this, handler](const platform::Notification& notification) { (this->*handler)(notification); }));
}

void StatisticsSDKAPI::copyIfPresent(JsonValue& to, std::string_view key, const JsonValue& from)
{
    // JSON null counts as absent, so a missing reply member leaves its key out of the posted
    // notification.
    if (!from.isNull())
        to.set(key, from);
}

void StatisticsSDKAPI::post(const char* name, JsonValue userInfo)
{
    platform::NotificationCenter::defaultCenter().post(name, nullptr, std::move(userInfo));
}

void StatisticsSDKAPI::takeLastWindow()
{
    auto windows = platform::applicationWindows();
    // The last of the application windows, or null when there are none; it is passed along with
    // the init request.
    m_window = windows.empty() ? nullptr : windows.back();
}

bool StatisticsSDKAPI::applicationDidFinishLaunchingWithOptionsDornKeyDornCodeGameidChennleId(
    platform::Application* application, const JsonValue& launchOptions, std::string_view dornKey,
    std::string_view dornCode, std::string_view gameid, std::string_view chennleId)
{
    observe(platform::ChannelSDK::kLoginResultNotification, &StatisticsSDKAPI::ostraLoginResult);
    observe(platform::ChannelSDK::kLogoutResultNotification, &StatisticsSDKAPI::ostraLogoutResult);
    observe(platform::ChannelSDK::kRechargeResultNotification, &StatisticsSDKAPI::ostraRechargeResult);
    observe(platform::ChannelSDK::kPauseOverNotification, &StatisticsSDKAPI::ostraPauseOver);
    observe(platform::ChannelSDK::kInitFinishedNotification, &StatisticsSDKAPI::ostraInitResult);
    // gameid becomes the app id, and chennleId becomes the channel key later stored as
    // SDKCategory's pf, the appkey of the request signature.
    m_APP_ID = std::string(gameid);
    m_CH_CLIS = std::string(chennleId);

    platform::ChannelSDK& channel = platform::ChannelSDK::shared();
    const JsonValue& block = SDKSettings::current().channel;
    // With no block, the channel keeps its outcomes; a block that does not parse is logged with
    // its problem and ignored rather than stopping the launch.
    if (!block.isNull()) {
        std::string problem;
        if (auto outcomes = platform::ChannelSDK::Outcomes::fromJson(block, &problem))
            channel.setOutcomes(std::move(*outcomes));
        else
            platform::systemLog("SDK settings: the channel block is not used: " + problem);
    }
    // The public parameters of every request read the channel's type and custom channel.
    SDKCategory::setChannelSource({
        [] { return std::optional(platform::ChannelSDK::shared().channelType()); },
        [](std::string_view key) { return platform::ChannelSDK::shared().configValue(key); },
    });
    // Started last, after the observers and the channel source are in place, so an init-finished
    // notification posted at once still finds its observer; the method always returns true.
    channel.initWithConfig({ std::string(dornKey), std::string(dornCode) }, application, launchOptions);
    return true;
}

void StatisticsSDKAPI::ostraInitResult(const platform::Notification& notification)
{
    platform::systemLog(
        "init result:" + notification.name + " " + redactJson(notification.userInfo).serialize());
    // A non-zero "error" stops here, without registering with the maker server.
    if (notification.userInfo["error"].intValue() != 0) {
        platform::systemLog("渠道初始化失败");
        return;
    }
    platform::systemLog("初始化成功");
    // The channel type is passed as decimal text and stored as SDKCategory's dornchanel.
    doInitWithAppId(m_APP_ID, m_CH_CLIS, std::to_string(platform::ChannelSDK::shared().channelType()));
}

// The pause-over notification is observed but needs no action here.
void StatisticsSDKAPI::ostraPauseOver(const platform::Notification&)
{
}

void StatisticsSDKAPI::doInitWithAppId(
    std::string_view appId, std::string_view chennleId, std::string_view channel)
{
    SDKCategory& category = SDKCategory::shareSingle();
    category.setSdkappid(std::string(appId));
    category.setPf(std::string(chennleId));
    category.setDornchanel(std::string(channel));
    takeLastWindow();

    NetworkReachabilityManager& monitor = m_networkMonitor;
    m_usesNetworkMonitor = true;
    auto storeMode = [](NetworkReachabilityManager::Status status) {
        const char* mode = netModeText(status);
        if (mode)
            PreservationData::saveNSStringValueWith(mode, PreservationData::kNetMode);
        return mode;
    };
    std::string id(appId), key(chennleId);
    // Until "notFirst" is set, registration waits for the network watcher; this method does not
    // set that flag.
    if (!platform::UserDefaults::standard().getBool("notFirst")) {
        // Registers on the first report; while the network is down it tries again at the next one.
        monitor.setReachabilityStatusChangeBlock(
            [this, storeMode, id, key](NetworkReachabilityManager::Status status) {
                // Each report stores the mode first; a status with no text stops here.
                const char* mode = storeMode(status);
                if (!mode)
                    return;
                addQZAppId(id, key, mode);
                // A NotReachable report still attempts registration but keeps watching; any other
                // report stops the watcher, leaving further attempts to retryInitLater.
                if (status != NetworkReachabilityManager::Status::NotReachable)
                    m_networkMonitor.stopMonitoring();
            });
        monitor.startMonitoring();
        return;
    }
    // Later runs: the watcher only keeps the stored mode current, and registration happens at once
    // with the mode saved earlier, or "" when none is stored.
    monitor.setReachabilityStatusChangeBlock(
        [storeMode](NetworkReachabilityManager::Status status) { storeMode(status); });
    monitor.startMonitoring();
    auto stored = PreservationData::loadNSStringValueWithKey(PreservationData::kNetMode);
    addQZAppId(id, key, stored ? SDKCategory::textOf(*stored) : std::string());
}

// The three arguments are not used: the body holds only "info", the compact JSON text of an empty
// object.
void StatisticsSDKAPI::addQZAppId(std::string_view, std::string_view, std::string_view)
{
    JsonValue body = JsonValue::object();
    body.set("info", convertToJsonData(JsonValue::object()));
    std::weak_ptr<StatisticsSDKAPI*> alive = m_alive;
    QZNetWorkManager::shareManager().post(
        "/v1/game/init?", body, m_window.get(),
        [alive](const JsonValue& reply) {
            auto self = alive.lock();
            if (!self)
                return;
            // Any reply resets the retry delay to its first value, whatever its code, since the
            // server answered.
            platform::systemLog("respontobject ===" + redactJson(reply).serialize());
            (*self)->m_initRetryDelay = kInitRetryFirstDelay;
            const JsonValue& data = reply["data"];
            JsonValue userInfo = JsonValue::object();
            // textOf lets both a numeric 1 and the text "1" count as success; only then are "time"
            // and "gameid" copied and the game id saved.
            if (SDKCategory::textOf(reply["code"]) == "1") {
                platform::systemLog("init suss-----" + reply["msg"].description());
                copyIfPresent(userInfo, "time", data["time"]);
                copyIfPresent(userInfo, "gameid", data["gameid"]);
                if (!data["gameid"].isNull())
                    PreservationData::saveNSStringValueWith(data["gameid"], PreservationData::kGameId);
            } else {
                platform::systemLog("init fail-----" + reply["msg"].description());
            }
            // "code", "msg" and "data" are copied on success and failure alike, so listeners of
            // kInitCallBack read the outcome from "code".
            copyIfPresent(userInfo, "code", reply["code"]);
            copyIfPresent(userInfo, "msg", reply["msg"]);
            copyIfPresent(userInfo, "data", data);
            (*self)->post(kInitCallBack, std::move(userInfo));
        },
        [alive](const std::optional<JsonValue>&) {
            // Nothing else would register this process: the network watcher has stopped
            // once the network looked reachable.
            if (auto self = alive.lock())
                (*self)->retryInitLater();
        });
}

void StatisticsSDKAPI::retryInitLater()
{
    // At most one retry is pending at a time; a failure while the timer waits schedules nothing
    // more.
    if (m_initRetryTimer)
        return;
    double delay = m_initRetryDelay;
    // Doubling with a cap: successive waits are the first delay, twice it, four times it and so
    // on, up to kInitRetryLongestDelay, until a reply resets them.
    m_initRetryDelay = std::min(delay * 2, kInitRetryLongestDelay);
    platform::systemLog("init: the maker server did not answer; trying again in "
        + std::to_string(static_cast<int>(delay)) + " s");
    std::weak_ptr<StatisticsSDKAPI*> alive = m_alive;
    m_initRetryTimer = platform::RunLoop::main().addTimer(delay, false, [alive] {
        // m_initRetryTimer is cleared before posting, so a failure of this attempt can schedule
        // the next one.
        auto self = alive.lock();
        if (!self)
            return;
        (*self)->m_initRetryTimer = 0;
        (*self)->addQZAppId({}, {}, {});
    });
}

void StatisticsSDKAPI::applicationWillResignActive(platform::Application* application)
{
    platform::ChannelSDK::shared().applicationWillResignActive(application);
}

void StatisticsSDKAPI::applicationDidEnterBackground(platform::Application* application)
{
    platform::ChannelSDK::shared().applicationDidEnterBackground(application);
}

void StatisticsSDKAPI::applicationWillEnterForeground(platform::Application* application)
{
    platform::ChannelSDK::shared().applicationWillEnterForeground(application);
}

void StatisticsSDKAPI::applicationDidBecomeActive(platform::Application* application)
{
    platform::ChannelSDK::shared().applicationDidBecomeActive(application);
}

void StatisticsSDKAPI::applicationWillTerminate(platform::Application* application)
{
    platform::ChannelSDK::shared().applicationWillTerminate(application);
}

void StatisticsSDKAPI::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    platform::Application* application, std::string_view deviceToken)
{
    platform::ChannelSDK::shared().applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        application, deviceToken);
}

void StatisticsSDKAPI::applicationDidFailToRegisterForRemoteNotificationsWithError(
    platform::Application* application, std::string_view error)
{
    platform::ChannelSDK::shared().applicationDidFailToRegisterForRemoteNotificationsWithError(
        application, error);
}

bool StatisticsSDKAPI::applicationHandleOpenURL(platform::Application* application, std::string_view url)
{
    // Each URL handler reports true, whatever the channel does with the URL.
    platform::ChannelSDK::shared().applicationHandleOpenURL(url, application);
    return true;
}

bool StatisticsSDKAPI::applicationOpenURLSourceApplicationAnnotation(platform::Application* application,
    std::string_view url, std::string_view sourceApplication, const JsonValue& annotation)
{
    platform::ChannelSDK::shared().applicationOpenURLSourceApplicationAnnotation(
        url, sourceApplication, application, annotation);
    return true;
}

bool StatisticsSDKAPI::applicationOpenURLOptions(
    platform::Application* application, std::string_view url, const JsonValue& options)
{
    platform::ChannelSDK::shared().applicationOpenURLOptions(url, application, options);
    return true;
}

bool StatisticsSDKAPI::applicationContinueUserActivityRestorationHandler(platform::Application* application,
    const JsonValue& userActivity, const std::function<void(const JsonValue&)>&)
{
    platform::ChannelSDK::shared().applicationContinueUserActivity(application, userActivity);
    return true;
}

long StatisticsSDKAPI::applicationSupportedInterfaceOrientationsForWindow(
    platform::Application* application, const platform::Window* window)
{
    platform::ChannelSDK& channel = platform::ChannelSDK::shared();
    long answer = channel.applicationSupportedInterfaceOrientationsForWindow(application, window);
    // The channel is asked for every type, but its answer is returned only for the two types
    // below; every other type gets 30.
    int type = channel.channelType();
    // These two channels decide the orientations themselves.
    if (type == 711 || type == 39)
        return answer;
    return 30;
}

std::string StatisticsSDKAPI::convertToJsonData(const JsonValue& object)
{
    // Serialized by makerCompactJson, the form used for the "info" member of the init body.
    return makerCompactJson(object);
}

std::string StatisticsSDKAPI::base64DecodeString(std::string_view text)
{
    // Logs the encoded input in full before decoding it.
    platform::systemLog("string===" + std::string(text));
    return vesko::base64Decode(text.data(), text.size());
}
