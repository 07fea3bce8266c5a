/*
 * Integration tests that start a headless runtime on a zip package built by each test and drive it
 * the way a host would. The fixture writes the package, starts it in run mode 1, steps frames
 * until a condition holds, and records what the game's script sends to named host functions. The
 * tests cover the host bridge, touches, canvas drawing, the keyboard, network requests, storage,
 * the module loader, files, subpackages and audio. Runtime options and registered packages are
 * process-wide, so the fixture clears them before and after every test. Audio tests mix sound on a
 * loopback device and step the runtime between mixes.
 */
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <rapidjson/document.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileIO.h"
#include "platform/gl/EAGLLayer.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/views/Keyboard.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/script/ScriptEngine.h"
#include "tests/rt2/core/FileTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/media/MediaFixtures.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace vesko::test {
namespace {

// Packaged games in run mode 1: a zip made by the test is the "Entry", the host records what the
// game's script sends it through the ExternalInterface bridge.
class WAGameTest : public ::testing::Test {
protected:
    // Resetting in both places keeps a test from seeing options or packages left by the one
    // before, even when that one failed midway.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // Static because it only touches process-wide state: the option table and the package registry
    // of the FileUtils singleton.
    static void reset()
    {
        RuntimeOptions::clear();
        FileUtils::getInstance().removeAllPackages();
    }

    // Records every call of the named host functions, in order.
    void recordHostCalls(const std::vector<std::string>& names)
    {
        // Each name gets its own handler that captures the name by value, so calls to different
        // functions land in the shared list tagged with their own name and in arrival order.
        for (const std::string& name : names) {
            runtime.host().setExternalInterface(
                name, [this, name](const std::string& value) { hostCalls.emplace_back(name, value); });
        }
    }

    // Filters the recorded calls down to one function's values, keeping their order; a function
    // never called gives an empty vector.
    std::vector<std::string> hostValues(const std::string& name) const
    {
        std::vector<std::string> values;
        for (const auto& [callName, value] : hostCalls) {
            if (callName == name)
                values.push_back(value);
        }
        return values;
    }

    // Starts the game package holding `entries` (game.js must be among them) in run mode 1.
    void startGame(const std::vector<ZipEntrySpec>& entries, std::map<std::string, std::string> options = {})
    {
        // The package always lands in the same file inside the per-test temporary folder.
        std::string path = folder.file("game.zip");
        ASSERT_TRUE(writeZip(path, entries));
        // `options` is taken by value, so forcing the run mode here never changes the caller's
        // map, and any run mode the caller passed is overwritten.
        options["runtime.mode"] = "1";
        runtime.start(path, options);
    }

    // Steps frames until `done` holds (network answers come from other threads).
    bool stepUntil(const std::function<bool()>& done, double seconds = 5)
    {
        // Each pump steps one frame; the result is pumpUntil's answer on whether `done` held
        // before `seconds` ran out, which callers wrap in ASSERT_TRUE.
        return pumpUntil(
            done, [&] { runtime.step(); }, seconds);
    }

