/*
 * Measures a label's text to size it. Per-run colours fall back to the label's own text colour.
 */
#include "platform/ui/Label.h"

#include "platform/ui/TextMeasure.h"

namespace platform {

Label::Label(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

void Label::setText(std::string text)
{
    m_text = AttributedString(std::move(text));
}

void Label::setAttributedText(AttributedString text)
{
    m_text = std::move(text);
}

Color Label::colorAt(size_t index) const
{
    return m_text.colorAt(index).value_or(m_textColor);
}

Size Label::sizeThatFits(Size size) const
{
    // One-line labels get a max width of 0 here, so their text is measured without wrapping.
    double maxWidth = m_numberOfLines == 1 ? 0 : size.width;
    TextLayout layout = measureText(m_text.string(), m_font, maxWidth);
    if (m_numberOfLines > 0 && layout.lineCount > m_numberOfLines)
        layout.size.height = layout.size.height * m_numberOfLines / layout.lineCount;
    return layout.size;
}

} // namespace platform
