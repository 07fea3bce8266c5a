#include <gtest/gtest.h>
#include <string>

#include "platform/ui/layout/StackView.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/giftstore/cells/HWProgressView.h"
#include "sdk/giftstore/screens/DiscountGiftBag.h"
#include "tests/sdk/giftstore/DiscountGiftBagTest.h"
#include "tests/support/LogCapture.h"
#include "tests/support/pictures/ScreenPicture.h"

namespace {

using platform::Rect;
using vesko::test::UiDriver;

class DiscountGiftBagLayout : public vesko::test::DiscountGiftBagTest {
protected:
    vesko::test::CompositorTextMeasure measure;
};

// Every tab, loaded, on two phones of the store's table and on one it has no row for (laid out
// by the nearest row): the whole view tree, view by view.
TEST_F(DiscountGiftBagLayout, EveryTabOnEachPhone)
{
    struct Device {
        double width, height;
    };
    for (Device device :
        { Device { 375, 667 }, Device { 414, 896 }, Device { 393, 852 }, Device { 320, 568 } }) {
        useScreen(device.width, device.height);
        game = nullptr;
        auto store = open();
        settle();
        const auto& v = store->views();
        const std::shared_ptr<platform::Button> tabs[] = { v.mInit, v.mlogin, v.mupRole, v.mGift };
        for (int tab = 1; tab <= 4; ++tab) {
            ASSERT_TRUE(ui.tap(tabs[tab - 1]));
            settle();
            std::string name = "giftstore/discount_gift_bag_" + std::to_string(static_cast<int>(device.width))
                + "x" + std::to_string(static_cast<int>(device.height)) + "_tab" + std::to_string(tab)
                + ".txt";
            EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*store->view()), name));
            // On the common phone, also as the user sees it.
            if (device.width == 375) {
                EXPECT_TRUE(vesko::test::screenMatchesPicture(name.substr(0, name.size() - 3) + "png"));
            }
        }
        store->choseImage();
    }
}

// A long Chinese intro wraps between its characters inside its panel at its own size.
TEST_F(DiscountGiftBagLayout, ALongChineseIntroWrapsInsideItsPanel)
{
    std::string limited = vesko::test::kLimitedTimeReply;
    const std::string shortIntro = "每天刷新";
    limited.replace(limited.find(shortIntro), shortIntro.size(),
        "活动期间每日登录即可领取限时特惠礼包，礼包内含大量钻石、金币和稀有道具，"
        "每位玩家每天限购一次，次日零点刷新，未购买的次数不累计，请及时购买！");
    reply("/v1/game/timeactinfo", limited);
    auto store = open();
    settle();
    EXPECT_TRUE(vesko::test::screenMatchesPicture("giftstore/discount_gift_bag_375x667_long_intro.png"));
}

