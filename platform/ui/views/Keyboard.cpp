/*
 * Models the system keyboard as one shared object that text input clients attach to and detach
 * from. Opening from no client, closing, and a style or height change while open post will- and
 * did-change-frame notifications carrying the end frame and the animation duration. The typing
 * helpers post keydown and keyup notifications that describe a US key, and hand text,
 * compositions, backspace and return to the current client. The UTF-8 and UTF-16 converters used
 * by the text views turn malformed input into U+FFFD.
 */
#include "platform/ui/views/Keyboard.h"

#include <cmath>

#include "platform/ui/layout/Screen.h"

namespace platform {

Keyboard& Keyboard::shared()
{
    // A function-local static created on first use, so every caller shares this one keyboard.
    static Keyboard keyboard;
    return keyboard;
}

void Keyboard::reset()
{
    m_style = KeyboardStyle::Docked;
    m_height = kDefaultHeight;
    // Drops the client without resigning it or announcing.
    m_client = nullptr;
}

void Keyboard::setStyle(KeyboardStyle style)
{
    // An unchanged style posts nothing.
    if (style == m_style)
        return;
    m_style = style;
    if (isOpen())
        announce();
}

void Keyboard::setHeight(double height)
{
    // A negative, infinite or NaN height is ignored.
    if (!std::isfinite(height) || height < 0)
        return;
    m_height = height;
    if (isOpen())
        announce();
}

Rect Keyboard::frame() const
{
    Rect screen = Screen::main().bounds();
    // A closed or hardware keyboard sits just below the screen's bottom edge and keeps its height.
    if (!isOpen() || m_style == KeyboardStyle::Hardware)
        return Rect(0, screen.height(), screen.width(), m_height);
    if (m_style == KeyboardStyle::Floating) {
        // A phone-sized keyboard floating above the bottom edge.
        double width = std::min(320.0, screen.width());
        // On a 1024×768 screen with height 300, the floating keyboard is 320 wide at x 352 and y
        // 408.
        return Rect((screen.width() - width) / 2, screen.height() - m_height - 60, width, m_height);
    }
    return Rect(0, screen.height() - m_height, screen.width(), m_height);
}

void Keyboard::announce()
{
    // A hardware keyboard posts no frame change.
    if (m_style == KeyboardStyle::Hardware)
        return;
    Rect end = frame();
    JsonValue info = JsonValue::object();
    JsonValue rect = JsonValue::array();
    rect.push(end.x());
    rect.push(end.y());
    rect.push(end.width());
    rect.push(end.height());
    info.set("frameEnd", rect);
    info.set("animationDuration", kAnimationDuration);
    // Both notifications carry the same info and are posted back to back.
    NotificationCenter::defaultCenter().post(willChangeFrameNotification, nullptr, info);
    NotificationCenter::defaultCenter().post(didChangeFrameNotification, nullptr, info);
}

void Keyboard::attach(TextInputClient* client)
{
    if (!client || client == m_client)
        return;
    TextInputClient* previous = m_client;
    // The new client is stored before the old one resigns. The old client's detach then sees
    // another client and neither closes the keyboard nor announces; only opening from no client
    // announces.
    m_client = client;
    if (previous)
        previous->resignFirstResponder();
    else
        announce();
}

void Keyboard::detach(TextInputClient* client)
{
    // Only the current client can close the keyboard; a stale detach is ignored.
    if (!client || client != m_client)
        return;
    m_client = nullptr;
    announce();
}

void Keyboard::type(const std::string& text)
{
    if (m_client)
        m_client->insertText(utf8ToUtf16(text));
}

namespace {

struct KeyName {
    std::string code;
    int keyCode { 0 };
    bool shift { false };
};

// The physical key of a US keyboard that types `key`, as pages see it (the UI Events code and
// the legacy keyCode); no code for a character that no key of it types.
KeyName keyName(const std::string& key)
{
    // Enter and Backspace are the only named keys; any other key of more than one byte, including
    // a non-ASCII character, has an empty code and key code 0.
    if (key == "Enter")
        return { "Enter", 13, false };
    if (key == "Backspace")
        return { "Backspace", 8, false };
    if (key.size() != 1)
        return {};
    const char c = key[0];
    if (c >= 'a' && c <= 'z')
        return { std::string("Key") + static_cast<char>(c - 'a' + 'A'), c - 'a' + 'A', false };
    if (c >= 'A' && c <= 'Z')
        return { std::string("Key") + c, c, true };
    if (c >= '0' && c <= '9')
        return { std::string("Digit") + c, c, false };
    if (c == ' ')
        return { "Space", 32, false };
    struct Symbol {
        char plain;
        char shifted;
        const char* code;
        int keyCode;
    };
    // Digits were handled above, so on the digit rows only the shifted symbols reach this table;
    // '?' gives Slash and 191 with shift.
    static constexpr Symbol kSymbols[] = { { '1', '!', "Digit1", 49 }, { '2', '@', "Digit2", 50 },
        { '3', '#', "Digit3", 51 }, { '4', '$', "Digit4", 52 }, { '5', '%', "Digit5", 53 },
        { '6', '^', "Digit6", 54 }, { '7', '&', "Digit7", 55 }, { '8', '*', "Digit8", 56 },
        { '9', '(', "Digit9", 57 }, { '0', ')', "Digit0", 48 }, { '-', '_', "Minus", 189 },
        { '=', '+', "Equal", 187 }, { '[', '{', "BracketLeft", 219 }, { ']', '}', "BracketRight", 221 },
        { '\\', '|', "Backslash", 220 }, { ';', ':', "Semicolon", 186 }, { '\'', '"', "Quote", 222 },
        { ',', '<', "Comma", 188 }, { '.', '>', "Period", 190 }, { '/', '?', "Slash", 191 },
        { '`', '~', "Backquote", 192 } };
    for (const Symbol& symbol : kSymbols) {
        if (c == symbol.plain || c == symbol.shifted)
            return { symbol.code, symbol.keyCode, c == symbol.shifted };
    }
    return {};
}

} // namespace

void Keyboard::postKey(bool down, const std::string& key)
{
    KeyName name = keyName(key);
    JsonValue info = JsonValue::object();
    info.set("type", down ? "keydown" : "keyup");
    info.set("key", key);
    info.set("code", name.code);
    info.set("keyCode", name.keyCode);
    info.set("shiftKey", name.shift);
    NotificationCenter::defaultCenter().post(keyNotification, nullptr, std::move(info));
}

void Keyboard::typeKeys(const std::string& text)
{
    // One character (a code point) a key.
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The sequence length follows the UTF-8 lead byte, and a stray continuation byte counts as
        // a character of its own. substr clamps a sequence cut short at the end.
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const std::string character = text.substr(i, length);
        i += length;
        // Each character becomes a keydown, its text and a keyup, in that order.
        postKey(true, character);
        type(character);
        postKey(false, character);
    }
}

