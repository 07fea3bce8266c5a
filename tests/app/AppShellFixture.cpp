/*
 * Boots the app shell in a test against local servers. SetUp starts the fake maker server and a
 * page server that serves kGamePage, builds the SDK environment from the maker server's address,
 * and resets the shared platform singletons. launch then builds the delegate and its life cycle
 * and hooks a test-only bridge name that records what the page reports. pumpUntil and settle
 * advance the environment's loop frame by frame so replies from server threads get delivered,
 * while evaluate and gameCalls inject script into the running game. TearDown drops the life cycle
 * before the delegate, drains the main run loop while the API still exists, then clears the shared
 * state again.
 */
#include "tests/app/AppShellFixture.h"

#include <chrono>
#include <optional>
#include <thread>

#include "platform/channel/ChannelSDK.h"
#include "platform/foundation/AppState.h"
#include "platform/foundation/RunLoop.h"
#include "platform/reachability/Reachability.h"
#include "platform/ui/layout/AppWindows.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/iOS/ScreenAdapter.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/script/ScriptEngine.h"
#include "tests/support/PumpUntil.h"

namespace vesko::test {

// Each game function forwards to report, which joins name and value with a bar; the last line
// reports "loaded" with an empty value, and that is the only way pageLoaded becomes true.
const char* const AppShellFixture::kGamePage = R"(<html><body><script>
function report(name, value) { ExternalInterface.call('gameReceived', name + '|' + value); }
function goToLogin(value) { report('goToLogin', value); }
function reloadWin(value) { report('reloadWin', value); }
function sendToJS(value) { report('sendToJS', value); }
ExternalInterface.call('gameReceived', 'loaded|');
</script></body></html>)";

void AppShellFixture::SetUp()
{
    // The maker server must be up first, because its baseAddress is handed to the SDK environment
    // below.
    ASSERT_TRUE(server.start());
    pages.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kGamePage, "text/html");
    });
    ASSERT_TRUE(pages.start());
    env = std::make_unique<SdkTestEnvironment>(server.baseAddress());
    // The settings start from the current ones so that only the product key and code differ, and
    // they are installed before the statistics API is constructed.
    SDKSettings settings = SDKSettings::current();
    settings.productKey = "12345678";
    settings.productCode = "01234567890123456789012345678901";
    env->setSettings(settings);

    // Views, app state, the screen record, runtime options and the channel's recorded calls are
    // all shared between tests, so each is reset here; reachability is forced to reachable.
    platform::resetViewLayerForTesting();
    platform::Application::shared().resetState();
    ScreenAdapter::resetRecord();
    vesko::RuntimeOptions::clear();
    platform::ChannelSDK::shared().reset();
    platform::Reachability::injectFlags(platform::kReachabilityReachable);
    api = std::make_unique<StatisticsSDKAPI>();
}

void AppShellFixture::TearDown()
{
    // The life cycle is built from a reference to the delegate, so it goes first; pending
    // main-loop work then runs before the API it may touch is released.
    lifeCycle.reset();
    delegate.reset();
    platform::RunLoop::main().runPending();
    api.reset();
    platform::ChannelSDK::shared().reset();
    platform::Reachability::clearInjectedFlags();
    platform::Application::shared().resetState();
    platform::resetViewLayerForTesting();
    vesko::RuntimeOptions::clear();
    env.reset();
}

bool AppShellFixture::launch(const std::string& path)
{
    AppShellSettings settings;
    // The start page is the page server's URL for path, so a test can add its own route before
    // launching and point the shell at it.
    settings.startPageURL = pages.url(path);
    delegate = std::make_unique<AppDelegate>(settings, *api);
    lifeCycle = std::make_unique<ApplicationLifeCycle>(*delegate, platform::Application::shared());
    bool launched = delegate->applicationDidFinishLaunchingWithOptions(
        &platform::Application::shared(), platform::JsonValue::object());
    // A name of the test's own, beside the shell's: what the page received.
    delegate->native()->setExternalInterface("gameReceived", [this](const std::string& value) {
        // Everything before the first bar is the name, and the rest is the value: "sendToJS|hi"
        // records ("sendToJS", "hi"); a string with no bar becomes the name with an empty value;
        // "loaded|" sets pageLoaded instead of being recorded.
        size_t bar = value.find('|');
        std::string name = value.substr(0, bar);
        if (name == "loaded")
            pageLoaded = true;
        else
            received.emplace_back(name, bar == std::string::npos ? "" : value.substr(bar + 1));
    });
    return launched;
}

void AppShellFixture::launchAndLoad()
{
    ASSERT_TRUE(launch());
    // pageLoaded is set only by the page's closing call, so this waits until the runtime has
    // executed the page's script.
    ASSERT_TRUE(pumpUntil([&] { return pageLoaded; }));
}

bool AppShellFixture::pumpUntil(const std::function<bool()>& predicate, double seconds)
{
    // Replies of the servers arrive from other threads in real time.
    return vesko::test::pumpUntil(
        predicate, [&] { env->loop().step(1); }, seconds);
}

void AppShellFixture::settle(int frames)
{
    // Each frame steps the loop once and sleeps 2 ms of real time, so the default 20 frames give
    // other threads at least 40 ms to deliver.
    for (int i = 0; i < frames; ++i) {
        env->loop().step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void AppShellFixture::evaluate(const std::string& code)
{
    // Player, context and engine are looked up in turn, and any of them may be absent before the
    // game starts; the assertion then returns from this helper and marks the test failed.
    auto player = VeskoNativePlayer_ios::existingInstance();
    iOSNativeContext* context = player ? player->getContext() : nullptr;
    ScriptEngine* engine = context ? context->scriptEngine() : nullptr;
    ASSERT_NE(engine, nullptr) << "the game has not started";
    // As every call from the platform into the runtime, inside the player's GL scope.
    VeskoNativePlayer_ios::EAGLScope scope(*player);
    engine->evaluate(code, "test");
}

void AppShellFixture::gameCalls(const std::string& name, const std::string& value)
{
    // The name and value go through JSON serialization, so quotes in the value reach the script
    // intact; apply then spreads the array into the call's two arguments.
    platform::JsonValue arguments = platform::JsonValue::array();
    arguments.push(name);
    arguments.push(value);
    evaluate("ExternalInterface.call.apply(null, " + arguments.serialize() + ");");
}

std::vector<std::string> AppShellFixture::receivedValues(const std::string& name) const
{
    std::vector<std::string> out;
    // Matching values are returned in arrival order; the result is empty if the name never came.
    for (const auto& [what, value] : received) {
        if (what == name)
            out.push_back(value);
    }
    return out;
}

size_t AppShellFixture::requestsTo(std::string_view path) const
{
    size_t n = 0;
    // Only exact path matches count, each adding one.
    for (const auto& request : server.requests())
        n += request.path == path;
    return n;
}

} // namespace vesko::test
