/*
 * Runs small web-game pages through a test harness and checks the browser behaviour the runtime
 * gives them: load events, frame, timer and promise order, script errors, host calls, touches,
 * XHR, added script elements, drawing state, storage and XML parsing. Each test wraps a script
 * with page(), registers it and any local server routes on a PageHarness, then runs it. The page
 * script checks itself with test.equal and test.check and calls test.finish when it is done; a
 * full run is expected to return true once that happens. Some tests stop after a bounded run,
 * drive the runtime from C++, then step frames until the page finishes.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include "rt2/core/runtime/NativeContext.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/script/ScriptEngine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

// Wraps a page script in a minimal HTML document. /test/assert.js loads in the head before the
// script, and a 64 by 32 canvas with id stage sits in the body ahead of it, so the script can look
// the canvas up at once. The added newlines keep the script's first and last lines apart from the
// tags around it.
std::string page(const std::string& script)
{
    return "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body>"
           "<canvas id=\"stage\" width=\"64\" height=\"32\"></canvas><script>\n"
        + script + "\n</script></body></html>";
}

TEST(WebGamePage, LoadEventsComeInOrderAfterThePageScripts)
{
    test::PageHarness harness;
    // The page records document.readyState at each step. It expects loading while the script runs
    // and interactive at DOMContentLoaded, with the document listener firing before the window
    // listener. It expects complete at load, where the whole sequence is checked and the page also
    // confirms that no wx global exists.
    harness.addPage("/index.html", page(R"JS(
        var order = ['script ' + document.readyState];
        document.addEventListener('DOMContentLoaded', function () { order.push('document ' + document.readyState); });
        window.addEventListener('DOMContentLoaded', function () { order.push('window'); });
        window.onload = function () {
            order.push('load ' + document.readyState);
            test.equal(order.join(), 'script loading,document interactive,window,load complete', 'order');
            test.equal(location.pathname, '/index.html', 'location is the page');
            test.equal(document.getElementById('stage').width, 64, 'the page canvas');
            test.equal(typeof wx, 'undefined', 'no mini-game environment in a web game');
            test.finish();
        };
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    // This page never draws, so the context is expected to stay in Starting rather than move to
    // running.
    EXPECT_EQ(harness.runtime().context()->state(), NativeContext::State::Starting);
}

TEST(WebGamePage, FramesTimersAndPromisesFollowTheFrameLoop)
{
    test::PageHarness harness;
    // Nothing is logged while the page script itself runs. The promise, the string timer and the
    // two chained animation frames must land in one fixed order, which a timer queued from the
    // second frame checks.
    harness.addPage("/index.html", page(R"JS(
        var log = [];
        var frames = 0;
        Promise.resolve().then(function () { log.push('promise'); });
        setTimeout("log.push('string timer')", 0);
        requestAnimationFrame(function first() {
            frames++;
            log.push('frame');
            Promise.resolve().then(function () { log.push('promise in frame'); });
            requestAnimationFrame(function second() {
                frames++;
                log.push('next frame');
                setTimeout(function () {
                    // Promise reactions run when the script call that queued them returns: the page
                    // script's first, then the frame's at the end of its animation frame; the timer
                    // tick comes after.
                    test.equal(log.join(), 'promise,frame,promise in frame,string timer,next frame', 'order');
                    test.finish();
                }, 0);
            });
        });
        test.equal(log.length, 0, 'nothing runs inside the page script');
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

TEST(WebGamePage, UnhandledRejectionIsReportedOnce)
{
    test::LogCapture log;
    test::PageHarness harness;
    // The page rejects with a plain string and never handles it. It then waits five frames before
    // checking the count, so a second event for the same rejection would have time to show.
    harness.addPage("/index.html", page(R"JS(
        var seen = 0;
        window.addEventListener('unhandledrejection', function (e) { seen++; test.report('reason', e.reason); });
        Promise.reject('nobody listens');
        var frames = 0;
        requestAnimationFrame(function tick() {
            if (++frames < 5) { requestAnimationFrame(tick); return; }
            test.equal(seen, 1, 'one event');
            test.finish();
        });
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    // The rejection nobody handled is the page's one script error, as a browser's console shows.
    std::vector<std::string> errors;
    // reports() yields pairs of key and payload, and only those keyed @onJSError count as script
    // errors.
    for (const auto& report : harness.runtime().reports()) {
        if (report.first == "@onJSError")
            errors.push_back(report.second);
    }
    // Exactly one error is expected. Its text shows the string reason wrapped as an Error,
    // although the page rejected with a bare string.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Uncaught (in promise): Error: nobody listens"), std::string::npos) << errors[0];
    // The unhandledrejection listener got the raw reason string, not the wrapped message.
    EXPECT_EQ(harness.value("reason"), "nobody listens");
    // The same message also reaches the captured log exactly once.
    EXPECT_EQ(log.count("Uncaught (in promise): Error: nobody listens"), 1u);
}

TEST(WebGamePage, ExternalInterfaceBothWays)
{
    test::PageHarness harness;
    std::string received;
    // Registers a host handler for the name the page passes to ExternalInterface.call. The lambda
    // writes into received by reference, so the value can be checked right after the run.
    harness.runtime().host().setExternalInterface("pay", [&](const std::string& value) { received = value; });
    harness.addPage("/index.html", page(R"JS(
        window.sendToJS = function (value) {
            test.equal(value, 'from host', 'the host value');
            test.finish();
        };
        ExternalInterface.call('pay', 'six coins');
    )JS"));
    // The page only finishes inside sendToJS, which the host calls below. This bounded run is
    // therefore expected to return false, while the pay call has already arrived.
    ASSERT_FALSE(harness.run("/index.html", 3)) << "finishes only after the host call";
    EXPECT_EQ(received, "six coins");
    // The host calls the page's window.sendToJS. Stepping up to ten frames gives the call time to
    // reach the page and its finish time to come back.
    harness.runtime().host().callExternalInterface("sendToJS", "from host");
    for (int i = 0; i < 10 && !harness.finished(); ++i)
        harness.stepFrame();
    EXPECT_TRUE(harness.finished());
    harness.expectClean();
}

TEST(WebGamePage, TouchesReachCanvasListeners)
{
    test::PageHarness harness;
    harness.addPage("/index.html", page(R"JS(
        var canvas = document.getElementById('stage');
        var other = document.createElement('canvas');
        document.body.appendChild(other);
        var got = [];
        canvas.addEventListener('touchstart', function (e) {
            got.push('stage ' + e.changedTouches[0].identifier + '@' + e.changedTouches[0].pageX);
        });
        other.addEventListener('touchstart', function (e) { got.push('other ' + e.touches.length); });
        canvas.addEventListener('touchend', function (e) {
            got.push('end ' + e.touches.length);
            test.equal(got.join('|'), 'stage 3@10|other 1|end 0', 'touch events');
            test.finish();
        });
        test.report('ready', 1);
    )JS"));
    // The page waits for touches, so this bounded run returns false. The ready report shows the
    // listeners were attached before any touch is sent.
    EXPECT_FALSE(harness.run("/index.html", 2));
    ASSERT_EQ(harness.value("ready"), "1");
    ScriptEngine* engine = harness.runtime().context()->scriptEngine();
    ASSERT_NE(engine, nullptr);
    // One touch with identifier 3 at x 10, y 20. The page expects the first onTouch call to arrive
    // as touchstart ("stage 3@10", while the other canvas also sees one touch). It expects the
    // second call to arrive as touchend with no touches left.
    int64_t ids[] = { 3 };
    float xs[] = { 10 }, ys[] = { 20 };
    engine->onTouch(0, 1, ids, xs, ys);
    engine->onTouch(1, 1, ids, xs, ys);
    // The page's results reach the host on the main queue.
    for (int i = 0; i < 10 && !harness.finished(); ++i)
        harness.stepFrame();
    EXPECT_TRUE(harness.finished());
    harness.expectClean();
}

TEST(WebGamePage, XhrAgainstALocalServer)
{
    test::PageHarness harness;
    std::vector<std::string> putBodies;
    std::mutex putMutex;
    auto& routes = harness.server().routes();
    routes.Get("/data.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("X-Custom", "abc");
        response.set_content("hello", "text/plain");
    });
    routes.Get("/bytes.bin", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string("\x01\x02\x03\xfa", 4), "application/octet-stream");
    });
    // httplib runs handlers on its own threads, so putBodies is guarded by putMutex both here and
    // when it is read at the end.
    routes.Put("/store", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(putMutex);
        putBodies.push_back(request.body);
        response.set_content("stored " + request.body, "text/plain");
    });
    // pending counts the five asynchronous requests: text, binary, failed and the two PUTs. The
    // synchronous request is checked inline and is not counted. The text request also expects
    // ready states 1 to 4 in order, and header lookup that ignores case.
    harness.addPage("/index.html", page(R"JS(
        var base = location.origin;
        var pending = 5;
        function done() { if (--pending === 0) test.finish(); }

        var text = new XMLHttpRequest();
        var states = [];
        text.onreadystatechange = function () { states.push(text.readyState); };
        text.onload = function () {
            test.equal(text.status, 200, 'status');
            test.equal(text.responseText, 'hello', 'text');
            test.equal(text.getResponseHeader('X-Custom'), 'abc', 'header as sent');
            test.equal(text.getResponseHeader('x-custom'), 'abc', 'header in another case');
            test.check(text.getAllResponseHeaders().indexOf('x-custom: abc\r\n') !== -1, 'all headers');
            test.equal(states.join(), '1,2,3,4', 'ready states');
            done();
        };
        text.open('GET', base + '/data.txt');
        text.send();

        var binary = new XMLHttpRequest();
        binary.responseType = 'arraybuffer';
        binary.onload = function () {
            var bytes = new Uint8Array(binary.response);
            test.equal(Array.prototype.join.call(bytes), '1,2,3,250', 'bytes');
            done();
        };
        binary.open('GET', base + '/bytes.bin');
        binary.send();

        var failed = new XMLHttpRequest();
        failed.onerror = function () { test.equal(failed.readyState, 4, 'error ends the request'); done(); };
        failed.onload = function () { test.check(false, 'no load for an unreachable server'); done(); };
        failed.open('GET', 'http://127.0.0.1:1/none');
        failed.send();

        // Two PUTs to one URL: each sends its own body.
        ['one', 'two'].forEach(function (body) {
            var put = new XMLHttpRequest();
            put.onload = function () { test.equal(put.responseText, 'stored ' + body, 'PUT answer'); done(); };
            put.open('PUT', base + '/store');
            put.send(body);
        });

        var sync = new XMLHttpRequest();
        sync.open('GET', base + '/data.txt', false);
        sync.send();
        test.equal(sync.readyState, 4, 'synchronous request done when send returns');
        test.equal(sync.responseText, 'hello', 'synchronous text');
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    // Takes the same lock as the PUT handler before reading the bodies it filled.
    std::lock_guard<std::mutex> lock(putMutex);
    ASSERT_EQ(putBodies.size(), 2u);
    // The two PUTs can reach the server in either order, so the bodies are sorted before they are
    // compared.
    std::sort(putBodies.begin(), putBodies.end());
    EXPECT_EQ(putBodies[0], "one");
    EXPECT_EQ(putBodies[1], "two");
}

// Small bodies come to the page in memory, large ones from the cache file: every answer type
// gets the same body either way, also when requests of different types share one download.
TEST(WebGamePage, XhrBodiesReachEveryAnswerTypeSmallOrLarge)
{
    test::PageHarness harness;
    // The body is 3 MiB (3145728 bytes) of 'x', with every 4096th byte set to a letter cycling
    // from 'a'. Byte 0 is 'a', byte 4096 is 'b' and byte 8192 is 'c', so the page's check at 4096
    // expects 'b'.
    std::string large(3 * 1024 * 1024, 'x');
    for (size_t i = 0; i < large.size(); i += 4096)
        large[i] = static_cast<char>('a' + (i / 4096) % 26);
    auto& routes = harness.server().routes();
    routes.Get("/small.json", [](const httplib::Request&, httplib::Response& response) {
        // With a UTF-8 execution character set, é takes two bytes, so this 21-character text is 22
        // bytes long. The page checks that byte length and that each buffer starts with 123, the
        // '{'.
        response.set_content("{\"a\":[1,2,3],\"s\":\"\u00e9\"}", "application/json");
    });
    routes.Get("/latin.txt", [](const httplib::Request&, httplib::Response& response) {
        // The single byte after "caf" is expected to decode by the Latin-1 charset in the header,
        // so the page reads 'café'.
        response.set_content(std::string("caf\xe9"), "text/plain; charset=ISO-8859-1");
    });
    routes.Get("/marked.txt", [](const httplib::Request&, httplib::Response& response) {
        // The page expects these three leading bytes to be dropped as a byte-order mark, leaving
        // only 'marked'.
        response.set_content(std::string("\xEF\xBB\xBFmarked"), "text/plain");
    });
    routes.Get("/large.txt", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(large, "text/plain");
    });
    // Medium bodies come in memory, large enough for the quick text and the adopted buffer.
    std::string medium(300001, ' ');
    // Each character is 'a' plus (i*7)%26, since * and % bind left to right before +. Index 0
    // gives 'a', 1 gives 'h' and 2 gives 'o', which is why the page finds 'aho' at 0. The page's
    // expected(i) applies the same formula.
    for (size_t i = 0; i < medium.size(); ++i)
        medium[i] = static_cast<char>('a' + i * 7 % 26);
    routes.Get("/medium.txt", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(medium, "text/plain");
    });
    routes.Get("/medium-utf8.txt", [&](const httplib::Request&, httplib::Response& response) {
        // A two-byte é on each side makes the decoded text n+2 characters long. The last medium
        // character, at index n-1 in the medium body, therefore sits at n in the text.
        response.set_content("\xC3\xA9" + medium + "\xC3\xA9", "text/plain; charset=utf-8");
    });
    std::string mediumJson = "[0";
    // Builds the array 0,1,2,... until the text reaches 200000 bytes, then closes it, so element
    // 12345 holds 12345.
    for (int i = 1; mediumJson.size() < 200000; ++i)
        mediumJson += "," + std::to_string(i);
    mediumJson += "]";
    routes.Get("/medium.json", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(mediumJson, "application/json");
    });
    // Each get adds one to pending, and the page finishes when the last onload brings it back to
    // zero. onerror only fails a check, so any failed request keeps pending above zero and the run
    // does not finish. Two arraybuffer requests for the same body each change their own copy, and
    // the page checks that the other copy keeps its value.
    harness.addPage("/index.html", page(R"JS(
        var base = location.origin;
        var pending = 0;
        function get(path, type, check) {
            ++pending;
            var xhr = new XMLHttpRequest();
            xhr.open('GET', base + path);
            xhr.responseType = type;
            xhr.onload = function () {
                check(xhr);
                if (--pending === 0) test.finish();
            };
            xhr.onerror = function () { test.check(false, path + ' ' + type + ' failed'); };
            xhr.send();
            return xhr;
        }
        function text(bytes) { return String.fromCharCode.apply(null, new Uint8Array(bytes)); }

        // One download shared by five requests that each want another form.
        var buffers = [];
        get('/small.json', '', function (x) {
            test.equal(x.responseText, '{"a":[1,2,3],"s":"é"}', 'text');
        });
        get('/small.json', 'json', function (x) { test.equal(x.response.a.join(), '1,2,3', 'json'); });
        [0, 1].forEach(function () {
            get('/small.json', 'arraybuffer', function (x) {
                test.equal(x.response.byteLength, 22, 'bytes');
                buffers.push(x.response);
                if (buffers.length === 2) {
                    test.check(buffers[0] !== buffers[1], 'each request has its own buffer');
                    new Uint8Array(buffers[0])[0] = 0;
                    test.equal(new Uint8Array(buffers[1])[0], 123, 'a change stays in its buffer');
                }
            });
        });
        get('/small.json', 'blob', function (x) {
            test.equal(x.response.size, 22, 'blob size');
            test.equal(x.response.type, 'application/json', 'blob type');
        });

        get('/latin.txt', '', function (x) { test.equal(x.responseText, 'café', 'charset decoded'); });
        get('/marked.txt', '', function (x) { test.equal(x.responseText, 'marked', 'byte-order mark dropped'); });
        get('/large.txt', '', function (x) {
            test.equal(x.responseText.length, 3 * 1024 * 1024, 'large text');
            test.equal(x.responseText.charAt(4096), 'b', 'large text content');
        });
        get('/large.txt?bytes', 'arraybuffer', function (x) {
            test.equal(x.response.byteLength, 3 * 1024 * 1024, 'large bytes');
        });

        var n = 300001;
        var probes = [0, 1, 7, 8, 65535, 65536, n - 2, n - 1];
        function expected(i) { return 97 + i * 7 % 26; }
        get('/medium.txt', '', function (x) {
            test.equal(x.responseText.length, n, 'medium text length');
            test.check(x.response === x.responseText, 'medium text is the response');
            probes.forEach(function (i) {
                test.equal(x.responseText.charCodeAt(i), expected(i), 'medium text at ' + i);
            });
            test.equal(x.responseText.indexOf('aho'), 0, 'medium text searched');
        });
        get('/medium-utf8.txt', '', function (x) {
            test.equal(x.responseText.length, n + 2, 'medium UTF-8 length');
            test.equal(x.responseText.charAt(0) + x.responseText.charAt(n + 1), 'éé', 'medium UTF-8 decoded');
            test.equal(x.responseText.charCodeAt(n), expected(n - 1), 'medium UTF-8 content');
        });
        var mediumBuffers = [];
        [0, 1].forEach(function () {
            get('/medium.txt?bytes', 'arraybuffer', function (x) {
                var bytes = new Uint8Array(x.response);
                test.equal(bytes.length, n, 'medium bytes length');
                probes.forEach(function (i) { test.equal(bytes[i], expected(i), 'medium byte ' + i); });
                mediumBuffers.push(bytes);
                if (mediumBuffers.length === 2) {
                    mediumBuffers[0][n - 1] = 0;
                    test.equal(mediumBuffers[1][n - 1], expected(n - 1), 'a shared medium body is copied');
                }
            });
        });
        get('/medium.json', 'json', function (x) {
            test.check(Array.isArray(x.response), 'medium json parsed');
            test.equal(x.response[12345], 12345, 'medium json content');
            test.equal(x.responseText.charAt(0), '[', 'medium json text');
        });

        var sync = new XMLHttpRequest();
        sync.open('GET', base + '/small.json?sync', false);
        sync.responseType = 'json';
        sync.send();
        test.equal(sync.response && sync.response.s, 'é', 'synchronous json');
    )JS"));
    // Passes only if every request above, small, medium and large, loaded with the expected body
    // in its answer type.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

TEST(WebGamePage, ScriptElementsAddedByTheGameAreLoaded)
{
    test::PageHarness harness;
    // The served script counts how often it runs in window.extraLoaded.
    harness.server().routes().Get("/extra.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("window.extraLoaded = (window.extraLoaded || 0) + 1;", "application/javascript");
    });
    // The inline element is appended with no text, then given text twice. The page expects
    // inlineRan to be 1 right afterwards, so only the first assignment ran, and it ran at once.
    // The missing script is expected to end in onerror after the external one loaded.
    harness.addPage("/index.html", page(R"JS(
        var events = [];
        var external = document.createElement('script');
        external.src = location.origin + '/extra.js';
        external.addEventListener('load', function () {
            events.push('load ' + window.extraLoaded);
            var missing = document.createElement('script');
            missing.onerror = function () {
                events.push('error');
                test.equal(events.join(), 'inline 1,load 1,error', 'script events');
                test.finish();
            };
            missing.setAttribute('src', location.origin + '/missing.js');
            document.body.appendChild(missing);
        });
        document.body.appendChild(external);

        // Without src or text at the time it joins, the element loads its text once it gets one.
        var inline = document.createElement('script');
        document.head.appendChild(inline);
        inline.text = 'window.inlineRan = (window.inlineRan || 0) + 1;';
        inline.text = 'window.inlineRan = 100;';
        events.push('inline ' + window.inlineRan);
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    // The external script is fetched from the server exactly once.
    EXPECT_EQ(harness.server().hits("/extra.js"), 1);
}

// The first frame that draws moves the game from "starting" to "running". Drawing needs a WebGL
// context; a build whose graphics cannot make one yet stays at "starting".
TEST(WebGamePage, AnAnimationFrameLoopThatDrawsMovesTheGameToRunning)
{
    test::PageHarness harness;
    // The page reports whether getContext gave a WebGL context and clears the canvas in each frame
    // when it did. It finishes at frame ten while still asking for more frames.
    harness.addPage("/index.html", page(R"JS(
        var gl = document.getElementById('stage').getContext('webgl');
        test.report('webgl', gl ? 'yes' : 'no');
        var frames = 0;
        requestAnimationFrame(function draw() {
            if (gl) {
                gl.clearColor(0, 0.5, 1, 1);
                gl.clear(gl.COLOR_BUFFER_BIT);
            }
            if (++frames === 10)
                test.finish();
            requestAnimationFrame(draw);
        });
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    // Only a page that actually drew is expected to have reported the running state.
    if (harness.value("webgl") == "yes") {
        EXPECT_TRUE(harness.runtime().hasReport("@onState", R"({"state":"running"})"));
    } else {
        // Without WebGL nothing was drawn, so the state stays Starting and no running report was
        // sent.
        EXPECT_EQ(harness.runtime().context()->state(), NativeContext::State::Starting);
        EXPECT_FALSE(harness.runtime().hasReport("@onState", R"({"state":"running"})"));
    }
}

TEST(WebGamePage, StorageKeepsTheGamesValues)
{
    test::PageHarness harness;
    // clear runs first, so values left by earlier runs do not affect the checks. setItem with the
    // number 3 reads back as the string '3', and a missing or removed key reads as null.
    harness.addPage("/index.html", page(R"JS(
        localStorage.clear();
        localStorage.setItem('level', 3);
        localStorage.setItem('name', 'Ada');
        test.equal(localStorage.getItem('level'), '3', 'stored as text');
        test.equal(localStorage.getItem('none'), null, 'missing key');
        localStorage.removeItem('level');
        test.equal(localStorage.getItem('level'), null, 'removed');
        sessionStorage.setItem('s', 'x');
        test.equal(sessionStorage.getItem('s'), 'x', 'session value');
        sessionStorage.clear();
        test.equal(sessionStorage.getItem('s'), null, 'session cleared');
        test.finish();
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

TEST(WebGamePage, DomParserReadsXml)
{
    test::PageHarness harness;
    // The XML has no whitespace between elements, so the root's childNodes are just its two frame
    // elements. The second frame's textContent is its text child, 'tip'.
    harness.addPage("/index.html", page(R"JS(
        var doc = new DOMParser().parseFromString(
            '<atlas image="a.png"><frame name="x" w="2"/><frame name="y" w="3">tip</frame></atlas>', 'text/xml');
        var frames = doc.getElementsByTagName('frame');
        test.equal(doc.documentElement.getAttribute('image'), 'a.png', 'root attribute');
        test.equal(frames.length, 2, 'two frames');
        test.equal(frames[1].getAttribute('w'), '3', 'attribute');
        test.equal(frames[1].textContent, 'tip', 'text');
        test.equal(doc.documentElement.childNodes.length, 2, 'children');
        test.finish();
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

} // namespace
} // namespace vesko
