/*
 * Shows each gift store cell in one key window at a given frame, gives it records, and checks what
 * it displays. The checks compare layouts against golden dumps and count icon fetches through a
 * counting fetcher. They also check that taps reach the picker delegate, that the tile's highlight
 * follows "click", and what the labels read. The `shown` helper creates the window on first use
 * and settles after adding each cell, so cells from one test pile up in the same window. The last
 * tests cover the product button's image and title rects and the test page controller.
 */
#include "sdk/giftstore/cells/ItemCells.h"

#include <gtest/gtest.h>

#include "platform/ui/views/Window.h"
#include "sdk/giftstore/screens/PageViewController.h"
#include "tests/sdk/giftstore/GiftStoreTest.h"
#include "tests/support/ui/CountingImageFetcher.h"
#include "tests/support/ui/UiDriver.h"

namespace {

using platform::JsonValue;
using platform::Rect;
using vesko::test::CountingImageFetcher;
using vesko::test::json;
using vesko::test::UiDriver;

class ItemCells : public vesko::test::GiftStoreTest {
protected:
    // The cell in a key window, at `frame`, laid out as its collection would.
    template <typename Cell> std::shared_ptr<Cell> shown(const Rect& frame)
    {
        // The window is created once per test and reused by every later cell.
        if (!m_window) {
            m_window = platform::Window::create();
            m_window->makeKeyAndVisible();
        }
        auto cell = std::make_shared<Cell>("test");
        cell->setFrame(frame);
        m_window->addSubview(cell);
        // Settling lays out the cell as its collection would before the test reads it.
        driver.settle();
        return cell;
    }

    CountingImageFetcher icons;
    UiDriver driver;
};

// Keeps every model the candidate cell reports, in tap order.
class RecordingPicker : public SxlbPocCellDelegate {
public:
    void popItemImageClick(const std::shared_ptr<GroupModel>& model) override { picked.push_back(model); }
    std::vector<std::shared_ptr<GroupModel>> picked;
};

TEST_F(ItemCells, LayoutsMatchTheirGoldenDumps)
{
    // The icon address is served as a 50 × 50 picture through the counting fetcher.
    icons.serve("http://icons.test/gem.png", 50, 50);
    // One goods record feeds the group and gift-popup cells, and a second record with the prize
    // keys feeds the landscape prize cell.
    const char* goods
        = R"({"goodsid":"11","parentid":"7","goodsname":"宝石","goodsnum":5,"icon":"http://icons.test/gem.png"})";
    const char* prize = R"({"goods_name":"金币","goods_num":"120","icon":"http://icons.test/gem.png"})";

    auto candidate = shown<SxlbPocCell>({ 0, 0, 80, 80 });
    candidate->setModel(GroupModel::groupModelWithDict(json(goods)));
    auto landscapePrize = shown<PopzpLandesCell>({ 0, 0, 95, 95 });
    landscapePrize->setModel(PopDialogModel::PopDialogDict(json(prize)));
    auto landscapeGift = shown<PopzpLandesCell>({ 0, 0, 95, 95 });
    landscapeGift->setGiftmodel(PopgiftModel::PopgiftDict(json(goods)));
    auto portrait = shown<PopzpCellCollectionViewCell>({ 0, 0, 101, 80 });
    portrait->setGiftmodel(PopgiftModel::PopgiftDict(json(goods)));
    auto sponsorship = shown<ZzlbCell>({ 0, 0, 155, 150 });
    sponsorship->setZzlbmodel(GroupModel::groupModelWithDict(json(goods)));
    auto tile = shown<WxscCell>({ 0, 0, 142.5, 150 });
    tile->setMWxscModel(WxscModel::WxscDict(json(R"({"click":1,"id":3,"price":648})")));
    // A final settle after all models are set, so the picture loads finish before the dumps are
    // taken.
    driver.settle();

    struct Case {
        std::shared_ptr<platform::View> cell;
        const char* golden;
    } cases[] = {
        { candidate, "giftstore/sxlb_poc_cell.txt" },
        { landscapePrize, "giftstore/popzp_landes_cell_prize.txt" },
        { landscapeGift, "giftstore/popzp_landes_cell_gift.txt" },
        { portrait, "giftstore/popzp_portrait_cell.txt" },
        { sponsorship, "giftstore/zzlb_cell.txt" },
        { tile, "giftstore/wxsc_cell.txt" },
    };
    // Each cell's view dump must match its golden file.
    for (const auto& c : cases)
        EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*c.cell), c.golden));
    // Five records show one picture: it is fetched once and kept by its address.
    EXPECT_EQ(icons.calls("http://icons.test/gem.png"), 1);
}

TEST_F(ItemCells, TextsShowWhateverThePictureDoes)
{
    // One cell receives every record in turn, so each record replaces what the one before showed.
    auto cell = shown<PopzpLandesCell>({ 0, 0, 95, 95 });
    // An address nobody serves, one that is no address, and none at all: the picture stays
    // empty, the texts show, and only real addresses are fetched.
    for (const char* record : { R"({"goods_name":"A","goods_num":1,"icon":"http://icons.test/missing.png"})",
             R"({"goods_name":"B","goods_num":2,"icon":"not an address"})",
             R"({"goods_name":"C","goods_num":3})", R"({"goods_name":null})" }) {
        cell->setModel(PopDialogModel::PopDialogDict(json(record)));
        // No case gives the cell a picture.
        EXPECT_EQ(cell->Image_View()->image(), nullptr) << record;
    }
    // The last record has a null name and no count, so both labels end up empty rather than
    // keeping "C" and 3.
    EXPECT_EQ(cell->title_View()->text(), "");
    EXPECT_EQ(cell->num_View()->text(), "");
    EXPECT_EQ(icons.totalCalls(), 2);

    // A gift-popup record fills the same title and count labels from its own keys.
    cell->setGiftmodel(PopgiftModel::PopgiftDict(json(R"({"goodsname":"D","goodsnum":"12"})")));
    EXPECT_EQ(cell->title_View()->text(), "D");
    EXPECT_EQ(cell->num_View()->text(), "12");
}

