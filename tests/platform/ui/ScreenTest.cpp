/*
 * Tests the main Screen: its starting bounds, scale, orientation and safe-area insets, reloading
 * from a replaced DeviceInfo, and turning to each orientation. A turn swaps the bounds, rotates
 * the portrait insets unless that orientation has insets of its own, resizes windows made without
 * a frame together with their root controller's view, and posts the status-bar frame notification
 * once per real change. InsetWatcher records every safeAreaInsetsDidChange, so its last entry is
 * the insets it was last told about. Invalid orientations, sizes, scales and insets are refused
 * with one log line each and leave the screen unchanged.
 */
#include "platform/ui/layout/Screen.h"

#include <gtest/gtest.h>

#include "platform/foundation/AppState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/sys/DeviceInfo.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/LogCapture.h"

using namespace platform;

namespace {

class ScreenTest : public vesko::test::UiTest { };

class InsetWatcher : public View {
public:
    using View::View;
    // Each call appends, so seen.back() is the latest report and seen.size() counts the reports.
    void safeAreaInsetsDidChange() override { seen.push_back(safeAreaInsets()); }
    std::vector<EdgeInsets> seen;
};

TEST_F(ScreenTest, StartsFromTheDeviceSettings)
{
    // Taken as a reference before the device change, so the checks below show Screen::main() keeps
    // returning the same object.
    const Screen& screen = Screen::main();
    EXPECT_EQ(screen.bounds(), (Rect { 0, 0, 375, 667 }));
    EXPECT_EQ(screen.scale(), 2);
    EXPECT_EQ(screen.orientation(), InterfaceOrientation::Portrait);
    EXPECT_EQ(screen.safeAreaInsets(), (EdgeInsets { 20, 0, 0, 0 }));

    DeviceInfo notched;
    notched.screenWidth = 375;
    notched.screenHeight = 812;
    notched.scale = 3;
    notched.safeArea = { 44, 0, 34, 0 };
    setDeviceInfo(notched);
    // applyDeviceSettings brings the replaced DeviceInfo onto the screen: bounds 375x812, native
    // scale 3 and the notched insets.
    Screen::main().applyDeviceSettings();
    EXPECT_EQ(screen.bounds(), (Rect { 0, 0, 375, 812 }));
    EXPECT_EQ(screen.nativeScale(), 3);
    EXPECT_EQ(screen.safeAreaInsets(), (EdgeInsets { 44, 0, 34, 0 }));
}

TEST_F(ScreenTest, OrientationChangesAreAnnouncedAndResizeFullScreenWindows)
{
    Screen& screen = Screen::main();
    screen.setSafeAreaInsets(InterfaceOrientation::Portrait, { 44, 0, 34, 0 });
    // A window made without a frame follows the screen as it turns; the 100x100 window keeps its
    // frame, as checked after the loop.
    auto full = Window::create();
    auto small = Window::create({ 0, 0, 100, 100 });
    // The root controller's view follows its window as the screen turns.
    auto watcher = std::make_shared<InsetWatcher>();
    auto controller = std::make_shared<ViewController>();
    controller->setView(watcher);
    full->setRootViewController(controller);
    // One report already came when the controller's view joined the window, before any turn.
    ASSERT_EQ(watcher->seen.size(), 1u); // joining the window reported the insets

    std::vector<InterfaceOrientation> announced;
    auto& center = NotificationCenter::defaultCenter();
    auto token = center.addObserver(Application::didChangeStatusBarFrameNotification,
        [&](const Notification&) { announced.push_back(screen.orientation()); });

    // Insets here read top, left, bottom, right: portrait {44, 0, 34, 0} turned to landscape right
    // puts the 44 on the left and the 34 on the right, giving {0, 44, 0, 34}.
    struct Step {
        InterfaceOrientation orientation;
        Rect bounds;
        EdgeInsets insets;
    };
    // The notch (the portrait top) follows the device: left in landscape right, right in
    // landscape left, bottom upside down.
    std::vector<Step> steps {
        { InterfaceOrientation::LandscapeRight, { 0, 0, 667, 375 }, { 0, 44, 0, 34 } },
        { InterfaceOrientation::LandscapeLeft, { 0, 0, 667, 375 }, { 0, 34, 0, 44 } },
        { InterfaceOrientation::PortraitUpsideDown, { 0, 0, 375, 667 }, { 34, 0, 44, 0 } },
        { InterfaceOrientation::Portrait, { 0, 0, 375, 667 }, { 44, 0, 34, 0 } },
    };
    for (const auto& step : steps) {
        // Each turn swaps width and height between 375x667 and 667x375 and must reach the screen,
        // the full window and the root view before the next step.
        screen.setOrientation(step.orientation);
        EXPECT_EQ(screen.bounds(), step.bounds);
        EXPECT_EQ(screen.safeAreaInsets(), step.insets);
        EXPECT_EQ(full->frame(), step.bounds);
        EXPECT_EQ(full->safeAreaInsets(), step.insets);
        EXPECT_EQ(watcher->frame(), step.bounds);
        EXPECT_EQ(watcher->seen.back(), step.insets);
    }
    EXPECT_EQ(small->frame(), (Rect { 0, 0, 100, 100 }));
    EXPECT_EQ(announced,
        (std::vector<InterfaceOrientation> { InterfaceOrientation::LandscapeRight,
            InterfaceOrientation::LandscapeLeft, InterfaceOrientation::PortraitUpsideDown,
            InterfaceOrientation::Portrait }));

    // No change, no notification.
    screen.setOrientation(InterfaceOrientation::Portrait);
    // Setting the orientation the screen already has posts nothing, so the count stays at 4.
    EXPECT_EQ(announced.size(), 4u);
    center.removeObserver(token);
}

TEST_F(ScreenTest, InsetsOfTheirOwnOverrideTheTurnedPortraitInsets)
{
    Screen& screen = Screen::main();
    screen.setSafeAreaInsets(InterfaceOrientation::Portrait, { 44, 0, 34, 0 });
    screen.setSafeAreaInsets(InterfaceOrientation::LandscapeRight, { 0, 44, 21, 44 });
    screen.setOrientation(InterfaceOrientation::LandscapeRight);
    // Landscape right has insets of its own, used as given instead of the rotated portrait {0, 44,
    // 0, 34}.
    EXPECT_EQ(screen.safeAreaInsets(), (EdgeInsets { 0, 44, 21, 44 }));
    screen.setOrientation(InterfaceOrientation::LandscapeLeft);
    // Landscape left has none, so the portrait insets are rotated: {0, 34, 0, 44}.
    EXPECT_EQ(screen.safeAreaInsets(), (EdgeInsets { 0, 34, 0, 44 }));

    // Changing the insets of the current orientation tells the views at once.
    auto window = Window::create();
    auto watcher = std::make_shared<InsetWatcher>(window->bounds());
    window->addSubview(watcher);
    // The screen is still in landscape left from above, so these insets are current and reach the
    // watcher at once.
    screen.setSafeAreaInsets(InterfaceOrientation::LandscapeLeft, { 0, 0, 21, 44 });
    EXPECT_EQ(watcher->seen.back(), (EdgeInsets { 0, 0, 21, 44 }));
}

TEST_F(ScreenTest, BadValuesAreRefused)
{
    vesko::test::LogCapture log;
    Screen& screen = Screen::main();
    screen.setOrientation(InterfaceOrientation::Unknown);
    screen.setOrientation(static_cast<InterfaceOrientation>(9));
    screen.setPortraitSize({ 0, 100 });
    screen.setPortraitSize({ std::numeric_limits<double>::infinity(), 100 });
    screen.setScale(-2);
    screen.setSafeAreaInsets(InterfaceOrientation::Portrait, { -1, 0, 0, 0 });
    EXPECT_EQ(screen.orientation(), InterfaceOrientation::Portrait);
    EXPECT_EQ(screen.bounds(), (Rect { 0, 0, 375, 667 }));
    EXPECT_EQ(screen.scale(), 2);
    EXPECT_EQ(screen.safeAreaInsets(), (EdgeInsets { 20, 0, 0, 0 }));
    // Six calls, six refusals: two orientations (Unknown and a value outside the enum), two sizes
    // (zero and infinite width), a negative scale and a negative inset.
    EXPECT_EQ(log.count("refused"), 6u);
}

} // namespace
