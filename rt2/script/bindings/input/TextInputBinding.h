#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vesko {

// The script class "TextInput", whose one object is vesko_native.textInput; made only by native
// code (constructing one throws "TypeError: function is not a constructor"). Functions:
// show(type, id, json), hide(), setBound(json), setText(text, colour).
JSClassRef textInputClass();
void registerTextInputBinding(JSContextRef context, JSObjectRef target);
// Adds registerTextInputBinding to the engine's start (text input slot).
void addTextInputBindingHook();

} // namespace vesko
