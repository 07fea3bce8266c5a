// Pages that load the page's thread through workers and messages, run by the runner as a user
// runs it: a worker drawing with WebGL in a loop, one made and ended again and again, a storm of
// messages between frames, large buffers moved to a worker and back.
// Each run ends on time (--seconds plus a few seconds from the page's load to the runner's exit,
// against the same for a page that does nothing, run in the same test), the page's own timers go
// on beside the load (as they do in Chromium), the peak memory stays under the bound the case
// states, and no worker's thread is left running at the end. Each case runs the runner twice (its
// page, and a page that does nothing just before it), so it takes several seconds.

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "tests/app/ProcessSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/net/LocalHttpServer.h"

namespace {

using vesko::test::readFile;

// The page's clock: a line every 250 ms, which stops when the page's timers stop.
constexpr const char* kTicks
    = "<script>var ticks = 0; setInterval(function () { console.log('tick ' + ++ticks); }, 250);"
      "</script>";

constexpr double kSeconds = 2;

struct LoadCase {
    const char* name;
    const char* page; // the page's own script, after the clock
    double peakMegabytes; // the bound of the run's peak memory
    // How much later than a page that does nothing the run may end. AD-HOC: the release runner
    // ends these pages within a second of it; the sanitized runner, beside other tests on a
    // loaded machine, takes seconds longer to end a heavy page's engines. Without the slices of
    // the page's thread these pages ended tens of seconds late, or never.
    double endAllowanceMs { 8000 };
};

const LoadCase kCases[] = {
    { "webgl-loop", "new Worker('gl.js');", 1500 },
    { "webgl-terminated",
        "var w = null; setInterval(function () { if (w) w.terminate(); w = new Worker('gl.js'); }, 100);",
        1500 },
    { "message-storm",
        "var frame = document.createElement('iframe'); frame.src = 'storm-frame.html'; "
        "document.body.appendChild(frame);"
        "addEventListener('message', function (e) { frame.contentWindow.postMessage(e.data, '*'); });"
        "frame.onload = function () { frame.contentWindow.postMessage(0, '*'); };",
        800 },
    { "many-workers", "for (var i = 0; i < 200; i++) new Worker('busy.js').onmessage = function () {};",
        3000 },
    // Small buffers: a sanitized engine takes tens of milliseconds to make each megabyte's buffer.
    { "transfers-to-ended",
        "setInterval(function () {"
        "  function send(w) { var b = new ArrayBuffer(2 << 20); w.postMessage(b, [b]);"
        "    if (b.byteLength) console.log('not detached'); }"
        "  var early = new Worker('bounce.js'); send(early); early.terminate(); send(early);"
        "  var closer = new Worker('closer.js'); closer.onmessage = function () { send(closer); "
        "send(closer); };"
        "}, 100);",
        800 },
    { "large-transfers",
        "var w = new Worker('bounce.js'); var trips = 0;"
        "w.onmessage = function (e) { trips++; w.postMessage(e.data, [e.data]); };"
        "var big = new ArrayBuffer(64 << 20); w.postMessage(big, [big]);",
        800 },
};

class RunnerWorkerLoad : public ::testing::TestWithParam<LoadCase> {
protected:
    void SetUp() override
    {
        auto serve = [this](const char* path, std::string body, const char* type) {
            m_server.routes().Get(path, [body, type](const httplib::Request&, httplib::Response& response) {
                response.set_content(body, type);
            });
        };
        const LoadCase& load = GetParam();
        serve("/idle.html", std::string("<html><body>") + kTicks + "</body></html>", "text/html");
        serve("/index.html",
            std::string("<html><body>") + kTicks + "<script>" + load.page + "</script></body></html>",
            "text/html");
        serve("/gl.js",
            "var gl = new OffscreenCanvas(256, 256).getContext('webgl'); var b = gl.createBuffer();"
            "gl.bindBuffer(gl.ARRAY_BUFFER, b);"
            "for (;;) { gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(250000), gl.STATIC_DRAW);"
            "gl.clearColor(Math.random(), 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); "
            "gl.drawArrays(gl.TRIANGLES, 0, 3); }",
            "text/javascript");
        serve("/busy.js",
            "setInterval(function () { var s = 0; for (var i = 0; i < 100000; i++) s += i; postMessage(s); "
            "}, 20);",
            "text/javascript");
        serve("/closer.js", "postMessage('closing'); close();", "text/javascript");
        serve(
            "/bounce.js", "onmessage = function (e) { postMessage(e.data, [e.data]); };", "text/javascript");
        serve("/storm-frame.html",
            "<html><body><script>onmessage = function (e) { parent.postMessage(e.data + 1, '*');"
            "parent.postMessage(e.data + 1, '*'); };</script></body></html>",
            "text/html");
        ASSERT_TRUE(m_server.start());
    }

