// What the runner tells a pipeline, held to what a browser's console shows: every failure a page
// meets, the frames the page really ran, events from the moment the page loaded, output paths
// checked before the run and screenshots in the colours the page drew.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/images/Image.h"
#include "tests/app/ProcessSupport.h"
#include "tests/app/ReportSchema.h"
#include "tests/support/TempHome.h"
#include "tests/support/net/LocalHttpServer.h"

namespace {

using platform::JsonValue;
using vesko::test::readFile;
using vesko::test::writeFile;

// A full-screen canvas that a page draws on; the rest of each page follows it.
constexpr const char* kCanvas
    = "var c = document.createElement('canvas'); document.body.appendChild(c);"
      "c.width = 750; c.height = 1334; var gl = c.getContext('webgl');"
      "function draw() { gl.clearColor(0, 0, 1, 1); gl.clear(gl.COLOR_BUFFER_BIT); }";

std::string inputPagePath(const std::string& name)
{
    return std::string(VESKO_SOURCE_DIR) + "/tests/app/input-pages/" + name;
}

class RunnerResults {
public:
    RunnerResults()
    {
        m_server.routes().Get(
            R"(/page/(\w+)\.html)", [this](const httplib::Request& request, httplib::Response& response) {
                auto page = m_pages.find(request.matches[1].str());
                if (page == m_pages.end()) {
                    response.status = 404;
                    return;
                }
                response.set_content(
                    "<html><body><script>" + std::string(kCanvas) + page->second + "</script></body></html>",
                    "text/html");
            });
        // The input pages, as headless Chromium loaded them when their events were recorded.
        m_server.routes().Get(
            R"(/input/(\w+)\.html)", [](const httplib::Request& request, httplib::Response& response) {
                const std::string page = readFile(inputPagePath(request.matches[1].str() + ".html"));
                if (page.empty())
                    response.status = 404;
                else
                    response.set_content(page, "text/html");
            });
        m_server.routes().Get(R"(/gone/.*)", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        m_server.routes().Get(R"(/broken/.*)",
            [](const httplib::Request&, httplib::Response& response) { response.status = 500; });
        m_started = m_server.start();
    }

    bool started() const { return m_started; }
    void addPage(const std::string& name, const std::string& script) { m_pages[name] = script; }
    std::string pageUrl(const std::string& name) const { return m_server.url("/page/" + name + ".html"); }
    std::string url(const std::string& path) const { return m_server.url(path); }
    const std::string& home() const { return m_home.path(); }

    vesko::test::CommandOutcome run(const std::string& arguments) const
    {
        return vesko::test::runCommand("VESKO_HOME='" + m_home.path()
            + "' VESKO_SDK_SETTINGS=/nonexistent timeout 120 '" VESKO_RUNNER_PATH "' " + arguments + " 2>&1");
    }

    // The report of a run, or null when it wrote none.
    std::optional<JsonValue> report(const std::string& path) const
    {
        const std::string text = readFile(path);
        if (!text.empty()) {
            EXPECT_TRUE(vesko::test::matchesReportSchema(text));
        }
        return JsonValue::parse(text);
    }

private:
    vesko::test::TempHome m_home;
    vesko::test::LocalHttpServer m_server;
    std::map<std::string, std::string> m_pages;
    bool m_started { false };
};

// ---- Failures a browser's console shows ----

struct FailureCase {
    const char* name;
    // Draws, then fails in one way.
    const char* script;
    // The failed resource's path and what the report says of it; no path: a script error.
    const char* path;
    long status;
    const char* initiator;
    // Frames the run lasts: a sound or a video asks for its file once the media libraries are
    // open, which on a busy machine takes a few seconds of the page's frames.
    int frames = 60;
};

void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

class RunnerFailureTest : public ::testing::TestWithParam<FailureCase> { };

TEST_P(RunnerFailureTest, FailsTheRunAndIsReportedWithWhatAsked)
{
    const FailureCase& failure = GetParam();
    RunnerResults runner;
    ASSERT_TRUE(runner.started());
    runner.addPage("p", std::string("draw();") + failure.script);
    const std::string report = runner.home() + "/report.json";
    auto result = runner.run("--url " + runner.pageUrl("p") + " --frames " + std::to_string(failure.frames)
        + " --fail-on-error --report " + report);
    EXPECT_EQ(result.status, 1) << result.output;
    auto json = runner.report(report);
    ASSERT_TRUE(json) << result.output;
    EXPECT_EQ((*json)["exitStatus"].asInt(), 1);
    if (!failure.path) {
        ASSERT_EQ((*json)["scriptErrors"].size(), 1u) << readFile(report);
        EXPECT_NE((*json)["scriptErrors"][0].asString().find("Uncaught (in promise)"), std::string::npos);
        EXPECT_NE(
            (*json)["scriptErrors"][0].asString().find("thrown in an async function"), std::string::npos);
        EXPECT_EQ((*json)["failedResources"].size(), 0u);
        return;
    }
    ASSERT_EQ((*json)["failedResources"].size(), 1u) << readFile(report) << result.output;
    const JsonValue& entry = (*json)["failedResources"][0];
    const std::string expectedUrl
        = std::string(failure.path).starts_with("http") ? failure.path : runner.url(failure.path);
    EXPECT_EQ(entry["url"].asString(), expectedUrl);
    EXPECT_EQ(entry["status"].asInt(), failure.status);
    EXPECT_EQ(entry["initiator"].asString(), failure.initiator);
    // Without an answer, the network's reason is given.
    EXPECT_EQ(entry["error"].asString().empty(), failure.status != 0) << readFile(report);
    EXPECT_NE(result.output.find("a resource of the page failed to load: " + expectedUrl), std::string::npos)
        << result.output;
}

// Each failure comes after the page has drawn and is caught where a page may catch it, so the
// failed load alone makes the run fail.
INSTANTIATE_TEST_SUITE_P(EveryKind, RunnerFailureTest,
    ::testing::Values(
        FailureCase { "rejection",
            "(async function () { throw new Error('thrown in an async function'); })();", nullptr, 0, "" },
        FailureCase { "image", "var i = new Image(); i.src = '/gone/a.png';", "/gone/a.png", 404, "img" },
        FailureCase { "imageElement",
            "var i = document.createElement('img'); i.src = '/broken/b.png'; document.body.appendChild(i);",
            "/broken/b.png", 500, "img" },
        FailureCase { "audio", "var a = new Audio('/gone/c.wav'); a.play().catch(function () {});",
            "/gone/c.wav", 404, "audio", 600 },
        FailureCase { "video",
            "var v = document.createElement('video'); v.src = '/gone/d.mp4'; document.body.appendChild(v);",
            "/gone/d.mp4", 404, "video", 600 },
        FailureCase { "font", "new FontFace('Gone', 'url(/gone/e.ttf)').load().catch(function () {});",
            "/gone/e.ttf", 404, "font" },
        FailureCase { "xhr", "var x = new XMLHttpRequest(); x.open('GET', '/gone/f.json'); x.send();",
            "/gone/f.json", 404, "xmlhttprequest" },
        FailureCase { "fetch", "fetch('/gone/g.txt').catch(function () {});", "/gone/g.txt", 404, "fetch" },
        FailureCase { "script",
            "var s = document.createElement('script'); s.src = '/gone/h.js'; document.body.appendChild(s);",
            "/gone/h.js", 404, "script" },
        FailureCase { "module",
            "var m = document.createElement('script'); m.type = 'module'; m.src = '/gone/i.mjs';"
            "document.body.appendChild(m);",
            "/gone/i.mjs", 404, "script" },
        FailureCase { "unreachable", "fetch('http://127.0.0.1:1/j').catch(function () {});",
            "http://127.0.0.1:1/j", 0, "fetch" }),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A page whose every frame takes 30 ms, twice a display refresh: the frames asked for are frames
// the page ran, not refreshes that went by.
TEST(RunnerFrames, FramesCountThePagesOwnFramesOnASlowPage)
{
    RunnerResults runner;
    ASSERT_TRUE(runner.started());
    runner.addPage("slow",
        "var n = 0; (function frame() { var end = Date.now() + 30; while (Date.now() < end) {}"
        " draw(); console.log('ran frame ' + (++n)); requestAnimationFrame(frame); })();");
    const std::string report = runner.home() + "/report.json";
    auto result = runner.run("--url " + runner.pageUrl("slow") + " --frames 40 --report " + report);
    EXPECT_EQ(result.status, 0) << result.output;
    auto json = runner.report(report);
    ASSERT_TRUE(json) << result.output;
    EXPECT_EQ((*json)["frames"]["pageFrames"].asInt(), 40);
    // The frames counted from the load: the page's first callbacks may run in the frames before.
    EXPECT_NE(result.output.find("ran frame 40\n"), std::string::npos) << result.output;
    EXPECT_GE((*json)["frames"]["medianMs"].asDouble(), 30.0);
}

// A title screen draws nothing until it is tapped: the tap is played all the same.
TEST(RunnerFrames, ATitleScreenThatWaitsForATapGetsIt)
{
    RunnerResults runner;
    ASSERT_TRUE(runner.started());
    runner.addPage("title",
        "c.addEventListener('touchstart', function () { console.log('tapped'); draw(); });"
        "console.log('title screen');");
    const std::string events = runner.home() + "/events.jsonl";
    const std::string report = runner.home() + "/report.json";
    writeFile(events, "{\"type\":\"tap\",\"frame\":2,\"x\":100,\"y\":100}\n");
    auto result = runner.run(
        "--url " + runner.pageUrl("title") + " --input " + events + " --fail-on-error --report " + report);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("tapped"), std::string::npos) << result.output;
    auto json = runner.report(report);
    ASSERT_TRUE(json) << result.output;
    EXPECT_EQ((*json)["events"]["played"].asInt(), 1);
    EXPECT_TRUE((*json)["frames"]["gameFramePresented"].asBool());
    EXPECT_GE((*json)["frames"]["presented"].asInt(), 1);
}

// The report's frames and console lines are the page's own: a page that never draws presented
// none (the splash did), and the runtime's line about a failed download is not the page's error.
TEST(RunnerFrames, TheReportKeepsThePagesFramesAndLinesApartFromTheRuntimes)
{
    RunnerResults runner;
    ASSERT_TRUE(runner.started());
    runner.addPage("quiet", "console.log('one line of its own'); new Image().src = '/gone/k.png';");
    const std::string report = runner.home() + "/report.json";
    // As many frames as the failure cases give a failed load on a busy machine: the run does not
    // end at the failure here.
    auto result = runner.run("--url " + runner.pageUrl("quiet") + " --frames 60 --report " + report);
    EXPECT_EQ(result.status, 0) << result.output;
    auto json = runner.report(report);
    ASSERT_TRUE(json) << result.output;
    EXPECT_EQ((*json)["frames"]["presented"].asInt(), 0) << readFile(report);
    EXPECT_GT((*json)["frames"]["runtimePresented"].asInt(), 0) << readFile(report);
    EXPECT_FALSE((*json)["frames"]["gameFramePresented"].asBool());
    EXPECT_EQ((*json)["console"]["info"].asInt(), 1) << readFile(report);
    EXPECT_EQ((*json)["console"]["error"].asInt(), 0) << readFile(report);
    EXPECT_GE((*json)["runtimeLog"]["error"].asInt(), 1) << readFile(report);
    EXPECT_EQ((*json)["failedResources"].size(), 1u);
}

// ---- Input as a browser delivers it ----

// The lines a page logged that start with "ev: ", in order.
std::vector<std::string> eventLines(const std::string& output)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = output.find("ev: ", at)) != std::string::npos) {
        size_t end = output.find('\n', at);
        lines.push_back(output.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4));
        at = end == std::string::npos ? output.size() : end;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// What headless Chromium's page logged for the same input (see scripts/record_input_events.py).
