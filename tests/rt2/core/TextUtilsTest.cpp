/*
 * Checks the text helpers: byte-wise and ASCII case-insensitive prefix and equality tests, the
 * http/https URL check, option-flag parsing, compact JSON output, and truncation of UTF-16 text to
 * a unit limit without splitting a user-perceived character.
 */
#include "rt2/core/TextUtils.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace vesko {
namespace {

TEST(TextUtils, StartsWithIsByteWise)
{
    EXPECT_TRUE(startsWith("vesko://native/a.js", "vesko://"));
    EXPECT_TRUE(startsWith("abc", ""));
    EXPECT_FALSE(startsWith("ab", "abc"));
    EXPECT_FALSE(startsWith("ABC", "abc"));
}

TEST(TextUtils, IsHttpUrl)
{
    // The scheme matches in any case but must be followed by "://".
    for (const char* yes : { "http://a", "https://a/b", "HTTPS://HOST", "Http://x" })
        EXPECT_TRUE(isHttpUrl(yes)) << yes;
    // A single slash, a missing "//", a longer scheme or a leading space all fail.
    for (const char* no : { "ftp://a", "file:///x", "http:/a", "https:", "httpx://a", "", " http://a" })
        EXPECT_FALSE(isHttpUrl(no)) << no;
}

TEST(TextUtils, CaseInsensitiveComparisonsFoldAsciiOnly)
{
    EXPECT_TRUE(equalsIgnoringCase("Content-Type", "content-TYPE"));
    EXPECT_TRUE(equalsIgnoringCase("", ""));
    EXPECT_FALSE(equalsIgnoringCase("Range", "Ranges"));
    EXPECT_FALSE(equalsIgnoringCase("\xC3\x89", "\xC3\xA9")) << "bytes beyond ASCII match exactly";
    // '[' and '{' differ only in the 0x20 bit, like letters of two cases, yet they must not match.
    EXPECT_FALSE(equalsIgnoringCase("[", "{")) << "only letters fold";
    EXPECT_TRUE(startsWithIgnoringCase("HEAD /x", "head"));
    EXPECT_FALSE(startsWithIgnoringCase("HE", "head"));
}

TEST(TextUtils, OptionFlags)
{
    // Case-insensitive "yes" and "true", plus exactly "1".
    for (const char* on : { "YES", "yes", "True", "TRUE", "1" })
        EXPECT_TRUE(parseOptionFlag(on)) << on;
    // Surrounding spaces and other numbers are rejected.
    for (const char* off : { "", "0", "no", "false", "on", "2", " yes", "yes ", "11" })
        EXPECT_FALSE(parseOptionFlag(off)) << off;
}

TEST(TextUtils, JsonToStringIsCompact)
{
    rapidjson::Document document;
    document.Parse(R"({ "a" : [1, 2.5, "x\"y"],
                       "b" : { "c" : null, "d" : true } })");
    ASSERT_FALSE(document.HasParseError());
    // Whitespace is dropped, and escapes inside strings are kept.
    EXPECT_EQ(jsonToString(document), R"({"a":[1,2.5,"x\"y"],"b":{"c":null,"d":true}})");
}

TEST(TextUtils, TruncateComposedStringNeverSplitsACharacter)
{
    // `max` counts UTF-16 units; the result ends before any character that would not fit whole.
    struct Case {
        std::u16string text;
        size_t max;
        std::u16string expected;
    };
    const std::u16string emoji = u"\U0001F600"; // two units
    const std::u16string accent = u"e\u0301"; // e + combining acute
    const std::u16string family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one cluster
    // The family is 2 + 1 + 2 + 1 + 2 = 8 units as one cluster, so "a" plus family needs 9 and a
    // limit of 4 keeps only "a".
    const Case cases[] = {
        { u"hello", 5, u"hello" },
        { u"hello", 9, u"hello" },
        { u"hello", 3, u"hel" },
        { u"ab" + emoji, 3, u"ab" },
        { u"ab" + emoji + u"c", 4, u"ab" + emoji },
        { u"x" + accent + u"y", 2, u"x" },
        { u"x" + accent + u"y", 3, u"x" + accent },
        { u"a" + family + u"b", 4, u"a" },
        { u"hello", 0, u"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncateComposedString(c.text, c.max), c.expected) << c.max;
}

} // namespace
} // namespace vesko