    struct Run {
        vesko::test::CommandOutcome outcome;
        std::optional<platform::JsonValue> report;
        double afterLoadMs { -1 }; // from the page's load to the runner's exit
    };

    Run run(const char* path)
    {
        Run result;
        const std::string report = m_home.path() + "/report.json";
        std::remove(report.c_str());
        // The leak check at a sanitized runner's exit scans all its memory, which these pages
        // make large: the run's end is timed without it (other tests check the runner's leaks).
        const std::string command
            = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" VESKO_HOME='" + m_home.path()
            + "' VESKO_SDK_SETTINGS=/nonexistent timeout 120 '" VESKO_RUNNER_PATH "' --url "
            + m_server.url(path) + " --seconds " + std::to_string(kSeconds) + " --quiet --report " + report
            + " 2>&1";
        auto start = std::chrono::steady_clock::now();
        result.outcome = vesko::test::runCommand(command);
        double wallMs
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        result.report = platform::JsonValue::parse(readFile(report));
        double loadedMs = result.report ? (*result.report)["timeline"]["loadedMs"].asDouble(-1) : -1;
        if (loadedMs >= 0)
            result.afterLoadMs = wallMs - loadedMs;
        return result;
    }

    // The same for a page that only keeps its clock: the runner's own end (its teardown, and the
    // sanitizers' checks in a debug build) on this machine as loaded as it is now.
    double idleAfterLoadMs() { return run("/idle.html").afterLoadMs; }

    vesko::test::TempHome m_home;
    vesko::test::LocalHttpServer m_server;
};

TEST_P(RunnerWorkerLoad, EndsOnTimeWithTheTimersGoingAndMemoryBounded)
{
    const LoadCase& load = GetParam();
    double idleMs = idleAfterLoadMs();
    ASSERT_GT(idleMs, 0) << "the page that does nothing did not run";
    Run loaded = run("/index.html");
    const vesko::test::CommandOutcome& result = loaded.outcome;
    ASSERT_NE(result.status, -1) << result.output;
    ASSERT_TRUE(loaded.report) << result.output;
    const platform::JsonValue& r = *loaded.report;
    ASSERT_GE(loaded.afterLoadMs, 0) << result.output;
    EXPECT_LE(loaded.afterLoadMs, idleMs + load.endAllowanceMs)
        << load.name << ": the run ended late (a page that does nothing ends " << idleMs
        << " ms after its load)";

    int ticks = 0;
    for (const platform::JsonValue& line : r["consoleLines"].items()) {
        if (line["text"].asString().rfind("tick ", 0) == 0)
            ++ticks;
        EXPECT_NE(line["text"].asString(), "not detached")
            << load.name << ": a sent buffer stayed the page's";
    }
    // Eight in a browser; a busy machine slows the page's frames, but they do not stop.
    EXPECT_GE(ticks, 2) << load.name << ": the page's timers stopped";

    EXPECT_LE(r["peakMemoryBytes"].asDouble(), load.peakMegabytes * 1e6) << load.name;
    EXPECT_EQ(result.output.find("its thread is left running"), std::string::npos) << result.output;
    EXPECT_EQ(r["workerThreadsLeft"].asDouble(-1), 0) << load.name << ": worker threads not ended and joined";
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RunnerWorkerLoad, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<LoadCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == '-')
                c = '_';
        }
        return name;
    });

} // namespace
