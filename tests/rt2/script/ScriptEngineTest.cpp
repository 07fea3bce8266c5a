/*
 * Tests the script engine through the shared test fixture. Each test sets whatever options, run
 * mode or flags it needs, then calls start(), runs code with eval or evaluate, and checks what
 * came out: the log through LogCapture, the fixture's consoleRecords, fpsLines and hostReports, or
 * script globals read back with evalNumber and evalText. The tests cover the run-end cutoff for
 * long scripts, finding the engine from a context, the engine's run loop, console routing, and
 * error reporting to onError, the log and the host. They also cover the facts published on
 * vesko_native and starting again after stop(). The run-end setting outlives a single eval, so the
 * test that sets it takes it away again before its final check.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "rt2/script/EngineRunLoop.h"
#include "rt2/script/ScriptConsole.h"
#include "rt2/script/ValueRef.h"
#include "tests/support/LogCapture.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko {
namespace {

using test::LogCapture;

// The fixture adds nothing, so each test calls start() itself and can first set the options, run
// mode or debug flags that start() reads.
class ScriptEngineTest : public test::ScriptTestEngine { };

// The run's end holds inside a script: one still running then is ended by the engine, one that
// ends before it is not, and scripts run as usual once the end is taken away.
TEST_F(ScriptEngineTest, AScriptStillRunningAtTheRunsEndIsEnded)
{
    start();
    // With 60 seconds to go, the million-step loop finishes long before the end, so nothing counts
    // as ended at the run's end.
    ScriptEngine::endScriptsAfter(60);
    eval("var n = 0; for (var i = 0; i < 1e6; i++) n += i;");
    EXPECT_FALSE(ScriptEngine::scriptEndedAtRunEnd());

    // With only 0.2 seconds left, the endless loop below can only return because the engine stops
    // it once the end arrives.
    ScriptEngine::endScriptsAfter(0.2);
    LogCapture log;
    eval("var spins = 0; while (true) spins++;");
    EXPECT_TRUE(ScriptEngine::scriptEndedAtRunEnd());
    EXPECT_TRUE(log.contains("a script still ran at the end of the run and was stopped"));

    // Further from the end the engine looks at the clock less often, and more often as the end
    // nears: the script still ends, and not before the end.
    ScriptEngine::endScriptsAfter(1.5);
    // The clock starts before eval, so the measured span covers the whole loop; it must reach the
    // full 1.5 seconds, which shows the engine does not stop the script early.
    const auto begin = std::chrono::steady_clock::now();
    eval("var laterSpins = 0; while (true) laterSpins++;");
    EXPECT_TRUE(ScriptEngine::scriptEndedAtRunEnd());
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 1.5);

    // A negative value takes the end away, so this check runs normally and reads the globals the
    // ended scripts left: both loops counted up before being stopped, and n holds the sum of 0
    // through 999999, which is 999999 * 1000000 / 2 = 499999500000.
    ScriptEngine::endScriptsAfter(-1);
    checkScript(
        "assertEqual(spins > 0, true); assertEqual(laterSpins > 0, true); assertEqual(n, 499999500000);");
}

// The engine is found from any of its contexts' references; a context it did not make has none,
// and the page's global object is the engine's plain one, where global variables are ordinary.
TEST_F(ScriptEngineTest, ItsContextFindsItAndOtherContextsFindNone)
{
    start();
    // engineOf maps a context back to its engine; a null context gives nullptr.
    EXPECT_EQ(ScriptEngine::engineOf(context()), &engine());
    EXPECT_EQ(ScriptEngine::engineOf(nullptr), nullptr);
    // A context made directly here, not by the engine, also maps to nullptr; the test made it, so
    // the test releases it.
    JSGlobalContextRef other = JSGlobalContextCreate(nullptr);
    EXPECT_EQ(ScriptEngine::engineOf(other), nullptr);
    JSGlobalContextRelease(other);

    JSObjectRef global = JSContextGetGlobalObject(context());
    // The global object carries no private pointer: it is a plain object, not an instance of a
    // native class.
    EXPECT_EQ(JSObjectGetPrivate(global), nullptr);
    // A var declaration shows up on globalThis like any global, so seen * 3 gives 2 * 3 = 6.
    EXPECT_EQ(ValueRef(context(), evalValue("var seen = 2; globalThis.seen * 3")).toNumber(), 6);
}

// The engine's own loop settles a compile's promise when the runtime turns it.
TEST_F(ScriptEngineTest, TheEnginesOwnLoopSettlesCompiles)
{
    start();
    // compile of the eight bytes given returns a promise; settled stays empty until the run loop
    // delivers the result to the then callback.
    eval("var settled = ''; WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]))"
         ".then(function (m) { settled = String(m); });");
    // The 30-second deadline bounds the wait, so a promise that never settles fails the final
    // check instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ValueRef(context(), evalValue("settled")).toUtf8().empty()
        && std::chrono::steady_clock::now() < deadline) {
        // waitAndRun blocks for up to 10 ms for work from the runtime, then runDue runs whatever
        // is due; settled is read again on every pass.
        EngineRunLoop::waitAndRun(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        EngineRunLoop::runDue();
    }
    checkScript("assertEqual(settled, '[object WebAssembly.Module]');");
}

TEST_F(ScriptEngineTest, ConsoleLevelsGoToTheScriptLog)
{
    start();
    LogCapture log;
    // Each console level maps to a log level: debug to DEBUG, info and log to INFO, warn to
    // WARNING, error to ERROR. Arguments are turned into strings and joined with spaces, so {}
    // reads as [object Object] and undefined and null appear by name.
    eval("console.debug('d'); console.info('i'); console.log('a', 1, undefined); console.warn('w', {});"
         "console.error('e', null);");
    EXPECT_TRUE(log.contains(":JS:DEBUG:d"));
    EXPECT_TRUE(log.contains(":JS:INFO:i"));
    EXPECT_TRUE(log.contains(":JS:INFO:a 1 undefined"));
    EXPECT_TRUE(log.contains(":JS:WARNING:w [object Object]"));
    EXPECT_TRUE(log.contains(":JS:ERROR:e null"));
    log.clear();
    // A log call without arguments and an assert that holds write nothing, either to the log or to
    // consoleRecords.
    eval("console.log(); console.assert(true);");
    EXPECT_TRUE(log.lines().empty()); // no arguments: nothing at all
    EXPECT_TRUE(consoleRecords.empty());
}

TEST_F(ScriptEngineTest, NoLogcatKeepsConsoleLinesOutOfTheLogOnly)
{
    // noLogcat keeps console lines out of the system log, while jsConsole still passes them on as
    // records.
    options["jsConsole.noLogcat"] = "YES";
    options["jsConsole"] = "true";
    start();
    EXPECT_FALSE(engine().console()->logToSystem);
    LogCapture log;
    eval("console.log('hidden')");
    EXPECT_FALSE(log.contains("hidden"));
    ASSERT_EQ(consoleRecords.size(), 1u);
    EXPECT_EQ(consoleRecords[0], "{\"type\":\"log\"}"); // no encodeArgs on vesko_native here
}

TEST_F(ScriptEngineTest, OnScreenRecordsCarryEncodedArgsAndTheErrorStack)
{
    start();
    // encodeArgs maps each argument through String, so the number 2 appears as "2" in the record's
    // args.
    eval("vesko_native.encodeArgs = function () { return Array.prototype.slice.call(arguments).map(String); "
         "};");
    // enableConsole reports its new state to the host as the pair @enableConsole and true.
    engine().enableConsole(true);
    ASSERT_FALSE(hostReports.empty());
    EXPECT_EQ(hostReports.back(), std::make_pair(std::string("@enableConsole"), std::string("true")));
    eval("function fail() { console.error('bad', 2); }\nfail();", "http://game/c.js");
    ASSERT_EQ(consoleRecords.size(), 1u);
    const std::string& record = consoleRecords[0];
    // rfind with position 0 checks that the record starts with this prefix: the type, the encoded
    // args, and then an error record's stack string.
    EXPECT_EQ(record.rfind("{\"type\":\"error\",\"args\":[\"bad\",\"2\"],\"stack\":\"", 0), 0u) << record;
    // The stack names the function that logged, under the source URL passed to eval.
    EXPECT_NE(record.find("at fail (http://game/c.js:1:"), std::string::npos) << record;
    engine().enableConsole(false);
    // With the console disabled, console.log adds no record and the count stays at one.
    eval("console.log('x')");
    EXPECT_EQ(consoleRecords.size(), 1u);
}

TEST_F(ScriptEngineTest, SyntaxErrorsAreReportedWithTheirSourcePosition)
{
    start();
    LogCapture log;
    // A script that fails to compile yields Undefined, and the failure is sent to the log,
    // fpsLines and the host.
    ScriptValue result = engine().evaluate("var a = 1;\nvar b = );", "http://game/bad.js");
    EXPECT_EQ(result.type(), ScriptValue::Undefined);
    EXPECT_TRUE(log.contains(":ERROR:load http://game/bad.js error"));
    EXPECT_TRUE(log.contains(":ERROR:JS Error: SyntaxError:"));
    // Both error lines also reach fpsLines at level 2: first the load line, then the syntax error
    // text.
    ASSERT_EQ(fpsLines.size(), 2u);
    EXPECT_EQ(fpsLines[0], std::make_pair(2, std::string("load http://game/bad.js error")));
    EXPECT_EQ(fpsLines[1].first, 2);
    ASSERT_EQ(hostReports.size(), 1u);
    EXPECT_EQ(hostReports[0].first, "@onJSError");
    // A line but no column and no stack from this engine: column 0.
    EXPECT_NE(hostReports[0].second.find("\nhttp://game/bad.js:2:0\n"), std::string::npos)
        << hostReports[0].second;

    engine().evaluateNoResult("\n\n(", "http://game/inline.html", 10);
    ASSERT_EQ(hostReports.size(), 2u);
    EXPECT_NE(hostReports[1].second.find("http://game/inline.html:12:0"), std::string::npos)
        << hostReports[1].second;
}

TEST_F(ScriptEngineTest, ThrownErrorsReachOnErrorTheLogAndTheHost)
{
    start();
    // onError on vesko_native receives the thrown error object; the handler collects its message.
    eval("var seen = []; vesko_native.onError = function (e) { seen.push(e.message); };");
    LogCapture log;
    eval("function boom() { throw new Error('kaput'); }\nboom();", "http://game/t.js");
    EXPECT_EQ(evalText("seen.join()"), "kaput");
    ASSERT_EQ(hostReports.size(), 1u);
    const std::string& text = hostReports[0].second;
    // The host text starts with the error's name and message, followed by a stack line in the form
    // at name (url:line:column.
    EXPECT_EQ(text.rfind("Error: kaput\n    at boom (http://game/t.js:1:", 0), 0u) << text;
    EXPECT_TRUE(log.contains(":ERROR:JS Error: Error: kaput"));
    EXPECT_EQ(fpsLines.back(), std::make_pair(2, std::string("Error: kaput")));
    // evaluate hands back the completion value as Raw, showing the earlier error left the engine
    // usable.
    EXPECT_EQ(engine().evaluate("6 * 7", "").type(), ScriptValue::Raw);
    EXPECT_EQ(evalNumber("6 * 7"), 42);
}

TEST_F(ScriptEngineTest, AnErrorInsideOnErrorIsNotReportedAgain)
{
    start();
    // The handler itself throws; that second error is neither passed back to onError nor sent to
    // the host, so calls is 1 and exactly one report arrives.
    eval("var calls = 0; vesko_native.onError = function () { calls++; throw new Error('handler'); };");
    eval("throw new Error('first');");
    EXPECT_EQ(evalNumber("calls"), 1);
    ASSERT_EQ(hostReports.size(), 1u);
    EXPECT_EQ(hostReports[0].second.rfind("Error: first", 0), 0u);
    eval("throw new Error('second');"); // reported normally afterwards
    // The handler still runs for later errors, and each one produces its own report.
    EXPECT_EQ(evalNumber("calls"), 2);
    ASSERT_EQ(hostReports.size(), 2u);
    EXPECT_EQ(hostReports[1].second.rfind("Error: second", 0), 0u);
}

// An unhandled rejection is no uncaught exception (the page's onError does not hear it), but the
// host hears of it as of one: a browser's console shows both.
TEST_F(ScriptEngineTest, UnhandledRejectionsGoToTheBoardTheLogAndTheHost)
{
    start();
    // A handler that throws marks any call to it; the rejection must not reach onError at all.
    eval("vesko_native.onError = function () { throw 'must not run'; };");
    LogCapture log;
    // The hook is called directly, with an undefined first argument and the string 'lost' as the
    // reason; its text is prefixed with "Uncaught (in promise): ".
    engine().onUnhandledRejection(JSValueMakeUndefined(context()), evalValue("'lost'"));
    EXPECT_TRUE(log.contains(":ERROR:Uncaught (in promise): lost"));
    EXPECT_EQ(fpsLines.back(), std::make_pair(2, std::string("Uncaught (in promise): lost")));
    ASSERT_EQ(hostReports.size(), 1u);
    EXPECT_EQ(hostReports[0].first, "@onJSError");
    EXPECT_EQ(hostReports[0].second.rfind("Uncaught (in promise): lost", 0), 0u) << hostReports[0].second;
}

TEST_F(ScriptEngineTest, InitPublishesTheEngineFacts)
{
    start();
    // These are the defaults: mode 0, no inspector, no native render or GL batch, no internal
    // property, and a null textInput.
    checkScript("assertEqual(vesko_native.jsengine, 'jsc');"
                "assertEqual(vesko_native.global, this);"
                "assertEqual(vesko_native.nativeConsole, true);"
                "assertEqual(vesko_native.jsinspector, false);"
                "assertEqual(vesko_native.mode, 0);"
                "assertEqual(vesko_native.nativeGLBatch, false);"
                "assertEqual(nativeRender, false);"
                "assertEqual('internal' in vesko_native, false);"
                "assertEqual(vesko_native.textInput, null);"
                "assertEqual(typeof console.log, 'function');");
    EXPECT_NE(engine().coreObject(), nullptr);
    // nativeObject is the same object that scripts see as vesko_native.
    EXPECT_EQ(engine().nativeObject(), ValueRef(context(), evalValue("vesko_native")).asObject());
}

TEST_F(ScriptEngineTest, InitFactsFollowModeDebugAndOptions)
{
    // Together these give mode 2 and turn on internal and jsinspector; the option values "1" and
    // "yes" are both read as true.
    runMode = RunMode::PackageWithPage;
    debugMode = true;
    developmentBuild = true;
    options["nativeRender"] = "1";
    options["nativeGLBatch"] = "yes";
    start();
    EXPECT_TRUE(nativeRender);
    EXPECT_TRUE(engine().console()->forwardToInspector);
    LogCapture log;
    eval("console.warn('forwarded', 1);"); // also reaches the engine's own console function
    EXPECT_TRUE(log.contains(":JS:WARNING:forwarded 1"));
    checkScript("assertEqual(vesko_native.mode, 2);"
                "assertEqual(vesko_native.internal, true);"
                "assertEqual(vesko_native.jsinspector, true);"
                "assertEqual(vesko_native.nativeGLBatch, true);"
                "assertEqual(nativeRender, true);");
}

TEST_F(ScriptEngineTest, TickPendingRejectAndTouchesCallVeskoNative)
{
    start();
    eval("var ticks = 0, touch = ''; vesko_native.tickPendingReject = function () { ticks++; };"
         "vesko_native.onTouch = function (t, ids, xs, ys) { touch = [t, ids.join(), xs.join(), "
         "ys.join()].join('|'); };");
    // Passed false, the script hook is not called; passed true, it runs once.
    engine().tickPendingReject(false);
    EXPECT_EQ(evalNumber("ticks"), 0);
    engine().tickPendingReject(true);
    EXPECT_EQ(evalNumber("ticks"), 1);
    // The second id is 2^32, which does not fit in 32 bits, yet it arrives exactly, so ids are not
    // narrowed on the way.
    const int64_t ids[2] = { 1, 4294967296 };
    const float xs[2] = { 1.5f, 2 };
    const float ys[2] = { 3, -4 };
    // The first 2 reaches the script as t; the second is the number of entries taken from ids, xs
    // and ys.
    engine().onTouch(2, 2, ids, xs, ys);
    EXPECT_EQ(evalText("touch"), "2|1,4294967296|1.5,2|3,-4");
}

TEST_F(ScriptEngineTest, PrintStackAndEvaluateFile)
{
    start();
    LogCapture log;
    // printStack writes the current script stack to the log at error level.
    engine().printStack();
    EXPECT_TRUE(log.contains(":ERROR:JS: PrintStack: Error"));

    // The directory name carries the process id, so runs in parallel do not collide; it is removed
    // at the end of the test.
    const auto dir = std::filesystem::temp_directory_path() / ("vesko_script_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "good.js").string();
    const std::string empty = (dir / "empty.js").string();
    // good.js sets a global and then throws on its second line; empty.js is created with zero
    // bytes.
    std::ofstream(good) << "var fromFile = 5;\nthrow new Error('in file');";
    std::ofstream(empty).flush();
    engine().evaluateFile(good);
    EXPECT_EQ(evalNumber("fromFile"), 5);
    ASSERT_FALSE(hostReports.empty());
    EXPECT_NE(hostReports.back().second.find(good + ":2:"), std::string::npos) << hostReports.back().second;
    // Empty and missing files produce only a log line each; no script runs.
    engine().evaluateFile(empty);
    EXPECT_TRUE(log.contains(":ERROR:" + empty + " is empty."));
    engine().evaluateFile((dir / "missing.js").string());
    EXPECT_TRUE(log.contains(":ERROR:" + (dir / "missing.js").string() + " does not exist."));
    std::filesystem::remove_all(dir);
}

TEST_F(ScriptEngineTest, DestroyedEngineCanStartAgain)
{
    start();
    eval("var x = 1;");
    // stop() drops the engine and its globals; after a fresh start, x is gone and vesko_native is
    // published again.
    stop();
    start();
    EXPECT_TRUE(evalBool("typeof x === 'undefined' && vesko_native.jsengine === 'jsc'"));
}

} // namespace
} // namespace vesko
