#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vesko {

// The plain object "fs" (vesko_native.fs): the 22 file functions over FileSystem. It exists in
// every run mode; without roots its functions report their refusals through the callbacks.
void registerFileSystemBinding(JSContextRef context, JSObjectRef target);
// Adds registerFileSystemBinding to the engine's start (file-system and WebSocket slot).
void addFileSystemBindingHook();

} // namespace vesko
