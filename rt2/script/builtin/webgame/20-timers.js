// Timers and animation frames. setTimeout and setInterval sit on the runtime's frame-driven timer
// table (vesko_native.addTimer/removeTimer); animation-frame callbacks run from onTick, which the
// runtime calls once per frame with the milliseconds since start.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    // A string handler is evaluated in the global scope, as browsers do; extra arguments are
    // passed to a function handler.
    function timerFunction(handler, args) {
        if (typeof handler === 'string') {
            var code = handler;
            return function () {
                (0, eval)(code);
            };
        }
        if (typeof handler !== 'function')
            return null;
        if (args.length <= 2)
            return handler;
        var extra = Array.prototype.slice.call(args, 2);
        return function () {
            handler.apply(global, extra);
        };
    }

    // The delay as browsers take it: a 32-bit signed count of milliseconds, so NaN and the
    // infinities read as 0 and a delay beyond 2^31 - 1 wraps around (1e12 fires at once, as in
    // a browser). Negative counts as 0.
    function delayOf(value) {
        var delay = Number(value) | 0;
        return delay > 0 ? delay : 0;
    }

    // Each timer callback is a task of its own: what lives until the end of the task before it
    // (indexedDB's fresh transactions) ends first, through wg.beginTask.
    function asTask(fn) {
        return function () {
            if (wg.beginTask)
                wg.beginTask();
            return fn.apply(this, arguments);
        };
    }

    global.setTimeout = function (handler, delay) {
        var fn = timerFunction(handler, arguments);
        return fn ? native.addTimer(asTask(fn), delayOf(delay), false) : 0;
    };
    global.setInterval = function (handler, delay) {
        var fn = timerFunction(handler, arguments);
        return fn ? native.addTimer(asTask(fn), delayOf(delay), true) : 0;
    };
    global.clearTimeout = global.clearInterval = function (id) {
        if (id !== undefined && id !== null)
            native.removeTimer(Number(id) | 0);
    };

    // Animation frames: callbacks queued before an onTick run in that tick, in queue order;
    // callbacks queued while it runs wait for the next one.
    // Two arrays take turns as the queue and the batch being run, so no frame makes new ones.
    var frameQueue = [];
    var runningBatch = [];
    var lastFrameId = 0;

    global.requestAnimationFrame = function (callback) {
        if (typeof callback !== 'function')
            return 0;
        lastFrameId += 1;
        frameQueue.push({ id: lastFrameId, callback: callback });
        return lastFrameId;
    };
    // Also reaches a callback of the batch that onTick is running, if it has not run yet.
    global.cancelAnimationFrame = function (id) {
        var lists = [frameQueue, runningBatch];
        for (var l = 0; l < lists.length; l++) {
            for (var i = 0; i < lists[l].length; i++) {
                if (lists[l][i].id === id)
                    lists[l][i].callback = null;
            }
        }
        for (var k = frameQueue.length - 1; k >= 0; k--) {
            if (frameQueue[k].callback === null)
                frameQueue.splice(k, 1);
        }
    };
    global.webkitRequestAnimationFrame = global.requestAnimationFrame;
    global.webkitCancelAnimationFrame = global.cancelAnimationFrame;

    // Called once per frame; true when at least one animation-frame callback ran, which tells the
    // runtime that the game drew.
    native.onTick = function (ms) {
        if (wg.beginTask)
            wg.beginTask();
        // Web Audio takes its graphs' reports here (webaudio.js).
        if (wg.beforeAnimationFrames)
            wg.beforeAnimationFrames();
        var batch = frameQueue;
        frameQueue = runningBatch;
        runningBatch = batch;
        var ran = 0;
        for (var i = 0; i < batch.length; i++) {
            var entry = batch[i];
            // Cancelled by an earlier callback of this batch.
            if (!entry.callback)
                continue;
            ran++;
            try {
                entry.callback(ms);
            } catch (e) {
                wg.reportLater(e);
            }
        }
        // Emptied in place: it is the spare array for the next tick.
        batch.length = 0;
        // With GLBatch on, the stream writer (glbatch.js) flushes the frame's stream here.
        if (wg.afterAnimationFrames)
            wg.afterAnimationFrames();
        // Canvases shown over the main canvas take their places for the frame (50-dom.js).
        if (wg.placeShownCanvases)
            wg.placeShownCanvases();
        return ran > 0;
    };
})(this, vesko_native);
