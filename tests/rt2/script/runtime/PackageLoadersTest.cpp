/*
 * Tests how game and plugin packages load: a zip's game.json sets the screen orientation and fills
 * placeholders in the wx.packHost option, a missing package or plugin writes one log line, and run
 * modes 1 and 2 are driven through a HeadlessRuntime. Run options, mounted packages and the main
 * screen's orientation are process-wide, so reset runs before and after every test and before each
 * case of a looped test; otherwise one case's options or orientation would leak into the next.
 * Packages are built on the fly in a temporary folder.
 */
#include "rt2/script/runtime/PackageLoaders.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "platform/ui/layout/Screen.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "tests/rt2/core/FileTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace vesko::test {
namespace {

using platform::InterfaceOrientation;

class PackageLoadersTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // Clears what a load changes: run options, mounted packages, and the main screen's
    // orientation, which goes back to the device settings.
    static void reset()
    {
        RuntimeOptions::clear();
        FileUtils::getInstance().removeAllPackages();
        platform::Screen::main().applyDeviceSettings();
    }

    // A game package holding `gameJson` as its descriptor (none when not given).
    std::string package(std::optional<std::string> gameJson, const std::string& name = "game.zip")
    {
        // Every package holds game.js so a test can check that it is mounted. game.json is added
        // only when given, so a package can also lack a descriptor.
        std::vector<ZipEntrySpec> entries { { "game.js", "var started = true;" } };
        if (gameJson)
            entries.push_back({ "game.json", *gameJson });
        std::string path = folder.file(name);
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    }

    TempFolder folder;
};

TEST_F(PackageLoadersTest, TheDescriptorTurnsTheStatusBarUnlessTheHostFixedIt)
{
    struct Case {
        const char* deviceOrientation;
        const char* defaultOrientation; // option; null when unset
        InterfaceOrientation expected;
    };
    // Without the option, the descriptor decides: "landscape" gives LandscapeLeft. With the option
    // set, the result follows the option and not the descriptor: "landscapeRight" with "0" ends as
    // LandscapeLeft. Names are matched exactly, so "Landscape" changes nothing.
    const Case cases[] = {
        { "portrait", nullptr, InterfaceOrientation::Portrait },
        { "landscape", nullptr, InterfaceOrientation::LandscapeLeft },
        { "landscapeRight", "0", InterfaceOrientation::LandscapeLeft },
        { "landscapeLeft", "2", InterfaceOrientation::LandscapeRight },
        // The host's fixed orientation wins; unknown names and other types change nothing.
        { "landscape", "1", InterfaceOrientation::Portrait },
        { "portraitUpsideDown", nullptr, InterfaceOrientation::Portrait },
        { "Landscape", nullptr, InterfaceOrientation::Portrait },
    };
    for (const Case& c : cases) {
        // Each case starts from a cleared state, so the orientation left by the previous case
        // cannot satisfy this one.
        reset();
        RuntimeOptions::set(
            "Entry", package(std::string(R"({"deviceOrientation":")") + c.deviceOrientation + "\"}"));
        if (c.defaultOrientation)
            RuntimeOptions::set("defaultOrientation", c.defaultOrientation);
        loadGamePackage();
        EXPECT_EQ(platform::Screen::main().orientation(), c.expected) << c.deviceOrientation;
        EXPECT_TRUE(FileUtils::getInstance().isFileInPackage("game.js")) << "the package stays mounted";
    }
    reset();
    // A number as deviceOrientation is ignored, and the orientation stays Portrait.
    RuntimeOptions::set("Entry", package(R"({"deviceOrientation":3})"));
    loadGamePackage();
    EXPECT_EQ(platform::Screen::main().orientation(), InterfaceOrientation::Portrait);
}

