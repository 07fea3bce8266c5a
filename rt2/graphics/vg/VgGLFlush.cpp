// The GL back end's flush: one upload of the frame's vertices and indices, then every call in
// recording order through the GL state mirror, with the clip layer composited as clips end.
// Paths and text draw through the paint program or the subset of it their shader type needs,
// image runs and the clip layer through the image program; clears are scissored GL clears, or
// one draw of the zero program over many boxes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/gl/GLApi.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/vg/ImageCommand.h"
#include "rt2/graphics/vg/TextCommand.h"
#include "rt2/graphics/vg/VgGLBackend.h"

namespace vesko {

namespace {

constexpr GLuint kAllBits = 0xffffffffu;
constexpr GLuint kStencilBits = 0xff;
// Unknown to the caches, so that the next use sets the value.
constexpr GLuint kUnknownTexture = 0xffffffffu;
// A texture the back end did not bind (the glyphs'): unknown, but never the clip layer.
constexpr GLuint kForeignTexture = 0xfffffffeu;
// A quad's two triangles from its four vertices (left bottom, left top, right bottom, right top).
constexpr size_t kQuadPattern[6] = { 2, 1, 0, 1, 2, 3 };

// Whether two plain text calls' uniforms draw alike: the glyphs take the scissor, the inner
// colour and the stroke fields; the paint's matrix, outer colour and extent go unread.
bool sameTextPaint(const VgGLBackend::UniformBlock& a, const VgGLBackend::UniformBlock& b)
{
    auto same = [&](size_t from, size_t count) {
        return std::equal(a.begin() + std::ptrdiff_t(from), a.begin() + std::ptrdiff_t(from + count),
            b.begin() + std::ptrdiff_t(from));
    };
    // Scissor matrix (vec4 0-2), inner colour (6), scissor extent and scale (8), stroke, type (10).
    return same(0, 12) && same(24, 4) && same(32, 4) && same(40, 4);
}

} // namespace

// The smallest program of the paint family that draws a block's shader type (the last float of
// the block, truncated as the shader truncates it): merged solid fills, plain and box-gradient
// colours, text in a colour; the paint program for the rest. The stencil passes' white is in
// every program of the family but the text one, so a stencil pass keeps the program in use
// rather than switch twice for each concave fill.
VgGLBackend::Program VgGLBackend::paintProgramFor(const UniformBlock& block, Program active)
{
    switch (static_cast<int>(block[10 * 4 + 3])) {
    case 2:
        return active == Program::Text ? Program::VertexColour : active;
    case 8:
        return Program::VertexColour;
    case 0:
        return Program::Colour;
    case 5:
        return Program::Text;
    default:
        return Program::Paint;
    }
}

void VgGLBackend::ensureClipLayer()
{
    int width = static_cast<int>(m_viewWidth);
    int height = static_cast<int>(m_viewHeight);
    if (m_screenTarget) {
        width = ScreenMetrics::getScreenPixelWidth();
        height = ScreenMetrics::getScreenPixelHeight();
    }
    if (width <= 0 || height <= 0)
        return;
    bool make = m_layer.framebuffer == 0;
    bool resize = !make && !m_screenTarget && (width != m_layer.width || height != m_layer.height);
    if (!make && !resize)
        return;
    GLState::activeTexture(GL_TEXTURE0);
    if (make) {
        m_layer.framebuffer = GLState::genFramebuffer();
        m_layer.texture = GLState::genTexture();
        GLState::bindTexture(GL_TEXTURE_2D, m_layer.texture);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        GLState::bindTexture(GL_TEXTURE_2D, m_layer.texture);
    }
    platform::glApi.texImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_layer.framebuffer);
    GLState::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_layer.texture, 0);
    if (make && m_stencilRenderbuffer)
        GLState::framebufferRenderbuffer(
            GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencilRenderbuffer);
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_canvasFramebuffer);
    GLState::bindTexture(GL_TEXTURE_2D, 0);
    m_layer.width = width;
    m_layer.height = height;
    checkError("clip layer");
}

void VgGLBackend::setVertexBase(int base)
{
    if (base == m_vertexBase)
        return;
    auto offset = [](size_t bytes) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(bytes)); };
    size_t first = static_cast<size_t>(base) * sizeof(VgVertex);
    GLState::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(VgVertex), offset(first));
    GLState::vertexAttribPointer(
        1, 2, GL_FLOAT, GL_FALSE, sizeof(VgVertex), offset(first + 2 * sizeof(float)));
    if (m_colourOffset >= 0)
        GLState::vertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(VgVertex),
            offset((static_cast<size_t>(m_colourOffset) + static_cast<size_t>(base)) * sizeof(VgVertex)));
    m_vertexBase = base;
}

bool VgGLBackend::appendVertexColours()
{
    m_colourOffset = -1;
    bool any = false;
    for (const Call& call : m_calls)
        any = any || call.vertexColour;
    if (!any)
        return false;
    const size_t count = m_vertices.size();
    m_colourOffset = static_cast<int>(count);
    // Six more than the vertices: a draw of six vertices from client memory (text) reads
    // colours from its vertex base on.
    m_vertices.resize(count * 2 + 6, VgVertex { 0, 0, 0, 0 });
    for (const Call& call : m_calls) {
        if (!call.vertexColour)
            continue;
        for (int p = call.pathOffset; p < call.pathOffset + call.pathCount; ++p) {
            const PathRecord& path = m_paths[static_cast<size_t>(p)];
            const VgVertex colour { path.colour[0], path.colour[1], path.colour[2], path.colour[3] };
            std::fill_n(m_vertices.begin() + std::ptrdiff_t(count) + path.fillOffset, path.fillCount, colour);
            std::fill_n(
                m_vertices.begin() + std::ptrdiff_t(count) + path.stripOffset, path.stripCount, colour);
        }
    }
    return true;
}

bool VgGLBackend::uploadFrame()
{
    const bool colours = appendVertexColours();
    GLState::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    GLState::bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertices.size() * sizeof(VgVertex)),
        m_vertices.data(), GL_STREAM_DRAW);
    GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    m_boundIndexBuffer = m_indexBuffer;
    if (m_wideIndices) {
        GLState::bufferData(GL_ELEMENT_ARRAY_BUFFER,
            static_cast<GLsizeiptr>(m_indices.size() * sizeof(uint32_t)), m_indices.data(), GL_STREAM_DRAW);
    } else {
        m_indices16.resize(m_indices.size());
        for (size_t i = 0; i < m_indices.size(); ++i)
            m_indices16[i] = static_cast<uint16_t>(m_indices[i]);
        GLState::bufferData(GL_ELEMENT_ARRAY_BUFFER,
            static_cast<GLsizeiptr>(m_indices16.size() * sizeof(uint16_t)), m_indices16.data(),
            GL_STREAM_DRAW);
    }
    m_buffers = Buffers::Frame;
    GLState::enableVertexAttribArray(0);
    GLState::enableVertexAttribArray(1);
    if (colours)
        GLState::enableVertexAttribArray(2);
    m_vertexBase = -1;
    setVertexBase(0);
    return true;
}

