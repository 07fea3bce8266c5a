#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

// Integer types a JsonValue is built from as a number (bool and char are not numbers here).
template <typename T>
concept JsonInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>;

// A JSON value that keeps integers, floating-point numbers and texts apart, with the text
// and number conversions the system's callers rely on: description() is what "%@" prints and
// intValue() what a text's or number's intValue gives. Objects keep their keys sorted.
class JsonValue {
public:
    enum class Type { Null, Bool, Int, Double, String, Array, Object };
    using Array = std::vector<JsonValue>;
    using Object = std::map<std::string, JsonValue, std::less<>>;

    // Parsing refuses documents nested deeper than this.
    static constexpr int kMaxDepth = 512;

    JsonValue() = default;
    JsonValue(std::nullptr_t) { }
    JsonValue(bool value);
    template <JsonInteger T> JsonValue(T value)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
            if (value > static_cast<uint64_t>(INT64_MAX)) {
                setDouble(static_cast<double>(value));
                return;
            }
        }
        setInt(static_cast<int64_t>(value));
    }
    JsonValue(double value);
    JsonValue(float value)
        : JsonValue(static_cast<double>(value))
    {
    }
    JsonValue(const char* text);
    JsonValue(std::string text);
    JsonValue(std::string_view text);
    JsonValue(Array items);
    JsonValue(Object members);

    static JsonValue array() { return JsonValue(Array {}); }
    static JsonValue object() { return JsonValue(Object {}); }

    // Strict JSON (UTF-8 checked, nesting limited); nullopt with a reason on failure.
    static std::optional<JsonValue> parse(std::string_view text, std::string* error = nullptr);
    // Compact JSON; NaN and infinities are written as null.
    std::string serialize() const;

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isInt() const { return m_type == Type::Int; }
    bool isDouble() const { return m_type == Type::Double; }
    bool isNumber() const { return m_type == Type::Int || m_type == Type::Double; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }

    // Exact accessors: the value when it has that type, otherwise the given fallback.
    bool asBool(bool fallback = false) const;
    int64_t asInt(int64_t fallback = 0) const; // Int only
    double asDouble(double fallback = 0) const; // Int or Double
    const std::string& asString() const; // "" unless a text

    // Conversions like the system's: a number prints as its number text ("12", "1.5", "3"
    // for 3.0), a bool as "1"/"0", a text as itself, null as "<null>", arrays and objects as
    // compact JSON.
    std::string description() const;
    // A text reads its leading integer ("12abc" -> 12, " -3" -> -3, "abc" -> 0) and clamps
    // to the int range; a number is truncated toward zero and clamped; a bool is 1/0; others 0.
    int intValue() const;
    int64_t longLongValue() const;
    // A text reads its leading decimal number ("1.5x" -> 1.5), otherwise 0.
    double doubleValue() const;
    // A text is true when, after spaces, signs and leading zeros, it starts with Y, y, T, t
    // or a digit 1-9; a number is true when not zero.
    bool boolValue() const;

    // Arrays.
    size_t size() const; // items of an array, members of an object, else 0
    const JsonValue& operator[](size_t index) const; // null when out of range
    const Array& items() const; // empty unless an array
    void push(JsonValue value); // turns a non-array into an empty array first

    // Objects.
    const JsonValue& operator[](std::string_view key) const; // null when absent
    const JsonValue* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const Object& members() const; // empty unless an object
    void set(std::string_view key, JsonValue value); // turns a non-object into an empty object first
    bool erase(std::string_view key);

    bool operator==(const JsonValue& other) const;

private:
    void setInt(int64_t value);
    void setDouble(double value);

    Type m_type = Type::Null;
    bool m_bool = false;
    int64_t m_int = 0;
    double m_double = 0;
    std::string m_string;
    std::shared_ptr<Array> m_array; // copy-on-write
    std::shared_ptr<Object> m_object; // copy-on-write
};

} // namespace platform
