#include "sdk/giftstore/cells/JFLabel.h"

using platform::Rect;

JFLabel::JFLabel(const Rect& frame)
    : Label(frame)
{
}

void JFLabel::setVerticalAlignment(int alignment)
{
    m_verticalAlignment = alignment;
    setNeedsDisplay();
}

Rect JFLabel::textRectForBounds(const Rect& bounds, int lines) const
{
    Rect text = Label::textRectForBounds(bounds, lines);
    switch (m_verticalAlignment) {
    case Top:
        text.origin.y = bounds.origin.y;
        break;
    case Bottom:
        text.origin.y = bounds.origin.y + bounds.size.height - text.size.height;
        break;
    default:
        text.origin.y = bounds.origin.y + (bounds.size.height - text.size.height) / 2;
        break;
    }
    return text;
}

void JFLabel::drawTextInRect(const Rect& rect)
{
    // The base drawing centres the text vertically in what it is given: a band exactly as high
    // as the text, placed by the alignment, leaves nothing to centre. The band keeps the full
    // width so that the horizontal alignment still has the whole line to work with.
    Rect text = textRectForBounds(rect, numberOfLines());
    Label::drawTextInRect({ rect.origin.x, text.origin.y, rect.size.width, text.size.height });
}
