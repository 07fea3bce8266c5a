#pragma once

#include <GLES2/gl2.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "rt2/graphics/vg/VgContext.h"
#include "rt2/graphics/vg/VgGLBackend.h"

namespace vesko {

class GLContext;

// GL errors are looked for (and logged) after each drawing step in debug builds only: each
// lookup waits on the driver, and nothing is done about an error but the log line.
#ifdef NDEBUG
constexpr int kVgDebugFlags = 0;
#else
constexpr int kVgDebugFlags = VgGLBackend::Debug;
#endif

// The vector renderer as the 2D canvas owns it: the path renderer over its GL back end, with
// the canvas's conversions (packed colours, gradient buffers, line caps, arc directions and
// composite numbers). Every call forwards to the path renderer. A renderer whose back end could
// not be created draws nothing. Main thread only.
class VectorRenderer {
public:
    static constexpr int kFlags = VgGLBackend::EdgeAntiAlias | VgGLBackend::StencilStrokes | kVgDebugFlags;

    // `glContext` is the 2D target's GL context (made current for GL work while recording).
    VectorRenderer(
        VgScreenTarget screenTarget, GLContext* glContext, GLuint framebuffer, GLuint stencilRenderbuffer);
    ~VectorRenderer();
    VectorRenderer(const VectorRenderer&) = delete;
    VectorRenderer& operator=(const VectorRenderer&) = delete;

    bool isValid() const { return m_context != nullptr; }
    VgContext* context() const { return m_context.get(); }
    VgGLBackend* backend() const { return m_backend.get(); }

    void beginFrame(int width, int height);
    void endFrame(int flipY);

    void save();
    void restore();
    void setGlobalAlpha(float alpha);
    // The canvas's composite numbers 1..13; anything else selects (one, zero).
    void setComposite(int canvasOperation);
    void setFillColor(uint32_t rgba);
    void setStrokeColor(uint32_t rgba);
    // A gradient style buffer; kind 0 linear, anything else radial. A buffer shorter than its
    // header makes the style draw nothing.
    void setFillGradient(int kind, const uint8_t* bytes, size_t length);
    void setStrokeGradient(int kind, const uint8_t* bytes, size_t length);
    void setLineWidth(float width);
    float lineWidth() const;
    // 1 round, 2 square, anything else butt.
    void setLineCap(int cap);
    // 1 round, 2 bevel, anything else miter.
    void setLineJoin(int join);
    void setMiterLimit(float limit);
    void setLineDash(const std::vector<float>& dashes, float offset);
    void setTransform(float a, float b, float c, float d, float e, float f);

    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void quadTo(float cx, float cy, float x, float y);
    void arc(float cx, float cy, float r, float a0, float a1, bool anticlockwise);
    void rect(float x, float y, float w, float h);
    void closePath();
    void fill(bool evenOdd = false);
    void stroke();
    void clip(bool evenOdd = false);
    void fillRect(float x, float y, float w, float h);
    void clearRect(float x, float y, float w, float h);
    void queueText(std::unique_ptr<TextCommand> command, bool stroke = false);
    void queueShadowText(std::unique_ptr<TextCommand> command, float alpha);
    void queueImage(std::unique_ptr<ImageCommand> command);

    // The paint a gradient buffer makes (exposed for the conversions' tests).
    static VgPaint gradientPaint(
        VgContext& context, VgStyle style, int kind, const uint8_t* bytes, size_t length);

private:
    std::unique_ptr<VgGLBackend> m_backend;
    std::unique_ptr<VgContext> m_context;
};

} // namespace vesko
