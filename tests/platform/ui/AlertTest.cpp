/*
 * Tests for presenting alerts over a window: each test gets a fresh key window whose root view
 * controller does the presenting, and makeAlert builds an alert with a single Cancel action.
 * Pressing an action, by index or by title, runs its handler and dismisses the alert. A controller
 * presents only one alert at a time, and a refused presentation is logged. The queue test chains
 * alerts through their handlers. The last test reaches the buttons through the UI driver as a user
 * would.
 */
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ui/UiDriver.h"

using namespace platform;

namespace {

// Shared fixture: SetUp builds the window and root controller that every test presents from, so
// each test starts with nothing presented.
class Alerts : public vesko::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = Window::create();
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        // Presenting needs the root to be on screen; a controller outside any window is refused
        // with a "not in a window" log.
        window->makeKeyAndVisible();
    }

    // The alert gets exactly one action, Cancel, at index 0, so tests press it with index 0 or the
    // title "Cancel"; an empty handler is allowed.
    std::shared_ptr<AlertController> makeAlert(const std::string& message, AlertAction::Handler handler = {})
    {
        auto alert = std::make_shared<AlertController>("", message);
        alert->addAction(
            std::make_shared<AlertAction>("Cancel", AlertActionStyle::Cancel, std::move(handler)));
        return alert;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
};

TEST_F(Alerts, PresentingShowsTheAlertOverTheWindowUntilAnActionIsPressed)
{
    std::vector<std::string> pressed;
    auto alert = makeAlert("hello", [&](const AlertAction& action) { pressed.push_back(action.title()); });
    bool completed = false;
    // Even with animation requested, the completion has already run when the call returns, because
    // the next line checks it at once.
    EXPECT_TRUE(root->presentViewController(alert, true, [&] { completed = true; }));
    EXPECT_TRUE(completed);
    EXPECT_EQ(root->presentedViewController(), alert);
    EXPECT_EQ(alert->presentingViewController(), root);
    EXPECT_EQ(alert->view()->window(), window);
    // The alert's view is the window's last subview, so it sits above everything else the window
    // holds.
    EXPECT_EQ(window->subviews().back(), alert->view());
    EXPECT_EQ(alert->message(), "hello");

    // Index 1 is out of range, because the alert holds only one action; the press fails and
    // nothing runs.
    EXPECT_FALSE(alert->pressAction(1));
    EXPECT_TRUE(alert->pressAction("Cancel"));
    EXPECT_EQ(pressed, std::vector<std::string> { "Cancel" });
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(alert->view()->window(), nullptr);
    // Answered already: a second press does nothing.
    EXPECT_FALSE(alert->pressAction(0));
    EXPECT_EQ(pressed.size(), 1u);
}

TEST_F(Alerts, OneAtATimeFromAController)
{
    vesko::test::LogCapture log;
    auto first = makeAlert("first");
    auto second = makeAlert("second");
    bool secondCompleted = false;
    EXPECT_TRUE(root->presentViewController(first, true));
    // The root already presents the first alert, so this second call is refused and its completion
    // is never called.
    EXPECT_FALSE(root->presentViewController(second, true, [&] { secondCompleted = true; }));
    EXPECT_FALSE(secondCompleted);
    EXPECT_EQ(root->presentedViewController(), first);
    EXPECT_TRUE(log.contains("already presenting"));

    // A controller that is not on screen cannot present.
    auto offscreen = std::make_shared<ViewController>();
    // The second alert is free, but this controller's view is in no window.
    EXPECT_FALSE(offscreen->presentViewController(second, true));
    EXPECT_TRUE(log.contains("not in a window"));
    // An alert already on screen cannot be presented a second time.
    auto other = std::make_shared<ViewController>();
    window->addSubview(other->view());
    // This controller is on screen, but the first alert is already presented by root.
    EXPECT_FALSE(other->presentViewController(first, true));
}

