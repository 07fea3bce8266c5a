/*
 * Tests the static StorageManager facade over its two localStorage back ends: a user-defaults
 * suite per game, or an SQLite file when the localStorageDb option is set. They also cover the
 * session maps and the script path check that init sets up. Each test installs a TestEnvironment
 * whose option, run mode and work directory come from plain fields, then calls
 * StorageManager::init with a page URL and works on the store. TearDown destroys the manager and
 * uninstalls the environment, so a test may destroy and init again itself, changing fields in
 * between. Store files live under a TempHome.
 */
#include "rt2/storage/StorageManager.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>

#include "platform/foundation/FileIO.h"
#include "platform/foundation/UserDefaults.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/RunMode.h"
#include "rt2/core/Url.h"
#include "rt2/net/CachePath.h"
#include "rt2/storage/LocalStorage.h"
#include "rt2/storage/SqliteStorage.h"
#include "rt2/storage/StorageEnvironment.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempHome.h"

namespace {

using vesko::RunMode;
using vesko::StorageManager;

// Environment double for StorageManager whose answers come from public fields the test sets before
// init; the mode starts as RunMode::Web and SetUp fills in work.
class TestEnvironment : public vesko::StorageEnvironment {
public:
    // Copies the key into a std::string for the map lookup; an absent key gives nullopt, while a
    // key set to an empty string still gives a present (empty) option.
    std::optional<std::string> option(std::string_view key) const override
    {
        auto it = options.find(std::string(key));
        return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    RunMode runMode() const override { return mode; }
    std::string workDirectory() const override { return work; }

    // Options read at init, such as localStorageDb (an SQLite path, relative to work or absolute)
    // and wx.identification (the game's identity in package modes).
    std::map<std::string, std::string> options;
    RunMode mode { RunMode::Web };
    std::string work;
};

// Each test gets its own temporary home and an installed environment; the two getters turn the
// missing flag into a marker text so that a stored empty string and a key never set compare
// differently.
class StorageManagerTest : public ::testing::Test {
protected:
    // Work ends in a slash because the tests build paths by plain concatenation, e.g. work +
    // "deep/er/store.db".
    void SetUp() override
    {
        m_environment.work = m_home.path() + "/work/";
        // Installed before any init, since StorageManager reads options, mode and work directory
        // from it when it starts.
        vesko::StorageEnvironment::install(&m_environment);
    }
    // Also runs after a test's own destroy call; the manager goes first, then the environment it
    // was initialised from.
    void TearDown() override
    {
        StorageManager::destroy();
        vesko::StorageEnvironment::install(nullptr);
    }

    // Returns "<missing>" when getItem sets the out flag, so the empty text of kTrickyTexts,
    // stored as a real value, reads as "" and not as missing.
    std::string get(const std::string& key)
    {
        bool missing = false;
        std::string value = StorageManager::getItem(key, &missing);
        return missing ? "<missing>" : value;
    }
    // Same marker rule for the session map, which has its own getter.
    std::string sessionGet(const std::string& key)
    {
        bool missing = false;
        std::string value = StorageManager::sessionGetItem(key, &missing);
        return missing ? "<missing>" : value;
    }

