/*
 * Makes four tagged buttons in the constructor; resetButtonWithArray finds them again by tag to
 * show or hide them, and clickButton turns a tag back into a flat product index.
 */
#include "sdk/giftstore/cells/ProductCell.h"

#include "platform/sys/SystemLog.h"
#include "sdk/giftstore/cells/ItemCells.h"
#include "sdk/giftstore/records/StoreStyle.h"

ProductCell::ProductCell(std::string reuseIdentifier)
    : TableViewCell(std::move(reuseIdentifier))
{
    for (int i = 0; i < kButtonCount; ++i) {
        // x = 80 * i puts the buttons at 0, 80, 160 and 240.
        auto button = std::make_shared<ProductButton>(platform::Rect { 80.0 * i, 0, 80, 100 });
        // Tags 1000 to 1003 are how later calls find each button again.
        button->setTag(kFirstTag + i);
        button->addTarget(
            this, "clickButton:", platform::ControlEvents::TouchUpInside, [](platform::Control& sender) {
                if (auto row = giftstore::enclosing<ProductCell>(&sender))
                    row->clickButton(static_cast<platform::Button&>(sender));
            });
        // On the row itself, not its content view.
        addSubview(button);
    }
}

void ProductCell::resetButtonWithArray(const platform::JsonValue& products)
{
    // Anything but an array counts as empty, which hides all four buttons.
    size_t count = products.isArray() ? products.size() : 0;
    for (int i = 0; i < kButtonCount; ++i) {
        // A view with that tag that is not a Button is skipped.
        auto button = std::dynamic_pointer_cast<platform::Button>(viewWithTag(kFirstTag + i));
        platform::systemLog(std::to_string(kFirstTag + i));
        if (!button)
            continue;
        if (static_cast<size_t>(i) < count) {
            button->setTitle("ttt");
            button->setHidden(false);
        } else {
            button->setHidden(true);
        }
    }
}

void ProductCell::clickButton(platform::Button& button)
{
    // Index = row * 4 + (tag - 1000); row 2 and tag 1001 log 9.
    platform::systemLog(
        "click button by " + std::to_string(m_cellRow * kButtonCount + button.tag() - kFirstTag));
}
