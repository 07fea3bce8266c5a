/*
 * Implements the recogniser state machine the window drives. Finger calls update the current and
 * start locations, in window coordinates, and move the state. `setState` runs the actions for
 * every state except possible and failed. A tap ends straight from possible when the finger lifts
 * inside its view within the movement threshold. A pan begins at the threshold, changes on each
 * later move and ends on lift.
 */
#include "platform/ui/views/GestureRecognizer.h"

#include <cmath>

#include "platform/ui/views/View.h"
#include "platform/ui/views/Window.h"

namespace platform {

namespace {

double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

GestureRecognizer::GestureRecognizer(Action action)
{
    // Empty actions are dropped, so calling the actions never meets an empty function.
    if (action)
        m_actions.push_back(std::move(action));
}

void GestureRecognizer::addAction(Action action)
{
    if (action)
        m_actions.push_back(std::move(action));
}

Point GestureRecognizer::locationInView(const View* view) const
{
    auto window = m_window.lock();
    if (!view || !window)
        return m_location;
    // Without a view or a live window, the window-coordinate location is returned unchanged.
    return view->convertPointFrom(m_location, window.get());
}

void GestureRecognizer::setState(GestureState state)
{
    m_state = state;
    if (state == GestureState::Failed || state == GestureState::Possible)
        return;
    // An action may remove the recogniser from its view.
    auto self = shared_from_this();
    auto actions = m_actions;
    for (auto& action : actions)
        action(*this);
}

void GestureRecognizer::fingerCancelled()
{
    // Only a recognised gesture reports cancelled; a possible one waits for reset.
    if (isActive())
        setState(GestureState::Cancelled);
}

void GestureRecognizer::reset()
{
    m_state = GestureState::Possible;
}

void TapGestureRecognizer::fingerDown(Point location)
{
    setLocation(location);
    setStartLocation(location);
}

void TapGestureRecognizer::fingerMoved(Point location)
{
    setLocation(location);
    if (distance(location, startLocation()) > kMovementThreshold)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::fingerUp(Point location)
{
    setLocation(location);
    if (state() != GestureState::Possible)
        return;
    auto target = view();
    auto window = target ? target->window() : nullptr;
    bool inside = window && target->pointInside(target->convertPointFrom(location, window.get()));
    // A finger that goes down at (0, 0) and lifts at (6, 8) travels exactly 10 and still taps,
    // while (6, 9) fails. A tap ends without passing through began.
    if (!inside || distance(location, startLocation()) > kMovementThreshold) {
        setState(GestureState::Failed);
        return;
    }
    setState(GestureState::Ended);
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    Point start = startLocation();
    Point now = locationInView(nullptr);
    if (!view)
        return { now.x - start.x, now.y - start.y };
    auto target = this->view();
    auto window = target ? target->window() : nullptr;
    if (!window)
        return { now.x - start.x, now.y - start.y };
    Point a = view->convertPointFrom(start, window.get());
    Point b = view->convertPointFrom(now, window.get());
    return { b.x - a.x, b.y - a.y };
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view)
{
    Point current = translationInView(view);
    // Shift the start so that the travel reads as asked; for views that are not rotated or
    // scaled the two coordinate systems differ only by an offset.
    Point start = startLocation();
    // A current travel of (30, 0) with (0, 0) asked moves the start 30 to the right, so the travel
    // then reads zero.
    setStartLocation({ start.x + current.x - translation.x, start.y + current.y - translation.y });
}

void PanGestureRecognizer::fingerDown(Point location)
{
    setLocation(location);
    setStartLocation(location);
}

void PanGestureRecognizer::fingerMoved(Point location)
{
    setLocation(location);
    if (state() == GestureState::Possible) {
        // The move that reaches the threshold sends only began; changed starts with the next move.
        // A travel of exactly 10 both begins a pan and stays within a tap.
        if (distance(location, startLocation()) >= kMovementThreshold)
            setState(GestureState::Began);
        return;
    }
    if (isActive())
        setState(GestureState::Changed);
}

void PanGestureRecognizer::fingerUp(Point location)
{
    setLocation(location);
    // A lift before the threshold fails the pan.
    if (isActive())
        setState(GestureState::Ended);
    else
        setState(GestureState::Failed);
}

} // namespace platform
