/*
 * Places images inside view bounds. `imageRectForContentMode` computes the drawn rectangle from
 * the mode, the image size and the bounds, and `ImageView` feeds it its current image and bounds.
 * Setting an image clears any awaited address and invalidates the view's intrinsic content size.
 */
#include "platform/ui/views/ImageView.h"

#include <algorithm>

#include "platform/ui/layout/Constraints.h"

namespace platform {

Rect imageRectForContentMode(ContentMode mode, Size image, const Rect& bounds)
{
    double w = bounds.size.width, h = bounds.size.height;
    double x0 = bounds.origin.x, y0 = bounds.origin.y;
    auto placed = [&](double width, double height, double fx, double fy) {
        // fx and fy share out the space left over: 0 keeps the image at the leading edge, 0.5
        // centres it and 1 puts it at the trailing edge. The leftover is negative when the image
        // is larger, so the image overhangs the bounds.
        return Rect { x0 + (w - width) * fx, y0 + (h - height) * fy, width, height };
    };
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        if (image.width <= 0 || image.height <= 0)
            return { x0 + w / 2, y0 + h / 2, 0, 0 };
        double sx = w / image.width, sy = h / image.height;
        // Bounds of 200×100 and a 50×50 image give sx 4 and sy 2. Fit takes 2, a 100×100 image at
        // x +50; fill takes 4, a 200×200 image at y −50.
        double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        return placed(image.width * s, image.height * s, 0.5, 0.5);
    }
    case ContentMode::Center:
        return placed(image.width, image.height, 0.5, 0.5);
    case ContentMode::Top:
        return placed(image.width, image.height, 0.5, 0);
    case ContentMode::Bottom:
        return placed(image.width, image.height, 0.5, 1);
    case ContentMode::Left:
        return placed(image.width, image.height, 0, 0.5);
    case ContentMode::Right:
        return placed(image.width, image.height, 1, 0.5);
    case ContentMode::TopLeft:
        return placed(image.width, image.height, 0, 0);
    case ContentMode::TopRight:
        return placed(image.width, image.height, 1, 0);
    case ContentMode::BottomLeft:
        return placed(image.width, image.height, 0, 1);
    case ContentMode::BottomRight:
        return placed(image.width, image.height, 1, 1);
    }
    // Reached only for a value outside the listed modes.
    return bounds;
}

ImageView::ImageView(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(std::shared_ptr<Image> image)
    : ImageView(Rect { { 0, 0 }, image ? image->size() : Size {} })
{
    m_image = std::move(image);
}

Rect ImageView::imageRect() const
{
    if (!m_image)
        return {};
    return imageRectForContentMode(m_contentMode, m_image->size(), bounds());
}

void ImageView::setImage(std::shared_ptr<Image> image)
{
    m_awaitedUrl.clear();
    m_image = std::move(image);
    invalidateIntrinsicContentSize(*this);
}

Size ImageView::sizeThatFits(Size) const
{
    // The offered size is ignored.
    return m_image ? m_image->size() : Size {};
}

std::string ImageView::debugAttributes() const
{
    std::string out = View::debugAttributes();
    if (m_image) {
        if (!out.empty())
            out += ' ';
        out += "image=" + (m_image->sourceName().empty() ? std::string("(data)") : m_image->sourceName());
    }
    return out;
}

} // namespace platform