TEST_F(PackageLoadersTest, PlaceholdersOfTheSubpackageHost)
{
    struct Case {
        const char* name;
        std::optional<std::string> gameJson;
        std::optional<std::string> gameId;
        const char* packHost;
        const char* expected;
    };
    const Case cases[] = {
        { "both filled", R"({"subpackagesurl":"https://cdn/sub"})", "g7",
            "{{JSON_SUBPACK_URL}}/{{GAME_ID}}/x/{{GAME_ID}}", "https://cdn/sub/g7/x/g7" },
        { "no game id keeps its placeholder", R"({"subpackagesurl":"s"})", std::nullopt,
            "{{JSON_SUBPACK_URL}}/{{GAME_ID}}", "s/{{GAME_ID}}" },
        { "no descriptor still fills the game id", std::nullopt, "g7", "{{JSON_SUBPACK_URL}}/{{GAME_ID}}",
            "{{JSON_SUBPACK_URL}}/g7" },
        { "a broken descriptor likewise", std::string("{not json"), "g7", "{{JSON_SUBPACK_URL}}/{{GAME_ID}}",
            "{{JSON_SUBPACK_URL}}/g7" },
        { "a value holding the placeholder is not filled again",
            R"({"subpackagesurl":"a{{JSON_SUBPACK_URL}}"})", std::nullopt,
            "{{JSON_SUBPACK_URL}}|{{JSON_SUBPACK_URL}}", "a{{JSON_SUBPACK_URL}}|a{{JSON_SUBPACK_URL}}" },
    };
    for (const Case& c : cases) {
        reset();
        RuntimeOptions::set("Entry", package(c.gameJson));
        RuntimeOptions::set("wx.packHost", c.packHost);
        if (c.gameId)
            RuntimeOptions::set("wx.gameId", *c.gameId);
        loadGamePackage();
        // The option is rewritten in place under its own key.
        EXPECT_EQ(RuntimeOptions::get("wx.packHost"), c.expected) << c.name;
    }
    reset();
    RuntimeOptions::set("Entry", package(R"({"subpackagesurl":"s"})"));
    loadGamePackage();
    // Without a wx.packHost option, loading a descriptor with subpackagesurl does not create one.
    EXPECT_FALSE(RuntimeOptions::has("wx.packHost")) << "no host option, none made";
}

TEST_F(PackageLoadersTest, AMissingPackageIsOneLogLine)
{
    // Both an unset Entry and a path to a file that does not exist are covered; the empty string
    // makes the log line read "load package() failed".
    for (const std::string& entry : { std::string(), folder.file("absent.zip") }) {
        reset();
        LogCapture log;
        if (!entry.empty())
            RuntimeOptions::set("Entry", entry);
        RuntimeOptions::set("wx.packHost", "{{GAME_ID}}");
        RuntimeOptions::set("wx.gameId", "g");
        loadGamePackage();
        EXPECT_TRUE(log.contains("load package(" + entry + ") failed")) << entry;
        // The game id is set, yet the placeholder stays: a failed load stops before anything is
        // filled.
        EXPECT_EQ(RuntimeOptions::get("wx.packHost"), "{{GAME_ID}}") << "nothing else happens";
    }
}

