#include "sdk/pavilion/ResourcePavilion.h"

#include <gtest/gtest.h>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/StatisticsSDKAPI.h"
#include "sdk/pavilion/PrizeProbabilityDialog.h"
#include "sdk/pavilion/ResourcePavilionView.h"
#include "sdk/pavilion/ZztqCell.h"
#include "tests/sdk/pavilion/PavilionTest.h"
#include "tests/support/LogCapture.h"

namespace {

using vesko::test::FakeMakerServer;
using vesko::test::PavilionTest;
using vesko::test::UiDriver;

class ResourcePavilionTest : public PavilionTest {
protected:
    void SetUp() override
    {
        PavilionTest::SetUp();
        reply("/v1/game/sourceActList",
            R"({"code":1,"data":{"list":[{"activity_id":11,"price":30,"title":"A"}]}})");
        reply("/v1/game/sourceActInfo", zygInfoReply());
        reply("/v1/game/privilegeActList", privilegeListReply());
    }

    static std::string zygInfoReply()
    {
        return R"({"code":1,"data":{"activity_id":11,"rootlist":[{"goodsid":1,"price":30}],"end_time":)"
            + std::to_string(kNow + 600) + R"(,"is_buy":0,"is_receive":0}})";
    }
    static std::string privilegeListReply()
    {
        return R"({"code":1,"data":{"list":[{"activity_id":7,"title":"特权","activity_info":{"activity_id":7,"end_time":)"
            + std::to_string(kNow + 600)
            + R"(,"is_buy":0,"is_receive":0,"rootlist":[{"goodsid":3,"price":6}]}}]}})";
    }
    std::shared_ptr<platform::ViewController> topmost() const
    {
        auto top = game;
        while (top && top->presentedViewController())
            top = top->presentedViewController();
        return top;
    }

