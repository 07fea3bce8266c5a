// <iframe> in a whole runtime against a local server: child windows with WebGL contexts loaded
// again and again, messages between the windows, errors, nesting and removal during a load.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <thread>

#include "rt2/core/object/CoreObject.h"
#include "tests/support/LogCapture.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count (its allocator replaces the C library's); declared here, as the
// compiler's sanitizer headers are not installed with it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The bytes the C heap holds in blocks in use (the sanitizer's count under AddressSanitizer).
size_t liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A frame navigated again and again to a child that draws with WebGL; the page keeps going
// until `halt` is set, and notes every child whose context did not draw.
constexpr const char* kNavigating = R"(<html><body><iframe id="frame"></iframe><script>
var navigations = 0, bad = [], halt = false, halted = false;
var frame = document.getElementById('frame');
function next() {
    frame.src = 'frames/drawn.html?' + navigations;
}
frame.onload = function () {
    var drawn = frame.contentWindow.drawn;
    if (drawn !== '255,0,0,255 0')
        bad.push(navigations + ': ' + drawn);
    navigations++;
    if (halt)
        halted = true;
    else
        next();
};
next();
</script></body></html>)";

constexpr const char* kDrawn = R"(<html><body><canvas id="c" width="64" height="64"></canvas><script>
var gl = document.getElementById('c').getContext('webgl');
gl.clearColor(1, 0, 0, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
var buffer = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(10000), gl.STATIC_DRAW);
var pixel = new Uint8Array(4);
gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
window.drawn = Array.prototype.join.call(pixel) + ' ' + gl.getError();
requestAnimationFrame(function draw() { gl.clear(gl.COLOR_BUFFER_BIT); requestAnimationFrame(draw); });
</script></body></html>)";

// The parent: a markup iframe without src, loaded `rounds` times with a child that makes a
// WebGL context and posts "Ready"; each round reads the child's values through contentWindow.
constexpr const char* kParent = R"(<html><body>
<iframe id="frame"></iframe>
<script>
var results = {}, rounds = 0, seen = [];
var frame = document.getElementById('frame');
results.blank = [frame instanceof HTMLIFrameElement, frame.contentWindow !== null && frame.contentWindow !== window,
    frame.contentDocument !== null, window.length].join();
function again() {
    rounds++;
    frame.src = 'frames/child.html?round=' + rounds;
}
window.addEventListener('message', function (event) {
    if (event.data.kind !== 'ready')
        return;
    var child = frame.contentWindow, gl = child.glContext;
    seen.push([event.source === child, event.origin === location.origin, event.data.round, gl.getError(),
        gl.canvas.width === gl.drawingBufferWidth && gl.drawingBufferWidth === 320,
        child.helper, child.parent === window, child.top === window, child.frameElement === frame,
        child.document !== document, child.document.getElementById('c') === gl.canvas,
        gl.canvas.ownerDocument === frame.contentDocument].join());
    gl = null;
    if (rounds < 6)
        again();
    else
        results.rounds = seen.join(' | ');
});
again();
</script></body></html>)";

constexpr const char* kChild = R"(<html><head><script src="helper.js"></script></head><body>
<canvas id="c" width="320" height="200"></canvas>
<script>
var gl = document.getElementById('c').getContext('webgl');
gl.clearColor(1, 0, 0, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
window.glContext = gl;
// Ticks that must end with this window.
setInterval(function () { parent.childTicks = (parent.childTicks || 0) + 1; }, 1);
parent.postMessage({ kind: 'ready', round: Number(location.search.split('=')[1]) }, '*');
</script></body></html>)";

class IFramePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_liveBefore = vesko::CoreObject::liveCount();
        auto& routes = m_server.routes();
        auto serve = [&routes](const char* path, const char* body) {
            routes.Get(path, [body](const httplib::Request&, httplib::Response& response) {
                response.set_content(body, "text/html");
            });
        };
        serve("/parent.html", kParent);
        serve("/frames/child.html", kChild);
        serve("/navigating.html", kNavigating);
        serve("/frames/drawn.html", kDrawn);
        routes.Get("/frames/helper.js", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("var helper = location.pathname;", "application/javascript");
        });
        serve("/plain.html", "<html><body><script>var results = {};</script></body></html>");
        // The markup's onload attribute runs over nest.html's window, the top's fourth frame.
        serve("/frames/nest.html", R"(<html><body><iframe src="inner.html"
onload="top.results.attribute = (top.frames[3] === window) + ' ' + (top[3] === window) + ' ' + event.type"></iframe></body></html>)");
        // Scripts the child adds run in the child's window, their URLs resolved against its document.
        serve("/frames/dynamic.html", R"(<html><body><script>
var inline = document.createElement('script');
inline.text = 'var addedInline = 1;';
document.body.appendChild(inline);
var file = document.createElement('script');
file.onload = function () {
    parent.postMessage({ kind: 'dynamic', depth: [typeof addedInline, typeof helper, typeof parent.addedInline, typeof parent.helper].join(' ') }, '*');
};
file.src = 'helper.js';
document.body.appendChild(file);
</script></body></html>)");
        // Frames itself: the nesting stops at once.
        serve("/frames/self.html", R"(<html><body><iframe src="self.html"></iframe></body></html>)");
        // A script of the child throws: the child window hears of it, the page does not.
        serve("/frames/throws.html", R"(<html><body><script>
var heard = [];
window.onerror = function (message) { heard.push('onerror ' + message); };
addEventListener('error', function (event) { heard.push('listener ' + event.message); });
</script><script>throw new Error('child broke');</script><script>
parent.postMessage({ kind: 'throws', depth: heard.join(' / ') }, '*');
</script></body></html>)");
        serve("/frames/inner.html",
            R"(<html><body><script>top.postMessage({ kind: 'inner', depth: parent.parent === top }, '*');</script></body></html>)");
        routes.Get("/missing.html", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("<html><body><p id='why'>not here</p></body></html>", "text/html");
        });
        // A child in a subfolder loads its own files: the page's folder has others of the same
        // names (and no image).
        serve("/frames/sub/urls.html", R"(<html><body><script>
var out = {};
function done() {
    if (Object.keys(out).length === 4)
        parent.results.urls = ['xhr', 'fetch', 'image', 'src'].map(function (k) { return k + ':' + out[k]; }).join(' ');
}
var xhr = new XMLHttpRequest();
xhr.open('GET', 'data.txt');
xhr.onload = function () { out.xhr = xhr.responseText; done(); };
xhr.send();
fetch('data.txt').then(function (r) { return r.text(); }).then(function (t) { out.fetch = t; done(); });
var img = new Image();
img.onload = function () { out.image = 'load'; done(); };
img.onerror = function () { out.image = 'error'; done(); };
img.src = 'img.png';
out.src = img.src.replace(location.origin, '');
var module = document.createElement('script');
module.type = 'module';
module.src = 'mod.js';
document.body.appendChild(module);
</script></body></html>)");
        auto text = [&routes](const char* path, const char* body, const char* type) {
            routes.Get(path, [body, type](const httplib::Request&, httplib::Response& response) {
                response.set_content(body, type);
            });
        };
        text("/data.txt", "top", "text/plain");
        text("/frames/sub/data.txt", "sub", "text/plain");
        text("/mod.js", "parent.results.module = 'top';", "application/javascript");
        text("/frames/sub/mod.js", "parent.results.module = 'sub';", "application/javascript");
        routes.Get("/frames/sub/img.png", [](const httplib::Request&, httplib::Response& response) {
            static const unsigned char kPixel[]
                = { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
                      0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00,
                      0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda,
                      0x63, 0xfc, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x05, 0x02, 0x00, 0x5f, 0xc8, 0xf1,
                      0xd2, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };
            response.set_content(
                std::string(reinterpret_cast<const char*>(kPixel), sizeof(kPixel)), "image/png");
        });
        // What a child's timer, animation frame and listeners throw is the child window's error.
        serve("/frames/errors.html", R"(<html><body><script>
var heard = [];
window.onerror = function (message) { heard.push(message.replace(/^Uncaught (Error: )?/, '')); report(); };
function report() {
    if (heard.length === 4)
        parent.results.errors = heard.sort().join(',');
}
setTimeout(function () { throw new Error('timeout'); }, 0);
requestAnimationFrame(function () { throw new Error('frame'); });
document.body.addEventListener('ping', function () { throw new Error('listener'); });
document.body.dispatchEvent(new Event('ping'));
addEventListener('message', function () { throw new Error('message'); });
postMessage('x', '*');
</script></body></html>)");
        // A child that writes to its console, navigated again by its own location.
        serve("/frames/console.html", R"(<html><body><script>
console.log('child says ' + location.pathname + location.search);
console.warn('child warns');
</script></body></html>)");
        ASSERT_TRUE(m_server.start());
    }

    void TearDown() override
    {
        m_runtime.destroy();
        EXPECT_EQ(vesko::CoreObject::liveCount(), m_liveBefore);
    }

    void start(const char* page)
    {
        m_runtime.start(m_server.url(page));
        ASSERT_TRUE(m_runtime.stepUntilReport("@onState", R"({"state":"starting"})"));
    }

    // Steps frames until `expression` is a non-empty text; "" when it never is.
    std::string waitFor(const std::string& expression)
    {
        const std::string code = "(function () { var v = " + expression
            + "; return v === undefined || v === null ? '' : String(v); })()";
        for (int i = 0; i < 3000; ++i) {
            std::string value = m_runtime.evaluate(code);
            if (!value.empty())
                return value;
            m_runtime.step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return "";
    }

    size_t m_liveBefore { 0 };
    vesko::test::LocalHttpServer m_server;
    vesko::test::HeadlessRuntime m_runtime;
};

