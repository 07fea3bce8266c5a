/*
 * Drives vesko_native's request, cache-read, abort and archive functions from script against a
 * local HTTP server. The tests check both what reaches the server and which callbacks the script
 * sees. The fixture registers routes, starts the server, the network and the script engine in that
 * order, and then defines a recorder factory whose callbacks push "tag:event" strings into a
 * script array and keep the last data, URL and error. Tests use pumpUntil to run queued work until
 * enough events have arrived. The echo route logs methods under a mutex, and methods() reads them
 * under the same lock.
 */
#include <filesystem>
#include <string>

#include "rt2/core/FileUtils.h"
#include "rt2/net/RequestInfo.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/native/ResourceLoader.h"
#include "tests/rt2/script/bindings/native/VeskoNativeTestFixture.h"
#include "tests/support/net/LocalHttpServer.h"

namespace vesko::test {
namespace {

// vesko_native's request and file functions against a real server on 127.0.0.1.
class ResourceFunctionsTest : public VeskoNativeTest {
protected:
    void SetUp() override
    {
        VeskoNativeTest::SetUp();
        // Answers 11 bytes of plain text plus an extra response header.
        m_server.routes().Get("/hello.txt", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("X-Test", "yes");
            response.set_content("hello world", "text/plain");
        });
        m_server.routes().Get("/nul.txt", [](const httplib::Request&, httplib::Response& response) {
            // The explicit length keeps the NUL in the middle; without it the string constructor
            // would stop at the NUL and send only "a".
            response.set_content(std::string("a\0b", 3), "text/plain");
        });
        // The reply is the method and the body's byte count, e.g. a POST with "abcd" answers
        // "POST:4", so tests can read what the server received.
        auto echo = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            m_methods.push_back(request.method);
            response.set_content(request.method + ":" + std::to_string(request.body.size()), "text/plain");
        };
        m_server.routes().Get("/echo", echo);
        m_server.routes().Post("/echo", echo);
        m_server.routes().Put("/echo", echo);
        m_server.routes().Delete("/echo", echo);
        // All routes are registered before the server starts.
        ASSERT_TRUE(m_server.start());
        startNetwork();
        start();
        // recorder(tag) returns a callback object. The header event records the status, success
        // stores the data and URL in last and lastUrl, and error keeps its JSON text in lastError.
        eval("var events = []; function recorder(tag) { return {"
             "  onHeader: function (headers, status) { events.push(tag + ':header:' + status); },"
             "  onSuccess: function (url, data) { events.push(tag + ':success'); last = data; lastUrl = url; "
             "},"
             "  onError: function (json) { events.push(tag + ':error'); lastError = json; },"
             "  onTimeout: function (json) { events.push(tag + ':timeout'); },"
             "  onAbort: function () { events.push(tag + ':abort'); } }; }"
             "var last, lastUrl, lastError;");
    }

    // URLs point at the local server; quoted wraps one in single quotes so it can be spliced into
    // script source.
    std::string url(const std::string& path) const { return m_server.url(path); }
    std::string quoted(const std::string& path) const { return "'" + url(path) + "'"; }

    // Returns a copy taken under the lock.
    std::vector<std::string> methods()
    {
        std::lock_guard lock(m_mutex);
        return m_methods;
    }

    LocalHttpServer m_server;
    std::mutex m_mutex;
    std::vector<std::string> m_methods;
};

TEST_F(ResourceFunctionsTest, ShortLoadResourceCachesTheFileAndReportsItsPath)
{
    // The two-argument form returns undefined; its results arrive only through the callbacks.
    EXPECT_TRUE(
        evalBool("vesko_native.loadResource(" + quoted("/hello.txt") + ", recorder('a')) === undefined"));
    // A header event and then a success event make two entries.
    ASSERT_TRUE(pumpUntil("events.length >= 2"));
    EXPECT_EQ(evalText("events.join(',')"), "a:header:200,a:success");
    EXPECT_EQ(evalText("lastUrl"), url("/hello.txt"));
    // A GET of the cache kind hands over the local copy's path below the work directory.
    std::string path = evalText("last");
    // rfind with position 0 acts as a starts-with check.
    EXPECT_EQ(path.rfind(homePath() + "/work/", 0), 0u) << path;

    // The cached copy reads back at once, as text and as bytes.
    checkScript("var text, bytes;"
                "vesko_native.readResource("
        + quoted("/hello.txt")
        + ", { onSuccess: function (t) { text = t; } }, 0, false);"
          "assertEqual(text, 'hello world');"
          "vesko_native.readResource("
        + quoted("/hello.txt")
        + ", { onSuccess: function (b) { bytes = b; } }, 1, false);"
          "assert(bytes instanceof ArrayBuffer, 'an ArrayBuffer');"
          "assertEqual(bytes.byteLength, 11);");
}

