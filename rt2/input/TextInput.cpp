#include "rt2/input/TextInput.h"

#include "rt2/core/Log.h"

namespace vesko {

TextInput::TextInput(NativeContext* context)
    : m_context(context)
{
}

void TextInput::create()
{
    if (m_created) {
        logPrint(LOG_WARNING, "repeated creation of InputBoxImp");
        return;
    }
    m_created = true;
}

void TextInput::show(int type, int id, const std::string& configJson)
{
    m_mode = type;
}

void TextInput::hide()
{
    ++m_hideCount;
    m_mode = None;
}

void TextInput::setBound(const std::string& json)
{
}

void TextInput::setText(const std::string& text, int color)
{
    m_text = text;
}

} // namespace vesko
