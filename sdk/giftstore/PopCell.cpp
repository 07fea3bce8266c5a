/*
 * Draws one candidate in the portrait item picker's grid. A tile holding the picture and count is
 * centred in an item sized from the screen width, and the name sits below it. setModel fills or
 * clears the views, and a tap on the picture walks up to the cell and forwards the current record
 * to the weakly held delegate.
 */
#include "sdk/giftstore/PopCell.h"

#include "platform/sys/SystemLog.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "sdk/giftstore/GiftModels.h"
#include "sdk/giftstore/GiftRowLooks.h"
#include "sdk/giftstore/RecordFields.h"

using platform::Rect;

PopCell::PopCell(std::string reuseIdentifier)
    : CollectionViewCell(std::move(reuseIdentifier))
{
    // The grid's item width, in single precision as the picker computes its grid.
    float screenWidth = static_cast<float>(platform::Screen::main().bounds().width());
    // With 72 points of margin and gaps across three items, a 375-point screen gives (375 − 72) /
    // 3 = 101, so the 60-point tile sits at x = 20.5.
    double itemWidth = (screenWidth - 40 - 20 - 12) / 3;

    m_tile = giftrows::makeImageLayerView({ itemWidth / 2 - 30, 0, 60, 60 }, "gm_store_prop_bg");
    m_picture = std::make_shared<platform::ImageView>(Rect { 5, 5, 50, 50 });
    m_picture->setUserInteractionEnabled(true);
    m_picture->addGestureRecognizer(
        std::make_shared<platform::TapGestureRecognizer>([](platform::GestureRecognizer& recognizer) {
            // The cell is found by walking up from the tapped view, so a reused cell reports the
            // model it holds now, not the one it held when the recognizer was made.
            auto view = recognizer.view();
            if (auto* cell = giftrows::enclosing<PopCell>(view.get()))
                cell->pop_onclick();
        }));
    m_name = std::make_shared<platform::Label>(Rect { 0, 60, itemWidth, 20 });
    m_name->setTextAlignment(platform::TextAlignment::Center);
    m_count = std::make_shared<platform::Label>(Rect { 0, 45, 60, 10 });
    m_count->setTextColor(giftrows::countColor());
    m_count->setTextAlignment(platform::TextAlignment::Right);
    m_count->setFont(platform::Font::system(10));

    m_tile->addSubview(m_count);
    m_tile->addSubview(m_picture);
    contentView()->addSubview(m_name);
    contentView()->addSubview(m_tile);
}

void PopCell::setModel(std::shared_ptr<GroupModel> model)
{
    m_model = std::move(model);
    // A null model clears all three views, so a reused cell shows nothing stale.
    if (!m_model) {
        m_picture->setImage(nullptr);
        m_name->setText({});
        m_count->setText({});
        return;
    }
    // The picture is fetched before setModel returns, which blocks the caller for the length of
    // the fetch.
    m_picture->setImage(giftrows::iconAt(giftstore::displayText(m_model->icon())));
    m_name->setText(giftstore::displayText(m_model->goodsname()));
    m_name->setFont(platform::Font::system(12));
    m_name->setTextColor(platform::Color::black());
    m_count->setText(giftstore::displayText(m_model->goodsnum()));
    platform::systemLog(std::to_string(m_model->parentid().intValue()));
}

void PopCell::pop_onclick()
{
    // The delegate is held weakly; once it is gone, taps are ignored.
    if (auto delegate = m_delegate.lock())
        delegate->popItemImageClick(m_model);
}
