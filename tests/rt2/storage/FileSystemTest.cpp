#include "rt2/storage/FileSystem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/foundation/Json.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/FileUtils.h"
#include "rt2/script/bindings/storage/FileSystemBinding.h"
#include "tests/rt2/core/FileTestSupport.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempHome.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko {
namespace {

namespace fsys = std::filesystem;

// Calls one fs function with a callback object in place of the argument `CB` and gives what
// the callback received: "ok" plus the JSON of the arguments, "error <code>", or "none" when no
// callback has run yet. `pending(id)` reads a call's outcome later (asynchronous calls).
constexpr const char* kHelpers = R"JS(
var CB = {};
var outcomes = {};
function describe(args) {
    return Array.prototype.map.call(args, function (a) {
        if (a instanceof ArrayBuffer)
            return 'ArrayBuffer(' + Array.prototype.join.call(new Uint8Array(a), ',') + ')';
        return JSON.stringify(a);
    }).join(' ');
}
function callWith(id, name, args) {
    outcomes[id] = 'none';
    var cb = {
        onSuccess: function () { outcomes[id] = arguments.length ? 'ok ' + describe(arguments) : 'ok'; },
        onError: function (code) { outcomes[id] = 'error ' + code; }
    };
    vesko_native.fs[name].apply(null, args.map(function (a) { return a === CB ? cb : a; }));
    return outcomes[id];
}
function call(name) {
    return callWith('sync', name, Array.prototype.slice.call(arguments, 1));
}
function start(id, name) {
    return callWith(id, name, Array.prototype.slice.call(arguments, 2));
}
)JS";

// Gives a stable, non-null pointer to use as the task system's owner; it points at an int, so it
// must not be dereferenced as a NativeContext.
NativeContext* fakeOwner()
{
    static int context;
    return reinterpret_cast<NativeContext*>(&context);
}

void writeText(const std::string& path, const std::string& text)
{
    // Parent folders are created first, so any nested path can be written in one call; the stream
    // is a temporary, flushed and closed at the end of the statement.
    fsys::create_directories(fsys::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    return test::readBytes(path);
}

class FileSystemTest : public test::ScriptTestEngine {
protected:
    void SetUp() override
    {
        // m_work ends with "/", so expressions like m_work + "tmp/t1" and the expected disk paths
        // in the resolve test join without a separator.
        m_work = m_home.path() + "/work/";
        m_outside = m_home.path() + "/outside/";
        FileSystem::init(m_work);
        ASSERT_TRUE(m_tasks.init());
        addFileSystemBindingHook();
        start();
        eval(kHelpers);

        // The tree every test starts from, and a folder beside the work directory that nothing
        // may reach.
        writeText(user("dir/a.txt"), "hello");
        writeText(user("full/x.txt"), "x");
        fsys::create_directories(user("empty"));
        writeText(m_work + "tmp/t1", "temp");
        writeText(m_outside + "victim.txt", "precious");
        // This link under the user root leads to m_outside; the traversal cases use it to check
        // that no operation follows it out.
        fsys::create_directory_symlink(m_outside, user("escape"));

        // The package entries are read through package paths; "png-bytes" is 9 bytes, which the
        // stat test expects as the entry's size.
        ASSERT_TRUE(test::writeZip(m_home.path() + "/game.zip",
            { { "images/a.png", "png-bytes" }, { "data/level.json", "{\"n\":1}" }, { "main.js", "js" } }));
        ASSERT_TRUE(FileUtils::getInstance().addPackage(m_home.path() + "/game.zip"));
    }

    void TearDown() override
    {
        // Teardown runs roughly in reverse of SetUp: the engine stops before the task pool is
        // destroyed, then the package and FileSystem's roots are dropped.
        stop();
        AsyncTaskSystem::destroyPool();
        FileUtils::getInstance().removeAllPackages();
        FileSystem::reset();
    }

    std::string user(const std::string& name) const { return m_work + "user/" + name; }

    // Evaluates a helper call and gives its outcome.
    std::string run(const std::string& code) { return evalText(code); }

    // Drains the main queue until the asynchronous call `id` reported.
    std::string await(const std::string& id)
    {
        // The pump's result is ignored: on timeout the last outcome, "none", is returned, and the
        // caller's comparison fails showing it.
        std::string outcome;
        test::pumpUntil(
            [&] {
                outcome = evalText("outcomes['" + id + "']");
                return outcome != "none";
            },
            [] { AsyncTaskSystem::runMainQueue(); });
        return outcome;
    }

    // The outside folder must still hold only the untouched victim file, and no evil.txt may
    // appear in the home or the work directory.
    void expectOutsideUntouched()
    {
        EXPECT_EQ(readText(m_outside + "victim.txt"), "precious");
        std::vector<std::string> names;
        for (const auto& entry : fsys::directory_iterator(m_outside))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string> { "victim.txt" });
        EXPECT_FALSE(fsys::exists(m_home.path() + "/evil.txt"));
        EXPECT_FALSE(fsys::exists(m_work + "evil.txt"));
    }

    test::TempHome m_home;
    std::string m_work;
    std::string m_outside;
    AsyncTaskSystem m_tasks { fakeOwner() };
};

