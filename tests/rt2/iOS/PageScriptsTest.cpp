// Timers and requests as pages use them, in a whole runtime against a local server.

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "rt2/core/periphery/FPSLog.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/periphery/FPSBoardIos.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

class PageScriptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& routes = m_server.routes();
        routes.Get("/page.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kPage, "text/html");
        });
        routes.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "data/hello.txt");
        });
        routes.Get("/data/hello.txt", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello", "text/plain");
        });
        routes.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("nope", "text/plain");
        });
        ASSERT_TRUE(m_server.start());
        m_runtime.host().setFPSBoardEnable(true);
        m_runtime.start(m_server.url("/page.html"));
        ASSERT_TRUE(m_runtime.stepUntilReport("@onState", R"({"state":"starting"})"));
    }

    // Steps frames until the page's result for `name` arrived; "" when none came in time.
    std::string result(const std::string& name)
    {
        const std::string code = "results['" + name + "'] === undefined ? '' : results['" + name + "']";
        for (int i = 0; i < 2000; ++i) {
            std::string value = m_runtime.evaluate(code);
            if (!value.empty())
                return value;
            m_runtime.step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return "";
    }

    // get(name, url, async): the outcome of an XMLHttpRequest GET as "load|error status text".
    static constexpr const char* kPage = R"(<html><body><script>
var results = {};
function get(name, url, async) {
    var xhr = new XMLHttpRequest();
    xhr.open('GET', url, async);
    xhr.onload = function () { results[name] = 'load ' + xhr.status + ' ' + xhr.responseText; };
    xhr.onerror = function () { results[name] = 'error ' + xhr.status + ' ' + xhr.responseText; };
    xhr.send();
}
</script></body></html>)";

    vesko::test::LocalHttpServer m_server;
    vesko::test::HeadlessRuntime m_runtime;
};

TEST_F(PageScriptsTest, TimersDueInOneLongFrameRunByDueTime)
{
    m_runtime.evaluate("var order = [];"
                       "setTimeout(function () { order.push('a50'); }, 50);"
                       "setTimeout(function () { order.push('b10'); }, 10);"
                       "setTimeout(function () { order.push('c40'); }, 40);"
                       "setTimeout(function () { order.push('d10'); }, 10);"
                       "Promise.resolve().then(function () { order.push('promise'); });");
    // One frame merges the new timers; the next, 100 ms later, finds them all due.
    m_runtime.step(1);
    m_runtime.advance(0.1);
    m_runtime.step(1);
    EXPECT_EQ(m_runtime.evaluate("order.join()"), "promise,b10,d10,c40,a50");
}

// The page sets its timers at the end of a slow start: the frame after it is a long one, yet
// each timer counts from when it was set, as in a browser.
TEST_F(PageScriptsTest, ATimerSetAfterASlowStartNeverFiresBeforeItsDelay)
{
    m_runtime.step(1);
    m_runtime.advance(2.0);
    m_runtime.evaluate(
        "var fired = [], t0 = performance.now();"
        "setInterval(function () { fired.push('f'); }, 5);"
        "setTimeout(function () { fired.push('g ' + (performance.now() - t0 >= 300)); }, 300);");
    m_runtime.step(1);
    EXPECT_EQ(m_runtime.evaluate("fired.join()"), "f");
    for (int frame = 0; frame < 60 && m_runtime.evaluate("fired.join()").find('g') == std::string::npos;
         ++frame)
        m_runtime.step(1);
    const std::string fired = m_runtime.evaluate("fired.filter(function (f) { return f !== 'f'; }).join()");
    EXPECT_EQ(fired, "g true");
}

TEST_F(PageScriptsTest, RequestsEndWithTheRightEventAndStatus)
{
    struct Case {
        const char* name;
        const char* call;
        const char* outcome;
    };
    const Case cases[] = {
        // A relative redirect is followed and its target's body delivered.
        { "moved", "get('moved', 'moved', true)", "load 200 hello" },
        { "movedSync", "get('movedSync', 'moved', false)", "load 200 hello" },
        // An error status is an answer with its status and body, whatever way the request waited.
        { "missing", "get('missing', 'missing', true)", "load 404 nope" },
        { "missingSync", "get('missingSync', 'missing', false)", "load 404 nope" },
        // A URL with a NUL character is no URL: it fails, and never turns into the page's own.
        { "nul", "get('nul', 'data/hello.txt\\u0000x', true)", "error 0 " },
        { "nulOnly", "get('nulOnly', '\\u0000', true)", "error 0 " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_runtime.evaluate(c.call);
        EXPECT_EQ(result(c.name), c.outcome);
    }
    EXPECT_EQ(m_server.hits("/moved"), 2);
    EXPECT_EQ(m_server.hits("/page.html"), 1);

    // The network's own error lines reach the FPS board's log panel.
    FPSBoardIos* board = FPSBoardIos::current();
    ASSERT_NE(board, nullptr);
    const std::string expected = "Network Error: " + m_server.url("/missing") + " Response Code: 404";
    bool found = false;
    for (const auto& item : board->log().items())
        found = found || item->logText().string().find(expected) != std::string::npos;
    EXPECT_TRUE(found) << expected;
}

} // namespace