void VgGLBackend::setUniforms(int uniformOffset, int image)
{
    const UniformBlock& block = m_uniforms[static_cast<size_t>(uniformOffset)];
    if (paintFamily(m_activeProgram))
        useProgram(paintProgramFor(block, m_activeProgram));
    const VgGLPaintSubset* subset = paintSubset(m_activeProgram);
    GLState::uniform4fv(subset ? subset->locFrag : m_programs->locFrag, kUniformVec4Count, block.data());
    GLuint texture = 0;
    if (image != 0) {
        if (const TextureRecord* record = findTexture(image))
            texture = record->texture;
    }
    // A paint without an image samples nothing: whatever is bound may stay, unless it is (or
    // may be) the clip layer, which the draw may be rendering into.
    if (texture == 0 && m_boundTexture != kUnknownTexture && m_boundTexture != m_layer.texture)
        return;
    bindTexture(texture);
    checkError("tex paint tex");
}

void VgGLBackend::useProgram(Program program)
{
    if (program == m_activeProgram)
        return;
    m_activeProgram = program;
    if (program == Program::Paint) {
        GLState::useProgram(m_programs->program);
        return;
    }
    bool& ready = m_programReady[static_cast<size_t>(program)];
    if (const VgGLPaintSubset* subset = paintSubset(program)) {
        GLState::useProgram(subset->program);
        if (std::exchange(ready, true))
            return;
        // Once per flush, on the subset's first draw: the uniforms the paint program got at its start.
        if (subset->locTex >= 0)
            GLState::uniform1i(subset->locTex, 0);
        GLfloat viewSize[2] = { m_viewWidth, m_viewHeight };
        GLState::uniform2fv(subset->locViewSize, 1, viewSize);
        GLState::uniform1i(subset->locFlipY, m_flipY);
        return;
    }
    if (program == Program::Zero) {
        GLState::useProgram(m_programs->zeroProgram);
        if (std::exchange(ready, true))
            return;
        GLfloat viewSize[2] = { m_viewWidth, m_viewHeight };
        GLState::uniform2fv(m_programs->locZeroViewSize, 1, viewSize);
        GLState::uniform1i(m_programs->locZeroFlipY, m_flipY);
        return;
    }
    if (program == Program::Shadow) {
        GLState::useProgram(m_programs->shadowProgram);
        GLState::uniform1i(m_programs->locShadowBackdrop, 0);
        GLState::uniform1i(m_programs->locShadowSource, 1);
        GLfloat viewSize[2] = { m_viewWidth, m_viewHeight };
        GLState::uniform2fv(m_programs->locShadowViewSize, 1, viewSize);
        GLState::uniform1i(m_programs->locShadowFlipY, m_flipY);
        return;
    }
    if (program == Program::Blend) {
        GLState::useProgram(m_programs->blendProgram);
        GLState::uniform1i(m_programs->locBlendBackdrop, 0);
        GLState::uniform1i(m_programs->locBlendSource, 1);
        GLfloat viewSize[2] = { m_viewWidth, m_viewHeight };
        GLState::uniform2fv(m_programs->locBlendViewSize, 1, viewSize);
        GLState::uniform1i(m_programs->locBlendFlipY, m_flipY);
        return;
    }
    GLState::useProgram(m_programs->imageProgram);
    if (std::exchange(ready, true))
        return;
    // Once per flush, on the first image: the uniforms the paint program got at its start.
    GLState::uniform1i(m_programs->locImageTex, 0);
    GLfloat viewSize[2] = { m_viewWidth, m_viewHeight };
    GLState::uniform2fv(m_programs->locImageViewSize, 1, viewSize);
    GLState::uniform1i(m_programs->locImageFlipY, m_flipY);
}

const VgGLPaintSubset* VgGLBackend::paintSubset(Program program) const
{
    switch (program) {
    case Program::Colour:
        return &m_programs->colour;
    case Program::VertexColour:
        return &m_programs->vertexColour;
    case Program::Text:
        return &m_programs->text;
    default:
        return nullptr;
    }
}

void VgGLBackend::setImageOpacity(float opacity)
{
    if (opacity == m_imageOpacity)
        return;
    platform::glApi.uniform1f(m_programs->locImageOpacity, opacity);
    m_imageOpacity = opacity;
}

void VgGLBackend::bindTexture(GLuint texture)
{
    if (texture == m_boundTexture)
        return;
    GLState::bindTexture(GL_TEXTURE_2D, texture);
    m_boundTexture = texture;
}

void VgGLBackend::setStencilMask(GLuint mask)
{
    if (mask == m_stencilMask)
        return;
    GLState::stencilMask(mask);
    m_stencilMask = mask;
}

void VgGLBackend::setStencilFunc(GLenum func, GLint ref, GLuint mask)
{
    if (func == m_stencilFunc && ref == m_stencilFuncRef && mask == m_stencilFuncMask)
        return;
    GLState::stencilFunc(func, ref, mask);
    m_stencilFunc = func;
    m_stencilFuncRef = ref;
    m_stencilFuncMask = mask;
}

void VgGLBackend::setScissorTest(bool on)
{
    if (on == m_scissorTest)
        return;
    if (on)
        GLState::enable(GL_SCISSOR_TEST);
    else
        GLState::disable(GL_SCISSOR_TEST);
    m_scissorTest = on;
}

void VgGLBackend::unscissor()
{
    if (!m_scissorTest || m_scissorWholeView)
        return;
    // Draws never reach beyond the viewport: a box over all of it cuts nothing, and costs one
    // call where turning the test off and on again around each clear costs two.
    const GLState::Box viewport = GLState::current() ? GLState::current()->viewportBox() : GLState::Box {};
    if (!viewport.isSet()) {
        setScissorTest(false);
        return;
    }
    GLState::scissor(viewport.x, viewport.y, viewport.width, viewport.height);
    m_scissorWholeView = true;
}

void VgGLBackend::setBlend(const std::array<GLenum, 4>& blend)
{
    if (blend == m_blend)
        return;
    GLState::blendFuncSeparate(blend[0], blend[1], blend[2], blend[3]);
    m_blend = blend;
}

void VgGLBackend::drawTriangles(const Call& call)
{
    if (call.triangleIndexCount <= 0)
        return;
    setVertexBase(call.vertexBase);
    m_lastStats.triangles += call.triangleIndexCount / 3;
    size_t size = m_wideIndices ? sizeof(uint32_t) : sizeof(uint16_t);
    GLState::drawElements(GL_TRIANGLES, call.triangleIndexCount,
        m_wideIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
        reinterpret_cast<const void*>(
            static_cast<uintptr_t>(static_cast<size_t>(call.triangleIndexOffset) * size)));
}

void VgGLBackend::drawStrip(const Call& call)
{
    if (call.stripIndexCount <= 0)
        return;
    setVertexBase(call.vertexBase);
    m_lastStats.triangles += call.stripIndexCount - 2;
    size_t size = m_wideIndices ? sizeof(uint32_t) : sizeof(uint16_t);
    GLState::drawElements(GL_TRIANGLE_STRIP, call.stripIndexCount,
        m_wideIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
        reinterpret_cast<const void*>(
            static_cast<uintptr_t>(static_cast<size_t>(call.stripIndexOffset) * size)));
}