TEST_F(IFramePageTest, AChildWindowWithAWebGLContextLoadsAgainAndAgain)
{
    start("/parent.html");
    EXPECT_EQ(m_runtime.evaluate("results.blank"), "true,true,true,1");
    // A child's script sees its document's location, whichever file the script came from.
    const std::string round = "true,true,%,0,true,/frames/child.html,true,true,true,true,true,true";
    std::string expected;
    for (int i = 1; i <= 6; ++i) {
        std::string line = round;
        line.replace(line.find('%'), 1, std::to_string(i));
        expected += (i > 1 ? " | " : "") + line;
    }
    EXPECT_EQ(waitFor("results.rounds"), expected);
    // The last child's interval runs; once the frame is navigated away, no old child ticks.
    EXPECT_NE(waitFor("window.childTicks"), "");
    m_runtime.evaluate("frame.src = 'about:blank'");
    waitFor("frame.contentDocument && frame.contentDocument.readyState === 'complete' ? 'yes' : ''");
    const std::string ticks = m_runtime.evaluate("String(childTicks)");
    m_runtime.step(3);
    m_runtime.advance(0.05);
    m_runtime.step(3);
    EXPECT_EQ(m_runtime.evaluate("String(childTicks)"), ticks);
    // The page's main canvas was never taken by a child's canvas.
    EXPECT_EQ(m_runtime.evaluate("String(document.getElementsByTagName('canvas').length)"), "0");
}

