#include "rt2/core/runtime/ExternalInterface.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedRunLoop.h"

namespace vesko {
namespace {

class ExternalInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExternalInterface::reset();
        m_observer = platform::NotificationCenter::defaultCenter().addObserver(
            ExternalInterface::kNotificationName, [this](const platform::Notification& notification) {
                m_notes.push_back(
                    notification.userInfo["op"].asString() + ":" + notification.userInfo["name"].asString());
            });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
        ExternalInterface::reset();
    }

    test::SteppedRunLoop m_loop;
    std::vector<std::string> m_notes;
    platform::ObserverToken m_observer { 0 };
};

TEST_F(ExternalInterfaceTest, LoadErrorReportCarriesTheCodeAsText)
{
    struct Case {
        const char* data;
        const char* expected;
    };
    const Case cases[] = {
        { R"({"url":"http://x/index.html","path":"/p","code":404})",
            R"({"error":"load","url":"http://x/index.html","code":"404"})" },
        { R"({"code":500})", R"({"error":"load","url":"","code":"500"})" },
        { R"({"url":7,"code":"404"})", R"({"error":"load","url":"","code":"0"})" },
        { R"({"url":"a\"b"})", R"({"error":"load","url":"a\"b","code":"0"})" },
        { "not json", R"({"error":"load","url":"","code":"0"})" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExternalInterface::makeLoadErrorJson(c.data), c.expected) << c.data;
}

TEST_F(ExternalInterfaceTest, HostFunctionsRunLaterOnTheMainQueue)
{
    std::vector<std::string> calls;
    ASSERT_TRUE(ExternalInterface::addFunction(
        "@onState", [&](const std::string& value) { calls.push_back(value); }));
    ExternalInterface::reportState("starting");
    EXPECT_TRUE(calls.empty()) << "never inside the reporting call";
    m_loop.drain();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], R"({"state":"starting"})");
    EXPECT_EQ(m_notes, (std::vector<std::string> { "add:@onState", "callnative:@onState" }));
}

TEST_F(ExternalInterfaceTest, RefusedAndMissingNamesAreLoggedWithoutNotification)
{
    test::LogCapture log;
    EXPECT_FALSE(ExternalInterface::addFunction("a|b", [](const std::string&) {}));
    ExternalInterface::callNative("@onError", "{}");
    ExternalInterface::handleJSCall(R"({"functionName":"","value":"x"})");
    ExternalInterface::handleJSCall("[1,2]");
    m_loop.drain();
    EXPECT_TRUE(m_notes.empty());
    EXPECT_TRUE(log.contains("Warning: function name (a|b) have illegal character"));
    EXPECT_TRUE(log.contains("@onError is not found."));
    EXPECT_EQ(log.count("ExternalInterface: length of functionName is 0."), 2u);
}

TEST_F(ExternalInterfaceTest, ReplacedFunctionTakesLaterCalls)
{
    test::LogCapture log;
    std::string got;
    ExternalInterface::addFunction("pay", [&](const std::string& v) { got = "first " + v; });
    ExternalInterface::addFunction("pay", [&](const std::string& v) { got = "second " + v; });
    EXPECT_TRUE(log.contains("Warning: pay already exists."));
    ExternalInterface::handleJSCall(R"({"functionName":"pay","value":"{\"n\":1}"})");
    m_loop.drain();
    EXPECT_EQ(got, R"(second {"n":1})");
}

} // namespace
} // namespace vesko
