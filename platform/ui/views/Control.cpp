/*
 * Keeps a control's enabled, selected and highlighted flags, turns touch sequences into control
 * events, and delivers those events to registered handlers. Each flag setter calls stateDidChange
 * only on a real change, and that call is how subclasses such as Button refresh their look. A
 * touch sequence is tracked from touchesBegan on an enabled control until it ends or is cancelled.
 * Touches that are not tracked go on to View's handlers.
 */
#include "platform/ui/views/Control.h"

#include <algorithm>

namespace platform {

Control::Control(const Rect& frame)
    : View(frame)
{
}

void Control::setEnabled(bool enabled)
{
    // Setting the same value again does nothing, so subclasses are not refreshed for it.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Disabling drops any highlight and stops tracking, so a touch that ends later sends no
    // touch-up event.
    if (!enabled) {
        // The flag is set directly rather than through setHighlighted, so one stateDidChange call
        // covers both changes.
        m_highlighted = false;
        m_tracking = false;
    }
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

ControlState Control::state() const
{
    // Plain and enabled gives 0, the key Button uses for the normal look. Disabled and selected
    // gives Disabled|Selected.
    unsigned bits = 0;
    if (m_highlighted)
        bits |= static_cast<unsigned>(ControlState::Highlighted);
    if (!m_enabled)
        bits |= static_cast<unsigned>(ControlState::Disabled);
    if (m_selected)
        bits |= static_cast<unsigned>(ControlState::Selected);
    return static_cast<ControlState>(bits);
}

void Control::addTarget(const void* target, std::string action, ControlEvents events, Handler handler)
{
    // Empty handlers are ignored.
    if (!handler)
        return;
    // A registration matching in target, action name and event set is not added twice. The new
    // handler is discarded rather than replacing the old one.
    bool known = std::any_of(m_targets.begin(), m_targets.end(), [&](const TargetAction& entry) {
        return entry.target == target && entry.action == action && entry.events == events;
    });
    if (known)
        return;
    m_targets.push_back({ target, std::move(action), events, std::move(handler) });
}

void Control::removeTarget(const void* target, std::string_view action, ControlEvents events)
{
    // A null target or an empty action name matches anything. Events match when they share any
    // bit, so removing TouchDown also removes a registration for TouchDown combined with other
    // events.
    std::erase_if(m_targets, [&](const TargetAction& entry) {
        return (!target || entry.target == target) && (action.empty() || entry.action == action)
            && intersects(entry.events, events);
    });
}

void Control::sendActionsForControlEvents(ControlEvents events)
{
    // A handler may remove the control or change its registrations.
    auto self = sharedView();
    // Handlers are copied out first, so a handler may add or remove registrations without
    // disturbing this loop. A handler removed by an earlier one in the same dispatch still runs.
    std::vector<Handler> handlers;
    for (const auto& entry : m_targets) {
        if (intersects(entry.events, events))
            handlers.push_back(entry.handler);
    }
    for (auto& handler : handlers)
        handler(*this);
}

bool Control::isInside(const TouchSet& touches) const
{
    // Any one touch inside the bounds counts as inside.
    return std::any_of(touches.begin(), touches.end(),
        [this](const auto& touch) { return pointInside(touch->locationInView(this)); });
}

void Control::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (!m_enabled) {
        View::touchesBegan(touches, event);
        return;
    }
    // Tracking starts only on an enabled control. TouchDown goes out after the highlight is set,
    // so handlers see the highlighted state.
    m_tracking = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvents::TouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (!m_tracking) {
        View::touchesMoved(touches, event);
        return;
    }
    // The highlight follows whether the touch is over the control and is updated on each move.
    setHighlighted(isInside(touches));
}

void Control::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (!m_tracking) {
        View::touchesEnded(touches, event);
        return;
    }
    m_tracking = false;
    // The highlight is cleared before the event is sent. A touch ending inside gives
    // TouchUpInside; one ending anywhere else gives TouchUpOutside.
    setHighlighted(false);
    sendActionsForControlEvents(
        isInside(touches) ? ControlEvents::TouchUpInside : ControlEvents::TouchUpOutside);
}

void Control::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (!m_tracking) {
        View::touchesCancelled(touches, event);
        return;
    }
    m_tracking = false;
    setHighlighted(false);
    // A cancelled touch sends TouchCancel and never a touch-up event.
    sendActionsForControlEvents(ControlEvents::TouchCancel);
}

std::string Control::debugAttributes() const
{
    std::string out = View::debugAttributes();
    auto add = [&out](const char* part) {
        if (!out.empty())
            out += ' ';
        out += part;
    };
    // Only non-default flags are listed, so a plain enabled control adds nothing.
    if (!m_enabled)
        add("disabled");
    if (m_selected)
        add("selected");
    return out;
}

} // namespace platform
