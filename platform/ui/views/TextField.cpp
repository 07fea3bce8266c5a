/*
 * Keeps a one-line UTF-8 text and an editing flag, and sends every typed change through `replace`.
 * `replace` checks the flag, the byte range, the maximum length and `shouldChange` before it
 * changes the text and sends editing-changed. `becomeFirstResponder` and `resignFirstResponder`
 * flip the flag, call the begin or end callback, then send the matching control event.
 * `insertText`, `deleteBackward` and `pressReturn` need the flag set; `clearText` and `setText` do
 * not.
 */
#include "platform/ui/views/TextField.h"

namespace platform {

TextField::TextField(const Rect& frame)
    : Control(frame)
{
}

void TextField::setText(std::string text)
{
    m_text = std::move(text);
}

bool TextField::becomeFirstResponder()
{
    // A field that is already editing answers true without asking again and without resending
    // events.
    if (m_editing)
        return true;
    if (!isEnabled() || isHidden())
        return false;
    if (m_shouldBegin && !m_shouldBegin())
        return false;
    m_editing = true;
    // The callback is called through a copy, so it may replace itself with `setDidBeginEditing`
    // while it runs.
    if (auto didBegin = m_didBegin)
        didBegin();
    sendActionsForControlEvents(ControlEvents::EditingDidBegin);
    return true;
}

void TextField::resignFirstResponder()
{
    if (!m_editing)
        return;
    m_editing = false;
    if (auto didEnd = m_didEnd)
        didEnd();
    sendActionsForControlEvents(ControlEvents::EditingDidEnd);
}

bool TextField::replace(size_t location, size_t length, const std::string& replacement)
{
    // The range test is written as a subtraction after `location` is known to fit, so a huge
    // `length` cannot wrap around.
    if (!m_editing || location > m_text.size() || length > m_text.size() - location)
        return false;
    // Worked case: with a maximum of 5 and text "abcd", replacing 1 byte with 2 gives 5 and
    // passes, and replacing it with 3 gives 6 and is refused. Edits that do not grow the text pass
    // even when it is already over the limit.
    if (m_maxLength > 0 && m_text.size() - length + replacement.size() > m_maxLength
        && replacement.size() > length)
        return false;
    if (m_shouldChange && !m_shouldChange(m_text, location, length, replacement))
        return false;
    m_text.replace(location, length, replacement);
    sendActionsForControlEvents(ControlEvents::EditingChanged);
    return true;
}

bool TextField::insertText(const std::string& text)
{
    return replace(m_text.size(), 0, text);
}

bool TextField::deleteBackward()
{
    if (m_text.empty())
        return false;
    // Back over continuation bytes to the start of the last character.
    size_t start = m_text.size() - 1;
    // In UTF-8 a continuation byte has the bits 10 at the top: for the two bytes C3 A9, A9 & C0 is
    // 80, so the start steps back to C3.
    while (start > 0 && (static_cast<unsigned char>(m_text[start]) & 0xC0) == 0x80)
        --start;
    // Removes the whole last character; when the field is not editing, `replace` refuses.
    return replace(start, m_text.size() - start, {});
}

bool TextField::clearText()
{
    if (m_shouldClear && !m_shouldClear())
        return false;
    m_text.clear();
    sendActionsForControlEvents(ControlEvents::EditingChanged);
    return true;
}

void TextField::pressReturn()
{
    if (!m_editing)
        return;
    // The event is sent before `shouldReturn` is asked, so it is sent even when editing then goes
    // on.
    sendActionsForControlEvents(ControlEvents::EditingDidEndOnExit);
    if (!m_shouldReturn || m_shouldReturn())
        resignFirstResponder();
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event)
{
    Control::touchesEnded(touches, event);
    // The base handling runs first; a disabled field ignores the tap.
    if (isEnabled())
        becomeFirstResponder();
}

std::string TextField::debugAttributes() const
{
    std::string out = Control::debugAttributes();
    auto add = [&out](const std::string& part) {
        if (!out.empty())
            out += ' ';
        out += part;
    };
    // Secure text shows one '*' per byte, so a two-byte character shows as two.
    add("text=\"" + (m_secure ? std::string(m_text.size(), '*') : m_text) + "\"");
    if (!m_placeholder.empty())
        add("placeholder=\"" + m_placeholder + "\"");
    return out;
}

} // namespace platform
