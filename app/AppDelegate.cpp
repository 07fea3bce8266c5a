// The application delegate's launch and life cycle. Its bridge to the game is in
// AppDelegateBridge.cpp.

#include "app/AppDelegate.h"

#include <cstdlib>

#include "app/ViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/images/Color.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Window.h"
#include "rt2/core/RuntimeOptionTable.h"
#include "rt2/core/TextUtils.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "sdk/StatisticsSDKAPI.h"

namespace {

// Any other network state counts as reachable, both at launch and in the offline callback, so the
// game starts on the first state that differs from this string.
constexpr const char* kNotReachable = "NotReachable";

} // namespace

AppDelegate::AppDelegate(AppShellSettings settings)
    : AppDelegate(std::move(settings), StatisticsSDKAPI::sharedInstance())
{
}

// m_alive points back at this delegate; bridge and dialog callbacks hold it only weakly, so once
// the delegate and m_alive are gone their lock fails and they do nothing.
AppDelegate::AppDelegate(AppShellSettings settings, StatisticsSDKAPI& facade)
    : m_settings(std::move(settings))
    , m_facade(facade)
    , m_alive(std::make_shared<AppDelegate*>(this))
{
}

AppDelegate::~AppDelegate()
{
    // The tokens come from initSdk's observe calls; removing each stops the centre from calling a
    // handler that captured this. Before initSdk the list is empty.
    for (platform::ObserverToken token : m_observers)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    if (m_native)
        m_native->destroy();
}

// Returns false only when the host refuses the view controller; bridge names are then not
// registered and the game never starts. Otherwise true, started or waiting for the network.
bool AppDelegate::applicationDidFinishLaunchingWithOptions(
    platform::Application* application, const platform::JsonValue& launchOptions)
{
    // Kept for later: initSdk hands both to the maker SDK, and the exitGame bridge suspends m_app.
    m_app = application;
    m_launchOptions = launchOptions;

    m_window = platform::Window::create(platform::Screen::main().bounds());
    m_window->setBackgroundColor(platform::Color::white());

    m_native = VeskoNativeIOS::create();
    // These defaults are set before the option loop, so an option from the host's configuration
    // overrides them; fpsLogTime stays 30 unless its option is given.
    VeskoNativeConfig& config = m_native->config();
    config.showFPS = false;
    config.fpsLogTime = 30;
    config.disableNativeRender = false;
    config.clearCache = false;
    config.useCutout = true;
    // Options are applied in the order given; for a key mapped to a config field, a later
    // duplicate overwrites an earlier one.
    for (const auto& [key, value] : m_settings.runtimeOptions) {
        // startGame sets these options from the host's configuration, so they are configuration.
        if (key == vesko::option::nativeGLBatch.key) {
            config.enableGLBatch = vesko::parseOptionFlag(value);
        } else if (key == vesko::option::nativeRender.key) {
            // The option says whether native rendering is on while the field says whether it is
            // off, so a flag parsed as true gives disableNativeRender false.
            config.disableNativeRender = !vesko::parseOptionFlag(value);
        } else if (key == vesko::option::transparent.key) {
            config.transparentGameView = vesko::parseOptionFlag(value);
        } else if (key == vesko::option::loadingTimeout.key) {
            // Text that does not begin with a base-10 number gives 0, so "abc" sets loadingTimeout
            // to 0; atoi below behaves the same for fpsLogTime.
            config.loadingTimeout = std::strtoull(value.c_str(), nullptr, 10);
        } else if (key == vesko::option::fpsLogTime.key) {
            config.fpsLogTime = std::atoi(value.c_str());
        } else if (key == vesko::option::preloadPath.key) {
            config.preloadPath = value;
        } else {
            m_native->setOption(key, value);
        }
    }

    // The controller wraps the view the host creates, and the host must accept that controller
    // before anything else is set up.
    auto controller = ViewController::initWithEAGLView(m_native->createEAGLView());
    if (!m_native->initWithViewController(controller))
        return false;

    setExternalInterfaces();

    const std::string startPage = m_settings.resolvedStartPageURL();
    // An empty address is only logged; the game is still started or scheduled with it.
    if (startPage.empty())
        platform::systemLog("no start page: the settings file has no \"startPageURL\"");
    if (m_native->getNetworkState() != kNotReachable) {
        m_native->startGame(startPage);
        return true;
    }
    // Offline: every later change to a reachable state schedules the start; the host starts
    // the game on the first one only. The callback keeps the host and the address, never the
    // delegate; it holds the host weakly, as the host's listener outlives it.
    std::weak_ptr<VeskoNativeIOS> host = m_native;
    m_native->setNetworkStatusChangeCallback([host, startPage](const std::string& state) {
        if (state == kNotReachable)
            return;
        // The start is posted to the main run loop rather than run inside the callback; if the
        // host is gone when it runs, the lock fails and nothing starts.
        platform::RunLoop::main().post([host, startPage] {
            if (auto native = host.lock())
                native->startGame(startPage);
        });
    });
    return true;
}

void AppDelegate::applicationWillResignActive(platform::Application* application)
{
    m_facade.applicationWillResignActive(application);
}

void AppDelegate::applicationDidEnterBackground(platform::Application* application)
{
    // The facade hears of the change first, then the host pauses; foreground mirrors this with
    // resume. Both are skipped while no host exists.
    m_facade.applicationDidEnterBackground(application);
    if (m_native)
        m_native->pause();
}

void AppDelegate::applicationWillEnterForeground(platform::Application* application)
{
    m_facade.applicationWillEnterForeground(application);
    if (m_native)
        m_native->resume();
}

void AppDelegate::applicationDidBecomeActive(platform::Application* application)
{
    m_facade.applicationDidBecomeActive(application);
}

void AppDelegate::applicationWillTerminate(platform::Application* application)
{
    m_facade.applicationWillTerminate(application);
}

void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    platform::Application* application, std::string_view deviceToken)
{
    m_facade.applicationDidRegisterForRemoteNotificationsWithDeviceToken(application, deviceToken);
}

void AppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(
    platform::Application* application, std::string_view error)
{
    m_facade.applicationDidFailToRegisterForRemoteNotificationsWithError(application, error);
}

long AppDelegate::applicationSupportedInterfaceOrientationsForWindow(
    platform::Application* application, const platform::Window* window)
{
    // The channel is told; the application allows every orientation whatever it answers.
    m_facade.applicationSupportedInterfaceOrientationsForWindow(application, window);
    return kSupportedInterfaceOrientations;
}

// Always answers true, whatever the facade does with the address; the other URL and user-activity
// handlers below do the same.
bool AppDelegate::applicationHandleOpenURL(platform::Application* application, std::string_view url)
{
    m_facade.applicationHandleOpenURL(application, url);
    return true;
}

bool AppDelegate::applicationOpenURLSourceApplicationAnnotation(platform::Application* application,
    std::string_view url, std::string_view sourceApplication, const platform::JsonValue& annotation)
{
    m_facade.applicationOpenURLSourceApplicationAnnotation(application, url, sourceApplication, annotation);
    return true;
}

bool AppDelegate::applicationOpenURLOptions(
    platform::Application* application, std::string_view url, const platform::JsonValue& options)
{
    m_facade.applicationOpenURLOptions(application, url, options);
    return true;
}

bool AppDelegate::applicationContinueUserActivityRestorationHandler(platform::Application* application,
    const platform::JsonValue& userActivity,
    const std::function<void(const platform::JsonValue&)>& restorationHandler)
{
    m_facade.applicationContinueUserActivityRestorationHandler(application, userActivity, restorationHandler);
    return true;
}
