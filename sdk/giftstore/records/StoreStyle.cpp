/*
 * Supplies the gift store's colours, font, screen size and bundle pictures, along with small
 * helpers that set a view's layer picture, load a goods icon from its address and attach the
 * subviews that exist, in order.
 */
#include "sdk/giftstore/records/StoreStyle.h"

#include "platform/ui/images/Image.h"
#include "platform/ui/images/ImageFetch.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/View.h"
#include "sdk/Category/UIColorAddition.h"
#include "sdk/giftstore/records/RecordFields.h"

namespace giftstore {

platform::Color titleColor()
{
    return UIColorAddition::colorWithRed(132, 53, 21);
}

platform::Color countColor()
{
    return UIColorAddition::colorWithRed(0, 255, 255);
}

platform::Font boldFont(double pointSize)
{
    // value_or builds the bold system font on every call, even when Helvetica-Bold is found.
    return platform::Font::named("Helvetica-Bold", pointSize).value_or(platform::Font::boldSystem(pointSize));
}

platform::Size screenSize()
{
    return platform::Screen::main().bounds().size;
}

std::shared_ptr<platform::Image> bundleImage(std::string_view name, std::string_view type)
{
    // Named by its file name rather than its absolute path, so that dumps read the same on
    // every machine; the bundle's folder is where both look.
    std::string file(name);
    // An empty type leaves the name alone, with no trailing dot.
    if (!type.empty())
        (file += '.') += type;
    return platform::Image::named(file);
}

void showLayerImage(platform::View& view, std::string_view name, std::string_view type)
{
    view.layer().setContents(bundleImage(name, type));
    view.setClipsToBounds(true);
}

void showGoodsIcon(const std::shared_ptr<platform::ImageView>& view, const platform::JsonValue& icon)
{
    // A null icon becomes an empty address through displayText.
    platform::setImageFromUrl(view, displayText(icon));
}

void addSubviews(const std::shared_ptr<platform::View>& parent,
    std::initializer_list<std::shared_ptr<platform::View>> children)
{
    // A null parent adds nothing; null children are passed over, and the rest keep their order.
    if (!parent)
        return;
    for (const auto& child : children) {
        if (child)
            parent->addSubview(child);
    }
}

} // namespace giftstore
