/*
 * Implements the native side of the script WebSocket. open splits the offered subprotocols, makes
 * a WebSocketImpl bridge and connects it. send and close forward to that bridge. The bridge's
 * main-thread deliveries (onOpen through onClose) move m_readyState forward and call the callback
 * object. m_readyState never moves back, and only onClose sets Closed. Both the destructor and
 * dropImpl clear the bridge's owner before releasing this object's reference, so a report still
 * queued is dropped instead of reaching this object.
 */
#include "rt2/socket/WebSocket.h"

#include <algorithm>

#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/InternedNames.h"
#include "rt2/socket/WebSocketImpl.h"

namespace vesko {

WebSocket::~WebSocket()
{
    if (m_impl) {
        // The connection ends without any event to the script.
        WebSocketImpl* impl = m_impl;
        // Cleared first, so nothing posted after this point is delivered; 1001 is the protocol's
        // going-away code.
        m_impl = nullptr;
        impl->clearOwner();
        impl->close(1001, std::string());
        impl->release();
    }
}

std::string WebSocket::normalizeUrl(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos)
        return url;
    size_t end = colon + 1;
    while (end < url.size() && (url[end] == '/' || url[end] == '\\'))
        ++end;
    return url.substr(0, colon) + "://" + url.substr(end);
}

void WebSocket::open(const std::string& url, const std::string& protocols, CoreObject* callback,
    std::vector<std::pair<std::string, std::string>> headers)
{
    // Swapped before the guard, so a repeated open, or one after the close, only replaces the
    // callback.
    m_callback.reset(callback);
    if (m_impl || m_readyState == Closed)
        return;
    WebSocketHandshake handshake;
    handshake.headers = std::move(headers);
    size_t start = 0;
    // The loop runs while start <= size, so the piece after the last comma is still read. For
    // example, " a, b ,,c" yields the pieces " a", " b ", "" and "c", which become a, b and c
    // after trimming and skipping empties.
    while (start <= protocols.size()) {
        size_t comma = protocols.find(',', start);
        if (comma == std::string::npos)
            comma = protocols.size();
        std::string protocol = protocols.substr(start, comma - start);
        while (!protocol.empty() && protocol.front() == ' ')
            protocol.erase(0, 1);
        while (!protocol.empty() && protocol.back() == ' ')
            protocol.pop_back();
        if (!protocol.empty())
            handshake.protocols.push_back(std::move(protocol));
        start = comma + 1;
    }
    // The new bridge's initial count of 1 is this object's reference; dropImpl or the destructor
    // gives it back.
    m_impl = new WebSocketImpl(this);
    m_impl->connect(normalizeUrl(url), handshake);
}

void WebSocket::send(const ScriptValue& data)
{
    if (!m_impl)
        return;
    if (data.type() == ScriptValue::String) {
        // Takes count bytes rather than reading up to a terminator, so embedded NULs are kept.
        std::string text(data.payload.text ? data.payload.text : "", data.count);
        m_bufferedAmount += text.size();
        m_impl->sendText(std::move(text));
    } else if (data.isTypedArray()) {
        size_t length = data.byteLength();
        auto* bytes = static_cast<const char*>(data.payload.bytes);
        // A null payload sends an empty binary frame and adds nothing to the buffered amount.
        m_bufferedAmount += bytes ? length : 0;
        m_impl->sendBinary(bytes && length ? std::string(bytes, length) : std::string());
    }
}

void WebSocket::close(int code, std::string reason)
{
    if (m_readyState == Closing || m_readyState == Closed)
        return;
    m_readyState = Closing;
    // Any other nonzero code becomes 1000 (e.g. 2000 to 1000); 0 stays and means no code.
    if (code != 0 && !isValidCloseCode(code))
        code = 1000;
    if (m_impl)
        m_impl->close(code, std::move(reason));
}

void WebSocket::onOpen(const std::string& protocol)
{
    if (m_readyState != Connecting)
        return;
    m_readyState = Open;
    if (m_callback)
        m_callback->invokeByIndex(NameOnOpen, std::string_view(protocol));
}

void WebSocket::onSent(size_t bytes)
{
    // Clamped so the unsigned amount cannot wrap: buffered 5 and sent 8 gives 0.
    m_bufferedAmount -= std::min(bytes, m_bufferedAmount);
}

void WebSocket::onMessage(const std::string& text)
{
    // Messages still arrive while Closing, that is, after close() until onClose.
    if ((m_readyState == Open || m_readyState == Closing) && m_callback)
        m_callback->invokeByIndex(NameOnMsg, std::string_view(text));
}

void WebSocket::onBinaryMessage(const std::string& bytes)
{
    if ((m_readyState != Open && m_readyState != Closing) || !m_callback)
        return;
    ScriptValue buffer = ScriptValue::fromTypedArray(ScriptValue::ArrayBuffer, bytes.data(), bytes.size());
    // The ArrayBuffer is the sole argument, with undefined as this.
    CoreObject::callScriptMethodByIndex(m_callback.get(), ScriptValue::Undefined, NameOnMsg, 1, &buffer);
}

void WebSocket::onError(const std::string& description)
{
    if (m_readyState != Closed && m_callback)
        m_callback->invokeByIndex(NameOnError, std::string_view(description));
}

void WebSocket::dropImpl()
{
    if (!m_impl)
        return;
    WebSocketImpl* impl = m_impl;
    m_impl = nullptr;
    impl->clearOwner();
    impl->release();
}

void WebSocket::onClose(int code, const std::string& reason, bool clean)
{
    if (m_readyState == Closed)
        return;
    m_readyState = Closed;
    // Dropped before the callback runs, so a send or close made from onClose finds no bridge and
    // does nothing.
    dropImpl();
    // The callback may let the script drop this object: both stay alive to the end of the call.
    ScriptRef<CoreObject> callback = std::move(m_callback);
    retain();
    if (callback)
        callback->invokeByIndex(NameOnClose, code, std::string_view(reason), clean);
    release();
}

} // namespace vesko
