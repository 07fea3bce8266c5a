/*
 * Exposes the native WebSocket to script as the class "WebSocket". construct makes a native socket
 * and its script wrapper. The four methods find that socket through thisSocket and forward
 * converted arguments to it. Every method but bufferedAmount returns undefined, and each one does
 * nothing when `this` is not a WebSocket wrapper. addWebSocketBindingHook puts
 * registerWebSocketBinding into the engine's file-system and WebSocket slot.
 */
#include "rt2/script/bindings/socket/WebSocketBinding.h"

#include <string>
#include <utility>
#include <vector>

#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/ValueRef.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/socket/WebSocket.h"

namespace vesko {

namespace {

// Null when `object` is not of webSocketClass; every method checks this before it touches the
// socket.
WebSocket* thisSocket(JSContextRef context, JSObjectRef object)
{
    return nativeThis<WebSocket>(context, object, webSocketClass());
}

// Any constructor arguments are ignored; url, protocols and headers reach the socket only through
// open().
JSObjectRef construct(JSContextRef context, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    auto* socket = new WebSocket;
    CoreObject::makeScriptWrapper(context, webSocketClass(), socket);
    JSObjectRef wrapper = socket->scriptObject();
    socket->release(); // the binding keeps it while the script object lives
    return wrapper;
}

// The own enumerable properties of an object as (name, text) pairs; nothing for a non-object.
std::vector<std::pair<std::string, std::string>> headerPairs(JSContextRef context, JSValueRef value)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!value || !JSValueIsObject(context, value))
        return pairs;
    JSObjectRef object = JSValueToObject(context, value, nullptr);
    if (!object)
        return pairs;
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(context, object);
    size_t count = JSPropertyNameArrayGetCount(names);
    // At most 256 properties are read and the rest are dropped. An object with 300 names yields
    // its first 256, in the engine's enumeration order.
    for (size_t i = 0; i < count && i < 256; ++i) {
        JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, i);
        // A getter that throws drops only that one header; its exception is swallowed here and not
        // passed to the caller.
        JSValueRef exception = nullptr;
        JSValueRef field = JSObjectGetProperty(context, object, name, &exception);
        if (exception || !field)
            continue;
        pairs.emplace_back(
            ValueRef(context, JSValueMakeString(context, name)).toUtf8(), ValueRef(context, field).toUtf8());
    }
    JSPropertyNameArrayRelease(names);
    return pairs;
}

// open(url, protocols, callback[, headers]): the protocols comma-separated; the headers an
// object of names and values.
JSValueRef open(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (WebSocket* socket = thisSocket(context, thisObject)) {
        std::string url = argText(context, argc, argv, 0);
        // A missing or undefined second argument gives ""; any other value goes through argText.
        std::string protocols
            = argc > 1 && !JSValueIsUndefined(context, argv[1]) ? argText(context, argc, argv, 1) : "";
        ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 2);
        // Headers are read only when a fourth argument exists; otherwise null goes to headerPairs,
        // which returns no pairs.
        auto headers = headerPairs(context, argc > 3 ? argv[3] : nullptr);
        socket->open(url, protocols, callback.get(), std::move(headers));
    }
    return noValue();
}

JSValueRef send(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    // send() with no argument does nothing; the first argument, whatever its type, is converted by
    // fromScriptAuto into one ScriptValue.
    if (WebSocket* socket = thisSocket(context, thisObject); socket && argc > 0)
        socket->send(ScriptValue::fromScriptAuto(context, argv[0]));
    return noValue();
}

// close([code[, reason]]): without a code the close frame carries none.
JSValueRef close(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    // The code and reason are converted before the receiver is checked. A missing or undefined
    // code becomes 0.
    int code = argc > 0 && !JSValueIsUndefined(context, argv[0]) ? argInt(context, argc, argv, 0) : 0;
    std::string reason
        = argc > 1 && !JSValueIsUndefined(context, argv[1]) ? argText(context, argc, argv, 1) : "";
    if (WebSocket* socket = thisSocket(context, thisObject))
        socket->close(code, std::move(reason));
    return noValue();
}

JSValueRef bufferedAmount(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    WebSocket* socket = thisSocket(context, thisObject);
    // Reads 0 when `this` is not a WebSocket; the native count is widened to double for the script
    // number.
    return JSValueMakeNumber(context, socket ? static_cast<double>(socket->bufferedAmount()) : 0);
}

// Scripts cannot delete these methods.
constexpr unsigned kFunctionAttributes = kJSPropertyAttributeDontDelete;

// The null entry ends the table, as JSClassDefinition's staticFunctions list requires.
const JSStaticFunction kFunctions[] = {
    { "open", open, kFunctionAttributes },
    { "send", send, kFunctionAttributes },
    { "close", close, kFunctionAttributes },
    { "bufferedAmount", bufferedAmount, kFunctionAttributes },
    { nullptr, nullptr, 0 },
};

const ScriptClassInfo kWebSocketInfo { "WebSocket", nullptr, nullptr, kFunctions, construct };

} // namespace

JSClassRef webSocketClass()
{
    return defineScriptClass(kWebSocketInfo);
}

void registerWebSocketBinding(JSContextRef context, JSObjectRef target)
{
    registerScriptClass(context, target, kWebSocketInfo);
}

void addWebSocketBindingHook()
{
    BindingRegistry::add(BindingSlot::FileSystemAndWebSocket, "WebSocket",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerWebSocketBinding(context, target);
        });
}

} // namespace vesko