    // Holds the package zip and any other files a test writes.
    TempFolder folder;
    HeadlessRuntime runtime;
    // Pairs of (host function name, value the script sent), in the order the calls arrived.
    std::vector<std::pair<std::string, std::string>> hostCalls;
};

// Returns the document by value; text that does not parse leaves it not an object, which callers
// check with IsObject before reading members.
rapidjson::Document parse(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    return document;
}

TEST_F(WAGameTest, LaunchTakesTheNativeObjectAwayAndFreezesWx)
{
    // The plugin is a separate zip handed to the runtime through the `wx.pluginPath` option.
    std::string plugin = folder.file("plugin.zip");
    // The host's plugin runs before the launch: it still sees the host-only calls.
    ASSERT_TRUE(writeZip(plugin,
        { { "plugin.js",
            "var shows = []; wx.onShow(function (options) { shows.push(JSON.stringify(options)); });"
            "var pluginSaw = typeof wx.customPromise + ' ' + typeof vesko_native;" } }));
    // The launch options are given as JSON text; the test expects the same text back from the
    // plugin's onShow listener.
    startGame(
        { { "game.js", "" } }, { { "wx.pluginPath", plugin }, { "wx.launchOptions", R"({"scene":1001})" } });

    // Each pair is an expression evaluated after launch and its expected string result; the
    // host-only calls seen by the plugin as a function and an object are gone or undefined for the
    // game.
    const std::pair<const char*, const char*> cases[] = {
        { "typeof vesko_native", "undefined" },
        { "typeof document", "undefined" },
        { "GameGlobal.wx === wx", "true" },
        { "wx.env.USER_DATA_PATH", "user://user" },
        { "pluginSaw", "function object" },
        { "typeof wx.customPromise + typeof wx.onCustomEvent + typeof wx.offCustomEvent",
            "undefinedundefinedundefined" },
        { "typeof sharedCanvas", "object" },
        // The launch emits "show" with the launch options.
        { "shows.join()", R"({"scene":1001})" },
        { "var info = wx.getSystemInfoSync(); info.SDKVersion + ' ' + info.vendor + ' ' + "
          "info.benchmarkLevel",
            "2.6.2 vesko 100" },
    };
    // The expression is streamed into the failure message so a failing row can be told apart.
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(runtime.evaluate(expression), expected) << expression;

    // Captures log output from here on, so only messages from the following assignment are
    // checked.
    LogCapture log;
    // Assigning to a wx member is ignored: the member stays a function and the runtime logs the
    // attempt instead of replacing it.
    EXPECT_EQ(runtime.evaluate("wx.request = null; typeof wx.request"), "function");
    EXPECT_TRUE(log.contains("try to set readonly request"));
}

TEST_F(WAGameTest, FramesTimersAndPromisesFollowTheFrameLoop)
{
    // An empty game.js is enough; the scripts under test are run afterwards through evaluate.
    startGame({ { "game.js", "" } });
    // All three callbacks are queued inside one evaluate; the empty result shows none of them ran
    // before the call returned.
    EXPECT_EQ(runtime.evaluate(R"JS(
        var seen = [];
        requestAnimationFrame(function () { seen.push('frame'); });
        setTimeout(function () { seen.push('timer'); }, 0);
        Promise.resolve().then(function () { seen.push('then'); });
        seen.join()
    )JS"),
        "")
        << "nothing runs inside the script call";
    // The frame callback, the timer and the promise each run on some later step; waiting for a
    // count of three avoids assuming how many steps that takes.
    ASSERT_TRUE(stepUntil([&] { return runtime.evaluate("seen.length") == "3"; }));
    // Sorting checks that each callback ran once without fixing their relative order.
    EXPECT_EQ(runtime.evaluate("seen.slice().sort().join()"), "frame,then,timer");
}

// The host implements a one-shot call: it is told of the object, answers "success" once, and a
// second answer for the same object finds nothing.
TEST_F(WAGameTest, HostObjectsAnswerOnceAndAreDestroyed)
{
    // exitRuntime is recorded too, for the exit at the end of the test.
    recordHostCalls({ "RTObjCreate", "RTObjMsg", "RTObjDestroy", "exitRuntime" });
    startGame({ { "game.js", "" } });
    runtime.evaluate(R"JS(
        var calls = [];
        wx.showModal({
            title: 'Quit?',
            success: function (result) { calls.push('success ' + result.confirm); },
            fail: function () { calls.push('fail'); },
            complete: function () { calls.push('complete'); }
        });
    )JS");
    // The creation message reaches the host only once frames run, so the test steps until it shows
    // up.
    ASSERT_TRUE(stepUntil([&] { return !hostValues("RTObjCreate").empty(); }));
    rapidjson::Document created = parse(hostValues("RTObjCreate").front());
    ASSERT_TRUE(created.IsObject());
    // The type and title come from the wx call; the callbacks are not serialized into the message.
    EXPECT_STREQ(created["type"].GetString(), "ShowModal@");
    EXPECT_STREQ(created["data"]["title"].GetString(), "Quit?");
    EXPECT_FALSE(created["data"].HasMember("success")) << "functions stay in the script";
    // The object id the host must quote back in its answers; the test expects it to be at least 1.
    int obj = created["obj"].GetInt();
    EXPECT_GE(obj, 1);

    // The answer names the id, the callback to run and the result data; for example with obj 1 it
    // reads {"obj":1,"cmd":"success","data":{"confirm":true}}.
    std::string answer = R"({"obj":)" + std::to_string(obj) + R"(,"cmd":"success","data":{"confirm":true}})";
    // Sent twice, then once more for an id never created: only the first may reach the script, and
    // the others must be ignored.
    runtime.host().callExternalInterface("RTObjMsg", answer);
    runtime.host().callExternalInterface("RTObjMsg", answer);
    runtime.host().callExternalInterface("RTObjMsg", R"({"obj":9999,"cmd":"success"})");
    // Destroying the object follows the first answer, so its arrival marks that the answer was
    // handled.
    ASSERT_TRUE(stepUntil([&] { return !hostValues("RTObjDestroy").empty(); }));
    // Three extra frames give the duplicate answers time to show up if they were delivered.
    runtime.step(3);
    // Success runs once with the data, then complete; fail never runs.
    EXPECT_EQ(runtime.evaluate("calls.join()"), "success true,complete");
    ASSERT_EQ(hostValues("RTObjDestroy").size(), 1u);
    EXPECT_EQ(hostValues("RTObjDestroy").front(), R"({"obj":)" + std::to_string(obj) + "}");

    // Exiting sends exitRuntime to the host with an empty value and still runs the game's success
    // callback.
    runtime.evaluate("wx.exitMiniProgram({ success: function () { calls.push('exit'); } })");
    ASSERT_TRUE(stepUntil([&] { return !hostValues("exitRuntime").empty(); }));
    EXPECT_EQ(hostValues("exitRuntime").front(), "");
    EXPECT_EQ(runtime.evaluate("calls.join()"), "success true,complete,exit");
}

TEST_F(WAGameTest, GlobalEventsWithAnIdAreAnswered)
{
    // Only the answers the script sends back to the host are recorded here.
    recordHostCalls({ "RTGlobalCallback" });
    startGame({ { "game.js", "" } });
    runtime.evaluate(R"JS(
        var shares = 0;
        wx.onShareAppMessage(function () { shares++; return { title: 'Play with me' }; });
        wx.onShareAppMessage(function () { throw new Error('a broken listener'); });
    )JS");
    // The first event has no id, the second has id 7; both are delivered to every listener.
    runtime.host().callExternalInterface("RTGlobalEvent", R"({"cmd":"ShareAppMessage"})");
    runtime.host().callExternalInterface("RTGlobalEvent", R"({"cmd":"ShareAppMessage","id":7})");
    // Waits for the one answer, then steps three more frames so a second, unexpected answer would
    // be recorded.
    ASSERT_TRUE(stepUntil([&] { return !hostValues("RTGlobalCallback").empty(); }));
    runtime.step(3);
    // Two events each reach the counting listener once, giving 2; the throwing listener does not
    // stop the other from running.
    EXPECT_EQ(runtime.evaluate("shares"), "2");
    // The event without an id is delivered but not answered.
    ASSERT_EQ(hostValues("RTGlobalCallback").size(), 1u) << "only the event with an id is answered";
    // The answer echoes the command and id and lists each listener's return value in registration
    // order, null for the listener that threw.
    EXPECT_EQ(hostValues("RTGlobalCallback").front(),
        R"({"cmd":"ShareAppMessage","id":7,"ret":[{"title":"Play with me"},null]})");
}

TEST_F(WAGameTest, TouchesReachTheTouchListeners)
{
    startGame({ { "game.js", "" } });
    // Every listener formats the first changed touch, the active touch count and the type of the
    // timestamp into one string.
    runtime.evaluate(R"JS(
        var got = [];
        function record(event) {
            var touch = event.changedTouches[0];
            got.push(event.type + ' ' + touch.identifier + '@' + touch.clientX + ',' + touch.pageY + ' active '
                + event.touches.length + ' ' + (typeof event.timeStamp));
        }
        wx.onTouchStart(record);
        wx.onTouchMove(record);
        wx.onTouchEnd(record);
    )JS");
    // Touches are fed straight into the script engine, bypassing the platform's touch handling.
    ScriptEngine* engine = runtime.context()->scriptEngine();
    ASSERT_NE(engine, nullptr);
    // One touch with id 3; its x is moved from 10 to 15 between the start and the move.
    int64_t ids[] = { 3 };
    float xs[] = { 10 }, ys[] = { 20 };
    // Phases as the expected output shows them: 0 starts, 2 moves, 1 ends, and 4 reaches no
    // listener.
    engine->onTouch(0, 1, ids, xs, ys);
    xs[0] = 15;
    engine->onTouch(2, 1, ids, xs, ys);
    engine->onTouch(4, 1, ids, xs, ys); // a click is not a touch of the game
    engine->onTouch(1, 1, ids, xs, ys);
    // No frame is stepped, so the listeners ran synchronously inside onTouch; after the end the
    // touch is no longer among the active touches, giving 0.
    EXPECT_EQ(runtime.evaluate("got.join('|')"),
        "touchStart 3@10,20 active 1 number|touchMove 3@15,20 active 1 number|touchEnd 3@15,20 active 0 "
        "number");
}

// A package with only game.js draws: the first canvas is the screen's (the window's size in
// points), others draw off screen; 2D and WebGL both. Each case checks the presented frame.
struct DrawingGame {
    // Used as the parameterized test's name suffix.
    const char* name;
    // Becomes the package's game.js.
    const char* script;
    // Read back from the off-screen canvas by the script.
    const char* offScreen;
};

// Inherits the fixture so every drawing case gets the same package and runtime helpers.
class WAGameDrawingTest : public WAGameTest, public ::testing::WithParamInterface<DrawingGame> { };

TEST_P(WAGameDrawingTest, EveryCanvasDraws)
{
    // The script draws at load time, so no further evaluation is needed before frames run.
    startGame({ { "game.js", GetParam().script } });
    // Three frames let the drawing be presented to the layer.
    runtime.step(3);
    // The right-hand side repeats the size, so the check reduces to the screen canvas width
    // matching the window width reported by getSystemInfoSync.
    EXPECT_EQ(runtime.evaluate("sharedCanvas.width + 'x' + sharedCanvas.height + ' ' + "
                               "(sharedCanvas.width === wx.getSystemInfoSync().windowWidth)"),
        runtime.evaluate("sharedCanvas.width + 'x' + sharedCanvas.height") + " true");
    // The off-screen readback is the blue fill, and asking that canvas for the other kind of
    // context gives null.
    EXPECT_EQ(runtime.evaluate("offScreen"), GetParam().offScreen);
    const platform::EAGLFrame& frame = runtime.layer().lastFrame();
    ASSERT_GT(frame.width, 0);
    // Pixels per canvas point, from the integer ratio of frame width to canvas width; for a
    // 750-pixel frame and a 375-point canvas, scale is 2.
    const int scale = frame.width / std::stoi(runtime.evaluate("sharedCanvas.width"));
    ASSERT_GT(scale, 0);
    // A point of the canvas (y from the top) as the frame's pixel (y from the bottom).
    auto at = [&](int x, int y) {
        // Samples the middle of the point and flips y; with scale 2, point (20, 20) reads pixel x
        // 41 and row height minus 42.
        return frame.pixel(x * scale + scale / 2, frame.height - 1 - y * scale - scale / 2);
    };
    // Inside the red rectangle at (10,10) to (110,60).
    EXPECT_EQ(at(20, 20), 0xFF0000FFu);
    // Inside the black square at the origin.
    EXPECT_EQ(at(5, 5), 0x000000FFu);
    // What the off-screen canvas drew, drawn onto the screen's.
    EXPECT_EQ(at(60, 210), 0x0000FFFFu);
}

// Both scripts paint the same layout, black square, red rectangle and a 40-point copy of the blue
// off-screen canvas at (50, 200). The WebGL one paints with scissored clears: h is buffer pixels
// per canvas point, and the scissor y counts from the buffer's bottom, so with h 2 and a 750-pixel
// buffer, box(10, 10, 100, 50) clears from row 750 - 120 = 630. It reads the blue back with
// readPixels and reuses those bytes as the clear color.
INSTANTIATE_TEST_SUITE_P(Contexts, WAGameDrawingTest,
    ::testing::Values(DrawingGame { "TwoD",
                          R"JS(
        var ctx = wx.createCanvas().getContext('2d');
        ctx.fillStyle = '#000';
        ctx.fillRect(0, 0, 10, 10);
        ctx.fillStyle = 'red';
        ctx.fillRect(10, 10, 100, 50);
        var off = wx.createCanvas();
        off.width = 40;
        off.height = 40;
        var octx = off.getContext('2d');
        octx.fillStyle = 'blue';
        octx.fillRect(0, 0, 40, 40);
        ctx.drawImage(off, 50, 200);
        GameGlobal.offScreen = Array.from(octx.getImageData(1, 1, 1, 1).data).join() + ' ' + off.getContext('webgl');
    )JS",
                          "0,0,255,255 null" },
        DrawingGame { "WebGL",
            R"JS(
        var gl = wx.createCanvas().getContext('webgl', { antialias: false });
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.enable(gl.SCISSOR_TEST);
        var h = gl.drawingBufferHeight / sharedCanvas.height;
        function box(x, y, w, hh, r, g, b) {
            gl.scissor(x * h, gl.drawingBufferHeight - (y + hh) * h, w * h, hh * h);
            gl.clearColor(r, g, b, 1);
            gl.clear(gl.COLOR_BUFFER_BIT);
        }
        box(10, 10, 100, 50, 1, 0, 0);
        var off = wx.createCanvas();
        var ogl = off.getContext('experimental-webgl');
        ogl.clearColor(0, 0, 1, 1);
        ogl.clear(ogl.COLOR_BUFFER_BIT);
        var px = new Uint8Array(4);
        ogl.readPixels(0, 0, 1, 1, ogl.RGBA, ogl.UNSIGNED_BYTE, px);
        box(50, 200, 40, 40, px[0] / 255, px[1] / 255, px[2] / 255);
        GameGlobal.offScreen = Array.from(px).join() + ' ' + off.getContext('2d');
    )JS",
            "0,0,255,255 null" }),
    [](const ::testing::TestParamInfo<DrawingGame>& info) { return std::string(info.param.name); });

