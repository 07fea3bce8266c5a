// Canvas text as games use it, from JavaScript in a whole headless runtime: measuring through the
// built-in adapter, and text drawn on an offscreen 2D canvas uploaded into a WebGL texture (how
// engines draw their labels).

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "platform/gl/EAGLLayer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/fonts/PinnedFonts.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"
#include "tests/support/runtime/TexturePage.h"

namespace vesko {
namespace {

const char* const kMeasurePage = R"(<html><body><script>
var canvas = document.createElement('canvas');
document.body.appendChild(canvas);
canvas.width = 64;
canvas.height = 64;
var ctx = canvas.getContext('2d');
console.log('page ready');
</script></body></html>)";

// A page whose style sheet declares a font of the game's server.
const char* const kFontFacePage = R"(<html><head><link rel="stylesheet" href="fonts/fonts.css"><style>
body { margin: 0 }
@font-face {
  font-family: "Rule Mono";
  src: url("fonts/mono.ttf") format("truetype");
}
@font-face { font-family: Woff Mono; src: url(fonts/mono.woff) format("woff") }
</style></head><body><script>
var canvas = document.createElement('canvas');
var ctx = canvas.getContext('2d');
console.log('page ready');
</script></body></html>)";

// Faces of one family with different stretch descriptors: each case loads its faces (the
// game's mono font or the minimal one, whose "A" is wider) under a family of its own, sets the
// font as it says and reports which file drew.
const char* const kStretchPage = R"JS(<html><body><script>
var cases = [
  [[['mono', 'normal'], ['minimal', 'condensed']], "ctx.font = '20px F'; ctx.fontStretch = 'condensed'"],
  [[['minimal', 'expanded'], ['mono', 'normal'], ['minimal', 'condensed']], "ctx.font = '20px F'"],
  [[['mono', 'normal'], ['minimal', 'ultra-expanded']], "ctx.font = 'ultra-expanded 20px F'"],
  [[['mono', 'normal'], ['minimal', 'condensed']], "ctx.fontStretch = 'condensed'; ctx.font = '20px F'"],
  [[['mono', 'ultra-condensed'], ['minimal', 'expanded']], "ctx.font = '20px F'; ctx.fontStretch = 'semi-condensed'"],
  [[['mono', 'ultra-condensed'], ['minimal', 'ultra-expanded']], "ctx.font = '20px F'; ctx.fontStretch = 'semi-expanded'"],
  [[['mono', 'ultra-condensed'], ['minimal', 'semi-condensed'], ['mono', 'expanded']], "ctx.font = '20px F'"],
  [[['minimal', 'semi-expanded'], ['mono', 'ultra-expanded']], "ctx.font = '20px F'; ctx.fontStretch = 'condensed'"],
  [[['mono', 'normal'], ['minimal', '75%']], "ctx.font = '20px F'; ctx.fontStretch = 'condensed'"],
  [[['mono', 'normal'], ['minimal', '50% 80%']], "ctx.font = '20px F'; ctx.fontStretch = 'extra-condensed'"],
  [[['mono', 'normal'], ['minimal', 'condensed']], "ctx.font = '20px F'; ctx.save(); ctx.fontStretch = 'condensed'; ctx.restore()"],
];
var drawn = [];
function run(i) {
  if (i === cases.length) {
    window.answer = drawn.join('|');
    return;
  }
  var family = 'F' + i;
  Promise.all(cases[i][0].map(function (face) {
    var f = new FontFace(family, 'url(fonts/' + face[0] + '.ttf)');
    f.stretch = face[1];
    document.fonts.add(f);
    return f.load();
  })).then(function () {
    var ctx = document.createElement('canvas').getContext('2d');
    eval(cases[i][1].replace(/\bF\b/g, family));
    drawn.push(ctx.measureText('A').width > 13 ? 'minimal' : 'mono');
    run(i + 1);
  });
}
console.log('page ready');
run(0);
</script></body></html>)JS";