    void postOrderResult()
    {
        platform::NotificationCenter::defaultCenter().post(
            StatisticsSDKAPI::kCreatOrderCallBack, nullptr, vesko::test::json(R"({"code":1})"));
        settle();
    }
};

TEST_F(ResourcePavilionTest, TabsSwitchTheirLookAndSendTheirRequests)
{
    auto screen = open<ResourcePavilion>();
    settle();
    const auto& v = screen->views();
    EXPECT_EQ(requestsTo("/v1/game/sourceActList").size(), 1u);
    EXPECT_EQ(server.requestCount(), 2u);
    ASSERT_TRUE(screen->activeTimer());

    // Heights and tops of the four buttons, in order.
    auto buttons = [&] {
        std::vector<std::pair<double, double>> out;
        for (const auto& button : { v.zyg_btn, v.zyg_flzp, v.zyg_cjzp, v.zyg_zztq })
            out.emplace_back(button->frame().height(), button->frame().y());
        return out;
    };
    using Look = std::vector<std::pair<double, double>>;
    EXPECT_EQ(buttons(), (Look { { 48, 0 }, { 40, 0 }, { 40, 0 }, { 40, 0 } }));

    ASSERT_TRUE(ui.tap(v.zyg_flzp));
    settle();
    EXPECT_EQ(screen->itemCrity(), 2);
    EXPECT_EQ(buttons(), (Look { { 38, 0 }, { 48, 0 }, { 38, 0 }, { 38, 0 } }));
    EXPECT_EQ(UiDriver::imageNameOf(*v.zyg_flzp), "port_gm_resource_top_button_selected_.png");
    EXPECT_EQ(UiDriver::imageNameOf(*v.zyg_btn), "port_gm_resource_top_button_unselected.png");
    EXPECT_EQ(v.zyg_flzp->contentEdgeInsets().top, -10);
    EXPECT_EQ(v.zyg_btn->contentEdgeInsets().top, 0);
    EXPECT_TRUE(v.zyg_view->isHidden());
    EXPECT_FALSE(v.flzp_view->isHidden());
    EXPECT_EQ(screen->activeTimer(), nullptr);
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(requestsTo("/v1/game/welfareTurntableActInfo").size(), 1u);

    ASSERT_TRUE(ui.tap(v.zyg_zztq));
    settle();
    EXPECT_EQ(screen->itemCrity(), 4);
    EXPECT_FALSE(v.zztq_view->isHidden());
    EXPECT_EQ(lastBody("/v1/game/privilegeActList"), vesko::test::json(R"({"acttype":13,"server_id":"s1"})"));
    ui.settle();
    ASSERT_TRUE(screen->zztqcell());

    // The super turntable's button marks the last privilege row.
    ASSERT_TRUE(ui.tap(v.zyg_cjzp));
    settle();
    EXPECT_EQ(screen->zztqcell()->isTime(), 2);
    EXPECT_FALSE(v.cjzp_view->isHidden());

    // Back to the resource gifts: the others are 40 high again, the list is asked for anew.
    ASSERT_TRUE(ui.tap(v.zyg_btn));
    settle();
    EXPECT_EQ(buttons(), (Look { { 48, 0 }, { 40, 0 }, { 40, 0 }, { 40, 0 } }));
    EXPECT_EQ(requestsTo("/v1/game/sourceActList").size(), 2u);
    EXPECT_TRUE(screen->activeTimer());
    // The open tab again: the same look, the request repeated, the countdown kept.
    ASSERT_TRUE(ui.tap(v.zyg_btn));
    EXPECT_TRUE(screen->activeTimer());
    settle();
    EXPECT_EQ(requestsTo("/v1/game/sourceActList").size(), 3u);
    EXPECT_EQ(buttons(), (Look { { 48, 0 }, { 40, 0 }, { 40, 0 }, { 40, 0 } }));
}

TEST_F(ResourcePavilionTest, OrderResultsRefreshTheOpenListTabOnly)
{
    auto screen = open<ResourcePavilion>();
    settle();
    postOrderResult();
    EXPECT_EQ(requestsTo("/v1/game/sourceActList").size(), 2u);
    // The turntable tabs ask only for their wheels.
    screen->flzpBtnOnclick();
    settle();
    size_t before = server.requestCount();
    postOrderResult();
    screen->cjzpBtnOnclick();
    settle();
    postOrderResult();
    EXPECT_EQ(server.requestCount(), before + 1);
    EXPECT_EQ(requestsTo("/v1/game/superTurntableActInfo").size(), 1u);
    screen->zztqBtnOnclick();
    settle();
    postOrderResult();
    EXPECT_EQ(requestsTo("/v1/game/privilegeActList").size(), 2u);

    // The landscape screen does not listen; a closed screen no longer does.
    std::weak_ptr<ResourcePavilion> weak = screen;
    screen->choseImage();
    screen.reset();
    EXPECT_TRUE(weak.expired());
    before = server.requestCount();
    postOrderResult();
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(ResourcePavilionTest, ClosingStopsEveryCountdownAndClosesWhatIsAbove)
{
    auto screen = open<ResourcePavilion>();
    settle();
    ASSERT_TRUE(screen->activeTimer());
    // The resource countdown stops with its tab; the privilege rows count down on theirs.
    screen->zztqBtnOnclick();
    settle();
    ui.settle();
    EXPECT_FALSE(screen->activeTimer());
    ASSERT_TRUE(screen->hasRunningCountdown());
    auto row = screen->zztqcell();
    ASSERT_TRUE(row && row->activeTimer());

    // Something presented over the pavilion closes with it.
    auto above = std::make_shared<platform::ViewController>();
    ASSERT_TRUE(screen->presentViewController(above, true));
    screen->choseImage();
    EXPECT_FALSE(pavilionShown());
    EXPECT_FALSE(screen->hasRunningCountdown());
    EXPECT_EQ(row->activeTimer(), nullptr);
    // Nothing repeats on the run loop any more.
    EXPECT_TRUE(ui.runUntilIdle(5));
}

// Countdowns belong to their tab and their screen: a detail reply that comes after a switch to
// another tab or after closing starts none, rows laid out while their tab is not open stay
// still, and leaving through the probability dialog stops the rows' countdowns.
TEST_F(ResourcePavilionTest, CountdownsStopWithTheirTabAndScreenAndLateRepliesStartNone)
{
    auto slowDetail = [&](double seconds) {
        auto answer = FakeMakerServer::json(zygInfoReply());
        answer.delaySeconds = seconds;
        server.setReply("/v1/game/sourceActInfo", answer);
    };
    auto screen = open<ResourcePavilion>();
    settle();
    ASSERT_TRUE(screen->activeTimer());

    // The detail comes after the switch to the welfare wheel.
    slowDetail(0.3);
    screen->zygBtnOnclick();
    screen->flzpBtnOnclick();
    settle();
    ui.settle();
    EXPECT_EQ(screen->itemCrity(), 2);
    EXPECT_FALSE(screen->hasRunningCountdown());

    // The privileges arrive after the player went back to the resource gifts.
    auto slowPrivileges = FakeMakerServer::json(privilegeListReply());
    slowPrivileges.delaySeconds = 0.3;
    server.setReply("/v1/game/privilegeActList", slowPrivileges);
    slowDetail(0);
    screen->zztqBtnOnclick();
    screen->zygBtnOnclick();
    settle();
    ui.settle();
    auto row = screen->zztqcell();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->activeTimer(), nullptr) << "not counting on a tab that is not open";
    ASSERT_TRUE(screen->activeTimer());

    // Open on the privileges, the player leaves through the probability dialog.
    server.setReply("/v1/game/privilegeActList", FakeMakerServer::json(privilegeListReply()));
    screen->zztqBtnOnclick();
    settle();
    ui.settle();
    row = screen->zztqcell();
    ASSERT_TRUE(row && row->activeTimer());
    screen->showPrizeProbabilities(platform::JsonValue::array(), false);
    ui.settle();
    auto dialog = std::dynamic_pointer_cast<PizViewController>(topmost());
    ASSERT_TRUE(dialog);
    dialog->tapGesture();
    ui.settle();
    EXPECT_FALSE(pavilionShown());
    EXPECT_TRUE(screen->isClosed());
    EXPECT_FALSE(screen->hasRunningCountdown());
    EXPECT_EQ(row->activeTimer(), nullptr);

    // A detail reply on its way when the pavilion closed starts nothing.
    auto again = open<ResourcePavilion>();
    settle();
    slowDetail(0.3);
    again->zygBtnOnclick();
    again->choseImage();
    settle();
    ui.settle();
    EXPECT_FALSE(again->hasRunningCountdown());
    EXPECT_TRUE(ui.runUntilIdle(5));
}

// On the narrowest phone the resource countdown shrinks into its label instead of being cut.
TEST_F(ResourcePavilionTest, TheCountdownFitsItsLabelOnTheNarrowestPhone)
{
    useScreen(320, 568);
    auto screen = open<ResourcePavilion>();
    settle();
    ui.settle();
    const auto& label = *screen->views().zyg_djs_label;
    ASSERT_EQ(label.text(), "倒计时:00天00小时09分59秒");
    EXPECT_EQ(label.bounds().size.width, 140);
    EXPECT_GT(label.sizeThatFits({ 1000, 100 }).width, 140) << "the text needs more room than it has";
    EXPECT_LT(label.fittedFont(140).pointSize, 12);
    ASSERT_TRUE(label.drawnTextRect());
    EXPECT_LE(label.drawnTextRect()->size.width, 140);
    EXPECT_TRUE(
        UiDriver::matchesGolden(UiDriver::dump(*screen->view()), "pavilion/portrait_568_countdown.txt"));
    screen->choseImage();
}

// A device whose height has no table shows the nearest one's, and can be closed.
TEST_F(ResourcePavilionTest, AnUnlistedHeightShowsTheNearestLayout)
{
    useScreen(393, 852);
    vesko::test::LogCapture log;
    auto screen = open<ResourcePavilion>();
    settle();
    ui.settle();
    EXPECT_EQ(screen->layoutHeight(), 844);
    EXPECT_TRUE(log.contains("FOURSCREEN10"));
    const auto& v = screen->views();
    EXPECT_EQ(v.root_view->frame(), platform::Rect(0, 80, 393, 622));
    EXPECT_EQ(UiDriver::frameInWindow(*v.zyg_back_Image), platform::Rect(0, 772, 55, 55));
    ASSERT_TRUE(ui.tap(v.zyg_back_Image));
    EXPECT_FALSE(pavilionShown());
    EXPECT_FALSE(screen->hasRunningCountdown());
}

TEST_F(ResourcePavilionTest, LandscapeTabsRestyleAndHideTheCountLine)
{
    useScreen(375, 667, true);
    auto screen = open<ResourcePavilionView>();
    settle();
    ui.settle();
    const auto& v = screen->views();
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(v.flzp.ysbj_key_num_label->text(), "0");
    ASSERT_TRUE(ui.tap(v.CjzpBtn));
    settle();
    EXPECT_EQ(screen->itemCrity(), 3);
    EXPECT_TRUE(v.title_zyg_zp_num->isHidden());
    EXPECT_FALSE(v.title_vip_jy->isHidden());
    EXPECT_FALSE(v.rootCjzpView->isHidden());
    EXPECT_TRUE(v.rootZygView->isHidden());
    EXPECT_EQ(UiDriver::imageNameOf(*v.CjzpBtn), "gm_resource_page_button_unselected.png");
    EXPECT_EQ(v.CjzpBtn->currentTitleColor(), platform::Color::black());
    EXPECT_EQ(UiDriver::imageNameOf(*v.ZygBtn), "gm_resource_page_button_selected.png");
    ASSERT_TRUE(ui.tap(v.ZztqpBtn));
    settle();
    EXPECT_EQ(requestsTo("/v1/game/privilegeActList").size(), 1u);
    ASSERT_TRUE(ui.tap(v.ZygBtn));
    settle();
    EXPECT_FALSE(v.title_zyg_zp_num->isHidden());
    EXPECT_EQ(requestsTo("/v1/game/sourceActList").size(), 2u);
    ASSERT_TRUE(ui.tap(v.rootColse));
    EXPECT_FALSE(pavilionShown());
}

} // namespace
