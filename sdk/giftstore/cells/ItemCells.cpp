/*
 * These are the store's collection cells. Three of them reuse GoodsCell's tree and differ only in
 * their frames and in the records they read. ZzlbCell and WxscCell build their own trees.
 * ProductButton splits its content between image and title.
 */
#include "sdk/giftstore/cells/ItemCells.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/records/StoreStyle.h"

using giftstore::displayText;
using platform::Rect;

SxlbPocCell::SxlbPocCell(std::string reuseIdentifier)
    : GoodsCell(std::move(reuseIdentifier), { 10, 0, 60, 60 }, { 10, 60, 60, 20 })
{
    // The recognizer captures nothing. It finds the SxlbPocCell enclosing the tapped picture, so a
    // reused cell reports its own current record.
    Image_View()->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([](auto& recognizer) {
        auto view = recognizer.view();
        if (auto cell = giftstore::enclosing<SxlbPocCell>(view.get()))
            cell->pop_onclick();
    }));
}

void SxlbPocCell::setModel(std::shared_ptr<GroupModel> model)
{
    m_model = std::move(model);
    // A null model clears the record but leaves the views unchanged, so a reused cell keeps the
    // previous candidate's looks.
    if (!m_model)
        return;
    platform::systemLog(std::to_string(m_model->parentid().intValue()));
    showGoods(m_model->icon(), m_model->goodsname(), m_model->goodsnum());
}

void SxlbPocCell::pop_onclick()
{
    // A copy: the picker may close and release this cell while it handles the pick.
    auto model = m_model;
    if (auto delegate = m_delegate.lock())
        delegate->popItemImageClick(model);
}

PopzpLandesCell::PopzpLandesCell(std::string reuseIdentifier)
    : GoodsCell(std::move(reuseIdentifier), { 10, 0, 60, 60 }, { 10, 60, 60, 20 })
{
}

void PopzpLandesCell::setModel(std::shared_ptr<PopDialogModel> model)
{
    m_model = std::move(model);
    // setModel and setGiftmodel fill the same views, so whichever runs last is shown. A null
    // record leaves the views unchanged.
    if (m_model)
        showGoods(m_model->icon(), m_model->goods_name(), m_model->goods_num());
}

void PopzpLandesCell::setGiftmodel(std::shared_ptr<PopgiftModel> giftmodel)
{
    m_giftmodel = std::move(giftmodel);
    if (m_giftmodel)
        showGoods(m_giftmodel->icon(), m_giftmodel->goodsname(), m_giftmodel->goodsnum());
}

PopzpCellCollectionViewCell::PopzpCellCollectionViewCell(std::string reuseIdentifier)
    : GoodsCell(std::move(reuseIdentifier), { itemWidth() / 2 - 30, 0, 60, 60 }, { 0, 60, itemWidth(), 20 })
{
}

double PopzpCellCollectionViewCell::itemWidth()
{
    // This is the same formula the portrait picker uses for its item width: the screen less 40,
    // then less 20 and 12, over three.
    return (giftstore::screenSize().width - 40 - 20 - 12) / 3;
}

void PopzpCellCollectionViewCell::setModel(std::shared_ptr<PopDialogModel> model)
{
    m_model = std::move(model);
    if (m_model)
        showGoods(m_model->icon(), m_model->goods_name(), m_model->goods_num());
}

void PopzpCellCollectionViewCell::setGiftmodel(std::shared_ptr<PopgiftModel> giftmodel)
{
    m_giftmodel = std::move(giftmodel);
    if (m_giftmodel)
        showGoods(m_giftmodel->icon(), m_giftmodel->goodsname(), m_giftmodel->goodsnum());
}

ZzlbCell::ZzlbCell(std::string reuseIdentifier)
    : platform::CollectionViewCell(std::move(reuseIdentifier))
{
    platform::systemLog("zzlb");
    // The width of the store's sponsorship item.
    double width = (giftstore::screenSize().width - 65) / 2;

    m_bg_View = std::make_shared<platform::View>(Rect { 0, 0, width, 150 });
    giftstore::showLayerImage(*m_bg_View, "gm_store_vip_item_bg", "png");
    m_Title_label = std::make_shared<platform::Label>(Rect { 0, 8, width, 15 });
    m_Godsname_label = std::make_shared<platform::Label>(Rect { 0, 120, width, 15 });
    for (const auto& label : { m_Title_label, m_Godsname_label }) {
        label->setFont(giftstore::boldFont(14));
        label->setTextColor(giftstore::titleColor());
    }
    // x 47.5 centres the 60-point tile only on a 155-point card, the width a 375-point screen
    // gives.
    m_img_bg_View = std::make_shared<platform::View>(Rect { 47.5, 45, 60, 60 });
    giftstore::showLayerImage(*m_img_bg_View, "gm_store_prop_bg", "png");
    m_icon = std::make_shared<platform::ImageView>(Rect { 5, 5, 50, 50 });
    m_good_num = std::make_shared<platform::Label>(Rect { 0, 45, 60, 10 });
    m_good_num->setTextAlignment(platform::TextAlignment::Right);
    m_good_num->setTextColor(giftstore::countColor());
    m_good_num->setFont(giftstore::boldFont(9));

    m_bg_View->addSubview(m_Title_label);
    m_bg_View->addSubview(m_Godsname_label);
    m_bg_View->addSubview(m_img_bg_View);
    m_img_bg_View->addSubview(m_icon);
    m_img_bg_View->addSubview(m_good_num);
    contentView()->addSubview(m_bg_View);
}