// The plugin through the player: run mode 1 mounts the game package at the start and evaluates
// the plugin at launch, from a package the game's own file lookups never see.
TEST_F(PackageLoadersTest, ThePluginRunsAtLaunchFromItsOwnPackage)
{
    std::string game = package(R"({"deviceOrientation":"landscape"})");
    std::string plugin = folder.file("plugin.zip");
    ASSERT_TRUE(writeZip(plugin, { { "plugin.js", "var pluginRan = typeof vesko_native;" } }));

    LogCapture log;
    HeadlessRuntime runtime;
    runtime.start(game, { { "runtime.mode", "1" }, { "wx.pluginPath", plugin } });
    // "object" shows the plugin ran in the game's engine with vesko_native already installed.
    EXPECT_EQ(runtime.evaluate("pluginRan"), "object");
    EXPECT_TRUE(log.contains("load plugin cost "));
    // The game package's descriptor was applied as well: "landscape" gives LandscapeLeft.
    EXPECT_EQ(platform::Screen::main().orientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_TRUE(FileUtils::getInstance().isFileInPackage("game.js"));
    // The plugin's package is not mounted for the game's file lookups.
    EXPECT_FALSE(FileUtils::getInstance().isFileInPackage("plugin.js"));
}

// Run mode 2: the page inside the package names its scripts relative to the package, and they
// are read from it, whatever the process's current folder holds.
TEST_F(PackageLoadersTest, PageScriptsOfAPackageComeFromThePackage)
{
    std::string game = folder.file("page.zip");
    ASSERT_TRUE(writeZip(game,
        { { "index.html", "<!DOCTYPE html><html><body><script src=\"main.js\"></script></body></html>" },
            { "main.js", "var fromPackage = 'yes';" } }));
    // Guards against a main.js in the current folder making the test pass.
    ASSERT_FALSE(std::filesystem::exists("main.js")) << "the test runs from a folder without main.js";
    HeadlessRuntime runtime;
    runtime.start(game, { { "runtime.mode", "2" } });
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // Further frames let the page's script run after the state report.
    runtime.step(10);
    EXPECT_EQ(runtime.evaluate("typeof fromPackage === 'undefined' ? 'missing' : fromPackage"), "yes");
}

// The mini-game storage of a package game lists what it holds, and a value past the quota fails.
TEST_F(PackageLoadersTest, MiniGameStorageListsItsKeys)
{
    HeadlessRuntime runtime;
    runtime.start(package(std::nullopt), { { "runtime.mode", "1" } });
    // The 'huge' value is about 6 MB of 'h' (6*1024*1024 - 1 characters). It fails with the quota
    // message and is not stored, so there are still two keys. limitSize reads 5120.
    EXPECT_EQ(runtime.evaluate(R"JS(
        wx.clearStorageSync();
        wx.setStorageSync('level', { n: 3 });
        wx.setStorageSync('name', 'ann');
        var info = wx.getStorageInfoSync();
        var refused = 'stored';
        wx.setStorage({ key: 'huge', data: new Array(6 * 1024 * 1024).join('h'),
            fail: function (e) { refused = e.errMsg; } });
        [info.keys.sort().join(','), info.limitSize, wx.getStorageSync('level').n, refused,
            wx.getStorageInfoSync().keys.length].join(' ');
    )JS"),
        "level,name 5120 3 setStorage:fail exceed storage max size 5MB 2");
}

TEST_F(PackageLoadersTest, PluginFailuresAreOneLogLine)
{
    std::string noScript = folder.file("empty-plugin.zip");
    ASSERT_TRUE(writeZip(noScript, { { "readme.txt", "x" } }));
    std::string notAZip = folder.file("not-a-zip.zip");
    ASSERT_TRUE(writeBytes(notAZip, "plain bytes"));
    struct Case {
        std::string path;
        std::string line; // empty: no log line at all
    };
    // An empty path is silent. A zip without a plugin script logs "load plugin(...) failed". A
    // file that is not a zip, or is absent, logs "load plugin package(...) failed".
    const Case cases[] = {
        { "", "" },
        { noScript, "load plugin(" + noScript + ") failed" },
        { notAZip, "load plugin package(" + notAZip + ") failed" },
        { folder.file("absent.zip"), "load plugin package(" + folder.file("absent.zip") + ") failed" },
    };
    HeadlessRuntime runtime;
    // One runtime serves every case; loadPluginPackage is called directly on its engine, once per
    // path.
    runtime.start(package(std::nullopt), { { "runtime.mode", "1" } });
    ASSERT_NE(runtime.context()->scriptEngine(), nullptr);
    for (const Case& c : cases) {
        LogCapture log;
        RuntimeOptions::set("wx.pluginPath", c.path);
        loadPluginPackage(*runtime.context()->scriptEngine());
        // The cost line is what a successful plugin load logs, so no case here may write it.
        EXPECT_FALSE(log.contains("load plugin cost")) << c.path;
        if (c.line.empty())
            EXPECT_FALSE(log.contains("plugin")) << "an empty path is silent";
        else
            EXPECT_TRUE(log.contains(c.line)) << c.line;
    }
}

} // namespace
} // namespace vesko::test
