// What the runner tells people and pipelines: the page's console on stderr and in the report, the
// runtime's own log only when asked, options and paths checked before the run, and the checks an
// event file makes (waits, evaluations, golden images) failing the run when they fail.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/gl/PngWriter.h"
#include "platform/ui/images/Image.h"
#include "tests/app/ProcessSupport.h"
#include "tests/app/ReportSchema.h"
#include "tests/rt2/core/FileTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/net/LocalHttpServer.h"

namespace {

using platform::JsonValue;
using vesko::test::readFile;
using vesko::test::writeFile;

// Logs, warns and throws once; probes an extension the runtime lacks every frame.
constexpr const char* kChattyPage = R"(<html><body><script>
console.log('hello from the page', 42);
console.warn('careful');
var c = document.createElement('canvas'); document.body.appendChild(c);
var gl = c.getContext('webgl');
setTimeout(function thrower() { null.x; }, 10);
(function frame() {
    gl.getExtension('WEBGL_no_such_extension');
    gl.clearColor(0, 0, 1, 1); gl.clear(gl.COLOR_BUFFER_BIT);
    requestAnimationFrame(frame);
})();
</script></body></html>)";

// A title screen in blue until a tap; then green, with a console line and a state to wait on.
constexpr const char* kTitlePage = R"(<html><body><script>
var c = document.createElement('canvas'); document.body.appendChild(c);
c.width = 100; c.height = 100;
var gl = c.getContext('webgl');
var state = 'title', sincePlay = 0, colour = [0, 0, 1, 1];
c.addEventListener('touchstart', function () {
    state = 'playing'; colour = [0, 1, 0, 1];
    console.log('level 1 ready');
});
(function frame() {
    if (state === 'playing') ++sincePlay;
    gl.clearColor(colour[0], colour[1], colour[2], colour[3]); gl.clear(gl.COLOR_BUFFER_BIT);
    requestAnimationFrame(frame);
})();
</script></body></html>)";

class RunnerChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.routes().Get("/chatty.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kChattyPage, "text/html");
        });
        m_server.routes().Get("/title.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kTitlePage, "text/html");
        });
        m_server.routes().Get("/page.zip", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(readFile(m_home.path() + "/page.zip"), "application/zip");
        });
        m_server.routes().Get(
            "/gone.zip", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        ASSERT_TRUE(m_server.start());
    }

    vesko::test::CommandOutcome run(const std::string& arguments, const char* streams = "2>&1") const
    {
        return vesko::test::runCommand("VESKO_HOME='" + m_home.path()
            + "' VESKO_SDK_SETTINGS=/nonexistent timeout 120 '" VESKO_RUNNER_PATH "' " + arguments + " "
            + streams);
    }

    // A flat picture of the frame's size, as a golden image.
    std::string golden(const std::string& name, uint32_t rgba) const
    {
        std::vector<uint8_t> pixels(100 * 100 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = static_cast<uint8_t>(rgba >> 24);
            pixels[i + 1] = static_cast<uint8_t>(rgba >> 16);
            pixels[i + 2] = static_cast<uint8_t>(rgba >> 8);
            pixels[i + 3] = static_cast<uint8_t>(rgba);
        }
        const std::string path = m_home.path() + "/" + name;
        EXPECT_TRUE(platform::writePng(path, 100, 100, pixels.data(), platform::RowOrder::TopFirst));
        return path;
    }

    std::optional<JsonValue> report(const std::string& path) const
    {
        const std::string text = readFile(path);
        EXPECT_TRUE(vesko::test::matchesReportSchema(text));
        return JsonValue::parse(text);
    }

    vesko::test::TempHome m_home;
    vesko::test::LocalHttpServer m_server;
};

