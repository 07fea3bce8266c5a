#pragma once

#include <JavaScriptCore/JSStringRef.h>
#include <string>
#include <string_view>
#include <utility>

namespace vesko {

// The longest text, in bytes, that becomes an engine string: the engine's own bound on a
// string's length (which it enforces by ending the process). A longer text makes no string.
constexpr size_t kLongestScriptText = 2147483647;
inline bool fitsScriptString(size_t utf8Bytes)
{
    return utf8Bytes <= kLongestScriptText;
}

// Engine strings from UTF-8 texts and back, so no input can make a conversion fail: broken
// UTF-8 becomes U+FFFD as a browser decodes it. Null for a text longer than
// kLongestScriptText (the engine makes an empty string of a null one).
JSStringRef createScriptString(std::string_view utf8);
// The same text, made in a fraction of the time when it is large and ASCII, which the engine
// then keeps as two bytes per character instead of one (its 8-bit constructor decodes byte by
// byte): for bodies a page waits for, where the time counts more than the memory.
JSStringRef createScriptStringQuickly(std::string_view utf8);
std::string scriptStringToUtf8(JSStringRef string);

// Owns one engine string.
class ScriptString {
public:
    ScriptString() = default;
    explicit ScriptString(std::string_view utf8)
        : m_string(createScriptString(utf8))
    {
    }
    // Takes over a string the caller owns (such as the result of JSValueToStringCopy).
    static ScriptString adopt(JSStringRef string)
    {
        ScriptString s;
        s.m_string = string;
        return s;
    }
    ScriptString(const ScriptString&) = delete;
    ScriptString& operator=(const ScriptString&) = delete;
    ScriptString(ScriptString&& other) noexcept
        : m_string(std::exchange(other.m_string, nullptr))
    {
    }
    ScriptString& operator=(ScriptString&& other) noexcept
    {
        std::swap(m_string, other.m_string);
        return *this;
    }
    ~ScriptString()
    {
        if (m_string)
            JSStringRelease(m_string);
    }

    JSStringRef get() const { return m_string; }
    operator JSStringRef() const { return m_string; }
    std::string utf8() const { return m_string ? scriptStringToUtf8(m_string) : std::string(); }

private:
    JSStringRef m_string { nullptr };
};

} // namespace vesko
