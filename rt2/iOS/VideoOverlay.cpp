/*
 * Draws the showing video's picture into the screen's framebuffer and then restores, from the
 * context's state mirror, each binding and capability it changed. draw finds the showing holder
 * and builds the program, texture and vertex buffer on first use through createGL. It uploads the
 * picture again only when the item or picture serial changes, then draws a centred, aspect-fit
 * quad and restores GL state. A failed program build sets m_failed, and every later draw returns
 * false.
 */
#include "rt2/iOS/VideoOverlay.h"

#include <algorithm>

#include "platform/gl/GLApi.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/DrawingBufferProgram.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/iOS/VideoViewHolder.h"

namespace {

// The overlay's GL calls bypass the state mirror (which keeps describing the game's state).
platform::GLApi& gl()
{
    return platform::glApi;
}

using platform::setCapability;

} // namespace

VideoOverlay::VideoOverlay() = default;

VideoOverlay::~VideoOverlay()
{
    // A name of 0 means createGL never made that object.
    if (m_texture)
        gl().deleteTextures(1, &m_texture);
    if (m_vertexBuffer)
        gl().deleteBuffers(1, &m_vertexBuffer);
    m_program.reset();
}

bool VideoOverlay::createGL()
{
    m_program = vesko::DrawingBufferProgram::make();
    if (!m_program || !m_program->program()) {
        vesko::logPrint(vesko::LOG_ERROR, "Video: the overlay's program does not build");
        // Nothing here clears the flag, so a program that fails to build is not tried again on
        // each frame.
        m_failed = true;
        return false;
    }
    gl().genTextures(1, &m_texture);
    gl().bindTexture(GL_TEXTURE_2D, m_texture);
    // Linear filtering with edge clamping; under GLES2, clamping without mipmaps also lets
    // textures whose sides are not powers of two be sampled.
    gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Only the name is made here; the buffer gets its data on each draw.
    gl().genBuffers(1, &m_vertexBuffer);
    return true;
}

