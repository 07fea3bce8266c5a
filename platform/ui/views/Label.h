#pragma once

#include <optional>
#include <string>

#include "platform/ui/text/AttributedString.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/View.h"

namespace platform {

enum class LineBreakMode { WordWrapping, CharWrapping, Clipping, TruncatingTail };
enum class TextAlignment { Left, Center, Right, Justified, Natural };

// A view that shows text. The plain text and the attributed text are two views of one value:
// setting either replaces the other. Labels ignore touches unless interaction is enabled.
//
// Labels "draw" in the display pass: `drawRect` calls `drawTextInRect` with the bounds, whose
// base version places the text in the rectangle it is given (centred vertically, aligned
// horizontally) and records that rectangle and the text's own. Subclasses move the text by
// overriding `textRectForBounds` and `drawTextInRect`, as on the platform.
class Label : public View {
public:
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return m_text.string(); }
    void setText(std::string text);
    const AttributedString& attributedText() const { return m_text; }
    void setAttributedText(AttributedString text);

    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { m_textColor = color; }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    // 0 means as many lines as the text needs.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode) { m_lineBreakMode = mode; }
    // Shrink to fit: a one-line label whose text is wider than its bounds draws it in a
    // smaller font that fits, down to `minimumScaleFactor` of the font's size (0: as small as
    // needed). Its size that fits stays the text's size in the label's own font.
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return m_minimumScaleFactor; }
    void setMinimumScaleFactor(double factor);
    // The font the text is drawn in within `width`: the label's font, or the smaller one that
    // shrinking to fit chose.
    Font fittedFont(double width) const;

    // The colour shown at a byte of the text: its run's colour, else the text colour.
    Color colorAt(size_t index) const;

    // The text's size when wrapped to the given width (single-line labels do not wrap),
    // limited to the number of lines.
    Size sizeThatFits(Size size) const override;

    // The rectangle the text needs inside `bounds`, at the bounds' origin, no larger than the
    // bounds and limited to `lines` lines (0: no limit).
    virtual Rect textRectForBounds(const Rect& bounds, int lines) const;
    virtual void drawTextInRect(const Rect& rect);
    void drawRect(const Rect& rect) override;

    // What the last display drew: the rectangle the base `drawTextInRect` was given, and the
    // text's own rectangle inside it. Null before the first display.
    const std::optional<Rect>& drawnRect() const { return m_drawnRect; }
    const std::optional<Rect>& drawnTextRect() const { return m_drawnTextRect; }

    std::string debugAttributes() const override;

private:
    Size textSize(const Font& font, double maxWidth, int lines) const;

    AttributedString m_text;
    Font m_font;
    Color m_textColor { Color::black() };
    TextAlignment m_alignment { TextAlignment::Natural };
    int m_numberOfLines { 1 };
    LineBreakMode m_lineBreakMode { LineBreakMode::TruncatingTail };
    bool m_adjustsFontSizeToFitWidth { false };
    double m_minimumScaleFactor { 0 };
    std::optional<Rect> m_drawnRect;
    std::optional<Rect> m_drawnTextRect;
};

} // namespace platform
