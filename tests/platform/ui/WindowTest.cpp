/*
 * Checks windows: the application list keeps creation order but holds windows weakly, only one
 * window is key at a time, the root controller's view is loaded once and fills and follows its
 * window, the status bar is hidden by the application flag or by the key window's root controller,
 * and a loadView that makes no view falls back to a plain screen-sized one.
 */
#include "platform/ui/views/Window.h"

#include <gtest/gtest.h>

#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/ViewController.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/LogCapture.h"

using namespace platform;

namespace {

class Windows : public vesko::test::UiTest { };

TEST_F(Windows, TheListKeepsCreationOrderWithoutKeepingWindowsAlive)
{
    EXPECT_EQ(firstWindow(), nullptr);
    auto first = Window::create();
    auto second = Window::create({ 0, 0, 10, 10 });
    EXPECT_EQ(applicationWindows(), (std::vector<std::shared_ptr<Window>> { first, second }));
    // A window created without a frame takes the main screen's bounds and starts hidden.
    EXPECT_EQ(first->frame(), Screen::main().bounds());
    EXPECT_TRUE(first->isHidden());

    // Freeing the only outside reference frees the window, because the list does not own it.
    first.reset();
    EXPECT_EQ(firstWindow(), second);
    EXPECT_EQ(applicationWindows().size(), 1u);
}

TEST_F(Windows, OneKeyWindowAtATime)
{
    auto a = Window::create();
    auto b = Window::create();
    // Creating windows does not make any of them key.
    EXPECT_EQ(keyWindow(), nullptr);

    a->makeKeyAndVisible();
    EXPECT_TRUE(a->isKeyWindow());
    EXPECT_FALSE(a->isHidden());

    b->makeKeyWindow();
    EXPECT_TRUE(b->isKeyWindow());
    EXPECT_FALSE(a->isKeyWindow());
    EXPECT_TRUE(b->isHidden()); // making it key does not show it

    // A key window that goes away leaves no key window behind.
    b.reset();
    EXPECT_EQ(keyWindow(), nullptr);
    EXPECT_FALSE(a->isKeyWindow());
}

TEST_F(Windows, TheRootControllersViewFillsTheWindow)
{
    class Loading : public ViewController {
    public:
        void loadView() override
        {
            ++loads;
            setView(std::make_shared<View>(Rect { 0, 0, 1, 1 }));
        }
        void viewDidLoad() override { ++didLoads; }
        int loads = 0;
        int didLoads = 0;
    };
    auto window = Window::create({ 0, 0, 320, 480 });
    auto controller = std::make_shared<Loading>();
    EXPECT_FALSE(controller->isViewLoaded());
    window->setRootViewController(controller);
    // view() loads the view on first use, so loadView and viewDidLoad each run exactly once.
    auto view = controller->view();
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(controller->didLoads, 1);
    EXPECT_EQ(view->superview(), window);
    EXPECT_EQ(view->window(), window);
    EXPECT_EQ(view->viewController(), controller);
    // The 1 x 1 view from loadView is resized to the window's bounds.
    EXPECT_EQ(view->frame(), (Rect { 0, 0, 320, 480 }));

    window->setFrame({ 0, 0, 480, 320 });
    EXPECT_EQ(view->frame(), (Rect { 0, 0, 480, 320 }));

    // A new root takes the old root's place.
    auto next = std::make_shared<ViewController>();
    window->setRootViewController(next);
    // The old root's view leaves the window, and the new root's view is sized to the window's
    // current 480 x 320 frame.
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_EQ(window->subviews(), std::vector<std::shared_ptr<View>> { next->view() });
    EXPECT_EQ(next->view()->frame(), (Rect { 0, 0, 480, 320 }));
}

TEST_F(Windows, StatusBarHiddenByTheApplicationOrTheKeyRoot)
{
    class Immersive : public ViewController {
    public:
        bool prefersStatusBarHidden() const override { return true; }
    };
    EXPECT_FALSE(isStatusBarHidden());
    setStatusBarHidden(true);
    EXPECT_TRUE(isStatusBarHidden());
    setStatusBarHidden(false);

    auto window = Window::create();
    window->setRootViewController(std::make_shared<Immersive>());
    EXPECT_FALSE(isStatusBarHidden()); // not key yet
    window->makeKeyAndVisible();
    EXPECT_TRUE(isStatusBarHidden());
}

TEST_F(Windows, ALoadViewThatMakesNoViewGetsAPlainOne)
{
    class Broken : public ViewController {
    public:
        // An empty loadView leaves no view, so view() must still make one and log why.
        void loadView() override { }
    };
    vesko::test::LogCapture log;
    auto controller = std::make_shared<Broken>();
    ASSERT_NE(controller->view(), nullptr);
    EXPECT_EQ(controller->view()->frame(), Screen::main().bounds());
    EXPECT_TRUE(log.contains("loadView made no view"));
}

} // namespace