bool VideoOverlay::draw(vesko::GLContext* screen)
{
    std::shared_ptr<VideoViewHolder> holder = VideoViewHolder::showing();
    if (!holder || !screen || m_failed)
        return false;
    const int screenWidth = vesko::ScreenMetrics::getScreenPixelWidth();
    const int screenHeight = vesko::ScreenMetrics::getScreenPixelHeight();
    // A zero screen size would be a divisor in the scale and extents below.
    if (screenWidth <= 0 || screenHeight <= 0)
        return false;

    // The context is made current before any GL call, and unit 0 is made active so the overlay's
    // texture lands there; the mirror's active unit is restored at the end.
    screen->makeCurrent();
    const vesko::GLState& mirror = screen->state();
    if (mirror.activeUnit() != 0)
        gl().activeTexture(GL_TEXTURE0);
    // On first use, createGL builds the objects in this context.
    if (!m_program && !createGL())
        return false;

    // The picture, uploaded again only when it changed.
    gl().bindTexture(GL_TEXTURE_2D, m_texture);
    const void* item = holder->currentItem();
    const uint64_t serial = holder->pictureSerial();
    // A width of 0 forces the first upload; with the same item and serial, the texture from the
    // last upload is reused and nothing is copied.
    if (item != m_item || serial != m_serial || m_width == 0) {
        if (!holder->readPicture(m_pixels)) {
            // The overlay's texture is already bound to unit 0, so a failed read puts back the
            // mirror's unit-0 texture and active unit before returning.
            gl().bindTexture(
                GL_TEXTURE_2D, mirror.textureUnitCount() > 0 ? mirror.textureUnit(0).names[0] : 0);
            if (mirror.activeUnit() != 0)
                gl().activeTexture(GL_TEXTURE0 + mirror.activeUnit());
            return false;
        }
        m_item = item;
        m_serial = serial;
        m_width = holder->videoWidth();
        m_height = holder->videoHeight();
        // The unpack alignment is saved, set to 4 for RGBA rows (4 bytes per pixel, so any width
        // is aligned), then restored so the game's later uploads keep their own setting.
        GLint alignment = 4;
        gl().getIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        gl().pixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl().texImage2D(
            GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
        gl().pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }

    // As large as the screen allows with the picture's aspect, centred; rows top first.
    const float scale = std::min(static_cast<float>(screenWidth) / static_cast<float>(m_width),
        static_cast<float>(screenHeight) / static_cast<float>(m_height));
    // Example: a 1280x720 picture on a 2000x1500 screen gives scale min(1.5625, 2.083) = 1.5625,
    // halfWidth 1280*1.5625/2000 = 1.0 and halfHeight 720*1.5625/1500 = 0.75, so the quad fills
    // the width and three quarters of the height in clip space.
    const float halfWidth = static_cast<float>(m_width) * scale / static_cast<float>(screenWidth);
    const float halfHeight = static_cast<float>(m_height) * scale / static_cast<float>(screenHeight);
    // Four vertices of x, y, u, v (16 bytes each), in strip order top-left, bottom-left,
    // top-right, bottom-right.
    const GLfloat strip[16] = { -halfWidth, halfHeight, 0, 0, -halfWidth, -halfHeight, 0, 1, halfWidth,
        halfHeight, 1, 0, halfWidth, -halfHeight, 1, 1 };

    gl().bindFramebuffer(GL_FRAMEBUFFER, screen->getFramebuffer());
    gl().viewport(0, 0, screenWidth, screenHeight);
    // The mirror's five capability flags are saved before all are turned off, so the quad is not
    // blended, tested, clipped or culled; they are set back from these values at the end.
    const bool blend = mirror.isEnabled(GL_BLEND);
    const bool stencil = mirror.isEnabled(GL_STENCIL_TEST);
    const bool depth = mirror.isEnabled(GL_DEPTH_TEST);
    const bool scissor = mirror.isEnabled(GL_SCISSOR_TEST);
    const bool cull = mirror.isEnabled(GL_CULL_FACE);
    setCapability(GL_BLEND, false);
    setCapability(GL_STENCIL_TEST, false);
    setCapability(GL_DEPTH_TEST, false);
    setCapability(GL_SCISSOR_TEST, false);
    setCapability(GL_CULL_FACE, false);

    gl().bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    gl().bufferData(GL_ARRAY_BUFFER, sizeof(strip), strip, GL_STREAM_DRAW);
    gl().useProgram(m_program->program());
    const GLint locations[2] = { m_program->positionLocation(), m_program->coordLocation() };
    for (int i = 0; i < 2; ++i) {
        // A location of -1 means the program has no such attribute.
        if (locations[i] < 0)
            continue;
        gl().enableVertexAttribArray(static_cast<GLuint>(locations[i]));
        // Position is read at byte offset 0 and the texture coordinate at 8 within each 16-byte
        // vertex.
        gl().vertexAttribPointer(static_cast<GLuint>(locations[i]), 2, GL_FLOAT, GL_FALSE, 16,
            reinterpret_cast<const void*>(static_cast<uintptr_t>(i * 8)));
    }
    gl().drawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // Back to what the mirror says.
    gl().useProgram(mirror.program());
    // Each pointer goes back into the buffer it was set with, which need not be the one bound.
    for (GLint location : locations) {
        // Only the two locations used here are restored, and only when the mirror tracks that
        // index.
        if (location < 0 || location >= mirror.vertexAttribCount())
            continue;
        const vesko::GLState::VertexAttrib& attrib = mirror.vertexAttrib(location);
        const auto index = static_cast<GLuint>(location);
        gl().bindBuffer(GL_ARRAY_BUFFER, attrib.buffer);
        if (attrib.integer)
            gl().vertexAttribIPointer(index, attrib.size, attrib.type, attrib.stride, attrib.pointer);
        else
            gl().vertexAttribPointer(
                index, attrib.size, attrib.type, attrib.normalized, attrib.stride, attrib.pointer);
        // The draw left the attribute enabled; it is disabled again only when the mirror says it
        // was.
        if (!attrib.enabled)
            gl().disableVertexAttribArray(index);
    }
    // The array buffer binding comes back only after the loop, because the loop rebinds it for
    // each attribute.
    gl().bindBuffer(GL_ARRAY_BUFFER, mirror.arrayBuffer());
    gl().bindFramebuffer(GL_FRAMEBUFFER, mirror.framebuffer());
    const vesko::GLState::Box& viewport = mirror.viewportBox();
    // An empty mirror viewport leaves the full-screen viewport in place.
    if (viewport.width > 0 && viewport.height > 0)
        gl().viewport(viewport.x, viewport.y, viewport.width, viewport.height);
    gl().bindTexture(GL_TEXTURE_2D, mirror.textureUnitCount() > 0 ? mirror.textureUnit(0).names[0] : 0);
    if (mirror.activeUnit() != 0)
        gl().activeTexture(GL_TEXTURE0 + mirror.activeUnit());
    setCapability(GL_BLEND, blend);
    setCapability(GL_STENCIL_TEST, stencil);
    setCapability(GL_DEPTH_TEST, depth);
    setCapability(GL_SCISSOR_TEST, scissor);
    setCapability(GL_CULL_FACE, cull);
    return true;
}
