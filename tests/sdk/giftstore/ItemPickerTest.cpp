/*
 * Tests the portrait and landscape item pickers, which take a JSON candidate list and a gift id,
 * show that gift's items in a grid, and report a tapped picture to a delegate together with the
 * index given at opening. The fixture's open presents a picker over a root controller on a dimmed
 * background and then settles the UI, so frames and cells can be read straight after. Store
 * records every delegate call in order. Portrait tests cover layout per screen height, filtering,
 * which taps choose or close, empty lists and icon fetching. Landscape tests cover layout, closing
 * on every panel tap except a picture, and empty lists.
 */
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/giftstore/cells/PopCell.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/screens/XslbAdditemLandes.h"
#include "sdk/giftstore/screens/XslbAdditemPopViewController.h"
#include "tests/sdk/giftstore/GiftRowsFixture.h"

using namespace platform;
using vesko::test::json;
using vesko::test::UiDriver;

namespace {

// The whole candidate list of a limited-time reply ("sublist"): items of two gifts.
constexpr const char* kSublist = R"([
    {"goodsid":"101","parentid":"900","goodsname":"剑","goodsnum":2,"icon":"http://icons.test/101.png"},
    {"goodsid":"201","parentid":"901","goodsname":"弓","goodsnum":1,"icon":"http://icons.test/201.png"},
    {"goodsid":"102","parentid":900,"goodsname":"盾","goodsnum":"3","icon":"http://icons.test/102.png"},
    {"goodsid":"103","parentid":"900abc","goodsname":"靴","goodsnum":4}
])";

// One delegate call: the chosen item's goodsid as display text and the index handed back.
struct Choice {
    std::string goodsid;
    int64_t index;
};

// Calls are appended in arrival order, so tests read back() for the most recent choice.
class Store : public XslbAdditemPopViewDelegate, public XslbAdditemLandesDelegate {
public:
    std::vector<Choice> choices;
    // The two pickers' index types are the same 64-bit integer here: one override serves both.
    void transferData(const std::shared_ptr<GroupModel>& model, int64_t index) override
    {
        // displayText turns the record's goodsid into the string the tests compare, such as "102".
        choices.push_back({ giftstore::displayText(model->goodsid()), index });
    }
};

class ItemPickerTest : public vesko::test::GiftRowsTest {
protected:
    // Presents the picker as the store does: over its screen on a dimmed background.
    template <typename Picker = XslbAdditemPopViewController>
    std::shared_ptr<Picker> open(const JsonValue& candidates, int root, int64_t index = 0)
    {
        // The root controller is built once and reused; tests that change the screen size reset it
        // so the next open builds one at the new size.
        if (!presenter)
            presenter = showRootController();
        auto picker = std::make_shared<Picker>();
        picker->setXslbItemdataArray(candidates);
        picker->setRoot_goodsid(root);
        picker->setDelegate(store);
        // With index 0 setIndex is never called, so the tests see the picker's own default, which
        // comes back as 0.
        if (index)
            picker->setIndex(index);
        picker->view()->setBackgroundColor(Color::black(0.5));
        // Presenting over the current context keeps the root screen under the picker, so taps near
        // (5, 5) land on the dimmed surroundings rather than on another screen.
        picker->setModalPresentationStyle(ModalPresentationStyle::OverCurrentContext);
        EXPECT_TRUE(presenter->presentViewController(picker, true));
        // Settling lets the presentation finish before any frame or cell is read.
        ui.settle();
        return picker;
    }

    // True while the root controller presents anything; a dismissed picker leaves it null.
    bool isOpen() const { return presenter->presentedViewController() != nullptr; }

    // Names come in the order visibleCells returns them; the cast assumes every visible cell is a
    // GoodsCell.
    template <typename Picker> std::vector<std::string> shownNames(const Picker& picker)
    {
        std::vector<std::string> names;
        for (const auto& cell : picker.collectionView()->visibleCells())
            names.push_back(UiDriver::textOf(*std::dynamic_pointer_cast<GoodsCell>(cell)->title_View()));
        return names;
    }

    ::testing::AssertionResult tapMiddleOf(const View& view)
    {
        // Converts the view's frame to window coordinates and taps its centre point.
        Rect frame = UiDriver::frameInWindow(view);
        return ui.tapAt({ frame.x() + frame.width() / 2, frame.y() + frame.height() / 2 });
    }

