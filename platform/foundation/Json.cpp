/*
 * Parses JSON text into JsonValue trees through rapidjson's SAX reader, writes them back through
 * its writer, and implements JsonValue's accessors, loose conversions and copy-on-write
 * containers. Parsing feeds reader events to Builder, which keeps a stack of open containers with
 * their pending keys; numbers arrive as text and go through parseNumber, strings and keys through
 * wellFormedText. Serializing walks the tree, writing non-finite doubles as null and repairing
 * ill-formed text. Arrays and objects sit behind shared pointers, so copies share them until push,
 * set or erase copies a shared one.
 */
#include "platform/foundation/Json.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace platform {

namespace {

// Shared null that missed lookups return, so operator[] can hand back a reference.
const JsonValue& nullValue()
{
    static const JsonValue value;
    return value;
}

// Lets asString return a reference for values that are not texts.
const std::string& emptyString()
{
    static const std::string value;
    return value;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Shortest text that reads back as the same double; whole numbers print without a fraction.
std::string numberText(double value)
{
    // NaN and infinities get fixed words; finite values take to_chars' shortest round-trip form,
    // e.g. 0.1 -> "0.1", 1e21 -> "1e+21".
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // 64 bytes is ample; the longest shortest-form double text is about 24 characters.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// The leading integer of a text, the way a text's integer value is read: spaces, an optional
// sign, digits; clamped to the 64-bit range.
int64_t leadingInteger(const std::string& text)
{
    // Trace for " -42x": the space is skipped, '-' sets negative, the digits give 42, 'x' ends the
    // loop, and the result is -42. A text without digits gives 0.
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        unsigned digit = text[i] - '0';
        // Checked before multiplying: magnitude*10+digit exceeds UINT64_MAX exactly when magnitude
        // > (UINT64_MAX-digit)/10. Later digits no longer matter because the result is clamped.
        if (magnitude > (UINT64_MAX - digit) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        if (overflow || magnitude > static_cast<uint64_t>(INT64_MAX) + 1)
            return INT64_MIN;
        // 2^63 can only become INT64_MIN, since negating it as an int64_t would overflow;
        // "-9223372036854775808" takes this branch.
        return magnitude == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN
                                                                 : -static_cast<int64_t>(magnitude);
    }
    if (overflow || magnitude > static_cast<uint64_t>(INT64_MAX))
        return INT64_MAX;
    return static_cast<int64_t>(magnitude);
}

int64_t truncateToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // The literal rounds to 2^63, one past INT64_MAX; converting that or anything larger to
    // int64_t is undefined, so it clamps instead.
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    // -2^63 is exactly INT64_MIN.
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    // The cast truncates toward zero: 2.9 -> 2, -2.9 -> -2.
    return static_cast<int64_t>(value);
}

// The bytes of a text with every ill-formed UTF-8 sequence replaced by U+FFFD. The reader
// turns a lone "\\udc00" escape into the bytes of a surrogate, which no UTF-8 reader accepts;
// replacing them keeps every value parsed writable as JSON that parses again.
std::string wellFormedText(std::string_view text)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    // copied marks how much input has already been moved into out; out stays empty while
    // everything is well formed.
    size_t copied = 0;
    size_t i = 0;
    // Bytes are read as unsigned so the range tests below hold whatever the signedness of char.
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    while (i < text.size()) {
        const uint8_t lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Lead bytes 0x80-0xC1 and 0xF5-0xFF keep length 0 and are replaced one byte at a time.
        size_t length = 0;
        // low and high bound only the second byte. E0 needs A0 or more and F0 needs 90 or more,
        // which refuses overlong forms; ED stops at 9F, which refuses surrogates; F4 stops at 8F,
        // which stays at or below U+10FFFF.
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        size_t valid = 0;
        if (length) {
            valid = 1;
            // Counts well-formed bytes from the lead. Reaching the end of text stops the count, so
            // a sequence cut off at the end is treated as an ill-formed prefix.
            while (valid < length && i + valid < text.size()) {
                const uint8_t next = byte(i + valid);
                // The first continuation (valid == 1) uses the lead's narrowed range; later ones
                // use the plain 80-BF.
                if (next < (valid == 1 ? low : 0x80) || next > (valid == 1 ? high : 0xBF))
                    break;
                ++valid;
            }
        }
        if (length && valid == length) {
            i += length;
            continue;
        }
        // An encoded surrogate (what a lone "\\udc00" escape leaves) stands for one character.
        if (lead == 0xED && i + 2 < text.size() && byte(i + 1) >= 0xA0 && byte(i + 1) <= 0xBF
            && byte(i + 2) >= 0x80 && byte(i + 2) <= 0xBF)
            valid = 3;
        // One replacement for the longest ill-formed prefix, as the Unicode standard advises.
        out.append(text.substr(copied, i - copied));
        // Example: "a", E2, 82, "b". E2 starts a three-byte form, 82 fits, and 'b' stops the count
        // at valid 2, so both bytes become one U+FFFD.
        out.append(kReplacement);
        // For ED A0 80 the loop stops at A0 with valid 1, and the surrogate case raises it to 3. A
        // lead that starts no sequence has valid 0 and still advances by one.
        i += valid ? valid : 1;
        copied = i;
    }
    // Nothing was replaced, so the input comes back unchanged.
    if (copied == 0)
        return std::string(text);
    out.append(text.substr(copied));
    return out;
}

// A JSON number's text (already checked by the reader) as a value: an integer when it has no
// fraction or exponent and fits in 64 bits, otherwise the correctly rounded double. Numbers too
// large for a double are refused; numbers too small for one read as zero.
std::optional<JsonValue> parseNumber(std::string_view text)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // Integral means no '.', 'e' or 'E', so "1.0" and "1e2" take the double path even though their
    // values are whole.
    const bool integral = text.find_first_of(".eE") == std::string_view::npos;
    if (integral) {
        int64_t value = 0;
        // Requiring ptr == last rejects partial reads. An int64 overflow such as
        // "9223372036854775808" fails here and falls through.
        auto result = std::from_chars(first, last, value);
        if (result.ec == std::errc() && result.ptr == last)
            return JsonValue(value);
        // Positive integers up to UINT64_MAX are read as uint64_t. The JsonValue constructor
        // stores those above INT64_MAX as Double.
        if (text.front() != '-') {
            uint64_t unsignedValue = 0;
            result = std::from_chars(first, last, unsignedValue);
            if (result.ec == std::errc() && result.ptr == last)
                return JsonValue(unsignedValue);
        }
    }
    double value = 0;
    // Integers wider than 64 bits also reach this point and become the nearest double.
    auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc() && result.ptr == last)
        return JsonValue(value);
    if (result.ec != std::errc::result_out_of_range)
        return std::nullopt;
    // Out of range either way: decide by the decimal exponent whether it is huge or tiny.
    const bool negative = text.front() == '-';
    const size_t digitsStart = negative ? 1 : 0;
    // min turns npos into text.size() when there is no exponent.
    const size_t mantissaEnd = std::min(text.find_first_of("eE"), text.size());
    std::string_view mantissa = text.substr(digitsStart, mantissaEnd - digitsStart);
    int64_t exponent = 0;
    if (mantissaEnd < text.size()) {
        std::string_view e = text.substr(mantissaEnd + 1);
        bool negativeExponent = !e.empty() && e.front() == '-';
        if (!e.empty() && (e.front() == '-' || e.front() == '+'))
            e.remove_prefix(1);
        for (char c : e) {
            // Capping at 2^40 keeps the accumulator from overflowing on absurdly long exponents,
            // while staying far beyond any double's range.
            exponent = std::min<int64_t>(exponent * 10 + (c - '0'), int64_t(1) << 40);
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    // The position of the first significant digit relative to the decimal point.
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    // Leading zeros and the point are skipped when finding the first significant digit. Trace:
    // mantissa "0.00123" has point 1 and significant 4, so magnitude is -3.
    const size_t significant = mantissa.find_first_not_of("0.");
    int64_t magnitude = 0;
    if (significant != std::string_view::npos)
        magnitude = significant < point ? int64_t(point - significant) : -int64_t(significant - point);
    // A positive sum means the value was too large, and it is refused. Otherwise it underflowed
    // and becomes a zero with the text's sign. Trace: "1e400" gives 1+400 > 0, refused; "-1e-400"
    // gives 1-400, so -0.0.
    if (exponent + magnitude > 0)
        return std::nullopt;
    return JsonValue(negative ? -0.0 : 0.0);
}

// Builds values from the reader's events with an explicit stack, so deep documents cannot
// exhaust the machine stack.
class Builder {
public:
    // Each callback returns true to let the reader go on. A false return aborts the parse, which
    // happens only on excess depth or an out-of-range number.
    bool Null() { return add(JsonValue()); }
    bool Bool(bool b) { return add(JsonValue(b)); }
    bool Int(int i) { return add(JsonValue(i)); }
    bool Uint(unsigned u) { return add(JsonValue(u)); }
    bool Int64(int64_t i) { return add(JsonValue(i)); }
    bool Uint64(uint64_t u) { return add(JsonValue(u)); }
    bool Double(double d) { return add(JsonValue(d)); }
    // Numbers arrive as their text (the reader's own full-precision path fails on some long
    // mantissas with large exponents); integers that fit stay integers, the rest are read as
    // the nearest double.
    bool RawNumber(const char* s, rapidjson::SizeType length, bool)
    {
        std::optional<JsonValue> number = parseNumber(std::string_view(s, length));
        if (!number) {
            // Recorded so parse can replace the reader's generic termination message with a
            // specific reason.
            m_numberOutOfRange = true;
            return false;
        }
        return add(std::move(*number));
    }
    bool String(const char* s, rapidjson::SizeType length, bool)
    {
        return add(JsonValue(wellFormedText(std::string_view(s, length))));
    }
    bool StartObject() { return open(JsonValue::object()); }
    bool Key(const char* s, rapidjson::SizeType length, bool)
    {
        // The key waits in the innermost object's slot until its value arrives through add.
        m_keys.back() = wellFormedText(std::string_view(s, length));
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(JsonValue::array()); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool tooDeep() const { return m_tooDeep; }
    bool numberOutOfRange() const { return m_numberOutOfRange; }
    JsonValue takeResult() { return std::move(m_result); }

private:
    bool add(JsonValue value)
    {
        // With no open container, the value is the document root.
        if (m_stack.empty()) {
            m_result = std::move(value);
            return true;
        }
        JsonValue& parent = m_stack.back();
        // Otherwise the value joins the innermost container, under the key just stored when it is
        // an object. set overwrites, so a duplicate key keeps its last value.
        if (parent.isArray())
            parent.push(std::move(value));
        else
            parent.set(m_keys.back(), std::move(value));
        return true;
    }
    bool open(JsonValue container)
    {
        // The check runs before pushing, so at most kMaxDepth containers are ever open; the next
        // StartObject or StartArray fails.
        if (static_cast<int>(m_stack.size()) >= JsonValue::kMaxDepth) {
            m_tooDeep = true;
            return false;
        }
        m_stack.push_back(std::move(container));
        // Each open container gets a key slot, keeping m_keys as long as m_stack.
        m_keys.emplace_back();
        return true;
    }
    bool close()
    {
        // The finished container is popped first, then handed to add, which attaches it to its
        // parent or makes it the root.
        JsonValue done = std::move(m_stack.back());
        m_stack.pop_back();
        m_keys.pop_back();
        return add(std::move(done));
    }

    std::vector<JsonValue> m_stack;
    std::vector<std::string> m_keys;
    JsonValue m_result;
    bool m_tooDeep = false;
    bool m_numberOutOfRange = false;
};

// Recurses once per nesting level. Objects come out in the map's sorted key order.
void write(rapidjson::Writer<rapidjson::StringBuffer>& writer, const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::Type::Null:
        writer.Null();
        break;
    case JsonValue::Type::Bool:
        writer.Bool(value.asBool());
        break;
    case JsonValue::Type::Int:
        // Every Int is written as a 64-bit integer, so large values keep all their digits.
        writer.Int64(value.asInt());
        break;
    case JsonValue::Type::Double:
        // JSON has no NaN or infinity, so non-finite doubles are written as null.
        if (std::isfinite(value.asDouble()))
            writer.Double(value.asDouble());
        else
            writer.Null();
        break;
    case JsonValue::Type::String: {
        // Values built from raw bytes may hold ill-formed UTF-8; the output must stay JSON.
        const std::string text = wellFormedText(value.asString());
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        break;
    }
    case JsonValue::Type::Array:
        writer.StartArray();
        for (const auto& item : value.items())
            write(writer, item);
        writer.EndArray();
        break;
    case JsonValue::Type::Object:
        writer.StartObject();
        for (const auto& [key, member] : value.members()) {
            // Keys go through the same repair as string values.
            const std::string text = wellFormedText(key);
            writer.Key(text.data(), static_cast<rapidjson::SizeType>(text.size()));
            write(writer, member);
        }
        writer.EndObject();
        break;
    }
}

} // namespace