TEST_F(FileSystemTest, ResolvesScriptPathsIntoTheirRoots)
{
    struct Case {
        const char* path;
        PathType type;
        const char* relativeDisk; // after the work directory; "=" for the script path itself
        const char* field;
    };
    const Case cases[] = {
        { "user://user/save/a.json", PathType::User, "user/save/a.json", "user://user/save/a.json" },
        { "user://USER/../x", PathType::User, "user/x", "user://USER/../x" },
        { "user://cache/a.txt", PathType::Cache, "cache/a.txt", "user://cache/a.txt" },
        { "user://tmp", PathType::Tmp, "tmp/", "user://tmp" },
        { "user://user/../../../etc/passwd", PathType::User, "user/etc/passwd", nullptr },
        { "user://user//etc/passwd", PathType::User, "user/etc/passwd", nullptr },
        { "user://user/a//..//../b", PathType::User, "user/a/b", nullptr },
        { "user://other/x", PathType::Invalid, "=", nullptr },
        { "http://host/a.png", PathType::Invalid, "=", nullptr },
        { "./a.txt", PathType::Invalid, "=", nullptr },
        { "../a.txt", PathType::Invalid, "=", nullptr },
        { ":a", PathType::Invalid, "=", nullptr },
        { "images/a.png", PathType::Package, "package/images/a.png", "images/a.png" },
        { "/images/a.png", PathType::Package, "package/images/a.png", "images/a.png" },
        { "a/../b.txt", PathType::Package, "package/a/../b.txt", "a/../b.txt" },
        { "a/../../x", PathType::Invalid, "=", nullptr },
        { "//etc/passwd", PathType::Invalid, "=", nullptr },
        // A link under the root that leads out of it.
        { "user://user/escape/victim.txt", PathType::Invalid, "=", nullptr },
        { "user://user/escape", PathType::Invalid, "=", nullptr },
    };
    for (const Case& c : cases) {
        ResolvedPath resolved = FileSystem::resolvePath(c.path);
        EXPECT_EQ(resolved.type, c.type) << c.path;
        // "=" means an invalid path keeps the script path as its disk path.
        std::string disk = std::string(c.relativeDisk) == "=" ? c.path : m_work + c.relativeDisk;
        EXPECT_EQ(resolved.diskPath, disk) << c.path;
        if (c.field) {
            EXPECT_EQ(resolved.path, c.field) << c.path;
        }
    }

    // A trailing slash is ignored, and a path with one component, leading slash or not, has an
    // empty parent.
    EXPECT_EQ(FileSystem::parentDirectory("a/b/c"), "a/b");
    EXPECT_EQ(FileSystem::parentDirectory("a/b/c/"), "a/b");
    EXPECT_EQ(FileSystem::parentDirectory("/a"), "");
    EXPECT_EQ(FileSystem::parentDirectory("abc"), "");

    std::string first;
    std::string second;
    std::string firstVirtual;
    FileSystem::makeTempFilePath(&first, &firstVirtual, ".png");
    FileSystem::makeTempFilePath(&second, nullptr, ".png");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(m_work + "tmp/tmp_", 0), 0u) << first;
    EXPECT_EQ(firstVirtual, "user://tmp/" + first.substr(m_work.size() + 4));
}