// What Chromium answers for these frames: a missing file loads the server's answer (and fires
// load); a local file is blocked, its frame stays empty and fires none.
TEST_F(IFramePageTest, FramesThatCannotLoadAndNestedFrames)
{
    start("/plain.html");
    m_runtime.evaluate(R"(
var messages = [];
window.addEventListener('message', function (event) { messages.push(event.data.kind + ' ' + event.data.depth); });
function frameTo(name, src) {
    var element = document.createElement('iframe');
    element.onload = function () {
        var doc = element.contentDocument;
        results[name] = 'load ' + (doc && doc.body ? 'body' : 'none') + ' '
            + (doc && doc.getElementById('why') ? doc.getElementById('why').getAttribute('id') : '-');
    };
    element.src = src;
    document.body.appendChild(element);
    return element;
}
frameTo('missing', 'missing.html');
var outside = frameTo('outside', 'file:///etc/passwd');
var selfFrame = frameTo('self', 'frames/self.html');
frameTo('nested', 'frames/nest.html');
frameTo('dynamic', 'frames/dynamic.html');
var pageErrors = 0;
window.addEventListener('error', function () { pageErrors++; });
frameTo('throws', 'frames/throws.html');
// Taken out while it loads: the frame goes, nothing of it runs later.
var gone = frameTo('removed', 'frames/child.html?round=0');
gone.remove();
)");
    EXPECT_EQ(waitFor("results.missing"), "load body why");
    EXPECT_EQ(waitFor("results.nested"), "load body -");
    EXPECT_EQ(waitFor("messages.length >= 3 ? messages.sort().join() + ' ' + pageErrors : ''"),
        "dynamic number string undefined undefined,inner true,throws onerror child broke / listener child "
        "broke 0");
    EXPECT_EQ(waitFor("results.attribute"), "true true load");
    m_runtime.step(5);
    EXPECT_EQ(m_runtime.evaluate(
                  "String(results.removed) + ' ' + String(gone.contentWindow) + ' ' + window.length"),
        "undefined null 6");
    // The page that frames itself loads once; its own frame stays empty.
    EXPECT_EQ(waitFor("results.self"), "load body -");
    EXPECT_EQ(m_runtime.evaluate("var inner = selfFrame.contentDocument.getElementsByTagName('iframe')[0];"
                                 "selfFrame.contentWindow.length + ' ' + inner.contentWindow.length + ' '"
                                 " + inner.contentDocument.getElementsByTagName('iframe').length"),
        "1 0 0");
    // A file the page may not load leaves the frame empty, without a load event (as Chromium).
    EXPECT_EQ(m_runtime.evaluate(
                  "String(results.outside) + ' ' + (outside.contentDocument.body ? 'body' : 'none')"),
        "undefined body");
}

// Messages between the windows, both ways: values made in either window are cloned (their
// constructors are each window's own), and each side sees the other as the source.
TEST_F(IFramePageTest, MessagesCarryValuesOfEitherWindow)
{
    start("/parent.html");
    waitFor("results.rounds");
    m_runtime.evaluate(R"js(
var child = frame.contentWindow, got = [];
child.eval("addEventListener('message', function (event) {"
    + " parent.results.down = [event.source === parent, event.data.n, event.origin === location.origin].join(); })");
child.postMessage({ n: 7 }, '/');
window.addEventListener('message', function (event) {
    var d = event.data;
    if (d.kind === 'values')
        results.up = [event.source === child, d.f instanceof Float32Array, d.f[1], d.b.byteLength, d.v.getUint8(1),
            d.d.getTime(), d.m.get(1), d.s.has(3), String(d.r), d.a[1].z].join();
});
child.eval("setTimeout(function () { parent.postMessage({ kind: 'values', f: new Float32Array([1, 2]), b: new ArrayBuffer(4),"
    + " v: new DataView(new Uint8Array([0, 9]).buffer), d: new Date(5), m: new Map([[1, 2]]), s: new Set([3]), r: /x/g,"
    + " a: [1, { z: 2 }] }, '*'); }, 0)");
)js");
    EXPECT_EQ(waitFor("results.down"), "true,7,true");
    EXPECT_EQ(waitFor("results.up"), "true,true,2,4,9,5,2,true,/x/g,2");
}

