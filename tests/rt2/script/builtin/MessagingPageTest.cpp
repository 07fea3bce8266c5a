// Structured clone, window.postMessage and message channels in the whole runtime. The expected
// values are what headless Chromium gives for the same scripts.

#include <gtest/gtest.h>
#include <string>

#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

// Builds a whole HTML page around a test script: the head loads /test/assert.js ahead of the
// scripts that call test.check, test.equal and test.finish, and the 8 by 8 canvas with id "stage"
// comes before the script, so getElementById finds it while the script runs.
std::string page(const std::string& script)
{
    // The script is pasted in raw between two newlines, so a script must never contain a closing
    // script tag of its own, or the page would end it early.
    return "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body>"
           "<canvas id=\"stage\" width=\"8\" height=\"8\"></canvas><script>\n"
        + script + "\n</script></body></html>";
}

// One object graph exercises every supported type at once; the view checks trace the buffer bytes
// 1 to 8 in little-endian order: Int16Array(buffer, 2, 2) reads bytes 3,4 and 5,6 as 3+4*256=1027
// and 5+6*256=1541, and DataView(buffer, 1, 4) starts at the byte 2. The flags line expects
// 'true|false||' because join prints null and undefined as empty, while 3 in flags stays true,
// unlike the hole in sparse.
TEST(MessagingPage, StructuredCloneKeepsTypesCyclesAndSharedReferences)
{
    // Each test builds its own harness, so pages and state never carry from one test to another.
    test::PageHarness harness;
    // The lowercase 'text/plain' check relies on the Blob type being given as 'Text/Plain', and
    // the name 'MyError' is not a built-in error name, so the copy is expected to come back as
    // Error. The test can only finish from the interval at the end, once both Blob and File text
    // promises have resolved and raised got to 2; finishing straight away would skip those two
    // checks. The loop feeds every prefix of the serialized bytes, from empty up to one byte
    // short, to wg.deserialize, and it counts only DataCloneError, so refused equals bytes.length
    // only if every cut is refused that way.
    harness.addPage("/index.html", page(R"JS(
        var shared = { s: 1 };
        var buffer = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]).buffer;
        var source = {
            numbers: [0, -0, 1.5, -2147483648, 4294967295, NaN, Infinity, 12345678901234],
            text: 'a\u00e9\u4e2d\ud83d\ude00\ud800',
            flags: [true, false, null, undefined],
            big: 123456789012345678901234567890n,
            date: new Date(1700000000000),
            regexp: /a+b/giu,
            map: new Map([[1, 'one'], [shared, shared]]),
            set: new Set(['x', shared]),
            boxes: [Object(false), Object(2.5), Object('s'), Object(-5n)],
            view: new Int16Array(buffer, 2, 2),
            data: new DataView(buffer, 1, 4),
            whole: buffer,
            error: new RangeError('out', { cause: 'why' }),
            custom: Object.assign(new Error('plain'), { name: 'MyError' }),
            sparse: [1, , 3],
            blob: new Blob(['hi'], { type: 'Text/Plain' }),
            file: new File(['abc'], 'a.txt', { type: 'text/plain', lastModified: 42 }),
            shared: shared
        };
        source.sparse.extra = 'kept';
        source.self = source;
        var copy = structuredClone(source);
        test.check(copy !== source && copy.self === copy, 'a cycle points at the copy');
        test.check(copy.shared === copy.map.get(copy.shared) && copy.set.has(copy.shared), 'one object shared three ways stays one');
        test.equal(copy.numbers.map(function (n) { return Object.is(n, -0) ? '-0' : String(n); }).join(),
            '0,-0,1.5,-2147483648,4294967295,NaN,Infinity,12345678901234', 'numbers');
        test.equal(copy.text, source.text, 'a text with a lone surrogate');
        test.equal(copy.flags.length + ' ' + copy.flags.join('|') + ' ' + (3 in copy.flags), '4 true|false|| true', 'flags');
        test.equal(copy.big, source.big, 'BigInt');
        test.check(copy.date instanceof Date && copy.date.getTime() === 1700000000000, 'Date');
        test.equal(String(copy.regexp) + ' ' + copy.regexp.lastIndex, '/a+b/giu 0', 'RegExp');
        test.equal(copy.boxes.map(function (b) { return typeof b + ':' + b.valueOf(); }).join(), 'object:false,object:2.5,object:s,object:-5', 'boxed primitives');
        test.check(copy.view.buffer === copy.whole && copy.data.buffer === copy.whole, 'views share their copied buffer');
        test.equal(Array.from(copy.view).join() + ' ' + copy.data.getUint8(0) + ' ' + copy.data.byteLength, '1027,1541 2 4', 'views');
        test.check(copy.error instanceof RangeError && copy.error.message === 'out' && copy.error.cause === 'why', 'RangeError with its cause');
        test.equal(copy.custom.name + ' ' + copy.custom.message + ' ' + (copy.custom instanceof Error), 'Error plain true', 'an unknown error name becomes Error');
        test.equal(copy.sparse.length + ' ' + (1 in copy.sparse) + ' ' + copy.sparse[2] + ' ' + copy.sparse.extra, '3 false 3 kept', 'a sparse array');
        test.check(copy.blob instanceof Blob && copy.blob.type === 'text/plain' && copy.blob.size === 2, 'Blob');
        test.check(copy.file instanceof File && copy.file.name === 'a.txt' && copy.file.lastModified === 42, 'File');
        var got = 0;
        copy.blob.text().then(function (t) { test.equal(t, 'hi', 'Blob bytes'); got++; });
        copy.file.text().then(function (t) { test.equal(t, 'abc', 'File bytes'); got++; });

        // Getters run once, in order; only own enumerable string keys travel.
        var order = [];
        var proto = { inherited: 1 };
        var tricky = Object.create(proto);
        Object.defineProperty(tricky, 'hidden', { value: 1, enumerable: false });
        tricky[Symbol('s')] = 1;
        Object.defineProperty(tricky, 'b', { enumerable: true, get: function () { order.push('b'); return 2; } });
        tricky.a = 1;
        var c2 = structuredClone(tricky);
        test.equal(Object.keys(c2).join() + ' ' + order.join() + ' ' + Object.getPrototypeOf(c2).inherited, 'b,a b undefined', 'own enumerable keys');

        // A transferred buffer moves: the sender's is detached.
        var moving = new Uint8Array([9, 8, 7]).buffer;
        var moved = structuredClone({ m: moving }, { transfer: [moving] });
        test.equal(moving.byteLength + ' ' + new Uint8Array(moved.m).join(), '0 9,8,7', 'transfer detaches');

        // Every cut of a message's bytes is refused as malformed data, never read past its end.
        var wg = vesko_native._webgame;
        var bytes = wg.serialize(source).bytes;
        var refused = 0;
        for (var cut = 0; cut < bytes.length; cut++) {
            try { wg.deserialize(bytes.slice(0, cut)); } catch (e) { if (e.name === 'DataCloneError') refused++; }
        }
        test.equal(refused, bytes.length, 'every cut is a DataCloneError');
        var waited = setInterval(function () {
            if (got === 2) { clearInterval(waited); test.finish(); }
        }, 1);
    )JS"));
    // ASSERT_TRUE ends the test at once if run reports failure, so expectClean is reached only
    // after a successful run.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// errorOf returns the error name, plus ':' and the code when the error has one; 25 is the legacy
