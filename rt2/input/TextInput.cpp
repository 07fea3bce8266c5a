#include "rt2/input/TextInput.h"

#include "rt2/script/bindings/input/TextInputBinding.h"

namespace vesko {

TextInput::TextInput(TextInputHost host)
    : m_host(std::move(host))
{
}

// A text input being destroyed (its boxes close on the way) calls no script: the call would
// take and drop a reference to it, and the drop would delete it a second time.
bool TextInput::canCallScripts() const
{
    return refCount() > 0;
}

void TextInput::createScriptObject(JSContextRef context)
{
    CoreObject::makeScriptWrapper(context, textInputClass(), this);
}

void TextInput::notify(int code, const std::string& text)
{
    if (!canCallScripts())
        return;
    invoke("notify", code, text.c_str());
}

void TextInput::notify(int code, int value)
{
    if (!canCallScripts())
        return;
    invoke("notify", code, value);
}

void TextInput::wxnotify(int code, const std::string& text)
{
    if (!canCallScripts())
        return;
    invoke("wxnotify", code, text.c_str());
}

void TextInput::wxnotify(int code, int value)
{
    if (!canCallScripts())
        return;
    invoke("wxnotify", code, value);
}

} // namespace vesko
