/*
 * Tracks touches for a button. A touch that begins on an enabled button starts tracking and
 * highlights it, and moves set the highlight by whether any touch lies inside. An end inside runs
 * the tap action, while a cancel only stops tracking. Touches it is not tracking fall to View's
 * default handling. The title label is built on first use as a white subview and refitted to the
 * bounds in layoutSubviews.
 */
#include "platform/ui/Button.h"

#include <algorithm>

namespace platform {

Button::Button(const Rect& frame)
    : View(frame)
{
}

std::shared_ptr<Label> Button::titleLabel()
{
    // Built once; later calls return the same label.
    if (!m_titleLabel) {
        m_titleLabel = std::make_shared<Label>(Rect { { 0, 0 }, bounds().size });
        m_titleLabel->setTextColor(Color::white());
        addSubview(m_titleLabel);
    }
    return m_titleLabel;
}

void Button::setTitle(std::string title)
{
    titleLabel()->setText(std::move(title));
}

void Button::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // Dropping tracking means a later end or cancel goes to View, so a touch begun before
    // disabling never runs the action.
    if (!enabled) {
        m_highlighted = false;
        m_tracking = false;
    }
}

bool Button::tap()
{
    if (!m_enabled || isHidden() || !isUserInteractionEnabled())
        return false;
    runTapAction();
    return true;
}

void Button::runTapAction()
{
    // The action may remove the button, or replace the action.
    auto self = sharedView();
    // Copied so that replacing m_tapAction inside the action does not destroy the function while
    // it runs.
    auto action = m_tapAction;
    if (action)
        action();
}

Size Button::sizeThatFits(Size size) const
{
    // With no title label yet, the fitting size is zero.
    return m_titleLabel ? m_titleLabel->sizeThatFits(size) : Size {};
}

void Button::layoutSubviews()
{
    if (m_titleLabel)
        m_titleLabel->setFrame({ { 0, 0 }, bounds().size });
}

// Uses Rect::contains, which is half-open, so a touch exactly on the right or bottom edge counts
// as outside.
bool Button::isInside(const TouchSet& touches) const
{
    return std::any_of(touches.begin(), touches.end(),
        [this](const auto& touch) { return bounds().contains(touch->locationInView(this)); });
}

void Button::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (!m_enabled) {
        View::touchesBegan(touches, event);
        return;
    }
    m_tracking = true;
    m_highlighted = true;
}

void Button::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (!m_tracking) {
        View::touchesMoved(touches, event);
        return;
    }
    m_highlighted = isInside(touches);
}

void Button::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (!m_tracking) {
        View::touchesEnded(touches, event);
        return;
    }
    m_tracking = false;
    m_highlighted = false;
    if (isInside(touches))
        runTapAction();
}

void Button::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (!m_tracking) {
        View::touchesCancelled(touches, event);
        return;
    }
    m_tracking = false;
    m_highlighted = false;
}

} // namespace platform