// The frames the store was drawn with on a 375 by 667 phone, as a user sees them.
TEST_F(DiscountGiftBagLayout, FramesOfThe667PointPhone)
{
    auto store = open();
    settle();
    const auto& v = store->views();
    EXPECT_EQ(v.containerView->frame(), Rect(20, 60, 335, 50));
    const std::shared_ptr<platform::View> cells[]
        = { v.mTitle_xsli_View, v.mTitle_zzlb_View, v.mTitle_xglb_View, v.mTitle_wxsc_View };
    const double cellX[] = { 0, 86.25, 172.5, 258.75 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cells[i]->frame(), Rect(cellX[i], 0, 76.25, 50)) << i;
    EXPECT_EQ(v.mGift->frame(), Rect(0, 0, 83.75, 50));
    EXPECT_EQ(v.mTitle_wxsc_img_View->frame(), Rect(68.75, 10, 15, 15));
    struct Case {
        const char* name;
        std::shared_ptr<platform::View> view;
        Rect frame;
    } cases[] = {
        { "panel", v.zklb_xglb_bj, Rect(0, 100, 375, 467) },
        { "table", v.mTableview, Rect(25, 200, 330, 327) },
        { "grid", v.mCollectionView, Rect(25, 190, 330, 327) },
        { "info", v.xslb_info_label, Rect(30, 150, 330, 50) },
        { "counter", v.wxsc_rig_view, Rect(220, 150, 120, 30) },
        { "buy", v.zzlb_btn_pay, Rect(255, 130, 100, 30) },
        { "gift box", v.mGiftRig, Rect(295, 537, 80, 80) },
        { "back", v.zklb_back_Image, Rect(0, 607, 55, 55) },
        { "track", v.progress_bj_view, Rect(20, 507, 335, 30) },
        { "progress", v.progressView, Rect(32, 512, 311, 13) },
        { "digit", v.djs_img, Rect(152.5, 333.5, 70, 70) },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.view) << c.name;
        EXPECT_EQ(c.view->frame(), c.frame) << c.name;
    }
    EXPECT_EQ(v.mCollectionView->layout().itemSize, (platform::Size { 155, 150 }));

    // Built: the first tab looks current though no button is selected; the counter reads 0.
    EXPECT_EQ(UiDriver::imageNameOf(*v.mInit), "port_gm_store_common_button_checked.png");
    for (const auto& other : { v.mlogin, v.mupRole, v.mGift })
        EXPECT_EQ(UiDriver::imageNameOf(*other), "port_gm_super_discount_common_button_unchecked.png");
    for (const auto& button : { v.mInit, v.mlogin, v.mupRole, v.mGift })
        EXPECT_FALSE(button->isSelected());
    EXPECT_EQ(v.wxsc_t_num->text(), "0");
    EXPECT_EQ(store->title_itempost(), 1);
}

// Every height builds the whole store: one of the rows' heights by its row, any other by the row
// of the nearest height, keeping its own log line. The store asks for its first tab, listens,
// and closes from its back image.
TEST_F(DiscountGiftBagLayout, EveryHeightBuildsTheWholeStore)
{
    struct Case {
        double width, height;
        const char* log;
        bool progressBar;
        double titleFontSize;
    } cases[] = {
        { 375, 812, "FOURSCREEN7", false, 20 },
        { 414, 736, "FOURSCREEN9", true, 17 },
        { 393, 852, "FOURSCREEN10", false, 17 },
        { 430, 932, "FOURSCREEN10", false, 17 },
        { 360, 780, "FOURSCREEN10", false, 20 },
        { 320, 480, "ONESCREEN", false, 17 },
        { 640, 1136, "FOURSCREENt2", false, 17 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        useScreen(c.width, c.height);
        game = nullptr;
        vesko::test::LogCapture log;
        size_t asked = requestsTo("/v1/game/timeactinfo");
        auto store = open();
        settle();
        EXPECT_TRUE(log.contains(c.log));
        const auto& v = store->views();
        ASSERT_TRUE(v.containerView);
        EXPECT_EQ(v.containerView->superview(), store->view());
        EXPECT_EQ(v.progressView != nullptr, c.progressBar);
        ASSERT_TRUE(v.zzlb_btn_pay);
        EXPECT_TRUE(v.zzlb_btn_pay->isHidden());
        EXPECT_EQ(requestsTo("/v1/game/timeactinfo"), asked + 1);
        ASSERT_TRUE(v.zklb_back_Image);
        EXPECT_EQ(UiDriver::frameInWindow(*v.zklb_back_Image), Rect(0, c.height - 60, 55, 55));
        // The panel and its table stay on the screen.
        Rect table = UiDriver::frameInWindow(*v.mTableview);
        EXPECT_GT(table.height(), 0);
        EXPECT_LE(table.y() + table.height(), c.height);
        EXPECT_EQ(v.zklb_title_label->font().pointSize, c.titleFontSize);
        store->wxscBtnOnclick();
        settle();
        EXPECT_FALSE(v.progress_bj_view->isHidden());
        ASSERT_TRUE(ui.tap(v.zklb_back_Image));
        EXPECT_FALSE(storeShown());
    }
}

} // namespace
