/*
 * Ties a local HTTP server to a headless runtime. The constructor serves the assert helper and
 * registers the testResult interface, and pages are added as fixed routes. run() starts the server
 * once, points the runtime at a page URL and steps frames until the finish message arrives. Every
 * message from the page passes through onResult, which fills the failures, values and finished
 * flag the accessors read.
 */
#include "tests/support/builtin/PageHarness.h"

#include <chrono>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <thread>

#include "rt2/iOS/VeskoNativeIOS.h"
#include "tests/support/PumpUntil.h"

namespace vesko::test {

namespace {

// Failures build up on the page and leave only with finish(); report() sends at once. Types are
// appended so 1 against '1' reads "got 1 (number), expected 1 (string)".
constexpr const char* kAssertHelper = R"JS(
var test = (function () {
    var failures = [];
    function send(message) {
        ExternalInterface.call('testResult', JSON.stringify(message));
    }
    return {
        check: function (condition, message) {
            if (!condition)
                failures.push('check failed: ' + message);
        },
        equal: function (actual, expected, message) {
            if (actual !== expected)
                failures.push('equal failed (' + message + '): got ' + String(actual) + ' (' + typeof actual +
                              '), expected ' + String(expected) + ' (' + typeof expected + ')');
        },
        report: function (name, value) {
            send({ name: String(name), value: String(value) });
        },
        finish: function () {
            send({ done: true, failures: failures });
        }
    };
})();
)JS";

} // namespace

PageHarness::PageHarness()
{
    m_server.routes().Get("/test/assert.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kAssertHelper, "application/javascript");
    });
    m_runtime.host().setExternalInterface(
        "testResult", [this](const std::string& value) { onResult(value); });
}

void PageHarness::addPage(const std::string& path, const std::string& html)
{
    // html is captured by value, so the route keeps its own copy after addPage returns.
    m_server.routes().Get(path, [html](const httplib::Request&, httplib::Response& response) {
        response.set_content(html, "text/html; charset=utf-8");
    });
}

void PageHarness::onResult(const std::string& json)
{
    rapidjson::Document message;
    message.Parse(json.c_str(), json.size());
    // Malformed or non-object messages become failures instead of vanishing, so expectClean
    // reports them.
    if (message.HasParseError() || !message.IsObject()) {
        m_failures.push_back("unreadable test result: " + json);
        return;
    }
    // Any message with a done key ends the run, even without a failures array; non-string entries
    // show as "?".
    if (message.HasMember("done")) {
        m_finished = true;
        if (message.HasMember("failures") && message["failures"].IsArray()) {
            for (const auto& failure : message["failures"].GetArray())
                m_failures.emplace_back(failure.IsString() ? failure.GetString() : "?");
        }
        return;
    }
    // A later report of the same name overwrites the earlier value.
    if (message.HasMember("name") && message["name"].IsString() && message.HasMember("value")
        && message["value"].IsString())
        m_values[message["name"].GetString()] = message["value"].GetString();
}

void PageHarness::stepFrame()
{
    m_runtime.step(1);
    // HTTP answers arrive from other threads in real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool PageHarness::run(const std::string& path, double seconds)
{
    // The server starts once and later runs reuse it; a failed start returns false before the
    // runtime starts.
    if (!m_started) {
        m_started = m_server.start();
        if (!m_started)
            return false;
    }
    m_runtime.start(m_server.url(path));
    // The result of pumpUntil is ignored: m_finished alone decides.
    pumpUntil([&] { return m_finished; }, [&] { stepFrame(); }, seconds);
    return m_finished;
}

bool PageHarness::stepUntilValue(const std::string& name, double seconds)
{
    return pumpUntil([&] { return m_values.count(name) > 0; }, [&] { stepFrame(); }, seconds);
}

std::string PageHarness::value(const std::string& name) const
{
    auto it = m_values.find(name);
    // A missing name gives an empty string, the same as an empty reported value; values() tells
    // them apart.
    return it == m_values.end() ? std::string() : it->second;
}

void PageHarness::expectClean() const
{
    for (const std::string& failure : m_failures)
        ADD_FAILURE() << failure;
    for (const auto& report : m_runtime.reports()) {
        // Only reports tagged @onJSError count as script errors here.
        if (report.first == "@onJSError")
            ADD_FAILURE() << "script error: " << report.second;
    }
}

} // namespace vesko::test
