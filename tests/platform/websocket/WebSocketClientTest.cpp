#include "platform/websocket/WebSocketClient.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/net/TestCertificates.h"
#include "tests/support/websocket/WebSocketTestServer.h"

namespace {

using namespace std::chrono_literals;
using platform::WebSocketClient;
using vesko::test::TestCertificates;
using vesko::test::WebSocketTestServer;

// Records every report as a line ("open", "text hi", "binary 3", "fail ...", "close 4001 done")
// and checks that each runs on the queue.
class Recorder : public WebSocketClient::Delegate {
public:
    explicit Recorder(platform::WebSocketQueue& queue)
        : m_queue(queue)
    {
    }
    void webSocketDidOpen(std::string protocol) override
    {
        add(protocol.empty() ? "open" : "open " + protocol);
    }
    void webSocketDidReceiveText(std::string text) override { add("text " + text); }
    void webSocketDidReceiveBinary(std::string bytes) override
    {
        add("binary " + std::to_string(bytes.size()));
    }
    void webSocketDidFail(std::string description) override { add("fail " + description, true); }
    void webSocketDidLoseConnection(std::string) override { add("lost", true); }
    void webSocketDidClose(int code, std::string reason) override
    {
        add("close " + std::to_string(code) + " " + reason, true);
    }

    // Waits for the final report (a failure or a close) and gives every line.
    std::vector<std::string> waitForEnd(std::chrono::milliseconds limit = 20s)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, limit, [&] { return m_ended; });
        return m_lines;
    }
    bool waitForLines(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return m_lines.size() >= count; });
    }
    bool offQueueReport() const { return m_offQueue; }

private:
    void add(std::string line, bool end = false)
    {
        std::lock_guard lock(m_mutex);
        if (!m_queue.isCurrent())
            m_offQueue = true;
        m_lines.push_back(std::move(line));
        m_ended = m_ended || end;
        m_changed.notify_all();
    }

    platform::WebSocketQueue& m_queue;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_ended { false };
    bool m_offQueue { false };
};

class WebSocketClientTest : public ::testing::Test {
protected:
    void SetUp() override { WebSocketClient::setSettings({}); }
    void TearDown() override { WebSocketClient::setSettings({}); }

    // Opens `url`, runs `act` once open (when it opens), and gives every report until the end.
    template <typename Act> std::vector<std::string> session(const std::string& url, Act act)
    {
        Recorder recorder(m_queue);
        WebSocketClient client(m_queue, url);
        client.setDelegate(&recorder);
        client.open();
        if (recorder.waitForLines(1))
            act(client, recorder);
        std::vector<std::string> lines = recorder.waitForEnd();
        client.setDelegate(nullptr);
        EXPECT_FALSE(recorder.offQueueReport());
        return lines;
    }

    platform::WebSocketQueue m_queue;
};

TEST_F(WebSocketClientTest, EchoesTextAndBinaryThenClosesCleanly)
{
    WebSocketTestServer server;
    ASSERT_TRUE(server.start());
    auto lines = session(server.url("/echo"), [](WebSocketClient& client, Recorder& recorder) {
        client.sendText("hello");
        client.sendBinary(std::string("\0\1\2", 3));
        recorder.waitForLines(3);
        client.close();
    });
    EXPECT_EQ(lines, (std::vector<std::string> { "open", "text hello", "binary 3", "close 1000 " }));
    EXPECT_EQ(server.receivedCloseCodes(), std::vector<int> { 1000 });
}

// A page that sends and closes in one go: the close comes while the message is being written,
// whose bytes and place in the queue stay until its write ends.
TEST_F(WebSocketClientTest, AClosePostedBehindASendEndsCleanly)
{
    WebSocketTestServer server;
    ASSERT_TRUE(server.start());
    for (int round = 0; round < 20; ++round) {
        auto lines = session(server.url("/echo"), [](WebSocketClient& client, Recorder&) {
            client.sendText("x");
            client.sendBinary(std::string(70000, 'y'));
            client.close();
        });
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front(), "open");
        EXPECT_EQ(lines.back(), "close 1000 ") << round;
    }
    EXPECT_EQ(server.receivedCloseCodes(), std::vector<int>(20, 1000));
}

TEST_F(WebSocketClientTest, ReportsTheServersCloseCodeAndReason)
{
    WebSocketTestServer server;
    ASSERT_TRUE(server.start());
    auto lines = session(server.url("/bye"), [](WebSocketClient&, Recorder&) {});
    EXPECT_EQ(lines, (std::vector<std::string> { "open", "text bye", "close 4001 done" }));
}