TEST_F(ItemCells, OnlyTheCandidatesPictureReportsATap)
{
    auto picker = std::make_shared<RecordingPicker>();
    auto candidate = shown<SxlbPocCell>({ 0, 0, 80, 80 });
    auto model
        = GroupModel::groupModelWithDict(json(R"({"goodsid":"11","parentid":"7","goodsname":"宝石"})"));
    candidate->setModel(model);
    candidate->setDelegate(picker);
    // The tap reports the very model object given to the cell.
    EXPECT_TRUE(driver.tap(candidate->Image_View()));
    ASSERT_EQ(picker->picked.size(), 1u);
    EXPECT_EQ(picker->picked[0], model);

    // The tile around the picture is not the picture.
    EXPECT_TRUE(driver.tapAt({ 12, 2 }));
    // A tap at (12,2) is handled but lands outside the picture, so nothing is reported.
    EXPECT_EQ(picker->picked.size(), 1u);

    // The prize cell sits at x = 100, clear of the 80-wide candidate, so taps on each land in that
    // cell alone.
    auto prize = shown<PopzpLandesCell>({ 100, 0, 95, 95 });
    EXPECT_TRUE(driver.tap(prize->Image_View()));
    // The prize cell's picture reports nothing to the candidate's picker.
    EXPECT_EQ(picker->picked.size(), 1u);

    // A picker that has gone is not called.
    picker.reset();
    // The tap is still delivered after the picker is released.
    EXPECT_TRUE(driver.tap(candidate->Image_View()));
}

TEST_F(ItemCells, TheTileHighlightFollowsClick)
{
    auto tile = shown<WxscCell>({ 0, 0, 142.5, 150 });
    // The highlight view holds non-empty GIF data from the start and takes no touches.
    ASSERT_TRUE(tile->webView()->loadedData());
    EXPECT_EQ(tile->webView()->loadedData()->mimeType, "image/gif");
    EXPECT_FALSE(tile->webView()->loadedData()->data.empty());
    EXPECT_FALSE(tile->webView()->isUserInteractionEnabled());

    // Only a click of 1, as number or text, shows the highlight. 0, 2 and a missing click hide it,
    // and the price shows as text in either form.
    struct Case {
        const char* record;
        bool highlighted;
        const char* price;
    } cases[] = {
        { R"({"click":1,"price":6})", true, "6" },
        { R"({"click":0,"price":"30"})", false, "30" },
        { R"({"click":"1","price":98})", true, "98" },
        { R"({"click":2,"price":328})", false, "328" },
        { R"({"price":1})", false, "1" },
    };
    for (const auto& c : cases) {
        tile->setMWxscModel(WxscModel::WxscDict(json(c.record)));
        EXPECT_EQ(!tile->webView()->isHidden(), c.highlighted) << c.record;
        EXPECT_EQ(tile->price_label()->text(), c.price) << c.record;
    }
    // Taps go through the highlight to the cell.
    tile->setMWxscModel(WxscModel::WxscDict(json(R"({"click":1,"price":6})")));
    // With the highlight showing, a hit at the tile's centre does not return the highlight view.
    EXPECT_EQ(tile->hitTest({ 70, 70 }).get() == tile->webView().get(), false);
}

TEST_F(ItemCells, SponsorshipItemJoinsNameAndCount)
{
    auto cell = shown<ZzlbCell>({ 0, 0, 155, 150 });
    cell->setZzlbmodel(GroupModel::groupModelWithDict(json(R"({"goodsname":"Sword","goodsnum":5})")));
    EXPECT_EQ(cell->Title_label()->text(), "Sword");
    // The name label joins name, "x" and count, so "Sword" and 5 give "Swordx5".
    EXPECT_EQ(cell->Godsname_label()->text(), "Swordx5");
    EXPECT_EQ(cell->good_num()->text(), "5");
}

TEST_F(ItemCells, ProductButtonPutsTheImageAboveTheTitle)
{
    ProductButton button({ 0, 0, 80, 100 });
    // Both rects ignore the content rect's origin. The image takes the top 70 of 100 points and
    // the title the remaining 30, each 80 wide.
    EXPECT_EQ(button.imageRectForContentRect({ 7, 9, 80, 100 }), (Rect { 0, 0, 80, 70 }));
    EXPECT_EQ(button.titleRectForContentRect({ 7, 9, 80, 100 }), (Rect { 0, 70, 80, 30 }));
    EXPECT_EQ(button.titleColorForState(platform::ControlState::Normal), platform::Color::black());
    EXPECT_EQ(button.imageView()->contentMode(), platform::ContentMode::ScaleAspectFit);
}

TEST_F(ItemCells, TestPageIsOpaqueAndShowsItsTitleAsALabel)
{
    auto page = std::make_shared<PageViewController>();
    // The page's view is fully opaque.
    EXPECT_EQ(page->view()->backgroundColor().a, 1);
    page->setTitle("第二页");
    // After the title is set, the page's last subview is a label showing it, white, at a fixed
    // frame.
    auto label = std::dynamic_pointer_cast<platform::Label>(page->view()->subviews().back());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "第二页");
    EXPECT_EQ(label->frame(), (Rect { 150, 300, 100, 50 }));
    EXPECT_EQ(label->textColor(), platform::Color::white());
}

} // namespace