std::vector<std::string> chromiumLines(const std::string& page)
{
    std::vector<std::string> lines;
    auto data = JsonValue::parse(readFile(inputPagePath("chromium-events.json")));
    if (!data)
        return lines;
    for (const JsonValue& line : (*data)["pages"][page].items())
        lines.push_back(line.asString());
    return lines;
}

// Typing into an edit box: each key down and up to the box and the document, the text in
// between, and "change" when the changed box loses the focus; with nothing focused the document
// hears the keys. Chromium's page heard the same keys, in the same order.
TEST(RunnerInput, TypedKeysReachTheFocusedBoxAndTheDocumentAsInChromium)
{
    RunnerResults runner;
    ASSERT_TRUE(runner.started());
    const std::string events = runner.home() + "/events.jsonl";
    writeFile(events,
        "{\"type\":\"tap\",\"frame\":2,\"x\":300,\"y\":400}\n"
        "{\"type\":\"text\",\"frame\":4,\"text\":\"aB\"}\n"
        "{\"type\":\"key\",\"key\":\"backspace\"}\n"
        "{\"type\":\"eval\",\"script\":\"box.blur()\"}\n"
        "{\"type\":\"text\",\"frame\":10,\"text\":\"1\"}\n");
    auto result
        = runner.run("--url " + runner.url("/input/typing.html") + " --fail-on-error --input " + events);
    EXPECT_EQ(result.status, 0) << result.output;
    const std::vector<std::string> expected = chromiumLines("typing");
    ASSERT_EQ(expected.size(), 19u);
    EXPECT_EQ(joined(eventLines(result.output)), joined(expected)) << result.output;
}

