#pragma once

#include <memory>
#include <string_view>

#include "platform/ui/layout/Geometry.h"
#include "platform/ui/lists/CollectionView.h"

namespace platform {
class View;
} // namespace platform

// The gift store builds its rows and pickers in a portrait and a landscape variant.
enum class GiftRowOrientation { Portrait, Landscape };

namespace giftrows {

// A plain view at `frame` whose layer shows the bundle picture `name` (type "png"), clipping.
std::shared_ptr<platform::View> makeImageLayerView(const platform::Rect& frame, std::string_view name);

// The grid of the item pickers and the reward popups: vertical, items and lines 3 points
// apart, insets 3 on every side.
platform::CollectionViewFlowLayout itemGridLayout(platform::Size itemSize);

} // namespace giftrows
