/*
 * Tests vesko_native's non-canvas functions from script. It covers the order and kind of the
 * function table, the user agent and system info built from platform::DeviceInfo, base64, clamping
 * of brightness and frame rate, options and capabilities, log levels, and calls that reach the
 * host. It also covers battery and clipboard controls, PNG data URLs, and the answers given when a
 * subsystem is absent. Most tests set options, device info or device controls before start(),
 * since the functions read them once the engine runs. The tests that replace the global device
 * info or device controls save the old values first and put them back at the end.
 */
#include <cmath>
#include <string>

#include "platform/sys/DeviceInfo.h"
#include "rt2/script/bindings/native/VeskoNative.h"
#include "rt2/script/bindings/native/VeskoNativeDevice.h"
#include "tests/rt2/script/bindings/native/VeskoNativeTestFixture.h"
#include "tests/support/LogCapture.h"

namespace vesko::test {
namespace {

using VeskoNativeSystemTest = VeskoNativeTest;

// The list holds 96 names. They are checked three ways: the first 96 own properties of
// vesko_native in order, all of them being functions, and the native name table joined the same
// way.
TEST_F(VeskoNativeSystemTest, TableHoldsTheEightyNineFunctionsInOrder)
{
    start();
    const std::string expected
        = "getUserAgent,getPlatform,getSystemInfo,getVersion,loglevel,reload,alert,"
          "enableConsole,loadArchive,setKeepScreenOn,getBatteryInfo,setClipboardData,"
          "getClipboardData,onNetworkStatusChange,getNetworkType,setScreenBrightness,"
          "getScreenBrightness,startSensor,stopSensor,vibrate,btoa_atob,require,"
          "requireSource,gc,uncaughtPromise,getWindowInnerWidth,getWindowInnerHeight,"
          "setCanvasStyleLeft,setCanvasStyleTop,setCanvasStyleWidth,setCanvasStyleHeight,"
          "getCanvasStyleTop,getCanvasStyleLeft,getCanvasStyleWidth,getCanvasStyleHeight,"
          "setCanvasStyleTransform,getDevicePixelRatio,createCanvas,getContext,"
          "clearCanvasOverlays,addCanvasOverlay,setCanvasPixelated,replaceMainCanvas,setScreenBackgrounds,"
          "nrSetCanvasScaleFactor,getOption,"
          "setFrameRate,loadResource,loadResourceSync,"
          "httpRequest,abortNetworkTask,readResource,addTimer,queueTask,removeTimer,performanceNow,"
          "log,sendInfoToPlugin,localStorageGetItemKeyList,localStorageSetItem,"
          "localStorageGetItem,localStorageRemoveItem,localStorageClear,"
          "sessionStorageSetItem,sessionStorageGetItem,sessionStorageRemoveItem,"
          "sessionStorageClear,capability,sendFpsLog,nrInit,nrSetRenderMode,nrResize,"
          "nrUpdate,nrUpdateCallbackList,nrRender,nrRenderDisplayObject,"
          "nrRenderDisplayObject2,nrSendTextFieldData,nrLocalToGlobal,nrGlobalToLocal,"
          "nrGetPixels,nrActiveBuffer,nrSetCustomFont,nrGetTextFieldWidth,"
          "nrGetTextFieldHeight,nrGetTextWidth,nrGetTextHeight,toDataUrl,saveToFile,"
          "gameLoadFont,loadFontFace,loadFontFaceData,getTextHeight,decodeText,domainToASCII,canonicalIPv6";
    // The engine adds its own values after the table; the table comes first, as functions.
    EXPECT_EQ(evalText("Object.getOwnPropertyNames(vesko_native).slice(0, 96).join(',')"), expected);
    // Only the first 96 properties are checked; the values the engine adds after the table may be
    // of any kind.
    EXPECT_TRUE(evalBool("Object.getOwnPropertyNames(vesko_native).slice(0, 96)"
                         ".every(function (n) { return typeof vesko_native[n] === 'function'; })"));
    std::string native;
    // The native table is rebuilt into the same comma list, so a name added to or moved on one
    // side alone fails here.
    for (size_t i = 0; i < VeskoNative::kFunctionCount; ++i)
        native += (i ? "," : "") + std::string(VeskoNative::functionNames()[i]);
    EXPECT_EQ(native, expected);
}

// The device info is replaced before start() so the user agent and system info are built from it.
// The version 14.5 shows up as 14_5 in the agent, and the model string decides the platform word.
TEST_F(VeskoNativeSystemTest, UserAgentAndSystemInfoDescribeTheConfiguredDevice)
{
    platform::DeviceInfo saved = platform::deviceInfo();
    platform::DeviceInfo device = saved;
    device.model = "iPad8,1";
    device.systemName = "iOS";
    device.systemVersion = "14.5";
    device.screenWidth = 810;
    device.screenHeight = 1080;
    platform::setDeviceInfo(device);
    // An empty systemLanguage option leaves the language at "zh" in the system info checked below.
    options["systemLanguage"] = "";
    start();

    const std::string agent
        = "Mozilla/5.0 (iPad; CPU OS 14_5 like Mac OS X) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/61.0.2883.95 Mobile Safari/537.36 VeskoNative";
    EXPECT_EQ(evalText("vesko_native.getUserAgent()"), agent);
    EXPECT_TRUE(evalBool("vesko_native.getUserAgent() === vesko_native.getUserAgent()"));
    EXPECT_EQ(evalText("vesko_native.getPlatform()"), "iPad");

    std::string info = evalText("vesko_native.getSystemInfo()");
    // rfind(prefix, 0) == 0 is a starts-with check; everything after the idfv key is left
    // unchecked.
    EXPECT_EQ(info.rfind(R"({"brand":"Apple","model":"iPad8,1","platform":"ios","system":"iOS 14.5",)"
                         R"("orientation":"portrait","language":"zh",)"
                         R"("physicalScreen":{"width":810.0,"height":1080.0},"idfv":")",
                  0),
        0u)
        << info;
    EXPECT_EQ(info.find("cutout"), std::string::npos);
    // idfv must start with eight and then four uppercase hex digits, joined by a hyphen.
    checkScript(R"(
        var info = JSON.parse(vesko_native.getSystemInfo());
        assert(/^[0-9A-F]{8}-[0-9A-F]{4}-/.test(info.idfv), info.idfv);
    )");

