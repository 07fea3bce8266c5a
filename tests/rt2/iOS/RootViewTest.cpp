/*
 * Tests VeskoRTRootView's layout on a simulated notched phone. It covers where the container view
 * goes around or over the cutout in each orientation, and how the cutout measurements reach
 * ScreenAdapter and the sys_ calls. It also covers the keyboard offset, child views and the
 * draggable console button. A second fixture runs a whole headless runtime to check the GL view's
 * resize notifications, its renderbuffer size, and how touches close edit boxes. Both the view
 * layer and ScreenAdapter's record are process-wide, so they are reset around every test.
 */
#include <gtest/gtest.h>
#include <string>

#include "platform/gl/EAGLLayer.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/LayoutPass.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "rt2/core/SysDevice.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/iOS/ScreenAdapter.h"
#include "rt2/iOS/VeskoEAGLView.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/VeskoRTRootView.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/iOS/input/VeskoInputBoxIOS.h"
#include "rt2/iOS/input/VeskoWXKeyboard.h"
#include "rt2/input/InputBoxImp.h"
#include "rt2/input/TouchSystem.h"
#include "rt2/script/ScriptEngine.h"
#include "tests/support/runtime/HeadlessRuntime.h"
#include "tests/support/ui/UiDriver.h"

namespace {

using platform::InterfaceOrientation;
using platform::Rect;

// A notched phone: 375 x 812 points, 44 points of cutout at the top and a 34-point home
// indicator at the bottom in portrait.
class RootViewTest : public ::testing::Test {
protected:
    // The screen is configured before the root view is created so that layout reads this size,
    // scale and these insets. The insets are given as top, left, bottom, right.
    void SetUp() override
    {
        platform::resetViewLayerForTesting();
        ScreenAdapter::resetRecord();
        platform::Screen& screen = platform::Screen::main();
        screen.setPortraitSize({ 375, 812 });
        screen.setScale(3);
        screen.setSafeAreaInsets(InterfaceOrientation::Portrait, { 44, 0, 34, 0 });
        // In landscape such a phone keeps 44 points free on both long sides and 21 at the bottom.
        screen.setSafeAreaInsets(InterfaceOrientation::LandscapeLeft, { 0, 44, 21, 44 });
        screen.setSafeAreaInsets(InterfaceOrientation::LandscapeRight, { 0, 44, 21, 44 });

        // Window, controller and root are chained the way an app's hierarchy is, so the root is
        // laid out as the window's content.
        m_window = platform::Window::create();
        m_controller = std::make_shared<platform::ViewController>();
        m_root = VeskoRTRootView::create();
        m_controller->setView(m_root);
        m_window->setRootViewController(m_controller);
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The root is destroyed before the shared state is reset, so nothing from one test carries
        // into the next.
        if (m_root)
            m_root->destroy();
        platform::resetViewLayerForTesting();
        ScreenAdapter::resetRecord();
    }

