/*
 * Holds an alert's title, message, style and ordered actions, and answers the alert by an action's
 * index or title. It can only be answered while presented, and pressing dismisses the alert before
 * the chosen handler runs.
 */
#include "platform/ui/AlertController.h"

#include <algorithm>

#include "platform/ui/UiLog.h"

namespace platform {

AlertController::AlertController(std::string title, std::string message, AlertStyle style)
    : m_title(std::move(title))
    , m_message(std::move(message))
    , m_style(style)
{
}

void AlertController::addAction(std::shared_ptr<AlertAction> action)
{
    if (!action)
        return;
    // At most one cancel action: the first is kept and later ones are refused.
    if (action->style() == AlertActionStyle::Cancel
        && std::any_of(m_actions.begin(), m_actions.end(),
            [](const auto& existing) { return existing->style() == AlertActionStyle::Cancel; })) {
        uiLog("refused a second cancel action for an alert");
        return;
    }
    m_actions.push_back(std::move(action));
}

bool AlertController::pressAction(size_t index)
{
    if (!presentingViewController()) {
        uiLog("an alert that is not presented cannot be answered");
        return false;
    }
    // An out-of-range or disabled press returns false and leaves the alert up.
    if (index >= m_actions.size() || !m_actions[index]->isEnabled())
        return false;
    // Keep the alert and the action alive while the handler runs: dismissal drops the
    // presenter's reference.
    auto self = std::static_pointer_cast<AlertController>(weak_from_this().lock());
    // A copy, so the action outlives the dismissal below.
    auto action = m_actions[index];
    dismissViewController(true);
    if (action->m_handler)
        action->m_handler(*action);
    return true;
}

bool AlertController::pressAction(const std::string& title)
{
    // With duplicate titles, the first matching action is pressed.
    auto it = std::find_if(m_actions.begin(), m_actions.end(),
        [&title](const auto& action) { return action->title() == title; });
    if (it == m_actions.end())
        return false;
    return pressAction(static_cast<size_t>(it - m_actions.begin()));
}

} // namespace platform