// Text drawn in a direction or language, each case beside a reference drawn in plain
// left-to-right text on a canvas of its own: the answer is whether the two drew alike.
const char* const kDirectionPage = R"JS(<html><head><style>
.styled { direction: rtl; }
</style></head><body><div id="host"></div><script>
var host = document.getElementById('host');
function canvas(attributes, connected) {
  var c = document.createElement('canvas');
  c.width = 200;
  c.height = 40;
  Object.keys(attributes || {}).forEach(function (name) { c.setAttribute(name, attributes[name]); });
  if (connected !== false)
    host.appendChild(c);
  return c;
}
function pixels(c) { return Array.prototype.join.call(c.getContext('2d').getImageData(0, 0, 200, 40).data); }
function draw(ctx, text, x, y) { ctx.font = '20px Mono'; ctx.fillText(text, x, y || 30); }
function rightAligned(r, text, x) { r.textAlign = 'right'; draw(r, text, x); }
// An OffscreenCanvas's context made while the document's dir is `dir`.
function offscreenContext(dir) {
  if (dir)
    document.documentElement.setAttribute('dir', dir);
  var context = new OffscreenCanvas(200, 40).getContext('2d');
  document.documentElement.removeAttribute('dir');
  return context;
}
// [name, test drawing, reference drawing, the test canvas's attributes (or what makes its
// context), whether it is in the document]
var cases = [
  ['rtl left', function (t) { t.direction = 'rtl'; t.textAlign = 'left'; draw(t, 'Hi there!', 100); },
               function (r) { r.textAlign = 'left'; draw(r, '!Hi there', 100); }],
  ['rtl start', function (t) { t.direction = 'rtl'; draw(t, 'Hi there!', 100); },
                function (r) { rightAligned(r, '!Hi there', 100); }],
  ['rtl end', function (t) { t.direction = 'rtl'; t.textAlign = 'end'; draw(t, 'Hi there!', 100); },
              function (r) { draw(r, '!Hi there', 100); }],
  ['rtl center', function (t) { t.direction = 'rtl'; t.textAlign = 'center'; draw(t, '(Hi)?', 100); },
                 function (r) { r.textAlign = 'center'; draw(r, '?(Hi)', 100); }],
  ['rtl numbers', function (t) { t.direction = 'rtl'; draw(t, '123 ABC', 190); },
                  function (r) { rightAligned(r, 'ABC 123', 190); }],
  ['ltr hebrew', function (t) { draw(t, 'ab \u05d0\u05d1\u05d2!', 10); },
                 function (r) { draw(r, '\u202dab \u05d2\u05d1\u05d0!', 10); }],
  ['rtl hebrew', function (t) { t.direction = 'rtl'; draw(t, 'ab \u05d0\u05d1\u05d2!', 190); },
                 function (r) { rightAligned(r, '\u202d!\u05d2\u05d1\u05d0 ab', 190); }],
  ['canvas dir', function (t) { draw(t, 'Hi!', 100); }, function (r) { rightAligned(r, '!Hi', 100); }, { dir: 'rtl' }],
  ['sheet over dir', function (t) { draw(t, 'Hi!', 100); }, function (r) { rightAligned(r, '!Hi', 100); },
                     { dir: 'ltr', 'class': 'styled' }],
  ['document dir', function (t) {
                     document.documentElement.setAttribute('dir', 'rtl');
                     draw(t, 'Hi!', 100);
                     document.documentElement.removeAttribute('dir');
                   }, function (r) { rightAligned(r, '!Hi', 100); }],
  ['dir changed', function (t) { draw(t, 'Hi!', 100, 15); t.canvas.setAttribute('dir', 'ltr'); draw(t, 'Hi!', 100, 35); },
                  function (r) { r.textAlign = 'right'; draw(r, '!Hi', 100, 15); r.textAlign = 'left'; draw(r, 'Hi!', 100, 35); },
                  { dir: 'rtl' }],
  ['disconnected', function (t) { draw(t, 'Hi!', 100); }, function (r) { rightAligned(r, '!Hi', 100); }, { dir: 'rtl' }, false],
  ['offscreen document dir', function (t) { draw(t, 'Hi!', 100); }, function (r) { rightAligned(r, '!Hi', 100); },
                             function () { return offscreenContext('rtl'); }],
  ['offscreen dir set later', function (t) {
                                document.documentElement.setAttribute('dir', 'rtl');
                                draw(t, 'Hi!', 100);
                                document.documentElement.removeAttribute('dir');
                              }, function (r) { draw(r, 'Hi!', 100); }, function () { return offscreenContext(''); }],
  ['measured', function (t) {
                 t.direction = 'rtl';
                 t.font = '20px Mono';
                 t.fillRect(100 - t.measureText('Hi!').actualBoundingBoxLeft, 0, 1, 1);
               }, function (r) {
                 r.font = '20px Mono';
                 r.textAlign = 'right';
                 r.fillRect(100 - r.measureText('!Hi').actualBoundingBoxLeft, 0, 1, 1);
               }],
  ['lang changed', function (t) {
                     t.font = '40px "Noto Sans CJK JP"';
                     t.fillText('\u76f4', 0, 36);
                     t.canvas.setAttribute('lang', 'zh-CN');
                     t.fillText('\u76f4', 50, 36);
                   }, function (r) {
                     r.font = '40px "Noto Sans CJK JP"';
                     r.lang = 'ja';
                     r.fillText('\u76f4', 0, 36);
                     r.lang = 'zh-CN';
                     r.fillText('\u76f4', 50, 36);
                   }, { lang: 'ja' }],
  ['languages differ', function (t) { t.font = '40px "Noto Sans CJK JP"'; t.lang = 'ja'; t.fillText('\u76f4', 0, 36); },
                       function (r) { r.font = '40px "Noto Sans CJK JP"'; r.lang = 'zh-CN'; r.fillText('\u76f4', 0, 36); }],
  ['ltr differs', function (t) { draw(t, 'Hi!', 100); }, function (r) { rightAligned(r, '!Hi', 100); }],
];
var face = new FontFace('Mono', 'url(fonts/mono.ttf)');
document.fonts.add(face);
console.log('page ready');
face.load().then(function () {
  window.answer = cases.map(function (c) {
    var t = typeof c[3] === 'function' ? c[3]() : canvas(c[3], c[4]).getContext('2d');
    var r = canvas().getContext('2d');
    c[1](t);
    c[2](r);
    return c[0] + ': ' + (pixels(t.canvas) === pixels(r.canvas) ? 'same' : 'differs');
  }).join('|');
});
</script></body></html>)JS";

