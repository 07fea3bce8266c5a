#include "sdk/giftstore/screens/wxdcAddTimeViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/views/Toast.h"
#include "sdk/giftstore/screens/StorePresentation.h"
#include "sdk/timer.h"
#include "tests/sdk/giftstore/GiftStoreTest.h"
#include "tests/support/Gate.h"
#include "tests/support/ui/UiDriver.h"

namespace {

using platform::JsonValue;
using vesko::test::FakeMakerServer;
using vesko::test::json;
using vesko::test::UiDriver;

constexpr const char* kOnline = "/v1/game/infinitepayactivityonlinetime";
constexpr const char* kRecharge = "/v1/game/infinitepayactivitycumulativeamount";
constexpr const char* kClaimOne = "/v1/game/addinfinitepayactivityclick";
constexpr const char* kClaimAll = "/v1/game/addallinfinitepayactivityclick";

constexpr const char* kOnlineRows = R"({"code":1,"data":{"online_time":[)"
                                    R"({"click":0,"id":1,"num":1,"title":"在线30分钟","val":30},)"
                                    R"({"click":1,"id":2,"num":1,"title":"在线60分钟","val":60},)"
                                    R"({"click":2,"id":3,"num":1,"title":"在线120分钟","val":"120"}]}})";
constexpr const char* kRechargeRows = R"({"code":"1","data":{"sum_amount":"328.6","cumulative_amount":[)"
                                      R"({"click":5,"id":7,"num":1,"title":"累充98元","val":98}]}})";
constexpr const char* kRefused = R"({"code":"0","msg":"条件未达成"})";

FakeMakerServer::Reply reply(const char* body, double delay = 0)
{
    FakeMakerServer::Reply answer = FakeMakerServer::json(body);
    answer.delaySeconds = delay;
    return answer;
}

class LadderDialog : public vesko::test::GiftStoreServerTest {
protected:
    void SetUp() override
    {
        GiftStoreServerTest::SetUp();
        timer::sharedInstance().setMnowTime(0);
        server.setReply(kOnline, reply(kOnlineRows));
        server.setReply(kRecharge, reply(kRechargeRows));
    }
    void TearDown() override
    {
        timer::sharedInstance().setMnowTime(0);
        GiftStoreServerTest::TearDown();
    }

    // Opens the dialog and waits for its first (online tab) reply.
    std::shared_ptr<wxdcAddTimeViewController> open(JsonValue activityId = JsonValue(5021))
    {
        root = showRootController();
        auto dialog = std::make_shared<wxdcAddTimeViewController>();
        dialog->setActivity_id(std::move(activityId));
        size_t before = server.requestCount();
        EXPECT_TRUE(giftstore::presentOverCurrentContext(dialog));
        EXPECT_TRUE(waitForRequests(before + 1));
        driver.settle();
        return dialog;
    }

    ::testing::AssertionResult tapRow(const wxdcAddTimeViewController& dialog, int row)
    {
        driver.settle(); // the table lays its rows out lazily after a reload
        auto cell = std::dynamic_pointer_cast<WxscLinkCell>(dialog.mTableview()->cellForRow({ 0, row }));
        if (!cell)
            return ::testing::AssertionFailure() << "no row " << row;
        return driver.tap(cell->onlistutic());
    }

    // The last body sent to `path`.
    JsonValue lastBody(const char* path) const
    {
        auto bodies = bodiesAt(path);
        return bodies.empty() ? JsonValue() : bodies.back();
    }

