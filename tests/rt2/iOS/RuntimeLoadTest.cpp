/*
 * Drives a headless runtime against a local HTTP server to check page loading. A good start page
 * brings the game to the starting state, and a missing or unreachable one is reported once as a
 * load error. Page scripts run in document order before any frame. A thrown script error or a
 * missing script file is reported while the rest of the page still runs. All routes are registered
 * before the server starts.
 */
#include <gtest/gtest.h>

#include "platform/gl/EAGLLayer.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

class RuntimeLoadTest : public ::testing::Test {
protected:
    // scripts.html loads lib.js before an inline script that reads libValue, so the log shows
    // whether they ran in order. missing-script.html refers to nope.js, which answers 404.
    void SetUp() override
    {
        m_server.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!DOCTYPE html><html><body><p>hi</p></body></html>", "text/html");
        });
        m_server.routes().Get("/missing.html", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        m_server.routes().Get("/scripts.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body><script src=\"lib.js\"></script>"
                                 "<script>console.log('inline sees ' + libValue);</script></body></html>",
                "text/html");
        });
        m_server.routes().Get("/lib.js", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("var libValue = 'lib'; console.log('lib ran');", "application/javascript");
        });
        m_server.routes().Get("/throws.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body><script>throw new Error('boom');</script>"
                                 "<script>console.log('after boom');</script></body></html>",
                "text/html");
        });
        m_server.routes().Get(
            "/missing-script.html", [](const httplib::Request&, httplib::Response& response) {
                response.set_content("<html><body><script src=\"nope.js\"></script>"
                                     "<script>console.log('went on');</script></body></html>",
                    "text/html");
            });
        m_server.routes().Get(
            "/nope.js", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        ASSERT_TRUE(m_server.start());
    }

    vesko::test::LocalHttpServer m_server;
};

TEST_F(RuntimeLoadTest, StartPageBringsTheGameToStarting)
{
    vesko::test::HeadlessRuntime runtime;
    runtime.start(m_server.url("/index.html"));
    // The first report must be the starting state, and the page must have been fetched once.
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    EXPECT_EQ(runtime.reports().front(),
        (std::pair<std::string, std::string>("@onState", R"({"state":"starting"})")));
    EXPECT_EQ(runtime.context()->state(), vesko::NativeContext::State::Starting);
    EXPECT_EQ(m_server.hits("/index.html"), 1);

    // Until the game draws, every frame is presented (cleared).
    int presented = runtime.layer().presentCount();
    runtime.step(3);
    EXPECT_EQ(runtime.layer().presentCount(), presented + 3);
    const platform::EAGLFrame& frame = runtime.layer().lastFrame();
    EXPECT_GT(frame.width, 0);
    EXPECT_EQ(frame.pixel(0, 0), 0u);
}

TEST_F(RuntimeLoadTest, MissingStartPageIsReportedOnceAsALoadError)
{
    vesko::test::LogCapture log;
    vesko::test::HeadlessRuntime runtime;
    std::string url = m_server.url("/missing.html");
    runtime.start(url);
    // Five more steps after the error show that it is reported once and never retried. The report
    // carries the URL and the status code as a string.
    ASSERT_TRUE(runtime.stepUntilReport("@onError"));
    runtime.step(5);
    ASSERT_EQ(runtime.reports().size(), 1u);
    EXPECT_EQ(runtime.reports()[0].second, R"({"error":"load","url":")" + url + R"(","code":"404"})");
    EXPECT_EQ(runtime.context()->state(), vesko::NativeContext::State::LoadFailed);
    EXPECT_EQ(m_server.hits("/missing.html"), 1) << "no retry";
}

TEST_F(RuntimeLoadTest, UnreachableStartPageIsALoadError)
{
    vesko::test::HeadlessRuntime runtime;
    // Port 9 (discard) on loopback: nothing listens.
    runtime.start("http://127.0.0.1:9/index.html");
    // A failed connection gives a load error too. Only its kind is checked, since no HTTP status
    // exists.
    ASSERT_TRUE(runtime.stepUntilReport("@onError"));
    EXPECT_NE(runtime.reports()[0].second.find(R"("error":"load")"), std::string::npos);
}

// The start page is requested while the runtime starts, and its download is taken as soon as it
// arrives: the page and its scripts, in document order, load before any frame.
TEST_F(RuntimeLoadTest, PageScriptsRunInDocumentOrderBeforeAnyFrame)
{
    vesko::test::LogCapture log;
    vesko::test::HeadlessRuntime runtime;
    runtime.start(m_server.url("/scripts.html"));
    // Waiting without ticks leaves the present count at 0. That shows both scripts ran, in order,
    // before any frame.
    ASSERT_TRUE(runtime.waitForReportWithoutFrames("@onState"));
    EXPECT_TRUE(log.contains("lib ran"));
    EXPECT_TRUE(log.contains("inline sees lib"));
    EXPECT_EQ(runtime.reports().size(), 1u);
    EXPECT_EQ(runtime.layer().presentCount(), 0);
}

TEST_F(RuntimeLoadTest, ScriptErrorIsReportedAndThePageGoesOn)
{
    vesko::test::LogCapture log;
    vesko::test::HeadlessRuntime runtime;
    runtime.start(m_server.url("/throws.html"));
    // The thrown error is reported before the starting state, and the script after it still runs.
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    ASSERT_GE(runtime.reports().size(), 2u);
    EXPECT_EQ(runtime.reports()[0].first, "@onJSError");
    EXPECT_NE(runtime.reports()[0].second.find("boom"), std::string::npos);
    EXPECT_TRUE(log.contains("after boom"));
}

TEST_F(RuntimeLoadTest, MissingScriptIsALoadErrorButNotTheEndOfThePage)
{
    vesko::test::LogCapture log;
    vesko::test::HeadlessRuntime runtime;
    runtime.start(m_server.url("/missing-script.html"));
    ASSERT_TRUE(runtime.stepUntilReport("@onState"));
    // The missing script is reported with its own URL and status 404. The later inline script
    // still runs and the page still reaches the starting state.
    EXPECT_TRUE(runtime.hasReport(
        "@onError", R"({"error":"load","url":")" + m_server.url("/nope.js") + R"(","code":"404"})"));
    EXPECT_TRUE(log.contains("went on"));
}

} // namespace
