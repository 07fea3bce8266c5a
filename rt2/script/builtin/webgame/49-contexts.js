// Context kinds and attribute bits, as vesko_native.getContext takes them: shared by the page's
// canvases (50-dom.js) and the mini-game's (wagame/55-canvas.js).
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    // 0 the 2D canvas, 1 WebGL, 2 WebGL 2, 3 the bitmap renderer (a page's: made over a 2D
    // context, see imagebitmap.js); -1 for a kind no context has.
    wg.contextType = function (kind) {
        if (kind === '2d')
            return 0;
        if (kind === 'webgl' || kind === 'experimental-webgl')
            return 1;
        if (kind === 'webgl2')
            return 2;
        if (kind === 'bitmaprenderer')
            return 3;
        return -1;
    };

    // alpha 1, antialias 2, depth 4 (each on unless false), stencil 8 and preserveDrawingBuffer 16
    // (each off unless true), and 32 when premultipliedAlpha is false.
    wg.contextAttributeBits = function (attributes) {
        if (!attributes || typeof attributes !== 'object')
            return 7;
        return (attributes.alpha !== false ? 1 : 0) | (attributes.antialias !== false ? 2 : 0)
            | (attributes.depth !== false ? 4 : 0) | (attributes.stencil === true ? 8 : 0)
            | (attributes.preserveDrawingBuffer === true ? 16 : 0)
            | (attributes.premultipliedAlpha === false ? 32 : 0);
    };
})(this, vesko_native);