size_t occurrences(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

TEST_F(RunnerChecksTest, StderrShowsThePagesConsoleAndEachErrorOnceAndTheReportKeepsTheLines)
{
    const std::string path = m_home.path() + "/report.json";
    auto plain
        = run("--url " + m_server.url("/chatty.html") + " --frames 20 --report " + path, "2>&1 >/dev/null");
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_NE(plain.output.find("page: hello from the page 42\n"), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find("page warning: careful\n"), std::string::npos) << plain.output;
    EXPECT_EQ(occurrences(plain.output, "null is not an object"), 1u) << plain.output;
    EXPECT_NE(plain.output.find("page error: Uncaught TypeError"), std::string::npos) << plain.output;
    // The runtime's own lines stay out unless asked for.
    EXPECT_EQ(plain.output.find(":WARNING:"), std::string::npos) << plain.output;
    EXPECT_EQ(plain.output.find("VeskoRuntimeVersion"), std::string::npos) << plain.output;

    auto json = report(path);
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["schemaVersion"].asInt(), 2);
    const JsonValue& lines = (*json)["consoleLines"];
    ASSERT_EQ(lines.size(), 2u) << readFile(path);
    EXPECT_EQ(lines[0]["level"].asString(), "info");
    EXPECT_EQ(lines[0]["text"].asString(), "hello from the page 42");
    EXPECT_EQ(lines[0]["url"].asString(), m_server.url("/chatty.html"));
    EXPECT_EQ(lines[0]["line"].asInt(), 2);
    EXPECT_EQ(lines[1]["level"].asString(), "warning");
    EXPECT_EQ(lines[1]["line"].asInt(), 3);

    // Asked for, the runtime's lines come, an unsupported extension's once however often it is
    // asked for; --quiet leaves the page's lines out but not its error.
    auto verbose = run("--url " + m_server.url("/chatty.html") + " --frames 20 --log-level warning --quiet",
        "2>&1 >/dev/null");
    EXPECT_EQ(verbose.status, 0) << verbose.output;
    EXPECT_EQ(occurrences(verbose.output, "getExtension(WEBGL_no_such_extension) not implemented"), 1u)
        << verbose.output;
    EXPECT_EQ(verbose.output.find("page: hello"), std::string::npos) << verbose.output;
    EXPECT_NE(verbose.output.find("page error: Uncaught TypeError"), std::string::npos) << verbose.output;
}

