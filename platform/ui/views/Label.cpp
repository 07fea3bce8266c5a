/*
 * Implements the label's setters, its shrink-to-fit font choice, text measuring and where the
 * display pass places the text. Setters that change the text's measured size also invalidate the
 * intrinsic content size; the ones that only change how the text is drawn just ask for a redraw.
 * `drawRect` hands the bounds to `drawTextInRect`, which gets the text's size from the overridable
 * `textRectForBounds` and records both rectangles. `debugAttributes` writes the text, and the
 * fitted size when shrinking changed it, for view dumps.
 */
#include "platform/ui/views/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ViewDump.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/text/TextMeasure.h"

namespace platform {

Label::Label(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    setRedrawsOnResize(true);
}

void Label::setText(std::string text)
{
    m_text = AttributedString(std::move(text));
    setNeedsDisplay();
    invalidateIntrinsicContentSize(*this);
}

void Label::setAttributedText(AttributedString text)
{
    m_text = std::move(text);
    setNeedsDisplay();
    invalidateIntrinsicContentSize(*this);
}

void Label::setFont(const Font& font)
{
    m_font = font;
    setNeedsDisplay();
    invalidateIntrinsicContentSize(*this);
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    // Negative counts become 0, which means no line limit.
    m_numberOfLines = lines < 0 ? 0 : lines;
    setNeedsDisplay();
    invalidateIntrinsicContentSize(*this);
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    // Shrinking changes only the font the text is drawn in, never the size that fits, so the
    // intrinsic size is left alone.
    m_adjustsFontSizeToFitWidth = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumScaleFactor(double factor)
{
    // NaN and infinities become 0, so the text may shrink as far as it needs to; other values are
    // clamped to 0...1.
    m_minimumScaleFactor = std::isfinite(factor) ? std::clamp(factor, 0.0, 1.0) : 0.0;
    setNeedsDisplay();
}

Font Label::fittedFont(double width) const
{
    // Only a one-line label shrinks. `!(width > 0)` also catches a NaN width.
    if (!m_adjustsFontSizeToFitWidth || m_numberOfLines != 1 || !(width > 0))
        return m_font;
    // A wrap width of 0 measures the text on one line.
    double natural = measureText(m_text.string(), m_font, 0).size.width;
    if (natural <= width)
        return m_font;
    // The faces' advances grow with the size, so the text fits at the size scaled by the
    // room it has; a hundredth of a point less keeps rounding from leaving it a hair too wide.
    double scale = std::max(width / natural, m_minimumScaleFactor);
    Font font = m_font;
    // Example: a 17-point font, natural width 300 and room for 100 give a scale of 0.333 and a
    // size of floor(566.67) / 100 = 5.66. With a minimum factor of 0.5 the scale becomes 0.5 and
    // the size 8.5.
    font.pointSize
        = std::max(std::floor(m_font.pointSize * scale * 100) / 100, m_font.pointSize * m_minimumScaleFactor);
    return font;
}

Color Label::colorAt(size_t index) const
{
    return m_text.colorAt(index).value_or(m_textColor);
}

Size Label::textSize(const Font& font, double maxWidth, int lines) const
{
    TextLayout layout = measureText(m_text.string(), font, lines == 1 ? 0 : maxWidth);
    if (lines > 0 && layout.lineCount > lines)
        layout.size.height = layout.size.height * lines / layout.lineCount;
    return layout.size;
}

Size Label::sizeThatFits(Size size) const
{
    return textSize(m_font, size.width, m_numberOfLines);
}

Rect Label::textRectForBounds(const Rect& bounds, int lines) const
{
    // Only a one-line label draws in the fitted font; `sizeThatFits` always measures in the
    // label's own font.
    Size size = textSize(lines == 1 ? fittedFont(bounds.size.width) : m_font, bounds.size.width, lines);
    // Negative bounds sizes count as 0, so the text rectangle never has a negative size.
    return { bounds.origin,
        { std::min(size.width, std::max(bounds.size.width, 0.0)),
            std::min(size.height, std::max(bounds.size.height, 0.0)) } };
}

void Label::drawTextInRect(const Rect& rect)
{
    Rect text = textRectForBounds(rect, m_numberOfLines);
    double x = rect.origin.x;
    // Example: a 100-wide rectangle with 60-wide text moves x by 20 when centred and by 40 when
    // right-aligned. Left, Justified and Natural all stay at the left edge.
    if (m_alignment == TextAlignment::Center)
        x += (rect.size.width - text.size.width) / 2;
    else if (m_alignment == TextAlignment::Right)
        x += rect.size.width - text.size.width;
    double y = rect.origin.y + (rect.size.height - text.size.height) / 2;
    m_drawnRect = rect;
    m_drawnTextRect = Rect { x, y, text.size.width, text.size.height };
}

void Label::drawRect(const Rect&)
{
    drawTextInRect(bounds());
}

std::string Label::debugAttributes() const
{
    std::string out = View::debugAttributes();
    if (!out.empty())
        out += ' ';
    // One line per view in a dump: line breaks and quotes are escaped.
    out += "text=\"";
    for (char c : m_text.string()) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            (out += '\\') += c;
        else
            out += c;
    }
    out += '"';
    if (Font fitted = fittedFont(bounds().size.width); fitted.pointSize != m_font.pointSize)
        out += " fitted=" + formatDumpNumber(fitted.pointSize);
    return out;
}

} // namespace platform
