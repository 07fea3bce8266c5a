#include "rt2/core/StringBuffer.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace vesko {
namespace {

TEST(StringBuffer, StartsInlineAndEmpty)
{
    StringBuffer buffer;
    EXPECT_TRUE(buffer.isInline());
    EXPECT_EQ(buffer.capacity(), 512u);
    EXPECT_STREQ(buffer.c_str(), "");
    buffer.append("", 0);
    buffer.append("abc", 0);
    EXPECT_EQ(buffer.length(), 0u);
}

TEST(StringBuffer, AppendGrowthRule)
{
    // 600 bytes into an empty buffer: 512 + 600 + 32 rounded down to 32 beats doubling.
    StringBuffer big;
    std::string text(600, 'x');
    big.append(text.c_str());
    EXPECT_EQ(big.capacity(), 1120u);
    EXPECT_FALSE(big.isInline());
    EXPECT_EQ(big.view(), text);
    EXPECT_EQ(big.c_str()[600], '\0');

    // 100 bytes onto 480 inline bytes: doubling (1024) beats 512 + 100 + 32 rounded down.
    StringBuffer doubled;
    doubled.append(std::string(480, 'a'));
    EXPECT_TRUE(doubled.isInline());
    doubled.append(std::string(100, 'b'));
    EXPECT_EQ(doubled.capacity(), 1024u);
    EXPECT_EQ(doubled.view(), std::string(480, 'a') + std::string(100, 'b'));

    // 511 bytes still fit inline with their NUL; the 512th does not.
    StringBuffer edge;
    edge.append(std::string(511, 'e'));
    EXPECT_TRUE(edge.isInline());
    edge.append("f", 1);
    EXPECT_FALSE(edge.isInline());
    EXPECT_EQ(edge.length(), 512u);
}

TEST(StringBuffer, AppendOfItsOwnText)
{
    StringBuffer buffer;
    buffer.append(std::string(400, 'q'));
    buffer.append(buffer.data(), static_cast<ptrdiff_t>(buffer.length()));
    EXPECT_EQ(buffer.view(), std::string(800, 'q'));
}

TEST(StringBuffer, FormatGrowsAndFormatsAgain)
{
    StringBuffer buffer;
    EXPECT_EQ(buffer.appendFormat("%d-%s", 42, "x"), 4);
    std::string longText(1000, 'z');
    EXPECT_EQ(buffer.appendFormat("[%s]", longText.c_str()), 1002);
    EXPECT_EQ(buffer.view(), "42-x[" + longText + "]");

    EXPECT_EQ(buffer.format("%s", "reset"), 5);
    EXPECT_EQ(buffer.view(), "reset");
}

TEST(StringBuffer, FormattedGrowthRoundsUpTo32)
{
    StringBuffer buffer;
    std::string text(3000, 'w');
    buffer.appendFormat("%s", text.c_str());
    // 3000 + 1 rounded up to 32 is 3008, larger than the doubled 1024.
    EXPECT_EQ(buffer.capacity(), 3008u);
    EXPECT_EQ(buffer.length(), 3000u);
}

TEST(StringBuffer, FormatterErrorAppendsNothing)
{
    // %ls of a code point that has no multibyte form in the C locale is an encoding error.
    std::setlocale(LC_ALL, "C");
    StringBuffer buffer;
    buffer.append("kept");
    const wchar_t bad[] = { 0x4E2D, 0 };
    EXPECT_EQ(buffer.appendFormat("tail %ls", bad), -1);
    EXPECT_EQ(buffer.view(), "kept");
    EXPECT_EQ(std::strlen(buffer.c_str()), 4u);
}

} // namespace
} // namespace vesko