TEST_F(WAGameTest, TheKeyboardAnswersShowAndReportsTyping)
{
    // The keyboard is a shared singleton, so it is reset before the test and again at its end to
    // keep typed text out of other tests.
    platform::Keyboard::shared().reset();
    startGame({ { "game.js", "" } });
    runtime.evaluate(R"JS(
        var keys = [];
        wx.onKeyboardInput(function (e) { keys.push('input ' + e.value); });
        wx.onKeyboardConfirm(function (e) { keys.push('confirm ' + e.value + ' ' + e.inputId); });
        wx.onKeyboardComplete(function (e) { keys.push('complete ' + e.value); });
        wx.showKeyboard({ defaultValue: 'hi', success: function (r) { keys.push('shown ' + (r.height > 0)); } });
    )JS");
    // Two frames deliver the show's success callback with the keyboard's height.
    runtime.step(2);
    EXPECT_EQ(runtime.evaluate("keys.join('|')"), "shown true");
    // With the keyboard up and nothing pending, another show answers at once.
    EXPECT_EQ(
        runtime.evaluate(
            "keys = []; wx.showKeyboard({ success: function () { keys.push('again'); } }); keys.join()"),
        "again");
    // Typing appends to the default value "hi"; pressing return then gives input, confirm and
    // complete, in that order, with input id 0.
    platform::Keyboard::shared().type("!");
    platform::Keyboard::shared().pressReturn();
    runtime.step(2);
    EXPECT_EQ(runtime.evaluate("keys.join('|')"), "again|input hi!|confirm hi! 0|complete hi!");
    platform::Keyboard::shared().reset();
}

