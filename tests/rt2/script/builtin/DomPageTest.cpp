// The DOM as games use it, in the whole runtime: canvases made, set up and sized in the order
// engines do it, lookups, the tree changes games make, and the odd arguments careless pages pass.

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "rt2/graphics/ImageCodec.h"
#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

// Wraps a test script in a whole page. /test/assert.js loads first, so the script can use `test`.
// The div#loading with the text "Loading" comes before the script, so it is already in the tree
// when the script runs; several tests below look it up by id or read that text.
std::string page(const std::string& script)
{
    return "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body>"
           "<div id=\"loading\" class=\"loading\">Loading</div><script>\n"
        + script + "\n</script></body></html>";
}

// What a page sets on a canvas made with createElement before it appends it, and how it reads it.
struct BeforeAppendCase {
    // Label of the case; each check adds ", before the append", ", after the append" or ", in the
    // document" to it.
    const char* name;
    // Pasted as the body of a function taking `c`, so it may hold several statements joined by
    // semicolons, as the removed-attribute and attribute-list cases do.
    const char* set; // runs on the new canvas `c`
    // Wrapped in String(...) so that a number or boolean compares with the text of expected:
    // hasAttribute's false becomes 'false'.
    const char* read; // an expression over `c`, read before and after the append
    // Spliced between single quotes in the generated script, as name is, so neither may hold a
    // single quote or a backslash.
    const char* expected;
};

// Each case runs on a fresh canvas: set, read, append to the body, read again, then look for the
// canvas among getElementsByTagName('canvas'); the same expected text must hold before and after
// the append. In the size-after-attribute case, getElementById finds nothing before the append and
// `|| c` falls back to the canvas itself, so both reads must give 1024/1024 with the width="100"
// attribute already set.
const BeforeAppendCase kBeforeAppend[] = {
    { "id", "c.id = 'game'", "c.id + '/' + c.getAttribute('id')", "game/game" },
    { "data attribute", "c.setAttribute('data-x', 1)", "c.getAttribute('data-x')", "1" },
    { "attribute names ignore case", "c.setAttribute('Data-Level', 'hard')", "c.getAttribute('DATA-level')",
        "hard" },
    { "removed attribute", "c.setAttribute('data-y', 'a'); c.removeAttribute('data-y')",
        "c.hasAttribute('data-y')", "false" },
    { "attribute list", "c.setAttribute('data-a', '1'); c.setAttribute('data-b', '2')",
        "c.attributes.map(function (a) { return a.nodeName + '=' + a.nodeValue; }).join()",
        "data-a=1,data-b=2" },
    { "class", "c.className = 'screen'", "c.className + '/' + c.getAttribute('class')", "screen/screen" },
    { "style", "c.style.width = '100%'; c.style.position = 'absolute'",
        "c.style.width + ' ' + c.style.position", "100% absolute" },
    { "size", "c.width = 640; c.height = 360", "c.width + 'x' + c.height", "640x360" },
    { "size attributes", "c.setAttribute('width', '320'); c.setAttribute('height', '200')",
        "c.width + 'x' + c.height", "320x200" },
    // A lookup after the append must not take the size from the attributes again.
    { "size set after its attribute", "c.id = 'sized'; c.setAttribute('width', '100'); c.width = 1024",
        "c.width + '/' + (document.getElementById('sized') || c).width", "1024/1024" },
    { "context made before", "c.getContext('2d')",
        "c.getContext('2d') !== null && c.getContext('webgl') === null", "true" },
};