// Every operation in run mode 1: success, missing, not a directory, exists, not allowed.
TEST_F(FileSystemTest, OperationsAnswerWithTheirCodes)
{
    struct Case {
        const char* call;
        const char* outcome;
    };
    // Rows run in order and build on each other: b.txt is written, renamed to c.txt and then
    // unlinked; a/b is made before readDir lists it; bin gets its fifth byte appended before it is
    // read.
    const Case cases[] = {
        { "call('access', 'user://user/dir/a.txt', CB)", "ok" },
        { "call('access', 'user://user/dir', CB)", "ok" },
        { "call('access', 'images/a.png', CB)", "ok" },
        { "call('access', 'user://user/none', CB)", "error 1" },

        { "call('writeFileString', 'user://user/dir/b.txt', 'bee', CB)", "ok" },
        { "call('writeFileString', 'user://user/nodir/b.txt', 'x', CB)", "error 6" },
        { "call('writeFileString', 'user://user/dir', 'x', CB)", "error 6" },
        { "call('writeFileString', 'images/new.png', 'x', CB)", "error 6" },
        { "call('writeFileBin', 'user://user/dir/bin', new Uint16Array([0x201, 0x403]), CB)", "ok" },

        { "call('appendFileString', 'user://user/dir/a.txt', '!', CB)", "ok" },
        { "call('appendFileBin', 'user://user/dir/bin', new Uint8Array([5]), CB)", "ok" },
        { "call('appendFileString', 'user://user/none.txt', 'x', CB)", "error 1" },
        { "call('appendFileString', 'user://user/dir', 'x', CB)", "error 5" },
        { "call('appendFileString', 'images/a.png', 'x', CB)", "error 6" },

        { "call('readFile', 'user://user/dir/a.txt', CB, 0)", "ok \"hello!\"" },
        { "call('readFile', 'user://user/dir/bin', CB, 1)", "ok ArrayBuffer(1,2,3,4,5)" },
        { "call('readFile', 'images/a.png', CB, 2)", "ok \"png-bytes\"" },
        { "call('readFile', 'user://user/none', CB, 0)", "error 1" },
        { "call('readFile', 'user://user/dir', CB, 0)", "error 1" },
        // A text holding NUL reads whole.
        { "call('writeFileString', 'user://user/dir/nul.txt', 'a\\u0000b', CB)", "ok" },
        { "call('readFile', 'user://user/dir/nul.txt', CB, 0)", "ok \"a\\u0000b\"" },

        { "call('renameFile', 'user://user/dir/b.txt', 'user://user/dir/c.txt', CB)", "ok" },
        { "call('renameFile', 'user://user/dir/b.txt', 'user://user/dir/d.txt', CB)", "error 1" },
        { "call('renameFile', 'user://user/dir/c.txt', 'user://cache/c.txt', CB)", "error 6" },
        { "call('renameFile', 'user://user/dir/c.txt', 'user://user/nodir/c.txt', CB)", "error 6" },
        { "call('renameFile', 'images/a.png', 'user://user/a.png', CB)", "error 6" },

        { "call('mkdir', 'user://user/new', false, CB)", "ok" },
        { "call('mkdir', 'user://user/new', false, CB)", "error 7" },
        { "call('mkdir', 'user://user/dir/a.txt', true, CB)", "error 7" },
        { "call('mkdir', 'user://user/a/b', false, CB)", "error 1" },
        { "call('mkdir', 'user://user/a/b', true, CB)", "ok" },
        { "call('mkdir', 'user://cache/d', true, CB)", "error 6" },
        { "call('mkdir', 'user://tmp/d', true, CB)", "error 6" },

        { "call('rmdir', 'user://user/full', false, CB)", "error 4" },
        { "call('rmdir', 'user://user/none', false, CB)", "error 1" },
        { "call('rmdir', 'user://user/dir/a.txt', false, CB)", "error 1" },
        { "call('rmdir', 'user://tmp/', true, CB)", "error 6" },
        { "call('rmdir', 'user://user/full', true, CB)", "ok" },
        { "call('rmdir', 'user://user/empty', false, CB)", "ok" },

        { "call('readDir', 'user://user/a', CB)", "ok \"[\\\"b\\\"]\"" },
        { "call('readDir', 'user://user/a/b', CB)", "ok \"[]\"" },
        { "call('readDir', 'user://user/dir/a.txt', CB)", "error 3" },
        { "call('readDir', 'user://user/none', CB)", "error 1" },
        { "call('readDir', 'user://cache/', CB)", "error 6" },

        { "call('statFile', 'user://user/none', false, CB)", "error 1" },
        { "call('statFile', 'main.js', false, CB)", "error 1" },

        { "call('unlink', 'user://user/dir', CB)", "error 8" },
        { "call('unlink', 'images/a.png', CB)", "error 6" },
        { "call('unlink', 'user://user/none', CB)", "error 1" },
        { "call('unlink', 'user://user/dir/c.txt', CB)", "ok" },

        { "call('copyFile', 'images/a.png', 'user://user/dir/copy.png', CB)", "ok" },
        { "call('copyFile', 'user://user/none', 'user://user/dir/x', CB)", "error 1" },
        { "call('copyFile', 'user://user/dir/a.txt', 'user://cache/x', CB)", "error 6" },
        { "call('copyFile', 'user://user/dir/a.txt', 'user://user/nodir/x', CB)", "error 1" },
        { "call('copyFile', 'user://user/dir/a.txt', 'user://user/dir', CB)", "error 6" },

        { "call('saveFile', 'user://tmp/none', '', CB)", "error 2" },
        { "call('saveFile', 'user://user/dir/a.txt', '', CB)", "error 6" },
        { "call('saveFile', 'user://tmp/t1', 'user://tmp/t2', CB)", "error 6" },
        { "call('saveFile', 'user://tmp/t1', '', CB)", "ok \"user://cache/t1\"" },

        { "call('toDiskPath', 'user://user/none')", "none" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.call), c.outcome) << c.call;
    // A recursive stat of a file is the file's own stat, not a list.
    const std::string fileStat = run("call('statFile', 'user://user/dir/a.txt', true, CB)");
    // The outcome is "ok", the record's JSON inside a JSON string (hence the escaped quotes), then
    // the list flag; size 6 is "hello!" after the earlier append.
    EXPECT_EQ(fileStat.rfind("ok ", 0), 0u) << fileStat;
    EXPECT_NE(fileStat.find("size\\\":6,"), std::string::npos) << fileStat;
    EXPECT_EQ(fileStat.substr(fileStat.size() - 6), " false") << fileStat;

    EXPECT_EQ(readText(user("dir/a.txt")), "hello!");
    EXPECT_EQ(readText(user("dir/copy.png")), "png-bytes");
    EXPECT_EQ(readText(m_work + "cache/t1"), "temp");
    EXPECT_FALSE(fsys::exists(m_work + "tmp/t1"));
    EXPECT_TRUE(fsys::is_directory(user("a/b")));
    EXPECT_FALSE(fsys::exists(user("full")));
    EXPECT_EQ(evalText("vesko_native.fs.toDiskPath('user://user/dir/a.txt')"), user("dir/a.txt"));
    // toDiskPath on a package entry extracts it under the work directory's package folder, where
    // it can be read back.
    EXPECT_EQ(evalText("vesko_native.fs.toDiskPath('images/a.png')"), m_work + "package/images/a.png");
    EXPECT_EQ(readText(m_work + "package/images/a.png"), "png-bytes");
    EXPECT_EQ(evalText("vesko_native.fs.toDiskPath('images/none.png')"), "");

    // A package entry copied to disk for loadFileWithSrc: the copy's path, or an error when the
    // copy cannot be written (a folder is in its place).
    EXPECT_EQ(run("call('loadFileWithSrc', 'main.js', CB, true)"), "ok \"" + m_work + "package/main.js\"");
    // A folder placed where data/level.json would be extracted makes the copy impossible, so
    // loadFileWithSrc must report an error.
    fsys::create_directories(m_work + "package/data/level.json/inner");
    const std::string refused = run("call('loadFileWithSrc', 'data/level.json', CB, true)");
    EXPECT_EQ(refused.rfind("error ", 0), 0u) << refused;
}

