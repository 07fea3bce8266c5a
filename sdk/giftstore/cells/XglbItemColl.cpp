/*
 * Builds one strip item's view tree in the constructor; setXglbitemmodel fills it from an item or
 * clears it.
 */
#include "sdk/giftstore/cells/XglbItemColl.h"

#include "platform/sys/SystemLog.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/GiftRowLooks.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/records/StoreStyle.h"

using platform::Rect;
using platform::TextAlignment;

XglbItemColl::XglbItemColl(std::string reuseIdentifier)
    : CollectionViewCell(std::move(reuseIdentifier))
{
    // The name below uses the same x (15) and width (50), so it lines up under the tile.
    m_tile = giftrows::makeImageLayerView({ 15, 0, 50, 50 }, "gm_store_prop_bg");
    m_icon = std::make_shared<platform::ImageView>(Rect { 3, 3, 44, 44 });
    // Spans the tile's width at y 35 and aligns right, placing the count at the tile's lower
    // right, over the icon's bottom.
    m_count = std::make_shared<platform::Label>(Rect { 0, 35, 50, 10 });
    m_count->setTextAlignment(TextAlignment::Right);
    m_count->setTextColor(giftstore::countColor());
    m_count->setFont(giftstore::boldFont(9));
    m_name = std::make_shared<platform::Label>(Rect { 15, 55, 50, 15 });
    m_name->setFont(giftstore::boldFont(11));
    m_name->setTextColor(giftstore::titleColor());
    m_name->setTextAlignment(TextAlignment::Center);

    m_tile->addSubview(m_icon);
    m_tile->addSubview(m_count);
    contentView()->addSubview(m_name);
    // Added last, so the tile is drawn above the name.
    contentView()->addSubview(m_tile);
}

void XglbItemColl::setXglbitemmodel(const std::shared_ptr<XglbItemModel>& item)
{
    // A null item clears texts and image so a reused cell shows nothing left from before.
    if (!item) {
        m_name->setText({});
        m_count->setText({});
        m_icon->setImage(nullptr);
        return;
    }
    platform::systemLog(giftstore::displayText(item->goodsname()));
    m_name->setText(giftstore::displayText(item->goodsname()));
    m_count->setText(giftstore::displayText(item->goodsnum()));
    giftstore::showGoodsIcon(m_icon, item->icon());
}
