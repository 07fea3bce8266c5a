/*
 * Tests ValueRef, the wrapper through which native code reads script values, and the number
 * encoding beneath it. Tests pick the raw encoding or the engine's own calls with
 * setRawValueEncodingEnabled followed by probeValueEncoding, after which valueEncoding() reflects
 * that choice; both paths must give identical values. Other tests cover conversions, property
 * access and method calls with failures logged, JSON and UTF-8 text, exception and stack text, and
 * typed arrays read from scripts or made for them.
 */
#include "rt2/script/ValueRef.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>

#include "rt2/script/ScriptString.h"
#include "tests/support/LogCapture.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko {
namespace {

class ValueRefTest : public test::ScriptTestEngine {
protected:
    void SetUp() override { start(); }
    // Tests may turn raw encoding off; turning it back on keeps later tests on the default.
    void TearDown() override { setRawValueEncodingEnabled(true); }
    ValueRef value(const std::string& code) { return ValueRef(context(), evalValue(code)); }
};

TEST_F(ValueRefTest, SelfTestEnablesTheRawEncodingOnThisEngine)
{
    // Right after start, the engine already uses raw encoding with these constants.
    EXPECT_TRUE(engine().rawValueEncoding());
    EXPECT_EQ(valueEncoding().numberTag, 0xfffe0000u);
    EXPECT_EQ(valueEncoding().doubleOffset, uint64_t(1) << 49);
}

TEST_F(ValueRefTest, EncodedNumbersMatchTheEngineOnBothPaths)
{
    // The table holds signed zero, the edges of the int32 range and values just beyond them, a
    // subnormal, NaN and the infinities, all of which must keep their exact bits through encoding
    // and decoding.
    const double table[] = { 0.0, -0.0, 1, -1, 0.5, 3.0, NAN, INFINITY, -INFINITY, 2147483648.0,
        -2147483648.0, 2147483647.0, 1e-310, -123456.789 };
    for (bool raw : { true, false }) {
        setRawValueEncodingEnabled(raw);
        probeValueEncoding(context());
        EXPECT_EQ(valueEncoding().raw, raw);
        for (double x : table) {
            JSValueRef made = encodeNumber(context(), x);
            // encodeNumber must produce the same JSValueRef as JSValueMakeNumber, so raw-encoded
            // values can stand in for the engine's own.
            EXPECT_EQ(made, JSValueMakeNumber(context(), x)) << x;
            ValueRef ref(context(), made);
            const double back = ref.toNumber();
            // NaN is checked with isnan because NaN never equals itself; every other value is
            // compared bit for bit, which keeps -0.0 apart from 0.0.
            if (std::isnan(x))
                EXPECT_TRUE(std::isnan(back));
            else
                EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(x)) << x;
            EXPECT_EQ(ref.typeOf(), kJSTypeNumber);
            EXPECT_FALSE(ref.isObject());
        }
    }
    // 3.0 takes the integer form, -0 and 0.5 the double form.
    setRawValueEncodingEnabled(true);
    probeValueEncoding(context());
    // In the integer form, the number tag fills the high 32 bits and the value 3 fills the low 32.
    EXPECT_EQ(reinterpret_cast<uint64_t>(encodeNumber(context(), 3.0)), 0xfffe000000000003ull);
    // -0 and 0.5 cannot take the integer form without losing the sign or the fraction, so their
    // high bits differ from the tag.
    EXPECT_NE(reinterpret_cast<uint64_t>(encodeNumber(context(), -0.0)) >> 32, 0xfffe0000ull);
    EXPECT_NE(reinterpret_cast<uint64_t>(encodeNumber(context(), 0.5)) >> 32, 0xfffe0000ull);
}