    Rect containerFrame() const { return m_root->containerView()->frame(); }

    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::ViewController> m_controller;
    std::shared_ptr<VeskoRTRootView> m_root;
};

TEST_F(RootViewTest, CutoutChoiceInPortrait)
{
    // When the cutout is used, the container covers the whole 375 x 812 screen. ScreenAdapter
    // records a 44-point-tall, zero-width cutout and the portrait size.
    m_root->setNotch(true);
    EXPECT_EQ(containerFrame(), Rect(0, 0, 375, 812));
    EXPECT_TRUE(ScreenAdapter::hasCutout());
    EXPECT_EQ(ScreenAdapter::getCutoutHeight(), 44);
    EXPECT_EQ(ScreenAdapter::getCutoutWidth(), 0);
    EXPECT_EQ(ScreenAdapter::getPhysicalScreenWidth(), 375);
    EXPECT_EQ(ScreenAdapter::getPhysicalScreenHeight(), 812);
    // The system information reads the same record.
    EXPECT_TRUE(vesko::sys_hasCutout());
    EXPECT_EQ(vesko::sys_getCutoutHeight(), 44);
    EXPECT_EQ(vesko::sys_getPhysicalScreenHeight(), 812);

    // Without the cutout, the container starts below the 44-point top inset and is 812 − 44 = 768
    // tall. The 34-point bottom inset is not taken off.
    m_root->setNotch(false);
    EXPECT_EQ(containerFrame(), Rect(0, 44, 375, 768));
    EXPECT_EQ(m_root->getGLView()->frame(), Rect(0, 0, 375, 768)) << "the GL view fills the container";
}

TEST_F(RootViewTest, CutoutSideFollowsTheOrientation)
{
    struct Case {
        InterfaceOrientation orientation;
        bool useCutout;
        Rect container;
    };
    // In landscape only the cutout side is avoided, not both 44-point insets. LandscapeRight
    // shifts the container 44 right, with a width of 812 − 44 = 768. LandscapeLeft keeps x at 0
    // with the same width, and using the cutout gives the full 812 x 375.
    const Case cases[] = {
        { InterfaceOrientation::LandscapeRight, false, Rect(44, 0, 768, 375) },
        { InterfaceOrientation::LandscapeLeft, false, Rect(0, 0, 768, 375) },
        { InterfaceOrientation::LandscapeRight, true, Rect(0, 0, 812, 375) },
        { InterfaceOrientation::Portrait, false, Rect(0, 44, 375, 768) },
    };
    for (const Case& c : cases) {
        m_root->setNotch(c.useCutout);
        platform::Screen::main().setOrientation(c.orientation);
        // A change of orientation only shows after an explicit layout pass.
        m_root->runLayoutSubViews(true);
        EXPECT_EQ(containerFrame(), c.container)
            << static_cast<int>(c.orientation) << " cutout " << c.useCutout;
    }
    // The portrait size is recorded once, whatever the orientation later.
    EXPECT_EQ(ScreenAdapter::getPhysicalScreenWidth(), 375);
}

TEST_F(RootViewTest, RootThatDoesNotCoverTheScreenIgnoresTheSafeArea)
{
    // A 400-point-tall root does not cover the screen, so no inset is applied to its container.
    m_root->setFrame(Rect(0, 0, 375, 400));
    EXPECT_FALSE(m_root->isFullScreen());
    m_root->runLayoutSubViews(true);
    EXPECT_EQ(containerFrame(), Rect(0, 0, 375, 400));
}

TEST_F(RootViewTest, KeyboardMovesOnlyTheContainer)
{
    m_root->setNotch(false);
    Rect laidOut = containerFrame();
    Rect glFrame = m_root->getGLView()->frame();
    // A negative offset with true moves the container up by 100. The GL view's frame is relative
    // to the container, so it stays the same. With false the laid-out frame comes back, whatever
    // offset is passed.
    m_root->offsetForKeyBoard(-100, true);
    EXPECT_EQ(containerFrame(), Rect(0, -100, 375, 768));
    EXPECT_EQ(m_root->getGLView()->frame(), glFrame);
    m_root->offsetForKeyBoard(-100, false);
    EXPECT_EQ(containerFrame(), laidOut);
}

TEST_F(RootViewTest, ChildViewsFillTheContainer)
{
    m_root->setNotch(false);
    auto child = std::make_shared<platform::View>();
    // Added children take the container's bounds and follow later relayouts, from 768 to 812 tall
    // here.
    m_root->addChildView(child);
    EXPECT_EQ(child->frame(), Rect(0, 0, 375, 768));
    m_root->setNotch(true);
    EXPECT_EQ(child->frame(), Rect(0, 0, 375, 812));
}

TEST_F(RootViewTest, ConsoleButtonTogglesTheConsoleAndCanBeDragged)
{
    vesko::test::UiDriver driver;
    auto console = std::make_shared<platform::View>();
    // The button sits 25 points from the right edge and 15 from the bottom of the 375 x 812
    // screen, and the console starts hidden.
    m_root->jsConsoleCreateButton(console);
    auto button = m_root->jsConsoleButton();
    ASSERT_TRUE(button);
    driver.settle();
    Rect corner = button->frame();
    EXPECT_EQ(corner.maxX(), 375 - 25);
    EXPECT_EQ(corner.maxY(), 812 - 15);
    EXPECT_TRUE(console->isHidden());

    // Each tap toggles whether the console is hidden.
    ASSERT_TRUE(driver.tap(button));
    EXPECT_FALSE(console->isHidden());
    ASSERT_TRUE(driver.tap(button));
    EXPECT_TRUE(console->isHidden());

    // Dragged over several moves, the button follows the finger by exactly its travel: each
    // move applies only what the finger did since the previous one. A drag is not a tap.
    auto moved = [&](double dx, double dy) {
        return Rect(corner.origin.x + dx, corner.origin.y + dy, corner.width(), corner.height());
    };
    platform::Point from = button->center();
    // Seven moves with a total travel of (−200, −300) must place the button at exactly that
    // offset. The following 50-point drag to the right starts from the new position, giving (−150,
    // −300) overall.
    ASSERT_TRUE(driver.drag(from, { from.x - 200, from.y - 300 }, 7));
    EXPECT_EQ(button->frame(), moved(-200, -300));
    EXPECT_TRUE(console->isHidden());
    ASSERT_TRUE(driver.drag(button->center(), { button->center().x + 50, button->center().y }, 3));
    EXPECT_EQ(button->frame(), moved(-150, -300));

    // A second console view changes nothing: there is one button.
    m_root->jsConsoleCreateButton(std::make_shared<platform::View>());
    EXPECT_EQ(m_root->jsConsoleButton(), button);
}

// ---- The GL view inside a running runtime ----

class GLViewTest : public ::testing::Test {
protected:
    // One step makes the runtime's GL view available. The onResize handler installed here appends
    // each "WxH" it receives to vesko_native.sizes, so sizes() returns the notifications in order.
    void SetUp() override
    {
        m_runtime = std::make_unique<vesko::test::HeadlessRuntime>();
        m_runtime->start("http://127.0.0.1:9/index.html");
        m_runtime->step(1);
        m_view = m_runtime->rootView().getGLView();
        m_engine = m_runtime->context()->scriptEngine();
        ASSERT_NE(m_engine, nullptr);
        m_engine->evaluateNoResult(
            "vesko_native.onResize = function (w, h) {"
            "  vesko_native.sizes = (vesko_native.sizes || '') + w + 'x' + h + ';'; };",
            "test", 0);
    }
    void TearDown() override { m_runtime.reset(); }

