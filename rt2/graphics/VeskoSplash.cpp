/*
 * Draws the runtime's logo as one textured quad straight onto the screen context's framebuffer,
 * using raw GL calls. Each draw advances a clock (m_elapsed) and an alpha, builds the texture,
 * buffer and program through createGL on the first drawn frame, draws a triangle strip, then puts
 * bindings and capabilities back from the screen context's mirror. onGameRunning, onPause and
 * onResume only change the fade state; without kOptionKeep the GL objects are freed once the
 * splash stops. Every field is per instance except the option reader, which all
 * default-constructed splashes share.
 */
#include "rt2/graphics/VeskoSplash.h"

#include <cstdint>
#include <cstdlib>

#include "platform/gl/GLApi.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/DrawingBuffer.h"
#include "rt2/graphics/DrawingBufferProgram.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/VeskoLogo.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

namespace {

// All four channels are scaled, colour included, which suits the premultiplied texture that
// createGL uploads.
constexpr const char* kFragmentSource
    = "precision mediump float; varying vec2 v_coord; uniform sampler2D texture; uniform float u_alpha; void "
      "main() { gl_FragColor = texture2D(texture, v_coord) * u_alpha; }";

// Set by setOptionReader and read only by the default constructor; while it is null, new splashes
// get options 0 and draw nothing.
VeskoSplash::OptionReader g_optionReader = nullptr;

// The splash's GL calls bypass the state mirror (which keeps describing the game's state).
platform::GLApi& gl()
{
    return platform::glApi;
}

using platform::setCapability;

} // namespace

void VeskoSplash::setOptionReader(OptionReader reader)
{
    g_optionReader = reader;
}

// The reader is called once per construction; its result goes through the int constructor
// unchanged.
VeskoSplash::VeskoSplash()
    : VeskoSplash(g_optionReader ? g_optionReader() : 0)
{
}

// m_elapsed starts at -1, which draw and isShowing treat as finished, so only kOptionShow starts
// the clock; options 2 alone never draw.
VeskoSplash::VeskoSplash(int options)
    : m_options(options)
{
    if (m_options & kOptionShow)
        m_elapsed = 0.0f;
}

VeskoSplash::~VeskoSplash()
{
    releaseGL();
}

bool VeskoSplash::hasGLObjects() const
{
    return m_texture || m_program || m_vertexShader || m_fragmentShader || m_vertexBuffer;
}

// Only nonzero names are deleted and all are zeroed afterwards, so a second call (the destructor
// after an earlier release) issues no GL calls, and the next draw that passes step 1 rebuilds
// everything because m_texture is 0.
void VeskoSplash::releaseGL()
{
    if (m_texture)
        gl().deleteTextures(1, &m_texture);
    if (m_program)
        gl().deleteProgram(m_program);
    if (m_vertexShader)
        gl().deleteShader(m_vertexShader);
    if (m_fragmentShader)
        gl().deleteShader(m_fragmentShader);
    if (m_vertexBuffer)
        gl().deleteBuffers(1, &m_vertexBuffer);
    m_texture = m_program = m_vertexShader = m_fragmentShader = m_vertexBuffer = 0;
}

// Alpha is reset to 1 whatever the fade reached, so the fade-out starts again from full strength
// and, at one unit per second of dt, reaches 0 a second later, when draw counts the splash as
// finished.
void VeskoSplash::onGameRunning()
{
    m_alpha = 1.0f;
    m_gameRunning = true;
}

void VeskoSplash::onPause()
{
    m_paused = true;
}

void VeskoSplash::onResume()
{
    // Without kOptionKeep a resume only frees the GL objects; the fade state stays as it was.
    if (!(m_options & kOptionKeep)) {
        releaseGL();
        return;
    }
    if (m_paused) {
        // The logo comes back at full strength in the bottom-left corner, over the game's frame.
        m_alpha = 1.0f;
        // Five seconds is past the fade-in and the hold, so the first frame after the resume
        // already uses m_alpha and fades it; with no clear, the game's frame stays under the logo.
        m_elapsed = 5.0f;
        m_clearBeforeDraw = false;
        m_paused = false;
        m_quadX = -1.0f;
        m_quadY = -1.0f;
    }
}

void VeskoSplash::draw(float dt)
{
    // With no context set and none current, the frame is skipped and the clock does not advance.
    GLContext* screen = m_screen;
    if (!screen) {
        screen = GLContext::current();
        while (screen && screen->parent())
            screen = screen->parent();
    }
    if (screen)
        draw(screen, dt);
}

