// Touches and sensors as a page sees them, in a whole runtime.

#include <gtest/gtest.h>
#include <string>

#include "platform/motion/MotionHardware.h"
#include "platform/ui/views/Keyboard.h"
#include "platform/ui/views/Window.h"
#include "rt2/iOS/VeskoEAGLView.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/VeskoRTRootView.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

class InputPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::MotionHardware::shared().reset();
        m_server.routes().Get("/page.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kPage, "text/html");
        });
        ASSERT_TRUE(m_server.start());
        m_runtime.start(m_server.url("/page.html"));
        ASSERT_TRUE(m_runtime.stepUntilReport("@onState", R"({"state":"starting"})"));
        m_runtime.step(2);
    }
    void TearDown() override { platform::MotionHardware::shared().reset(); }

    // A finger at a point of the GL view, in points.
    void touch(platform::TouchPhase phase, double x, double y, double time)
    {
        const auto& view = m_runtime.rootView().getGLView();
        platform::TouchInput finger { 42, view->convertPointTo({ x, y }, nullptr) };
        m_runtime.host().window()->sendTouches(phase, { &finger, 1 }, time);
    }
    std::string got() { return m_runtime.evaluate("got.join('|')"); }

    static constexpr const char* kPage = R"(<html><body><script>
var got = [];
var canvas = document.createElement('canvas');
document.body.appendChild(canvas);
canvas.width = 750;
canvas.height = 1334;
function record(e) {
    var t = e.changedTouches ? e.changedTouches[0] : e;
    got.push(e.type + ' ' + (t.identifier === undefined ? '' : t.identifier + ' ') + t.clientX + ',' + t.clientY);
}
['touchstart', 'touchmove', 'touchend', 'click'].forEach(function (type) { canvas.addEventListener(type, record); });
ExternalInterface.addCallback('RTGlobalEvent', function (json) { got.push(json); });
var field = document.createElement('input');
field.style.left = '10px';
field.style.top = '20px';
field.style.width = '200px';
field.style.height = '30px';
field.maxLength = 4;
['focus', 'input', 'blur'].forEach(function (type) {
    field.addEventListener(type, function () { got.push(type + ' ' + field.value); });
});
['resize', 'blur', 'focus'].forEach(function (type) {
    window.addEventListener(type, function (e) {
        if (e.target === window && window.recordWindow)
            got.push('window ' + type + (type === 'resize' ? ' ' + innerWidth + 'x' + innerHeight : ''));
    });
});
</script></body></html>)";

    vesko::test::LocalHttpServer m_server;
    vesko::test::HeadlessRuntime m_runtime { vesko::test::HeadlessRuntime::ScreenSize { 375, 667, 2 } };
};

TEST_F(InputPageTest, ATouchOnTheViewReachesTheCanvasInCssPixels)
{
    // Point (100, 150) of the view is backing-store pixel (200, 300) at ratio 2.
    touch(platform::TouchPhase::Began, 100, 150, 1.0);
    touch(platform::TouchPhase::Moved, 101, 150, 1.1);
    touch(platform::TouchPhase::Ended, 101, 150, 1.2);
    EXPECT_EQ(got(), "touchstart 0 100,150|touchmove 0 101,150|touchend 0 101,150|click 101,150");
}

// As in a browser: on-handlers of canvases, and listeners of the body, the document and the
// window, get touches after the canvases, unless a listener stops them.
TEST_F(InputPageTest, TouchesReachOnHandlersTheDocumentAndTheWindow)
{
    m_runtime.evaluate(R"(
        var seen = [];
        var solo = document.createElement('canvas');
        document.body.appendChild(solo);
        solo.ontouchstart = function (e) {
            seen.push('solo ' + (e.target === canvas) + ' ' + (e.currentTarget === solo) + ' '
                + (e.changedTouches[0].target === canvas) + ' ' + (e instanceof TouchEvent)
                + ' ' + (e.changedTouches[0] instanceof Touch));
        };
        document.addEventListener('touchstart', function (e) {
            seen.push('document ' + (e.currentTarget === document) + ' ' + (e.target === canvas));
        });
        document.body.addEventListener('touchstart', function () { seen.push('body'); });
        window.addEventListener('touchstart', function (e) { seen.push('window ' + (e.currentTarget === window)); });
        window.addEventListener('touchend', function (e) { seen.push('end ' + e.changedTouches[0].identifier); });
        canvas.addEventListener('touchmove', function (e) { e.stopPropagation(); });
        document.addEventListener('touchmove', function () { seen.push('stopped move got through'); });
        window.addEventListener('click', function () { seen.push('click'); });
    )");
    EXPECT_EQ(m_runtime.evaluate(
                  "[navigator.maxTouchPoints, typeof TouchEvent, 'ontouchstart' in document].join()"),
        "5,function,true");
    touch(platform::TouchPhase::Began, 100, 150, 1.0);
    touch(platform::TouchPhase::Moved, 101, 150, 1.1);
    touch(platform::TouchPhase::Ended, 101, 150, 1.2);
    EXPECT_EQ(m_runtime.evaluate("seen.join('|')"),
        "solo true true true true true|body|document true true|window true|end 0|click");
    EXPECT_EQ(got(), "touchstart 0 100,150|touchmove 0 101,150|touchend 0 101,150|click 101,150");
}

