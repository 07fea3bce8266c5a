#include "sdk/giftstore/screens/taController.h"

#include <gtest/gtest.h>
#include <memory>

#include "platform/ui/views/Window.h"
#include "tests/sdk/giftstore/DiscountGiftBagTest.h"

namespace {

using TestScreen = vesko::test::DiscountGiftBagTest;

TEST_F(TestScreen, OpensANewPortraitStoreEachTimeItIsShown)
{
    auto screen = std::make_shared<taController>();
    auto window = platform::Window::create();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    settle();

    auto first = std::dynamic_pointer_cast<DiscountGiftBag>(screen->presentedViewController());
    ASSERT_TRUE(first) << "shown, the screen opens the store";
    EXPECT_EQ(requestsTo("/v1/game/timeactinfo"), 1u) << "the store asked for its first tab";

    // The store's back image closes it; the screen shows again and opens a fresh store.
    ASSERT_TRUE(ui.tap(first->views().zklb_back_Image));
    settle();
    auto second = std::dynamic_pointer_cast<DiscountGiftBag>(screen->presentedViewController());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(requestsTo("/v1/game/timeactinfo"), 2u);

    // Out of the window first, so that closing the store does not open another one.
    window->setRootViewController(nullptr);
    screen->dismissViewController(false);
    EXPECT_FALSE(screen->presentedViewController());
}

} // namespace
