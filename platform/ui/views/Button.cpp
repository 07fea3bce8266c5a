/*
 * Resolves a button's per-state title, colour, image and background image from maps keyed by
 * ControlState bits, and keeps lazily made title and image subviews in step with the current
 * state. Every title, colour or image setter, and every state change arriving from Control through
 * stateDidChange, goes through updateContent. updateContent pushes the resolved values into the
 * subviews and asks for layout. layoutSubviews then places the two views through the virtual
 * rectangle methods, which is where subclasses change the arrangement. Taps arrive either through
 * Control's touch handling or through tap(), and both end in sendActionsForControlEvents.
 */
#include "platform/ui/views/Button.h"

#include <algorithm>

#include "platform/ui/text/TextMeasure.h"

namespace platform {

namespace {

unsigned bitsOf(ControlState state)
{
    return static_cast<unsigned>(state);
}

} // namespace

Button::Button(const Rect& frame, ButtonType type)
    : Control(frame)
    , m_type(type)
{
    // The platform's plain buttons have white titles, its system buttons tinted ones.
    m_titleColors[0] = type == ButtonType::System ? Color::rgb255(0, 122, 255) : Color::white();
}

template <typename T> T Button::lookUp(const std::map<unsigned, T>& values, ControlState state, T fallback)
{
    // Lookup order is the exact combination, then Selected alone for any combination that includes
    // it, then key 0, then the fallback. For example, highlighted-and-selected with values only
    // under Selected and 0 gives the Selected value, while highlighted alone gives key 0's value.
    unsigned bits = bitsOf(state);
    if (auto it = values.find(bits); it != values.end())
        return it->second;
    // A selected button that is also highlighted shows its selected look when it has no
    // highlighted-selected one.
    unsigned selected = bitsOf(ControlState::Selected);
    // The bits != selected test skips searching again for the key that just missed.
    if ((bits & selected) && bits != selected) {
        if (auto it = values.find(selected); it != values.end())
            return it->second;
    }
    if (auto it = values.find(0); it != values.end())
        return it->second;
    return fallback;
}

std::shared_ptr<Label> Button::titleLabel()
{
    // Made once, on first request. updateContent fills it straight away with the current title and
    // colour.
    if (!m_titleLabel) {
        m_titleLabel = std::make_shared<Label>();
        m_titleLabel->setTextAlignment(TextAlignment::Center);
        m_titleLabel->setFont(Font::system(15));
        // Added on top, while the image view goes in at index 0, so the title draws over the
        // image.
        addSubview(m_titleLabel);
        updateContent();
    }
    return m_titleLabel;
}

std::shared_ptr<ImageView> Button::imageView()
{
    if (!m_imageView) {
        m_imageView = std::make_shared<ImageView>();
        insertSubviewAt(m_imageView, 0);
        updateContent();
    }
    return m_imageView;
}

void Button::setTitle(std::string title, ControlState state)
{
    m_titles[bitsOf(state)] = std::move(title);
    // Forces the label to exist, so a title set before anyone asked for titleLabel is still shown.
    titleLabel();
    updateContent();
}

std::string Button::titleForState(ControlState state) const
{
    // A state with no title anywhere yields an empty string.
    return lookUp(m_titles, state, std::string());
}

void Button::setTitleColor(const Color& color, ControlState state)
{
    m_titleColors[bitsOf(state)] = color;
    updateContent();
}

Color Button::titleColorForState(ControlState state) const
{
    return lookUp(m_titleColors, state, Color::white());
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state)
{
    m_images[bitsOf(state)] = std::move(image);
    imageView();
    updateContent();
}

std::shared_ptr<Image> Button::imageForState(ControlState state) const
{
    return lookUp(m_images, state, std::shared_ptr<Image>());
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state)
{
    // Only stores the image: nothing here draws it or asks for layout, and in this file only
    // debugAttributes reads it.
    m_backgroundImages[bitsOf(state)] = std::move(image);
}

std::shared_ptr<Image> Button::backgroundImageForState(ControlState state) const
{
    return lookUp(m_backgroundImages, state, std::shared_ptr<Image>());
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    m_contentInsets = insets;
    // Insets move frames but not content, so only a layout pass is requested.
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets)
{
    m_titleInsets = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets)
{
    m_imageInsets = insets;
    setNeedsLayout();
}

void Button::stateDidChange()
{
    updateContent();
}

void Button::updateContent()
{
    if (m_titleLabel) {
        std::string title = this->title();
        // The text is reassigned only when it differs, so a state change that keeps the same title
        // leaves the label's text alone.
        if (title != m_titleLabel->text())
            m_titleLabel->setText(std::move(title));
        m_titleLabel->setTextColor(currentTitleColor());
    }
    if (m_imageView)
        m_imageView->setImage(currentImage());
    // Layout is requested on every update, since the title or image size may change with the
    // state.
    setNeedsLayout();
}

Size Button::titleSize() const
{
    // No label or an empty title measures zero, so an image-only button centres the image alone.
    if (!m_titleLabel || m_titleLabel->text().empty())
        return {};
    // Measured with no width limit, so the title breaks only at newlines and never wraps.
    return measureText(m_titleLabel->text(), m_titleLabel->font()).size;
}

Size Button::imageSize() const
{
    auto image = currentImage();
    return image ? image->size() : Size {};
}

Rect Button::contentRectForBounds(const Rect& bounds) const
{
    return bounds.inset(m_contentInsets);
}

Rect Button::imageRectForContentRect(const Rect& contentRect) const
{
    Size image = imageSize();
    Size title = titleSize();
    Rect area = contentRect.inset(m_imageInsets);
    // The image and title are centred as one group, and the image starts where the group starts.
    // With content 100 wide, an image 20 wide and a title 40 wide, the image's x is 20.
    double group = image.width + title.width;
    return { area.x() + (area.width() - group) / 2, area.y() + (area.height() - image.height) / 2,
        image.width, image.height };
}

Rect Button::titleRectForContentRect(const Rect& contentRect) const
{
    Size image = imageSize();
    Size title = titleSize();
    Rect area = contentRect.inset(m_titleInsets);
    // The title is squeezed into the width the image leaves, never below zero. Its height is
    // capped by the area's height.
    double width = std::clamp(title.width, 0.0, std::max(area.width() - image.width, 0.0));
    double height = std::min(title.height, std::max(area.height(), 0.0));
    double group = image.width + width;
    // The title starts right after the image; in the same example its x is 20 + 20 = 40.
    return { area.x() + (area.width() - group) / 2 + image.width, area.y() + (area.height() - height) / 2,
        width, height };
}

void Button::setTapAction(std::function<void()> action)
{
    // Removes only this button's own "tap" registration and leaves other targets in place. An
    // empty action just clears it.
    removeTarget(this, "tap", ControlEvents::TouchUpInside);
    if (action)
        addTarget(
            this, "tap", ControlEvents::TouchUpInside, [action = std::move(action)](Control&) { action(); });
}

bool Button::tap()
{
    // A disabled, hidden or non-interactive button sends nothing and returns false; the highlight
    // is not touched.
    if (!isEnabled() || isHidden() || !isUserInteractionEnabled())
        return false;
    sendActionsForControlEvents(ControlEvents::TouchUpInside);
    return true;
}

Size Button::sizeThatFits(Size) const
{
    Size image = imageSize();
    Size title = titleSize();
    // Image and title sit side by side, so their widths add and the taller sets the height. Title
    // and image insets are not counted, and the proposed size is ignored.
    return { image.width + title.width + m_contentInsets.left + m_contentInsets.right,
        std::max(image.height, title.height) + m_contentInsets.top + m_contentInsets.bottom };
}

void Button::layoutSubviews()
{
    // Only the content insets shrink the area here. Each view's own insets are applied inside the
    // rectangle methods.
    Rect content = contentRectForBounds(bounds());
    if (m_titleLabel)
        m_titleLabel->setFrame(titleRectForContentRect(content));
    if (m_imageView)
        m_imageView->setFrame(imageRectForContentRect(content));
}

std::string Button::debugAttributes() const
{
    std::string out = Control::debugAttributes();
    auto add = [&out](const std::string& part) {
        if (!out.empty())
            out += ' ';
        out += part;
    };
    // Extends Control's attributes: a background image adds its source name to tree dumps.
    if (auto background = currentBackgroundImage())
        add("background=" + background->sourceName());
    return out;
}

} // namespace platform