// A game that clears its files by removing the user root, however it names it, finds an empty
// root after: its later saves are written.
TEST_F(FileSystemTest, RemovingTheUserRootEmptiesItAndLaterWritesLand)
{
    for (const char* root : { "user://user", "user://user/", "user://user/x/.." }) {
        SCOPED_TRACE(root);
        EXPECT_EQ(run("call('writeFileString', 'user://user/dir/save.txt', 'one', CB)"), "ok");
        EXPECT_EQ(run(std::string("call('rmdir', '") + root + "', false, CB)"), "error 4");
        EXPECT_EQ(run(std::string("call('rmdir', '") + root + "', true, CB)"), "ok");
        EXPECT_EQ(run("call('readDir', 'user://user', CB)"), "ok \"[]\"");
        EXPECT_EQ(run("call('writeFileString', 'user://user/save.txt', 'two', CB)"), "ok");
        // The folder is made again so the next spelling's write into dir/save.txt has its parent.
        EXPECT_EQ(run("call('mkdir', 'user://user/dir', false, CB)"), "ok");
        EXPECT_EQ(readText(user("save.txt")), "two");
    }
    // An empty root removed without recursion stays too.
    EXPECT_EQ(run("call('rmdir', 'user://user', true, CB)"), "ok");
    // The root is already empty, so a non-recursive remove succeeds as well, and the root stays
    // usable for the write after it.
    EXPECT_EQ(run("call('rmdir', 'user://user', false, CB)"), "ok");
    EXPECT_EQ(run("call('writeFileString', 'user://user/save.txt', 'three', CB)"), "ok");
}

TEST_F(FileSystemTest, StatGivesOneRecordOrTheFolderList)
{
    std::string single = run("call('statFile', 'user://user/dir/a.txt', false, CB)");
    ASSERT_EQ(single.rfind("ok ", 0), 0u) << single;
    // The outcome is "ok " (3 characters), then the arguments, then the list flag after the last
    // space; wrapping the middle in [] parses it, and its first element is a JSON string holding
    // the record.
    auto args = platform::JsonValue::parse("[" + single.substr(3, single.rfind(' ') - 3) + "]");
    ASSERT_TRUE(args);
    auto record = platform::JsonValue::parse((*args)[0u].asString());
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["size"].asInt(), 5);
    EXPECT_TRUE(S_ISREG((*record)["mode"].asInt()));
    EXPECT_EQ(single.substr(single.rfind(' ') + 1), "false");

    std::string package = run("call('statFile', 'images/a.png', false, CB)");
    // The package entry gets a record with a fixed mode and its own size, 9 being the length of
    // "png-bytes".
    EXPECT_NE(package.find("\\\"mode\\\":33152,\\\"size\\\":9"), std::string::npos) << package;

    // A folder holding one file: "/" and the folder's record, then the file's name and record.
    std::string list = run("call('statFile', 'user://user/dir', true, CB)");
    EXPECT_EQ(list.substr(list.rfind(' ') + 1), "true");
    args = platform::JsonValue::parse("[" + list.substr(3, list.rfind(' ') - 3) + "]");
    ASSERT_TRUE(args);
    auto items = platform::JsonValue::parse((*args)[0u].asString());
    // Four items: "/" and the folder's record, then "a.txt" and its record.
    ASSERT_TRUE(items && items->size() == 4) << list;
    EXPECT_EQ((*items)[0u].asString(), "/");
    EXPECT_TRUE(S_ISDIR((*items)[1u]["mode"].asInt()));
    EXPECT_EQ((*items)[2u].asString(), "a.txt");
    EXPECT_EQ((*items)[3u]["size"].asInt(), 5);
}

