#include <gtest/gtest.h>

#include "sdk/Category/NSStringURLEncodeing.h"
#include "sdk/Category/UIColorAddition.h"
#include "sdk/JsonText.h"
#include "sdk/LogRedaction.h"

namespace {

using platform::JsonValue;

TEST(UIColorAddition, HexTexts)
{
    const platform::Color orange = UIColorAddition::colorWithRed(255, 136, 0);
    const std::pair<const char*, platform::Color> cases[] = {
        { " #ff8800 ", orange },
        { "0XFF8800", orange },
        { "0x#ff8800", orange },
        { "\n#FF8800\t", orange },
        { "#FFF", platform::Color::clear() },
        { "#FF88001", platform::Color::clear() },
        { "", platform::Color::clear() },
        { "#GG8800", UIColorAddition::colorWithRed(0, 136, 0) },
    };
    for (const auto& [text, colour] : cases)
        EXPECT_EQ(UIColorAddition::colorWithHexString(text), colour) << text;
    EXPECT_EQ(UIColorAddition::colorWithHex(0xFF8800), orange);
    EXPECT_EQ(UIColorAddition::colorFromHexValue(0xFF8800), orange);
    EXPECT_EQ(UIColorAddition::colorWithHexAlpha(0xFF8800, 0.5).a, 0.5);
}

TEST(NSStringURLEncodeing, EncodeAndDecode)
{
    EXPECT_EQ(NSStringURLEncodeing::urlEncodeString("a b:/?#[]@!$&(){}<>*+,;='~é’"),
        "a%20b%3A%2F%3F%23%5B%5D%40%21%24%26%28%29%7B%7D%3C%3E%2A%2B%2C%3B%3D'~%C3%A9%E2%80%99");
    EXPECT_EQ(NSStringURLEncodeing::percentEncodeQueryComponent("IOS16.7-_~'"), "IOS16.7-_~%27");
    EXPECT_EQ(NSStringURLEncodeing::decodeFromPercentEscapeString("a+b%2B%E6%97%A0"), "a b+无");
    EXPECT_FALSE(NSStringURLEncodeing::decodeFromPercentEscapeString("bad%2"));
    EXPECT_FALSE(NSStringURLEncodeing::decodeFromPercentEscapeString("%zz"));
    EXPECT_FALSE(NSStringURLEncodeing::decodeFromPercentEscapeString("%FF")); // not UTF-8
}

TEST(JsonText, CompactAndPretty)
{
    auto value = JsonValue::parse(R"({"name":"a b","n":[1,{"k":"v w"}],"e":{}})").value();
    EXPECT_EQ(makerCompactJson(value), R"({"e":{},"n":[1,{"k":"vw"}],"name":"ab"})");
    EXPECT_EQ(prettyPrintedJson(JsonValue::parse(R"({"a":[1],"b":"x"})").value()),
        "{\n  \"a\" : [\n    1\n  ],\n  \"b\" : \"x\"\n}");
}

TEST(LogRedaction, SecretsAreMaskedInQueriesAndJson)
{
    EXPECT_EQ(redactQuery("https://h/v1/x?chl=1&token=a%2Bb&uid=5&sign=abc&appkey=k"),
        "https://h/v1/x?chl=1&token=***&uid=5&sign=***&appkey=***");
    EXPECT_EQ(redactQuery("/Token=t&x"), "/Token=***&x");
    EXPECT_EQ(redactJsonText(R"({"user":{"password":"p","name":"n"},"list":[{"chl_appid":"k"}]})"),
        R"({"list":[{"chl_appid":"***"}],"user":{"name":"n","password":"***"}})");
    EXPECT_EQ(redactJsonText("token=abc"), "(9 bytes, not JSON)");
}

} // namespace