    // Home of every file a test writes: work/ for SQLite and the cache, Library/Preferences/ for
    // user-defaults suites.
    vesko::test::TempHome m_home;
    TestEnvironment m_environment;
};

// Texts a game may store: quotes, backslashes, control characters, NUL, emoji, SQL.
const std::string kTrickyTexts[] = {
    "it's",
    "say \"hi\"",
    "back\\slash",
    std::string("ctl\x01\x1f\n\r\t", 8),
    std::string("nul\0inside", 10),
    "\xF0\x9F\x8E\xAE emoji",
    "x'); DROP TABLE data; --",
    "",
};

// The first pass runs with no localStorageDb option and so uses the user-defaults store; the
// second pass sets the option, and it stays set until the test ends.
TEST_F(StorageManagerTest, BothStoresKeepEveryTextWhole)
{
    for (bool sqlite : { false, true }) {
        SCOPED_TRACE(sqlite ? "sqlite store" : "user-defaults store");
        if (sqlite)
            m_environment.options["localStorageDb"] = "ls/game.db";
        // Opened again below from another page of the same host; reading back what this page wrote
        // shows the store is chosen by host, not by the full URL.
        StorageManager::init("http://game.example/index.html");
        int n = 0;
        for (const std::string& text : kTrickyTexts) {
            // Each text is stored both as a key (with value text + "!") and as a value (under
            // value0 to value7), so quoting must hold in keys and in values.
            StorageManager::setItem(text, text + "!");
            StorageManager::setItem("value" + std::to_string(n++), text);
        }
        StorageManager::destroy();

        // Opened again: what was written is read back from the store's file.
        platform::UserDefaults::discardAll();
        // Follows the discardAll above, so the values can only come from what destroy left in the
        // store's file.
        StorageManager::init("http://game.example/other.html");
        n = 0;
        for (const std::string& text : kTrickyTexts) {
            EXPECT_EQ(get(text), text + "!");
            EXPECT_EQ(get("value" + std::to_string(n++)), text);
        }
        // A key never written must read as missing, not as the empty string that value7 holds.
        EXPECT_EQ(get("never set"), "<missing>");
        StorageManager::setItem("it's", "replaced");
        EXPECT_EQ(get("it's"), "replaced");
        StorageManager::removeItem("it's");
        // Removing a key that is not there must not fail or touch other keys.
        StorageManager::removeItem("not there");
        EXPECT_EQ(get("it's"), "<missing>");
        // clear empties the whole store; value0 was written in the loop and must be gone.
        StorageManager::clear();
        EXPECT_EQ(get("value0"), "<missing>");
        StorageManager::destroy();
    }
}

// With a relative localStorageDb, the SQLite file is created under the work directory, including
// the intermediate folders deep/er, and getItemKeyList reports limit, size and keys as JSON.
TEST_F(StorageManagerTest, SqliteStoreLivesUnderTheWorkDirectoryAndListsItsKeys)
{
    m_environment.options["localStorageDb"] = "deep/er/store.db";
    StorageManager::init("http://game.example/");
    const std::string path = m_environment.work + "deep/er/store.db";
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    // currentSize is the file size in whole KB by integer division; for example, a file of 8192
    // bytes reads as 8 and one of 9000 bytes also as 8.
    auto sizeKb = [&] { return std::to_string(std::filesystem::file_size(path) / 1024); };
    // The SQLite store reports limitSize 10240, where the user-defaults store reports 5120, and a
    // new store lists an empty keys array.
    EXPECT_EQ(StorageManager::getItemKeyList(),
        R"({"limitSize":10240,"currentSize":)" + sizeKb() + R"(,"keys":[]})");

    StorageManager::setItem("a", "1");
    StorageManager::setItem("say \"b\"", "2");
    // Keys come out as JSON strings, with the quote of the second key escaped as \".
    EXPECT_EQ(StorageManager::getItemKeyList(),
        R"({"limitSize":10240,"currentSize":)" + sizeKb() + R"(,"keys":["a","say \"b\""]})");

    // A file that can no longer be examined reports a size of 2.
    ::unlink(path.c_str());
    // After the unlink the keys still come from the open store; only the size falls back to 2.
    EXPECT_EQ(
        StorageManager::getItemKeyList(), R"({"limitSize":10240,"currentSize":2,"keys":["a","say \"b\""]})");
}

// Pointing localStorageDb at a directory makes sqlite3_open fail: writes are dropped, reads are
// missing, getItemKeyList is empty, and the log names the path as given.
TEST_F(StorageManagerTest, SqliteStoreThatCannotOpenLogsOnceAndReadsAsMissing)
{
    vesko::test::LogCapture log;
    std::filesystem::create_directories(m_home.path() + "/adir");
    // An absolute path is used as it stands and not joined to work, as the logged dbName shows.
    m_environment.options["localStorageDb"] = m_home.path() + "/adir";
    StorageManager::init("http://game.example/");
    StorageManager::setItem("k", "v");
    EXPECT_EQ(get("k"), "<missing>");
    EXPECT_EQ(StorageManager::getItemKeyList(), "");
    EXPECT_TRUE(log.contains("sqlite3_open fail,dbName:" + m_home.path() + "/adir"));
}

// A value that the standard suite already holds under a key the game also uses must survive the
// game's setItem and clear.
TEST_F(StorageManagerTest, UserDefaultsSuitesBelongToTheGameAlone)
{
    platform::UserDefaults::standard().setString("sdkToken", "keep me");

    StorageManager::init(""); // run mode 0 without a host: an empty identification
    StorageManager::setItem("sdkToken", "game value");
    StorageManager::clear();
    EXPECT_EQ(platform::UserDefaults::standard().getString("sdkToken"), "keep me");
    // An empty user-defaults store reports limitSize 5120, currentSize 0 and no keys.
    EXPECT_EQ(StorageManager::getItemKeyList(), R"({"limitSize":5120,"currentSize":0,"keys":[]})");

    // Identifications come from game data: whatever they hold, the suite stays in its folder.
    const std::string preferences = m_home.path() + "/Library/Preferences/";
    // An empty identification, one that looks like a path climbing out, and one with a port must
    // each map to a file directly inside Preferences.
    for (const char* identification : { "", "../../escape", "host:8080" }) {
        vesko::LocalStorage store(identification);
        store.setItem("k", "v");
        std::string file = store.defaults().filePath();
        // rfind(prefix, 0) == 0 is a starts-with test.
        EXPECT_EQ(file.rfind(preferences, 0), 0u) << file;
        // No slash after the prefix means the suite file sits directly in Preferences, in no
        // subfolder and not reached through "..".
        EXPECT_EQ(file.find('/', preferences.size()), std::string::npos) << file;
        // Even the empty identification must get a suite of its own, never the standard one.
        EXPECT_NE(store.defaults().suite(), platform::UserDefaults::standard().suite());
    }
}

