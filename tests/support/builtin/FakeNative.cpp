/*
 * Holds the fake-native script as a raw string: one function applied to the global vesko_native
 * that overwrites its native entry points and keeps what callers pass in arrays on
 * vesko_native.fake. Fixed answers (12.5 ms, a 375 by 667 window, pixel ratio 2, tagged text in
 * place of base64) keep results repeatable. Timers, storage and canvases are plain script objects
 * whose state lives in the function's closure. Log calls with a truthy third argument also reach
 * the engine console captured at load: level 3 and up as errors, 2 as warnings.
 */
#include "tests/support/builtin/FakeNative.h"

namespace vesko::test {

// Live timers are snapshotted before firing, so a timer added by a callback waits for the next
// tick, while one removed mid-tick is skipped. Example: interval 30, tick(16) leaves 14, and the
// next tick gives -2 and fires; a repeating timer then resets to 30, dropping the 2 ms overshoot.
// fake.frame always ticks 16 ms, whatever it passes to onTick. Storage reads use hasOwnProperty,
// so a key like toString reads as null until set. Only context type 1 gets drawToDrawingBuffer.
const char* const kFakeNativeScript = R"JS(
(function (n) {
    var fake = n.fake = {
        logs: [], hostCalls: [], uncaught: [], reloads: [], alerts: [], timers: [], lastTimer: 0
    };
    n.addTimer = function (fn, interval, repeat) {
        if (typeof fn !== 'function')
            return 0;
        fake.lastTimer += 1;
        fake.timers.push({ id: fake.lastTimer, fn: fn, interval: interval, remaining: interval,
                           repeat: !!repeat, removed: false, merged: false });
        return fake.lastTimer;
    };
    n.removeTimer = function (id) {
        fake.timers.forEach(function (t) { if (t.id === id) t.removed = true; });
    };
    fake.tick = function (ms) {
        var live = fake.timers.filter(function (t) { return !t.removed; });
        live.forEach(function (t) { t.merged = true; });
        for (var i = 0; i < live.length; i++) {
            var t = live[i];
            if (t.removed)
                continue;
            t.remaining -= ms;
            if (t.remaining > 0)
                continue;
            t.fn();
            if (t.repeat)
                t.remaining = t.interval;
            else
                t.removed = true;
        }
        fake.timers = fake.timers.filter(function (t) { return !t.removed; });
    };
    fake.frame = function (ms) {
        n.tickPendingReject();
        var drew = n.onTick(ms);
        fake.tick(16);
        return drew;
    };
    // The runtime's own lines (a third argument) go to the native log, as the real one sends
    // them: here through the engine's own console, as it was before the scripts wrapped it.
    var engineConsole = typeof console === 'object' && console
        ? { log: console.log, warn: console.warn, error: console.error } : null;
    n.log = function (level, text, runtime) {
        fake.logs.push([level, text]);
        if (runtime && engineConsole)
            (level >= 3 ? engineConsole.error : level === 2 ? engineConsole.warn : engineConsole.log).call(console, text);
    };
    n.performanceNow = function () { return 12.5; };
    n.getUserAgent = function () { return 'Mozilla/5.0 (iPhone) VeskoNative'; };
    n.getPlatform = function () { return 'iPhone'; };
    n.getWindowInnerWidth = function () { return 375; };
    n.getWindowInnerHeight = function () { return 667; };
    n.getDevicePixelRatio = function () { return 2; };
    n.alert = function (text) { fake.alerts.push(text); };
    n.reload = function (url) { fake.reloads.push(url); };
    n.btoa_atob = function (text, encode) { return (encode ? 'e:' : 'd:') + text; };
    n.uncaughtPromise = function (promise, error) { fake.uncaught.push([promise, error]); };
    n.sendInfoToPlugin = function (json) { fake.hostCalls.push(json); };
    n.sendFpsLog = function () {};
    n.getSystemInfo = function () { return '{"brand":"Apple","platform":"ios"}'; };
    n.require = function () {};
    n.requireSource = function () {};

    // Storage as plain maps.
    var local = {};
    n.localStorageSetItem = function (k, v) { local[k] = v; };
    n.localStorageGetItem = function (k) { return Object.prototype.hasOwnProperty.call(local, k) ? local[k] : null; };
    n.localStorageRemoveItem = function (k) { delete local[k]; };
    n.localStorageClear = function () { local = {}; };
    n.localStorageGetItemKeyList = function () {
        return JSON.stringify({ keys: Object.keys(local), currentSize: 0, limitSize: 0 });
    };
    var session = {};
    n.sessionStorageSetItem = function (k, v) { session[k] = v; };
    n.sessionStorageGetItem = function (k) { return Object.prototype.hasOwnProperty.call(session, k) ? session[k] : null; };
    n.sessionStorageRemoveItem = function (k) { delete session[k]; };
    n.sessionStorageClear = function () { session = {}; };

    // DOM classes with the native prototype chain Node <- HTMLElement <- HTMLCanvasElement.
    function DomNode() {}
    function HTMLElement() {}
    HTMLElement.prototype = Object.create(DomNode.prototype);
    HTMLElement.prototype.getAttribute = function (name) {
        return this.attrs && Object.prototype.hasOwnProperty.call(this.attrs, name) ? this.attrs[name] : null;
    };
    HTMLElement.prototype.setAttribute = function (name, value) {
        (this.attrs || (this.attrs = {}))[name] = String(value);
    };
    function HTMLCanvasElement() { this.width = 300; this.height = 150; }
    HTMLCanvasElement.prototype = Object.create(HTMLElement.prototype);
    n.Node = fake.DomNode = DomNode;
    n.HTMLElement = fake.HTMLElement = HTMLElement;
    n.HTMLCanvasElement = fake.HTMLCanvasElement = HTMLCanvasElement;
    n.createCanvas = function () { return new HTMLCanvasElement(); };
    fake.contexts = [];
    fake.presented = 0;
    n.getContext = function (canvas, type, bits) {
        var context = { type: type, bits: bits, canvas: canvas };
        if (type === 1)
            context.drawToDrawingBuffer = function () { fake.presented++; };
        fake.contexts.push(context);
        return context;
    };
    fake.styleCalls = [];
    ['Width', 'Height', 'Top', 'Left'].forEach(function (name) {
        n['setCanvasStyle' + name] = function (v) { fake.styleCalls.push(name + '=' + v); };
        n['getCanvasStyle' + name] = function () { return 0; };
    });
    n.setCanvasStyleTransform = function () {
        fake.styleCalls.push('transform=' + Array.prototype.join.call(arguments, ','));
    };
})(vesko_native);
)JS";

} // namespace vesko::test
