#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

namespace vesko {

// Element type codes of the typed-array views.
enum class ElementType : uint8_t {
    None = 0,
    Uint8 = 1, // also Uint8ClampedArray
    Int8 = 2,
    Uint16 = 3,
    Int16 = 4,
    Uint32 = 5,
    Int32 = 6,
    Float32 = 7,
    Float64 = 8,
    ArrayBuffer = 9,
};

ElementType elementTypeOf(JSTypedArrayType type);

// Only `convertThenBorrow` makes views (see below).
class ViewKey {
    ViewKey() = default;
    template <class View, class Convert, class Use>
    friend decltype(auto) convertThenBorrow(JSContextRef, JSValueRef, Convert&&, Use&&);
};

// The bytes of a typed-array argument for the length of one binding call. Views borrow the
// script array's storage; a plain script array is copied into storage the view owns and frees.
// Anything that does not fit leaves the view empty (null bytes, length 0, type None).
// A binding takes its views after converting the call's other arguments: a conversion can run
// script (valueOf) that shrinks a resizable buffer, and the bytes of a view taken before would
// then reach past the buffer's end. Views are therefore made only by `convertThenBorrow`.
class TypedArrayView {
public:
    TypedArrayView(ViewKey, JSContextRef context, JSValueRef value);
    ~TypedArrayView();
    TypedArrayView(const TypedArrayView&) = delete;
    TypedArrayView& operator=(const TypedArrayView&) = delete;

    void* bytes() const { return m_bytes; }
    size_t byteLength() const { return m_byteLength; }
    ElementType type() const { return m_type; }
    bool ownsBytes() const { return m_owned; }
    bool empty() const { return !m_bytes; }

protected:
    TypedArrayView() = default;
    // Borrows the bytes of `value` when its engine type is accepted by `accept`.
    bool borrow(JSContextRef context, JSValueRef value, bool (*accept)(JSTypedArrayType));
    // A plain array's "length", or -1 when it is no plain array or too long to copy.
    static int64_t plainArrayLength(JSContextRef context, JSValueRef value);

    void* m_bytes { nullptr };
    size_t m_byteLength { 0 };
    ElementType m_type { ElementType::None };
    bool m_owned { false };
};

// The same, for arguments native code writes into.
class TypedArrayOutView : public TypedArrayView {
public:
    TypedArrayOutView(ViewKey key, JSContextRef context, JSValueRef value)
        : TypedArrayView(key, context, value)
    {
    }
};

// An Int32Array, or a plain array converted element by element (truncated, NaN as 0).
class Int32ArrayView : public TypedArrayView {
public:
    Int32ArrayView(ViewKey, JSContextRef context, JSValueRef value);
    const int32_t* data() const { return static_cast<const int32_t*>(m_bytes); }
    size_t size() const { return m_byteLength / sizeof(int32_t); }
};

// A Float32Array, or a plain array converted element by element (NaN as 0).
class Float32ArrayView : public TypedArrayView {
public:
    Float32ArrayView(ViewKey, JSContextRef context, JSValueRef value);
    const float* data() const { return static_cast<const float*>(m_bytes); }
    size_t size() const { return m_byteLength / sizeof(float); }
};

// A Uint8Array or Uint8ClampedArray, or a plain array: zeroed bytes that are written back into
// the array's elements when the view ends.
class Uint8ArrayOutView : public TypedArrayView {
public:
    Uint8ArrayOutView(ViewKey, JSContextRef context, JSValueRef value);
    ~Uint8ArrayOutView();
    uint8_t* data() const { return static_cast<uint8_t*>(m_bytes); }
    size_t size() const { return m_byteLength; }

private:
    JSContextRef m_context { nullptr };
    JSObjectRef m_array { nullptr };
    bool m_plainArray { false };
};

// The one way a binding borrows a typed-array argument: `convert()` reads every other argument
// of the call and returns them in a tuple (any reading can run script that resizes, detaches or
// replaces buffers); only then is the view of `value` taken (null, a missing argument, gives an
// empty view), and `use(view, converted...)` runs with both and gives the result. `use` reads no
// argument itself, and a call borrows one argument. (A braced tuple converts left to right, as
// script would.)
//
//     return convertThenBorrow<Uint8ArrayOutView>(c, argValue(argc, argv, 4),
//         [&] { return std::tuple { argInt(c, argc, argv, 0), argInt(c, argc, argv, 1) }; },
//         [&](Uint8ArrayOutView& out, int32_t x, int32_t y) { ...; return resultNull(c); });
template <class View, class Convert, class Use>
decltype(auto) convertThenBorrow(JSContextRef context, JSValueRef value, Convert&& convert, Use&& use)
{
    auto converted = std::forward<Convert>(convert)();
    View view(ViewKey {}, context, value);
    return std::apply(
        [&](auto&... arguments) -> decltype(auto) { return std::forward<Use>(use)(view, arguments...); },
        converted);
}

// Plain arrays longer than this are not copied into views (a sparse array can claim any length).
constexpr int64_t kMaxPlainArrayViewLength = int64_t(1) << 24;

} // namespace vesko
