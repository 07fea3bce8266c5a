// Careless pages against the runtime's edges, each compared with headless Chromium's answers kept
// beside the page.

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

std::string readSourceFile(const std::string& name)
{
    std::ifstream in(std::string(VESKO_SOURCE_ROOT) + "/tests/rt2/script/builtin/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// getBufferSubData into detached and empty views, clientWaitSync's wrapped timeouts, and XHR of a
// blob: URL revoked after open() (which still loads) or before it (which fails).
TEST(BoundaryPage, PlainFaultsAnswerAsInBrowsers)
{
    std::string page = readSourceFile("boundary_faults_chromium.html");
    std::string expected = readSourceFile("boundary_faults_chromium.txt");
    ASSERT_FALSE(page.empty());
    ASSERT_FALSE(expected.empty());
    while (!expected.empty() && expected.back() == '\n')
        expected.pop_back();
    page += R"HTML(<script src="/test/assert.js"></script><script>
done.then(function () { test.report("lines", out.join("\n")); test.finish(); });
</script>)HTML";
    test::PageHarness harness;
    harness.addPage("/index.html", page);
    ASSERT_TRUE(harness.run("/index.html", 30));
    harness.expectClean();
    EXPECT_EQ(harness.value("lines"), expected);
}

} // namespace
} // namespace vesko