TEST_F(ResourceFunctionsTest, CachedGetsHandTheirSmallBodyOverWithThePath)
{
    // keeper(tag) stores the path and body it was given under that tag.
    eval("var got = {}; function keeper(tag) { return { onHeader: function () {},"
         "  onSuccess: function (url, path, body) { got[tag] = { path: path, body: body }; },"
         "  onError: function () { got[tag] = 'error'; } }; }");
    // Text (NUL bytes included) and bytes, asynchronously and synchronously; the short form
    // (images, sounds) only gets the path.
    eval("vesko_native.loadResource(" + quoted("/nul.txt")
        + ", 'GET', '', null, false, keeper('text'), 0);"
          "vesko_native.loadResource("
        + quoted("/hello.txt")
        + ", 'GET', '', null, true, keeper('bytes'), 0);"
          "vesko_native.loadResource("
        + quoted("/hello.txt?short")
        + ", keeper('short'));"
          "vesko_native.loadResourceSync("
        + quoted("/hello.txt?sync") + ", 'GET', '', null, false, keeper('sync'));");
    // The synchronous call is not waited for, since it has already delivered when it returns.
    ASSERT_TRUE(pumpUntil("got.text && got.bytes && got.short"));
    EXPECT_TRUE(evalBool("got.text.body === 'a\\u0000b'"));
    EXPECT_TRUE(evalBool("got.bytes.body instanceof ArrayBuffer && got.bytes.body.byteLength === 11"));
    EXPECT_EQ(evalText("String.fromCharCode.apply(null, new Uint8Array(got.bytes.body))"), "hello world");
    // The two-argument form passes no body to onSuccess.
    EXPECT_TRUE(evalBool("got.short.body === undefined"));
    EXPECT_EQ(evalText("got.sync.body"), "hello world");
    // The cache file is written all the same, and is what the path names.
    const std::string path = evalText("got.bytes.path");
    EXPECT_EQ(path.rfind(homePath() + "/work/", 0), 0u) << path;
    checkScript("var again; vesko_native.readResource(" + quoted("/hello.txt")
        + ", { onSuccess: function (t) { again = t; } }, 0, false); assertEqual(again, 'hello world');");
}

TEST_F(ResourceFunctionsTest, LoadResourceWithAnotherArgumentCountMakesNoRequest)
{
    // Six arguments, and a lone URL, both give undefined without a request.
    EXPECT_TRUE(evalBool("vesko_native.loadResource(" + quoted("/hello.txt")
        + ", 'GET', '', null, false, recorder('a')) === undefined"));
    EXPECT_TRUE(evalBool("vesko_native.loadResource(" + quoted("/hello.txt") + ") === undefined"));
    // Without a callback object there is no request either.
    EXPECT_EQ(evalNumber(
                  "vesko_native.loadResource(" + quoted("/hello.txt") + ", 'GET', '', null, false, null, 0)"),
        -1);
    EXPECT_EQ(
        evalNumber("vesko_native.httpRequest(" + quoted("/hello.txt") + ", 'GET', '', null, false, 5, 0)"),
        -1);
    EXPECT_TRUE(evalBool(
        "vesko_native.loadResourceSync(" + quoted("/hello.txt") + ", 'GET', '', null, false) === undefined"));
    // One run of the main queue gives any queued callback the chance to fire. The empty event list
    // then shows nothing was queued, and the hit count shows nothing was sent.
    AsyncTaskSystem::runMainQueue();
    EXPECT_EQ(m_server.totalHits(), 0);
    EXPECT_EQ(evalText("events.join(',')"), "");
}

TEST_F(ResourceFunctionsTest, HttpRequestKeepsBodiesInMemoryAsTextOrBytes)
{
    // Request headers go in as JSON text. A non-negative return is the task id.
    double id = evalNumber("vesko_native.httpRequest(" + quoted("/nul.txt")
        + ", 'GET', '{\"X-Game\":\"1\"}', null, false, recorder('t'), 0)");
    EXPECT_GE(id, 0);
    ASSERT_TRUE(pumpUntil("events.length >= 2"));
    EXPECT_EQ(evalText("events.join(',')"), "t:header:200,t:success");
    // The whole body, not cut at its NUL byte.
    EXPECT_TRUE(evalBool("last === 'a\\u0000b'"));
    EXPECT_EQ(m_server.lastHeader("/nul.txt", "X-Game"), "1");

    eval("events = []");
    // A lower-case method name is accepted, and the true flag delivers an ArrayBuffer.
    evalNumber(
        "vesko_native.httpRequest(" + quoted("/hello.txt") + ", 'get', '', null, true, recorder('b'), 0)");
    ASSERT_TRUE(pumpUntil("events.length >= 2"));
    EXPECT_TRUE(evalBool("last instanceof ArrayBuffer && last.byteLength === 11"));
    EXPECT_EQ(evalText("String.fromCharCode.apply(null, new Uint8Array(last))"), "hello world");
}

