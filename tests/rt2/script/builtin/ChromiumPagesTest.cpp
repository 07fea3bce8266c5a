// Pages of tests/rt2/script/builtin/pages/ in the whole runtime: crypto in a page and a worker,
// pointer lock and full screen with and without a tap, a game's loads then its frames. Each page
// defines run(done) and reports one object; the object headless Chromium reports for the same
// page is kept beside it as <page>.chromium.json (written by pages/chromium.py), and every value
// must match. A page's TAPS are played as taps of the input script, one at a time, while run
// waits for them.

#include <fstream>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sstream>
#include <string>

#include "tests/support/PumpUntil.h"
#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

std::string readPageFile(const std::string& name)
{
    std::ifstream file(
        std::string(VESKO_SOURCE_ROOT) + "/tests/rt2/script/builtin/pages/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string json(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Compares two reports member by member (objects in any order), naming each difference by its
// path.
void expectSame(const rapidjson::Value& actual, const rapidjson::Value& expected, const std::string& path)
{
    if (!expected.IsObject() || !actual.IsObject()) {
        EXPECT_TRUE(actual == expected)
            << path << "\n  runtime:  " << json(actual) << "\n  Chromium: " << json(expected);
        return;
    }
    for (auto it = expected.MemberBegin(); it != expected.MemberEnd(); ++it) {
        const std::string key(it->name.GetString(), it->name.GetStringLength());
        if (!actual.HasMember(it->name)) {
            ADD_FAILURE() << path << "." << key << ": no value from the runtime";
            continue;
        }
        expectSame(actual[it->name], it->value, path + "." + key);
    }
    for (auto it = actual.MemberBegin(); it != actual.MemberEnd(); ++it)
        EXPECT_TRUE(expected.HasMember(it->name))
            << path << "." << it->name.GetString() << ": Chromium reported no such value";
}

// Runs the page `name` and compares its report with Chromium's.
void expectChromiumValues(const std::string& name)
{
    const std::string script = readPageFile(name);
    ASSERT_FALSE(script.empty()) << name;
    rapidjson::Document expected;
    expected.Parse(readPageFile(name.substr(0, name.size() - 3) + ".chromium.json").c_str());
    ASSERT_TRUE(expected.IsObject()) << "no Chromium values for " << name;

    test::PageHarness harness;
    harness.addPage("/" + name,
        "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body style=\"margin:0\">"
        "<canvas id=\"stage\" width=\"375\" height=\"667\"></canvas><script>\n"
            + script
            + "\ntest.report('taps', typeof TAPS === 'undefined' ? '[]' : JSON.stringify(TAPS));\n"
              "run(function (result) { test.report('result', JSON.stringify(result)); test.finish(); });\n"
              "</script></body></html>");
    // Started, then stepped until it says which taps it waits for.
    harness.run("/" + name, 0);
    ASSERT_TRUE(harness.stepUntilValue("taps", 30)) << name << " did not start";
    rapidjson::Document taps;
    taps.Parse(harness.value("taps").c_str());
    ASSERT_TRUE(taps.IsArray());
    for (rapidjson::SizeType i = 0; i < taps.Size(); ++i) {
        ASSERT_TRUE(taps[i].IsArray() && taps[i].Size() == 2);
        const std::string tap = "{\"type\": \"tap\", \"x\": " + std::to_string(taps[i][0].GetDouble())
            + ", \"y\": " + std::to_string(taps[i][1].GetDouble()) + "}";
        ASSERT_TRUE(harness.runtime().playInput(tap)) << "tap " << i;
    }
    ASSERT_TRUE(harness.stepUntilValue("result", 30)) << name << " reported nothing";
    harness.expectClean();
    rapidjson::Document actual;
    const std::string reported = harness.value("result");
    actual.Parse(reported.c_str());
    ASSERT_TRUE(actual.IsObject()) << reported;
    expectSame(actual, expected, name);
}

// getRandomValues (integer views only, at most 65,536 bytes, resizable buffers refused, a
// detached one left alone), randomUUID, the interface objects, and digest with SHA-1 and SHA-2 for
// every kind of buffer (large ones hashed off the page's thread, still taken at the call) and
// every way its arguments can be wrong: in the page and in a worker alike. About 5 s (more on a
// loaded machine): the page, then a worker, each hash 5 MB and fill a few hundred kilobytes.
TEST(ChromiumPages, CryptoInPagesAndWorkers)
{
    expectChromiumValues("crypto.js");
}

// A child window's XHR and fetch answers (buffers, bytes, JSON) are objects of its own realm, and
// its own WebAssembly has the streaming forms, whose errors are its own TypeErrors.
TEST(ChromiumPages, AChildWindowsAnswersAreItsOwnObjects)
{
    expectChromiumValues("realms.js");
}

// Without a tap both requests are refused (a rejected promise and an error event); in a tap's
// click handler they are granted, with their change events (full screen's bubbling from the
// element) and the state on the document; the webkit-prefixed names fire prefixed events.
TEST(ChromiumPages, PointerLockAndFullScreenNeedATap)
{
    expectChromiumValues("pointerlock.js");
}

// A game that starts its frame loop from Promise.all over its loads (a picture, a sound, a JSON
// file, a request) gets its frames with no tap: every animation frame asked for from a load's
// callback or a microtask after it runs.
TEST(ChromiumPages, FramesAskedForAfterTheLoadsRunWithoutATap)
{
    expectChromiumValues("loadsthenframes.js");
}

// Each pointer event carries its pointer's movement since its last event, and the mouse events
// of a tap the movement since the last mouse event (0 for the first). Chromium reports no
// movement for touches, so these are the runtime's own values.
TEST(PointerCapturePage, EventsCarryTheMovementSinceTheLastOne)
{
    test::PageHarness harness;
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head>
<body style="margin:0"><canvas id="stage" width="375" height="667"></canvas><script>
var canvas = document.getElementById('stage');
var seen = [];
['pointerdown', 'pointermove', 'pointerup', 'mousemove', 'mousedown', 'mouseup'].forEach(function (type) {
    canvas.addEventListener(type, function (e) { seen.push([type, e.clientX, e.clientY, e.movementX, e.movementY]); });
});
test.report('ready', '1');
</script></body></html>)HTML");
    harness.run("/index.html", 0);
    ASSERT_TRUE(harness.stepUntilValue("ready", 30));
    ASSERT_TRUE(harness.runtime().playInput(R"json(
{"type":"swipe","from":[100,100],"to":[160,130],"frames":4}
{"type":"tap","x":50,"y":60}
{"type":"tap","x":80,"y":40}
)json"));
    const std::string check = harness.runtime().evaluate(R"JS((function () {
        var pointers = seen.filter(function (e) { return e[0].indexOf('pointer') === 0; });
        var mice = seen.filter(function (e) { return e[0].indexOf('mouse') === 0; });
        var problems = [];
        var last = null;
        pointers.forEach(function (e) {
            var dx = e[0] === 'pointerdown' ? 0 : e[1] - last[1], dy = e[0] === 'pointerdown' ? 0 : e[2] - last[2];
            if (e[3] !== dx || e[4] !== dy)
                problems.push(e.join(' ') + ' wants ' + dx + ',' + dy);
            last = e;
        });
        var swipe = pointers.slice(0, pointers.findIndex(function (e) { return e[0] === 'pointerup'; }) + 1);
        var sum = swipe.reduce(function (s, e) { return [s[0] + e[3], s[1] + e[4]]; }, [0, 0]);
        return [problems.join('; ') || 'ok', swipe.length > 3, sum.join(), mice.map(function (e) { return e[0] + ' ' + e[3] + ',' + e[4]; }).join('; ')].join(' | ');
    })())JS");
    EXPECT_EQ(check,
        "ok | true | 60,30 | mousemove 0,0; mousedown 0,0; mouseup 0,0; mousemove 30,-20; mousedown 0,0; "
        "mouseup 0,0");
    harness.expectClean();
}