    std::shared_ptr<Store> store = std::make_shared<Store>();
    std::shared_ptr<ViewController> presenter;
};

class PortraitItemPicker : public ItemPickerTest { };
class LandscapeItemPicker : public ItemPickerTest {
protected:
    void SetUp() override
    {
        ItemPickerTest::SetUp();
        // The switch happens before any picker is opened, so every landscape test lays out at the
        // landscape size.
        landscape();
    }

    std::shared_ptr<GoodsCell> cellAt(const XslbAdditemLandes& picker, int item)
    {
        // Items sit in section 0; the cast yields null if the cell at that item is not a
        // GoodsCell.
        return std::dynamic_pointer_cast<GoodsCell>(picker.collectionView()->cellForItem({ 0, item }));
    }
};

TEST_F(PortraitItemPicker, LayoutsOnThe667And812PointScreens)
{
    icons.serve("http://icons.test/101.png");
    icons.serve("http://icons.test/102.png");
    auto picker = open(json(kSublist), 900);
    EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*picker->view()), "giftstore/item_picker_667.txt"));
    // The 667-point layout writes this marker to the log; the 812-point layout writes the one
    // checked below.
    EXPECT_TRUE(log.contains("THREESCREEN"));

    useScreen(375, 812);
    // Dropping the presenter makes open build a new root controller at 375 by 812.
    presenter.reset();
    picker = open(json(kSublist), 900);
    EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*picker->view()), "giftstore/item_picker_812.txt"));
    EXPECT_TRUE(log.contains("FOURSCREEN7"));
}

TEST_F(PortraitItemPicker, OtherHeightsShowTheWholePickerWithThe667PointFormulas)
{
    for (double height : { 736.0, 896.0, 568.0 }) {
        SCOPED_TRACE(height);
        useScreen(414, height);
        presenter.reset();
        auto picker = open(json(kSublist), 900);
        // Worked for 736: half is 368, panelY is 368 - 248 / 2 = 244, the panel is 268 high and
        // the grid 178.
        double half = height / 2;
        // Panel 374 wide and centred; its height, title and grid follow the 667-point rules.
        float panelY = static_cast<float>(half) - (static_cast<float>(half) - 120) / 2;
        EXPECT_EQ(picker->root_view()->frame(), (Rect { 20, panelY, 374, half - 100 }));
        EXPECT_EQ(picker->root_title()->frame(), (Rect { 20, panelY + 5.0, 374, 20 }));
        EXPECT_EQ(picker->collectionView()->frame(), (Rect { 30, panelY + 40.0, 354, half - 190 }));
        // The close image overhangs the panel by 10 at its top and right: 364 + 40 = 404 = 20 +
        // 374 + 10.
        EXPECT_EQ(picker->root_back_img()->frame(), (Rect { 364, panelY - 10.0, 40, 40 }));
        EXPECT_EQ(shownNames(*picker).size(), 3u);
        // A tap on the title closes the picker without a choice.
        EXPECT_TRUE(tapMiddleOf(*picker->root_title()));
        EXPECT_FALSE(isOpen());
    }
}

TEST_F(PortraitItemPicker, ListsTheGiftsOwnCandidatesInOrderOnACopy)
{
    JsonValue sublist = json(kSublist);
    auto picker = open(sublist, 900);
    // "900abc" reads as 900, as the store's integer reading of a text does.
    EXPECT_EQ(shownNames(*picker), (std::vector<std::string> { "剑", "盾", "靴" }));
    // The caller's list is left as it was, while the picker keeps only the three items of gift
    // 900.
    EXPECT_EQ(sublist, json(kSublist));
    EXPECT_EQ(sublist.size(), 4u);
    EXPECT_EQ(picker->xslbItemdataArray().size(), 3u);
    // The picker's model is the first remaining candidate.
    EXPECT_EQ(giftstore::displayText(picker->model()->goodsname()), "剑");

    // A list the store already narrowed shows unchanged.
    auto narrowed = json(R"([{"goodsid":"102","parentid":"900","goodsname":"盾"}])");
    // Dismissing first frees the root controller to present the next picker.
    picker->dismissViewController(false);
    picker = open(narrowed, 900);
    EXPECT_EQ(shownNames(*picker), (std::vector<std::string> { "盾" }));
}

