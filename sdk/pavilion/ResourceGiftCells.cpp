/*
 * Implements the three cells of the resource-gift screens. ZygLeftCell is a fixed-frame row of the
 * portrait activity list, and ZyglandesLeftCell is a constraint-laid item of the landscape list.
 * ZygRigthCellCollectionViewCell is a goods item of the portrait goods collection. Each
 * constructor builds the cell's views once. A setter then copies text, prices and image URLs from
 * a model into them without keeping the model. The two selectable cells swap their background
 * image whenever the list changes their selection state.
 */
#include "sdk/pavilion/ResourceGiftCells.h"

#include "platform/foundation/NumberFormatter.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/images/ImageFetch.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/pavilion/PavilionStyle.h"
#include "sdk/pavilion/ZygLeftModel.h"

using giftstore::displayText;
using platform::Color;
using platform::LayoutAttribute;
using platform::Rect;
using platform::TextAlignment;

namespace {

// The list shows prices as numbers: at most two fraction digits, no zeros after them and no
// forced digit before the point (0.5 shows as .5). A price sent as text is shown as it came.
std::string priceText(const platform::JsonValue& price)
{
    if (!price.isNumber())
        return displayText(price);
    // A numeric price goes through the "##.##" pattern, so 6 shows as "6" and 12.5 as "12.5".
    return platform::NumberFormatter("##.##").stringFromNumber(price.asDouble());
}

} // namespace

ZygLeftCell::ZygLeftCell(std::string reuseIdentifier)
    : platform::TableViewCell(std::move(reuseIdentifier))
{
    // The 92 x 95 root sits at x 3 inside the 100-point row that the pavilion's heightForRow
    // gives, leaving a margin around the tab background.
    m_root_view = std::make_shared<platform::View>(Rect(3, 0, 92, 95));
    m_icon_img = std::make_shared<platform::ImageView>(Rect(23, 13, 40, 40));
    m_title_label = std::make_shared<platform::Label>(Rect(0, 55, 92, 15));
    m_price_label = std::make_shared<platform::Label>(Rect(0, 75, 92, 15));
    // Both labels get the same centred, white, bold 12-point style. Only their text differs.
    for (const auto& label : { m_title_label, m_price_label }) {
        label->setTextAlignment(TextAlignment::Center);
        pavilion::styleLabel(*label, pavilion::helveticaBold(12), Color::white());
    }
    // Every row starts with the unselected background; setSelected swaps it once the list selects
    // the row.
    pavilion::setLayerImage(*m_root_view, "port_gm_resource_button_unselected");
    m_root_view->setUserInteractionEnabled(true);
    m_root_view->addSubview(m_icon_img);
    m_root_view->addSubview(m_title_label);
    m_root_view->addSubview(m_price_label);
    contentView()->addSubview(m_root_view);
    // Writes m_zygpson to the log. At this point it still holds its initial 0, because the row is
    // set only later, through setZygpson.
    platform::systemLog(std::to_string(m_zygpson));
}

void ZygLeftCell::setMdate(const ZygLeftModel& model)
{
    platform::systemLog(displayText(model.title()));
    // The icon is loaded from the model's logo URL, so the picture can appear after the texts.
    platform::setImageFromUrl(m_icon_img, displayText(model.logo()));
    m_title_label->setText(displayText(model.title()));
    // The price goes through priceText, so numbers are trimmed to at most two fraction digits and
    // text prices show as sent.
    m_price_label->setText(priceText(model.price()));
}

void ZygLeftCell::setSelected(bool selected, platform::Animated animated)
{
    // The base class records the state first. The background then follows it, including selections
    // made in code by the table's selectRow.
    platform::TableViewCell::setSelected(selected, animated);
    m_root_view->layer().setContents(pavilion::bundleImage(
        selected ? "port_gm_resource_button_selected" : "port_gm_resource_button_unselected"));
}

