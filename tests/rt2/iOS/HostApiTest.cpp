/*
 * Tests the iOS host object's public calls through a headless runtime, each test with its own
 * runtime. They cover the config's defaults, start options built from config values over options
 * already set on the host, starts that are ignored, calls and pauses made before the game starts,
 * window and controller setup, and network callbacks that stop once the runtime is destroyed.
 * Options the runtime took are read back from vesko::RuntimeOptions.
 */
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "platform/reachability/Reachability.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/net/periphery/NetworkStateListener.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

using Options = std::map<std::string, std::string>;

TEST(HostApiTest, ConfigDefaultsOnlyComeWithTheHostObject)
{
    // A config built alone has showFPS off and fpsLogTime 0, while the host's config below has
    // them on and 30, so those defaults come from the host object and not from the type.
    VeskoNativeConfig plain;
    EXPECT_FALSE(plain.showFPS);
    EXPECT_EQ(plain.fpsLogTime, 0);

    vesko::test::HeadlessRuntime runtime;
    const VeskoNativeConfig& config = runtime.host().config();
    EXPECT_TRUE(config.showFPS);
    EXPECT_EQ(config.fpsLogTime, 30);
    EXPECT_FALSE(config.disableNativeRender);
    EXPECT_FALSE(config.enableGLBatch);
    EXPECT_FALSE(config.clearCache);
    EXPECT_EQ(config.loadingTimeout, 0u);
    EXPECT_FALSE(config.transparentGameView);
    EXPECT_EQ(config.preloadPath, "");
    EXPECT_FALSE(config.useCutout);
    EXPECT_EQ(VeskoNativeIOS::getRuntimeVersion(), "1.1.2");
    EXPECT_EQ(VeskoNativePlayer_ios::getRuntimeVersion(1), "24082931");
}

TEST(HostApiTest, StartOptionsOverwriteHostOptionsWithConfigValues)
{
    vesko::test::HeadlessRuntime runtime;
    VeskoNativeIOS& host = runtime.host();
    // Each key the config maps is first set to "host", so every expected value below shows the
    // config's value overwrote it; runtime.mode is not mapped and is expected to pass through as
    // "0".
    for (const char* key : { "Entry", "fps.logTime", "nativeRender", "nativeGLBatch", "loadingTimeout",
             "preloadPath", "transparent" })
        host.setOption(key, "host");
    host.setOption("runtime.mode", "0");

    struct Case {
        const char* name;
        void (*configure)(VeskoNativeConfig&);
        Options expected;
    };
    const Case cases[] = {
        { "defaults", [](VeskoNativeConfig&) {},
            { { "Entry", "http://g/index.html" }, { "fps.logTime", "30" }, { "nativeRender", "YES" },
                { "nativeGLBatch", "NO" }, { "loadingTimeout", "0" }, { "preloadPath", "" },
                { "transparent", "0" }, { "runtime.mode", "0" } } },
        { "all set",
            [](VeskoNativeConfig& c) {
                c.fpsLogTime = 5;
                c.disableNativeRender = true;
                c.enableGLBatch = true;
                // Traced through the expectations: a loadingTimeout of 5 comes out as "5000",
                // disableNativeRender true as nativeRender "NO", enableGLBatch true as "YES" and
                // transparentGameView true as "1".
                c.loadingTimeout = 5;
                c.preloadPath = "/pre";
                c.transparentGameView = true;
            },
            { { "Entry", "http://g/index.html" }, { "fps.logTime", "5" }, { "nativeRender", "NO" },
                { "nativeGLBatch", "YES" }, { "loadingTimeout", "5000" }, { "preloadPath", "/pre" },
                { "transparent", "1" }, { "runtime.mode", "0" } } },
    };
    for (const Case& c : cases) {
        // config() hands back a reference that configure changes in place, so the saved copy is
        // written back after each case and the next case starts from the host's defaults.
        VeskoNativeConfig saved = host.config();
        c.configure(host.config());
        EXPECT_EQ(host.buildStartOptions("http://g/index.html"), c.expected) << c.name;
        host.config() = saved;
    }
}

TEST(HostApiTest, OnlyTheFirstStartActs)
{
    vesko::test::HeadlessRuntime runtime;
    // The option set before the first start is the one RuntimeOptions keeps; the second startGame
    // changes neither Entry nor custom, even though the host's own option changed in between.
    runtime.host().setOption("custom", "kept");
    runtime.start("http://127.0.0.1:9/first.html");
    EXPECT_TRUE(runtime.host().isGameStarted());
    runtime.host().setOption("custom", "changed");
    runtime.host().startGame("http://127.0.0.1:9/second.html");
    EXPECT_EQ(vesko::RuntimeOptions::get("Entry"), "http://127.0.0.1:9/first.html");
    EXPECT_EQ(vesko::RuntimeOptions::get("custom"), "kept");
}

