// The browser APIs that game engines reach for at start-up, in the whole runtime: URLs, the
// window's names for itself, promise timing, the document's elements and boxes, script types,
// fetch and its companions, and the pointer, mouse and visibility events.

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "platform/foundation/FileIO.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"
#include "rt2/core/Base64.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "tests/support/TempHome.h"
#include "tests/support/builtin/PageHarness.h"
#include "tests/support/media/MediaFixtures.h"

namespace vesko {
namespace {

// Wraps a test script in a whole page: the optional head markup first, then the assert.js helper,
// then a 64x32 canvas with id "stage", then the script inline in the body. The script comes after
// the canvas in parse order, so getElementById('stage') finds it while the script runs. The script
// text is pasted in raw, so a "</script>" inside it ends the inline script at that point; the
// module-loader test uses this to open a second script element of its own.
std::string page(const std::string& script, const std::string& head = "")
{
    // head is a std::string, so the first literal joins it through std::string's operator+. The
    // helper's src is root-relative ("/test/assert.js"), so a base element passed as head does not
    // move it. For page("x") the page ends
    // "...height=\"32\"></canvas><script>\nx\n</script></body></html>".
    return "<!DOCTYPE html><html><head>" + head
        + "<script src=\"/test/assert.js\"></script></head><body>"
          "<canvas id=\"stage\" width=\"64\" height=\"32\"></canvas><script>\n"
        + script + "\n</script></body></html>";
}

// A 1x1 PNG.
const char* const kPixelPng
    = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Each row goes through new URL(input, base) and is compared by href. A TypeError maps to null and
// any other error to 'other error', so a wrong kind of failure never matches a row. Worked row:
// '../b/./c.js?x=1#f' against /games/a/index.html drops index.html, leaves a/ through '..', skips
// '.', and gives /games/b/c.js with the query and fragment kept. After the table, one URL object
// is read by component, edited through searchParams and its setters, and serialised by
// JSON.stringify.
TEST(BrowserApiPage, UrlsParseResolveAndSerializeAsTheStandardSays)
{
    test::PageHarness harness;
    // The page is served under /games/a/, so the last check, resolving 'img/a.png' against
    // document.baseURI, has to land in /games/a/img/, as a loader resolving asset paths from the
    // page would.
    harness.addPage("/games/a/index.html", page(R"JS(
        // [input, base, href] with href null for a TypeError.
        var cases = [
            ['img/a.png', 'http://h.test/games/a/index.html', 'http://h.test/games/a/img/a.png'],
            ['../b/./c.js?x=1#f', 'http://h.test/games/a/index.html', 'http://h.test/games/b/c.js?x=1#f'],
            ['/root', 'https://h.test:8443/x/y', 'https://h.test:8443/root'],
            ['//cdn.test/lib.js', 'https://h.test/', 'https://cdn.test/lib.js'],
            ['?q', 'http://h.test/p/f?old#h', 'http://h.test/p/f?q'],
            ['#top', 'http://h.test/p/f?old', 'http://h.test/p/f?old#top'],
            ['HTTP://H.Test:80/A B', undefined, 'http://h.test/A%20B'],
            ['http://u:p@h.test:81/', undefined, 'http://u:p@h.test:81/'],
            ['http:\\\\h.test\\a\\..\\b', undefined, 'http://h.test/b'],
            ['https://h.test/%7Efoo/é', undefined, 'https://h.test/%7Efoo/%C3%A9'],
            ['blob:http://h.test/1234', undefined, 'blob:http://h.test/1234'],
            ['data:text/plain,hi there', undefined, 'data:text/plain,hi there'],
            ['mailto:a@b.test', undefined, 'mailto:a@b.test'],
            ['file:///tmp/x/../y', undefined, 'file:///tmp/y'],
            ['http:/x', 'http://h.test/a/b', 'http://h.test/x'],
            ['http://b\u00fccher.test/', undefined, 'http://xn--bcher-kva.test/'],
            ['http://127.1/', undefined, 'http://127.0.0.1/'],
            ['http://0x7f.0.0.1/', undefined, 'http://127.0.0.1/'],
            ['http://1.2.3.256/', undefined, null],
            ['relative/only', undefined, null],
            ['http://', undefined, null],
            ['http://h.test:99999/', undefined, null],
            ['http://h est/', undefined, null]
        ];
        cases.forEach(function (c) {
            var got;
            try { got = new URL(c[0], c[1]).href; } catch (e) { got = e instanceof TypeError ? null : 'other error'; }
            test.equal(got, c[2], c[0] + ' against ' + c[1]);
        });

        var u = new URL('https://user:pw@Example.test:8080/p/q.html?a=1&b=two+words#frag');
        test.equal([u.protocol, u.username, u.password, u.host, u.hostname, u.port, u.pathname, u.search, u.hash,
            u.origin].join('|'), 'https:|user|pw|example.test:8080|example.test|8080|/p/q.html|?a=1&b=two+words|#frag|https://example.test:8080', 'components');
        test.equal(u.searchParams.get('b'), 'two words', 'search parameters decode +');
        u.searchParams.append('c', 'x y&z');
        test.equal(u.search, '?a=1&b=two+words&c=x+y%26z', 'parameters write back into the URL');
        u.port = '443';
        test.equal(u.host, 'example.test', 'the default port drops');
        u.pathname = 'new path';
        u.hash = '';
        u.protocol = 'http';
        u.hostname = 'other.test';
        test.equal(u.href, 'http://user:pw@other.test/new%20path?a=1&b=two+words&c=x+y%26z', 'setters');
        u.search = '?z=9';
        test.equal(u.searchParams.get('z') + ' ' + u.searchParams.has('a'), '9 false', 'search replaces the parameters');
        test.equal(JSON.stringify({ u: u }), '{"u":"http://user:pw@other.test/new%20path?z=9"}', 'toJSON');
        test.equal(String(new URL('x', new URL('http://h.test/a/b'))), 'http://h.test/a/x', 'a URL as base');

        var params = new URLSearchParams({ b: '2', a: '1' });
        params.append('a', '0');
        params.sort();
        test.equal(params.toString(), 'a=1&a=0&b=2', 'a stable sort');
        test.equal(params.getAll('a').join() + ' ' + params.size, '1,0 3', 'getAll and size');
        test.equal(Array.from(new URLSearchParams('?x=%20&y')).join(';'), 'x, ;y,', 'iteration');
        params.delete('a');
        test.equal(params.toString(), 'b=2', 'delete');

        test.equal(document.URL, location.href, 'document.URL');
        test.equal(location.origin, location.protocol + '//' + location.host, 'location.origin');
        test.equal(document.baseURI, location.href, 'baseURI without a base element');
        test.equal(new URL('img/a.png', document.baseURI).pathname, '/games/a/img/a.png', 'pixi-style resolution');
        test.finish();
    )JS"));
    // ASSERT_TRUE returns from the test when the run reports failure, so expectClean is reached
    // only for a page that ran.
    ASSERT_TRUE(harness.run("/games/a/index.html"));
    // Called after each run in this file except the <img> test, which reads the harness's failures
    // one by one instead.
    harness.expectClean();
}

// The base href "../assets/v2/" resolves against /games/index.html: dropping index.html leaves
// /games/, '..' climbs to /, and the result is /assets/v2/. document.baseURI has to follow it,
// while document.URL and location keep the page's own address.
TEST(BrowserApiPage, ABaseElementGivesTheDocumentItsBaseUrl)
{
    test::PageHarness harness;
    // The base element goes in as page()'s head argument, so it comes before every script on the
    // page, including the one that runs the checks.
    harness.addPage("/games/index.html",
        page(R"JS(
        test.equal(document.baseURI, location.origin + '/assets/v2/', 'baseURI');
        test.equal(document.URL, location.origin + '/games/index.html', 'document.URL stays the page');
        test.equal(new URL('a.png', document.baseURI).pathname, '/assets/v2/a.png', 'resolution');
        test.equal(location.pathname + location.search + location.hash, '/games/index.html', 'location');
        test.finish();
    )JS",
            "<base href=\"../assets/v2/\">"));
    ASSERT_TRUE(harness.run("/games/index.html"));
    harness.expectClean();
}

// Two object URLs, one of PNG bytes and one of a JSON File, are loaded through XHR, fetch, Image
// and createImageBitmap. done() finishes the test only on its sixth call, one per branch: the XHR,
// the fetch chain that also revokes its URL, the copy check on a fetched body, the typed image,
// the untyped bitmap and the untyped image.
TEST(BrowserApiPage, ObjectUrlsOfBlobsLoadInXhrFetchAndImages)
{
    test::PageHarness harness;
    // The base64 PNG is spliced into the script as a string literal, and the page turns it into
    // bytes with atob and charCodeAt. The copy check zeroes the first byte of the fetched
    // ArrayBuffer and transfers it, then still expects the Blob's full length and its own first
    // byte. That can only pass if the fetched body is a separate copy.
    harness.addPage("/index.html", page(std::string("var png = '") + kPixelPng + R"JS(';
        var binary = atob(png);
        var bytes = new Uint8Array(binary.length);
        for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
        var image = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
        var text = URL.createObjectURL(new File(['{"a":1}'], 'a.json', { type: 'application/json' }));
        test.check(/^blob:http:\/\/127\.0\.0\.1:\d+\/[0-9a-f-]{36}$/.test(image), 'a blob URL of the page origin: ' + image);
        test.equal(new URL(image).origin, location.origin, 'its origin');
        var steps = 0;
        function done() { if (++steps === 6) test.finish(); }

        var xhr = new XMLHttpRequest();
        xhr.open('GET', text);
        xhr.responseType = 'json';
        xhr.onload = function () {
            test.equal(xhr.status + ' ' + xhr.response.a, '200 1', 'XHR');
            done();
        };
        xhr.send();

        fetch(text).then(function (r) { return r.json(); }).then(function (v) {
            test.equal(v.a, 1, 'fetch');
            URL.revokeObjectURL(text);
            return fetch(text).then(function () { test.check(false, 'a revoked URL'); }, function (e) {
                test.check(e instanceof TypeError, 'a revoked URL fails');
            });
        }).then(done);

        // A fetched body is the page's own: changing or transferring it leaves the Blob whole.
        var kept = new Blob([bytes], { type: 'image/png' });
        fetch(URL.createObjectURL(kept)).then(function (r) { return r.arrayBuffer(); }).then(function (body) {
            new Uint8Array(body)[0] = 0;
            body.transfer();
            return kept.arrayBuffer();
        }).then(function (again) {
            test.equal(again.byteLength + ' ' + new Uint8Array(again)[0], bytes.length + ' 137', 'the Blob after its fetched body went');
        }, function (e) { test.check(false, 'the Blob after its fetched body went: ' + e); }).then(done);

        var img = new Image();
        img.onload = function () {
            test.equal(img.naturalWidth + 'x' + img.naturalHeight, '1x1', 'image');
            test.equal(img.src, image, 'src reads back as the object URL');
            done();
        };
        img.onerror = function () { test.check(false, 'image error'); done(); };
        img.src = image;

        // Image bytes in a Blob of no type decode all the same, as a browser sniffs them.
        var untyped = new Blob([bytes]);
        createImageBitmap(untyped).then(function (bitmap) {
            test.equal(bitmap.width, 1, 'a bitmap of an untyped Blob');
        }, function (e) { test.check(false, 'untyped bitmap: ' + e); }).then(done);
        var sniffed = new Image();
        sniffed.onload = function () { test.equal(sniffed.naturalWidth, 1, 'an image of an untyped Blob'); done(); };
        sniffed.onerror = function () { test.check(false, 'untyped image error'); done(); };
        sniffed.src = URL.createObjectURL(untyped);
    )JS"));
    // A 36-character run of hex digits and dashes is required after the page origin, so an object
    // URL that names something other than the page's origin fails the first check.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Engines download pictures and sounds as Blobs and hand their object URLs on: those load from
// the download.
TEST(BrowserApiPage, ObjectUrlsOfDownloadedBlobsLoadInImagesAndAudio)
{
    // Points platform audio at its loopback output for this test. The test's last statement
    // switches back to the system device.
    platform::AudioOutput::useLoopback(44100, 2);
    // Resets the shared audio session, so this page starts from its reset state whatever earlier
    // tests left there.
    platform::AudioSession::sharedInstance().reset();
    // A temporary home gives the WAV file a scratch folder of its own.
    test::TempHome files;
    // The tone is written to disk and then read back whole, so the route below serves exactly the
    // bytes writeWav produced.
    ASSERT_TRUE(test::writeWav(files.path() + "/tone.wav", 44100, 1, 8820));
    std::string wav;
    // readWholeFile fills wav; a failed read stops the test before any page runs.
    ASSERT_TRUE(platform::readWholeFile(files.path() + "/tone.wav", wav));
    test::PageHarness harness;
    // The handler captures the file's bytes by value, so it keeps its own copy for as long as the
    // server holds the route.
    harness.server().routes().Get("/tone.wav", [wav](const httplib::Request&, httplib::Response& response) {
        // The "audio/wav" type set here is what the page later reads back as blob.type.
        response.set_content(wav, "audio/wav");
    });
    harness.server().routes().Get("/pixel.png", [](const httplib::Request&, httplib::Response& response) {
        // Decodes the base64 constant on each request; strlen gives its length, since the constant
        // is a plain C string.
        response.set_content(base64Decode(kPixelPng, std::strlen(kPixelPng)), "image/png");
    });
    // done() finishes the test on its third call: the downloaded picture shown as an image, the
    // downloaded tone reaching canplaythrough or error in an Audio element, and the image of a
    // Blob read back through fetch. Both downloads ask XHR for a Blob and pass it on through
    // URL.createObjectURL, the path that engines' loaders take.
    harness.addPage("/index.html", page(std::string("var png = '") + kPixelPng + R"JS(';
        var steps = 0;
        function done() { if (++steps === 3) test.finish(); }
        // A downloaded picture's Blob, as engines' loaders get it, shown through its object URL.
        var picture = new XMLHttpRequest();
        picture.open('GET', '/pixel.png');
        picture.responseType = 'blob';
        picture.onload = function () {
            var img = new Image();
            var url = URL.createObjectURL(picture.response);
            img.onload = function () {
                test.equal(img.naturalWidth + ' ' + (img.src === url), '1 true', 'an image of a downloaded Blob');
                done();
            };
            img.onerror = function () { test.check(false, 'downloaded image error'); done(); };
            img.src = url;
        };
        picture.send();
        // The picture is served from a blob URL of the page, as a download would be.
        var binary = atob(png);
        var bytes = new Uint8Array(binary.length);
        for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
        var xhr = new XMLHttpRequest();
        xhr.open('GET', '/tone.wav');
        xhr.responseType = 'blob';
        xhr.onload = function () {
            var blob = xhr.response;
            test.check(blob instanceof Blob, 'an XHR blob answer is a Blob');
            test.equal(blob.type + ' ' + (blob.size > 1000), 'audio/wav true', 'its type and bytes');
            var audio = new Audio();
            audio.addEventListener('canplaythrough', function () { done(); });
            audio.addEventListener('error', function () { test.check(false, 'audio error'); done(); });
            audio.src = URL.createObjectURL(blob);
        };
        xhr.send();
        fetch(URL.createObjectURL(new Blob([bytes], { type: 'image/png' }))).then(function (r) { return r.blob(); }).then(function (blob) {
            var img = new Image();
            img.onload = function () {
                test.equal(img.naturalWidth, 1, 'an image of a fetched Blob');
                done();
            };
            img.onerror = function () { test.check(false, 'image error'); done(); };
            img.src = URL.createObjectURL(blob);
        });
    )JS"));
    // EXPECT rather than ASSERT, so that even a failed run goes on to the final statement that
    // restores the system audio device.
    EXPECT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    // Restores the system audio device, so tests that follow do not play into the loopback.
    platform::AudioOutput::useSystemDevice();
}

// The <img> elements of the page's HTML load before the window's load event and draw like
// images made by script; a failed one is refused, one without a source draws nothing.
TEST(BrowserApiPage, ImageElementsOfThePageLoadBeforeTheWindowAndDraw)
{
    // Serves the same 1x1 PNG as the previous test, this time for an <img> element written in the
    // page's HTML.
    test::PageHarness harness;
    harness.server().routes().Get("/pixel.png", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(base64Decode(kPixelPng, std::strlen(kPixelPng)), "image/png");
    });
    // The three <img> tags are appended after page()'s closing </html>, and the test relies on the
    // parser still taking them into the document. 'shown' is expected with naturalWidth 1 from the
    // served pixel and width 3 from its attribute; 'missing' points at a path with no route here;
    // 'empty' has no src. The error() helper turns each call into 'ok', 'null', or the name of
    // what it threw.
    harness.addPage("/index.html",
        page(R"JS(
        var early = '';
        document.addEventListener('DOMContentLoaded', function () {
            early = typeof document.getElementById('shown').naturalWidth;
        });
        window.addEventListener('load', function () {
            test.equal(early, 'number', 'an element is an image from DOMContentLoaded on');
            var ctx = document.getElementById('stage').getContext('2d');
            function error(f) { try { var r = f(); return r === null ? 'null' : 'ok'; } catch (e) { return e.name; } }
            var shown = document.getElementById('shown');
            test.equal(document.readyState + ' ' + shown.complete + ' ' + shown.naturalWidth + ' ' + shown.width,
                'complete true 1 3', 'a loaded element');
            test.check(shown instanceof HTMLImageElement && shown instanceof Image, 'the element is an image');
            test.check(!(document.getElementById('stage') instanceof HTMLImageElement), 'a canvas is no image');
            ctx.drawImage(shown, 0, 0);
            test.check(ctx.getImageData(0, 0, 1, 1).data[3] > 0, 'the element is drawn');
            test.check(ctx.createPattern(shown, 'repeat') instanceof CanvasPattern, 'its pattern');
            var missing = document.getElementById('missing');
            test.equal(error(function () { ctx.drawImage(missing, 0, 0); }) + ' '
                + error(function () { return ctx.createPattern(missing, 'repeat'); }),
                'InvalidStateError InvalidStateError', 'a failed element');
            var empty = document.getElementById('empty');
            test.equal(error(function () { ctx.drawImage(empty, 10, 0); }) + ' '
                + error(function () { return ctx.createPattern(empty, 'repeat'); }), 'ok null', 'no source');
            test.equal(ctx.getImageData(10, 0, 1, 1).data[3], 0, 'nothing drawn without a source');
            shown.removeAttribute('src');
            test.equal(error(function () { return ctx.createPattern(shown, 'repeat'); }), 'null', 'source removed');
            test.finish();
        });
    )JS")
            + "<img id=\"shown\" src=\"/pixel.png\" width=\"3\"><img id=\"missing\" src=\"/missing.png\">"
              "<img id=\"empty\">");
    // This test does not call expectClean; it reports only the failures the harness recorded.
    ASSERT_TRUE(harness.run("/index.html"));
    // Each recorded failure string becomes its own gtest failure carrying its text.
    for (const std::string& failure : harness.failures())
        ADD_FAILURE() << failure;
}

// createImageBitmap's crop rectangle (partly outside the source, or of a negative size) and its
// options, on a 4 x 4 canvas of four colours; the values are a browser's.
TEST(BrowserApiPage, ImageBitmapsTakeTheCropRectangleAndOptions)
{
    // The source canvas is red top-left, green top-right, blue bottom-left and white bottom-right,
    // 2x2 pixels each. Crop (2,0,2,2) gives a 2x2 green bitmap, and (2,0) on the 8x8 reader lies
    // outside it, so it reads transparent. Crop (-1,-1,2,2) puts source pixel (0,0) at bitmap
    // (1,1): red there, transparent at (0,0). Width -2 from x 4 covers x 2..4, so the result is
    // green. flipY puts blue at (0,0) and green at (3,3). resizeWidth 8 alone scales the height to
    // 8.
    test::PageHarness harness;
    // The cases run one after another through a promise chain built by reduce. Each appends either
    // the bitmap's size and sampled pixels or the rejection's error name, and the results are
    // joined with ' | '. A zero crop width rejects with RangeError. The two oversized requests
    // have to reject with InvalidStateError rather than produce a bitmap of some other size.
    harness.addPage("/index.html", page(R"JS(
        function bitmapCases() {
            var source = document.createElement('canvas');
            source.width = source.height = 4;
            var s = source.getContext('2d');
            [['#ff0000', 0, 0], ['#00ff00', 2, 0], ['#0000ff', 0, 2], ['#ffffff', 2, 2]].forEach(function (q) {
                s.fillStyle = q[0];
                s.fillRect(q[1], q[2], 2, 2);
            });
            function read(bitmap, points) {
                var c = document.createElement('canvas');
                c.width = c.height = 8;
                var ctx = c.getContext('2d');
                ctx.drawImage(bitmap, 0, 0);
                return bitmap.width + 'x' + bitmap.height + ' ' + points.map(function (p) {
                    return Array.prototype.join.call(ctx.getImageData(p[0], p[1], 1, 1).data, ',');
                }).join(' ');
            }
            var cases = [
                [function () { return createImageBitmap(source, 2, 0, 2, 2); }, [[0, 0], [1, 1], [2, 0]]],
                [function () { return createImageBitmap(source, -1, -1, 2, 2); }, [[0, 0], [1, 1]]],
                [function () { return createImageBitmap(source, 4, 0, -2, 2); }, [[0, 0], [1, 1]]],
                [function () { return createImageBitmap(source, { imageOrientation: 'flipY' }); }, [[0, 0], [3, 3]]],
                [function () { return createImageBitmap(source, { resizeWidth: 8, resizeQuality: 'pixelated' }); }, [[0, 0], [7, 7]]],
                [function () { return createImageBitmap(s.getImageData(0, 0, 4, 4), 0, 2, 2, 2, { imageOrientation: 'flipY' }); }, [[0, 0], [1, 1]]],
                [function () { return createImageBitmap(source, 0, 0, 0, 2); }, []],
                // Sizes no canvas takes are refused, not given some other size.
                [function () { return createImageBitmap(source, 0, 0, 1e9, 1e9); }, []],
                [function () { return createImageBitmap(source, { resizeWidth: 1e6, resizeHeight: 1e6 }); }, []]
            ];
            return cases.reduce(function (chain, item) {
                return chain.then(function (out) {
                    return item[0]().then(function (bitmap) { return out.concat(read(bitmap, item[1])); },
                        function (e) { return out.concat(e.name); });
                });
            }, Promise.resolve([])).then(function (out) { return out.join(' | '); });
        }
        bitmapCases().then(function (result) {
            test.equal(result, '2x2 0,255,0,255 0,255,0,255 0,0,0,0 | 2x2 0,0,0,0 255,0,0,255 | '
                + '2x2 0,255,0,255 0,255,0,255 | 4x4 0,0,255,255 0,255,0,255 | 8x8 255,0,0,255 255,255,255,255 | '
                + '2x2 0,0,255,255 0,0,255,255 | RangeError | InvalidStateError | InvalidStateError', 'bitmaps');
            test.finish();
        });
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Checks that every name the window goes by, and every owner or root a node reports, leads to the
// same window or document, and that queueMicrotask and promise reactions share one queue.
TEST(BrowserApiPage, TheWindowKnowsItselfByEveryName)
{
    test::PageHarness harness;
    // queueMicrotask's callback is queued before the promise reaction, so one shared queue runs it
    // first, giving 'sync,microtask,then'. The zero-delay timer reads the order only after both
    // microtasks have run.
    harness.addPage("/index.html", page(R"JS(
        test.check(self === window && globalThis === window && window.window === window, 'self, globalThis, window');
        test.check(self.requestAnimationFrame === requestAnimationFrame, 'self.requestAnimationFrame');
        test.equal(document.defaultView, window, 'document.defaultView');
        var div = document.createElement('div');
        test.equal(div.ownerDocument, document, 'ownerDocument of a new element');
        test.equal(document.getElementById('stage').ownerDocument, document, 'of a canvas');
        test.equal(document.getElementById('stage').getRootNode(), document, 'the root of a node in the document');
        test.equal(div.getRootNode(), div, 'the root of a node outside it');
        var order = [];
        queueMicrotask(function () { order.push('microtask'); });
        Promise.resolve().then(function () { order.push('then'); });
        order.push('sync');
        setTimeout(function () {
            test.equal(order.join(), 'sync,microtask,then', 'queueMicrotask shares the promise queue');
            test.finish();
        }, 0);
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Expected values taken from a current browser running the same expressions.
TEST(BrowserApiPage, GeometryClassesAndDomExceptionsBehaveAsInABrowser)
{
    // run() returns an expression's string form, or 'THREW' with the exception's name, tagged '
    // dom' for a DOMException and ' err' for an Error, so each expected string also says which
    // kind of exception came.
    test::PageHarness harness;
    // Worked rows: 'translate(5px, 6px) rotate(90deg) scale(2, 3)': rotating by 90 gives a=0, b=1,
    // c=-1, d=0; the scale multiplies the first column by 2 and the second by 3, giving matrix(0,
    // 2, -3, 0, 5, 6). [1,2,3,4,5,6] multiplied by a translation of 10,10 gives e = 1*10 + 3*10 +
    // 5 = 45 and f = 2*10 + 4*10 + 6 = 66. Each expression goes through (0, eval), an indirect
    // eval, so it runs in global scope.
    harness.addPage("/index.html", page(R"JS(
        function run(f) {
            try { return String(f()); } catch (e) {
                return 'THREW ' + e.name + (e instanceof DOMException ? ' dom' : '') + (e instanceof Error ? ' err' : '');
            }
        }
        // [expression, its string form in a browser]
        var cases = [
            ["var e = new DOMException('m', 'IndexSizeError'); [e.code, e.name, e.message, e instanceof Error, String(e)].join()",
                '1,IndexSizeError,m,true,IndexSizeError: m'],
            ["[DOMException.SYNTAX_ERR, new DOMException().name, new DOMException('x', 'Custom').code].join()", '12,Error,0'],
            ["var m = new DOMMatrix(); m + ' ' + m.isIdentity + ' ' + m.is2D", 'matrix(1, 0, 0, 1, 0, 0) true true'],
            ["var m = new DOMMatrix().translateSelf(10, 20).scaleSelf(2); var p = m.transformPoint({ x: 1, y: 1 }); m + ' ' + [p.x, p.y, p.z, p.w]",
                'matrix(2, 0, 0, 2, 10, 20) 12,22,0,1'],
            ["new DOMMatrix([2, 0, 0, 2, 10, 20]).inverse()", 'matrix(0.5, 0, 0, 0.5, -5, -10)'],
            ["new DOMMatrix('translate(5px, 6px) rotate(90deg) scale(2, 3)')", 'matrix(0, 2, -3, 0, 5, 6)'],
            ["new DOMMatrix([1, 2, 3, 4, 5, 6]).multiply(new DOMMatrix([1, 0, 0, 1, 10, 10]))", 'matrix(1, 2, 3, 4, 45, 66)'],
            ["new DOMMatrix([1, 2, 3, 4, 5, 6]).preMultiplySelf({ e: 10, f: 10 })", 'matrix(1, 2, 3, 4, 15, 16)'],
            ["new DOMMatrix().rotate(0, 30, 0).is2D + ' ' + new DOMMatrix().translate(1, 2, 3)",
                'false matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1)'],
            ["new DOMMatrix([1, 2, 3])", 'THREW TypeError err'],
            ["new DOMMatrix('bogus(1)')", 'THREW SyntaxError dom err'],
            ["DOMMatrix.fromMatrix({ a: 1, m11: 2 })", 'THREW TypeError err'],
            ["DOMMatrix.fromMatrix({ is2D: true, m33: 2 })", 'THREW TypeError err'],
            ["JSON.stringify(new DOMPoint(1, 2)) + ' ' + DOMMatrix.fromMatrix({ a: 2, d: 3, m41: 4 })",
                '{"x":1,"y":2,"z":0,"w":1} matrix(2, 0, 0, 3, 4, 0)'],
            ["new DOMMatrix([2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1]).is2D + ' ' + new DOMMatrix([0, 0, 0, 0, 0, 0]).inverse().is2D",
                'false false'],
            ["new DOMMatrix([0, 0, 0, 0, 0, 0]).inverse()", 'THREW InvalidStateError dom err'],
            ["var r = new DOMRect(10, 20, -5, 8); [r.left, r.right, r.top, r.bottom, r.width].join()", '5,10,20,28,-5'],
            ["var q = new DOMPointReadOnly(1, 2); q.x = 5; q.x + ' ' + DOMPoint.fromPoint({ y: 3 }).w + ' ' + (new DOMPoint() instanceof DOMPointReadOnly)",
                '1 1 true'],
            ["var m = new DOMMatrix(); m.m13 = 1; m.is2D + ' ' + new DOMMatrix().rotateFromVector(0, 1) + ' ' + new DOMMatrix().flipX()",
                'false matrix(0, 1, -1, 0, 0, 0) matrix(-1, 0, 0, 1, 0, 0)'],
            ["Array.prototype.join.call(new DOMMatrix([1, 2, 3, 4, 5, 6]).toFloat64Array())", '1,2,0,0,3,4,0,0,0,0,1,0,5,6,0,1'],
            ["DOMMatrix()", 'THREW TypeError err'],
            ["new DOMMatrix('matrix(1,2,3,4,5,6)').setMatrixValue('none').isIdentity", 'true'],
            ["[new DOMException(), new DOMMatrix(), new DOMPoint(), new DOMRect(), new ImageData(1, 1)].map(function (x) { return Object.prototype.toString.call(x); }).join()",
                '[object DOMException],[object DOMMatrix],[object DOMPoint],[object DOMRect],[object ImageData]']
        ];
        cases.forEach(function (c) {
            test.equal(run(function () { return (0, eval)(c[0]); }), c[1], c[0]);
        });
        test.finish();
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Trace: timer B and the outer timer are set synchronously, in that order. The microtasks then
// push 'A' and 'await' and set the resolving timer third. B runs. The outer timer queues 'in
// timer', which runs before any further timer, and sets the checking timer fourth. The resolving
// timer then lets 'after timer' run as a microtask, and the checking timer sees all five.
TEST(BrowserApiPage, PromiseCallbacksRunBeforeAnyTimer)
{
    test::PageHarness harness;
    // Every timer uses a delay of 0, so only the order in which they were set decides the order in
    // which they run.
    harness.addPage("/index.html", page(R"JS(
        var order = [];
        setTimeout(function () { order.push('B'); }, 0);
        Promise.resolve().then(function () { order.push('A'); });
        (async function () {
            await null;
            order.push('await');
            await new Promise(function (resolve) { setTimeout(resolve, 0); });
            order.push('after timer');
        })();
        setTimeout(function () {
            Promise.resolve().then(function () { order.push('in timer'); });
            setTimeout(function () {
                // The timer that resolves the awaited promise was set after this one's parent.
                test.equal(order.join(), 'A,await,B,in timer,after timer', 'order');
                test.finish();
            }, 0);
        }, 0);
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Checks that the document element fills the window and that a div's offset size follows its
// style: pixels, percentages of the container, viewport units, and '' or 'auto' for the full size.
// Sizes are compared after Math.round, so a window of odd size still matches a whole-pixel box.
// Inside a 200x100 parent, a child at width 50% measures 100 wide, and with no height of its own
// it takes the parent's 100.
TEST(BrowserApiPage, DocumentElementsAreElementsWithBoxes)
{
    test::PageHarness harness;
    // The div is appended to documentElement itself rather than to the body. Its box is measured
    // there against innerWidth and innerHeight.
    harness.addPage("/index.html", page(R"JS(
        var html = document.documentElement, head = document.head, body = document.body;
        test.equal([html.tagName, head.tagName, body.tagName].join(), 'HTML,HEAD,BODY', 'tag names');
        test.equal(body.parentNode, html, 'the body is a child of the document element');
        ['appendChild', 'insertBefore', 'removeChild', 'getBoundingClientRect', 'addEventListener'].forEach(function (name) {
            test.equal(typeof html[name], 'function', 'documentElement.' + name);
        });
        test.equal(typeof html.style, 'object', 'a style');
        test.equal(html.clientWidth + 'x' + html.clientHeight, innerWidth + 'x' + innerHeight, 'the document element fills the window');

        var div = document.createElement('div');
        test.equal(div.tagName + ' ' + div.offsetWidth, 'DIV 0', 'a detached element has no box');
        html.appendChild(div);
        test.equal(div.parentNode, html, 'appended to the document element');
        test.equal(div.offsetWidth + 'x' + div.offsetHeight, innerWidth + 'x' + innerHeight, 'a full-size container');
        var cases = [['100px', '50px', 100, 50], ['50%', '25%', innerWidth / 2, innerHeight / 4],
            ['10vw', '20vh', innerWidth / 10, innerHeight / 5], ['', 'auto', innerWidth, innerHeight]];
        cases.forEach(function (c) {
            div.style.width = c[0];
            div.style.height = c[1];
            test.equal(div.style.width + '/' + div.style.height, c[0] + '/' + c[1], 'kept: ' + c[0]);
            test.equal(div.offsetWidth + 'x' + div.clientHeight, Math.round(c[2]) + 'x' + Math.round(c[3]), 'box: ' + c[0] + ' ' + c[1]);
        });
        var inner = document.createElement('div');
        div.style.width = '200px';
        div.style.height = '100px';
        div.appendChild(inner);
        inner.style.setProperty('width', '50%');
        test.equal(inner.offsetWidth + 'x' + inner.offsetHeight, '100x100', 'a percentage of the parent');
        var rect = inner.getBoundingClientRect();
        test.equal([rect.left, rect.top, rect.width, rect.height, rect.right].join(), '0,0,100,100,100', 'its rectangle');
        var canvas = document.getElementById('stage');
        test.equal(canvas.offsetWidth + 'x' + canvas.offsetHeight, canvas.clientWidth + 'x' + canvas.clientHeight, 'a canvas box is its own');
        test.equal(inner.style.getPropertyValue('width'), '50%', 'setProperty');
        head.insertBefore(document.createElement('meta'), head.firstChild);
        test.equal(head.firstChild.tagName, 'META', 'insertBefore on the head');
        test.equal(getComputedStyle(inner).width + ' ' + getComputedStyle(inner).paddingLeft, '100px 0px', 'getComputedStyle');
        inner.classList.add('a', 'b');
        inner.classList.toggle('a');
        test.equal(inner.className + ' ' + inner.classList.contains('b'), 'b true', 'classList');
        test.check(inner.isConnected, 'connected');
        inner.remove();
        test.check(!inner.isConnected && !inner.parentNode, 'remove');
        html.removeChild(div);
        test.check(!div.parentNode && !html.contains(div), 'removeChild');
        var clicks = 0;
        body.addEventListener('custom', function () { clicks++; });
        body.dispatchEvent(new Event('custom'));
        test.equal(clicks, 1, 'events on the body');
        test.finish();
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Only the classic JavaScript types run while the page is parsed: no type, text/javascript,
// application/javascript, an empty type and the language attribute. The importmap, the template
// and the JSON block stay inert, and so does the added text/x-shader element. The module runs
// last, after the body's inline script and the classic script that script appended, which makes
// ran.length 6: five classic entries and its own.
TEST(BrowserApiPage, OnlyJavaScriptTypesRunAsScripts)
{
    test::PageHarness harness;
    // The test ends inside the module script, so the body script's checks, which run during the
    // parse, are all recorded first.
    harness.addPage("/index.html",
        "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script>"
        "<script>var ran = [];</script>"
        "<script type=\"importmap\">{ \"imports\": { \"three\": \"./three.module.js\" } }</script>"
        "<script type=\"text/template\"><div>{{ not script }}</div></script>"
        "<script type=\"application/json\" id=\"data\">{\"level\": 3}</script>"
        "<script type=\"module\">ran.push('module'); test.equal(ran.length, 6, 'a module runs after the "
        "parse'); test.finish();</script>"
        "<script type=\"text/javascript\">ran.push('text/javascript');</script>"
        "<script type=\"application/javascript\">ran.push('application/javascript');</script>"
        "<script type=\"\">ran.push('empty');</script>"
        "<script language=\"JavaScript\">ran.push('language');</script>"
        "</head><body><script>\n"
        R"JS(
        var element = document.createElement('script');
        element.type = 'text/x-shader';
        element.text = 'ran.push("shader")';
        document.body.appendChild(element);
        var classic = document.createElement('script');
        classic.text = 'ran.push("added")';
        document.body.appendChild(classic);
        test.equal(ran.join(), 'text/javascript,application/javascript,empty,language,added', 'scripts that ran');
        test.equal(JSON.parse(document.getElementById('data').innerText).level, 3, 'a data block stays readable');
    )JS"
        "\n</script></body></html>");
    // The importmap names a module file that no route here serves.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// The runtime loads module sources itself: a page that wraps window.fetch or replaces
// XMLHttpRequest (to count or rewrite its own requests) does not see the loader's.
TEST(BrowserApiPage, ModuleSourcesAreNotFetchedThroughThePagesFetch)
{
    // Both page wrappers push to seen, so an empty seen after the import shows the loader used
    // neither the page's fetch nor its XMLHttpRequest. The page's own fetch afterwards has to show
    // up in seen and still succeed.
    test::PageHarness harness;
    harness.server().routes().Get(
        "/mods/answer.js", [](const httplib::Request&, httplib::Response& response) {
            // The module exports a constant only, so an answer of 42 shows it was loaded and
            // linked.
            response.set_content("export const answer = 42;", "text/javascript");
        });
    // The "</script><script type=\"module\">" inside the text ends the classic script that page()
    // opened and starts a module, which page()'s own closing tag then ends. The wrappers are in
    // place before the module's import is loaded.
    harness.addPage("/index.html", page(R"JS(
        var seen = [];
        var pageFetch = window.fetch;
        window.fetch = function (input) {
            seen.push('fetch ' + input);
            return pageFetch.apply(this, arguments);
        };
        var PageXHR = window.XMLHttpRequest;
        window.XMLHttpRequest = function () {
            seen.push('xhr');
            return new PageXHR();
        };
    </script><script type="module">
        import { answer } from '/mods/answer.js';
        test.equal(answer, 42, 'the module loaded');
        test.equal(seen.join(), '', 'requests the page saw');
        fetch('/mods/answer.js').then(function (response) {
            test.equal(seen.join(), 'fetch /mods/answer.js', 'the page still sees its own');
            test.equal(response.status, 200, 'its own fetch works');
            test.finish();
        });
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Serves a small module graph: lib.js imports util.js twice, re-exports it whole and by name, and
// re-exports a binding from cycle.js, which imports lib.js back. The page maps the bare name "lib"
// and the prefix "mods/" in its import map. The main module then checks named, default and
// namespace imports, live bindings, import.meta.url, run-once, the order of DOMContentLoaded,
// dynamic import through the map, and an added module that uses top-level await.
TEST(BrowserApiPage, ModuleScriptsImportExportAndFollowTheImportMap)
{
    test::PageHarness harness;
    // The route helper captures harness by reference; each route's handler captures its text by
    // value, so the handlers keep the source after serve returns.
    auto serve = [&harness](const std::string& path, const std::string& text) {
        harness.server().routes().Get(path, [text](const httplib::Request&, httplib::Response& response) {
            response.set_content(text, "text/javascript");
        });
    };
    // The tricky export holds import and export words inside a string, a regex and a template
    // literal; they must pass through as data, not be read as statements. The template evaluates
    // to "import }".
    serve("/mods/lib.js", R"JS(
        import { twice } from './util.js';
        import * as util from "./util.js";
        export const name = 'lib', other = { nested: [1, 2] };
        export let count = 0;
        export function bump() { count++; return count; }
        export default class Thing { get kind() { return 'thing ' + twice(2); } }
        export * from './util.js';
        export { twice as double, util as utilities };
        export { seen as cycle } from './cycle.js';
        // Not statements: "import x from 'nowhere'" in a string, a regex /import/ and a template.
        export const tricky = ["import x from 'nowhere'", /export {}/.source, `${ { a: 'import' }.a } ${ '}' }`];
        export const where = import.meta.url;
    )JS");
    // Lines without semicolons check that these exports are parsed by JavaScript's own rules and
    // not split per statement.
    serve("/mods/util.js",
        "export function twice(x) { return x * 2 }\nexport const unit = 'u'\nexport default 'util "
        "default'\n");
    // Imports of a cycle are read through the namespace, whose bindings are live.
    serve("/mods/cycle.js",
        "import * as lib from './lib.js';\nexport var seen = function () { return lib.name; };\n");
    // Loaded only by import() later, once through the map prefix and once from the added module's
    // relative path.
    serve("/mods/late.js", "export default function () { return 'late'; }\n");
    // Imported twice, by the src module and by "import 'mods/entry.js'", so entryRan equals 1 only
    // if the module runs once.
    serve("/mods/entry.js", "window.entryRan = (window.entryRan || 0) + 1;\nexport {};\n");
    // The map resolves 'mods/entry.js' by prefix to /mods/entry.js, and 'lib' to /mods/lib.js. The
    // classic script records 'classic' first and pushes 'loaded' on DOMContentLoaded. The test
    // waits for the added module to set window.added before it checks that DOMContentLoaded came
    // after the module.
    harness.addPage("/index.html",
        "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script>"
        "<script type=\"importmap\">{ \"imports\": { \"lib\": \"/mods/lib.js\", \"mods/\": \"/mods/\" } "
        "}</script>"
        "<script>var order = ['classic']; document.addEventListener('DOMContentLoaded', function () { "
        "order.push('loaded'); });</script>"
        "<script type=\"module\" src=\"/mods/entry.js\"></script>"
        "</head><body><script type=\"module\">\n"
        R"JS(
        import Thing, { name, other, count, bump, twice, double, unit, utilities, cycle, tricky, where } from 'lib';
        import * as lib from 'lib';
        import 'mods/entry.js';
        order.push('module');
        test.equal(typeof this, 'undefined', 'module code is strict');
        test.equal(name + ' ' + other.nested.length + ' ' + twice(3) + ' ' + double(4) + ' ' + unit, 'lib 2 6 8 u', 'named imports');
        test.equal(new Thing().kind, 'thing 4', 'a default export class');
        test.equal(bump() + ' ' + lib.count, '1 1', 'a namespace reads live bindings');
        test.equal(count, 1, 'a named import is a live binding');
        test.equal(utilities.default + ' ' + ('default' in lib), 'util default true', 'a namespace re-exported');
        test.equal(cycle(), 'lib', 'a cycle runs each module once');
        test.equal(tricky[0] + '|' + tricky[1] + '|' + tricky[2], "import x from 'nowhere'|export {}|import }", 'strings, regexes, templates');
        test.equal(where, location.origin + '/mods/lib.js', 'import.meta.url');
        test.equal(Object.prototype.toString.call(lib), '[object Module]', 'a namespace object');
        test.equal(window.entryRan, 1, 'a module runs once however often it is imported');
        test.equal(order.join(), 'classic,module', 'modules run after the parse, before DOMContentLoaded');
        var later = document.createElement('script');
        later.type = 'module';
        later.text = 'window.added = (await import("./mods/late.js")).default();';
        document.body.appendChild(later);
        import('mods/late.js').then(function (late) {
            test.equal(late.default(), 'late', 'dynamic import through the map');
            return import('missing-bare-name').then(function () { test.check(false, 'a bare name nothing maps'); },
                function (e) { test.check(e instanceof TypeError, 'a bare name nothing maps is a TypeError'); });
        }).then(function () {
            (function wait() {
                if (window.added === undefined) { setTimeout(wait, 0); return; }
                test.equal(window.added, 'late', 'an added module with top-level await');
                test.equal(order.join(), 'classic,module,loaded', 'DOMContentLoaded came after');
                test.finish();
            })();
        });
    )JS"
        "\n</script></body></html>");
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Imports are live bindings: a counter read after the exporter changed it, a cycle whose modules
// read each other's bindings before and after they ran (a dead zone, a hoisted function, a `var`),
// and the rewriter's own names free for the module. The log is headless Chromium's (expected.txt).
TEST(BrowserApiPage, ModuleImportsAreLiveBindingsAsInABrowser)
{
    // The page and its modules come from a folder in the source tree, mounted on the test server
    // as they stand.
    const std::string folder = std::string(VESKO_SOURCE_DIR) + "/tests/rt2/script/builtin/modules";
    std::string expected;
    // expected.txt holds the reference log that the page's own log is compared with.
    ASSERT_TRUE(platform::readWholeFile(folder + "/expected.txt", expected));
    test::PageHarness harness;
    // set_mount_point serves the folder's files under /modules and returns false if the folder
    // cannot be mounted.
    ASSERT_TRUE(harness.server().routes().set_mount_point("/modules", folder));
    // Here the page is a file in the mounted folder, so no addPage is needed.
    ASSERT_TRUE(harness.run("/modules/index.html"));
    harness.expectClean();
    // A newline is added to the reported log so that it matches the file's final newline.
    EXPECT_EQ(harness.value("log") + "\n", expected);
}

// import() from classic scripts (inline, a file in a sub-folder, one a script added) loads the
// module against the script's URL; the word elsewhere (a string, a comment, a method) stays as it
// is. The log is headless Chromium's (expected.txt).
TEST(BrowserApiPage, ClassicScriptsImportModulesAsInABrowser)
{
    // The same pattern as the live-binding test, with its own folder and expected log.
    const std::string folder = std::string(VESKO_SOURCE_DIR) + "/tests/rt2/script/builtin/classic-import";
    std::string expected;
    ASSERT_TRUE(platform::readWholeFile(folder + "/expected.txt", expected));
    test::PageHarness harness;
    // The folder is mounted under /classic, so the scripts' sub-folder paths and the import() URLs
    // resolve against that prefix.
    ASSERT_TRUE(harness.server().routes().set_mount_point("/classic", folder));
    ASSERT_TRUE(harness.run("/classic/index.html"));
    harness.expectClean();
    // As above, the file ends with a newline that the reported log lacks.
    EXPECT_EQ(harness.value("log") + "\n", expected);
}

// Each asynchronous check is pushed onto checks and the test finishes once all of them have
// settled. A rejection reaching Promise.all becomes a failed check, then finishes the test. The
// checks cover fetch bodies, statuses and failures, TextEncoder and TextDecoder, File, performance
// marks, and createImageBitmap from Blobs, ImageData and a canvas.
TEST(BrowserApiPage, FetchAndItsCompanions)
{
    test::PageHarness harness;
    harness.server().routes().Get("/data.json", [](const httplib::Request&, httplib::Response& response) {
        // The JSON holds a non-ASCII character, so the page's json() check fails if the body is
        // not decoded as UTF-8.
        response.set_content("{\"name\":\"héro\",\"n\":[1,2]}", "application/json");
        // The page reads this header as 'x-level', which checks that header names match without
        // regard to case.
        response.set_header("X-Level", "7");
    });
    harness.server().routes().Get("/bytes.bin", [](const httplib::Request&, httplib::Response& response) {
        // The bytes include 0xff, a byte that is not valid UTF-8, so arrayBuffer and blob must
        // return the body as bytes, not as decoded text.
        response.set_content(std::string("\x01\x02\xff", 3), "application/octet-stream");
    });
    // Echoes the request body behind "got ", so the page sees exactly what its POST sent.
    harness.server().routes().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("got " + request.body, "text/plain");
    });
    // Worked encodings: 'h' is 104; U+00E9 encodes as 195,169; U+20AC as 226,130,172; the
    // surrogate pair as the four bytes 240,159,152,128. 0xff is never valid UTF-8, so it becomes
    // U+FFFD. 0xc3 opens a two-byte sequence that ends early, which a fatal decoder has to throw
    // on. 0xef,0xbf,0xbd is the encoding of U+FFFD itself, so a fatal decoder accepts it. The PNG
    // constant is spliced in by closing and reopening the raw string. The canvas is painted blue,
    // turned into a bitmap, then painted red, and the bitmap still has to draw blue.
    harness.addPage("/index.html",
        page(R"JS(
        var checks = [];
        checks.push(fetch('/data.json').then(function (r) {
            test.equal(r.ok + ' ' + r.status + ' ' + r.headers.get('x-level') + ' ' + r.headers.get('Content-Type'),
                'true 200 7 application/json', 'the response');
            return r.json();
        }).then(function (v) { test.equal(v.name + v.n.length, 'héro2', 'json'); }));
        checks.push(fetch(new URL('/bytes.bin', location.href)).then(function (r) { return r.arrayBuffer(); }).then(function (b) {
            test.equal(Array.from(new Uint8Array(b)).join(), '1,2,255', 'arrayBuffer');
        }));
        checks.push(fetch('/bytes.bin').then(function (r) { return r.blob(); }).then(function (b) {
            test.equal(b.size + ' ' + (b instanceof Blob), '3 true', 'blob');
            return b.arrayBuffer();
        }).then(function (b) { test.equal(new Uint8Array(b)[2], 255, 'blob bytes'); }));
        checks.push(fetch('/echo', { method: 'POST', body: 'hello' }).then(function (r) { return r.text(); }).then(function (t) {
            test.equal(t, 'got hello', 'a POST body');
        }));
        checks.push(fetch('/missing').then(function (r) {
            test.equal(r.ok + ' ' + r.status, 'false 404', 'an error status is an answer');
        }));
        checks.push(fetch('http://127.0.0.1:1/none').then(function () { test.check(false, 'no server'); },
            function (e) { test.check(e instanceof TypeError, 'a network failure rejects with a TypeError'); }));
        checks.push(new Response('x').text().then(function (t) {
            var r = new Response('once');
            return r.text().then(function () { return r.text(); }).then(function () { test.check(false, 'read twice'); },
                function (e) { test.check(e instanceof TypeError, 'a body is read once'); });
        }));

        var encoded = new TextEncoder().encode('h\u00e9\u20ac\ud83d\ude00');
        test.equal(Array.from(encoded).join(), '104,195,169,226,130,172,240,159,152,128', 'TextEncoder');
        test.equal(new TextDecoder().decode(encoded), 'h\u00e9\u20ac\ud83d\ude00', 'TextDecoder');
        test.equal(new TextDecoder('utf-8').decode(new Uint8Array([0x61, 0xff, 0x62])), 'a\ufffdb', 'bad bytes');
        var fatal = false;
        try { new TextDecoder('utf-8', { fatal: true }).decode(new Uint8Array([0x61, 0xc3])); } catch (e) { fatal = e instanceof TypeError; }
        test.check(fatal, 'a fatal decoder throws on a cut sequence');
        test.equal(new TextDecoder('utf-8', { fatal: true }).decode(new Uint8Array([0xef, 0xbf, 0xbd])), '\ufffd', 'a real U+FFFD is valid');
        var file = new File(['ab', new Uint8Array([99])], 'f.txt', { type: 'text/plain' });
        test.equal(file.name + ' ' + file.size + ' ' + file.type + ' ' + (file instanceof Blob), 'f.txt 3 text/plain true', 'File');
        checks.push(file.text().then(function (t) { test.equal(t, 'abc', 'Blob.text'); }));

        performance.mark('start');
        performance.mark('end');
        var measure = performance.measure('load', 'start', 'end');
        test.equal(measure.entryType + ' ' + (measure.duration >= 0), 'measure true', 'measure');
        test.equal(performance.getEntriesByName('start', 'mark').length, 1, 'marks');
        var missing = false;
        try { performance.measure('x', 'nothing'); } catch (e) { missing = true; }
        test.check(missing, 'a missing mark throws');
        performance.clearMarks();
        test.equal(performance.getEntriesByType('mark').length, 0, 'clearMarks');

        var binary = atob(')JS"
            + std::string(kPixelPng) + R"JS(');
        var bytes = new Uint8Array(binary.length);
        for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
        checks.push(createImageBitmap(new Blob([bytes], { type: 'image/png' })).then(function (bitmap) {
            test.equal(bitmap.width + 'x' + bitmap.height + ' ' + typeof bitmap.close, '1x1 function', 'createImageBitmap');
            var canvas = document.createElement('canvas');
            canvas.getContext('2d').drawImage(bitmap, 0, 0);
        }));
        // An image is known by its bytes: a Blob without a type, or with another one, decodes.
        ['', 'application/octet-stream', 'text/plain'].forEach(function (type) {
            checks.push(createImageBitmap(new Blob([bytes], { type: type })).then(function (bitmap) {
                test.equal(bitmap.width, 1, 'createImageBitmap of a blob typed "' + type + '"');
            }, function (e) { test.check(false, 'a png typed "' + type + '" rejects: ' + e); }));
        });
        // Image data and canvases become bitmaps of the pixels they have at the call.
        var pixel = new ImageData(new Uint8ClampedArray([0, 255, 0, 255]), 1, 1);
        var source = document.createElement('canvas');
        source.width = source.height = 1;
        var sourceContext = source.getContext('2d');
        sourceContext.fillStyle = '#0000ff';
        sourceContext.fillRect(0, 0, 1, 1);
        checks.push(Promise.all([createImageBitmap(pixel), createImageBitmap(source)]).then(function (bitmaps) {
            sourceContext.fillStyle = '#ff0000';
            sourceContext.fillRect(0, 0, 1, 1);
            var target = document.createElement('canvas').getContext('2d');
            target.drawImage(bitmaps[0], 0, 0);
            target.drawImage(bitmaps[1], 1, 0);
            test.equal(Array.prototype.join.call(target.getImageData(0, 0, 2, 1).data), '0,255,0,255,0,0,255,255',
                'bitmaps of image data and of a canvas');
        }));
        checks.push(createImageBitmap(new Blob(['not an image'])).then(function () { test.check(false, 'not an image'); },
            function (e) { test.check(e instanceof Error, 'a blob that is no image rejects'); }));
        Promise.all(checks).then(function () { test.finish(); }, function (e) { test.check(false, String(e)); test.finish(); });
    )JS"));
    // ASSERT_TRUE stops the test before expectClean if the run reports failure.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Native touches go into the running page through iOSNativeContext and have to come out as pointer
// events, touchstart, and mouse events for a tap. pause and resume have to fire visibilitychange.
TEST(BrowserApiPage, TouchesBecomePointerAndMouseEventsAndBackgroundHidesTheDocument)
{
    test::PageHarness harness;
    // The page reports 'ready' instead of finishing, so it stays alive while the native side sends
    // touches. log and canvas are declared with var in a classic script, so they are globals that
    // later evaluate calls can reset or use.
    harness.addPage("/index.html", page(R"JS(
        var canvas = document.getElementById('stage');
        var log = [];
        function record(where) {
            return function (e) {
                var text = where + ':' + e.type;
                if (e.pointerType)
                    text += '(' + e.pointerType + ' ' + e.isPrimary + ' ' + (e.pointerId > 0) + ' ' + (e.target === canvas) + ')';
                if (e.type === 'pointerdown' || e.type === 'mousedown')
                    text += '@' + e.clientX + ',' + e.clientY;
                log.push(text);
            };
        }
        ['pointerdown', 'pointermove', 'pointerup', 'mousedown', 'mousemove', 'mouseup'].forEach(function (type) {
            canvas.addEventListener(type, record('canvas'));
        });
        document.addEventListener('pointermove', record('document'));
        window.addEventListener('pointerup', record('window'));
        canvas.addEventListener('touchstart', function (e) { log.push('canvas:touchstart ' + e.cancelable); });
        document.addEventListener('visibilitychange', function () { log.push('visibility ' + document.hidden + ' ' + document.visibilityState); });
        test.check(typeof PointerEvent === 'function' && new PointerEvent('pointerdown') instanceof MouseEvent, 'PointerEvent');
        test.report('ready', '1');
    )JS"));
    // The server and runtime are started by hand, without run(), so the test can step the runtime
    // and call into it between events.
    ASSERT_TRUE(harness.server().start());
    harness.runtime().start(harness.server().url("/index.html"));
    // Waits until the page has reported 'ready', so every listener is in place before the first
    // touch arrives.
    ASSERT_TRUE(harness.stepUntilValue("ready"));
    // Two fingers with ids 5 and 6. The first sits at 10,20 and the second, reached through the +1
    // pointer offsets, at 30,40.
    const int64_t ids[2] = { 5, 6 };
    const float xs[2] = { 10, 30 };
    const float ys[2] = { 20, 40 };
    iOSNativeContext* context = harness.runtime().context();
    // Judging by the expected log, the first argument starts touches with 0, moves them with 2 and
    // ends them with 1; the second is how many entries are read from the arrays.
    context->onTouch(0, 1, ids, xs, ys); // the primary touch
    context->onTouch(0, 1, ids + 1, xs + 1, ys + 1); // a second finger: pointer events only
    // A move to the same point it started at, so the first finger still counts as a tap and gets
    // mouse events.
    context->onTouch(2, 1, ids, xs, ys);
    // Ends both fingers at once. Only the primary one is followed by mousemove, mousedown at
    // 10,20, and mouseup.
    context->onTouch(1, 2, ids, xs, ys);
    // Pausing and resuming make the page log 'visibility true hidden' and then 'visibility false
    // visible'.
    context->pause();
    context->resume();
    // One frame is stepped before the log is read.
    harness.stepFrame();
    // A tap: mouse events after its end; a second finger makes pointer events only.
    EXPECT_EQ(harness.runtime().evaluate("log.join('\\n')"),
        "canvas:pointerdown(touch true true true)@10,20\n"
        "canvas:touchstart true\n"
        "canvas:pointerdown(touch false true true)@30,40\n"
        "canvas:touchstart true\n"
        "canvas:pointermove(touch true true true)\n"
        "document:pointermove(touch true true true)\n"
        "canvas:pointerup(touch true true true)\n"
        "window:pointerup(touch true true true)\n"
        "canvas:pointerup(touch false true true)\n"
        "window:pointerup(touch false true true)\n"
        "canvas:mousemove\n"
        "canvas:mousedown@10,20\n"
        "canvas:mouseup\n"
        "visibility true hidden\n"
        "visibility false visible");
    // A drag makes no mouse events.
    const float far[1] = { 200 };
    // Reassigning the global log swaps the array that every record() listener pushes to, so only
    // this drag's events are compared.
    harness.runtime().evaluate("log = [];");
    // The same finger goes down at 10,20, moves to 200 on x and ends there. The move makes it a
    // drag, so no mouse events follow.
    context->onTouch(0, 1, ids, xs, ys);
    context->onTouch(2, 1, ids, far, ys);
    context->onTouch(1, 1, ids, far, ys);
    // The log is joined with commas here, where the first comparison joined with newlines.
    EXPECT_EQ(harness.runtime().evaluate("log.join()"),
        "canvas:pointerdown(touch true true true)@10,20,canvas:touchstart true,canvas:pointermove(touch true "
        "true true),"
        "document:pointermove(touch true true true),canvas:pointerup(touch true true true),"
        "window:pointerup(touch true true true)");
    // A listener that cancels the touch start keeps the mouse events of that tap away.
    harness.runtime().evaluate(
        "log = []; canvas.addEventListener('touchstart', function (e) { e.preventDefault(); });");
    // A tap with no move, made after a touchstart listener that calls preventDefault. Its pointer
    // events still come, but the mouse events of this tap must not.
    context->onTouch(0, 1, ids, xs, ys);
    context->onTouch(1, 1, ids, xs, ys);
    EXPECT_EQ(harness.runtime().evaluate("log.join()"),
        "canvas:pointerdown(touch true true true)@10,20,canvas:touchstart true,canvas:pointerup(touch true "
        "true true),"
        "window:pointerup(touch true true true)");
    // expectClean still runs, although this test never called run().
    harness.expectClean();
}

} // namespace
} // namespace vesko
