/*
 * Base of the WebGL rendering contexts: a RenderingContext tagged TypeWebGL whose snapshot texture
 * is empty unless something overrides it.
 */
#include "rt2/graphics/WebGLRenderingContextBase.h"

#include "rt2/graphics/WebGLObject.h"

namespace vesko {

WebGLRenderingContextBase::WebGLRenderingContextBase(NativeContext* nativeContext, HTMLCanvasElement* canvas)
    : RenderingContext(nativeContext, canvas, TypeWebGL)
{
}

WebGLRenderingContextBase::~WebGLRenderingContextBase() = default;

ObjectRef<WebGLTexture> WebGLRenderingContextBase::getSnapshotTexture()
{
    return {};
}

} // namespace vesko
