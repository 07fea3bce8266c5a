/*
 * Tests the reward popups in portrait (PopDialog) and landscape (PopLandesDialog). The fixture
 * shows a fresh root controller, fills a popup with goods JSON and a type, optionally attaches a
 * recording delegate, and presents the popup with presentOverCurrentContext. The goods helper
 * writes entries with either gift keys or prize keys and alternates numeric and text counts. The
 * tests compare golden dumps per screen size, grid geometry, which keys each type reads, where a
 * tap closes the popup, and how closing behaves without a delegate or goods.
 */
#include "sdk/giftstore/screens/RewardPopups.h"

#include <gtest/gtest.h>

#include "platform/ui/layout/Screen.h"
#include "sdk/giftstore/cells/ItemCells.h"
#include "sdk/giftstore/screens/StorePresentation.h"
#include "tests/sdk/giftstore/GiftStoreTest.h"
#include "tests/support/ui/CountingImageFetcher.h"
#include "tests/support/ui/UiDriver.h"

namespace {

using platform::JsonValue;
using platform::Rect;
using vesko::test::CountingImageFetcher;
using vesko::test::json;
using vesko::test::UiDriver;

// Seven goods in gift form and the same in prize form.
JsonValue goods(int count, bool prizeKeys)
{
    // Entry i counts from 1. Its name is "goods"+i, and its count is i*10, a number for odd i and
    // text for even i. For example, goods(2, …) gives a second entry with the text count "20",
    // which the type test expects to see displayed.
    JsonValue list = JsonValue::array();
    for (int i = 1; i <= count; ++i) {
        JsonValue entry = JsonValue::object();
        entry.set(prizeKeys ? "goods_name" : "goodsname", "goods" + std::to_string(i));
        entry.set(prizeKeys ? "goods_num" : "goodsnum",
            i % 2 ? JsonValue(i * 10) : JsonValue(std::to_string(i * 10)));
        entry.set("icon", "http://icons.test/" + std::to_string(i) + ".png");
        list.push(entry);
    }
    return list;
}

// A recording delegate. calls keeps each text the popup sends, and stillPresented notes whether
// root still had a presented controller at that moment.
class Screen : public PopDialogDelegate, public PopLandesDialogDelegate {
public:
    void poptransferData(const std::string& text) override
    {
        calls.push_back(text);
        // The popup tells its presenter before it starts to go away.
        stillPresented.push_back(root && root->presentedViewController() != nullptr);
    }
    // Filled in by present when a delegate is passed, so the callback can inspect the presentation
    // state.
    std::shared_ptr<platform::ViewController> root;
    std::vector<std::string> calls;
    std::vector<bool> stillPresented;
};

class RewardPopups : public vesko::test::GiftStoreTest {
protected:
    // Each call shows a new root controller and replaces the fixture's root. The items and type
    // are set before presentation, and the delegate only when one is given. The fixture then
    // settles so the layout and grid cells exist before the popup is returned.
    template <typename Popup>
    std::shared_ptr<Popup> present(
        JsonValue items, int type, const std::shared_ptr<Screen>& delegate = nullptr)
    {
        root = showRootController();
        auto popup = std::make_shared<Popup>();
        popup->setItemdataArray(std::move(items));
        popup->setType(type);
        if (delegate) {
            delegate->root = root;
            popup->setDelegate(delegate);
        }
        EXPECT_TRUE(giftstore::presentOverCurrentContext(popup));
        driver.settle();
        return popup;
    }

    static void landscape(double width, double height)
    {
        // The width and height go to useScreen in swapped order, and the orientation is then set
        // to LandscapeLeft.
        useScreen(height, width);
        platform::Screen::main().setOrientation(platform::InterfaceOrientation::LandscapeLeft);
    }

    // A tap on the title, which takes no touches of its own: it lands on the panel beside the
    // grid.
    ::testing::AssertionResult tapTitle(const RewardPopup& popup)
    {
        // Taps the centre of the title's frame in window coordinates.
        platform::Rect title = UiDriver::frameInWindow(*popup.root_title());
        return driver.tapAt({ title.x() + title.width() / 2, title.y() + title.height() / 2 });
    }

