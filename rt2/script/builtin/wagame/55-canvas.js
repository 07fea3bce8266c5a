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

    function contextType(kind) {
        if (kind === '2d')
            return 0;
        if (kind === 'webgl' || kind === 'experimental-webgl')
            return 1;
        if (kind === 'webgl2')
            return 2;
        return -1;
    }

    function attributeBits(attributes) {
        if (!attributes || typeof attributes !== 'object')
            return 7;
        return (attributes.alpha !== false ? 1 : 0) | (attributes.antialias !== false ? 2 : 0)
            | (attributes.depth !== false ? 4 : 0) | (attributes.stencil === true ? 8 : 0)
            | (attributes.preserveDrawingBuffer === true ? 16 : 0);
    }

    var states = new WeakMap();

    proto.getContext = function (kind, attributes) {
        if (arguments.length === 0)
            throw new TypeError('getContext: 1 argument required, but only 0 present');
        var type = contextType(String(kind));
        if (type < 0)
            return null;
        var state = states.get(this);
        if (state)
            return state.type === type ? state.context : null;
        var bits = attributeBits(attributes);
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
