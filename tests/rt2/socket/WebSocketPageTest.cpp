/*
 * Drives the runtime's WebSocket support end to end against local test servers. The page fixture
 * loads a blank page from a local HTTP server into a headless runtime and injects script helpers.
 * Each test then opens sockets from script and steps frames until the recorded events settle. The
 * results are compared with what the WebSocket test server logged: targets, headers, close codes
 * and reasons. The first fixture covers the native `vesko_native.WebSocket` binding and the
 * browser `WebSocket`; the second runs a zipped game package with `runtime.mode` set to 1 and
 * covers the `wx.connectSocket` task API.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/websocket/WebSocketClient.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "tests/rt2/core/FileTestSupport.h"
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
            return function () {
                var parts = Array.prototype.map.call(arguments, function (value) {
                    return value instanceof ArrayBuffer ? 'ArrayBuffer ' + value.byteLength : String(value);
                }).filter(function (text) { return text !== ''; });
                record.events.push(parts.length ? name + ' ' + parts.join(' ') : name);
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

// Members are destroyed in reverse order of declaration, so the runtime goes down before the two
// servers it may still be talking to.
class WebSocketPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The page is served from this server, so its address is the page's origin, which a later
        // test expects in the handshake's Origin header.
        m_http.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!DOCTYPE html><html><body></body></html>", "text/html");
        });
        // A fatal failure here makes gtest skip the test body, so no test runs against a server
        // that failed to start.
        ASSERT_TRUE(m_http.start());
        ASSERT_TRUE(m_server.start());
        // The runtime starts only after both servers listen; kHelpers is evaluated once the
        // starting state is reported, so every test begins with `window.openSocket` defined.
        m_runtime.start(m_http.url("/index.html"));
        ASSERT_TRUE(m_runtime.stepUntilReport("@onState", R"({"state":"starting"})"));
        m_runtime.evaluate(kHelpers);
    }
    // The settings are process-wide and static; the secure test installs an extra CA file, and
    // clearing them here keeps that trust from reaching later tests.
    void TearDown() override { platform::WebSocketClient::setSettings({}); }

    // Frames until `condition` holds in the page (the socket's thread and the server run beside
    // the frames).
    bool stepUntil(const std::string& condition)
    {
        // The condition is wrapped in String(...) because evaluate returns text, so a JavaScript
        // true compares as "true"; the result is false if the limit of 60.0 passes first.
        return vesko::test::pumpUntil(
            [&] { return m_runtime.evaluate("String(" + condition + ")") == "true"; },
            [&] { m_runtime.step(1); }, 60.0);
    }
    std::string eventsOf(const std::string& id)
    {
        // The wait's result is ignored: if the close never arrives, the join still returns the
        // partial list, and the test's comparison fails showing it.
        stepUntil("window.sockets['" + id + "'].ended");
        return m_runtime.evaluate("window.sockets['" + id + "'].events.join('|')");
    }

    vesko::test::LocalHttpServer m_http;
    WebSocketTestServer m_server;
    HeadlessRuntime m_runtime;
};

TEST_F(WebSocketPageTest, EchoesTextAndBinaryAndClosesOnce)
{
    // openSocket returns the event count right after open, so "0" shows no callback ran
    // synchronously inside open.
    EXPECT_EQ(m_runtime.evaluate("openSocket('echo', '" + m_server.url("/echo") + "')"), "0");
    ASSERT_TRUE(stepUntil("window.sockets.echo.events.length === 1"));
    // Four sends are made but only three echoes are expected: the plain object produces none, and
    // the three-element Uint16Array arrives as a 6-byte ArrayBuffer.
    EXPECT_EQ(m_runtime.evaluate(R"JS(
        var s = window.sockets.echo.socket;
        s.send('hi');
        s.send(new Uint16Array([1, 2, 3]));
        s.send(new ArrayBuffer(2));
        s.send({ not: 'sent' });
        'sent')JS"),
        "sent");
    // Four events means onOpen plus the three echoed messages.
    ASSERT_TRUE(stepUntil("window.sockets.echo.events.length === 4"));
    // close is called twice; the single onClose expected below shows the second call adds no
    // event.
    m_runtime.evaluate("window.sockets.echo.socket.close(); window.sockets.echo.socket.close();");
    // A close without a code sends a close frame without one; the server answers with 1000.
    EXPECT_EQ(eventsOf("echo"), "onOpen|onMsg hi|onMsg ArrayBuffer 6|onMsg ArrayBuffer 2|onClose 1000 true");
    // One entry shows one close frame reached the server despite the two calls; 0 is how the
    // server records a frame without a code.
    EXPECT_EQ(m_server.receivedCloseCodes(), std::vector<int> { 0 });
    // After the close event nothing reaches the script.
    m_runtime.evaluate("window.sockets.echo.socket.send('late'); window.sockets.echo.socket.close();");
    m_runtime.step(5);
    // Five events means onOpen, three messages and the one onClose; the late send and close added
    // nothing.
    EXPECT_EQ(m_runtime.evaluate("window.sockets.echo.events.length"), "5");
}

TEST_F(WebSocketPageTest, ServerCloseAndFailuresEndWithOnClose)
{
    // Starting and stopping a server yields a local address with nothing listening, used for the
    // refused-connection row.
    WebSocketTestServer refused;
    ASSERT_TRUE(refused.start());
    std::string refusedUrl = refused.url("/echo");
    refused.stop();

    struct Case {
        std::string url;
        std::string events;
    };
    // Rows whose URL is not a ws address fail with onError carrying the URL, then onClose 1006 not
    // clean, and never open.
    const Case cases[] = {
        { m_server.url("/bye"), "onOpen|onMsg bye|onClose 4001 done true" },
        { refusedUrl, "onError Connection refused|onClose 1006 false" },
        // Normalised to ws://: the separators after the scheme do not matter.
        { "ws:\\\\127.0.0.1:" + std::to_string(m_server.port()) + "/bye",
            "onOpen|onMsg bye|onClose 4001 done true" },
        { "nonsense", "onError unsupported or malformed WebSocket URL: nonsense|onClose 1006 false" },
        { "http://127.0.0.1:1/x",
            "onError unsupported or malformed WebSocket URL: http://127.0.0.1:1/x|onClose 1006 false" },
    };
    int row = 0;
    for (const Case& c : cases) {
        // Each row gets its own id, so the records in window.sockets never overwrite one another.
        std::string id = "row" + std::to_string(row++);
        // Nothing is reported inside open.
        EXPECT_EQ(m_runtime.evaluate("openSocket('" + id + "', '" + c.url + "')"), "0") << c.url;
        // eventsOf waits for each row's close before the next row opens, so rows do not overlap.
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
    EXPECT_EQ(eventsOf("escaped"), "onOpen|onClose 1000 true");
    // Worked through the query: "a b" gives a%20b, "100%25" is already an escape and stays, "5%"
    // followed by "&" starts no escape and becomes 5%25, and the quotes become %22.
    EXPECT_EQ(m_server.receivedTargets(),
        std::vector<std::string> { "/room%201/caf%C3%A9?name=a%20b&pct=100%25&raw=5%25&q=%22x%22" });
}

TEST_F(WebSocketPageTest, SecureSocketsNeedATrustedCertificate)
{
    vesko::test::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    // The server is given the test certificates, so it serves wss with a certificate the client
    // does not yet trust.
    WebSocketTestServer secure(&certificates);
    ASSERT_TRUE(secure.start());
    m_runtime.evaluate("openSocket('untrusted', '" + secure.url("/bye") + "')");
    std::string untrusted = eventsOf("untrusted");
    // rfind with position 0 only matches at the start, so this checks that the first event is an
    // error.
    EXPECT_EQ(untrusted.rfind("onError ", 0), 0u) << untrusted;
    EXPECT_NE(untrusted.find("certificate verify failed"), std::string::npos) << untrusted;

    platform::WebSocketClient::Settings settings;
    // The CA that signed the server's certificate is added to the client's trust, so the same URL
    // now opens.
    settings.extraCaFile = certificates.caCertPath();
    platform::WebSocketClient::setSettings(settings);
    m_runtime.evaluate("openSocket('trusted', '" + secure.url("/bye") + "')");
    EXPECT_EQ(eventsOf("trusted"), "onOpen|onMsg bye|onClose 4001 done true");
}

// The browser WebSocket of the built-in script.
TEST_F(WebSocketPageTest, TheScriptWebSocketDispatchesBrowserEvents)
{
    // The DataView covers bytes 1 and 2 of [9, 8, 7, 6], so the echo comes back as 8,7; the third
    // log entry, the text echo, triggers close(4000, 'bye').
    m_runtime.evaluate(R"JS(
        window.log = [];
        var ws = new WebSocket(')JS"
        + m_server.url("/echo") + R"JS(');
        ws.binaryType = 'arraybuffer';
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
        ws.onclose = function (e) {
            log.push('close ' + e.code + ' ' + e.reason + ' ' + e.wasClean + ' ' + ws.readyState);
            window.closed = true;
        };
    )JS");
    ASSERT_TRUE(stepUntil("window.closed === true"));
    // The event carries the server's answer: the echo server sends the code back without the reason.
    const std::string origin = m_server.url("");
    // readyState is 1 at open and 3 at close; the two spaces before "true" hold the empty reason.
    EXPECT_EQ(m_runtime.evaluate("log.join('|')"),
        "open 1|message 8,7 " + origin + "|message text " + origin + "|close 4000  true 3");
    // The handshake names the page's origin.
    EXPECT_EQ(m_server.receivedHeader(0, "Origin"), m_http.url(""));
    EXPECT_EQ(m_server.receivedCloseCodes(), std::vector<int> { 4000 });
    EXPECT_EQ(m_server.receivedCloseReasons(), std::vector<std::string> { "bye" });
}

// The close event carries the code and reason of the close frame that ended the connection; a
// connection that failed or dropped without one ends with 1006, unclean; only a failure fires an
// error event first.
TEST_F(WebSocketPageTest, TheScriptWebSocketReportsTheRealCloseCodes)
{
    // ends[id] is set only in onclose, so waiting for it waits out each socket's whole life.
    m_runtime.evaluate(R"JS(
        window.ends = {};
        window.watch = function (id, url, then) {
            var ws = new WebSocket(url);
            var events = [];
            ws.onopen = function () { events.push('open'); if (then) then(ws); };
            ws.onerror = function () { events.push('error'); };
            ws.onclose = function (e) {
                events.push('close ' + e.code + ' ' + JSON.stringify(e.reason) + ' ' + e.wasClean);
                ends[id] = events.join('|');
            };
            return ws;
        };
    )JS");
    WebSocketTestServer refused;
    ASSERT_TRUE(refused.start());
    std::string refusedUrl = refused.url("/echo");
    refused.stop();
    struct Case {
        std::string url;
        std::string then; // script run on open with `ws`
        std::string events;
    };
    const Case cases[] = {
        // The echo server answers a close with its code alone.
        { m_server.url("/echo"), "ws.close(4000, 'game over')", "open|close 4000 \"\" true" },
        { m_server.url("/echo"), "ws.close(1000)", "open|close 1000 \"\" true" },
        { m_server.url("/bye"), "", "open|close 4001 \"done\" true" },
        { m_server.url("/normal"), "", "open|close 1000 \"\" true" },
        { m_server.url("/nocode"), "", "open|close 1005 \"\" true" },
        { m_server.url("/drop"), "", "open|close 1006 \"\" false" },
        { refusedUrl, "", "error|close 1006 \"\" false" },
    };
    int row = 0;
    for (const Case& c : cases) {
        std::string id = "row" + std::to_string(row++);
        // The `then` script becomes the body of the open callback; an empty one gives a callback
        // that does nothing.
        m_runtime.evaluate("watch('" + id + "', '" + c.url + "', function (ws) { " + c.then + " })");
        ASSERT_TRUE(stepUntil("ends." + id + " !== undefined")) << c.url;
        EXPECT_EQ(m_runtime.evaluate("ends." + id), c.events) << c.url << " " << c.then;
    }
    // Only the first two rows close from the client, so the server logs exactly their two codes;
    // the second close sent no reason.
    EXPECT_EQ(m_server.receivedCloseCodes(), (std::vector<int> { 4000, 1000 }));
    EXPECT_EQ(m_server.receivedCloseReasons(), (std::vector<std::string> { "game over", "" }));

    // Closed before it opened: the connection fails.
    m_runtime.evaluate("watch('early', '" + m_server.url("/echo") + "').close()");
    ASSERT_TRUE(stepUntil("ends.early !== undefined"));
    EXPECT_EQ(m_runtime.evaluate("ends.early"), "error|close 1006 \"\" false");
}

// What a browser refuses it refuses with the same exceptions; bufferedAmount counts what has not
// left yet; the subprotocols are offered and `protocol` is the server's choice.
TEST_F(WebSocketPageTest, TheScriptWebSocketBehavesAsABrowsersDoes)
{
    std::string echo = m_server.url("/echo");
    // `early` is still connecting while every case below runs, which is what makes the send throw
    // InvalidStateError.
    m_runtime.evaluate(R"JS(
        window.thrown = function (f) {
            try { f(); return 'nothing'; } catch (e) { return e.name; }
        };
        window.early = new WebSocket(')JS"
        + echo + R"JS(');
        window.opened = false;
        early.onopen = function () { opened = true; };
    )JS");
    struct Case {
        std::string code;
        std::string name;
    };
    // Codes 99, 2999 and 5000 lie outside 1000 and 3000 to 4999; new Array(125).join('x') makes
    // 124 characters, one over the 123-byte limit on a close reason.
    const Case cases[] = {
        { "early.send('x')", "InvalidStateError" },
        { "early.close(99)", "InvalidAccessError" },
        { "early.close(2999)", "InvalidAccessError" },
        { "early.close(5000)", "InvalidAccessError" },
        { "early.close(1000, new Array(125).join('x'))", "SyntaxError" },
        { "new WebSocket('ftp://127.0.0.1/')", "SyntaxError" },
        { "new WebSocket('" + echo + "#part')", "SyntaxError" },
        { "new WebSocket('" + echo + "', ['a', 'a'])", "SyntaxError" },
        { "new WebSocket('" + echo + "', 'bad protocol')", "SyntaxError" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_runtime.evaluate("thrown(function () { " + c.code + "; })"), c.name) << c.code;
    ASSERT_TRUE(stepUntil("opened"));
    // 'abcd' is 4 bytes, the Uint8Array 3 and 'é' 2 in UTF-8, so 4 + 3 + 2 gives 9 not yet sent.
    EXPECT_EQ(m_runtime.evaluate("early.send('abcd'); early.send(new Uint8Array(3)); early.send('\u00e9'); "
                                 "early.bufferedAmount"),
        "9");
    ASSERT_TRUE(stepUntil("early.bufferedAmount === 0"));
    m_runtime.evaluate("early.close()");

    m_runtime.evaluate(R"JS(
        window.picked = new WebSocket(')JS"
        + m_server.url("/pick") + R"JS(', ['chat', 'game.v2']);
        picked.onopen = function () { window.pickedProtocol = picked.protocol; picked.close(); };
        window.stray = new WebSocket(')JS"
        + m_server.url("/stray") + R"JS(', ['chat']);
        stray.onerror = function () { window.strayError = true; };
        stray.onclose = function (e) { window.strayClose = e.code + ' ' + stray.protocol; };
    )JS");
    ASSERT_TRUE(stepUntil("window.pickedProtocol !== undefined"));
    EXPECT_EQ(m_runtime.evaluate("pickedProtocol"), "game.v2");
    ASSERT_TRUE(stepUntil("window.strayClose !== undefined"));
    // The stray connection fails: an error fires, the close code is 1006 and `protocol` stays
    // empty.
    EXPECT_EQ(m_runtime.evaluate("String(window.strayError) + ' ' + strayClose"), "true 1006 ");
    // The first handshake was the echo socket's; then the picked and the stray ones, in some order.
    std::vector<std::string> targets = m_server.receivedTargets();
    // Three handshakes: the echo socket from earlier, then the picked one and the stray one; the
    // loop starts at 1 to skip the echo socket's, and the offered list is sent comma-joined.
    ASSERT_EQ(targets.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(m_server.receivedHeader(i, "Sec-WebSocket-Protocol"),
            targets[i] == "/pick" ? "chat, game.v2" : "chat")
            << targets[i];
    }
}

} // namespace

namespace vesko::test {
namespace {

// The mini-game socket functions, in a game package run in mini-game mode.
class WxSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        std::string game = m_folder.file("game.zip");
        // A package holding only game.js is enough to start the runtime in mini-game mode.
        ASSERT_TRUE(writeZip(game, { { "game.js", "var started = true;" } }));
        m_runtime.start(game, { { "runtime.mode", "1" } });
    }
    void TearDown() override
    {
        // Both the option table and the package registry are process-wide, so each test leaves
        // them empty for the next.
        RuntimeOptions::clear();
        FileUtils::getInstance().removeAllPackages();
    }

    bool stepUntil(const std::string& condition)
    {
        // This uses pumpUntil's default limit, unlike the page fixture's 60.0.
        return pumpUntil([&] { return m_runtime.evaluate("String(" + condition + ")") == "true"; },
            [&] { m_runtime.step(1); });
    }

    TempFolder m_folder;
    WebSocketTestServer m_server;
    HeadlessRuntime m_runtime;
};

TEST_F(WxSocketTest, ConnectSendReceiveAndCloseWithACode)
{
    ASSERT_EQ(m_runtime.evaluate("typeof wx.connectSocket"), "function");
    // The header map mixes a valid header, a name with a space and a value carrying CRLF, so the
    // handshake can be checked for what got through.
    m_runtime.evaluate(R"JS(
        globalThis.log = [];
        globalThis.task = wx.connectSocket({
            url: ')JS"
        + m_server.url("/echo")
        + R"JS(', header: { 'X-Game': 'slot 1', 'Bad Name': 'x', 'X-Split': 'a\r\nInjected: 1' },
            protocols: ['game'],
            success: function () { log.push('connect ok'); },
            fail: function (e) { log.push('connect fail ' + e.errMsg); }
        });
        wx.onSocketOpen(function () { log.push('global open'); });
        task.onOpen(function () {
            log.push('open');
            task.send({ data: 'hello' });
            task.send({ data: new Uint8Array([1, 2, 3]).buffer });
        });
        task.onMessage(function (m) {
            log.push('message ' + (m.data instanceof ArrayBuffer ? 'bytes ' + m.data.byteLength : m.data));
            if (log.length === 5)
                task.close({ code: 4000, reason: 'game over', success: function () { log.push('close ok'); } });
        });
        task.onClose(function (e) { log.push('close ' + e.code + ' ' + e.reason); globalThis.done = true; });
    )JS");
    ASSERT_TRUE(stepUntil("globalThis.done === true"));
    // The task's onOpen runs before the global wx.onSocketOpen; close is asked for at log length
    // 5, after connect ok, open, global open and the two messages; the trailing space is the empty
    // reason.
    EXPECT_EQ(m_runtime.evaluate("log.join('|')"),
        "connect ok|open|global open|message hello|message bytes 3|close ok|close 4000 ");
    EXPECT_EQ(m_server.receivedCloseCodes(), std::vector<int> { 4000 });
    EXPECT_EQ(m_server.receivedCloseReasons(), std::vector<std::string> { "game over" });
    EXPECT_EQ(m_server.receivedHeader(0, "X-Game"), "slot 1");
    // Headers that would break the handshake are left out.
    EXPECT_EQ(m_server.receivedHeader(0, "X-Split"), "");
    EXPECT_EQ(m_server.receivedHeader(0, "Injected"), "");
}

TEST_F(WxSocketTest, ARefusedConnectionReportsAnErrorThenAClose)
{
    WebSocketTestServer refused;
    ASSERT_TRUE(refused.start());
    std::string url = refused.url("/echo");
    refused.stop();
    m_runtime.evaluate(R"JS(
        globalThis.log = [];
        var task = wx.connectSocket({ url: ')JS"
        + url + R"JS(' });
        task.onError(function (e) { log.push('error ' + e.errMsg); });
        task.onClose(function (e) { log.push('close ' + e.code); globalThis.done = true; });
        task.send({ data: 'early', fail: function (e) { log.push(e.errMsg); } });
    )JS");
    ASSERT_TRUE(stepUntil("globalThis.done === true"));
    EXPECT_EQ(m_runtime.evaluate("log.join('|')"),
        "sendSocketMessage:fail socket is not connected|error Connection refused|close 1006");
}

} // namespace
} // namespace vesko::test
