// ImageBitmap, createImageBitmap and OffscreenCanvas.
//
// A bitmap holds the pixels it was made from: the loaded image of a Blob or an image element as
// it is, or a canvas of its own that they were drawn on (crops, resizes, flips, image data,
// canvases). drawImage and the WebGL uploads take the bitmap as that image or canvas; the
// uploads leave out the context's flip and premultiply settings, as WebGL says of bitmaps, and
// premultiply unless the bitmap was made with premultiplyAlpha "none" (browsers take "default"
// as premultiplied). close()
// drops the pixels. An OffscreenCanvas is a canvas that is never part of the document.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var Blob = global.Blob;
    var Image = global.Image;

    function namedError(message, name) {
        if (wg.domException)
            return wg.domException(name, message);
        var error = new Error(message);
        error.name = name;
        return error;
    }

    // ---- ImageBitmap ----

    function ImageBitmap() {
        throw new TypeError('Illegal constructor');
    }
    Object.defineProperty(ImageBitmap.prototype, Symbol.toStringTag, { configurable: true, value: 'ImageBitmap' });
    global.ImageBitmap = ImageBitmap;

    // `straight`, when given, is the bitmap's RGBA bytes with alpha not multiplied in (a bitmap
    // of image data): uploads take them, as a canvas would lose the colour of clear pixels.
    function makeBitmap(source, width, height, premultiply, straight) {
        var bitmap = Object.create(ImageBitmap.prototype);
        Object.defineProperties(bitmap, {
            _bitmapSource: { value: source, writable: true },
            _bitmapWidth: { value: width, writable: true },
            _bitmapHeight: { value: height, writable: true },
            _premultiply: { value: !!premultiply },
            _straightPixels: { value: straight || null }
        });
        return bitmap;
    }

    // A copy of RGBA bytes, upside down when asked.
    function copyRows(data, width, height, flip) {
        var copy = new Uint8ClampedArray(width * height * 4);
        var row = width * 4;
        for (var y = 0; y < height; ++y)
            copy.set(data.subarray((flip ? height - 1 - y : y) * row, (flip ? height - y : y + 1) * row), y * row);
        return copy;
    }

    Object.defineProperty(ImageBitmap.prototype, 'width', {
        configurable: true,
        enumerable: true,
        get: function () {
            return this._bitmapSource ? this._bitmapWidth : 0;
        }
    });
    Object.defineProperty(ImageBitmap.prototype, 'height', {
        configurable: true,
        enumerable: true,
        get: function () {
            return this._bitmapSource ? this._bitmapHeight : 0;
        }
    });
    ImageBitmap.prototype.close = function () {
        this._bitmapSource = null;
    };

    // Bitmaps that arrive in messages (from a worker or structuredClone) are the page's own.
    wg.makeImageBitmap = makeBitmap;

    // The image or canvas that a bitmap stands for; a closed one throws as browsers do.
    function bitmapSource(bitmap, method) {
        if (!bitmap._bitmapSource)
            throw namedError("Failed to execute '" + method + "': The image source is detached.", 'InvalidStateError');
        return bitmap._bitmapSource;
    }
    wg.bitmapSource = function (value, method) {
        return value instanceof ImageBitmap ? bitmapSource(value, method) : value;
    };

    // ---- ImageBitmapRenderingContext ----
    // https://html.spec.whatwg.org/multipage/canvas.html#the-imagebitmaprenderingcontext-interface
    // A canvas's 'bitmaprenderer' context: each bitmap handed to it is shown, stretched to the
    // canvas's size, on a 2D context of the canvas's own, and the bitmap is detached.

    function ImageBitmapRenderingContext() {
        throw new TypeError('Illegal constructor');
    }
    Object.defineProperty(ImageBitmapRenderingContext.prototype, Symbol.toStringTag, {
        configurable: true, value: 'ImageBitmapRenderingContext'
    });
    Object.defineProperty(ImageBitmapRenderingContext.prototype, 'canvas', {
        configurable: true,
        enumerable: true,
        get: function () {
            return this._rendererCanvas;
        }
    });
    ImageBitmapRenderingContext.prototype.transferFromImageBitmap = function (bitmap) {
        var method = "Failed to execute 'transferFromImageBitmap' on 'ImageBitmapRenderingContext': ";
        if (arguments.length < 1)
            throw new TypeError(method + '1 argument required, but only 0 present.');
        if (bitmap !== null && !(bitmap instanceof ImageBitmap))
            throw new TypeError(method + "parameter 1 is not of type 'ImageBitmap'.");
        if (bitmap && !bitmap._bitmapSource)
            throw namedError(method + 'The input ImageBitmap has been detached', 'InvalidStateError');
        var canvas = this._rendererCanvas, context = this._renderer2d;
        context.save();
        context.setTransform(1, 0, 0, 1, 0, 0);
        context.globalAlpha = 1;
        context.globalCompositeOperation = 'copy';
        context.clearRect(0, 0, canvas.width, canvas.height);
        if (bitmap && bitmap._bitmapWidth > 0 && bitmap._bitmapHeight > 0 && canvas.width > 0 && canvas.height > 0) {
            context.drawImage(bitmap._bitmapSource, 0, 0, bitmap._bitmapWidth, bitmap._bitmapHeight, 0, 0,
                canvas.width, canvas.height);
        }
        context.restore();
        if (bitmap)
            bitmap.close();
    };
    global.ImageBitmapRenderingContext = ImageBitmapRenderingContext;
    wg.bitmapRenderer = function (context2d, canvas) {
        var renderer = Object.create(ImageBitmapRenderingContext.prototype);
        Object.defineProperties(renderer, {
            _rendererCanvas: { value: canvas },
            _renderer2d: { value: context2d }
        });
        return renderer;
    };

    // ---- createImageBitmap ----

    function loadImage(src) {
        return new Promise(function (resolve, reject) {
            var image = new Image();
            image.onload = function () {
                resolve(image);
            };
            image.onerror = function () {
                reject(namedError('The source image could not be decoded.', 'InvalidStateError'));
            };
            image.src = src;
        });
    }

    // The largest side a canvas's bitmap takes (a larger size reads back as set, with no
    // bitmap of that size behind it).
    var kMaxCanvasSide = 16384;
    function newCanvas(width, height) {
        // A size no canvas takes is no bitmap, as in a browser.
        if (!(width >= 0 && width <= kMaxCanvasSide && height >= 0 && height <= kMaxCanvasSide))
            throw namedError('The ImageBitmap could not be allocated.', 'InvalidStateError');
        var canvas = global.document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        if (canvas.width !== width || canvas.height !== height)
            throw namedError('The ImageBitmap could not be allocated.', 'InvalidStateError');
        return canvas;
    }

    // The bitmap drawn anew on a canvas of its own: the crop rectangle (sx, sy, sw, sh; the
    // part outside the source is transparent), scaled to the options' resizeWidth and
    // resizeHeight, upside down for imageOrientation "flipY".
    function drawnBitmap(source, sourceWidth, sourceHeight, crop, options) {
        var x = 0, y = 0, w = sourceWidth, h = sourceHeight;
        if (crop) {
            x = crop[2] < 0 ? crop[0] + crop[2] : crop[0];
            y = crop[3] < 0 ? crop[1] + crop[3] : crop[1];
            w = Math.abs(crop[2]);
            h = Math.abs(crop[3]);
        }
        var outWidth = options.resizeWidth, outHeight = options.resizeHeight;
        if (outWidth === undefined && outHeight === undefined) {
            outWidth = w;
            outHeight = h;
        } else if (outWidth === undefined) {
            outWidth = Math.ceil(w * outHeight / h);
        } else if (outHeight === undefined) {
            outHeight = Math.ceil(h * outWidth / w);
        }
        var canvas = newCanvas(outWidth, outHeight);
        var context = canvas.getContext('2d');
        if (options.resizeQuality === 'pixelated')
            context.imageSmoothingEnabled = false;
        if (options.imageOrientation === 'flipY') {
            context.translate(0, outHeight);
            context.scale(1, -1);
        }
        // Only the part of the crop inside the source is drawn, where it falls in the output.
        var left = Math.max(x, 0), top = Math.max(y, 0);
        var right = Math.min(x + w, sourceWidth), bottom = Math.min(y + h, sourceHeight);
        if (right > left && bottom > top) {
            var scaleX = outWidth / w, scaleY = outHeight / h;
            context.drawImage(source, left, top, right - left, bottom - top, (left - x) * scaleX, (top - y) * scaleY,
                (right - left) * scaleX, (bottom - top) * scaleY);
        }
        return canvas;
    }

    // A copy of a canvas's pixels as they are now, on a canvas of its own.
    function canvasCopy(source) {
        var copy = newCanvas(source.width, source.height);
        if (source._wgState && source._wgState.context)
            copy.getContext('2d').drawImage(source, 0, 0);
        return copy;
    }

    function isImageData(source) {
        return source.data instanceof Uint8ClampedArray && typeof source.width === 'number'
            && typeof source.height === 'number' && typeof source.getContext !== 'function';
    }

    // The bitmap of a Blob, an image, image data, a canvas, an OffscreenCanvas or another bitmap.
    // A loaded image is its own bitmap; image data and canvases are copied, so that the bitmap
    // keeps the pixels they have now; a crop rectangle or options that change the pixels draw
    // the bitmap anew.
    global.createImageBitmap = function (source, sx, sy, sw, sh, options) {
        if (arguments.length < 1)
            return Promise.reject(new TypeError("Failed to execute 'createImageBitmap' on 'Window': 1 argument required, but only 0 present."));
        var crop, settings;
        try {
            var read = wg.readImageBitmapArguments(arguments, 'Window');
            crop = read.crop;
            settings = read.settings;
        } catch (error) {
            return Promise.reject(error);
        }
        if (wg.canvasHasOpenLayers && wg.canvasHasOpenLayers(source))
            return Promise.reject(namedError("Failed to execute 'createImageBitmap' on 'Window': The canvas has layers that are not ended.", 'InvalidStateError'));
        var redraw = crop || settings.resizeWidth !== undefined || settings.resizeHeight !== undefined
            || settings.imageOrientation === 'flipY';
        var premultiply = settings.premultiplyAlpha !== 'none';

        // Made at once (a canvas is taken as it is now); a failure rejects. `straight` are the
        // source's RGBA bytes without alpha multiplied in, when it has them.
        function finish(pixels, width, height, straight) {
            try {
                var kept = null;
                if (straight && !crop && settings.resizeWidth === undefined && settings.resizeHeight === undefined)
                    kept = copyRows(straight, width, height, settings.imageOrientation === 'flipY');
                if (redraw) {
                    pixels = drawnBitmap(pixels, width, height, crop, settings);
                    width = pixels.width;
                    height = pixels.height;
                }
                return Promise.resolve(makeBitmap(pixels, width, height, premultiply, kept));
            } catch (error) {
                return Promise.reject(error);
            }
        }

        if (source === null || typeof source !== 'object')
            return Promise.reject(new TypeError("Failed to execute 'createImageBitmap' on 'Window': The provided value is not of type '(Blob or HTMLCanvasElement or HTMLImageElement or HTMLVideoElement or ImageBitmap or ImageData or OffscreenCanvas or SVGImageElement or VideoFrame)'."));
        if (Blob && source instanceof Blob) {
            return loadImage(source._sourceUrl || wg.imageDataUrlOf(source)).then(function (image) {
                return finish(image, image.naturalWidth, image.naturalHeight);
            });
        }
        if (source instanceof ImageBitmap) {
            if (!source._bitmapSource)
                return Promise.reject(namedError("Failed to execute 'createImageBitmap' on 'Window': The image source is detached.", 'InvalidStateError'));
            return finish(source._bitmapSource, source.width, source.height, source._straightPixels);
        }
        if (Image && source instanceof Image) {
            if (!source.complete || !source.naturalWidth)
                return Promise.reject(namedError("Failed to execute 'createImageBitmap' on 'Window': The image element contains no image data.", 'InvalidStateError'));
            return finish(source, source.naturalWidth, source.naturalHeight);
        }
        if (isImageData(source) || typeof source.getContext === 'function') {
            if (!(source.width > 0 && source.height > 0))
                return Promise.reject(namedError("Failed to execute 'createImageBitmap' on 'Window': The source image width or height is 0.", 'InvalidStateError'));
            var copy;
            try {
                if (isImageData(source)) {
                    copy = newCanvas(source.width, source.height);
                    copy.getContext('2d').putImageData(source, 0, 0);
                } else {
                    copy = redraw ? source : canvasCopy(source);
                }
            } catch (error) {
                return Promise.reject(error);
            }
            return finish(copy, source.width, source.height, isImageData(source) ? source.data : null);
        }
        if (typeof source.videoWidth === 'number' && typeof source.getContext !== 'function') {
            if (!(source.videoWidth > 0))
                return Promise.reject(namedError("Failed to execute 'createImageBitmap' on 'Window': The provided element has not retrieved data.", 'InvalidStateError'));
            var frame;
            try {
                frame = newCanvas(source.videoWidth, source.videoHeight);
                frame.getContext('2d').drawImage(source, 0, 0);
            } catch (error) {
                return Promise.reject(error);
            }
            return finish(frame, frame.width, frame.height);
        }
        return Promise.reject(new TypeError("Failed to execute 'createImageBitmap' on 'Window': The provided value is not of type '(Blob or HTMLCanvasElement or HTMLImageElement or HTMLVideoElement or ImageBitmap or ImageData or OffscreenCanvas or SVGImageElement or VideoFrame)'."));
    };

    // ---- WebGL uploads of bitmaps ----

    var kFlipY = 0x9240, kPremultiplyAlpha = 0x9241, kColorSpaceConversion = 0x9243, kBrowserDefault = 0x9244;

    // What an upload takes from a bitmap: its image, or the pixels of its canvas as image data
    // (the canvas keeps them premultiplied; the bitmap's own setting says whether the upload
    // does), read once.
    function uploadSource(bitmap, method) {
        var source = bitmapSource(bitmap, method);
        if (bitmap._straightPixels)
            return { width: bitmap.width, height: bitmap.height, data: bitmap._straightPixels };
        if (typeof source.getContext !== 'function')
            return source;
        if (!bitmap._pixels) {
            var pixels = source.width > 0 && source.height > 0
                ? source.getContext('2d').getImageData(0, 0, source.width, source.height) : null;
            Object.defineProperty(bitmap, '_pixels', { value: pixels });
        }
        return bitmap._pixels || source;
    }

    // An upload from a bitmap: the bitmap's image or canvas, with the context's unpack settings
    // that bitmaps do not follow set aside for the call.
    function wrapUpload(proto, name) {
        var upload = proto[name];
        if (typeof upload !== 'function')
            return;
        proto[name] = function () {
            var last = arguments.length - 1;
            var bitmap = arguments[last];
            if (!(bitmap instanceof ImageBitmap))
                return upload.apply(this, arguments);
            var args = Array.prototype.slice.call(arguments);
            args[last] = uploadSource(bitmap, name);
            var flip = this.getParameter(kFlipY);
            var premultiply = this.getParameter(kPremultiplyAlpha);
            var conversion = this.getParameter(kColorSpaceConversion);
            this.pixelStorei(kFlipY, false);
            this.pixelStorei(kPremultiplyAlpha, bitmap._premultiply);
            this.pixelStorei(kColorSpaceConversion, 0);
            try {
                return upload.apply(this, args);
            } finally {
                this.pixelStorei(kFlipY, flip);
                this.pixelStorei(kPremultiplyAlpha, premultiply);
                this.pixelStorei(kColorSpaceConversion, conversion === undefined ? kBrowserDefault : conversion);
            }
        };
    }
    // The WebGL part may wait for its first use: its prototypes are wrapped once made.
    var whenMade = wg.whenMade || function (object, name, fn) {
        fn();
    };
    ['WebGLRenderingContext', 'WebGL2RenderingContext'].forEach(function (name) {
        whenMade(global, name, function () {
            var ctor = native[name] || global[name];
            if (ctor && ctor.prototype) {
                wrapUpload(ctor.prototype, 'texImage2D');
                wrapUpload(ctor.prototype, 'texSubImage2D');
                wrapUpload(ctor.prototype, 'texImage3D');
                wrapUpload(ctor.prototype, 'texSubImage3D');
            }
        });
    });

    // ---- OffscreenCanvas ----

    // https://html.spec.whatwg.org/multipage/canvas.html#offscreencanvasrenderingcontext2d
    // The 2D context of an OffscreenCanvas is the element's context under an interface of its
    // own: a prototype of its own (on Object.prototype, as browsers have it) with the element
    // context's members but those that only an element's context has.
    var Context2D = native.CanvasRenderingContext2D;
    var kElementOnly = { constructor: true, drawFocusIfNeeded: true, scrollPathIntoView: true, commit: true };
    function OffscreenCanvasRenderingContext2D() {
        throw new TypeError('Illegal constructor');
    }
    Object.defineProperty(OffscreenCanvasRenderingContext2D, 'prototype', { writable: false });
    Object.defineProperty(OffscreenCanvasRenderingContext2D.prototype, Symbol.toStringTag, {
        configurable: true, value: 'OffscreenCanvasRenderingContext2D'
    });
    var offscreenMembersCopied = false;
    // The members are copied at the first context: by then every part has put its own on the
    // element context's prototype. A member the page put here first stays.
    function offscreenContextPrototype() {
        var target = OffscreenCanvasRenderingContext2D.prototype;
        if (!offscreenMembersCopied && Context2D && Context2D.prototype) {
            offscreenMembersCopied = true;
            Object.getOwnPropertyNames(Context2D.prototype).forEach(function (name) {
                if (!kElementOnly[name] && !Object.prototype.hasOwnProperty.call(target, name))
                    Object.defineProperty(target, name, Object.getOwnPropertyDescriptor(Context2D.prototype, name));
            });
        }
        return target;
    }
    if (Context2D && Context2D.prototype)
        global.OffscreenCanvasRenderingContext2D = OffscreenCanvasRenderingContext2D;

    // A canvas of the runtime's that never joins the document; `instanceof HTMLCanvasElement`
    // is false for it, as in browsers.
    var CanvasElement = native.HTMLCanvasElement;
    function OffscreenCanvas(width, height) {
        if (!(this instanceof OffscreenCanvas))
            throw new TypeError("Failed to construct 'OffscreenCanvas': Please use the 'new' operator, this DOM object constructor cannot be called as a function.");
        if (arguments.length < 2)
            throw new TypeError("Failed to construct 'OffscreenCanvas': 2 arguments required, but only " + arguments.length + ' present.');
        width = offscreenSize(width, 'construct', 'OffscreenCanvas');
        height = offscreenSize(height, 'construct', 'OffscreenCanvas');
        var canvas = global.document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        Object.setPrototypeOf(canvas, OffscreenCanvas.prototype);
        enforceSizes(canvas);
        return canvas;
    }
    // Its sizes are numbers in range: a text that is none, or a negative or huge value, throws
    // rather than wrapping or falling back as an element's attribute does (the canvas's size
    // setters ask this first).
    function enforceSizes(canvas) {
        Object.defineProperty(canvas, '_sizeFromScript', {
            value: function (value, side) {
                return offscreenSize(value, "set the '" + (side ? 'height' : 'width') + "' property on", 'OffscreenCanvas');
            }
        });
    }
    // https://html.spec.whatwg.org/multipage/canvas.html#dom-offscreencanvas-width: an
    // [EnforceRange] unsigned long long, so a value that is not a whole number in range throws
    // rather than wrapping.
    function offscreenSize(value, action, what) {
        var number = Number(value);
        if (!isFinite(number) || number <= -1 || number >= 9007199254740992)
            throw new TypeError("Failed to " + action + " '" + what + "': Value is outside the 'unsigned long long' value range.");
        return Math.max(0, Math.trunc(number));
    }
    wg.offscreenSize = offscreenSize;
    if (CanvasElement && CanvasElement.prototype) {
        OffscreenCanvas.prototype = Object.create(CanvasElement.prototype);
        Object.defineProperty(OffscreenCanvas.prototype, 'constructor', {
            configurable: true, writable: true, value: OffscreenCanvas
        });
        Object.defineProperty(OffscreenCanvas.prototype, Symbol.toStringTag, {
            configurable: true, value: 'OffscreenCanvas'
        });
        wg.addEventMethods(OffscreenCanvas.prototype);
        // An OffscreenCanvas has 2D and WebGL contexts and nothing of an element's.
        OffscreenCanvas.prototype.getContext = function (kind, attributes) {
            if (kind !== '2d' && kind !== 'webgl' && kind !== 'experimental-webgl' && kind !== 'webgl2'
                && kind !== 'bitmaprenderer')
                throw new TypeError("Failed to execute 'getContext' on 'OffscreenCanvas': The provided value '"
                    + kind + "' is not a valid enum value of type OffscreenRenderingContextType.");
            var context = CanvasElement.prototype.getContext.call(this, kind, attributes);
            if (kind === '2d' && context && Object.getPrototypeOf(context) === Context2D.prototype)
                Object.setPrototypeOf(context, offscreenContextPrototype());
            return context;
        };
        // The pixels drawn so far become a bitmap; the canvas starts again empty.
        OffscreenCanvas.prototype.transferToImageBitmap = function () {
            if (!(this.width > 0 && this.height > 0))
                throw namedError("Failed to execute 'transferToImageBitmap' on 'OffscreenCanvas': Cannot transfer an "
                    + 'ImageBitmap from an OffscreenCanvas with no context', 'InvalidStateError');
            if (wg.canvasHasOpenLayers && wg.canvasHasOpenLayers(this))
                throw namedError("Failed to execute 'transferToImageBitmap' on 'OffscreenCanvas': The canvas has layers that are not ended.", 'InvalidStateError');
            var copy = canvasCopy(this);
            var state = this._wgState;
            if (state && state.context && state.contextType === 0) {
                // The pixels go; the context's state (styles, transform) stays.
                var context = state.context;
                context.save();
                context.setTransform(1, 0, 0, 1, 0, 0);
                context.clearRect(0, 0, this.width, this.height);
                context.restore();
            }
            return makeBitmap(copy, copy.width, copy.height, false);
        };
        OffscreenCanvas.prototype.convertToBlob = function (options) {
            var canvas = this;
            return new Promise(function (resolve, reject) {
                if (!(canvas.width > 0 && canvas.height > 0)) {
                    reject(namedError('The canvas has no pixels.', 'IndexSizeError'));
                    return;
                }
                var type = options && options.type ? String(options.type) : 'image/png';
                var url = canvas.toDataURL(type, options && options.quality);
                var comma = url.indexOf(',');
                var text = global.atob(url.substring(comma + 1));
                var bytes = new Uint8Array(text.length);
                for (var i = 0; i < text.length; i++)
                    bytes[i] = text.charCodeAt(i);
                resolve(new Blob([bytes], { type: url.substring(5, url.indexOf(';')) }));
            });
        };
        ['style', 'parentNode', 'parentElement', 'ownerDocument', 'id', 'className', 'classList', 'dataset'].forEach(
            function (name) {
                Object.defineProperty(OffscreenCanvas.prototype, name, { configurable: true, value: undefined });
            });
        [CanvasElement, global.HTMLCanvasElement].forEach(function (ctor) {
            if (typeof ctor !== 'function')
                return;
            Object.defineProperty(ctor, Symbol.hasInstance, {
                configurable: true,
                value: function (value) {
                    return Function.prototype[Symbol.hasInstance].call(this, value)
                        && !(value instanceof OffscreenCanvas);
                }
            });
        });
    }
    global.OffscreenCanvas = OffscreenCanvas;
})(this, vesko_native);
