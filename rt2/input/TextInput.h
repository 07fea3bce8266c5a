#pragma once

#include <functional>
#include <memory>
#include <string>

#include "rt2/core/object/CoreObject.h"

namespace platform {
class View;
}

namespace vesko {

// What the text input needs of the player that shows it.
struct TextInputHost {
    // The view the edit boxes and the keyboard bar go into; null without a player.
    std::function<std::shared_ptr<platform::View>()> rootView;
    // Moves the game view up by a negative offset while the keyboard is visible, back otherwise.
    std::function<void(double offset, bool keyboardVisible)> offsetForKeyBoard;
};

// The native context's text input, published to scripts as vesko_native.textInput. Scripts
// draw their own input fields and ask for a native edit box over one (show type 1, a single
// line; type 2, a text area) or for the keyboard bar (type 3); the text input reports back by
// calling the script functions "notify" and "wxnotify" that they set on it. Typed text is
// never logged. Main thread only.
class TextInput : public CoreObject {
public:
    enum Mode : int { None = 0, SingleLine = 1, MultiLine = 2, KeyboardBar = 3 };

    explicit TextInput(TextInputHost host);

    void createScriptObject(JSContextRef context) override;

    // Builds the edit boxes and the keyboard bar, once; a second call only warns.
    virtual void create() = 0;
    virtual void show(int type, int id, const std::string& configJson) = 0;
    virtual void hide() = 0;
    virtual void setBound(const std::string& json) = 0;
    virtual void setText(const std::string& text, int color) = 0;

    // The kind of the last show; hide leaves it.
    int mode() const { return m_mode; }
    const TextInputHost& host() const { return m_host; }

    // Events to the script functions of the same names.
    void notify(int code, const std::string& text);
    void notify(int code, int value);
    void wxnotify(int code, const std::string& text);
    void wxnotify(int code, int value);

protected:
    bool canCallScripts() const;

    TextInputHost m_host;
    int m_mode { None };
};

} // namespace vesko
