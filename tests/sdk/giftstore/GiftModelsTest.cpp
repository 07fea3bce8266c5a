/*
 * Checks how the gift store's record types read server dictionaries. Text and numbers display
 * alike, integer fields accept either form, raw fields keep the form they came in, missing keys
 * read as null or zero, and keys that name no field are skipped. Each record is built by its
 * static factory from a `json` fixture and read back through its accessors. Records built from one
 * dictionary share no state with it or with each other.
 */
#include "sdk/giftstore/records/GiftModels.h"

#include <gtest/gtest.h>

#include "tests/sdk/giftstore/GiftStoreTest.h"

namespace {

using giftstore::displayText;
using platform::JsonValue;
using vesko::test::json;

TEST(GiftModels, TextsAndNumbersShowAlikeAndIntegersReadEitherForm)
{
    // The same three fields come once as numbers and once as text, so each accessor below can be
    // read in both forms.
    auto number = GroupModel::groupModelWithDict(json(R"({"goodsnum":5,"price":"30","goodsid":12})"));
    auto text = GroupModel::groupModelWithDict(json(R"({"goodsnum":"5","price":"30.5","goodsid":"12"})"));
    EXPECT_EQ(displayText(number->goodsnum()), "5");
    EXPECT_EQ(displayText(text->goodsnum()), "5");
    // An integer read of price truncates: the text "30.5" gives 30, like the number 30.
    EXPECT_EQ(number->price().intValue(), 30);
    EXPECT_EQ(text->price().intValue(), 30);
    EXPECT_EQ(number->goodsid(), JsonValue(12)); // kept as it came
    EXPECT_EQ(text->goodsid(), JsonValue("12"));

    // With no keys at all, raw fields are null and integer fields are 0.
    auto empty = GroupModel::groupModelWithDict(json("{}"));
    EXPECT_TRUE(empty->goodsname().isNull());
    EXPECT_EQ(empty->price().intValue(), 0);
    EXPECT_EQ(empty->item_goods_pooot(), 0);
    // The text "2" reads as the integer 2, and the extra "is_free" key changes nothing.
    EXPECT_EQ(
        GroupModel::groupModelWithDict(json(R"({"item_goods_pooot":"2","is_free":1})"))->item_goods_pooot(),
        2);

    // Every integer field of the tile reads from text or number alike.
    auto tile = WxscModel::WxscDict(json(R"({"click":"1","id":"42","price":6})"));
    EXPECT_EQ(tile->click(), 1);
    EXPECT_EQ(tile->id(), 42);
    EXPECT_EQ(tile->price(), 6);
    // A missing "click" reads as 0, and a null "num" is accepted without effect.
    EXPECT_EQ(WxscModel::WxscDict(json(R"({"id":3,"num":null})"))->click(), 0);

    auto rung = WxscAddLinkModel::WxscAddLinkDict(
        json(R"({"click":2,"id":1,"num":4,"title":"30分钟","val":"30"})"));
    EXPECT_EQ(rung->click(), 2);
    EXPECT_EQ(rung->val(), 30);
    EXPECT_EQ(displayText(rung->title()), "30分钟");

    // The prize count displays the same whether the server sent 12 or "12".
    EXPECT_EQ(displayText(PopDialogModel::PopDialogDict(json(R"({"goods_num":12})"))->goods_num()),
        displayText(PopDialogModel::PopDialogDict(json(R"({"goods_num":"12"})"))->goods_num()));
}

TEST(GiftModels, KeysThatNameNoFieldAreSkipped)
{
    // Server objects carry more than one record reads: the claim reply's goods go to the gift
    // popup's record, the activity list's extra keys to the purchase-limited record.
    auto gift = PopgiftModel::PopgiftDict(
        json(R"({"goodsname":"Gem","goodsnum":3,"icon":"http://x/a.png","expire":"2030","goods_name":"x"})"));
    EXPECT_EQ(displayText(gift->goodsname()), "Gem");
    EXPECT_EQ(displayText(gift->goodsnum()), "3");

    // "root_goods_id" and "extra" name no field and are dropped, while the text "7" still reads as
    // the integer activity id.
    auto activity
        = XglbModel::XglbWithDict(json(R"({"activity_id":"7","endtime":1893456000123,"price":6,)"
                                       R"("root_goods_id":"901","goods_list":[{"goodsid":1}],"extra":{}})"));
    EXPECT_EQ(activity->activity_id(), 7);
    EXPECT_EQ(activity->endtime(), 1893456000123); // exact, not through a double
    EXPECT_EQ(activity->price().intValue(), 6);
    // The goods list keeps the one entry it was given.
    ASSERT_EQ(activity->goods_list().size(), 1u);

    auto item
        = XglbItemModel::XglbItemDict(json(R"({"goodsname":"Bow","goodsnum":2,"collectionViewOffsetX":1})"));
    EXPECT_EQ(displayText(item->goodsname()), "Bow");
    EXPECT_EQ(item->collectionViewOffsetX(), 1);
}

TEST(GiftModels, RecordsFromOneDictionaryAreIndependent)
{
    auto dict = json(R"({"goodsid":"5","goodsname":"Axe"})");
    // Both records come from the same dictionary object.
    auto first = GroupModel::groupModelWithDict(dict);
    auto second = GroupModel::groupModelWithDict(dict);
    first->setGoodsname("Changed");
    first->setItem_goods_pooot(3);
    // Setting fields on the first record leaves the second record and the source dictionary as
    // they were.
    EXPECT_EQ(second->goodsname(), JsonValue("Axe"));
    EXPECT_EQ(second->item_goods_pooot(), 0);
    EXPECT_EQ(dict["goodsname"], JsonValue("Axe"));
}

} // namespace
