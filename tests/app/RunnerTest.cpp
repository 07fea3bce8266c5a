// The vesko runner as a user runs it: the executable against pages on a local server, its exit
// status and what it prints.

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/images/Image.h"
#include "tests/app/ProcessSupport.h"
#include "tests/app/ReportSchema.h"
#include "tests/support/TempHome.h"
#include "tests/support/media/MediaFixtures.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/net/SilentServer.h"

namespace {

// Draws a full-screen clear every animation frame.
constexpr const char* kDrawingScript = R"(
var c = document.createElement('canvas');
document.body.appendChild(c);
c.width = 100; c.height = 100;
var gl = c.getContext('webgl');
(function frame() {
    gl.clearColor(0, 1, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    requestAnimationFrame(frame);
})();
)";

// Draws every frame on a canvas of twice the screen's points and logs where touches land on it.
constexpr const char* kTouchPage = R"(<html><body><script>
var c = document.createElement('canvas');
document.body.appendChild(c);
c.width = 750; c.height = 1334;
var gl = c.getContext('webgl');
console.warn('a warning to count');
c.addEventListener('touchstart', function (e) {
    var r = c.getBoundingClientRect(), t = e.changedTouches[0];
    console.log('tap at ' + Math.round((t.clientX - r.left) * c.width / r.width) + ','
        + Math.round((t.clientY - r.top) * c.height / r.height));
});
(function frame() {
    gl.clearColor(0, 0, 1, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    requestAnimationFrame(frame);
})();
</script></body></html>)";

using RunnerOutcome = vesko::test::CommandOutcome;
using vesko::test::readFile;
using vesko::test::writeFile;

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.routes().Get("/draws.js", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kDrawingScript, "text/javascript");
        });
        // A sub-script that is not there, then one that draws.
        m_server.routes().Get("/broken.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body><script src=\"missing.js\"></script>"
                                 "<script src=\"draws.js\"></script></body></html>",
                "text/html");
        });
        // A start page that takes a while: the runner shows frames before it is there.
        m_server.routes().Get("/slow.html", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            response.set_content("<html><body><script src=\"draws.js\"></script></body></html>", "text/html");
        });
        m_server.routes().Get("/touch.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kTouchPage, "text/html");
        });
        // Loads and waits: no frame of its own.
        m_server.routes().Get("/idle.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<html><body><script>console.log('waiting')</script></body></html>", "text/html");
        });
        // Draws green and shows an alert in its first frame.
        m_server.routes().Get("/alert.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<html><body><script>var c = document.createElement('canvas');"
                "document.body.appendChild(c); c.width = 750; c.height = 1334;"
                "var gl = c.getContext('webgl'), n = 0;"
                "(function frame() { gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
                "if (++n === 1) alert('Level complete'); requestAnimationFrame(frame); })();"
                "</script></body></html>",
                "text/html");
        });
        // Green all over the screen, every frame.
        m_server.routes().Get("/green.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<html><body><script>var c = document.createElement('canvas');"
                "document.body.appendChild(c); c.width = 750; c.height = 1334;"
                "var gl = c.getContext('webgl');"
                "(function frame() { gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);"
                "requestAnimationFrame(frame); })();"
                "</script></body></html>",
                "text/html");
        });
        m_server.routes().Get("/beep.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body><script>var a = new Audio('tone.wav'); a.loop = true; a.play();"
                                 "</script></body></html>",
                "text/html");
        });
        // The tone at twice its rate, with its pitch kept unless the query says "?shifted".
        m_server.routes().Get("/fast-beep.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body><script>var a = new Audio('tone.wav'); a.loop = true;"
                                 "a.playbackRate = 2; a.preservesPitch = location.search !== '?shifted';"
                                 "a.play();</script></body></html>",
                "text/html");
        });
        m_server.routes().Get("/tone.wav", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(readFile(m_home.path() + "/tone.wav"), "audio/wav");
        });
        // Sound written by script: a script processor on the left, an audio worklet on the right.
        m_server.routes().Get(
            "/scripted-sound.html", [](const httplib::Request&, httplib::Response& response) {
                response.set_content(R"HTML(<html><body><script>
var ctx = new AudioContext();
var processor = ctx.createScriptProcessor(2048, 0, 1);
var phase = 0;
processor.onaudioprocess = function (e) {
    var out = e.outputBuffer.getChannelData(0);
    for (var i = 0; i < out.length; i++) {
        out[i] = 0.5 * Math.sin(phase);
        phase += 2 * Math.PI * 440 / ctx.sampleRate;
    }
};
processor.connect(new StereoPannerNode(ctx, { pan: -1 })).connect(ctx.destination);
ctx.audioWorklet.addModule('/tone-worklet.js').then(function () {
    new AudioWorkletNode(ctx, 'tone').connect(new StereoPannerNode(ctx, { pan: 1 })).connect(ctx.destination);
});
</script></body></html>)HTML",
                    "text/html");
            });
        m_server.routes().Get("/tone-worklet.js", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("registerProcessor('tone', class extends AudioWorkletProcessor {"
                                 "  constructor() { super(); this.phase = 0; }"
                                 "  process(inputs, outputs) {"
                                 "    var out = outputs[0][0];"
                                 "    for (var i = 0; i < out.length; i++) {"
                                 "      out[i] = 0.5 * Math.sin(this.phase);"
                                 "      this.phase += 2 * Math.PI * 660 / sampleRate;"
                                 "    }"
                                 "    return true;"
                                 "  }"
                                 "});",
                "text/javascript");
        });
        // Its first script never ends: the page never loads.
        m_server.routes().Get("/loops.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body><script>while (true) {}</script></body></html>", "text/html");
        });
        // Loads, then a timer's script never ends.
        m_server.routes().Get("/loops-later.html", [](const httplib::Request&, httplib::Response& response) {
            // The timer runs before the host hears of the load: the run's limit must hold anyway.
            response.set_content("<html><body><script>setTimeout(function () { while (true) {} }, "
                                 "0);</script></body></html>",
                "text/html");
        });
        m_server.routes().Get("/missing.js",
            [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        ASSERT_TRUE(vesko::test::writeWav(m_home.path() + "/tone.wav", 44100, 1, 44100));
        ASSERT_TRUE(m_server.start());
    }

    // `settingsFile`: the application's settings file; none by default. `environment`: more
    // variables, as "NAME=value " words.
    RunnerOutcome run(const std::string& arguments, const std::string& settingsFile = "/nonexistent",
        const std::string& environment = "")
    {
        const std::string command = environment + "VESKO_HOME='" + m_home.path() + "' VESKO_SDK_SETTINGS='"
            + settingsFile + "' timeout 120 '" VESKO_RUNNER_PATH "' " + arguments + " 2>&1";
        return vesko::test::runCommand(command);
    }

    vesko::test::TempHome m_home;
    vesko::test::LocalHttpServer m_server;
};

