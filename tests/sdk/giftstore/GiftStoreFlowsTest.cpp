/*
 * Checks the store flows' pure decision functions, table by table where there are many inputs.
 * They cover the sponsorship buy button for each orientation, the readers of order replies, the
 * activity replies that turn wrong-shaped lists into empty ones, and the mapping from store tabs
 * to the server's activity types and gift box looks. Nothing here touches the network or the UI.
 * Texts and numbers in the replies are expected to read alike.
 */
#include "sdk/giftstore/screens/GiftStoreFlows.h"

#include <gtest/gtest.h>

#include "tests/sdk/giftstore/GiftStoreTest.h"

namespace {

using giftstore::OrderResult;
using giftstore::SponsorshipButtonState;
using platform::JsonValue;
using vesko::test::json;

TEST(GiftStoreFlows, SponsorshipButtonFollowsBothStoresTables)
{
    using O = GiftRowOrientation;
    // An empty `expected` means the function must give no button state, as it does for any flag
    // value outside 0 and 1 that the table tries.
    struct Case {
        O orientation;
        int isbuy, isreceive;
        std::optional<SponsorshipButtonState> expected;
    } cases[] = {
        { O::Portrait, 0, 0, SponsorshipButtonState { "购买", true, 1 } },
        { O::Portrait, 1, 1, SponsorshipButtonState { "已领取", false, 2 } },
        { O::Portrait, 1, 0, SponsorshipButtonState { "一键领取", true, 3 } },
        { O::Portrait, 0, 1, SponsorshipButtonState { "一键领取", true, 3 } },
        { O::Portrait, 2, 1, std::nullopt },
        { O::Portrait, 0, 2, std::nullopt },
        { O::Landscape, 0, 0, SponsorshipButtonState { "购买领取", true, 1 } },
        { O::Landscape, 1, 1, SponsorshipButtonState { "已领取", false, 2 } },
        { O::Landscape, 1, 0, SponsorshipButtonState { "一键领取", true, 3 } },
        // Landscape reads a received gift as claimed whatever isbuy says.
        { O::Landscape, 0, 1, SponsorshipButtonState { "已领取", false, 3 } },
        { O::Landscape, 7, 1, SponsorshipButtonState { "已领取", false, 3 } },
        { O::Landscape, 2, 0, std::nullopt },
    };
    for (const auto& c : cases) {
        // The trace names the orientation and the flag pair, so a failure points at one table row.
        SCOPED_TRACE(testing::Message()
            << (c.orientation == O::Landscape ? "landscape " : "portrait ") << c.isbuy << "," << c.isreceive);
        auto state = giftstore::sponsorshipButtonState(c.orientation, c.isbuy, c.isreceive);
        // Presence must match before the fields are compared. The `->` dereferences below only run
        // when both sides hold a value.
        ASSERT_EQ(state.has_value(), c.expected.has_value());
        if (!state)
            continue;
        // Portrait enables the button for (0,0) and mixed pairs, with isPay 1 and 3, and disables
        // it with isPay 2 only for (1,1).
        EXPECT_EQ(state->title, c.expected->title);
        EXPECT_EQ(state->enabled, c.expected->enabled);
        EXPECT_EQ(state->isPay, c.expected->isPay);
    }
}

TEST(GiftStoreFlows, OrderRepliesAndResultsReadTextsAndNumbersAlike)
{
    // "is_free" counts as free as the number 1 or the text "1". A text "0", a data array or
    // missing data all read as not free.
    EXPECT_TRUE(giftstore::orderCameFree(json(R"({"code":1,"data":{"is_free":1}})")));
    EXPECT_TRUE(giftstore::orderCameFree(json(R"({"code":1,"data":{"is_free":"1"}})")));
    EXPECT_FALSE(giftstore::orderCameFree(json(R"({"code":1,"data":{"is_free":"0"}})")));
    EXPECT_FALSE(giftstore::orderCameFree(json(R"({"code":1,"data":[1]})")));
    EXPECT_FALSE(giftstore::orderCameFree(json(R"({"code":1})")));

    // Code 1, as number or text, reads as a failed payment even with no message, while 0 and "200"
    // read as paid.
    EXPECT_EQ(giftstore::readOrderResult(json(R"({"code":1})")), OrderResult::PaymentFailed);
    EXPECT_EQ(
        giftstore::readOrderResult(json(R"({"code":"1","msg":"refused"})")), OrderResult::PaymentFailed);
    EXPECT_EQ(giftstore::readOrderResult(json(R"({"code":0})")), OrderResult::Paid);
    EXPECT_EQ(giftstore::readOrderResult(json(R"({"code":"200"})")), OrderResult::Paid);
}

TEST(GiftStoreFlows, ActivityRepliesOfTheWrongShapeReadAsEmpty)
{
    // A rootlist given as an object and a sublist given as a string both become empty arrays. The
    // text "1" reads as the integer hasgift, and headtitle and activityid keep their raw form.
    auto limited = giftstore::readLimitedTimeActivity(
        json(R"({"headtitle":"T","hasgift":"1","activityid":"9","rootlist":{"a":1},"sublist":"x"})"));
    EXPECT_EQ(limited.headtitle, JsonValue("T"));
    EXPECT_EQ(limited.hasgift, 1);
    EXPECT_EQ(limited.activityid, JsonValue("9"));
    EXPECT_TRUE(limited.rootlist.isArray());
    EXPECT_EQ(limited.rootlist.size(), 0u);
    EXPECT_EQ(limited.sublist.size(), 0u);

    // The gift comes from the first rootlist entry: isbuy is read as an integer, while goodsid and
    // price stay raw text.
    auto sponsorship = giftstore::readSponsorshipActivity(
        json(R"({"activityid":4,"rootlist":[{"isbuy":"1","isreceive":0,"goodsid":"77","price":"6.5"}]})"));
    ASSERT_TRUE(sponsorship.gift);
    EXPECT_EQ(sponsorship.gift->isbuy, 1);
    EXPECT_EQ(sponsorship.gift->goodsid, JsonValue("77"));
    EXPECT_EQ(sponsorship.gift->price, JsonValue("6.5"));
    // An empty list, a list whose entry is not an object, null, and an object in place of a list
    // each leave no gift.
    for (const char* rootlist : { "[]", "[5]", "null", R"({"isbuy":1})" }) {
        auto without
            = giftstore::readSponsorshipActivity(json(std::string(R"({"rootlist":)") + rootlist + "}"));
        EXPECT_FALSE(without.gift) << rootlist;
    }

    auto limitedPurchase
        = giftstore::readPurchaseLimitedActivity(json(R"({"name":"N","is_receive":1,"activity_list":[{}]})"));
    EXPECT_EQ(limitedPurchase.hasgift, 1);
    EXPECT_EQ(limitedPurchase.activityList.size(), 1u);

    // The click count 3 becomes the text "3", a missing count becomes "", and the absent show list
    // is empty.
    auto recharge = giftstore::readInfiniteRechargeActivity(json(R"({"activity_id":31,"click_num":3})"));
    EXPECT_EQ(recharge.clickNum, "3");
    EXPECT_EQ(recharge.show.size(), 0u);
    EXPECT_EQ(giftstore::readInfiniteRechargeActivity(json("{}")).clickNum, "");

    EXPECT_EQ(giftstore::claimedGoods(json(R"({"goodslist":[{"goodsid":1}]})")).size(), 1u);
    // A goods list sent as text still reads as an array.
    EXPECT_TRUE(giftstore::claimedGoods(json(R"({"goodslist":"none"})")).isArray());
}

TEST(GiftStoreFlows, TabsMapToTheServersActivityTypes)
{
    // Tabs 1 to 4 map in order to the four activity types, and 0 and 5 map to none.
    EXPECT_EQ(giftstore::activityTypeOfTab(1), giftstore::ActivityType::LimitedTime);
    EXPECT_EQ(giftstore::activityTypeOfTab(2), giftstore::ActivityType::Sponsorship);
    EXPECT_EQ(giftstore::activityTypeOfTab(3), giftstore::ActivityType::PurchaseLimited);
    EXPECT_EQ(giftstore::activityTypeOfTab(4), giftstore::ActivityType::InfiniteRecharge);
    EXPECT_FALSE(giftstore::activityTypeOfTab(0));
    EXPECT_FALSE(giftstore::activityTypeOfTab(5));
    // Box looks 1 and 2 name different images, and only the look for 1 is checked to clip, while 0
    // does not.
    EXPECT_STREQ(giftstore::giftBoxLook(1).image, "gm_store_box.png");
    EXPECT_TRUE(giftstore::giftBoxLook(1).clipsToBounds);
    EXPECT_STREQ(giftstore::giftBoxLook(2).image, "gm_store_box1.png");
    EXPECT_FALSE(giftstore::giftBoxLook(0).clipsToBounds);
}

} // namespace
