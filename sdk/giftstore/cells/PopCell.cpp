/*
 * Sets up a GoodsCell as one picker candidate, fills it from a GroupModel and sends taps on its
 * picture to a weakly held delegate.
 */
#include "sdk/giftstore/cells/PopCell.h"

#include "platform/sys/SystemLog.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/StoreStyle.h"

PopCell::PopCell(std::string reuseIdentifier)
    : GoodsCell(std::move(reuseIdentifier), { itemWidth() / 2 - 30, 0, 60, 60 }, { 0, 60, itemWidth(), 20 })
{
    Image_View()->addGestureRecognizer(
        std::make_shared<platform::TapGestureRecognizer>([](platform::GestureRecognizer& recognizer) {
            auto view = recognizer.view();
            // Finds the PopCell around the tapped view; if there is none, the tap does nothing.
            if (auto cell = giftstore::enclosing<PopCell>(view.get()))
                cell->pop_onclick();
        }));
}

double PopCell::itemWidth()
{
    // In single precision, as the picker computes its grid.
    float screenWidth = static_cast<float>(giftstore::screenSize().width);
    // 72 points of margins and gaps leave three columns; a 375-wide screen gives (375 - 72) / 3 =
    // 101.
    return (screenWidth - 40 - 20 - 12) / 3;
}

void PopCell::setModel(std::shared_ptr<GroupModel> model)
{
    m_model = std::move(model);
    if (!m_model) {
        // A null model blanks the icon, name and count.
        showGoods({}, {}, {});
        return;
    }
    showGoods(m_model->icon(), m_model->goodsname(), m_model->goodsnum());
    platform::systemLog(std::to_string(m_model->parentid().intValue()));
}

void PopCell::pop_onclick()
{
    // A copy: the picker may close and release this cell while it handles the choice.
    auto model = m_model;
    // The delegate is weak; once it is released, taps are dropped.
    if (auto delegate = m_delegate.lock())
        delegate->popItemImageClick(model);
}
