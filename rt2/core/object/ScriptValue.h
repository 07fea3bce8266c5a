#pragma once

#include <JavaScriptCore/JSBase.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace vesko {

class CoreObject;

// The value record passed between native code and scripts: an 8-byte payload, a count (string
// length in bytes, element count) and a kind word whose low byte is the type and whose higher
// bits are flags. A value owns its string, its arrays and one reference of its native objects,
// unless it was made as a borrowed view (flag 0x200), which owns nothing.
class ScriptValue {
public:
    enum Type : uint32_t {
        Request = 0, // "convert to the type that fits" when reading script values; never stored
        Undefined = 1,
        Number = 2,
        Bool = 3,
        String = 4,
        Object = 5,
        InternedName = 6,
        Raw = 9,
        ObjectArray = 0x70,
        Int8Array = 0x80,
        Uint8Array = 0x81,
        Int16Array = 0x82,
        Uint16Array = 0x83,
        Int32Array = 0x84,
        Uint32Array = 0x85,
        Float32Array = 0x86,
        Float64Array = 0x87,
        ArrayBuffer = 0x88,
    };
    static constexpr uint32_t TypeMask = 0xff;
    static constexpr uint32_t MadeArrayFlag = 0x100;
    static constexpr uint32_t BorrowedFlag = 0x200;

    // Constructor flags. Borrow: keep the caller's pointer without copying or retaining.
    enum CreateFlags : unsigned { NoFlags = 0, Borrow = 1 };

    union Payload {
        double number;
        uint64_t bits;
        const char* text;
        CoreObject* object;
        CoreObject** objects;
        JSValueRef raw;
        void* bytes;
    };

    ScriptValue() { payload.bits = 0; }
    ~ScriptValue() { destroy(); }
    ScriptValue(const ScriptValue&) = delete;
    ScriptValue& operator=(const ScriptValue&) = delete;
    ScriptValue(ScriptValue&& other) noexcept;
    ScriptValue& operator=(ScriptValue&& other) noexcept;

    static ScriptValue undefined() { return ScriptValue(); }
    static ScriptValue fromNumber(double number);
    static ScriptValue fromBool(bool value);
    static ScriptValue fromName(int index);
    static ScriptValue fromRaw(JSValueRef value);
    // A null text gives the script null (a null object).
    static ScriptValue fromString(const char* text, CreateFlags flags = NoFlags);
    static ScriptValue fromString(const char* bytes, size_t length, CreateFlags flags = NoFlags);
    static ScriptValue fromString(const std::string& text) { return fromString(text.data(), text.size()); }
    static ScriptValue fromObject(CoreObject* object, CreateFlags flags = NoFlags);
    static ScriptValue fromObjectArray(
        CoreObject* const* objects, uint32_t count, CreateFlags flags = NoFlags);
    // `count` is set to the byte size; callers of wider element types set it to the element count.
    static ScriptValue fromTypedArray(
        uint32_t type, const void* bytes, size_t byteSize, CreateFlags flags = NoFlags);

    uint32_t type() const { return kind & TypeMask; }
    bool isBorrowed() const { return kind & BorrowedFlag; }
    bool isTypedArray() const { return kind & 0x80; }

    double toNumber() const;
    std::string toString() const;
    bool toBool() const;
    size_t byteLength() const;

    // ---- Conversion to and from script values (rt2/script/ScriptValueConversion.cpp) ----

    JSValueRef toScript(JSContextRef context) const;
    // Reads a script value as `requestedKind` (0: the kind that fits; 1: ignored, undefined).
    static ScriptValue fromScript(uint32_t requestedKind, JSContextRef context, JSValueRef value);
    static ScriptValue fromScriptAuto(JSContextRef context, JSValueRef value);

    Payload payload;
    uint32_t count { 0 };
    uint32_t kind { Undefined };

private:
    void destroy();
};

// Argument conversions of CoreObject::invoke. Texts are borrowed: they must outlive the call.
inline ScriptValue scriptArg(bool value)
{
    return ScriptValue::fromBool(value);
}
template <typename T>
requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) inline ScriptValue scriptArg(T value)
{
    return ScriptValue::fromNumber(static_cast<double>(value));
}
inline ScriptValue scriptArg(const char* text)
{
    return text ? ScriptValue::fromString(text, ScriptValue::Borrow) : ScriptValue::fromObject(nullptr);
}
inline ScriptValue scriptArg(std::string_view text)
{
    return ScriptValue::fromString(text.data(), text.size(), ScriptValue::Borrow);
}
inline ScriptValue scriptArg(const std::string& text)
{
    return ScriptValue::fromString(text.data(), text.size(), ScriptValue::Borrow);
}
inline ScriptValue scriptArg(CoreObject* object)
{
    return ScriptValue::fromObject(object);
}

} // namespace vesko
