#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace platform {
class Image;
} // namespace platform

// The gift store builds each row, cell and picker in a portrait and a landscape variant.
enum class GiftRowOrientation { Portrait, Landscape };

// The house style that the gift rows, cells and pickers share.
namespace giftrows {

// Titles, button titles and tiles: RGB 132, 53, 21.
platform::Color tileColor();
// Item counts on tiles: RGB 0, 255, 255.
platform::Color countColor();
// "Helvetica-Bold" at a size (the bold system face should the face ever be missing).
platform::Font helveticaBold(double size);

// A bundle file given by name with the type "png"; null when it is missing.
std::shared_ptr<platform::Image> bundleFileImage(std::string_view name);
// A plain view at `frame` whose layer shows the bundle file `name` ("png") and clips to it.
std::shared_ptr<platform::View> makeImageLayerView(const platform::Rect& frame, std::string_view name);
// The goods picture at an address, fetched while the caller waits; null (and no fetch at all)
// for an empty address, as a missing address makes no URL.
std::shared_ptr<platform::Image> iconAt(const std::string& url);

// The nearest view of type T at or above `view`. Actions of a row's subviews find their row
// this way instead of keeping a pointer to it, so an action that outlives its row finds
// nothing rather than a row that is gone.
template <typename T> T* enclosing(platform::View* view)
{
    for (platform::View* up = view; up; up = up->superviewPointer()) {
        if (auto* found = dynamic_cast<T*>(up))
            return found;
    }
    return nullptr;
}

} // namespace giftrows