// White text on a transparent 128 x 32 offscreen canvas, drawn over the whole 64 x 64 WebGL
// canvas (texture row 0 at the bottom of the quad, as WebGL uploads it).
const std::string kLabelPage = test::offscreenCanvasTexturePage(64, R"(
var source = document.createElement('canvas');
source.width = 128;
source.height = 32;
var c2 = source.getContext('2d');
c2.font = 'bold 28px Arial';
c2.fillStyle = '#ffffff';
c2.textBaseline = 'top';
c2.fillText('Hi', 2, 2);
)");

uint32_t bigEndian32(const std::string& bytes, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24
        | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16
        | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8
        | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
}

void appendBigEndian(std::string& out, uint32_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// The font as a WOFF file (its tables stored as they are, which WOFF allows), the way web
// fonts are served.
std::string woffOf(const std::string& sfnt)
{
    const uint32_t count
        = static_cast<uint32_t>(static_cast<uint8_t>(sfnt[4])) << 8 | static_cast<uint8_t>(sfnt[5]);
    std::string directory;
    std::string tables;
    const uint32_t start = 44 + 20 * count;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record = 12 + 16 * static_cast<size_t>(i);
        const uint32_t offset = bigEndian32(sfnt, record + 8);
        const uint32_t length = bigEndian32(sfnt, record + 12);
        directory += sfnt.substr(record, 4);
        appendBigEndian(directory, start + static_cast<uint32_t>(tables.size()), 4);
        appendBigEndian(directory, length, 4);
        appendBigEndian(directory, length, 4);
        appendBigEndian(directory, bigEndian32(sfnt, record + 4), 4);
        tables += sfnt.substr(offset, length);
        tables.append((4 - tables.size() % 4) % 4, '\0');
    }
    std::string woff = "wOFF";
    appendBigEndian(woff, bigEndian32(sfnt, 0), 4);
    appendBigEndian(woff, start + static_cast<uint32_t>(tables.size()), 4);
    appendBigEndian(woff, count, 2);
    appendBigEndian(woff, 0, 2);
    appendBigEndian(woff, static_cast<uint32_t>(12 + 16 * count + tables.size()), 4);
    appendBigEndian(woff, 1, 2);
    appendBigEndian(woff, 0, 2);
    woff.append(20, '\0');
    return woff + directory + tables;
}

class CanvasTextPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::pinFonts();
        serve("/measure.html", kMeasurePage);
        serve("/label.html", kLabelPage);
        serve("/fontface.html", kFontFacePage);
        serve("/stretch.html", kStretchPage);
        serve("/direction.html", kDirectionPage);
        std::ifstream file(test::kDejaVuSansMono, std::ios::binary);
        std::string font((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        m_server.routes().Get(
            "/fonts/mono.ttf", [font](const httplib::Request&, httplib::Response& response) {
                response.set_content(font, "font/ttf");
            });
        // A style sheet of the game's, whose font is named relative to the sheet.
        serve("/fonts/fonts.css", "@font-face { font-family: 'Sheet Mono'; src: url(mono.ttf); }");
        m_server.routes().Get(
            "/fonts/mono.woff", [woff = woffOf(font)](const httplib::Request&, httplib::Response& response) {
                response.set_content(woff, "font/woff");
            });
        // The smallest TrueType font browsers take, and it without its name table, which they
        // refuse.
        std::ifstream minimalFile(
            std::string(VESKO_SOURCE_DIR) + "/tests/rt2/graphics/text/fonts/minimal.ttf", std::ios::binary);
        const std::string minimal(
            (std::istreambuf_iterator<char>(minimalFile)), std::istreambuf_iterator<char>());
        m_server.routes().Get(
            "/fonts/minimal.ttf", [minimal](const httplib::Request&, httplib::Response& response) {
                response.set_content(minimal, "font/ttf");
            });
        // Files that hold no font: bytes of no format, nothing, and text.
        std::string garbage;
        for (uint32_t i = 0, x = 12345; i < 4096; ++i, x = x * 1103515245 + 12345)
            garbage += static_cast<char>(x >> 24);
        for (const auto& [path, body] :
            { std::pair<std::string, std::string> { "/fonts/garbage.ttf", garbage },
                { "/fonts/empty.ttf", "" }, { "/fonts/text.ttf", "hello, this is text\n" } }) {
            m_server.routes().Get(path, [body = body](const httplib::Request&, httplib::Response& response) {
                response.set_content(body, "font/ttf");
            });
        }
        ASSERT_TRUE(m_server.start());
    }

    void serve(const std::string& path, std::string page)
    {
        m_server.routes().Get(path, [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page, "text/html");
        });
    }

    void open(test::HeadlessRuntime& runtime, const std::string& path)
    {
        runtime.start(m_server.url(path));
        ASSERT_TRUE(
            test::pumpUntil([&] { return m_log.contains("page ready"); }, [&] { runtime.step(); }, 10.0))
            << "the page did not run";
    }

    test::LogCapture m_log;
    test::LocalHttpServer m_server;
};

