/*
 * Tests ScriptValue, a tagged value for undefined, numbers, bools, text, names, objects, object
 * arrays and typed arrays. Factories copy the given bytes unless passed Borrow, in which case they
 * keep the caller's pointer and set a flag. Object values take one reference each unless borrowed,
 * and destruction, moves and reassignment release what a value owns. The tests pin down the text,
 * bool and number conversions, the byte lengths and this ownership.
 */
#include "rt2/core/object/ScriptValue.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "rt2/core/object/CoreObject.h"

namespace vesko {
namespace {

struct Counted : CoreObject {
    explicit Counted(bool* destroyed)
        : destroyed(destroyed)
    {
    }
    ~Counted() override { *destroyed = true; }
    bool* destroyed;
};

TEST(ScriptValueTest, TextForms)
{
    struct Case {
        ScriptValue value;
        const char* text;
    };
    // Numbers print with six decimals, null objects as null, and names as empty text.
    Case cases[] = {
        { ScriptValue::undefined(), "undefined" },
        { ScriptValue::fromNumber(2.5), "2.500000" },
        { ScriptValue::fromNumber(1), "1.000000" },
        { ScriptValue::fromBool(false), "false" },
        { ScriptValue::fromBool(true), "true" },
        { ScriptValue::fromString("text"), "text" },
        { ScriptValue::fromObject(nullptr), "null" },
        { ScriptValue::fromName(3), "" },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.value.toString(), std::string(c.text)) << c.value.kind;
    // With an explicit length, the text keeps all three bytes, including the NUL in the middle.
    EXPECT_EQ(ScriptValue::fromString("h\0i", 3).toString(), std::string("h\0i", 3));
}

TEST(ScriptValueTest, BoolAndNumberForms)
{
    EXPECT_FALSE(ScriptValue::fromString("true").toBool()); // a text is never true
    EXPECT_TRUE(ScriptValue::fromBool(true).toBool());
    EXPECT_FALSE(ScriptValue::undefined().toBool());
    EXPECT_FALSE(ScriptValue::fromObject(nullptr).toBool());
    // Numbers follow the script rule: non-zero and not NaN.
    EXPECT_TRUE(ScriptValue::fromNumber(2).toBool());
    EXPECT_TRUE(ScriptValue::fromNumber(-0.5).toBool());
    EXPECT_FALSE(ScriptValue::fromNumber(0).toBool());
    EXPECT_FALSE(ScriptValue::fromNumber(NAN).toBool());
    uint8_t bytes[3] = {};
    // A typed array is true only when it has elements, whatever their bytes are.
    EXPECT_TRUE(ScriptValue::fromTypedArray(ScriptValue::Uint8Array, bytes, 3).toBool());
    EXPECT_FALSE(ScriptValue::fromTypedArray(ScriptValue::Uint8Array, bytes, 0).toBool());

    // Text is read for a leading number: 12.5xyz gives 12.5, and text without one gives 0. A bool
    // gives 0, not 1.
    EXPECT_EQ(ScriptValue::fromString("12.5xyz").toNumber(), 12.5);
    EXPECT_EQ(ScriptValue::fromString("abc").toNumber(), 0);
    EXPECT_EQ(ScriptValue::fromNumber(-3).toNumber(), -3);
    EXPECT_EQ(ScriptValue::fromBool(true).toNumber(), 0);
}

TEST(ScriptValueTest, ByteLengthFollowsTheElementSize)
{
    ScriptValue floats = ScriptValue::fromTypedArray(ScriptValue::Float32Array, "abcdefghijkl", 12);
    floats.count = 3; // callers of wider types store the element count
    // byteLength multiplies the element count by the element size: 3 * 4 = 12 here and 1 * 8 = 8
    // below. An ArrayBuffer counts single bytes, and text has no byte length.
    EXPECT_EQ(floats.byteLength(), 12u);
    EXPECT_EQ(ScriptValue::fromTypedArray(ScriptValue::ArrayBuffer, "1234567", 7).byteLength(), 7u);
    ScriptValue doubles = ScriptValue::fromTypedArray(ScriptValue::Float64Array, "12345678", 8);
    doubles.count = 1;
    EXPECT_EQ(doubles.byteLength(), 8u);
    EXPECT_EQ(ScriptValue::fromString("abc").byteLength(), 0u);
}

TEST(ScriptValueTest, CopiesOwnTheirBytesAndBorrowedValuesOwnNothing)
{
    char text[] = "borrowed";
    {
        ScriptValue borrowed = ScriptValue::fromString(text, ScriptValue::Borrow);
        EXPECT_EQ(borrowed.payload.text, text);
        EXPECT_TRUE(borrowed.kind & ScriptValue::BorrowedFlag);
        ScriptValue copied = ScriptValue::fromString(text);
        EXPECT_NE(copied.payload.text, text);
        // The copy owns its own buffer, with a NUL after the last byte.
        EXPECT_EQ(copied.payload.text[copied.count], '\0');
    } // a free of the stack buffer would be caught by the address sanitizer here
    uint8_t bytes[4] = { 1, 2, 3, 4 };
    {
        ScriptValue borrowed
            = ScriptValue::fromTypedArray(ScriptValue::Uint8Array, bytes, 4, ScriptValue::Borrow);
        // The kind combines the element type with the made-array flag and, when borrowed, the
        // borrowed flag.
        EXPECT_EQ(
            borrowed.kind, ScriptValue::Uint8Array | ScriptValue::MadeArrayFlag | ScriptValue::BorrowedFlag);
        ScriptValue copied = ScriptValue::fromTypedArray(ScriptValue::Uint8Array, bytes, 4);
        EXPECT_NE(copied.payload.bytes, bytes);
        EXPECT_EQ(std::memcmp(copied.payload.bytes, bytes, 4), 0);
    }
    ScriptValue empty = ScriptValue::fromTypedArray(ScriptValue::Int8Array, bytes, 0);
    // With no elements, no buffer is kept at all.
    EXPECT_EQ(empty.payload.bytes, nullptr);
    EXPECT_EQ(empty.count, 0u);

    ScriptValue nullText = ScriptValue::fromString(nullptr);
    // A null text becomes a null object, not empty text.
    EXPECT_EQ(nullText.type(), ScriptValue::Object);
    EXPECT_EQ(nullText.payload.object, nullptr);
}

TEST(ScriptValueTest, ObjectValuesHoldOneReference)
{
    bool destroyed[3] = {};
    CoreObject* objects[3]
        = { new Counted(&destroyed[0]), new Counted(&destroyed[1]), new Counted(&destroyed[2]) };
    // An extra reference keeps object 2 alive after the values below go, so its count can still be
    // read.
    objects[2]->retain();
    {
        ScriptValue array = ScriptValue::fromObjectArray(objects, 3);
        EXPECT_EQ(array.kind, 0x170u);
        // Dropping the creators' references leaves each object held only by the array, plus the
        // extra one on object 2.
        for (CoreObject* object : objects)
            object->release();
        EXPECT_FALSE(destroyed[0]);
        ScriptValue one = ScriptValue::fromObject(objects[2]);
        // 1 extra + 1 from the array + 1 from one = 3.
        EXPECT_EQ(objects[2]->refCount(), 3);
        {
            ScriptValue borrowed = ScriptValue::fromObject(objects[2], ScriptValue::Borrow);
            ScriptValue borrowedArray = ScriptValue::fromObjectArray(objects, 3, ScriptValue::Borrow);
        }
        EXPECT_EQ(objects[2]->refCount(), 3); // borrowed values released nothing
    }
    // Leaving the scope releases the array's and one's references: objects 0 and 1 are destroyed,
    // and object 2 is back to its extra reference.
    EXPECT_TRUE(destroyed[0]);
    EXPECT_TRUE(destroyed[1]);
    EXPECT_FALSE(destroyed[2]);
    EXPECT_EQ(objects[2]->refCount(), 1);
    objects[2]->release();
    EXPECT_TRUE(destroyed[2]);
}

TEST(ScriptValueTest, MovesTransferOwnership)
{
    bool destroyed = false;
    auto* object = new Counted(&destroyed);
    ScriptValue a = ScriptValue::fromObject(object);
    object->release();
    ScriptValue b = std::move(a);
    // A moved-from value is undefined, so only b still releases the object.
    EXPECT_EQ(a.type(), ScriptValue::Undefined);
    EXPECT_FALSE(destroyed);
    // Overwriting b releases its reference, the last one left, so the object is destroyed.
    b = ScriptValue::fromNumber(1);
    EXPECT_TRUE(destroyed);
}

} // namespace
} // namespace vesko
