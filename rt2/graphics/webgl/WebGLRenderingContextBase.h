#pragma once

#include <cstdint>

#include "rt2/graphics/RenderingContext.h"

namespace vesko {

// The most texture memory one allocation of a page may take. GL's software rasteriser writes
// every byte of new storage before it answers, so a texture of gigabytes would hold the page's
// thread for many seconds and the process's memory with it; beyond this bound an allocation is
// refused with OUT_OF_MEMORY at once, as GL refuses what it cannot hold. A sixteenth of the
// machine's memory, between 64 MiB and 512 MiB.
uint64_t textureAllocationLimit();

// Whether GL hands new texture storage over already zeroed (the software rasteriser clears what
// it allocates), so that WebGL's reading of storage without data as zeros needs no upload.
bool newTextureStorageIsZeroed();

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