    std::shared_ptr<platform::ViewController> root;
    CountingImageFetcher icons;
    UiDriver driver;
};

TEST_F(RewardPopups, LayoutsFollowTheScreen)
{
    // Seven icons are served at 50 by 50, matching goods(7, …) so the golden dumps include loaded
    // images.
    for (int i = 1; i <= 7; ++i)
        icons.serve("http://icons.test/" + std::to_string(i) + ".png", 50, 50);

    struct Case {
        double width, height;
        bool landscape;
        const char* golden;
    } cases[] = {
        { 375, 667, false, "giftstore/pop_dialog_375x667.txt" },
        { 414, 896, false, "giftstore/pop_dialog_414x896.txt" },
        { 667, 375, true, "giftstore/pop_landes_dialog_667x375.txt" },
        { 896, 414, true, "giftstore/pop_landes_dialog_896x414.txt" },
    };
    // Each case sets its own screen and presents a new popup on a new root, so cases do not share
    // state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        if (c.landscape)
            landscape(c.width, c.height);
        else
            useScreen(c.width, c.height);
        std::shared_ptr<RewardPopup> popup;
        if (c.landscape)
            popup = present<PopLandesDialog>(goods(7, false), 1);
        else
            popup = present<PopDialog>(goods(7, false), 1);
        EXPECT_EQ(popup->modalPresentationStyle(), platform::ModalPresentationStyle::OverCurrentContext);
        EXPECT_EQ(root->presentedViewController(), popup);
        EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*popup->view()), c.golden));
    }
}

TEST_F(RewardPopups, PortraitGridRowsOfThreeScrollPastItsHeight)
{
    auto popup = present<PopDialog>(goods(7, false), 1);
    auto grid = popup->collectionView();
    // Rows hold three items: 0 to 2 share a y, 3 to 5 share a lower one, and 6 starts a third row.
    // Three 101-wide items (303) fit the 315-wide grid. Three rows of 80 (240) exceed the grid
    // height of 143.5, so the content scrolls.
    EXPECT_EQ(grid->frame(), (Rect { 30, 266.75, 315, 143.5 }));
    EXPECT_EQ(grid->frameForItem({ 0, 2 }).y(), grid->frameForItem({ 0, 0 }).y());
    EXPECT_GT(grid->frameForItem({ 0, 3 }).y(), grid->frameForItem({ 0, 2 }).y());
    EXPECT_EQ(grid->frameForItem({ 0, 5 }).y(), grid->frameForItem({ 0, 3 }).y());
    EXPECT_GT(grid->frameForItem({ 0, 6 }).y(), grid->frameForItem({ 0, 5 }).y());
    EXPECT_EQ(grid->frameForItem({ 0, 0 }).size, (platform::Size { 101, 80 }));
    EXPECT_GT(grid->contentSize().height, grid->bounds().height());
}