    std::string sizes() { return m_runtime->evaluate("vesko_native.sizes || ''"); }

    std::unique_ptr<vesko::test::HeadlessRuntime> m_runtime;
    std::shared_ptr<VeskoEAGLView> m_view;
    vesko::ScriptEngine* m_engine { nullptr };
};

TEST_F(GLViewTest, SizeChangesUpdateTheMetricsAndTellTheGame)
{
    // Pixel metrics are the point sizes times this scale, cast to int.
    double scale = m_view->contentScaleFactor();
    // Each of these frames sends one notification, and the inner width and height follow the
    // latest one in points.
    m_view->setFrame(Rect(0, 0, 375, 812));
    m_view->setFrame(Rect(0, 0, 812, 375));
    EXPECT_EQ(sizes(), "375x812;812x375;");
    EXPECT_EQ(vesko::ScreenMetrics::getWindowInnerWidth(), 812);
    EXPECT_EQ(vesko::ScreenMetrics::getWindowInnerHeight(), 375);
    EXPECT_EQ(vesko::ScreenMetrics::getScreenPixelWidth(), static_cast<int>(812 * scale));
    EXPECT_EQ(vesko::ScreenMetrics::getDevicePixelRatio(), static_cast<float>(scale));

    // One side is enough: the renderbuffer follows either side, so must the metrics.
    m_view->setFrame(Rect(0, 0, 812, 700));
    EXPECT_EQ(sizes(), "375x812;812x375;812x700;");
    EXPECT_EQ(vesko::ScreenMetrics::getWindowInnerHeight(), 700);

    // Fractions that keep the integer sides send nothing.
    m_view->setFrame(Rect(0, 0, 812.2, 700.4));
    m_view->setFrame(Rect(0, 0, 812.7, 700.9));
    EXPECT_EQ(sizes(), "375x812;812x375;812x700;");
}

TEST_F(GLViewTest, RenderbufferFollowsTheLayout)
{
    double scale = m_view->contentScaleFactor();
    // Two steps after the frame change, the last presented frame is 200 * scale by 100 * scale
    // pixels.
    m_view->setFrame(Rect(0, 0, 200, 100));
    m_runtime->step(2);
    const platform::EAGLFrame& frame = m_runtime->layer().lastFrame();
    EXPECT_EQ(frame.width, static_cast<int>(200 * scale));
    EXPECT_EQ(frame.height, static_cast<int>(100 * scale));
    // The screen is cleared after each presented frame.
    EXPECT_EQ(frame.pixel(frame.width / 2, frame.height / 2), 0u);
}

TEST_F(GLViewTest, ATouchClosesAnEditBoxButNeverTheKeyboardBar)
{
    iOSNativeContext* context = m_runtime->context();
    // The cast depends on this runtime's text input being an InputBoxImp.
    auto* input = static_cast<vesko::InputBoxImp*>(context->textInput());
    auto window = m_runtime->host().window();
    ASSERT_NE(window, nullptr);
    platform::TouchInput finger { 1, { 50, 100 } };

    // For single-line and multi-line boxes, a touch that begins anywhere ends editing, yet it
    // still reaches the touch system as one active touch. Ending it each round means the next
    // round starts with no touch active.
    for (int mode : { vesko::TextInput::SingleLine, vesko::TextInput::MultiLine }) {
        SCOPED_TRACE(mode);
        input->show(mode, 1, R"({"w":100,"h":30})");
        ASSERT_TRUE(input->inputBox()->isEditing());
        window->sendTouches(platform::TouchPhase::Began, { &finger, 1 }, 0);
        EXPECT_FALSE(input->inputBox()->isEditing());
        EXPECT_EQ(context->touchSystem()->activeCount(), 1);
        window->sendTouches(platform::TouchPhase::Ended, { &finger, 1 }, 0);
    }

    // The keyboard bar mode outlasts a touch: the mode stays the same and the keyboard view stays
    // in the hierarchy.
    input->show(vesko::TextInput::KeyboardBar, -1, R"({"defaultValue":"abc"})");
    window->sendTouches(platform::TouchPhase::Began, { &finger, 1 }, 0);
    EXPECT_EQ(input->mode(), vesko::TextInput::KeyboardBar);
    EXPECT_NE(input->keyboard()->superview(), nullptr);
    window->sendTouches(platform::TouchPhase::Ended, { &finger, 1 }, 0);
}

} // namespace
