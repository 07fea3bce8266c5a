/*
 * Tests RuntimeOptions, the static text store behind NativeContext's option calls, and the table
 * of option entries that gives each known option its default text, meaning and checks. Values are
 * stored as text and read as a flag, a whole number or text only when asked for. Clearing the
 * store in set up and tear down keeps each test from seeing another's options.
 */
#include "rt2/core/runtime/RuntimeOptions.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

#include "rt2/core/runtime/NativeContext.h"

namespace vesko {
namespace {

class RuntimeOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { RuntimeOptions::clear(); }
    void TearDown() override { RuntimeOptions::clear(); }
};

// A flag is true for yes or true in any letter case, or for exactly "1". Nothing is trimmed, so "
// 1" and "yes " are false.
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
        // The default passed is the opposite of the expected value, so a value read as missing
        // would fail the check.
        EXPECT_EQ(NativeContext::getOptionBool("flag", !c.expected), c.expected)
            << "value '" << c.value << "'";
    }
    EXPECT_TRUE(NativeContext::getOptionBool("missing", true));
    EXPECT_FALSE(NativeContext::getOptionBool("missing", false));
}

// The reader skips leading spaces, takes an optional sign, stops at the first non-digit and clamps
// to the int range. For example, "1.9" gives 1, "2147483648" gives 2147483647, and text with no
// digits gives 0, not the default.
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
    // Only a missing option falls back to the default.
    EXPECT_EQ(NativeContext::getOptionInt("missing", 42), 42);
}

// A later set replaces the earlier text. A stored empty text is returned as it is rather than
// replaced by the fallback.
TEST_F(RuntimeOptionsTest, TextsAreStoredReplacedAndDefaulted)
{
    EXPECT_EQ(NativeContext::getOption("Entry", "none"), "none");
    NativeContext::setOption("Entry", "http://a/index.html");
    NativeContext::setOption("Entry", "http://b/index.html");
    EXPECT_EQ(NativeContext::getOption("Entry"), "http://b/index.html");
    NativeContext::setOption("empty", "");
    EXPECT_EQ(NativeContext::getOption("empty", "fallback"), "");
}

// The runtime reads its options through the table's entries: the stored text when there is one,
// else the table's text for an option nothing set; the runner lists and checks the same entries.
TEST_F(RuntimeOptionsTest, TheRuntimeReadsItsOptionsThroughTheOneTable)
{
    // With nothing set, each read takes the table's default text for that option.
    EXPECT_TRUE(RuntimeOptions::flag(option::webglAntialias));
    EXPECT_FALSE(RuntimeOptions::flag(option::nativeGLBatch));
    EXPECT_EQ(RuntimeOptions::integer(option::fpsLogTime), 30);
    EXPECT_EQ(RuntimeOptions::integer(option::imageDecodeBudgetMB), 0);
    EXPECT_EQ(RuntimeOptions::runMode(), RunMode::Web);
    RuntimeOptions::set("webglAntialias", "no");
    RuntimeOptions::set("fps.logTime", "5");
    // "2" selects a package mode, so the run mode leaves Web.
    RuntimeOptions::set("runtime.mode", "2");
    EXPECT_FALSE(RuntimeOptions::flag(option::webglAntialias));
    EXPECT_EQ(RuntimeOptions::integer(option::fpsLogTime), 5);
    EXPECT_NE(RuntimeOptions::runMode(), RunMode::Web);

    // The help text lists each key on its own line, indented by two spaces.
    const std::string help = runtimeOptionsHelp();
    std::set<std::string_view> keys;
    for (const RuntimeOptionSpec* entry : runtimeOptionTable()) {
        // Each key is listed once, is found again by findRuntimeOption and carries a non-empty
        // meaning.
        EXPECT_TRUE(keys.insert(entry->key).second) << entry->key << " is listed twice";
        EXPECT_NE(help.find("  " + std::string(entry->key) + "\n"), std::string::npos) << entry->key;
        EXPECT_EQ(findRuntimeOption(entry->key), entry);
        EXPECT_FALSE(entry->meaning.empty()) << entry->key;
    }
    std::string error;
    // The range check includes its upper bound, so 1024 passes and 1025 fails with an error text
    // that names the range. The Entry entry also refuses "x".
    EXPECT_TRUE(checkRuntimeOption("indexedDBReserveMB", "1024", error)) << error;
    EXPECT_FALSE(checkRuntimeOption("indexedDBReserveMB", "1025", error));
    EXPECT_NE(error.find("a whole number from 0 to 1024"), std::string::npos) << error;
    EXPECT_FALSE(checkRuntimeOption("Entry", "x", error));
}

// An empty URL leaves Entry as it was, and a non-empty one replaces it.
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