TEST_F(WAGameTest, RequestSendsTheMethodAndBody)
{
    // The server answers on its own threads, so the shared list below is guarded by the mutex.
    LocalHttpServer server;
    std::mutex mutex;
    std::vector<std::string> received;
    // Records "METHOD payload" for each request; the /text route answers with JSON text marked as
    // plain text so the game must not parse it.
    auto record = [&](const httplib::Request& request, httplib::Response& response) {
        // The query of a GET, the body of the others.
        std::string sent = request.body;
        if (request.method == "GET") {
            // cpp-httplib keeps query parameters in a multimap ordered by name, so `a` is rebuilt
            // before `b`.
            for (const auto& [name, value] : request.params)
                sent += (sent.empty() ? "" : "&") + name + "=" + value;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(request.method + " " + sent);
        }
        if (request.path == "/text")
            response.set_content(R"({"not":"parsed"})", "text/plain");
        else
            response.set_content(R"({"ok":1})", "application/json");
    };
    server.routes().Get("/json", record);
    server.routes().Get("/text", record);
    server.routes().Post("/json", record);
    server.routes().Put("/json", record);
    ASSERT_TRUE(server.start());
    startGame({ { "game.js", "" } });

    // One request: the options spliced into wx.request, what the server should receive and the
    // success result as JSON.
    struct Case {
        std::string options;
        std::string sent;
        std::string result;
    };
    // GET data goes into the query unescaped as the server decodes it; POST data is JSON by
    // default, but form-encoded with escaping when the header asks for it; a string body is sent
    // as is; a text/plain reply or dataType 'text' leaves the data a string.
    const Case cases[] = {
        { "method: 'get', data: { a: 1, b: 'x y' }", "GET a=1&b=x y",
            R"({"data":{"ok":1},"statusCode":200})" },
        { "method: 'post', data: { a: [1, 2] }", R"(POST {"a":[1,2]})",
            R"({"data":{"ok":1},"statusCode":200})" },
        { "method: 'POST', data: { a: 1, b: 'x&y' }, header: { 'content-type': "
          "'application/x-www-form-urlencoded' }",
            "POST a=1&b=x%26y", R"({"data":{"ok":1},"statusCode":200})" },
        { "method: 'PUT', data: 'plain text'", "PUT plain text", R"({"data":{"ok":1},"statusCode":200})" },
        { "url: base + '/text'", "GET ", R"({"data":"{\"not\":\"parsed\"}","statusCode":200})" },
        { "dataType: 'text'", "GET ", R"({"data":"{\"ok\":1}","statusCode":200})" },
    };
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Cleared per case so each case sees only its own request.
            received.clear();
        }
        // Each case sets `outcome` to null first and waits until a callback replaces it.
        runtime.evaluate("var base = '" + server.url("")
            + "'; var outcome = null; wx.request({ url: base + '/json', " + c.options
            + ", success: function (r) { outcome = JSON.stringify({ data: r.data, statusCode: r.statusCode "
              "}); },"
              " fail: function (e) { outcome = 'fail ' + JSON.stringify(e); } });");
        ASSERT_TRUE(stepUntil([&] { return runtime.evaluate("outcome") != "null"; })) << c.options;
        EXPECT_EQ(runtime.evaluate("outcome"), c.result) << c.options;
        // The lock stays held to the end of the iteration while the recorded request is checked.
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(received.size(), 1u) << c.options;
        EXPECT_EQ(received.front(), c.sent) << c.options;
    }

    // Port 1 on the loopback address is used as a destination where the request fails, so only the
    // fail callback's errMsg type is checked.
    runtime.evaluate("outcome = null; wx.request({ url: 'http://127.0.0.1:1/closed',"
                     " fail: function (e) { outcome = typeof e.errMsg; } });");
    ASSERT_TRUE(stepUntil([&] { return runtime.evaluate("outcome") != "null"; }));
    EXPECT_EQ(runtime.evaluate("outcome"), "string");
}

