#pragma once

#include <GLES2/gl2.h>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One presented frame read back from GL: RGBA bytes, 4 per pixel, rows bottom first (the
// order GL reads them in).
struct EAGLFrame {
    int width { 0 };
    int height { 0 };
    std::vector<uint8_t> rgba;

    // The pixel at (x, y), y counted from the bottom row; 0xRRGGBBAA, 0 outside the frame.
    uint32_t pixel(int x, int y) const;
};

// The layer a GL view draws into: there is no screen, so a presented renderbuffer is
// counted and, when capture is on, read back so that the last frame can be inspected or
// written as a PNG file.
class EAGLLayer {
public:
    EAGLLayer() = default;
    EAGLLayer(const EAGLLayer&) = delete;
    EAGLLayer& operator=(const EAGLLayer&) = delete;

    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }

    float contentsScale() const { return m_contentsScale; }
    void setContentsScale(float scale) { m_contentsScale = scale; }

    // Bounds in points.
    float boundsWidth() const { return m_boundsWidth; }
    float boundsHeight() const { return m_boundsHeight; }
    void setBounds(float width, float height);

    // The backing size in pixels: bounds x contents scale, integer part, never negative.
    int pixelWidth() const;
    int pixelHeight() const;

    bool captureEnabled() const { return m_capture; }
    void setCaptureEnabled(bool enabled) { m_capture = enabled; }
    // Reads back only the next presented frame, for a host that wants one picture and no cost
    // on the frames before it.
    void captureNextPresent() { m_captureNext = true; }

    int presentCount() const { return m_presentCount; }
    // The last frame presented while capture was on, with the overlay laid over it; empty
    // before one.
    const EAGLFrame& lastFrame() const { return m_overlaid ? m_shownFrame : m_lastFrame; }
    // Writes the last captured frame as PNG, top row first; false when there is none or the
    // file cannot be written.
    bool writeLastFrame(const std::string& path) const;

    // What the platform shows over the layer (the window's other views), laid over each captured
    // frame: `update` says whether anything shows now (given the frame's size), `apply` lays it
    // over a copy of the frame. Empty functions for none.
    struct FrameOverlay {
        std::function<bool(int width, int height)> update;
        std::function<void(EAGLFrame&)> apply;
    };
    void setFrameOverlay(FrameOverlay overlay);
    // Lays the overlay anew over the last frame, for views that changed while the game presented
    // nothing (a game paused under an alert).
    void refreshOverlay();

    // Who shows each presented renderbuffer on a screen (a desktop window's surface), called by
    // the presenting context while it is current, before any capture; empty for none.
    using Presenter = std::function<void(GLuint renderbuffer, int width, int height)>;
    void setPresenter(Presenter presenter) { m_presenter = std::move(presenter); }

private:
    friend class EAGLContext;
    // Called by the presenting context, which is current.
    void present(GLuint renderbuffer, int width, int height);

    bool m_opaque { true };
    float m_contentsScale { 1.0f };
    float m_boundsWidth { 0.0f };
    float m_boundsHeight { 0.0f };
    bool m_capture { false };
    bool m_captureNext { false };
    int m_presentCount { 0 };
    EAGLFrame m_lastFrame;
    // The last frame with the overlay, while there is one.
    EAGLFrame m_shownFrame;
    FrameOverlay m_overlay;
    Presenter m_presenter;
    // The last frame shows the overlay (m_shownFrame holds it).
    bool m_overlaid { false };
};

} // namespace platform
