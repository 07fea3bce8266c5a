#pragma once

#include <functional>
#include <string_view>

#include "platform/ui/layout/Geometry.h"
#include "platform/ui/text/Font.h"

namespace platform {

struct TextLayout {
    Size size;
    int lineCount { 0 };
};

// Measures text as the view layer lays it out: lines break at "\n" and, when `maxWidth` is
// positive and finite, wrap at the last space that fits (or inside a word that does not fit
// alone). A trailing "\n" adds no line.
//
// Nothing is rasterised here, so the built-in metrics are the font's fixed advances and line
// height (see `Font`). A layer with real fonts installs its own measurer to get true sizes.
using TextMeasurer = std::function<TextLayout(std::string_view text, const Font& font, double maxWidth)>;

TextLayout measureText(std::string_view text, const Font& font, double maxWidth = 0);

// Installs a measurer and returns the previous one; an empty one restores the built-in metrics.
TextMeasurer setTextMeasurer(TextMeasurer measurer);

} // namespace platform
