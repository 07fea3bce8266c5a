#pragma once

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/layout/Geometry.h"

namespace platform {

// What the keyboard types into: the editable text that is first responder.
class TextInputClient {
public:
    virtual ~TextInputClient() = default;

    // Typed text replaces the marked (composing) text when there is some.
    virtual void insertText(const std::u16string& text) = 0;
    // Composition: the marked text is replaced by `text`, which stays marked.
    virtual void setMarkedText(const std::u16string& text) = 0;
    // The composition is accepted as it stands.
    virtual void unmarkText() = 0;
    virtual void deleteBackward() = 0;
    virtual void insertReturn() = 0;
    // Another text took the keyboard.
    virtual void resignFirstResponder() = 0;
};

enum class KeyboardStyle {
    // Across the full width at the bottom of the screen.
    Docked,
    // A small keyboard anywhere on the screen (also a split one).
    Floating,
    // A hardware keyboard: no software keyboard shows, so no frame notifications come.
    Hardware,
};

// The keyboard stand-in. It opens when an editable text becomes first responder and closes when
// the last one resigns, announcing each frame change on the default notification centre (the
// will-change notification, then the did-change one) with the frame it ends at, in screen
// points. Typing, composing, return and backspace are injected by tests or a host and go to the
// first responder. Main thread only.
class Keyboard {
public:
    static constexpr const char* willChangeFrameNotification = "KeyboardWillChangeFrameNotification";
    static constexpr const char* didChangeFrameNotification = "KeyboardDidChangeFrameNotification";
    // A key of the keyboard, posted as it goes down and as it comes up, whether an editable
    // text has the focus or not: {"type": "keydown" or "keyup", "key", "code", "keyCode",
    // "shiftKey"}, named as web pages name keys (a US layout).
    static constexpr const char* keyNotification = "KeyboardKeyNotification";
    static constexpr double kAnimationDuration = 0.25;
    static constexpr double kDefaultHeight = 216;

    static Keyboard& shared();
    // Docked, default height, closed, no first responder; nothing is posted.
    void reset();

    KeyboardStyle style() const { return m_style; }
    // An open keyboard announces its new frame.
    void setStyle(KeyboardStyle style);
    double height() const { return m_height; }
    void setHeight(double height);

    bool isOpen() const { return m_client != nullptr; }
    // Where the keyboard is (or would be when open) in screen points; below the screen when
    // closed.
    Rect frame() const;
    TextInputClient* firstResponder() const { return m_client; }

    // Editable texts report here when they become or stop being first responder. A text that
    // takes the keyboard from another makes that one resign; the keyboard stays open.
    void attach(TextInputClient* client);
    void detach(TextInputClient* client);

    // Typing into the first responder; nothing without one. Texts are UTF-8. type() enters the
    // text at once (a paste, a composition's result); typeKeys() presses a key for each
    // character, each typed between its key's down and up.
    void type(const std::string& text);
    void typeKeys(const std::string& text);
    void compose(const std::string& text);
    void commitComposition();
    void backspace();
    void pressReturn();

    // The end frame and animation duration of a frame notification.
    static Rect frameEnd(const Notification& notification);
    static double animationDuration(const Notification& notification);

private:
    Keyboard() = default;
    void announce();
    // Posts a key going down or up: `key` a character or a key's name.
    void postKey(bool down, const std::string& key);

    KeyboardStyle m_style { KeyboardStyle::Docked };
    double m_height { kDefaultHeight };
    TextInputClient* m_client { nullptr };
};

// UTF-8 and UTF-16 conversions for the text models; invalid input becomes U+FFFD.
std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const std::u16string& text);

} // namespace platform