TEST_F(ResourceFunctionsTest, MethodTextsAndBodiesReachTheServer)
{
    struct Case {
        const char* method;
        const char* body;
        const char* answer;
    } cases[] = {
        { "pOsT", "'a'", "POST:1" },
        { "POST", "'a\\u0000b'", "POST:3" },
        { "post", "new Float32Array(4)", "POST:16" },
        { "post", "new Uint8Array(10).subarray(2, 7)", "POST:5" },
        { "post", "new ArrayBuffer(6)", "POST:6" },
        { "post", "42", "POST:0" },
        { "post", "{ length: 3 }", "POST:0" },
        { "PUT", "'xyz'", "PUT:3" },
        { "GET", "'ignored'", "GET:0" },
        // Any other method goes out as a plain request without a body.
        { "Delete", "'ignored'", "GET:0" },
    };
    for (const Case& c : cases) {
        eval("events = []; last = undefined;");
        evalNumber("vesko_native.httpRequest(" + quoted("/echo") + ", '" + c.method + "', '', " + c.body
            + ", false, recorder('m'), 0)");
        ASSERT_TRUE(pumpUntil("events.length >= 2")) << c.method << " " << c.body;
        EXPECT_EQ(evalText("last"), c.answer) << c.method << " " << c.body;
    }

    struct Code {
        const char* text;
        int32_t code;
    } codes[]
        = { { "get", RequestGet }, { "HEAD", RequestHead }, { "Post", RequestPost }, { "put", RequestPut },
              { "Delete", RequestOther }, { "", RequestOther }, { "undefined", RequestOther } };
    for (const Code& c : codes)
        EXPECT_EQ(ResourceLoader::methodCode(c.text), c.code) << c.text;
}

TEST_F(ResourceFunctionsTest, SynchronousRequestHasDeliveredWhenItReturns)
{
    // The header callback runs before success overwrites got, so the final value is the echoed
    // body, and r is undefined.
    checkScript("var got = null;"
                "var r = vesko_native.loadResourceSync("
        + quoted("/echo")
        + ", 'POST', '', 'abcd', false,"
          "  { onSuccess: function (url, data) { got = data; }, onHeader: function () { got = 'header'; } }, "
          "0);"
          "assertEqual(r, undefined);"
          "assertEqual(got, 'POST:4');");
}

TEST_F(ResourceFunctionsTest, OnlyHttpAndHttpsUrlsAreRequested)
{
    // A non-http(s) URL returns -1 at once. Its error is not delivered inside the call but later
    // from the queue, and its JSON carries the URL.
    EXPECT_EQ(evalNumber(
                  "vesko_native.httpRequest('file:///etc/passwd', 'GET', '', null, false, recorder('f'), 0)"),
        -1);
    EXPECT_EQ(evalText("events.join(',')"), "") << "errors arrive like network errors, later";
    ASSERT_TRUE(pumpUntil("events.length >= 1"));
    EXPECT_EQ(evalText("events.join(',')"), "f:error");
    EXPECT_TRUE(evalBool("JSON.parse(lastError).url === 'file:///etc/passwd'"));

    // The synchronous form reports the bad scheme within the call, exactly once, and the server
    // sees no hit.
    checkScript("var errors = 0;"
                "vesko_native.loadResourceSync('ftp://127.0.0.1/x', 'GET', '', null, false,"
                "  { onError: function () { ++errors; } }, 0);"
                "assertEqual(errors, 1);");
    EXPECT_EQ(m_server.totalHits(), 0);
}

TEST_F(ResourceFunctionsTest, ReadResourceReportsMissingFilesOnceAndReadsOnWorkers)
{
    // A URL that was never loaded fails synchronously, once, with empty text. Null callbacks are
    // accepted without an exception.
    checkScript("var errors = [];"
                "vesko_native.readResource("
        + quoted("/never-loaded.txt")
        + ", { onError: function (t) { errors.push(t); } }, 0, false);"
          "assertEqual(errors.length, 1);"
          "assertEqual(errors[0], '');"
          "vesko_native.readResource("
        + quoted("/never-loaded.txt") + ", null, 0, false);");

    // Loads the file first so the reads below find it in the cache.
    eval("vesko_native.loadResource(" + quoted("/nul.txt") + ", recorder('n'))");
    ASSERT_TRUE(pumpUntil("events.length >= 2"));

    // Asynchronous: nothing inside the call, the text (NUL included) from the main-thread queue.
    eval("var asyncText; vesko_native.readResource(" + quoted("/nul.txt")
        + ", { onSuccess: function (t) { asyncText = t; } }, 0, true);");
    EXPECT_TRUE(evalBool("asyncText === undefined"));
    ASSERT_TRUE(pumpUntil("asyncText !== undefined"));
    EXPECT_TRUE(evalBool("asyncText === 'a\\u0000b'"));

    eval("var asyncBytes; vesko_native.readResource(" + quoted("/nul.txt")
        + ", { onSuccess: function (b) { asyncBytes = b; } }, 1, true);");
    ASSERT_TRUE(pumpUntil("asyncBytes !== undefined"));
    // The byte form keeps the NUL too: 3 bytes.
    EXPECT_TRUE(evalBool("asyncBytes.byteLength === 3"));
}