TEST_F(RunnerTest, FailedSubScriptIsReportedAndThePageGoesOn)
{
    RunnerOutcome plain = run("--url " + m_server.url("/broken.html") + " --frames 3");
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_NE(plain.output.find("missing.js"), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find(R"({"state":"running"})"), std::string::npos) << plain.output;
    EXPECT_EQ(plain.output.find("the start page failed to load"), std::string::npos) << plain.output;
}

TEST_F(RunnerTest, FailOnErrorEndsARunWithErrorsNonZero)
{
    RunnerOutcome strict = run("--url " + m_server.url("/broken.html") + " --frames 3 --fail-on-error");
    EXPECT_EQ(strict.status, 1) << strict.output;
    EXPECT_NE(strict.output.find(R"({"state":"running"})"), std::string::npos) << strict.output;
}

TEST_F(RunnerTest, FailedStartPageFailsTheRun)
{
    RunnerOutcome missing = run("--url " + m_server.url("/nothing-here.html") + " --frames 3");
    EXPECT_EQ(missing.status, 1) << missing.output;
}

TEST_F(RunnerTest, FramesCountOnceThePageRuns)
{
    RunnerOutcome result = run("--url " + m_server.url("/slow.html") + " --frames 5");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(R"({"state":"running"})"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("did not load"), std::string::npos) << result.output;
}

TEST_F(RunnerTest, AStartPageMustComeFromExactlyOnePlace)
{
    RunnerOutcome none = run("--frames 3");
    EXPECT_EQ(none.status, 2) << none.output;
    EXPECT_NE(none.output.find("no start page"), std::string::npos) << none.output;
    RunnerOutcome both = run("--url " + m_server.url("/broken.html") + " --serve .");
    EXPECT_EQ(both.status, 2) << both.output;
}