void VgGLBackend::clearStencilOnce()
{
    if (std::exchange(m_stencilClear, true))
        return;
    // All of the stencil, beyond the viewport and a group's box too: the next draw that counts
    // in it may reach anywhere.
    const bool scissored = m_scissorTest;
    setScissorTest(false);
    setStencilMask(kStencilBits);
    GLState::clear(GL_STENCIL_BUFFER_BIT);
    setScissorTest(scissored);
}

void VgGLBackend::drawStencilFill(const Call& call)
{
    clearStencilOnce();
    GLState::enable(GL_STENCIL_TEST);
    setStencilMask(kStencilBits);
    setStencilFunc(GL_ALWAYS, 0, kStencilBits);
    GLState::colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    setUniforms(call.uniformOffset, 0);
    checkError("fill simple");
    if (call.evenOdd) {
        GLState::stencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    } else {
        GLState::stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
        GLState::stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    }
    GLState::disable(GL_CULL_FACE);
    drawTriangles(call);
    GLState::enable(GL_CULL_FACE);

    GLState::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setUniforms(call.uniformOffset + 1, call.image);
    checkError("fill fill");
    if (m_flags & EdgeAntiAlias) {
        setStencilFunc(GL_EQUAL, 0, kStencilBits);
        GLState::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        drawStrip(call);
    }
    setStencilFunc(GL_NOTEQUAL, 0, kStencilBits);
    GLState::stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    if (call.coverCount > 0) {
        setVertexBase(call.vertexBase);
        GLState::drawArrays(GL_TRIANGLES, call.coverOffset - call.vertexBase, call.coverCount);
        m_lastStats.triangles += 2;
    }
    GLState::disable(GL_STENCIL_TEST);
}

void VgGLBackend::drawMaskFill(const Call& call)
{
    setUniforms(call.uniformOffset, 0);
    const TextureRecord* paint = call.image ? findTexture(call.image) : nullptr;
    if (paint) {
        GLState::activeTexture(GL_TEXTURE1);
        GLState::bindTexture(GL_TEXTURE_2D, paint->texture);
        GLState::activeTexture(GL_TEXTURE0);
    }
    bindTexture(call.maskTexture);
    checkError("mask fill");
    drawMaskQuad(call);
    if (paint) {
        GLState::activeTexture(GL_TEXTURE1);
        GLState::bindTexture(GL_TEXTURE_2D, 0);
        GLState::activeTexture(GL_TEXTURE0);
    }
}

void VgGLBackend::drawMaskQuad(const Call& call)
{
    if (m_vertexBase < 0 || m_vertexBase > call.firstVertex)
        setVertexBase(0);
    // A mirroring transform never turns the quad, but the flip of the frame may.
    GLState::disable(GL_CULL_FACE);
    GLState::drawArrays(GL_TRIANGLES, call.firstVertex - m_vertexBase, 6);
    GLState::enable(GL_CULL_FACE);
    m_lastStats.triangles += 2;
}

void VgGLBackend::drawConvexFill(const Call& call)
{
    setUniforms(call.uniformOffset, call.image);
    checkError("convex fill");
    drawTriangles(call);
    drawStrip(call);
}

void VgGLBackend::drawStroke(const Call& call)
{
    if (!(m_flags & StencilStrokes)) {
        setUniforms(call.uniformOffset, call.image);
        checkError("stroke fill");
        drawStrip(call);
        return;
    }
    clearStencilOnce();
    GLState::enable(GL_STENCIL_TEST);
    setStencilMask(kStencilBits);
    // Draws the solid centre once per pixel, marking what it drew.
    setStencilFunc(GL_EQUAL, 0, kStencilBits);
    GLState::stencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    setUniforms(call.uniformOffset + 1, call.image);
    checkError("stroke fill 0");
    drawStrip(call);
    // Then the anti-aliased edges where nothing was drawn yet.
    setUniforms(call.uniformOffset, call.image);
    setStencilFunc(GL_EQUAL, 0, kStencilBits);
    GLState::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    drawStrip(call);
    checkError("stroke fill 1");
    // And clears the marks.
    GLState::colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    setStencilFunc(GL_ALWAYS, 0, kStencilBits);
    GLState::stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    drawStrip(call);
    GLState::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLState::disable(GL_STENCIL_TEST);
}

// While a clip is in force everything draws into the clip layer, which starts as a copy of
// the canvas: operations that read the destination (clears, destination-out, source-atop) see
// the canvas's pixels. The layer goes back into the canvas, replacing its pixels within the
// intersection of the clips, when the clip stack changes and at the end of the frame.
void VgGLBackend::drawClipPush(const Call& call)
{
    compositeClipLayer();
    if (!m_layer.framebuffer)
        return;
    const bool wasOn = m_layer.on;
    m_clipStack.push_back(call);
    m_layer.on = true;
    // A nested clip lies within the outer one, where the layer already matches the canvas.
    if (!wasOn)
        copyCanvasToLayer();
}

void VgGLBackend::drawClipPop()
{
    compositeClipLayer();
    if (!m_clipStack.empty())
        m_clipStack.pop_back();
    if (m_clipStack.empty()) {
        if (m_layer.on)
            GLState::bindFramebuffer(GL_FRAMEBUFFER, m_canvasFramebuffer);
        m_layer.on = false;
    } else if (m_layer.on) {
        // The layer holds drawing outside the inner clip, within the outer one.
        copyCanvasToLayer();
    }
}

void VgGLBackend::copyCanvasToLayer()
{
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_canvasFramebuffer);
    GLState::Box viewport = GLState::current() ? GLState::current()->viewportBox() : GLState::Box {};
    if (!viewport.isSet())
        viewport = { 0, 0, static_cast<GLsizei>(m_viewWidth), static_cast<GLsizei>(m_viewHeight) };
    const GLsizei width = std::min<GLsizei>(viewport.width, m_layer.width - viewport.x);
    const GLsizei height = std::min<GLsizei>(viewport.height, m_layer.height - viewport.y);
    GLState::activeTexture(GL_TEXTURE0);
    bindTexture(m_layer.texture);
    if (width > 0 && height > 0 && viewport.x >= 0 && viewport.y >= 0)
        platform::glApi.copyTexSubImage2D(
            GL_TEXTURE_2D, 0, viewport.x, viewport.y, viewport.x, viewport.y, width, height);
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_layer.framebuffer);
    m_layer.dirty = false;
    checkError("clip layer copy");
}

