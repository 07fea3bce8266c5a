// Pages that load the page's thread through workers and messages, run by the runner as a user
// runs it: a worker drawing with WebGL in a loop, one made and ended again and again, a storm of
// messages between frames, 200 workers made at once, buffers moved to workers that ended, large
// buffers moved to a worker and back.
// Each run ends on time (--seconds plus a few seconds from the page's load to the runner's exit,
// against the same for a page that does nothing, run in the same test), the page's own timers go
// on beside the load (as they do in Chromium, whose counts are kept beside the pages), the peak
// memory stays under the bound the case states, every worker's thread ended and was joined, and
// every buffer sent was detached. Each case runs the runner twice (its
// page, and a page that does nothing just before it), so it takes several seconds.

#include <algorithm>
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

constexpr double kSeconds = 2;

// The pages (tests/app/worker-load-pages/, each with the same clock: a line every 250 ms, which
// stops when the page's timers stop), and what headless Chromium saw of them in the same seconds
// after their load (chromium.json, written by record_chromium.py there).
const std::string kPages = std::string(VESKO_SOURCE_DIR) + "/tests/app/worker-load-pages";

struct LoadCase {
    const char* name; // the page, <name>.html
    double peakMegabytes; // the bound of the run's peak memory
    // How much later than a page that does nothing the run may end. AD-HOC: the goal is the
    // run's seconds plus one second, which worker_bench checks on the release runner (met or
    // not). A sanitized runner beside other tests takes longer to end workers: each worker makes
    // and ends its engine on its own thread, at a lower priority than the page's and a few at a
    // time (the engine's process-wide lock), and under the sanitizers an engine's end (its
    // collector's last sweep through the sanitizer's allocator) takes tens of milliseconds. On a
    // machine loaded six times over its processors, the pages with one or two workers ended up
    // to 0.7 s later than the page that does nothing, and in a clean clone's whole test suite
    // the WebGL loop once 4.9 s later. Before the page's thread was shared out these pages ended
    // tens of seconds late, or never.
    double endAllowanceMs { 8000 };
};

const LoadCase kCases[] = {
    { "webgl-loop", 1500 },
    { "webgl-terminated", 1500 },
    { "message-storm", 800 },
    // 200 workers, those that made their engines ending them on threads of the lower priority:
    // under the sanitizers on a machine loaded three times over, it ended up to 0.9 s late.
    // Workers told to stop one by one (each waking all those still waiting to make an engine,
    // and joined in between) had made it 3 to 4 s late there, and 9.8 s at six times over. Since
    // they end while the rest of the runtime ends (at the page's priority where the system
    // allows it), 0.5 s late at a load of 20 on 8 processors.
    { "many-workers", 3000, 4000 },
    // A worker made and one ended every 100 ms, each making and ending its engine: up to 4.4 s
    // late there, when each buffer sent to an ended worker was freed by an engine made for it
    // on the task system's idle threads, which the runtime's end waited for. Freed through a
    // few engines kept for it: 0.2 s late at a load of 20.
    { "transfers-to-ended", 800, 3000 },
    // The 64 MB buffer in flight at the end was freed the same way: 0.1 s late at a load of 20.
    { "large-transfers", 800, 3000 },
};

class RunnerWorkerLoad : public ::testing::TestWithParam<LoadCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.routes().set_mount_point("/", kPages));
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

    // The ticks Chromium's run of the page counted; -1 when it has none.
    static int chromiumTicks(const std::string& name)
    {
        auto seen = platform::JsonValue::parse(readFile(kPages + "/chromium.json"));
        return seen ? static_cast<int>((*seen)[name]["ticks"].asDouble(-1)) : -1;
    }

    vesko::test::TempHome m_home;
    vesko::test::LocalHttpServer m_server;
};

TEST_P(RunnerWorkerLoad, EndsOnTimeWithTheTimersGoingAndMemoryBounded)
{
    const LoadCase& load = GetParam();
    double idleMs = idleAfterLoadMs();
    ASSERT_GT(idleMs, 0) << "the page that does nothing did not run";
    Run loaded = run((std::string("/") + load.name + ".html").c_str());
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
    // Chromium's own run on this machine counted eight for most pages, fewer for the heaviest.
    // AD-HOC: a quarter of it (and never none): a sanitized runner beside other tests runs the
    // page's script several times slower; its timers are slowed, never stopped. (Chromium itself
    // counted four on the page that makes and ends workers every 100 ms; one such run here
    // counted a single tick beside a whole test suite.)
    const int chromium = chromiumTicks(load.name);
    ASSERT_GT(chromium, 0) << load.name << " has no answer of Chromium's";
    EXPECT_GE(ticks, std::max(1, chromium / 4))
        << load.name << ": the page's timers stopped (Chromium counted " << chromium << ")";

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
