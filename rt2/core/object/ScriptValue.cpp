/*
 * Builds, converts and frees tagged script values: the kind tag selects the live payload member,
 * and count holds a string's length, an object array's size or a typed array's byte size.
 * Factories either copy data into malloc'd storage and retain objects, or, with Borrow, keep the
 * caller's pointer and set a flag that destroy skips. Moves leave the source undefined with zero
 * bits. Bad input or failed allocation yields an empty value or a null object.
 */
#include "rt2/core/object/ScriptValue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "rt2/core/object/CoreObject.h"

namespace vesko {

ScriptValue::ScriptValue(ScriptValue&& other) noexcept
    : payload(other.payload)
    , count(other.count)
    , kind(other.kind)
{
    other.payload.bits = 0;
    other.count = 0;
    other.kind = Undefined;
}

ScriptValue& ScriptValue::operator=(ScriptValue&& other) noexcept
{
    // Without the self-check, destroy would free the payload before it is copied back.
    if (this != &other) {
        destroy();
        payload = other.payload;
        count = other.count;
        kind = other.kind;
        other.payload.bits = 0;
        other.count = 0;
        other.kind = Undefined;
    }
    return *this;
}

ScriptValue ScriptValue::fromNumber(double number)
{
    ScriptValue v;
    v.kind = Number;
    v.payload.number = number;
    return v;
}

ScriptValue ScriptValue::fromBool(bool value)
{
    ScriptValue v;
    v.kind = Bool;
    v.payload.bits = value ? 1 : 0;
    return v;
}

ScriptValue ScriptValue::fromName(int index)
{
    ScriptValue v;
    v.kind = InternedName;
    v.payload.bits = static_cast<uint64_t>(index);
    return v;
}

ScriptValue ScriptValue::fromRaw(JSValueRef value)
{
    ScriptValue v;
    v.kind = Raw;
    v.payload.raw = value;
    return v;
}

ScriptValue ScriptValue::fromString(const char* text, CreateFlags flags)
{
    if (!text)
        return fromObject(nullptr);
    return fromString(text, std::strlen(text), flags);
}

ScriptValue ScriptValue::fromString(const char* bytes, size_t length, CreateFlags flags)
{
    ScriptValue v;
    // A null pointer with length 0 is an empty string; a null pointer with a length, or a length
    // beyond 32 bits, becomes a null object.
    if (!bytes && length == 0)
        bytes = "";
    if (!bytes || length > UINT32_MAX)
        return fromObject(nullptr);
    v.count = static_cast<uint32_t>(length);
    // A borrowed string keeps the caller's bytes, which must outlive the value; destroy never
    // frees them.
    if (flags & Borrow) {
        v.kind = String | BorrowedFlag;
        v.payload.text = bytes;
        return v;
    }
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy)
        return fromObject(nullptr);
    std::memcpy(copy, bytes, length);
    copy[length] = '\0';
    v.kind = String;
    v.payload.text = copy;
    return v;
}

ScriptValue ScriptValue::fromObject(CoreObject* object, CreateFlags flags)
{
    ScriptValue v;
    v.kind = Object;
    v.payload.object = object;
    if (flags & Borrow)
        v.kind |= BorrowedFlag;
    else if (object)
        object->retain();
    return v;
}

ScriptValue ScriptValue::fromObjectArray(CoreObject* const* objects, uint32_t count, CreateFlags flags)
{
    ScriptValue v;
    v.kind = ObjectArray | MadeArrayFlag;
    v.count = count;
    // An empty or null array stays an ObjectArray with count 0 and no storage.
    if (count == 0 || !objects) {
        v.count = 0;
        return v;
    }
    if (flags & Borrow) {
        v.kind |= BorrowedFlag;
        v.payload.objects = const_cast<CoreObject**>(objects);
        return v;
    }
    auto* copy = static_cast<CoreObject**>(std::malloc(sizeof(CoreObject*) * count));
    if (!copy) {
        v.count = 0;
        return v;
    }
    // Each non-null element is retained, so the copy holds its own reference to every object.
    for (uint32_t i = 0; i < count; ++i) {
        copy[i] = objects[i];
        if (copy[i])
            copy[i]->retain();
    }
    v.payload.objects = copy;
    return v;
}