TEST_F(RewardPopups, TypeOneReadsGiftKeysAndAnyOtherTypePrizeKeys)
{
    struct Case {
        int type;
        bool prizeKeys;
    } cases[] = { { 1, false }, { 2, true }, { 0, true }, { -3, true } };
    for (const auto& c : cases) {
        auto popup = present<PopDialog>(goods(2, c.prizeKeys), c.type);
        auto cell = std::dynamic_pointer_cast<PopzpCellCollectionViewCell>(
            popup->collectionView()->cellForItem({ 0, 1 }));
        ASSERT_TRUE(cell) << c.type;
        EXPECT_EQ(cell->title_View()->text(), "goods2") << c.type;
        EXPECT_EQ(cell->num_View()->text(), "20") << c.type;
        // Only type 1 attaches a gift model to the cell.
        EXPECT_EQ(cell->giftmodel() != nullptr, c.type == 1);
        // Each popup is dismissed before the next case presents again.
        popup->dismissViewController(false);
    }
    // Landscape items are 95 by 95 whatever the screen.
    landscape(896, 414);
    auto landscapePopup = present<PopLandesDialog>(goods(3, true), 2);
    auto cell
        = std::dynamic_pointer_cast<PopzpLandesCell>(landscapePopup->collectionView()->cellForItem({ 0, 2 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->title_View()->text(), "goods3");
    EXPECT_EQ(landscapePopup->collectionView()->frameForItem({ 0, 2 }).size, (platform::Size { 95, 95 }));
}

TEST_F(RewardPopups, PortraitClosesOnThePanelButNotOnTheGrid)
{
    auto screen = std::make_shared<Screen>();
    auto popup = present<PopDialog>(goods(2, false), 1, screen);

    // A tap on the grid and a tap on the dimmed background at 5,5 both leave the popup presented
    // and the delegate uncalled.
    EXPECT_TRUE(driver.tap(popup->collectionView()));
    // Outside the panel, on the dimmed background.
    EXPECT_TRUE(driver.tapAt({ 5, 5 }));
    EXPECT_EQ(root->presentedViewController(), popup);
    EXPECT_TRUE(screen->calls.empty());

    // The title tap closes the popup. The delegate gets "t" once, while the popup is still
    // presented, and afterwards nothing is presented.
    EXPECT_TRUE(tapTitle(*popup));
    EXPECT_EQ(screen->calls, std::vector<std::string> { "t" });
    EXPECT_EQ(screen->stillPresented, std::vector<bool> { true });
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(RewardPopups, LandscapeClosesOnTheGridToo)
{
    landscape(667, 375);
    auto screen = std::make_shared<Screen>();
    auto popup = present<PopLandesDialog>(goods(2, false), 1, screen);
    // The panel frame on a 667 by 375 screen: x = 667/4 = 166.75, width = 667/2 = 333.5, y = 375/8
    // = 46.875, height = 375*0.75 = 281.25.
    EXPECT_EQ(popup->root_view()->frame(), (Rect { 166.75, 46.875, 333.5, 281.25 }));
    // Unlike portrait, a tap on the grid closes the popup and calls the delegate.
    EXPECT_TRUE(driver.tap(popup->collectionView()));
    EXPECT_EQ(screen->calls, std::vector<std::string> { "t" });
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(RewardPopups, WithoutDelegateOrGoodsThePanelStillCloses)
{
    // A null value, an empty array and an object each give zero items. The title tap still
    // dismisses the popup.
    for (JsonValue items : { JsonValue(), JsonValue::array(), json(R"({"goodslist":[]})") }) {
        auto popup = present<PopDialog>(items, 1);
        EXPECT_EQ(popup->collectionView()->numberOfItems(0), 0);
        EXPECT_TRUE(tapTitle(*popup));
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
    // A delegate that has gone is not called.
    auto screen = std::make_shared<Screen>();
    auto popup = present<PopDialog>(goods(1, false), 1, screen);
    // The delegate is released before the tap, and the popup still dismisses itself.
    screen.reset();
    EXPECT_TRUE(tapTitle(*popup));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(RewardPopups, PresentsOverWhateverIsOnTop)
{
    root = showRootController();
    auto middle = std::make_shared<platform::ViewController>();
    // An intermediate controller is presented first, so the popup must find the top-most one.
    ASSERT_TRUE(root->presentViewController(middle, false));
    auto popup = std::make_shared<PopDialog>();
    ASSERT_TRUE(giftstore::presentOverCurrentContext(popup));
    EXPECT_EQ(middle->presentedViewController(), popup);
    // The popup's own view provides the dimmed background, which is black at 0.5 opacity.
    EXPECT_EQ(popup->view()->backgroundColor(), platform::Color::black(0.5));
    // Its closing takes only itself away.
    EXPECT_TRUE(tapTitle(*popup));
    EXPECT_EQ(middle->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), middle);
}

} // namespace
