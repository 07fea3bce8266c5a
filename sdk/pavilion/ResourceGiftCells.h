#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/TableView.h"

namespace platform {
class ImageView;
class Label;
} // namespace platform

class GroupModel;
class ZygLeftModel;

// A row of the portrait resource-gift list ("zygleftcell", 100 points high): the activity's
// picture, name and price on a tab-like background that follows the row's selection.
class ZygLeftCell : public platform::TableViewCell {
public:
    explicit ZygLeftCell(std::string reuseIdentifier);

    // Fills the views from the model; the model itself is not kept.
    void setMdate(const ZygLeftModel& model);
    void setSelected(bool selected, platform::Animated animated) override;
    using platform::TableViewCell::setSelected;

    int32_t zygpson() const { return m_zygpson; }
    void setZygpson(int32_t row) { m_zygpson = row; }

    const std::shared_ptr<platform::View>& root_view() const { return m_root_view; }
    const std::shared_ptr<platform::ImageView>& icon_img() const { return m_icon_img; }
    const std::shared_ptr<platform::Label>& title_label() const { return m_title_label; }
    const std::shared_ptr<platform::Label>& price_label() const { return m_price_label; }

private:
    std::shared_ptr<platform::View> m_root_view;
    std::shared_ptr<platform::ImageView> m_icon_img;
    std::shared_ptr<platform::Label> m_title_label;
    std::shared_ptr<platform::Label> m_price_label;
    int32_t m_zygpson { 0 };
};

// An item of the landscape resource-gift list ("ZYGLEFTBCELL", 95 x 95): picture, name and
// price on a background that follows the item's selection.
class ZyglandesLeftCell : public platform::CollectionViewCell {
public:
    explicit ZyglandesLeftCell(std::string reuseIdentifier);

    void setZyglbmodel(const GroupModel& model);
    void setSelected(bool selected, platform::Animated animated) override;
    using platform::CollectionViewCell::setSelected;

    const std::shared_ptr<platform::View>& bg_View() const { return m_bg_View; }
    const std::shared_ptr<platform::Label>& Title_label() const { return m_Title_label; }
    const std::shared_ptr<platform::Label>& Godsname_label() const { return m_Godsname_label; }
    const std::shared_ptr<platform::ImageView>& icon() const { return m_icon; }
    const std::shared_ptr<platform::Label>& good_pric() const { return m_good_pric; }

private:
    std::shared_ptr<platform::View> m_bg_View;
    std::shared_ptr<platform::Label> m_Title_label;
    std::shared_ptr<platform::Label> m_Godsname_label;
    std::shared_ptr<platform::ImageView> m_icon;
    std::shared_ptr<platform::Label> m_good_pric;
};

// A goods item of the portrait daily-goods collection ("zyg_rigth_cell"): picture, count over
// its lower edge, and name.
class ZygRigthCellCollectionViewCell : public platform::CollectionViewCell {
public:
    explicit ZygRigthCellCollectionViewCell(std::string reuseIdentifier);

    void setZygRightMode(const GroupModel& model);

    const std::shared_ptr<platform::View>& root_view() const { return m_root_view; }
    const std::shared_ptr<platform::View>& img_bg_view() const { return m_img_bg_view; }
    const std::shared_ptr<platform::ImageView>& img_view() const { return m_img_view; }
    const std::shared_ptr<platform::Label>& title_label() const { return m_title_label; }
    const std::shared_ptr<platform::Label>& goods_num_label() const { return m_goods_num_label; }

private:
    std::shared_ptr<platform::View> m_root_view;
    std::shared_ptr<platform::View> m_img_bg_view;
    std::shared_ptr<platform::ImageView> m_img_view;
    std::shared_ptr<platform::Label> m_title_label;
    std::shared_ptr<platform::Label> m_goods_num_label;
};