// A recursive stat walks the folder its path names, once: a fragment, a query or "." in the
// path change nothing, entries whose names read as such ('#', '?', '%41') are themselves, and
// a link back up is listed but not entered.
TEST_F(FileSystemTest, ARecursiveStatWalksTheFolderItNamesOnce)
{
    fsys::create_directories(user("walk/sub"));
    for (const char* name : { "walk/a#b", "walk/q?x", "walk/p%41", "walk/sub/deep.txt" })
        writeText(user(name), "1");
    fsys::create_directory_symlink(user("walk"), user("walk/loop"));
    // "loop" is listed once, as a name, but nothing below it appears, since the walk does not
    // enter the link.
    const std::multiset<std::string> expected = { "/", "a#b", "q?x", "p%41", "sub", "sub/deep.txt", "loop" };
    for (const char* path : { "user://user/walk", "user://user/walk/", "user://user/walk#",
             "user://user/walk?x", "user://user/./walk", "user://user/walk/sub/.." }) {
        SCOPED_TRACE(path);
        const std::string outcome = run(std::string("call('statFile', '") + path + "', true, CB)");
        ASSERT_EQ(outcome.rfind("ok ", 0), 0u) << outcome;
        auto args = platform::JsonValue::parse("[" + outcome.substr(3, outcome.rfind(' ') - 3) + "]");
        ASSERT_TRUE(args);
        auto items = platform::JsonValue::parse((*args)[0u].asString());
        ASSERT_TRUE(items);
        std::multiset<std::string> names;
        // Items alternate between name and record, so stepping by 2 collects only the names.
        for (size_t i = 0; i < items->size(); i += 2)
            names.insert((*items)[i].asString());
        EXPECT_EQ(names, expected);
    }
    // The root itself, named with a fragment: its own entries, each once.
    const std::string root = run("call('statFile', 'user://user/#', true, CB)");
    // The root's listing holds walk's deep file but nothing under "walk/loop/", so the link was
    // not followed.
    EXPECT_EQ(root.find("walk/loop/"), std::string::npos) << root;
    EXPECT_NE(root.find("walk/sub/deep.txt"), std::string::npos) << root;
}

// Names a game may choose ('"', '\', control characters) come back as valid JSON.
TEST_F(FileSystemTest, ListingsOfAwkwardNamesParseAsJson)
{
    const std::string names[] = { "quo\"te", "back\\slash", "tab\tname" };
    fsys::create_directories(user("odd"));
    for (const std::string& name : names) {
        writeText(user("odd/") + name, "1");
        writeText(m_work + "cache/" + name, "22");
    }

    auto parsedResult = [](const std::string& outcome) -> std::optional<platform::JsonValue> {
        // substr(3) drops the "ok " prefix; the second parse turns the JSON string argument into
        // the list itself.
        auto args = platform::JsonValue::parse("[" + outcome.substr(3) + "]");
        if (!args)
            return std::nullopt;
        return platform::JsonValue::parse((*args)[0u].asString());
    };

    auto listed = parsedResult(run("call('readDir', 'user://user/odd', CB)"));
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 3u);
    std::set<std::string> seen;
    for (size_t i = 0; i < listed->size(); ++i)
        seen.insert((*listed)[i].asString());
    EXPECT_EQ(seen, std::set<std::string>(std::begin(names), std::end(names)));

    std::string stats = run("call('statFile', 'user://user/odd', true, CB)");
    // The trailing list flag is cut off before parsing, since a stat outcome ends with it.
    auto statList = parsedResult(stats.substr(0, stats.rfind(' ')));
    ASSERT_TRUE(statList);
    // Eight items: "/" and its record plus a name and record for each of the three files.
    EXPECT_EQ(statList->size(), 8u);

    eval("start('saved', 'getSavedFileList', CB)");
    // Only these three files are in the cache, each holding "22", hence the count of 3 and the
    // size of 2.
    auto saved = parsedResult(await("saved"));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 3u);
    std::set<std::string> savedPaths;
    for (size_t i = 0; i < saved->size(); ++i) {
        savedPaths.insert((*saved)[i]["filePath"].asString());
        EXPECT_EQ((*saved)[i]["size"].asInt(), 2);
    }
    EXPECT_TRUE(savedPaths.count("user://cache/quo\"te"));
    EXPECT_TRUE(savedPaths.count("user://cache/back\\slash"));
}

TEST_F(FileSystemTest, SavedFilesAreListedAndRemoved)
{
    eval("start('empty', 'getSavedFileList', CB)");
    // No cache folder exists yet, so the list is empty.
    EXPECT_EQ(await("empty"), "ok \"[]\"");

    writeText(m_work + "cache/s1", "1");
    eval("start('remove', 'removeSavedFile', 'user://cache/s1', CB)");
    EXPECT_EQ(await("remove"), "ok");
    EXPECT_FALSE(fsys::exists(m_work + "cache/s1"));
    // A second removal of the same file, a path in the user root and the cache root itself are all
    // refused with the same code.
    for (const char* path : { "user://cache/s1", "user://user/dir/a.txt", "user://cache/" }) {
        eval(std::string("start('again', 'removeSavedFile', '") + path + "', CB)");
        EXPECT_EQ(await("again"), "error 2") << path;
    }
    EXPECT_TRUE(fsys::exists(user("dir/a.txt")));
}

