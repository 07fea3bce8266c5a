#pragma once

#include <JavaScriptCore/JavaScript.h>

#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/WebGLHost.h"

namespace vesko {

// The script classes of WebGL: the object classes, the extension classes and
// WebGLRenderingContext with its function table. Made once per process on first use.
JSClassRef webGLObjectClass();
JSClassRef webGLBufferClass();
JSClassRef webGLFramebufferClass();
JSClassRef webGLProgramClass();
JSClassRef webGLRenderbufferClass();
JSClassRef webGLShaderClass();
JSClassRef webGLTextureClass();
JSClassRef webGLVertexArrayObjectClass();
JSClassRef webGLExtensionClass();
JSClassRef webGLRenderingContextClass();
// WebGL 2's (WebGL2Bindings.cpp).
JSClassRef webGLSamplerClass();
JSClassRef webGLQueryClass();
JSClassRef webGLSyncClass();
JSClassRef webGLTransformFeedbackClass();
JSClassRef webGL2RenderingContextClass();
void registerWebGL2Bindings(JSContextRef context, JSObjectRef target);

// Sets the constructor objects on `target` (vesko_native), in the order scripts expect.
void registerWebGLBindings(JSContextRef context, JSObjectRef target);
// Adds the registration to the engine's binding table (once per process).
void addWebGLBindingHook();

// Everything the runtime does once, before its script engine starts, to offer WebGL: installs
// the host, makes canvas elements create WebGL contexts and adds the binding registration.
void installWebGL(WebGLHost host);

// The { name, size, type } object of getActiveAttrib and getActiveUniform (empty values when
// the entry was not found).
JSValueRef webGLActiveInfo(JSContextRef c, const GLState::ActiveInfo& info, bool found);

} // namespace vesko
