// The game launcher and the page loader in a whole runtime: start page downloads, page scripts
// fetched from a local HTTP server and run by the real engine, the load state and the reports.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/net/RequestInfo.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ValueRef.h"
#include "rt2/script/page/DomParser.h"
#include "rt2/script/runtime/GameLauncher.h"
#include "rt2/script/runtime/HtmlLoader.h"
#include "tests/support/Gate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempHome.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace vesko::test {
namespace {

// Counts the calls the runtime makes on vesko_native, keeping whatever the built-in script put
// there.
const char kRecorder[] = R"JS(
var recorded = { launch: [], onHtmlLoaded: 0 };
(function (native) {
    var launch = native.launch, loaded = native.onHtmlLoaded;
    native.launch = function (url) {
        recorded.launch.push(url);
        if (launch) return launch.apply(this, arguments);
    };
    native.onHtmlLoaded = function () {
        recorded.onHtmlLoaded++;
        if (loaded) return loaded.apply(this, arguments);
    };
})(vesko_native);
)JS";

// Every route is registered on one local server in SetUp. The slow.js handlers and the slowPage
// gate tie the server's threads to the fixture's state. TearDown runs before the members are
// destroyed, so the gate is open before the server goes away.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers a GET route that answers with a fixed body. Body and type are captured by
        // value, so the route still works after SetUp returns. The content type is JavaScript
        // unless a page passes "text/html".
        auto serve = [this](const char* path, std::string body, const char* type = "application/javascript") {
            server.routes().Get(path, [body, type](const httplib::Request&, httplib::Response& response) {
                response.set_content(body, type);
            });
        };
        // Tests expect "a,inline,c,found:true" from this page. a.js creates `order`. The tag with
        // both src and text runs only the downloaded c.js, so 'text' never appears. broken.js is
        // skipped even though it carries a body. The body script checks that an element written by
        // document.write can be looked up right away.
        serve("/game/index.html",
            "<!DOCTYPE html><html><head>"
            "<script src=a.js></script>"
            "<script>order.push('inline')</script>"
            "<script src=broken.js></script>"
            "<script src=js/c.js>order.push('text')</script>"
            "</head><body><script>document.write('<p id=w>w</p>');"
            "order.push('found:' + !!vesko_native.DomParser.getElementById('w'))</script></body></html>",
            "text/html");
        serve("/game/a.js", "var order = ['a'];");
        serve("/game/js/c.js", "order.push('c');");
        // The 500 answer still carries a script, so a test can tell that a failed status is never
        // run.
        server.routes().Get("/game/broken.js", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("order.push('broken')", "application/javascript");
        });
        // A slow first script: the scripts after it download meanwhile, one of them failing.
        serve("/early/index.html",
            "<!DOCTYPE html><html><head>"
            "<script src=slow.js></script>"
            "<script src=b.js></script>"
            "<script src=broken.js></script>"
            "<script>order.push('inline')</script>"
            "<script src=c.js></script>"
            "</head><body></body></html>",
            "text/html");
        // A script written between two external scripts runs between them.
        serve("/written/index.html",
            "<!DOCTYPE html><html><head>"
            "<script src=slow.js></script>"
            "<script>document.write('<script src=w.js><\\/script>')</script>"
            "<script src=c.js></script>"
            "</head><body></body></html>",
            "text/html");
        // Both pages share the same slow.js, b.js, c.js and w.js routes. `base` is copied into
        // each handler because the loop variable ends with the loop.
        for (const char* folder : { "/early/", "/written/" }) {
            const std::string base = folder;
            server.routes().Get(
                base + "slow.js", [this, base](const httplib::Request&, httplib::Response& response) {
                    // Holds the answer until the later script is asked for (a loaded machine may
                    // take a while to get there), or long enough to show it never is.
                    test::pumpUntil(
                        [&] { return server.hits(base + "c.js") != 0; }, {}, std::chrono::seconds(5));
                    // Records whether c.js had been requested when slow.js answers. 1 means the
                    // later script was asked for while slow.js was still pending; 0 means the
                    // five-second wait ran out. The value is atomic because the handler runs on a
                    // server thread.
                    laterScriptsRequestedBeforeSlowAnswered = server.hits(base + "c.js");
                    response.set_content("var order = ['slow'];", "application/javascript");
                });
            serve((base + "b.js").c_str(), "order.push('b');");
            serve((base + "c.js").c_str(), "order.push('c');");
            serve((base + "w.js").c_str(), "order.push('w');");
        }
        server.routes().Get("/early/broken.js", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("order.push('broken')", "application/javascript");
        });
        serve("/plain/index.html", "<!DOCTYPE html><html><body><canvas></canvas><p>plain</p></body></html>",
            "text/html");
        // This answer blocks on the slowPage gate, so the start page arrives only when a test
        // opens the gate, or at TearDown.
        server.routes().Get("/slow/index.html", [this](const httplib::Request&, httplib::Response& response) {
            slowPage.wait();
            response.set_content("<p>late</p>", "text/html");
        });
        // ASSERT in SetUp ends the test before its body runs if the server cannot start.
        ASSERT_TRUE(server.start());
    }

    // The recorder is evaluated after runtime.start returns and before any step. It wraps whatever
    // start-up put on vesko_native, so the calls made while stepping are counted.
    void start(HeadlessRuntime& runtime, const std::string& url,
        const std::map<std::string, std::string>& options = {})
    {
        runtime.start(url, options);
        ScriptEngine* engine = runtime.context()->scriptEngine();
        ASSERT_NE(engine, nullptr);
        engine->evaluateNoResult(kRecorder, "test://recorder.js", 1);
    }

    // Evaluates straight through JavaScriptCore and returns "exception" when the code throws. For
    // example, reading `order` when no page script ran yields "exception" instead of failing
    // inside the helper.
    std::string evalText(HeadlessRuntime& runtime, const char* code)
    {
        JSGlobalContextRef context = runtime.context()->scriptEngine()->context();
        ScriptString source(code);
        JSValueRef exception = nullptr;
        JSValueRef value = JSEvaluateScript(context, source.get(), nullptr, nullptr, 1, &exception);
        return exception ? "exception" : ValueRef(context, value).toUtf8();
    }

    // Answers of the slow page wait for this, so a test decides when (if ever) they come.
    void TearDown() override { slowPage.open(); }

    test::Gate slowPage;
    LocalHttpServer server;
    // Stays -1 until a slow.js handler answers; the tests that use it expect 1.
    std::atomic<int> laterScriptsRequestedBeforeSlowAnswered { -1 };
};