TEST_F(RunnerChecksTest, MistakesInTheCommandLineAreRefusedWithStatusTwoAndTheReason)
{
    const std::string home = m_home.path();
    std::filesystem::create_directories(home + "/empty");
    struct Case {
        std::string arguments;
        std::string says;
    };
    const Case cases[] = {
        { "--serve " + home + "/missing", "--serve: " + home + "/missing does not exist" },
        { "--serve " + home + "/empty", "--serve: " + home + "/empty has no index.html" },
        { "--serve /etc/hostname", "--serve: /etc/hostname is not a folder" },
        { "--url x --option foo=bar", "unknown option \"foo\" (--help-options lists them)" },
        { "--url x --option nativeGLBatch=YESS",
            "--option nativeGLBatch: \"YESS\" is not accepted; it takes YES or NO" },
        { "--url x --option imageDecodeBudgetMB=12abc", "it takes a whole number from 1 to 65536" },
        { "--url x --option runtime.mode=3", "it takes 0, 1 or 2" },
        { "--url x --log-level loud", "--log-level takes debug, info, warning, error or none" },
        { "--url x --load-timeout 0", "--load-timeout needs a positive number of seconds" },
    };
    for (const Case& c : cases) {
        auto result = run(c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << c.arguments << "\n" << result.output;
        EXPECT_EQ(result.output.find("loading"), std::string::npos) << result.output;
    }

    auto options = run("--help-options");
    EXPECT_EQ(options.status, 0);
    EXPECT_NE(options.output.find("  webglAntialias\n"), std::string::npos) << options.output;
    EXPECT_NE(options.output.find("takes YES or NO; default YES"), std::string::npos) << options.output;
    auto help = run("--help");
    EXPECT_NE(help.output.find("  3  the start page did not load within --load-timeout"), std::string::npos);
}

TEST_F(RunnerChecksTest, AnEventFileWaitsEvaluatesAndComparesWithAGoldenImage)
{
    const std::string home = m_home.path();
    const std::string green = golden("green.png", 0x00FF00FF);
    const std::string events = home + "/events.jsonl";
    writeFile(events,
        "{\"type\":\"wait\",\"until\":\"state === 'title'\"}\n"
        "{\"type\":\"tap\",\"x\":50,\"y\":50}\n"
        "{\"type\":\"wait\",\"console\":\"level 1 ready\"}\n"
        "{\"type\":\"wait\",\"until\":\"sincePlay > 3\"}\n"
        "{\"type\":\"evaluate\",\"script\":\"({ state: state, lives: 3 })\"}\n"
        "{\"type\":\"compare\",\"golden\":\""
            + green + "\",\"file\":\"" + home + "/title.png\",\"threshold\":2}\n");
    const std::string path = home + "/report.json";
    auto passed = run("--url " + m_server.url("/title.html") + " --screen 100x100@1 --input " + events
        + " --fail-on-error --report " + path);
    EXPECT_EQ(passed.status, 0) << passed.output;
    auto json = report(path);
    ASSERT_TRUE(json);
    const JsonValue& evaluation = (*json)["evaluations"][0];
    EXPECT_EQ(evaluation["result"]["state"].asString(), "playing") << readFile(path);
    EXPECT_EQ(evaluation["result"]["lives"].asInt(), 3) << readFile(path);
    const JsonValue& comparison = (*json)["comparisons"][0];
    EXPECT_TRUE(comparison["passed"].asBool()) << readFile(path);
    EXPECT_EQ(comparison["differentPixels"].asInt(), 0) << readFile(path);
    EXPECT_TRUE(std::filesystem::exists(home + "/title-diff.png"));

    // The same steps against a red golden image, and a console line that never comes: the run
    // fails without --fail-on-error, and the report names both.
    const std::string red = golden("red.png", 0xFF0000FF);
    writeFile(events,
        "{\"type\":\"tap\",\"x\":50,\"y\":50}\n"
        "{\"type\":\"wait\",\"until\":\"sincePlay > 3\"}\n"
        "{\"type\":\"compare\",\"golden\":\""
            + red + "\",\"file\":\"" + home
            + "/wrong.png\",\"maxDiffRatio\":0.5}\n"
              "{\"type\":\"wait\",\"console\":\"level 2 ready\",\"timeout\":1}\n");
    auto failed = run("--url " + m_server.url("/title.html") + " --screen 100x100@1 --input " + events
        + " --report " + path);
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_NE(failed.output.find("10000 of 10000 pixels differ from " + red), std::string::npos)
        << failed.output;
    EXPECT_NE(failed.output.find("line 4: waited 1 s for a console line with \"level 2 ready\" in vain"),
        std::string::npos)
        << failed.output;
    json = report(path);
    ASSERT_TRUE(json);
    EXPECT_FALSE((*json)["comparisons"][0]["passed"].asBool()) << readFile(path);
    EXPECT_EQ((*json)["events"]["checkFailures"].size(), 2u) << readFile(path);
    EXPECT_EQ((*json)["exitStatus"].asInt(), 1);
    EXPECT_TRUE(std::filesystem::exists(home + "/wrong-diff.png"));
}

// A package with a game.js alone is a mini-game (run mode 1), one with a page of its own runs
// that page (run mode 2), from a path or downloaded; one that cannot be had fails with the reason.
TEST_F(RunnerChecksTest, AGamePackageRunsFromAPathOrAnAddressInTheModeItHolds)
{
    const std::string home = m_home.path();
    ASSERT_TRUE(vesko::test::writeZip(home + "/game.zip",
        { { "game.js", "console.log('mini-game ' + typeof wx);" }, { "game.json", "{}" } }));
    ASSERT_TRUE(vesko::test::writeZip(home + "/page.zip",
        { { "index.html", "<html><body><script>console.log('packaged page');</script></body></html>" } }));

    auto local = run("--url " + home + "/game.zip --frames 3");
    EXPECT_EQ(local.status, 0) << local.output;
    EXPECT_NE(local.output.find("a game package of run mode 1"), std::string::npos) << local.output;
    EXPECT_NE(local.output.find("page: mini-game object"), std::string::npos) << local.output;

    auto remote = run("--url " + m_server.url("/page.zip") + " --frames 3");
    EXPECT_EQ(remote.status, 0) << remote.output;
    EXPECT_NE(remote.output.find("a game package of run mode 2"), std::string::npos) << remote.output;
    EXPECT_NE(remote.output.find("page: packaged page"), std::string::npos) << remote.output;

    auto gone = run("--url " + m_server.url("/gone.zip") + " --frames 3");
    EXPECT_EQ(gone.status, 1) << gone.output;
    EXPECT_NE(gone.output.find("cannot download " + m_server.url("/gone.zip") + ": the server answered 404"),
        std::string::npos)
        << gone.output;
    auto missing = run("--url " + home + "/missing.zip");
    EXPECT_EQ(missing.status, 2) << missing.output;
    EXPECT_NE(missing.output.find("the package " + home + "/missing.zip does not exist"), std::string::npos)
        << missing.output;
    auto wrongMode = run("--url " + home + "/page.zip --option runtime.mode=1");
    EXPECT_EQ(wrongMode.status, 1) << wrongMode.output;
    EXPECT_NE(wrongMode.output.find("has no game.js, which run mode 1 starts"), std::string::npos)
        << wrongMode.output;
}

// A mini-game's dialogs: every wx dialog called and awaited ends with its callbacks (the
// action sheet and the modal answered by taps on their buttons), and the screenshot shows the
// native screens as the shell draws them: a toast over an open modal over the game's frame.
constexpr const char* kDialogsGame = R"(var canvas = wx.createCanvas();
var g = canvas.getContext('2d');
// The dialog last opened and the frames since, for the event file's waits.
globalThis.opened = '';
globalThis.openFor = 0;
(function frame() {
    ++globalThis.openFor;
    g.fillStyle = '#1099bb'; g.fillRect(0, 0, canvas.width, canvas.height);
    requestAnimationFrame(frame);
})();
function call(name, options) {
    return new Promise(function (resolve) {
        options = options || {};
        options.success = function (r) { console.log(name + ' success ' + JSON.stringify(r)); };
        options.fail = function (r) { console.log(name + ' fail ' + JSON.stringify(r)); };
        options.complete = function () { console.log(name + ' complete'); resolve(); };
        globalThis.opened = name;
        globalThis.openFor = 0;
        wx[name](options);
    });
}
(async function () {
    await call('showLoading', { title: 'Loading' });
    await call('hideLoading');
    await call('showToast', { title: 'Hello' });
    await call('hideToast');
    await call('showActionSheet', { itemList: ['First', 'Second'] });
    await call('showModal', { title: 'Quit?', content: 'Progress is kept.' });
    // Left on the screen for the screenshot: a toast long enough for a busy machine, over a modal.
    await call('showToast', { title: 'Saved', duration: 600000 });
    wx.showModal({ title: 'Again?', content: 'One more round.' });
    console.log('all dialogs done');
})();
)";