TEST_F(RunnerTest, WithoutAPageOfItsOwnTheAppStartsTheSettingsFilesStartPage)
{
    const std::string settings = m_home.path() + "/app-settings.json";
    {
        FILE* file = std::fopen(settings.c_str(), "w");
        ASSERT_NE(file, nullptr);
        const std::string text = "{\"startPageURL\": \"" + m_server.url("/broken.html") + "\"}";
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    RunnerOutcome configured = run("--frames 3", settings);
    EXPECT_EQ(configured.status, 0) << configured.output;
    EXPECT_NE(configured.output.find("loading " + m_server.url("/broken.html")), std::string::npos)
        << configured.output;
    EXPECT_NE(configured.output.find(R"({"state":"running"})"), std::string::npos) << configured.output;
}

TEST_F(RunnerTest, AScriptedTapReachesTheCanvasPointAndTheReportSaysSo)
{
    const std::string events = m_home.path() + "/events.jsonl";
    const std::string report = m_home.path() + "/report.json";
    // Point (100, 150) of a 375x667@2 screen is pixel (200, 300) of the full-screen canvas.
    writeFile(events, "{\"type\":\"tap\",\"frame\":3,\"x\":100,\"y\":150}\n");
    RunnerOutcome result = run("--url " + m_server.url("/touch.html") + " --input " + events + " --report "
        + report + " --fail-on-error");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("tap at 200,300"), std::string::npos) << result.output;

    EXPECT_TRUE(vesko::test::matchesReportSchema(readFile(report)));
    auto json = platform::JsonValue::parse(readFile(report));
    ASSERT_TRUE(json) << readFile(report);
    const platform::JsonValue& r = *json;
    EXPECT_TRUE(r["frames"]["gameFramePresented"].asBool());
    EXPECT_GE(r["frames"]["presented"].asInt(), 30);
    EXPECT_GT(r["frames"]["medianMs"].asDouble(), 0);
    EXPECT_GE(r["frames"]["p95Ms"].asDouble(), r["frames"]["medianMs"].asDouble());
    EXPECT_GT(r["frames"]["mainThreadCpuMedianMs"].asDouble(), 0);
    EXPECT_GE(r["frames"]["steadyPageFaultsPerFrame"].asDouble(), 0);
    EXPECT_EQ(r["events"]["played"].asInt(), 1);
    EXPECT_EQ(r["events"]["total"].asInt(), 1);
    EXPECT_GE(r["console"]["info"].asInt(), 1);
    EXPECT_EQ(r["console"]["warning"].asInt(), 1);
    EXPECT_EQ(r["scriptErrors"].size(), 0u);
    EXPECT_GT(r["peakMemoryBytes"].asInt(), 1 << 20);
    EXPECT_EQ(r["exitStatus"].asInt(), 0);
}

TEST_F(RunnerTest, ErrorsAndFailedResourcesAreReportedWithTheirLocations)
{
    const std::string report = m_home.path() + "/report.json";
    RunnerOutcome result = run("--url " + m_server.url("/broken.html") + " --frames 2 --report " + report);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(vesko::test::matchesReportSchema(readFile(report)));
    auto json = platform::JsonValue::parse(readFile(report));
    ASSERT_TRUE(json);
    ASSERT_EQ((*json)["failedResources"].size(), 1u);
    EXPECT_EQ((*json)["failedResources"][0]["url"].asString(), m_server.url("/missing.js"));
    EXPECT_EQ((*json)["failedResources"][0]["status"].asInt(), 404);
    EXPECT_EQ((*json)["failedResources"][0]["initiator"].asString(), "script");
}

TEST_F(RunnerTest, AMalformedEventFileIsRefusedBeforeTheRun)
{
    const std::string events = m_home.path() + "/events.jsonl";
    writeFile(events, "{\"type\":\"tap\",\"x\":1,\"y\":2}\n{\"type\":\"tap\",\"x\":1}\n");
    RunnerOutcome result = run("--url " + m_server.url("/touch.html") + " --input " + events);
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_NE(result.output.find(events + ": line 2: missing \"y\""), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("loading"), std::string::npos) << result.output;
}

// The run's end is kept while a script runs: the engine's watchdog ends the script.
TEST_F(RunnerTest, AScriptThatRunsPastTheRunsEndIsStoppedAndTheRunFails)
{
    RunnerOutcome result = run("--url " + m_server.url("/loops-later.html") + " --seconds 1");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("a script still ran at the end of the run (1.0 s) and was stopped"),
        std::string::npos)
        << result.output;
}

