/*
 * Compares the pavilion's screens, opened through the PavilionTest fixture, with stored text dumps
 * of every view's frame, and on one device size also with stored screen pictures. Portrait runs
 * over each listed phone height. Landscape runs over one width on each side of the panel's inset
 * change. The turntable test feeds both wheel endpoints the same eight prizes, then dumps those
 * tabs in both orientations.
 */
#include <gtest/gtest.h>
#include <string>

#include "sdk/pavilion/ResourcePavilion.h"
#include "sdk/pavilion/ResourcePavilionView.h"
#include "tests/sdk/pavilion/PavilionTest.h"
#include "tests/support/pictures/ScreenPicture.h"

namespace {

using vesko::test::PavilionTest;
using vesko::test::UiDriver;

class PavilionLayoutGoldenTest : public PavilionTest {
protected:
    vesko::test::CompositorTextMeasure measure;
};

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
        // Clearing game makes open() build a new window and root controller for this device size,
        // instead of presenting over the previous one.
        game = nullptr;
        auto screen = open<ResourcePavilion>();
        ui.settle();
        // The golden's name comes from the height: 667 gives pavilion/portrait_667.txt.
        std::string name = "pavilion/portrait_" + std::to_string(static_cast<int>(device.height)) + ".txt";
        EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*screen->view()), name));
        // settle answers the requests the screen sent while opening, so the next device starts
        // with none pending.
        settle();
        // On the common phone, also as the user sees it once its tab has loaded.
        if (device.height == 667) {
            ui.settle();
            // The picture is taken only after a second UI settle, so the tab's loaded content is
            // on screen.
            EXPECT_TRUE(vesko::test::screenMatchesPicture("pavilion/portrait_667.png"));
        }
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
        // The size is given in portrait and then turned. So 375×667 lays out 667 wide and 414×896
        // lays out 896 wide, one on each side of the threshold.
        useScreen(device.width, device.height, true);
        game = nullptr;
        auto screen = open<ResourcePavilionView>();
        ui.settle();
        // The panel's left inset is 20 at 667 wide and 100 at 896 wide.
        EXPECT_EQ(screen->views().rootView->frame().x(), device.panelLeft);
        std::string name = "pavilion/landscape_" + std::to_string(static_cast<int>(device.height)) + ".txt";
        EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*screen->view()), name));
        settle();
        if (device.width == 375) {
            ui.settle();
            EXPECT_TRUE(vesko::test::screenMatchesPicture("pavilion/landscape_667.png"));
        }
    }
}

// The turntable tabs once their wheels have arrived: eight prizes on each disc, the counts, the
// recent wins and, in portrait, the super wheel's chest a third full.
TEST_F(PavilionLayoutGoldenTest, TurntableTabsWithTheirPrizes)
{
    std::string prizes = "[";
    for (int i = 0; i < 8; ++i) {
        std::string icon = "https://icons.test/prize" + std::to_string(i) + ".png";
        // Each prize icon is answered by the counting fetcher, so the pictures hold images without
        // the network.
        icons->serve(icon);
        prizes += std::string(i ? "," : "") + R"({"goods_name":"奖品)" + std::to_string(i) + R"(","icon":")"
            + icon + R"(","probability":"12.5%"})";
    }
    prizes += "]";
    // Both wheel replies share the activity, count, prizes and wins. Only the super wheel adds its
    // target of 10 and 3 plays.
    std::string data = R"("activity_id":5,"turntable_num":3,"prop_list":)" + prizes
        + R"(,"win_list":[{"title":"甲抽中金币"},{"title":"乙抽中钻石"}])";
    reply("/v1/game/welfareTurntableActInfo", R"({"code":1,"data":{)" + data + "}}");
    reply("/v1/game/superTurntableActInfo",
        R"({"code":1,"data":{)" + data + R"(,"current_target_num":10,"total_played_num":3}})");

    for (bool landscape : { false, true }) {
        useScreen(375, 667, landscape);
        game = nullptr;
        std::string dump;
        std::shared_ptr<PavilionScreen> screen;
        if (landscape) {
            auto pavilion = open<ResourcePavilionView>();
            // The two orientations name their tab handlers differently. Both tabs are opened so
            // that both views have content to dump.
            pavilion->FlzpBtn_onclick();
            pavilion->CjzpBtn_onclick();
            settle();
            ui.settle();
            // The two tab roots are dumped one after the other into one text, which is checked
            // against a single golden.
            dump = UiDriver::dump(*pavilion->views().rootFlzpView)
                + UiDriver::dump(*pavilion->views().rootCjzpView);
            screen = pavilion;
        } else {
            auto pavilion = open<ResourcePavilion>();
            pavilion->flzpBtnOnclick();
            pavilion->cjzpBtnOnclick();
            settle();
            ui.settle();
            dump
                = UiDriver::dump(*pavilion->views().flzp_view) + UiDriver::dump(*pavilion->views().cjzp_view);
            screen = pavilion;
        }
        std::string name
            = std::string("pavilion/") + (landscape ? "landscape" : "portrait") + "_667_turntables.txt";
        EXPECT_TRUE(UiDriver::matchesGolden(dump, name));
        // The picture takes the golden's name with txt swapped for png.
        EXPECT_TRUE(vesko::test::screenMatchesPicture(name.substr(0, name.size() - 3) + "png"));
        // choseImage is called through the shared screen type, and its requests are answered,
        // before the other orientation opens.
        screen->choseImage();
        settle();
    }
}

} // namespace