// A game that handles both touches and clicks cancels the touch so that one tap acts once: a
// cancelled "touchstart" or "touchend" stops the tap's mouse events and its "click", a cancelled
// "pointerdown" the mouse events only (headless Chromium's results, touches sent through its
// debugging protocol).
TEST_F(InputPageTest, ACancelledTouchGivesNoClick)
{
    m_runtime.evaluate(R"(
        var seen = [];
        var cancel = '';
        ['pointerdown', 'touchstart', 'touchend'].forEach(function (type) {
            canvas.addEventListener(type, function (e) {
                if (type === cancel)
                    e.preventDefault();
            }, { passive: false });
        });
        ['mousedown', 'click'].forEach(function (type) {
            canvas.addEventListener(type, function () { seen.push(cancel + ':' + type); });
        });
    )");
    double time = 1.0;
    for (const char* cancel : { "", "touchstart", "touchend", "pointerdown" }) {
        m_runtime.evaluate(std::string("cancel = '") + cancel + "';");
        touch(platform::TouchPhase::Began, 100, 150, time);
        touch(platform::TouchPhase::Ended, 100, 150, time + 0.1);
        time += 1;
    }
    EXPECT_EQ(m_runtime.evaluate("seen.join('|')"), ":mousedown|:click|pointerdown:click");
}

TEST_F(InputPageTest, SensorReadingsReachThePageUntilItStopsThem)
{
    platform::MotionHardware::shared().setRotationRate({ 0.5, 0, 0 });
    m_runtime.evaluate("vesko_native.startSensor(4, 2)");
    m_runtime.advance(0.06);
    m_runtime.step(1);
    EXPECT_EQ(got(), R"({"cmd": "GyroscopeChange","data":{"x":0.5,"y":0.0,"z":0.0}})");

    // Paused, nothing comes; resumed, the page's sensor runs again.
    m_runtime.evaluate("got = []");
    m_runtime.player()->pause();
    m_runtime.advance(0.5);
    EXPECT_EQ(got(), "");
    m_runtime.player()->resume();
    m_runtime.advance(0.06);
    m_runtime.step(1);
    EXPECT_NE(got(), "");

    m_runtime.evaluate("got = []; vesko_native.stopSensor(4)");
    m_runtime.advance(0.5);
    m_runtime.step(1);
    EXPECT_EQ(got(), "");
}

TEST_F(InputPageTest, AnInputElementEditsThroughANativeBox)
{
    m_runtime.evaluate("field.value = 'ab'; field.focus()");
    platform::Keyboard::shared().type("cde");
    EXPECT_EQ(got(), "focus ab|input abcd");

    // Return closes the box: the element is blurred; the next focus starts from its value.
    m_runtime.evaluate("got = []");
    platform::Keyboard::shared().pressReturn();
    m_runtime.evaluate("field.focus(); field.blur()");
    EXPECT_EQ(got(), "blur abcd|focus abcd|blur abcd");
    EXPECT_FALSE(platform::Keyboard::shared().isOpen());

    EXPECT_EQ(m_runtime.evaluate("try { new vesko_native.TextInput(); 'made' } catch (e) { String(e) }"),
        "TypeError: function is not a constructor");
}

TEST_F(InputPageTest, ScriptedEventsReachThePageAsAPersonsWould)
{
    // The runner's event file, played through the platform's own entry points. Events without a
    // moment of their own follow each other: the swipe waits for the tap's finger to lift. Text
    // is typed a key at a time.
    ASSERT_TRUE(m_runtime.playInput(R"json(
{"type":"eval","script":"recordWindow = true"}
{"type":"tap","x":100,"y":150}
{"type":"swipe","from":[10,10],"to":[30,10],"frames":2}
{"type":"eval","script":"field.focus()"}
{"type":"text","text":"hi"}
{"type":"key","key":"return"}
{"type":"rotate","orientation":"landscape"}
{"type":"background","frame":20}
{"type":"foreground","frame":21}
)json"));
    EXPECT_EQ(got(),
        "touchstart 0 100,150|touchend 0 100,150|click 100,150"
        "|touchstart 0 10,10|touchmove 0 20,10|touchmove 0 30,10|touchend 0 30,10"
        "|focus |input h|input hi|blur hi|window resize 667x375|window blur|window focus");
}

} // namespace
