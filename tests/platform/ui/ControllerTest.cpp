/*
 * Tests view-controller life cycles, modal presentation chains, toasts, application state
 * notifications and idle runs of the stepped run loop, each against a window the Controllers
 * fixture builds fresh. The fixture installs a root Screen, and every Screen appends its name and
 * each life-cycle callback to one shared journal. Tests compare that journal with an expected
 * list, which checks both which callbacks fired and their order. Tests clear the journal after
 * setup so that only the steps under test are compared.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/foundation/AppState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Toast.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedRunLoop.h"
#include "tests/support/ui/UiDriver.h"

using namespace platform;

namespace {

using Journal = std::vector<std::string>;

// Writes every life-cycle call into a shared journal under its name.
class Screen : public ViewController {
public:
    // Holds the journal by reference, so the journal must outlive the controller.
    Screen(std::string name, Journal& journal)
        : m_name(std::move(name))
        , m_journal(journal)
    {
    }
    void viewDidLoad() override { note("load"); }
    void viewWillAppear(bool) override { note("will appear"); }
    void viewDidAppear(bool) override { note("did appear"); }
    void viewWillDisappear(bool) override { note("will disappear"); }
    void viewDidDisappear(bool) override { note("did disappear"); }

private:
    // Entries read as the name, a space and the event, e.g. "game will appear", which is how the
    // expected journals spell them.
    void note(const char* what) { m_journal.push_back(m_name + " " + what); }

    std::string m_name;
    Journal& m_journal;
};

class Controllers : public vesko::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = Window::create();
        root = std::make_shared<Screen>("game", journal);
        // The root is set before the window is shown, so showing the window loads the game view
        // and makes it appear; the first test reads exactly those three entries.
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }

    // Returns a journaling Screen with the given style; nothing is loaded or presented until a
    // test does it.
    std::shared_ptr<Screen> screen(std::string name, ModalPresentationStyle style)
    {
        auto controller = std::make_shared<Screen>(std::move(name), journal);
        controller->setModalPresentationStyle(style);
        return controller;
    }

    // Declared before window and root, so it is destroyed after them and the reference every
    // Screen holds stays valid for the Screen's whole life.
    Journal journal;
    std::shared_ptr<Window> window;
    std::shared_ptr<Screen> root;
};

TEST_F(Controllers, ViewsLoadOnFirstUseAndAppearWithTheirWindow)
{
    EXPECT_EQ(journal, (Journal { "game load", "game will appear", "game did appear" }));
    journal.clear();

    auto later = std::make_shared<Screen>("later", journal);
    // A new controller has no view and writes nothing; the first view() loads it, and the second
    // view() adds no second "load".
    EXPECT_FALSE(later->isViewLoaded());
    EXPECT_TRUE(journal.empty());
    later->view()->setBackgroundColor(Color::black(0.5)); // setting a colour loads the view
    later->view();
    EXPECT_EQ(journal, (Journal { "later load" }));
}

TEST_F(Controllers, PresentationsChainAndTheBottomDismissesEverythingAboveIt)
{
    vesko::test::LogCapture log;
    journal.clear();
    auto store = screen("store", ModalPresentationStyle::OverCurrentContext);
    auto popup = screen("popup", ModalPresentationStyle::OverCurrentContext);
    auto sheet = screen("sheet", ModalPresentationStyle::FullScreen);

    // OverCurrentContext keeps the presenter on screen, so only the store's callbacks reach the
    // journal.
    ASSERT_TRUE(root->presentViewController(store, true));
    // The game shows on beneath an "over" presentation: it does not disappear.
    EXPECT_EQ(journal, (Journal { "store load", "store will appear", "store did appear" }));
    EXPECT_TRUE(root->isVisible());

    // One presentation per presenter: the second is refused with a log line.
    EXPECT_FALSE(root->presentViewController(popup, true));
    EXPECT_EQ(log.count("already presenting"), 1u);
    // The topmost controller presents the next one.
    ASSERT_TRUE(root->topmostPresentedViewController()->presentViewController(popup, true));
    EXPECT_EQ(root->topmostPresentedViewController(), popup);
    // A presented controller cannot be presented twice.
    EXPECT_FALSE(popup->presentViewController(store, false));

    journal.clear();
    // The journal shows the full-screen sheet loading first, then the popup's disappear calls
    // wrapping the sheet's appear calls.
    ASSERT_TRUE(popup->presentViewController(sheet, false));
    // A full-screen presentation covers its presenter.
    EXPECT_EQ(journal,
        (Journal { "sheet load", "popup will disappear", "sheet will appear", "sheet did appear",
            "popup did disappear" }));

    // Dismissing from the bottom of the chain closes it all at once; the game shows again.
    journal.clear();
    bool completed = false;
    // The completion has already run when the call returns, even with animated set to true, as the
    // next check shows.
    root->dismissViewController(true, [&completed] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Every controller in the chain is unlinked from its presenter, taken out of the view tree and
    // no longer visible.
    for (auto& gone : { std::shared_ptr<ViewController>(store), std::shared_ptr<ViewController>(popup),
             std::shared_ptr<ViewController>(sheet) }) {
        EXPECT_EQ(gone->presentingViewController(), nullptr);
        EXPECT_EQ(gone->view()->superview(), nullptr);
        EXPECT_FALSE(gone->isVisible());
    }
    EXPECT_EQ(window->subviews(), std::vector<std::shared_ptr<View>> { root->view() });
    // The chain comes down from the top: the sheet hears first, and the store, nearest the root,
    // finishes last.
    EXPECT_EQ(journal.front(), "sheet will disappear");
    EXPECT_EQ(journal.back(), "store did disappear");

    // A controller that is not presenting dismisses itself from its presenter.
    ASSERT_TRUE(root->presentViewController(store, false));
    // The store presents nothing, so its dismiss closes root's presentation of it.
    store->dismissViewController(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(Controllers, ToastsAreRecordedAndCompleteAfterTheirDuration)
{
    vesko::test::SteppedRunLoop loop;
    // Toasts are recorded across tests, so the list is emptied before and after to keep other
    // toasts out of the counts.
    clearToasts();
    int completions = 0;
    showToast("购买成功", 1, [&completions] { ++completions; });
    showToast("bad duration", std::numeric_limits<double>::quiet_NaN());
    ASSERT_EQ(shownToasts().size(), 2u);
    EXPECT_EQ(shownToasts()[0].text, "购买成功");
    EXPECT_EQ(shownToasts()[0].duration, 1);
    // The NaN duration given above is recorded as 0.
    EXPECT_EQ(shownToasts()[1].duration, 0);
    EXPECT_EQ(visibleToasts().size(), 1u);

    // The stepped loop moves virtual time: half of the one-second duration fires nothing, and the
    // second half runs the completion once and removes the toast.
    loop.advance(0.5);
    EXPECT_EQ(completions, 0);
    loop.advance(0.5);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(visibleToasts().empty());
    clearToasts();
}

TEST_F(Controllers, SuspendResignsActiveThenEntersTheBackground)
{
    Journal events;
    auto& center = NotificationCenter::defaultCenter();
    std::vector<uint64_t> tokens;
    // One observer per application notification, each recording its name so the posting order can
    // be compared.
    for (const char* name :
        { Application::willResignActiveNotification, Application::didEnterBackgroundNotification,
            Application::willEnterForegroundNotification, Application::didBecomeActiveNotification }) {
        tokens.push_back(
            center.addObserver(name, [&events, name](const Notification&) { events.push_back(name); }));
    }
    // Starts the shared application from a known state, whatever earlier tests did to it.
    Application::shared().resetState();
    Application::shared().suspend();
    EXPECT_EQ(Application::shared().state(), ApplicationState::Background);
    Application::shared().enterForeground();
    EXPECT_TRUE(Application::shared().isActive());
    EXPECT_EQ(events,
        (Journal { Application::willResignActiveNotification, Application::didEnterBackgroundNotification,
            Application::willEnterForegroundNotification, Application::didBecomeActiveNotification }));
    // The observers capture the local events by reference, so they are removed before it goes out
    // of scope.
    for (uint64_t token : tokens)
        center.removeObserver(token);
}

} // namespace

namespace {

TEST_F(Controllers, RunningUntilIdleStopsAtTheLastTimerOrTheLimit)
{
    vesko::test::SteppedRunLoop loop;
    vesko::test::UiDriver ui;
    std::vector<double> done;
    showToast("first", 1, [&done] { done.push_back(RunLoop::main().now()); });
    showToast("second", 2.5, [&done] { done.push_back(RunLoop::main().now()); });
    // Runs until nothing is scheduled: the completions run at 1 and 2.5, and the clock stops at
    // the last of them.
    EXPECT_TRUE(ui.runUntilIdle());
    EXPECT_EQ(done, (std::vector<double> { 1, 2.5 }));
    EXPECT_EQ(loop.now(), 2.5);

    // A repeating countdown never lets the loop go idle: the run stops at the limit.
    int ticks = 0;
    // A repeating one-second timer started at 2.5; with the limit 10 the run reports false after
    // ten ticks, at 2.5 + 10 × 1 = 12.5.
    auto countdown = Timer::scheduled(1, Repeats::Yes, [&ticks](Timer&) { ++ticks; });
    EXPECT_FALSE(ui.runUntilIdle(10));
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(loop.now(), 12.5);
    // Once the timer is invalidated nothing is left, so the loop can go idle again.
    countdown->invalidate();
    EXPECT_TRUE(ui.runUntilIdle());
}

} // namespace