TEST_F(PortraitItemPicker, APictureTapChoosesAndOnlyThePanelClosesWithoutAChoice)
{
    // Index 4 must come back unchanged with the choice.
    auto picker = open(json(kSublist), 900, 4);
    auto second = std::dynamic_pointer_cast<PopCell>(picker->collectionView()->cellForItem({ 0, 1 }));
    ASSERT_TRUE(second);

    // The name, the grid's empty space and the dimmed surroundings do nothing.
    EXPECT_TRUE(tapMiddleOf(*second->title_View()));
    Rect grid = UiDriver::frameInWindow(*picker->collectionView());
    // Five points inside the grid's bottom-right corner lies past the three cells, in empty grid
    // space.
    EXPECT_TRUE(ui.tapAt({ grid.x() + grid.width() - 5, grid.y() + grid.height() - 5 }));
    EXPECT_TRUE(ui.tapAt({ 5, 5 }));
    EXPECT_TRUE(isOpen());
    EXPECT_TRUE(store->choices.empty());

    ASSERT_TRUE(ui.tap(second->Image_View()));
    ASSERT_EQ(store->choices.size(), 1u);
    EXPECT_EQ(store->choices[0].goodsid, "102");
    EXPECT_EQ(store->choices[0].index, 4);
    EXPECT_FALSE(isOpen());

    // Without an index the choice comes back with 0; the close mark and the panel's margin
    // close without a choice (taps on the mark fall through to the panel).
    picker = open(json(kSublist), 900);
    ASSERT_TRUE(ui.tap(
        std::dynamic_pointer_cast<PopCell>(picker->collectionView()->cellForItem({ 0, 0 }))->Image_View()));
    EXPECT_EQ(store->choices.back().index, 0);
    picker = open(json(kSublist), 900);
    EXPECT_TRUE(tapMiddleOf(*picker->root_back_img()));
    EXPECT_FALSE(isOpen());
    picker = open(json(kSublist), 900);
    Rect panel = UiDriver::frameInWindow(*picker->root_view());
    EXPECT_TRUE(ui.tapAt({ panel.x() + 3, panel.y() + panel.height() - 3 }));
    EXPECT_FALSE(isOpen());
    // Only two choices exist: the first pick and the index-0 pick; the close mark and the margin
    // added none.
    EXPECT_EQ(store->choices.size(), 2u);

    // A choice without a delegate only closes the picker.
    picker = open(json(kSublist), 900);
    // Clearing the delegate leaves nobody to report to; the tap must still dismiss.
    picker->setDelegate({});
    ASSERT_TRUE(ui.tap(
        std::dynamic_pointer_cast<PopCell>(picker->collectionView()->cellForItem({ 0, 0 }))->Image_View()));
    EXPECT_FALSE(isOpen());
}

TEST_F(PortraitItemPicker, NoCandidateLeavesAnEmptyGridThatStillCloses)
{
    // An empty array, a list of another gift's items, an object and null all yield no cells.
    for (const char* list : { "[]", R"([{"goodsid":"201","parentid":"901"}])", "{}", "null" }) {
        SCOPED_TRACE(list);
        auto picker = open(json(list), 900);
        EXPECT_TRUE(picker->collectionView()->visibleCells().empty());
        EXPECT_TRUE(tapMiddleOf(*picker->root_title()));
        EXPECT_FALSE(isOpen());
    }
}

TEST_F(PortraitItemPicker, CellsShowTheirCandidateAndFetchItsPictureOnce)
{
    icons.serve("http://icons.test/101.png");
    auto picker = open(json(kSublist), 900);
    auto first = std::dynamic_pointer_cast<PopCell>(picker->collectionView()->cellForItem({ 0, 0 }));
    ASSERT_TRUE(first);
    EXPECT_EQ(UiDriver::imageNameOf(*first->Image_View()), "http://icons.test/101.png");
    EXPECT_EQ(UiDriver::textOf(*first->num_View()), "2");
    // Showing the cell fetches its icon exactly once.
    EXPECT_EQ(icons.calls("http://icons.test/101.png"), 1);
    // A picture that cannot be fetched leaves the picture empty; the cell still chooses.
    auto third = std::dynamic_pointer_cast<PopCell>(picker->collectionView()->cellForItem({ 0, 2 }));
    ASSERT_TRUE(third);
    // Item 103 has no icon, so the picture stays unnamed, yet its count still shows.
    EXPECT_EQ(UiDriver::imageNameOf(*third->Image_View()), "");
    EXPECT_EQ(UiDriver::textOf(*third->num_View()), "4");
    ASSERT_TRUE(ui.tap(third->Image_View()));
    EXPECT_EQ(store->choices.back().goodsid, "103");
}