// Return in a single-line box: "Enter" goes down, the box closes (a changed one fires "change").
TEST(RunnerInput, ReturnGivesEnterAndClosesTheBox)
{
    RunnerResults runner;
    ASSERT_TRUE(runner.started());
    runner.addPage("enter",
        "draw(); var box = document.createElement('input'); document.body.appendChild(box);"
        "['keydown', 'keyup', 'change', 'blur'].forEach(function (t) {"
        " box.addEventListener(t, function (e) { console.log('ev: box ' + e.type + (e.key ? ' ' + e.key : "
        "'')); });"
        " document.addEventListener(t, function (e) { console.log('ev: document ' + e.type + (e.key ? ' ' + "
        "e.key : '')); }); });"
        "c.addEventListener('touchstart', function () { box.focus(); });");
    const std::string events = runner.home() + "/events.jsonl";
    writeFile(events,
        "{\"type\":\"tap\",\"frame\":2,\"x\":300,\"y\":400}\n"
        "{\"type\":\"text\",\"frame\":4,\"text\":\"x\"}\n"
        "{\"type\":\"key\",\"key\":\"return\"}\n");
    auto result = runner.run("--url " + runner.pageUrl("enter") + " --fail-on-error --input " + events);
    EXPECT_EQ(result.status, 0) << result.output;
    const std::vector<std::string> lines = eventLines(result.output);
    const std::vector<std::string> expected
        = { "box keydown x", "document keydown x", "box keyup x", "document keyup x", "box keydown Enter",
              "document keydown Enter", "box change", "box blur", "document keyup Enter" };
    EXPECT_EQ(joined(lines), joined(expected)) << result.output;
}