// DOMException code for DataCloneError, while TypeError and URIError carry no code and come back
// as the bare name.
TEST(MessagingPage, WhatCannotBeClonedIsADataCloneError)
{
    // Needs no timers: every case throws synchronously, so the script calls test.finish at its
    // end.
    test::PageHarness harness;
    // The throwing getter case expects the getter's own URIError to pass through unchanged rather
    // than being turned into a DataCloneError. The detached buffer is made by transferring it once
    // through structuredClone, so a second clone of the now empty buffer must fail. The final
    // check calls the function case twice: once through errorOf to be sure something is thrown,
    // and once to test instanceof DOMException on the thrown value.
    harness.addPage("/index.html", page(R"JS(
        function errorOf(fn) {
            try { fn(); return 'none'; } catch (e) { return e.name + (e.code !== undefined ? ':' + e.code : ''); }
        }
        var ab = new ArrayBuffer(4);
        var cases = [
            ['function', function () { structuredClone(function () {}); }, 'DataCloneError:25'],
            ['symbol', function () { structuredClone(Symbol('x')); }, 'DataCloneError:25'],
            ['nested symbol', function () { structuredClone({ a: [Symbol()] }); }, 'DataCloneError:25'],
            ['window', function () { structuredClone(window); }, 'DataCloneError:25'],
            ['document', function () { structuredClone(document); }, 'DataCloneError:25'],
            ['element', function () { structuredClone(document.getElementById('stage')); }, 'DataCloneError:25'],
            ['event', function () { structuredClone(new Event('x')); }, 'DataCloneError:25'],
            ['WeakMap', function () { structuredClone(new WeakMap()); }, 'DataCloneError:25'],
            ['Promise', function () { structuredClone(Promise.resolve()); }, 'DataCloneError:25'],
            ['duplicate transfer', function () { structuredClone(ab, { transfer: [ab, ab] }); }, 'DataCloneError:25'],
            ['untransferable', function () { structuredClone(1, { transfer: [{}] }); }, 'DataCloneError:25'],
            ['transfer not a sequence', function () { structuredClone(1, { transfer: 5 }); }, 'TypeError'],
            ['no argument', function () { structuredClone(); }, 'TypeError'],
            ['throwing getter', function () { structuredClone({ get a() { throw new URIError('g'); } }); }, 'URIError']
        ];
        cases.forEach(function (c) { test.equal(errorOf(c[1]), c[2], c[0]); });
        var detached = new ArrayBuffer(2);
        structuredClone(detached, { transfer: [detached] });
        test.equal(errorOf(function () { structuredClone(detached); }), 'DataCloneError:25', 'a detached buffer');
        test.check(errorOf(function () { structuredClone(function () {}); }) !== 'none' && (function () {
            try { structuredClone(function () {}); } catch (e) { return e instanceof DOMException; }
        })(), 'the error is a DOMException');
        test.finish();
    )JS"));
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// Covers window.postMessage and MessageChannel, and when each one delivers its messages.
TEST(MessagingPage, WindowPostMessageAndChannelsDeliverClonesLater)
{
    test::PageHarness harness;
    // Delivery is asynchronous, so 'sync' is logged before any message, and data is cloned at the
    // moment of posting, so the later push(3) does not show up in the logged {"list":[1,2]}. The
    // 'dropped' post names another origin and is never delivered, while '/' names the page's own
    // origin. lastEventId is the empty string, which is why the expected text ends in a space.
    // Port2 listens through addEventListener, which does not start the port, so the check 20 ms
    // later sees nothing until start() is called. After close, neither 'c' from the closed port
    // nor 'd' sent to it may arrive. other.port2 can be transferred only once, and the message
    // posted on other.port1 waits until the window listener sets onmessage on the received port,
    // which then calls finish.
    harness.addPage("/index.html", page(R"JS(
        var log = [];
        var data = { list: [1, 2] };
        window.addEventListener('message', function (e) {
            log.push('message:' + JSON.stringify(e.data));
            if (e.data === 'first') {
                test.check(e instanceof MessageEvent, 'a MessageEvent');
                test.equal(e.origin + ' ' + (e.source === window) + ' ' + e.ports.length + ' ' + e.lastEventId, location.origin + ' true 0 ', 'origin, source, ports');
            }
            if (e.data && e.data.port) {
                test.equal(e.ports.length + ' ' + (e.ports[0] === e.data.port), '1 true', 'a transferred port arrives in ports');
                e.data.port.onmessage = function (m) {
                    log.push('port:' + m.data);
                    if (m.data === 'through the port') finish();
                };
            }
        });
        window.postMessage('first', '*');
        window.postMessage(data, '/');
        data.list.push(3);
        window.postMessage('dropped', 'http://elsewhere.test');
        log.push('sync');
        test.equal(typeof (function () { try { window.postMessage('x', 'not a url'); } catch (e) { return e.name; } })(), 'string', 'an invalid origin throws');
        test.equal((function () { try { window.postMessage('x', 'not a url'); } catch (e) { return e.name; } })(), 'SyntaxError', 'SyntaxError');
        test.equal((function () { try { window.postMessage(function () {}, '*'); } catch (e) { return e.name; } })(), 'DataCloneError', 'cloning fails at once');

        // A channel: messages queue until the port starts; a closed port sends nothing.
        var channel = new MessageChannel();
        var got = [];
        channel.port2.addEventListener('message', function (e) {
            got.push(e.data);
            if (got.length === 2)
                afterTwo();
        });
        channel.port1.postMessage('a');
        channel.port1.postMessage('b');
        setTimeout(function () {
            test.equal(got.join(), '', 'not started: nothing yet');
            channel.port2.start();
        }, 20);
        function afterTwo() {
            test.equal(got.join(), 'a,b', 'in order once started');
            channel.port1.close();
            channel.port1.postMessage('c');
            channel.port2.postMessage('d');
            var other = new MessageChannel();
            window.postMessage({ port: other.port2 }, '*', [other.port2]);
            test.equal((function () { try { other.port1.postMessage(1, [other.port2]); } catch (e) { return e.name; } })(), 'DataCloneError', 'a port sent already');
            other.port1.postMessage('through the port');
        }
        test.equal((function () { try { new MessagePort(); } catch (e) { return e.name; } })(), 'TypeError', 'no MessagePort constructor');

        function finish() {
            test.equal(log.slice(0, 3).join(' | '), 'sync | message:"first" | message:{"list":[1,2]}', 'later, cloned when posted, the dropped one not at all');
            test.equal(got.join(), 'a,b', 'a closed port delivers nothing more');
            test.equal(log[log.length - 1], 'port:through the port', 'the moved port');
            test.finish();
        }
    )JS"));
    // run returns only once the page's script has called test.finish through finish(), which needs
    // the message through the moved port.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

// undefined is a message like any other: it arrives as undefined, not as null, through the
// window, a channel and a worker, both ways.
TEST(MessagingPage, UndefinedArrivesAsUndefined)
{
    // Sends undefined four ways and completes only once all four arrivals are seen; sorting the
    // labels makes the order of arrival irrelevant.
    test::PageHarness harness;
    // The worker is built from a Blob URL and answers every message twice: first with a string
    // naming what it received, then with undefined. The page maps the string 'undefined' back to
    // undefined and labels its first answer 'worker' and the second 'back' through answers++, so
    // one checks the page-to-worker direction and the other the worker-to-page one.
    harness.addPage("/index.html", page(R"JS(
        var seen = [];
        function got(where, e) {
            seen.push(where + ':' + (e.data === undefined ? 'undefined' : String(e.data)));
            if (seen.length === 4) {
                test.equal(seen.sort().join(' '), 'back:undefined channel:undefined window:undefined worker:undefined', 'each way');
                test.finish();
            }
        }
        window.addEventListener('message', function (e) { got('window', e); });
        window.postMessage(undefined, '*');
        var channel = new MessageChannel();
        channel.port2.onmessage = function (e) { got('channel', e); };
        channel.port1.postMessage(undefined);
        var worker = new Worker(URL.createObjectURL(new Blob([
            'onmessage = function (e) { postMessage(e.data === undefined ? "undefined" : String(e.data)); postMessage(undefined); };'])));
        var answers = 0;
        worker.onmessage = function (e) { got(answers++ ? 'back' : 'worker', { data: e.data === 'undefined' ? undefined : e.data }); };
        worker.postMessage(undefined);
    )JS"));
    // Fails if the four arrivals never come, since only the fourth one calls test.finish.
    ASSERT_TRUE(harness.run("/index.html"));
    harness.expectClean();
}

} // namespace
} // namespace vesko
