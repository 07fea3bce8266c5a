/*
 * Turns a layer's bounds and scale into pixel sizes. On each present it hands the renderbuffer to
 * the presenter callback and, when capture is on, reads it back into lastFrame through a temporary
 * framebuffer. An overlay is applied to a separate copy, shownFrame, so lastFrame keeps the game's
 * own pixels. writeLastFrame writes lastFrame as PNG after dividing out the alpha, and
 * ReadBackState restores the framebuffer binding and pack alignment that the read-back changes.
 */
#include "platform/gl/EAGLLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gl/PngWriter.h"

namespace platform {

namespace {

// Truncates: 100.5 points at scale 2 give 201 pixels. NaN and non-positive products fail the
// comparison and give 0, and large products are capped below INT_MAX so the cast stays defined.
int pixels(float points, float scale)
{
    float value = points * scale;
    if (!(value > 0.0f))
        return 0;
    if (value >= 2147483520.0f)
        return 2147483520;
    return static_cast<int>(value);
}

// Bindings and pack state that the read-back changes, restored afterwards.
class ReadBackState {
public:
    // Built before the temporary framebuffer is bound; its destructor runs when present returns,
    // after that framebuffer is deleted.
    ReadBackState()
    {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_framebuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &m_packAlignment);
    }
    ~ReadBackState()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_framebuffer));
        glPixelStorei(GL_PACK_ALIGNMENT, m_packAlignment);
    }
    ReadBackState(const ReadBackState&) = delete;
    ReadBackState& operator=(const ReadBackState&) = delete;

private:
    GLint m_framebuffer { 0 };
    GLint m_packAlignment { 4 };
};

} // namespace

uint32_t EAGLFrame::pixel(int x, int y) const
{
    // Outside the frame the result is 0; y counts rows in glReadPixels order, bottom row first.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void EAGLLayer::setBounds(float width, float height)
{
    m_boundsWidth = width;
    m_boundsHeight = height;
}

int EAGLLayer::pixelWidth() const
{
    return pixels(m_boundsWidth, m_contentsScale);
}

int EAGLLayer::pixelHeight() const
{
    return pixels(m_boundsHeight, m_contentsScale);
}

bool EAGLLayer::writeLastFrame(const std::string& path) const
{
    const EAGLFrame& frame = lastFrame();
    if (frame.rgba.empty())
        return false;
    // The screen holds premultiplied colour, PNG straight colour: a translucent pixel is
    // divided by its alpha, or a viewer would show it darker than the page drew it.
    std::vector<uint8_t> straight(frame.rgba);
    // Example: a premultiplied channel of 64 at alpha 128 becomes 64*255/128 = 127; min keeps a
    // channel larger than its alpha at 255.
    for (size_t i = 0; i + 3 < straight.size(); i += 4) {
        const unsigned alpha = straight[i + 3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (size_t c = 0; c < 3; ++c)
            straight[i + c] = static_cast<uint8_t>(std::min(255u, straight[i + c] * 255u / alpha));
    }
    return writePng(path, frame.width, frame.height, straight.data(), RowOrder::BottomFirst);
}

void EAGLLayer::setFrameOverlay(FrameOverlay overlay)
{
    m_overlay = std::move(overlay);
    // The old composite is dropped, and the new overlay is applied to the last capture at once.
    m_shownFrame = {};
    m_overlaid = false;
    refreshOverlay();
}

void EAGLLayer::refreshOverlay()
{
    m_overlaid = false;
    // Without a capture, either callback, or an update that returns true, m_overlaid stays false.
    if (!m_overlay.update || !m_overlay.apply || m_lastFrame.rgba.empty()
        || !m_overlay.update(m_lastFrame.width, m_lastFrame.height))
        return;
    // The game's own frame stays as it was read, for the next change of the views.
    m_shownFrame.width = m_lastFrame.width;
    m_shownFrame.height = m_lastFrame.height;
    m_shownFrame.rgba.resize(m_lastFrame.rgba.size());
    std::memcpy(m_shownFrame.rgba.data(), m_lastFrame.rgba.data(), m_lastFrame.rgba.size());
    m_overlay.apply(m_shownFrame);
    m_overlaid = true;
}

void EAGLLayer::present(GLuint renderbuffer, int width, int height)
{
    // Counted even when nothing is drawn or captured.
    ++m_presentCount;
    if (m_presenter && width > 0 && height > 0)
        m_presenter(renderbuffer, width, height);
    if (!m_capture && !m_captureNext)
        return;
    // A one-shot request covers only this present.
    m_captureNext = false;
    if (width <= 0 || height <= 0) {
        // A present of zero size leaves no captured frame.
        m_lastFrame = {};
        return;
    }

    ReadBackState saved;
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        m_lastFrame.width = width;
        m_lastFrame.height = height;
        // Same size as the last capture: the buffer is overwritten in place, neither cleared
        // nor faulted in again.
        m_lastFrame.rgba.resize(static_cast<size_t>(width) * height * 4);
        // Rows are read with no padding, matching the width*4 row size of rgba.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_lastFrame.rgba.data());
        refreshOverlay();
    } else {
        // An incomplete framebuffer drops the capture rather than keep a stale frame.
        m_lastFrame = {};
    }
    glDeleteFramebuffers(1, &framebuffer);
}

} // namespace platform
