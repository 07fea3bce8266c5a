/*
 * Exercises the iOS player's lifecycle through a headless runtime: the work directory chosen for
 * each run mode, what start logs and sets up, pause and resume counting, reload, debug mode,
 * destruction, and the rotated host-view frame. Most tests start against a loopback URL where
 * nothing listens, so they check what start itself sets up before any page arrives. step(n) drives
 * n ticks of the render loop, and reports() collects what the runtime sends through its registered
 * functions such as "@onState". RuntimeOptions, the work directory and the ExternalInterface
 * registry are process-wide. DestroyEmptiesTheOptionsAndTheRegistry checks that destroying a
 * runtime clears them.
 */
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/utsname.h>

#include "platform/foundation/Paths.h"
#include "platform/ui/layout/Screen.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/core/runtime/ExternalInterface.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/VeskoRTRootView.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/input/Sensors.h"
#include "rt2/storage/FileSystem.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

using vesko::RuntimeOptions;

// The rows show the rule veskoWorkDirectoryFor must follow. Mode 0 appends "games/" to the cache
// path when one is given, and to the library path otherwise. Modes 1 and 2 use the cache path
// itself, and mode 3 uses the library path. A trailing slash is never doubled, so "/data/x/" in
// mode 0 gives "/data/x/games/". An empty library in mode 0 still yields "/games/".
TEST(PlayerTest, WorkDirectoryPerRunMode)
{
    struct Case {
        const char* library;
        int mode;
        const char* cachePath;
        const char* expected;
    };
    const Case cases[] = {
        { "/home/Library", 0, "", "/home/Library/games/" },
        { "/home/Library/", 0, "", "/home/Library/games/" },
        { "/home/Library", 0, "/data/x", "/data/x/games/" },
        { "/home/Library", 0, "/data/x/", "/data/x/games/" },
        { "/home/Library", 1, "/data/x", "/data/x/" },
        { "/home/Library", 2, "/data/x/", "/data/x/" },
        { "/home/Library", 3, "", "/home/Library/" },
        { "", 0, "", "/games/" },
    };
    // The streamed library and mode identify the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(veskoWorkDirectoryFor(c.library, c.mode, c.cachePath), c.expected)
            << c.library << " " << c.mode;
}

