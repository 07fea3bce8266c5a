#pragma once

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rt2/core/RunMode.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/ScriptEngine.h"

namespace vesko::test {

// A script engine for tests with a host that records what the engine reports (host reports,
// FPS board lines, on-screen console records) and options set per test. Call start() after
// setting options; the engine is destroyed with the fixture.
//
// Scripts may use the assert helper installed by start():
//   assert(condition, message)         records a failure when the condition is falsy
//   assertEqual(actual, expected, msg) compares with ===, records both values on failure
// checkScript() runs code and fails the test with every recorded message.
class ScriptTestEngine : public ::testing::Test {
protected:
    ~ScriptTestEngine() override;

    void start();
    void stop();

    ScriptEngine& engine() { return *m_engine; }
    JSGlobalContextRef context() { return m_engine->context(); }

    // Evaluates `code`; an exception goes through the engine's error report.
    ScriptValue eval(const std::string& code, const std::string& url = "test://eval.js");
    std::string evalText(const std::string& code);
    double evalNumber(const std::string& code);
    bool evalBool(const std::string& code);
    JSValueRef evalValue(const std::string& code);

    // Runs code written with assert/assertEqual and reports its failures as test failures.
    void checkScript(const std::string& code);

    // A full collection with its finalizers run, then the safe point that releases the native
    // objects of the wrappers it found dead (JSGarbageCollect only hints).
    void collectGarbage();

    std::map<std::string, std::string> options;
    RunMode runMode { RunMode::Web };
    bool debugMode { false };
    bool developmentBuild { false };
    // Published as vesko_native.textInput and vesko_native.DomParser when set (not owned).
    CoreObject* textInput { nullptr };
    CoreObject* domParser { nullptr };
    std::vector<std::pair<std::string, std::string>> hostReports;
    std::vector<std::pair<int, std::string>> fpsLines;
    std::vector<std::string> consoleRecords;
    bool nativeRender { false };
    std::vector<std::string> assertFailures;

private:
    std::unique_ptr<ScriptEngine> m_engine;
};

} // namespace vesko::test