// Writes leave the frame: a change is in memory at once and on disk a moment later, whole; a
// flush writes at once. Temporaries a killed process left beside the file go at the next open.
TEST_F(StorageManagerTest, TheDefaultStoreWritesOffTheCallerAndCleansUpAfterKills)
{
    // The path of the game.example suite file, taken first so that leftovers can be planted beside
    // it before init.
    const std::string file = vesko::LocalStorage("game.example").defaults().filePath();
    // The first file is shaped like a temporary of an atomic write that a killed process left
    // behind, and init must delete it; the second has another suffix and must stay.
    const std::string orphan = file + ".Ab3xYz";
    const std::string unrelated = file + ".keep";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    for (const std::string& path : { orphan, unrelated })
        ASSERT_TRUE(platform::writeFileAtomically(path, "{", 0600, platform::FileSync::No));

    StorageManager::init("http://game.example/");
    // The cleanup happens during init itself, before any write.
    EXPECT_FALSE(std::filesystem::exists(orphan));
    EXPECT_TRUE(std::filesystem::exists(unrelated));
    StorageManager::setItem("a", "1");
    StorageManager::setItem("b", "2");
    // The value reads back at once from memory, although the file may not have it yet.
    EXPECT_EQ(get("a"), "1");
    auto fileText = [&] {
        std::string text;
        platform::readWholeFile(file, text);
        return text;
    };
    // pumpUntil polls until the background write lands; only the whole JSON object matches, so a
    // partly written file never passes.
    EXPECT_TRUE(vesko::test::pumpUntil([&] { return fileText() == R"({"a":"1","b":"2"})"; }));
    StorageManager::removeItem("a");
    // flush writes at once, so the next line can compare the file without polling.
    StorageManager::flush();
    EXPECT_EQ(fileText(), R"({"b":"2"})");
    // With one short pair this store reports currentSize 1, against its limitSize of 5120.
    EXPECT_EQ(StorageManager::getItemKeyList(), R"({"limitSize":5120,"currentSize":1,"keys":["b"]})");
    // The last change before the store closes is written too.
    StorageManager::setItem("c", "3");
    // destroy writes the last change before it returns, so the file is read at once below.
    StorageManager::destroy();
    EXPECT_EQ(fileText(), R"({"b":"2","c":"3"})");
}

// Each store holds at most 5 MB of keys and values: growth past it is refused with nothing
// changed; a store already past it (an older runtime had no limit) stays readable and may shrink.
TEST_F(StorageManagerTest, StoresRefuseGrowthPastTheirQuota)
{
    // Sizes add the bytes of keys and values; the same figures are checked against both back ends.
    const size_t quota = vesko::IStorage::kQuotaBytes;
    for (bool sqlite : { false, true }) {
        SCOPED_TRACE(sqlite ? "sqlite store" : "user-defaults store");
        if (sqlite)
            m_environment.options["localStorageDb"] = "ls/quota.db";
        StorageManager::init("http://quota.example/");
        // Clears first so the byte count of this host's store starts at zero in each pass.
        StorageManager::clear();
        // "big" (3 bytes) plus a value of quota-23 bytes leaves 20 bytes free; "small" + "12345"
        // takes 10 of them, so "more" + "1234567" (11 bytes) is refused.
        EXPECT_TRUE(StorageManager::setItem("big", std::string(quota - 3 - 20, 'x')));
        EXPECT_TRUE(StorageManager::setItem("small", "12345"));
        EXPECT_FALSE(StorageManager::setItem("more", "1234567"));
        EXPECT_EQ(get("more"), "<missing>");
        // Replacing a value counts the old one out: this fills the quota exactly.
        EXPECT_TRUE(StorageManager::setItem("small", std::string(15, 's')));
        // With the old 15 bytes counted out, small would need 5 + 16 = 21 bytes, one more than the
        // 20 left after big, so the refusal leaves the 15-byte value in place.
        EXPECT_FALSE(StorageManager::setItem("small", std::string(16, 's')));
        EXPECT_EQ(get("small"), std::string(15, 's'));
        StorageManager::destroy();
    }
    // Back to the user-defaults store for a file written directly, past the quota.
    m_environment.options.erase("localStorageDb");
    const std::string file = vesko::LocalStorage("over.example").defaults().filePath();
    // Writes the suite file by hand, skipping setItem, with one value 100 bytes over the quota.
    ASSERT_TRUE(platform::writeFileAtomically(
        file, R"({"old":")" + std::string(quota + 100, 'o') + R"("})", 0600, platform::FileSync::No));
    StorageManager::init("http://over.example/");
    // The oversized value still reads back whole.
    EXPECT_EQ(get("old").size(), quota + 100);
    // While the store is over the quota, any growth is refused, even one new byte.
    EXPECT_FALSE(StorageManager::setItem("new", "1"));
    // Shrinking an existing value is allowed and brings the store back under the quota.
    EXPECT_TRUE(StorageManager::setItem("old", "short"));
    EXPECT_TRUE(StorageManager::setItem("new", "1"));
}

