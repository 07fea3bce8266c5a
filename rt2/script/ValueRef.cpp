/*
 * Wraps a script context and value in ValueRef, which adds reads, property access, conversions,
 * calls, typed-array access and exception text on top of the engine's public C calls. Numbers,
 * booleans, null and undefined can take a raw path once probeValueEncoding has learned the
 * engine's word layout and checked it against the engine. Every fast path reads the shared
 * g_encoding that the probe fills, and until the probe passes they all use the public calls.
 * Engine exceptions go to the caller, to scriptReadThrew for reads, or to printException. Free
 * functions make arrays, typed arrays and stack texts.
 */
#include "rt2/script/ValueRef.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rt2/core/Log.h"
#include "rt2/script/ScriptCallGuard.h"
#include "rt2/script/ScriptString.h"

namespace vesko {

namespace {

// Filled by probeValueEncoding and read by every raw encode and decode; raw stays false until the
// probe passes.
ValueEncoding g_encoding;
// Cleared by setRawValueEncodingEnabled; while false, a probe that passes still leaves the raw
// path off.
bool g_rawAllowed = true;
// Non-zero while exceptionText runs, so an exception raised while formatting another one prints a
// marker instead of recursing.
int g_exceptionDepth = 0;

// Fixed words of the immediate values. The probe checks each one against the engine, both ways,
// before the raw path relies on it.
constexpr uint64_t kNull = 2;
constexpr uint64_t kFalse = 6;
constexpr uint64_t kTrue = 7;
constexpr uint64_t kUndefined = 10;
// Every NaN is encoded as this one pattern plus the offset, so NaNs of any payload give a single
// word. The probe checks that the engine makes the same word.
constexpr uint64_t kCanonicalNaN = 0x7ff8000000000000ull;

inline uint64_t word(JSValueRef v)
{
    return reinterpret_cast<uint64_t>(v);
}
inline JSValueRef fromWord(uint64_t w)
{
    return reinterpret_cast<JSValueRef>(w);
}

inline bool rawOn()
{
    return g_encoding.raw;
}

// A word is a number when its upper half shares any bit with the tag, and an integer only when it
// has all of the tag's bits.
inline bool rawIsNumber(uint64_t w)
{
    return (uint32_t(w >> 32) & g_encoding.numberTag) != 0;
}
inline bool rawIsInt(uint64_t w)
{
    return (uint32_t(w >> 32) & g_encoding.numberTag) == g_encoding.numberTag;
}
// An integer keeps its value in the low 32 bits. A double is recovered by subtracting the offset
// that rawEncode added.
inline double rawToDouble(uint64_t w)
{
    if (rawIsInt(w))
        return static_cast<int32_t>(static_cast<uint32_t>(w));
    return std::bit_cast<double>(w - g_encoding.doubleOffset);
}

uint64_t rawEncode(double x)
{
    // The range check comes first because casting an out-of-range double to int32_t is undefined
    // behaviour.
    if (x >= -2147483648.0 && x <= 2147483647.0) {
        const auto i = static_cast<int32_t>(x);
        // -0.0 equals 0 after the cast, so signbit sends it to the double form, where its sign
        // survives.
        if (static_cast<double>(i) == x && !(i == 0 && std::signbit(x)))
            return (uint64_t(g_encoding.numberTag) << 32) | static_cast<uint32_t>(i);
    }
    if (std::isnan(x))
        return kCanonicalNaN + g_encoding.doubleOffset;
    return std::bit_cast<uint64_t>(x) + g_encoding.doubleOffset;
}

void printFailure(const char* line, JSContextRef context, JSValueRef exception)
{
    logPrint(LOG_ERROR, "%s", line);
    ValueRef(context, exception).printException();
}

// What the engine threw goes to the caller when the caller asked for it, else it is printed
// (after `line`, when given). True when something was thrown.
bool passException(JSContextRef context, JSValueRef thrown, JSValueRef* exception, const char* line = nullptr)
{
    if (!thrown)
        return false;
    if (exception)
        *exception = thrown;
    else if (line)
        printFailure(line, context, thrown);
    else
        ValueRef(context, thrown).printException();
    return true;
}

// Compares bit for bit, so 0.0 and -0.0 differ, while any two NaNs count as equal whatever their
// payload.
bool sameNumber(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

} // namespace

bool probeValueEncoding(JSContextRef context)
{
    // The tag and offset are derived from the word of 0 alone. Only the table check below shows
    // whether they hold for other values.
    const uint64_t e = word(JSValueMakeNumber(context, 0));
    ValueEncoding probe;
    probe.numberTag = uint32_t(e >> 32);
    probe.doubleOffset = e ^ (e << 1);
    g_encoding = probe;
    // A failed or repeated probe therefore leaves the raw path off until this test passes.
    g_encoding.raw = false;
    // A zero tag would make rawIsNumber false for every word, so the raw path could not work at
    // all.
    if (probe.numberTag == 0)
        return false;

    // The raw path must agree with the engine, both ways, on every value of this table.
    const double table[] = { 0.0, -0.0, 1.0, -1.0, 0.5, NAN, INFINITY, -INFINITY, 2147483648.0, -2147483649.0,
        2147483647.0, -2147483648.0, 1e300, -1e-300 };
    bool agree = true;
    for (double x : table) {
        const JSValueRef made = JSValueMakeNumber(context, x);
        // Four checks per value: our word equals the engine's, the engine's word reads as a
        // number, it decodes to x, and the engine converts our word back to x.
        if (rawEncode(x) != word(made) || !rawIsNumber(word(made)) || !sameNumber(rawToDouble(word(made)), x)
            || !sameNumber(JSValueToNumber(context, fromWord(rawEncode(x)), nullptr), x)) {
            agree = false;
            break;
        }
    }
    // The immediate words must match what the engine makes, and the engine must read them back as
    // the same values.
    agree = agree && word(JSValueMakeNull(context)) == kNull
        && word(JSValueMakeUndefined(context)) == kUndefined
        && word(JSValueMakeBoolean(context, true)) == kTrue
        && word(JSValueMakeBoolean(context, false)) == kFalse && JSValueIsNull(context, fromWord(kNull))
        && JSValueIsUndefined(context, fromWord(kUndefined)) && JSValueToBoolean(context, fromWord(kTrue))
        && !JSValueToBoolean(context, fromWord(kFalse));
    g_encoding.raw = agree && g_rawAllowed;
    return g_encoding.raw;
}

const ValueEncoding& valueEncoding()
{
    return g_encoding;
}

// Disabling turns the raw path off at once. Enabling only lets the next probe turn it on.
void setRawValueEncodingEnabled(bool enabled)
{
    g_rawAllowed = enabled;
    if (!enabled)
        g_encoding.raw = false;
}

JSValueRef encodeNumber(JSContextRef context, double x)
{
    if (rawOn())
        return fromWord(rawEncode(x));
    return JSValueMakeNumber(context, x);
}

JSValueRef encodeBool(JSContextRef context, bool value)
{
    if (rawOn())
        return fromWord(value ? kTrue : kFalse);
    return JSValueMakeBoolean(context, value);
}

// Example: 4294967297.5 truncates to 4294967297, which is out of range, and fmod leaves 1. For
// -2147483649.0, fmod gives -2147483649, and adding 4294967296 gives 2147483647.
int32_t doubleToInt32(double value)
{
    if (!std::isfinite(value))
        return 0;
    double t = std::trunc(value);
    if (t >= -2147483648.0 && t <= 2147483647.0)
        return static_cast<int32_t>(t);
    // fmod keeps the sign of t, so a negative remainder is moved into 0..4294967295 before the
    // unsigned cast wraps it into int32.
    double m = std::fmod(t, 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

// ---- Tests and conversions ----

bool ValueRef::toBool() const
{
    // The empty value reads as null, which is false.
    if (!value)
        return false;
    if (rawOn()) {
        const uint64_t w = word(value);
        if (rawIsNumber(w)) {
            if (rawIsInt(w))
                return static_cast<uint32_t>(w) != 0;
            const double d = rawToDouble(w);
            return d != 0 && !std::isnan(d);
        }
        // Non-number words below 16 are taken as the immediate constants. Only the true word is
        // truthy, so null, undefined and false all give false.
        if (w < 16)
            return w == kTrue;
    }
    return JSValueToBoolean(context, value);
}

double ValueRef::toNumber() const
{
    if (!value)
        return 0;
    if (rawOn()) {
        const uint64_t w = word(value);
        if (rawIsNumber(w))
            return rawToDouble(w);
        if (w < 16)
            return w == kTrue ? 1 : 0;
    }
    JSValueRef exception = nullptr;
    double d = JSValueToNumber(context, value, &exception);
    if (exception) {
        // Inside a binding call this ends the call with the exception.
        scriptReadThrew(context, exception);
        return 0;
    }
    return d;
}

int32_t ValueRef::toInt() const
{
    if (!value)
        return 0;
    if (rawOn()) {
        const uint64_t w = word(value);
        // An integer word is read straight from its low 32 bits. Every other value goes through
        // toNumber, so a throwing conversion gives 0 here too.
        if (rawIsInt(w))
            return static_cast<int32_t>(static_cast<uint32_t>(w));
    }
    return doubleToInt32(toNumber());
}

JSType ValueRef::typeOf() const
{
    if (!value)
        return kJSTypeNull;
    if (rawOn()) {
        const uint64_t w = word(value);
        if (rawIsNumber(w))
            return kJSTypeNumber;
        if (w < 16) {
            // Word 0 is treated like the empty value. Any other small word that is neither null
            // nor a boolean is taken as undefined.
            if (w == 0 || w == kNull)
                return kJSTypeNull;
            if (w == kTrue || w == kFalse)
                return kJSTypeBoolean;
            return kJSTypeUndefined;
        }
    }
    return JSValueGetType(context, value);
}

bool ValueRef::isUndefined() const
{
    return typeOf() == kJSTypeUndefined;
}
bool ValueRef::isNull() const
{
    return typeOf() == kJSTypeNull;
}
bool ValueRef::isNumber() const
{
    return typeOf() == kJSTypeNumber;
}

bool ValueRef::isObject() const
{
    if (!value)
        return false;
    if (rawOn()) {
        const uint64_t w = word(value);
        // Numbers and immediate words are never objects, so the engine is not asked.
        if (rawIsNumber(w) || w < 16)
            return false;
    }
    return JSValueIsObject(context, value);
}

bool ValueRef::isFunction() const
{
    JSObjectRef object = asObject();
    return object && JSObjectIsFunction(context, object);
}

JSObjectRef ValueRef::asObject() const
{
    // An object reference is the same pointer as its value, so a value that passed the check is
    // cast in place.
    return isObject() ? const_cast<JSObjectRef>(value) : nullptr;
}

bool ValueRef::isArray() const
{
    return isObject() && JSValueIsArray(context, value);
}

// ---- Properties ----

JSValueRef ValueRef::get(const char* name) const
{
    ScriptString n(name);
    // The temporary ScriptString lives until the lookup returns.
    return get(n.get());
}

JSValueRef ValueRef::get(JSStringRef name) const
{
    JSObjectRef object = asObject();
    if (!object)
        return nullptr;
    JSValueRef exception = nullptr;
    JSValueRef result = JSObjectGetProperty(context, object, name, &exception);
    if (exception) {
        // The exception first goes to an active binding call, then it is printed as well; the
        // caller sees null.
        scriptReadThrew(context, exception);
        printFailure("Failed to get property", context, exception);
        return nullptr;
    }
    return result;
}

void ValueRef::set(const char* name, JSValueRef v, JSPropertyAttributes attributes) const
{
    ScriptString n(name);
    set(n.get(), v, attributes);
}

void ValueRef::set(JSStringRef name, JSValueRef v, JSPropertyAttributes attributes) const
{
    JSObjectRef object = asObject();
    if (!object)
        return;
    JSValueRef exception = nullptr;
    // An empty value is stored as script null rather than passed to the engine as a null pointer.
    JSObjectSetProperty(context, object, name, v ? v : JSValueMakeNull(context), attributes, &exception);
    // Writes only print their exception. Unlike reads, they do not end a binding call.
    if (exception)
        printFailure("Failed to set property", context, exception);
}

JSValueRef ValueRef::getAt(unsigned index) const
{
    JSObjectRef object = asObject();
    if (!object)
        return nullptr;
    JSValueRef exception = nullptr;
    JSValueRef result = JSObjectGetPropertyAtIndex(context, object, index, &exception);
    if (exception) {
        scriptReadThrew(context, exception);
        printFailure("Failed to get property", context, exception);
        return nullptr;
    }
    return result;
}

void ValueRef::setAt(unsigned index, JSValueRef v) const
{
    JSObjectRef object = asObject();
    if (!object)
        return;
    JSValueRef exception = nullptr;
    JSObjectSetPropertyAtIndex(context, object, index, v ? v : JSValueMakeNull(context), &exception);
    if (exception)
        printFailure("Failed to set property", context, exception);
}

// ---- Texts ----

JSStringRef ValueRef::stringCopy(JSValueRef* exception) const
{
    JSValueRef localException = nullptr;
    // An empty value converts as script null, giving the text "null".
    JSStringRef s = JSValueToStringCopy(context, value ? value : JSValueMakeNull(context), &localException);
    // With no caller to take it, a throw counts as a read inside a binding call, and any partial
    // string is released.
    if (localException && !exception) {
        if (s)
            JSStringRelease(s);
        scriptReadThrew(context, localException);
        s = nullptr;
    }
    // When the caller gave no pointer, this also prints the exception after the fixed line.
    passException(context, localException, exception, "Failed toString");
    // A failed conversion becomes an empty string.
    if (!s)
        s = JSStringCreateWithCharacters(nullptr, 0);
    return s;
}

std::string ValueRef::toUtf8(JSValueRef* exception) const
{
    // adopt takes over the release of the copied string.
    ScriptString s = ScriptString::adopt(stringCopy(exception));
    return s.utf8();
}

std::string ValueRef::toJSON(JSValueRef* exception) const
{
    JSValueRef localException = nullptr;
    // An indentation of 0 gives compact text.
    JSStringRef json
        = JSValueCreateJSONString(context, value ? value : JSValueMakeNull(context), 0, &localException);
    ScriptString s = ScriptString::adopt(json);
    // On an exception an empty text is returned, and s still releases whatever string the engine
    // made.
    return passException(context, localException, exception) ? std::string() : s.utf8();
}

// ---- Calls ----

JSValueRef ValueRef::call(
    JSObjectRef thisObject, size_t argc, const JSValueRef* argv, JSValueRef* exception) const
{
    JSObjectRef function = asObject();
    // A non-function gives null without touching `exception`, so null alone does not tell a throw
    // apart from no call.
    if (!function || !JSObjectIsFunction(context, function))
        return nullptr;
    JSValueRef localException = nullptr;
    JSValueRef result = JSObjectCallAsFunction(context, function, thisObject, argc, argv, &localException);
    return passException(context, localException, exception) ? nullptr : result;
}

JSValueRef ValueRef::callMethod(
    const char* name, size_t argc, const JSValueRef* argv, JSValueRef* exception) const
{
    JSObjectRef object = asObject();
    if (!object)
        return nullptr;
    // get prints and gives null when the lookup throws, and null is not a function, so nothing is
    // called.
    ValueRef method(context, get(name));
    if (!method.isFunction())
        return nullptr;
    // The object the method was read from becomes `this`.
    return method.call(object, argc, argv, exception);
}

JSObjectRef ValueRef::construct(size_t argc, const JSValueRef* argv, JSValueRef* exception) const
{
    JSObjectRef constructor = asObject();
    if (!constructor || !JSObjectIsConstructor(context, constructor))
        return nullptr;
    JSValueRef localException = nullptr;
    JSObjectRef result = JSObjectCallAsConstructor(context, constructor, argc, argv, &localException);
    return passException(context, localException, exception) ? nullptr : result;
}

// ---- Typed arrays ----

JSTypedArrayType ValueRef::typedArrayType(bool report) const
{
    if (!isObject())
        return kJSTypedArrayTypeNone;
    JSValueRef exception = nullptr;
    JSTypedArrayType type = JSValueGetTypedArrayType(context, value, &exception);
    if (exception) {
        if (report)
            printFailure("Failed typedArrayType", context, exception);
        return kJSTypedArrayTypeNone;
    }
    // 64-bit integer arrays have no native element type here.
    if (type > kJSTypedArrayTypeNone)
        return kJSTypedArrayTypeNone;
    return type;
}

void ValueRef::typedArrayBytes(void** bytes, size_t* byteLength) const
{
    const JSTypedArrayType type = typedArrayType(true);
    if (type == kJSTypedArrayTypeNone)
        return;
    // typedArrayType returned something other than None, so the value is an object here.
    JSObjectRef object = const_cast<JSObjectRef>(value);
    JSValueRef exception = nullptr;
    if (type == kJSTypedArrayTypeArrayBuffer) {
        void* ptr = JSObjectGetArrayBufferBytesPtr(context, object, &exception);
        // Each later engine call is skipped once one has thrown, so a single check covers the
        // chain. A zero-length buffer reports no pointer.
        size_t length = exception ? 0 : JSObjectGetArrayBufferByteLength(context, object, &exception);
        if (exception) {
            ValueRef(context, exception).printException();
            return;
        }
        *bytes = length ? ptr : nullptr;
        *byteLength = length;
        return;
    }
    // Same chaining as above. Example: a 16-byte view 8 bytes into its buffer gives base + 8 and
    // 16.
    size_t length = JSObjectGetTypedArrayByteLength(context, object, &exception);
    size_t offset = exception ? 0 : JSObjectGetTypedArrayByteOffset(context, object, &exception);
    void* base = exception ? nullptr : JSObjectGetTypedArrayBytesPtr(context, object, &exception);
    if (exception) {
        ValueRef(context, exception).printException();
        return;
    }
    // The engine hands out the start of the backing buffer; a view starts `offset` bytes in.
    *bytes = base && length ? static_cast<char*>(base) + offset : nullptr;
    *byteLength = length;
}

// ---- Exception and stack texts ----

void appendStackLines(const std::string& stack, std::string& out, int skip)
{
    size_t start = 0;
    int lineNumber = 0;
    // The `<=` lets a last line with no newline be read. After a trailing newline, start equals
    // the size, the line is empty and the loop stops.
    while (start <= stack.size()) {
        size_t end = stack.find('\n', start);
        if (end == std::string::npos)
            end = stack.size();
        std::string line = stack.substr(start, end - start);
        // An empty line also ends the walk, so any frames after a blank line are dropped.
        if (line.empty())
            break;
        // The first `skip` lines are counted but not written.
        if (lineNumber++ >= skip) {
            size_t at = line.find('@');
            if (at == std::string::npos) {
                out += "    at " + line + "\n";
            } else {
                out += "    at " + line.substr(0, at) + " (" + line.substr(at + 1) + ")\n";
            }
        }
        start = end + 1;
    }
}

void ValueRef::exceptionText(std::string& out) const
{
    // A conversion or get below can throw and print, which lands back here; this guard breaks that
    // loop.
    if (g_exceptionDepth != 0) {
        out += "[!!recursive exception!!]\n";
        return;
    }
    ++g_exceptionDepth;
    out += toUtf8();
    out += "\n";
    if (isObject()) {
        ValueRef name(context, get("name"));
        // Only SyntaxError objects get a position line.
        if (name.toUtf8() == "SyntaxError") {
            std::string url = ValueRef(context, get("sourceURL")).toUtf8();
            ValueRef urlValue(context, get("sourceURL"));
            // toUtf8 turns a missing URL into the text "undefined" or "null", so those are
            // cleared.
            if (urlValue.isUndefined() || urlValue.isNull())
                url.clear();
            const int line = ValueRef(context, get("line")).toInt();
            const int column = ValueRef(context, get("column")).toInt();
            // A position of 0:0 with no URL says nothing and is left out.
            if (line != 0 || column != 0 || !url.empty()) {
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, ":%d:%d\n", line, column);
                out += url + buffer;
            }
        }
        appendStackLines(ValueRef(context, get("stack")).toUtf8(), out, 0);
    }
    // Reset rather than decremented, since only the outermost call gets past the guard.
    g_exceptionDepth = 0;
}

std::string ValueRef::exceptionText() const
{
    std::string out;
    exceptionText(out);
    return out;
}

void ValueRef::printException() const
{
    std::string text = exceptionText();
    // Trailing newlines are stripped because the text goes out as one log entry.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    logPrint(LOG_ERROR, "%s", text.c_str());
}

// ---- Making arrays ----

JSObjectRef makeArray(JSContextRef context, size_t count, const JSValueRef* values)
{
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeArray(context, count, values, &exception);
    if (exception) {
        printFailure("Failed to make array.", context, exception);
        return nullptr;
    }
    return array;
}

namespace {
// Deallocator for the malloc copies made here; the context argument is always passed as null.
void freeBytes(void* bytes, void*)
{
    std::free(bytes);
}
// Empty arrays and borrowed bytes point here or at the caller's memory; nothing is freed.
alignas(16) char g_emptyBytes[16];
} // namespace

JSObjectRef makeTypedArray(
    JSContextRef context, JSTypedArrayType type, const void* bytes, size_t byteSize, bool borrowed)
{
    // kJSTypedArrayTypeNone and every type after it are refused.
    if (type >= kJSTypedArrayTypeNone)
        return nullptr;
    void* storage;
    JSTypedArrayBytesDeallocator deallocator = nullptr;
    // Empty or missing bytes share the static buffer with no deallocator, so nothing is ever freed
    // for them.
    if (byteSize == 0 || !bytes) {
        storage = g_emptyBytes;
        byteSize = 0;
    } else if (borrowed) {
        storage = const_cast<void*>(bytes);
    } else {
        // The copy is handed to the engine together with freeBytes, which releases it.
        storage = std::malloc(byteSize);
        if (!storage)
            return nullptr;
        std::memcpy(storage, bytes, byteSize);
        deallocator = freeBytes;
    }
    JSValueRef exception = nullptr;
    JSObjectRef result = type == kJSTypedArrayTypeArrayBuffer
        ? JSObjectMakeArrayBufferWithBytesNoCopy(context, storage, byteSize, deallocator, nullptr, &exception)
        : JSObjectMakeTypedArrayWithBytesNoCopy(
            context, type, storage, byteSize, deallocator, nullptr, &exception);
    if (exception || !result) {
        // The engine took the storage over when it made the buffer, and frees it itself.
        if (exception)
            ValueRef(context, exception).printException();
        return nullptr;
    }
    return result;
}

JSObjectRef makeArrayBufferAdopting(JSContextRef context, void* bytes, size_t byteSize)
{
    // free(nullptr) does nothing, so a null pointer and a zero size both end in an empty buffer.
    if (!bytes || byteSize == 0) {
        std::free(bytes);
        return makeTypedArray(context, kJSTypedArrayTypeArrayBuffer, nullptr, 0, false);
    }
    JSValueRef exception = nullptr;
    // No copy is made: freeBytes releases the caller's malloc block through the engine's
    // deallocator.
    JSObjectRef result
        = JSObjectMakeArrayBufferWithBytesNoCopy(context, bytes, byteSize, freeBytes, nullptr, &exception);
    if (exception || !result) {
        if (exception)
            ValueRef(context, exception).printException();
        return nullptr;
    }
    return result;
}

void stackText(JSContextRef context, std::string& out, int skip)
{
    // An Error made here carries the current script stack. Its message is empty because only the
    // stack is read.
    JSValueRef message = JSValueMakeString(context, ScriptString(""));
    JSValueRef exception = nullptr;
    JSObjectRef error = JSObjectMakeError(context, 1, &message, &exception);
    if (!error || exception)
        return;
    // If the Error could not be made, nothing is appended.
    appendStackLines(ValueRef(context, ValueRef(context, error).get("stack")).toUtf8(), out, skip);
}

} // namespace vesko