// A synchronous request to a server that never answers holds the page's thread: it is given up at
// the run's end (the page hears of a network error), so the run ends on time instead of waiting
// for the request's time-out.
TEST_F(RunnerTest, ASynchronousRequestThatIsNeverAnsweredEndsWithTheRun)
{
    vesko::test::SilentServer silent;
    ASSERT_TRUE(silent.listening());
    const std::string page = m_home.path() + "/sync-page";
    std::filesystem::create_directories(page);
    writeFile(page + "/index.html",
        "<html><body><script>setTimeout(function () { var x = new XMLHttpRequest(); x.open('GET', "
        "'" + silent.url("/never")
            + "', false); try { x.send(); console.log('answered'); } catch (e) { console.log('sync ' + "
              "e.name); } }, 0);</script></body></html>");
    RunnerOutcome result = run("--serve '" + page + "' --seconds 1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("sync NetworkError"), std::string::npos) << result.output;
}

// A start page that never loads is told apart from one that failed: its own exit status, and
// --seconds has not begun.
TEST_F(RunnerTest, AStartPageThatDoesNotLoadInTimeExitsWithItsOwnStatus)
{
    const std::string report = m_home.path() + "/report.json";
    RunnerOutcome result
        = run("--url " + m_server.url("/loops.html") + " --load-timeout 1 --seconds 1 --report " + report);
    EXPECT_EQ(result.status, 3) << result.output;
    EXPECT_NE(result.output.find("the start page did not load in 1 s (--load-timeout)"), std::string::npos)
        << result.output;
    EXPECT_TRUE(vesko::test::matchesReportSchema(readFile(report)));
    auto json = platform::JsonValue::parse(readFile(report));
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["outcome"].asString(), "load-timeout");
    EXPECT_EQ((*json)["exitStatus"].asInt(), 3);
}

TEST_F(RunnerTest, APageThatNeverDrawsOrAnEventFileThatDoesNotFinishFailsOnlyWhenAsked)
{
    RunnerOutcome plain = run("--url " + m_server.url("/idle.html") + " --seconds 1");
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_NE(plain.output.find("presented no frame of its own"), std::string::npos) << plain.output;
    RunnerOutcome strict = run("--url " + m_server.url("/idle.html") + " --seconds 1 --fail-on-error");
    EXPECT_EQ(strict.status, 1) << strict.output;

    // One that waits for a download that never ends says so, on stderr and in the report.
    static std::atomic<bool> released { false };
    m_server.routes().Get("/never", [](const httplib::Request&, httplib::Response& response) {
        for (int i = 0; i < 600 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        response.set_content("late", "text/plain");
    });
    m_server.routes().Get("/waits.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body><script>var x = new XMLHttpRequest(); x.open('GET', '/never');"
                             "x.send();</script></body></html>",
            "text/html");
    });
    const std::string report = m_home.path() + "/waits.json";
    RunnerOutcome waiting = run("--url " + m_server.url("/waits.html") + " --seconds 1 --report " + report);
    released = true;
    EXPECT_NE(waiting.output.find("it was still waiting for the download of "), std::string::npos)
        << waiting.output;
    EXPECT_TRUE(vesko::test::matchesReportSchema(readFile(report)));
    auto json = platform::JsonValue::parse(readFile(report));
    ASSERT_TRUE(json);
    EXPECT_NE((*json)["waitingFor"].asString().find("/never"), std::string::npos);

    // An event far beyond the run's frames is never played.
    const std::string events = m_home.path() + "/late.jsonl";
    writeFile(events, "{\"type\":\"tap\",\"frame\":100000,\"x\":1,\"y\":2}\n");
    RunnerOutcome unfinished
        = run("--url " + m_server.url("/touch.html") + " --frames 3 --fail-on-error --input " + events);
    EXPECT_EQ(unfinished.status, 1) << unfinished.output;
    EXPECT_NE(
        unfinished.output.find("the event file did not finish: 0 of 1 events played"), std::string::npos)
        << unfinished.output;
}