void VgGLBackend::stencilClipStack()
{
    GLState::enable(GL_STENCIL_TEST);
    setStencilMask(kStencilBits);
    // All of the stencil, beyond the viewport too.
    setScissorTest(false);
    GLState::clear(GL_STENCIL_BUFFER_BIT);
    m_stencilClear = true;
    GLState::colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    useProgram(Program::Paint);
    GLState::disable(GL_CULL_FACE);
    bool first = true;
    for (const Call& clipCall : m_clipStack) {
        // The clip path's winding (or parity) into the low bits.
        setStencilMask(0x7f);
        setStencilFunc(GL_ALWAYS, 0, kStencilBits);
        setUniforms(clipCall.uniformOffset, 0);
        if (clipCall.evenOdd) {
            GLState::stencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        } else {
            GLState::stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
            GLState::stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
        }
        drawTriangles(clipCall);
        // Then over the whole view: 0x80 where the path covers and every earlier clip did, 0
        // elsewhere.
        setStencilMask(kStencilBits);
        if (first)
            setStencilFunc(GL_NOTEQUAL, 0x80, 0x7f);
        else
            setStencilFunc(GL_LESS, 0x80, kStencilBits);
        GLState::stencilOp(GL_ZERO, GL_ZERO, GL_REPLACE);
        setVertexBase(0);
        GLState::drawArrays(GL_TRIANGLES, m_layer.quadOffset, 6);
        first = false;
    }
    GLState::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

bool VgGLBackend::windowBox(double x, double y, double width, double height, std::array<GLint, 4>& box) const
{
    // The box in window coordinates through the viewport, as the vertex shader would map it.
    GLState::Box viewport = GLState::current() ? GLState::current()->viewportBox() : GLState::Box {};
    if (!viewport.isSet())
        viewport = { 0, 0, static_cast<GLsizei>(m_viewWidth), static_cast<GLsizei>(m_viewHeight) };
    if (m_viewWidth <= 0 || m_viewHeight <= 0)
        return false;
    const double sx = viewport.width / double(m_viewWidth);
    const double sy = viewport.height / double(m_viewHeight);
    double top = double(y);
    double bottom = double(y) + height;
    // Canvas rows run upwards in the framebuffer unless the frame is flipped once.
    if (m_screenTarget != (m_flipY > 0)) {
        top = m_viewHeight - (double(y) + height);
        bottom = m_viewHeight - double(y);
    }
    auto clampedRound = [](double value, double low, double high) {
        return static_cast<GLint>(std::lround(std::clamp(value, low, high)));
    };
    const double right = double(viewport.x) + viewport.width;
    const double upper = double(viewport.y) + viewport.height;
    const GLint x0 = clampedRound(viewport.x + double(x) * sx, viewport.x, right);
    const GLint x1 = clampedRound(viewport.x + (double(x) + width) * sx, viewport.x, right);
    const GLint y0 = clampedRound(viewport.y + top * sy, viewport.y, upper);
    const GLint y1 = clampedRound(viewport.y + bottom * sy, viewport.y, upper);
    if (x1 <= x0 || y1 <= y0)
        return false;
    box = { x0, y0, x1 - x0, y1 - y0 };
    return true;
}

void VgGLBackend::drawClear(const Call& call)
{
    if (call.clearPainted) {
        // Mapped as a clear's box is: where the viewport scales the canvas, an edge that falls
        // exactly on a target pixel's centre may keep or lose that row where a fill would not.
        drawClearBox(m_clearBoxes[static_cast<size_t>(call.clearOffset)], &call.clearColor);
        return;
    }
    if (call.clearCount > 1 && m_viewWidth > 0 && m_viewHeight > 0) {
        // Boxes on whole canvas pixels cover whole window pixels when the viewport is the
        // canvas: one draw that writes zero over their quads clears them all.
        const GLState::Box viewport
            = GLState::current() ? GLState::current()->viewportBox() : GLState::Box {};
        if (viewport.isSet() && viewport.x == 0 && viewport.y == 0
            && viewport.width == static_cast<GLsizei>(m_viewWidth)
            && viewport.height == static_cast<GLsizei>(m_viewHeight)) {
            unscissor();
            // What the quads shade is blended away: the zero program shades least and samples
            // nothing.
            useProgram(Program::Zero);
            setBlend({ GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO });
            bindBuffers(Buffers::Frame);
            if (m_vertexBase < 0 || m_vertexBase > call.firstVertex)
                setVertexBase(0);
            GLState::disable(GL_CULL_FACE);
            GLState::drawArrays(GL_TRIANGLES, call.firstVertex - m_vertexBase, call.clearCount * 6);
            GLState::enable(GL_CULL_FACE);
            m_lastStats.triangles += 2LL * call.clearCount;
            checkError("clears");
            return;
        }
    }
    for (int i = 0; i < call.clearCount; ++i)
        drawClearBox(m_clearBoxes[static_cast<size_t>(call.clearOffset + i)]);
}

void VgGLBackend::drawClearBox(const std::array<int, 4>& canvasBox, const VgColor* opaque)
{
    const auto& [x, y, width, height] = canvasBox;
    std::array<GLint, 4> box;
    if (!windowBox(x, y, width, height, box))
        return;
    const auto [x0, y0, boxWidth, boxHeight] = box;
    // The scissor test stays on for the clears that follow; the next draw widens the box to
    // the whole viewport (or turns the test off).
    setScissorTest(true);
    GLState::scissor(x0, y0, boxWidth, boxHeight);
    m_scissorWholeView = false;
    if (opaque) {
        GLState::clearColor(opaque->r, opaque->g, opaque->b, 1);
        // The next clear to transparent black sets its colour again.
        m_clearColorSet = false;
    } else if (!m_clearColorSet) {
        GLState::clearColor(0, 0, 0, 0);
        m_clearColorSet = true;
    }
    GLState::clear(GL_COLOR_BUFFER_BIT);
    checkError("clear");
}

void VgGLBackend::compositeClipLayer()
{
    if (!m_layer.framebuffer || !m_layer.on || !m_layer.dirty || m_clipStack.empty())
        return;
    bindBuffers(Buffers::Frame);
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_canvasFramebuffer);
    stencilClipStack();
    // The layer replaces the canvas inside, as an opaque copy; the stencil is left cleared.
    setStencilFunc(GL_EQUAL, 0x80, kStencilBits);
    GLState::stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    useProgram(Program::Image);
    setImageOpacity(1);
    setBlend({ GL_ONE, GL_ZERO, GL_ONE, GL_ZERO });
    bindTexture(m_layer.texture);
    setVertexBase(0);
    GLState::drawArrays(GL_TRIANGLES, m_layer.quadOffset, 6);
    useProgram(Program::Paint);
    GLState::enable(GL_CULL_FACE);
    GLState::disable(GL_STENCIL_TEST);
    GLState::bindFramebuffer(GL_FRAMEBUFFER, m_layer.framebuffer);
    m_layer.dirty = false;
    checkError("clip");
}

template <typename DrawShape> void VgGLBackend::clearOutsideShape(DrawShape drawShape)
{
    if (m_layer.quadOffset < 0)
        return;
    clearStencilOnce();
    GLState::enable(GL_STENCIL_TEST);
    setStencilMask(kStencilBits);
    setStencilFunc(GL_ALWAYS, 1, kStencilBits);
    GLState::stencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    GLState::colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    GLState::disable(GL_CULL_FACE);
    drawShape();
    GLState::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setStencilFunc(GL_EQUAL, 0, kStencilBits);
    GLState::stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    setBlend({ GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO });
    bindBuffers(Buffers::Frame);
    setVertexBase(0);
    GLState::drawArrays(GL_TRIANGLES, m_layer.quadOffset, 6);
    GLState::enable(GL_CULL_FACE);
    GLState::disable(GL_STENCIL_TEST);
    checkError("clear outside");
}