// The runtime's alert queue: each message waits for the previous one's button.
TEST_F(Alerts, AQueueOfAlertsAppearsInOrderEachAfterThePreviousButton)
{
    // The front of the queue is the message on screen; it is popped only from that alert's
    // handler.
    std::deque<std::string> queue;
    std::vector<std::string> shown;
    std::function<void()> presentNext = [&] {
        if (queue.empty())
            return;
        // The handler presents the next alert, and the ASSERT inside presentNext requires this to
        // succeed, so the pressed alert must already be dismissed when its handler runs.
        auto alert = makeAlert(queue.front(), [&](const AlertAction&) {
            queue.pop_front();
            presentNext();
        });
        ASSERT_TRUE(root->presentViewController(alert, true));
        shown.push_back(alert->message());
    };
    auto raise = [&](std::string message) {
        queue.push_back(std::move(message));
        // Only a message that arrives on an empty queue is shown at once; later ones wait for the
        // handler chain.
        if (queue.size() == 1)
            presentNext();
    };
    raise("one");
    raise("two");
    raise("three");
    // After three raises only "one" is on screen; "two" and "three" wait in the queue.
    EXPECT_EQ(shown, std::vector<std::string> { "one" });
    for (std::string expected : { "two", "three" }) {
        auto current = std::static_pointer_cast<AlertController>(root->presentedViewController());
        ASSERT_TRUE(current);
        // Pressing the current alert's Cancel pops its message, and the handler then shows the
        // next one.
        EXPECT_TRUE(current->pressAction(0));
        EXPECT_EQ(shown.back(), expected);
    }
    // The last press empties the queue, and presentNext returns without presenting anything.
    std::static_pointer_cast<AlertController>(root->presentedViewController())->pressAction(0);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(shown, (std::vector<std::string> { "one", "two", "three" }));
}

TEST_F(Alerts, DismissingWithoutAnswerRunsNoHandler)
{
    int handled = 0;
    auto alert = makeAlert("bye", [&](const AlertAction&) { ++handled; });
    root->presentViewController(alert, false);
    bool done = false;
    // Dismissing the alert directly, without pressing an action, completes without calling the
    // action's handler.
    root->dismissViewController(false, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Nothing to dismiss: the completion still runs.
    done = false;
    root->dismissViewController(false, [&] { done = true; });
    EXPECT_TRUE(done);
}

TEST_F(Alerts, ActionRules)
{
    vesko::test::LogCapture log;
    auto alert = std::make_shared<AlertController>("title", "message");
    alert->addAction(std::make_shared<AlertAction>("Cancel", AlertActionStyle::Cancel));
    // A second Cancel-style action is rejected with a log line, while the disabled destructive
    // action is still added, so the list holds Cancel and Delete.
    alert->addAction(std::make_shared<AlertAction>("Also cancel", AlertActionStyle::Cancel));
    auto disabled = std::make_shared<AlertAction>("Delete", AlertActionStyle::Destructive);
    disabled->setEnabled(false);
    alert->addAction(disabled);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_TRUE(log.contains("second cancel action"));

    EXPECT_FALSE(alert->pressAction(0)); // not presented
    root->presentViewController(alert, true);
    // A disabled action cannot be pressed, and an unknown title matches nothing; in both cases the
    // alert stays presented.
    EXPECT_FALSE(alert->pressAction("Delete"));
    EXPECT_FALSE(alert->pressAction("Missing"));
    EXPECT_EQ(root->presentedViewController(), alert);
}

} // namespace

namespace {

TEST_F(Alerts, ButtonsAreTappedByTheirTitlesLikeAnyView)
{
    vesko::test::UiDriver ui;
    std::vector<std::string> pressed;
    auto record = [&pressed](const AlertAction& action) { pressed.push_back(action.title()); };
    // The titles and message are UTF-8 strings, and the driver matches them exactly by text.
    auto alert = std::make_shared<AlertController>("提示", "确认购买？");
    alert->addAction(std::make_shared<AlertAction>("取消", AlertActionStyle::Cancel, record));
    ASSERT_TRUE(root->presentViewController(alert, false));
    // Actions added after the alert is on screen get their buttons too.
    alert->addAction(std::make_shared<AlertAction>("确定", AlertActionStyle::Default, record));

    EXPECT_TRUE(ui.findByText("确认购买？"));
    auto confirm = ui.findByText("确定");
    ASSERT_TRUE(confirm);
    // The game's views under the alert cannot be tapped while it shows.
    auto gameButton = std::make_shared<Button>(Rect { 0, 0, 375, 667 });
    root->view()->addSubview(gameButton);
    EXPECT_FALSE(ui.tap(gameButton));

    // Tapping the button for the Default action runs the shared handler with that action and
    // dismisses the alert, so its message leaves the view tree.
    ASSERT_TRUE(ui.tap(confirm));
    EXPECT_EQ(pressed, std::vector<std::string> { "确定" });
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(ui.findByText("确认购买？"), nullptr);
}

} // namespace
