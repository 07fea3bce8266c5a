#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vesko {

// The script classes "BatchObject" (made only natively) and "GLBatch" (`new GLBatch()`), on
// vesko_native after the WebGL classes.
JSClassRef batchObjectClass();
JSClassRef glBatchClass();
void registerGLBatchBindings(JSContextRef context, JSObjectRef target);
// Adds the registration to the engine's binding table, after WebGL's (once per process).
void addGLBatchBindingHook();

} // namespace vesko
