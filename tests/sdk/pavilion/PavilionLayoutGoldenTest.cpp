#include <gtest/gtest.h>
#include <string>

#include "sdk/pavilion/ResourcePavilion.h"
#include "sdk/pavilion/ResourcePavilionView.h"
#include "tests/sdk/pavilion/PavilionTest.h"

namespace {

using vesko::test::PavilionTest;
using vesko::test::UiDriver;

class PavilionLayoutGoldenTest : public PavilionTest { };

// Every listed height on the device of that height, with every view of the screen at its
// frame: the tables are checked whole, view by view.
TEST_F(PavilionLayoutGoldenTest, PortraitLayoutsOfEveryListedHeight)
{
    struct Device {
        double width;
        double height;
    };
    for (Device device : { Device { 320, 568 }, Device { 375, 667 }, Device { 414, 736 }, Device { 375, 812 },
             Device { 390, 844 }, Device { 414, 896 }, Device { 428, 926 } }) {
        useScreen(device.width, device.height);
        game = nullptr;
        auto screen = open<ResourcePavilion>();
        ui.settle();
        std::string name = "pavilion/portrait_" + std::to_string(static_cast<int>(device.height)) + ".txt";
        EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*screen->view()), name));
        settle();
    }
}

// The landscape panel's insets change above a width of 667 points.
TEST_F(PavilionLayoutGoldenTest, LandscapeLayoutsOnBothSidesOfTheWidthThreshold)
{
    struct Device {
        double width;
        double height;
        double panelLeft;
    };
    for (Device device : { Device { 375, 667, 20 }, Device { 414, 896, 100 } }) {
        useScreen(device.width, device.height, true);
        game = nullptr;
        auto screen = open<ResourcePavilionView>();
        ui.settle();
        EXPECT_EQ(screen->views().rootView->frame().x(), device.panelLeft);
        std::string name = "pavilion/landscape_" + std::to_string(static_cast<int>(device.height)) + ".txt";
        EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*screen->view()), name));
        settle();
    }
}

} // namespace