void Keyboard::compose(const std::string& text)
{
    if (m_client)
        m_client->setMarkedText(utf8ToUtf16(text));
}

void Keyboard::commitComposition()
{
    if (m_client)
        m_client->unmarkText();
}

void Keyboard::backspace()
{
    // Key events are posted even without a client; only the edit needs one.
    postKey(true, "Backspace");
    if (m_client)
        m_client->deleteBackward();
    postKey(false, "Backspace");
}

void Keyboard::pressReturn()
{
    postKey(true, "Enter");
    if (m_client)
        m_client->insertReturn();
    postKey(false, "Enter");
}

Rect Keyboard::frameEnd(const Notification& notification)
{
    // Reads the layout `announce` writes: frameEnd holds x, y, width and height in that order.
    const JsonValue& rect = notification.userInfo["frameEnd"];
    return Rect(rect[0].asDouble(), rect[1].asDouble(), rect[2].asDouble(), rect[3].asDouble());
}

double Keyboard::animationDuration(const Notification& notification)
{
    return notification.userInfo["animationDuration"].asDouble();
}

std::u16string utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    // The output never has more units than the input has bytes, since four bytes make at most two
    // units.
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    while (i < n) {
        unsigned char lead = byte(i);
        // Starts as the replacement character, so any malformed sequence yields U+FFFD.
        char32_t cp = 0xFFFD;
        size_t length = 1;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
        }
        if (length > 1) {
            bool valid = i + length <= n;
            // Keeps the lead byte's payload bits: mask 0x1F for two bytes, 0x0F for three and 0x07
            // for four.
            char32_t value = lead & (0x7F >> length);
            for (size_t k = 1; valid && k < length; ++k) {
                if ((byte(i + k) & 0xC0) != 0x80)
                    valid = false;
                else
                    value = (value << 6) | (byte(i + k) & 0x3F);
            }
            static constexpr char32_t kMinimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
            // Overlong forms, values past U+10FFFF and surrogate code points are rejected. C0 80
            // encodes 0 in two bytes and fails; a failure consumes only the lead byte, so 80 is
            // read again and the pair gives two U+FFFD.
            if (valid && value >= kMinimum[length] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                cp = value;
            else
                length = 1;
        }
        i += length;
        // Supplementary characters become a surrogate pair: U+1F600 gives D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high unit directly followed by a low unit combines into one code point; any other
        // surrogate is a lone one.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // a lone surrogate
        }
        // A U+FFFD from a lone surrogate takes the three-byte branch and becomes EF BF BD.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace platform
