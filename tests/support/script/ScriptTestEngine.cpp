/*
 * Runs a script engine for unit tests. start stores what the engine sends to its host in public
 * vectors, then installs assert and assertEqual as globals; both report through one native
 * __testFail function into assertFailures. stop destroys the engine and unhooks the failure
 * recorder. checkScript evaluates code and turns the assert failures it recorded, together with
 * any new "@onJSError" reports, into gtest failures.
 */
#include "tests/support/script/ScriptTestEngine.h"

#include "rt2/script/ScriptCallGuard.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ScriptWrappers.h"
#include "rt2/script/ValueRef.h"
#include "tests/support/script/EngineStatics.h"
#include "tests/support/script/FullCollection.h"

namespace vesko::test {

namespace {

// The helper keeps __testFail in a closure and deletes the global, so scripts see only assert and
// assertEqual; assertEqual(1, "1") fails with "assertEqual failed: got 1 (number), expected 1
// (string)".
constexpr const char* kAssertHelper = R"JS(
(function (global) {
    var fail = global.__testFail;
    delete global.__testFail;
    global.assert = function (condition, message) {
        if (!condition)
            fail("assert failed: " + (message === undefined ? "" : message));
    };
    global.assertEqual = function (actual, expected, message) {
        if (actual !== expected)
            fail("assertEqual failed" + (message === undefined ? "" : " (" + message + ")") + ": got " +
                 String(actual) + " (" + typeof actual + "), expected " + String(expected) + " (" + typeof expected + ")");
    };
})(this);
)JS";

// Points at the assertFailures of the most recently started engine and is null once it stops.
std::vector<std::string>* g_failures = nullptr;

JSValueRef recordFailure(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Calls made while no engine is started are dropped; a call without an argument records
    // "failure".
    if (g_failures)
        g_failures->push_back(argc ? ValueRef(context, argv[0]).toUtf8() : std::string("failure"));
    return nullptr;
}

} // namespace

ScriptTestEngine::~ScriptTestEngine()
{
    stop();
}

void ScriptTestEngine::start()
{
    makeEngineStatics();
    ScriptEngineHost host;
    // The callbacks capture this, so options, textInput and domParser are read when the engine
    // asks, not when start runs.
    host.option = [this](std::string_view key) -> std::optional<std::string> {
        auto it = options.find(std::string(key));
        if (it == options.end())
            return std::nullopt;
        return it->second;
    };
    host.runMode = runMode;
    host.debugMode = debugMode;
    host.developmentBuild = developmentBuild;
    host.reportToHost = [this](std::string_view name, std::string_view value) {
        hostReports.emplace_back(std::string(name), std::string(value));
    };
    host.fpsBoardLog
        = [this](int type, std::string_view text) { fpsLines.emplace_back(type, std::string(text)); };
    host.addConsoleLog = [this](std::string_view json) { consoleRecords.emplace_back(json); };
    host.setNativeRender = [this](bool on) { nativeRender = on; };
    host.textInput = [this] { return textInput; };
    host.domParser = [this] { return domParser; };
    m_engine = std::make_unique<ScriptEngine>(std::move(host));
    m_engine->init();

    // Set before the helper runs, so that assert failures during startup are recorded too.
    g_failures = &assertFailures;
    JSContextRef ctx = context();
    ScriptString name("__testFail");
    // __testFail has to exist before the helper is evaluated, because the helper reads it and then
    // deletes it.
    ValueRef(ctx, JSContextGetGlobalObject(ctx))
        .set(name.get(), makeGuardedFunction(ctx, name, recordFailure));
    m_engine->evaluateNoResult(kAssertHelper, "test://assert.js", 1);
}

void ScriptTestEngine::stop()
{
    if (!m_engine)
        return;
    m_engine->destroy();
    m_engine.reset();
    g_failures = nullptr;
}

ScriptValue ScriptTestEngine::eval(const std::string& code, const std::string& url)
{
    return m_engine->evaluate(code, url);
}

JSValueRef ScriptTestEngine::evalValue(const std::string& code)
{
    ScriptValue v = eval(code);
    // A result that is not a raw value becomes undefined, which evalText, evalNumber and evalBool
    // then convert.
    return v.type() == ScriptValue::Raw ? v.payload.raw : JSValueMakeUndefined(context());
}

std::string ScriptTestEngine::evalText(const std::string& code)
{
    return ValueRef(context(), evalValue(code)).toUtf8();
}

double ScriptTestEngine::evalNumber(const std::string& code)
{
    return ValueRef(context(), evalValue(code)).toNumber();
}

bool ScriptTestEngine::evalBool(const std::string& code)
{
    return ValueRef(context(), evalValue(code)).toBool();
}

void ScriptTestEngine::collectGarbage()
{
    collectGarbageNow(context());
    // The wrappers are drained after the full collection, once their finalizers have marked them
    // dead.
    drainFinalizedWrappers();
}

void ScriptTestEngine::checkScript(const std::string& code)
{
    // Failures and reports from earlier calls are excluded: the list is cleared and only reports
    // added after this point are checked.
    assertFailures.clear();
    const size_t reportsBefore = hostReports.size();
    m_engine->evaluateNoResult(code, "test://check.js", 1);
    for (const std::string& failure : assertFailures)
        ADD_FAILURE() << failure;
    for (size_t i = reportsBefore; i < hostReports.size(); ++i) {
        if (hostReports[i].first == "@onJSError")
            ADD_FAILURE() << "script error: " << hostReports[i].second;
    }
    assertFailures.clear();
}

} // namespace vesko::test
