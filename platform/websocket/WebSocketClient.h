#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class WebSocketQueue;

// A WebSocket client (ws and wss) over one I/O thread. TLS checks the server's certificate
// against the system's authorities (plus an extra CA file when one is set) and its host name,
// and sends the host name (SNI). Every report reaches the delegate on the queue's thread, in
// the order things happened; the last one is didFail, didLoseConnection or didClose.
class WebSocketClient {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // The handshake ended; `protocol` is the subprotocol the server chose (empty for none).
        virtual void webSocketDidOpen(std::string protocol) = 0;
        virtual void webSocketDidReceiveText(std::string text) = 0;
        virtual void webSocketDidReceiveBinary(std::string bytes) = 0;
        // The connection failed (never opened, broke, timed out, or sent a message above the
        // size cap); nothing follows.
        virtual void webSocketDidFail(std::string description) = 0;
        // The open connection ended without a closing handshake (the peer went away or the
        // network dropped it), which is no failure of the protocol; nothing follows.
        virtual void webSocketDidLoseConnection(std::string description)
        {
            webSocketDidFail(std::move(description));
        }
        // The closing handshake ended; nothing follows. The code is the one of the peer's close
        // frame (1005 when it carried none).
        virtual void webSocketDidClose(int code, std::string reason) = 0;
        // A message of `bytes` payload bytes was handed to the network.
        virtual void webSocketDidSend(size_t /*bytes*/) { }
    };

    struct Settings {
        // Connect, TLS handshake and upgrade together.
        std::chrono::milliseconds handshakeTimeout { 15000 };
        // Incoming messages above this fail the connection.
        size_t maxMessageSize { size_t(32) << 20 };
        // A PEM file of authorities trusted besides the system's (tests); empty for none.
        std::string extraCaFile;
    };
    // Process-wide; read when a client opens.
    static void setSettings(Settings settings);
    static Settings settings();

    // A client for `url` whose reports run on `queue`. Nothing happens before open().
    WebSocketClient(WebSocketQueue& queue, std::string url);
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // The delegate is not owned; clearing it (any thread, the delegate's own reports included)
    // waits for a report in progress on another thread, so that no report reaches a delegate
    // after this returns.
    void setDelegate(Delegate* delegate);

    // What the opening handshake asks for besides the URL; set before open. A server that picks
    // a subprotocol that was not offered fails the connection. Header names must be tokens and
    // values free of line breaks (others are left out), and never replace the handshake's own.
    void setProtocols(std::vector<std::string> protocols);
    void setHeaders(std::vector<std::pair<std::string, std::string>> headers);

    // A URL that cannot be parsed, or whose scheme is neither ws nor wss, fails after open
    // returned.
    void open();
    // Starts the closing handshake with `code` (0 for a close frame without one) and `reason`;
    // before the connection is open, fails it ("closed before the connection was established").
    void close(int code = 1000, std::string reason = {});
    // Sent in order once open; dropped with a log line before that and after the close.
    void sendText(std::string text);
    void sendBinary(std::string bytes);

private:
    struct Connection;
    std::shared_ptr<Connection> m_connection;
};

// The serial queue of the sockets: one thread, named "com.vesko.jsthread", that runs the
// sockets' I/O and their reports, and closures posted to it. The destructor joins the thread,
// then fails every connection still open (that last report runs on the destroying thread).
class WebSocketQueue {
public:
    WebSocketQueue();
    ~WebSocketQueue();
    WebSocketQueue(const WebSocketQueue&) = delete;
    WebSocketQueue& operator=(const WebSocketQueue&) = delete;

    void post(std::function<void()> function);
    bool isCurrent() const;

    struct Core;
    const std::shared_ptr<Core>& core() const { return m_core; }

private:
    std::shared_ptr<Core> m_core;
};

} // namespace platform
