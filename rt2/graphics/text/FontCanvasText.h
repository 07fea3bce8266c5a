#pragma once

#include <memory>
#include <string_view>

#include "rt2/graphics/canvas2d/CanvasText.h"
#include "rt2/graphics/text/CanvasFont.h"

namespace vesko {

// A 2D canvas's text layer over the font manager: its CanvasFont measures, cuts and makes the
// text commands the canvas queues into its renderer.
class FontCanvasText final : public CanvasText {
public:
    // Makes every new 2D canvas use this layer (the runtime's hooks and test fixtures).
    static void install();

    void setFontPath(std::string_view path) override;
    float measureText(std::string_view text, const CanvasFontInfo& font) override;
    std::array<float, 2> fontExtents(const CanvasFontInfo& font) override;
    CanvasTextMetrics metrics(std::string_view text, const CanvasFontInfo& font) override;
    int cutText(std::string_view text, float width, const CanvasFontInfo& font) override;
    void drawText(VectorRenderer& renderer, const CanvasTextRun& run) override;

private:
    CanvasFont m_font;
};

} // namespace vesko
