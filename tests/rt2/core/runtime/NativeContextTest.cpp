/*
 * Tests NativeContext on its own: the work directory, the current-context pointer, the order of
 * lifecycle steps in init and stop, start by run mode, reports of state changes to the host, and
 * the present decision. The fixture clears options and the external registry and points the work
 * directory into a temporary home. It records each lifecycle step through setLifecycleObserver and
 * registers "@onState" and "@onError" functions that record reports. Those reports arrive only
 * after the stepped run loop drains.
 */
#include "rt2/core/runtime/NativeContext.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "rt2/core/FileUtils.h"
#include "rt2/core/runtime/ExternalInterface.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/graphics/text/FontManager.h"
#include "tests/support/SteppedRunLoop.h"
#include "tests/support/TempHome.h"

namespace vesko {
namespace {

// The core context on its own: no GL context, no script engine.
class NativeContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RuntimeOptions::clear();
        ExternalInterface::reset();
        NativeContext::setWorkDirectory(m_home.path() + "/Library/games/");
        // The observer is static and receives a name for each step that init and stop take.
        NativeContext::setLifecycleObserver([this](std::string_view step) { m_steps.emplace_back(step); });
        ExternalInterface::addFunction(
            "@onState", [this](const std::string& v) { m_reports.push_back("@onState " + v); });
        ExternalInterface::addFunction(
            "@onError", [this](const std::string& v) { m_reports.push_back("@onError " + v); });
    }
    void TearDown() override
    {
        // The observer captures this, so it is removed before the fixture is destroyed.
        NativeContext::setLifecycleObserver({});
        ExternalInterface::reset();
        RuntimeOptions::clear();
    }

    test::TempHome m_home;
    test::SteppedRunLoop m_loop;
    std::vector<std::string> m_steps;
    std::vector<std::string> m_reports;
};

// A work directory outside the runtime's home (a cache path of the host's choosing): the game's
// files there are readable by path.
TEST_F(NativeContextTest, TheWorkDirectoryIsAReadableRoot)
{
    // Only paths are compared: nothing is made there.
    const std::string elsewhere = "/vesko-elsewhere";
    const std::string file = elsewhere + "/cache/user/save.txt";
    EXPECT_FALSE(FileUtils::getInstance().isScriptPathAllowed(file));
    // setWorkDirectory adds a trailing slash and makes the directory a root that FileUtils allows.
    // A path beside it, such as other.txt, stays refused.
    NativeContext::setWorkDirectory(elsewhere + "/cache");
    EXPECT_EQ(NativeContext::workDirectory(), elsewhere + "/cache/");
    EXPECT_TRUE(FileUtils::getInstance().isScriptPathAllowed(file));
    EXPECT_FALSE(FileUtils::getInstance().isScriptPathAllowed(elsewhere + "/other.txt"));
    // FileUtils is a shared instance, so the added root is dropped for later tests.
    FileUtils::getInstance().reset();
}

// Constructing a context publishes it as current, and destroying it clears current again. A new
// context starts in BeforeLoad and is not running.
TEST_F(NativeContextTest, PublishesItselfAsTheCurrentContext)
{
    EXPECT_EQ(NativeContext::current(), nullptr);
    {
        NativeContext context;
        EXPECT_EQ(NativeContext::current(), &context);
        EXPECT_EQ(context.state(), NativeContext::State::BeforeLoad);
        EXPECT_FALSE(context.isRunning());
    }
    EXPECT_EQ(NativeContext::current(), nullptr);
}

// init first creates each system, then initialises them in the same order, and then adds the
// texture manager, the script engine and the splash. stop tears these down and also releases
// shared resources such as the font caches and the log file, ending with the workers.
TEST_F(NativeContextTest, InitialisesAndStopsTheSystemsInOrder)
{
    NativeContext context;
    ASSERT_TRUE(context.init());
    EXPECT_EQ(m_steps,
        (std::vector<std::string> { "create task system", "create timers", "create image system",
            "create media system", "create touch system", "create page parser", "create network",
            "init task system", "init timers", "init image system", "init media system", "init touch system",
            "init text input", "init network", "create texture manager", "init script engine",
            "create splash" }));
    EXPECT_TRUE(context.isRunning());
    EXPECT_NE(context.taskSystem(), nullptr);
    EXPECT_NE(context.network(), nullptr);
    EXPECT_NE(context.domParser(), nullptr);

    m_steps.clear();
    RuntimeOptions::set("kept", "yes");
    // Looking up a font puts a record in the shared cache, so the check after stop shows that stop
    // emptied it.
    FontManager::shared().getFont({ 12, 0, "Arial", false, false });
    context.stop(false);
    EXPECT_EQ(m_steps,
        (std::vector<std::string> { "delete splash", "destroy script engine", "delete timers", "stop network",
            "destroy page parser", "delete touch system", "delete media system", "release text input",
            "stop database threads", "delete task system", "delete texture manager", "clear font caches",
            "release shared 2d context", "close log file", "dismiss alerts", "close storage",
            "delete image system", "end workers" }));
    EXPECT_EQ(FontManager::shared().cachedRecordCount(), 0u) << "fonts are resolved again after a restart";
    EXPECT_EQ(context.state(), NativeContext::State::Stopped);
    EXPECT_FALSE(context.isRunning());
    EXPECT_EQ(context.network(), nullptr);
    EXPECT_EQ(context.taskSystem(), nullptr);
    EXPECT_EQ(RuntimeOptions::get("kept"), "yes") << "a stop without the flag keeps the options";
}

