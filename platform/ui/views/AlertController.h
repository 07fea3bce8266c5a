#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/views/ViewController.h"

namespace platform {

enum class AlertStyle { Alert, ActionSheet };
enum class AlertActionStyle { Default, Cancel, Destructive };

class AlertAction {
public:
    using Handler = std::function<void(const AlertAction&)>;

    AlertAction(std::string title, AlertActionStyle style, Handler handler = {})
        : m_title(std::move(title))
        , m_style(style)
        , m_handler(std::move(handler))
    {
    }

    const std::string& title() const { return m_title; }
    AlertActionStyle style() const { return m_style; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    friend class AlertController;

    std::string m_title;
    AlertActionStyle m_style;
    Handler m_handler;
    bool m_enabled { true };
};

// A modal message with buttons. Pressing a button dismisses the alert first and then runs the
// button's handler, so a handler may present the next alert from the same controller.
//
// Its view is a dimmed cover holding a panel with the title, the message and one button per
// action (stacked, in the order added), so that tests tap the buttons by their titles like
// any other view, and tree dumps show the alert.
class AlertController : public ViewController {
public:
    AlertController(std::string title, std::string message, AlertStyle style = AlertStyle::Alert);

    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    AlertStyle preferredStyle() const { return m_style; }

    // A second cancel action is refused (logged), as an alert has one cancel button at most.
    void addAction(std::shared_ptr<AlertAction> action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return m_actions; }

    // Presses the button at `index`, as a user would. Refused (false) when the alert is not
    // presented, the index is out of range or the action is disabled.
    bool pressAction(size_t index);
    // Presses the first button with this title.
    bool pressAction(const std::string& title);

    void loadView() override;
    // Shows the actions as they are now (one may have been disabled since it was added).
    void viewWillAppear(bool animated) override;

private:
    void buildContent();

    std::string m_title;
    std::string m_message;
    AlertStyle m_style;
    std::vector<std::shared_ptr<AlertAction>> m_actions;
};

} // namespace platform
