#pragma once

#include <memory>
#include <string>

#include "platform/ui/lists/CollectionView.h"

namespace platform {
class ImageView;
class Label;
class View;
} // namespace platform

class GroupModel;

// One item of the sponsorship gift in the landscape store's grid: a 150 x 150 card with the
// item's name at the top, its icon and count on a tile in the middle, and "name x count" at the
// bottom. The card keeps its size whatever the grid item's size; it sits at the item's origin.
class MZzlbCellLandes : public platform::CollectionViewCell {
public:
    explicit MZzlbCellLandes(std::string reuseIdentifier = {});

    const std::shared_ptr<GroupModel>& zzlbmodel() const { return m_model; }
    void setZzlbmodel(std::shared_ptr<GroupModel> model);

    const std::shared_ptr<platform::View>& bg_View() const { return m_card; }
    const std::shared_ptr<platform::Label>& Title_label() const { return m_title; }
    const std::shared_ptr<platform::View>& img_bg_View() const { return m_tile; }
    const std::shared_ptr<platform::Label>& Godsname_label() const { return m_nameAndCount; }
    const std::shared_ptr<platform::ImageView>& icon() const { return m_icon; }
    const std::shared_ptr<platform::Label>& good_num() const { return m_count; }

private:
    std::shared_ptr<GroupModel> m_model;
    std::shared_ptr<platform::View> m_card;
    std::shared_ptr<platform::Label> m_title;
    std::shared_ptr<platform::View> m_tile;
    std::shared_ptr<platform::Label> m_nameAndCount;
    std::shared_ptr<platform::ImageView> m_icon;
    std::shared_ptr<platform::Label> m_count;
};