TEST_F(RunnerChecksTest, AMiniGamesDialogsEndWithTheirCallbacksAndShowOnTheScreenshot)
{
    const std::string home = m_home.path();
    ASSERT_TRUE(
        vesko::test::writeZip(home + "/dialogs.zip", { { "game.js", kDialogsGame }, { "game.json", "{}" } }));
    const std::string events = home + "/dialogs.jsonl";
    const std::string shot = home + "/dialogs.png";
    // The sheet's second item and the modal's confirm button, in the 375x667 screen's points.
    // Each tap once its dialog has been up for a few frames.
    writeFile(events,
        "{\"type\":\"wait\",\"until\":\"opened === 'showActionSheet' && openFor > 5\",\"timeout\":60}\n"
        "{\"type\":\"tap\",\"x\":187,\"y\":347}\n"
        "{\"type\":\"wait\",\"until\":\"opened === 'showModal' && openFor > 5\",\"timeout\":60}\n"
        "{\"type\":\"tap\",\"x\":187,\"y\":392}\n"
        "{\"type\":\"wait\",\"console\":\"all dialogs done\",\"timeout\":60}\n"
        // The last modal is presented once the one before has gone, a few frames on.
        "{\"type\":\"wait\",\"until\":\"openFor > 30\",\"timeout\":60}\n"
        "{\"type\":\"screenshot\",\"file\":\""
            + shot + "\"}\n");
    auto result = run("--url " + home + "/dialogs.zip --fail-on-error --input " + events);
    EXPECT_EQ(result.status, 0) << result.output;
    for (const char* line : { "showLoading success {\"errMsg\":\"showLoading:ok\"}", "showLoading complete",
             "hideLoading complete", "showToast success {\"errMsg\":\"showToast:ok\"}", "hideToast complete",
             "showActionSheet success {\"errMsg\":\"showActionSheet:ok\",\"tapIndex\":1}",
             "showActionSheet complete",
             "showModal success {\"cancel\":false,\"confirm\":true,\"errMsg\":\"showModal:ok\"}",
             "showModal complete", "all dialogs done" })
        EXPECT_NE(result.output.find(std::string("page: ") + line), std::string::npos) << line << "\n"
                                                                                       << result.output;

    std::shared_ptr<platform::Image> picture = platform::Image::fromFile(shot);
    ASSERT_TRUE(picture) << result.output;
    ASSERT_EQ(picture->pixelWidth(), 750);
    auto channel = [](uint32_t rgba, int shift) { return (rgba >> shift) & 0xFF; };
    // The game's blue, dimmed around the modal.
    const uint32_t corner = picture->pixelAt(10, 10);
    EXPECT_LT(channel(corner, 24), 0x20u) << std::hex << corner;
    EXPECT_GT(channel(corner, 8), 0x40u) << std::hex << corner;
    EXPECT_LT(channel(corner, 8), 0xBBu) << std::hex << corner;
    // The modal's light box above the toast, with its dark title.
    EXPECT_GT(channel(picture->pixelAt(150, 540), 24), 0xE0u) << std::hex << picture->pixelAt(150, 540);
    int dark = 0;
    for (int y = 530; y < 590; ++y)
        for (int x = 250; x < 500; ++x)
            dark += channel(picture->pixelAt(x, y), 24) < 0x60;
    EXPECT_GT(dark, 100) << "no title in the modal";
    // The toast's dark plate in the middle of the screen, with its light text.
    const uint32_t plate = picture->pixelAt(310, 667);
    EXPECT_LT(channel(plate, 24), 0x60u) << std::hex << plate;
    EXPECT_LT(channel(plate, 16), 0x60u) << std::hex << plate;
    int light = 0;
    for (int y = 640; y < 695; ++y)
        for (int x = 320; x < 430; ++x)
            light += channel(picture->pixelAt(x, y), 24) > 0xC0 && channel(picture->pixelAt(x, y), 8) > 0xC0;
    EXPECT_GT(light, 50) << "no text on the toast";
}