// Failures that end a connection before or after it opened: each is one "fail" line.
TEST_F(WebSocketClientTest, FailuresEndWithOneFailure)
{
    WebSocketTestServer silent;
    silent.setSilent(true);
    ASSERT_TRUE(silent.start());
    WebSocketTestServer refusedProbe;
    ASSERT_TRUE(refusedProbe.start());
    std::string refusedUrl = refusedProbe.url("/echo");
    refusedProbe.stop();

    WebSocketClient::Settings settings;
    settings.handshakeTimeout = 300ms;
    WebSocketClient::setSettings(settings);
    struct Case {
        std::string url;
        const char* failure; // the start of the description
    };
    const Case cases[] = {
        { refusedUrl, "fail Connection refused" },
        { silent.url("/echo"), "fail WebSocket upgrade timed out" },
        { "http://127.0.0.1:1/echo", "fail unsupported or malformed WebSocket URL" },
        { "ws://", "fail unsupported or malformed WebSocket URL" },
        { "ws://127.0.0.1:99999/x", "fail unsupported or malformed WebSocket URL" },
        // A line break would add a header of the page's making to the upgrade request.
        { refusedUrl + "\r\nX-Injected: 1", "fail unsupported or malformed WebSocket URL" },
        { "ws://127.0.0.1:1\n/x", "fail unsupported or malformed WebSocket URL" },
    };
    for (const Case& c : cases) {
        auto lines = session(c.url, [](WebSocketClient&, Recorder&) {});
        ASSERT_EQ(lines.size(), 1u) << c.url;
        EXPECT_EQ(lines[0].rfind(c.failure, 0), 0u) << c.url << ": " << lines[0];
    }
}

// An open connection that the server drops without a closing handshake is lost, not failed:
// the protocol did not go wrong.
TEST_F(WebSocketClientTest, AConnectionDroppedAfterItOpenedIsLost)
{
    WebSocketTestServer server;
    ASSERT_TRUE(server.start());
    auto lines = session(server.url("/drop"), [](WebSocketClient&, Recorder&) {});
    EXPECT_EQ(lines, (std::vector<std::string> { "open", "text bye", "lost" }));
}

TEST_F(WebSocketClientTest, AMessageAboveTheCapFailsTheConnection)
{
    WebSocketTestServer server;
    ASSERT_TRUE(server.start());
    WebSocketClient::Settings settings;
    settings.maxMessageSize = 1000;
    WebSocketClient::setSettings(settings);
    auto lines = session(server.url("/echo"),
        [](WebSocketClient& client, Recorder&) { client.sendText(std::string(1001, 'x')); });
    EXPECT_EQ(lines, (std::vector<std::string> { "open", "fail message too big" }));
}

TEST_F(WebSocketClientTest, TlsChecksTheAuthorityAndTheHostName)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    WebSocketTestServer server(&certificates);
    ASSERT_TRUE(server.start());
    // The certificate names 127.0.0.1 and localhost, not 127.0.0.2.
    WebSocketTestServer otherName(&certificates, "127.0.0.2");
    ASSERT_TRUE(otherName.start());

    auto untrusted = session(server.url("/echo"), [](WebSocketClient&, Recorder&) {});
    ASSERT_EQ(untrusted.size(), 1u);
    EXPECT_NE(untrusted[0].find("certificate verify failed"), std::string::npos) << untrusted[0];

    WebSocketClient::Settings settings;
    settings.extraCaFile = certificates.caCertPath();
    WebSocketClient::setSettings(settings);
    auto trusted = session(server.url("/bye"), [](WebSocketClient&, Recorder&) {});
    EXPECT_EQ(trusted, (std::vector<std::string> { "open", "text bye", "close 4001 done" }));
    std::string localhost = "wss://localhost:" + std::to_string(server.port()) + "/bye";
    EXPECT_EQ(session(localhost, [](WebSocketClient&, Recorder&) {}).front(), "open");

    auto mismatch = session(otherName.url("/echo"), [](WebSocketClient&, Recorder&) {});
    ASSERT_EQ(mismatch.size(), 1u);
    EXPECT_NE(mismatch[0].find("certificate verify failed"), std::string::npos) << mismatch[0];
}

// A queue that goes down with connections open fails them, and a message sent before the
// socket opened is dropped.
TEST_F(WebSocketClientTest, StoppingTheQueueFailsOpenConnections)
{
    WebSocketTestServer server;
    ASSERT_TRUE(server.start());
    auto queue = std::make_unique<platform::WebSocketQueue>();
    Recorder recorder(*queue);
    WebSocketClient client(*queue, server.url("/echo"));
    client.setDelegate(&recorder);
    client.sendText("too early");
    client.open();
    ASSERT_TRUE(recorder.waitForLines(1));
    queue.reset();
    client.sendText("after the queue");
    client.close();
    // The last report ran on this thread, as the queue went down.
    EXPECT_EQ(recorder.waitForEnd(), (std::vector<std::string> { "open", "fail the socket queue stopped" }));
}

} // namespace
