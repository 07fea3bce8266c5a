#pragma once

#include <memory>

namespace platform {
class Image;
class View;
} // namespace platform

// Pictures made from views.
class UIImageExtension {
public:
    // The view drawn into a new picture of its frame's size (whole pixels, rounded up) at scale
    // 1, with transparency where nothing covers it. The view's bounds fill the picture; its
    // subviews are drawn over it in order with their frames, transforms, opacity and clipping,
    // hidden views left out. Each view shows its background colour, its layer's contents
    // stretched over its bounds, an image view's image where its content mode puts it, a
    // button's background image, and its border above its subviews, all with rounded corners
    // where it has them. Text is not drawn: nothing of the UI toolkit rasterises glyphs.
    // Pixels are sampled at their centres, without smoothing of the edges.
    // Null for an empty frame, or one larger than a picture may be.
    static std::shared_ptr<platform::Image> rendImageWithView(const platform::View& view);
};
