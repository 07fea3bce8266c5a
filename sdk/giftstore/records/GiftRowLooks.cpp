/*
 * Builds two looks shared by the gift rows: an image-layer view made through the store's
 * showLayerImage, and the three-point flow layout used by the item grids.
 */
#include "sdk/giftstore/records/GiftRowLooks.h"

#include "platform/ui/views/View.h"
#include "sdk/giftstore/records/StoreStyle.h"

namespace giftrows {

std::shared_ptr<platform::View> makeImageLayerView(const platform::Rect& frame, std::string_view name)
{
    auto view = std::make_shared<platform::View>(frame);
    giftstore::showLayerImage(*view, name, "png");
    return view;
}

platform::CollectionViewFlowLayout itemGridLayout(platform::Size itemSize)
{
    platform::CollectionViewFlowLayout layout;
    layout.scrollDirection = platform::ScrollDirection::Vertical;
    layout.minimumLineSpacing = 3;
    layout.minimumInteritemSpacing = 3;
    layout.sectionInset = { 3, 3, 3, 3 };
    // Only the item size differs between callers; the spacing, the insets and the vertical
    // direction stay fixed.
    layout.itemSize = itemSize;
    return layout;
}

} // namespace giftrows