TEST_F(WAGameTest, StorageKeepsValuesAsJson)
{
    startGame({ { "game.js", "" } });
    // Values come back with their JSON types; a missing or removed key reads as an empty string,
    // and the asynchronous getStorage calls its fail callback before the evaluate returns.
    const std::pair<const char*, const char*> cases[] = {
        { "wx.setStorageSync('score', { best: [3, 7] }); wx.getStorageSync('score').best[1]", "7" },
        { "wx.setStorageSync('name', 'ann'); typeof wx.getStorageSync('name') + wx.getStorageSync('name')",
            "stringann" },
        { "JSON.stringify(wx.getStorageSync('missing'))", "\"\"" },
        { "wx.removeStorageSync('name'); JSON.stringify(wx.getStorageSync('name'))", "\"\"" },
        { "var got; wx.getStorage({ key: 'nothing', fail: function (e) { got = e.errMsg; } }); got",
            "getStorage:fail data not found" },
        { "wx.clearStorageSync(); JSON.stringify(wx.getStorageSync('score'))", "\"\"" },
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(runtime.evaluate(expression), expected) << expression;
}

TEST_F(WAGameTest, TheGameScriptRunsThroughTheModuleLoader)
{
    // game.js requires lib/util, which in turn requires ../helper, to check relative paths resolve
    // from the requiring file.
    startGame({
        { "game.js", R"JS(
            var util = require('./lib/util');
            GameGlobal.result = [util.twice(21), util === require('lib/util.js'), typeof module, typeof vesko_native].join(' ');
            try {
                require('./lib/missing.js');
            } catch (e) {
                GameGlobal.missing = e.message;
            }
        )JS" },
        { "lib/util.js",
            "var helper = require('../helper'); exports.twice = function (n) { return helper.add(n, n); };" },
        { "helper.js", "module.exports = { add: function (a, b) { return a + b; } };" },
    });
    // Requiring with './', with no extension and with '.js' returns the same cached exports
    // object; module exists for the game, vesko_native does not.
    EXPECT_EQ(runtime.evaluate("result"), "42 true object undefined");
    // A missing module throws, and its message names the path without the leading './'.
    EXPECT_EQ(runtime.evaluate("missing"), R"(module "lib/missing.js" is not defined)");
    // This package has no descriptor.
    EXPECT_EQ(runtime.evaluate("var failed; wx.loadSubpackage({ name: 'stage2', fail: function (e) { failed "
                               "= e.errMsg; } }); failed"),
        "game.json not found");
}

TEST_F(WAGameTest, FileFunctionsReadWhatTheyWrote)
{
    // data/level.txt is a package file: readable by the game but not writable.
    startGame({ { "game.js", "" }, { "data/level.txt", "level one" } });
    // Runs in order on one runtime: `fs` from the first row and the file written in the second are
    // used by later rows.
    const std::pair<const char*, const char*> cases[] = {
        { "var fs = wx.getFileSystemManager(); fs.readFileSync('data/level.txt', 'utf8')", "level one" },
        { "fs.mkdirSync(wx.env.USER_DATA_PATH + '/saves', true);"
          "fs.writeFileSync(wx.env.USER_DATA_PATH + '/saves/a.txt', 'slot a');"
          "fs.readFileSync(wx.env.USER_DATA_PATH + '/saves/a.txt', 'utf8')",
            "slot a" },
        { "new Uint8Array(fs.readFileSync(wx.env.USER_DATA_PATH + '/saves/a.txt')).length", "6" },
        { "fs.readdirSync(wx.env.USER_DATA_PATH + '/saves').join()", "a.txt" },
        { "fs.statSync(wx.env.USER_DATA_PATH + '/saves/a.txt').size", "6" },
        { "try { fs.readFileSync('data/none.txt', 'utf8'); 'read' } catch (e) { e.message }",
            R"(readFile:fail no such file or directory, readFile "data/none.txt")" },
        { "try { fs.writeFileSync('data/level.txt', 'x'); 'written' } catch (e) { e.message }",
            R"(writeFile:fail permission denied, writeFile "data/level.txt")" },
    };
    // Each failing row's expression is printed with the failure.
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(runtime.evaluate(expression), expected) << expression;

    // The asynchronous forms answer in a later frame.
    runtime.evaluate(
        "var answer = null; wx.unlink({ filePath: wx.env.USER_DATA_PATH + '/saves/a.txt',"
        " success: function () { answer = 'unlinked'; }, fail: function (e) { answer = e.errMsg; } });");
    // The unlink result is not available within the evaluate, so frames are stepped until a
    // callback sets it.
    ASSERT_TRUE(stepUntil([&] { return runtime.evaluate("answer") != "null"; }));
    EXPECT_EQ(runtime.evaluate("answer"), "unlinked");
    // The saves folder stays but is now empty.
    EXPECT_EQ(runtime.evaluate("fs.readdirSync(wx.env.USER_DATA_PATH + '/saves').length"), "0");
}

// The file-system manager's encodings, a recursive stat of a file and unzip into a folder that
// is not there yet; errors about the target name the target.
TEST_F(WAGameTest, FileManagerHonoursEncodingsStatsAndUnzipTargets)
{
    // The archive to unzip is itself built as a zip and stored in the game package as
    // assets/pack.zip.
    std::string inner = folder.file("inner.zip");
    ASSERT_TRUE(writeZip(inner, { { "inside.txt", "unzipped" }, { "sub/deeper.txt", "deeper" } }));
    std::string innerBytes;
    ASSERT_TRUE(platform::readWholeFile(inner, innerBytes));
    // broken.zip holds plain text, to check that a package file that is not an archive is
    // rejected.
    startGame({ { "game.js", "" }, { "assets/pack.zip", innerBytes }, { "assets/broken.zip", "not a zip" } });
    // Rows share `fs` and `p`; each write replaces the file before the next row reads it.
    const std::pair<const char*, const char*> cases[] = {
        { "var fs = wx.getFileSystemManager(); var p = wx.env.USER_DATA_PATH + '/e.bin';"
          "fs.writeFileSync(p, 'aGVsbG8=', 'base64'); fs.readFileSync(p, 'utf8')",
            "hello" },
        { "[fs.readFileSync(p, 'base64'), fs.readFileSync(p, 'hex'), fs.readFileSync(p, 'utf-8')].join()",
            "aGVsbG8=,68656c6c6f,hello" },
        { "fs.writeFileSync(p, 'ff00e9', 'hex'); new Uint8Array(fs.readFileSync(p)).join()", "255,0,233" },
        { "var b = fs.readFileSync(p, 'binary'); b.length + ' ' + b.charCodeAt(0) + ' ' + b.charCodeAt(2)",
            "3 255 233" },
        { "fs.readFileSync(p, 'base64') + ' ' + fs.readFileSync(p, 'ascii').charCodeAt(0)", "/wDp 127" },
        { "fs.writeFileSync(p, '\\u00ff' + 'A', 'latin1'); new Uint8Array(fs.readFileSync(p)).join()",
            "255,65" },
        { "fs.writeFileSync(p, 'h\\u00e9', 'ucs2'); new Uint8Array(fs.readFileSync(p)).join() + ' ' + "
          "(fs.readFileSync(p, 'utf16le') === 'h\\u00e9')",
            "104,0,233,0 true" },
        { "fs.appendFileSync(p, '21', 'hex'); new Uint8Array(fs.readFileSync(p)).join()", "104,0,233,0,33" },
        { "try { fs.writeFileSync(p, 'x', 'klingon'); 'written' } catch (e) { e.message }",
            "writeFile:fail invalid encoding: klingon" },
        { "var s = fs.statSync(p, true); s.size + ' ' + s.isFile()", "5 true" },
        { "fs.mkdirSync(wx.env.USER_DATA_PATH + '/d'); var list = fs.statSync(wx.env.USER_DATA_PATH, true);"
          "list.map(function (e) { return e.path; }).sort().join()",
            "/,/d,/e.bin" },
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(runtime.evaluate(expression), expected) << expression;

    // One unzip: archive in the package, target under the user folder, and the expected callback
    // result.
    struct Unzip {
        const char* zip;
        const char* target;
        const char* answer;
    };
    const Unzip unzips[] = {
        { "assets/pack.zip", "/new/deep", "ok" },
        { "assets/pack.zip", "/e.bin", R"(unzip:fail permission denied, unzip "user://user/e.bin")" },
        { "assets/broken.zip", "/other", R"(unzip:fail invalid zip file, unzip "assets/broken.zip")" },
        { "assets/none.zip", "/other", R"(unzip:fail no such file or directory, unzip "assets/none.zip")" },
    };
    for (const Unzip& u : unzips) {
        runtime.evaluate(std::string("var answer = null; fs.unzip({ zipFilePath: '") + u.zip
            + "', targetPath: wx.env.USER_DATA_PATH + '" + u.target
            + "', success: function () { answer = 'ok'; }, fail: function (e) { answer = e.errMsg; } });");
        // The archive is read on a background worker, which a busy machine runs last.
        ASSERT_TRUE(stepUntil([&] { return runtime.evaluate("answer") != "null"; }, 60)) << u.target;
        EXPECT_EQ(runtime.evaluate("answer"), u.answer) << u.target;
    }
    // The root listing holds only d, e.bin and new, so the failed unzips created nothing under
    // /other.
    EXPECT_EQ(runtime.evaluate(
                  "fs.readFileSync(wx.env.USER_DATA_PATH + '/new/deep/inside.txt', 'utf8') + ' ' + "
                  "fs.readFileSync(wx.env.USER_DATA_PATH + '/new/deep/sub/deeper.txt', 'utf8') + ' ' + "
                  "fs.readdirSync(wx.env.USER_DATA_PATH).sort().join()"),
        "unzipped deeper d,e.bin,new");
}

TEST_F(WAGameTest, SubpackagesComeFromThePackageHost)
{
    // The subpackage zip holds its files under the stage2 root that game.json names.
    std::string stage = folder.file("stage2.zip");
    ASSERT_TRUE(writeZip(stage,
        { { "stage2/game.js", "GameGlobal.stage2 = require('./boss').name;" },
            { "stage2/boss.js", "exports.name = 'dragon';" } }));
    std::string stageBytes = readBytes(stage);
    LocalHttpServer server;
    // Only stage2 has a route; a download of stage3 fails on the server.
    server.routes().Get("/packs/stage2.zip", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(stageBytes, "application/zip");
    });
    ASSERT_TRUE(server.start());
    // The subpackage list comes from the package's game.json, and downloads are fetched from
    // `wx.packHost` followed by the zip's name.
    startGame(
        { { "game.js", "" },
            { "game.json",
                R"({"subpackages":[{"name":"stage2","root":"stage2"},{"name":"stage3","root":"stage3"}]})" } },
        { { "wx.packHost", server.url("/packs/") } });

    struct Case {
        const char* name;
        const char* outcome;
    };
    // A listed and served subpackage loads and runs its game.js; a name not in game.json fails
    // before any download; a listed one the server cannot serve fails on download.
    const Case cases[] = {
        { "stage2", "success dragon" },
        { "stage9", "fail subpackage(stage9) not found" },
        { "stage3", "fail download subpackage failed" },
    };
    for (const Case& c : cases) {
        runtime.evaluate(std::string("var outcome = null; wx.loadSubpackage({ name: '") + c.name
            + "', success: function () { outcome = 'success ' + GameGlobal.stage2; },"
              " fail: function (e) { outcome = 'fail ' + e.errMsg; } });");
        ASSERT_TRUE(stepUntil([&] { return runtime.evaluate("outcome") != "null"; })) << c.name;
        EXPECT_EQ(runtime.evaluate("outcome"), c.outcome) << c.name;
    }
}

// wx.createInnerAudioContext over the runtime's audio, mixed by the test on a loopback device.
class WAGameAudioTest : public WAGameTest {
protected:
    void SetUp() override
    {
        WAGameTest::SetUp();
        // Sound goes to a loopback device at 44100 Hz with two channels, which is mixed only when
        // the test calls render.
        platform::AudioOutput::useLoopback(44100, 2);
        // The audio session is shared, so it is reset before each test.
        platform::AudioSession::sharedInstance().reset();
        // One second of the tone: long enough to pause, seek and stop while it plays.
        const std::string wav = folder.file("tone.wav");
        ASSERT_TRUE(writeWav(wav, 44100, 1, 44100));
        tone = readBytes(wav);
        ASSERT_FALSE(tone.empty());
    }
    void TearDown() override
    {
        // The system device is restored before the base fixture clears options and packages.
        platform::AudioOutput::useSystemDevice();
        WAGameTest::TearDown();
    }

    // A file that cannot be read gives an empty string, which SetUp rejects for the tone.
    static std::string readBytes(const std::string& path)
    {
        std::string bytes;
        platform::readWholeFile(path, bytes);
        return bytes;
    }

    // Mixes `seconds` of sound, a frame's worth at a time, and steps the runtime meanwhile.
    void play(double seconds)
    {
        // One render of 441 frames at 44100 Hz is 10 ms; two interleaved channels need 882 floats.
        std::vector<float> out(441 * 2);
        // Rounds to whole 10 ms slices: 0.25 seconds gives 25 renders and 1.1 seconds gives 110.
        for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5); ++i) {
            platform::AudioOutput::render(out.data(), 441);
            runtime.step();
        }
    }

    // The events the listeners saw since the last call, after a frame has delivered those that
    // were queued.
    std::string events()
    {
        // Stepping first delivers queued events, then the log is read and emptied in one evaluate
        // so none is lost between the two.
        runtime.step();
        return runtime.evaluate("var seen = log.join(' '); log.length = 0; seen");
    }

    std::string tone;
};

