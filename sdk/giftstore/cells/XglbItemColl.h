#pragma once

#include <memory>
#include <string>

#include "platform/ui/lists/CollectionView.h"

namespace platform {
class ImageView;
class Label;
class View;
} // namespace platform

class XglbItemModel;

// One goods item in the strip of a purchase-limited gift row (portrait and landscape): the
// item's icon and count on a tile, its name under it. Laid out for the strip's 60 x 100 items.
class XglbItemColl : public platform::CollectionViewCell {
public:
    explicit XglbItemColl(std::string reuseIdentifier = {});

    // Shows the item; the row keeps no reference to it.
    void setXglbitemmodel(const std::shared_ptr<XglbItemModel>& item);

    const std::shared_ptr<platform::View>& item_img_bg() const { return m_tile; }
    const std::shared_ptr<platform::Label>& goodnamelabel() const { return m_name; }
    const std::shared_ptr<platform::ImageView>& icon() const { return m_icon; }
    const std::shared_ptr<platform::Label>& good_num() const { return m_count; }

private:
    std::shared_ptr<platform::View> m_tile;
    std::shared_ptr<platform::Label> m_name;
    std::shared_ptr<platform::ImageView> m_icon;
    std::shared_ptr<platform::Label> m_count;
};
