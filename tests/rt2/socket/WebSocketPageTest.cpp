#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/websocket/WebSocketClient.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/net/TestCertificates.h"
#include "tests/support/runtime/HeadlessRuntime.h"
#include "tests/support/websocket/WebSocketTestServer.h"

namespace {

using vesko::test::HeadlessRuntime;
using vesko::test::WebSocketTestServer;

// Native sockets whose callback objects record their events (messages as text, ArrayBuffers by
// size) and the ready state seen at each; `ended` marks the close.
constexpr const char* kHelpers = R"JS(
    window.sockets = {};
    window.openSocket = function (id, url) {
        var record = { events: [], ended: false };
        var socket = new vesko_native.WebSocket('ignored', 1);
        record.socket = socket;
        function add(name) {
            return function (value) {
                var entry = name;
                if (value instanceof ArrayBuffer)
                    entry += ' ArrayBuffer ' + value.byteLength;
                else if (value !== undefined)
                    entry += ' ' + value;
                record.events.push(entry);
                if (name === 'onClose')
                    record.ended = true;
            };
        }
        socket.open(url, '', { onOpen: add('onOpen'), onMsg: add('onMsg'), onError: add('onError'),
                               onClose: add('onClose') });
        window.sockets[id] = record;
        return record.events.length;
    };
)JS";

class WebSocketPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_http.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!DOCTYPE html><html><body></body></html>", "text/html");
        });
        ASSERT_TRUE(m_http.start());
        ASSERT_TRUE(m_server.start());
        m_runtime.start(m_http.url("/index.html"));
        ASSERT_TRUE(m_runtime.stepUntilReport("@onState", R"({"state":"starting"})"));
        m_runtime.evaluate(kHelpers);
    }
    void TearDown() override { platform::WebSocketClient::setSettings({}); }

    // Frames until `condition` holds in the page; the limit is real time (the socket's thread
    // and the server run beside the frames), a guard against a hang only.
    bool stepUntil(const std::string& condition)
    {
        return vesko::test::pumpUntil(
            [&] { return m_runtime.evaluate("String(" + condition + ")") == "true"; },
            [&] { m_runtime.step(1); }, 60.0);
    }
    std::string eventsOf(const std::string& id)
    {
        stepUntil("window.sockets['" + id + "'].ended");
        return m_runtime.evaluate("window.sockets['" + id + "'].events.join('|')");
    }

    vesko::test::LocalHttpServer m_http;
    WebSocketTestServer m_server;
    HeadlessRuntime m_runtime;
};

TEST_F(WebSocketPageTest, EchoesTextAndBinaryAndClosesOnce)
{
    EXPECT_EQ(m_runtime.evaluate("openSocket('echo', '" + m_server.url("/echo") + "')"), "0");
    ASSERT_TRUE(stepUntil("window.sockets.echo.events.length === 1"));
    EXPECT_EQ(m_runtime.evaluate(R"JS(
        var s = window.sockets.echo.socket;
        s.send('hi');
        s.send(new Uint16Array([1, 2, 3]));
        s.send(new ArrayBuffer(2));
        s.send({ not: 'sent' });
        'sent')JS"),
        "sent");
    ASSERT_TRUE(stepUntil("window.sockets.echo.events.length === 4"));
    m_runtime.evaluate("window.sockets.echo.socket.close(); window.sockets.echo.socket.close();");
    EXPECT_EQ(eventsOf("echo"), "onOpen|onMsg hi|onMsg ArrayBuffer 6|onMsg ArrayBuffer 2|onClose");
    EXPECT_EQ(m_server.receivedCloseCodes(), std::vector<int> { 1000 });
    // After the close event nothing reaches the script.
    m_runtime.evaluate("window.sockets.echo.socket.send('late'); window.sockets.echo.socket.close();");
    m_runtime.step(5);
    EXPECT_EQ(m_runtime.evaluate("window.sockets.echo.events.length"), "5");
}

