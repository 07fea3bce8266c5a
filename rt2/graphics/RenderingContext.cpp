/*
 * Builds the shared base of the 2D and WebGL contexts and finds the context that a canvas holds.
 */
#include "rt2/graphics/RenderingContext.h"

#include <atomic>

namespace vesko {

namespace {

// fetch_add returns the value from before the increment, so the first context gets id 0.
std::atomic<int> g_nextId { 0 };

} // namespace

RenderingContext::RenderingContext(NativeContext* context, HTMLCanvasElement* canvas, Type type)
    : m_nativeContext(context)
    , m_canvas(canvas)
    , m_canvasHold(canvas)
    , m_type(type)
    , m_id(g_nextId.fetch_add(1))
{
}

RenderingContext::~RenderingContext() = default;

RenderingContext* RenderingContext::of(const HTMLCanvasElement* canvas)
{
    return canvas ? static_cast<RenderingContext*>(canvas->renderingContext()) : nullptr;
}

} // namespace vesko
