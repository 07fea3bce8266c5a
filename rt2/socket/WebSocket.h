#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptRef.h"

namespace vesko {

class ScriptValue;
class WebSocketImpl;

// The native side of the script class WebSocket: one connection, opened once, reporting to the
// callback object's "onOpen"(protocol), "onMsg"(data), "onError"(text) and
// "onClose"(code, reason, wasClean) on the main thread.
class WebSocket : public CoreObject {
public:
    enum ReadyState { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

    WebSocket() = default;
    ~WebSocket() override;

    // A second open only swaps the callback object. `protocols` is the comma-separated list of
    // subprotocols offered; `headers` go with the handshake.
    void open(const std::string& url, const std::string& protocols, CoreObject* callback,
        std::vector<std::pair<std::string, std::string>> headers = {});
    // A string as a text frame, a typed array or ArrayBuffer as a binary frame of its bytes. The
    // bytes count in the buffered amount until they left.
    void send(const ScriptValue& data);
    // `code` 0 closes without a code; a socket not open yet fails (an error, then a close 1006).
    void close(int code = 0, std::string reason = {});

    int readyState() const { return m_readyState; }
    size_t bufferedAmount() const { return m_bufferedAmount; }

    // Whether a page may close with `code`: 1000, or 3000 to 4999.
    static bool isValidCloseCode(int code) { return code == 1000 || (code >= 3000 && code <= 4999); }

    // ":" and the run of "/" and "\" after its first occurrence become "://".
    static std::string normalizeUrl(const std::string& url);

    // The bridge's deliveries (main thread).
    void onOpen(const std::string& protocol);
    void onSent(size_t bytes);
    void onMessage(const std::string& text);
    void onBinaryMessage(const std::string& bytes);
    void onError(const std::string& description);
    void onClose(int code, const std::string& reason, bool clean);

private:
    void dropImpl();

    ScriptRef<CoreObject> m_callback;
    WebSocketImpl* m_impl { nullptr };
    int m_readyState { Connecting };
    size_t m_bufferedAmount { 0 };
};

} // namespace vesko
