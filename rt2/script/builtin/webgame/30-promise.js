// Promises are the engine's own: their reactions run as microtasks, which the engine runs at the
// end of every call into script, so they always come before any timer or animation frame, as
// in a browser. queueMicrotask puts a callback on the same queue.
//
// A rejection that nobody handled by the end of the microtasks is handed over by the engine
// (vesko_native.onUnhandledRejection); it is remembered and reported once by tickPendingReject,
// which the runtime calls once per frame.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    var resolved = Promise.resolve();

    global.queueMicrotask = function (callback) {
        if (typeof callback !== 'function')
            throw new TypeError("Failed to execute 'queueMicrotask': parameter 1 is not of type 'Function'.");
        resolved.then(function () {
            try {
                callback();
            } catch (e) {
                wg.reportLater(e);
            }
        });
    };

    // Rejections without a handler: {promise, reason, error}, in rejection order.
    var pendingRejects = [];

    native.onUnhandledRejection = function (promise, reason) {
        // The Error is made here so that its stack shows where the report comes from.
        var error = reason instanceof Error ? reason : new Error(String(reason));
        pendingRejects.push({ promise: promise, reason: reason, error: error });
    };

    wg.tickPendingReject = function () {
        if (!pendingRejects.length)
            return;
        var list = pendingRejects;
        pendingRejects = [];
        for (var i = 0; i < list.length; i++) {
            var entry = list[i];
            // The page hears of it first: one that cancels the event has handled it, and no
            // error is reported, as in a browser.
            var event = native.onUncaughtReject ? native.onUncaughtReject(entry.promise, entry.reason) : null;
            if (!event || !event.defaultPrevented)
                native.uncaughtPromise(entry.promise, entry.error);
        }
    };
})(this, vesko_native);
