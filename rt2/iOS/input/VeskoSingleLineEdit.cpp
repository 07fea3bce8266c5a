/*
 * A text field that serves as a VeskoInputEditDelegate. startEditWithX styles it, stores the limit
 * and turns change reporting on. Each change is cut with cutToMaxLength and reported. Return asks
 * the text input to hide, and removal from the superview turns reporting off.
 */
#include "rt2/iOS/input/VeskoSingleLineEdit.h"

#include <algorithm>

#include "rt2/input/TextInput.h"

VeskoSingleLineEdit::VeskoSingleLineEdit(vesko::TextInput* textInput)
    : m_textInput(textInput)
{
    shouldReturn = [this] { return textFieldShouldReturn(); };
    onTextDidChange = [this] {
        // Changes made before startEditWithX are not reported, such as the setText that
        // enterEditing makes first. Changes after the view's removal are not reported either.
        if (m_observing)
            textFieldTextDidChange();
    };
    setReturnKeyType(platform::ReturnKeyType::Done);
    setBackgroundColor(platform::Color::white());
}

void VeskoSingleLineEdit::startEditWithX(float x, float y, float width, float height, float textSize,
    const platform::Color& textColor, int maxLength, int)
{
    setBackgroundColor(platform::Color::clear());
    setFont(platform::Font::system(textSize));
    setTextColor(textColor);
    setAutocorrection(false);
    setReturnKeyType(platform::ReturnKeyType::Done);
    // The height never falls below the field's fitting height, so a box that is too short still
    // shows a line.
    setFrame(platform::Rect(x, y, width, std::max(static_cast<double>(height), fittingHeight())));
    m_maxLength = maxLength;
    m_observing = true;
}

void VeskoSingleLineEdit::setTextAlignment(int alignment)
{
    EditableText::setTextAlignment(alignment == 1 ? platform::TextAlignment::Center
            : alignment == 2                      ? platform::TextAlignment::Right
                                                  : platform::TextAlignment::Left);
}

void VeskoSingleLineEdit::setText(const std::string& text)
{
    EditableText::setText(platform::utf8ToUtf16(text));
}

void VeskoSingleLineEdit::setInputType(const std::string& type)
{
    setSecureTextEntry(type == "password");
    setKeyboardKind(type == "tel" ? platform::KeyboardKind::DecimalPad : platform::KeyboardKind::Default);
}

void VeskoSingleLineEdit::textFieldTextDidChange()
{
    // The cut text is reported even while composing keeps the longer text in the view.
    std::u16string cut = cutToMaxLength(*this, m_maxLength);
    if (m_textInput)
        m_textInput->notify(1, platform::utf16ToUtf8(cut));
}

bool VeskoSingleLineEdit::textFieldShouldReturn()
{
    // Closing the box sends "notify"(2, id).
    if (m_textInput)
        m_textInput->hide();
    // Returning false inserts nothing for Return; hide has already closed the box.
    return false;
}

void VeskoSingleLineEdit::didMoveToSuperview()
{
    // The view has left its superview, so reporting stops until the next startEditWithX.
    if (!superviewPointer())
        m_observing = false;
    EditableTextField::didMoveToSuperview();
}
