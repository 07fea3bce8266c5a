/*
 * Checks the render ticker that paces frames. It covers how a requested animation interval maps to
 * a number of ticks per frame, and that an inactive application runs neither frames nor a pending
 * reload. It also checks that each tick at the chosen interval runs exactly one frame.
 */
#include <gtest/gtest.h>

#include "platform/foundation/AppState.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/VeskoRenderTicker.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

TEST(RenderTickerTest, FrameIntervalFromTheGamesFrameRate)
{
    VeskoRenderTicker ticker;
    EXPECT_FALSE(ticker.isRunning());
    struct Case {
        float rate;
        int interval;
    };
    // The game passes 1/n in single precision.
    const Case cases[]
        = { { 60, 1 }, { 30, 2 }, { 45, 1 }, { 20, 3 }, { 7, 8 }, { 1, 60 }, { 120, 1 }, { 1000, 1 } };
    // The expected intervals are 60 divided by the rate, rounded down and at least 1. A rate of 7
    // gives 8.57, so 8; 45 gives 1; 1000 is held at 1.
    for (const Case& c : cases) {
        ticker.setAnimationInterval(1.0f / c.rate);
        EXPECT_EQ(ticker.interval(), c.interval) << c.rate;
        EXPECT_TRUE(ticker.isRunning()) << "setting the interval starts a stopped ticker";
    }
    ticker.stopMainLoop();
    EXPECT_FALSE(ticker.isRunning());
}

TEST(RenderTickerTest, NoFramesWhileTheApplicationIsInactive)
{
    vesko::test::HeadlessRuntime runtime;
    runtime.start("http://127.0.0.1:9/index.html");
    runtime.step(1);
    uint32_t frames = runtime.context()->frameCount();
    // While the application is inactive, ticks run no frame and also hold the reload requested
    // here. After becomeActive, the next tick carries it out.
    platform::Application::shared().resignActive();
    vesko::NativeContext::requestReload("");
    runtime.step(3);
    EXPECT_EQ(runtime.context()->frameCount(), frames);
    EXPECT_TRUE(runtime.context()->isReloadRequested()) << "no reload while inactive either";
    platform::Application::shared().becomeActive();
    runtime.step(1);
    EXPECT_FALSE(runtime.context()->isReloadRequested());
}

TEST(RenderTickerTest, EveryTickRunsOneFrameAtItsInterval)
{
    vesko::test::HeadlessRuntime runtime;
    runtime.start("http://127.0.0.1:9/index.html");
    runtime.step(1);
    uint32_t frames = runtime.context()->frameCount();
    runtime.step(4);
    EXPECT_EQ(runtime.context()->frameCount(), frames + 4);
    // At an interval of 2, four steps give two frames, so the total is frames + 4 + 2.
    runtime.player()->setAnimationInterval(1.0f / 30);
    runtime.step(4);
    EXPECT_EQ(runtime.context()->frameCount(), frames + 6);
}

} // namespace