TEST_F(FileSystemTest, SynchronousCallsReportBeforeReturningAndAsynchronousOnesAfterADrain)
{
    // The trailing false keeps the call synchronous, so its outcome is set before callWith
    // returns.
    EXPECT_EQ(run("callWith('sync', 'access', ['user://user/dir/a.txt', CB, false])"), "ok");

    // The trailing true makes the read asynchronous: "none" shows nothing reported before the
    // queue is drained.
    EXPECT_EQ(run("start('async', 'readFile', 'user://user/dir/a.txt', CB, 0, true)"), "none");
    EXPECT_EQ(await("async"), "ok \"hello\"");

    // A callback that is not an object: nothing happens, nothing is written.
    EXPECT_EQ(
        run("vesko_native.fs.writeFileString('user://user/cb.txt', 'x', 'nope', false); 'done'"), "done");
    EXPECT_FALSE(fsys::exists(user("cb.txt")));
}

// Paths that try to leave the roots are refused, and nothing outside them changes.
TEST_F(FileSystemTest, TraversalIsRefusedAndNothingOutsideIsTouched)
{
    const std::string victim = "user://user/escape/victim.txt";
    struct Case {
        std::string call;
        const char* outcome;
    };
    // Rows that pass through the escape link are refused; the one plain ".." row is clamped at the
    // user root and succeeds, while a "%2F" is not decoded into a separator, so that path names
    // nothing.
    const Case cases[] = {
        { "call('writeFileString', '" + victim + "', 'owned', CB)", "error 6" },
        { "call('appendFileString', '" + victim + "', 'owned', CB)", "error 1" },
        { "call('readFile', '" + victim + "', CB, 0)", "error 1" },
        { "call('unlink', '" + victim + "', CB)", "error 1" },
        { "call('rmdir', 'user://user/escape', true, CB)", "error 1" },
        { "call('copyFile', 'user://user/dir/a.txt', '" + victim + "', CB)", "error 6" },
        { "call('renameFile', 'user://user/dir/a.txt', 'user://user/escape/evil.txt', CB)", "error 6" },
        { "call('statFile', '" + victim + "', false, CB)", "error 1" },
        { "call('readDir', 'user://user/escape', CB)", "error 1" },
        { "call('writeFileString', '/" + m_home.path() + "/evil.txt', 'x', CB)", "error 6" },
        { "call('writeFileString', '" + m_home.path() + "/evil.txt', 'x', CB)", "error 6" },
        { "call('writeFileString', '../../evil.txt', 'x', CB)", "error 6" },
        { "call('writeFileString', 'a/../../../evil.txt', 'x', CB)", "error 6" },
        { "call('writeFileString', 'user://user/../../evil.txt', 'x', CB)", "ok" },
        { "call('readFile', 'user://user/..%2F..%2Foutside/victim.txt', CB, 0)", "error 1" },
        { "call('mkdir', 'user://user/escape/newdir', true, CB)", "error 6" },
        { "call('toDiskPath', '" + victim + "')", "none" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.call), c.outcome) << c.call;
    // The confined write landed inside the user root.
    EXPECT_EQ(readText(user("evil.txt")), "x");
    // The clamped write is removed so the user folder holds only the fixture's tree again.
    fsys::remove(user("evil.txt"));
    EXPECT_EQ(evalText("vesko_native.fs.toDiskPath('" + victim + "')"), "");

    // Removing a folder removes the link in it, never what the link leads to.
    fsys::create_directories(user("holder"));
    fsys::create_directory_symlink(m_outside, user("holder/link"));
    // The recursive remove deletes the link inside holder, and expectOutsideUntouched shows the
    // folder it led to kept its file.
    EXPECT_EQ(run("call('rmdir', 'user://user/holder', true, CB)"), "ok");
    EXPECT_FALSE(fsys::exists(user("holder")));
    expectOutsideUntouched();
}

// A hand-made archive: stored entries, and the central-directory size of `oversized` patched
// to claim far more than the cap.
std::string archiveWithHostileEntries(const std::string& path)
{
    const std::vector<test::ZipEntrySpec> entries = {
        { "ok/fine.txt", "fine", true },
        { "empty.txt", "", true },
        { "../evil.txt", "evil", true },
        { "/abs.txt", "evil", true },
        { "a/../../evil.txt", "evil", true },
        { "escape/viaLink.txt", "evil", true },
        { "back\\..\\evil.txt", "evil", true },
        { "huge.bin", "small", true },
    };
    // An empty result means the archive could not be written; the caller asserts it is not empty.
    if (!test::writeZip(path, entries))
        return {};
    std::string bytes = test::readBytes(path);
    // Scans for central-directory headers ("PK\1\2"); each is 46 bytes before its name, which
    // holds the name length at offsets 28–29 little-endian and the uncompressed size at 24.
    for (size_t i = 0; i + 46 <= bytes.size(); ++i) {
        if (bytes.compare(i, 4, "PK\1\2") != 0)
            continue;
        size_t nameLength = static_cast<uint8_t>(bytes[i + 28]) | static_cast<uint8_t>(bytes[i + 29]) << 8;
        if (bytes.compare(i + 46, nameLength, "huge.bin") == 0) {
            const char huge[4] = { 0, 0, 0, 0x40 }; // 1 GiB
            // Only the central directory's size is changed, so the entry still holds five real
            // bytes while claiming far more.
            bytes.replace(i + 24, 4, huge, 4);
        }
    }
    test::writeBytes(path, bytes);
    return bytes;
}

