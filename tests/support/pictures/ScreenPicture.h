#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/text/TextMeasure.h"

namespace vesko::test {

// What the user sees of the application's visible windows: the compositor's drawing of them
// laid over a plain game frame of one pixel per point (so that committed pictures stay small),
// in the pinned fonts. RGBA, rows top first.
struct ScreenPicture {
    int width { 0 };
    int height { 0 };
    std::vector<uint8_t> rgba;
};

// While it lives, views measure their text as the compositor draws it, in the pinned fonts: the
// runner's measurer, so that a label sized to its text is pictured as a player sees it. Made
// before the screen is built (its labels are sized as they are laid out); the previous measurer
// comes back at its end.
class CompositorTextMeasure {
public:
    CompositorTextMeasure();
    ~CompositorTextMeasure();
    CompositorTextMeasure(const CompositorTextMeasure&) = delete;
    CompositorTextMeasure& operator=(const CompositorTextMeasure&) = delete;

private:
    platform::TextMeasurer m_previous;
};

// The colour of the plain game frame under the windows (0xRRGGBB).
inline constexpr uint32_t kPictureGameColour = 0x2E5A88;

ScreenPicture pictureOfScreen();

// Whether `picture` matches the reviewed picture tests/golden/<golden> (a PNG): no more than
// `allowedPixels` pixels may have a channel that differs by more than `threshold`. On failure,
// says how many differ and where the first one is, and writes the actual picture and a map of
// the differing pixels next to the test's temporary files ($VESKO_TEST_OUTPUT when set).
// VESKO_UPDATE_GOLDEN=1 in the environment writes the golden from the picture instead.
::testing::AssertionResult matchesPicture(
    const ScreenPicture& picture, const std::string& golden, int threshold = 24, int allowedPixels = -1);

// The screen as it is now against its golden picture.
::testing::AssertionResult screenMatchesPicture(const std::string& golden);

} // namespace vesko::test