// A page that presents nothing (no main canvas) loads its frame again and again: what each old
// child held (its window, document, canvas and WebGL context) is released, not kept.
TEST_F(IFramePageTest, WhatANavigatedChildHeldIsReleased)
{
    start("/parent.html");
    waitFor("results.rounds");
    auto settle = [this]() {
        m_runtime.evaluate("frame.src = 'about:blank'");
        waitFor("frame.contentDocument && frame.contentDocument.readyState === 'complete' ? 'yes' : ''");
        // Past the frames a wrapper handed to a script is held, and past the collection that a
        // teardown asks for (iframe.js) with one more after it.
        for (int i = 0; i < 20; ++i) {
            m_runtime.step(1);
            m_runtime.collectGarbage();
        }
    };
    settle();
    const size_t before = vesko::CoreObject::liveCount();
    m_runtime.evaluate("var old = frame.contentWindow; rounds = 0; seen = []; again();");
    waitFor("seen.length >= 6 ? 'yes' : ''");
    m_runtime.evaluate(
        "var weak = [new WeakRef(frame.contentWindow), new WeakRef(frame.contentWindow.glContext),"
        " new WeakRef(frame.contentDocument.getElementById('c'))]; old = null;");
    settle();
    EXPECT_EQ(
        m_runtime.evaluate("weak.map(function (w) { return !!w.deref(); }).join()"), "false,false,false");
    EXPECT_EQ(vesko::CoreObject::liveCount(), before);
}

// A frame navigated again and again reaches a plateau: what each old child held is freed
// (documents, windows, rendering contexts and their GL objects), so the heap in use stops
// growing, and every new child's WebGL context draws after the old one was let go.
TEST_F(IFramePageTest, AFrameNavigatedAgainAndAgainReachesAPlateau)
{
    start("/navigating.html");
    // Stops the loop after `count` navigations, lets the collections that teardowns ask for
    // run, and reads the heap in use.
    auto checkpoint = [this](int count) {
        EXPECT_EQ(waitFor("navigations >= " + std::to_string(count) + " ? 'yes' : ''"), "yes");
        m_runtime.evaluate("halt = true; halted = false;");
        EXPECT_EQ(waitFor("halted ? 'yes' : ''"), "yes");
        for (int i = 0; i < 20; ++i) {
            m_runtime.step(1);
            m_runtime.collectGarbage();
        }
        const size_t bytes = liveHeapBytes();
        m_runtime.evaluate("halt = false; halted = false; next();");
        return bytes;
    };
    // The first twenty navigations warm what any page fills once (shader compiles, the HTTP
    // cache's tables, the driver's pools for a second GL context). Each checkpoint lets the old
    // child be collected, so the child after it borrows the GL context that one let go of.
    // About 30 s under the sanitizers: a navigation of a child with a WebGL context costs them
    // a few hundred milliseconds, and the growth is read over enough of them to tell a kept
    // document from noise.
    checkpoint(10);
    checkpoint(20);
    // Two spans of ten navigations: a kept child (megabytes: its window, document, context and
    // drawing buffer) or anything else each navigation leaves shows in both, where a step the
    // heap takes once (about 5.5 MB, now and then, in runs beside a test suite and alone) shows
    // in one. What a navigation may leave is a cache entry for its URL.
    const size_t early = checkpoint(30);
    const size_t middle = checkpoint(40);
    const size_t late = checkpoint(50);
    constexpr size_t kBoundPerNavigation = 64 * 1024;
    auto grown = [](size_t from, size_t to) { return to > from ? to - from : 0; };
    const size_t growth = std::min(grown(early, middle), grown(middle, late));
    EXPECT_LT(growth, 10 * kBoundPerNavigation)
        << "heap in use grew from " << early << " to " << middle << " to " << late;
    EXPECT_EQ(m_runtime.evaluate("bad.join(' | ')"), "");
}

// A child's console lines reach the runtime's log as the page's do, and its location navigates
// the frame again (reload, href, assign, replace), each navigation a new document with its load
// event, as in Chromium.
TEST_F(IFramePageTest, AChildsConsoleAndLocationNavigateAsInChromium)
{
    vesko::test::LogCapture log;
    start("/plain.html");
    m_runtime.evaluate(R"(
var loads = [];
var frame = document.createElement('iframe');
frame.onload = function () {
    var child = frame.contentWindow;
    loads.push(child.location.pathname + child.location.search);
    if (loads.length === 1)
        child.location.reload();
    else if (loads.length === 2)
        child.location.href = 'console.html?b';
    else if (loads.length === 3)
        child.location.assign('console.html?c');
    else if (loads.length === 4)
        child.location.replace('console.html?d');
    else
        results.loads = loads.join(' ') + ' ' + frame.getAttribute('src');
};
frame.src = 'frames/console.html';
document.body.appendChild(frame);
)");
    EXPECT_EQ(waitFor("results.loads"),
        "/frames/console.html /frames/console.html /frames/console.html?b /frames/console.html?c "
        "/frames/console.html?d frames/console.html");
    for (const char* line : { "child says /frames/console.html", "child says /frames/console.html?b",
             "child says /frames/console.html?d", "child warns" })
        EXPECT_TRUE(log.contains(line)) << line;
}

