#pragma once

#include <string>

#include "rt2/core/object/CoreObject.h"

namespace vesko {

class ScriptValue;

// The native side of the script class WebSocket.
//
// Minimal version: there is no connection yet; open reports an error and the close to the
// listener at once. The full socket replaces this file.
class WebSocket : public CoreObject {
public:
    enum ReadyState { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

    WebSocket() = default;
    ~WebSocket() override;

    void open(const std::string& url, const std::string& protocol, CoreObject* listener);
    void send(const ScriptValue& data) { }
    void close();

    int readyState() const { return m_readyState; }

private:
    CoreObject* m_listener { nullptr };
    int m_readyState { Connecting };
};

} // namespace vesko
