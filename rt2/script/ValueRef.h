#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstdint>
#include <string>

namespace vesko {

// ---- Value encoding ----
//
// Numbers, booleans, null and undefined can be read and made straight from the engine's 64-bit
// value words, without a call (and its lock) per value. That path is only taken after a self-test
// at engine start found the raw words and the engine's own make/to-number calls in agreement on a
// table of values; otherwise every operation goes through the public calls.

struct ValueEncoding {
    bool raw { false };
    uint32_t numberTag { 0 }; // upper half of the word of the number 0
    uint64_t doubleOffset { 0 }; // added to a double's bits to make its word
};

// Learns the encoding of this engine and runs the self-test; returns whether the raw path is on.
bool probeValueEncoding(JSContextRef context);
const ValueEncoding& valueEncoding();
// For tests: force the public path even when the self-test passed.
void setRawValueEncodingEnabled(bool enabled);

// A script number for `x`: the integer form when `x` is integral, fits in 32 bits and is not -0,
// else the double form (NaN canonicalised).
JSValueRef encodeNumber(JSContextRef context, double x);
JSValueRef encodeBool(JSContextRef context, bool value);

// Truncates toward zero and keeps the low 32 bits (NaN and infinities give 0), without
// undefined behaviour for any double.
int32_t doubleToInt32(double value);

// ---- Values ----

// A script context and a script value: the unit of the value layer. Failures print a fixed line
// and the exception text to the standard output and return an empty or default value. The empty
// value (null pointer) reads as null. A read that the engine throws in (toNumber, toInt, the
// string conversions without an `exception` argument, get, getAt) inside a binding call ends
// that call instead (ScriptCallGuard.h): the exception becomes the call's own.
class ValueRef {
public:
    ValueRef(JSContextRef context, JSValueRef value)
        : context(context)
        , value(value)
    {
    }

    bool toBool() const;
    double toNumber() const; // NaN stays NaN; a throw outside a binding call reads as 0
    int32_t toInt() const;
    JSType typeOf() const;
    bool isUndefined() const;
    bool isNull() const; // also the empty value
    bool isNumber() const;
    bool isObject() const;
    bool isFunction() const;
    JSObjectRef asObject() const; // the value when it is an object, else null
    bool isArray() const;

    JSValueRef get(const char* name) const;
    JSValueRef get(JSStringRef name) const;
    void set(
        const char* name, JSValueRef v, JSPropertyAttributes attributes = kJSPropertyAttributeNone) const;
    void set(
        JSStringRef name, JSValueRef v, JSPropertyAttributes attributes = kJSPropertyAttributeNone) const;
    JSValueRef getAt(unsigned index) const;
    void setAt(unsigned index, JSValueRef v) const;

    // The engine's string conversion; the caller releases the string. With `exception` the
    // caller takes the exception, otherwise it is printed. Never null.
    JSStringRef stringCopy(JSValueRef* exception = nullptr) const;
    std::string toUtf8(JSValueRef* exception = nullptr) const;
    // JSON text without indentation; empty on an exception.
    std::string toJSON(JSValueRef* exception = nullptr) const;

    JSValueRef call(
        JSObjectRef thisObject, size_t argc, const JSValueRef* argv, JSValueRef* exception = nullptr) const;
    // Calls property `name` with `this` = this value when it is a function; else nothing.
    JSValueRef callMethod(
        const char* name, size_t argc, const JSValueRef* argv, JSValueRef* exception = nullptr) const;
    JSObjectRef construct(size_t argc, const JSValueRef* argv, JSValueRef* exception = nullptr) const;

    // The engine typed-array type (kJSTypedArrayTypeNone for anything else, BigInt arrays too).
    JSTypedArrayType typedArrayType(bool report = false) const;
    // Bytes and byte length of an ArrayBuffer or typed array (a view's bytes start at its byte
    // offset). Leaves the outputs as they are for anything else.
    void typedArrayBytes(void** bytes, size_t* byteLength) const;

    // Appends the text of this value as an exception: its string conversion, the source position
    // of a SyntaxError and the stack lines.
    void exceptionText(std::string& out) const;
    std::string exceptionText() const;
    void printException() const;

    JSContextRef context;
    JSValueRef value;
};

// A script array of `count` values; an exception is printed and gives null.
JSObjectRef makeArray(JSContextRef context, size_t count, const JSValueRef* values);

// A typed array of `type` (or an ArrayBuffer) over `byteSize` bytes. Borrowed: over `bytes`
// themselves, which the caller keeps valid; otherwise over a copy that the engine frees.
JSObjectRef makeTypedArray(
    JSContextRef context, JSTypedArrayType type, const void* bytes, size_t byteSize, bool borrowed);
// An ArrayBuffer that takes over `bytes` (from malloc; null when byteSize is 0) without copying
// them; the engine frees them, also when no buffer could be made.
JSObjectRef makeArrayBufferAdopting(JSContextRef context, void* bytes, size_t byteSize);

// The current script stack as "    at" lines, skipping the first `skip` frames.
void stackText(JSContextRef context, std::string& out, int skip);

// Formats one engine stack text ("name@location" lines) as "    at" lines.
void appendStackLines(const std::string& stack, std::string& out, int skip);

} // namespace vesko