// A cached text longer than the engine's strings reads as a failure, before a byte of it is
// read (the file here is sparse: its length alone is that large).
TEST_F(ResourceFunctionsTest, ReadResourceRefusesATextTooLongForTheEngine)
{
    eval("vesko_native.loadResource(" + quoted("/hello.txt") + ", recorder('h'))");
    ASSERT_TRUE(pumpUntil("events.length >= 2"));
    const std::string path = evalText("last");
    // Grows the cached file to one byte past kLongestScriptText without writing data, so only its
    // length exceeds the limit.
    std::filesystem::resize_file(path, kLongestScriptText + 1);
    checkScript("var outcome = [];"
                "vesko_native.readResource("
        + quoted("/hello.txt")
        + ", { onSuccess: function () { outcome.push('text'); }, onError: function () { "
          "outcome.push('error'); } },"
          " 0, false);"
          "assertEqual(outcome.join(), 'error');");
    // Leaves the cached file empty afterwards rather than at the oversized length.
    std::filesystem::resize_file(path, 0);
}

TEST_F(ResourceFunctionsTest, AbortIgnoresNegativeAndFinishedIds)
{
    double id = evalNumber(
        "vesko_native.httpRequest(" + quoted("/hello.txt") + ", 'GET', '', null, false, recorder('x'), 0)");
    ASSERT_TRUE(pumpUntil("events.length >= 2"));
    // Neither -1 nor the id of a finished request queues an abort, so the events stay as they
    // were.
    eval("vesko_native.abortNetworkTask(-1); vesko_native.abortNetworkTask("
        + std::to_string(static_cast<int>(id)) + ")");
    AsyncTaskSystem::runMainQueue();
    EXPECT_EQ(evalText("events.join(',')"), "x:header:200,x:success");
}

TEST_F(ResourceFunctionsTest, LoadArchiveRefusesWhatIsNoZipPackage)
{
    // A missing file and a file that is not a zip archive both give false.
    EXPECT_FALSE(evalBool("vesko_native.loadArchive('" + homePath() + "/missing.zip')"));
    std::string notZip = homePath() + "/not.zip";
    FILE* file = std::fopen(notZip.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("this is no zip file", file);
    std::fclose(file);
    EXPECT_FALSE(evalBool("vesko_native.loadArchive('" + notZip + "')"));
}

TEST_F(ResourceFunctionsTest, ArchivesOutsideTheGamesRootsAreRefusedLikeMissingFiles)
{
    // The same valid package outside and inside the work directory.
    const std::string package = VESKO_SOURCE_DIR "/tests/fuzz/zip/corpus/stored.zip";
    const std::string outside = homePath() + "/outside.zip";
    const std::string inside = homePath() + "/work/inside.zip";
    std::filesystem::create_directories(homePath() + "/work");
    std::filesystem::copy_file(package, outside);
    std::filesystem::copy_file(package, inside);
    // The work directory is set only after both copies exist. The outside copy and a path that
    // climbs out with ".." are both refused, so the check goes by where the path leads, not by its
    // text prefix.
    FileUtils::getInstance().setWorkDirectory(homePath() + "/work");

    EXPECT_FALSE(evalBool("vesko_native.loadArchive('" + outside + "')"));
    EXPECT_FALSE(evalBool("vesko_native.loadArchive('" + homePath() + "/work/../outside.zip')"));
    EXPECT_FALSE(FileUtils::getInstance().isFileInPackage("index.html"));
    EXPECT_TRUE(evalBool("vesko_native.loadArchive('" + inside + "')"));
    EXPECT_TRUE(FileUtils::getInstance().isFileInPackage("index.html"));
    // Removes the package and resets the FileUtils singleton so its state does not carry over to
    // later tests.
    FileUtils::getInstance().removeAllPackages();
    FileUtils::getInstance().reset();
}

} // namespace
} // namespace vesko::test
