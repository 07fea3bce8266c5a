#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vesko {

class WebSocket;
class WebSocketImplBase;

// The connection under a bridge: the platform-facing adapter that drives the client and
// reports back through the bridge's event entries (on the sockets' queue).
class WebSocketTransport {
public:
    virtual ~WebSocketTransport() = default;
    virtual void open() = 0;
    // `code` 0 sends a close frame without a code.
    virtual void close(int code, std::string reason) = 0;
    // Ends the connection for good (the bridge is going away).
    virtual void destroy() = 0;
    virtual void sendMessage(std::string text) = 0;
    virtual void sendData(std::string bytes) = 0;
};

// What a page asks of the opening handshake besides the URL.
struct WebSocketHandshake {
    std::vector<std::string> protocols;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Makes the transport of a bridge for a URL; null when there is nothing to connect with (no
// native context). The transport takes its own reference of the bridge.
using WebSocketConnector = std::function<std::unique_ptr<WebSocketTransport>(
    const std::string& url, const WebSocketHandshake& handshake, WebSocketImplBase* bridge)>;

// The bridge between a script WebSocket (main thread) and its connection (the sockets' queue).
// Both sides hold a reference; the owner pointer is cleared under the lock when the WebSocket
// closes or goes away, so that the queue posts nothing for an owner that is gone. Every closure
// posted to the main thread holds a reference of its own, so a report still queued when the
// WebSocket is destroyed finds no owner and is dropped, never delivered to freed memory.
class WebSocketImplBase {
public:
    explicit WebSocketImplBase(WebSocket* owner)
        : m_owner(owner)
    {
    }
    virtual ~WebSocketImplBase() = default;
    WebSocketImplBase(const WebSocketImplBase&) = delete;
    WebSocketImplBase& operator=(const WebSocketImplBase&) = delete;

    void retain() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the bridge with the last reference.
    void release();
    int refCount() const { return m_refCount.load(); }

    // Main thread.
    void clearOwner();
    WebSocket* owner() const { return m_owner; }

    // The queue's event entries.
    void onOpen(std::string protocol);
    // A message of `bytes` bytes left (for the sender's buffered amount).
    void onSent(size_t bytes);
    void onMessage(std::string text);
    void onBinaryMessage(std::string bytes);
    void onError(std::string description);
    // The last report of a connection: gives the transport's reference back (after delivering
    // the close when the owner is still there). `clean` tells whether the closing handshake ended.
    void onClose(int code, std::string reason, bool clean);

private:
    // Posts `deliver` for the owner while there is one; returns whether it did.
    bool postToOwner(std::function<void(WebSocket&)> deliver);

    WebSocket* m_owner;
    std::mutex m_mutex;
    std::atomic<int> m_refCount { 1 };
};

class WebSocketImpl : public WebSocketImplBase {
public:
    using WebSocketImplBase::WebSocketImplBase;
    ~WebSocketImpl() override;

    // Installed once by the runtime (and by tests).
    static void setConnector(WebSocketConnector connector);

    // Main thread. connect acts once, and only when a connector gives a transport.
    void connect(const std::string& url, const WebSocketHandshake& handshake);
    void close(int code, std::string reason);
    void sendText(std::string text);
    void sendBinary(std::string bytes);

private:
    std::unique_ptr<WebSocketTransport> m_transport;
};

} // namespace vesko
