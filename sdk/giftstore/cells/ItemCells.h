#pragma once

#include <memory>
#include <string>

#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/WebView.h"
#include "sdk/giftstore/cells/GoodsCell.h"
#include "sdk/giftstore/records/GiftModels.h"

// The item cells of the gift store's collections.

class SxlbPocCell;

// Told when the picture of a candidate in the landscape item picker is tapped.
class SxlbPocCellDelegate {
public:
    virtual ~SxlbPocCellDelegate() = default;
    virtual void popItemImageClick(const std::shared_ptr<GroupModel>& model) = 0;
};

// A candidate item of the landscape item picker: tile at (10, 0, 60, 60), name at (10, 60, 60, 20).
// A tap on its picture hands the cell's record to the delegate.
class SxlbPocCell : public GoodsCell {
public:
    explicit SxlbPocCell(std::string reuseIdentifier = {});

    const std::shared_ptr<GroupModel>& model() const { return m_model; }
    void setModel(std::shared_ptr<GroupModel> model);
    std::shared_ptr<SxlbPocCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SxlbPocCellDelegate> delegate) { m_delegate = std::move(delegate); }

    // The picture's tap.
    void pop_onclick();

private:
    std::shared_ptr<GroupModel> m_model;
    std::weak_ptr<SxlbPocCellDelegate> m_delegate;
};

// A goods item of the landscape reward popup: tile at (10, 0, 60, 60), name at (10, 60, 60, 20);
// a prize record (`setModel`) or a gift record (`setGiftmodel`). Its picture takes touches but
// does nothing with them.
class PopzpLandesCell : public GoodsCell {
public:
    explicit PopzpLandesCell(std::string reuseIdentifier = {});

    const std::shared_ptr<PopDialogModel>& model() const { return m_model; }
    void setModel(std::shared_ptr<PopDialogModel> model);
    const std::shared_ptr<PopgiftModel>& giftmodel() const { return m_giftmodel; }
    void setGiftmodel(std::shared_ptr<PopgiftModel> giftmodel);

private:
    std::shared_ptr<PopDialogModel> m_model;
    std::shared_ptr<PopgiftModel> m_giftmodel;
};

// The portrait reward popup's goods item: the tile centred across the item, the name as wide as
// the item (the portrait popup's item width, from the screen's width).
class PopzpCellCollectionViewCell : public GoodsCell {
public:
    explicit PopzpCellCollectionViewCell(std::string reuseIdentifier = {});

    // The portrait popup grid's item width on the current screen.
    static double itemWidth();

    const std::shared_ptr<PopDialogModel>& model() const { return m_model; }
    void setModel(std::shared_ptr<PopDialogModel> model);
    const std::shared_ptr<PopgiftModel>& giftmodel() const { return m_giftmodel; }
    void setGiftmodel(std::shared_ptr<PopgiftModel> giftmodel);

private:
    std::shared_ptr<PopDialogModel> m_model;
    std::shared_ptr<PopgiftModel> m_giftmodel;
};

// One goods item of a sponsorship gift in the portrait store: a card with the name on top, the
// goods tile in the middle and "name x count" below.
class ZzlbCell : public platform::CollectionViewCell {
public:
    explicit ZzlbCell(std::string reuseIdentifier = {});

    const std::shared_ptr<GroupModel>& zzlbmodel() const { return m_zzlbmodel; }
    void setZzlbmodel(std::shared_ptr<GroupModel> model);

    const std::shared_ptr<platform::View>& bg_View() const { return m_bg_View; }
    const std::shared_ptr<platform::Label>& Title_label() const { return m_Title_label; }
    const std::shared_ptr<platform::View>& img_bg_View() const { return m_img_bg_View; }
    const std::shared_ptr<platform::Label>& Godsname_label() const { return m_Godsname_label; }
    const std::shared_ptr<platform::ImageView>& icon() const { return m_icon; }
    const std::shared_ptr<platform::Label>& good_num() const { return m_good_num; }

private:
    std::shared_ptr<GroupModel> m_zzlbmodel;
    std::shared_ptr<platform::View> m_bg_View;
    std::shared_ptr<platform::Label> m_Title_label;
    std::shared_ptr<platform::View> m_img_bg_View;
    std::shared_ptr<platform::Label> m_Godsname_label;
    std::shared_ptr<platform::ImageView> m_icon;
    std::shared_ptr<platform::Label> m_good_num;
};

// One recharge amount of the portrait store's infinite-recharge tab, with an animated highlight
// over it while the tile can be tapped (click 1). The highlight takes no touches, so taps reach
// the cell.
class WxscCell : public platform::CollectionViewCell {
public:
    explicit WxscCell(std::string reuseIdentifier = {});

    const std::shared_ptr<WxscModel>& mWxscModel() const { return m_mWxscModel; }
    void setMWxscModel(std::shared_ptr<WxscModel> model);

    const std::shared_ptr<platform::View>& bg_View() const { return m_bg_View; }
    const std::shared_ptr<platform::Label>& price_label() const { return m_price_label; }
    const std::shared_ptr<platform::WebView>& webView() const { return m_webView; }

private:
    std::shared_ptr<WxscModel> m_mWxscModel;
    std::shared_ptr<platform::View> m_bg_View;
    std::shared_ptr<platform::Label> m_price_label;
    std::shared_ptr<platform::WebView> m_webView;
};

// A button that shows its image in the upper 70 % of its content and its title in the lower 30 %.
class ProductButton : public platform::Button {
public:
    explicit ProductButton(const platform::Rect& frame = {});

    platform::Rect imageRectForContentRect(const platform::Rect& contentRect) const override;
    platform::Rect titleRectForContentRect(const platform::Rect& contentRect) const override;
};