// With the flag set, clearing the options is the last step of stop.
TEST_F(NativeContextTest, StopWithClearFlagEmptiesTheOptions)
{
    NativeContext context;
    context.init();
    RuntimeOptions::set("Entry", "http://x/");
    context.stop(true);
    EXPECT_FALSE(RuntimeOptions::has("Entry"));
    EXPECT_EQ(m_steps.back(), "clear options");
}

// runtime.mode "1" and "2" select the package modes. These start during init, so the state is
// Starting and a "starting" report follows. "3" and "0" select Web, which stays in BeforeLoad and
// waits for the page.
TEST_F(NativeContextTest, PackageModesStartAtOnceOthersWaitForThePage)
{
    struct Case {
        const char* mode;
        RunMode runMode;
        NativeContext::State state;
        bool reported;
    };
    using State = NativeContext::State;
    const Case cases[] = { { "1", RunMode::Package, State::Starting, true },
        { "2", RunMode::PackageWithPage, State::Starting, true },
        { "3", RunMode::Web, State::BeforeLoad, false }, { "0", RunMode::Web, State::BeforeLoad, false } };
    for (const Case& c : cases) {
        m_reports.clear();
        RuntimeOptions::set("runtime.mode", c.mode);
        NativeContext context;
        context.init();
        EXPECT_EQ(context.runMode(), c.runMode) << c.mode;
        EXPECT_EQ(context.state(), c.state) << c.mode;
        m_loop.drain();
        // Only the first report is checked, and only when one arrived.
        EXPECT_EQ(!m_reports.empty() && m_reports[0] == R"(@onState {"state":"starting"})", c.reported)
            << c.mode;
        // Each case stops its context before the loop makes the next one.
        context.stop(false);
    }
}

// LoadFailed with data reports "@onError" with makeLoadErrorJson's text, with path dropped and
// code as text. Starting and Running report "@onState". Stopped reports nothing, and LoadFailed
// with empty data yields empty error text, so it reports nothing either.
TEST_F(NativeContextTest, StateChangesAreReportedToTheHost)
{
    NativeContext context;
    context.setState(
        NativeContext::State::LoadFailed, R"({"url":"http://x/index.html","path":"","code":404})");
    context.setState(NativeContext::State::Starting, "");
    context.setState(NativeContext::State::Running, "");
    context.setState(NativeContext::State::Stopped, "");
    context.setState(NativeContext::State::LoadFailed, "");
    m_loop.drain();
    EXPECT_EQ(m_reports,
        (std::vector<std::string> { R"(@onError {"error":"load","url":"http://x/index.html","code":"404"})",
            R"(@onState {"state":"starting"})", R"(@onState {"state":"running"})" }));
}

// shouldPresent is a static function of four inputs. Among these cases, only a running game with a
// user, no new frame and no splash skips the present.
TEST_F(NativeContextTest, PresentDecision)
{
    struct Case {
        bool hasUser;
        NativeContext::State state;
        bool hasFrame;
        bool splashShowing;
        bool present;
    };
    using State = NativeContext::State;
    const Case cases[] = {
        // A running game that draws to the screen: only frames that drew something new, or
        // over which the splash still shows; the last frame stays on the screen otherwise.
        { true, State::Running, true, false, true },
        { true, State::Running, false, false, false },
        { true, State::Running, false, true, true },
        { true, State::Running, true, true, true },
        // Before running and without a user, every frame.
        { true, State::BeforeLoad, false, true, true },
        { true, State::Starting, false, true, true },
        { false, State::Running, false, true, true },
        { false, State::Starting, false, true, true },
        { true, State::Stopped, false, true, true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NativeContext::shouldPresent(c.hasUser, c.state, c.hasFrame, c.splashShowing), c.present)
            << c.hasUser << " " << static_cast<int>(c.state) << " " << c.hasFrame << " " << c.splashShowing;
    }
}

// A context with no script object still asks for a present on every tick.
TEST_F(NativeContextTest, OnTickWithoutScriptObjectAsksForAPresent)
{
    NativeContext context;
    EXPECT_TRUE(context.onTick());
}

// Pausing clears isRunning, but frame still counts the frame and returns true so the screen is
// presented.
TEST_F(NativeContextTest, PausedContextSkipsTheGameButStillPresents)
{
    NativeContext context;
    context.init();
    context.pause();
    EXPECT_FALSE(context.isRunning());
    uint32_t frames = context.frameCount();
    EXPECT_TRUE(context.frame(1.0f / 60));
    EXPECT_EQ(context.frameCount(), frames + 1);
    context.resume();
    EXPECT_TRUE(context.isRunning());
    context.stop(false);
}

} // namespace
} // namespace vesko
