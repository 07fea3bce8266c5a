// The application delegate's launch and life cycle, with the real runtime.

#include <gtest/gtest.h>

#include "app/ViewController.h"
#include "platform/channel/ChannelSDK.h"
#include "platform/foundation/AppState.h"
#include "platform/foundation/RunLoop.h"
#include "platform/reachability/Reachability.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/views/Window.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "tests/app/AppShellFixture.h"

namespace {

using platform::ChannelSDK;

// Adds two readers to the shell fixture: the live runtime context and how often the channel SDK
// recorded a call.
class AppDelegateTest : public vesko::test::AppShellFixture {
protected:
    static iOSNativeContext* context()
    {
        // Null until a native player exists, which is why the tests assert it before reading pause
        // counts.
        auto player = VeskoNativePlayer_ios::existingInstance();
        return player ? player->getContext() : nullptr;
    }
    // Counts accumulate over the whole test, so later expectations include earlier calls.
    static size_t channelCalls(std::string_view name) { return ChannelSDK::shared().callsNamed(name).size(); }
};

TEST_F(AppDelegateTest, AReachableLaunchConfiguresTheHostPlacesTheControllerAndStartsAtOnce)
{
    // Launched reachable, the game starts within the launch itself; the config checks pin the host
    // settings it was given.
    ASSERT_TRUE(launch());
    const VeskoNativeIOS& native = *delegate->native();
    EXPECT_TRUE(native.isGameStarted()) << "started during the launch itself";
    EXPECT_FALSE(native.config().showFPS);
    EXPECT_EQ(native.config().fpsLogTime, 30);
    EXPECT_FALSE(native.config().disableNativeRender);
    EXPECT_FALSE(native.config().clearCache);
    EXPECT_TRUE(native.config().useCutout);

    // The delegate's white window took the controller, whose view is the runtime's root view.
    auto window = delegate->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->backgroundColor(), platform::Color::white());
    auto controller = std::dynamic_pointer_cast<ViewController>(window->rootViewController());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller, native.getRootViewController());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(platform::isStatusBarHidden());
    EXPECT_EQ(controller->supportedInterfaceOrientations(), 26);
    EXPECT_TRUE(controller->shouldAutorotate());

    // The page load is asynchronous, so the test pumps until it lands and then checks that the
    // index page was fetched exactly once.
    ASSERT_TRUE(pumpUntil([&] { return pageLoaded; }));
    EXPECT_EQ(pages.hits("/index.html"), 1);
}

TEST_F(AppDelegateTest, AnOfflineLaunchStartsTheGameOnceAfterTwoReachableChanges)
{
    // No reachability flags at launch keep the game from starting.
    platform::Reachability::injectFlags(0);
    ASSERT_TRUE(launch());
    EXPECT_FALSE(delegate->native()->isGameStarted());

    // Still offline: nothing.
    platform::Reachability::injectFlags(0);
    settle();
    EXPECT_FALSE(delegate->native()->isGameStarted());

    // The first reachable change starts the game; dropping and regaining reach over WWAN
    // afterwards must not fetch the index page again.
    platform::Reachability::injectFlags(platform::kReachabilityReachable);
    ASSERT_TRUE(pumpUntil([&] { return pageLoaded; }));
    platform::Reachability::injectFlags(0);
    platform::Reachability::injectFlags(platform::kReachabilityReachable | platform::kReachabilityIsWWAN);
    settle();
    EXPECT_EQ(pages.hits("/index.html"), 1) << "the second reachable change does not start the game again";
}

TEST_F(AppDelegateTest, BackgroundAndForegroundBecomePauseAndResumeOnceTheGameRuns)
{
    // Before the start the facade (and the channel) hears of it, the runtime does not.
    platform::Reachability::injectFlags(0);
    ASSERT_TRUE(launch());
    // Each transition already reaches the channel as its two callbacks, though the runtime has no
    // game to pause.
    platform::Application::shared().enterBackground();
    EXPECT_EQ(channelCalls("applicationWillResignActive"), 1u);
    EXPECT_EQ(channelCalls("applicationDidEnterBackground"), 1u);
    platform::Application::shared().enterForeground();
    EXPECT_EQ(channelCalls("applicationWillEnterForeground"), 1u);
    EXPECT_EQ(channelCalls("applicationDidBecomeActive"), 1u);

    platform::Reachability::injectFlags(platform::kReachabilityReachable);
    ASSERT_TRUE(pumpUntil([&] { return pageLoaded; }));
    ASSERT_NE(context(), nullptr);
    EXPECT_EQ(context()->pauseCount(), 0) << "the early background did not count";

    // Once the game runs, background raises the pause count to 1 and foreground lowers it back to
    // 0.
    platform::Application::shared().enterBackground();
    EXPECT_EQ(context()->pauseCount(), 1);
    platform::Application::shared().enterForeground();
    EXPECT_EQ(context()->pauseCount(), 0);
    // Two: the early background and this one.
    EXPECT_EQ(channelCalls("applicationDidEnterBackground"), 2u);

    // Resigning active alone is the facade's only.
    platform::Application::shared().resignActive();
    EXPECT_EQ(context()->pauseCount(), 0);
    // Three: each background resigned first, plus this call.
    EXPECT_EQ(channelCalls("applicationWillResignActive"), 3u);
}

TEST_F(AppDelegateTest, OrientationAndOpenUrlAnswersAreTheShellsWhateverTheChannelSays)
{
    ChannelSDK::Outcomes outcomes;
    // The channel answers 2 for orientations; the facade passes that on for this channel type,
    // while the delegate's own answer stays 30.
    outcomes.orientationMask = 2;
    outcomes.channelType = 711; // a channel whose own answer the facade passes on
    ChannelSDK::shared().setOutcomes(outcomes);
    ASSERT_TRUE(launch());
    platform::Application* app = &platform::Application::shared();
    EXPECT_EQ(api->applicationSupportedInterfaceOrientationsForWindow(app, delegate->window().get()), 2);
    EXPECT_EQ(
        delegate->applicationSupportedInterfaceOrientationsForWindow(app, delegate->window().get()), 30);

    // Each callback answers true and reaches the channel exactly once, checked by name below.
    EXPECT_TRUE(delegate->applicationHandleOpenURL(app, "game://a"));
    EXPECT_TRUE(delegate->applicationOpenURLSourceApplicationAnnotation(app, "game://b", "src", {}));
    EXPECT_TRUE(delegate->applicationOpenURLOptions(app, "game://c", platform::JsonValue::object()));
    EXPECT_TRUE(delegate->applicationContinueUserActivityRestorationHandler(app, {}, {}));
    delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(app, "dt");
    delegate->applicationWillTerminate(app);
    for (const char* name : { "applicationHandleOpenURL", "applicationOpenURLSourceApplicationAnnotation",
             "applicationOpenURLOptions", "applicationContinueUserActivity",
             "applicationDidRegisterForRemoteNotificationsWithDeviceToken", "applicationWillTerminate" })
        EXPECT_EQ(channelCalls(name), 1u) << name;
}

TEST_F(AppDelegateTest, ABridgeCallStillOnItsWayWhenTheDelegateGoesIsDropped)
{
    // A bridge call is queued, then the life cycle and the delegate are released before the run
    // loop runs it; the late call must not reach the channel's init.
    launchAndLoad();
    gameCalls("initSdk", "");
    lifeCycle.reset();
    delegate.reset();
    platform::RunLoop::main().runPending();
    EXPECT_EQ(channelCalls("init"), 0u);
}

} // namespace
