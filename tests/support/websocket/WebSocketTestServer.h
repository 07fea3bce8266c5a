#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vesko::test {

class TestCertificates;

// A WebSocket server (Beast) on a loopback address at a port chosen at run time, for tests and
// benchmarks; wss with the server certificate of a TestCertificates set. Paths:
//   /echo    sends every message back as it came (text or binary)
//   /bye     sends the text "bye", then closes with 4001 "done"
//   /normal  closes with 1000 and no reason
//   /nocode  closes with a close frame that carries no code
//   /drop    sends the text "bye", then drops the connection without a close frame
//   /pick    echoes like /echo, choosing the last subprotocol the client offered
//   /stray   echoes like /echo, choosing the subprotocol "stray" whatever was offered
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
    // The close reasons the server received from clients, in order.
    std::vector<std::string> receivedCloseReasons() const;
    // The request targets of the handshakes the server answered, in order, as sent (kept before
    // the answer leaves, so a client that has its answer finds its request here).
    std::vector<std::string> receivedTargets() const;
    // The value of header `name` in the handshake of number `index` (in order of arrival);
    // empty when it had none.
    std::string receivedHeader(size_t index, std::string_view name) const;

private:
    struct State;
    void acceptLoop();
    void serve(int fd);
    void keepRequest(std::string target, std::vector<std::pair<std::string, std::string>> headers);

    std::unique_ptr<State> m_state;
    std::string m_address;
    bool m_secure;
    std::atomic<bool> m_silent { false };
    int m_port { 0 };
    std::thread m_acceptor;
};

} // namespace vesko::test
