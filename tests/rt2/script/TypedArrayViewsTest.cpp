/*
 * Checks the views that hand script arrays to native code. convertThenBorrow first runs the
 * function that converts the call's other arguments. Only then does it take the view of the array
 * value, and it calls the use function with the view followed by the converted values, so the view
 * sees whatever those conversions did to the buffer. A view either points at a typed array's own
 * bytes or owns a copy made from a plain array. Wrong element types, unsupported values, missing
 * arguments and arrays too large to copy give an empty view.
 */
#include "rt2/script/TypedArrayViews.h"

#include <gtest/gtest.h>
#include <tuple>

#include "rt2/script/ValueRef.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko {
namespace {

class TypedArrayViewsTest : public test::ScriptTestEngine {
protected:
    // Every test gets a freshly started engine.
    void SetUp() override { start(); }

    // Runs `use` with the view of `value` (a call without other arguments).
    template <class View, class Use> void borrow(JSValueRef value, Use use)
    {
        // The converter returns an empty tuple, so use receives the view alone.
        convertThenBorrow<View>(
            context(), value, [] { return std::tuple {}; }, use);
    }
};

TEST_F(TypedArrayViewsTest, AnyTypedArrayIsBorrowedFromItsOffset)
{
    // A Float32Array at byte offset 4 with 2 elements: bytes() points 4 bytes into b, so element 0
    // is the 3.5 written, and byteLength is 2 * 4 = 8.
    JSValueRef v = evalValue("var b = new ArrayBuffer(12); var f = new Float32Array(b, 4, 2); f[0] = 3.5; f");
    borrow<TypedArrayView>(v, [](const TypedArrayView& view) {
        EXPECT_EQ(view.type(), ElementType::Float32);
        EXPECT_EQ(view.byteLength(), 8u);
        EXPECT_FALSE(view.ownsBytes());
        EXPECT_EQ(static_cast<float*>(view.bytes())[0], 3.5f);
    });

    struct Case {
        const char* code;
        ElementType type;
        size_t length;
    };
    // Each case gives the type and byte length of the out view. Uint8ClampedArray reads as Uint8,
    // Uint32Array(2) is 2 * 4 = 8 bytes, and an ArrayBuffer has its own type. BigUint64Array,
    // plain arrays, strings and null give None with 0 bytes.
    const Case cases[] = {
        { "new Uint8ClampedArray(3)", ElementType::Uint8, 3 },
        { "new Int8Array(2)", ElementType::Int8, 2 },
        { "new Uint32Array(2)", ElementType::Uint32, 8 },
        { "new Float64Array(1)", ElementType::Float64, 8 },
        { "new ArrayBuffer(5)", ElementType::ArrayBuffer, 5 },
        { "new BigUint64Array(2)", ElementType::None, 0 },
        { "[1, 2]", ElementType::None, 0 },
        { "'text'", ElementType::None, 0 },
        { "null", ElementType::None, 0 },
    };
    for (const Case& c : cases) {
        borrow<TypedArrayOutView>(evalValue(c.code), [&](const TypedArrayOutView& out) {
            EXPECT_EQ(out.type(), c.type) << c.code;
            EXPECT_EQ(out.byteLength(), c.length) << c.code;
        });
    }
    // A missing argument is no bytes.
    borrow<TypedArrayView>(nullptr, [](const TypedArrayView& view) { EXPECT_TRUE(view.empty()); });
}

TEST_F(TypedArrayViewsTest, PlainArraysAreCopiedWithTruncationAndNaNAsZero)
{
    // The plain array is copied into storage the view owns, and each element is truncated toward
    // zero: 1.9 becomes 1, -2.5 becomes -2, and NaN becomes 0.
    borrow<Int32ArrayView>(evalValue("[1.9, NaN, -2.5]"), [](const Int32ArrayView& ints) {
        ASSERT_EQ(ints.size(), 3u);
        EXPECT_TRUE(ints.ownsBytes());
        EXPECT_EQ(ints.type(), ElementType::Int32);
        EXPECT_EQ(ints.data()[0], 1);
        EXPECT_EQ(ints.data()[1], 0);
        EXPECT_EQ(ints.data()[2], -2);
    });
    // The string 'x' converts to NaN, which is stored as 0.
    borrow<Float32ArrayView>(evalValue("[0.5, 'x', 2]"), [](const Float32ArrayView& floats) {
        ASSERT_EQ(floats.size(), 3u);
        EXPECT_EQ(floats.data()[0], 0.5f);
        EXPECT_EQ(floats.data()[1], 0.0f);
    });
    // A typed array of the matching type is borrowed in place, not copied.
    borrow<Int32ArrayView>(evalValue("new Int32Array([7, 8])"), [](const Int32ArrayView& typed) {
        EXPECT_FALSE(typed.ownsBytes());
        EXPECT_EQ(typed.data()[1], 8);
    });
    // Wrong typed-array types are not converted.
    borrow<Int32ArrayView>(evalValue("new Float32Array(2)"), [](const Int32ArrayView& wrong) {
        EXPECT_TRUE(wrong.empty());
        EXPECT_EQ(wrong.type(), ElementType::None);
    });
}

TEST_F(TypedArrayViewsTest, HugeSparseArraysFailCleanly)
{
    // A length of 2^32 - 1 with no elements cannot be copied, so both the in view and the out view
    // come back empty.
    borrow<Int32ArrayView>(evalValue("var a = []; a.length = 4294967295; a"),
        [](const Int32ArrayView& ints) { EXPECT_TRUE(ints.empty()); });
    borrow<Uint8ArrayOutView>(
        evalValue("a"), [](const Uint8ArrayOutView& bytes) { EXPECT_TRUE(bytes.empty()); });
    // A single element at index 100000000 makes the array too long to copy, so the view is empty.
    borrow<Float32ArrayView>(evalValue("var s = []; s[100000000] = 1; s"),
        [](const Float32ArrayView& floats) { EXPECT_TRUE(floats.empty()); });
}

TEST_F(TypedArrayViewsTest, Uint8OutViewWritesBackIntoPlainArrays)
{
    eval("var plain = [9, 9, 9, 9];");
    // For a plain array the out view starts as zeros, not the array's 9s, and after use returns
    // everything in it is written back, so the untouched middle entries also become 0.
    borrow<Uint8ArrayOutView>(evalValue("plain"), [](const Uint8ArrayOutView& out) {
        ASSERT_EQ(out.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(out.data()[i], 0);
        out.data()[0] = 10;
        out.data()[3] = 255;
    });
    EXPECT_EQ(evalText("plain.join(',')"), "10,0,0,255");
    eval("var typed = new Uint8Array(2);");
    // A Uint8Array is not copied: the write lands in its own bytes.
    borrow<Uint8ArrayOutView>(evalValue("typed"), [](const Uint8ArrayOutView& out) {
        EXPECT_FALSE(out.ownsBytes());
        out.data()[1] = 7;
    });
    EXPECT_EQ(evalNumber("typed[1]"), 7);
}

// The view is taken after the call's other arguments: a valueOf that shrinks or detaches the
// buffer is seen by the view, and the arguments convert left to right.
TEST_F(TypedArrayViewsTest, ViewsAreTakenAfterTheOtherArgumentsConvert)
{
    // data sits on a resizable 64-byte buffer. shrink's valueOf resizes the buffer to 4 bytes and
    // detach's transfers it away; each appends a letter to order.
    eval("var order = ''; var data = new Uint8Array(new ArrayBuffer(64, { maxByteLength: 64 }));"
         "var shrink = { valueOf: function () { order += 's'; data.buffer.resize(4); return 5; } };"
         "var detach = { valueOf: function () { order += 'd'; data.buffer.transfer(); return 6; } };");
    JSValueRef shrink = evalValue("shrink");
    JSValueRef after = evalValue("({ valueOf: function () { order += 'a'; return 7; } })");
    JSValueRef data = evalValue("data");
    // The converter reads shrink and then after; only once both have run is the view taken, so it
    // sees 4 bytes and order is "sa".
    convertThenBorrow<TypedArrayView>(
        context(), data,
        [&] {
            return std::tuple { ValueRef(context(), shrink).toInt(), ValueRef(context(), after).toInt() };
        },
        [](const TypedArrayView& view, int32_t first, int32_t second) {
            EXPECT_EQ(view.byteLength(), 4u);
            EXPECT_EQ(first, 5);
            EXPECT_EQ(second, 7);
        });
    EXPECT_EQ(evalText("order"), "sa");

    // (A buffer once borrowed is pinned by the engine and can no longer be detached: a fresh one.)
    JSValueRef detach = evalValue("data = new Uint8Array(8); detach");
    convertThenBorrow<Uint8ArrayOutView>(
        context(), evalValue("data"), [&] { return std::tuple { ValueRef(context(), detach).toInt() }; },
        [](const Uint8ArrayOutView& view, int32_t) {
            EXPECT_TRUE(view.empty());
            EXPECT_EQ(view.size(), 0u);
        });
}

} // namespace
} // namespace vesko