// Turns kBeforeAppend into a JavaScript array of objects and runs every case in one page, one new
// canvas per case.
TEST(DomPage, ACanvasKeepsWhatThePageSetBeforeAppendingIt)
{
    std::string cases = "var cases = [\n";
    for (const BeforeAppendCase& item : kBeforeAppend) {
        // For the size case this yields { name: 'size', set: function (c) { c.width = 640;
        // c.height = 360; }, read: function (c) { return String(c.width + 'x' + c.height); },
        // expected: '640x360' }, with a trailing comma that the array literal accepts before its
        // closing bracket.
        cases += std::string("{ name: '") + item.name + "', set: function (c) { " + item.set
            + "; }, read: function (c) { return String(" + item.read + "); }, expected: '" + item.expected
            + "' },\n";
    }
    cases += "];\n";
    test::PageHarness harness;
    harness.addPage("/index.html", page(cases + R"JS(
        cases.forEach(function (item) {
            var c = document.createElement('canvas');
            item.set(c);
            test.equal(item.read(c), item.expected, item.name + ', before the append');
            document.body.appendChild(c);
            test.equal(item.read(c), item.expected, item.name + ', after the append');
            test.check(document.getElementsByTagName('canvas').indexOf(c) !== -1, item.name + ', in the document');
        });
        test.finish();
    )JS"));
    // run tells whether the page reached test.finish; asserting it stops the test before
    // expectClean if the script never got that far.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

TEST(DomPage, LookupsFindACanvasMadeByScript)
{
    test::PageHarness harness;
    // The order of steps matters. The first getElementById runs before appendChild, so a canvas
    // made by createElement must not be found until it is in the document. After removeChild it is
    // not found again, while its id, class and WebGL context stay with the object. Appending it
    // while it is already a child moves it to the end rather than adding a copy, so the count
    // stays one.
    harness.addPage("/index.html", page(R"JS(
        var c = document.createElement('canvas');
        c.id = 'game';
        c.className = 'screen';
        c.setAttribute('name', 'stage');
        test.equal(document.getElementById('game'), null, 'not found before the append');
        document.body.appendChild(c);
        var lookups = {
            'getElementById': document.getElementById('game'),
            'querySelector #id': document.querySelector('#game'),
            'querySelector tag': document.querySelector('canvas'),
            'querySelector .class': document.querySelector('.screen'),
            'querySelectorAll #id': document.querySelectorAll('#game')[0],
            'querySelectorAll tag': document.querySelectorAll('canvas')[0],
            'querySelectorAll .class': document.querySelectorAll('.screen')[0],
            'getElementsByClassName': document.getElementsByClassName('screen')[0],
            'getElementsByName': document.getElementsByName('stage')[0],
            'getElementsByTagName': document.getElementsByTagName('canvas')[0]
        };
        Object.keys(lookups).forEach(function (how) {
            test.check(lookups[how] === c, how);
        });
        test.equal(document.querySelector('#nothing'), null, 'a missing id');
        test.equal(document.querySelectorAll('#nothing').length, 0, 'a missing id, all');
        test.equal(document.querySelector('#loading').textContent, 'Loading', 'an element of the markup');
        test.check(document.body.contains(c), 'a child of the body');
        test.equal(c.parentNode, document.body, 'its parent');

        // Appended twice it is one child, the last; taken out and put back it is the same canvas.
        var gl = c.getContext('webgl');
        document.body.appendChild(c);
        test.equal(document.getElementsByTagName('canvas').length, 1, 'one canvas');
        test.equal(document.body.lastChild, c, 'the last child');
        document.body.removeChild(c);
        test.equal(document.getElementById('game'), null, 'not found once removed');
        test.equal(c.id + ' ' + c.className, 'game screen', 'its attributes stay');
        document.body.appendChild(c);
        test.equal(document.getElementById('game'), c, 'found again');
        test.equal(c.getContext('webgl'), gl, 'its context stays');
        test.finish();
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// The main canvas's style places the game view: lengths relative to the window are taken
// relative to it, not as points.
TEST(DomPage, MainCanvasStyleLengthsAreTakenAsCSSDoes)
{
    test::PageHarness harness;
    // The cases run in order on one 200x100 canvas and each leaves its style in place, so later
    // cases depend on earlier ones. When width is cleared, height is still 25VH, so the width is
    // that height times the 2:1 ratio, floor(h/4)*2. Height 'auto' with no width then brings back
    // the unstyled height. ' width' is trimmed before use, while ' 64px ' must read back with its
    // spaces.
    harness.addPage("/index.html", page(R"JS(
        var c = document.createElement('canvas');
        document.body.appendChild(c);
        c.width = 200;
        c.height = 100;
        var unstyled = c.getBoundingClientRect();
        var w = innerWidth, h = innerHeight;
        var cases = [
            ['width', '100%', w], ['height', '100%', h], ['width', '50%', Math.floor(w / 2)],
            ['width', '100vw', w], ['height', '50vh', Math.floor(h / 2)], ['height', '25VH', Math.floor(h / 4)],
            ['width', '320px', 320], ['width', 240, 240], [' width', ' 64px ', 64],
            // A height alone keeps the canvas's aspect ratio; with neither, it fills the view.
            ['width', '', Math.floor(h / 4) * 2], ['height', 'auto', unstyled.height]
        ];
        cases.forEach(function (item) {
            var name = item[0].trim();
            c.style[name] = item[1];
            test.equal(c.style[name], item[1], name + ' ' + item[1] + ' reads back');
            test.equal(c.getBoundingClientRect()[name], item[2], name + ' ' + item[1]);
        });
        c.style.left = '10%';
        c.style.top = '50%';
        var rect = c.getBoundingClientRect();
        // Fractions of a pixel stay, as browsers give them (37.5 of a 375 wide view).
        test.equal(rect.left + ',' + rect.top, w / 10 + ',' + h / 2, 'position');
        test.finish();
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Loading screens write their progress into an element, often from strict-mode code.
TEST(DomPage, TextThatAStrictScriptSetsOnAnElementReadsBack)
{
    test::PageHarness harness;
    // The text is set inside a 'use strict' function, so a setter that is missing or refuses the
    // assignment throws instead of being ignored. null assigned to textContent must give the empty
    // string, and the number 42 must come back as the string '42'.
    harness.addPage("/index.html", page(R"JS(
        (function () {
            'use strict';
            var loading = document.getElementById('loading');
            test.equal(loading.textContent, 'Loading', 'the markup text');
            loading.textContent = 'Loading 50%';
            test.equal(loading.textContent, 'Loading 50%', 'set text');
            loading.textContent = null;
            test.equal(loading.textContent, '', 'null clears');
            loading.innerHTML = '<b>ready</b>';
            test.equal(loading.innerHTML, '<b>ready</b>', 'markup kept as set');
            var made = document.createElement('div');
            made.textContent = 42;
            test.equal(made.textContent, '42', 'on a new element');
        })();
        test.finish();
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// An image element whose src is set again shows the new picture and reports the last source
// only; an empty or broken source reports an error.
TEST(DomPage, ImagesTakeEachNewSource)
{
    test::PageHarness harness;
    // Traced order: src = small loads 2x3 (first event), and that handler sets large, which loads
    // 5x7 (second). The second handler sets small then large at once and swaps onload, so only the
    // large load reports, giving a third 5x7. Each of the four broken sources must fire error, not
    // load. The wait gives up after 600 frames, so a missing event fails the checks rather than
    // hanging the page.
    harness.addPage("/index.html", page(R"JS(
        function png(width, height) {
            var c = document.createElement('canvas');
            c.width = width;
            c.height = height;
            c.getContext('2d').fillRect(0, 0, width, height);
            return c.toDataURL();
        }
        var small = png(2, 3), large = png(5, 7);
        var events = [];
        var image = new Image();
        image.onload = function () {
            events.push('load ' + image.width + 'x' + image.height);
            if (events.length === 1) {
                image.src = large;
                return;
            }
            // Set twice before either load ends: only the last one reports.
            image.src = small;
            image.src = large;
            image.onload = function () {
                events.push('load ' + image.width + 'x' + image.height);
                next();
            };
        };
        image.src = small;
        function next() {
            var failures = [];
            ['', 'data:,', 'data:image/png;base64,AAAA', 'data:image/png;base64,'].forEach(function (source) {
                var broken = new Image();
                broken.onerror = function () { failures.push(JSON.stringify(source)); };
                broken.onload = function () { failures.push('loaded ' + source); };
                broken.src = source;
            });
            // A throwing listener does not keep the others from the event.
            var shared = new Image();
            var reached = 0;
            shared.addEventListener('load', function () { throw new Error('listener fails'); });
            shared.addEventListener('load', function () { reached++; });
            shared.src = small;
            var frames = 0;
            requestAnimationFrame(function wait() {
                if ((failures.length < 4 || reached < 1) && ++frames < 600) {
                    requestAnimationFrame(wait);
                    return;
                }
                test.equal(events.join(), 'load 2x3,load 5x7,load 5x7', 'events');
                test.equal(failures.length, 4, 'broken sources: ' + failures.join());
                test.equal(reached, 1, 'the second listener');
                test.finish();
            });
        }
    )JS"));
    // expectClean is not called here because the page raises one uncaught error on purpose;
    // instead the harness's failures are reported one by one and its reports are scanned.
    ASSERT_TRUE(harness.run("/index.html"));
    for (const std::string& failure : harness.failures())
        ADD_FAILURE() << failure;
    // The throwing listener is reported as an uncaught error, and only it.
    int errors = 0;
    // Each report is a pair of name and text. Only the "@onJSError" ones are counted, and each
    // must carry the thrown message.
    for (const auto& report : harness.runtime().reports()) {
        if (report.first == "@onJSError") {
            ++errors;
            EXPECT_NE(report.second.find("listener fails"), std::string::npos) << report.second;
        }
    }
    // Exactly one error: the throwing listener's. The broken image sources and the rest of the
    // page must add none.
    EXPECT_EQ(errors, 1);
}

// The window's listener methods called bare, as pages write them at the top of a script, act on
// the window; text nodes made by script join elements.
TEST(DomPage, BareListenerCallsActOnTheWindowAndTextNodesJoinElements)
{
    test::PageHarness harness;
    // The functions are read off the global object into variables and called with no receiver, so
    // they must act on the window. calls ends at 2: the bare dispatch and window.dispatchEvent
    // both reach onCustom before its removal, and the last dispatch reaches nothing. The text node
    // keeps its leading and trailing spaces, which JSON.stringify makes visible.
    harness.addPage("/index.html", page(R"JS(
        var calls = 0;
        function onCustom() { calls++; }
        var add = addEventListener, remove = removeEventListener, dispatch = dispatchEvent;
        add('custom', onCustom);
        dispatch(new Event('custom'));
        window.dispatchEvent(new Event('custom'));
        remove('custom', onCustom);
        dispatch(new Event('custom'));
        test.equal(calls, 2, 'bare listener calls');
        var text = document.createTextNode(' a b ');
        var holder = document.getElementById('loading');
        holder.appendChild(text);
        test.equal(JSON.stringify(text.textContent) + ' ' + (text.parentNode === holder), '" a b " true', 'a text node');
        test.finish();
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// A listener added with {once: true} runs once, also when the event is sent again from inside it,
// and one removed by an earlier listener of the same dispatch does not run: on the window, the
// document, a canvas and an audio element (which has listener methods of its own). The
// expected values are headless Chromium's.
TEST(DomPage, OnceListenersRunOnceAndRemovedListenersDoNotRun)
{
    test::PageHarness harness;
    // Traced per target: the first 'x' dispatch runs once, since the second add of the same
    // function is a duplicate and keeps the once flag. It then runs 'a', which removes `removed`
    // before its turn, and the second dispatch runs only 'a'. The 'r' listener is gone before its
    // nested dispatch, so 'r' appears once. The handleEvent object runs once, and `dropped`,
    // removed before dispatch, never runs. Each of the four targets logs once,a,a,r,h.
    harness.addPage("/index.html", page(R"JS(
        var c = document.createElement('canvas');
        document.body.appendChild(c);
        var results = [];
        [window, document, c, new Audio()].forEach(function (target) {
            var log = [];
            function once() { log.push('once'); }
            target.addEventListener('x', once, { once: true });
            target.addEventListener('x', once); // already there: stays a once listener
            function removed() { log.push('removed'); }
            target.addEventListener('x', function () { log.push('a'); target.removeEventListener('x', removed); });
            target.addEventListener('x', removed);
            target.dispatchEvent(new Event('x'));
            target.dispatchEvent(new Event('x'));
            target.addEventListener('r', function again() {
                log.push('r');
                if (log.length < 9)
                    target.dispatchEvent(new Event('r'));
            }, { once: true });
            target.dispatchEvent(new Event('r'));
            target.addEventListener('h', { handleEvent: function () { log.push('h'); } }, { once: true });
            target.dispatchEvent(new Event('h'));
            target.dispatchEvent(new Event('h'));
            function dropped() { log.push('dropped'); }
            target.addEventListener('d', dropped, { once: true });
            target.removeEventListener('d', dropped);
            target.dispatchEvent(new Event('d'));
            results.push(log.join(','));
        });
        test.report('logs', results.join(' | '));
        test.finish();
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    // The logs are joined in the order window, document, canvas, audio element.
    EXPECT_EQ(harness.value("logs"), "once,a,a,r,h | once,a,a,r,h | once,a,a,r,h | once,a,a,r,h");
}

// Listeners, animation frames and timers fed what careless pages pass: nothing throws, nothing
// runs twice, and what was cancelled does not run.
TEST(DomPage, ListenersFramesAndTimersTakeOddArguments)
{
    // Traced frames: `first` cancels `next`, queued for the same frame after it, so `next` never
    // runs. `again` is cancelled right after it is requested. Only `later` runs, on a following
    // frame, so ran ends as first,later.
    test::PageHarness harness;
    // Each listener is added twice with the same capture flag ({passive: true} and false both
    // leave it non-capturing), so the second add is a duplicate and every count is 1. Every junk
    // delay, including NaN, negatives, text and values past 32 bits, must fire exactly once before
    // the tenth frame. The 1e6 timer is cleared there unrun. setTimeout, setInterval and
    // requestAnimationFrame given no function return 0.
    harness.addPage("/index.html", page(R"JS(
        var c = document.createElement('canvas');
        document.body.appendChild(c);
        var calls = { window: 0, document: 0, canvas: 0, object: 0 };
        function onWindow() { calls.window++; }
        function onDocument() { calls.document++; }
        function onCanvas() { calls.canvas++; }
        [window, document, c].forEach(function (target) {
            target.addEventListener('keydown', null);
            target.addEventListener('keydown', undefined);
            target.addEventListener('keydown', 'not a function');
            target.addEventListener();
            target.removeEventListener('keydown', function never() {});
            target.removeEventListener('mousedown');
            target.removeEventListener();
        });
        window.addEventListener('keydown', onWindow);
        window.addEventListener('keydown', onWindow);
        document.addEventListener('mousedown', onDocument);
        document.addEventListener('mousedown', onDocument, { passive: true });
        c.addEventListener('touchstart', onCanvas);
        c.addEventListener('touchstart', onCanvas, false);
        c.addEventListener('touchstart', { handleEvent: function () { calls.object++; } });
        window.dispatchEvent(new Event('keydown'));
        document.dispatchEvent(new Event('mousedown'));
        c.dispatchEvent(new Event('touchstart'));
        test.equal(JSON.stringify(calls), '{"window":1,"document":1,"canvas":1,"object":1}', 'one call per listener');
        test.equal(c.dispatchEvent(null), false, 'no event');
        c.removeEventListener('touchstart', onCanvas);
        c.dispatchEvent(new Event('touchstart'));
        test.equal(calls.canvas, 1, 'removed');

        var ran = [];
        var fired = {};
        var junk = { nan: NaN, negative: -5, text: '3', word: 'abc', none: undefined, nothing: null, object: {},
            infinite: Infinity, negativeInfinite: -Infinity, array: [], beyondInt32: 1e12, twoPow31: 2147483648 };
        Object.keys(junk).forEach(function (name) {
            setTimeout(function () { fired[name] = (fired[name] || 0) + 1; }, junk[name]);
        });
        var long = setTimeout(function () { fired.long = 1; }, 1e6);
        var repeats = 0;
        var interval = setInterval(function () { repeats++; }, NaN);
        test.equal(setTimeout(undefined, 0), 0, 'no handler');
        test.equal(setInterval(null), 0, 'no interval handler');
        [undefined, null, 'x', {}, -1, 1e30, NaN].forEach(function (id) {
            clearTimeout(id);
            clearInterval(id);
            cancelAnimationFrame(id);
        });
        test.equal(requestAnimationFrame(null), 0, 'no frame callback');

        var own = requestAnimationFrame(function first() {
            ran.push('first');
            cancelAnimationFrame(own);
            cancelAnimationFrame(next);
            var again = requestAnimationFrame(function () { ran.push('again'); });
            cancelAnimationFrame(again);
            requestAnimationFrame(function later() {
                ran.push('later');
            });
        });
        // Queued after `own` for the same frame, and cancelled by it.
        var next = requestAnimationFrame(function () { ran.push('cancelled next'); });
        var frames = 0;
        requestAnimationFrame(function wait() {
            if (++frames < 10) {
                requestAnimationFrame(wait);
                return;
            }
            clearInterval(interval);
            clearTimeout(long);
            test.equal(ran.join(), 'first,later', 'frames');
            test.equal(Object.keys(fired).sort().join(), Object.keys(junk).sort().join(), 'every junk delay fired');
            test.check(Object.keys(fired).every(function (name) { return fired[name] === 1; }), 'once each');
            test.check(repeats > 1, 'the interval repeats');
            test.finish();
        });
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// An element that asks for the same URL again while it downloads, or goes back to it, loads it
// once and reports one "load" per source it ends with.
TEST(DomPage, AnImageAskingForAURLAgainLoadsItOnce)
{
    test::PageHarness harness;
    // Three by two pixels of four bytes each, 24 bytes all 0x80, which is why the page expects a
    // 3x2 image.
    const std::vector<unsigned char> pixels(3 * 2 * 4, 0x80);
    size_t size = 0;
    // size receives the encoded length; the bytes are copied into `bytes` and the buffer is
    // released with std::free.
    unsigned char* png = encode_png_to_memory(false, pixels.data(), 3, 2, &size);
    ASSERT_NE(png, nullptr);
    const std::string bytes(reinterpret_cast<const char*>(png), size);
    std::free(png);
    for (const char* path : { "/a.png", "/b.png" }) {
        // Both paths serve the same PNG; the lambda holds its own copy of bytes.
        harness.server().routes().Get(path, [bytes](const httplib::Request&, httplib::Response& response) {
            response.set_content(bytes, "image/png");
        });
    }
    // The src goes a, a, b, a: the repeat while a downloads and the return to a must share one
    // request and end in one load with no error. The loop keeps stepping 30 frames after the first
    // event so that a late second load or error is counted, and it gives up after 2000 frames.
    harness.addPage("/index.html", page(R"JS(
        var loads = 0, errors = 0;
        var image = new Image();
        image.onload = function () { loads++; };
        image.onerror = function () { errors++; };
        image.src = location.origin + '/a.png';
        image.src = location.origin + '/a.png';
        image.src = location.origin + '/b.png';
        image.src = location.origin + '/a.png';
        // Some frames more after the first event, for a second one to show.
        var frames = 0, after = 0;
        requestAnimationFrame(function wait() {
            if (loads + errors > 0)
                after++;
            if (++frames < 2000 && after < 30) {
                requestAnimationFrame(wait);
                return;
            }
            test.equal(loads + ' ' + errors, '1 0', 'events');
            test.equal(image.width + 'x' + image.height, '3x2', 'size');
            test.finish();
        });
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    // Only /a.png's request count is checked, and it must be one; /b.png's hits are not looked at.
    EXPECT_EQ(harness.server().hits("/a.png"), 1);
}

} // namespace
} // namespace vesko