TEST_F(ValueRefTest, Conversions)
{
    for (bool raw : { true, false }) {
        setRawValueEncodingEnabled(raw);
        probeValueEncoding(context());
        struct Case {
            const char* code;
            int32_t asInt;
            bool asBool;
            JSType type;
        };
        // toInt truncates and then wraps modulo 2^32: 4294967301 = 2^32 + 5 gives 5, -2147483649
        // gives 2147483647, and 1e300 and Infinity give 0. Strings and objects go through number
        // first, so '12.7' gives 12 and a valueOf returning 9.5 gives 9.
        const Case cases[] = {
            { "3.9", 3, true, kJSTypeNumber },
            { "-3.9", -3, true, kJSTypeNumber },
            { "NaN", 0, false, kJSTypeNumber },
            { "-0", 0, false, kJSTypeNumber },
            { "true", 1, true, kJSTypeBoolean },
            { "false", 0, false, kJSTypeBoolean },
            { "undefined", 0, false, kJSTypeUndefined },
            { "null", 0, false, kJSTypeNull },
            { "4294967301", 5, true, kJSTypeNumber }, // wraps to the low 32 bits
            { "-2147483649", 2147483647, true, kJSTypeNumber },
            { "1e300", 0, true, kJSTypeNumber },
            { "Infinity", 0, true, kJSTypeNumber },
            { "'12.7'", 12, true, kJSTypeString },
            { "''", 0, false, kJSTypeString },
            { "({ valueOf: function () { return 9.5; } })", 9, true, kJSTypeObject },
        };
        for (const Case& c : cases) {
            ValueRef v = value(c.code);
            EXPECT_EQ(v.toInt(), c.asInt) << c.code;
            EXPECT_EQ(v.toBool(), c.asBool) << c.code;
            EXPECT_EQ(v.typeOf(), c.type) << c.code;
        }
    }
    // The empty value reads as null.
    ValueRef empty(context(), nullptr);
    EXPECT_EQ(empty.typeOf(), kJSTypeNull);
    EXPECT_EQ(empty.toNumber(), 0);
    EXPECT_FALSE(empty.isObject());
    // -4294967297 = -(2^32 + 1) wraps to -1, and 1e308 gives 0.
    EXPECT_EQ(doubleToInt32(-4294967297.0), -1);
    EXPECT_EQ(doubleToInt32(1e308), 0);
}

