#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/images/Image.h"
#include "platform/ui/views/Control.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

namespace platform {

enum class ButtonType { Custom, System };

// A control with a title and an image, each settable per state: a state without a value of
// its own shows the normal state's. The title and image views are made on first use and laid
// out from the content rectangle (the bounds less the content insets): side by side, image
// first, centred, each shifted by its own insets. Subclasses place them differently by
// overriding the rectangle operations.
class Button : public Control {
public:
    explicit Button(const Rect& frame = {}, ButtonType type = ButtonType::Custom);

    ButtonType buttonType() const { return m_type; }

    // The label that shows the title.
    std::shared_ptr<Label> titleLabel();
    // The view that shows the image.
    std::shared_ptr<ImageView> imageView();

    void setTitle(std::string title, ControlState state = ControlState::Normal);
    std::string titleForState(ControlState state) const;
    void setTitleColor(const Color& color, ControlState state = ControlState::Normal);
    Color titleColorForState(ControlState state) const;
    void setImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    std::shared_ptr<Image> imageForState(ControlState state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    std::shared_ptr<Image> backgroundImageForState(ControlState state) const;

    // What the current state shows.
    std::string title() const { return titleForState(state()); }
    Color currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    const EdgeInsets& contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    const EdgeInsets& titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    const EdgeInsets& imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(const EdgeInsets& insets);

    virtual Rect backgroundRectForBounds(const Rect& bounds) const { return bounds; }
    virtual Rect contentRectForBounds(const Rect& bounds) const;
    virtual Rect titleRectForContentRect(const Rect& contentRect) const;
    virtual Rect imageRectForContentRect(const Rect& contentRect) const;

    // The one action run on touch-up-inside that this object's owner installs; setting it
    // again replaces it. Other registrations go through `addTarget`.
    void setTapAction(std::function<void()> action);
    // A tap without fingers (as assistive input does): sends touch-up-inside when the button
    // is enabled, visible and interactive; returns whether it did.
    bool tap();

    // The title's and image's size with the insets.
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    std::string debugAttributes() const override;

protected:
    void stateDidChange() override;

private:
    template <typename T>
    static T lookUp(const std::map<unsigned, T>& values, ControlState state, T fallback);
    void updateContent();
    Size titleSize() const;
    Size imageSize() const;

    ButtonType m_type;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<ImageView> m_imageView;
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, std::shared_ptr<Image>> m_images;
    std::map<unsigned, std::shared_ptr<Image>> m_backgroundImages;
    EdgeInsets m_contentInsets;
    EdgeInsets m_titleInsets;
    EdgeInsets m_imageInsets;
};

} // namespace platform