// An example game's own test, as its README gives it: loaded, waited on, tapped, evaluated and
// compared with its golden screens through one event file; without its sprite sheet the same
// file fails the run and the report names what failed.
struct ExampleGame {
    std::string folder; // under examples/
    std::string spriteSheet; // the file the broken copy lacks
    std::string brokenSays; // what stderr says about it
    int score;
    // The engine keeps one small allocation of its own after it compiled Phaser's script (no frame
    // of ours asks for it); the leak check stays on for every other run of the runner.
    bool engineKeepsAnAllocation;
};

class ExampleGameTest : public RunnerChecksTest, public ::testing::WithParamInterface<ExampleGame> { };

TEST_P(ExampleGameTest, ItsStepsPassAndABrokenCopyFailsThem)
{
    const ExampleGame& game = GetParam();
    const std::string home = m_home.path();
    const std::string example = VESKO_SOURCE_DIR "/examples/" + game.folder;
    // The steps name their files from the repository's root: here the goldens stay there and
    // the frames go to the test's folder.
    auto steps = [&](const std::string& timeout) {
        std::string text = readFile(example + "/test/steps.jsonl");
        auto replaceAll = [&](const std::string& from, const std::string& to) {
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        };
        replaceAll("\"examples/", "\"" VESKO_SOURCE_DIR "/examples/");
        replaceAll("\"build/", "\"" + home + "/");
        // The waits' own time-outs: long enough for a slow load, short for a copy that never loads.
        for (size_t at = text.find("\"timeout\":"); at != std::string::npos;
             at = text.find("\"timeout\":", at + 1)) {
            const size_t close = text.find('}', at);
            if (close != std::string::npos)
                text.replace(at, close - at, "\"timeout\":" + timeout);
        }
        writeFile(home + "/steps.jsonl", text);
        return home + "/steps.jsonl";
    };
    const std::string leaks
        = game.engineKeepsAnAllocation ? "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 " : "";
    auto runGame = [&](const std::string& folder, const std::string& timeout, const std::string& report) {
        return vesko::test::runCommand(leaks + "VESKO_HOME='" + home
            + "' VESKO_SDK_SETTINGS=/nonexistent timeout 300 '" VESKO_RUNNER_PATH "' --serve " + folder
            + " --screen 180x320@1 --fail-on-error --input " + steps(timeout) + " --report " + report
            + " 2>&1");
    };
    const std::string path = home + "/report.json";
    auto passed = runGame(example, "120", path);
    EXPECT_EQ(passed.status, 0) << passed.output;
    auto json = report(path);
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["evaluations"][0]["result"]["score"].asInt(), game.score) << readFile(path);
    EXPECT_EQ((*json)["evaluations"][0]["result"]["state"].asString(), "done") << readFile(path);
    EXPECT_EQ((*json)["comparisons"].size(), 2u) << readFile(path);
    EXPECT_EQ((*json)["events"]["checkFailures"].size(), 0u) << readFile(path);

    const std::string broken = home + "/broken";
    std::filesystem::copy(example, broken, std::filesystem::copy_options::recursive);
    std::filesystem::remove(broken + "/" + game.spriteSheet);
    auto failed = runGame(broken, "5", path);
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_NE(failed.output.find(game.brokenSays), std::string::npos) << failed.output;
    json = report(path);
    ASSERT_TRUE(json);
    ASSERT_EQ((*json)["failedResources"].size(), 1u) << readFile(path);
    EXPECT_NE(
        (*json)["failedResources"][0]["url"].asString().find("/" + game.spriteSheet), std::string::npos);
    EXPECT_EQ((*json)["failedResources"][0]["status"].asInt(), 404);
    ASSERT_GE((*json)["events"]["checkFailures"].size(), 1u) << readFile(path);
    EXPECT_NE((*json)["events"]["checkFailures"][0].asString().find(
                  "line 5: waited 5 s for a console line with \"" + game.folder + ": ready\""),
        std::string::npos)
        << readFile(path);
}

// The Phaser game loads a 1.2 MB library, slow in the sanitized Debug runner: each run of it
// takes some 20 to 60 seconds on a busy machine.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleGameTest,
    ::testing::Values(ExampleGame { "star-catcher", "assets/stars.png",
                          "page error: star-catcher: cannot load assets/stars.png", 40, false },
        ExampleGame { "gem-garden", "assets/gems.png", "page error: gem-garden: cannot load assets/gems.png",
            50, true }),
    [](const ::testing::TestParamInfo<ExampleGame>& info) {
        return info.param.folder == "star-catcher" ? std::string("StarCatcher")
                                                   : std::string("PhaserGemGarden");
    });

} // namespace
