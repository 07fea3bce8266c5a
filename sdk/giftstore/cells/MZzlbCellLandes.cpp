/*
 * Builds a fixed 150 x 150 card for the landscape store's grid and fills it from a GroupModel. The
 * constructor makes the whole view tree once: the card holds the two text labels and the tile, and
 * the tile holds the icon and its count. setZzlbmodel only sets texts and the icon, so a reused
 * cell can be given a new record, or null, any number of times.
 */
#include "sdk/giftstore/cells/MZzlbCellLandes.h"

#include "platform/sys/SystemLog.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/GiftRowLooks.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/records/StoreStyle.h"

using platform::Rect;
using platform::TextAlignment;

MZzlbCellLandes::MZzlbCellLandes(std::string reuseIdentifier)
    : CollectionViewCell(std::move(reuseIdentifier))
{
    platform::systemLog("zzlb");
    // The empty frame is left to the constraints, which pin the card's size apart from the cell's.
    m_card = giftrows::makeImageLayerView({}, "gm_store_vip_item_bg");
    platform::makeConstraints(m_card, [](platform::ConstraintMaker& make) {
        make.width().equalTo(150);
        make.height().equalTo(150);
    });
    m_title = std::make_shared<platform::Label>(Rect { 0, 8, 150, 15 });
    m_title->setFont(giftstore::boldFont(14));
    m_title->setTextColor(giftstore::titleColor());
    m_nameAndCount = std::make_shared<platform::Label>(Rect { 0, 120, 150, 15 });
    m_nameAndCount->setFont(giftstore::boldFont(14));
    m_nameAndCount->setTextColor(giftstore::titleColor());
    // 45 = (150 - 60) / 2, so the 60-wide tile is centred on the card both ways.
    m_tile = giftrows::makeImageLayerView({ 45, 45, 60, 60 }, "gm_store_prop_bg");
    m_icon = std::make_shared<platform::ImageView>(Rect { 5, 5, 50, 50 });
    // Spans the tile's width at y 45 and aligns right, so the count sits in the tile's lower right
    // corner over the icon.
    m_count = std::make_shared<platform::Label>(Rect { 0, 45, 60, 10 });
    m_count->setTextAlignment(TextAlignment::Right);
    m_count->setTextColor(giftstore::countColor());
    m_count->setFont(giftstore::boldFont(9));

    m_card->addSubview(m_title);
    m_card->addSubview(m_nameAndCount);
    m_card->addSubview(m_tile);
    m_tile->addSubview(m_icon);
    m_tile->addSubview(m_count);
    contentView()->addSubview(m_card);
}

void MZzlbCellLandes::setZzlbmodel(std::shared_ptr<GroupModel> model)
{
    m_model = std::move(model);
    // Name and count are worked out once and used by two labels each; a null model leaves both
    // empty.
    std::string name = m_model ? giftstore::displayText(m_model->goodsname()) : std::string();
    std::string count = m_model ? giftstore::displayText(m_model->goodsnum()) : std::string();
    m_title->setText(name);
    m_title->setTextAlignment(TextAlignment::Center);
    // No spaces are added: name "Gem" and count "5" show as "Gemx5".
    m_nameAndCount->setText(m_model ? name + "x" + count : std::string());
    m_nameAndCount->setTextAlignment(TextAlignment::Center);
    // A null model passes an empty JSON value to the icon loader.
    giftstore::showGoodsIcon(m_icon, m_model ? m_model->icon() : platform::JsonValue());
    m_count->setText(count);
}
