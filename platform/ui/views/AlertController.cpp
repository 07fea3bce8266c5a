/*
 * Builds an alert's view as a dimmed full-screen cover holding a centred panel of labels and
 * buttons, and routes button taps back through pressAction. buildContent removes and rebuilds
 * every subview of the cover each time it runs: on load, before each appearance, and when an
 * action is added to a loaded alert. Each button's tap closure holds only a weak reference and an
 * index into m_actions. A tap and a programmatic press by index or title therefore share
 * pressAction's checks and its order of dismissing first, then running the handler.
 */
#include "platform/ui/views/AlertController.h"

#include <algorithm>

#include "platform/ui/UiLog.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

namespace platform {

AlertController::AlertController(std::string title, std::string message, AlertStyle style)
    : m_title(std::move(title))
    , m_message(std::move(message))
    , m_style(style)
{
}

void AlertController::addAction(std::shared_ptr<AlertAction> action)
{
    // Null actions are dropped silently.
    if (!action)
        return;
    // Only one Cancel-styled action is kept; any later one is logged and dropped. Default and
    // Destructive actions are accepted in any number.
    if (action->style() == AlertActionStyle::Cancel
        && std::any_of(m_actions.begin(), m_actions.end(),
            [](const auto& existing) { return existing->style() == AlertActionStyle::Cancel; })) {
        uiLog("refused a second cancel action for an alert");
        return;
    }
    m_actions.push_back(std::move(action));
    // Before the view loads, loadView builds the content, so a rebuild is needed only once the
    // view exists.
    if (isViewLoaded())
        buildContent();
}

void AlertController::loadView()
{
    // The cover spans the main screen's bounds, so the dimming lies over everything under the
    // panel.
    setView(std::make_shared<View>(Screen::main().bounds()));
    buildContent();
}

void AlertController::viewWillAppear(bool)
{
    buildContent();
}

void AlertController::buildContent()
{
    auto cover = viewIfLoaded();
    // A copy of the list, because removeFromSuperview changes the cover's own list while it is
    // walked. Clearing first keeps repeated builds from stacking panels.
    auto subviews = cover->subviews();
    for (auto& subview : subviews)
        subview->removeFromSuperview();
    cover->setBackgroundColor(Color::black(0.4));

    // The platform's alert proportions: a 270-point panel, text in 13 and 17 points, buttons
    // 44 points high.
    constexpr double kWidth = 270, kMargin = 16, kButtonHeight = 44;
    auto panel = std::make_shared<View>();
    panel->setBackgroundColor(Color::white(0.95));
    panel->setCornerRadius(13);
    panel->setClipsToBounds(true);
    // y runs down the panel and ends as the panel's total height.
    double y = kMargin;
    auto addText = [&](const std::string& text, const Font& font) {
        // An empty title or message takes no space at all.
        if (text.empty())
            return;
        auto label = std::make_shared<Label>();
        label->setText(text);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setTextAlignment(TextAlignment::Center);
        // A zero height asks for whatever height the wrapped text needs at the 238-point text
        // width.
        Size size = label->sizeThatFits({ kWidth - 2 * kMargin, 0 });
        label->setFrame({ kMargin, y, kWidth - 2 * kMargin, size.height });
        panel->addSubview(label);
        y += size.height + 4;
    };
    addText(m_title, Font::boldSystem(17));
    addText(m_message, Font::system(13));
    // Tops up the last 4-point gap to the full 16-point margin before the buttons. With no title
    // and no message, the buttons start at 28.
    y += kMargin - 4;
    for (size_t i = 0; i < m_actions.size(); ++i) {
        // Buttons span the full panel width, one per action in insertion order, so three actions
        // add 132 points.
        auto button = std::make_shared<Button>(Rect { 0, y, kWidth, kButtonHeight }, ButtonType::System);
        button->setTitle(m_actions[i]->title());
        button->setEnabled(m_actions[i]->isEnabled());
        // The capture is weak because the controller's view holds this button, so a strong capture
        // would make a cycle.
        std::weak_ptr<Responder> weak = weak_from_this();
        button->setTapAction([weak, i] {
            if (auto alert = std::static_pointer_cast<AlertController>(weak.lock()))
                alert->pressAction(i);
        });
        panel->addSubview(button);
        y += kButtonHeight;
    }
    Rect area = cover->bounds();
    // Centres the panel in the cover. On a 480-point-tall cover, a 120-point panel starts at y
    // 180.
    panel->setFrame(
        { area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - y) / 2, kWidth, y });
    cover->addSubview(panel);
}

bool AlertController::pressAction(size_t index)
{
    // Only a presented alert can be answered, so the dismissal below always has a presenter.
    if (!presentingViewController()) {
        uiLog("an alert that is not presented cannot be answered");
        return false;
    }
    // An out-of-range index or a disabled action does nothing and leaves the alert on screen.
    if (index >= m_actions.size() || !m_actions[index]->isEnabled())
        return false;
    // Keep the alert and the action alive while the handler runs: dismissal drops the
    // presenter's reference.
    auto self = std::static_pointer_cast<AlertController>(weak_from_this().lock());
    auto action = m_actions[index];
    dismissViewController(true);
    // The handler receives its own action, so one handler can serve several actions by checking
    // title or style. An action without a handler only dismisses.
    if (action->m_handler)
        action->m_handler(*action);
    return true;
}

bool AlertController::pressAction(const std::string& title)
{
    // Titles may repeat, and the first match in insertion order wins. The index overload still
    // checks whether that action is enabled.
    auto it = std::find_if(m_actions.begin(), m_actions.end(),
        [&title](const auto& action) { return action->title() == title; });
    if (it == m_actions.end())
        return false;
    return pressAction(static_cast<size_t>(it - m_actions.begin()));
}

} // namespace platform