TEST_F(RunnerTest, TheScreenshotShowsTheAppsViewsOverTheGame)
{
    const std::string shot = m_home.path() + "/alert.png";
    RunnerOutcome result = run("--url " + m_server.url("/alert.html") + " --frames 5 --screenshot " + shot);
    EXPECT_EQ(result.status, 0) << result.output;
    std::shared_ptr<platform::Image> picture = platform::Image::fromFile(shot);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->pixelWidth(), 750);
    // The game's green, dimmed around the alert; the alert's light box in the middle, with its
    // dark text.
    const uint32_t corner = picture->pixelAt(10, 10);
    EXPECT_EQ(corner >> 24, 0u);
    EXPECT_GT((corner >> 16) & 0xFF, 0x40u);
    EXPECT_LT((corner >> 16) & 0xFF, 0xF0u);
    const uint32_t box = picture->pixelAt(150, 667);
    EXPECT_GT(box >> 24, 0xE0u) << std::hex << box;
    int dark = 0;
    for (int y = 560; y < 700; ++y)
        for (int x = 200; x < 550; ++x)
            dark += (picture->pixelAt(x, y) >> 24) < 0x60 && ((picture->pixelAt(x, y) >> 16) & 0xFF) < 0x60;
    EXPECT_GT(dark, 100) << "no text in the alert";
}

// The GL display and the first context come up on a worker while the script engine starts and
// the built-in scripts run; the screen's GL context is made after them, and the game draws.
TEST_F(RunnerTest, TheGLDisplayComesUpBesideTheScriptsAndTheGameDraws)
{
    const std::string shot = m_home.path() + "/green.png";
    RunnerOutcome result = run("--url " + m_server.url("/green.html") + " --frames 3 --screenshot " + shot,
        "/nonexistent", "VESKO_STARTUP_STEPS=1 ");
    EXPECT_EQ(result.status, 0) << result.output;
    const size_t worker = result.output.find("startup-step GL worker done ");
    const size_t builtins = result.output.find("startup-step built-in scripts ");
    const size_t screen = result.output.find("startup-step create main GL context ");
    EXPECT_NE(worker, std::string::npos) << result.output;
    ASSERT_NE(builtins, std::string::npos) << result.output;
    ASSERT_NE(screen, std::string::npos) << result.output;
    EXPECT_LT(builtins, screen) << result.output;
    std::shared_ptr<platform::Image> picture = platform::Image::fromFile(shot);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->pixelWidth(), 750);
    for (auto [x, y] : { std::pair { 5, 5 }, std::pair { 375, 667 }, std::pair { 744, 1328 } })
        EXPECT_EQ(picture->pixelAt(x, y), 0x00FF00FFu) << x << "," << y;
}

// The samples of a 16-bit PCM WAV file, all channels interleaved, and its channel count.
std::vector<int16_t> waveSamples(const std::string& bytes, int& channels)
{
    std::vector<int16_t> samples;
    channels = 0;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return samples;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        std::string id = bytes.substr(at, 4);
        at += 8;
        if (id == "fmt " && at + 16 <= bytes.size()) {
            uint16_t count = 0, bits = 0;
            std::memcpy(&count, bytes.data() + at + 2, 2);
            std::memcpy(&bits, bytes.data() + at + 14, 2);
            if (bits != 16)
                return samples;
            channels = count;
        } else if (id == "data") {
            // A file still being written may say 0 or too much: take what is there.
            size_t available = std::min<size_t>(bytes.size() - at, size ? size : bytes.size());
            samples.resize(available / 2);
            if (!samples.empty())
                std::memcpy(samples.data(), bytes.data() + at, samples.size() * 2);
            return samples;
        }
        at += size + (size & 1);
    }
    return samples;
}

