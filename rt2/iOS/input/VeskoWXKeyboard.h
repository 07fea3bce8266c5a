#pragma once

#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/View.h"

namespace platform {
class Button;
class EditableTextField;
class TextView;
} // namespace platform

namespace vesko {
class TextInput;
struct TextInputConfig;
} // namespace vesko

// The keyboard bar: a native input line docked on top of the keyboard (a text field, or a text
// view with a send button that grows up to `maxLine` lines), used by the mini-game keyboard
// API. It reports through "wxnotify": 1 the keyboard's top once per show, 2 every change of
// the text, 3 confirm, 4 editing complete (after which the bar goes). Main thread only.
class VeskoWXKeyboard : public platform::View {
public:
    // initWithFrame:
    explicit VeskoWXKeyboard(const platform::Rect& frame);
    ~VeskoWXKeyboard() override;

    void beginUpdateUI(vesko::TextInput* textInput);
    void show(const vesko::TextInputConfig& config);
    void setText(const std::string& text);

    void setMaxLine(int lines) { m_maxLine = lines < 1 ? 3 : lines; }
    void setTopOrBottomEdge(double edge) { m_topOrBottomEdge = edge == 0 ? 10 : edge; }
    // Null means the system font of size 18.
    void setFont(const platform::Font* font) { m_font = font ? *font : platform::Font::system(18); }

    // Platform callbacks.
    void textFieldTextDidChange();
    void textViewDidChange();
    bool textFieldShouldReturn();
    void textFieldDidEndEditing();
    void onButtonSend();
    void keyboardHandleNotify(const platform::Notification& notification);

    // For callers that read the bar back.
    bool isMultiline() const { return m_multiline; }
    const std::u16string& text() const { return m_text; }
    double keyboardY() const { return m_keyboardY; }
    int maxLine() const { return m_maxLine; }
    std::shared_ptr<platform::EditableTextField> textField();
    std::shared_ptr<platform::TextView> textView();
    std::shared_ptr<platform::Button> sendButton();
    std::shared_ptr<platform::View> line();

protected:
    void didMoveToSuperview() override;

private:
    void setup();
    void resizeTextField();
    void resizeTextView();
    void updateViewPosWithKeyboardY(double keyboardY, double duration, bool keyboardVisible);
    double lineHeight() const { return m_font.lineHeight(); }

    vesko::TextInput* m_textInput { nullptr };
    double m_keyboardY { 0 };
    // Set until a show: the keyboards of the edit boxes are none of the bar's business.
    bool m_showEventSend { true };
    bool m_multiline { false };
    bool m_confirmHold { false };
    int m_maxLength { -1 };
    std::u16string m_text;
    int m_maxLine { 3 };
    double m_topOrBottomEdge { 8 };
    platform::Font m_font { platform::Font::system(18) };
    std::shared_ptr<platform::TextView> m_textView;
    std::shared_ptr<platform::EditableTextField> m_textField;
    std::shared_ptr<platform::Button> m_sendBtn;
    std::shared_ptr<platform::View> m_line;
    double m_btnH { 0 };
    // A show in progress: the views it swaps out end their editing without completing it.
    bool m_showing { false };
    platform::ObserverToken m_willChange { 0 };
    platform::ObserverToken m_didChange { 0 };
};