// The numbers of a logged line ("motion -4.90 0.00 9.81 rate ...").
std::vector<double> numbersOf(const std::string& line)
{
    std::vector<double> numbers;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        char* end = nullptr;
        double value = std::strtod(word.c_str(), &end);
        if (end != word.c_str() && *end == '\0')
            numbers.push_back(value);
    }
    return numbers;
}

// Sensor readings reach a web page as devicemotion and deviceorientation, in the units, axes and
// ranges Chromium gives them (it rounds to a tenth; its sensors ran at 60 Hz, ours at 50).
TEST(RunnerInput, SensorReadingsReachThePageAsDeviceEventsAsInChromium)
{
    RunnerResults runner;
    ASSERT_TRUE(runner.started());
    // The readings Chromium was given, as the device's sensors read them: g and rad/s.
    const std::string events = runner.home() + "/events.jsonl";
    writeFile(events,
        "{\"type\":\"motion\",\"frame\":2,\"acceleration\":[0.5,0,-1],\"rotationRate\":[0.1,0.2,1]}\n"
        "{\"type\":\"attitude\",\"yaw\":-0.5,\"pitch\":0.25,\"roll\":-0.125}\n");
    auto result = runner.run(
        "--url " + runner.url("/input/motion.html") + " --frames 40 --fail-on-error --input " + events);
    EXPECT_EQ(result.status, 0) << result.output;
    const std::vector<std::string> ours = eventLines(result.output);
    const std::vector<std::string> chromium = chromiumLines("motion");
    ASSERT_EQ(chromium.size(), 2u);
    for (const std::string& theirs : chromium) {
        const std::string kind = theirs.substr(0, theirs.find(' '));
        // The last reading: the sensors' own before the scripted one came first.
        auto line = std::find_if(
            ours.rbegin(), ours.rend(), [&](const std::string& l) { return l.starts_with(kind + " "); });
        ASSERT_NE(line, ours.rend()) << kind << "\n" << result.output;
        std::vector<double> expected = numbersOf(theirs);
        std::vector<double> got = numbersOf(*line);
        ASSERT_EQ(got.size(), expected.size()) << *line;
        for (size_t i = 0; i < got.size(); ++i) {
            // The interval is the sensors' own.
            if (kind == "motion" && i == 6)
                EXPECT_EQ(got[i], 20) << *line;
            else
                EXPECT_NEAR(got[i], expected[i], 0.11) << *line << " / " << theirs;
        }
        EXPECT_EQ(line->substr(line->rfind(' ')), theirs.substr(theirs.rfind(' '))) << *line;
    }
}