TEST_F(CanvasTextPageTest, ScriptsMeasureWithTheMappedFonts)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/measure.html");
    // Three ideographs of one em; Chinese text in a Latin family falls back to the CJK face.
    EXPECT_EQ(runtime.evaluate("ctx.font = '20px \xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91'; "
                               "ctx.measureText('\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97').width"),
        "60");
    EXPECT_EQ(runtime.evaluate(
                  "ctx.font = '20px Arial'; ctx.measureText('\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97').width"),
        "60");
    // Liberation Sans at 20 px: (1479 + 1139 + 455 + 455 + 1139) / 2048 x 20.
    EXPECT_NEAR(std::stod(runtime.evaluate("ctx.measureText('Hello').width")), 4667.0 * 20 / 2048, 1e-4);
    EXPECT_EQ(runtime.evaluate("ctx.font = '0px Arial'; ctx.measureText('Hello').width"), "0");
    // vesko_native's height of a font: its ascent and descent.
    EXPECT_NEAR(std::stod(runtime.evaluate("vesko_native.getTextHeight('Arial', 'x', 20, false, false)")),
        (1854.0 + 434.0) * 20 / 2048, 1e-4);
}

// Fonts of @font-face rules (of style elements and linked style sheets) and of FontFace objects
// (TrueType or WOFF) are downloaded, and document.fonts.ready waits for them; the canvas font then
// finds them by family name (in any case) anywhere in its list. A face that cannot be downloaded,
// or whose bytes hold no font (failed at once, as Chromium fails them), leaves the fallback. (A face added to
// document.fonts loads at once, where a browser waits until a page uses it.)
TEST_F(CanvasTextPageTest, FontFacesDownloadBeforeTheFontsAreReady)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/fontface.html");
    EXPECT_EQ(runtime.evaluate(R"(
        var face = new FontFace('Game Font', 'url("fonts/mono.ttf") format("truetype")');
        var gone = new FontFace('Gone', 'url(fonts/missing.ttf)');
        var bytes = new FontFace('Bytes', new ArrayBuffer(8));
        var outcome = [];
        var events = [];
        document.fonts.addEventListener('loadingdone', function (event) {
            events.push('done:' + event.fontfaces.map(function (f) { return f.family; }).sort().join());
        });
        document.fonts.onloadingerror = function (event) { events.push('error:' + event.fontfaces[0].family); };
        var late = document.createElement('canvas').getContext('2d');
        late.font = '20px "Game Font"';
        document.fonts.add(face);
        gone.load().catch(function (error) { outcome.push(error.name); });
        bytes.load().catch(function (error) { outcome.push(error.name); });
        var before = [gone.status, bytes.status].join('|');
        document.fonts.ready.then(function () {
            ctx.font = '20px "Rule Mono"';
            outcome.push(ctx.measureText('MM').width);
            ctx.font = '20px "Unknown", "Game Font", serif';
            outcome.push(ctx.measureText('M').width, face.status, gone.status, document.fonts.size);
            outcome.push(Array.from(document.fonts).map(function (f) { return f.family; }).sort().join());
            ctx.font = '20px rule MONO';
            outcome.push(ctx.measureText('M').width);
            ctx.font = '20px "Woff Mono"';
            outcome.push(ctx.measureText('M').width);
            ctx.font = '20px "Sheet Mono"';
            outcome.push(ctx.measureText('M').width);
            // A context whose font named the family before its face loaded draws with it now.
            outcome.push(late.measureText('M').width);
            ctx.font = '20px Gone';
            outcome.push(ctx.measureText('M').width < 24 ? 'fallback' : 'wrong');
            outcome.done = true;
        });
        before
    )"),
        "loading|error");
    ASSERT_TRUE(test::pumpUntil(
        [&] { return runtime.evaluate("String(outcome.done)") == "true"; }, [&] { runtime.step(); }, 10.0));
    EXPECT_EQ(
        runtime.evaluate("events.join(' ')"), "done:Game Font,Rule Mono,Sheet Mono,Woff Mono error:Gone");
    // DejaVu Sans Mono advances every character by 1233 of 2048 units.
    EXPECT_EQ(runtime.evaluate("outcome.join('|')"),
        "SyntaxError|NetworkError|24.08203125|12.041015625|loaded|error|4|Game Font,Rule Mono,Sheet "
        "Mono,Woff Mono|12.041015625|12.041015625|"
        "12.041015625|12.041015625|fallback");
}

