/*
 * Forwards a canvas's drawing state, paths and queued text and image commands to a vector path
 * context built over a GL back end. Along the way it turns the canvas's integer codes into the
 * context's enums. When the context could not be made, every call does nothing and lineWidth
 * reports 1, so the canvas draws nothing instead of failing. The back end is made first and
 * outlives the context, which the destructor resets explicitly.
 */
#include "rt2/graphics/vg/VectorRenderer.h"

#include <climits>

#include "rt2/core/Log.h"
#include "rt2/graphics/vg/ImageCommand.h"
#include "rt2/graphics/vg/TextCommand.h"
#include "rt2/graphics/vg/VgGradient.h"

namespace vesko {

VectorRenderer::VectorRenderer(
    VgScreenTarget screenTarget, GLContext* glContext, GLuint framebuffer, GLuint stencilRenderbuffer)
    : m_backend(
        std::make_unique<VgGLBackend>(kFlags, screenTarget, glContext, framebuffer, stencilRenderbuffer))
{
    // create works from the back end's operations; a null result is what every method below checks
    // before forwarding.
    m_context = VgContext::create(m_backend->operations());
    if (!m_context)
        logPrint(
            LOG_ERROR, "Vector renderer: the GL back end could not be created; the canvas draws nothing");
}

VectorRenderer::~VectorRenderer()
{
    // The path renderer releases the back end's GL objects before the back end goes.
    m_context.reset();
}

void VectorRenderer::beginFrame(int width, int height)
{
    if (m_context)
        m_context->beginFrame(width, height, 1.0f);
}

void VectorRenderer::endFrame(int flipY)
{
    if (m_context)
        m_context->endFrame(flipY);
}

void VectorRenderer::save()
{
    if (m_context)
        m_context->save();
}

void VectorRenderer::restore()
{
    if (m_context)
        m_context->restore();
}

void VectorRenderer::setGlobalAlpha(float alpha)
{
    if (m_context)
        m_context->setGlobalAlpha(alpha);
}

void VectorRenderer::setComposite(int canvasOperation)
{
    // Examples: 1 becomes 0 and 5 becomes 4, while 0 or any negative becomes -1.
    if (m_context)
        // Numbers from 1 name the operations; anything else (INT_MIN included) names none.
        m_context->setCompositeOperation(canvasOperation > 0 ? canvasOperation - 1 : -1);
}

void VectorRenderer::setFillColor(uint32_t rgba)
{
    if (m_context)
        m_context->setFillColor(vgColorFromPacked(rgba));
}

void VectorRenderer::setStrokeColor(uint32_t rgba)
{
    if (m_context)
        m_context->setStrokeColor(vgColorFromPacked(rgba));
}

VgPaint VectorRenderer::gradientPaint(
    VgContext& context, VgStyle style, int kind, const uint8_t* bytes, size_t length)
{
    VgGradientBuffer buffer;
    // kind 0 is linear, 2 conic and anything else, such as 1 or 7, radial.
    VgGradientKind gradientKind = kind == 0 ? VgGradientKind::Linear
        : kind == 2                         ? VgGradientKind::Conic
                                            : VgGradientKind::Radial;
    // A buffer that does not parse yields a transparent paint of kind Nothing. That paint replaces
    // the current fill or stroke paint rather than leaving the old one in place.
    if (!vgParseGradientBuffer(gradientKind, bytes, length, buffer)) {
        VgPaint nothing = VgPaint::solid({ 0, 0, 0, 0 });
        nothing.kind = VgPaintKind::Nothing;
        return nothing;
    }
    const float* c = buffer.coords;
    // The stop count is capped at INT_MAX to fit the context's int parameter.
    int count = static_cast<int>(std::min<size_t>(buffer.stops.size(), INT_MAX));
    // The parsed coordinates are read four at a time for linear, three for conic and six for
    // radial.
    if (gradientKind == VgGradientKind::Linear)
        return context.linearGradient(style, buffer.stops.data(), count, c[0], c[1], c[2], c[3]);
    if (gradientKind == VgGradientKind::Conic)
        return context.conicGradient(style, buffer.stops.data(), count, c[0], c[1], c[2]);
    return context.radialGradient(style, buffer.stops.data(), count, c[0], c[1], c[2], c[3], c[4], c[5]);
}

void VectorRenderer::setFillGradient(int kind, const uint8_t* bytes, size_t length)
{
    if (m_context)
        m_context->setFillPaint(gradientPaint(*m_context, VgStyle::Fill, kind, bytes, length));
}

void VectorRenderer::setStrokeGradient(int kind, const uint8_t* bytes, size_t length)
{
    if (m_context)
        m_context->setStrokePaint(gradientPaint(*m_context, VgStyle::Stroke, kind, bytes, length));
}

void VectorRenderer::setLineWidth(float width)
{
    if (m_context)
        m_context->setStrokeWidth(width);
}

float VectorRenderer::lineWidth() const
{
    // 1 when there is no context to ask.
    return m_context ? m_context->strokeWidth() : 1.0f;
}

void VectorRenderer::setLineJoin(int join)
{
    // join 1 is round, 2 bevel and any other value miter.
    if (m_context)
        m_context->setLineJoin(join == 1 ? VgLineJoin::Round
                : join == 2              ? VgLineJoin::Bevel
                                         : VgLineJoin::Miter);
}

void VectorRenderer::setMiterLimit(float limit)
{
    if (m_context)
        m_context->setMiterLimit(limit);
}

void VectorRenderer::setLineDash(const std::vector<float>& dashes, float offset)
{
    if (m_context)
        m_context->setLineDash(dashes, offset);
}

void VectorRenderer::setLineCap(int cap)
{
    // cap 1 is round, 2 square and any other value butt.
    if (m_context)
        m_context->setLineCap(cap == 1 ? VgLineCap::Round : cap == 2 ? VgLineCap::Square : VgLineCap::Butt);
}

void VectorRenderer::setTransform(float a, float b, float c, float d, float e, float f)
{
    if (!m_context)
        return;
    // Resetting first makes this replace the matrix rather than multiply onto it, so
    // setTransform(1, 0, 0, 1, 0, 0) returns to identity.
    m_context->resetTransform();
    m_context->transform(a, b, c, d, e, f);
}

void VectorRenderer::beginPath()
{
    if (m_context)
        m_context->beginPath();
}

void VectorRenderer::moveTo(float x, float y)
{
    if (m_context)
        m_context->moveTo(x, y);
}

void VectorRenderer::lineTo(float x, float y)
{
    if (m_context)
        m_context->lineTo(x, y);
}

void VectorRenderer::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    if (m_context)
        m_context->bezierTo(c1x, c1y, c2x, c2y, x, y);
}

