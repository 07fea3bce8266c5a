/*
 * Holds a finger's current and previous location in window coordinates; the window calls `update`
 * for each phase, and the current location moves into the previous one. Conversion to a view goes
 * through the weakly held window. When no view is given or the window is gone, the window
 * coordinates come back unchanged.
 */
#include "platform/ui/views/Touch.h"

#include "platform/ui/views/View.h"
#include "platform/ui/views/Window.h"

namespace platform {

Touch::Touch(int64_t identifier, std::weak_ptr<Window> window, std::weak_ptr<View> view,
    Point locationInWindow, double timestamp)
    : m_identifier(identifier)
    , m_timestamp(timestamp)
    , m_window(std::move(window))
    , m_view(std::move(view))
    , m_location(locationInWindow)
    , m_previousLocation(locationInWindow)
{
}

void Touch::update(TouchPhase phase, Point locationInWindow, double timestamp)
{
    m_phase = phase;
    // Until the first update the previous location equals the first contact.
    m_previousLocation = m_location;
    m_location = locationInWindow;
    m_timestamp = timestamp;
}

Point Touch::toView(Point inWindow, const View* view) const
{
    auto window = m_window.lock();
    if (!view || !window)
        return inWindow;
    return view->convertPointFrom(inWindow, window.get());
}

Point Touch::locationInView(const View* view) const
{
    return toView(m_location, view);
}

Point Touch::previousLocationInView(const View* view) const
{
    return toView(m_previousLocation, view);
}

} // namespace platform
