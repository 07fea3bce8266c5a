/*
 * Drives the countdown confirm dialog through a real presentation. Its layout is checked against
 * frames and stored dumps for two screen sizes. Store stands in for the delegate and records each
 * flag it gets, together with whether the dialog was still presented at that moment. Cancel and a
 * tap on the background image close the dialog without telling the store; confirm tells it once
 * with flag 1, while still shown, then closes.
 */
#include "sdk/giftstore/screens/CountDownViewController.h"

#include <gtest/gtest.h>

#include "sdk/giftstore/screens/StorePresentation.h"
#include "tests/sdk/giftstore/GiftStoreTest.h"
#include "tests/support/ui/UiDriver.h"

namespace {

using platform::Rect;
using vesko::test::UiDriver;

class Store : public CountDownDelegate {
public:
    // Records whether the root is still presenting at the moment of the call, which shows the
    // store is told before the dialog closes.
    void countdownClick(int flag) override
    {
        flags.push_back(flag);
        stillPresented.push_back(root->presentedViewController() != nullptr);
    }
    std::shared_ptr<platform::ViewController> root;
    std::vector<int> flags;
    std::vector<bool> stillPresented;
};

class CountDownDialog : public vesko::test::GiftStoreTest {
protected:
    // Shows the root, attaches the store as delegate only when one is given, presents over the
    // current context and lets layout settle before the test reads frames.
    std::shared_ptr<CountDownViewController> open(const std::shared_ptr<Store>& store)
    {
        root = showRootController();
        auto dialog = std::make_shared<CountDownViewController>();
        if (store) {
            store->root = root;
            dialog->setDelegate(store);
        }
        EXPECT_TRUE(giftstore::presentOverCurrentContext(dialog));
        driver.settle();
        return dialog;
    }

    std::shared_ptr<platform::ViewController> root;
    UiDriver driver;
};

TEST_F(CountDownDialog, LayoutFollowsTheScreen)
{
    auto store = std::make_shared<Store>();
    auto dialog = open(store);
    // On the default screen, whose dump is named 375x667, the panel is inset 10 on each side: 10 +
    // 355 + 10 = 375.
    EXPECT_EQ(dialog->root_view()->frame(), (Rect { 10, 226.75, 355, 253.5 }));
    EXPECT_EQ(dialog->btn_determine()->frame().y(), 203.5);
    EXPECT_EQ(dialog->btn_cancel()->frame().y(), 203.5);
    EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*dialog->view()), "giftstore/count_down_375x667.txt"));

    useScreen(414, 896);
    // Reopened after the screen changes, so layout is computed for 414 by 896.
    dialog = open(store);
    EXPECT_TRUE(UiDriver::matchesGolden(UiDriver::dump(*dialog->view()), "giftstore/count_down_414x896.txt"));
}

TEST_F(CountDownDialog, OnlyConfirmTellsTheStoreOnceBeforeClosing)
{
    auto store = std::make_shared<Store>();
    auto dialog = open(store);
    EXPECT_TRUE(driver.tap(dialog->btn_cancel()));
    EXPECT_EQ(root->presentedViewController(), nullptr);

    dialog = open(store);
    EXPECT_TRUE(driver.tap(dialog->root_back_img()));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(store->flags.empty());

    dialog = open(store);
    EXPECT_TRUE(driver.tap(dialog->btn_determine()));
    EXPECT_EQ(store->flags, std::vector<int> { 1 });
    EXPECT_EQ(store->stillPresented, std::vector<bool> { true });
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // Without a delegate confirm only closes.
    dialog = open(nullptr);
    EXPECT_TRUE(driver.tap(dialog->btn_determine()));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The count stays at one: the confirm without a delegate reached no store.
    EXPECT_EQ(store->flags.size(), 1u);
}

} // namespace
