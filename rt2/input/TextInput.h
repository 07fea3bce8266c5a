#pragma once

#include <string>

#include "rt2/core/object/CoreObject.h"

namespace vesko {

class NativeContext;

// The native context's text-input object (published as vesko_native.textInput).
//
// Minimal version: it keeps the mode and the texts it is given; the input box, the keyboard
// bar and the script class come with the full system, which replaces this file.
class TextInput : public CoreObject {
public:
    enum Mode { None = 0, SingleLine = 1, MultiLine = 2, KeyboardBar = 3 };

    explicit TextInput(NativeContext* context);

    // The text input's own initialisation; a second call only warns.
    virtual void create();
    virtual void show(int type, int id, const std::string& configJson);
    virtual void hide();
    virtual void setBound(const std::string& json);
    virtual void setText(const std::string& text, int color);

    int mode() const { return m_mode; }
    bool isCreated() const { return m_created; }
    int hideCount() const { return m_hideCount; }

private:
    NativeContext* m_context;
    int m_mode { None };
    bool m_created { false };
    int m_hideCount { 0 };
    std::string m_text;
};

} // namespace vesko
