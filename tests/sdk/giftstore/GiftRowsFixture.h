#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include "platform/foundation/Calendar.h"
#include "platform/ui/layout/Geometry.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "tests/sdk/giftstore/GiftStoreTest.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedRunLoop.h"
#include "tests/support/ui/CountingImageFetcher.h"
#include "tests/support/ui/UiDriver.h"

namespace platform {

inline void PrintTo(const Rect& r, std::ostream* out)
{
    *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

} // namespace platform

namespace vesko::test {

// The gift rows, cells and pickers on the store's test device, with goods icons served by a
// counting fetcher, the run loop on its virtual clock and the device's zone at UTC.
class GiftRowsTest : public GiftStoreTest {
protected:
    void SetUp() override
    {
        GiftStoreTest::SetUp();
        platform::TimeZone::setCurrent(platform::TimeZone::utc());
    }
    void TearDown() override
    {
        platform::TimeZone::setCurrent(std::nullopt);
        GiftStoreTest::TearDown();
    }

    static void landscape()
    {
        platform::Screen::main().setOrientation(platform::InterfaceOrientation::LandscapeRight);
    }

    // A key window over the whole screen whose root controller's view holds `view`.
    std::shared_ptr<platform::Window> show(const std::shared_ptr<platform::View>& view)
    {
        auto window = platform::Window::create();
        auto root = std::make_shared<platform::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        root->view()->addSubview(view);
        ui.settle();
        return window;
    }

    SteppedRunLoop loop;
    CountingImageFetcher icons;
    LogCapture log;
    UiDriver ui;
};

} // namespace vesko::test
