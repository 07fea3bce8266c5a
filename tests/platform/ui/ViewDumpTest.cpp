#include "platform/ui/ViewDump.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/ui/UiDriver.h"

using namespace platform;

namespace {

class ViewDump : public vesko::test::UiTest { };

// A small reward popup: a dimmed cover, a panel with a title, a close image and a button.
std::shared_ptr<Window> buildPopup()
{
    auto window = Window::create({ 0, 0, 375, 667 });
    window->makeKeyAndVisible();
    auto cover = std::make_shared<View>(Rect { 0, 0, 375, 667 });
    cover->setBackgroundColor(Color::black(0.5));
    window->addSubview(cover);
    auto panel = std::make_shared<View>(Rect { 10, 226.75, 355, 253.5 });
    panel->layer().setContents(Image::filled(4, 4, 0xF5E6C8FF, "gm_store_dialog_common_bg"));
    panel->setClipsToBounds(true);
    panel->setCornerRadius(10);
    cover->addSubview(panel);
    auto title = std::make_shared<Label>(Rect { 0, 10, 355, 20 });
    title->setText("奖励道具");
    title->setTextColor(Color::rgb255(132, 53, 21));
    panel->addSubview(title);
    auto close = std::make_shared<ImageView>(Rect { 325, 0, 30, 30 });
    close->setImage(Image::filled(30, 30, 0x803020FF, "gm_store_close"));
    close->setTag(7);
    panel->addSubview(close);
    auto button = std::make_shared<Button>(Rect { 127.5, 200, 100, 40 });
    button->setTitle("确定");
    button->setEnabled(false);
    panel->addSubview(button);
    return window;
}

TEST_F(ViewDump, TreesDumpTheSameOnEveryBuild)
{
    auto first = buildPopup();
    std::string text = dumpViewTree(*first);
    EXPECT_EQ(text,
        "Window (0,0,375,667)\n"
        "  View (0,0,375,667) bg=#00000080\n"
        "    View (10,226.75,355,253.5) clips radius=10 contents=gm_store_dialog_common_bg\n"
        "      Label (0,10,355,20) text=\"奖励道具\"\n"
        "      ImageView (325,0,30,30) tag=7 image=gm_store_close\n"
        "      Button (127.5,200,100,40) disabled\n"
        "        Label (0,0,0,0) text=\"确定\"\n");

    // Built again (and laid out), the same tree prints the same, line for line, apart from
    // the button's laid-out title.
    auto second = buildPopup();
    second->layoutIfNeeded();
    first->layoutIfNeeded();
    EXPECT_EQ(dumpViewTree(*second), dumpViewTree(*first));
    EXPECT_NE(dumpViewTree(*first).find("Label (35,11,30,18) text=\"确定\""), std::string::npos)
        << dumpViewTree(*first);
}

TEST_F(ViewDump, GoldenFilesHoldTheLayout)
{
    // A moved view is caught, with the line that differs (checked first: an update run
    // writes the golden file from the good tree below, last).
    auto moved = buildPopup();
    moved->layoutIfNeeded();
    moved->subviews()[0]->subviews()[0]->subviews()[1]->setFrame({ 320, 0, 30, 30 });
    if (!std::getenv("VESKO_UPDATE_GOLDEN")) {
        auto result = vesko::test::UiDriver::matchesGolden(dumpViewTree(*moved), "ui/reward_popup.txt");
        EXPECT_FALSE(result);
        EXPECT_NE(std::string(result.message()).find("differs at line 5"), std::string::npos)
            << result.message();
    }
    EXPECT_FALSE(vesko::test::UiDriver::matchesGolden("", "../outside.txt"));

    auto window = buildPopup();
    window->layoutIfNeeded();
    EXPECT_TRUE(vesko::test::UiDriver::matchesGolden(dumpViewTree(*window), "ui/reward_popup.txt"));
}

TEST_F(ViewDump, TheDriverReadsWhatAUserSees)
{
    auto window = buildPopup();
    vesko::test::UiDriver ui;
    auto close = ui.findByTag(7);
    ASSERT_TRUE(close);
    EXPECT_EQ(vesko::test::UiDriver::imageNameOf(*close), "gm_store_close");
    EXPECT_EQ(vesko::test::UiDriver::frameInWindow(*close), (Rect { 335, 226.75, 30, 30 }));
    auto title = ui.findByText("奖励道具");
    ASSERT_TRUE(title);
    EXPECT_TRUE(std::dynamic_pointer_cast<Label>(title));
    // A button is found by its title, not through its title label.
    EXPECT_TRUE(std::dynamic_pointer_cast<Button>(ui.findByText("确定")));
    EXPECT_EQ(ui.findAllOf<Label>().size(), 2u);
    EXPECT_EQ(vesko::test::UiDriver::imageNameOf(*window->subviews()[0]->subviews()[0]),
        "gm_store_dialog_common_bg");
    EXPECT_EQ(ui.findByText("nothing"), nullptr);

    // Rotated views convert through their transform: a quarter turn about the centre.
    auto panel = window->subviews()[0]->subviews()[0];
    auto marker = std::make_shared<View>(Rect { 0, 0, 10, 10 });
    panel->addSubview(marker);
    panel->setTransform(AffineTransform::rotation(M_PI / 2));
    Point corner = marker->convertPointTo({ 0, 0 }, nullptr);
    // The panel's top-left corner turns to its top-right around the centre (187.5, 353.5).
    EXPECT_NEAR(corner.x, 187.5 + 126.75, 1e-9);
    EXPECT_NEAR(corner.y, 353.5 - 177.5, 1e-9);
    Point back = marker->convertPointFrom(corner, nullptr);
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}

} // namespace
