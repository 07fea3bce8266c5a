#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vesko {

// The script class "NativeAudioGraph" (a property of vesko_native): the native audio graph that
// the built-in script's AudioContext and OfflineAudioContext drive by node and buffer ids.
JSClassRef nativeAudioGraphClass();
void registerWebAudioBindings(JSContextRef context, JSObjectRef target);

} // namespace vesko
