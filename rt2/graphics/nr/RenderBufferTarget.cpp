/*
 * Manages one render-to-texture target. The first resize with a context creates a linear-filtered,
 * edge-clamped RGBA texture and a framebuffer that uses it as colour attachment 0. Later resizes
 * reallocate the texture's storage at the new size and drop any depth-stencil renderbuffer.
 * ensureStencil attaches a combined depth-stencil renderbuffer on demand, so it does nothing until
 * a resize has created the framebuffer. The destructor deletes every object through the context
 * stored at creation.
 */
#include <GLES2/gl2.h>

#include "rt2/graphics/nr/NrRecords.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"

namespace vesko::nr {

RenderBufferTarget::~RenderBufferTarget()
{
    // Without a stored context nothing was ever created, so there is nothing to delete.
    if (!context)
        return;
    if (texture)
        context->deleteTexture(texture.get());
    if (framebuffer)
        context->deleteFramebuffer(framebuffer.get());
    if (depthStencil)
        context->deleteRenderbuffer(depthStencil.get());
}

void RenderBufferTarget::resize(WebGLRenderingContext* gl, int newWidth, int newHeight)
{
    // Only an exact zero is replaced, and this happens before the context check: resize(gl, 0,
    // 600) allocates a 3 x 600 texture.
    if (newWidth == 0)
        newWidth = 3;
    if (newHeight == 0)
        newHeight = 3;
    // With no context nothing changes, not even the stored width and height.
    if (!gl)
        return;
    if (!texture) {
        // The context is stored once; every later resize and ensureStencil uses this stored one,
        // not the `gl` argument.
        context = gl;
        width = newWidth;
        height = newHeight;
        texture = gl->createTexture();
        gl->bindTexture(GL_TEXTURE_2D, texture.get());
        // This unpack setting belongs to the whole context and stays set for later uploads through
        // it.
        gl->pixelStorei(GL_UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
        gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
        framebuffer = gl->createFramebuffer();
        gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
        gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 0);
        // The first call ends with the new texture and framebuffer still bound.
        return;
    }
    // The same size costs no GL work and keeps the depth-stencil buffer.
    if (newWidth == width && newHeight == height)
        return;
    width = newWidth;
    height = newHeight;
    context->bindTexture(GL_TEXTURE_2D, texture.get());
    context->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    // A renderbuffer of the old size no longer matches the texture, so it is deleted and the next
    // ensureStencil recreates it at the new size.
    if (depthStencil) {
        context->deleteRenderbuffer(depthStencil.get());
        depthStencil = nullptr;
    }
}

void RenderBufferTarget::ensureStencil()
{
    if (!framebuffer || depthStencil || !context)
        return;
    context->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    depthStencil = context->createRenderbuffer();
    context->bindRenderbuffer(GL_RENDERBUFFER, depthStencil.get());
    context->renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_STENCIL_WEBGL, width, height);
    // WebGL takes a depth-stencil buffer at its combined point only (it fills GL's two).
    context->framebufferRenderbuffer(
        GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT_WEBGL, GL_RENDERBUFFER, depthStencil.get());
}

} // namespace vesko::nr
