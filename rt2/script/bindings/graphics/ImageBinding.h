#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vesko {

// The script class "Image" (vesko_native.Image): the native image behind the built-in
// HTMLImageElement. Static functions loadByBase64(text), loadByPath(text) and dispose();
// read-only values width, height, isCompressed and imageId. `new Image()` makes a native image
// (which joins the image registry) bound to the new script object. A finished load calls the
// script object's "onload" or "onerror".
JSClassRef imageClass();
void registerImageBinding(JSContextRef context, JSObjectRef target);
// Adds registerImageBinding to the engine's start (image and 2D canvas slot).
void addImageBindingHook();

} // namespace vesko
