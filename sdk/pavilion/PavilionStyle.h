#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/images/Color.h"
#include "platform/ui/text/Font.h"

namespace platform {
class Button;
class Image;
class Label;
class View;
} // namespace platform

// The pavilion's house style and the small helpers its screens and cells share.
namespace pavilion {

inline constexpr platform::Color kBrown = platform::Color::rgb255(132, 53, 21);
inline constexpr platform::Color kCrimson = platform::Color::rgb255(220, 20, 60);
inline constexpr platform::Color kPink = platform::Color::rgb255(255, 203, 220);
inline constexpr platform::Color kCyan = platform::Color::rgb255(32, 245, 255);
inline constexpr platform::Color kGoodsNameColor = platform::Color::rgb255(183, 155, 107);
inline constexpr platform::Color kGreyGreen = { 0.4, 0.6, 0.6, 1 };

// "Helvetica-Bold" at the size, as every title and button of the screens uses it.
platform::Font helveticaBold(double size);

// A picture of the app bundle; null when the bundle has none (the view then shows nothing).
std::shared_ptr<platform::Image> bundleImage(std::string_view name);
// The bundle picture stretched over the view as its layer's contents; the view clips.
void setLayerImage(platform::View& view, std::string_view name);

void styleLabel(platform::Label& label, const platform::Font& font, const platform::Color& color,
    std::optional<std::string> text = std::nullopt);

// The buy-or-claim button of a resource gift or a privilege, by its bought and received flags.
enum class GiftButtonState { Received, Buy, Claim };
// Bought and received: received. Neither: buy while time is left, else claim. Bought only:
// claim. Any other pair has no state (the button keeps its look).
std::optional<GiftButtonState> giftButtonState(int isBuy, int isReceive, bool timeLeft);
void applyGiftButtonState(platform::Button& button, GiftButtonState state);

} // namespace pavilion
