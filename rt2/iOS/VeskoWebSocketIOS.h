#pragma once

#include <memory>
#include <string>

#include "platform/websocket/WebSocketClient.h"
#include "rt2/socket/WebSocketImpl.h"

// The platform-facing side of a script WebSocket: drives the platform client and turns its
// reports (on the sockets' queue) into the bridge's event entries. It holds one reference of
// the bridge from creation until the client's final report (a failure or a close).
class VeskoWebSocketIOS : public vesko::WebSocketTransport, private platform::WebSocketClient::Delegate {
public:
    VeskoWebSocketIOS(const std::string& url, const vesko::WebSocketHandshake& handshake,
        vesko::WebSocketImplBase* bridge, platform::WebSocketQueue& queue);
    ~VeskoWebSocketIOS() override;

    void open() override;
    void close(int code, std::string reason) override;
    void destroy() override;
    void sendMessage(std::string text) override;
    void sendData(std::string bytes) override;

private:
    void webSocketDidOpen(std::string protocol) override;
    void webSocketDidSend(size_t bytes) override;
    void webSocketDidReceiveText(std::string text) override;
    void webSocketDidReceiveBinary(std::string bytes) override;
    void webSocketDidFail(std::string description) override;
    void webSocketDidLoseConnection(std::string description) override;
    void webSocketDidClose(int code, std::string reason) override;

    // Null after the final report.
    vesko::WebSocketImplBase* _wsImpl;
    std::unique_ptr<platform::WebSocketClient> m_websocket;
};
