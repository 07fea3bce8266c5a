#include "rt2/iOS/periphery/Alerts.h"

#include <deque>
#include <string>

#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/ViewController.h"
#include "rt2/iOS/periphery/Localization.h"

namespace {

struct AlertQueue {
    // Oldest first; the first message is the one on screen while `current` is set.
    std::deque<std::string> messages;
    std::shared_ptr<platform::AlertController> current;
    std::function<std::shared_ptr<platform::ViewController>()> presenter;
};

AlertQueue& queue()
{
    static AlertQueue instance;
    return instance;
}

} // namespace

void sys_setAlertPresenter(std::function<std::shared_ptr<platform::ViewController>()> provider)
{
    queue().presenter = std::move(provider);
}

void sys_showAlert(const char* message)
{
    AlertQueue& q = queue();
    q.messages.emplace_back(message ? message : "");
    // Messages that could not be shown earlier (no controller yet) come up now, oldest first.
    if (!q.current)
        sys_presentNextAlert();
}

void sys_presentNextAlert()
{
    AlertQueue& q = queue();
    if (q.messages.empty() || q.current)
        return;
    auto alert = std::make_shared<platform::AlertController>("", q.messages.front());
    alert->addAction(std::make_shared<platform::AlertAction>(sys_localizedUIKitString("Cancel"),
        platform::AlertActionStyle::Default, [](const platform::AlertAction&) { sys_onAlertDismissed(); }));
    std::shared_ptr<platform::ViewController> presenter = q.presenter ? q.presenter() : nullptr;
    q.current = alert;
    // Refused presentations leave the message queued for the next try.
    if (!presenter || !presenter->presentViewController(alert, true))
        q.current.reset();
}

void sys_onAlertDismissed()
{
    AlertQueue& q = queue();
    if (!q.messages.empty())
        q.messages.pop_front();
    q.current.reset();
    sys_presentNextAlert();
}

void sys_dismissAllAlerts()
{
    AlertQueue& q = queue();
    std::shared_ptr<platform::AlertController> current = std::move(q.current);
    q.messages.clear();
    if (current)
        current->dismissViewController(false);
}

size_t sys_pendingAlertCount()
{
    return queue().messages.size();
}