// A child's URLs, its errors and its frames' joining and leaving, against what headless Chromium
// answers for the same page: the child resolves against its own document, its callbacks' errors
// stay in its window, and window[i] follows the order the frames joined (Chromium's, also for a
// frame inserted before an earlier one).
TEST_F(IFramePageTest, AChildsURLsErrorsAndFramesAsInChromium)
{
    start("/plain.html");
    m_runtime.evaluate(R"(
var pageErrors = 0;
window.addEventListener('error', function () { pageErrors++; });
function frame(name, src) {
    var f = document.createElement('iframe');
    f.name = name;
    if (src)
        f.src = src;
    return f;
}
document.body.appendChild(frame('u', 'frames/sub/urls.html'));
document.body.appendChild(frame('e', 'frames/errors.html'));
var a = frame('a');
document.body.appendChild(a);
document.body.insertBefore(frame('b'), a);
function names() {
    var n = [];
    for (var i = 0; i < window.length; i++)
        n.push(window[i].name + '=' + frames[i].name);
    return n.join(' ');
}
results.order = names();
var box = document.createElement('div');
document.body.appendChild(box);
box.innerHTML = '<p><iframe name="h"></iframe></p>';
results.inner = window.length + ' ' + names();
box.innerHTML = '';
results.cleared = window.length + ' ' + names();
var fragment = document.createDocumentFragment();
fragment.appendChild(frame('f'));
box.appendChild(fragment);
results.fragment = window.length + ' ' + names();
box.removeChild(box.firstChild);
results.fragmentGone = window.length;
)");
    const struct {
        const char* name;
        const char* chromium;
    } kCases[] = {
        { "order", "u=u e=e a=a b=b" },
        { "inner", "5 u=u e=e a=a b=b h=h" },
        { "cleared", "4 u=u e=e a=a b=b" },
        { "fragment", "5 u=u e=e a=a b=b f=f" },
        { "fragmentGone", "4" },
        { "urls", "xhr:sub fetch:sub image:load src:/frames/sub/img.png" },
        { "module", "sub" },
        { "errors", "frame,listener,message,timeout" },
    };
    for (const auto& entry : kCases)
        EXPECT_EQ(waitFor(std::string("results.") + entry.name), entry.chromium) << entry.name;
    EXPECT_EQ(m_runtime.evaluate("String(pageErrors)"), "0");
    // Removed frames' WebGL contexts (the first borrows the screen's GL context, the second has
    // one of its own) are lost at once, their GL memory going with the document, and report
    // CONTEXT_LOST_WEBGL once.
    m_runtime.evaluate(
        "var glFrames = [frame('g', 'frames/child.html?round=0'), frame('k', 'frames/child.html?round=0')];"
        "glFrames.forEach(function (f) { document.body.appendChild(f); });");
    ASSERT_EQ(waitFor("glFrames.every(function (f) { return f.contentWindow && f.contentWindow.glContext; }) "
                      "? 'yes' : ''"),
        "yes");
    EXPECT_EQ(
        m_runtime.evaluate("glFrames.map(function (f) {"
                           "    var gl = f.contentWindow.glContext, before = gl.isContextLost();"
                           "    f.remove();"
                           "    return [before, gl.isContextLost(), gl.getError(), gl.getError()].join();"
                           "}).join(' ')"),
        "false,true,37442,0 false,true,37442,0");
}

} // namespace