void VeskoSplash::draw(GLContext* screen, float dt)
{
    // 1. Off or finished.
    if (m_options == 0 || m_elapsed < 0.0f || (m_alpha <= 0.0f && m_gameRunning)) {
        // With kOptionKeep the objects stay, so a later resume draws again without rebuilding
        // them.
        if (!(m_options & kOptionKeep))
            releaseGL();
        return;
    }
    // 2. The fade-out starts after two seconds.
    if (m_elapsed >= 2.0f)
        m_alpha -= dt;
    // The fade check above uses the time before this frame's dt is added, while the alpha choice
    // in step 7 uses the time after it.
    m_elapsed += dt;

    // 3. What to put back afterwards: the mirror of the screen context.
    screen->makeCurrent();
    // The mirror is read after makeCurrent and before any raw call; the splash's calls never reach
    // it, so it still holds the game's state for step 8.
    const GLState& mirror = screen->state();

    // 4. The logo texture on unit 0, made on first use.
    if (mirror.activeUnit() != 0)
        gl().activeTexture(GL_TEXTURE0);
    // An existing texture is bound here; otherwise createGL binds the new one.
    if (m_texture) {
        gl().bindTexture(GL_TEXTURE_2D, m_texture);
    } else {
        createGL();
        // After a resume the quad that createGL centres is moved back to the bottom-left corner.
        if (!m_clearBeforeDraw) {
            m_quadX = -1.0f;
            m_quadY = -1.0f;
        }
    }

    // 5. The screen as target, blending on, stencil and depth tests off.
    gl().bindFramebuffer(GL_FRAMEBUFFER, screen->getFramebuffer());
    // The viewport is the whole screen in pixels, whatever viewport the game had set.
    gl().viewport(0, 0, ScreenMetrics::getScreenPixelWidth(), ScreenMetrics::getScreenPixelHeight());
    if (m_clearBeforeDraw) {
        gl().clearColor(0, 0, 0, 0);
        gl().clear(GL_COLOR_BUFFER_BIT);
    }
    // Only capabilities that differ from the splash's needs are toggled, and these flags say what
    // to put back.
    bool blend = mirror.isEnabled(GL_BLEND);
    bool stencil = mirror.isEnabled(GL_STENCIL_TEST);
    bool depth = mirror.isEnabled(GL_DEPTH_TEST);
    if (!blend)
        gl().enable(GL_BLEND);
    if (stencil)
        gl().disable(GL_STENCIL_TEST);
    if (depth)
        gl().disable(GL_DEPTH_TEST);

    // 6. The quad and the program.
    const float x = m_quadX, y = m_quadY, w = m_quadWidth, h = m_quadHeight;
    // Four vertices of x, y, s, t; t is 1 at the bottom edge, so the image rows uploaded as stored
    // appear upright. Example: x = -0.3, y = -0.2, w = 0.6, h = 0.4 puts texel (0, 1) at (-0.3,
    // -0.2) and (1, 0) at (0.3, 0.2).
    const GLfloat strip[16] = { x, y, 0, 1, x, y + h, 0, 0, x + w, y, 1, 1, x + w, y + h, 1, 0 };
    gl().bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    // The data is uploaded every frame because a resume can move the quad.
    gl().bufferData(GL_ARRAY_BUFFER, sizeof(strip), strip, GL_STATIC_DRAW);
    gl().bindTexture(GL_TEXTURE_2D, m_texture);
    gl().useProgram(m_program);
    // Position is at byte 0 and the texture coordinate at byte 8 of each 16-byte vertex; a
    // location of -1 (no such attribute, or a program that did not link) is skipped.
    GLint locations[2] = { m_positionLocation, m_coordLocation };
    for (int i = 0; i < 2; ++i) {
        if (locations[i] < 0)
            continue;
        gl().enableVertexAttribArray(locations[i]);
        gl().vertexAttribPointer(locations[i], 2, GL_FLOAT, GL_FALSE, 16,
            reinterpret_cast<const void*>(static_cast<uintptr_t>(i * 8)));
    }

    // 7. Fade in over the first second, hold until the second second, then follow alpha.
    float uAlpha = m_elapsed <= 1.0f ? m_elapsed : (m_elapsed <= 2.0f ? 1.0f : m_alpha);
    // Example: elapsed 0.5 gives 0.5, elapsed 1.5 gives 1, elapsed 2.5 gives m_alpha.
    m_lastDrawAlpha = uAlpha;
    // With no program, or no u_alpha in it, no uniform is set.
    if (m_program && m_alphaLocation >= 0)
        gl().uniform1f(m_alphaLocation, uAlpha);
    gl().drawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // 8. Back to what the mirror says.
    gl().useProgram(mirror.program());
    gl().bindBuffer(GL_ARRAY_BUFFER, mirror.arrayBuffer());
    // Only the two slots the splash touched are restored; step 6 left them enabled, so only those
    // the mirror marks disabled are disabled again.
    for (GLint location : locations) {
        if (location < 0 || location >= mirror.vertexAttribCount())
            continue;
        const GLState::VertexAttrib& attrib = mirror.vertexAttrib(location);
        gl().vertexAttribPointer(
            location, attrib.size, attrib.type, attrib.normalized, attrib.stride, attrib.pointer);
        if (!attrib.enabled)
            gl().disableVertexAttribArray(location);
    }
    gl().bindFramebuffer(GL_FRAMEBUFFER, mirror.framebuffer());
    const GLState::Box& viewport = mirror.viewportBox();
    // A zero-sized mirror viewport counts as never set, and the full-screen one stays.
    if (viewport.width > 0 && viewport.height > 0)
        gl().viewport(viewport.x, viewport.y, viewport.width, viewport.height);
    // Unit 0 is still active here, so this restores unit 0's binding before the active unit itself
    // is switched back below.
    gl().bindTexture(GL_TEXTURE_2D, mirror.textureUnitCount() > 0 ? mirror.textureUnit(0).names[0] : 0);
    // The clear colour was changed only when clearing, so only then is it put back.
    if (m_clearBeforeDraw) {
        const auto& c = mirror.clearColorValue();
        gl().clearColor(c[0], c[1], c[2], c[3]);
    }
    if (mirror.activeUnit() != 0)
        gl().activeTexture(GL_TEXTURE0 + mirror.activeUnit());
    setCapability(GL_BLEND, blend);
    if (stencil)
        gl().enable(GL_STENCIL_TEST);
    if (depth)
        gl().enable(GL_DEPTH_TEST);
}

