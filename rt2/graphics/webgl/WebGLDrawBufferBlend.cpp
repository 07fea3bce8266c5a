// Blending and colour masks per draw buffer (OES_draw_buffers_indexed,
// https://registry.khronos.org/webgl/extensions/OES_draw_buffers_indexed/).

#include "platform/gl/GLApi.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"

namespace vesko {

// Gate for every indexed setter. It reports INVALID_OPERATION when the extension is not enabled or
// the platform GL API has no colorMaskiOES entry point, and INVALID_VALUE when index is at or past
// maxDrawBuffers (with 8 draw buffers, index 8 fails). It returns true only when both tests pass,
// so callers may index m_drawBufferBlend with index afterwards.
bool WebGLRenderingContext::checkDrawBufferIndex(const char* call, GLuint index)
{
    if (!extensionEnabled(WebGLExtensionRegistry::kDrawBuffersIndexed) || !platform::glApi.colorMaskiOES) {
        reportError(call, GL_INVALID_OPERATION, "extension not enabled");
        return false;
    }
    // The extension test comes first, so an out-of-range index on a context without the extension
    // reports INVALID_OPERATION, not INVALID_VALUE.
    if (index >= static_cast<GLuint>(maxDrawBuffers())) {
        reportError(call, GL_INVALID_VALUE, "index out of range");
        return false;
    }
    return true;
}

// Draw buffer 0's state is what GL's calls without an index answer: the state mirror keeps it.
void WebGLRenderingContext::noteDrawBufferBlendChange()
{
    // Called after every indexed change so that the recorded blend enable, factors and mask always
    // follow buffer 0.
    const DrawBufferBlend& first = m_drawBufferBlend[0];
    GLState::recordCapability(GL_BLEND, first.blend);
    GLState::recordBlendFunc(first.srcRGB, first.dstRGB, first.srcAlpha, first.dstAlpha);
    GLState::recordColorMask(first.mask);
    // The split flag is recomputed from scratch on each change: it is true when any buffer differs
    // from buffer 0 (buffer 0 always compares equal to itself). Example: all buffers equal except
    // buffer 2's mask gives true; resetting buffer 2 to match gives false again.
    m_drawBufferBlendSplit = false;
    for (const DrawBufferBlend& buffer : m_drawBufferBlend)
        m_drawBufferBlendSplit = m_drawBufferBlendSplit || !(buffer == first);
}

// Re-sends each buffer's recorded enable, equations, factors and mask through the indexed entry
// points. It does nothing when all buffers match buffer 0 or colorMaskiOES is missing. The loop
// stops at the smaller of maxDrawBuffers and kColorPointCount.
void WebGLRenderingContext::issueDrawBufferBlend()
{
    if (!m_drawBufferBlendSplit || !platform::glApi.colorMaskiOES)
        return;
    const int count = maxDrawBuffers();
    for (int i = 0; i < count && i < WebGLFramebuffer::kColorPointCount; ++i) {
        const DrawBufferBlend& buffer = m_drawBufferBlend[static_cast<size_t>(i)];
        const auto index = static_cast<GLuint>(i);
        (buffer.blend ? platform::glApi.enableiOES : platform::glApi.disableiOES)(GL_BLEND, index);
        platform::glApi.blendEquationSeparateiOES(index, buffer.equationRGB, buffer.equationAlpha);
        platform::glApi.blendFuncSeparateiOES(
            index, buffer.srcRGB, buffer.dstRGB, buffer.srcAlpha, buffer.dstAlpha);
        platform::glApi.colorMaskiOES(index, buffer.mask[0], buffer.mask[1], buffer.mask[2], buffer.mask[3]);
    }
}

// Runs begin, then the target test, then the index test. GL and the recorded state change only
// after all three pass, so a rejected call leaves both as they were.
void WebGLRenderingContext::enablei(GLenum target, GLuint index)
{
    if (!begin())
        return;
    if (target != GL_BLEND) {
        reportError("enableiOES", GL_INVALID_ENUM, "target must be BLEND");
        return;
    }
    if (!checkDrawBufferIndex("enableiOES", index))
        return;
    platform::glApi.enableiOES(target, index);
    m_drawBufferBlend[index].blend = true;
    noteDrawBufferBlendChange();
}

// Same sequence as enablei, recording false.
void WebGLRenderingContext::disablei(GLenum target, GLuint index)
{
    if (!begin())
        return;
    if (target != GL_BLEND) {
        reportError("disableiOES", GL_INVALID_ENUM, "target must be BLEND");
        return;
    }
    if (!checkDrawBufferIndex("disableiOES", index))
        return;
    platform::glApi.disableiOES(target, index);
    m_drawBufferBlend[index].blend = false;
    noteDrawBufferBlendChange();
}

// Uses one mode for both RGB and alpha, so errors carry the name blendEquationSeparateiOES.
void WebGLRenderingContext::blendEquationi(GLuint index, GLenum mode)
{
    blendEquationSeparatei(index, mode, mode);
}

void WebGLRenderingContext::blendEquationSeparatei(GLuint index, GLenum modeRGB, GLenum modeAlpha)
{
    // The first failing test in this order stops the call before GL or the record changes.
    if (!begin() || !checkDrawBufferIndex("blendEquationSeparateiOES", index)
        || !checkBlendEquations("blendEquationSeparateiOES", modeRGB, modeAlpha))
        return;
    platform::glApi.blendEquationSeparateiOES(index, modeRGB, modeAlpha);
    m_drawBufferBlend[index].equationRGB = modeRGB;
    m_drawBufferBlend[index].equationAlpha = modeAlpha;
    noteDrawBufferBlendChange();
}

// Uses one factor pair for RGB and alpha, reported as blendFuncSeparateiOES.
void WebGLRenderingContext::blendFunci(GLuint index, GLenum src, GLenum dst)
{
    blendFuncSeparatei(index, src, dst, src, dst);
}

void WebGLRenderingContext::blendFuncSeparatei(
    GLuint index, GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha)
{
    if (!begin() || !checkDrawBufferIndex("blendFuncSeparateiOES", index)
        || !checkBlendFactors("blendFuncSeparateiOES", srcRGB, dstRGB, srcAlpha, dstAlpha))
        return;
    platform::glApi.blendFuncSeparateiOES(index, srcRGB, dstRGB, srcAlpha, dstAlpha);
    DrawBufferBlend& buffer = m_drawBufferBlend[index];
    buffer.srcRGB = srcRGB;
    buffer.dstRGB = dstRGB;
    buffer.srcAlpha = srcAlpha;
    buffer.dstAlpha = dstAlpha;
    noteDrawBufferBlendChange();
}

// Only the index is validated; any four booleans are accepted.
void WebGLRenderingContext::colorMaski(GLuint index, bool r, bool g, bool b, bool a)
{
    if (!begin() || !checkDrawBufferIndex("colorMaskiOES", index))
        return;
    platform::glApi.colorMaskiOES(index, r, g, b, a);
    m_drawBufferBlend[index].mask = { r, g, b, a };
    noteDrawBufferBlendChange();
}

// Answers from the recorded per-buffer state and never queries GL. Every failure returns a null
// object.
ScriptValue WebGLRenderingContext::getDrawBufferParameter(GLenum pname, GLuint index)
{
    // Without the extension these names are no indexed state at all.
    if (!extensionEnabled(WebGLExtensionRegistry::kDrawBuffersIndexed)) {
        reportError("getIndexedParameter", GL_INVALID_ENUM, "invalid target");
        return ScriptValue::fromObject(nullptr);
    }
    // The index is tested before pname, so a bad index combined with a bad pname reports
    // INVALID_VALUE.
    if (index >= static_cast<GLuint>(maxDrawBuffers())) {
        reportError("getIndexedParameter", GL_INVALID_VALUE, "index out of range");
        return ScriptValue::fromObject(nullptr);
    }
    const DrawBufferBlend& buffer = m_drawBufferBlend[index];
    switch (pname) {
    case GL_BLEND_EQUATION_RGB:
        return ScriptValue::fromNumber(buffer.equationRGB);
    case GL_BLEND_EQUATION_ALPHA:
        return ScriptValue::fromNumber(buffer.equationAlpha);
    case GL_BLEND_SRC_RGB:
        return ScriptValue::fromNumber(buffer.srcRGB);
    case GL_BLEND_DST_RGB:
        return ScriptValue::fromNumber(buffer.dstRGB);
    case GL_BLEND_SRC_ALPHA:
        return ScriptValue::fromNumber(buffer.srcAlpha);
    case GL_BLEND_DST_ALPHA:
        return ScriptValue::fromNumber(buffer.dstAlpha);
    case GL_COLOR_WRITEMASK: {
        // The four mask entries become a 4-byte Uint8Array of 1s and 0s; a mask of r, b, a on and
        // g off reads [1,0,1,1].
        const uint8_t mask[4] = { buffer.mask[0], buffer.mask[1], buffer.mask[2], buffer.mask[3] };
        return ScriptValue::fromTypedArray(ScriptValue::Uint8Array, mask, sizeof mask);
    }
    default:
        reportError("getIndexedParameter", GL_INVALID_ENUM, "invalid target");
        return ScriptValue::fromObject(nullptr);
    }
}

} // namespace vesko
