/*
 * Tests ExternalInterface, a static registry of named host functions and the bridge between
 * scripts and the host. Calls from scripts arrive at handleJSCall as JSON texts with functionName
 * and value, and the named host function runs later on the main queue. Calls the other way,
 * through callJS, invokeCallback or sendGlobalEvent, reach the script's
 * vesko_native.invokeCallback. Adding a function, a native call and a callJS each post a
 * notification named kNotificationName whose userInfo holds op, name and value. Both fixtures
 * reset the static registry around each test and collect those notifications as text.
 */
#include "rt2/core/runtime/ExternalInterface.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "rt2/core/Log.h"
#include "rt2/core/runtime/NativeContext.h"
#include "tests/rt2/script/bindings/native/VeskoNativeTestFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedRunLoop.h"

namespace vesko {
namespace {

class ExternalInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is static, so a reset here drops functions that an earlier test left
        // behind.
        ExternalInterface::reset();
        // Each notification is recorded as "op:name", so a test can check which ones went out and
        // in what order.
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

// makeLoadErrorJson keeps url only when it is a string and code only when it is a number, writing
// code as text. A missing or wrongly typed field becomes "" or "0", and path is dropped. Text that
// is not JSON still yields the error with those defaults, but empty input yields an empty string.
// A quote inside url is escaped again on output.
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

// reportState sends {"state":...} to the host function "@onState" by posting it to the main queue;
// it runs only when the loop drains.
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

// A name with "|" is refused and "@onError" has no function. A message with an empty name and one
// that is an array both log length 0, and none of these post a notification.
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

// A second addFunction under the same name warns and replaces the first, so the call made
// afterwards reaches the second.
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

// ---- From scripts through vesko_native ----

namespace vesko::test {
namespace {

// A native context with only what the bridge uses: vesko_native and the task system.
class BridgeContext : public NativeContext {
public:
    // The script engine's core object becomes this context's native object, and a task system is
    // created and initialised so callJS has a queue to post to.
    explicit BridgeContext(CoreObject* nativeObject)
    {
        m_nativeObject.reset(nativeObject);
        m_taskSystem = std::make_unique<AsyncTaskSystem>(this);
        m_taskSystem->init();
    }
    // The task system goes first, then the shared pool is destroyed, so the next test starts
    // without a pool left over.
    ~BridgeContext() override
    {
        m_taskSystem.reset();
        AsyncTaskSystem::destroyPool();
    }
    // m_debug turns on the "External:" debug lines that the logging tests look for.
    void setDebug(bool on) { m_debug = on; }
};

// The bridge from scripts through vesko_native.sendInfoToPlugin to host functions, and from the
// host through the task queue to the script's invokeCallback.
class ExternalInterfaceBridgeTest : public VeskoNativeTest {
protected:
    // Order matters: the observer and the onSendInfo route are in place before start. The script's
    // received array and invokeCallback exist before any call reaches it. The notes are cleared
    // last, so nothing from setup is counted.
    void SetUp() override
    {
        VeskoNativeTest::SetUp();
        ExternalInterface::reset();
        m_observer = platform::NotificationCenter::defaultCenter().addObserver(
            ExternalInterface::kNotificationName, [this](const platform::Notification& notification) {
                notes.push_back(notification.userInfo["op"].asString() + ":"
                    + notification.userInfo["name"].asString() + ":"
                    + notification.userInfo["value"].asString());
            });
        // This is where vesko_native.sendInfoToPlugin lands on the host; forwarding it to
        // handleJSCall completes the path from script to host function.
        host.onSendInfo = [](std::string_view json) { ExternalInterface::handleJSCall(json); };
        start();
        eval("var received = []; vesko_native.invokeCallback = function (json) { received.push(json); };");
        m_context = std::make_unique<BridgeContext>(engine().coreObject());
        notes.clear();
    }

    // The context goes first, before the base fixture tears down the engine whose core object it
    // holds.
    void TearDown() override
    {
        m_context.reset();
        platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
        ExternalInterface::reset();
        VeskoNativeTest::TearDown();
    }

    // The callbacks are joined with '|', so an empty text means the script got none.
    std::string received() { return evalText("received.join('|')"); }