TEST_F(WebSocketPageTest, ServerCloseAndFailuresEndWithOnClose)
{
    WebSocketTestServer refused;
    ASSERT_TRUE(refused.start());
    std::string refusedUrl = refused.url("/echo");
    refused.stop();

    struct Case {
        std::string url;
        std::string events;
    };
    const Case cases[] = {
        { m_server.url("/bye"), "onOpen|onMsg bye|onClose" },
        { refusedUrl, "onError Connection refused|onClose" },
        // Normalised to ws://: the separators after the scheme do not matter.
        { "ws:\\\\127.0.0.1:" + std::to_string(m_server.port()) + "/bye", "onOpen|onMsg bye|onClose" },
        { "nonsense", "onError unsupported or malformed WebSocket URL: nonsense|onClose" },
        { "http://127.0.0.1:1/x",
            "onError unsupported or malformed WebSocket URL: http://127.0.0.1:1/x|onClose" },
    };
    int row = 0;
    for (const Case& c : cases) {
        std::string id = "row" + std::to_string(row++);
        // Nothing is reported inside open.
        EXPECT_EQ(m_runtime.evaluate("openSocket('" + id + "', '" + c.url + "')"), "0") << c.url;
        EXPECT_EQ(eventsOf(id), c.events) << c.url;
    }
}

TEST_F(WebSocketPageTest, TheHandshakeSendsTheAddressEscaped)
{
    // Spaces and non-ASCII text are escaped as UTF-8; an escape the page wrote stays as it is,
    // and a "%" that starts none is escaped itself.
    m_runtime.evaluate(
        "openSocket('escaped', '" + m_server.url("/room 1/café?name=a b&pct=100%25&raw=5%&q=\"x\"") + "')");
    ASSERT_TRUE(stepUntil("window.sockets.escaped.events.length === 1"));
    m_runtime.evaluate("window.sockets.escaped.socket.close()");
    EXPECT_EQ(eventsOf("escaped"), "onOpen|onClose");
    EXPECT_EQ(m_server.receivedTargets(),
        std::vector<std::string> { "/room%201/caf%C3%A9?name=a%20b&pct=100%25&raw=5%25&q=%22x%22" });
}

TEST_F(WebSocketPageTest, SecureSocketsNeedATrustedCertificate)
{
    vesko::test::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    WebSocketTestServer secure(&certificates);
    ASSERT_TRUE(secure.start());
    m_runtime.evaluate("openSocket('untrusted', '" + secure.url("/bye") + "')");
    std::string untrusted = eventsOf("untrusted");
    EXPECT_EQ(untrusted.rfind("onError ", 0), 0u) << untrusted;
    EXPECT_NE(untrusted.find("certificate verify failed"), std::string::npos) << untrusted;

    platform::WebSocketClient::Settings settings;
    settings.extraCaFile = certificates.caCertPath();
    platform::WebSocketClient::setSettings(settings);
    m_runtime.evaluate("openSocket('trusted', '" + secure.url("/bye") + "')");
    EXPECT_EQ(eventsOf("trusted"), "onOpen|onMsg bye|onClose");
}

// The browser WebSocket of the built-in script.
TEST_F(WebSocketPageTest, TheScriptWebSocketDispatchesBrowserEvents)
{
    m_runtime.evaluate(R"JS(
        window.log = [];
        var ws = new WebSocket(')JS"
        + m_server.url("/echo") + R"JS(');
        ws.onopen = function () {
            log.push('open ' + ws.readyState);
            var bytes = new Uint8Array([9, 8, 7, 6]);
            ws.send(new DataView(bytes.buffer, 1, 2));
            ws.send('text');
        };
        ws.addEventListener('message', function (e) {
            log.push('message ' + (e.data instanceof ArrayBuffer ? Array.prototype.join.call(new Uint8Array(e.data)) : e.data) +
                     ' ' + e.origin);
            if (log.length === 3)
                ws.close(4000, 'bye');
        });
        ws.onclose = function (e) { log.push('close ' + e.code + ' ' + e.reason + ' ' + ws.readyState); window.closed = true; };
    )JS");
    ASSERT_TRUE(stepUntil("window.closed === true"));
    EXPECT_EQ(
        m_runtime.evaluate("log.join('|')"), "open 1|message 8,7 local|message text local|close 4000 bye 3");
}

} // namespace
