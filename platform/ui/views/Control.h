#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/views/View.h"

namespace platform {

// The states a control shows; combinations are bit sets.
enum class ControlState : unsigned { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };
constexpr ControlState operator|(ControlState a, ControlState b)
{
    return static_cast<ControlState>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// The events a control sends; a registration names a set of them.
enum class ControlEvents : uint32_t {
    TouchDown = 1u << 0,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
};
constexpr ControlEvents operator|(ControlEvents a, ControlEvents b)
{
    return static_cast<ControlEvents>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool intersects(ControlEvents a, ControlEvents b)
{
    return (static_cast<uint32_t>(a) & static_cast<uint32_t>(b)) != 0;
}

// A view that turns touches into events and sends them to its registered target-actions. A
// finger that begins on an enabled control and lifts inside it sends touch-up-inside. A
// disabled control passes touches on to its next responder.
class Control : public View {
public:
    using Handler = std::function<void(Control& sender)>;

    explicit Control(const Rect& frame = {});

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    // Normal, or the highlighted, disabled and selected bits that apply.
    ControlState state() const;

    // Registers `handler` for `events` under the target and the action's name. A second
    // registration of the same target, action and events is ignored, as the platform
    // ignores it; the target identifies the registration only and is never dereferenced.
    void addTarget(const void* target, std::string action, ControlEvents events, Handler handler);
    // Removes the registrations of the target (null: every target) for the action (empty:
    // every action) whose events meet `events`.
    void removeTarget(const void* target, std::string_view action, ControlEvents events);
    size_t targetActionCount() const { return m_targets.size(); }
    // Runs the handlers registered for any of `events`, in registration order.
    void sendActionsForControlEvents(ControlEvents events);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    std::string debugAttributes() const override;

protected:
    // The control's look changed with its state; buttons show another title.
    virtual void stateDidChange() { }

private:
    struct TargetAction {
        const void* target;
        std::string action;
        ControlEvents events;
        Handler handler;
    };

    bool isInside(const TouchSet& touches) const;

    std::vector<TargetAction> m_targets;
    bool m_enabled { true };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_tracking { false };
};

} // namespace platform