// The runner starts with only the libraries every run needs: the media codecs, OpenAL and libcurl
// (and the hundred or so libraries they bring in) are opened when a page first plays something or
// sends its first request.
TEST_F(RunnerTest, StartsWithoutTheMediaCodecLibraries)
{
    FILE* pipe = ::popen("LD_DEBUG=files timeout 120 '" VESKO_RUNNER_PATH "' --version 2>&1 >/dev/null", "r");
    ASSERT_TRUE(pipe);
    std::string trace;
    std::array<char, 4096> buffer;
    size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        trace.append(buffer.data(), count);
    int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << trace;
    // The loader's trace names each library it initialises once; `timeout` itself is traced too.
    std::istringstream lines(trace);
    std::string line;
    std::vector<std::string> libraries;
    const std::string runner = std::string(VESKO_RUNNER_PATH);
    std::string runnerPid;
    while (std::getline(lines, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string pid = line.substr(0, colon);
        pid.erase(0, pid.find_first_not_of(" \t"));
        if (runnerPid.empty() && line.find("needed by " + runner + " ") != std::string::npos)
            runnerPid = pid;
        size_t init = line.find("calling init: ");
        if (!runnerPid.empty() && pid == runnerPid && init != std::string::npos)
            libraries.push_back(line.substr(init + 14));
    }
    ASSERT_FALSE(runnerPid.empty()) << trace;
    EXPECT_GT(libraries.size(), 0u) << trace;
    size_t own = 0;
    for (const std::string& library : libraries) {
        for (const char* codec :
            { "/libavformat.", "/libavcodec.", "/libavutil.", "/libswresample.", "/libswscale.", "/libx265.",
                "/libdav1d.", "/libva.", "/libvdpau.", "/libX11.", "/libOpenCL.", "/libcurl.", "/libnghttp2.",
                "/libidn2.", "/libgnutls.", "/libkrb5.", "/libldap", "/libssh2.", "/libpsl.", "/librtmp.",
                "/libopenal.", "/libasound.", "/libsndio." })
            EXPECT_EQ(library.find(codec), std::string::npos) << library;
        // The sanitizer runtimes of an instrumented build are not the runner's own.
        bool sanitizer = false;
        for (const char* runtime : { "/libasan.", "/libubsan.", "/liblsan.", "/libtsan.", "/libclang_rt." })
            sanitizer = sanitizer || library.find(runtime) != std::string::npos;
        own += sanitizer ? 0 : 1;
    }
    std::string list;
    for (const std::string& library : libraries)
        list += library + "\n";
    EXPECT_LE(own, 60u) << list;
}

// A page that makes no audio or video object and no audio context runs its frames without the
// codec libraries ever being opened; the runner says how many shared objects it had mapped at its
// first frame.
TEST_F(RunnerTest, APageWithoutMediaNeverOpensTheCodecLibraries)
{
    RunnerOutcome result = run("--url " + m_server.url("/green.html") + " --frames 20", "/nonexistent",
        "LD_DEBUG=files VESKO_STARTUP_STEPS=1 ");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("startup-maps first page frame "), std::string::npos) << result.output;
    for (const char* codec :
        { "/libavformat.", "/libavcodec.", "/libavutil.", "/libswresample.", "/libswscale." })
        EXPECT_EQ(result.output.find(codec), std::string::npos) << codec;
}

TEST_F(RunnerTest, AudioOutRecordsTheToneAPagePlays)
{
    const std::string wave = m_home.path() + "/out.wav";
    // The page's first sound opens the codec libraries (about a hundred, loaded on first use),
    // which with the sanitizers on a busy machine takes seconds: the tone may start after a short
    // run has ended. Runs are counted in the page's frames after its load (90 frames are at least
    // 1.5 s at the display's 60 Hz) and made longer until the tone is in the recording.
    std::vector<int16_t> left;
    size_t start = 0;
    for (int frames : { 90, 600, 1800 }) {
        RunnerOutcome result = run("--url " + m_server.url("/beep.html") + " --frames "
            + std::to_string(frames) + " --audio-out " + wave);
        EXPECT_EQ(result.status, 0) << result.output;
        int channels = 0;
        std::vector<int16_t> samples = waveSamples(readFile(wave), channels);
        ASSERT_GT(channels, 0) << "no 16-bit WAV at " << wave;
        // The first channel: its loud part carries the 440 Hz tone (zero crossings over 0.2 s).
        left.clear();
        for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(channels))
            left.push_back(samples[i]);
        start = 0;
        while (start < left.size() && std::abs(left[start]) < 2000)
            ++start;
        if (start + 8820 < left.size())
            break;
    }
    ASSERT_LT(start + 8820, left.size()) << "no tone in " << left.size() << " samples";
    int crossings = 0;
    for (size_t i = start + 1; i < start + 8820; ++i)
        crossings += (left[i - 1] < 0) != (left[i] < 0);
    EXPECT_NEAR(crossings / 2.0 / 0.2, 440, 20);

    // A page that plays nothing opens no audio device (so nothing was mixed), and still leaves a
    // file, of silence.
    const std::string silent = m_home.path() + "/silent.wav";
    RunnerOutcome quiet = run("--url " + m_server.url("/idle.html") + " --seconds 0.5 --audio-out " + silent);
    EXPECT_EQ(quiet.status, 0) << quiet.output;
    int channels = 0;
    std::vector<int16_t> samples = waveSamples(readFile(silent), channels);
    EXPECT_GT(channels, 0);
    EXPECT_TRUE(samples.empty()) << samples.size() << " samples mixed";
}