// Every listener of a context `name` logs its event (with an error's code) into `log`.
constexpr const char* kListen = R"JS(
var log = [];
function listen(name, audio) {
    ['Canplay', 'Play', 'Pause', 'Stop', 'Ended', 'Error', 'Waiting', 'Seeking', 'Seeked'].forEach(function (event) {
        audio['on' + event](function (e) { log.push(name + ':' + event + (e && e.errCode ? '=' + e.errCode : '')); });
    });
    return audio;
}
)JS";

TEST_F(WAGameAudioTest, APackagedSoundPlaysPausesStopsAndEnds)
{
    // The tone is packaged as sounds/tone.wav for the game to play by its package path.
    startGame({ { "game.js", "GameGlobal.started = true;" }, { "sounds/tone.wav", tone } });
    runtime.evaluate(kListen);
    runtime.evaluate(
        "var a = listen('a', wx.createInnerAudioContext()); a.src = 'sounds/tone.wav'; a.play();");
    // A play asked for before the sound is loaded reports Play and then Waiting.
    EXPECT_EQ(events(), "a:Play a:Waiting");
    ASSERT_TRUE(stepUntil([&] { return runtime.evaluate("log.join(' ')") == "a:Canplay"; }));
    // Clears the Canplay event from the log.
    events();
    EXPECT_EQ(runtime.evaluate("a.paused"), "false") << "the play asked for while loading";
    EXPECT_EQ(runtime.evaluate("Math.round(a.duration * 100) / 100"), "1");
    play(0.25);
    // After 25 mixed slices the position is about 0.25 seconds, allowing 0.03 for buffering.
    EXPECT_NEAR(std::stod(runtime.evaluate("a.currentTime")), 0.25, 0.03);

    // Each step is evaluated, its result compared with `results`, then the events it caused are
    // read.
    const std::pair<const char*, const char*> steps[] = {
        { "a.pause(); a.paused", "a:Pause" },
        { "a.play(); a.paused", "a:Play" },
        // Stop only stops: no seek or canplay reported, and autoplay does not start it again.
        { "a.autoplay = true; a.stop(); a.autoplay = false; a.paused", "a:Stop" },
        { "a.play(); Math.round(a.currentTime * 100) / 100", "a:Play" },
        { "a.seek(0.5); Math.round(a.currentTime * 100) / 100", "a:Seeking a:Waiting a:Seeked a:Canplay" },
        // A paused sound is stopped too: the next play starts from the beginning.
        { "a.pause(); a.stop(); a.play(); Math.round(a.currentTime * 100) / 100", "a:Pause a:Stop a:Play" },
    };
    // Results of the step expressions in order, for example 0.5 after seeking to the middle.
    const char* results[] = { "true", "false", "true", "0", "0.5", "0" };
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(runtime.evaluate(steps[i].first), results[i]) << steps[i].first;
        EXPECT_EQ(events(), steps[i].second) << steps[i].first;
    }

    // About 1.1 seconds mixed from the start, longer than the one-second tone, so the sound
    // reaches its end and is paused.
    play(1.1);
    EXPECT_EQ(events(), "a:Ended");
    EXPECT_EQ(runtime.evaluate("a.paused"), "true");

    // Destroyed, it answers nothing and plays nothing.
    EXPECT_EQ(runtime.evaluate("a.destroy(); a.play(); a.src = 'sounds/tone.wav'; a.paused"), "true");
    // Frames run so that any late event from the destroyed context would be logged.
    runtime.step(3);
    EXPECT_EQ(events(), "");
}