    std::shared_ptr<platform::ViewController> root;
    UiDriver driver;
};

TEST_F(LadderDialog, OpensOnTheOnlineTabWithItsTiers)
{
    storeRole();
    auto dialog = open();
    EXPECT_EQ(lastBody(kOnline),
        json(
            R"({"server_id":"s1","game_id":"1001","role_id":"r9","act_type":11,"activity_id":5021,"online_time":"1"})"));
    EXPECT_EQ(dialog->mTableview()->numberOfRows(0), 3);
    EXPECT_EQ(dialog->mTableview()->rectForRow({ 0, 1 }).height(), 40);
    EXPECT_TRUE(
        UiDriver::matchesGolden(UiDriver::dump(*dialog->view()), "giftstore/wxdc_add_time_375x667.txt"));

    // Claimed (1) and not reached (2) tiers take no taps; any other state is claimable.
    EXPECT_FALSE(tapRow(*dialog, 1));
    EXPECT_FALSE(tapRow(*dialog, 2));
    EXPECT_TRUE(tapRow(*dialog, 0));
}

TEST_F(LadderDialog, OnlineClaimsCountMinutesOnTheVirtualClock)
{
    auto dialog = open(JsonValue());
    // Nothing stored and no activity id: only what the dialog computes goes.
    EXPECT_EQ(lastBody(kOnline), json(R"({"act_type":11,"online_time":"1"})"));

    timer::sharedInstance().createTimerWithTime(); // the role report starts the count: 1 s
    env->loop().advance(124);
    ASSERT_EQ(timer::sharedInstance().mnowTime(), 125);

    // One tier sends its own value; "一键领取" sends the minutes online.
    size_t requests = server.requestCount();
    ASSERT_TRUE(tapRow(*dialog, 0));
    ASSERT_TRUE(waitForRequests(requests + 2)); // the claim, then the tab again
    EXPECT_EQ(lastBody(kClaimOne), json(R"({"act_type":11,"click_num":1,"online_time":"30"})"));
    EXPECT_EQ(lastBody(kOnline), json(R"({"act_type":11,"online_time":"2"})"));

    ASSERT_TRUE(driver.tap(dialog->onBtn()));
    ASSERT_TRUE(waitForRequests(requests + 4));
    EXPECT_EQ(lastBody(kClaimAll), json(R"({"act_type":11,"online_time":"2"})"));
    EXPECT_EQ(posted, (std::vector<std::string> { "wxdc", "wxdc" }));
}

TEST_F(LadderDialog, RechargeClaimAllSendsTheLastTotal)
{
    server.setReply(kOnline, reply(kRefused));
    auto dialog = open();
    EXPECT_EQ(dialog->mTableview()->numberOfRows(0), 0);

    // Before any recharge reply the total is 0.
    server.setReply(kRecharge, reply(kRefused));
    ASSERT_TRUE(driver.tap(dialog->title_czgd_label()));
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_TRUE(dialog->title_zxhd_view()->isHidden());
    EXPECT_FALSE(dialog->title_czhd_view()->isHidden());
    ASSERT_TRUE(driver.tap(dialog->onBtn()));
    ASSERT_TRUE(waitForRequests(4));
    EXPECT_EQ(lastBody(kClaimAll), json(R"({"act_type":11,"activity_id":5021,"cumulative_amount":"0"})"));
    EXPECT_FALSE(dialog->sum_amount());

    server.setReply(kRecharge, reply(kRechargeRows));
    ASSERT_TRUE(driver.tap(dialog->title_czgd_label()));
    ASSERT_TRUE(waitForRequests(5));
    EXPECT_EQ(dialog->sum_amount(), std::optional<std::string>("328"));
    ASSERT_TRUE(driver.tap(dialog->onBtn()));
    ASSERT_TRUE(waitForRequests(7));
    EXPECT_EQ(lastBody(kClaimAll), json(R"({"act_type":11,"activity_id":5021,"cumulative_amount":"328"})"));

    // A tier of the recharge tab sends its value under the recharge key.
    ASSERT_TRUE(tapRow(*dialog, 0));
    ASSERT_TRUE(waitForRequests(9));
    EXPECT_EQ(lastBody(kClaimOne),
        json(R"({"act_type":11,"activity_id":5021,"click_num":1,"cumulative_amount":"98"})"));
}

TEST_F(LadderDialog, RefusedClaimsShowTheServersMessageAndPostNothing)
{
    auto dialog = open();
    platform::clearToasts();
    server.setReply(kClaimOne, reply(kRefused));
    server.setReply(kClaimAll, reply(kRefused));
    ASSERT_TRUE(tapRow(*dialog, 0));
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(driver.tap(dialog->onBtn()));
    ASSERT_TRUE(waitForRequests(3));
    ASSERT_EQ(platform::shownToasts().size(), 2u);
    EXPECT_EQ(platform::shownToasts()[0].text, "条件未达成");
    EXPECT_EQ(platform::shownToasts()[0].duration, 1);
    EXPECT_TRUE(posted.empty());
    // Nothing was reloaded, and the rows stay.
    EXPECT_EQ(bodiesAt(kOnline).size(), 1u);
    EXPECT_EQ(dialog->mTableview()->numberOfRows(0), 3);
}

TEST_F(LadderDialog, AReplyForATabNoLongerOpenIsDropped)
{
    // The online rows are held at the server until the player has switched tabs.
    auto held = std::make_shared<vesko::test::Gate>();
    struct Release {
        std::shared_ptr<vesko::test::Gate> gate;
        ~Release() { gate->open(); }
    } release { held };
    server.setHandler(kOnline, [held](const FakeMakerServer::Request&) {
        held->wait();
        return reply(kOnlineRows);
    });
    root = showRootController();
    auto dialog = std::make_shared<wxdcAddTimeViewController>();
    dialog->setActivity_id(JsonValue(5021));
    ASSERT_TRUE(giftstore::presentOverCurrentContext(dialog));
    driver.settle();

    // Switched before the online rows arrive; the recharge tab's request is refused.
    server.setReply(kRecharge, reply(kRefused));
    ASSERT_TRUE(driver.tap(dialog->title_czgd_label()));
    held->open();
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(dialog->mTableview()->numberOfRows(0), 0);
    EXPECT_TRUE(dialog->wxdcLinkArray().isNull());
}

TEST_F(LadderDialog, AClaimUsesTheKeyOfTheRowsShown)
{
    auto dialog = open();
    // The recharge tab is chosen but its rows never come: the online rows still show, and a
    // claim of one of them must not send its minutes as a recharge amount.
    server.setReply(kRecharge, reply(kRefused));
    ASSERT_TRUE(driver.tap(dialog->title_czgd_label()));
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_EQ(dialog->mTableview()->numberOfRows(0), 3);
    ASSERT_TRUE(tapRow(*dialog, 0));
    ASSERT_TRUE(waitForRequests(4));
    EXPECT_EQ(
        lastBody(kClaimOne), json(R"({"act_type":11,"activity_id":5021,"click_num":1,"online_time":"30"})"));
    // The tab that is open is the one reloaded.
    EXPECT_EQ(bodiesAt(kRecharge).size(), 2u);
}

TEST_F(LadderDialog, AClosedDialogLeavesItsViewsButTheStoreStillHears)
{
    auto dialog = open();
    platform::clearToasts();
    server.setReply(kClaimOne, reply(R"({"code":1,"msg":"ok"})", 0.2));
    ASSERT_TRUE(tapRow(*dialog, 0));
    EXPECT_TRUE(driver.tap(dialog->root_back_img()));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    ASSERT_TRUE(waitForRequests(2));
    env->loop().waitFor([&] { return !posted.empty(); }, 2);
    EXPECT_EQ(posted, std::vector<std::string> { "wxdc" });
    // No reload was asked for a dialog nobody sees.
    env->loop().waitFor([] { return false; }, 0.2);
    EXPECT_EQ(bodiesAt(kOnline).size(), 1u);

    // A refusal after closing shows no toast either.
    server.setReply(kClaimAll, reply(kRefused, 0.2));
    dialog = open();
    size_t before = server.requestCount();
    ASSERT_TRUE(driver.tap(dialog->onBtn()));
    dialog->chose_item_Image();
    ASSERT_TRUE(waitForRequests(before + 1));
    env->loop().waitFor([] { return false; }, 0.3);
    EXPECT_TRUE(platform::shownToasts().empty());
}

} // namespace
