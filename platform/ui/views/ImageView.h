#pragma once

#include <memory>
#include <string>

#include "platform/ui/images/Image.h"
#include "platform/ui/views/View.h"

namespace platform {

// How a view fits its image into its bounds.
enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Where an image of `imageSize` shows inside `bounds` under `mode`.
Rect imageRectForContentMode(ContentMode mode, Size imageSize, const Rect& bounds);

// A view that shows an image. Image views ignore touches unless interaction is enabled.
class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {});
    explicit ImageView(std::shared_ptr<Image> image);

    const std::shared_ptr<Image>& image() const { return m_image; }
    // Shows the image; a picture still on its way from an address (`setImageFromUrl`) no
    // longer replaces it.
    void setImage(std::shared_ptr<Image> image);
    // The address whose picture the view waits for; empty when it waits for none. Set by
    // `setImageFromUrl`.
    const std::string& awaitedImageUrl() const { return m_awaitedUrl; }
    void setAwaitedImageUrl(std::string url) { m_awaitedUrl = std::move(url); }
    // The shown image's source name (its bundle name or file path); empty without one.
    std::string imageName() const { return m_image ? m_image->sourceName() : std::string(); }

    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode) { m_contentMode = mode; }
    // Where the image shows in the bounds; empty without an image.
    Rect imageRect() const;

    // The image's size.
    Size sizeThatFits(Size size) const override;
    std::string debugAttributes() const override;

private:
    std::shared_ptr<Image> m_image;
    std::string m_awaitedUrl;
    ContentMode m_contentMode { ContentMode::ScaleToFill };
};

} // namespace platform
