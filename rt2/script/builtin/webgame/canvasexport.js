// Canvas export: part of the built-in WebGame script (and of WAGame.js in run mode 1).
//
// toDataURL and toBlob of canvas elements, over the native PNG export, and the element
// interfaces as functions. They are there from launch on, while the 2D context's part
// (canvas2d.js, just after this one) may wait for the first 2D context: what they ask of a 2D
// context's state they ask only of a canvas that has one, by then made.
(function (global, native) {
    'use strict';

    if (!native || !native.CanvasRenderingContext2D)
        return;
    var wg = native._webgame;

    function domError(name, message) {
        if (wg && wg.domException)
            return wg.domException(name, message);
        var error = new Error(message);
        error.name = name;
        return error;
    }

    // A 2D canvas with layers begun and not ended exports nothing.
    function checkNoLayers(canvas, method) {
        if (wg && wg.canvasHasOpenLayers && wg.canvasHasOpenLayers(canvas))
            throw domError('InvalidStateError', method + ': the canvas has layers that are not ended');
    }

    // toDataURL('image/jpeg', quality) gives a JPEG (a 2D canvas's here, a WebGL canvas's
    // natively); other types a PNG.
    var canvasClass = native.HTMLCanvasElement;
    if (canvasClass && canvasClass.prototype && typeof canvasClass.prototype.toDataURL === 'function') {
        var pngDataURL = canvasClass.prototype.toDataURL;
        canvasClass.prototype.toDataURL = function (type, quality) {
            if (this._originDirty)
                throw domError('SecurityError', 'toDataURL: tainted canvases may not be exported');
            if (this._context2d)
                checkNoLayers(this, 'toDataURL');
            if (String(type).toLowerCase() === 'image/jpeg' && this._context2d)
                return this._context2d.nativeToJpegDataURL(quality);
            return pngDataURL.call(this, type, quality);
        };
        // https://html.spec.whatwg.org/multipage/canvas.html#dom-canvas-toblob
        // The file is made now, from the pixels as they are, and handed over in a later task.
        if (typeof canvasClass.prototype.toBlob !== 'function') {
            canvasClass.prototype.toBlob = function (callback, type, quality) {
                if (typeof callback !== 'function')
                    throw new TypeError("Failed to execute 'toBlob' on 'HTMLCanvasElement': parameter 1 is not of type 'Function'.");
                if (this._originDirty)
                    throw domError('SecurityError', 'toBlob: tainted canvases may not be exported');
                if (this._context2d)
                    checkNoLayers(this, 'toBlob');
                var blob = null;
                if (this.width > 0 && this.height > 0 && typeof global.Blob === 'function') {
                    var url = this.toDataURL(type, quality);
                    var comma = url.indexOf(',');
                    var text = global.atob(url.substring(comma + 1));
                    var bytes = new Uint8Array(text.length);
                    for (var i = 0; i < text.length; i++)
                        bytes[i] = text.charCodeAt(i);
                    blob = new global.Blob([bytes], { type: url.substring(5, url.indexOf(';')) });
                }
                global.setTimeout(function () {
                    callback(blob);
                }, 0);
            };
        }
    }

    // An interface as a global function, as in browsers, for the instanceof checks of engines:
    // it shares the prototype of the native class, and its constants. The 2D part makes its
    // context's so with the same function (wg.exposeInterface).
    function exposeInterface(name) {
        var existing = global[name] || native[name];
        if (!existing || typeof existing === 'function' || !existing.prototype)
            return;
        var constructor = function () {
            throw new TypeError('Illegal constructor');
        };
        // Neither writable nor configurable, as an interface's prototype property is.
        Object.defineProperty(constructor, 'prototype', { value: existing.prototype, writable: false });
        Object.getOwnPropertyNames(existing).forEach(function (key) {
            if (key !== 'prototype' && !(key in constructor))
                constructor[key] = existing[key];
        });
        global[name] = constructor;
    }
    if (wg)
        wg.exposeInterface = exposeInterface;
    ['HTMLCanvasElement', 'HTMLImageElement'].forEach(exposeInterface);
})(typeof window !== 'undefined' ? window : this, vesko_native);