TEST(HostApiTest, CallsToTheGameArriveAtTheNextFrame)
{
    vesko::test::HeadlessRuntime runtime;
    runtime.host().callExternalInterface("early", "ignored"); // before the start: dropped
    runtime.start("http://127.0.0.1:9/index.html");
    // The page's invokeCallback is replaced so the delivered payload can be read back: a JSON
    // string carrying the function name and the value as given.
    runtime.evaluate("vesko_native.invokeCallback = function (json) { vesko_native.got = json; };");
    runtime.host().callExternalInterface("sendToJS", "{\"a\":1}");
    EXPECT_EQ(runtime.evaluate("String(vesko_native.got)"), "undefined") << "never inside the host's call";
    // One step is enough for the queued call to reach the page.
    runtime.step(1);
    EXPECT_EQ(runtime.evaluate("vesko_native.got"), R"({"functionName":"sendToJS","value":"{\"a\":1}"})");
}

TEST(HostApiTest, EmptyStartUrlIsRefused)
{
    vesko::test::HeadlessRuntime runtime;
    // An empty URL leaves the game unstarted, and no Entry option is set.
    runtime.host().startGame("");
    EXPECT_FALSE(runtime.host().isGameStarted());
    EXPECT_FALSE(vesko::RuntimeOptions::has("Entry"));
}

TEST(HostApiTest, PauseBeforeStartDoesNotCount)
{
    vesko::test::HeadlessRuntime runtime;
    // A pause before the start leaves the count at 0; after the start, one pause makes it 1 and
    // one resume brings it back to 0.
    runtime.host().pause();
    EXPECT_EQ(runtime.context()->pauseCount(), 0);
    runtime.start("http://127.0.0.1:9/index.html");
    runtime.host().pause();
    EXPECT_EQ(runtime.context()->pauseCount(), 1);
    runtime.host().resume();
    EXPECT_EQ(runtime.context()->pauseCount(), 0);
}

TEST(HostApiTest, ControllerWithoutWindowGetsANewKeyWindow)
{
    vesko::test::HeadlessRuntime runtime; // its controller lives in the window it was given
    ASSERT_NE(runtime.host().window(), nullptr);
    EXPECT_TRUE(runtime.host().window()->isKeyWindow());
    EXPECT_TRUE(platform::isStatusBarHidden());

    // A second controller finds the existing window and leaves its root alone.
    auto controller = std::make_shared<platform::ViewController>();
    // The root is kept so the check after initWithViewController can show the existing window
    // still has it, while the host reports the new controller as its root.
    auto root = runtime.host().window()->rootViewController();
    EXPECT_TRUE(runtime.host().initWithViewController(controller));
    EXPECT_EQ(runtime.host().window()->rootViewController(), root);
    EXPECT_EQ(runtime.host().getRootViewController(), controller);
}

TEST(HostApiTest, NetworkChangeCallbackGetsTheStateWithoutKeepingTheHostAlive)
{
    vesko::test::HeadlessRuntime runtime;
    std::vector<std::string> states;
    // The callback writes into states by reference, and states outlives the runtime, so the check
    // after destroy can still read it.
    runtime.host().setNetworkStatusChangeCallback([&](const std::string& state) { states.push_back(state); });
    vesko::ReachabilityMonitor* monitor = vesko::ReachabilityMonitor::current();
    ASSERT_NE(monitor, nullptr);
    monitor->reachabilityChanged(0);
    monitor->reachabilityChanged(platform::kReachabilityReachable);
    monitor->reachabilityChanged(platform::kReachabilityReachable);
    // Repeated states are not counted exactly; only the last state is checked, and a reachable
    // state reads as "ReachableViaWiFi".
    ASSERT_GE(states.size(), 1u);
    EXPECT_EQ(states.back(), "ReachableViaWiFi");
    EXPECT_EQ(runtime.host().getNetworkState(), "ReachableViaWiFi");

    // A weak pointer watches the player without holding it, so expired() shows whether destroy
    // released it.
    std::weak_ptr<VeskoNativePlayer_ios> player = runtime.player();
    runtime.destroy();
    EXPECT_TRUE(player.expired()) << "the handler and the ticker must not keep the player alive";
    size_t before = states.size();
    // The monitor is fetched again and may be null after destroy; either way, states must not
    // grow.
    monitor = vesko::ReachabilityMonitor::current();
    if (monitor)
        monitor->reachabilityChanged(0);
    EXPECT_EQ(states.size(), before);
}

} // namespace