void VeskoSplash::createGL()
{
    // 1. The logo texture, premultiplied, rows as stored.
    gl().genTextures(1, &m_texture);
    // The texture stays bound for the uploads and parameters below.
    gl().bindTexture(GL_TEXTURE_2D, m_texture);
    int width = 0, height = 0;
    unsigned char* pixels = decode_image_data(
        kVeskoLogoPng, kVeskoLogoPngSize, &width, &height, GL_UNSIGNED_BYTE, 4, true, false);
    // If decoding fails the texture has no image and m_imageWidth stays 0, so the quad step below
    // is skipped.
    if (pixels) {
        m_imageWidth = width;
        m_imageHeight = height;
        gl().texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        free(pixels);
    } else {
        logPrint(LOG_ERROR, "VeskoSplash: the logo image does not decode");
    }
    gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // 4 first: the quad does not depend on the program, and a failed program still leaves a
    // placed quad.
    float screenWidth = static_cast<float>(ScreenMetrics::getScreenPixelWidth());
    float screenHeight = static_cast<float>(ScreenMetrics::getScreenPixelHeight());
    if (screenWidth > 0 && screenHeight > 0 && m_imageWidth > 0) {
        // The logo is 30% of the shorter screen side wide. Example: 1920 x 1080 gives 0.6 * 1080 /
        // 1920 = 0.3375 clip units, which is 324 pixels; a square logo then gets 0.3375 * 1920 /
        // 1080 = 0.6 clip units high, also 324 pixels.
        m_quadWidth = screenWidth < screenHeight ? 0.6f : 0.6f * screenHeight / screenWidth;
        m_quadHeight = m_quadWidth * static_cast<float>(m_imageHeight) / static_cast<float>(m_imageWidth)
            * screenWidth / screenHeight;
        m_quadX = -m_quadWidth / 2;
        m_quadY = -m_quadHeight / 2;
    }

    // 3 (buffer first, so that a failed program still has one to fill).
    gl().genBuffers(1, &m_vertexBuffer);

    // 2. The shaders.
    m_vertexShader = DrawingBuffer::createShader(GL_VERTEX_SHADER, DrawingBufferProgram::kVertexSource);
    // Each early return keeps the objects made so far for releaseGL; a failure before
    // createProgram leaves m_program 0.
    if (!m_vertexShader) {
        logPrint(LOG_ERROR, "VeskoSplash create GL_VERTEX_SHADER failed");
        return;
    }
    m_fragmentShader = DrawingBuffer::createShader(GL_FRAGMENT_SHADER, kFragmentSource);
    if (!m_fragmentShader) {
        logPrint(LOG_ERROR, "VeskoSplash create GL_FRAGMENT_SHADER failed");
        return;
    }
    m_program = gl().createProgram();
    if (!m_program) {
        logPrint(LOG_ERROR, "VeskoSplash create program failed");
        return;
    }
    gl().attachShader(m_program, m_vertexShader);
    gl().attachShader(m_program, m_fragmentShader);
    gl().linkProgram(m_program);
    GLint linked = GL_FALSE;
    gl().getProgramiv(m_program, GL_LINK_STATUS, &linked);
    // After a failed link m_program is nonzero, but every location stays -1, so draw enables no
    // attribute and sets no uniform.
    if (!linked) {
        logPrint(LOG_ERROR, "VeskoSplash linkProgram failed");
        return;
    }
    // The attribute names belong to DrawingBufferProgram::kVertexSource; u_alpha is declared in
    // kFragmentSource.
    m_positionLocation = gl().getAttribLocation(m_program, "a_position");
    m_coordLocation = gl().getAttribLocation(m_program, "a_coord");
    m_alphaLocation = gl().getUniformLocation(m_program, "u_alpha");
}

} // namespace vesko