// A face whose file downloads but holds no font fails as a browser fails it: a NetworkError,
// status "error", and document.fonts' loadingerror naming it (headless Chromium gives exactly
// these lines for the same files).
TEST_F(CanvasTextPageTest, AFaceWhoseFileHoldsNoFontFailsToLoad)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/fontface.html");
    // The page's own faces first, so that the events name only these.
    runtime.evaluate("var settled = false; document.fonts.ready.then(function () { settled = true; });");
    ASSERT_TRUE(test::pumpUntil(
        [&] { return runtime.evaluate("String(settled)") == "true"; }, [&] { runtime.step(); }, 10.0));
    runtime.evaluate(R"(
        var log = [];
        function families(event) { return event.fontfaces.map(function (f) { return f.family; }).sort().join(); }
        document.fonts.addEventListener('loadingdone', function (e) { log.push('loadingdone:' + families(e)); });
        document.fonts.addEventListener('loadingerror', function (e) { log.push('loadingerror:' + families(e)); });
        var faces = ['garbage', 'empty', 'text', 'mono'].map(function (name) {
            return new FontFace(name, 'url(fonts/' + name + '.ttf)');
        });
        faces.forEach(function (face) { document.fonts.add(face); });
        var outcome = null;
        Promise.all(faces.map(function (face) {
            return face.load().then(function () { return face.family + ' ok ' + face.status; },
                function (error) { return face.family + ' ' + error.name + ' ' + face.status; });
        })).then(function (lines) { return document.fonts.ready.then(function () { outcome = lines; }); });
    )");
    ASSERT_TRUE(test::pumpUntil([&] { return runtime.evaluate("String(outcome !== null)") == "true"; },
        [&] { runtime.step(); }, 10.0));
    runtime.step(2);
    EXPECT_EQ(runtime.evaluate("outcome.join('|')"),
        "garbage NetworkError error|empty NetworkError error|text NetworkError error|mono ok loaded");
    EXPECT_EQ(runtime.evaluate("log.join(' ')"), "loadingdone:mono loadingerror:empty,garbage,text");
    // The failed family draws with the fallback, as an unknown one does.
    EXPECT_EQ(runtime.evaluate("ctx.font = '20px garbage'; var a = ctx.measureText('Mw').width; "
                               "ctx.font = '20px unknown'; String(a === ctx.measureText('Mw').width)"),
        "true");
}

// The smallest TrueType font loads from every source browsers take: its URL, a data: URL, a
// blob: URL and its bytes (an ArrayBuffer or a view), and measures with its own advances ("A" is
// 700 units of a 1000-unit em). Headless Chromium gives these lines for the same page.
TEST_F(CanvasTextPageTest, AMinimalTrueTypeFontLoadsFromEverySource)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/fontface.html");
    runtime.evaluate(R"(
        var lines = null;
        var request = new XMLHttpRequest();
        request.open('GET', 'fonts/minimal.ttf');
        request.responseType = 'arraybuffer';
        request.onload = function () {
            var bytes = new Uint8Array(request.response);
            var binary = '';
            bytes.forEach(function (b) { binary += String.fromCharCode(b); });
            var sources = {
                url: 'url(fonts/minimal.ttf)',
                data: 'url(data:font/ttf;base64,' + btoa(binary) + ')',
                blob: 'url(' + URL.createObjectURL(new Blob([bytes], { type: 'font/ttf' })) + ')',
                buffer: bytes.buffer,
                view: new Uint8Array(bytes)
            };
            Promise.all(Object.keys(sources).map(function (name) {
                var face = new FontFace('Min ' + name, sources[name]);
                return face.load().then(function () {
                    ctx.font = '40px "Min ' + name + '"';
                    return name + ' ' + face.status + ' ' + Math.round(ctx.measureText('AA').width);
                }, function (error) { return name + ' ' + error.name; });
            })).then(function (all) { lines = all; });
        };
        request.send();
    )");
    ASSERT_TRUE(test::pumpUntil(
        [&] { return runtime.evaluate("String(lines !== null)") == "true"; }, [&] { runtime.step(); }, 10.0));
    EXPECT_EQ(runtime.evaluate("lines.join('|')"),
        "url loaded 56|data loaded 56|blob loaded 56|buffer loaded 56|view loaded 56");
    // Bytes that hold no font fail as Chromium fails them.
    runtime.evaluate("var garbage = null; new FontFace('G', new Uint8Array([1, 2, 3])).loaded.then(null,"
                     " function (e) { garbage = e.name + ': ' + e.message; });");
    ASSERT_TRUE(test::pumpUntil(
        [&] { return runtime.evaluate("String(garbage)") != "null"; }, [&] { runtime.step(); }, 10.0));
    EXPECT_EQ(runtime.evaluate("garbage"), "SyntaxError: Invalid font data in ArrayBuffer.");
}

