// Run mode 1 only: the little of WebGame.js's core that its console, timer and Promise parts
// (taken into WAGame.js below) need. The game gets no window and no DOM events: it is not a page.
(function (global, native) {
    'use strict';

    if (native.mode !== 1)
        return;

    var wg = {};
    Object.defineProperty(native, '_webgame', { value: wg });
    wg.global = global;
    wg.native = native;

    // Reports an exception as an uncaught error of its own later, so that one failing callback
    // does not stop the others of the same batch.
    wg.reportLater = function (error) {
        native.addTimer(function () {
            throw error;
        }, 0, false);
    };
})(this, vesko_native);