TEST_F(ValueRefTest, PropertiesCallsAndJson)
{
    // The object has a plain property, a method that reads this, and a getter that throws.
    ValueRef object = value("({ a: 1, f: function (x) { return this.a + x; }, get bad() { throw 'no'; } })");
    EXPECT_EQ(ValueRef(context(), object.get("a")).toInt(), 1);
    object.set("b", encodeNumber(context(), 2));
    EXPECT_EQ(evalText("1"), "1");
    JSValueRef arg = encodeNumber(context(), 5);
    // callMethod calls f with the object as this, so this.a + x gives 1 + 5 = 6.
    EXPECT_EQ(ValueRef(context(), object.callMethod("f", 1, &arg)).toInt(), 6);
    EXPECT_EQ(object.callMethod("a", 1, &arg), nullptr); // not a function: nothing is called
    {
        test::LogCapture log;
        // A getter that throws yields nullptr instead of passing the exception on.
        EXPECT_EQ(object.get("bad"), nullptr);
        EXPECT_TRUE(log.contains("Failed to get property"))
            << "the failure and what was thrown go to the log";
        EXPECT_TRUE(log.contains(":ERROR:no"));
    }
    EXPECT_EQ(value("({ x: [1, 'a'] })").toJSON(), "{\"x\":[1,\"a\"]}");
    // A cyclic object cannot be stringified: toJSON returns an empty string and hands back the
    // exception through the pointer.
    JSValueRef exception = nullptr;
    EXPECT_EQ(value("var c = {}; c.c = c; c").toJSON(&exception), "");
    EXPECT_NE(exception, nullptr);
    // UTF-16 text that includes a surrogate pair becomes the matching UTF-8 bytes.
    EXPECT_EQ(value("'h\\u00e9\\ud83d\\ude00'").toUtf8(), "h\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(value("'\\ud800x'").toUtf8(), "x"); // a high surrogate without its low half is dropped
    EXPECT_EQ(value("'\\udc00x'").toUtf8(), "\xef\xbf\xbdx"); // a lone low surrogate becomes U+FFFD
}

TEST_F(ValueRefTest, ExceptionTexts)
{
    // A thrown string: the string and a newline only.
    EXPECT_EQ(value("'plain'").exceptionText(), "plain\n");
    // A plain object without a stack ends with the line made from "undefined".
    EXPECT_EQ(
        value("({ toString: function () { return 'obj'; } })").exceptionText(), "obj\n    at undefined\n");
    // Stack lines with and without "@".
    std::string lines;
    // A line "name@place" becomes "    at name (place)", and a line without "@" becomes "    at "
    // followed by the line. Nothing after the empty line is written, so ignored@x is dropped. The
    // third argument skips that many leading lines: with 1, only b remains.
    appendStackLines("f@u.js:1:30\nglobal code\n\nignored@x", lines, 0);
    EXPECT_EQ(lines, "    at f (u.js:1:30)\n    at global code\n");
    lines.clear();
    appendStackLines("a@1\nb@2", lines, 1);
    EXPECT_EQ(lines, "    at b (2)\n");
}

TEST_F(ValueRefTest, SyntaxErrorsGiveTheirLineAndColumnZero)
{
    // This engine gives evaluation-time syntax errors a line but no column and no stack.
    JSValueRef exception = nullptr;
    ScriptString code("var a = 1;\nvar b = ;");
    ScriptString url("http://game/u.js");
    JSEvaluateScript(context(), code, nullptr, url, 3, &exception);
    ASSERT_NE(exception, nullptr);
    std::string text = ValueRef(context(), exception).exceptionText();
    EXPECT_EQ(text.rfind("SyntaxError: ", 0), 0u) << text;
    EXPECT_NE(text.find("\nhttp://game/u.js:4:0\n"), std::string::npos) << text;
}

TEST_F(ValueRefTest, StackTextOfTheCurrentScript)
{
    static std::string s_stack;
    // The callback must not capture anything to convert to a C function pointer, so it writes to a
    // static string: the stack text at the moment the script calls it.
    JSObjectRef probe = JSObjectMakeFunctionWithCallback(context(), nullptr,
        [](JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
            JSValueRef*) -> JSValueRef {
            s_stack.clear();
            stackText(ctx, s_stack, 0);
            return nullptr;
        });
    ValueRef(context(), JSContextGetGlobalObject(context())).set("probe", probe);
    // probe is called from inner, which outer calls, so the text lists both frames with their own
    // lines, 1 and 2.
    eval("function inner() { probe(); }\nfunction outer() { inner(); }\nouter();", "http://game/s.js");
    EXPECT_NE(s_stack.find("    at inner (http://game/s.js:1:"), std::string::npos) << s_stack;
    EXPECT_NE(s_stack.find("    at outer (http://game/s.js:2:"), std::string::npos) << s_stack;
}

TEST_F(ValueRefTest, TypedArrayTypesAndBytes)
{
    // The bytes 0 to 9 are written, then an Int16 view is taken at byte offset 4 with 3 elements:
    // 3 * 2 = 6 bytes, the first of which holds 4.
    ValueRef view
        = value("var buffer = new ArrayBuffer(16); new Uint8Array(buffer).set([0,1,2,3,4,5,6,7,8,9]);"
                "new Int16Array(buffer, 4, 3)");
    EXPECT_EQ(view.typedArrayType(), kJSTypedArrayTypeInt16Array);
    void* bytes = nullptr;
    size_t length = 0;
    view.typedArrayBytes(&bytes, &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(static_cast<uint8_t*>(bytes)[0], 4); // the view's offset is added
    ValueRef buffer = value("buffer");
    // For an ArrayBuffer, typedArrayBytes gives the whole buffer, all 16 bytes.
    EXPECT_EQ(buffer.typedArrayType(), kJSTypedArrayTypeArrayBuffer);
    buffer.typedArrayBytes(&bytes, &length);
    EXPECT_EQ(length, 16u);
    // BigInt64Array, plain arrays and null all read as None.
    EXPECT_EQ(value("new BigInt64Array(2)").typedArrayType(), kJSTypedArrayTypeNone);
    EXPECT_EQ(value("[1]").typedArrayType(), kJSTypedArrayTypeNone);
    EXPECT_EQ(ValueRef(context(), nullptr).typedArrayType(), kJSTypedArrayTypeNone);
}

TEST_F(ValueRefTest, MadeTypedArraysBorrowOrCopy)
{
    float floats[2] = { 1.5f, 2.5f };
    // With true the array uses the native bytes directly, with false it gets a copy, so writing
    // floats[0] = 9 afterwards shows only in the borrowed array.
    JSObjectRef borrowed
        = makeTypedArray(context(), kJSTypedArrayTypeFloat32Array, floats, sizeof floats, true);
    JSObjectRef copied
        = makeTypedArray(context(), kJSTypedArrayTypeFloat32Array, floats, sizeof floats, false);
    // A null pointer with length 0 makes an empty Uint8Array.
    JSObjectRef empty = makeTypedArray(context(), kJSTypedArrayTypeUint8Array, nullptr, 0, false);
    ValueRef global(context(), JSContextGetGlobalObject(context()));
    global.set("borrowed", borrowed);
    global.set("copied", copied);
    global.set("empty", empty);
    floats[0] = 9;
    checkScript("assertEqual(borrowed[0], 9); assertEqual(copied[0], 1.5); assertEqual(copied.length, 2);"
                "assertEqual(empty.length, 0);");
    // The borrowed array points into the local floats, so the global's reference to it is replaced
    // before floats goes out of scope.
    global.set("borrowed", JSValueMakeNull(context()));
    // makeArray with no elements still makes a real array, as isArray confirms.
    JSObjectRef array = makeArray(context(), 0, nullptr);
    EXPECT_TRUE(ValueRef(context(), array).isArray());
}

} // namespace
} // namespace vesko
