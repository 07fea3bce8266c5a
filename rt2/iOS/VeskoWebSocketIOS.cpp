/*
 * Adapts the platform WebSocket client to the runtime's transport interface. The constructor gives
 * the client the handshake's protocols and headers, becomes its delegate and retains the bridge.
 * Each delegate callback forwards one report to the bridge. The failure, lost-connection and close
 * reports swap _wsImpl to null before calling, so any report that arrives after them is dropped.
 */
#include "rt2/iOS/VeskoWebSocketIOS.h"

#include <utility>

VeskoWebSocketIOS::VeskoWebSocketIOS(const std::string& url, const vesko::WebSocketHandshake& handshake,
    vesko::WebSocketImplBase* bridge, platform::WebSocketQueue& queue)
    : _wsImpl(bridge)
    , m_websocket(std::make_unique<platform::WebSocketClient>(queue, url))
{
    m_websocket->setDelegate(this);
    m_websocket->setProtocols(handshake.protocols);
    m_websocket->setHeaders(handshake.headers);
    _wsImpl->retain();
}

VeskoWebSocketIOS::~VeskoWebSocketIOS()
{
    // Detaching the delegate stops the client from calling back into an object being destroyed.
    m_websocket->setDelegate(nullptr);
}

void VeskoWebSocketIOS::open()
{
    m_websocket->open();
}

void VeskoWebSocketIOS::close(int code, std::string reason)
{
    m_websocket->close(code, std::move(reason));
}

void VeskoWebSocketIOS::destroy()
{
    // 1001 is the WebSocket "going away" close code, sent with an empty reason.
    m_websocket->close(1001, std::string());
}

void VeskoWebSocketIOS::sendMessage(std::string text)
{
    m_websocket->sendText(std::move(text));
}

void VeskoWebSocketIOS::sendData(std::string bytes)
{
    m_websocket->sendBinary(std::move(bytes));
}

void VeskoWebSocketIOS::webSocketDidOpen(std::string protocol)
{
    // Null once a final report has run, so a late open, send or message report goes nowhere.
    if (_wsImpl)
        _wsImpl->onOpen(std::move(protocol));
}

void VeskoWebSocketIOS::webSocketDidSend(size_t bytes)
{
    if (_wsImpl)
        _wsImpl->onSent(bytes);
}

void VeskoWebSocketIOS::webSocketDidReceiveText(std::string text)
{
    if (_wsImpl)
        _wsImpl->onMessage(std::move(text));
}

void VeskoWebSocketIOS::webSocketDidReceiveBinary(std::string bytes)
{
    if (_wsImpl)
        _wsImpl->onBinaryMessage(std::move(bytes));
}

// The final reports give the bridge's reference back last: that may delete the bridge and,
// with it, this object, so nothing of it is touched afterwards.
void VeskoWebSocketIOS::webSocketDidFail(std::string description)
{
    vesko::WebSocketImplBase* bridge = std::exchange(_wsImpl, nullptr);
    if (!bridge)
        return;
    // The error is reported before the close, so the bridge sees both in that order.
    bridge->onError(std::move(description));
    bridge->onClose(1006, std::string(), false);
}

// A connection that went away is closed uncleanly (1006), without an error: the protocol did
// not fail.
void VeskoWebSocketIOS::webSocketDidLoseConnection(std::string)
{
    vesko::WebSocketImplBase* bridge = std::exchange(_wsImpl, nullptr);
    if (bridge)
        bridge->onClose(1006, std::string(), false);
}

void VeskoWebSocketIOS::webSocketDidClose(int code, std::string reason)
{
    vesko::WebSocketImplBase* bridge = std::exchange(_wsImpl, nullptr);
    // Only a close reported here counts as clean (true), and it carries the peer's code and
    // reason.
    if (bridge)
        bridge->onClose(code, std::move(reason), true);
}