    SteppedRunLoop loop;
    std::vector<std::string> notes;
    std::unique_ptr<BridgeContext> m_context;

private:
    platform::ObserverToken m_observer { 0 };
};

// The callnative notification is posted during the script's own call, but the host function runs
// only when the main queue drains.
TEST_F(ExternalInterfaceBridgeTest, ScriptCallReachesTheHostFunctionOnTheNextMainQueuePass)
{
    std::vector<std::string> calls;
    ASSERT_TRUE(
        ExternalInterface::addFunction("pay", [&](const std::string& value) { calls.push_back(value); }));
    EXPECT_EQ(notes, (std::vector<std::string> { "add:pay:" }));

    eval(R"JS(vesko_native.sendInfoToPlugin(JSON.stringify({ functionName: "pay", value: '{"n":1}' }));)JS");
    EXPECT_TRUE(calls.empty()) << "never inside the script's call";
    EXPECT_EQ(notes.back(), R"(callnative:pay:{"n":1})");
    loop.drain();
    EXPECT_EQ(calls, (std::vector<std::string> { R"({"n":1})" }));

    // A block replaced after the call was scheduled still runs for that call.
    eval(R"JS(vesko_native.sendInfoToPlugin('{"functionName":"pay","value":"second"}');)JS");
    LogCapture log;
    std::vector<std::string> replaced;
    // The replacement comes after the call was queued and before the drain, so the queued call
    // still reaches the first function, and the replacement gets nothing.
    ExternalInterface::addFunction("pay", [&](const std::string& value) { replaced.push_back(value); });
    EXPECT_TRUE(log.contains("Warning: pay already exists."));
    loop.drain();
    EXPECT_EQ(calls.back(), "second");
    EXPECT_TRUE(replaced.empty());
}

TEST_F(ExternalInterfaceBridgeTest, UnknownAndEmptyNamesAreRefusedWithoutNotification)
{
    LogCapture log;
    eval(R"JS(vesko_native.sendInfoToPlugin('{"functionName":"nosuch","value":"1"}');)JS");
    EXPECT_EQ(log.count("nosuch is not found."), 1u);

    // These are an empty name, a missing name, a number, an array, non-JSON text and empty text;
    // each one logs the length-0 line exactly once.
    const char* refused[] = { R"({"functionName":"","value":"1"})", R"({"value":"1"})",
        R"({"functionName":7})", R"(["pay"])", "not json", "" };
    for (const char* message : refused) {
        log.clear();
        ExternalInterface::handleJSCall(message);
        EXPECT_EQ(log.count("ExternalInterface: length of functionName is 0."), 1u) << message;
    }
    EXPECT_FALSE(ExternalInterface::addFunction("a|b", [](const std::string&) {}));
    EXPECT_TRUE(log.contains("Warning: function name (a|b) have illegal character"));
    // A runtime report with no host function only warns.
    ExternalInterface::reportState("running");
    EXPECT_TRUE(log.contains("@onState is not found."));
    loop.drain();
    // Neither the refused messages, the failed add nor the unheard report posted any notification.
    EXPECT_TRUE(notes.empty());
}

// callJS posts to the context's task system, not to the run loop. So loop.drain leaves it pending,
// and only AsyncTaskSystem::runMainQueue delivers it. The value travels as a JSON string inside
// the message, so its escaped quote is escaped once more and parses back to the original text.
TEST_F(ExternalInterfaceBridgeTest, HostCallReachesInvokeCallbackAtTheNextTaskDrain)
{
    ExternalInterface::callJS("login", R"({"user":"a\"b"})", m_context.get());
    EXPECT_EQ(received(), "") << "never inside the host's call";
    EXPECT_EQ(notes, (std::vector<std::string> { R"(calljs:login:{"user":"a\"b"})" }));
    loop.drain();
    EXPECT_EQ(received(), "") << "the main queue is not the task queue";
    AsyncTaskSystem::runMainQueue();
    EXPECT_EQ(received(), R"({"functionName":"login","value":"{\"user\":\"a\\\"b\"}"})");
    EXPECT_TRUE(evalBool(R"JS(JSON.parse(received[0]).value === '{"user":"a\\"b"}')JS"));
}

// sendGlobalEvent calls invokeCallback at once with functionName RTGlobalEvent. Its value is built
// as text with "cmd" first, a space after that colon, and "data" only when data is not null.
TEST_F(ExternalInterfaceBridgeTest, GlobalEventTextsAreExact)
{
    ExternalInterface::sendGlobalEvent("CompassChange", R"({"a":1})");
    ExternalInterface::sendGlobalEvent("AudioInterruptionBegin", nullptr);
    EXPECT_EQ(evalText("received.length"), "2") << "sent at once, not queued";
    EXPECT_EQ(evalText("JSON.parse(received[0]).functionName"), "RTGlobalEvent");
    EXPECT_EQ(evalText("JSON.parse(received[0]).value"), R"({"cmd": "CompassChange","data":{"a":1}})");
    EXPECT_EQ(evalText("JSON.parse(received[1]).value"), R"({"cmd": "AudioInterruptionBegin"})");
}

// With no context, the call is logged as unregistered and nothing reaches the script.
TEST_F(ExternalInterfaceBridgeTest, CallsWithoutScriptContextAreDropped)
{
    LogCapture log;
    ExternalInterface::invokeCallback("x", "1", nullptr);
    EXPECT_TRUE(log.contains("ExternalInterface is unregistered"));
    EXPECT_EQ(received(), "");
}

TEST_F(ExternalInterfaceBridgeTest, DebugLinesShowAtMost256BytesOfAValue)
{
    m_context->setDebug(true);
    ExternalInterface::addFunction("save", [](const std::string&) {});
    const int savedLevel = logLevel();
    setLogLevel(LOG_DEBUG);
    LogCapture log;
    // This value is 1000 bytes, well over the 256 bytes a debug line shows.
    const std::string big(1000, 'x');
    ExternalInterface::handleJSCall(R"({"functionName":"save","value":")" + big + "\"}");
    ExternalInterface::invokeCallback("load", big, m_context.get());
    EXPECT_TRUE(log.contains("External: ToNative -> save(" + std::string(256, 'x') + ")"));
    EXPECT_TRUE(log.contains("External: ToJS -> load(" + std::string(256, 'x') + ")"));
    EXPECT_FALSE(log.contains(std::string(257, 'x')));
    // The call itself carries the whole value.
    EXPECT_EQ(evalNumber("JSON.parse(received[0]).value.length"), 1000);
    // A cut never splits a character.
    log.clear();
    // 255 bytes plus a two-byte UTF-8 character make 257 bytes. Cutting at 256 would split the
    // character, so the line keeps only the first 255 bytes.
    std::string accented = std::string(255, 'x') + "\xC3\xA9";
    ExternalInterface::invokeCallback("load", accented, m_context.get());
    EXPECT_TRUE(log.contains("External: ToJS -> load(" + std::string(255, 'x') + ")"));
    // The log level is global, so it is restored for the tests that follow.
    setLogLevel(savedLevel);
}

// Debug lines never show a secret, in either direction: the values of the fields the SDK masks
// in its own lines become "***", in JSON texts and in query texts alike.
TEST_F(ExternalInterfaceBridgeTest, DebugLinesMaskSecrets)
{
    m_context->setDebug(true);
    ExternalInterface::addFunction("pay", [](const std::string&) {});
    const int savedLevel = logLevel();
    setLogLevel(LOG_DEBUG);
    LogCapture log;
    // The value is itself JSON text inside the message's JSON, and its secret sits in a nested
    // object.
    ExternalInterface::handleJSCall(
        R"({"functionName":"pay","value":"{\"amount\":6,\"user\":{\"QZToken\":\"tok-A\"},\"sign\":\"sig-B\"}"})");
    ExternalInterface::invokeCallback(
        "goToLogin", R"({"uid":7,"token":"tok-C","username":"name-D"})", m_context.get());
    ExternalInterface::invokeCallback("loginResult", "uid=7&chl_token=tok-E", m_context.get());
    // The shell echoes what the game sent, after words of its own.
    ExternalInterface::invokeCallback(
        "sendToJS", R"(Native get message: {"note":"hi","password":"pw-F"})", m_context.get());
    // None of the six secret values, from either direction or from JSON or query text, may appear
    // in any captured line.
    for (const char* secret : { "tok-A", "sig-B", "tok-C", "name-D", "tok-E", "pw-F" })
        EXPECT_FALSE(log.contains(secret)) << secret;
    EXPECT_TRUE(
        log.contains(R"(External: ToNative -> pay({"amount":6,"sign":"***","user":{"QZToken":"***"}}))"));
    EXPECT_TRUE(log.contains(R"(External: ToJS -> goToLogin({"token":"***","uid":7,"username":"***"}))"));
    EXPECT_TRUE(log.contains("External: ToJS -> loginResult(uid=7&chl_token=***)"));
    EXPECT_TRUE(
        log.contains(R"(External: ToJS -> sendToJS(Native get message: {"note":"hi","password":"***"}))"));
    // The script still gets the whole value.
    EXPECT_EQ(evalText("JSON.parse(JSON.parse(received[0]).value).token"), "tok-C");
    setLogLevel(savedLevel);
}

} // namespace
} // namespace vesko::test