void VectorRenderer::quadTo(float cx, float cy, float x, float y)
{
    if (m_context)
        m_context->quadTo(cx, cy, x, y);
}

void VectorRenderer::arc(float cx, float cy, float r, float a0, float a1, bool anticlockwise)
{
    // anticlockwise true maps to a counter-clockwise winding, false to clockwise.
    if (m_context)
        m_context->arc(cx, cy, r, a0, a1, anticlockwise ? VgWinding::CounterClockwise : VgWinding::Clockwise);
}

void VectorRenderer::rect(float x, float y, float w, float h)
{
    if (m_context)
        m_context->rect(x, y, w, h);
}

void VectorRenderer::closePath()
{
    if (m_context)
        m_context->closePath();
}

void VectorRenderer::fill(bool evenOdd)
{
    if (m_context)
        m_context->fill(evenOdd);
}

void VectorRenderer::stroke()
{
    if (m_context)
        m_context->stroke();
}

void VectorRenderer::clip(bool evenOdd)
{
    if (m_context)
        m_context->clip(evenOdd);
}

void VectorRenderer::fillRect(float x, float y, float w, float h)
{
    if (m_context)
        m_context->fillRect(x, y, w, h);
}

void VectorRenderer::clearRect(float x, float y, float w, float h)
{
    if (m_context)
        m_context->clearRect(x, y, w, h);
}

void VectorRenderer::queueShadowText(std::unique_ptr<TextCommand> command, float alpha)
{
    // Without a context the command is destroyed when this call returns, drawing nothing.
    if (m_context)
        m_context->queueShadowText(std::move(command), alpha);
}

void VectorRenderer::queueText(std::unique_ptr<TextCommand> command, bool stroke)
{
    // Ownership passes to the context, which keeps the command queued in draw order with the
    // paths.
    if (m_context)
        m_context->queueText(std::move(command), stroke);
}

void VectorRenderer::queueImage(std::unique_ptr<ImageCommand> command)
{
    // Without a context the command is destroyed here, and a pixel block's own texture is deleted
    // with it.
    if (m_context)
        m_context->queueImage(std::move(command));
}

} // namespace vesko
