// Dedicated workers in the whole runtime: pages served by a local server make workers from URLs
// and Blob URLs, talk to them, load through them, and end them. Every worker runs on a thread of
// its own, so the page only learns of a worker's work through its events.

#include <gtest/gtest.h>
#include <string>

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Json.h"
#include "rt2/core/CloneLimit.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/script/bindings/worker/WorkerBindings.h"
#include "rt2/script/worker/MovedBuffers.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

// Wraps a script in the HTML that every page here uses. /test/assert.js is loaded first, so the
// page's script can call its test object at once. A 4x4 canvas with the id "stage" sits in the
// body ahead of the script, and the bitmap and WebGL tests look it up by that id. The script gets
// lines of its own between the tags.
std::string page(const std::string& script)
{
    // The two adjacent literals merge into one, and adding the std::string script to it makes the
    // whole expression a std::string. Two bare literals could not be added with +.
    return "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body>"
           "<canvas id=\"stage\" width=\"4\" height=\"4\"></canvas><script>\n"
        + script + "\n</script></body></html>";
}

// A 2x1 PNG: a red pixel, then a half-transparent green one.
const char* const kTwoPixelPng
    = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAD0lEQVR4nGP4z8DwHwgbABB5A359Y87XAAAAAElFTkSuQmCC";

// Registers a GET route that answers path with body, whatever the request. Routes must be set
// before harness.run loads the page. Every body goes out as text/javascript, the JSON file of the
// first test too; its fetch and XHR parse it as JSON regardless of that type.
void serveScript(test::PageHarness& harness, const std::string& path, const std::string& body)
{
    // The lambda copies body because the server calls it after serveScript has returned. A capture
    // by reference would read the caller's string after it may be gone.
    harness.server().routes().Get(path, [body](const httplib::Request&, httplib::Response& response) {
        // set_content sets both the body and its Content-Type. Each request to this path gets the
        // same text.
        response.set_content(body, "text/javascript");
    });
}

