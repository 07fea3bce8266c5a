#include "rt2/core/runtime/RuntimeOptions.h"

#include <gtest/gtest.h>

#include "rt2/core/runtime/NativeContext.h"

namespace vesko {
namespace {

class RuntimeOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { RuntimeOptions::clear(); }
    void TearDown() override { RuntimeOptions::clear(); }
};

TEST_F(RuntimeOptionsTest, FlagsAcceptYesTrueAndOneOnly)
{
    struct Case {
        const char* value;
        bool expected;
    };
    const Case cases[] = {
        { "YES", true },
        { "yes", true },
        { "Yes", true },
        { "TRUE", true },
        { "true", true },
        { "True", true },
        { "1", true },
        { "2", false },
        { "on", false },
        { "", false },
        { "NO", false },
        { "false", false },
        { "01", false },
        { " 1", false },
        { "yes ", false },
    };
    for (const Case& c : cases) {
        NativeContext::setOption("flag", c.value);
        EXPECT_EQ(NativeContext::getOptionBool("flag", !c.expected), c.expected)
            << "value '" << c.value << "'";
    }
    EXPECT_TRUE(NativeContext::getOptionBool("missing", true));
    EXPECT_FALSE(NativeContext::getOptionBool("missing", false));
}

TEST_F(RuntimeOptionsTest, NumbersReadTheLeadingIntegerWithRangeChecks)
{
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {
        { "12", 12 },
        { "12abc", 12 },
        { "abc", 0 },
        { "", 0 },
        { " -7", -7 },
        { "+3", 3 },
        { "1.9", 1 },
        { "2147483647", 2147483647 },
        { "2147483648", 2147483647 },
        { "99999999999999999999", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "-99999999999999999999", -2147483647 - 1 },
    };
    for (const Case& c : cases) {
        NativeContext::setOption("number", c.value);
        EXPECT_EQ(NativeContext::getOptionInt("number", 42), c.expected) << "value '" << c.value << "'";
    }
    EXPECT_EQ(NativeContext::getOptionInt("missing", 42), 42);
}

TEST_F(RuntimeOptionsTest, TextsAreStoredReplacedAndDefaulted)
{
    EXPECT_EQ(NativeContext::getOption("Entry", "none"), "none");
    NativeContext::setOption("Entry", "http://a/index.html");
    NativeContext::setOption("Entry", "http://b/index.html");
    EXPECT_EQ(NativeContext::getOption("Entry"), "http://b/index.html");
    NativeContext::setOption("empty", "");
    EXPECT_EQ(NativeContext::getOption("empty", "fallback"), "");
}

TEST_F(RuntimeOptionsTest, ReloadRequestWithUrlReplacesTheEntry)
{
    NativeContext::setOption("Entry", "http://a/index.html");
    NativeContext::requestReload("");
    EXPECT_EQ(NativeContext::getOption("Entry"), "http://a/index.html");
    NativeContext::requestReload("http://b/index.html");
    EXPECT_EQ(NativeContext::getOption("Entry"), "http://b/index.html");
}

} // namespace
} // namespace vesko
