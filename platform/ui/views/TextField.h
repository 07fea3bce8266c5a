#pragma once

#include <functional>
#include <string>

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Control.h"
#include "platform/ui/views/Label.h"

namespace platform {

enum class KeyboardType { Default, NumberPad, PhonePad, EmailAddress, Url };
enum class TextFieldBorderStyle { None, Line, Bezel, RoundedRect };

// A one-line editable text. There is no keyboard here: tests and hosts type through
// `insertText` and `deleteBackward` while the field is editing, and every edit is offered
// to `shouldChange` first, as the platform's delegate sees it, then announced with
// editing-changed. Text is UTF-8; a deletion removes one whole character.
class TextField : public Control {
public:
    // The text before the edit, the byte range it replaces, and the replacement.
    using ShouldChange = std::function<bool(
        const std::string& text, size_t location, size_t length, const std::string& replacement)>;

    explicit TextField(const Rect& frame = {});

    const std::string& text() const { return m_text; }
    // Sets the text without asking `shouldChange` and without editing events.
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder) { m_placeholder = std::move(placeholder); }
    const Font& font() const { return m_font; }
    void setFont(const Font& font) { m_font = font; }
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { m_textColor = color; }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment) { m_alignment = alignment; }
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure) { m_secure = secure; }
    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    TextFieldBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TextFieldBorderStyle style) { m_borderStyle = style; }
    // 0: no limit. Edits that would make the text longer (in bytes) are refused.
    size_t maxLength() const { return m_maxLength; }
    void setMaxLength(size_t length) { m_maxLength = length; }

    void setShouldChange(ShouldChange callback) { m_shouldChange = std::move(callback); }
    // Asked when the user presses return; editing ends when it answers true (or is unset).
    void setShouldReturn(std::function<bool()> callback) { m_shouldReturn = std::move(callback); }
    // The rest of the delegate: asked before editing starts and before the clear button
    // empties the field (true when unset); told when editing has begun and ended.
    void setShouldBeginEditing(std::function<bool()> callback) { m_shouldBegin = std::move(callback); }
    void setShouldClear(std::function<bool()> callback) { m_shouldClear = std::move(callback); }
    void setDidBeginEditing(std::function<void()> callback) { m_didBegin = std::move(callback); }
    void setDidEndEditing(std::function<void()> callback) { m_didEnd = std::move(callback); }

    bool isEditing() const { return m_editing; }
    // Start and end editing, with editing-did-begin and editing-did-end. A disabled or hidden
    // field does not start, nor one whose `shouldBeginEditing` answers false.
    bool becomeFirstResponder();
    void resignFirstResponder();

    // Typing while editing; false when refused (not editing, refused by `shouldChange`, or
    // over the maximum length).
    bool insertText(const std::string& text);
    bool deleteBackward();
    // The clear button: empties the field when `shouldClear` agrees; editing-changed follows.
    bool clearText();
    // The return key: editing-did-end-on-exit and the end of editing when `shouldReturn`
    // agrees.
    void pressReturn();

    // Taps start editing.
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    std::string debugAttributes() const override;

private:
    bool replace(size_t location, size_t length, const std::string& replacement);

    std::string m_text;
    std::string m_placeholder;
    Font m_font { Font::system(17) };
    Color m_textColor { Color::black() };
    TextAlignment m_alignment { TextAlignment::Natural };
    KeyboardType m_keyboardType { KeyboardType::Default };
    TextFieldBorderStyle m_borderStyle { TextFieldBorderStyle::None };
    ShouldChange m_shouldChange;
    std::function<bool()> m_shouldReturn;
    std::function<bool()> m_shouldBegin;
    std::function<bool()> m_shouldClear;
    std::function<void()> m_didBegin;
    std::function<void()> m_didEnd;
    size_t m_maxLength { 0 };
    bool m_secure { false };
    bool m_editing { false };
};

} // namespace platform
