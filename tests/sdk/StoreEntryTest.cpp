// The facade's store entry: which screen and variant it asks for, and where it presents it.

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "sdk/StatisticsSDKAPI.h"
#include "sdk/StoreScreens.h"
#include "tests/support/LogCapture.h"
#include "tests/support/sdk/SdkTestEnvironment.h"

namespace {

using platform::InterfaceOrientation;
using platform::ViewController;

// Made records one factory call: the screen asked for, the variant asked for, and the controller
// handed back, so a test can check both the request and where that controller ended up.
struct Made {
    StoreScreen screen;
    StoreScreenVariant variant;
    std::shared_ptr<ViewController> controller;
};

class StoreEntryTest : public ::testing::Test {
protected:
    // Resetting the view layer first keeps windows from an earlier test from being key, and the
    // fresh root is the controller every store screen is expected to be presented from.
    void SetUp() override
    {
        platform::resetViewLayerForTesting();
        window = platform::Window::create();
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        for (StoreScreen screen : { StoreScreen::GiftStore, StoreScreen::ResourcePavilion }) {
            // The screen is captured by value, so each of the two factories tags its own calls;
            // the returned shared pointer is a copy, so later pushes that reallocate made leave it
            // valid.
            setStoreScreenFactory(screen, [this, screen](StoreScreenVariant variant) {
                made.push_back({ screen, variant, std::make_shared<ViewController>() });
                return made.back().controller;
            });
        }
    }
    // Both factories capture this, so they are removed before the fixture goes; leaving them
    // installed would let a later call reach a destroyed fixture.
    void TearDown() override
    {
        setStoreScreenFactory(StoreScreen::GiftStore, nullptr);
        setStoreScreenFactory(StoreScreen::ResourcePavilion, nullptr);
        platform::resetViewLayerForTesting();
    }

    vesko::test::SdkTestEnvironment env;
    StatisticsSDKAPI api;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<ViewController> root;
    std::vector<Made> made;
};

TEST_F(StoreEntryTest, TheStatusBarOrientationPicksTheVariantAndTheScreenCoversTheGameHalfTransparent)
{
    const struct {
        InterfaceOrientation orientation;
        StoreScreenVariant variant;
    } cases[] = {
        { InterfaceOrientation::Portrait, StoreScreenVariant::Portrait },
        { InterfaceOrientation::PortraitUpsideDown, StoreScreenVariant::Portrait },
        { InterfaceOrientation::LandscapeLeft, StoreScreenVariant::Landscape },
        { InterfaceOrientation::LandscapeRight, StoreScreenVariant::Landscape },
    };
    for (const auto& c : cases) {
        // The enum is cast to int so the trace prints a number for the failing case.
        SCOPED_TRACE(static_cast<int>(c.orientation));
        platform::Screen::main().setOrientation(c.orientation);
        // isLandse is true only for the two landscape orientations, matching the variant the
        // factory is expected to receive.
        EXPECT_EQ(api.isLandse(), c.variant == StoreScreenVariant::Landscape);
        for (StoreScreen screen : { StoreScreen::GiftStore, StoreScreen::ResourcePavilion }) {
            // Cleared for every entry, so made[0] can only be the call made by this entry.
            made.clear();
            if (screen == StoreScreen::GiftStore)
                api.doDiscountGiftBag();
            else
                api.doResourcePavilion();
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0].screen, screen);
            EXPECT_EQ(made[0].variant, c.variant);
            const auto& shown = made[0].controller;
            EXPECT_EQ(root->presentedViewController(), shown);
            // OverCurrentContext keeps the game visible under the store, and the half-alpha black
            // background dims it rather than hiding it.
            EXPECT_EQ(shown->modalPresentationStyle(), platform::ModalPresentationStyle::OverCurrentContext);
            EXPECT_EQ(shown->view()->backgroundColor(), platform::Color::black(0.5));
            // Dismissing leaves the root free again; a root still presenting would make the next
            // pavilion entry be refused.
            root->dismissViewController(false);
        }
    }
}

// A gift store presents from whatever is on top, so the second one stacks on the first; the
// pavilion only presents from an idle root.
TEST_F(StoreEntryTest, TheGiftStoreStacksOnTopWhileThePavilionOnlyOpensFromTheRoot)
{
    api.doDiscountGiftBag();
    api.doDiscountGiftBag();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(root->presentedViewController(), made[0].controller);
    EXPECT_EQ(made[0].controller->presentedViewController(), made[1].controller);

    // The root is busy presenting: the pavilion is made but refused.
    api.doResourcePavilion();
    ASSERT_EQ(made.size(), 3u);
    // A null presenting controller shows the pavilion was built but never presented.
    EXPECT_EQ(made[2].controller->presentingViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), made[0].controller);
}

// With no factory installed, each entry logs one line naming the screen and the variant read from
// the current orientation, portrait here, and presents nothing.
TEST_F(StoreEntryTest, WithoutAnInstalledScreenNothingIsShownAndOneLineSaysWhy)
{
    setStoreScreenFactory(StoreScreen::GiftStore, nullptr);
    setStoreScreenFactory(StoreScreen::ResourcePavilion, nullptr);
    vesko::test::LogCapture log;
    api.doDiscountGiftBag();
    api.doResourcePavilion();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Exactly two matches: one line per entry, not one per attempt or per screen lookup.
    EXPECT_EQ(log.count("is installed"), 2u);
    EXPECT_TRUE(log.contains("gift store (portrait)"));
    EXPECT_TRUE(log.contains("resource pavilion (portrait)"));
}

// getCurrentVC looks for the normal-level window, so an alert-level key window placed in front
// does not change the answer.
TEST_F(StoreEntryTest, TheCurrentControllerIsTheOneOfTheNormalLevelWindow)
{
    EXPECT_EQ(api.getCurrentVC(), root);

    // An alert-level key window in front: the normal window's controller is still the current one.
    auto alertWindow = platform::Window::create();
    alertWindow->setWindowLevel(platform::WindowLevel::Alert);
    alertWindow->makeKeyAndVisible();
    EXPECT_EQ(api.getCurrentVC(), root);

    // A plain view first in the key window: the window's root controller answers.
    auto plain = platform::Window::create();
    plain->addSubview(std::make_shared<platform::View>());
    auto plainRoot = std::make_shared<ViewController>();
    plain->setRootViewController(plainRoot);
    plain->makeKeyAndVisible();
    // Guards the setup: the window's first subview is not its root controller's view, so a correct
    // answer must come from the root controller and not from the first subview.
    ASSERT_NE(plain->subviews().front(), plainRoot->view());
    EXPECT_EQ(api.getCurrentVC(), plainRoot);
}

} // namespace
