#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vesko {

// The script class "WebSocket" (vesko_native.WebSocket): constructible with any arguments;
// open(url, protocols, callback), send(data) and close().
JSClassRef webSocketClass();
void registerWebSocketBinding(JSContextRef context, JSObjectRef target);
// Adds registerWebSocketBinding to the engine's start (file-system and WebSocket slot).
void addWebSocketBindingHook();

} // namespace vesko
