#pragma once

#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform {

enum class LineBreakMode { WordWrapping, CharWrapping, Clipping, TruncatingTail };

// A view that shows text. The plain text and the attributed text are two views of one value:
// setting either replaces the other. Labels ignore touches unless interaction is enabled.
class Label : public View {
public:
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return m_text.string(); }
    void setText(std::string text);
    const AttributedString& attributedText() const { return m_text; }
    void setAttributedText(AttributedString text);

    const Font& font() const { return m_font; }
    void setFont(const Font& font) { m_font = font; }
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { m_textColor = color; }
    // 0 means as many lines as the text needs.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines) { m_numberOfLines = lines < 0 ? 0 : lines; }
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode) { m_lineBreakMode = mode; }

    // The colour shown at a byte of the text: its run's colour, else the text colour.
    Color colorAt(size_t index) const;

    // The text's size when wrapped to the given width (single-line labels do not wrap),
    // limited to the number of lines.
    Size sizeThatFits(Size size) const override;

private:
    AttributedString m_text;
    Font m_font;
    Color m_textColor { Color::black() };
    int m_numberOfLines { 1 };
    LineBreakMode m_lineBreakMode { LineBreakMode::TruncatingTail };
};

} // namespace platform
