#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace vesko::test {

// Runs a test page in the headless runtime and collects what its scripts report.
//
// Pages are served by a local HTTP server; add them (and any other routes) before run(). Every page
// can load the assert helper from "/test/assert.js", which defines the global `test`:
//   test.check(condition, message)          records a failure when the condition is falsy
//   test.equal(actual, expected, message)   compares with ===, records both values on failure
//   test.report(name, value)                hands a named value to the C++ side (values())
//   test.finish()                           sends the failures and ends the run
// Results travel to the host through ExternalInterface.call("testResult", ...), so they take
// the same road as any game's calls to its host.
class PageHarness {
public:
    PageHarness();

    LocalHttpServer& server() { return m_server; }
    HeadlessRuntime& runtime() { return m_runtime; }

    // Serves `html` at `path` ("/index.html").
    void addPage(const std::string& path, const std::string& html);

    // Starts the runtime at `path` and steps frames until the page calls test.finish() (true) or
    // `seconds` of real time have passed (false).
    bool run(const std::string& path, double seconds = 20);
    // Steps frames until `name` was reported or the time is up.
    bool stepUntilValue(const std::string& name, double seconds = 10);
    // One frame with a pause for answers from other threads.
    void stepFrame();

    // What the page reported: failures, named values, and the reports to the host.
    const std::vector<std::string>& failures() const { return m_failures; }
    const std::map<std::string, std::string>& values() const { return m_values; }
    std::string value(const std::string& name) const;
    bool finished() const { return m_finished; }
    // Adds a test failure for each failure of the page and each script error it raised.
    void expectClean() const;

private:
    void onResult(const std::string& json);

    LocalHttpServer m_server;
    HeadlessRuntime m_runtime;
    std::vector<std::string> m_failures;
    std::map<std::string, std::string> m_values;
    bool m_finished { false };
    bool m_started { false };
};

} // namespace vesko::test
