/*
 * Turns a script argument into bytes native code can read or write. A typed array of an accepted
 * type is borrowed in place. Otherwise a plain array no longer than kMaxPlainArrayViewLength is
 * copied into malloc'd storage that the view owns and frees. Each constructor tries borrow with
 * its own type filter first, then falls back to plainArrayLength and an element-by-element copy; a
 * value that fits neither leaves the view empty. Uint8ArrayOutView copies nothing in: it hands out
 * zeroed bytes and writes them into the plain array's elements from its destructor.
 */
#include "rt2/script/TypedArrayViews.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "rt2/script/InternedNames.h"
#include "rt2/script/ValueRef.h"

namespace vesko {

// Both Uint8 engine kinds share the Uint8 code; any type not listed, including None, maps to
// ElementType::None.
ElementType elementTypeOf(JSTypedArrayType type)
{
    switch (type) {
    case kJSTypedArrayTypeUint8Array:
    case kJSTypedArrayTypeUint8ClampedArray:
        return ElementType::Uint8;
    case kJSTypedArrayTypeInt8Array:
        return ElementType::Int8;
    case kJSTypedArrayTypeUint16Array:
        return ElementType::Uint16;
    case kJSTypedArrayTypeInt16Array:
        return ElementType::Int16;
    case kJSTypedArrayTypeUint32Array:
        return ElementType::Uint32;
    case kJSTypedArrayTypeInt32Array:
        return ElementType::Int32;
    case kJSTypedArrayTypeFloat32Array:
        return ElementType::Float32;
    case kJSTypedArrayTypeFloat64Array:
        return ElementType::Float64;
    case kJSTypedArrayTypeArrayBuffer:
        return ElementType::ArrayBuffer;
    default:
        return ElementType::None;
    }
}

TypedArrayView::TypedArrayView(ViewKey, JSContextRef context, JSValueRef value)
{
    // The base view accepts every typed array and ArrayBuffer, refusing only
    // kJSTypedArrayTypeNone.
    borrow(context, value, [](JSTypedArrayType type) { return type != kJSTypedArrayTypeNone; });
}

TypedArrayView::~TypedArrayView()
{
    if (m_owned)
        std::free(m_bytes);
}

// Returns false with the members untouched when the value is null or its type is refused, so a
// constructor can fall back to copying.
bool TypedArrayView::borrow(JSContextRef context, JSValueRef value, bool (*accept)(JSTypedArrayType))
{
    if (!value)
        return false;
    ValueRef ref(context, value);
    const JSTypedArrayType type = ref.typedArrayType();
    if (type == kJSTypedArrayTypeNone || !accept(type))
        return false;
    void* bytes = nullptr;
    size_t length = 0;
    ref.typedArrayBytes(&bytes, &length);
    m_bytes = bytes;
    // When the engine gives no bytes the length is forced to 0, but the type is still set and true
    // is returned, so no copy is tried.
    m_byteLength = bytes ? length : 0;
    m_type = elementTypeOf(type);
    return true;
}

namespace {

struct FreeBytes {
    void operator()(void* bytes) const { std::free(bytes); }
};
using MallocBuffer = std::unique_ptr<void, FreeBytes>;

} // namespace

int64_t TypedArrayView::plainArrayLength(JSContextRef context, JSValueRef value)
{
    if (!value)
        return -1;
    ValueRef ref(context, value);
    if (!ref.isArray())
        return -1;
    const double length = ValueRef(context, ref.get(internedName(NameLength))).toNumber();
    // The negated test also rejects NaN. A length of exactly 1 << 24 passes and one more fails; a
    // fractional length such as 2.5 truncates to 2.
    if (!(length >= 0) || length > double(kMaxPlainArrayViewLength))
        return -1;
    return static_cast<int64_t>(length);
}

Int32ArrayView::Int32ArrayView(ViewKey, JSContextRef context, JSValueRef value)
{
    if (borrow(context, value, [](JSTypedArrayType type) { return type == kJSTypedArrayTypeInt32Array; }))
        return;
    const int64_t length = plainArrayLength(context, value);
    if (length < 0)
        return;
    // Held until every element is read: a read that throws ends the binding call here.
    MallocBuffer buffer(std::malloc(length ? size_t(length) * sizeof(int32_t) : 1));
    auto* data = static_cast<int32_t*>(buffer.get());
    // Failed allocation leaves the view empty. For length 0 the one-byte request gives non-null
    // bytes, so an empty plain array yields a view that is not empty() but has size 0.
    if (!data)
        return;
    ValueRef array(context, value);
    for (int64_t i = 0; i < length; ++i)
        data[i] = ValueRef(context, array.getAt(static_cast<unsigned>(i))).toInt();
    // The view takes ownership only after every element has been read.
    m_bytes = buffer.release();
    m_byteLength = size_t(length) * sizeof(int32_t);
    m_type = ElementType::Int32;
    m_owned = true;
}

Float32ArrayView::Float32ArrayView(ViewKey, JSContextRef context, JSValueRef value)
{
    if (borrow(context, value, [](JSTypedArrayType type) { return type == kJSTypedArrayTypeFloat32Array; }))
        return;
    const int64_t length = plainArrayLength(context, value);
    if (length < 0)
        return;
    MallocBuffer buffer(std::malloc(length ? size_t(length) * sizeof(float) : 1));
    auto* data = static_cast<float*>(buffer.get());
    if (!data)
        return;
    ValueRef array(context, value);
    for (int64_t i = 0; i < length; ++i) {
        const double d = ValueRef(context, array.getAt(static_cast<unsigned>(i))).toNumber();
        // NaN becomes 0; any other number is narrowed to float.
        data[i] = std::isnan(d) ? 0.0f : static_cast<float>(d);
    }
    m_bytes = buffer.release();
    m_byteLength = size_t(length) * sizeof(float);
    m_type = ElementType::Float32;
    m_owned = true;
}

Uint8ArrayOutView::Uint8ArrayOutView(ViewKey, JSContextRef context, JSValueRef value)
{
    if (borrow(context, value, [](JSTypedArrayType type) {
            return type == kJSTypedArrayTypeUint8Array || type == kJSTypedArrayTypeUint8ClampedArray;
        }))
        return;
    const int64_t length = plainArrayLength(context, value);
    if (length < 0)
        return;
    // calloc zeroes the bytes, so elements native code leaves unwritten go back to the array as 0.
    auto* data = static_cast<uint8_t*>(std::calloc(length ? size_t(length) : 1, 1));
    if (!data)
        return;
    m_bytes = data;
    m_byteLength = size_t(length);
    m_type = ElementType::Uint8;
    m_owned = true;
    m_context = context;
    // The context and array object are kept for the destructor's write-back.
    m_array = ValueRef(context, value).asObject();
    m_plainArray = true;
}

Uint8ArrayOutView::~Uint8ArrayOutView()
{
    // A borrowed typed array was written in place, and a failed copy keeps m_plainArray false, so
    // neither has anything to write back.
    if (!m_plainArray || !m_array)
        return;
    ValueRef array(m_context, m_array);
    const auto* data = static_cast<const uint8_t*>(m_bytes);
    // Each byte is stored back as a number at the same index, from first to last.
    for (size_t i = 0; i < m_byteLength; ++i)
        array.setAt(static_cast<unsigned>(i), encodeNumber(m_context, data[i]));
}

} // namespace vesko
