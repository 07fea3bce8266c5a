#include "rt2/graphics/webgl/WebGLRenderingContextBase.h"

#include "rt2/graphics/webgl/WebGLObject.h"

namespace vesko {

WebGLRenderingContextBase::WebGLRenderingContextBase(
    NativeContext* nativeContext, HTMLCanvasElement* canvas, Type type)
    : RenderingContext(nativeContext, canvas, type)
{
}

WebGLRenderingContextBase::~WebGLRenderingContextBase() = default;

ObjectRef<WebGLTexture> WebGLRenderingContextBase::getSnapshotTexture()
{
    return {};
}

ObjectRef<WebGLTexture> WebGLRenderingContextBase::presentedPicture(bool)
{
    return {};
}

} // namespace vesko