// The pitch of the longest stretch of `samples` (one channel) without a gap of silence, and
// its length: a busy machine may leave gaps where the device's queue ran dry.
std::pair<double, size_t> longestTone(const std::vector<int16_t>& samples)
{
    size_t bestStart = 0;
    size_t bestLength = 0;
    auto consider = [&](size_t from, size_t to) {
        if (to - from > bestLength) {
            bestStart = from;
            bestLength = to - from;
        }
    };
    // A stretch ends where 20 samples in a row are silent (a tone passes zero in one or two).
    bool inTone = false;
    size_t start = 0;
    size_t lastLoud = 0;
    size_t quiet = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) >= 3) {
            if (!inTone)
                start = i;
            inTone = true;
            lastLoud = i;
            quiet = 0;
        } else if (inTone && ++quiet >= 20) {
            inTone = false;
            consider(start, lastLoud + 1);
        }
    }
    if (inTone)
        consider(start, lastLoud + 1);
    int crossings = 0;
    for (size_t i = bestStart + 1; i < bestStart + bestLength; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return { bestLength ? crossings / 2.0 * 44100 / static_cast<double>(bestLength) : 0, bestLength };
}

// What a script processor and an audio worklet write is in the recording, each on its side (a
// few seconds: runner processes, as in the test above).
TEST_F(RunnerTest, AudioOutRecordsScriptWrittenSound)
{
    const std::string wave = m_home.path() + "/scripted.wav";
    std::pair<double, size_t> left;
    std::pair<double, size_t> right;
    // Longer runs until both tones are there (see AudioOutRecordsTheToneAPagePlays).
    for (int frames : { 90, 600, 1800 }) {
        RunnerOutcome result = run("--url " + m_server.url("/scripted-sound.html") + " --frames "
            + std::to_string(frames) + " --audio-out " + wave);
        EXPECT_EQ(result.status, 0) << result.output;
        int channels = 0;
        std::vector<int16_t> samples = waveSamples(readFile(wave), channels);
        ASSERT_EQ(channels, 2) << "no 16-bit stereo WAV at " << wave;
        std::vector<int16_t> sides[2];
        for (size_t i = 0; i + 1 < samples.size(); i += 2) {
            sides[0].push_back(samples[i]);
            sides[1].push_back(samples[i + 1]);
        }
        left = longestTone(sides[0]);
        right = longestTone(sides[1]);
        if (left.second >= 4410 && right.second >= 4410)
            break;
    }
    ASSERT_GE(left.second, 4410u);
    ASSERT_GE(right.second, 4410u);
    EXPECT_NEAR(left.first, 440, 20);
    EXPECT_NEAR(right.first, 660, 20);
}

// A sound played at twice its rate keeps its pitch unless the page turns preservesPitch off,
// when it plays an octave higher, as browsers play it (runner processes, made longer until the
// tone is in the recording, as above).
TEST_F(RunnerTest, APlaybackRateKeepsTheSoundsPitchUnlessThePageLetsItRise)
{
    for (const auto& [query, pitch] : { std::pair { "", 440.0 }, std::pair { "?shifted", 880.0 } }) {
        SCOPED_TRACE(std::string("fast-beep.html") + query);
        const std::string wave = m_home.path() + "/fast.wav";
        std::pair<double, size_t> tone;
        for (int frames : { 120, 600, 1800 }) {
            RunnerOutcome result = run("--url " + m_server.url(std::string("/fast-beep.html") + query)
                + " --frames " + std::to_string(frames) + " --audio-out " + wave);
            EXPECT_EQ(result.status, 0) << result.output;
            int channels = 0;
            std::vector<int16_t> samples = waveSamples(readFile(wave), channels);
            ASSERT_GT(channels, 0) << "no 16-bit WAV at " << wave;
            std::vector<int16_t> left;
            for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(channels))
                left.push_back(samples[i]);
            tone = longestTone(left);
            if (tone.second >= 8820)
                break;
        }
        ASSERT_GE(tone.second, 8820u);
        EXPECT_NEAR(tone.first, pitch, pitch * 0.05);
    }
}

} // namespace
