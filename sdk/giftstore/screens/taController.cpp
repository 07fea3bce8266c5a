/*
 * Presents a newly made DiscountGiftBag, animated, each time this test screen's view appears.
 */
#include "sdk/giftstore/screens/taController.h"

#include <memory>

#include "sdk/giftstore/screens/DiscountGiftBag.h"

void taController::viewDidAppear(bool animated)
{
    platform::ViewController::viewDidAppear(animated);
    presentViewController(std::make_shared<DiscountGiftBag>(), true);
}
