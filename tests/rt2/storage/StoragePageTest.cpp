/*
 * End-to-end tests of the storage a page sees: localStorage and sessionStorage, IndexedDB through
 * the page API and the native vesko_native objects, and the native fs file transfers. Each test
 * starts a HeadlessRuntime on a blank page served by a LocalHttpServer and steps frames until the
 * "@onState" report before evaluating script. Asynchronous script sets window.__done and leaves
 * window.__result, which runUntilDone and runPageScript read after stepping frames. To check what
 * survives the process, runChild forks the storage child on the same home and returns its stdout.
 * Some tests open the IndexedDB SQLite files directly, to plant older layouts or to look at what
 * was written.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <mutex>
#include <ostream>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/foundation/Paths.h"
#include "platform/sys/Memory.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/storage/IndexedDB.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempHome.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

using vesko::test::HeadlessRuntime;

// Texts a game may store: quotes, backslashes, control characters, NUL, emoji, SQL.
constexpr const char* kTrickyTexts = R"JS(
    var tricky = ["it's", 'say "hi"', 'back\\slash', 'ctl\u0001\u001f\n\r\t', 'nul\u0000inside',
        '\ud83c\udfae emoji', "x'); DROP TABLE data; --", ''];
)JS";

// Texts with lone surrogates, which a browser keeps as given, and a text that begins with
// U+FDD0 and reads like one of them in JSON.
constexpr const char* kLoneSurrogates = R"JS(
    var lone = ['a\ud800', '\udc00b', 'x\ud800\ud800y', '\udfff\ud800', '\ufdd0"\\ud800"', '\ufdd0'];
)JS";

// Base fixture: a local HTTP server that answers /index.html with an empty page; runtimes are
// created inside each test, and the server is started before any of them.
class StoragePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered before start; tests add routes for other paths on their own servers or, as
        // FileTransferTest does, on this one.
        m_server.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!DOCTYPE html><html><body></body></html>", "text/html");
        });
        // Fails the test at once if the server cannot start, since every runtime loads its page
        // from it.
        ASSERT_TRUE(m_server.start());
    }

    // Runs `code`, which sets window.__done once it has finished, and gives window.__result as
    // JSON (so that texts with NUL come back whole).
    static std::string runUntilDone(HeadlessRuntime& runtime, const std::string& code, int frames = 300)
    {
        // Resets both flags first, so a result left by an earlier call cannot pass as this one's.
        runtime.evaluate("window.__done = false; window.__result = undefined;");
        runtime.evaluate(code);
        // Gives up after frames frames; the caller then compares whatever __result holds, so a
        // script that never finishes shows up as a wrong answer instead of a hanging test.
        for (int i = 0; i < frames && runtime.evaluate("String(window.__done)") != "true"; ++i)
            runtime.step(1);
        return runtime.evaluate("JSON.stringify(window.__result)");
    }

    vesko::test::LocalHttpServer m_server;
};

// Runs the storage child in `home` and gives its output; an exit other than 0 fails the test.
std::string runChild(const std::string& home, const std::string& url, const std::string& code,
    const std::vector<std::string>& options, bool killed = false)
{
    // VESKO_STORAGE_CHILD is the path execv runs, followed by HOME, URL and CODE, then the extra
    // KEY=VALUE or --option arguments.
    std::vector<std::string> args = { VESKO_STORAGE_CHILD, home, url, code };
    args.insert(args.end(), options.begin(), options.end());
    // execv takes a null-terminated array of mutable char pointers; they point into args, which
    // lives until the exec or the end of this function.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The child's stdout goes into this pipe, so the function can return whatever the child
    // printed.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    // In the child, stdout is redirected to the pipe's write end, both pipe ends are closed, and
    // exit status 127 is left only when execv fails.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent has closed its write end, so read returns 0 once the child's copies are gone,
    // when it exits or is killed; with that end still open the loop would never end.
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    // waitpid also reaps the child, so no zombie is left once the test ends.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // killed chooses the required ending: death by SIGKILL, as --kill-on raises, or a normal exit
    // with status 0; an exec failure shows up here as status 127.
    if (killed)
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // Returns the output even when the status check failed, so the caller's comparison shows what
    // the child printed.
    return output;
}

// Each store is written by this process and read back by a new one on the same home. (A new
// process starts a whole runtime under the sanitizers, which takes a few seconds.)
struct StoreCase {
    // Used both for printing the parameter and as the suffix of the test name.
    const char* name;
    // Given to the in-process runtime, and to the child as KEY=VALUE arguments.
    std::map<std::string, std::string> options;
    // The child's whole expected output: "ok " and localStorage.length when every check passes.
    const char* expected;
};

// gtest calls this overload to print a StoreCase; without it, failures would show the struct's raw
// bytes.
void PrintTo(const StoreCase& store, std::ostream* out)
{
    *out << store.name;
}

class LocalStorageRestartTest : public StoragePageTest, public ::testing::WithParamInterface<StoreCase> { };

// The texts are written by a runtime in this process and checked by a fresh child process on the
// same home, for each store in turn.
TEST_P(LocalStorageRestartTest, OutlivesTheProcessWithEveryTextWhole)
{
    // Every tricky and lone-surrogate text is written both as a key and as a value, plus one
    // sessionStorage value that the next process must not see.
    const std::string write = std::string(kTrickyTexts) + kLoneSurrogates + R"JS(
        tricky = tricky.concat(lone);
        tricky.forEach(function (t, i) {
            localStorage.setItem(t, t + '!');
            localStorage.setItem('v' + i, t);
        });
        sessionStorage.setItem('session', 'only in this process');
        'written';
    )JS";
    // Collects one entry per mismatch, so a failure names the texts that did not survive instead
    // of just failing.
    const std::string check = std::string(kTrickyTexts) + kLoneSurrogates + R"JS(
        tricky = tricky.concat(lone);
        var bad = [];
        tricky.forEach(function (t, i) {
            if (localStorage.getItem(t) !== t + '!')
                bad.push('key ' + JSON.stringify(t));
            if (localStorage.getItem('v' + i) !== t)
                bad.push('value ' + JSON.stringify(t));
        });
        if (localStorage.getItem('never set') !== null)
            bad.push('never set');
        if (sessionStorage.getItem('session') !== null)
            bad.push('session value outlived its process');
        bad.length ? bad.join('; ') : 'ok ' + localStorage.length;
    )JS";
    // A home for this test alone, shared by the in-process runtime and the child.
    vesko::test::TempHome home;
    const std::string url = m_server.url("/index.html");
    {
        HeadlessRuntime runtime(home.path());
        runtime.start(url, GetParam().options);
        ASSERT_TRUE(runtime.stepUntilReport("@onState"));
        EXPECT_EQ(runtime.evaluate(write), "written");
    }
    std::vector<std::string> options;
    // Gives the child the same options, so it opens the same back end.
    for (const auto& [key, value] : GetParam().options)
        options.push_back(key + "=" + value);
    EXPECT_EQ(runChild(home.path(), url, check, options), GetParam().expected);
}

// 8 tricky texts plus 6 lone ones make 14; each is a key, and each is also a value under v0 to
// v13, so both stores end with length 28.
INSTANTIATE_TEST_SUITE_P(Stores, LocalStorageRestartTest,
    ::testing::Values(StoreCase { "UserDefaults", {}, "ok 28" },
        StoreCase { "Sqlite", { { "localStorageDb", "storage/local.db" } }, "ok 28" }),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

// Both stores answer length and key(), and their pairs read and write as properties; a value
// past the quota throws QuotaExceededError and changes nothing.
TEST_F(StoragePageTest, WebStorageAnswersAsABrowsersDoes)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // The expected line reads: three keys, values stored as text ("3", "2"), s.zz undefined and
    // key(9) null both joining as empty, JSON.stringify listing only the pair left. The big value
    // has 5*1024*1024-11 characters, because join gives one fewer than the array length; with its
    // key and "more" plus 19 y's, the total passes the quota, so setItem throws QuotaExceededError
    // (code 22) and changes nothing.
    EXPECT_EQ(runtime.evaluate(R"JS(
        var out = [];
        [localStorage, sessionStorage].forEach(function (s) {
            s.clear();
            s.setItem('b', 2);
            s.a = 'p';
            s['runs'] = 3;
            var keys = [];
            for (var i = 0; i < s.length; i++)
                keys.push(s.key(i));
            out.push([s.length, keys.sort().join(''), s.getItem('a'), s.runs, s['b'], 'a' in s, 'zz' in s,
                s.zz, Object.keys(s).sort().join(''), typeof s.getItem, s.key(9)].join(' '));
            delete s.a;
            s.removeItem('runs');
            out.push(s.length + ' ' + s.getItem('a') + ' ' + JSON.stringify(s));
        });
        var big = new Array(5 * 1024 * 1024 - 10).join('x');
        localStorage.setItem('big', big);
        try {
            localStorage.setItem('more', new Array(20).join('y'));
            out.push('no error');
        } catch (e) {
            out.push(e.name + ' ' + e.code + ' ' + localStorage.getItem('more') + ' ' + (localStorage.big === big));
        }
        try {
            localStorage.more = 'still too much';
        } catch (e) {
            out.push('property ' + e.name);
        }
        localStorage.clear();
        out.join('|');
    )JS"),
        "3 abruns p 3 2 true false  abruns function |1 null {\"b\":\"2\"}|"
        "3 abruns p 3 2 true false  abruns function |1 null {\"b\":\"2\"}|"
        "QuotaExceededError 22 null true|property QuotaExceededError");
}

// The methods live on Storage.prototype; a storage object has only its pairs as own
// properties. Expected answers were taken from headless Chromium running the same lines.
TEST_F(StoragePageTest, StorageMethodsLiveOnThePrototype)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // Each expression beside the answer recorded for it from a browser.
    struct Case {
        const char* expression;
        const char* chromium;
    };
    // key() converts its argument as an unsigned 32-bit number: -4294967296 and 4294967296 wrap to
    // 0, and 0.9, NaN and '0' all become 0, so every call but key(1) names the one key stored.
    const Case cases[] = {
        { "typeof Storage.prototype.setItem", "function" },
        { "localStorage instanceof Storage && sessionStorage instanceof Storage", "true" },
        { "Object.getOwnPropertyNames(Storage.prototype).sort().join()",
            "clear,constructor,getItem,key,length,removeItem,setItem" },
        { "typeof Object.getOwnPropertyDescriptor(Storage.prototype, 'length').get", "function" },
        { "Object.getOwnPropertyDescriptor(Storage.prototype, 'getItem').enumerable", "true" },
        { "Object.getOwnPropertyNames(localStorage).join()", "" },
        { "Object.prototype.hasOwnProperty.call(localStorage, 'setItem')", "false" },
        { "Object.prototype.toString.call(localStorage)", "[object Storage]" },
        { "try { Storage.prototype.getItem.call({}, 'x'); 'no error' } catch (e) { e.name + ': ' + e.message "
          "}",
            "TypeError: Illegal invocation" },
        { "try { new Storage(); 'no error' } catch (e) { e.name }", "TypeError" },
        { "localStorage.setItem('only', '1'); [localStorage.key(-4294967296), localStorage.key(4294967296), "
          "localStorage.key(0.9), localStorage.key(NaN), localStorage.key(1), localStorage.key('0')].join()",
            "only,only,only,only,,only" },
        // Assigning to a member's name hides the member with an own property; nothing is stored.
        { "localStorage.setItem = 'shadow'; [typeof localStorage.setItem, localStorage.getItem('setItem'), "
          "Object.prototype.hasOwnProperty.call(localStorage, 'setItem'), delete localStorage.setItem, "
          "typeof localStorage.setItem, localStorage.getItem('setItem')].join()",
            "string,,true,true,function," },
    };
    // Clears before and after the cases, so that the key 'only' set by one case is not in the
    // store before or after this test.
    runtime.evaluate("localStorage.clear()");
    for (const Case& c : cases)
        EXPECT_EQ(runtime.evaluate(c.expression), c.chromium) << c.expression;
    runtime.evaluate("localStorage.clear()");
}

// Lone surrogates in keys and values come back as they were given, in both stores, as
// headless Chromium gives them back (code units of each value, then the value of the key).
TEST_F(StoragePageTest, LoneSurrogatesComeBackAsGiven)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    const char* const chromium
        = R"([["61 d800","key0"],["dc00 62","key1"],["78 d800 d800 79","key2"],)"
          R"(["dfff d800","key3"],["fdd0 22 5c 75 64 38 30 30 22","key4"],["fdd0","key5"]])";
    // The same script runs on both stores; the trailing " 6 true" requires all six lone keys to be
    // found through key(i), and the first one through Object.keys.
    for (const char* store : { "localStorage", "sessionStorage" }) {
        EXPECT_EQ(runtime.evaluate(std::string(kLoneSurrogates) + "var s = " + store + R"JS(;
            s.clear();
            lone.forEach(function (t, i) {
                s.setItem('k' + i, t);
                s.setItem(t, 'key' + i);
            });
            var found = 0;
            for (var i = 0; i < s.length; i++)
                found += lone.indexOf(s.key(i)) !== -1 ? 1 : 0;
            var answer = JSON.stringify(lone.map(function (t, i) {
                var v = s.getItem('k' + i);
                return [Array.from(v).map(function (c) { return c.charCodeAt(0).toString(16); }).join(' '),
                    s.getItem(t)];
            })) + ' ' + found + ' ' + (Object.keys(s).indexOf(lone[0]) !== -1);
            s.clear();
            answer;
        )JS"),
            std::string(chromium) + " 6 true")
            << store;
    }
}

// key(i), length and the property names follow every change that adds or takes away a key,
// and only those, in both stores.
TEST_F(StoragePageTest, KeyListFollowsEveryChange)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // Each step shows key(i) and Object.keys as sorted strings. Replacing a's value adds no key,
    // removing a key never set changes nothing, and clear empties both lists. A write refused over
    // the quota leaves only 'big' listed, with length 1.
    EXPECT_EQ(runtime.evaluate(R"JS(
        var out = [];
        [localStorage, sessionStorage].forEach(function (s) {
            function keys() {
                var list = [];
                for (var i = 0; i < s.length; i++)
                    list.push(s.key(i));
                return list.sort().join('') + '/' + Object.keys(s).sort().join('');
            }
            s.clear();
            var steps = [];
            steps.push(keys());
            s.setItem('a', 1);
            steps.push(keys());
            s.setItem('a', 2);
            s.b = 3;
            steps.push(keys());
            s.removeItem('a');
            steps.push(keys());
            s.removeItem('never');
            delete s.b;
            steps.push(keys() + s.length);
            s.setItem('c', 4);
            s.clear();
            steps.push(keys() + s.length);
            out.push(steps.join(' '));
        });
        var big = new Array(5 * 1024 * 1024 - 10).join('x');
        localStorage.setItem('big', big);
        try {
            localStorage.setItem('refused', new Array(20).join('y'));
        } catch (e) {
        }
        out.push(Object.keys(localStorage).join() + ' ' + localStorage.length);
        localStorage.clear();
        out.join('|');
    )JS"),
        "/ a/a ab/ab b/b /0 /0|/ a/a ab/ab b/b /0 /0|big 1");
}

// Three runtimes run one after another in this process: a second runtime on the same game sees the
// first one's session values, while a game on another server does not.
TEST_F(StoragePageTest, SessionStorageStaysWithItsGameAcrossARestart)
{
    // A second server on another port, which the test expects to count as another game.
    vesko::test::LocalHttpServer otherGame;
    otherGame.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body></body></html>", "text/html");
    });
    ASSERT_TRUE(otherGame.start());
    // Session values are stored under the tricky texts themselves as keys.
    const std::string set = std::string(kTrickyTexts) + R"JS(
        tricky.forEach(function (t, i) { sessionStorage.setItem(t, 'v' + t); });
        'set';
    )JS";
    // 'mixed' would mean that some keys survived and some did not.
    const std::string check = std::string(kTrickyTexts) + R"JS(
        tricky.every(function (t) { return sessionStorage.getItem(t) === 'v' + t; }) ? 'kept'
            : tricky.every(function (t) { return sessionStorage.getItem(t) === null; }) ? 'none' : 'mixed';
    )JS";
    {
        HeadlessRuntime runtime;
        runtime.start(m_server.url("/index.html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState"));
        EXPECT_EQ(runtime.evaluate(set), "set");
    }
    {
        HeadlessRuntime runtime;
        runtime.start(m_server.url("/index.html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState"));
        EXPECT_EQ(runtime.evaluate(check), "kept");
    }
    {
        HeadlessRuntime runtime;
        runtime.start(otherGame.url("/index.html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState"));
        EXPECT_EQ(runtime.evaluate(check), "none") << "another game has its own session map";
    }
}

// Runs a page script of tests/rt2/storage/pages/ (its window.run() answers a text) and gives
// the answer beside the one headless Chromium gave for the same file (record_chromium.py).
struct PageAnswers {
    // The text that window.run() answered in this runtime, or "threw name: message".
    std::string ours;
    // The contents of the page's recorded answer file, read as bytes.
    std::string chromium;
};

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string, which
// the check on the recorded answer catches.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PageAnswers runPageScript(HeadlessRuntime& runtime, const std::string& name, int frames = 600)
{
    // VESKO_SOURCE_DIR points the test at the page scripts in the source tree, wherever the binary
    // runs.
    const std::string folder = std::string(VESKO_SOURCE_DIR) + "/tests/rt2/storage/pages/";
    PageAnswers answers;
    answers.chromium = readFile(folder + name + ".chromium.txt");
    EXPECT_FALSE(answers.chromium.empty()) << name;
    runtime.evaluate("window.__done = false; window.__result = undefined;");
    runtime.evaluate(readFile(folder + name + ".js"));
    // Calls run() inside a then, so a plain value, a promise, a synchronous throw or a rejection
    // all end up as text in __result, and __done is set in every case.
    runtime.evaluate(R"JS(
        Promise.resolve().then(function () { return window.run(); }).then(function (text) { return String(text); },
            function (error) { return 'threw ' + (error && error.name) + ': ' + (error && error.message); })
          .then(function (text) { window.__result = text; window.__done = true; });
    )JS");
    // 600 frames by default; callers with longer scripts pass more.
    for (int i = 0; i < frames && runtime.evaluate("String(window.__done)") != "true"; ++i)
        runtime.step(1);
    answers.ours = runtime.evaluate("String(window.__result)");
    return answers;
}

// Requests made after `await` belong to the same transaction, which commits only when none is
// left after a task and its promise reactions; a promise wrapper written the usual way works.
TEST_F(StoragePageTest, IndexedDBTransactionsLiveAcrossAwait)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // The page script awaits between requests of one transaction; the whole answer text must match
    // the recorded one.
    PageAnswers answers = runPageScript(runtime, "idb-lifetime");
    EXPECT_EQ(answers.ours, answers.chromium);
}

// Blobs and Files, array holes and binary data come back as they were stored.
TEST_F(StoragePageTest, IndexedDBValuesAreStructuredClones)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // The page stores Blobs, Files, sparse arrays and binary data, then reads them back.
    PageAnswers answers = runPageScript(runtime, "idb-values");
    EXPECT_EQ(answers.ours, answers.chromium);

    // The stored value is the clone's bytes; a record an earlier version wrote as JSON text,
    // next to them, still reads with its binary data and dates.
    sqlite3* db = nullptr;
    // Opens the file of the database named "values", which the page script wrote, next to the
    // runtime's own connection.
    ASSERT_EQ(sqlite3_open(vesko::IndexedDB::databasePath("values").c_str(), &db), SQLITE_OK);
    // The page's last transaction may still be committing on its connection's thread.
    sqlite3_busy_timeout(db, 60000);
    sqlite3_stmt* statement = nullptr;
    // Records of store v are kept in a table named "r:v", whose v column must hold an SQLite blob,
    // not text.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT typeof(v) FROM \"r:v\"", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "blob");
    sqlite3_finalize(statement);
    // The key text of 'old': '3', each UTF-16 unit as 4 hex digits, '-'.
    ASSERT_EQ(
        sqlite3_exec(db,
            R"(INSERT INTO "r:v" (k, v) VALUES ('3006f006c0064-', '{"bytes":{"$":"ta","t":"Uint8Array",)"
            R"("v":"01ff"},"when":{"$":"d","v":"5"},"list":[1,{"$":"u"}],"n":{"$":"n","v":"-0"}}'))",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Closed before the runtime reads the row, so this connection does not keep the file busy.
    sqlite3_close(db);
    // The tagged JSON row must read back as a Uint8Array of 1 and 255, a Date of time 5, a list of
    // length 2 with its hole, and a negative zero.
    EXPECT_EQ(runUntilDone(runtime, R"JS(
        indexedDB.open('values').onsuccess = function (e) {
            var db = e.target.result;
            db.transaction('v').objectStore('v').get('old').onsuccess = function (g) {
                var v = g.target.result;
                window.__result = [v.bytes instanceof Uint8Array, Array.from(v.bytes).join('.'), v.when.getTime(),
                    v.list.length, Object.is(v.n, -0)].join(' ');
                db.close();
                window.__done = true;
            };
        };
    )JS"),
        "\"true 1.255 5 2 true\"");
}

// Values with large binary parts are stored as put() got them, whatever the page writes into
// them afterwards, and come back whole through every way of reading, with the requests' events
// in order, while the connection's thread does the writing and reading.
TEST_F(StoragePageTest, IndexedDBLargeBinaryValuesComeBackAsPut)
{
    // The page writes into its buffers after put() and reads back through several routes; each
    // value must match the bytes at the moment of put.
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    PageAnswers answers = runPageScript(runtime, "idb-large");
    EXPECT_EQ(answers.ours, answers.chromium);
}

// The native packing reads every value of its list (which can run a page's getters) before it
// takes any bytes, so a getter that detaches a buffer leaves nothing to read from freed memory;
// an offset must be a number already (no valueOf runs).
TEST_F(StoragePageTest, PackingTakesBytesOnlyAfterTheListIsRead)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // Sets a uint32 of 3, little-endian, at byte 4 of the header. An offset given as an object
    // with valueOf must be refused (null) without valueOf running, while a plain number packs.
    // With a getter that transfers the header's buffer, the result must be null exactly when the
    // header was detached; where transfer does not exist, packing must succeed. seen must hold the
    // getter call alone.
    EXPECT_EQ(runtime.evaluate(R"JS((function () {
        var pack = vesko_native.indexedDB.packClone;
        var header = new Uint8Array(8);
        new DataView(header.buffer).setUint32(4, 3, true);
        var seen = [];
        var byValueOf = pack(header, [{ valueOf: function () { seen.push('valueOf'); return 8; } }, new Uint8Array(3)]);
        var plain = pack(header, [8, new Uint8Array(3)]);
        var list = [8];
        Object.defineProperty(list, 1, { get: function () {
            seen.push('getter');
            if (header.buffer.transfer)
                header.buffer.transfer();
            return new Uint8Array(3);
        } });
        var byGetter = pack(header, list);
        return [byValueOf === null, plain !== null, (byGetter === null) === (header.byteLength === 0), seen.join()].join();
    })())JS"),
        "true,true,true,getter");
}

// The large binary parts of a record as read become the value's own memory without a copy, once:
// a record read twice (a multi-entry index lists it under each key) gives values that share
// nothing, and the native sharing refuses arrays that hold no record, parts outside one, and
// parts at or before one it gave already.
TEST_F(StoragePageTest, LargePartsOfARecordAreNeverSharedBetweenValues)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // Reading through the multi-entry index gives the record twice (tags x and y). Writing 50 into
    // the first value's bytes leaves the second at 5, yet same and bytes stay one array within a
    // value. share(record, 10, 20) must alias the record, since the 9 written shows in record[10].
    // Later calls must give nothing for offsets at or before 30, or running past the end, for an
    // array that holds no record, for a negative offset and for a string offset.
    EXPECT_EQ(runUntilDone(runtime, R"JS(
        var open = indexedDB.open('shared-parts', 1);
        open.onupgradeneeded = function () {
            open.result.createObjectStore('s').createIndex('byTag', 'tags', { multiEntry: true });
        };
        open.onsuccess = function () {
            var db = open.result;
            var bytes = new Uint8Array(100000);
            bytes[5] = 5;
            var tx = db.transaction('s', 'readwrite');
            tx.objectStore('s').put({ tags: ['x', 'y'], bytes: bytes, same: bytes, other: new Uint8Array(70000) }, 1);
            tx.oncomplete = function () {
                var values = [];
                var read = db.transaction('s');
                read.objectStore('s').index('byTag').openCursor().onsuccess = function (e) {
                    var cursor = e.target.result;
                    if (cursor) {
                        values.push(cursor.value);
                        cursor['continue']();
                    }
                };
                read.oncomplete = function () {
                    values[0].bytes[5] = 50;
                    values[0].other[0] = 1;
                    var share = vesko_native.indexedDB.sharePart;
                    var record = db._native.kv_records('s', '', '', false, false, false, 0, false)[0][1];
                    var first = share(record, 10, 20);
                    first[0] = 9;
                    window.__result = [values.length, values[0].bytes[5], values[1].bytes[5], values[1].other[0],
                        values[0].same === values[0].bytes, values[1].bytes.buffer.byteLength,
                        first.length, first.buffer.byteLength, record[10], share(record, 10, 5), share(record, 29, 1),
                        share(record, 30, 2)[0] === record[30], share(record, record.length - 1, 2),
                        share(new Uint8Array(10), 0, 5), share(record, -1, 1), share(record, '31', 1)].join();
                    db.close();
                    window.__done = true;
                };
            };
        };
    )JS"),
        "\"2,50,5,0,true,100000,20,20,9,,,true,,,,\"");
}

// The record layer's work given to later() runs on the connection's own thread in the order
// given, its completions on the main thread in the same order; a call on the main thread waits
// for the work given before it.
TEST_F(StoragePageTest, ConnectionWorkRunsOnItsOwnThreadInOrder)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // Opens the native connection directly, outside any page script, to drive later() from C++.
    vesko::IndexedDB::Connection opened = vesko::IndexedDB::connect("threaded", 1);
    ASSERT_TRUE(opened.connection);
    vesko::IndexedDB* db = opened.connection.get();
    // Reads the record stores before making store s and starting a transaction; later() then runs
    // inside that transaction.
    ASSERT_NE(db->recordStores(), "");
    ASSERT_TRUE(db->setRecordStore("s", "{}"));
    ASSERT_TRUE(db->begin());
    const std::thread::id main = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::thread::id> workers;
    std::vector<std::string> completions;
    for (int i = 0; i < 20; ++i) {
        // Each of the 20 pieces of work writes a 200,000-byte value, large enough to go to the
        // connection's thread; the completion records its index and whether it ran off the main
        // thread.
        db->later(
            [&, db, i] {
                const std::string key = "k" + std::to_string(100 + i);
                const int written
                    = db->putRecord("s", key, std::string(200000, static_cast<char>('a' + i % 26)), false);
                std::lock_guard lock(mutex);
                // Records the worker's id only when putRecord reports one record written; a failed
                // write records main, which the check below rejects.
                workers.push_back(written == 1 ? std::this_thread::get_id() : main);
            },
            [&, i] {
                completions.push_back(
                    std::to_string(i) + (std::this_thread::get_id() == main ? "" : " off main"));
            });
    }
    // Waits for the twenty writes, all of which it sees.
    EXPECT_EQ(db->countRecords("s", {}), 20);
    // Commit must succeed after all the work that later() queued.
    EXPECT_EQ(db->commit(), vesko::IndexedDB::CommitResult::Committed);
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(workers.size(), 20u);
        // Every write ran off main, and on the same thread as the first.
        for (const std::thread::id& worker : workers)
            EXPECT_TRUE(worker != main && worker == workers[0]);
    }
    // Completions arrive through frames, so up to 50 frames are stepped until all 20 are in.
    for (int i = 0; i < 50 && completions.size() < 20; ++i)
        runtime.step(1);
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back(std::to_string(i));
    // All 20 completions ran on the main thread (no " off main" suffix) and in the order the work
    // was given.
    EXPECT_EQ(completions, expected);
    // Closes the native connection that connect returned.
    db->close();
}

// Small work runs at once on the main thread while the connection's thread is idle, and on
// the thread behind what it still has, so the order of the work and of the completions stays
// the order of the calls.
TEST_F(StoragePageTest, SmallConnectionWorkRunsAtOnceOnlyWhileTheThreadIsIdle)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    vesko::IndexedDB::Connection opened = vesko::IndexedDB::connect("small-work", 1);
    ASSERT_TRUE(opened.connection);
    vesko::IndexedDB* db = opened.connection.get();
    ASSERT_NE(db->recordStores(), "");
    ASSERT_TRUE(db->setRecordStore("s", "{}"));
    ASSERT_TRUE(db->begin());
    const std::thread::id main = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::string> ran;
    std::vector<std::string> completions;
    // Each piece of work writes a record named after itself and notes whether it ran on the main
    // thread or on the connection's thread.
    auto work = [&, db](const std::string& name) {
        return [&, db, name] {
            db->putRecord("s", name, "v", false);
            std::lock_guard lock(mutex);
            ran.push_back(name + (std::this_thread::get_id() == main ? " main" : " thread"));
        };
    };
    auto completion = [&](const std::string& name) { return [&, name] { completions.push_back(name); }; };

    // The thread holds large work: small work queues behind it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The first piece of work blocks the connection's thread until release is set, so the next
    // one, marked small by the third argument, cannot find the thread idle.
    db->later(
        [&, released, large = work("large")] {
            released.wait();
            large();
        },
        completion("large"));
    // Small work queues behind the blocked large work instead of running at once on main.
    db->later(work("behind"), completion("behind"), true);
    release.set_value();
    // countRecords waits for the queued work, so both writes are done once it returns.
    EXPECT_EQ(db->countRecords("s", {}), 2);
    // Idle now: small work has run once later() returns; large work still goes to the thread.
    db->later(work("small"), completion("small"), true);
    {
        std::lock_guard lock(mutex);
        // The lock is needed because ran is also written on the connection's thread.
        EXPECT_EQ(ran, (std::vector<std::string> { "large thread", "behind thread", "small main" }));
    }
    // Without the third argument, work goes to the thread even while it is idle.
    db->later(work("large again"), completion("large again"));
    // Waits for that last write, giving 4 records.
    EXPECT_EQ(db->countRecords("s", {}), 4);
    EXPECT_EQ(db->commit(), vesko::IndexedDB::CommitResult::Committed);
    for (int i = 0; i < 50 && completions.size() < 4; ++i)
        runtime.step(1);
    // The completions keep the order of the calls, including the small work that ran at once.
    EXPECT_EQ(completions, (std::vector<std::string> { "large", "behind", "small", "large again" }));
    std::lock_guard lock(mutex);
    // The large work given after the small one ran on the thread.
    EXPECT_EQ(ran.back(), "large again thread");
    db->close();
}

// A page that awaits each small request (the usual promise wrapper) gets its answers without
// waiting a frame for each: a chain of awaited puts and gets finishes in a few frames, not one
// or more per request as when every answer made the round trip through the connection's thread.
TEST_F(StoragePageTest, AwaitedSmallRequestsDoNotWaitAFrameEach)
{
    constexpr int kPairs = 100;
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    runtime.evaluate("window.__done = false; window.__result = undefined;");
    // Each put and get is awaited through the usual wrapper of a request in a promise. The
    // transaction must stay alive across each await until the final count.
    runtime.evaluate(R"JS(
        (function (count) {
            function wait(request) {
                return new Promise(function (resolve, reject) {
                    request.onsuccess = function () { resolve(request.result); };
                    request.onerror = function () { reject(request.error); };
                });
            }
            var open = indexedDB.open('awaited', 1);
            open.onupgradeneeded = function () { open.result.createObjectStore('s', { keyPath: 'id' }); };
            open.onsuccess = async function () {
                var db = open.result;
                var tx = db.transaction('s', 'readwrite');
                var store = tx.objectStore('s');
                var sum = 0;
                try {
                    for (var i = 0; i < count; i++) {
                        await wait(store.put({ id: i, score: i * 2 }));
                        sum += (await wait(store.get(i))).score;
                    }
                    await wait(store.delete(0));
                    sum += await wait(store.count());
                } catch (e) {
                    sum = String(e);
                }
                tx.oncomplete = function () {
                    db.close();
                    window.__result = sum;
                    window.__done = true;
                };
            };
        })()JS"
        + std::to_string(kPairs) + ");");
    int frames = 0;
    // Caps the loop at 20 frames per pair, so a stalled chain ends the test instead of hanging it.
    while (frames < 20 * kPairs && runtime.evaluate("String(window.__done)") != "true") {
        runtime.step(1);
        ++frames;
    }
    // The gets add 2*i for i from 0 to 99, which gives 9900 = kPairs*(kPairs-1); after key 0 is
    // deleted the count is 99 = kPairs-1; the sum is 9999.
    EXPECT_EQ(
        runtime.evaluate("String(window.__result)"), std::to_string(kPairs * (kPairs - 1) + kPairs - 1));
    // Each request's answer is a task of its own, run between frames; the main queue's budget
    // per drain is all that spreads the chain over frames (the 201 requests take a few
    // milliseconds each at most, even in a sanitizer build under load).
    EXPECT_LT(frames, kPairs);
}

// Opens of one new database made all at once wait their turn in its connection queue, with
// headless Chromium's upgrades, "blocked" and "versionchange" events and VersionErrors; a
// thousand open at once are all answered, and share one native connection (a native connection
// each took about 130 KB, and 10,000 of them 1.3 GB). The bound leaves room for the sanitizer's
// quarantine of freed memory.
TEST_F(StoragePageTest, ParallelOpensOfOneDatabaseTakeTurns)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // Resident memory before the opens; the bound below is taken from here.
    const uint64_t before = platform::residentMemoryBytes();
    // The opens run long, so 6000 frames are allowed instead of the default 600.
    PageAnswers answers = runPageScript(runtime, "idb-parallel-opens", 6000);
    EXPECT_EQ(answers.ours, answers.chromium);
    // 160 << 20 bytes is 160 MiB, or 167,772,160 bytes, of growth allowed over the whole run.
    EXPECT_LT(platform::residentMemoryBytes(), before + (uint64_t(160) << 20));
}

// indexedDB.databases() lists the origin's databases by the names the page gave them.
TEST_F(StoragePageTest, IndexedDBListsItsDatabases)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // The page creates databases and lists them through indexedDB.databases().
    PageAnswers answers = runPageScript(runtime, "idb-databases");
    EXPECT_EQ(answers.ours, answers.chromium);

    // A database file of an earlier version keeps no name inside: its file name spells it.
    sqlite3* db = nullptr;
    // Creates a database file that holds only a user_version of 4 and no name; the listing must
    // take the name "older save" from the file name.
    ASSERT_EQ(sqlite3_open(vesko::IndexedDB::databasePath("older save").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 4", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(runUntilDone(runtime, R"JS(
        indexedDB.databases().then(function (list) {
            window.__result = list.filter(function (d) { return d.name === 'older save'; })
                .map(function (d) { return d.name + ' ' + d.version; }).join();
            window.__done = true;
        });
    )JS"),
        "\"older save 4\"");
}

TEST_F(StoragePageTest, IndexedDBFromScript)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // The runtime's work directory, against which the database folder is checked below.
    const std::string work = vesko::NativeContext::workDirectory();

    // Values come back as they went in (a structured clone); keys of every kind find their
    // records and sort in key order; a failed request that is not prevented aborts its
    // transaction.
    const std::string first = std::string(kTrickyTexts) + R"JS(
        var log = [];
        window.__result = log;
        var hostile = "s\"); DROP TABLE scores; --";
        function thrown(f) { try { f(); return 'nothing'; } catch (e) { return e.name; } }
        var request = indexedDB.open('game');
        request.onupgradeneeded = function (e) {
            log.push('upgrade ' + e.oldVersion + '>' + e.newVersion);
            var db = request.result;
            var store = db.createObjectStore('scores', { keyPath: 'id' });
            store.createIndex('byName', 'name', { unique: true });
            db.createObjectStore('kv');
            db.createObjectStore('auto', { keyPath: 'n', autoIncrement: true });
            db.createObjectStore('seq', { autoIncrement: true });
            db.createObjectStore(hostile);
            log.push('again ' + thrown(function () { db.createObjectStore('kv'); }));
            log.push('stores ' + db.objectStoreNames.length + ' ' + db.objectStoreNames.item(0));
        };
        request.onerror = function () { log.push('open failed'); window.__done = true; };
        request.onsuccess = function () {
            var db = request.result;
            log.push('success ' + db.version);
            var tx = db.transaction(['scores', 'kv', 'auto', 'seq'], 'readwrite');
            var store = tx.objectStore('scores');
            var slot = { id: 'slot1', inv: [1, 2], pos: { x: 1 }, bytes: new Uint8Array([1, 2]), alive: true,
                dead: false, when: new Date(5), nothing: null, undef: undefined, nan: NaN, neg: -0,
                map: new Map([['a', 1]]), set: new Set(['s']), buffer: new Uint16Array([513]).buffer, $: 'dollar',
                name: 'slot', __proto__trap: 1, pixels: new ImageData(new Uint8ClampedArray([1, 2, 3, 4, 5, 6, 7, 8]), 1) };
            slot.self = slot;
            store.put(slot);
            store.add({ id: 7, name: 'seven', score: 1e-7 });
            tricky.forEach(function (t, i) { store.add({ id: 't' + i, name: 'n' + i, text: t }); });
            var dup = store.add({ id: 7, name: 'again' });
            dup.onerror = function (e) { log.push('duplicate ' + dup.error.name); e.preventDefault(); };
            var uniq = store.add({ id: 'u', name: 'seven' });
            uniq.onerror = function (e) { log.push('unique ' + uniq.error.name); e.preventDefault(); };
            log.push('function ' + thrown(function () { store.put({ id: 'f', f: function () {} }); }));
            log.push('no key ' + thrown(function () { tx.objectStore('kv').put({ hp: 10 }); }));
            var kv = tx.objectStore('kv');
            kv.put({ hp: 10 }, 'player');
            kv.put('five', 5);
            kv.put('date', new Date(0));
            kv.put('array', [1, 'a']);
            kv.put('text', 'a');
            kv.put('minus', -1);
            kv.get('player').onsuccess = function (e) { log.push('player ' + JSON.stringify(e.target.result)); };
            kv.get(5).onsuccess = function (e) { log.push('get 5 ' + e.target.result); };
            kv.count().onsuccess = function (e) { log.push('kv count ' + e.target.result); };
            kv.getAllKeys().onsuccess = function (e) {
                log.push('key order ' + e.target.result.map(function (k) {
                    return k instanceof Date ? 'date' : JSON.stringify(k);
                }).join(' '));
            };
            var auto = tx.objectStore('auto');
            auto.add({ what: 'a' }).onsuccess = function (e) { log.push('auto ' + e.target.result); };
            auto.add({ what: 'b' }).onsuccess = function (e) { log.push('auto ' + e.target.result); };
            var seq = tx.objectStore('seq');
            seq.add('x', 10);
            seq.add('y').onsuccess = function (e) { log.push('seq ' + e.target.result); };
            store.index('byName').get('seven').onsuccess = function (e) { log.push('index ' + e.target.result.id); };
            tx.oncomplete = function () {
                log.push('complete');
                var read = db.transaction('scores');
                log.push('read only ' + thrown(function () { read.objectStore('scores').put({ id: 'r' }); }));
                read.objectStore('scores').get('slot1').onsuccess = function (e) {
                    var v = e.target.result;
                    log.push('slot ' + [JSON.stringify(v.inv), v.pos.x, v.bytes instanceof Uint8Array, v.bytes.join('.'),
                        v.alive === true, v.dead === false, v.when instanceof Date && v.when.getTime() === 5,
                        v.nothing === null, 'undef' in v && v.undef === undefined, v.nan !== v.nan, Object.is(v.neg, -0),
                        v.map.get('a'), v.set.has('s'), new Uint16Array(v.buffer)[0], v.$, v.self === v,
                        v.pixels instanceof ImageData && v.pixels.width + 'x' + v.pixels.height + ':' + v.pixels.data.join('.')].join(','));
                };
                read.objectStore('scores').openCursor(null, 'prev').onsuccess = function (e) {
                    var cursor = e.target.result;
                    if (!cursor)
                        return;
                    if (typeof cursor.key === 'string' && cursor.value.text !== undefined)
                        log.push('text ' + cursor.key + ' ' + (cursor.value.text === tricky[Number(cursor.key.slice(1))]));
                    cursor['continue']();
                };
                read.oncomplete = function () {
                    var write = db.transaction(['scores', 'kv'], 'readwrite');
                    write.objectStore('kv').put('gone', 'rolled back');
                    write.objectStore('scores').openCursor(IDBKeyRange.bound('t0', 't9')).onsuccess = function (e) {
                        var cursor = e.target.result;
                        if (cursor) {
                            cursor.key === 't1' ? cursor['delete']() : cursor.update({ id: cursor.key, name: 'N' + cursor.key });
                            cursor['continue']();
                        }
                    };
                    write.oncomplete = function () { log.push('should have aborted'); };
                    var aborted = false;
                    write.onabort = function () {
                        log.push('abort after the call ' + aborted + ' ' + write.error);
                        var check = db.transaction(['kv', 'scores']);
                        check.objectStore('kv').get('rolled back').onsuccess = function (e) {
                            log.push('after abort ' + e.target.result);
                        };
                        check.objectStore('scores').count().onsuccess = function (e) {
                            log.push('scores ' + e.target.result);
                        };
                        check.oncomplete = function () {
                            log.push('hostile store ' + db.objectStoreNames.contains(hostile));
                            db.close();
                            window.__done = true;
                        };
                    };
                    write.objectStore('scores').count().onsuccess = function () {
                        write.abort();
                        aborted = true;
                    };
                };
            };
        };
    )JS";
    // Five stores, listed in sorted order, so item(0) is 'auto'. The six kv keys sort as numbers,
    // then dates, then strings, then arrays. The explicit key 10 in 'seq' moves the generator on
    // to 11. The backward cursor lists t7 to t0 and skips slot1, which has no text. The abort
    // fires after abort() has returned, with error null, and leaves 'rolled back' undefined and
    // the 10 records of scores (slot1, 7, t0 to t7) unchanged.
    EXPECT_EQ(runUntilDone(runtime, first),
        R"(["upgrade 0>1","again ConstraintError","stores 5 auto","success 1","function DataCloneError",)"
        R"("no key DataError","duplicate ConstraintError","unique ConstraintError",)"
        R"("player {\"hp\":10}","get 5 five","kv count 6",)"
        R"("key order -1 5 date \"a\" \"player\" [1,\"a\"]",)"
        R"("auto 1","auto 2","seq 11","index 7","complete","read only ReadOnlyError",)"
        R"("slot [1,2],1,true,1.2,true,true,true,true,true,true,true,1,true,513,dollar,true,1x2:1.2.3.4.5.6.7.8",)"
        R"("text t7 true","text t6 true","text t5 true","text t4 true","text t3 true","text t2 true","text t1 true","text t0 true",)"
        R"("abort after the call true null","after abort undefined","scores 10","hostile store true"])");

    // The database is one file in its origin's databases folder, its version the database's.
    const std::string folder = vesko::IndexedDB::databasesFolder();
    // The folder is indexeddb/ under work, followed by the origin with ':' and '/' percent-encoded
    // and a trailing slash.
    EXPECT_EQ(folder, work + "indexeddb/http%3A%2F%2F127.0.0.1%3A" + std::to_string(m_server.port()) + "/");
    const std::string file = folder + "game.db";
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    sqlite3* db = nullptr;
    // Read-only, so that the check leaves the runtime's database untouched.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    int version = -1;
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr), SQLITE_OK);
    if (sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // user_version holds the version that the page's first open set.
    EXPECT_EQ(version, 1);

    // Opened again at the same version: no upgrade. Names that read as paths are names like
    // any other, each one file inside the origin's folder, and touch nothing outside it.
    std::ofstream(work + "x") << "not a database";
    // 4096 bytes of 'g' make a file that SQLite cannot open as a database; opening 'garbage' must
    // fail instead of replacing it.
    std::ofstream(folder + "garbage.db") << std::string(4096, 'g');
    const std::string second = R"JS(
        var log = [];
        window.__result = log;
        var again = indexedDB.open('game', 1);
        again.onupgradeneeded = function () { log.push('upgrade'); };
        again.onsuccess = function () {
            var db = again.result;
            var tx = db.transaction('scores', 'readwrite');
            var store = tx.objectStore('scores');
            log.push('reopened ' + store.keyPath);
            store.clear();
            store.count().onsuccess = function (e) { log.push('after clear: ' + e.target.result); };
            tx.oncomplete = function () {
                log.push('store kept: ' + db.objectStoreNames.contains('scores'));
                var garbage = indexedDB.open('garbage', 1);
                garbage.onsuccess = function () { log.push('opened garbage'); };
                garbage.onerror = function () { log.push('not a database'); };
                var pathLike = indexedDB.open('../y', 1);
                pathLike.onerror = function () { log.push('refused'); window.__done = true; };
                pathLike.onsuccess = function () {
                    log.push('opened ' + pathLike.result.name);
                    pathLike.result.close();
                    indexedDB.deleteDatabase('../x');
                    indexedDB.deleteDatabase('..');
                    // A delete waits until the database's connections have closed.
                    db.close();
                    indexedDB.deleteDatabase('game').onsuccess = function () { window.__done = true; };
                };
            };
        };
    )JS";
    // The second open at version 1 runs no upgrade, clear keeps the store, and '../y' opens as an
    // ordinary name.
    EXPECT_EQ(runUntilDone(runtime, second),
        R"(["reopened id","after clear: 0","store kept: true","not a database","opened ../y"])");
    EXPECT_TRUE(std::filesystem::is_regular_file(work + "x"));
    // Nothing named y appears outside the origin's folder.
    EXPECT_FALSE(std::filesystem::exists(work + "y"));
    // databasesFolder ends in '/', so its parent_path is the folder itself; equal parents put the
    // file of '../y' directly inside the origin's folder.
    EXPECT_EQ(std::filesystem::path(vesko::IndexedDB::databasePath("../y")).parent_path(),
        std::filesystem::path(vesko::IndexedDB::databasesFolder()).parent_path());
    EXPECT_TRUE(std::filesystem::is_regular_file(vesko::IndexedDB::databasePath("../y")));
    // The delete of 'game' went through once db had closed, and its file is gone.
    EXPECT_FALSE(std::filesystem::exists(file));
    // The indexeddb folder stays after its databases are deleted.
    EXPECT_TRUE(std::filesystem::is_directory(work + "indexeddb"));

    // The native indexedDB object cannot be called with new.
    EXPECT_EQ(runtime.evaluate(R"JS(
        try { new vesko_native.indexedDB(); 'constructed'; } catch (e) { String(e); }
    )JS"),
        "TypeError: function is not a constructor");
}

// What games call besides put and get: cursors that update and delete, getAll and its count,
// index reads and counts over a range, multi-entry indexes, the version a later open upgrades
// from, and the errors of calls a browser refuses.
TEST_F(StoragePageTest, IndexedDBCursorsIndexesAndVersions)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // Ids 1 to 6 get level i % 3, and odd ids also get the tag 'odd'. The cursor over 2 to 5
    // deletes 3 and sets 2, 4 and 5 to level 9 with no tags, so only 1 and 6 keep 'all' and only 1
    // keeps 'odd'. The key cursor backward with advance(2) visits 6, then 4, then 1. Reopening at
    // 3 upgrades from 2, and asking for 1 afterwards gives VersionError.
    EXPECT_EQ(runUntilDone(runtime, R"JS(
        var log = [];
        window.__result = log;
        function thrown(f) { try { f(); return 'nothing'; } catch (e) { return e.name; } }
        var first = indexedDB.open('more', 2);
        first.onupgradeneeded = function (e) {
            var store = first.result.createObjectStore('items', { keyPath: 'id' });
            store.createIndex('byLevel', 'level');
            store.createIndex('byTag', 'tags', { multiEntry: true });
            log.push('v ' + e.oldVersion + '>' + e.newVersion);
        };
        first.onsuccess = function () {
            var db = first.result;
            log.push('outside upgrade ' + thrown(function () { db.createObjectStore('x'); }));
            log.push('no store ' + thrown(function () { db.transaction('nope'); }));
            var tx = db.transaction('items', 'readwrite');
            var store = tx.objectStore('items');
            for (var i = 1; i <= 6; i++)
                store.put({ id: i, level: i % 3, tags: i % 2 ? ['odd', 'all'] : ['all'] });
            store.openCursor(IDBKeyRange.bound(2, 5)).onsuccess = function (e) {
                var cursor = e.target.result;
                if (cursor) {
                    if (cursor.key === 3)
                        cursor['delete']();
                    else
                        cursor.update({ id: cursor.key, level: 9, tags: [] });
                    cursor['continue']();
                    return;
                }
                store.getAll().onsuccess = function (e) {
                    log.push('all ' + e.target.result.map(function (r) { return r.id + ':' + r.level; }).join(' '));
                };
                store.getAll(null, 2).onsuccess = function (e) { log.push('two ' + e.target.result.length); };
                store.index('byLevel').getAll(9).onsuccess = function (e) {
                    log.push('level 9 ' + e.target.result.map(function (r) { return r.id; }).join(' '));
                };
                store.index('byLevel').count(IDBKeyRange.upperBound(1)).onsuccess = function (e) {
                    log.push('level <= 1 ' + e.target.result);
                };
                store.index('byTag').count('all').onsuccess = function (e) { log.push('tag all ' + e.target.result); };
                store.index('byTag').getAllKeys('odd').onsuccess = function (e) { log.push('odd ' + e.target.result.join(' ')); };
                store.openKeyCursor(null, 'prev').onsuccess = function (e) {
                    var keys = e.target.result;
                    if (keys) {
                        log.push('key ' + keys.key);
                        keys.advance(2);
                    }
                };
            };
            tx.oncomplete = function () {
                db.close();
                var again = indexedDB.open('more', 3);
                again.onupgradeneeded = function (e) { log.push('v ' + e.oldVersion + '>' + e.newVersion); };
                again.onsuccess = function () {
                    again.result.close();
                    var lower = indexedDB.open('more', 1);
                    lower.onerror = function () {
                        log.push('lower ' + lower.error.name);
                        window.__done = true;
                    };
                };
            };
        };
    )JS"),
        R"(["v 0>2","outside upgrade InvalidStateError","no store NotFoundError",)"
        R"("all 1:1 2:9 4:9 5:9 6:0","two 2","level 9 2 4 5","level <= 1 2","tag all 2","odd 1",)"
        R"("key 6","key 4","key 1","v 2>3","lower VersionError"])");
}

// Cursors and index reads get their records from the connection's thread (each read handed
// over with the function its answer goes to, none made at once on the page's thread), a page at
// a time for a store's cursor: steps and skips across the pages' ends, in both directions, and
// index reads over ranges give what they would in one reading.
TEST_F(StoragePageTest, CursorsAndIndexReadsReadOnTheConnectionsThread)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // Paged cursor: 0, then advance(150) gives 150, continue gives 151, advance(140) gives 291,
    // continue(295) gives 295, continue gives 296, and advance(10) runs past 299 to the end.
    // Backward: 299, then 99, then 98. Level 1 backward starts at 295 (295 % 7 = 1), and
    // advance(2) skips 288 to reach 281. Level 3 has 43 ids, from 3 up to 297. Reads wrapped in
    // kv_records are counted as handed over when their ninth argument is a function; none may run
    // at once.
    EXPECT_EQ(runUntilDone(runtime, R"JS(
        var open = indexedDB.open('paged', 1);
        open.onupgradeneeded = function () {
            open.result.createObjectStore('s', { keyPath: 'id' }).createIndex('byLevel', 'level');
        };
        open.onsuccess = function () {
            var db = open.result;
            var write = db.transaction('s', 'readwrite');
            for (var i = 0; i < 300; i++)
                write.objectStore('s').put({ id: i, level: i % 7 });
            write.oncomplete = function () {
                var native = db._native;
                var reads = { handed: 0, atOnce: 0 };
                var kvRecords = native.kv_records;
                native.kv_records = function () {
                    reads[typeof arguments[8] === 'function' ? 'handed' : 'atOnce']++;
                    return kvRecords.apply(native, arguments);
                };
                var tx = db.transaction('s');
                var store = tx.objectStore('s');
                var index = store.index('byLevel');
                var out = { keys: [], back: [], levelOne: [] };
                var moves = [function (c) { c.advance(150); }, function (c) { c['continue'](); },
                    function (c) { c.advance(140); }, function (c) { c['continue'](295); },
                    function (c) { c['continue'](); }, function (c) { c.advance(10); }];
                store.openCursor().onsuccess = function (e) {
                    var cursor = e.target.result;
                    out.keys.push(cursor ? cursor.value.id : 'end');
                    if (cursor)
                        moves.shift()(cursor);
                };
                store.openKeyCursor(null, 'prev').onsuccess = function (e) {
                    var cursor = e.target.result;
                    out.back.push(cursor.key);
                    if (out.back.length === 1)
                        cursor.advance(200);
                    else if (out.back.length === 2)
                        cursor['continue']();
                };
                index.openCursor(IDBKeyRange.only(1), 'prev').onsuccess = function (e) {
                    var cursor = e.target.result;
                    out.levelOne.push(cursor.primaryKey + ':' + cursor.value.level);
                    if (out.levelOne.length === 1)
                        cursor.advance(2);
                };
                index.count(3).onsuccess = function (e) { out.count = e.target.result; };
                index.get(6).onsuccess = function (e) { out.get = e.target.result.id; };
                index.getKey(IDBKeyRange.only(0)).onsuccess = function (e) { out.getKey = e.target.result; };
                index.getAll(5, 2).onsuccess = function (e) { out.getAll = e.target.result.map(function (v) { return v.id; }); };
                index.getAllKeys(IDBKeyRange.bound(5, 6), 3).onsuccess = function (e) { out.getAllKeys = e.target.result; };
                tx.oncomplete = function () {
                    native.kv_records = kvRecords;
                    window.__result = [out.keys.join(' '), out.back.join(' '), out.levelOne.join(' '), out.count,
                        out.get, out.getKey, out.getAll.join(' '), out.getAllKeys.join(' '),
                        reads.atOnce, reads.handed > 6].join(', ');
                    db.close();
                    window.__done = true;
                };
            };
        };
    )JS"),
        "\"0 150 151 291 295 296 end, 299 99 98, 295:1 281:1, 43, 6, 0, 5 12, 5 12 19, 0, true\"");
}

// A write to a store with a unique index is checked against the store's records read on the
// connection's thread, never at once on the page's, and the requests after it still see the
// writes in the order they were made.
TEST_F(StoragePageTest, UniqueIndexChecksReadOnTheConnectionsThreadInOrder)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // The page script makes writes that a unique index refuses, then reads in between.
    PageAnswers answers = runPageScript(runtime, "idb-unique");
    EXPECT_EQ(answers.ours, answers.chromium);
    // A counter kept by the page script, which must stay 0.
    EXPECT_EQ(runtime.evaluate("String(window.uniqueReadsAtOnce)"), "0");
}

// Writes to a store with unique indexes are checked against the index keys read once for the
// transaction, kept up to date by its writes and deletes (by key, range, cursor and clear) and
// left as they were by a write that was refused: the store is read whole once for all the checks,
// and once more for the index read.
TEST_F(StoragePageTest, UniqueIndexChecksReadTheStoreOncePerTransaction)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    PageAnswers answers = runPageScript(runtime, "idb-unique-writes");
    EXPECT_EQ(answers.ours, answers.chromium);
    // The page counts whole-store reads; two means one for all the unique checks and one for the
    // index read.
    EXPECT_EQ(runtime.evaluate("String(window.uniqueStoreReads)"), "2");
}

// A database written before records were stored as clones (a column per field) still reads:
// its rows become records on the first open, its indexes keep working.
TEST_F(StoragePageTest, IndexedDBReadsDatabasesOfTheOlderLayout)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // Older databases go in the origin's folder, which is created by hand here because no page has
    // opened a database yet.
    const std::string work = vesko::NativeContext::workDirectory();
    std::filesystem::create_directories(vesko::IndexedDB::databasesFolder());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(vesko::IndexedDB::databasePath("old").c_str(), &db), SQLITE_OK);
    // Older layout, one column per field: the row with a NULL id must not become a record, and a
    // column added later must show up only in the row that fills it.
    for (const char* sql : { "PRAGMA user_version = 3", "CREATE TABLE scores (id PRIMARY KEY, name, score)",
             "CREATE UNIQUE INDEX byName ON scores (name)",
             "INSERT INTO scores VALUES (7, 'seven', 0.5), ('k', 'kay', 2), (NULL, 'lost', 1)",
             "ALTER TABLE scores ADD COLUMN late", "INSERT INTO scores VALUES ('l', 'ell', NULL, 'x')" })
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);

    // Reads as version 3 with one store. Each record leaves out its NULL columns, so 7 has no late
    // and l has no score. The count is 3 (7, k, l), and the unique index finds 'kay' under k.
    EXPECT_EQ(runUntilDone(runtime, R"JS(
        var log = [];
        window.__result = log;
        var request = indexedDB.open('old');
        request.onupgradeneeded = function () { log.push('upgrade'); };
        request.onsuccess = function () {
            var db = request.result;
            log.push('version ' + db.version + ' ' + db.objectStoreNames.length);
            var store = db.transaction('scores').objectStore('scores');
            store.get(7).onsuccess = function (e) { log.push('7 ' + JSON.stringify(e.target.result)); };
            store.get('l').onsuccess = function (e) { log.push('l ' + JSON.stringify(e.target.result)); };
            store.count().onsuccess = function (e) { log.push('count ' + e.target.result); };
            store.index('byName').get('kay').onsuccess = function (e) {
                log.push('index ' + e.target.result.id);
                db.close();
                window.__done = true;
            };
        };
    )JS"),
        R"(["version 3 1","7 {\"id\":7,\"name\":\"seven\",\"score\":0.5}",)"
        R"("l {\"id\":\"l\",\"name\":\"ell\",\"late\":\"x\"}","count 3","index k"])");
}

// A transaction is written whole or not at all, also when the process dies in its middle.
TEST_F(StoragePageTest, AKillInTheMiddleOfATransactionLeavesNoneOfItsWrites)
{
    vesko::test::TempHome home;
    const std::string url = m_server.url("/index.html");
    // The first transaction completes; the second dies at its 75th of 150 writes.
    const std::string write = R"JS(
        var request = indexedDB.open('crash');
        request.onupgradeneeded = function () { request.result.createObjectStore('rows', { keyPath: 'n' }); };
        request.onsuccess = function () {
            var db = request.result;
            var first = db.transaction('rows', 'readwrite');
            for (var i = 0; i < 150; i++)
                first.objectStore('rows').put({ n: i, batch: 1 });
            first.oncomplete = function () {
                var second = db.transaction('rows', 'readwrite');
                for (var j = 0; j < 150; j++) {
                    second.objectStore('rows').put({ n: 1000 + j, batch: 2 }).onsuccess = function (e) {
                        if (e.target.result === 1074)
                            console.log('kill the process now');
                    };
                }
            };
        };
        'started';
    )JS";
    // --until=window.__never never holds, so the child can only end through the kill, which comes
    // when the put of key 1074, the 75th of the second transaction, succeeds; true makes runChild
    // expect SIGKILL.
    runChild(home.path(), url, write, { "--until=window.__never", "--kill-on=kill the process now" }, true);
    const std::string read = R"JS(
        var request = indexedDB.open('crash');
        request.onsuccess = function () {
            var store = request.result.transaction('rows').objectStore('rows');
            store.count(IDBKeyRange.upperBound(999)).onsuccess = function (e) {
                store.count(IDBKeyRange.lowerBound(1000)).onsuccess = function (f) {
                    window.__result = e.target.result + ' ' + f.target.result;
                    window.__done = true;
                };
            };
        };
    )JS";
    // A second child finds all 150 rows of the first transaction and none of the second.
    EXPECT_EQ(runChild(home.path(), url, read, { "--until=window.__done" }), "150 0");
}

// Each origin sees its own databases; databases of the older layout (one folder for every
// origin) belong to the start page's origin after the move. A transaction that would take its
// origin past the quota fails whole with QuotaExceededError.
TEST_F(StoragePageTest, IndexedDBKeepsOriginsApartWithinTheirQuota)
{
    vesko::test::LocalHttpServer other;
    other.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!DOCTYPE html><html><body></body></html>", "text/html");
    });
    ASSERT_TRUE(other.start());
    vesko::test::TempHome home;
    // Databases of the older layout sit in one folder for every origin under
    // Library/games/databases/.
    const std::string databases = home.path() + "/Library/games/databases/";
    std::filesystem::create_directories(databases);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((databases + "legacy").c_str(), &db), SQLITE_OK);
    for (const char* sql : { "PRAGMA user_version = 1", "CREATE TABLE saves (id PRIMARY KEY, level)",
             "INSERT INTO saves VALUES ('slot', 4)" })
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);

    const std::string probe = R"JS(
        var log = [];
        window.__result = log;
        var request = indexedDB.open('legacy');
        request.onupgradeneeded = function (e) {
            log.push('new');
            request.result.createObjectStore('saves', { keyPath: 'id' });
        };
        request.onsuccess = function () {
            var tx = request.result.transaction('saves', 'readwrite');
            tx.objectStore('saves').get('slot').onsuccess = function (e) {
                log.push('slot ' + (e.target.result ? e.target.result.level : 'none'));
            };
            tx.objectStore('saves').put({ id: 'big', blob: new Array(3 * 1024 * 1024).join('b') });
            tx.oncomplete = function () { log.push('big stored'); window.__done = true; };
            tx.onabort = function () {
                log.push('abort ' + tx.error.name);
                var check = request.result.transaction('saves');
                check.objectStore('saves').count().onsuccess = function (e) {
                    log.push('count ' + e.target.result);
                    var more = indexedDB.open('another');
                    more.onsuccess = function () { log.push('another opened'); window.__done = true; };
                    more.onerror = function () { log.push('another ' + more.error.name); window.__done = true; };
                };
            };
        };
    )JS";
    {
        HeadlessRuntime runtime(home.path());
        // A 2 MB quota: the 'big' value of about 3 MiB would take the origin past it, so the whole
        // transaction aborts and leaves only the old 'slot'; opening another database is still
        // allowed.
        runtime.start(m_server.url("/index.html"), { { "indexedDBQuotaMB", "2" } });
        ASSERT_TRUE(runtime.stepUntilReport("@onState"));
        EXPECT_EQ(runUntilDone(runtime, probe),
            R"(["slot 4","abort QuotaExceededError","count 1","another opened"])");
    }
    {
        HeadlessRuntime runtime(home.path());
        // Another origin (another port) sees no legacy data; it creates its own 'legacy' database
        // and stores the big value under the default quota.
        runtime.start(other.url("/index.html"));
        ASSERT_TRUE(runtime.stepUntilReport("@onState"));
        EXPECT_EQ(runUntilDone(runtime, probe), R"(["new","slot none","big stored"])");
    }
    // The legacy file was moved out of the shared folder on the first start.
    EXPECT_FALSE(std::filesystem::exists(databases + "legacy"));
}

// Each database has a file no other database and none of SQLite's own files ("-journal",
// "-wal", ...) ever takes: "save" writing through its journal leaves "save-journal" whole.
// Databases kept by their names as given move to their files, with their data, at the start.
TEST_F(StoragePageTest, IndexedDBDatabasesNeverShareAFile)
{
    vesko::test::TempHome home;
    // The folder of the layout that kept databases under their names as given, for this server's
    // origin.
    const std::string named = home.path() + "/Library/games/databases/http%3A%2F%2F127.0.0.1%3A"
        + std::to_string(m_server.port()) + "/";
    std::filesystem::create_directories(named);
    // Two older databases, one of them named like SQLite's journal of the other, each with a
    // different slot level.
    for (const auto& [name, level] : { std::pair<const char*, int> { "save", 4 }, { "save-journal", 7 } }) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((named + name).c_str(), &db), SQLITE_OK);
        const std::string insert = "INSERT INTO saves VALUES ('slot', " + std::to_string(level) + ")";
        for (const std::string& sql : { std::string("PRAGMA user_version = 1"),
                 std::string("CREATE TABLE saves (id PRIMARY KEY, level)"), insert })
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }

    HeadlessRuntime runtime(home.path());
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // Each name is visited twice: the moved databases keep their slot (4 and 7) and hold 2 rows
    // once their own row is written, while the -wal and -shm names are new databases with 1 row. A
    // second visit adds no row, because the row id is the same.
    EXPECT_EQ(runUntilDone(runtime, R"JS(
        var log = [];
        window.__result = log;
        // Reads the slot and writes a row of its own, in one transaction each.
        function visit(name, next) {
            var request = indexedDB.open(name);
            request.onupgradeneeded = function () {
                request.result.createObjectStore('saves', { keyPath: 'id' });
            };
            request.onsuccess = function () {
                var db = request.result;
                var tx = db.transaction('saves', 'readwrite');
                var store = tx.objectStore('saves');
                store.get('slot').onsuccess = function (e) {
                    log.push(name + ' ' + (e.target.result ? e.target.result.level : 'none'));
                };
                store.put({ id: 'row ' + name, level: 0 });
                store.count().onsuccess = function (e) { log.push(name + ' has ' + e.target.result); };
                tx.oncomplete = function () {
                    db.close();
                    next();
                };
            };
        }
        var order = ['save', 'save-journal', 'save-wal', 'save-shm', 'save', 'save-journal', 'save-wal'];
        (function step(i) {
            if (i === order.length) {
                window.__done = true;
                return;
            }
            visit(order[i], function () { step(i + 1); });
        })(0);
    )JS"),
        R"(["save 4","save has 2","save-journal 7","save-journal has 2","save-wal none","save-wal has 1",)"
        R"("save-shm none","save-shm has 1","save 4","save has 2","save-journal 7","save-journal has 2",)"
        R"("save-wal none","save-wal has 1"])");
    // After the move the old folder must be gone.
    EXPECT_FALSE(std::filesystem::exists(named)) << "the moved databases' folder is gone";
    for (const char* name : { "save", "save-journal", "save-wal", "save-shm" })
        EXPECT_TRUE(std::filesystem::is_regular_file(vesko::IndexedDB::databasePath(name))) << name;

    // Names that differ stay apart, also when long; none ends as SQLite's files do.
    const std::string longName(300, 'n');
    const std::string longer = longName + "x";
    struct NameCase {
        std::string name;
        std::string file;
    };
    // A database file name is the name with unsafe bytes, a leading dot, the space and '%'
    // percent-encoded, followed by ".db", so no name can end the way SQLite's own files do.
    for (const NameCase& c :
        std::vector<NameCase> { { "save", "save.db" }, { "x.db-journal", "x.db-journal.db" },
            { ".hidden", "%2Ehidden.db" }, { "a b%", "a%20b%25.db" }, { "\xC3\xA9", "%C3%A9.db" } })
        EXPECT_EQ(vesko::IndexedDB::databaseFileName(c.name), c.file) << c.name;
    const std::string longFile = vesko::IndexedDB::databaseFileName(longName);
    // Names of 300 characters still give a file name of at most 255 bytes.
    EXPECT_LE(longFile.size(), 255u);
    // One extra character must give another file.
    EXPECT_NE(longFile, vesko::IndexedDB::databaseFileName(longer));
    // The same name must give the same file each time.
    EXPECT_EQ(longFile, vesko::IndexedDB::databaseFileName(longName)) << "the same name, the same file";
}

TEST_F(StoragePageTest, NativeIndexedDBContract)
{
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // cmp orders texts: a shorter prefix sorts first, and equal texts give 0.
    EXPECT_EQ(runtime.evaluate(R"JS(
        var I = vesko_native.indexedDB;
        [I.cmp('abc', 'abd'), I.cmp('abc', 'ab'), I.cmp('ab', 'abc'), I.cmp('abc', 'abc')].join(' ');
    )JS"),
        "-1 1 -1 0");

    const std::string code = R"JS(
        var log = [];
        window.__result = log;
        function request(name) {
            return {
                onSuccess: function (payload) { log.push(name + ' ok ' + payload); },
                onError: function (value) { log.push(name + ' error ' + value); }
            };
        }
        vesko_native.indexedDB.open('native', 2, {
            onUpgradeNeeded: function (db) {
                log.push('upgrade');
                db.db_createObjectStore('s', { keyPath: 'key' });
            },
            onSuccess: function (db) {
                db.store_createIndex('s', 'byTag', 'tag', true);
                db.store_add('s', request('add'), { key: 1, tag: 'a', nested: { no: 'column' } });
                db.store_add('s', request('same tag'), { key: 2, tag: 'a' });
                db.store_deleteIndex('s', 'byTag');
                db.store_add('s', request('tag free'), { key: 2, tag: 'a' });
                db.store_put('s', request('put without key'), 'key', { tag: 'b' });
                db.store_count('s', request('count'), '');
                db.store_delete('s', request('delete number'), 1);
                db.store_count('s', request('count 1'), '1');
                db.store_add('', request('empty store'), { key: 3 });
                db.store_get('', request('empty store'), 'key', 'x');
                db.store_count('s', null, '');
                db.store_openKeyCursor('s', request('keys'), 'key');
                db.store_get('s', { onSuccess: function () { window.__done = true; } }, 'key', 'none');
                log.push('key path ' + db.store_getKeyPath('s') + ', missing ' + db.store_getKeyPath('nope'));
            }
        });
    )JS";
    // The unique index refuses a second record with tag 'a', while the same add succeeds once the
    // index is deleted. The count is 3 before key 1 is deleted. Calls on the store '' and a count
    // with a null request add no log line. The key cursor lists the record put without a key under
    // key null.
    EXPECT_EQ(runUntilDone(runtime, code),
        R"(["upgrade","key path key, missing id","add ok ","same tag error false","tag free ok ",)"
        R"("put without key ok ","count ok 3","delete number ok ","count 1 ok 0",)"
        R"("keys ok [{\"key\":null},{\"key\":2}]"])");
}

} // namespace

namespace {

// The fs object of a running game: in a package mode its roots are the work directory's, and
// an asynchronous write and read come back through the frame loop; a later game in run mode 0
// finds no roots.
TEST_F(StoragePageTest, FileSystemRootsFollowTheRunMode)
{
    const std::string code = R"JS(
        vesko_native.fs.writeFileString('user://user/save.json', '{"level":3}', {
            onSuccess: function () {
                vesko_native.fs.readFile('user://user/save.json', {
                    onSuccess: function (text) { window.__result = text; window.__done = true; },
                    onError: function (code) { window.__result = code; window.__done = true; }
                }, 0, true);
            },
            onError: function (code) { window.__result = code; window.__done = true; }
        }, true);
    )JS";
    std::string work;
    {
        HeadlessRuntime runtime;
        work = platform::Paths::caches() + "/game";
        runtime.start(m_server.url("/index.html"), { { "runtime.mode", "2" }, { "cachePath", work } });
        EXPECT_EQ(runUntilDone(runtime, code), R"("{\"level\":3}")");
        EXPECT_TRUE(std::filesystem::is_regular_file(work + "/user/save.json"));
    }
    HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    // This start waits for the state report "starting" instead of any "@onState" report.
    ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"starting"})"));
    EXPECT_EQ(runUntilDone(runtime, code), "6");
}

} // namespace

namespace {

// Each callback object records its events under an id; the final one (success, error or
// abort) marks the id done. ArrayBuffers are recorded by their size.
constexpr const char* kTransferHelpers = R"JS(
    window.__events = {};
    window.cbFor = function (id) {
        var log = window.__events[id] = [];
        function add(name) {
            return function () {
                var args = Array.prototype.map.call(arguments, function (a) {
                    return a instanceof ArrayBuffer ? 'ArrayBuffer ' + a.byteLength : a;
                });
                log.push([name].concat(args));
                if (name === 'onSuccess' || name === 'onError' || name === 'onAbort')
                    log.done = true;
            };
        }
        return { onHeader: add('onHeader'), onProgress: add('onProgress'), onSuccess: add('onSuccess'),
                 onError: add('onError'), onAbort: add('onAbort') };
    };
)JS";

// Adds transfer routes to the base server, starts the base fixture, then starts one runtime in run
// mode 2 on the caches folder, with the callback helpers loaded.
class FileTransferTest : public StoragePageTest {
protected:
    void SetUp() override
    {
        httplib::Server& routes = m_server.routes();
        routes.Get("/files/image.png", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(300000, 'p'), "image/png");
        });
        routes.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
            // Delays the answer well past the defaultTimeout set below, so a download from here
            // fails by timeout, unless it is aborted first.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            response.set_content("late", "text/plain");
        });
        routes.Get("/redirect-file", [](const httplib::Request&, httplib::Response& response) {
            // Redirects to a file: URL, which a download must not follow.
            response.set_redirect("file:///etc/hostname");
        });
        routes.Get("/sub/new.zip", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("subpack", "application/zip");
        });
        // The server calls this on its own thread, so the record of fields is guarded by
        // m_uploadMutex; each field is written as name=content, with @filename for files.
        routes.Post("/upload", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_uploadMutex);
            for (const auto& [name, file] : request.files)
                m_upload
                    += name + "=" + file.content + (file.filename.empty() ? "" : "@" + file.filename) + ";";
            response.set_content("got it", "text/plain");
        });
        StoragePageTest::SetUp();
        // Ends in '/', since the tests append paths such as "user/up.txt" directly.
        m_work = platform::Paths::caches() + "/game/";
        // defaultTimeout 500 makes the /slow route fail its download.
        m_runtime.start(m_server.url("/index.html"),
            { { "runtime.mode", "2" }, { "cachePath", m_work }, { "defaultTimeout", "500" } });
        // Installs cbFor and __events before any transfer is started.
        m_runtime.evaluate(kTransferHelpers);
    }

    // Steps frames until the id's final event and gives its events as JSON.
    std::string eventsOf(const std::string& id)
    {
        // Script text that is true once the id's final event has arrived.
        std::string done = "window.__events['" + id + "'] && window.__events['" + id + "'].done";
        // The limit is real time (the server and the transfer threads run beside the frames).
        vesko::test::pumpUntil([&] { return m_runtime.evaluate("String(" + done + ")") == "true"; },
            [&] { m_runtime.step(1); }, 60.0);
        return m_runtime.evaluate("JSON.stringify(window.__events['" + id + "'])");
    }
    std::string lastEventOf(const std::string& id)
    {
        eventsOf(id);
        // Only the last event, which is the final one once eventsOf has waited for it.
        return m_runtime.evaluate("var l = window.__events['" + id + "']; JSON.stringify(l[l.length - 1])");
    }

    std::string m_work;
    std::mutex m_uploadMutex;
    std::string m_upload;
    // Declared after the upload members, so it is destroyed first, before the state its transfers
    // may still report to and before the base's server.
    HeadlessRuntime m_runtime;
};

TEST_F(FileTransferTest, DownloadsReportHeadersProgressAndTheirFile)
{
    std::string url = m_server.url("/files/image.png");
    // The call returns a task id; refusals return "-1", as the cases of RefusalsAndSubpackages
    // show.
    EXPECT_NE(m_runtime.evaluate("vesko_native.fs.downloadFile('" + url + "', '', '', cbFor('tmp'))"), "-1");
    std::string events = eventsOf("tmp");
    EXPECT_NE(events.find("[\"onHeader\","), std::string::npos) << events;
    EXPECT_NE(events.find(",200]"), std::string::npos) << events;
    EXPECT_NE(events.find("[\"onProgress\","), std::string::npos) << events;
    // onSuccess carries the disk path as its first argument and the virtual path as its second.
    std::string disk = m_runtime.evaluate("window.__events.tmp[window.__events.tmp.length - 1][1]");
    std::string virtualPath = m_runtime.evaluate("window.__events.tmp[window.__events.tmp.length - 1][2]");
    // With no target given, the file goes to work/tmp/ under a tmp_ name that keeps the URL's
    // extension.
    EXPECT_EQ(disk.rfind(m_work + "tmp/tmp_", 0), 0u) << disk;
    EXPECT_EQ(disk.substr(disk.size() - 4), ".png");
    EXPECT_EQ(virtualPath, "user://tmp/" + disk.substr(m_work.size() + 4));
    EXPECT_EQ(std::filesystem::file_size(disk), 300000u);

    // The headers are given as JSON text; the server's record shows X-Test arrived.
    m_runtime.evaluate("vesko_native.fs.downloadFile('" + url
        + "', 'user://user/img.png', '{\"X-Test\":\"7\"}', cbFor('user'))");
    EXPECT_EQ(lastEventOf("user"), "[\"onSuccess\",\"" + m_work + "user/img.png\",\"user://user/img.png\"]");
    EXPECT_EQ(m_server.lastHeader("/files/image.png", "X-Test"), "7");

    // An error answer fails the download and leaves no file; loadFileWithSrc fails on anything
    // but 200.
    m_runtime.evaluate("vesko_native.fs.downloadFile('" + m_server.url("/missing")
        + "', 'user://user/m', '', cbFor('404'))");
    // The header event carries the 404 status even though the download then fails.
    std::string missing = eventsOf("404");
    EXPECT_NE(missing.find(",404]"), std::string::npos) << missing;
    EXPECT_EQ(lastEventOf("404").rfind("[\"onError\"", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_work + "user/m"));
    m_runtime.evaluate(
        "vesko_native.fs.loadFileWithSrc('" + m_server.url("/missing") + "', cbFor('src404'))");
    std::string srcError = lastEventOf("src404");
    EXPECT_EQ(srcError.rfind("[\"onError\"", 0), 0u) << srcError;
    // The error argument holds JSON text with the status, so its quotes appear escaped inside the
    // event's JSON.
    EXPECT_NE(srcError.find("\\\"code\\\":404"), std::string::npos) << srcError;

    m_runtime.evaluate(
        "vesko_native.fs.downloadFile('" + m_server.url("/slow") + "', 'user://user/s', '', cbFor('slow'))");
    // /slow answers after the timeout, so the download ends in onError.
    EXPECT_EQ(lastEventOf("slow").rfind("[\"onError\"", 0), 0u);
    // Aborting by the id that downloadFile returned ends the task with a single onAbort event.
    m_runtime.evaluate("var id = vesko_native.fs.downloadFile('" + m_server.url("/slow")
        + "', 'user://user/a', '', cbFor('abort')); vesko_native.abortNetworkTask(id);");
    EXPECT_EQ(lastEventOf("abort"), "[\"onAbort\"]");
}

TEST_F(FileTransferTest, UploadSendsTheFileWithItsFields)
{
    std::ofstream(m_work + "user/up.txt") << "payload";
    // Arguments: URL, file path, form field name of the file, headers as JSON, other form fields
    // as JSON, callbacks.
    std::string id = m_runtime.evaluate("vesko_native.fs.uploadFile('" + m_server.url("/upload")
        + "', 'user://user/up.txt', 'file', '{\"X-Up\":\"1\"}', '{\"name\":\"alice\",\"n\":3}', "
          "cbFor('up'))");
    EXPECT_NE(id, "-1");
    std::string events = eventsOf("up");
    EXPECT_EQ(lastEventOf("up"), "[\"onSuccess\",\"got it\"]") << events;
    EXPECT_NE(events.find("[\"onHeader\","), std::string::npos) << events;
    std::lock_guard lock(m_uploadMutex);
    // The file goes under the field name with its content and base file name; the extra fields
    // arrive as plain fields, with the number 3 sent as text.
    EXPECT_NE(m_upload.find("file=payload@up.txt;"), std::string::npos) << m_upload;
    EXPECT_NE(m_upload.find("name=alice;"), std::string::npos) << m_upload;
    EXPECT_NE(m_upload.find("n=3;"), std::string::npos) << m_upload;
    EXPECT_EQ(m_server.lastHeader("/upload", "X-Up"), "1");
}

// The mini-game functions over the transfers and files: the game sees its own paths only, and
// every failure is reported as one.
TEST_F(FileTransferTest, MiniGameTransfersReportHonestly)
{
    // A route added after the server has started, which answers 500.
    m_server.routes().Post("/fail", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content("broken", "text/plain");
    });
    std::ofstream(m_work + "user/up.txt") << "payload";
    std::ofstream(m_work + "user/not.zip") << "plain text";
    std::filesystem::create_directories(m_work + "user/tree/sub");
    std::ofstream(m_work + "user/tree/sub/leaf.txt") << "leaf";
    ASSERT_EQ(m_runtime.evaluate("typeof wx.downloadFile"), "function");
    m_runtime.evaluate(R"JS(
        window.log = [];
        var fs = wx.getFileSystemManager();
        function record(id) {
            return {
                success: function (r) {
                    var shown = {};
                    for (var k in r)
                        shown[k] = r[k] instanceof ArrayBuffer ? 'bytes ' + r[k].byteLength : r[k];
                    log.push(id + ' ok ' + JSON.stringify(shown));
                },
                fail: function (e) { log.push(id + ' fail ' + e.errMsg + (e.statusCode ? ' ' + e.statusCode : '')); }
            };
        }
        var download = record('download');
        download.url = ')JS"
        + m_server.url("/files/image.png") + R"JS(';
        download.success = function (r) {
            log.push('download ' + r.statusCode + ' ' + r.tempFilePath.indexOf('user://tmp/') + ' '
                + fs.readFileSync(r.tempFilePath).byteLength + ' '
                + fs.saveFileSync(r.tempFilePath, 'user://user/kept.png'));
        };
        wx.downloadFile(download);
        var missing = record('missing');
        missing.url = ')JS"
        + m_server.url("/missing.png") + R"JS(';
        wx.downloadFile(missing);
        var up = record('upload 500');
        up.url = ')JS"
        + m_server.url("/fail") + R"JS(';
        up.filePath = 'user://user/up.txt';
        wx.uploadFile(up);
        var none = record('upload none');
        none.url = up.url;
        none.filePath = 'user://user/none.txt';
        wx.uploadFile(none);
        var unzip = record('unzip');
        unzip.zipFilePath = 'user://user/not.zip';
        unzip.targetPath = 'user://user/tree';
        fs.unzip(unzip);
        log.push('stat ' + fs.statSync('user://user/tree', true).map(function (e) {
            return e.path + (e.stats.isDirectory() ? '(d)' : '') + (e.stats.isFile() ? ':' + e.stats.size : '');
        }).sort().join(' '));
    )JS");
    // Waits for six log entries: download, missing, upload 500, upload none, unzip and stat, of
    // which stat was logged at once.
    ASSERT_TRUE(vesko::test::pumpUntil(
        [&] { return m_runtime.evaluate("String(log.length)") == "6"; }, [&] { m_runtime.step(1); }));
    // Sorted, since the transfers finish in any order. Each failure gives its own errMsg: HTTP
    // status, missing file, or invalid zip.
    EXPECT_EQ(m_runtime.evaluate("log.sort().join('|')"),
        "download 200 0 300000 user://user/kept.png|"
        "missing fail downloadFile:fail HTTP status 404|"
        "stat /(d) /sub(d) /sub/leaf.txt:4|"
        "unzip fail unzip:fail invalid zip file, unzip \"user://user/not.zip\"|"
        "upload 500 fail uploadFile:fail HTTP status 500 500|"
        "upload none fail uploadFile:fail no such file or directory, open \"user://user/none.txt\"");
}

// Requests refused before anything is sent, and subpackages that need no request or must not be
// kept.
TEST_F(FileTransferTest, RefusalsAndSubpackages)
{
    // A subpackage already in subpacks/ is answered from disk without a request.
    std::filesystem::create_directories(m_work + "subpacks");
    std::ofstream(m_work + "subpacks/present.zip") << "here";
    struct Case {
        std::string call;
        const char* result;
        std::string lastEvent;
    };
    const Case cases[] = {
        { "downloadFile('" + m_server.url("/files/image.png") + "', 'user://cache/x', '', cbFor(ID))", "-1",
            R"(["onError","downloadFile:fail permission denied, open \"user://cache/x\""])" },
        { "downloadFile('http://127.0.0.1:" + std::to_string(m_server.port()) + "', '', '', cbFor(ID))", "-1",
            R"(["onError","no such file or directory"])" },
        { "downloadFile('file:///etc/hostname', '', '', cbFor(ID))", "-1",
            R"(["onError","downloadFile:fail permission denied, open \"\""])" },
        { "uploadFile('" + m_server.url("/upload") + "', '../x', 'file', '', '', cbFor(ID))", "-1",
            R"(["onError","uploadFile:fail no such file or directory, open \"../x\""])" },
        { "uploadFile('" + m_server.url("/upload") + "', './x', 'file', '', '', cbFor(ID))", "-1",
            R"(["onError","uploadFile:fail no such file or directory, open \"./x\""])" },
        { "downloadSubpack('" + m_server.url("/sub/present.zip") + "', cbFor(ID))", "undefined",
            "[\"onSuccess\",\"" + m_work + "subpacks/present.zip\"]" },
        { "downloadSubpack('" + m_server.url("/sub/..") + "', cbFor(ID))", "undefined",
            R"(["onError","downloadSubpack:fail invalid name \"..\""])" },
    };
    int row = 0;
    for (const Case& c : cases) {
        // Quoted, so that it can stand in the call text for ID and be used as a key of __events.
        std::string id = "'row" + std::to_string(row++) + "'";
        std::string call = c.call;
        // Replaces the placeholder ID in the call with this row's quoted id.
        call.replace(call.find("ID"), 2, id);
        // Refused transfers return "-1"; downloadSubpack returns nothing, which String turns into
        // "undefined".
        EXPECT_EQ(m_runtime.evaluate("String(vesko_native.fs." + call + ")"), c.result) << call;
        // The refusal must already be recorded when the call returns, with no frames stepped.
        EXPECT_EQ(m_runtime.evaluate("JSON.stringify(window.__events[" + id + "][0])"), c.lastEvent) << call;
    }
    // No refused upload reached the server, and the subpackage on disk was not requested.
    EXPECT_EQ(m_server.hits("/upload"), 0);
    EXPECT_EQ(m_server.hits("/sub/present.zip"), 0);

    // A redirect to another scheme is not followed.
    m_runtime.evaluate("vesko_native.fs.downloadFile('" + m_server.url("/redirect-file")
        + "', 'user://user/r', '', cbFor('redirect'))");
    // The redirect target is another scheme, so the download ends in onError.
    std::string redirect = lastEventOf("redirect");
    EXPECT_EQ(redirect.rfind("[\"onError\"", 0), 0u) << redirect;

    // A subpackage answered 404 leaves no file, so that it is requested again next time.
    m_runtime.evaluate(
        "vesko_native.fs.downloadSubpack('" + m_server.url("/sub/gone.zip") + "', cbFor('gone'))");
    // A 404 answer fails the subpackage download.
    EXPECT_EQ(lastEventOf("gone").rfind("[\"onError\"", 0), 0u);
    // No file is left, so the next downloadSubpack requests it again.
    EXPECT_FALSE(std::filesystem::exists(m_work + "subpacks/gone.zip"));
    m_runtime.evaluate(
        "vesko_native.fs.downloadSubpack('" + m_server.url("/sub/new.zip") + "', cbFor('new'))");
    // A new subpackage is saved in subpacks/ under its URL's file name.
    EXPECT_EQ(lastEventOf("new"), "[\"onSuccess\",\"" + m_work + "subpacks/new.zip\"]");
    std::ifstream file(m_work + "subpacks/new.zip");
    // The saved file holds exactly what the route served.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "subpack");
}

} // namespace
