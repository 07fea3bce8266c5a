/*
 * Implements the pavilion's shared styling: a bold font with a system fallback, bundle pictures on
 * views, label setup, and the mapping from a gift's bought and received flags to its button's
 * state and look.
 */
#include "sdk/pavilion/PavilionStyle.h"

#include "platform/ui/images/Image.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"

namespace pavilion {

platform::Font helveticaBold(double size)
{
    // When no font of that name exists, the bold system font takes its place at the same size, so
    // the result always has the requested size.
    return platform::Font::named("Helvetica-Bold", size).value_or(platform::Font::boldSystem(size));
}

std::shared_ptr<platform::Image> bundleImage(std::string_view name)
{
    return platform::Image::named(name);
}

void setLayerImage(platform::View& view, std::string_view name)
{
    view.layer().setContents(bundleImage(name));
    // Clipping keeps the layer's picture inside the view's bounds.
    view.setClipsToBounds(true);
}

void styleLabel(platform::Label& label, const platform::Font& font, const platform::Color& color,
    std::optional<std::string> text)
{
    label.setFont(font);
    label.setTextColor(color);
    // Text is set only when given, so a call with just a font and a color keeps the label's
    // current text.
    if (text)
        label.setText(std::move(*text));
}

std::optional<GiftButtonState> giftButtonState(int isBuy, int isReceive, bool timeLeft)
{
    // The pairs are tested in order; isBuy 0 with isReceive 1, or any flag other than 0 or 1,
    // matches none and yields nullopt.
    if (isBuy == 1 && isReceive == 1)
        return GiftButtonState::Received;
    if (isBuy == 1 && isReceive == 0)
        return GiftButtonState::Claim;
    if (isBuy == 0 && isReceive == 0)
        return timeLeft ? GiftButtonState::Buy : GiftButtonState::Claim;
    return std::nullopt;
}

void applyGiftButtonState(platform::Button& button, GiftButtonState state)
{
    switch (state) {
    case GiftButtonState::Received:
        button.setTitle("已领取");
        button.setBackgroundImage(bundleImage("gm_resource_button_bg_normal.png"));
        button.setTitleColor(platform::Color::black());
        // Interaction is turned off so a received gift cannot be tapped again; the other states
        // turn it back on, so a button leaving Received becomes tappable.
        button.setUserInteractionEnabled(false);
        return;
    case GiftButtonState::Buy:
    case GiftButtonState::Claim:
        // Buy and Claim share the active background and brown title and differ only in their title
        // text.
        button.setTitle(state == GiftButtonState::Buy ? "购买领取" : "一键领取");
        button.setBackgroundImage(bundleImage("gm_resource_button_bg.png"));
        button.setTitleColor(kBrown);
        button.setUserInteractionEnabled(true);
        return;
    }
}

} // namespace pavilion
