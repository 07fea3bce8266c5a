#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vesko {

// The script classes "NativeAudio" and "NativeVideo" (properties of vesko_native). Scripts make
// their objects with new; the script object keeps the native one alive.
JSClassRef nativeAudioClass();
JSClassRef nativeVideoClass();
void registerMediaBindings(JSContextRef context, JSObjectRef target);
// Adds registerMediaBindings to the engine's start (media slot).
void addMediaBindingHook();

} // namespace vesko
