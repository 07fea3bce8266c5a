// Run mode 1: every canvas the mini-game environment hands out draws. getContext('2d'),
// ('webgl' | 'experimental-webgl') and ('webgl2') make the runtime's contexts, completed by the
// same script adapters as a page's (canvas2d.js, webgl.js, webgl2.js, taken into WAGame.js). The
// first canvas is the screen's, as large as the screen in points, and its WebGL context draws
// into the buffer the screen shows; the others draw off screen and can be drawn from.
(function (global, native) {
    'use strict';

    if (native.mode !== 1)
        return;

    var wg = native._webgame;
    var wa = native._wagame;
    var Canvas = native.HTMLCanvasElement;
    var proto = Canvas && Canvas.prototype;
    if (!proto || typeof native.getContext !== 'function')
        return;
    wg.contextSetup = wg.contextSetup || {};

    var states = new WeakMap();

    proto.getContext = function (kind, attributes) {
        if (arguments.length === 0)
            throw new TypeError('getContext: 1 argument required, but only 0 present');
        var type = wg.contextType(String(kind));
        if (type < 0)
            return null;
        // The attributes are read first, as the IDL converts them before the call: a getter of
        // theirs may make this canvas's context itself.
        var bits = wg.contextAttributeBits(attributes);
        var state = states.get(this);
        if (state)
            return state.type === type ? state.context : null;
        var context = native.getContext(this, type, bits);
        if (!context)
            return null;
        states.set(this, { type: type, context: context });
        var setup = wg.contextSetup[type];
        if (setup)
            setup(context, this, bits);
        if (this === wa.mainCanvas && typeof context.drawToDrawingBuffer === 'function')
            context.drawToDrawingBuffer();
        return context;
    };
})(this, vesko_native);