void ZzlbCell::setZzlbmodel(std::shared_ptr<GroupModel> model)
{
    m_zzlbmodel = std::move(model);
    if (!m_zzlbmodel)
        return;
    const auto& name = m_zzlbmodel->goodsname();
    const auto& count = m_zzlbmodel->goodsnum();
    m_Title_label->setText(displayText(name));
    // There is no space around the "x". For example, name "Gem" with count 5 reads "Gemx5".
    m_Godsname_label->setText(displayText(name) + "x" + displayText(count));
    m_Title_label->setTextAlignment(platform::TextAlignment::Center);
    m_Godsname_label->setTextAlignment(platform::TextAlignment::Center);
    giftstore::showGoodsIcon(m_icon, m_zzlbmodel->icon());
    m_good_num->setText(displayText(count));
}

WxscCell::WxscCell(std::string reuseIdentifier)
    : platform::CollectionViewCell(std::move(reuseIdentifier))
{
    // On a 375-point screen the tile is 142.5 points wide.
    double width = giftstore::screenSize().width / 2 - 45;

    m_bg_View = std::make_shared<platform::View>(Rect { 0, 0, width, 150 });
    giftstore::showLayerImage(*m_bg_View, "gm_store_wxsc_item_bg", "png");
    m_price_label = std::make_shared<platform::Label>(Rect { 0, 115, width, 10 });
    m_price_label->setTextAlignment(platform::TextAlignment::Center);
    m_price_label->setFont(giftstore::boldFont(14));
    m_bg_View->addSubview(m_price_label);
    contentView()->addSubview(m_bg_View);

    m_webView = std::make_shared<platform::WebView>(Rect { 0, 0, width, 150 });
    std::string highlight;
    platform::readWholeFile(platform::Bundle::main().pathForResource("guang.gif"), highlight);
    // The GIF bytes from the bundle are loaded straight into the web view as the animated
    // highlight.
    m_webView->loadData(std::move(highlight), "image/gif", "", "");
    m_webView->setBackgroundColor(platform::Color::clear());
    m_webView->setUserInteractionEnabled(false);
    contentView()->addSubview(m_webView);

    platform::systemLog("0");
}

void WxscCell::setMWxscModel(std::shared_ptr<WxscModel> model)
{
    m_mWxscModel = std::move(model);
    // A null model shows price 0 and hides the highlight.
    int price = m_mWxscModel ? m_mWxscModel->price() : 0;
    m_price_label->setText(std::to_string(price));
    // The highlight shows only while click() returns 1.
    m_webView->setHidden(!m_mWxscModel || m_mWxscModel->click() != 1);
    platform::systemLog("aaaaaa " + std::to_string(price));
}

ProductButton::ProductButton(const Rect& frame)
    : platform::Button(frame)
{
    titleLabel()->setTextAlignment(platform::TextAlignment::Center);
    setTitleColor(platform::Color::black(), platform::ControlState::Normal);
    titleLabel()->setFont(platform::Font::system(14));
    imageView()->setContentMode(platform::ContentMode::ScaleAspectFit);
}

Rect ProductButton::imageRectForContentRect(const Rect& contentRect) const
{
    double width = contentRect.width();
    double height = contentRect.height();
    // The content rect's origin is ignored. For a 100×60 content rect the image gets (0, 0, 100,
    // 42).
    return { 0, 0, width, height * 0.7 };
}

Rect ProductButton::titleRectForContentRect(const Rect& contentRect) const
{
    double width = contentRect.width();
    double height = contentRect.height();
    // For a 100×60 content rect the title gets (0, 42, 100, 18), directly under the image.
    return { 0, height * 0.7, width, height - height * 0.7 };
}