// Turning the device: the screen's sides, its orientation and the events that tell of it, as in
// Chromium (whose resize comes before or after the orientation's "change"); and the letterbox of
// the landscape screenshot is opaque black.
TEST(RunnerInput, RotationChangesTheScreenAndItsOrientationAsInChromium)
{
    RunnerResults runner;
    ASSERT_TRUE(runner.started());
    const std::string events = runner.home() + "/events.jsonl";
    writeFile(events,
        "{\"type\":\"rotate\",\"frame\":2,\"orientation\":\"landscape\"}\n"
        "{\"type\":\"screenshot\",\"frame\":8,\"file\":\""
            + runner.home()
            + "/landscape.png\"}\n"
              "{\"type\":\"rotate\",\"frame\":10,\"orientation\":\"portrait\"}\n");
    auto result
        = runner.run("--url " + runner.url("/input/rotate.html") + " --fail-on-error --input " + events);
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<std::string> ours = eventLines(result.output);
    std::vector<std::string> chromium = chromiumLines("rotate");
    ASSERT_EQ(chromium.size(), 7u);
    ASSERT_EQ(ours.size(), chromium.size()) << result.output;
    // Each turn's lines after the start: the same lines, the orientation's first.
    EXPECT_EQ(ours[0], chromium[0]);
    for (size_t turn : { 1u, 4u }) {
        EXPECT_TRUE(ours[turn].starts_with("orientationchange ")) << result.output;
        std::vector<std::string> a(ours.begin() + turn, ours.begin() + turn + 3);
        std::vector<std::string> b(chromium.begin() + turn, chromium.begin() + turn + 3);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(joined(a), joined(b)) << result.output;
    }
    // The portrait canvas in the middle of the landscape screen, opaque black beside it.
    std::shared_ptr<platform::Image> picture = platform::Image::fromFile(runner.home() + "/landscape.png");
    ASSERT_TRUE(picture) << result.output;
    ASSERT_EQ(picture->pixelWidth(), 1334);
    EXPECT_EQ(picture->pixelAt(5, 375), 0x000000FFu) << std::hex << picture->pixelAt(5, 375);
    EXPECT_EQ(picture->pixelAt(1330, 375), 0x000000FFu) << std::hex << picture->pixelAt(1330, 375);
    EXPECT_EQ(picture->pixelAt(667, 375), 0x0000FFFFu) << std::hex << picture->pixelAt(667, 375);
}

