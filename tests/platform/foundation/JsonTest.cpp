/*
 * Exercises the JSON value type. Parsing keeps ints, doubles, texts, booleans, null, arrays and
 * objects as distinct kinds, and serializing writes well-formed text that parses back to an equal
 * value. The loose readers (description, intValue, doubleValue, boolValue) convert across kinds,
 * while the as-readers return their default when the kind differs. Indexing with a missing key or
 * an out-of-range index yields null rather than failing. A parse failure comes back as an empty
 * result with a reason text, covering malformed text, invalid UTF-8, excessive nesting and numbers
 * too big for a double.
 */
#include "platform/foundation/Json.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using platform::JsonValue;

TEST(Json, ParsingKeepsNumbersAndTextsApart)
{
    auto value = JsonValue::parse(
        R"({"i":12,"d":12.0,"s":"12","b":true,"n":null,"a":[1,"x"],"big":18446744073709551615})");
    ASSERT_TRUE(value);
    EXPECT_TRUE((*value)["i"].isInt());
    EXPECT_TRUE((*value)["d"].isDouble());
    EXPECT_TRUE((*value)["s"].isString());
    EXPECT_TRUE((*value)["b"].isBool());
    EXPECT_TRUE((*value)["n"].isNull());
    EXPECT_TRUE((*value)["missing"].isNull());
    EXPECT_EQ((*value)["a"].size(), 2u);
    EXPECT_TRUE((*value)["a"][5].isNull());
    // 18446744073709551615 is above INT64_MAX, so it is kept as the nearest double instead of
    // failing or wrapping.
    EXPECT_TRUE((*value)["big"].isDouble());
    // The as-readers do not convert: an int read as text gives the empty default, and a text read
    // as an int gives the supplied -1.
    EXPECT_EQ((*value)["i"].asString(), "");
    EXPECT_EQ((*value)["s"].asInt(-1), -1);
    // Object keys come out in sorted order, and doubles keep a fractional part (12.0, and the big
    // value), so they read back as doubles rather than ints.
    EXPECT_EQ(value->serialize(),
        R"({"a":[1,"x"],"b":true,"big":18446744073709553000.0,"d":12.0,"i":12,"n":null,"s":"12"})");
}

TEST(Json, DescriptionAndIntValueFollowTheSystemConversions)
{
    struct Case {
        JsonValue value;
        const char* description;
        int intValue;
        double doubleValue;
        bool boolValue;
    };
    // For intValue, numbers truncate toward zero (1.5 gives 1, -2.9 gives -2) and clamp to the int
    // range (1e300 and 99999999999 give INT_MAX). Texts are read from their leading numeric prefix
    // after spaces, so "  -34.5e1x" gives -345 as a double but -34 as an int, because the int
    // value stops at the decimal point. boolValue of a text does not follow its number: ".5" is
    // false while "YES" and "true" are true with intValue 0.
    const Case cases[] = {
        { JsonValue(12), "12", 12, 12, true },
        { JsonValue(-7), "-7", -7, -7, true },
        { JsonValue(3.0), "3", 3, 3, true },
        { JsonValue(1.5), "1.5", 1, 1.5, true },
        { JsonValue(-2.9), "-2.9", -2, -2.9, true },
        { JsonValue(0.1), "0.1", 0, 0.1, true },
        { JsonValue(1e300), "1e+300", INT_MAX, 1e300, true },
        { JsonValue(true), "1", 1, 1, true },
        { JsonValue(false), "0", 0, 0, false },
        { JsonValue("12abc"), "12abc", 12, 12, true },
        { JsonValue("  -34.5e1x"), "  -34.5e1x", -34, -345, true },
        { JsonValue("+8"), "+8", 8, 8, true },
        { JsonValue("abc"), "abc", 0, 0, false },
        { JsonValue(""), "", 0, 0, false },
        { JsonValue("99999999999"), "99999999999", INT_MAX, 99999999999.0, true },
        { JsonValue("-99999999999999999999999"), "-99999999999999999999999", INT_MIN, -1e23, true },
        { JsonValue("YES"), "YES", 0, 0, true },
        { JsonValue("true"), "true", 0, 0, true },
        { JsonValue("007"), "007", 7, 7, true },
        { JsonValue("0"), "0", 0, 0, false },
        { JsonValue(".5"), ".5", 0, 0.5, false },
        { JsonValue(), "<null>", 0, 0, false },
        { *JsonValue::parse(R"([1,"a"])"), R"([1,"a"])", 0, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(c.value.description(), c.description);
        EXPECT_EQ(c.value.intValue(), c.intValue);
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.doubleValue);
        EXPECT_EQ(c.value.boolValue(), c.boolValue);
    }
}

TEST(Json, RoundTripsTextsExactly)
{
    // The length 30 takes the whole literal, and the NUL pushed afterwards puts a zero byte inside
    // the text, which serialization has to escape rather than end the string on.
    std::string text("quote\" backslash\\ newline\n nul", 30);
    text.push_back('\0');
    text += " \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    JsonValue object = JsonValue::object();
    object.set("t", text);
    object.set("n", JsonValue(std::numeric_limits<double>::quiet_NaN()));
    // INT64_MIN checks that the most negative int is written and read back as an int, not as a
    // double.
    object.set("min", JsonValue(INT64_MIN));
    auto parsed = JsonValue::parse(object.serialize());
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["t"].asString(), text);
    EXPECT_TRUE((*parsed)["n"].isNull()); // not representable in JSON
    EXPECT_EQ((*parsed)["min"].asInt(), INT64_MIN);
}