// A typed key is a gesture as a tap is; a timer a tap set is not, nor is a key's handler once it
// returned.
TEST(PointerCapturePage, AKeyIsAGestureAndATimerIsNot)
{
    test::PageHarness harness;
    harness.addPage(
        "/index.html", R"HTML(<!DOCTYPE html><html><head><script src="/test/assert.js"></script></head>
<body style="margin:0"><canvas id="stage" width="375" height="667"></canvas><script>
var canvas = document.getElementById('stage');
var answers = [];
function note(label, promise) {
    promise.then(function () { answers.push(label + ' granted'); }, function (e) { answers.push(label + ' ' + e.name); });
}
canvas.addEventListener('click', function () {
    setTimeout(function () { note('timer', canvas.requestFullscreen()); }, 0);
});
document.addEventListener('keydown', function () { note('key', canvas.requestPointerLock()); });
test.report('ready', '1');
</script></body></html>)HTML");
    harness.run("/index.html", 0);
    ASSERT_TRUE(harness.stepUntilValue("ready", 30));
    ASSERT_TRUE(harness.runtime().playInput(R"json(
{"type":"tap","x":50,"y":60}
{"type":"text","text":"a"}
)json"));
    EXPECT_TRUE(test::pumpUntil([&] { return harness.runtime().evaluate("answers.length") == "2"; },
        [&] { harness.stepFrame(); }, 10));
    EXPECT_EQ(harness.runtime().evaluate("answers.sort().join()"), "key granted,timer TypeError");
    harness.expectClean();
}

} // namespace
} // namespace vesko