TEST_F(WAGameAudioTest, WhatCannotBePlayedIsReportedAndJunkIsIgnored)
{
    LocalHttpServer server;
    // The bytes are copied into the handler, which runs on the server's threads.
    const std::string bytes = tone;
    server.routes().Get("/tone.wav", [bytes](const httplib::Request&, httplib::Response& response) {
        response.set_content(bytes, "audio/wav");
    });
    ASSERT_TRUE(server.start());
    // junk.wav is 4000 bytes of one repeated character, so it is no sound file.
    startGame({ { "game.js", "GameGlobal.started = true;" }, { "sounds/tone.wav", tone },
        { "sounds/junk.wav", std::string(4000, 'j') } });
    runtime.evaluate(kListen);
    runtime.evaluate(
        "var url = '" + server.url("/tone.wav") + "'; var missingUrl = '" + server.url("/none.wav") + "';");
    // Four contexts: a package path that does not exist, the junk file, a URL the server does not
    // serve, and one it does.
    runtime.evaluate(R"JS(
        listen('missing', wx.createInnerAudioContext()).src = 'sounds/none.wav';
        listen('junk', wx.createInnerAudioContext()).src = 'sounds/junk.wav';
        listen('gone', wx.createInnerAudioContext()).src = missingUrl;
        var web = listen('web', wx.createInnerAudioContext());
        web.src = url;
    )JS");
    // Loading finishes on other threads in no fixed order, so the sorted log is checked for one
    // event from each context.
    ASSERT_TRUE(stepUntil([&] {
        const std::string seen = runtime.evaluate("log.slice().sort().join(' ')");
        return seen.find("web:Canplay") != std::string::npos && seen.find("gone:") != std::string::npos
            && seen.find("junk:") != std::string::npos && seen.find("missing:") != std::string::npos;
    }));
    runtime.step(3);
    // Each failure reports its own error code; the served sound only reports Canplay.
    EXPECT_EQ(runtime.evaluate("log.slice().sort().join(' ')"),
        "gone:Error=10002 junk:Error=10004 missing:Error=10003 web:Canplay");
    // Empties the log for the cases below.
    events();

    // Values out of range are brought into it; what is not a number, a function or a time
    // changes nothing.
    const std::pair<const char*, const char*> cases[] = {
        { "web.volume = 'loud'; web.volume", "1" },
        { "web.volume = 5; web.volume", "1" },
        { "web.volume = -2; web.volume", "0" },
        { "web.volume = 0.25; web.volume", "0.25" },
        { "web.startTime = -3; web.startTime", "0" },
        { "web.startTime = NaN; web.startTime", "0" },
        { "web.seek(NaN); web.seek(-1); web.seek('later'); web.seek(); web.currentTime", "0" },
        { "web.onPlay(42); web.offPlay('x'); web.offCanplay(); web.offCanplay(); typeof web.onPlay",
            "function" },
        { "web.duration = 9; web.paused = false; web.duration + ' ' + web.paused", "1 true" },
        { "var quiet = wx.createInnerAudioContext(); quiet.play(); quiet.pause(); quiet.stop(); quiet.paused",
            "true" },
        { "quiet.src = null; quiet.src", "" },
        { "quiet.src = { toString: function () { return 'sounds/tone.wav'; } }; quiet.src",
            "sounds/tone.wav" },
    };
    // Each out-of-range or wrong-typed value is checked on its own row; none of them may cause an
    // event, which the next check confirms.
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(runtime.evaluate(expression), expected) << expression;
    EXPECT_EQ(events(), "");

    // A pause before the sound is loaded cancels the play asked for.
    // The volume set last is what the sound plays at.
    runtime.evaluate("web.play();");
    // The served sound is loaded already, so play reports Play without Waiting.
    EXPECT_EQ(events(), "web:Play");
    // The underlying sound object holds 0.25, the last volume set through the context.
    EXPECT_EQ(runtime.evaluate("web._native.volume"), "0.25");
    runtime.evaluate("var late = listen('late', wx.createInnerAudioContext()); late.src = url; late.play(); "
                     "late.pause();");
    // The late context is paused before its load finishes; stepping until its Canplay shows the
    // load completed.
    ASSERT_TRUE(stepUntil(
        [&] { return runtime.evaluate("log.join(' ')").find("late:Canplay") != std::string::npos; }));
    // After 10 ms of mixing, the late context stays paused while the web context keeps playing.
    play(0.1);
    EXPECT_EQ(runtime.evaluate("late.paused"), "true");
    EXPECT_EQ(runtime.evaluate("web.paused"), "false");
}

} // namespace
} // namespace vesko::test
