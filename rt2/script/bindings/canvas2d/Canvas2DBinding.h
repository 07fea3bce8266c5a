#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vesko {

// The script class "CanvasRenderingContext2D" (on vesko_native): the native entry points the
// built-in script's 2D adapter builds the browser API on. Objects are made only by the canvas.
JSClassRef canvasRenderingContext2DClass();
void registerCanvas2DBinding(JSContextRef context, JSObjectRef target);
// Adds the registration to the engine's binding table (once per process).
void addCanvas2DBindingHook();
// The binding, the canvas factory and the runtime's part of 2D canvases.
struct Canvas2DHost;
void installCanvas2D(Canvas2DHost host);

} // namespace vesko