// Paths a page gives reach its own files only: its origin's part of the HTTP cache and the
// bundle, never another origin's cached files or the rest of the home.
TEST_F(StorageManagerTest, PagesReachTheirOwnFilesOnly)
{
    // The singleton whose script path check init configures for the game.
    vesko::FileUtils& files = vesko::FileUtils::getInstance();
    // own is the cache path of a file on the game's host and port; other is the same file name on
    // another host, so the two differ only in their origin part.
    const std::string own
        = m_environment.work + vesko::urlToCachePath(vesko::Url("http://game.example:8080/a.png"));
    const std::string other
        = m_environment.work + vesko::urlToCachePath(vesko::Url("http://other.example/a.png"));
    StorageManager::init("http://game.example:8080/index.html");
    EXPECT_TRUE(files.isScriptPathAllowed(own)) << own;
    EXPECT_FALSE(files.isScriptPathAllowed(other)) << other;
    // Other parts of work, such as the databases folder, are refused to a web page.
    EXPECT_FALSE(files.isScriptPathAllowed(m_environment.work + "databases/x"));
    EXPECT_FALSE(files.isScriptPathAllowed(m_home.path() + "/Library/Preferences/vesko.localStorage.x.json"));
    // A relative path names a package or bundle file and stays allowed.
    EXPECT_TRUE(files.isScriptPathAllowed("images/a.png")) << "package and bundle paths stay allowed";
    // A package game reaches its whole work directory.
    StorageManager::destroy();
    // In a package mode the whole work directory is reachable, but the preferences under the home
    // still are not.
    m_environment.mode = RunMode::PackageWithPage;
    StorageManager::init("");
    EXPECT_TRUE(files.isScriptPathAllowed(m_environment.work + "user/save.json"));
    EXPECT_FALSE(files.isScriptPathAllowed(m_home.path() + "/Library/Preferences/x.json"));
}

// Session maps outlive destroy within the process and are keyed by the game's identification: the
// host in web mode, the wx.identification option in package modes.
TEST_F(StorageManagerTest, SessionMapsFollowTheGameIdentification)
{
    StorageManager::init("http://one.example/a.html");
    StorageManager::sessionSetItem("k", "one");
    StorageManager::destroy();
    EXPECT_EQ(sessionGet("k"), "<missing>") << "no session map between games";

    // The same host (another page) finds it after a restart of the runtime; another host does not.
    StorageManager::init("http://one.example/b.html?x");
    EXPECT_EQ(sessionGet("k"), "one");
    StorageManager::destroy();
    // Another host gets an empty map and writes its own "k" there.
    StorageManager::init("http://two.example/a.html");
    EXPECT_EQ(sessionGet("k"), "<missing>");
    StorageManager::sessionSetItem("k", "two");
    StorageManager::sessionSetItem("gone", "x");
    StorageManager::sessionRemoveItem("gone");
    EXPECT_EQ(sessionGet("gone"), "<missing>");

    // Package modes are identified by the host's option.
    m_environment.mode = RunMode::Package;
    // The same host text given as the package identification finds the map that one.example wrote
    // as a web game.
    m_environment.options["wx.identification"] = "one.example";
    StorageManager::init("");
    EXPECT_EQ(sessionGet("k"), "one");
    // sessionClear empties that map, so "k" is missing afterwards.
    StorageManager::sessionClear();
    EXPECT_EQ(sessionGet("k"), "<missing>");
}

// Without init, each call must do nothing and not fail; reads are missing and getItemKeyList gives
// an empty string, not a JSON object.
TEST_F(StorageManagerTest, OperationsOutsideAGameDoNothing)
{
    StorageManager::setItem("k", "v");
    StorageManager::sessionSetItem("k", "v");
    EXPECT_EQ(get("k"), "<missing>");
    EXPECT_EQ(sessionGet("k"), "<missing>");
    EXPECT_EQ(StorageManager::getItemKeyList(), "");
    StorageManager::clear();
    StorageManager::sessionClear();
}

} // namespace