TEST(PlayerTest, StartMakesTheWorkDirectoryAndLogsTheVersion)
{
    vesko::test::LogCapture log;
    vesko::test::HeadlessRuntime runtime;
    runtime.start("http://127.0.0.1:9/index.html");
    // With no run-mode or cachePath option, this is the mode-0 library row of the table above, and
    // start must also create the directory on disk.
    std::string expected = platform::Paths::library() + "/games/";
    EXPECT_EQ(vesko::NativeContext::workDirectory(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    // The log line must end with the machine field, and it is only read after uname has succeeded.
    struct utsname system { };
    ASSERT_EQ(::uname(&system), 0);
    EXPECT_TRUE(log.contains("VeskoRuntimeVersion:1.1.2(24082931) " + std::string(system.machine)));
    // start fills these options even though no page ever loads.
    EXPECT_FALSE(RuntimeOptions::get("app.name").empty());
    EXPECT_TRUE(RuntimeOptions::has("app.verCode"));
}

TEST(PlayerTest, PackageModeTwoUsesThePlaceholderEntryAndFileRoots)
{
    vesko::test::HeadlessRuntime runtime;
    std::string cache = platform::Paths::caches() + "/game";
    // The options map reaches RuntimeOptions. Mode 2 with a cache path makes the cache directory
    // the work root, as in the table's mode-2 row.
    runtime.start("http://127.0.0.1:9/index.html", { { "runtime.mode", "2" }, { "cachePath", cache } });
    // In mode 2 the requested URL does not become the entry; a fixed local URL replaces it.
    EXPECT_EQ(RuntimeOptions::get("Entry"), "http://local/index.html");
    EXPECT_EQ(vesko::NativeContext::workDirectory(), cache + "/");
    EXPECT_TRUE(std::filesystem::is_directory(cache + "/user"));
    // The starting report is not sent during start; it takes one tick.
    runtime.step(1);
    EXPECT_TRUE(runtime.hasReport("@onState", R"({"state":"starting"})"));
}

TEST(PlayerTest, PauseAndResumeAreCounted)
{
    vesko::test::HeadlessRuntime runtime;
    runtime.start("http://127.0.0.1:9/index.html");
    auto player = runtime.player();
    iOSNativeContext* context = runtime.context();
    context->sensors()->start(1, 1);

    // The pause count never goes below zero, so a resume with no pause leaves it at 0.
    player->resume(); // without a pause: nothing
    EXPECT_EQ(context->pauseCount(), 0);
    EXPECT_TRUE(context->isRunning());

    // Pauses stack, and they stop the sensor started above. Only the resume that brings the count
    // back to zero restarts it.
    player->pause();
    player->pause();
    EXPECT_FALSE(context->isRunning());
    EXPECT_FALSE(context->sensors()->isRunning(1));
    player->resume();
    EXPECT_FALSE(context->isRunning()) << "two pauses need two resumes";
    player->resume();
    EXPECT_TRUE(context->isRunning());
    EXPECT_TRUE(context->sensors()->isRunning(1));
    player->resume();
    EXPECT_EQ(context->pauseCount(), 0);
    EXPECT_TRUE(context->isRunning());
}

TEST(PlayerTest, PausedPlayerRunsNoFrames)
{
    vesko::test::HeadlessRuntime runtime;
    runtime.start("http://127.0.0.1:9/index.html");
    runtime.step(2);
    uint32_t frames = runtime.context()->frameCount();
    EXPECT_GT(frames, 0u);
    // While the host is paused, steps run no frames and none are queued. After resuming, one step
    // adds exactly one frame.
    runtime.host().pause();
    runtime.step(3);
    EXPECT_EQ(runtime.context()->frameCount(), frames);
    runtime.host().resume();
    runtime.step(1);
    EXPECT_EQ(runtime.context()->frameCount(), frames + 1);
}

TEST(PlayerTest, ReloadKeepsTheOptionsAndLoadsTheRequestedPage)
{
    vesko::test::LocalHttpServer server;
    server.routes().Get("/(.*)", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body></body></html>", "text/html");
    });
    ASSERT_TRUE(server.start());

    vesko::test::HeadlessRuntime runtime;
    runtime.start(server.url("/first.html"), { { "custom", "kept" } });
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    iOSNativeContext* before = runtime.context();

    // requestReload only marks the request. The next tick carries out the reload instead of
    // running a frame, which leaves the frame count at 0.
    vesko::NativeContext::requestReload(server.url("/second.html"));
    runtime.step(1);
    EXPECT_NE(runtime.context(), nullptr);
    EXPECT_FALSE(runtime.context()->isReloadRequested());
    // Options given at the first start survive the reload, while Entry takes the newly requested
    // URL.
    EXPECT_EQ(RuntimeOptions::get("custom"), "kept");
    EXPECT_EQ(RuntimeOptions::get("Entry"), server.url("/second.html"));
    EXPECT_EQ(runtime.context()->frameCount(), 0u) << "the reload tick runs no frame";
    (void)before;

    // The new page loads asynchronously, so ticks are pumped until a new report arrives. The
    // server must then have served the second page exactly once.
    size_t reportsBefore = runtime.reports().size();
    vesko::test::pumpUntil(
        [&] { return runtime.reports().size() != reportsBefore; }, [&] { runtime.step(1); }, 10.0);
    EXPECT_EQ(server.hits("/second.html"), 1);
    EXPECT_EQ(runtime.reports().back().second, R"({"state":"starting"})");
}

TEST(PlayerTest, DebugFolderTurnsOnDebugMode)
{
    vesko::test::HeadlessRuntime runtime;
    // The folder has to exist before start, which checks for it. Its presence turns on debug mode,
    // sets log level 0 and moves the work directory under documents instead of the library.
    std::filesystem::create_directories(platform::Paths::documents() + "/vesko_internal");
    runtime.start("http://127.0.0.1:9/index.html");
    EXPECT_TRUE(runtime.context()->isDebug());
    EXPECT_EQ(vesko::logLevel(), 0);
    EXPECT_EQ(vesko::NativeContext::workDirectory(), platform::Paths::documents() + "/games/");
    // The log level is process-wide, so it is set back to 2 to keep debug logging out of later
    // tests.
    vesko::setLogLevel(2);
}

TEST(PlayerTest, DestroyEmptiesTheOptionsAndTheRegistry)
{
    vesko::test::HeadlessRuntime runtime;
    runtime.start("http://127.0.0.1:9/index.html", { { "custom", "1" } });
    // A weak_ptr does not keep the player alive, so expired() after destroy shows that the runtime
    // held the last strong reference.
    std::weak_ptr<VeskoNativePlayer_ios> player = runtime.player();
    EXPECT_TRUE(vesko::ExternalInterface::hasFunction("@onState"));
    // destroy must clear the player instance, the current context, the options and the "@onState"
    // function registered at start.
    runtime.destroy();
    EXPECT_TRUE(player.expired());
    EXPECT_EQ(VeskoNativePlayer_ios::existingInstance(), nullptr);
    EXPECT_EQ(vesko::NativeContext::current(), nullptr);
    EXPECT_FALSE(RuntimeOptions::has("custom"));
    EXPECT_FALSE(vesko::ExternalInterface::hasFunction("@onState"));
}

TEST(PlayerTest, RotationFitsTheHostViewWithTheSwappedAspect)
{
    double x, y, width, height;
    // rotatedFrame fits a view with the host's aspect swapped inside the host and centres it. For
    // a 375 x 812 host the width stays 375 and the height is 375 * 375 / 812 ≈ 173.2. The y offset
    // is (812 − 173.2) / 2 ≈ 319.4.
    iOSNativeContext::rotatedFrame(375, 812, x, y, width, height);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(width, 375);
    EXPECT_NEAR(height, 375.0 * 375.0 / 812.0, 1e-3);
    EXPECT_NEAR(y, (812.0 - 375.0 * 375.0 / 812.0) / 2, 1e-3);

    // For a landscape host the axes swap: the height stays 375 and the view is centred
    // horizontally.
    iOSNativeContext::rotatedFrame(812, 375, x, y, width, height);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(height, 375);
    EXPECT_NEAR(width, 375.0 * 375.0 / 812.0, 1e-3);
    EXPECT_NEAR(x, (812.0 - 375.0 * 375.0 / 812.0) / 2, 1e-3);
}

TEST(PlayerTest, RotatingTheCanvasTurnsTheHostViewInTheNextDrain)
{
    vesko::test::HeadlessRuntime runtime;
    runtime.start("http://127.0.0.1:9/index.html");
    runtime.step(1);
    platform::Rect before = runtime.rootView().frame();
    // The canvas style transform is only recorded during the script's call. The root view is
    // refitted in the next tick's drain, and then spans the screen's width with a shorter height,
    // as rotatedFrame computes.
    vesko::ScreenMetrics::setCanvasStyleTransform(0, 1, -1, 0, 0, 0);
    EXPECT_EQ(runtime.rootView().frame(), before) << "not inside the script's call";
    runtime.step(1);
    platform::Rect screen = platform::Screen::main().bounds();
    EXPECT_EQ(runtime.rootView().frame().width(), screen.width());
    EXPECT_LT(runtime.rootView().frame().height(), screen.height());
}

} // namespace
