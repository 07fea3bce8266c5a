/*
 * A text view that serves as a VeskoInputEditDelegate. startEditWithX lays it out and stores the
 * font, spacing and colour that updateConfig applies again. Each text change reports the whole
 * text and scrolls to the last line.
 */
#include "rt2/iOS/input/VeskoMultiLineEdit.h"

#include "rt2/input/TextInput.h"

VeskoMultiLineEdit::VeskoMultiLineEdit(float width, vesko::TextInput* textInput)
    : m_textInput(textInput)
    , m_viewWidth(width)
{
    // The view's change hook is routed to textViewDidChange.
    onTextDidChange = [this] { textViewDidChange(); };
    EditableText::setTextAlignment(platform::TextAlignment::Left);
}

void VeskoMultiLineEdit::startEditWithX(
    float x, float y, float width, float height, float textSize, const platform::Color& textColor, int, int)
{
    // No length limit and no return-key choice here: a text area takes any text and Return
    // breaks the line.
    setFrame(platform::Rect(x, y, width, height));
    setBackgroundColor(platform::Color::clear());
    m_textSize = textSize;
    setFont(platform::Font::system(textSize));
    m_textColor1 = textColor;
    setTextColor(textColor);
    setAutocorrection(false);
    setReturnKeyType(platform::ReturnKeyType::Default);
    // For a text size of 20 the top inset is -(20/5 + 8) = -12 points, the left -5 and the bottom
    // -100.
    setContentInset(platform::EdgeInsets { -(textSize / 5 + 8), -5, -100, 0 });
    m_attributeFont = platform::Font::system(textSize);
    // The spacing is -textSize/5, so -4 for a size of 20.
    m_attributeSpacing = textSize / -5.0;
    // The flag is reset at each start, so updateAttributes applies the stored look again.
    m_attributesSet = false;
}

void VeskoMultiLineEdit::setTextAlignment(int alignment)
{
    EditableText::setTextAlignment(alignment == 1 ? platform::TextAlignment::Center
            : alignment == 2                      ? platform::TextAlignment::Right
                                                  : platform::TextAlignment::Left);
}

void VeskoMultiLineEdit::setText(const std::string& text)
{
    EditableText::setText(platform::utf8ToUtf16(text));
}

void VeskoMultiLineEdit::setInputType(const std::string& type)
{
    setKeyboardKind(type == "tel" ? platform::KeyboardKind::DecimalPad : platform::KeyboardKind::Default);
}

void VeskoMultiLineEdit::scrollToBottom()
{
    // With content 300 high in a frame 200 high, the offset becomes y = 100; x keeps its value.
    double overflow = contentHeight() - frame().height();
    if (overflow > 0)
        setContentOffset(platform::Point { contentOffset().x, overflow });
}

void VeskoMultiLineEdit::textViewDidChange()
{
    // The text is reported without any length cut.
    if (m_textInput)
        m_textInput->notify(1, utf8Text());
    scrollToBottom();
}

void VeskoMultiLineEdit::updateConfig()
{
    scrollToBottom();
    updateAttributes();
}

void VeskoMultiLineEdit::updateAttributes()
{
    if (m_attributesSet)
        return;
    setFont(m_attributeFont);
    setSpacing(m_attributeSpacing, m_attributeSpacing);
    // The colour reapplied is the one last set by startEditWithX or updateTextColor.
    setTextColor(m_textColor1);
}

void VeskoMultiLineEdit::updateBoundWithY(float y, float height)
{
    platform::Rect current = frame();
    // Only y and height change; x and width stay.
    setFrame(platform::Rect(current.x(), y, current.width(), height));
}

void VeskoMultiLineEdit::updateTextColor(const platform::Color& color)
{
    // The colour is stored so that updateAttributes reapplies it.
    m_textColor1 = color;
    setTextColor(color);
}