// The widest check of one worker: its global and names, importScripts of a relative path and of a
// data: URL, timers, fetch, XHR, cloned and transferred messages, terminate, and the errors the
// page gets at once from the Worker constructor or from postMessage. The page drives it in three
// rounds, each started by the worker's previous answer: facts, then fetch, then the echo.
TEST(WorkerPage, AWorkerHasAGlobalOfItsOwnAndEchoesClones)
{
    test::PageHarness harness;
    // 'lib/helper.js' in importScripts resolves against /echo.js and reaches this route. The
    // helper reads self.name, so the page's { name: 'w1' } shows up as 'from helper w1'.
    serveScript(harness, "/lib/helper.js", "var helperValue = 'from helper ' + self.name;");
    // fetch('data.json') then r.json() gives an object, which join turns into '[object Object]'.
    // The XHR with responseType 'json' reads answer 42 from the same body, giving '200:42'.
    serveScript(harness, "/data.json", "{\"answer\":42}");
    // The worker answers 'facts' only after its 1 ms interval has run three times and cleared
    // itself; until then it polls with a 1 ms setTimeout. So ticks is 'iii', and the cleared
    // zero-delay timeout never adds 'cancelled'. Its fetch of 'missing' gets the server's 404, and
    // importScripts of an absent script throws NetworkError. Any other message is posted back with
    // its buffer in the transfer list, so data must carry a buffer.
    serveScript(harness, "/echo.js", R"JS(
        importScripts('lib/helper.js', 'data:text/javascript,var inline%20=%201;');
        var facts = {
            window: typeof window, document: typeof document, self: self === globalThis,
            scope: self instanceof DedicatedWorkerGlobalScope && self instanceof WorkerGlobalScope,
            name: self.name, path: location.pathname, origin: location.origin === location.protocol + '//' + location.host,
            helper: helperValue, inline: inline, agent: navigator.userAgent.length > 0
        };
        var ticks = [];
        var interval = setInterval(function () { ticks.push('i'); if (ticks.length === 3) clearInterval(interval); }, 1);
        var cancelled = setTimeout(function () { ticks.push('cancelled'); }, 0);
        clearTimeout(cancelled);
        onmessage = function (e) {
            var data = e.data;
            if (data.ask === 'facts') {
                (function answer() {
                    if (ticks.length < 3) return setTimeout(answer, 1);
                    postMessage({ facts: facts, ticks: ticks.join('') });
                })();
                return;
            }
            if (data.ask === 'fetch') {
                Promise.all([
                    fetch('data.json').then(function (r) { return r.json(); }),
                    fetch('missing').then(function (r) { return r.status + ' ' + r.ok; }),
                    new Promise(function (resolve) {
                        var xhr = new XMLHttpRequest();
                        xhr.open('GET', '/data.json');
                        xhr.responseType = 'json';
                        xhr.onload = function () { resolve(xhr.status + ':' + xhr.response.answer); };
                        xhr.send();
                    }),
                    (function () { try { importScripts('nowhere.js'); return 'no error'; } catch (e) { return e.name; } })()
                ]).then(function (results) { postMessage({ fetched: results }); });
                return;
            }
            // Anything else comes back with its buffer moved back too.
            postMessage({ echo: data, byteLength: data.buffer.byteLength }, [data.buffer]);
        };
    )JS");
    // Each onmessage branch sends the next request, so the order is fixed: facts, fetch, echo. The
    // buffer is transferred in the third round, and its byteLength is already 0 when postMessage
    // returns. The last three checks run synchronously in the page's first task. A script URL of
    // another origin throws SecurityError from the constructor. Posting a function throws
    // DataCloneError in the page and never reaches the worker.
    harness.addPage("/index.html", page(R"JS(
        var worker = new Worker('echo.js', { name: 'w1' });
        var buffer = new Uint8Array([1, 2, 3]).buffer;
        var sent = { buffer: buffer, date: new Date(5), map: new Map([['k', [1, { deep: true }]]]) };
        var step = 0;
        worker.onmessage = function (e) {
            step++;
            if (e.data.facts) {
                test.equal(JSON.stringify(e.data.facts), JSON.stringify({
                    window: 'undefined', document: 'undefined', self: true, scope: true, name: 'w1',
                    path: '/echo.js', origin: true, helper: 'from helper w1', inline: 1, agent: true
                }), 'the worker global');
                test.equal(e.data.ticks, 'iii', 'an interval ran three times, a cleared timeout never');
                worker.postMessage({ ask: 'fetch' });
            } else if (e.data.fetched) {
                test.equal(e.data.fetched.join(' | '), '[object Object] | 404 false | 200:42 | NetworkError', 'fetch, XHR and importScripts');
                worker.postMessage(sent, [buffer]);
                test.equal(buffer.byteLength, 0, 'the transferred buffer left the page');
            } else {
                var echo = e.data.echo;
                test.equal(new Uint8Array(echo.buffer).join() + ' ' + e.data.byteLength, '1,2,3 3', 'the buffer came back');
                test.check(echo.date instanceof Date && echo.date.getTime() === 5, 'a Date');
                test.equal(echo.map.get('k')[1].deep, true, 'a Map of arrays of objects');
                test.check(e instanceof MessageEvent && e.origin === '' && e.source === null, 'a MessageEvent from a worker');
                worker.terminate();
                worker.postMessage('after terminate is ignored');
                test.finish();
            }
        };
        worker.onerror = function (e) { test.check(false, 'worker error: ' + e.message); test.finish(); };
        worker.postMessage({ ask: 'facts' });
        test.equal(typeof (function () { try { new Worker('http://elsewhere.test/w.js'); } catch (e) { return e.name; } })(), 'string', 'a worker of another origin');
        test.equal((function () { try { new Worker('http://elsewhere.test/w.js'); } catch (e) { return e.name; } })(), 'SecurityError', 'SecurityError');
        test.equal((function () { try { worker.postMessage(function () {}); } catch (e) { return e.name; } })(), 'DataCloneError', 'cloning fails in the page');
    )JS"));
    // run's result gates the rest. ASSERT_TRUE ends the test at once when it is false, so
    // expectClean is only checked after a run that succeeded.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Three blob workers, plus one whose script does not exist, each report once through done. done
// checks all four only when results holds four keys, whatever order they arrive in. The page's
// handlers call preventDefault where an error reaches them, so it goes no further.
TEST(WorkerPage, ErrorsReachTheWorkerThenThePageUnlessHandled)
{
    test::PageHarness harness;
    // The uncaught worker throws on the second line of its blob source, so e.lineno is 2 and
    // e.filename starts with blob:; its 'before' message arrives ahead of the error event. The
    // handled worker's onerror returns true, so the page's onerror must never fire. The 50 ms wait
    // after both of its messages leaves room for a stray page error to arrive before done. seen[0]
    // is replaced by a fixed text whenever it contains TypeError, so only the error's kind is
    // compared. The missing worker reports a plain event of type 'error'.
    harness.addPage("/index.html", page(R"JS(
        function blobWorker(source) {
            return new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
        }
        var results = {};
        function done(name, value) {
            results[name] = value;
            if (Object.keys(results).length === 4) {
                test.equal(results.uncaught, 'Uncaught Error: top level|true|2', 'an uncaught error');
                test.equal(results.handled, 'Uncaught TypeError: in handler|true|no page error', 'handled in the worker');
                test.equal(results.later, 'Uncaught RangeError: from a timer', 'a timer error');
                test.equal(results.missing, 'error', 'a script that does not load');
                test.finish();
            }
        }
        var uncaught = blobWorker('postMessage("before");\nthrow new Error("top level");');
        var before = false;
        uncaught.onmessage = function (e) { before = e.data === 'before'; };
        uncaught.onerror = function (e) {
            e.preventDefault();
            done('uncaught', e.message + '|' + (before && e instanceof ErrorEvent && /^blob:/.test(e.filename)) + '|' + e.lineno);
        };

        var handled = blobWorker('self.onerror = function (message) { postMessage(message); return true; };\n'
            + 'onmessage = function () { null.x; };\n'
            + 'self.addEventListener("error", function (e) { postMessage("listener " + (e instanceof ErrorEvent)); });');
        var seen = [];
        handled.onmessage = function (e) {
            seen.push(e.data);
            if (seen.length === 2)
                setTimeout(function () { done('handled', (/TypeError/.test(seen[0]) ? 'Uncaught TypeError: in handler' : seen[0]) + '|' + (seen[1] === 'listener true') + '|no page error'); }, 50);
        };
        handled.onerror = function (e) { test.check(false, 'a handled error reached the page'); };
        handled.postMessage('go');

        var later = blobWorker('setTimeout(function () { throw new RangeError("from a timer"); }, 1);');
        later.addEventListener('error', function (e) { e.preventDefault(); done('later', e.message); });

        var missing = new Worker('does-not-exist.js');
        missing.onerror = function (e) { done('missing', e.type); };
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// A worker that never returns, one that closes itself and one still running at the end of the
// page: none keeps the page, its shutdown or a thread alive.
TEST(WorkerPage, TerminateCloseAndTheEndOfThePageStopEveryWorker)
{
    // The spinning worker posts once and then never returns to its event loop, so only terminate
    // can stop it. The rest of the page starts from that one message.
    test::PageHarness harness;
    // In the closing worker, close() runs inside the message handler. The postMessage after it, in
    // the same task, still reaches the page; the zero-delay timer it sets never does. Only the
    // first message schedules the check, and the check runs 100 ms later, by which time a timer's
    // message would have come. Later messages return early after being pushed onto got.
    harness.addPage("/index.html", page(R"JS(
        function blobWorker(source) {
            return new Worker(URL.createObjectURL(new Blob([source])));
        }
        var spinning = blobWorker('postMessage("spinning"); for (;;) {}');
        spinning.onmessage = function () {
            spinning.terminate();
            // What the closing task posts still goes out; its timer never runs.
            var closing = blobWorker('onmessage = function (e) { postMessage("bye " + e.data); close(); '
                + 'postMessage("in the same task"); setTimeout(function () { postMessage("from a timer"); }, 0); };');
            var got = [];
            closing.onmessage = function (e) {
                got.push(e.data);
                if (got.length > 1)
                    return;
                setTimeout(function () {
                    test.equal(got.join(), 'bye 1,in the same task', 'nothing after the closing task');
                    // Left running for the page's end.
                    var forever = blobWorker('postMessage(1); for (;;) {}');
                    forever.onmessage = function () { test.finish(); };
                }, 100);
            };
            closing.postMessage(1);
        };
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    // At least one worker is still running here: forever spins its loop, since test.finish ran on
    // its first message and nothing terminated it.
    EXPECT_GE(liveWorkerCount(), 1u) << "the last worker still runs";
    // Destroying the runtime is what ends that worker. The check after it needs every worker gone
    // by the time destroy returns, the one still in its loop included.
    harness.runtime().destroy();
    EXPECT_EQ(liveWorkerCount(), 0u);
}

// The way engines load textures: a worker made from a Blob URL decodes a fetched image with
// createImageBitmap and transfers the bitmap back, which the page draws and uploads.
TEST(WorkerPage, BitmapsMadeInAWorkerAreDrawnAndUploadedByThePage)
{
    // The worker first checks that createImageBitmap works on a fetched data: URL and posts {
    // supported }. Only after that is it sent the URL with id 7. It transfers the bitmap, so
    // bitmap.width reads 0 in the worker afterwards, which the { closed } message reports.
    test::PageHarness harness;
    // The page draws the received bitmap into the 4x4 stage canvas and uploads it as a texture on
    // a 2x1 WebGL canvas, reading both back through a framebuffer. The red pixel is compared
    // exactly. The second pixel's green must be above 250 and its alpha within 120 to 135, a band
    // rather than one value, in the 2D read and the WebGL read alike.
    harness.addPage(
        "/index.html", page(std::string("var png = 'data:image/png;base64,") + kTwoPixelPng + R"JS(';
        var source = [
            'async function check() {',
            '  const blob = await (await fetch(' + JSON.stringify(png) + ')).blob();',
            '  const bitmap = await createImageBitmap(blob);',
            '  return bitmap.width === 2 && bitmap.height === 1;',
            '}',
            'check().then(function (ok) { postMessage({ supported: ok }); });',
            'self.onmessage = async function (e) {',
            '  try {',
            '    const blob = await (await fetch(e.data.url)).blob();',
            '    const bitmap = await createImageBitmap(blob, { premultiplyAlpha: "none" });',
            '    postMessage({ data: bitmap, id: e.data.id }, [bitmap]);',
            '    postMessage({ closed: bitmap.width });',
            '  } catch (error) { postMessage({ error: String(error), id: e.data.id }); }',
            '};'
        ].join('\n');
        var worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'application/javascript' })));
        worker.onmessage = function (e) {
            if ('supported' in e.data) {
                test.equal(e.data.supported, true, 'createImageBitmap works in the worker');
                worker.postMessage({ url: png, id: 7 });
                return;
            }
            if ('closed' in e.data) {
                test.equal(e.data.closed, 0, 'a transferred bitmap is closed in the worker');
                return;
            }
            test.equal(e.data.error, undefined, 'no error');
            var bitmap = e.data.data;
            test.equal(bitmap.width + 'x' + bitmap.height + ' ' + e.data.id, '2x1 7', 'the bitmap');
            test.check(bitmap instanceof ImageBitmap, "the page's own ImageBitmap");
            var context = document.getElementById('stage').getContext('2d');
            context.drawImage(bitmap, 0, 0);
            var pixels = context.getImageData(0, 0, 2, 1).data;
            test.equal(Array.from(pixels.subarray(0, 4)).join(), '255,0,0,255', 'drawn: red');
            test.equal(pixels[5] > 250 && pixels[7] > 120 && pixels[7] < 135, true, 'drawn: half-transparent green ' + Array.from(pixels.subarray(4)).join());

            var canvas = document.createElement('canvas');
            document.body.appendChild(canvas);
            canvas.width = 2;
            canvas.height = 1;
            var gl = canvas.getContext('webgl');
            var texture = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, texture);
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
            var framebuffer = gl.createFramebuffer();
            gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
            gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
            var read = new Uint8Array(8);
            gl.readPixels(0, 0, 2, 1, gl.RGBA, gl.UNSIGNED_BYTE, read);
            test.equal(gl.getError(), gl.NO_ERROR, 'uploaded without an error');
            test.equal(Array.from(read.subarray(0, 4)).join(), '255,0,0,255', 'uploaded: red');
            test.equal(read[5] > 250 && read[7] > 120 && read[7] < 135, true, 'uploaded: half-transparent green ' + Array.from(read.subarray(4)).join());
            test.finish();
        };
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Module workers as bundlers emit them: static imports relative to the worker's own URL, a
// dynamic import, import.meta.url, and a message posted before the graph loaded that waits for
// it; a module whose import is missing fails with a plain error event. A port of a channel sent
// into the worker carries messages both ways. The values are headless Chromium's.
TEST(WorkerPage, ModuleWorkersImportAndUseAPortSentToThem)
{
    test::PageHarness harness;
    // The worker's static imports './lib/math.js' and '../shared/helper.js' resolve against
    // /mods/worker.js to the routes below. './lib/lazy.js' is only imported when a message without
    // a port arrives. A message carrying a port sets up that port's handler and reports back. Any
    // other message is answered with double(21), the helper's value, the lazy module's name,
    // import.meta.url without the origin, and the message itself, joined by '|'.
    serveScript(harness, "/mods/worker.js", R"JS(import { double } from './lib/math.js';
import helper from '../shared/helper.js';
self.onmessage = async (e) => {
    if (e.data.port) {
        const port = e.data.port;
        port.onmessage = (m) => port.postMessage('port got ' + m.data + ' ' + double(2) + ' ' + (m.target === port));
        postMessage('port ready ' + (port instanceof MessagePort) + ' ' + e.ports.length);
        return;
    }
    const lazy = await import('./lib/lazy.js');
    postMessage([double(21), helper(), lazy.name, import.meta.url.replace(location.origin, ''), e.data].join('|'));
};
)JS");
    // The three modules the worker's imports resolve to. A wrong path would fail the graph, and
    // the worker would report an error instead of an answer starting with '42'.
    serveScript(harness, "/mods/lib/math.js", "export function double(x) { return x * 2; }");
    serveScript(harness, "/shared/helper.js", "export default function () { return 'helper'; }");
    serveScript(harness, "/mods/lib/lazy.js", "export const name = 'lazy';");
    // broken.js imports a module that has no route, so its graph never loads and its
    // postMessage('ran') never runs. The page expects an event of type 'error' that is not an
    // ErrorEvent.
    serveScript(harness, "/mods/broken.js", "import { nothing } from './missing.js'; postMessage('ran');");
    // 'early' is posted right after the constructor, before the module graph can have loaded, and
    // comes back as the last field of the first answer. left counts two endings, the port's answer
    // and broken's error, and test.finish runs once both have happened. port2 goes in the transfer
    // list, so e.ports in the worker holds it, which gives 'port ready true 1'. double(2) in the
    // port's handler gives the 4 of 'port got hi 4 true'.
    harness.addPage("/index.html", page(R"JS(var worker = new Worker('mods/worker.js', { type: 'module' });
worker.postMessage('early');
var channel = new MessageChannel();
var left = 2;
function done() { if (--left === 0) test.finish(); }
worker.onmessage = function (e) {
    if (/^42/.test(e.data)) {
        test.equal(e.data, '42|helper|lazy|/mods/worker.js|early', 'static and dynamic imports, relative to the worker');
        worker.postMessage({ port: channel.port2 }, [channel.port2]);
        return;
    }
    test.equal(e.data, 'port ready true 1', 'the port arrived');
    channel.port1.onmessage = function (m) {
        test.equal(m.data, 'port got hi 4 true', 'the port answers');
        done();
    };
    channel.port1.postMessage('hi');
};
worker.onerror = function (e) { test.check(false, 'error ' + e.message); test.finish(); };
var broken = new Worker('mods/broken.js', { type: 'module' });
broken.onmessage = function () { test.check(false, 'a module whose import fails ran'); };
broken.onerror = function (e) { test.equal(e.type + ' ' + (e instanceof ErrorEvent), 'error false', 'a failed import'); done(); };
)JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Ports go the other way too: a worker makes a channel, keeps one end and sends the other to the
// page with a buffer it transfers in the same message; the page talks to the worker over it and
// closes it. A channel whose ends both stay in the worker carries messages there. The values are
// headless Chromium's.
TEST(WorkerPage, AWorkerSendsThePageAPortOfItsOwnChannel)
{
    test::PageHarness harness;
    // The worker's local channel first carries a message from port1 to port2. port2's handler then
    // makes a second channel and sends that channel's port2 and a 3-byte buffer to the page in one
    // message. Its try to send port2 a second time throws DataCloneError. The last message reports
    // the buffer's byteLength, now 0, and that the sent port is still a MessagePort object in the
    // worker.
    serveScript(harness, "/channel.js", R"JS(
        var local = new MessageChannel();
        local.port2.onmessage = function (e) {
            var channel = new MessageChannel();
            var buffer = new Uint8Array([7, 8, 9]).buffer;
            channel.port1.onmessage = function (m) {
                if (m.data === 'closing?')
                    channel.port1.postMessage('answered ' + (m.target === channel.port1));
                else
                    channel.port1.postMessage('worker got ' + m.data);
            };
            postMessage({ port: channel.port2, buffer: buffer, local: e.data }, [channel.port2, buffer]);
            var refused;
            try { postMessage(null, [channel.port2]); } catch (error) { refused = error.name; }
            postMessage({ left: buffer.byteLength, refused: refused, again: channel.port2 instanceof MessagePort });
        };
        local.port1.postMessage('local ' + (local.port1 instanceof MessagePort));
    )JS");
    // The page keeps the port from the first message; the later message with 'left' is only
    // checked. Over the port, 'hi' comes back as 'worker got hi' and 'closing?' as 'answered
    // true'. After port.close, posting on the port must not throw, and test.finish follows at
    // once.
    harness.addPage("/index.html", page(R"JS(
        var worker = new Worker('channel.js');
        var port;
        worker.onerror = function (e) { test.check(false, 'worker error: ' + e.message); test.finish(); };
        worker.onmessage = function (e) {
            if ('left' in e.data) {
                test.equal([e.data.left, e.data.refused, e.data.again].join(), '0,DataCloneError,true', 'the buffer left the worker; a sent port cannot go twice');
                return;
            }
            port = e.data.port;
            test.equal(e.data.local, 'local true', 'a channel inside the worker');
            test.check(port instanceof MessagePort && e.ports.length === 1 && e.ports[0] === port, "the page's own port");
            test.equal(Array.from(new Uint8Array(e.data.buffer)).join(), '7,8,9', 'the buffer came with it');
            var answers = [];
            port.onmessage = function (m) {
                answers.push(m.data);
                if (answers.length === 1) {
                    port.postMessage('closing?');
                    return;
                }
                test.equal(answers.join(' | '), 'worker got hi | answered true', 'answers over the port');
                port.close();
                port.postMessage('after close goes nowhere');
                test.finish();
            };
            port.postMessage('hi');
        };
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// A worker draws with WebGL on a page canvas whose control it was given and on a canvas of its
// own: programs, uniforms, buffers, an extension's objects, scissored clears; it reads the pixels
// back and takes a bitmap of its own canvas, and the page shows and reads what it drew. The values
// are headless Chromium's.
TEST(WorkerPage, AWorkerDrawsWithWebGL)
{
    test::PageHarness harness;
    // draw links one program whose uniform c is green, clears the whole buffer red, and then draws
    // a triangle covering clip space with the scissor on the bottom-left quarter. On the page's
    // 4x4 canvas the scissor is 2x2, so the bottom row reads green, green, red, red. On the
    // worker's 2x1 canvas half the height is 0.5, which Math.max raises to one row, so the row
    // reads green then red. The unknown uniform gives null, which join() turns into an empty
    // field.
    serveScript(harness, "/gl.js", R"JS(
        function draw(gl) {
            function shader(type, source) {
                var s = gl.createShader(type);
                gl.shaderSource(s, source);
                gl.compileShader(s);
                return s;
            }
            var program = gl.createProgram();
            gl.attachShader(program, shader(gl.VERTEX_SHADER, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));
            gl.attachShader(program, shader(gl.FRAGMENT_SHADER, 'precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }'));
            gl.linkProgram(program);
            var linked = gl.getProgramParameter(program, gl.LINK_STATUS);
            gl.useProgram(program);
            var where = gl.getUniformLocation(program, 'c');
            gl.uniform4f(where, 0, 1, 0, 1);
            var buffer = gl.createBuffer();
            gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
            gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
            var at = gl.getAttribLocation(program, 'p');
            gl.enableVertexAttribArray(at);
            gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 0, 0);
            gl.clearColor(1, 0, 0, 1);
            gl.clear(gl.COLOR_BUFFER_BIT);
            // The bottom left quarter green, drawn by the program.
            gl.enable(gl.SCISSOR_TEST);
            gl.scissor(0, 0, gl.drawingBufferWidth / 2, Math.max(1, gl.drawingBufferHeight / 2));
            gl.drawArrays(gl.TRIANGLES, 0, 3);
            gl.disable(gl.SCISSOR_TEST);
            var pixels = new Uint8Array(4 * gl.drawingBufferWidth);
            gl.readPixels(0, 0, gl.drawingBufferWidth, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
            var info = gl.getActiveUniform(program, 0);
            return [linked, where instanceof WebGLUniformLocation, gl.getUniformLocation(program, 'nothing'),
                at, info.name + ':' + (info.type === gl.FLOAT_VEC4), gl.getParameter(gl.CURRENT_PROGRAM) === program,
                gl.getError(), Array.from(pixels).join()].join(' ');
        }
        onmessage = function (e) {
            var canvas = e.data.canvas;
            var gl = canvas.getContext('webgl');
            var facts = [gl instanceof WebGLRenderingContext, gl.canvas === canvas, canvas.getContext('webgl') === gl,
                canvas.getContext('2d'), typeof gl.getParameter(gl.VERSION)].join(' ');
            var drawn = draw(gl);
            var vao = gl.getExtension('OES_vertex_array_object');
            var array = vao.createVertexArrayOES();
            vao.bindVertexArrayOES(array);
            var arrays = [vao.isVertexArrayOES(array), gl.getParameter(vao.VERTEX_ARRAY_BINDING_OES) === array].join(' ');
            vao.bindVertexArrayOES(null);
            var own = new OffscreenCanvas(2, 1);
            var gl2 = own.getContext('webgl2');
            var second = [gl2 instanceof WebGL2RenderingContext, draw(gl2)].join(' ');
            // A bitmap takes the frame (top row first) and leaves the buffer cleared.
            var bitmap = own.transferToImageBitmap();
            var after = new Uint8Array(4);
            gl2.readPixels(0, 0, 1, 1, gl2.RGBA, gl2.UNSIGNED_BYTE, after);
            postMessage({ facts: facts, drawn: drawn, arrays: arrays, second: second, bitmap: bitmap, after: after.join() }, [bitmap]);
        };
    )JS");
    // stage is the 4x4 canvas from page(), whose control goes to the worker. The empty fields for
    // null, the unknown uniform and getContext('2d'), give the doubled spaces in the expected
    // strings. The bitmap from the worker's own 2x1 canvas is drawn onto a fresh 2D canvas and
    // reads green then red; the worker's read after transferToImageBitmap gives 0,0,0,0. After ten
    // frames the stage is copied into a 2D canvas. Its row y=3 must match the worker's bottom row
    // and its row y=0 must be all red.
    harness.addPage("/index.html", page(R"JS(
        var stage = document.getElementById('stage');
        var offscreen = stage.transferControlToOffscreen();
        var worker = new Worker('gl.js');
        worker.onerror = function (e) { test.check(false, 'worker error: ' + e.message); test.finish(); };
        worker.onmessage = function (e) {
            test.equal(e.data.facts, 'true true true  string', 'the context of the transferred canvas');
            test.equal(e.data.drawn, 'true true  0 c:true true 0 0,255,0,255,0,255,0,255,255,0,0,255,255,0,0,255', 'drawn and read back');
            test.equal(e.data.arrays, 'true true', "an extension's objects");
            test.equal(e.data.second, 'true true true  0 c:true true 0 0,255,0,255,255,0,0,255', "a WebGL 2 context of the worker's own canvas");
            var bitmapCanvas = document.createElement('canvas');
            bitmapCanvas.width = 2;
            bitmapCanvas.height = 1;
            var bitmapContext = bitmapCanvas.getContext('2d');
            bitmapContext.drawImage(e.data.bitmap, 0, 0);
            test.equal(e.data.bitmap.width + 'x' + e.data.bitmap.height + ' ' + Array.from(bitmapContext.getImageData(0, 0, 2, 1).data).join() + ' ' + e.data.after,
                '2x1 0,255,0,255,255,0,0,255 0,0,0,0', 'a bitmap of the frame, the buffer cleared after');
            // The worker's frame reaches the page's canvas with the page's next frames.
            var frames = 0;
            requestAnimationFrame(function shown() {
                if (++frames < 10)
                    return requestAnimationFrame(shown);
                var copy = document.createElement('canvas');
                copy.width = 4;
                copy.height = 4;
                var context = copy.getContext('2d');
                context.drawImage(stage, 0, 0);
                test.equal(Array.from(context.getImageData(0, 3, 4, 1).data).join(), '0,255,0,255,0,255,0,255,255,0,0,255,255,0,0,255', 'the page shows it');
                test.equal(Array.from(context.getImageData(0, 0, 4, 1).data).join(), '255,0,0,255,255,0,0,255,255,0,0,255,255,0,0,255', 'the right way up');
                test.finish();
            });
        };
        worker.postMessage({ canvas: offscreen }, [offscreen]);
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// One task of a worker that passes far more than it may keep pending (here 40 MB of buffer data)
// has its calls played on the page while it still runs, in their order: the context ends as the
// last calls left it. A worker drawing in a loop that never returns holds its
// memory bounded this way (RunnerWorkerLoad's webgl-loop page).
TEST(WorkerPage, ALongWorkerTaskHasItsCallsPlayedWhileItRuns)
{
    test::PageHarness harness;
    // Each of the 40 rounds uploads a Float32Array of 250000 + i floats, about 1 MB, so the one
    // task passes about 40 MB. The last upload is (250000 + 40) × 4 = 1000160 bytes, and the last
    // clear colour has green 40 / 40 = 1, read back as 0,255,0,255. Calls played out of order
    // would leave another size or another colour.
    serveScript(harness, "/long.js", R"JS(
        var gl = new OffscreenCanvas(2, 1).getContext('webgl');
        var buffer = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        for (var i = 1; i <= 40; i++) {
            gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(250000 + i), gl.STATIC_DRAW);
            gl.clearColor(0, i / 40, 0, 1);
            gl.clear(gl.COLOR_BUFFER_BIT);
        }
        var pixel = new Uint8Array(4);
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        postMessage([gl.getBufferParameter(gl.ARRAY_BUFFER, gl.BUFFER_SIZE), pixel.join(), gl.getError()].join(' '));
    )JS");
    // No message is posted to this worker. It does all its work at the top level of its script,
    // and the page only waits for its one answer.
    harness.addPage("/index.html", page(R"JS(
        var worker = new Worker('long.js');
        worker.onerror = function (e) { test.check(false, 'worker error: ' + e.message); test.finish(); };
        worker.onmessage = function (e) {
            test.equal(e.data, '1000160 0,255,0,255 0', 'the last buffer and clear colour');
            test.finish();
        };
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// A worker's WebGL context hears of its own loss and restore on its canvas: a loss whose
// default the worker did not prevent cannot be restored; one it prevented comes back with the
// restored event once the worker's task that restored it is over, and the context works again.
TEST(WorkerPage, AWorkerContextHearsOfItsLossAndRestore)
{
    test::PageHarness harness;
    // loseOnce runs twice: first for 'let it go', then for 'prevent' once the page has checked the
    // first log. Each time, loseContext makes isContextLost true at once. A zero-delay timer then
    // calls restoreContext and busy-waits 100 ms, checking that the context stays lost to the end
    // of that task. Without preventDefault the restore sets an error, no restored event comes, and
    // the timer posts the log. With preventDefault, getError is 0, and the restored handler clears
    // to green, reads the pixel and posts.
    serveScript(harness, "/lose.js", R"JS(
        // Each canvas's context is lost once; `prevent` says whether the worker prevents it.
        function loseOnce(prevent) {
            var canvas = new OffscreenCanvas(2, 2);
            var gl = canvas.getContext('webgl');
            var lose = gl.getExtension('WEBGL_lose_context');
            var log = [];
            canvas.addEventListener('webglcontextlost', function (e) {
                log.push('lost ' + gl.isContextLost());
                if (prevent)
                    e.preventDefault();
                setTimeout(function () {
                    lose.restoreContext();
                    log.push('restore ' + gl.getError());
                    // The context stays lost to the end of this task, however long the page
                    // takes to answer meanwhile.
                    var lost = true;
                    for (var until = Date.now() + 100; Date.now() < until;)
                        lost = lost && gl.isContextLost();
                    log.push('lost to the end ' + lost);
                    if (!prevent)
                        postMessage(log.join(', '));
                }, 0);
            });
            canvas.addEventListener('webglcontextrestored', function () {
                gl.clearColor(0, 1, 0, 1);
                gl.clear(gl.COLOR_BUFFER_BIT);
                var pixel = new Uint8Array(4);
                gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
                log.push('restored ' + gl.isContextLost() + ' ' + pixel.join());
                postMessage(log.join(', '));
            });
            lose.loseContext();
            log.push('lost at once ' + gl.isContextLost() + ' ' + gl.getError());
        }
        onmessage = function (e) {
            loseOnce(e.data === 'prevent');
        };
    )JS");
    // The page tells the two logs apart by the word 'restored', which only the prevented run's log
    // holds. It then sends 'prevent' to start the second run.
    harness.addPage("/index.html", page(R"JS(
        var worker = new Worker('lose.js');
        worker.onerror = function (e) { test.check(false, 'worker error: ' + e.message); test.finish(); };
        worker.onmessage = function (e) {
            if (e.data.indexOf('restored') === -1) {
                test.equal(e.data, 'lost at once true 37442, lost true, restore 1282, lost to the end true', 'not prevented');
                worker.postMessage('prevent');
                return;
            }
            test.equal(e.data, 'lost at once true 37442, lost true, restore 0, lost to the end true, restored false 0,255,0,255', 'prevented');
            test.finish();
        };
        worker.postMessage('let it go');
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// A page canvas whose control went to a worker shows what the worker draws on it (fills, a
// gradient, another OffscreenCanvas of the worker); the worker reads pixels, hit-tests a path
// and measures text at once, draws on an OffscreenCanvas the page made and sent, and a bitmap it
// takes from its own canvas arrives as the page's ImageBitmap. The values are headless
// Chromium's.
TEST(WorkerPage, AWorkerDrawsAPageCanvasThroughOffscreenCanvas)
{
    test::PageHarness harness;
    // On the 8x8 stage, the worker fills everything red, then fills the right half with a gradient
    // whose two stops are both blue, so the pixel at (6,1) reads 0,0,255,255. Its own 2x2 green
    // canvas is drawn at (0,6) and then emptied by transferToImageBitmap, after which its alpha
    // reads 0. Posting own without a transfer throws DataCloneError. pageOwn, 3x1, is made and
    // transferred by the page, and the worker paints one blue pixel on it.
    harness.addPage("/index.html", page(R"JS(var source = [
    'onmessage = function (e) {',
    '  var canvas = e.data.canvas;',
    '  var ctx = canvas.getContext("2d");',
    '  ctx.fillStyle = "red"; ctx.fillRect(0, 0, 8, 8);',
    '  var g = ctx.createLinearGradient(0, 0, 8, 0); g.addColorStop(0, "blue"); g.addColorStop(1, "blue");',
    '  ctx.fillStyle = g; ctx.fillRect(4, 0, 4, 8);',
    '  var px = ctx.getImageData(6, 1, 1, 1).data;',
    '  var own = new OffscreenCanvas(2, 2); var oc = own.getContext("2d");',
    '  oc.fillStyle = "#00ff00"; oc.fillRect(0, 0, 2, 2);',
    '  ctx.drawImage(own, 0, 6);',
    '  var bitmap = own.transferToImageBitmap();',
    '  var after = oc.getImageData(0, 0, 1, 1).data[3];',
    '  var cloneError = "no error"; try { postMessage(own); } catch (error) { cloneError = error.name; }',
    '  var path = new Path2D(); path.rect(0, 0, 1, 1);',
    '  var inside = ctx.isPointInPath(path, 0.5, 0.5) + " " + ctx.isPointInPath(path, 5, 5);',
    '  var wide = ctx.measureText("wide").width > ctx.measureText("i").width;',
    '  var other = e.data.other.getContext("2d"); other.fillStyle = "#0000ff"; other.fillRect(0, 0, 1, 1);',
    '  var otherPixel = e.data.other.width + " " + Array.from(other.getImageData(0, 0, 1, 1).data).join();',
    '  postMessage({ px: Array.from(px).join(), after: after, bitmap: bitmap, size: canvas.width + "x" + canvas.height,',
    '    inside: inside, wide: wide, other: otherPixel, kinds: [canvas instanceof OffscreenCanvas, typeof canvas.transferToImageBitmap,',
    '    bitmap instanceof ImageBitmap, cloneError].join() }, [bitmap]);',
    '};'
].join('\n');
var stage = document.createElement('canvas');
document.body.appendChild(stage);
stage.width = 8;
stage.height = 8;
var offscreen = stage.transferControlToOffscreen();
test.equal((function () { try { stage.getContext('2d'); return 'no error'; } catch (e) { return e.name; } })(), 'InvalidStateError', 'the placeholder has no context of its own');
test.equal((function () { try { stage.transferControlToOffscreen(); return 'no error'; } catch (e) { return e.name; } })(), 'InvalidStateError', 'a second transfer');
test.equal(offscreen instanceof OffscreenCanvas && offscreen.width + 'x' + offscreen.height, '8x8', 'the offscreen canvas');
var worker = new Worker(URL.createObjectURL(new Blob([source])));
var pageOwn = new OffscreenCanvas(3, 1);
worker.postMessage({ canvas: offscreen, other: pageOwn }, [offscreen, pageOwn]);
test.equal(offscreen.width, 0, 'the sent canvas is detached');
worker.onmessage = function (e) {
    var d = e.data;
    test.equal([d.px, d.after, d.size, d.inside, d.wide, d.other, d.kinds].join('|'), '0,0,255,255|0|8x8|true false|true|3 0,0,255,255|true,function,true,DataCloneError', 'in the worker');
    test.check(d.bitmap instanceof ImageBitmap && d.bitmap.width === 2, 'the bitmap is the page\'s');
    var probe = document.createElement('canvas');
    probe.width = probe.height = 8;
    var context = probe.getContext('2d');
    context.drawImage(d.bitmap, 6, 0);
    test.equal(Array.from(context.getImageData(7, 1, 1, 1).data).join(), '0,255,0,255', 'the bitmap draws');
    requestAnimationFrame(function () { requestAnimationFrame(function () {
        context.drawImage(stage, 0, 0);
        test.equal([[1, 1], [6, 6], [0, 7]].map(function (p) { return Array.from(context.getImageData(p[0], p[1], 1, 1).data).join(); }).join(' '),
            '255,0,0,255 0,0,255,255 0,255,0,255', 'the placeholder shows what the worker drew');
        test.finish();
    }); });
};
worker.onerror = function (e) { test.check(false, 'error ' + e.message); test.finish(); };
)JS"));
    // Before this run ends, the page draws the bitmap at (6,0) and reads (7,1) as green. Two
    // frames later it reads the stage's (1,1), (6,6) and (0,7) as red, blue and green. The
    // synchronous checks at its top need both getContext and a second transferControlToOffscreen
    // on the transferred canvas to throw InvalidStateError.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// A worker's 2D context throws, ignores and converts as the page's does, before a call crosses
// to the page: its settings, missing arguments, image sources and repetitions, negative radii, roundRect's
// radii, image data sizes, colour stops, values that read themselves, and its ImageData. The
// answers are headless Chromium's.
TEST(WorkerPage, AWorkerContextChecksItsArgumentsAsThePageDoes)
{
    // The cases run in the worker, each through an indirect eval of a function given ctx and
    // canvas. These are one 10x10 OffscreenCanvas and its 2D context, shared by all cases, so
    // state one case leaves, such as a fill style, stays for the next. A case with a semicolon
    // becomes an inner function whose last statement is returned: the regex puts 'return' after
    // the last ';'. So "var g = ...; g.addColorStop(2, '#f00')" returns what addColorStop returns,
    // or throws.
    test::PageHarness harness;
    // A case that throws gives the error's name; any other gives its value through String. The
    // answers are joined with ' | ', and the page splits them and compares each with the same
    // index of expected, labelled with the case's own source, so a mismatch names its case. CASES
    // and expected must therefore stay in step, one entry each, in the same order.
    harness.addPage("/index.html", page(R"JS(var CASES = [
  "var o = []; new OffscreenCanvas(1, 1).getContext('2d', { get alpha() { o.push('alpha'); return true; }, get colorSpace() { o.push('colorSpace'); return 'srgb'; }, get willReadFrequently() { o.push('w'); return false; } }); o.join()",
  "var c = new OffscreenCanvas(1, 1).getContext('2d', { colorSpace: 'display-p3' }); c.putImageData(new ImageData(new Uint8ClampedArray([0, 255, 0, 255]), 1, 1), 0, 0); c.getImageData(0, 0, 1, 1).data.join() + ' ' + c.getImageData(0, 0, 1, 1, { colorSpace: 'srgb' }).data[1] + ' ' + c.getImageData(0, 0, 1, 1).colorSpace",
  "new OffscreenCanvas(1, 1).getContext('2d', 'test') !== null",
  "ctx.scale()", "ctx.setTransform(1)", "ctx.measureText()", "ctx.isPointInPath(0)",
  "ctx.drawImage(null, 0, 0)", "ctx.drawImage(undefined, 0, 0)", "ctx.createPattern(null, 'repeat')",
  "ctx.createPattern(canvas, 'Repeat')", "ctx.createPattern(canvas, undefined)", "typeof ctx.createPattern(canvas, null)",
  "ctx.arc(0, 0, -1, 0, 1)", "ctx.arc(0, 0, -1, 0, Infinity)", "ctx.arcTo(0, 0, 0, 0, -1)", "ctx.ellipse(10, 10, -2, 5, 0, 0, 1)",
  "new Path2D().arc(10, 10, -5, 0, 1)", "ctx.roundRect(0, 0, 10, 10, [])", "ctx.roundRect(0, 0, 10, 10, [0, 0, 0, 0, 0])",
  "ctx.roundRect(0, 0, 10, 10, [-1])", "ctx.roundRect(0, 0, 10, 10, 0n)", "ctx.roundRect(0, 0, 10, 10, [new DOMPoint(-1, 2)])",
  "ctx.roundRect(0, 0, Infinity, 10, [-1])", "ctx.createImageData(null)", "ctx.createImageData(Infinity, 10)",
  "ctx.createImageData(0, 10)", "ctx.getImageData(Infinity, 0, 1, 1)", "ctx.putImageData(null, 0, 0)",
  "ctx.putImageData({ width: 1, height: 1, data: [0, 0, 0, 0] }, 0, 0)", "ctx.putImageData(ctx.createImageData(1, 1), Infinity, 0)",
  "var g = ctx.createLinearGradient(0, 0, 1, 0); g.addColorStop(-Infinity, '#f00')",
  "var g = ctx.createLinearGradient(0, 0, 1, 0); g.addColorStop(2, '#f00')",
  "var g = ctx.createLinearGradient(0, 0, 1, 0); g.addColorStop(0, '')",
  "var g = ctx.createLinearGradient(0, 0, 1, 0); g.addColorStop(0, 'color-mix(in srgb, red, blue)')",
  "ctx.createPattern(canvas, 'repeat').setTransform({ a: 1, m11: 2 })",
  "var d = ctx.getImageData(0, 0, 1, 1); d.width = 5; [d.width, typeof d.pixelFormat, d.colorSpace].join()",
  "var o = false; ctx.lineTo(NaN, { valueOf: function () { o = true; return 0; } }); o",
  "ctx.shadowColor = '#00ff00'; ctx.shadowColor = ctx; ctx.shadowColor",
  "ctx.fillStyle = 'color-mix(in srgb, red, blue)'; ctx.fillStyle",
  "ctx.translate(5, 5); ctx.reset(); ctx.getTransform().isIdentity",
  "Object.prototype.toString.call(canvas) + Object.prototype.toString.call(ctx)",
  "var g = ctx.createLinearGradient(0, 0, 10, 0); ctx.fillStyle = g; g.addColorStop(0, '#0f0'); g.addColorStop(1, '#0f0'); ctx.fillRect(0, 0, 10, 10); ctx.getImageData(5, 5, 1, 1).data.join()"
];
var source = 'var CASES = ' + JSON.stringify(CASES) + ';\n' +
  'var canvas = new OffscreenCanvas(10, 10); var ctx = canvas.getContext("2d");\n' +
  'postMessage(CASES.map(function (c) { try { return String((0, eval)("(function (ctx, canvas) { return " + (c.indexOf(";") >= 0 ? "(function () { " + c.replace(/;([^;]*)$/, "; return $1") + " })()" : c) + "; })")(ctx, canvas)); } catch (e) { return e.name; } }).join(" | "));';
var worker = new Worker(URL.createObjectURL(new Blob([source])));
worker.onmessage = function (e) {
    var got = e.data.split(' | ');
    var expected = "alpha,colorSpace,w | 117,251,76,255 255 display-p3 | true | TypeError | TypeError | TypeError | TypeError | TypeError | TypeError | TypeError | SyntaxError | SyntaxError | object | IndexSizeError | undefined | IndexSizeError | IndexSizeError | IndexSizeError | RangeError | RangeError | RangeError | TypeError | RangeError | undefined | TypeError | TypeError | IndexSizeError | TypeError | TypeError | TypeError | TypeError | TypeError | IndexSizeError | SyntaxError | undefined | TypeError | 1,string,srgb | true | #00ff00 | color(srgb 0.5 0 0.5) | true | [object OffscreenCanvas][object OffscreenCanvasRenderingContext2D] | 0,255,0,255".split(' | ');
    CASES.forEach(function (c, i) { test.equal(got[i], expected[i], c); });
    test.finish();
};
worker.onerror = function (e) { test.check(false, 'error ' + e.message); test.finish(); };
)JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// The OffscreenCanvas of transferControlToOffscreen kept on the page draws on its placeholder,
// whose frames show what it drew.
TEST(WorkerPage, AnOffscreenCanvasKeptOnThePageDrawsOnItsPlaceholder)
{
    test::PageHarness harness;
    // The canvas is transferred, but its OffscreenCanvas stays on the page. getContext('3d') must
    // throw TypeError for a kind of context it does not know. The WebGL context asks for
    // preserveDrawingBuffer, which getContextAttributes reports back as true next to the red pixel
    // read at once. After two frames the stage is drawn into a probe, and (1,1) is read as red.
    harness.addPage("/index.html", page(R"JS(
var stage = document.createElement('canvas');
document.body.appendChild(stage);
stage.width = stage.height = 4;
var offscreen = stage.transferControlToOffscreen();
test.equal((function () { try { offscreen.getContext('3d'); return 'no error'; } catch (e) { return e.name; } })(), 'TypeError', 'an unknown kind');
var gl = offscreen.getContext('webgl', { preserveDrawingBuffer: true });
gl.clearColor(1, 0, 0, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
var pixel = new Uint8Array(4);
gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
test.equal([Array.from(pixel).join(), gl.getContextAttributes().preserveDrawingBuffer].join(' '), '255,0,0,255 true', 'drawn');
requestAnimationFrame(function () { requestAnimationFrame(function () {
    var probe = document.createElement('canvas');
    probe.width = probe.height = 4;
    var context = probe.getContext('2d');
    context.drawImage(stage, 0, 0);
    test.equal(Array.from(context.getImageData(1, 1, 1, 1).data).join(), '255,0,0,255', 'the placeholder shows it');
    test.finish();
}); });
)JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// A worker's Headers, Request, Response, Blob, FileReader, TextDecoder and createImageBitmap's
// argument checks are the page's own parts: they refuse and answer as the page's do (a Request
// resolves against the worker's URL). The values are headless Chromium's.
TEST(WorkerPage, AWorkerHasThePagesFetchBlobAndBitmapRules)
{
    test::PageHarness harness;
    // outcome turns each check into a string. A synchronous throw gives the error's name. A
    // promise gives 'ok ' and its value, or its rejection's name. Any other value gives 'ok ' and
    // the value. For example, resizeWidth 3 on the 1x1 image gives a 3x3 bitmap, 'ok 3x3', and new
    // Request('x.json') resolves against /w/shared.js to /w/x.json. Promise.all keeps the array's
    // order whatever order the checks settle in.
    serveScript(harness, "/w/shared.js", R"JS(function outcome(f) {
    try { var v = f(); return v && typeof v.then === 'function' ? v.then(function (x) { return 'ok ' + x; }, function (e) { return e.name; }) : 'ok ' + v; } catch (e) { return e.name; }
}
var image = new ImageData(1, 1);
Promise.all([
    outcome(function () { return new Headers([['a b', '1']]); }),
    outcome(function () { return new Response(null, { status: 99 }); }),
    outcome(function () { return new TextDecoder('utf-8', { fatal: true }).decode(new Uint8Array([0xff])); }),
    outcome(function () { return new Request('x.json').url.replace(location.origin, ''); }),
    outcome(function () { return createImageBitmap(image, { imageOrientation: 'bogus' }); }),
    outcome(function () { return createImageBitmap(image, 0, 0, 0, 1); }),
    outcome(function () { return createImageBitmap(image, { resizeWidth: 0 }); }),
    outcome(function () { return createImageBitmap(image, { resizeWidth: 3, premultiplyAlpha: 'none' }).then(function (b) { return b.width + 'x' + b.height; }); }),
    new Promise(function (resolve) { var r = new FileReader(); r.onload = function () { resolve(r.result); }; r.readAsText(new Blob(['h\u00e9'])); }),
    outcome(function () { return new Blob(['ab'], { type: 'Text/Plain' }).slice(1).text().then(function (t) { return t; }); }),
    outcome(function () { return new Response('{"a":1}').json().then(function (j) { return j.a; }); })
]).then(function (results) { postMessage(results.join('|')); });
)JS");
    // The FileReader entry is not wrapped in outcome, so its place holds the text alone, with no
    // 'ok' in front.
    harness.addPage("/index.html", page(R"JS(
        var worker = new Worker('w/shared.js');
        worker.onmessage = function (e) {
            test.equal(e.data, 'TypeError|RangeError|TypeError|ok /w/x.json|TypeError|RangeError|InvalidStateError|ok 3x3|h\u00e9|ok b|ok 1',
                "the page's own parts in a worker");
            test.finish();
        };
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// A transferred buffer moves: the page's buffer and its views are detached at once, the worker
// reads what the page wrote and moves it back. A buffer named in the transfer list but not in the
// message is detached all the same, and nothing is left behind for it. A Proxy is refused before
// any of its traps runs, as Chromium refuses it.
TEST(WorkerPage, TransfersMoveBuffersAndProxiesAreRefused)
{
    test::PageHarness harness;
    // The worker adds 1 to byte 1 of the moved buffer and moves the buffer back. The view travels
    // in the same message without being in the transfer list, so it comes back on the returned
    // buffer. The worker also reports byte 0, the buffer's size and the empty buffer's byteLength.
    serveScript(harness, "/bounce.js", R"JS(
        onmessage = function (e) {
            var data = e.data;
            var bytes = new Uint8Array(data.buffer);
            bytes[1] += 1;
            postMessage({ buffer: data.buffer, view: data.view, empty: data.empty.byteLength,
                first: bytes[0], size: data.buffer.byteLength }, [data.buffer]);
        };
    )JS");
    // The buffer is 8 << 20 = 8388608 bytes, with byte 0 at 7 and byte 1 at 40, which the worker
    // makes 41. unsent is only in the transfer list; empty has no bytes. All four lengths, the
    // view's included, read 0 as soon as postMessage returns. The Proxy checks also run in this
    // first task: each throws DataCloneError, and trapped stays empty, so no trap ran while
    // refusing.
    harness.addPage("/index.html", page(R"JS(
        var worker = new Worker('bounce.js');
        var buffer = new ArrayBuffer(8 << 20);
        var view = new Uint8Array(buffer, 4, 8);
        new Uint8Array(buffer)[0] = 7;
        new Uint8Array(buffer)[1] = 40;
        var unsent = new ArrayBuffer(1 << 20);
        var empty = new ArrayBuffer(0);
        worker.onmessage = function (e) {
            var back = e.data;
            test.equal([back.first, back.size, back.empty].join(), '7,8388608,0', 'the worker read the moved buffer');
            test.equal(new Uint8Array(back.buffer)[1], 41, 'the worker wrote on it and moved it back');
            test.check(back.view.buffer === back.buffer && back.view.byteOffset === 4 && back.view.length === 8,
                'the view came back on the same buffer');
            worker.terminate();
            test.finish();
        };
        worker.postMessage({ buffer: buffer, view: view, empty: empty }, [buffer, unsent, empty]);
        test.equal([buffer.byteLength, view.length, unsent.byteLength, empty.byteLength].join(), '0,0,0,0',
            'the sent buffers and their views are detached');

        var local = new Float64Array([1.5, 2.5]);
        var moved = structuredClone(local.buffer, { transfer: [local.buffer] });
        test.equal(new Float64Array(moved).join() + ' ' + local.length, '1.5,2.5 0', 'structuredClone moves a buffer too');

        var trapped = [];
        var proxy = new Proxy({ a: 1 }, {
            ownKeys: function (target) { trapped.push('ownKeys'); return Reflect.ownKeys(target); },
            get: function (target, key) { trapped.push('get'); return target[key]; },
            getPrototypeOf: function (target) { trapped.push('getPrototypeOf'); return Object.getPrototypeOf(target); }
        });
        function errorOf(fn) { try { fn(); return 'none'; } catch (e) { return e.name + ': ' + e.message; } }
        test.equal(errorOf(function () { structuredClone(proxy); }), 'DataCloneError: #<Object> could not be cloned.',
            'structuredClone of a Proxy');
        test.equal(errorOf(function () { worker.postMessage({ inner: [proxy] }); }).split(':')[0], 'DataCloneError',
            'postMessage of a Proxy inside a value');
        test.equal(errorOf(function () { structuredClone(new Proxy([], {})); }).split(':')[0], 'DataCloneError',
            'a Proxy of an array');
        test.equal(trapped.join(), '', 'no trap ran');
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    // The moved-memory count is read only after the runtime is destroyed, once neither the page
    // nor the terminated worker holds anything.
    harness.runtime().destroy();
    EXPECT_EQ(movedbuffers::keptCount(), 0u) << "every moved memory was taken or let go of";
}

// A buffer passed back and forth with a worker is counted as new memory once, by the worker's
// engine when it first arrives: told at every return, the page's and the worker's collectors ran
// on every trip of 64 MB or more, and a trip of 1 GB took several times one of 1 MB.
// (MovedBuffersTest: memory new to an engine is still counted there.)
TEST(WorkerPage, ABufferPassedBackAndForthIsCountedAsNewMemoryOnce)
{
    test::PageHarness harness;
    // The worker sends each buffer straight back with itself in the transfer list, so one 1 MB
    // buffer goes back and forth and is never copied.
    serveScript(harness, "/bounce.js", "onmessage = function (e) { postMessage(e.data, [e.data]); };");
    // trips counts returns, and the page sends again until the twelfth. So the buffer crosses 24
    // times, 12 each way, and every return is checked to be 1 << 20 = 1048576 bytes long.
    harness.addPage("/index.html", page(R"JS(
        var worker = new Worker('bounce.js');
        var trips = 0;
        function send(buffer) {
            worker.postMessage(buffer, [buffer]);
        }
        worker.onmessage = function (e) {
            test.equal(e.data.byteLength, 1 << 20, 'the buffer came back whole');
            if (++trips < 12)
                return send(e.data);
            worker.terminate();
            test.finish();
        };
        send(new ArrayBuffer(1 << 20));
    )JS"));
    // Read before the run and compared by difference, so bytes that other tests in this process
    // reported do not count here.
    const uint64_t before = movedbuffers::reportedBytes();
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
    // After 24 crossings the difference must be one buffer, 1048576 bytes. Counted at every
    // arrival, it would be 24 times that, 25165824.
    EXPECT_EQ(movedbuffers::reportedBytes() - before, uint64_t(1) << 20);
}

// A copy past the bound on one clone (here 8 MB, through the runtime's option; Chromium's is
// 2 GB) is refused with the DataCloneError Chromium gives, in the page, in structuredClone and in
// the worker, before the copy is made: the buffer stays the sender's, nothing reaches the other
// side, and both go on. Parts under the bound that are over it together are refused as well; a
// transfer is not a copy and is not bounded. The answers compared are headless Chromium's for the
// same page at its own bound (record_chromium.py beside the page).
TEST(WorkerPage, ACopyPastTheBoundIsRefusedAsInChromium)
{
    test::PageHarness harness;
    // The bound for this run is set through the runtime's option before the page loads. The query
    // below, over=9 and under=7, sits on each side of these 8.
    RuntimeOptions::set("messageCloneLimitMB", "8");
    const std::string folder = std::string(VESKO_SOURCE_DIR) + "/tests/rt2/script/worker/clonelimit";
    // The clonelimit folder holds the page and the recorded answers. It is mounted under
    // /clonelimit with no extra headers.
    ASSERT_TRUE(harness.server().routes().set_mount_point("/clonelimit", folder));
    // Without the transfer past 2 GB: a sanitized engine takes many seconds to make a buffer of
    // that size (the release runner's transfer bench checks it).
    ASSERT_TRUE(harness.run("/clonelimit/page.html?over=9&under=7"));
    harness.expectClean();
    std::string text;
    // The recorded answers must be read and must parse before anything is compared.
    ASSERT_TRUE(platform::readWholeFile(folder + "/chromium.json", text));
    auto chromium = platform::JsonValue::parse(text);
    ASSERT_TRUE(chromium);
    // Of the recorded answers, the one for a transfer past 2 GB is checked on its own, against its
    // RangeError text, since this run does not make that transfer.
    EXPECT_EQ((*chromium)["transferPast2GB"].asString(),
        "RangeError: The ArrayBuffer/ArrayBufferView size exceeds the supported range.");
    // transferPast2GB and hugeKept are removed from the record before comparing. The rest must
    // then equal this run's facts exactly, once both are serialized by the same JsonValue code.
    chromium->erase("transferPast2GB");
    chromium->erase("hugeKept");
    auto ours = platform::JsonValue::parse(harness.value("facts"));
    // When the page's facts do not parse, the message prints their raw text.
    ASSERT_TRUE(ours) << harness.value("facts");
    EXPECT_EQ(ours->serialize(), chromium->serialize());
    harness.runtime().destroy();
    // The refused copies too must leave no moved memory kept once the runtime is gone.
    EXPECT_EQ(movedbuffers::keptCount(), 0u);
    // The limit is set to 0 last, after destroy, so the 8 MB bound holds for the whole run and its
    // teardown but not for the tests that follow.
    setCloneByteLimit(0);
}

// Buffers transferred to a worker that has ended (terminated before or after it started, or
// closed by itself) are detached on the sender, as in Chromium, and their memory is freed: no
// moved memory is kept once the page went on, and none at the end.
TEST(WorkerPage, TransfersToAnEndedWorkerDetachAndFreeTheMemory)
{
    test::PageHarness harness;
    serveScript(harness, "/closer.js", "postMessage('closing'); close();");
    serveScript(harness, "/bounce.js", "onmessage = function (e) { postMessage(e.data, [e.data]); };");
    // early is terminated before its script could run. started is terminated after it answers the
    // 4-byte buffer, which goes as a copy because its transfer list is empty. closer closes itself
    // after its one message. Each sendTo transfers a fresh 8 MB buffer and returns the lengths of
    // the buffer and of an 8-byte view on it, '0 0' when both were detached. closer gets five
    // sends 20 ms apart.
    harness.addPage("/index.html", page(R"JS(
        function sendTo(worker, megabytes) {
            var buffer = new ArrayBuffer(megabytes << 20);
            var view = new Uint8Array(buffer, 8, 8);
            worker.postMessage({ data: buffer }, [buffer]);
            return buffer.byteLength + ' ' + view.length;
        }
        var early = new Worker('bounce.js');
        early.terminate();
        test.equal(sendTo(early, 8), '0 0', 'to a worker ended before it started');
        var started = new Worker('bounce.js');
        started.onmessage = function () {
            started.terminate();
            test.equal(sendTo(started, 8), '0 0', 'to a worker ended after it answered');
            var closer = new Worker('closer.js');
            closer.onmessage = function () {
                // The worker's thread ends after its script: a message sent meanwhile or later
                // is not read.
                var sent = [];
                var timer = setInterval(function () {
                    sent.push(sendTo(closer, 8));
                    if (sent.length < 5)
                        return;
                    clearInterval(timer);
                    test.equal(sent.join(), '0 0,0 0,0 0,0 0,0 0', 'to a worker that closed itself');
                    test.finish();
                }, 20);
            };
        };
        started.postMessage(new ArrayBuffer(4), []);
    )JS"));
    // run can return while some of these workers' threads are still ending. So the kept count is
    // not checked at once but pumped toward 0 below, each step a frame of the harness.
    ASSERT_TRUE(harness.run("/index.html"));
    // The memory moved to the workers that will never read it is let go of once their threads end.
    EXPECT_TRUE(test::pumpUntil([] { return movedbuffers::keptCount() == 0; }, [&] { harness.stepFrame(); }))
        << movedbuffers::keptCount() << " moved memories still kept";
    harness.expectClean();
    // After destroy the count must be 0 without any pumping.
    harness.runtime().destroy();
    EXPECT_EQ(movedbuffers::keptCount(), 0u);
}

// A worker makes workers of its own: their script's URL is relative to the worker's, messages go
// both ways, an error of theirs reaches the worker that made them, and ending that worker ends
// them.
TEST(WorkerPage, NestedWorkersTalkBothWaysAndEndWithTheirParent)
{
    test::PageHarness harness;
    // outer makes inner from 'inner.js', which resolves against /w/outer.js to /w/inner.js, and
    // failing from 'failing.js'. It posts to the page only once it has both inner's answer and
    // failing's error message. Its preventDefault handles failing's error inside outer. The page's
    // outer.onerror fails the test if any error reaches it.
    serveScript(harness, "/w/outer.js", R"JS(
        var inner = new Worker('inner.js', { name: 'inner' });
        var failing = new Worker('failing.js');
        var seen = {};
        function report() {
            if (seen.inner && seen.error)
                postMessage(seen);
        }
        inner.onmessage = function (e) { seen.inner = e.data; report(); };
        failing.onerror = function (e) { seen.error = e.message; e.preventDefault(); report(); };
        onmessage = function (e) { inner.postMessage({ n: e.data, buffer: new Uint8Array([5]).buffer }); };
    )JS");
    // inner doubles n and reads the one byte of the buffer, which was copied rather than
    // transferred. It also reports its path, its name, and whether Worker exists in its global.
    // For the page's 21, that is doubled 42 and byte 5.
    serveScript(harness, "/w/inner.js", R"JS(
        onmessage = function (e) {
            postMessage({ doubled: e.data.n * 2, byte: new Uint8Array(e.data.buffer)[0], path: location.pathname,
                name: self.name, nested: typeof Worker });
        };
    )JS");
    // failing throws at top level, so its error event carries 'Uncaught RangeError: inner failure'
    // to outer.
    serveScript(harness, "/w/failing.js", "throw new RangeError('inner failure');");
    // The page posts 21 to outer and terminates outer once the report arrives. Terminating outer
    // is all the page does to end the nested workers.
    harness.addPage("/index.html", page(R"JS(
        var outer = new Worker('w/outer.js');
        outer.onmessage = function (e) {
            test.equal(JSON.stringify(e.data.inner), JSON.stringify({ doubled: 42, byte: 5, path: '/w/inner.js',
                name: 'inner', nested: 'function' }), 'the nested worker answered its parent');
            test.equal(e.data.error, 'Uncaught RangeError: inner failure', 'its error reached its parent');
            outer.terminate();
            test.finish();
        };
        outer.onerror = function (e) { test.check(false, 'outer error: ' + e.message); test.finish(); };
        outer.postMessage(21);
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    // After expectClean, the runtime is stepped until no worker is left, within the 30 given to
    // pumpUntil. Terminating outer alone must end inner and failing too.
    harness.expectClean();
    // The nested workers end with the worker that made them, while the page goes on.
    EXPECT_TRUE(
        test::pumpUntil([] { return liveWorkerCount() == 0; }, [&] { harness.runtime().step(); }, 30.0))
        << liveWorkerCount() << " workers still run";
}

} // namespace
} // namespace vesko
