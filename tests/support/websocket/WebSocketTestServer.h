#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vesko::test {

class TestCertificates;

// A WebSocket server (Beast) on a loopback address at a port chosen at run time, for tests and
// benchmarks; wss with the server certificate of a TestCertificates set. Paths:
//   /echo    sends every message back as it came (text or binary)
//   /bye     sends the text "bye", then closes with 4001 "done"
// In silent mode it accepts connections and never answers (for time-outs).
class WebSocketTestServer {
public:
    explicit WebSocketTestServer(
        const TestCertificates* certificates = nullptr, std::string address = "127.0.0.1");
    ~WebSocketTestServer();
    WebSocketTestServer(const WebSocketTestServer&) = delete;
    WebSocketTestServer& operator=(const WebSocketTestServer&) = delete;

    void setSilent(bool silent) { m_silent = silent; }
    bool start();
    void stop();

    int port() const { return m_port; }
    // "ws://<address>:<port>" (or wss) followed by the path.
    std::string url(std::string_view path) const;
    // Close codes the server received from clients, in order.
    std::vector<int> receivedCloseCodes() const;
    // The request targets of the handshakes the server accepted, in order, as sent.
    std::vector<std::string> receivedTargets() const;

private:
    struct State;
    void acceptLoop();
    void serve(int fd);
    void keepTarget(std::string target);

    std::unique_ptr<State> m_state;
    std::string m_address;
    bool m_secure;
    std::atomic<bool> m_silent { false };
    int m_port { 0 };
    std::thread m_acceptor;
};

} // namespace vesko::test
