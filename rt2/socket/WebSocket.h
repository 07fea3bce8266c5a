#pragma once

#include <string>

#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptRef.h"

namespace vesko {

class ScriptValue;
class WebSocketImpl;

// The native side of the script class WebSocket: one connection, opened once, reporting to the
// callback object's "onOpen", "onMsg", "onError" and "onClose" on the main thread.
class WebSocket : public CoreObject {
public:
    enum ReadyState { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

    WebSocket() = default;
    ~WebSocket() override;

    // A second open only swaps the callback object. The protocols are not used.
    void open(const std::string& url, const std::string& protocols, CoreObject* callback);
    // A string as a text frame, a typed array or ArrayBuffer as a binary frame of its bytes.
    void send(const ScriptValue& data);
    void close();

    int readyState() const { return m_readyState; }

    // ":" and the run of "/" and "\" after its first occurrence become "://".
    static std::string normalizeUrl(const std::string& url);

    // The bridge's deliveries (main thread).
    void onOpen();
    void onMessage(const std::string& text);
    void onBinaryMessage(const std::string& bytes);
    void onError(const std::string& description);
    void onClose();

private:
    void dropImpl();

    ScriptRef<CoreObject> m_callback;
    WebSocketImpl* m_impl { nullptr };
    int m_readyState { Connecting };
};

} // namespace vesko
