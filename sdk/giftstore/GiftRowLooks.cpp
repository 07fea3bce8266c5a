/*
 * Builds a view at the given frame and asks giftstore::showLayerImage to show the named png on its
 * layer.
 */
#include "sdk/giftstore/GiftRowLooks.h"

#include "platform/ui/View.h"
#include "sdk/giftstore/StoreStyle.h"

namespace giftrows {

std::shared_ptr<platform::View> makeImageLayerView(const platform::Rect& frame, std::string_view name)
{
    auto view = std::make_shared<platform::View>(frame);
    giftstore::showLayerImage(*view, name, "png");
    return view;
}

} // namespace giftrows
