/*
 * Checks sys_convertToUtf8 on several named charsets, including a UTF-16 input with an embedded
 * zero byte. It also checks that the call refuses null or empty arguments, unknown charset names,
 * and bytes that are invalid in the named charset.
 */
#include "rt2/core/Charset.h"

#include <gtest/gtest.h>
#include <string>

namespace vesko {
namespace {

TEST(Charset, ConvertsNamedCharsetsToUtf8)
{
    struct Case {
        const char* charset;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        { "iso-8859-1", "caf\xE9", "caf\xC3\xA9" },
        { "GBK", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87" }, // 中文
        { "gb2312", "\xD6\xD0", "\xE4\xB8\xAD" },
        { "Shift_JIS", "\x82\xA0", "\xE3\x81\x82" }, // あ
        { "UTF-16LE", std::string("A\0\x2D\x4E", 4), "A\xE4\xB8\xAD" },
        { "utf-8", "ok", "ok" },
    };
    // Each result must also have a NUL just past its reported size, so callers can hand it on as a
    // C string.
    for (const auto& c : cases) {
        auto result = sys_convertToUtf8(c.input.data(), c.input.size(), c.charset);
        ASSERT_TRUE(result.has_value()) << c.charset;
        EXPECT_EQ(result->view(), c.expected) << c.charset;
        EXPECT_EQ(result->getChars()[result->getSize()], '\0');
    }
}

TEST(Charset, FailsForWhatCannotConvert)
{
    // A null input fails even though the length claims three bytes.
    EXPECT_FALSE(sys_convertToUtf8(nullptr, 3, "gbk"));
    EXPECT_FALSE(sys_convertToUtf8("abc", 3, nullptr));
    EXPECT_FALSE(sys_convertToUtf8("abc", 3, ""));
    EXPECT_FALSE(sys_convertToUtf8("abc", 3, "no-such-charset"));
    // A lone lead byte is not valid Shift_JIS; invalid UTF-8 is not valid UTF-8.
    EXPECT_FALSE(sys_convertToUtf8("\x82", 1, "Shift_JIS"));
    // Even a UTF-8 to UTF-8 conversion validates its input instead of passing it through.
    EXPECT_FALSE(sys_convertToUtf8("\xC3\x28", 2, "utf-8"));
}

} // namespace
} // namespace vesko
