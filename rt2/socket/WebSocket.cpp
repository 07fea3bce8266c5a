#include "rt2/socket/WebSocket.h"

namespace vesko {

namespace {

// Interned names of the listener's methods.
constexpr int kOnError = 20;
constexpr int kOnClose = 22;

} // namespace

WebSocket::~WebSocket()
{
    if (m_listener)
        m_listener->scriptRelease();
}

void WebSocket::open(const std::string& url, const std::string& protocol, CoreObject* listener)
{
    if (listener)
        listener->scriptRetain();
    if (m_listener)
        m_listener->scriptRelease();
    m_listener = listener;
    m_readyState = Closed;
    if (m_listener) {
        m_listener->invokeByIndex(kOnError, "WebSocket is not available");
        m_listener->invokeByIndex(kOnClose, "");
    }
}

void WebSocket::close()
{
    if (m_readyState == Connecting || m_readyState == Open)
        m_readyState = Closing;
}

} // namespace vesko