TEST_F(LauncherTest, PageScriptsRunInDocumentOrder)
{
    HeadlessRuntime runtime;
    std::string url = server.url("/game/index.html");
    start(runtime, url);
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // A few more frames after the state report show that nothing else runs or gets reported late.
    runtime.step(3);
    EXPECT_EQ(evalText(runtime, "order.join(',')"), "a,inline,c,found:true");
    EXPECT_EQ(
        evalText(runtime, "JSON.stringify(recorded)"), R"({"launch":[")" + url + R"("],"onHtmlLoaded":1})");
    // The page has loaded, yet the context stays Starting and does not move past it.
    EXPECT_EQ(runtime.context()->state(), NativeContext::State::Starting);
    // The failing script is reported, then skipped; the page went on.
    ASSERT_EQ(runtime.reports().size(), 2u);
    // The error report comes before the state report: it is emitted when the parser reaches the
    // failed script, not when the page ends.
    EXPECT_EQ(runtime.reports()[0],
        (std::pair<std::string, std::string>("@onError",
            R"({"error":"load","url":")" + server.url("/game/broken.js") + R"(","code":"500"})")));
    EXPECT_EQ(
        runtime.reports()[1], (std::pair<std::string, std::string>("@onState", R"({"state":"starting"})")));
    // One hit shows the failed download is not retried.
    EXPECT_EQ(server.hits("/game/broken.js"), 1);
}