void VgGLBackend::ensureGroupTextures()
{
    int width = static_cast<int>(m_viewWidth);
    int height = static_cast<int>(m_viewHeight);
    if (m_screenTarget) {
        width = ScreenMetrics::getScreenPixelWidth();
        height = ScreenMetrics::getScreenPixelHeight();
    }
    if (width <= 0 || height <= 0 || (m_backdropTexture && width == m_groupWidth && height == m_groupHeight))
        return;
    GLState::activeTexture(GL_TEXTURE0);
    for (GLuint* texture : { &m_backdropTexture, &m_sourceTexture }) {
        if (!*texture) {
            *texture = GLState::genTexture();
            GLState::bindTexture(GL_TEXTURE_2D, *texture);
            GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        } else {
            GLState::bindTexture(GL_TEXTURE_2D, *texture);
        }
        platform::glApi.texImage2D(
            GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    GLState::bindTexture(GL_TEXTURE_2D, 0);
    m_groupWidth = width;
    m_groupHeight = height;
    checkError("group textures");
}

void VgGLBackend::copyTargetTo(GLuint texture, const std::array<GLint, 4>* box)
{
    GLState::Box viewport = GLState::current() ? GLState::current()->viewportBox() : GLState::Box {};
    if (!viewport.isSet())
        viewport = { 0, 0, static_cast<GLsizei>(m_viewWidth), static_cast<GLsizei>(m_viewHeight) };
    if (box)
        viewport = { (*box)[0], (*box)[1], (*box)[2], (*box)[3] };
    const GLsizei width = std::min<GLsizei>(viewport.width, m_groupWidth - viewport.x);
    const GLsizei height = std::min<GLsizei>(viewport.height, m_groupHeight - viewport.y);
    GLState::activeTexture(GL_TEXTURE0);
    bindTexture(texture);
    if (width > 0 && height > 0 && viewport.x >= 0 && viewport.y >= 0)
        platform::glApi.copyTexSubImage2D(
            GL_TEXTURE_2D, 0, viewport.x, viewport.y, viewport.x, viewport.y, width, height);
    checkError("group copy");
}

void VgGLBackend::drawGroupBegin(const Call* call)
{
    if (!m_backdropTexture || m_layer.quadOffset < 0)
        return;
    // Only the pixels the call can reach (with a pixel to spare for its fringe) take part.
    m_groupBoxed = false;
    if (call && call->groupBounds[2] >= call->groupBounds[0]
        && call->groupBounds[3] >= call->groupBounds[1]) {
        const double x0 = std::floor(double(call->groupBounds[0])) - 1;
        const double y0 = std::floor(double(call->groupBounds[1])) - 1;
        const double x1 = std::ceil(double(call->groupBounds[2])) + 1;
        const double y1 = std::ceil(double(call->groupBounds[3])) + 1;
        m_groupBoxed = true;
        if (!windowBox(x0, y0, x1 - x0, y1 - y0, m_groupBox))
            m_groupBox = { 0, 0, 0, 0 };
    }
    copyTargetTo(m_backdropTexture, m_groupBoxed ? &m_groupBox : nullptr);
    // The call then draws onto nothing, within the viewport (or its box) only.
    GLState::Box viewport = GLState::current() ? GLState::current()->viewportBox() : GLState::Box {};
    if (m_groupBoxed)
        viewport = { m_groupBox[0], m_groupBox[1], m_groupBox[2], m_groupBox[3] };
    if (viewport.isSet()) {
        setScissorTest(true);
        GLState::scissor(viewport.x, viewport.y, viewport.width, viewport.height);
        m_scissorWholeView = !m_groupBoxed;
    } else {
        setScissorTest(false);
    }
    if (!m_clearColorSet) {
        GLState::clearColor(0, 0, 0, 0);
        m_clearColorSet = true;
    }
    if (!m_groupBoxed || (m_groupBox[2] > 0 && m_groupBox[3] > 0))
        GLState::clear(GL_COLOR_BUFFER_BIT);
}

void VgGLBackend::beginGroupPass(Program program)
{
    if (m_groupBoxed) {
        setScissorTest(true);
        GLState::scissor(m_groupBox[0], m_groupBox[1], m_groupBox[2], m_groupBox[3]);
        m_scissorWholeView = false;
    } else {
        unscissor();
    }
    useProgram(program);
    GLState::activeTexture(GL_TEXTURE1);
    GLState::bindTexture(GL_TEXTURE_2D, m_sourceTexture);
    GLState::activeTexture(GL_TEXTURE0);
    bindTexture(m_backdropTexture);
    // The pass replaces the target's pixels.
    setBlend({ GL_ONE, GL_ZERO, GL_ONE, GL_ZERO });
    GLState::disable(GL_STENCIL_TEST);
    GLState::disable(GL_CULL_FACE);
    bindBuffers(Buffers::Frame);
    setVertexBase(0);
}

void VgGLBackend::endGroupPass(const char* what)
{
    GLState::enable(GL_CULL_FACE);
    GLState::activeTexture(GL_TEXTURE1);
    GLState::bindTexture(GL_TEXTURE_2D, 0);
    GLState::activeTexture(GL_TEXTURE0);
    useProgram(Program::Paint);
    checkError(what);
}

void VgGLBackend::drawGroupEnd(const Call& call)
{
    if (!m_backdropTexture || m_layer.quadOffset < 0)
        return;
    copyTargetTo(m_sourceTexture, m_groupBoxed ? &m_groupBox : nullptr);
    beginGroupPass(Program::Blend);
    platform::glApi.uniform1f(m_programs->locBlendMode, static_cast<float>(call.blendMode));
    platform::glApi.uniform4f(m_programs->locBlendPorterDuff, call.porterDuff[0], call.porterDuff[1],
        call.porterDuff[2], call.porterDuff[3]);
    GLState::drawArrays(GL_TRIANGLES, m_layer.quadOffset, 6);
    endGroupPass("group");
}

void VgGLBackend::drawShadow(const Call& call)
{
    if (!m_backdropTexture || m_layer.quadOffset < 0 || m_groupWidth <= 0 || m_groupHeight <= 0
        || m_viewWidth <= 0 || m_viewHeight <= 0)
        return;
    GLState::Box viewport = GLState::current() ? GLState::current()->viewportBox() : GLState::Box {};
    if (!viewport.isSet())
        viewport = { 0, 0, static_cast<GLsizei>(m_viewWidth), static_cast<GLsizei>(m_viewHeight) };
    // One canvas pixel in texture coordinates; canvas rows run downwards in the texture when
    // the frame is drawn upside down once.
    const float du = float(viewport.width) / m_viewWidth / float(m_groupWidth);
    const float dv = float(viewport.height) / m_viewHeight / float(m_groupHeight)
        * (m_screenTarget != (m_flipY > 0) ? -1.0f : 1.0f);
    const auto& [sigma, offsetX, offsetY] = call.shadow;
    const float scale = float(viewport.width) / m_viewWidth;

    const std::array<GLint, 4>* box = m_groupBoxed ? &m_groupBox : nullptr;
    copyTargetTo(m_sourceTexture, box);
    beginGroupPass(Program::Shadow);
    // Texels outside the box are another draw's.
    if (box)
        platform::glApi.uniform4f(m_programs->locShadowSampleBox, float(m_groupBox[0]) / float(m_groupWidth),
            float(m_groupBox[1]) / float(m_groupHeight),
            float(m_groupBox[0] + m_groupBox[2]) / float(m_groupWidth),
            float(m_groupBox[1] + m_groupBox[3]) / float(m_groupHeight));
    else
        platform::glApi.uniform4f(m_programs->locShadowSampleBox, 0, 0, 1, 1);
    // The deviation blur / 2 as three box blurs of width d, or for an even d two of d (half a
    // pixel to either side) and one of d + 1.
    const float d = std::floor(sigma * scale * 3.0f * 2.5066283f / 4.0f + 0.5f);
    if (d >= 2) {
        const bool odd = std::fmod(d, 2.0f) == 1.0f;
        platform::glApi.uniform3f(m_programs->locShadowWidths, d, d, odd ? d : d + 1);
        platform::glApi.uniform1f(m_programs->locShadowShiftN, odd ? 3 * (d - 1) / 2 : 3 * d / 2 - 1);
        platform::glApi.uniform1f(m_programs->locShadowReach, odd ? 3 * (d - 1) / 2 : 3 * d / 2);
    } else {
        platform::glApi.uniform3f(m_programs->locShadowWidths, 1, 1, 1);
        platform::glApi.uniform1f(m_programs->locShadowShiftN, 0);
        platform::glApi.uniform1f(m_programs->locShadowReach, 0);
    }
    platform::glApi.uniform4f(m_programs->locShadowColor, call.porterDuff[0], call.porterDuff[1],
        call.porterDuff[2], call.porterDuff[3]);
    // A blend mode's shadow is made alone first (its colour only), then mixed with the backdrop.
    const auto operation = call.blendMode > 0 ? std::array<float, 4> { 1, 0, 0, 0 } : call.shadowOperation;
    platform::glApi.uniform4f(
        m_programs->locShadowOperation, operation[0], operation[1], operation[2], operation[3]);
    if (d >= 2) {
        // Across first, into the target, which then goes back to the source texture.
        platform::glApi.uniform2f(m_programs->locShadowStep, du / scale, 0);
        platform::glApi.uniform2f(m_programs->locShadowShift, 0, 0);
        platform::glApi.uniform1f(m_programs->locShadowFinal, 0);
        GLState::drawArrays(GL_TRIANGLES, m_layer.quadOffset, 6);
        copyTargetTo(m_sourceTexture, box);
        bindTexture(m_backdropTexture);
    }
    // Then down, moved, coloured and over the backdrop.
    platform::glApi.uniform2f(m_programs->locShadowStep, 0, std::fabs(dv) / scale);
    platform::glApi.uniform2f(m_programs->locShadowShift, offsetX * du, offsetY * dv);
    platform::glApi.uniform1f(m_programs->locShadowFinal, 1);
    GLState::drawArrays(GL_TRIANGLES, m_layer.quadOffset, 6);
    endGroupPass("shadow");
    if (call.blendMode > 0)
        drawGroupEnd(call);
}

void VgGLBackend::drawText(const Call& call)
{
    if (call.commandIndex < 0 || static_cast<size_t>(call.commandIndex) >= m_commands.size())
        return;
    std::unique_ptr<TextCommand> command = std::move(m_commands[static_cast<size_t>(call.commandIndex)].text);
    if (!command)
        return;
    setUniforms(call.uniformOffset, 0);
    // A gradient or pattern for the glyphs goes on the second unit.
    const TextureRecord* paint = call.image ? findTexture(call.image) : nullptr;
    if (paint) {
        GLState::activeTexture(GL_TEXTURE1);
        GLState::bindTexture(GL_TEXTURE_2D, paint->texture);
        GLState::activeTexture(GL_TEXTURE0);
    }
    command->execute(m_viewWidth, m_viewHeight, m_screenTarget, m_textIndex++);
    if (paint) {
        GLState::activeTexture(GL_TEXTURE1);
        GLState::bindTexture(GL_TEXTURE_2D, 0);
        GLState::activeTexture(GL_TEXTURE0);
    }
    // The command binds its own glyph texture and sets its own attribute pointers.
    m_boundTexture = kForeignTexture;
    m_vertexBase = -1;
    checkError("textCmd");
}

void VgGLBackend::prepareTextBatch()
{
    const int width = kTextBatchWidth;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    const size_t firstVertex = m_vertices.size();
    for (Call& call : m_calls) {
        if (call.type != Text || call.image != 0 || call.commandIndex < 0
            || static_cast<size_t>(call.commandIndex) >= m_commands.size())
            continue;
        TextCommand* command = m_commands[static_cast<size_t>(call.commandIndex)].text.get();
        TextRaster raster;
        if (!command || !command->rasterise(raster))
            continue;
        const bool empty = !raster.pixels || raster.width <= 0 || raster.height <= 0;
        // One texel of border on each side.
        const int w = empty ? 0 : raster.width + 2;
        const int h = empty ? 0 : raster.height + 2;
        if (!empty) {
            if (w > width)
                continue;
            if (shelfX + w > width) {
                shelfY += shelfHeight;
                shelfX = 0;
                shelfHeight = 0;
            }
            if (shelfY + h > width)
                continue;
        }
        call.batchedText = true;
        call.firstVertex = static_cast<int>(m_vertices.size());
        call.quadCount = empty ? 0 : 1;
        if (empty)
            continue;
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        const size_t needed = static_cast<size_t>(shelfY + h) * rowBytes;
        if (m_textPixels.size() < needed)
            m_textPixels.resize(needed);
        const size_t lineBytes = static_cast<size_t>(raster.width) * 4;
        for (int row = 0; row < h; ++row) {
            const int source = std::clamp(row - 1, 0, raster.height - 1);
            const uint8_t* in = raster.pixels + static_cast<size_t>(source) * lineBytes;
            uint8_t* out = m_textPixels.data() + static_cast<size_t>(shelfY + row) * rowBytes
                + static_cast<size_t>(shelfX) * 4;
            std::copy_n(in, 4, out);
            std::copy_n(in, lineBytes, out + 4);
            std::copy_n(in + lineBytes - 4, 4, out + 4 + lineBytes);
        }
        // Texel positions for now: the texture's height is known once every line has its place.
        const float left = static_cast<float>(shelfX + 1);
        const float top = static_cast<float>(shelfY + 1);
        for (VgVertex vertex : raster.vertices) {
            vertex.u = left + vertex.u * static_cast<float>(raster.width);
            vertex.v = top + vertex.v * static_cast<float>(raster.height);
            m_vertices.push_back(vertex);
        }
        shelfX += w;
        shelfHeight = std::max(shelfHeight, h);
    }
    // The glyphs' texture may have been made, and bound, on the way.
    m_boundTexture = kUnknownTexture;
    const int used = shelfY + shelfHeight;
    if (used <= 0)
        return;
    // A height of a power of two keeps the texture coordinates exact.
    int height = 1;
    while (height < used)
        height *= 2;
    for (size_t i = firstVertex; i < m_vertices.size(); ++i) {
        m_vertices[i].u /= static_cast<float>(width);
        m_vertices[i].v /= static_cast<float>(height);
    }
    if (!m_textTexture) {
        m_textTexture = GLState::genTexture();
        bindTexture(m_textTexture);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        bindTexture(m_textTexture);
    }
    if (width != m_textTextureWidth || height != m_textTextureHeight) {
        if (m_textPixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
            m_textPixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        GLState::texImage2D(
            GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_textPixels.data());
        m_textTextureWidth = width;
        m_textTextureHeight = height;
    } else {
        GLState::texSubImage2D(
            GL_TEXTURE_2D, 0, 0, 0, width, used, GL_RGBA, GL_UNSIGNED_BYTE, m_textPixels.data());
    }
    checkError("text batch");
}

size_t VgGLBackend::drawTextRun(size_t first)
{
    const Call& call = m_calls[first];
    const UniformBlock& paint = m_uniforms[static_cast<size_t>(call.uniformOffset)];
    size_t last = first;
    int quads = call.quadCount;
    while (last + 1 < m_calls.size()) {
        const Call& next = m_calls[last + 1];
        if (next.type != Text || !next.batchedText || next.blend != call.blend
            || (next.quadCount > 0 && next.firstVertex != call.firstVertex + quads * 6)
            || !sameTextPaint(m_uniforms[static_cast<size_t>(next.uniformOffset)], paint))
            break;
        quads += next.quadCount;
        ++last;
    }
    if (quads > 0) {
        setUniforms(call.uniformOffset, 0);
        bindTexture(m_textTexture);
        if (m_vertexBase < 0 || m_vertexBase > call.firstVertex)
            setVertexBase(0);
        // A mirroring transform turns a quad's winding around: text drawn mirrored still shows.
        GLState::disable(GL_CULL_FACE);
        GLState::drawArrays(GL_TRIANGLES, call.firstVertex - m_vertexBase, quads * 6);
        GLState::enable(GL_CULL_FACE);
        m_lastStats.triangles += 2LL * quads;
    }
    checkError("text run");
    return last;
}

size_t VgGLBackend::drawImages(size_t first)
{
    const Call& call = m_calls[first];
    auto commandAt = [this](const Call& c) -> std::unique_ptr<ImageCommand>* {
        if (c.commandIndex < 0 || static_cast<size_t>(c.commandIndex) >= m_commands.size())
            return nullptr;
        auto& slot = m_commands[static_cast<size_t>(c.commandIndex)].image;
        return slot ? &slot : nullptr;
    };
    std::unique_ptr<ImageCommand>* slot = commandAt(call);
    if (!slot)
        return first;
    useProgram(Program::Image);
    setImageOpacity(call.opacity);
    // A first upload binds the new texture behind the cache's back.
    m_boundTexture = kUnknownTexture;
    const GLuint texture = (*slot)->resolveTexture();
    size_t last = first;
    int quads = call.quadCount;
    if (texture) {
        // Calls whose quads follow on in the vertex array and that draw alike join the draw.
        while (last + 1 < m_calls.size()) {
            const Call& next = m_calls[last + 1];
            if (next.type != ImageDraw || next.blend != call.blend || next.opacity != call.opacity
                || call.group || next.group || next.firstVertex != call.firstVertex + quads * 4
                || call.clearOutside || next.clearOutside)
                break;
            std::unique_ptr<ImageCommand>* nextSlot = commandAt(next);
            if (!nextSlot || (*nextSlot)->resolveTexture() != texture
                || (*nextSlot)->nearest != (*slot)->nearest)
                break;
            quads += next.quadCount;
            ++last;
        }
        bindBuffers(Buffers::Quads);
        const GLenum indexType = ensureQuadIndices(quads);
        const int perDraw = m_quadIndicesWide ? kMaxWideQuads : kMaxShortQuads;
        bindTexture(texture);
        // Without smoothing the texture is sampled at its nearest texels for these draws.
        const bool nearest = (*slot)->nearest;
        GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR;
        if (nearest) {
            // An image's own texture is made linear by its first draw; a canvas snapshot's or a
            // pixel block's filters are read, to be put back.
            const ImageCommand& command = **slot;
            if (command.texture != -1 || command.textureObject || !command.image) {
                platform::glApi.getTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
                platform::glApi.getTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
            }
            GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        GLState::disable(GL_CULL_FACE);
        // Runs beyond the indices' reach draw in parts, each counted from its own first quad.
        for (int done = 0; done < quads; done += perDraw) {
            const int part = std::min(perDraw, quads - done);
            setVertexBase(call.firstVertex + done * 4);
            GLState::drawElements(GL_TRIANGLES, part * 6, indexType, nullptr);
        }
        GLState::enable(GL_CULL_FACE);
        if (nearest) {
            GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
            GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
        }
        m_lastStats.triangles += 2LL * quads;
    }
    // Drawn: the commands go, and with them a pixel block's own texture.
    for (size_t i = first; i <= last; ++i) {
        if (std::unique_ptr<ImageCommand>* drawn = commandAt(m_calls[i]))
            drawn->reset();
    }
    checkError("imageCmd");
    return last;
}

GLenum VgGLBackend::ensureQuadIndices(int quads)
{
    const bool wide = m_wideIndicesSupported;
    const int limit = wide ? kMaxWideQuads : kMaxShortQuads;
    quads = std::min(quads, limit);
    if (quads > m_quadIndexCapacity || wide != m_quadIndicesWide) {
        int capacity = 64;
        while (capacity < quads)
            capacity *= 2;
        capacity = std::min(capacity, limit);
        auto fill = [capacity](auto& indices) {
            using Index = typename std::remove_reference_t<decltype(indices)>::value_type;
            indices.resize(static_cast<size_t>(capacity) * 6);
            for (size_t quad = 0; quad < static_cast<size_t>(capacity); ++quad) {
                for (size_t k = 0; k < 6; ++k)
                    indices[quad * 6 + k] = static_cast<Index>(quad * 4 + kQuadPattern[k]);
            }
            GLState::bufferData(GL_ELEMENT_ARRAY_BUFFER,
                static_cast<GLsizeiptr>(indices.size() * sizeof(Index)), indices.data(), GL_STATIC_DRAW);
        };
        if (wide) {
            std::vector<uint32_t> indices;
            fill(indices);
        } else {
            std::vector<uint16_t> indices;
            fill(indices);
        }
        m_quadIndexCapacity = capacity;
        m_quadIndicesWide = wide;
    }
    return wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
}

void VgGLBackend::bindBuffers(Buffers buffers)
{
    if (buffers == m_buffers)
        return;
    if (buffers == Buffers::Client) {
        // Text draws arrays: the index buffer may stay.
        GLState::bindBuffer(GL_ARRAY_BUFFER, 0);
    } else {
        if (buffers == Buffers::Quads && !m_quadIndexBuffer)
            m_quadIndexBuffer = GLState::genBuffer();
        if (m_buffers == Buffers::Client)
            GLState::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
        const GLuint indices = buffers == Buffers::Frame ? m_indexBuffer : m_quadIndexBuffer;
        if (indices != m_boundIndexBuffer) {
            GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
            m_boundIndexBuffer = indices;
        }
    }
    // Attribute pointers set over client memory or over the vertex buffer mean different things.
    if (m_buffers == Buffers::Client || buffers == Buffers::Client)
        m_vertexBase = -1;
    m_buffers = buffers;
}

void VgGLBackend::flush(int flipY)
{
    finishCall();
    if (m_calls.empty()) {
        forgetFrame();
        return;
    }
    m_flipY = flipY;
    m_lastStats = { static_cast<int>(m_calls.size()), static_cast<int>(m_vertices.size()),
        static_cast<int>(m_indices.size()), m_wideIndices, 0 };

    for (const Call& call : m_calls) {
        if (call.type == ClipPush) {
            ensureClipLayer();
            break;
        }
    }
    for (const Call& call : m_calls) {
        if (call.group || call.type == ShadowBegin) {
            ensureGroupTextures();
            break;
        }
    }

    m_activeProgram = Program::None;
    m_programReady.fill(false);
    m_stencilClear = false;
    m_imageOpacity = -1;
    useProgram(Program::Paint);
    GLState::enable(GL_CULL_FACE);
    GLState::cullFace(GL_BACK);
    GLenum front = m_frontFace;
    if (flipY)
        front = front == GL_CW ? GL_CCW : GL_CW;
    GLState::frontFace(front);
    GLState::enable(GL_BLEND);
    GLState::disable(GL_DEPTH_TEST);
    GLState::disable(GL_SCISSOR_TEST);
    m_scissorTest = false;
    m_scissorWholeView = false;
    m_clearColorSet = false;
    m_textIndex = 0;
    GLState::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLState::stencilMask(kAllBits);
    GLState::stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    GLState::stencilFunc(GL_ALWAYS, 0, kAllBits);
    GLState::activeTexture(GL_TEXTURE0);
    GLState::bindTexture(GL_TEXTURE_2D, 0);
    m_boundTexture = 0;
    prepareTextBatch();
    m_stencilMask = kAllBits;
    m_stencilFunc = GL_ALWAYS;
    m_stencilFuncRef = 0;
    m_stencilFuncMask = kAllBits;
    m_blend = { GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM };

    uploadFrame();
    GLState::uniform1i(m_programs->locTex, 0);
    if (m_programs->locPaintTex >= 0)
        GLState::uniform1i(m_programs->locPaintTex, 1);
    GLfloat viewSize[2] = { m_viewWidth, m_viewHeight };
    GLState::uniform2fv(m_programs->locViewSize, 1, viewSize);
    GLState::uniform1i(m_programs->locFlipY, flipY);

    for (size_t i = 0; i < m_calls.size(); ++i) {
        const Call& call = m_calls[i];
        if (call.type == ClearRect) {
            drawClear(call);
            if (m_layer.on)
                m_layer.dirty = true;
            continue;
        }
        if (call.type == ShadowBegin || call.type == ShadowEnd) {
            if (call.type == ShadowBegin)
                drawGroupBegin(&call);
            else
                drawShadow(call);
            if (m_layer.on)
                m_layer.dirty = true;
            continue;
        }
        if (call.group)
            drawGroupBegin(&call);
        unscissor();
        // A draw after one of the paint family keeps its program: every draw sets its uniforms,
        // which picks the program its shader type needs.
        if (call.type != ImageDraw && !paintFamily(m_activeProgram))
            useProgram(Program::Paint);
        if (call.type != ClipPop)
            setBlend(call.blend);
        // Text draws from client memory unless batched; images bind their own indices when they
        // draw.
        if (call.type == Text && !call.batchedText)
            bindBuffers(Buffers::Client);
        else if (call.type != ImageDraw)
            bindBuffers(Buffers::Frame);
        switch (call.type) {
        case StencilFill:
            drawStencilFill(call);
            if (call.clearOutside)
                clearOutsideShape([&] {
                    // The shape as the fill counted it: a concave path's fan also covers what lies
                    // outside it, which the winding (or parity) takes back out; then the fringe.
                    if (call.evenOdd) {
                        GLState::stencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
                    } else {
                        GLState::stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
                        GLState::stencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
                    }
                    drawTriangles(call);
                    GLState::stencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
                    drawStrip(call);
                });
            break;
        case ConvexFill:
            drawConvexFill(call);
            if (call.clearOutside)
                clearOutsideShape([&] {
                    drawTriangles(call);
                    drawStrip(call);
                });
            break;
        case Stroke:
            drawStroke(call);
            break;
        case MaskFill:
            drawMaskFill(call);
            if (call.clearOutside)
                clearOutsideShape([&] { drawMaskQuad(call); });
            break;
        case ClipPush:
            drawClipPush(call);
            break;
        case ClipPop:
            drawClipPop();
            break;
        case Text:
            if (call.batchedText)
                i = drawTextRun(i);
            else
                drawText(call);
            break;
        case ImageDraw: {
            const size_t first = i;
            i = drawImages(i);
            if (call.clearOutside && i == first)
                clearOutsideShape([&] {
                    bindBuffers(Buffers::Quads);
                    const GLenum indexType = ensureQuadIndices(1);
                    setVertexBase(call.firstVertex);
                    GLState::drawElements(GL_TRIANGLES, 6, indexType, nullptr);
                });
            break;
        }
        case ClearRect:
        case ShadowBegin:
        case ShadowEnd:
            break;
        }
        if (call.group)
            drawGroupEnd(call);
        if (call.type != ClipPush && call.type != ClipPop && m_layer.on)
            m_layer.dirty = true;
    }

    setScissorTest(false);
    compositeClipLayer();
    // A clip never outlasts its frame: the next frame draws into the canvas unclipped.
    if (m_layer.on)
        GLState::bindFramebuffer(GL_FRAMEBUFFER, m_canvasFramebuffer);
    m_layer.on = false;
    m_layer.dirty = false;

    GLState::disableVertexAttribArray(0);
    GLState::disableVertexAttribArray(1);
    if (m_colourOffset >= 0)
        GLState::disableVertexAttribArray(2);
    m_colourOffset = -1;
    GLState::disable(GL_CULL_FACE);
    GLState::bindBuffer(GL_ARRAY_BUFFER, 0);
    GLState::useProgram(0);
    m_activeProgram = Program::None;
    GLState::bindTexture(GL_TEXTURE_2D, 0);
    checkError("after draw");
    forgetFrame();
}

} // namespace vesko
