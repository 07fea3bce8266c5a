/*
 * Tests file-backed storage under a temporary home: the standard folders, resource lookup for the
 * bundle, and per-suite user defaults saved as JSON. Folders below the home are created when first
 * asked for. User defaults keep their values in a store shared by every handle with the same suite
 * name. They write it to Library/Preferences as suite.json through a replacement file with mode
 * 0600, flushed on the main run loop's next frame or by synchronize. Unreadable files are moved
 * aside, failed writes keep the values in memory for a retry, and suite names are escaped into a
 * single file name.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sys/DeviceInfo.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedRunLoop.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
using platform::JsonValue;
using platform::UserDefaults;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// Counts the direct entries of a folder, without descending into subfolders.
size_t filesIn(const std::string& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

TEST(Paths, FoldersLiveUnderTheHomeAndAreCreatedOnDemand)
{
    std::string previous = platform::Paths::home();
    {
        vesko::test::TempHome home;
        EXPECT_EQ(platform::Paths::home(), home.path());
        // Documents does not exist until documents() is called, which creates it and returns its
        // path.
        EXPECT_FALSE(fs::exists(home.path() + "/Documents"));
        EXPECT_EQ(platform::Paths::documents(), home.path() + "/Documents");
        EXPECT_EQ(platform::Paths::library(), home.path() + "/Library");
        EXPECT_EQ(platform::Paths::caches(), home.path() + "/Library/Caches");
        EXPECT_EQ(platform::Paths::tmp(), home.path() + "/tmp");
        for (const char* folder : { "/Documents", "/Library/Caches", "/tmp" })
            EXPECT_TRUE(fs::is_directory(home.path() + folder)) << folder;

        vesko::test::LogCapture capture;
        writeFile(home.path() + "/file", "x");
        // A plain file in the way makes the path impossible, so makeDirectories returns false and
        // logs why.
        EXPECT_FALSE(platform::Paths::makeDirectories(home.path() + "/file/sub"));
        EXPECT_TRUE(capture.contains("cannot create"));
    }
    // TempHome puts the previous home back when it goes out of scope.
    EXPECT_EQ(platform::Paths::home(), previous);
}

TEST(Paths, ARelativeHomeIsTakenFromTheWorkingFolder)
{
    std::string previous = platform::Paths::home();
    platform::Paths::setHome("relative/home/");
    // The relative path is resolved against the working folder, and its trailing slash is dropped.
    EXPECT_EQ(platform::Paths::home(), (fs::current_path() / "relative/home").string());
    platform::Paths::setHome(previous);
}

TEST(Bundle, ResourcesAreFoundBesideTheExecutableOrInTheInstalledDataFolder)
{
    vesko::test::TempHome home;
    const std::string bin = home.path() + "/prefix/bin";
    fs::create_directories(bin);
    using platform::Bundle;
    // Nothing beside it: the executable's own folder.
    EXPECT_EQ(Bundle::locateResourcePath(nullptr, bin), bin);
    fs::create_directories(home.path() + "/prefix/share/vesko/bundle");
    // With no override, the share folder under the executable's parent is used once it exists; an
    // empty override counts as none.
    EXPECT_EQ(Bundle::locateResourcePath(nullptr, bin), home.path() + "/prefix/share/vesko/bundle");
    EXPECT_EQ(Bundle::locateResourcePath("", bin), home.path() + "/prefix/share/vesko/bundle");
    // A build tree's folder beside the executable comes first, the environment before both.
    fs::create_directories(bin + "/bundle");
    EXPECT_EQ(Bundle::locateResourcePath(nullptr, bin), bin + "/bundle");
    // A non-empty override is returned as given, even though no such folder exists here.
    EXPECT_EQ(Bundle::locateResourcePath("/elsewhere", bin), "/elsewhere");
}

TEST(Bundle, InformationFileOverridesTheDefaults)
{
    vesko::test::TempHome home;
    auto& bundle = platform::Bundle::main();
    std::string previous = bundle.resourcePath();

    writeFile(home.path() + "/Info.json",
        R"({"CFBundleName":"Game","CFBundleIdentifier":"com.example.game","CFBundleVersion":42})");
    // Setting the resource path drops the trailing slash and reads Info.json from the new folder.
    bundle.setResourcePath(home.path() + "/");
    EXPECT_EQ(bundle.resourcePath(), home.path());
    EXPECT_EQ(bundle.pathForResource("a/b.png"), home.path() + "/a/b.png");
    EXPECT_EQ(bundle.infoValue(platform::Bundle::kName), "Game");
    EXPECT_EQ(bundle.infoValue(platform::Bundle::kIdentifier), "com.example.game");
    EXPECT_EQ(bundle.infoValue(platform::Bundle::kVersion), "42"); // a number reads as its text
    // Keys missing from the file keep their built-in values, and this one is the build's version
    // macro.
    EXPECT_EQ(bundle.infoValue(platform::Bundle::kShortVersion), VESKO_VERSION);
    EXPECT_EQ(bundle.infoValue("Unknown"), "");

    {
        vesko::test::LogCapture capture;
        writeFile(home.path() + "/Info.json", R"(["not", "an", "object"])");
        // A file that parses but is not an object is logged and ignored, so the name falls back to
        // its default.
        bundle.setResourcePath(home.path());
        EXPECT_EQ(bundle.infoValue(platform::Bundle::kName), "Vesko");
        EXPECT_TRUE(capture.contains("Info.json"));
    }
    bundle.setResourcePath(previous);
}

TEST(UserDefaults, ValuesKeepTheirTypesAndConvertLikeTheSystem)
{
    vesko::test::TempHome home;
    UserDefaults defaults("types");
    defaults.setString("text", "12abc");
    defaults.setInt("int", 7);
    defaults.setDouble("double", 2.5);
    defaults.setBool("flag", true);
    defaults.setObject("list", *JsonValue::parse("[1,2]"));

    // The getters convert like JsonValue: text 12abc gives int 12, double 2.5 gives int 2, and
    // numbers give their description as text. string() is empty unless the stored value is text,
    // and getString on the list falls back to the default.
    EXPECT_EQ(defaults.getString("text"), "12abc");
    EXPECT_EQ(defaults.getInt("text"), 12);
    EXPECT_EQ(defaults.getString("int"), "7");
    EXPECT_EQ(defaults.getString("double"), "2.5");
    EXPECT_EQ(defaults.getInt("double"), 2);
    EXPECT_TRUE(defaults.getBool("flag"));
    EXPECT_FALSE(defaults.string("flag"));
    EXPECT_FALSE(defaults.string("list"));
    EXPECT_FALSE(defaults.string("absent"));
    EXPECT_EQ(defaults.getInt("absent", -1), -1);
    EXPECT_EQ(defaults.getString("list", "fallback"), "fallback");

    UserDefaults sameSuite("types"); // another handle shares the store
    EXPECT_EQ(sameSuite.getInt("int"), 7);
    sameSuite.remove("int");
    EXPECT_FALSE(defaults.has("int"));
    // keys() lists the remaining keys in sorted order.
    EXPECT_EQ(defaults.keys(), (std::vector<std::string> { "double", "flag", "list", "text" }));
}

TEST(UserDefaults, PersistsAtomicallyWithPrivateMode)
{
    vesko::test::TempHome home;
    UserDefaults defaults("com.example.game");
    defaults.setString("score", "100");
    defaults.setInt("level", 3);
    ASSERT_TRUE(defaults.synchronize());

    std::string path = home.path() + "/Library/Preferences/com.example.game.json";
    EXPECT_EQ(defaults.filePath(), path);
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only owner read and write are set, and the file holds compact JSON with sorted keys.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(path), R"({"level":3,"score":"100"})");
    EXPECT_EQ(filesIn(home.path() + "/Library/Preferences"), 1u); // no temporary left behind

    // A fresh process reads the same values back, texts and numbers still apart.
    UserDefaults::discardAll();
    UserDefaults reread("com.example.game");
    EXPECT_TRUE(reread.object("score").isString());
    EXPECT_TRUE(reread.object("level").isInt());

    // Rewrites replace the file rather than edit it, so a reader never sees it half written.
    ::ino_t before = st.st_ino;
    reread.setInt("level", 4);
    ASSERT_TRUE(reread.synchronize());
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, before);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(UserDefaults, ChangesAreFlushedByTheMainRunLoop)
{
    vesko::test::TempHome home;
    vesko::test::SteppedRunLoop stepped;
    UserDefaults defaults("flush");
    defaults.setBool("a", true);
    defaults.setBool("b", false);
    // Setters only schedule the write, and the file appears after one frame of the stepped main
    // loop.
    EXPECT_FALSE(fs::exists(defaults.filePath()));
    stepped.step();
    EXPECT_EQ(readFile(defaults.filePath()), R"({"a":true,"b":false})");
}

TEST(UserDefaults, SuiteNamesCannotLeaveThePreferencesFolder)
{
    vesko::test::TempHome home;
    const char* suites[] = { "../escape", "/abs/path", ".hidden", "a b/c" };
    for (const char* suite : suites) {
        UserDefaults defaults(suite);
        defaults.setInt("x", 1);
        ASSERT_TRUE(defaults.synchronize()) << suite;
        EXPECT_EQ(fs::path(defaults.filePath()).parent_path(), fs::path(home.path() + "/Library/Preferences"))
            << defaults.filePath();
    }
    EXPECT_EQ(filesIn(home.path() + "/Library/Preferences"), 4u);
    EXPECT_EQ(filesIn(home.path()), 1u); // only Library
    // Each name is escaped into a single file name. In ../escape the leading dot becomes %2E and
    // the slash %2F, giving %2E.%2Fescape.json, so these suites stay inside the preferences
    // folder.
    EXPECT_TRUE(fs::exists(home.path() + "/Library/Preferences/%2E.%2Fescape.json"));
}

TEST(UserDefaults, UnreadableFileIsKeptAsideNotOverwritten)
{
    vesko::test::TempHome home;
    // A throwaway handle supplies the path, and preferences() then creates the folder so the
    // broken file can be written before the real handle loads it.
    std::string path = UserDefaults("broken").filePath();
    platform::Paths::preferences();
    writeFile(path, "{\"half\": ");
    vesko::test::LogCapture capture;
    UserDefaults defaults("broken");
    EXPECT_FALSE(defaults.has("half"));
    EXPECT_TRUE(capture.contains("is not a settings file"));
    // The unreadable text is kept unchanged under the same path with a .corrupt suffix, and the
    // next save writes a fresh file.
    EXPECT_EQ(readFile(path + ".corrupt"), "{\"half\": ");
    defaults.setInt("fresh", 1);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(readFile(path), R"({"fresh":1})");
}

TEST(UserDefaults, FailedWriteIsReportedAndRetried)
{
    vesko::test::TempHome home;
    // A plain file named Library blocks creating the preferences folder, so the first save fails.
    writeFile(home.path() + "/Library", "not a folder");
    vesko::test::LogCapture capture;
    UserDefaults defaults("retry");
    defaults.setString("keep", "me");
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_TRUE(capture.contains("cannot create"));
    EXPECT_EQ(defaults.getString("keep"), "me"); // still held in memory

    fs::remove(home.path() + "/Library");
    // Once the obstacle is gone, the same handle saves the values it kept.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(readFile(defaults.filePath()), R"({"keep":"me"})");
}

TEST(UserDefaults, StandardSuiteIsNamedAfterTheBundleIdentifier)
{
    vesko::test::TempHome home;
    auto& standard = UserDefaults::standard();
    // The standard suite is named after the bundle identifier, and that name also names its file.
    EXPECT_EQ(standard.suite(), platform::Bundle::main().infoValue(platform::Bundle::kIdentifier));
    standard.setInt("launches", 1);
    ASSERT_TRUE(standard.synchronize());
    EXPECT_TRUE(fs::exists(home.path() + "/Library/Preferences/" + standard.suite() + ".json"));
}

TEST(UserDefaults, PreferredLanguagesFollowTheDeviceUnlessStored)
{
    vesko::test::TempHome home;
    platform::DeviceInfo device;
    device.language = "zh-Hans";
    platform::setDeviceInfo(device);
    // With nothing stored, the languages key reads as a one-element list of the device language,
    // for the standard suite and for any other.
    auto languages = UserDefaults::standard().object(UserDefaults::kAppleLanguages);
    EXPECT_EQ(languages.serialize(), R"(["zh-Hans"])");
    EXPECT_TRUE(UserDefaults("other").has(UserDefaults::kAppleLanguages));

    UserDefaults own("own");
    own.setObject(UserDefaults::kAppleLanguages, *JsonValue::parse(R"(["fr","en"])"));
    EXPECT_EQ(own.object(UserDefaults::kAppleLanguages)[0].asString(), "fr");
    // The device fallback is not a stored key, so keys() stays empty.
    EXPECT_TRUE(UserDefaults::standard().keys().empty());
    // Resetting the device info keeps the changed language from leaking into later tests.
    platform::setDeviceInfo({});
}
