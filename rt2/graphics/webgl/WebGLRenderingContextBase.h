#pragma once

#include "rt2/graphics/RenderingContext.h"

namespace vesko {

// The abstract WebGL context: a rendering context with a WebGL version and a GL context it can
// be attached to. The rendering-context operations are empty here; the WebGL context fills them.
class WebGLRenderingContextBase : public RenderingContext {
public:
    WebGLRenderingContextBase(
        NativeContext* nativeContext, HTMLCanvasElement* canvas, Type type = Type::WebGL);
    ~WebGLRenderingContextBase() override;

    void resize(int width, int height) override { }
    std::string toDataURL() override { return {}; }
    void copyToTexture(GLuint texture, GLenum target, GLint level, GLenum format) override { }
    void copySubImage(GLuint texture, GLenum target, GLint level, GLint xOffset, GLint yOffset) override { }
    ObjectRef<WebGLTexture> getSnapshotTexture() override;
    ObjectRef<WebGLTexture> presentedPicture(bool shown) override;

    virtual int getVersion() { return 1; }
    virtual void attachGLContext(GLContext* gl) { }
};

} // namespace vesko
