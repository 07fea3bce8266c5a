/*
 * Converts between ScriptValue and JavaScriptCore values in both directions. toScript builds the
 * engine value for the stored type. fromScript converts to a kind the caller names; for Request,
 * it converts to the kind fromScriptAuto picks from the value's own type. Script objects become
 * native objects through CoreObject::fromScript, which uses a wrapper's native object or an
 * already recorded handle before making a new one. Typed arrays come back holding a pointer into
 * the engine's own bytes rather than a copy.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/InternedNames.h"
#include "rt2/script/ScriptHandles.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ValueRef.h"

namespace vesko {

namespace {

// Pairs an engine array type with its element size in bytes; kTypedKinds is indexed by type minus
// Int8Array.
struct TypedKind {
    JSTypedArrayType engineType;
    uint32_t elementSize;
};

// ScriptValue types 0x80 to 0x88, in order.
constexpr TypedKind kTypedKinds[] = {
    { kJSTypedArrayTypeInt8Array, 1 },
    { kJSTypedArrayTypeUint8Array, 1 },
    { kJSTypedArrayTypeInt16Array, 2 },
    { kJSTypedArrayTypeUint16Array, 2 },
    { kJSTypedArrayTypeInt32Array, 4 },
    { kJSTypedArrayTypeUint32Array, 4 },
    { kJSTypedArrayTypeFloat32Array, 4 },
    { kJSTypedArrayTypeFloat64Array, 8 },
    { kJSTypedArrayTypeArrayBuffer, 1 },
};

bool isTypedType(uint32_t type)
{
    return type >= ScriptValue::Int8Array && type <= ScriptValue::ArrayBuffer;
}

uint32_t typedTypeOf(JSTypedArrayType engineType)
{
    // Clamped byte arrays read as Uint8Array, since their bytes have the same layout.
    if (engineType == kJSTypedArrayTypeUint8ClampedArray)
        return ScriptValue::Uint8Array;
    for (uint32_t i = 0; i < 9; ++i) {
        if (kTypedKinds[i].engineType == engineType)
            return ScriptValue::Int8Array + i;
    }
    // Zero means the value is not a typed array or buffer, and fromScriptAuto tests it as false.
    return 0;
}

// Plain arrays longer than this are refused rather than walked (a sparse array can claim a
// length of four billion).
constexpr uint32_t kMaxObjectArrayLength = 1u << 24;

ScriptValue borrowedTypedArray(uint32_t type, JSContextRef context, JSValueRef value)
{
    void* bytes = nullptr;
    size_t byteLength = 0;
    ValueRef(context, value).typedArrayBytes(&bytes, &byteLength);
    ScriptValue result;
    result.kind = type | ScriptValue::BorrowedFlag;
    const uint32_t elementSize = kTypedKinds[type - ScriptValue::Int8Array].elementSize;
    // For example, a 12-byte Float32Array gives a count of 3.
    const size_t count = byteLength / elementSize;
    // A null pointer, an empty view or more than UINT32_MAX elements leaves only the kind set,
    // with payload and count as the default ScriptValue has them.
    if (bytes && count > 0 && count <= UINT32_MAX) {
        result.payload.bytes = bytes;
        result.count = static_cast<uint32_t>(count);
    }
    return result;
}

} // namespace

JSValueRef ScriptValue::toScript(JSContextRef context) const
{
    const uint32_t t = type();
    switch (t) {
    case Number:
        return encodeNumber(context, payload.number);
    case Bool:
        return encodeBool(context, payload.bits != 0);
    case String: {
        // A null text becomes an empty string, whatever count holds.
        ScriptString s(std::string_view(payload.text ? payload.text : "", payload.text ? count : 0));
        return JSValueMakeString(context, s);
    }
    case Object:
        if (!payload.object)
            return JSValueMakeNull(context);
        if (JSObjectRef wrapper = CoreObject::getScriptObject(context, payload.object))
            return wrapper;
        return JSValueMakeNull(context);
    case InternedName:
        return JSValueMakeString(context, internedName(static_cast<int>(payload.bits)));
    case Raw:
        // A raw value is returned only when kind carries no flag bits besides its type; otherwise
        // the result is undefined.
        if ((kind & ~TypeMask) == 0 && payload.raw)
            return payload.raw;
        return JSValueMakeUndefined(context);
    case ObjectArray: {
        std::vector<JSValueRef> elements(count);
        for (uint32_t i = 0; i < count; ++i) {
            CoreObject* object = payload.objects ? payload.objects[i] : nullptr;
            JSObjectRef wrapper = CoreObject::getScriptObject(context, object);
            // Null entries, and objects with no wrapper, become null elements, so the array keeps
            // its length.
            elements[i] = wrapper ? static_cast<JSValueRef>(wrapper) : JSValueMakeNull(context);
        }
        JSObjectRef array = makeArray(context, elements.size(), elements.data());
        return array ? static_cast<JSValueRef>(array) : JSValueMakeUndefined(context);
    }
    default:
        if (isTypedType(t)) {
            const TypedKind& typed = kTypedKinds[t - Int8Array];
            // count is widened to size_t before it is multiplied by the element size. The borrowed
            // flag goes to makeTypedArray with the bytes.
            const size_t byteSize = size_t(count) * typed.elementSize;
            JSObjectRef array = makeTypedArray(
                context, typed.engineType, payload.bytes, payload.bytes ? byteSize : 0, kind & BorrowedFlag);
            return array ? static_cast<JSValueRef>(array) : JSValueMakeUndefined(context);
        }
        return JSValueMakeUndefined(context);
    }
}

ScriptValue ScriptValue::fromScript(uint32_t requestedKind, JSContextRef context, JSValueRef value)
{
    // A null value, such as ScriptFunctionHandle::call passes after an exception, converts as
    // undefined.
    if (!value)
        value = JSValueMakeUndefined(context);
    ValueRef ref(context, value);
    switch (requestedKind) {
    case Request:
        return fromScriptAuto(context, value);
    case Number: {
        const double d = ref.toNumber();
        // NaN becomes 0, for example from undefined or a non-numeric string.
        return fromNumber(std::isnan(d) ? 0 : d);
    }
    case Bool:
        return fromBool(ref.toBool());
    case String: {
        std::string text = ref.toUtf8();
        return fromString(text.data(), text.size());
    }
    case Object: {
        ScriptValue v;
        v.kind = Object;
        v.payload.object = CoreObject::fromScript(context, value); // the reference belongs to the value
        return v;
    }
    case Raw:
        return fromRaw(value);
    case ObjectArray: {
        ScriptValue v;
        // Every return in this case carries MadeArrayFlag, including the empty results for
        // non-arrays and for refused lengths.
        v.kind = ObjectArray | MadeArrayFlag;
        if (!ref.isArray())
            return v;
        const double length = ValueRef(context, ref.get(internedName(NameLength))).toNumber();
        // The negated test also rejects NaN and zero. The cap is 16,777,216 entries.
        if (!(length > 0) || length > kMaxObjectArrayLength)
            return v;
        const auto count = static_cast<uint32_t>(length);
        // calloc starts every slot as null. Each slot then owns the reference that
        // CoreObject::fromScript returns, and that reference is null for non-object elements.
        auto* objects = static_cast<CoreObject**>(std::calloc(count, sizeof(CoreObject*)));
        if (!objects)
            return v;
        for (uint32_t i = 0; i < count; ++i)
            objects[i] = CoreObject::fromScript(context, ref.getAt(i));
        v.payload.objects = objects;
        v.count = count;
        return v;
    }
    default:
        if (isTypedType(requestedKind)) {
            const uint32_t actual = typedTypeOf(ref.typedArrayType());
            // Only an exact type match borrows bytes. For example, asking for a Float32Array and
            // getting a Uint8Array yields the requested kind with the borrowed flag set and no
            // bytes.
            if (actual == requestedKind)
                return borrowedTypedArray(requestedKind, context, value);
            ScriptValue v;
            v.kind = requestedKind | BorrowedFlag;
            return v;
        }
        return ScriptValue();
    }
}

ScriptValue ScriptValue::fromScriptAuto(JSContextRef context, JSValueRef value)
{
    ValueRef ref(context, value);
    switch (ref.typeOf()) {
    case kJSTypeUndefined:
        return ScriptValue();
    case kJSTypeNull:
        // Null becomes a null object, while undefined stays the default ScriptValue.
        return fromObject(nullptr);
    case kJSTypeBoolean:
        return fromBool(ref.toBool());
    case kJSTypeNumber: {
        const double d = ref.toNumber();
        return fromNumber(std::isnan(d) ? 0 : d);
    }
    case kJSTypeString:
        return fromScript(String, context, value);
    case kJSTypeObject:
        // Typed arrays and ArrayBuffers are checked first, so they borrow their bytes instead of
        // becoming object handles.
        if (const uint32_t typed = typedTypeOf(ref.typedArrayType()))
            return borrowedTypedArray(typed, context, value);
        return fromScript(Object, context, value);
    default:
        // Symbols and BigInts have no native form.
        return ScriptValue();
    }
}

CoreObject* CoreObject::fromScript(JSContextRef context, JSValueRef value)
{
    JSObjectRef object = ValueRef(context, value).asObject();
    if (!object)
        return nullptr;
    // The global object's private data is the engine, not a native object.
    if (object != JSContextGetGlobalObject(context)) {
        if (auto* native = static_cast<CoreObject*>(JSObjectGetPrivate(object))) {
            native->retain();
            return native;
        }
    }
    // An object with no native data reuses the handle recorded in the map, so a script object
    // keeps one handle while that handle lives.
    if (ScriptHandle* handle = findScriptHandle(object)) {
        handle->retain();
        return handle;
    }
    if (JSObjectIsFunction(context, object))
        return ScriptFunctionHandle::create(context, object);
    return ScriptObjectHandle::create(context, object);
}

} // namespace vesko
