/*
 * Builds the shared goods-item tree once in the constructor; subclasses call showGoods to fill it
 * from a record's icon, name and count fields.
 */
#include "sdk/giftstore/cells/GoodsCell.h"

#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/records/StoreStyle.h"

using platform::Rect;

GoodsCell::GoodsCell(std::string reuseIdentifier, const Rect& tileFrame, const Rect& titleFrame)
    : platform::CollectionViewCell(std::move(reuseIdentifier))
    , m_bg_View(std::make_shared<platform::View>(tileFrame))
    , m_Image_View(std::make_shared<platform::ImageView>(Rect { 5, 5, 50, 50 }))
    , m_title_View(std::make_shared<platform::Label>(titleFrame))
    , m_num_View(std::make_shared<platform::Label>(Rect { 0, 45, 60, 10 }))
{
    // The tile picture sits on the tile view's layer. The picture and count are laid over it.
    giftstore::showLayerImage(*m_bg_View, "gm_store_prop_bg", "png");

    m_num_View->setTextColor(giftstore::countColor());
    m_num_View->setTextAlignment(platform::TextAlignment::Right);
    m_num_View->setFont(platform::Font::system(10));
    m_bg_View->addSubview(m_num_View);

    m_Image_View->setUserInteractionEnabled(true);
    // Added after the count, the 50-point picture (5 to 55) covers the left part of the count's
    // strip (0 to 60, y 45 to 55).
    m_bg_View->addSubview(m_Image_View);

    m_title_View->setTextAlignment(platform::TextAlignment::Center);
    contentView()->addSubview(m_title_View);
    contentView()->addSubview(m_bg_View);
}

void GoodsCell::showGoods(
    const platform::JsonValue& icon, const platform::JsonValue& name, const platform::JsonValue& count)
{
    giftstore::showGoodsIcon(m_Image_View, icon);
    // The name's font and colour are set on every fill, so each reused cell gets them again.
    m_title_View->setFont(platform::Font::system(12));
    m_title_View->setTextColor(platform::Color::black());
    m_title_View->setText(giftstore::displayText(name));
    m_num_View->setText(giftstore::displayText(count));
}