// A family's faces of several widths: the font's stretch, or fontStretch after it, picks the face
// as CSS font matching does (a face covering the width, else narrower faces first up to normal
// and wider ones first beyond it; keywords, percentages and ranges), and setting the font again
// or restoring puts the width back. Headless Chromium draws with the same files.
TEST_F(CanvasTextPageTest, FacesOfAFamilyAreChosenByWidth)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/stretch.html");
    ASSERT_TRUE(test::pumpUntil(
        [&] { return runtime.evaluate("typeof answer") == "string"; }, [&] { runtime.step(); }, 10.0));
    EXPECT_EQ(runtime.evaluate("answer"),
        "minimal|mono|minimal|mono|mono|minimal|minimal|minimal|minimal|minimal|mono");
}

// Right-to-left text is ordered by the bidirectional algorithm and aligned from the right
// (start and end flipped); inherit takes the canvas's direction from a style sheet over its dir
// attribute, from the document, from a disconnected canvas's own attribute, and as it is when each text is
// drawn, as it takes the canvas's lang; an OffscreenCanvas's from the document as it was when its
// context was made. Headless Chromium answers the same for every
// case, the two controls that must differ included.
TEST_F(CanvasTextPageTest, TextTakesItsDirectionAndLanguageAsBrowsersDo)
{
    test::HeadlessRuntime runtime;
    open(runtime, "/direction.html");
    ASSERT_TRUE(test::pumpUntil(
        [&] { return runtime.evaluate("typeof answer") == "string"; }, [&] { runtime.step(); }, 10.0));
    EXPECT_EQ(runtime.evaluate("answer"),
        "rtl left: same|rtl start: same|rtl end: same|rtl center: same|rtl numbers: same|ltr hebrew: same|"
        "rtl hebrew: same|canvas dir: same|sheet over dir: same|document dir: same|dir changed: same|"
        "disconnected: same|offscreen document dir: same|offscreen dir set later: same|measured: same|lang "
        "changed: same|languages differ: differs|ltr differs: "
        "differs");
}

TEST_F(CanvasTextPageTest, OffscreenCanvasTextShowsInTheWebGLFrame)
{
    test::HeadlessRuntime runtime(test::HeadlessRuntime::ScreenSize { 64, 64, 1 });
    open(runtime, "/label.html");
    runtime.step(3);
    const platform::EAGLFrame& frame = runtime.layer().lastFrame();
    ASSERT_EQ(frame.width, 64);
    ASSERT_EQ(frame.height, 64);
    // The label's 128 x 32 pixels fill the frame: x halves, y doubles; its top row (texture row 0)
    // is at the bottom of the GL frame, so canvas row r is frame row (GL, bottom up) 2 r.
    int ink = 0;
    int inkOutsideText = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool lit = (frame.pixel(x, y) >> 24) > 128;
            const int labelX = x * 2;
            const int labelRow = y / 2;
            // "Hi" in bold 28 px starts at x 2 and is about 32 px wide; its glyphs stand
            // between the ascent line at row 2 and the baseline at about row 28.
            const bool insideText = labelX >= 2 && labelX < 40 && labelRow >= 2 && labelRow < 32;
            ink += lit;
            inkOutsideText += lit && !insideText;
        }
    }
    EXPECT_GT(ink, 150) << "the text shows";
    EXPECT_EQ(inkOutsideText, 0);
}

} // namespace
} // namespace vesko
