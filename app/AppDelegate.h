#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppShellSettings.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/views/Responder.h"

namespace platform {
class Application;
class ViewController;
class Window;
} // namespace platform

class StatisticsSDKAPI;
class VeskoNativeIOS;

// The application delegate. At launch it creates and configures the runtime's host, puts the
// runtime's root view into the app's view controller, registers the game's bridge names and
// starts the start page (at once, or when the network first becomes reachable). Afterwards it
// forwards the application's life cycle to the maker SDK, turns background and foreground into
// the runtime's pause and resume, and answers the game's bridge calls: the maker SDK's start,
// login and logout ("goToLogin", "reloadWin"), payments, role reports, the store screens and
// "sendToJS". Main thread.
class AppDelegate : public platform::Responder {
public:
    // The orientations the application allows: all four.
    static constexpr long kSupportedInterfaceOrientations = 30;
    // The game's id on the maker server.
    static constexpr const char* kGameId = "3692";

    // Every report of the runtime ("@onState", "@onError", "@onJSError", "@onResourceError")
    // after it was logged; the headless runner watches them.
    using ReportObserver = std::function<void(const std::string& name, const std::string& value)>;

    explicit AppDelegate(AppShellSettings settings = {});
    // Uses `facade` instead of the shared maker SDK facade (tests give each delegate its own).
    AppDelegate(AppShellSettings settings, StatisticsSDKAPI& facade);
    // Tears the runtime down (`destroy`) and leaves the notification centre.
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Life cycle.
    bool applicationDidFinishLaunchingWithOptions(
        platform::Application* application, const platform::JsonValue& launchOptions);
    void applicationWillResignActive(platform::Application* application);
    void applicationDidEnterBackground(platform::Application* application);
    void applicationWillEnterForeground(platform::Application* application);
    void applicationDidBecomeActive(platform::Application* application);
    void applicationWillTerminate(platform::Application* application);
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        platform::Application* application, std::string_view deviceToken);
    void applicationDidFailToRegisterForRemoteNotificationsWithError(
        platform::Application* application, std::string_view error);
    long applicationSupportedInterfaceOrientationsForWindow(
        platform::Application* application, const platform::Window* window);
    bool applicationHandleOpenURL(platform::Application* application, std::string_view url);
    bool applicationOpenURLSourceApplicationAnnotation(platform::Application* application,
        std::string_view url, std::string_view sourceApplication, const platform::JsonValue& annotation);
    bool applicationOpenURLOptions(
        platform::Application* application, std::string_view url, const platform::JsonValue& options);
    bool applicationContinueUserActivityRestorationHandler(platform::Application* application,
        const platform::JsonValue& userActivity,
        const std::function<void(const platform::JsonValue&)>& restorationHandler);

    std::shared_ptr<platform::Window> window() const { return m_window; }
    void setWindow(std::shared_ptr<platform::Window> window) { m_window = std::move(window); }

    // The game's bridge.

    // Registers the twelve names the game calls, in their fixed order.
    void setExternalInterfaces();
    // Starts the maker SDK and observes its initialisation, login and logout results, once: a
    // repeated call answers from the current state (a login already made goes to the game
    // again).
    void initSdk();
    void initCallBack(const platform::Notification& notification);
    void loginCallBack(const platform::Notification& notification);
    void logoutCallBack(const platform::Notification& notification);
    // A purchase asked for by the game: its JSON becomes an order for the maker SDK.
    void pay(const std::string& value);
    // The game's role: its JSON becomes a role report for the maker SDK.
    void reportRole(const std::string& value);

    // The maker SDK's dictionaries made from the game's JSON (a value that is not a JSON
    // object gives only the constant entries).
    static platform::JsonValue orderDictionary(const platform::JsonValue& game);
    static platform::JsonValue roleDictionary(const platform::JsonValue& game);

    void setReportObserver(ReportObserver observer) { m_reportObserver = std::move(observer); }

    // State, for the runner and tests.
    const std::shared_ptr<VeskoNativeIOS>& native() const { return m_native; }
    const AppShellSettings& settings() const { return m_settings; }
    const std::string& loginCon() const { return m_loginCon; }
    bool isVeskoOk() const { return m_isVeskoOk; }
    bool needToCallVeskoLogin() const { return m_needToCallVeskoLogin; }
    const platform::JsonValue& enableActivity() const { return m_enableActivity; }
    const platform::JsonValue& enableSource() const { return m_enableSource; }

private:
    void observe(const char* name, void (AppDelegate::*handler)(const platform::Notification&));
    // Registers a bridge name. A call already on its way to the main queue when the delegate
    // goes is dropped.
    void addBridge(const std::string& name, std::function<void(AppDelegate&, const std::string&)> handler);
    void report(const std::string& name, const std::string& value);
    void sendToGame(const std::string& name, const std::string& value);
    // A mini-game host object the game made ({"type", "obj", "data"}): the one-shot calls the
    // native screens answer (toasts, modal dialogs, loading, action sheets); any other type
    // answers "fail" at once.
    void createHostObject(const std::string& value);
    void answerHostObject(int64_t obj, const char* cmd, platform::JsonValue data);
    // Presents a screen over whatever the window shows; false when there is nothing to show it on.
    bool presentOverGame(std::shared_ptr<platform::ViewController> screen);

    std::shared_ptr<VeskoNativeIOS> m_native;
    platform::Application* m_app { nullptr };
    platform::JsonValue m_launchOptions;
    // Copied from the maker SDK's initialisation result, with their JSON types.
    platform::JsonValue m_enableActivity;
    platform::JsonValue m_enableSource;
    std::string m_loginCon;
    bool m_isVeskoOk { false };
    enum class SdkStart { NotStarted, Running, Done };
    SdkStart m_sdkStart { SdkStart::NotStarted };
    bool m_needToCallVeskoLogin { false };
    std::shared_ptr<platform::Window> m_window;

    AppShellSettings m_settings;
    StatisticsSDKAPI& m_facade;
    ReportObserver m_reportObserver;
    std::vector<platform::ObserverToken> m_observers;
    std::shared_ptr<AppDelegate*> m_alive;
};
