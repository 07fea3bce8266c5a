#include "rt2/script/TypedArrayViews.h"

#include <gtest/gtest.h>

#include "rt2/script/ValueRef.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko {
namespace {

class TypedArrayViewsTest : public test::ScriptTestEngine {
protected:
    void SetUp() override { start(); }
};

TEST_F(TypedArrayViewsTest, AnyTypedArrayIsBorrowedFromItsOffset)
{
    JSValueRef v = evalValue("var b = new ArrayBuffer(12); var f = new Float32Array(b, 4, 2); f[0] = 3.5; f");
    TypedArrayView view(context(), v);
    EXPECT_EQ(view.type(), ElementType::Float32);
    EXPECT_EQ(view.byteLength(), 8u);
    EXPECT_FALSE(view.ownsBytes());
    EXPECT_EQ(static_cast<float*>(view.bytes())[0], 3.5f);

    struct Case {
        const char* code;
        ElementType type;
        size_t length;
    };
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
        TypedArrayOutView out(context(), evalValue(c.code));
        EXPECT_EQ(out.type(), c.type) << c.code;
        EXPECT_EQ(out.byteLength(), c.length) << c.code;
    }
}

TEST_F(TypedArrayViewsTest, PlainArraysAreCopiedWithTruncationAndNaNAsZero)
{
    {
        Int32ArrayView ints(context(), evalValue("[1.9, NaN, -2.5]"));
        ASSERT_EQ(ints.size(), 3u);
        EXPECT_TRUE(ints.ownsBytes());
        EXPECT_EQ(ints.type(), ElementType::Int32);
        EXPECT_EQ(ints.data()[0], 1);
        EXPECT_EQ(ints.data()[1], 0);
        EXPECT_EQ(ints.data()[2], -2);
    }
    Float32ArrayView floats(context(), evalValue("[0.5, 'x', 2]"));
    ASSERT_EQ(floats.size(), 3u);
    EXPECT_EQ(floats.data()[0], 0.5f);
    EXPECT_EQ(floats.data()[1], 0.0f);
    Int32ArrayView typed(context(), evalValue("new Int32Array([7, 8])"));
    EXPECT_FALSE(typed.ownsBytes());
    EXPECT_EQ(typed.data()[1], 8);
    // Wrong typed-array types are not converted.
    Int32ArrayView wrong(context(), evalValue("new Float32Array(2)"));
    EXPECT_TRUE(wrong.empty());
    EXPECT_EQ(wrong.type(), ElementType::None);
}

TEST_F(TypedArrayViewsTest, HugeSparseArraysFailCleanly)
{
    Int32ArrayView ints(context(), evalValue("var a = []; a.length = 4294967295; a"));
    EXPECT_TRUE(ints.empty());
    Uint8ArrayOutView bytes(context(), evalValue("a"));
    EXPECT_TRUE(bytes.empty());
    Float32ArrayView floats(context(), evalValue("var s = []; s[100000000] = 1; s"));
    EXPECT_TRUE(floats.empty());
}

TEST_F(TypedArrayViewsTest, Uint8OutViewWritesBackIntoPlainArrays)
{
    eval("var plain = [9, 9, 9, 9];");
    {
        Uint8ArrayOutView out(context(), evalValue("plain"));
        ASSERT_EQ(out.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(out.data()[i], 0);
        out.data()[0] = 10;
        out.data()[3] = 255;
    }
    EXPECT_EQ(evalText("plain.join(',')"), "10,0,0,255");
    eval("var typed = new Uint8Array(2);");
    {
        Uint8ArrayOutView out(context(), evalValue("typed"));
        EXPECT_FALSE(out.ownsBytes());
        out.data()[1] = 7;
    }
    EXPECT_EQ(evalNumber("typed[1]"), 7);
}

} // namespace
} // namespace vesko
