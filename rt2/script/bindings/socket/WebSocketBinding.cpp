#include "rt2/script/bindings/socket/WebSocketBinding.h"

#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/socket/WebSocket.h"

namespace vesko {

namespace {

WebSocket* thisSocket(JSContextRef context, JSObjectRef object)
{
    return nativeThis<WebSocket>(context, object, webSocketClass());
}

JSObjectRef construct(JSContextRef context, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    auto* socket = new WebSocket;
    CoreObject::makeScriptWrapper(context, webSocketClass(), socket);
    JSObjectRef wrapper = socket->scriptObject();
    socket->release(); // the binding keeps it while the script object lives
    return wrapper;
}

JSValueRef open(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (WebSocket* socket = thisSocket(context, thisObject)) {
        std::string url = argText(context, argc, argv, 0);
        std::string protocols = argText(context, argc, argv, 1);
        ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 2);
        socket->open(url, protocols, callback.get());
    }
    return noValue();
}

JSValueRef send(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (WebSocket* socket = thisSocket(context, thisObject); socket && argc > 0)
        socket->send(ScriptValue::fromScriptAuto(context, argv[0]));
    return noValue();
}

JSValueRef close(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    if (WebSocket* socket = thisSocket(context, thisObject))
        socket->close();
    return noValue();
}

constexpr unsigned kFunctionAttributes = kJSPropertyAttributeDontDelete;

const JSStaticFunction kFunctions[] = {
    { "open", open, kFunctionAttributes },
    { "send", send, kFunctionAttributes },
    { "close", close, kFunctionAttributes },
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