TEST(Json, RejectsMalformedInputWithAReason)
{
    // Each of these must fail with a reason that mentions the offset: empty or truncated input, a
    // trailing comma, trailing data, single quotes and the bare NaN token among them.
    const char* bad[] = {
        "", "{", "[1,]", "{\"a\":1}x", "'single'", "NaN",
        "\"\xC3\x28\"", // invalid UTF-8
        "\"\xED\xA0\x80\"", // an encoded surrogate
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(JsonValue::parse(text, &error));
        EXPECT_NE(error.find("offset"), std::string::npos) << error;
    }
}

TEST(Json, DeepNestingIsRefusedNotCrashed)
{
    std::string deep(100000, '[');
    std::string error;
    EXPECT_FALSE(JsonValue::parse(deep, &error));
    EXPECT_NE(error.find("nesting too deep"), std::string::npos) << error;

    // Exactly kMaxDepth nested arrays still parse, so the limit is inclusive; the 100000-deep
    // input above it is reported as an error rather than crashing.
    std::string allowed = std::string(JsonValue::kMaxDepth, '[') + std::string(JsonValue::kMaxDepth, ']');
    EXPECT_TRUE(JsonValue::parse(allowed));
}

TEST(Json, CopiesAreIndependent)
{
    JsonValue a = JsonValue::object();
    a.set("list", JsonValue::array());
    // Values copy as values: b, and the list taken out of it, are separate from a, so only b sees
    // the push and the new key until a is given the same list.
    JsonValue b = a;
    JsonValue list = b["list"];
    list.push(1);
    b.set("list", list);
    b.set("x", "y");
    EXPECT_EQ(a.serialize(), R"({"list":[]})");
    EXPECT_EQ(b.serialize(), R"({"list":[1],"x":"y"})");
    EXPECT_TRUE(b.erase("x"));
    EXPECT_FALSE(b.erase("x"));
    EXPECT_FALSE(a == b);
    a.set("list", list);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(JsonValue(1) == JsonValue(1.0)); // an int and a double stay different
}

TEST(Json, NumbersReadAsTheNearestValueWhateverTheirLength)
{
    // A long mantissa with a large negative exponent once crashed the reader.
    const std::string tiny = "0." + std::string(800, '9') + "e-406";
    struct Case {
        std::string text;
        JsonValue expected;
    };
    // The 400-zero case is 10^-401 scaled by 10^400, exactly 0.1. tiny and 1e-400 underflow to
    // zero with their sign kept, and -9223372036854775809, one below the int64 range, falls back
    // to a double.
    const Case cases[] = {
        { tiny, JsonValue(0.0) },
        { "-" + tiny, JsonValue(-0.0) },
        { "0." + std::string(400, '0') + "1e400", JsonValue(0.1) },
        { "0.1", JsonValue(0.1) },
        { "2.2250738585072011e-308", JsonValue(2.2250738585072011e-308) },
        { "5e-324", JsonValue(5e-324) },
        { "1e-400", JsonValue(0.0) },
        { "9223372036854775807", JsonValue(INT64_MAX) },
        { "-9223372036854775808", JsonValue(INT64_MIN) },
        { "-9223372036854775809", JsonValue(-9223372036854775809.0) },
        { "1.7976931348623157e308", JsonValue(1.7976931348623157e308) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        auto value = JsonValue::parse("[" + c.text + "]");
        ASSERT_TRUE(value);
        EXPECT_EQ((*value)[0], c.expected);
        // The sign bit is compared on its own so that -0.0 and 0.0 are told apart.
        EXPECT_EQ(std::signbit((*value)[0].asDouble()), std::signbit(c.expected.asDouble()));
    }
    // Overflow is an error rather than infinity: 0.000001e315 is 1e309, above the largest double,
    // so it is refused just like 1e400.
    for (const char* huge : { "1e400", "-1e400", "0.000001e315" }) {
        std::string error;
        EXPECT_FALSE(JsonValue::parse(huge, &error)) << huge;
        EXPECT_NE(error.find("too big"), std::string::npos) << error;
    }
}

TEST(Json, EveryParsedValueWritesJsonThatReadsBackTheSame)
{
    // Lone surrogate escapes become U+FFFD; pairs stay one character.
    auto value = JsonValue::parse(R"({"\udc00k":["\ude00","a\udc00b","\ud83d\ude00"]})");
    ASSERT_TRUE(value);
    // The lone surrogate in the key also became U+FFFD, so the array is looked up under those
    // three bytes followed by k.
    const JsonValue& items = (*value)["\xEF\xBF\xBDk"];
    EXPECT_EQ(items[0].asString(), "\xEF\xBF\xBD");
    EXPECT_EQ(items[1].asString(),
        "a\xEF\xBF\xBD"
        "b");
    EXPECT_EQ(items[2].asString(), "\xF0\x9F\x98\x80");
    // Serializing the repaired strings and parsing them again gives an equal value, so the
    // replacement stays stable across round trips.
    auto again = JsonValue::parse(value->serialize());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *value);

    // Values built from raw bytes are written as well-formed text too.
    JsonValue raw = JsonValue::object();
    raw.set("t",
        std::string("ok\xED\xA0\x80\xFF"
                    "end"));
    auto read = JsonValue::parse(raw.serialize());
    ASSERT_TRUE(read);
    // The encoded surrogate and the stray byte become one U+FFFD each.
    EXPECT_EQ((*read)["t"].asString(),
        "ok\xEF\xBF\xBD\xEF\xBF\xBD"
        "end");
}