TEST_F(LandscapeItemPicker, LayoutAtScale2)
{
    icons.serve("http://icons.test/101.png");
    auto picker = open<XslbAdditemLandes>(json(kSublist), 900);
    EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*picker->view()), "giftstore/item_picker_landes.txt"));
    // Centred: a quarter of 667 and an eighth of 375 around a panel half as wide, 3/4 as high.
    EXPECT_EQ(picker->root_view()->frame(), (Rect { 166.75, 46.875, 333.5, 281.25 }));
    EXPECT_EQ(shownNames(*picker), (std::vector<std::string> { "剑", "盾", "靴" }));
}

TEST_F(LandscapeItemPicker, EveryPanelTapButAPictureClosesWithoutAChoice)
{
    auto picker = open<XslbAdditemLandes>(json(kSublist), 900, 6);
    // Outside the panel nothing happens.
    EXPECT_TRUE(ui.tapAt({ 5, 5 }));
    EXPECT_TRUE(isOpen());

    ASSERT_TRUE(ui.tap(cellAt(*picker, 1)->Image_View()));
    ASSERT_EQ(store->choices.size(), 1u);
    EXPECT_EQ(store->choices[0].goodsid, "102");
    EXPECT_EQ(store->choices[0].index, 6);
    EXPECT_FALSE(isOpen());
    // The landscape picker writes this marker to the log when a picture is chosen.
    EXPECT_TRUE(log.contains("ttttttttttttttttsss"));

    // Inside the panel the grid is the panel's: a name, the grid's empty space, the title and
    // the close image all close it.
    std::vector<std::function<::testing::AssertionResult(XslbAdditemLandes&)>> taps = {
        [&](XslbAdditemLandes& p) { return tapMiddleOf(*cellAt(p, 0)->title_View()); },
        [&](XslbAdditemLandes& p) {
            Rect grid = UiDriver::frameInWindow(*p.collectionView());
            return ui.tapAt({ grid.x() + grid.width() - 5, grid.y() + grid.height() - 5 });
        },
        [&](XslbAdditemLandes& p) { return tapMiddleOf(*p.root_title()); },
        [&](XslbAdditemLandes& p) { return tapMiddleOf(*p.root_back_img()); },
    };
    // Each tap gets a fresh picker, because the previous one closed; choices must stay at the one
    // earlier pick.
    for (size_t i = 0; i < taps.size(); ++i) {
        SCOPED_TRACE(i);
        picker = open<XslbAdditemLandes>(json(kSublist), 900);
        EXPECT_TRUE(taps[i](*picker));
        EXPECT_FALSE(isOpen());
    }
    EXPECT_EQ(store->choices.size(), 1u);

    // Without an index the choice comes back with 0.
    picker = open<XslbAdditemLandes>(json(kSublist), 900);
    ASSERT_TRUE(ui.tap(cellAt(*picker, 0)->Image_View()));
    EXPECT_EQ(store->choices.back().index, 0);
}

TEST_F(LandscapeItemPicker, NoCandidateLeavesAnEmptyGridThatStillCloses)
{
    for (const char* list : { "[]", R"([{"goodsid":"201","parentid":"901"}])" }) {
        SCOPED_TRACE(list);
        JsonValue candidates = json(list);
        auto picker = open<XslbAdditemLandes>(candidates, 900);
        // The model is set whenever the list is non-empty, even when, as with gift 901's lone
        // item, no cell for gift 900 is shown.
        EXPECT_EQ(picker->model() != nullptr, candidates.size() > 0);
        EXPECT_TRUE(picker->collectionView()->visibleCells().empty());
        // A tap in the centre of an empty grid closes the picker.
        EXPECT_TRUE(tapMiddleOf(*picker->collectionView()));
        EXPECT_FALSE(isOpen());
    }
}

} // namespace