TEST_F(FileSystemTest, UnzipWritesSafeEntriesOnlyAndSkipsOversizedOnes)
{
    ASSERT_FALSE(archiveWithHostileEntries(user("pack.zip")).empty());
    fsys::create_directories(user("out"));
    // The target folder holds a link out of the root: entries below it must not follow it.
    fsys::create_directory_symlink(m_outside, user("out/escape"));

    eval("start('unzip', 'unzipFile', 'user://user/pack.zip', 'user://user/out', CB)");
    // The archive as a whole succeeds: unsafe names and the oversized entry are skipped while
    // fine.txt and the empty file are written.
    EXPECT_EQ(await("unzip"), "ok");
    EXPECT_EQ(readText(user("out/ok/fine.txt")), "fine");
    EXPECT_TRUE(fsys::is_regular_file(user("out/empty.txt")));
    EXPECT_FALSE(fsys::exists(user("out/huge.bin")));
    EXPECT_FALSE(fsys::exists(user("evil.txt")));
    EXPECT_FALSE(fsys::exists(user("out/abs.txt")));
    expectOutsideUntouched();

    struct Case {
        const char* call;
        const char* outcome;
    };
    // Each refusal reuses id "u1"; `start` resets its outcome to "none", so every await waits for
    // its own call.
    const Case refusals[] = {
        { "start('u1', 'unzipFile', 'user://user/none.zip', 'user://user/out', CB)", "error 1" },
        { "start('u1', 'unzipFile', 'user://user/pack.zip', 'user://cache/', CB)", "error 6" },
        // A file where the target folder would be.
        { "start('u1', 'unzipFile', 'user://user/pack.zip', 'user://user/dir/a.txt', CB)", "error 6" },
        // A file that is no zip is a failure, not an empty archive.
        { "start('u1', 'unzipFile', 'user://user/dir/a.txt', 'user://user/out', CB)", "error 9" },
    };
    for (const Case& c : refusals) {
        eval(c.call);
        EXPECT_EQ(await("u1"), c.outcome) << c.call;
    }
}

