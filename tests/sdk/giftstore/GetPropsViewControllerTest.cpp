/*
 * Tests the props dialog. On presentation it sends one request with its activity and click values,
 * shows the returned amount followed by 元, and announces the claim once by posting "wxdclqdj". The
 * fixture can hold the server's reply behind a gate, so a test can close or release the dialog
 * before the reply comes back and check that the announcement still arrives.
 */
#include "sdk/giftstore/screens/GetPropsViewController.h"

#include <gtest/gtest.h>

#include "sdk/giftstore/screens/StorePresentation.h"
#include "tests/sdk/giftstore/GiftStoreTest.h"
#include "tests/support/Gate.h"
#include "tests/support/ui/UiDriver.h"

namespace {

using platform::JsonValue;
using vesko::test::FakeMakerServer;
using vesko::test::json;
using vesko::test::UiDriver;

constexpr const char* kPath = "/v1/game/useinfinitepayactivityclick";

class GetPropsDialog : public vesko::test::GiftStoreServerTest {
protected:
    void TearDown() override
    {
        // Opening the gate before the base teardown lets a handler still blocked in gate->wait()
        // return; held always has a gate, since it starts with one.
        held->open();
        GiftStoreServerTest::TearDown();
    }

    // With `holdReply` the reply waits at the server until the test opens `held`.
    std::shared_ptr<GetPropsViewController> open(const char* reply, bool holdReply = false)
    {
        FakeMakerServer::Reply answer = FakeMakerServer::json(reply);
        if (holdReply) {
            held = std::make_shared<vesko::test::Gate>();
            // The handler blocks inside the server until the test opens held. The gate and the
            // reply are captured by value.
            server.setHandler(kPath, [gate = held, answer](const FakeMakerServer::Request&) {
                gate->wait();
                return answer;
            });
        } else {
            server.setReply(kPath, answer);
        }
        root = showRootController();
        auto dialog = std::make_shared<GetPropsViewController>();
        // These values go out unchanged in the request body: 5021, "3" and "17".
        dialog->setActivity_id(JsonValue(5021));
        dialog->setClick_id("3");
        dialog->setClick_num("17");
        // Presented over the root shown just before; the expectation fails if presentation is
        // refused.
        EXPECT_TRUE(giftstore::presentOverCurrentContext(dialog));
        driver.settle();
        return dialog;
    }

    std::shared_ptr<platform::ViewController> root;
    UiDriver driver;
    std::shared_ptr<vesko::test::Gate> held = std::make_shared<vesko::test::Gate>();
};

TEST_F(GetPropsDialog, ShowsTheRewardAndTellsTheStoreOnce)
{
    storeRole();
    auto dialog = open(R"({"code":"1","msg":"ok","data":{"display_goods_num":30}})");
    ASSERT_TRUE(waitForRequests(1));
    driver.settle();
    // display_goods_num 30 is shown as "30元".
    EXPECT_EQ(dialog->display_goods_num()->text(), "30元");
    EXPECT_EQ(posted, std::vector<std::string> { "wxdclqdj" });
    EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*dialog->view()), "giftstore/get_props_375x667.txt"));
    EXPECT_EQ(bodiesAt(kPath).at(0),
        json(R"({"server_id":"s1","game_id":"1001","role_id":"r9","act_type":11,"online_time":111,)"
             R"("activity_id":5021,"click_id":"3","click_num":"17"})"));
    // One request in all: settling and checking send nothing more.
    EXPECT_EQ(server.requestCount(), 1u);

    EXPECT_TRUE(driver.tap(dialog->root_back_img()));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(GetPropsDialog, RepliesThatAreNotSuccessesShowAndPostNothing)
{
    // A numeric code 1 counts as success, as the string "1" does. Code "0" shows nothing and posts
    // nothing, while a success without the amount still posts.
    struct Case {
        const char* reply;
        const char* shown;
        bool posts;
    } cases[] = {
        { R"({"code":1,"data":{"display_goods_num":"6"}})", "6元", true },
        { R"({"code":"0","msg":"no","data":{"display_goods_num":30}})", "", false },
        // A successful reply without the amount shows nothing rather than a placeholder.
        { R"({"code":1,"data":{}})", "", true },
    };
    size_t requests = 0;
    for (const auto& c : cases) {
        posted.clear();
        auto dialog = open(c.reply);
        // Each case opens a new dialog, which sends one more request.
        ASSERT_TRUE(waitForRequests(++requests));
        driver.settle();
        EXPECT_EQ(dialog->display_goods_num()->text(), c.shown) << c.reply;
        EXPECT_EQ(posted.size(), c.posts ? 1u : 0u) << c.reply;
        dialog->chose_item_Image();
    }
    // No role stored: the request still goes, with what the dialog knows.
    EXPECT_EQ(bodiesAt(kPath).at(0),
        json(R"({"act_type":11,"online_time":111,"activity_id":5021,"click_id":"3","click_num":"17"})"));
}

TEST_F(GetPropsDialog, AClosedDialogLeavesItsViewsButTheStoreStillHears)
{
    auto dialog = open(R"({"code":1,"data":{"display_goods_num":30}})", true);
    EXPECT_TRUE(driver.tap(dialog->root_back_img()));
    // The reply is let through only after the dialog was closed: its label stays empty, yet the
    // post still happens.
    held->open();
    ASSERT_TRUE(waitForRequests(1));
    env->loop().waitFor([&] { return !posted.empty(); }, 2);
    EXPECT_EQ(dialog->display_goods_num()->text(), "");
    EXPECT_EQ(posted, std::vector<std::string> { "wxdclqdj" });

    // Released before its reply: the claim is still announced.
    posted.clear();
    dialog = open(R"({"code":1,"data":{"display_goods_num":30}})", true);
    std::weak_ptr<GetPropsViewController> gone = dialog;
    dialog->chose_item_Image();
    dialog.reset();
    // The pending request does not keep the dialog alive: it is gone before its reply is released.
    EXPECT_TRUE(gone.expired());
    held->open();
    ASSERT_TRUE(waitForRequests(2));
    env->loop().waitFor([&] { return !posted.empty(); }, 2);
    EXPECT_EQ(posted, std::vector<std::string> { "wxdclqdj" });
}

} // namespace