// The scripts after a slow one download while it is still on its way (the failing one fails
// meanwhile), yet every script runs in page order, and the failure is reported when the page
// reaches it, before the page is done.
TEST_F(LauncherTest, LaterScriptsDownloadEarlyAndStillRunInOrder)
{
    HeadlessRuntime runtime;
    start(runtime, server.url("/early/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // 'b' runs after 'slow' although it arrived first. broken.js adds nothing, and the inline
    // script and c.js still follow it.
    EXPECT_EQ(evalText(runtime, "order.join(',')"), "slow,b,inline,c");
    // 1 means c.js, three tags after slow.js, was requested before slow.js answered.
    EXPECT_EQ(laterScriptsRequestedBeforeSlowAnswered.load(), 1);
    // Each script is fetched exactly once, so fetching early does not lead to a second request
    // when the script's turn comes.
    for (const char* path : { "/early/slow.js", "/early/b.js", "/early/broken.js", "/early/c.js" })
        EXPECT_EQ(server.hits(path), 1) << path;
    ASSERT_EQ(runtime.reports().size(), 2u);
    EXPECT_EQ(runtime.reports()[0],
        (std::pair<std::string, std::string>("@onError",
            R"({"error":"load","url":")" + server.url("/early/broken.js") + R"(","code":"500"})")));
    EXPECT_EQ(
        runtime.reports()[1], (std::pair<std::string, std::string>("@onState", R"({"state":"starting"})")));
}

TEST_F(LauncherTest, ScriptWrittenBetweenTwoExternalScriptsRunsBetweenThem)
{
    HeadlessRuntime runtime;
    start(runtime, server.url("/written/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // w.js runs after slow.js and before c.js, even though c.js was downloaded first.
    EXPECT_EQ(evalText(runtime, "order.join(',')"), "slow,w,c");
    EXPECT_EQ(laterScriptsRequestedBeforeSlowAnswered.load(), 1) << "c.js was fetched early";
    EXPECT_EQ(server.hits("/written/c.js"), 1);
}

TEST_F(LauncherTest, PageWithoutScriptsLoadsOnce)
{
    HeadlessRuntime runtime;
    start(runtime, server.url("/plain/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // Extra frames show the load-finished call is not made a second time for a page with no
    // scripts.
    runtime.step(5);
    EXPECT_EQ(evalText(runtime, "recorded.onHtmlLoaded"), "1");
    EXPECT_TRUE(runtime.hasReport("@onState", R"({"state":"starting"})"));
    // GE because the state may already have moved beyond Starting by now.
    EXPECT_GE(runtime.context()->state(), NativeContext::State::Starting);
}

TEST_F(LauncherTest, MissingStartPageIsALoadErrorWithoutLaunch)
{
    LogCapture log;
    HeadlessRuntime runtime;
    std::string url = server.url("/game/missing.html");
    start(runtime, url);
    ASSERT_TRUE(runtime.stepUntilReport("@onError"));
    // Stepping on after the error shows that no launch call or state report follows it.
    runtime.step(3);
    EXPECT_EQ(runtime.context()->state(), NativeContext::State::LoadFailed);
    ASSERT_EQ(runtime.reports().size(), 1u);
    // The single report carries the page's own url and the HTTP status as the string "404".
    EXPECT_EQ(runtime.reports()[0].second, R"({"error":"load","url":")" + url + R"(","code":"404"})");
    EXPECT_EQ(evalText(runtime, "recorded.launch.length + ',' + recorded.onHtmlLoaded"), "0,0");
    // A status failure writes this log line; compare the time-out test, which must not write it.
    EXPECT_TRUE(log.contains("Downloading " + url + " FAILED. errorCode: 404"));
}

TEST_F(LauncherTest, StartPageTimeOutIsALoadErrorWithoutTheFailureLine)
{
    LogCapture log;
    HeadlessRuntime runtime;
    // The host's time-out is in seconds; the page never comes until the test lets it.
    runtime.host().config().loadingTimeout = 1;
    start(runtime, server.url("/slow/index.html"));
    // The time-out runs on the game's clock: 50 frames are 0.83 s of it, however long they take.
    for (int frame = 0; frame < 50; ++frame) {
        runtime.step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // No error is expected yet, since less than one game second has passed.
    for (const auto& report : runtime.reports())
        EXPECT_NE(report.first, "@onError") << "timed out before its second";
    // Stepping on crosses the one-second mark, and the time-out is then reported as a load error.
    EXPECT_TRUE(runtime.stepUntilReport("@onError"));
    EXPECT_EQ(runtime.context()->state(), NativeContext::State::LoadFailed);
    EXPECT_EQ(evalText(runtime, "recorded.launch.length"), "0");
    // A time-out is reported without the "FAILED. errorCode" line that an HTTP failure logs.
    EXPECT_FALSE(log.contains("FAILED. errorCode"));
}

// How a page script's download can end without the script: each one is skipped and the page goes
// on; every ending but an abort is reported to the host.
TEST_F(LauncherTest, ScriptDownloadsThatFailResumeThePage)
{
    HeadlessRuntime runtime;
    start(runtime, server.url("/plain/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));

    // The delegate keeps the script callback instead of downloading, so each case ends the
    // download by hand. It also counts document-loaded calls.
    struct Delegate : DomParserDelegate {
        void loadScript(const std::string&, std::unique_ptr<ScriptLoadCallback> callback) override
        {
            pending = std::move(callback);
        }
        void runScriptFile(const std::string&) override { }
        void evaluateScript(std::string_view, std::string_view, int) override { }
        void onDocumentLoaded() override { ++loaded; }
        void logError(const char*, const char*) override { }
        std::unique_ptr<ScriptLoadCallback> pending;
        int loaded { 0 };
    };
    RequestInfo request;
    request.url = "http://127.0.0.1:1/s.js";
    // Each ending is paired by index with `reports`. An abort reports nothing. onLoad reports the
    // request url with code "0". Error and time-out take url and code from their JSON, and the
    // number is turned into a string ("-1", "0").
    const std::function<void(ScriptDownloadCallback&)> endings[] = {
        [](ScriptDownloadCallback& download) { download.onAbort(); },
        [&](ScriptDownloadCallback& download) { download.onLoad(&request, "/tmp/s.js"); },
        [](ScriptDownloadCallback& download) { download.onError(R"({"url":"e.js","path":"","code":-1})"); },
        [](ScriptDownloadCallback& download) { download.onTimeout(R"({"url":"t.js","path":"","code":0})"); },
    };
    const char* const reports[] = { nullptr, R"({"error":"load","url":"http://127.0.0.1:1/s.js","code":"0"})",
        R"({"error":"load","url":"e.js","code":"-1"})", R"({"error":"load","url":"t.js","code":"0"})" };
    for (size_t i = 0; i < std::size(endings); ++i) {
        Delegate delegate;
        // The parser holds &delegate, a local of this loop body, so it must be destroyed at the
        // end of each round, before the delegate goes out of scope.
        auto parser = ObjectRef<DomParser>::adopt(new DomParser(&delegate));
        parser->startScripts();
        parser->loadText("http://127.0.0.1:1/index.html", "<script src=s.js></script><p id=after></p>");
        // The src tag made the parser call loadScript, which left the callback pending here.
        ASSERT_TRUE(delegate.pending);
        size_t before = runtime.reports().size();
        {
            // The inner scope destroys the download callback right after its ending, before the
            // runtime steps.
            ScriptDownloadCallback download(std::move(delegate.pending));
            endings[i](download);
        }
        // Two frames give the runtime time to deliver any report made by the ending.
        runtime.step(2);
        // The page went on after the script was skipped: the document finished once, and the
        // element after the script tag was parsed.
        EXPECT_EQ(delegate.loaded, 1) << i;
        EXPECT_NE(parser->getElementById("after"), nullptr) << i;
        if (reports[i]) {
            ASSERT_EQ(runtime.reports().size(), before + 1) << i;
            EXPECT_EQ(
                runtime.reports().back(), (std::pair<std::string, std::string>("@onError", reports[i])));
        } else {
            EXPECT_EQ(runtime.reports().size(), before) << i;
        }
        parser->destroy();
    }
}

TEST_F(LauncherTest, StartPageWithoutAStatusIsALoadError)
{
    LogCapture log;
    HeadlessRuntime runtime;
    start(runtime, server.url("/plain/index.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    RequestInfo request;
    request.url = "http://127.0.0.1:1/index.html";
    // A LaunchCallback is built on the already running context and given a file path that does not
    // exist. The state turns LoadFailed, and the failure is logged with code 0.
    LaunchCallback callback(runtime.context());
    callback.onLoad(&request, "/nonexistent/index.html");
    EXPECT_EQ(runtime.context()->state(), NativeContext::State::LoadFailed);
    EXPECT_TRUE(log.contains("Downloading http://127.0.0.1:1/index.html FAILED. errorCode: 0"));
    // The earlier real start page is the only launch, so the failed onLoad did not launch
    // anything.
    EXPECT_EQ(evalText(runtime, "recorded.launch.length"), "1") << "only the real start page launched";
}

#ifdef VESKO_RUNNER
// The runner serves a page of several scripts (external, inline, written) and reports "starting".
TEST(LauncherRunnerTest, RunnerReachesStartingOnAPageWithSeveralScripts)
{
    TempHome home;
    // VESKO_HOME points the runner at a temporary home. 2>&1 merges stderr into the captured
    // output so the checks and failure messages see it too.
    std::string command = std::string("VESKO_HOME=") + home.path() + " " + VESKO_RUNNER + " --serve "
        + VESKO_PAGES_DIR + "/several-scripts 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buffer;
    size_t n;
    // Reads until end of file, so the whole output is collected after the runner exits.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    // pclose waits for the runner and returns its exit status; 0 is expected.
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    // The expected line lists, in page order, the external, inline and written scripts the
    // runner's page ran.
    EXPECT_NE(output.find("page scripts ran: first,inline,second,written,last:true"), std::string::npos)
        << output;
    EXPECT_NE(output.find("@onState {\"state\":\"starting\"}"), std::string::npos) << output;
    EXPECT_EQ(output.find("@onError"), std::string::npos) << output;
}
#endif

} // namespace
} // namespace vesko::test