ZyglandesLeftCell::ZyglandesLeftCell(std::string reuseIdentifier)
    : platform::CollectionViewCell(std::move(reuseIdentifier))
{
    m_bg_View = std::make_shared<platform::View>();
    m_icon = std::make_shared<platform::ImageView>();
    m_Title_label = std::make_shared<platform::Label>();
    m_good_pric = std::make_shared<platform::Label>();
    contentView()->addSubview(m_bg_View);
    m_bg_View->addSubview(m_icon);
    m_bg_View->addSubview(m_Title_label);
    m_bg_View->addSubview(m_good_pric);

    // The 90-point square background sits inside the 95 x 95 item.
    platform::makeConstraints(
        m_bg_View, [](platform::ConstraintMaker& make) { make.width().height().equalTo(90); });
    // The icon is 40 points square, placed 25 points from the background's left edge and 10 points
    // from its top.
    platform::makeConstraints(m_icon, [this](platform::ConstraintMaker& make) {
        make.width().height().equalTo(40);
        make.top().equalTo(m_bg_View, 10);
        make.left().equalTo(m_bg_View, 25);
    });
    platform::makeConstraints(m_Title_label, [this](platform::ConstraintMaker& make) {
        make.top().equalTo(platform::anchor(m_icon, LayoutAttribute::Bottom), 3);
        // Spanning the background's full width lets the centred alignment centre the title under
        // the icon.
        make.left().right().equalTo(m_bg_View);
    });
    platform::makeConstraints(m_good_pric, [this](platform::ConstraintMaker& make) {
        // The price is pinned 3 points above the background's bottom edge.
        make.bottom().equalTo(m_bg_View, -3);
        make.left().right().equalTo(m_bg_View);
    });

    m_Godsname_label = std::make_shared<platform::Label>(Rect(0, 120, 150, 15));
    m_good_pric->setTextAlignment(TextAlignment::Center);
    pavilion::styleLabel(*m_good_pric, pavilion::helveticaBold(14), Color::red());
    pavilion::styleLabel(*m_Title_label, pavilion::helveticaBold(10), pavilion::kBrown);
    m_Title_label->setTextAlignment(TextAlignment::Center);
    pavilion::styleLabel(*m_Godsname_label, pavilion::helveticaBold(14), Color::red());

    pavilion::setLayerImage(*m_bg_View, "gm_resource_button_unselected");
    // Below the 90-point background, which clips it: the goods text never shows.
    m_bg_View->addSubview(m_Godsname_label);
}

void ZyglandesLeftCell::setZyglbmodel(const GroupModel& model)
{
    // Joins name and count with "x"; a name "金币" with count 100 gives "金币x100".
    std::string goods = displayText(model.goodsname()) + "x" + displayText(model.goodsnum());
    m_Title_label->setText(displayText(model.title()));
    m_Title_label->setTextAlignment(TextAlignment::Center);
    m_Godsname_label->setText(goods);
    m_Godsname_label->setTextAlignment(TextAlignment::Center);
    platform::setImageFromUrl(m_icon, displayText(model.logo()));
    // Unlike the portrait row, the price is not reformatted: its text as sent gets "元" appended.
    m_good_pric->setText(displayText(model.price()) + "元");
}

void ZyglandesLeftCell::setSelected(bool selected, platform::Animated animated)
{
    platform::CollectionViewCell::setSelected(selected, animated);
    // Same rule as the portrait row, but with the landscape background images.
    m_bg_View->layer().setContents(
        pavilion::bundleImage(selected ? "gm_resource_button_selected" : "gm_resource_button_unselected"));
}

ZygRigthCellCollectionViewCell::ZygRigthCellCollectionViewCell(std::string reuseIdentifier)
    : platform::CollectionViewCell(std::move(reuseIdentifier))
{
    // The 45-point image background sits 2 points in from the root's left edge. The picture sits 2
    // points inside it on every side, so the background shows as a frame around it.
    m_root_view = std::make_shared<platform::View>(Rect(0, 0, 50, 70));
    m_img_bg_view = std::make_shared<platform::View>(Rect(2, 0, 45, 45));
    m_img_view = std::make_shared<platform::ImageView>(Rect(2, 2, 41, 41));
    m_title_label = std::make_shared<platform::Label>(Rect(0, 47, 50, 15));
    // The count label lies inside the image background, 32 points down, so it overlays the lower
    // part of the picture.
    m_goods_num_label = std::make_shared<platform::Label>(Rect(2, 32, 41, 10));
    pavilion::setLayerImage(*m_img_bg_view, "gm_store_prop_bg");
    pavilion::styleLabel(*m_title_label, platform::Font::system(11), Color::black());
    m_title_label->setTextAlignment(TextAlignment::Center);
    pavilion::styleLabel(*m_goods_num_label, pavilion::helveticaBold(8), pavilion::kCrimson);
    m_goods_num_label->setTextAlignment(TextAlignment::Right);
    m_root_view->addSubview(m_img_bg_view);
    m_img_bg_view->addSubview(m_img_view);
    m_root_view->addSubview(m_title_label);
    // The count label is added after the picture, so it is drawn on top of it.
    m_img_bg_view->addSubview(m_goods_num_label);
    contentView()->addSubview(m_root_view);
}

void ZygRigthCellCollectionViewCell::setZygRightMode(const GroupModel& model)
{
    platform::systemLog(displayText(model.goodsname()));
    platform::setImageFromUrl(m_img_view, displayText(model.icon()));
    m_title_label->setText(displayText(model.goodsname()));
    // The count is shown as a whole number via intValue, so 3 shows as "3".
    m_goods_num_label->setText(std::to_string(model.goodsnum().intValue()));
}