    // Restores the global device info so later tests see the original device.
    platform::setDeviceInfo(saved);
}

// The phone form says "CPU iPhone OS" and the pad form "CPU OS". Every dot in the version becomes
// an underscore, so 12.4.1 becomes 12_4_1. deviceModelName maps a model identifier to its family
// name.
TEST(VeskoNativeUserAgent, PhoneAndPadReadTheirSystemWords)
{
    EXPECT_EQ(VeskoNative::makeUserAgent("iPhone", "16.7")
                  .rfind("Mozilla/5.0 (iPhone; CPU iPhone OS 16_7 like Mac OS X) ", 0),
        0u);
    EXPECT_EQ(VeskoNative::makeUserAgent("iPad", "12.4.1")
                  .rfind("Mozilla/5.0 (iPad; CPU OS 12_4_1 like Mac OS X) ", 0),
        0u);
    EXPECT_EQ(deviceModelName("iPhone12,1"), "iPhone");
    EXPECT_EQ(deviceModelName("iPod9,1"), "iPod touch");
}

TEST_F(VeskoNativeSystemTest, SystemInfoLanguageComesFromTheOption)
{
    // A non-empty option is passed through as the language.
    options["systemLanguage"] = "fr";
    start();
    EXPECT_EQ(evalText("JSON.parse(vesko_native.getSystemInfo()).language"), "fr");
}

// true encodes and false decodes. Each character up to U+00FF is one byte, so U+00E9 is the single
// byte 0xE9, "6Q==". A character above U+00FF makes encoding give "", input that does not decode
// gives "", and NUL survives a round trip.
TEST_F(VeskoNativeSystemTest, Base64RoundTripsLatin1Text)
{
    start();
    checkScript(R"(
        assertEqual(vesko_native.btoa_atob("Hello, World!", true), "SGVsbG8sIFdvcmxkIQ==");
        assertEqual(vesko_native.btoa_atob("SGVsbG8sIFdvcmxkIQ==", false), "Hello, World!");
        var latin = "caf\u00e9 \u00ff\u0000x";
        assertEqual(vesko_native.btoa_atob(vesko_native.btoa_atob(latin, true), false), latin, "latin-1 and NUL");
        assertEqual(vesko_native.btoa_atob("\u00e9", true), "6Q==");
        assertEqual(vesko_native.btoa_atob("a\u0100b", true), "", "above U+00FF");
        assertEqual(vesko_native.btoa_atob("", false), "");
        assertEqual(vesko_native.btoa_atob("!!!", false), "", "nothing decodes");
    )");
}

// Brightness is clamped to the range 0.1 to 1.0. For example, 5 becomes 1.0, 0 and -1 become 0.1,
// and NaN or undefined also give 0.1. The script getter and deviceControls().brightness must agree
// after each set.
TEST_F(VeskoNativeSystemTest, BrightnessStaysWithinItsRange)
{
    start();
    struct Case {
        const char* value;
        double expected;
    } cases[]
        = { { "0", 0.1 }, { "5", 1.0 }, { "0.5", 0.5 }, { "-1", 0.1 }, { "NaN", 0.1 }, { "undefined", 0.1 } };
    for (const Case& c : cases) {
        eval(std::string("vesko_native.setScreenBrightness(") + c.value + ")");
        EXPECT_NEAR(evalNumber("vesko_native.getScreenBrightness()"), c.expected, 1e-6) << c.value;
        EXPECT_NEAR(deviceControls().brightness, c.expected, 1e-6) << c.value;
    }
}

TEST_F(VeskoNativeSystemTest, FrameRateIgnoresRatesBelowOne)
{
    start();
    eval("vesko_native.setFrameRate(0); vesko_native.setFrameRate(-3); vesko_native.setFrameRate()");
    EXPECT_TRUE(host.intervals.empty());
    eval("vesko_native.setFrameRate(30)");
    ASSERT_EQ(host.intervals.size(), 1u);
    EXPECT_DOUBLE_EQ(host.intervals[0], 1.0 / 30);
    eval("vesko_native.setFrameRate(20.9)");
    ASSERT_EQ(host.intervals.size(), 2u);
    EXPECT_DOUBLE_EQ(host.intervals[1], 1.0 / 20);
}

// getOption gives null for an unset or missing key, "" for an empty value, and the text otherwise,
// except encKey, which is set but still reads null. capability matches names case-sensitively, and
// performanceNow comes from the recording host's 1234.5.
TEST_F(VeskoNativeSystemTest, OptionsAndCapabilities)
{
    options["empty"] = "";
    options["Entry"] = "https://example.test/index.html";
    options["encKey"] = "package secret";
    start();
    checkScript(R"(
        assertEqual(vesko_native.getOption("not.set"), null, "unset key");
        assertEqual(vesko_native.getOption(), null, "missing key");
        assertEqual(vesko_native.getOption("empty"), "", "empty value");
        assertEqual(vesko_native.getOption("Entry"), "https://example.test/index.html");
        assertEqual(vesko_native.getOption("encKey"), null, "the package key stays native");
        assertEqual(vesko_native.capability("Promise"), true);
        assertEqual(vesko_native.capability("promise"), false);
        assertEqual(vesko_native.capability(), false);
        assertEqual(vesko_native.getVersion(), "1.1.2");
        assertEqual(vesko_native.performanceNow(), 1234.5);
        assertEqual(vesko_native.getNetworkType(), "");
    )");
}

// Only levels 0 to 3 reach the log; 4 and -1 are dropped, and one written level carries the
// JS:ERROR tag. vibrate only logs its own name here.
TEST_F(VeskoNativeSystemTest, LogWritesOnlyTheFourScriptLevels)
{
    start();
    LogCapture log;
    eval("vesko_native.log(4, 'four'); vesko_native.log(-1, 'minus'); vesko_native.log(3, 'three');"
         "vesko_native.log(0, 'zero'); vesko_native.vibrate(100)");
    EXPECT_FALSE(log.contains("four"));
    EXPECT_FALSE(log.contains("minus"));
    EXPECT_TRUE(log.contains("JS:ERROR"));
    EXPECT_TRUE(log.contains("three"));
    EXPECT_TRUE(log.contains("zero"));
    EXPECT_TRUE(log.contains("VeskoNative::vibrate"));
}

// Each reload URL, the empty one included, reaches host.reloads in order. sendInfoToPlugin passes
// its JSON text unchanged to onSendInfo, and sendFpsLog(text, level) ends up in fpsLines as the
// pair (level, text).
TEST_F(VeskoNativeSystemTest, RuntimeControlReachesTheHost)
{
    std::vector<std::string> messages;
    host.onSendInfo = [&](std::string_view json) { messages.emplace_back(json); };
    start();
    eval(R"(vesko_native.reload("https://example.test/next.html"); vesko_native.reload("");
            vesko_native.sendInfoToPlugin('{"functionName":"pay","value":"1"}');)");
    EXPECT_EQ(host.reloads, (std::vector<std::string> { "https://example.test/next.html", "" }));
    EXPECT_EQ(messages, (std::vector<std::string> { R"({"functionName":"pay","value":"1"})" }));
    eval("vesko_native.sendFpsLog('slow frame', 2)");
    ASSERT_EQ(fpsLines.size(), 1u);
    EXPECT_EQ(fpsLines[0], (std::pair<int, std::string>(2, "slow frame")));
}

// The level is scaled by 100 and shown with one decimal: 0.847 shows as 85.0 and -1 as -100.0.
// Charging reads as isCharging true and Unknown as false. getBatteryInfo(null) must not throw. The
// clipboard keeps non-ASCII text, and setKeepScreenOn(true) sets idleTimerDisabled.
TEST_F(VeskoNativeSystemTest, DeviceFunctions)
{
    DeviceControls saved = deviceControls();
    deviceControls().batteryLevel = 0.847f;
    deviceControls().batteryState = DeviceControls::BatteryState::Charging;
    start();
    checkScript(R"(
        var battery = null;
        vesko_native.getBatteryInfo({ onSuccess: function (json) { battery = json; } });
        assertEqual(battery, '{"level":85.0,"isCharging":true}');
        vesko_native.getBatteryInfo(null);
        assertEqual(vesko_native.setClipboardData("copied \u00e9"), true);
        assertEqual(vesko_native.getClipboardData(), "copied \u00e9");
        vesko_native.setKeepScreenOn(true);
    )");
    EXPECT_TRUE(deviceControls().idleTimerDisabled);
    deviceControls().batteryLevel = -1;
    deviceControls().batteryState = DeviceControls::BatteryState::Unknown;
    // Without a pasteboard, setting the clipboard answers false and reading it gives "".
    deviceControls().hasPasteboard = false;
    checkScript(R"(
        var battery = null;
        vesko_native.getBatteryInfo({ onSuccess: function (json) { battery = json; } });
        assertEqual(battery, '{"level":-100.0,"isCharging":false}');
        assertEqual(vesko_native.setClipboardData("x"), false);
        assertEqual(vesko_native.getClipboardData(), "");
    )");
    // Puts the global device controls back for later tests.
    deviceControls() = saved;
}

// A 2 by 2 RGBA image needs 2 * 2 * 4 = 16 bytes, which pixels has, so it makes a PNG data URL. A
// 3 by 2 image needs 24 bytes and gives "", as do a zero width, a 65536 by 65536 size, and null.
// An ArrayBuffer yields the same URL as the typed array over it.
TEST_F(VeskoNativeSystemTest, ToDataUrlNeedsAllThePixels)
{
    start();
    checkScript(R"(
        var pixels = new Uint8Array(2 * 2 * 4);
        for (var i = 0; i < pixels.length; ++i) pixels[i] = 255;
        var url = vesko_native.toDataUrl(pixels, 2, 2);
        assertEqual(url.indexOf("data:image/png;base64,iVBORw0KGgo"), 0, url);
        assertEqual(vesko_native.toDataUrl(pixels, 3, 2), "", "short buffer");
        assertEqual(vesko_native.toDataUrl(pixels, 0, 2), "", "no width");
        assertEqual(vesko_native.toDataUrl(pixels, 65536, 65536), "", "huge size");
        assertEqual(vesko_native.toDataUrl(null, 2, 2), "", "no pixels");
        assertEqual(vesko_native.toDataUrl(pixels.buffer, 2, 2), url, "an ArrayBuffer");
    )");
}

// With no storage, renderer or fonts set up, the functions return empty answers instead of
// throwing. requireSource evaluates its source and returns the value, 6 * 7 = 42.
TEST_F(VeskoNativeSystemTest, FunctionsWithoutTheirSubsystemAnswerHarmlessly)
{
    start();
    checkScript(R"(
        assertEqual(vesko_native.localStorageGetItem("missing"), null);
        // A point of no node converts to "0,0", as the renderer answers for an id it does not know.
        assertEqual(vesko_native.nrLocalToGlobal(1, 2.5, 3), "0,0");
        assertEqual(vesko_native.nrGetTextWidth(1), 0);
        assertEqual(vesko_native.gameLoadFont("fonts/a.ttf"), '{"name":"","path":""}');
        assertEqual(vesko_native.requireSource("6 * 7", "test://answer.js"), 42);
    )");
    // The error goes to the engine's report; the caller gets undefined.
    EXPECT_TRUE(evalBool("vesko_native.requireSource('throw 1', 'test://throws.js') === undefined"));
}

} // namespace
} // namespace vesko::test
