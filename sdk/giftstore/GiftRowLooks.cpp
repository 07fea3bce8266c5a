#include "sdk/giftstore/GiftRowLooks.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageFetch.h"
#include "platform/ui/View.h"
#include "sdk/Category/UIColorAddition.h"

namespace giftrows {

platform::Color tileColor()
{
    return UIColorAddition::colorWithRed(132, 53, 21);
}

platform::Color countColor()
{
    return UIColorAddition::colorWithRed(0, 255, 255);
}

platform::Font helveticaBold(double size)
{
    return platform::Font::named("Helvetica-Bold", size).value_or(platform::Font::boldSystem(size));
}

std::shared_ptr<platform::Image> bundleFileImage(std::string_view name)
{
    // The bundle lookup adds the "png" type to a bare name.
    return platform::Image::named(name);
}

std::shared_ptr<platform::View> makeImageLayerView(const platform::Rect& frame, std::string_view name)
{
    auto view = std::make_shared<platform::View>(frame);
    view->layer().setContents(bundleFileImage(name));
    view->setClipsToBounds(true);
    return view;
}

std::shared_ptr<platform::Image> iconAt(const std::string& url)
{
    if (url.empty())
        return nullptr;
    return platform::imageFromUrl(url);
}

} // namespace giftrows
