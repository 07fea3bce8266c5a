#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

// A view that runs an action when tapped: a finger that begins on the button and lifts
// inside it. A disabled button passes touches on to its next responder.
class Button : public View {
public:
    explicit Button(const Rect& frame = {});

    // The label that shows the title; it fills the button. Made on first use.
    std::shared_ptr<Label> titleLabel();
    std::string title() const { return m_titleLabel ? m_titleLabel->text() : std::string(); }
    void setTitle(std::string title);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return m_highlighted; }

    void setTapAction(std::function<void()> action) { m_tapAction = std::move(action); }
    // A tap without fingers (as assistive input does): runs the action when the button is
    // enabled, visible and interactive; returns whether it ran.
    bool tap();

    // The title's size.
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    bool isInside(const TouchSet& touches) const;
    void runTapAction();

    std::shared_ptr<Label> m_titleLabel;
    std::function<void()> m_tapAction;
    bool m_enabled { true };
    bool m_highlighted { false };
    bool m_tracking { false };
};

} // namespace platform