// ---- Paths checked before the run ----

TEST(RunnerPaths, OutputsThatCannotBeWrittenAreRefusedBeforeTheRun)
{
    RunnerResults runner;
    ASSERT_TRUE(runner.started());
    runner.addPage("p", "draw();");
    const std::string home = runner.home();
    const std::string folder = home + "/empty-folder";
    std::filesystem::create_directory(folder);
    writeFile(home + "/events.jsonl", "{\"type\":\"tap\",\"x\":1,\"y\":1}\n");
    struct Case {
        std::string options;
        std::string reason;
    };
    const Case cases[] = {
        { "--report " + home + "/no-such-folder/r.json",
            "--report: the folder " + home + "/no-such-folder does not exist" },
        { "--screenshot " + folder, "--screenshot: " + folder + " is a folder, not a file" },
        { "--audio-out " + folder, "--audio-out: " + folder + " is a folder, not a file" },
        { "--report /proc/vesko-report.json", "--report: cannot write /proc/vesko-report.json" },
        { "--report /dev/null", "--report: /dev/null is not a regular file" },
        { "--report " + home + "/same --screenshot " + home + "/./same", "name the same file" },
        { "--input " + home + "/events.jsonl --report " + home + "/events.jsonl",
            "--report and --input name the same file" },
        { "--input /dev/zero", "/dev/zero is not a regular file" },
    };
    for (const Case& c : cases) {
        auto result = runner.run("--url " + runner.pageUrl("p") + " --frames 2 " + c.options);
        EXPECT_EQ(result.status, 2) << c.options << "\n" << result.output;
        EXPECT_NE(result.output.find(c.reason), std::string::npos) << c.options << "\n" << result.output;
        EXPECT_EQ(result.output.find("loading"), std::string::npos) << c.options << "\n" << result.output;
    }
    // Nothing of the refused runs was left or taken away.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(home + "/same"));
    EXPECT_EQ(readFile(home + "/events.jsonl"), "{\"type\":\"tap\",\"x\":1,\"y\":1}\n");
}

// The audio library's configuration takes '#' for a comment: a path with one still records.
TEST(RunnerPaths, ASoundPathWithAHashRecords)
{
    RunnerResults runner;
    ASSERT_TRUE(runner.started());
    runner.addPage("p", "draw();");
    const std::string wave = runner.home() + "/take#1.wav";
    auto result = runner.run("--url " + runner.pageUrl("p") + " --frames 2 --audio-out '" + wave + "'");
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string bytes = readFile(wave);
    ASSERT_GE(bytes.size(), 44u) << result.output;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
}

// ---- Screenshots ----

// The screen holds premultiplied colour; the PNG holds the colour the page drew, with its alpha.
TEST(RunnerScreenshot, ATranslucentPixelIsWrittenInTheColourThePageDrew)
{
    RunnerResults runner;
    ASSERT_TRUE(runner.started());
    runner.addPage("p", "gl.clearColor(0, 0.32, 0.753, 0.8); gl.clear(gl.COLOR_BUFFER_BIT);");
    const std::string shot = runner.home() + "/shot.png";
    auto result = runner.run("--url " + runner.pageUrl("p") + " --frames 5 --screenshot " + shot);
    EXPECT_EQ(result.status, 0) << result.output;
    std::shared_ptr<platform::Image> picture = platform::Image::fromFile(shot);
    ASSERT_TRUE(picture) << result.output;
    // Premultiplied 0, 82, 192 at alpha 204 (0.8): the page's 0, 102, 240.
    const uint32_t pixel = picture->pixelAt(375, 667);
    EXPECT_EQ(pixel >> 24, 0u);
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 102, 1) << std::hex << pixel;
    EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 240, 1) << std::hex << pixel;
    EXPECT_EQ(pixel & 0xFF, 204u) << std::hex << pixel;
}

} // namespace