ScriptValue ScriptValue::fromTypedArray(uint32_t type, const void* bytes, size_t byteSize, CreateFlags flags)
{
    ScriptValue v;
    v.kind = (type & TypeMask) | MadeArrayFlag;
    // An empty, oversized or null buffer yields the typed kind with count 0 and no bytes.
    if (byteSize == 0 || byteSize > UINT32_MAX || !bytes)
        return v;
    v.count = static_cast<uint32_t>(byteSize);
    if (flags & Borrow) {
        v.kind |= BorrowedFlag;
        v.payload.bytes = const_cast<void*>(bytes);
        return v;
    }
    void* copy = std::malloc(byteSize);
    if (!copy) {
        v.count = 0;
        return v;
    }
    std::memcpy(copy, bytes, byteSize);
    v.payload.bytes = copy;
    return v;
}

double ScriptValue::toNumber() const
{
    switch (type()) {
    case Number:
        return payload.number;
    case String:
        // The text is copied into a terminated string first, since a borrowed one need not end in
        // a terminator; strtod stops at the first bad character, so "12px" gives 12 and "px" gives
        // 0.
        return payload.text ? std::strtod(std::string(payload.text, count).c_str(), nullptr) : 0;
    default:
        return 0;
    }
}

std::string ScriptValue::toString() const
{
    switch (type()) {
    case Undefined:
        return "undefined";
    case Number: {
        char buffer[512];
        // %lf prints six decimals, so 1.5 becomes "1.500000"; a negative snprintf result gives an
        // empty string and a longer one is cut to what fits.
        int n = std::snprintf(buffer, sizeof buffer, "%lf", payload.number);
        return std::string(buffer, n > 0 ? std::min<size_t>(n, sizeof buffer - 1) : 0);
    }
    case Bool:
        return payload.bits ? "true" : "false";
    case String:
        return payload.text ? std::string(payload.text, count) : std::string();
    case Object:
        return payload.object ? "[Object]" : "null";
    default:
        return std::string();
    }
}

bool ScriptValue::toBool() const
{
    switch (type()) {
    case String:
        return false;
    case Bool:
        return payload.bits != 0;
    case Number:
        // A number is true when it is neither zero nor NaN, as in a script.
        return payload.number != 0 && !std::isnan(payload.number);
    case Undefined:
    case Object:
    case InternedName:
    case Raw:
        // For these kinds any non-zero payload is true, so a null object is false.
        return payload.bits != 0;
    default:
        return isTypedArray() ? count != 0 : false;
    }
}

size_t ScriptValue::byteLength() const
{
    switch (type()) {
    case Int8Array:
    case Uint8Array:
    case ArrayBuffer:
        return count;
    case Int16Array:
    case Uint16Array:
        return size_t(count) * 2;
    case Int32Array:
    case Uint32Array:
    case Float32Array:
        return size_t(count) * 4;
    case Float64Array:
        return size_t(count) * 8;
    default:
        return 0;
    }
}

void ScriptValue::destroy()
{
    const uint32_t t = type();
    // Undefined, empty and borrowed values own nothing, so only the payload is cleared.
    if (t == Undefined || payload.bits == 0 || (kind & BorrowedFlag)) {
        payload.bits = 0;
        return;
    }
    if (t == Object) {
        payload.object->release();
    } else if (t == String) {
        std::free(const_cast<char*>(payload.text));
    } else if (kind & 0x80) {
        if (count > 0)
            std::free(payload.bytes);
    } else if (t == ObjectArray) {
        for (uint32_t i = 0; i < count; ++i) {
            if (payload.objects[i])
                payload.objects[i]->release();
        }
        std::free(payload.objects);
    }
    // Clearing the payload makes a second destroy a no-op.
    payload.bits = 0;
}

} // namespace vesko
