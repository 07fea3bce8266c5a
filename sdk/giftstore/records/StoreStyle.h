#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/ui/images/Color.h"
#include "platform/ui/layout/Geometry.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/View.h"

namespace platform {
class Image;
} // namespace platform

// The gift store's house style and the small steps every cell, popup and dialog repeats.
namespace giftstore {

// Titles, button titles and most texts: RGB 132, 53, 21.
platform::Color titleColor();
// Counts on goods tiles: RGB 0, 255, 255.
platform::Color countColor();
// "Helvetica-Bold" at the given size (the system's bold face where it is unknown).
platform::Font boldFont(double pointSize);

// The main screen's bounds in points, which the store's fixed frames are computed from.
platform::Size screenSize();

// A picture of the app bundle read from its file, given as name and type ("gm_store_close",
// "png"); null when it is missing.
std::shared_ptr<platform::Image> bundleImage(std::string_view name, std::string_view type);
// A bundle picture shown as the layer contents of a plain view that clips its subviews.
void showLayerImage(platform::View& view, std::string_view name, std::string_view type);

// Shows the goods picture at a record's icon address in the view once it has arrived (it is
// fetched off the main thread and kept for the session); until then, and when the icon is
// missing or cannot be fetched or decoded, the view shows no picture.
void showGoodsIcon(const std::shared_ptr<platform::ImageView>& view, const platform::JsonValue& icon);

// Sends the button's taps to `action` of `screen` while the screen lives: the button does not keep
// its screen alive. A missing button is skipped.
template <typename Screen, typename Target>
void connectTap(const std::shared_ptr<platform::Button>& button, const std::shared_ptr<Screen>& screen,
    void (Target::*action)())
{
    if (!button)
        return;
    button->setTapAction([weak = std::weak_ptr<Screen>(screen), action] {
        if (auto target = weak.lock())
            (target.get()->*action)();
    });
}

// The same for taps on a plain view, through a tap recogniser.
template <typename Screen, typename Target>
void connectTapGesture(const std::shared_ptr<platform::View>& view, const std::shared_ptr<Screen>& screen,
    void (Target::*action)())
{
    if (!view)
        return;
    view->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>(
        [weak = std::weak_ptr<Screen>(screen), action](platform::GestureRecognizer&) {
            if (auto target = weak.lock())
                (target.get()->*action)();
        }));
}

// Adds the children that exist to `parent`, in order (screens build their trees with some views
// left out at some screen sizes).
void addSubviews(const std::shared_ptr<platform::View>& parent,
    std::initializer_list<std::shared_ptr<platform::View>> children);

// The nearest view of type T at or above `view`. Actions of subviews find their cell or dialog
// through the tree instead of keeping a pointer to it, so that a subview that outlives its
// owner finds none. Callers keep what they find alive (`sharedView`) while they use it.
template <typename T> std::shared_ptr<T> enclosing(platform::View* view)
{
    for (platform::View* at = view; at; at = at->superviewPointer()) {
        if (dynamic_cast<T*>(at))
            return std::static_pointer_cast<T>(at->sharedView());
    }
    return nullptr;
}

} // namespace giftstore
