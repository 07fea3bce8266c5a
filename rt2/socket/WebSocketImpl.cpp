/*
 * Implements the bridge's reference count and the hop from the sockets' queue to the main thread,
 * plus WebSocketImpl's forwarding to a transport made by a process-wide connector. Each event
 * entry checks for an owner under the mutex and, while there is one, posts a closure holding its
 * own BridgeRef; the closure checks for the owner again when it runs. onClose, the transport's
 * last report, gives the transport's reference back, either with its closure or at once when no
 * owner remains.
 */
#include "rt2/socket/WebSocketImpl.h"

#include <memory>
#include <utility>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/Url.h"
#include "rt2/socket/WebSocket.h"

namespace vesko {

namespace {

WebSocketConnector& connector()
{
    // Made on first use and empty until setConnector fills it, in which case connect does nothing.
    static WebSocketConnector instance;
    return instance;
}

// One counted reference of a bridge, for closures that cross to the main thread.
class BridgeRef {
public:
    // Each copy, including the ones std::function makes of a capturing closure, takes its own
    // reference and returns it when destroyed.
    explicit BridgeRef(WebSocketImplBase* bridge)
        : m_bridge(bridge)
    {
        m_bridge->retain();
    }
    BridgeRef(const BridgeRef& other)
        : BridgeRef(other.m_bridge)
    {
    }
    BridgeRef& operator=(const BridgeRef&) = delete;
    ~BridgeRef() { m_bridge->release(); }
    WebSocketImplBase* operator->() const { return m_bridge; }
    WebSocketImplBase* get() const { return m_bridge; }

private:
    WebSocketImplBase* m_bridge;
};

} // namespace

void WebSocketImplBase::release()
{
    // fetch_sub returns the previous count, so 1 means this was the last reference; acq_rel makes
    // earlier writes visible before the delete.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void WebSocketImplBase::clearOwner()
{
    // Under the same lock as postToOwner, so a queue thread either posts before this or sees no
    // owner.
    std::lock_guard lock(m_mutex);
    m_owner = nullptr;
}

bool WebSocketImplBase::postToOwner(std::function<void(WebSocket&)> deliver)
{
    std::lock_guard lock(m_mutex);
    if (!m_owner)
        return false;
    AsyncTaskSystem::postToMainLoop([bridge = BridgeRef(this), deliver = std::move(deliver)] {
        // Read again here because the owner may have been cleared between posting and running.
        if (WebSocket* owner = bridge->owner())
            deliver(*owner);
    });
    return true;
}

void WebSocketImplBase::onOpen(std::string protocol)
{
    postToOwner([protocol = std::move(protocol)](WebSocket& owner) { owner.onOpen(protocol); });
}

void WebSocketImplBase::onSent(size_t bytes)
{
    postToOwner([bytes](WebSocket& owner) { owner.onSent(bytes); });
}

void WebSocketImplBase::onMessage(std::string text)
{
    postToOwner([text = std::move(text)](WebSocket& owner) { owner.onMessage(text); });
}

void WebSocketImplBase::onBinaryMessage(std::string bytes)
{
    postToOwner([bytes = std::move(bytes)](WebSocket& owner) { owner.onBinaryMessage(bytes); });
}

void WebSocketImplBase::onError(std::string description)
{
    postToOwner([description = std::move(description)](WebSocket& owner) { owner.onError(description); });
}

void WebSocketImplBase::onClose(int code, std::string reason, bool clean)
{
    // A unique_lock so that it can be released before release(), which may delete this object and
    // its mutex.
    std::unique_lock lock(m_mutex);
    if (m_owner) {
        // The close closure delivers the event; the transport's reference goes back with the
        // closure, also when a main loop going down drops it without running it.
        std::shared_ptr<WebSocketImplBase> transportReference(
            this, [](WebSocketImplBase* bridge) { bridge->release(); });
        AsyncTaskSystem::postToMainLoop(
            [bridge = BridgeRef(this), transportReference, code, reason = std::move(reason), clean] {
                if (WebSocket* owner = bridge->owner())
                    owner->onClose(code, reason, clean);
                // Cleared after delivery so that any later report finds no owner.
                bridge->clearOwner();
            });
        return;
    }
    // With no owner, the reference goes back at once, after unlocking.
    lock.unlock();
    release();
}

WebSocketImpl::~WebSocketImpl()
{
    if (m_transport)
        m_transport->destroy();
}

void WebSocketImpl::setConnector(WebSocketConnector function)
{
    connector() = std::move(function);
}

void WebSocketImpl::connect(const std::string& url, const WebSocketHandshake& handshake)
{
    // Acts once. Without a connector, or when it returns null, the transport stays null and close
    // and the sends do nothing.
    if (m_transport || !connector())
        return;
    // Scripts write addresses as text, with spaces and non-ASCII characters in their paths and
    // queries; the handshake sends the escaped form.
    m_transport = connector()(percentEscapeUrl(url), handshake, this);
    if (m_transport)
        m_transport->open();
}

void WebSocketImpl::close(int code, std::string reason)
{
    if (m_transport)
        m_transport->close(code, std::move(reason));
}

void WebSocketImpl::sendText(std::string text)
{
    if (m_transport)
        m_transport->sendMessage(std::move(text));
}

void WebSocketImpl::sendBinary(std::string bytes)
{
    if (m_transport)
        m_transport->sendData(std::move(bytes));
}

} // namespace vesko
