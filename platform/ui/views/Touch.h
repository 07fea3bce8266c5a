#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/layout/Geometry.h"

namespace platform {

class View;
class Window;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// One finger on the screen, from its first contact to its end. The same object is delivered
// in every phase, to the view that the first contact hit, wherever the finger moves later.
class Touch {
public:
    Touch(int64_t identifier, std::weak_ptr<Window> window, std::weak_ptr<View> view, Point locationInWindow,
        double timestamp);

    // The identifier the host gave the finger.
    int64_t identifier() const { return m_identifier; }
    TouchPhase phase() const { return m_phase; }
    // Seconds, on the clock of whoever injected the touch.
    double timestamp() const { return m_timestamp; }
    std::shared_ptr<View> view() const { return m_view.lock(); }
    std::shared_ptr<Window> window() const { return m_window.lock(); }

    // The location in the coordinates of `view`; null means the window's coordinates.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;

    // Called by the window as the finger moves on.
    void update(TouchPhase phase, Point locationInWindow, double timestamp);

private:
    Point toView(Point inWindow, const View* view) const;

    int64_t m_identifier;
    TouchPhase m_phase { TouchPhase::Began };
    double m_timestamp;
    std::weak_ptr<Window> m_window;
    std::weak_ptr<View> m_view;
    Point m_location;
    Point m_previousLocation;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// What accompanies a touch delivery: every touch of the window that is down (or ending
// right now), and the time of the delivery.
struct Event {
    double timestamp { 0 };
    TouchSet allTouches;
};

} // namespace platform
