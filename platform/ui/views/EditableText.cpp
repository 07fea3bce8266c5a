/*
 * Implements the editing side shared by text fields and text views. Every edit goes through
 * `replace`, which clamps its range, stores the new marked range and calls `onTextDidChange`. The
 * TextInputClient entry points do nothing unless the view is first responder. Becoming first
 * responder attaches the view to the shared Keyboard; resigning, leaving the window or being
 * destroyed detaches it. TextView estimates its line count from the font's advances, and its
 * content height and scroll offset follow from that count.
 */
#include "platform/ui/views/EditableText.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// A trailing half of a surrogate pair; the leading unit before it already stands for the whole
// character.
bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The first UTF-8 byte of a UTF-16 unit's character, which is what the font's advance reads.
unsigned char leadByte(char16_t unit)
{
    // Only the lead byte's range matters: units below 0x800 take two UTF-8 bytes and the rest,
    // high surrogates included, take three, so U+00E9 maps to 0xC0.
    if (unit < 0x80)
        return static_cast<unsigned char>(unit);
    if (unit < 0x800)
        return 0xC0;
    return 0xE0;
}

} // namespace

EditableText::EditableText(const Rect& frame)
    : View(frame)
{
}

EditableText::~EditableText()
{
    // Detach ignores a view that is not the keyboard's current client, so this acts only for a
    // view still editing.
    Keyboard::shared().detach(this);
}

void EditableText::setText(std::u16string text)
{
    m_text = std::move(text);
    m_marked.reset();
}

bool EditableText::becomeFirstResponder()
{
    if (m_firstResponder)
        return true;
    if (!window() || isHidden())
        return false;
    m_firstResponder = true;
    // If another view was editing, the keyboard resigns it inside this call and stays open without
    // announcing a new frame.
    Keyboard::shared().attach(this);
    if (auto begin = onDidBeginEditing)
        begin();
    return true;
}

void EditableText::resignFirstResponder()
{
    if (!m_firstResponder)
        return;
    // Cleared first, so a nested resign reached through the callback returns at once. When the
    // keyboard resigns this view during another view's attach, the detach below finds a different
    // client and does nothing.
    m_firstResponder = false;
    m_marked.reset();
    Keyboard::shared().detach(this);
    if (auto end = onDidEndEditing)
        end();
}

void EditableText::didMoveToSuperview()
{
    if (!window())
        resignFirstResponder();
}

void EditableText::replace(TextRange range, const std::u16string& text, std::optional<TextRange> marked)
{
    // Clamp into the text: with 5 units, the range {7, 3} becomes {5, 0}, an append.
    range.location = std::min(range.location, m_text.size());
    range.length = std::min(range.length, m_text.size() - range.location);
    m_text.replace(range.location, range.length, text);
    m_marked = marked;
    if (auto changed = onTextDidChange)
        changed();
}

void EditableText::insertText(const std::u16string& text)
{
    if (!m_firstResponder)
        return;
    // Without a composition the text goes at the end, where the caret is.
    TextRange range = m_marked.value_or(TextRange { m_text.size(), 0 });
    replace(range, text, std::nullopt);
}

void EditableText::setMarkedText(const std::u16string& text)
{
    if (!m_firstResponder)
        return;
    TextRange range = m_marked.value_or(TextRange { m_text.size(), 0 });
    std::optional<TextRange> marked;
    if (!text.empty())
        marked = TextRange { std::min(range.location, m_text.size()), text.size() };
    replace(range, text, marked);
}

void EditableText::unmarkText()
{
    if (!m_firstResponder || !m_marked)
        return;
    m_marked.reset();
    if (auto changed = onTextDidChange)
        changed();
}

void EditableText::deleteBackward()
{
    if (!m_firstResponder || m_text.empty())
        return;
    // Remove a whole surrogate pair when the last unit is its trailing half.
    size_t length = m_text.size() >= 2 && isLowSurrogate(m_text.back()) ? 2 : 1;
    size_t start = m_text.size() - length;
    std::optional<TextRange> marked = m_marked;
    if (marked) {
        // Trim the marked range so it ends before the deleted units: with "abcd" marked {1, 3},
        // the range becomes {1, 2}, while a marked {3, 1} vanishes.
        size_t end = std::min(marked->location + marked->length, start);
        if (end <= marked->location)
            marked.reset();
        else
            marked->length = end - marked->location;
    }
    replace(TextRange { start, length }, {}, marked);
}

std::string EditableText::debugAttributes() const
{
    std::string out = View::debugAttributes();
    if (!out.empty())
        out += ' ';
    // A secure entry never shows its text, not even in a dump.
    out += "text=\"" + (m_secure ? std::string(m_text.size(), '*') : utf8Text()) + "\"";
    return out;
}

// ---- EditableTextField ----

EditableTextField::EditableTextField(const Rect& frame)
    : EditableText(frame)
{
}

void EditableTextField::insertReturn()
{
    if (!isFirstResponder() || !returnKeyEnabled())
        return;
    if (auto ask = shouldReturn)
        ask();
}

// ---- TextView ----

TextView::TextView(const Rect& frame)
    : EditableText(frame)
{
}

void TextView::insertReturn()
{
    if (isFirstResponder() && returnKeyEnabled())
        insertText(u"\n");
}

void TextView::setSpacing(double lineSpacing, double paragraphSpacing)
{
    m_lineSpacing = lineSpacing;
    m_paragraphSpacing = paragraphSpacing;
}

int TextView::lineCount() const
{
    // Bounds width minus the side insets and the padding at both ends; a width of 100 with zero
    // insets and padding 5 leaves 90.
    double available = bounds().width() - m_textContainerInset.left - m_textContainerInset.right
        - 2 * m_lineFragmentPadding;
    int lines = 0;
    double width = 0;
    auto endParagraph = [&] {
        // A paragraph 200 wide in 90 takes ceil(200 / 90) = 3 lines; an empty paragraph, or any
        // paragraph when no width is left, takes one.
        lines += available > 0 && width > available ? static_cast<int>(std::ceil(width / available)) : 1;
        width = 0;
    };
    for (char16_t unit : text()) {
        if (unit == u'\n') {
            endParagraph();
            continue;
        }
        // Low surrogates add nothing, so a pair is measured once, by its high unit.
        if (!isLowSurrogate(unit))
            width += font().advance(leadByte(unit));
    }
    // The last paragraph counts even when empty, so empty text is one line and a trailing line
    // break adds one.
    endParagraph();
    return lines;
}

double TextView::contentHeight() const
{
    return lineCount() * font().lineHeight() + m_textContainerInset.top + m_textContainerInset.bottom;
}

void TextView::scrollSelectionToVisible()
{
    // The caret is at the end, so show the bottom of the content, or the top when it all fits.
    double overflow = contentHeight() - bounds().height();
    m_contentOffset.y = overflow > 0 ? overflow : 0;
}

} // namespace platform