JsonValue::JsonValue(bool value)
    : m_type(Type::Bool)
    , m_bool(value)
{
}

JsonValue::JsonValue(double value)
{
    setDouble(value);
}

// A null pointer gives a Null value instead of being read.
JsonValue::JsonValue(const char* text)
    : m_type(text ? Type::String : Type::Null)
    , m_string(text ? text : "")
{
}

JsonValue::JsonValue(std::string text)
    : m_type(Type::String)
    , m_string(std::move(text))
{
}

JsonValue::JsonValue(std::string_view text)
    : m_type(Type::String)
    , m_string(text)
{
}

// The new container's shared pointer has use count 1, so the first push or set changes it without
// copying.
JsonValue::JsonValue(Array items)
    : m_type(Type::Array)
    , m_array(std::make_shared<Array>(std::move(items)))
{
}

JsonValue::JsonValue(Object members)
    : m_type(Type::Object)
    , m_object(std::make_shared<Object>(std::move(members)))
{
}

void JsonValue::setInt(int64_t value)
{
    m_type = Type::Int;
    m_int = value;
}

void JsonValue::setDouble(double value)
{
    m_type = Type::Double;
    m_double = value;
}

std::optional<JsonValue> JsonValue::parse(std::string_view text, std::string* error)
{
    Builder builder;
    rapidjson::Reader reader;
    rapidjson::MemoryStream memory(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    // Iterative parsing keeps the reader from recursing. Encoding validation rejects ill-formed
    // UTF-8 input, and numbers-as-strings sends every number to RawNumber.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag
        | rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::ParseResult result = reader.Parse<flags>(stream, builder);
    if (!result) {
        // Builder's flags are checked first because the reader reports a handler's abort only as a
        // termination code. A too-deep document reads as "nesting too deep at offset N".
        if (error) {
            char where[32];
            std::snprintf(where, sizeof(where), " at offset %zu", result.Offset());
            *error = builder.tooDeep()       ? "nesting too deep"
                : builder.numberOutOfRange() ? "number too big to be stored in double"
                                             : rapidjson::GetParseError_En(result.Code());
            *error += where;
        }
        return std::nullopt;
    }
    return builder.takeResult();
}

std::string JsonValue::serialize() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    write(writer, *this);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool JsonValue::asBool(bool fallback) const
{
    return m_type == Type::Bool ? m_bool : fallback;
}

int64_t JsonValue::asInt(int64_t fallback) const
{
    return m_type == Type::Int ? m_int : fallback;
}

double JsonValue::asDouble(double fallback) const
{
    // An Int widens to double; magnitudes above 2^53 round to the nearest double.
    if (m_type == Type::Int)
        return static_cast<double>(m_int);
    return m_type == Type::Double ? m_double : fallback;
}

const std::string& JsonValue::asString() const
{
    return m_type == Type::String ? m_string : emptyString();
}

std::string JsonValue::description() const
{
    switch (m_type) {
    case Type::Null:
        return "<null>";
    case Type::Bool:
        return m_bool ? "1" : "0";
    case Type::Int:
        return std::to_string(m_int);
    case Type::Double:
        return numberText(m_double);
    case Type::String:
        return m_string;
    case Type::Array:
    case Type::Object:
        // Containers print as their compact JSON.
        return serialize();
    }
    return {};
}

int64_t JsonValue::longLongValue() const
{
    switch (m_type) {
    case Type::Bool:
        return m_bool ? 1 : 0;
    case Type::Int:
        return m_int;
    case Type::Double:
        // Doubles truncate toward zero with clamping, and texts read their leading integer.
        return truncateToInt64(m_double);
    case Type::String:
        return leadingInteger(m_string);
    default:
        return 0;
    }
}

int JsonValue::intValue() const
{
    int64_t value = longLongValue();
    // The 64-bit value is clamped into int, e.g. "5000000000" -> INT_MAX.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double JsonValue::doubleValue() const
{
    switch (m_type) {
    case Type::Bool:
        return m_bool ? 1 : 0;
    case Type::Int:
        return static_cast<double>(m_int);
    case Type::Double:
        return m_double;
    case Type::String: {
        // Only the decimal form: no hexadecimal floats, no "inf"/"nan" words.
        size_t i = 0;
        // Finds the longest decimal prefix: spaces, sign, digits, an optional fraction, then an
        // exponent only if digits follow it. Trace: "1.5e+x" stops after "1.5" and gives 1.5.
        while (i < m_string.size() && isSpace(m_string[i]))
            ++i;
        size_t start = i;
        if (i < m_string.size() && (m_string[i] == '+' || m_string[i] == '-'))
            ++i;
        bool digits = false;
        while (i < m_string.size() && m_string[i] >= '0' && m_string[i] <= '9')
            ++i, digits = true;
        if (i < m_string.size() && m_string[i] == '.') {
            ++i;
            while (i < m_string.size() && m_string[i] >= '0' && m_string[i] <= '9')
                ++i, digits = true;
        }
        // A lone sign or point, or text without digits, reads as 0.
        if (!digits)
            return 0;
        if (i < m_string.size() && (m_string[i] == 'e' || m_string[i] == 'E')) {
            size_t j = i + 1;
            if (j < m_string.size() && (m_string[j] == '+' || m_string[j] == '-'))
                ++j;
            if (j < m_string.size() && m_string[j] >= '0' && m_string[j] <= '9') {
                while (j < m_string.size() && m_string[j] >= '0' && m_string[j] <= '9')
                    ++j;
                i = j;
            }
        }
        const char* first = m_string.data() + start;
        // from_chars refuses a leading '+' but accepts '-', so only '+' is skipped.
        if (*first == '+')
            ++first;
        double value = 0;
        auto result = std::from_chars(first, m_string.data() + i, value);
        if (result.ec == std::errc::result_out_of_range)
            return *first == '-' ? -HUGE_VAL : HUGE_VAL;
        return value;
    }
    default:
        return 0;
    }
}

bool JsonValue::boolValue() const
{
    switch (m_type) {
    case Type::Bool:
        return m_bool;
    case Type::Int:
        return m_int != 0;
    case Type::Double:
        return m_double != 0;
    case Type::String: {
        size_t i = 0;
        while (i < m_string.size() && isSpace(m_string[i]))
            ++i;
        if (i < m_string.size() && (m_string[i] == '+' || m_string[i] == '-'))
            ++i;
        while (i < m_string.size() && m_string[i] == '0')
            ++i;
        // Only spaces, signs and zeros means false. Likewise "0.5" stops at '.', which is not a
        // listed character, so it is false, while "007" reaches '7' and is true.
        if (i == m_string.size())
            return false;
        char c = m_string[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default:
        return false;
    }
}

size_t JsonValue::size() const
{
    if (m_type == Type::Array)
        return m_array->size();
    if (m_type == Type::Object)
        return m_object->size();
    return 0;
}

const JsonValue& JsonValue::operator[](size_t index) const
{
    // Non-arrays and indexes past the end get the shared null.
    if (m_type != Type::Array || index >= m_array->size())
        return nullValue();
    return (*m_array)[index];
}

const JsonValue::Array& JsonValue::items() const
{
    static const Array empty;
    return m_type == Type::Array ? *m_array : empty;
}

void JsonValue::push(JsonValue value)
{
    // A non-array is replaced by an empty array, dropping what it held. A shared array is copied
    // first, so other copies keep their old items.
    if (m_type != Type::Array)
        *this = array();
    else if (m_array.use_count() > 1)
        m_array = std::make_shared<Array>(*m_array);
    m_array->push_back(std::move(value));
}

const JsonValue& JsonValue::operator[](std::string_view key) const
{
    const JsonValue* found = find(key);
    return found ? *found : nullValue();
}

const JsonValue* JsonValue::find(std::string_view key) const
{
    if (m_type != Type::Object)
        return nullptr;
    auto it = m_object->find(key);
    return it == m_object->end() ? nullptr : &it->second;
}

const JsonValue::Object& JsonValue::members() const
{
    static const Object empty;
    return m_type == Type::Object ? *m_object : empty;
}

void JsonValue::set(std::string_view key, JsonValue value)
{
    if (m_type != Type::Object)
        *this = object();
    else if (m_object.use_count() > 1)
        m_object = std::make_shared<Object>(*m_object);
    // find takes the string_view directly because Object's std::less<> compares transparently.
    auto it = m_object->find(key);
    if (it != m_object->end())
        it->second = std::move(value);
    else
        m_object->emplace(std::string(key), std::move(value));
}

bool JsonValue::erase(std::string_view key)
{
    if (m_type != Type::Object)
        return false;
    auto it = m_object->find(key);
    if (it == m_object->end())
        return false;
    // The copy happens only once the key is known to be present. find runs again because the old
    // iterator points into the shared map, not into the copy.
    if (m_object.use_count() > 1) {
        m_object = std::make_shared<Object>(*m_object);
        it = m_object->find(key);
    }
    m_object->erase(it);
    return true;
}

bool JsonValue::operator==(const JsonValue& other) const
{
    // Types must match, so Int 1 and Double 1.0 are unequal.
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::Null:
        return true;
    case Type::Bool:
        return m_bool == other.m_bool;
    case Type::Int:
        return m_int == other.m_int;
    case Type::Double:
        // Plain double comparison: NaN never equals itself, and 0.0 equals -0.0.
        return m_double == other.m_double;
    case Type::String:
        return m_string == other.m_string;
    case Type::Array:
        // The same pointer means shared storage, which is equal without walking it; otherwise the
        // elements are compared recursively.
        return m_array == other.m_array || *m_array == *other.m_array;
    case Type::Object:
        return m_object == other.m_object || *m_object == *other.m_object;
    }
    return false;
}

} // namespace platform
