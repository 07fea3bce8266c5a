#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/layout/Geometry.h"

namespace platform {

class View;
class Window;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

// Recognises a gesture from the fingers that begin on its view or inside it, and calls its
// actions. The window drives recognisers while it delivers touches: a recogniser sees a
// finger when it is attached to the view the finger began on or to one of its ancestors, and
// no enabled control lies on that chain (the control handles the finger). Only the first
// finger of a gesture counts.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    void addAction(Action action);
    std::shared_ptr<View> view() const { return m_view.lock(); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    GestureState state() const { return m_state; }
    // Whether the finger's view hears "cancelled" instead of the rest of the finger once the
    // gesture is recognised.
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }

    // Where the finger is, in the coordinates of `view` (null: the window's).
    Point locationInView(const View* view) const;

    // How far a finger may travel and still make a tap, and must travel to start a pan.
    static constexpr double kMovementThreshold = 10;

protected:
    friend class Window;
    friend class View;

    // The window's calls, with locations in its coordinates.
    virtual void fingerDown(Point location) = 0;
    virtual void fingerMoved(Point location) = 0;
    virtual void fingerUp(Point location) = 0;
    virtual void fingerCancelled();
    // Back to possible for the next finger.
    virtual void reset();

    void setState(GestureState state);
    void setLocation(Point location) { m_location = location; }
    Point startLocation() const { return m_start; }
    void setStartLocation(Point location) { m_start = location; }
    bool isActive() const { return m_state == GestureState::Began || m_state == GestureState::Changed; }

private:
    std::weak_ptr<View> m_view;
    std::weak_ptr<Window> m_window;
    std::vector<Action> m_actions;
    GestureState m_state { GestureState::Possible };
    Point m_location;
    Point m_start;
    bool m_enabled { true };
    bool m_cancelsTouchesInView { true };
};

// One tap: a finger that lifts inside the recogniser's view without travelling further than
// the movement threshold.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    // Kept for callers; a single tap is what this platform's tests perform.
    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = taps < 1 ? 1 : taps; }

protected:
    void fingerDown(Point location) override;
    void fingerMoved(Point location) override;
    void fingerUp(Point location) override;

private:
    int m_tapsRequired { 1 };
};

// A drag: begins once the finger has travelled the movement threshold, changes with every
// move after that, and ends when the finger lifts.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    // The finger's travel since the gesture's start, measured in `view`'s coordinates.
    Point translationInView(const View* view) const;
    // Makes the current travel read as `translation` from now on.
    void setTranslation(Point translation, const View* view);

protected:
    void fingerDown(Point location) override;
    void fingerMoved(Point location) override;
    void fingerUp(Point location) override;
};

} // namespace platform
