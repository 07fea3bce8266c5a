#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Keyboard.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"

namespace platform {

enum class KeyboardKind { Default, DecimalPad };
enum class ReturnKeyType { Default, Go, Next, Search, Send, Done };

// A range of UTF-16 units.
struct TextRange {
    size_t location { 0 };
    size_t length { 0 };
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// What a text field and a text view share: UTF-16 text with an optional marked range (the
// part an input method is still composing), the text's look and keyboard traits, and the
// first-responder state that opens and closes the keyboard. The caret stays at the end.
// Every change of the text, typed or composed, is announced through `onTextDidChange`; a view
// that leaves its window stops editing. Main thread only.
class EditableText : public View, public TextInputClient {
public:
    explicit EditableText(const Rect& frame = {});
    ~EditableText() override;

    const std::u16string& text() const { return m_text; }
    std::string utf8Text() const { return utf16ToUtf8(m_text); }
    // Replaces the text (no change announcement) and ends any composition.
    virtual void setText(std::u16string text);
    void setText(const std::string& utf8) { setText(utf8ToUtf16(utf8)); }
    std::optional<TextRange> markedTextRange() const { return m_marked; }

    const Font& font() const { return m_font; }
    void setFont(const Font& font) { m_font = font; }
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { m_textColor = color; }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment) { m_alignment = alignment; }
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure) { m_secure = secure; }
    KeyboardKind keyboardKind() const { return m_keyboardKind; }
    void setKeyboardKind(KeyboardKind kind) { m_keyboardKind = kind; }
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    bool autocorrection() const { return m_autocorrection; }
    void setAutocorrection(bool on) { m_autocorrection = on; }
    // The return key is disabled while the text is empty.
    bool enablesReturnKeyAutomatically() const { return m_returnNeedsText; }
    void setEnablesReturnKeyAutomatically(bool on) { m_returnNeedsText = on; }

    bool isFirstResponder() const { return m_firstResponder; }
    // Only a view in a window becomes first responder; the keyboard opens.
    bool becomeFirstResponder();
    void resignFirstResponder() override;

    std::function<void()> onTextDidChange;
    std::function<void()> onDidBeginEditing;
    std::function<void()> onDidEndEditing;

    // TextInputClient.
    void insertText(const std::u16string& text) override;
    void setMarkedText(const std::u16string& text) override;
    void unmarkText() override;
    void deleteBackward() override;

    std::string debugAttributes() const override;

protected:
    void didMoveToSuperview() override;
    // Replaces `range` by `text` and announces the change.
    void replace(TextRange range, const std::u16string& text, std::optional<TextRange> marked);
    bool returnKeyEnabled() const { return !m_returnNeedsText || !m_text.empty(); }

private:
    std::u16string m_text;
    std::optional<TextRange> m_marked;
    Font m_font { Font::system(17) };
    Color m_textColor { Color::black() };
    TextAlignment m_alignment { TextAlignment::Natural };
    KeyboardKind m_keyboardKind { KeyboardKind::Default };
    ReturnKeyType m_returnKeyType { ReturnKeyType::Default };
    bool m_secure { false };
    bool m_autocorrection { true };
    bool m_returnNeedsText { false };
    bool m_firstResponder { false };
};

// A one-line editable text. Return asks `shouldReturn` and inserts nothing.
class EditableTextField : public EditableText {
public:
    explicit EditableTextField(const Rect& frame = {});

    std::function<bool()> shouldReturn;

    void insertReturn() override;
    // One line of the font, whatever the frame.
    double fittingHeight() const { return font().lineHeight(); }
};

// A multi-line editable text that scrolls. Return inserts a line break. Lines break at line
// breaks and where the text outgrows the width; the content height is the lines' height plus
// the container's insets.
class TextView : public EditableText {
public:
    explicit TextView(const Rect& frame = {});

    void insertReturn() override;

    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(const EdgeInsets& inset) { m_contentInset = inset; }
    EdgeInsets textContainerInset() const { return m_textContainerInset; }
    void setTextContainerInset(const EdgeInsets& inset) { m_textContainerInset = inset; }
    double lineFragmentPadding() const { return m_lineFragmentPadding; }
    void setLineFragmentPadding(double padding) { m_lineFragmentPadding = padding; }
    // Spacing applied through the text's attributes.
    double lineSpacing() const { return m_lineSpacing; }
    double paragraphSpacing() const { return m_paragraphSpacing; }
    void setSpacing(double lineSpacing, double paragraphSpacing);
    Point contentOffset() const { return m_contentOffset; }
    void setContentOffset(Point offset) { m_contentOffset = offset; }

    int lineCount() const;
    double contentHeight() const;
    // Scrolls so that the caret (the end of the text) is visible.
    void scrollSelectionToVisible();

private:
    EdgeInsets m_contentInset;
    EdgeInsets m_textContainerInset { 8, 0, 8, 0 };
    double m_lineFragmentPadding { 5 };
    double m_lineSpacing { 0 };
    double m_paragraphSpacing { 0 };
    Point m_contentOffset;
};

} // namespace platform