TEST_F(FileSystemTest, WritesReplaceTheFileWholeInsteadOfTruncatingIt)
{
    // A second name for the old file: a write in place would change what it reads.
    ASSERT_EQ(::link(user("dir/a.txt").c_str(), user("keep.txt").c_str()), 0);
    EXPECT_EQ(run("call('writeFileString', 'user://user/dir/a.txt', 'new', CB)"), "ok");
    EXPECT_EQ(readText(user("dir/a.txt")), "new");
    // keep.txt still reads "hello", so the write put a new file under the name instead of
    // rewriting the shared one.
    EXPECT_EQ(readText(user("keep.txt")), "hello");

    ASSERT_EQ(::link(user("dir/a.txt").c_str(), user("keep2.txt").c_str()), 0);
    EXPECT_EQ(run("call('copyFile', 'images/a.png', 'user://user/dir/a.txt', CB)"), "ok");
    // The copy over a.txt also replaced it whole, leaving the second link with the text the
    // earlier write put there.
    EXPECT_EQ(readText(user("keep2.txt")), "new");

    // A failed write leaves neither a change nor a temporary file behind.
    EXPECT_EQ(run("call('writeFileString', 'user://user/dir', 'x', CB)"), "error 6");
    std::vector<std::string> names;
    for (const auto& entry : fsys::directory_iterator(user("")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The sorted listing has only the fixture's entries and the two links, so the failed write
    // left no temporary file.
    EXPECT_EQ(
        names, (std::vector<std::string> { "dir", "empty", "escape", "full", "keep.txt", "keep2.txt" }));
}

TEST_F(FileSystemTest, AFailedSaveKeepsTheTemporaryFile)
{
    writeText(m_work + "tmp/sub/t2", "only copy");
    // The save with no destination fails, and the tmp file keeps its content.
    EXPECT_EQ(run("call('saveFile', 'user://tmp/sub/t2', '', CB)"), "error 1");
    EXPECT_EQ(readText(m_work + "tmp/sub/t2"), "only copy");
    // The same tmp file can then be saved to an explicit user path, which the success reports back
    // as a virtual path.
    EXPECT_EQ(run("call('saveFile', 'user://tmp/sub/t2', 'user://user/saved.txt', CB)"),
        "ok \"user://user/saved.txt\"");
    EXPECT_EQ(readText(user("saved.txt")), "only copy");
}

// Run mode 0: no roots, so user:// paths reach no disk, while package entries are still read.
TEST_F(FileSystemTest, WithoutRootsOnlyPackageEntriesAreRead)
{
    // The roots are dropped for this test only; TearDown resets again.
    FileSystem::reset();
    struct Case {
        const char* call;
        const char* outcome;
    };
    const Case cases[] = {
        { "call('access', 'user://user/dir/a.txt', CB)", "error 1" },
        { "call('writeFileString', 'user://user/w.txt', 'x', CB)", "error 6" },
        { "call('writeFileString', 'images/a.png', 'x', CB)", "error 6" },
        { "call('mkdir', 'user://user/m', true, CB)", "error 6" },
        { "call('readFile', 'user://user/dir/a.txt', CB, 0)", "error 1" },
        { "call('readFile', 'data/level.json', CB, 0)", "ok \"{\\\"n\\\":1}\"" },
        { "call('copyFile', 'images/a.png', 'user://user/c.png', CB)", "error 6" },
        { "call('renameFile', 'images/a.png', 'user://user/r.png', CB)", "error 6" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.call), c.outcome) << c.call;
    eval("start('list', 'getSavedFileList', CB)");
    // Listing saved files fails outright rather than giving an empty list.
    EXPECT_EQ(await("list"), "error 0");

    EXPECT_EQ(evalText("vesko_native.fs.toDiskPath('images/a.png')"), "");
    EXPECT_EQ(FileSystem::extractPackageFile("images/a.png"), "");
    std::string disk = "unset";
    std::string virtualPath = "unset";
    // "unset" shows that both outputs are overwritten with empty strings rather than left alone.
    FileSystem::makeTempFilePath(&disk, &virtualPath, ".png");
    EXPECT_EQ(disk, "");
    EXPECT_EQ(virtualPath, "");
    // These paths are relative to the process's current directory, showing no call fell back to
    // it.
    EXPECT_FALSE(fsys::exists("images"));
    EXPECT_FALSE(fsys::exists("w.txt"));
}

TEST(FileSystemUnzipNames, OnlyPlainRelativeNamesPass)
{
    // ".." is rejected only as a whole component: "a..b" and "..." pass, as does a trailing slash.
    for (const char* name : { "a.txt", "dir/a.txt", "a..b/c", "...", "dir/" })
        EXPECT_TRUE(FileSystem::unzipEntryPath(name)) << name;
    // Empty, absolute, "." or ".." components, and backslash separators around ".." are all
    // rejected.
    for (const char* name : { "", "/a", "../a", "a/../b", "a/..", "./a", "a/./b", "a\\..\\b" })
        EXPECT_FALSE(FileSystem::unzipEntryPath(name)) << name;
}

} // namespace
} // namespace vesko

namespace vesko {
namespace {

// The user root holds at most its quota: a write, an append, a copy or an archive that would go
// past it fails with its own code and leaves nothing half written.
TEST_F(FileSystemTest, TheUserRootKeepsWithinItsQuota)
{
    // The quota is 1 MiB, 1048576 bytes; one 600 KiB file is 614400 bytes, so a second would bring
    // the total to 1228800 and fails with code 10.
    FileSystem::setUserQuotaBytes(int64_t(1) << 20);
    const std::string big = "new Uint8Array(600 * 1024)";
    ASSERT_TRUE(test::writeZip(user("two.zip"),
        { { "one.bin", std::string(300 * 1024, '1') }, { "two.bin", std::string(300 * 1024, '2') } }));
    struct Case {
        std::string call;
        const char* outcome;
    };
    const Case cases[] = {
        { "call('writeFileBin', 'user://user/first.bin', " + big + ", CB)", "ok" },
        { "call('writeFileBin', 'user://user/second.bin', " + big + ", CB)", "error 10" },
        // Replacing a file counts its old size out.
        { "call('writeFileBin', 'user://user/first.bin', " + big + ", CB)", "ok" },
        { "call('appendFileBin', 'user://user/first.bin', " + big + ", CB)", "error 10" },
        { "call('copyFile', 'user://user/first.bin', 'user://user/copy.bin', CB)", "error 10" },
    };
    // Replacing first.bin counts out its old 614400 bytes; an append or a copy would double it to
    // 1228800, over the quota.
    for (const Case& c : cases)
        EXPECT_EQ(run(c.call), c.outcome) << c.call;
    fsys::create_directories(user("unzipped"));
    eval("start('u', 'unzipFile', 'user://user/two.zip', 'user://user/unzipped', CB)");
    // first.bin plus the two 307200-byte entries already makes 1228800 bytes, so the archive is
    // refused, and the empty target folder shows nothing was left half written.
    EXPECT_EQ(await("u"), "error 10");
    EXPECT_FALSE(fsys::exists(user("second.bin")));
    EXPECT_FALSE(fsys::exists(user("copy.bin")));
    EXPECT_TRUE(fsys::is_empty(user("unzipped")));
    EXPECT_EQ(fsys::file_size(user("first.bin")), 600u * 1024);
    FileSystem::init(m_work);
}

} // namespace
} // namespace vesko
