// Video elements over the runtime's NativeVideo. Part of the built-in WebGame script.
//
// A video element (parsed or made with document.createElement) gets its native video on first
// use. Setting src downloads the file into the on-disk cache through vesko_native.loadResource
// and loads the cached file; the native "canplay", "ended" and "error" become the element's
// events. Playing shows the video full screen in the platform's player.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var NativeVideo = native.NativeVideo;
    var videoClass = native.HTMLVideoElement;
    var proto = videoClass && videoClass.prototype;
    if (!NativeVideo || !proto || proto === Object.prototype)
        return;

    function videoOf(element) {
        if (!Object.prototype.hasOwnProperty.call(element, '_video')) {
            var video = new NativeVideo();
            Object.defineProperty(element, '_video', { value: video });
            Object.defineProperty(element, '_videoState', { value: { src: '', request: 0, failed: false } });
            ['canplay', 'ended', 'error', 'play', 'pause', 'playing', 'timeupdate'].forEach(function (type) {
                video.addEventListener(type, function () {
                    if (type === 'error')
                        element._videoState.failed = true;
                    else if (type === 'canplay')
                        element._videoState.failed = false;
                    wg.dispatch(element, wg.makeEvent(type));
                });
            });
            // A video of the page markup loads the source its src attribute names.
            var markup = typeof element.getAttribute === 'function' ? element.getAttribute('src') : null;
            if (typeof markup === 'string' && markup !== '') {
                element._videoState.src = markup;
                startLoad(element, markup);
            }
        }
        return element._video;
    }

    function downloadCode(json) {
        try {
            return JSON.parse(json).code;
        } catch (e) {
            return -1;
        }
    }

    function startLoad(element, url) {
        var video = videoOf(element);
        var state = element._videoState;
        var request = ++state.request;
        var status = 200;
        function fail(code) {
            wg.logError('Downloading ' + url + ' FAILED. errorCode: ' + code);
            if (state.request === request) {
                state.failed = true;
                wg.dispatch(element, wg.makeEvent('error'));
            }
        }
        native.loadResource(url, {
            onHeader: function (headers, code) {
                status = code;
            },
            onSuccess: function (requestUrl, localPath) {
                if (status !== 200) {
                    fail(status);
                    return;
                }
                if (state.request !== request)
                    return;
                video.src = localPath;
                video.load();
            },
            onError: function (json) {
                fail(downloadCode(json));
            },
            onTimeout: function () {
                fail('timeout');
            },
            onAbort: function () {
                fail('abort');
            }
        }, 'video');
    }

    Object.defineProperty(proto, 'src', {
        configurable: true,
        get: function () {
            videoOf(this);
            return this._videoState.src;
        },
        set: function (value) {
            videoOf(this);
            value = value === undefined || value === null ? '' : String(value);
            this._videoState.src = value;
            this._videoState.failed = false;
            if (value !== '')
                startLoad(this, value);
        }
    });

    proto.load = function () {
        videoOf(this);
        this._videoState.failed = false;
        if (this._videoState.src !== '')
            startLoad(this, this._videoState.src);
    };
    // A video whose source failed cannot play: its promise rejects, as a browser's does.
    proto.play = function () {
        videoOf(this).play();
        var Promise = global.Promise;
        if (typeof Promise !== 'function')
            return undefined;
        if (this._videoState.failed) {
            var message = 'The element has no supported sources.';
            if (typeof global.DOMException === 'function')
                return Promise.reject(new global.DOMException(message, 'NotSupportedError'));
            var error = new Error(message);
            error.name = 'NotSupportedError';
            return Promise.reject(error);
        }
        return Promise.resolve();
    };
    proto.pause = function () {
        videoOf(this).pause();
    };
    // The src attribute set by script is the source, as the property is.
    var setAttribute = proto.setAttribute;
    if (typeof setAttribute === 'function') {
        proto.setAttribute = function (name, value) {
            // The source first: the element's first use would load the attribute as well.
            if (String(name).toLowerCase() === 'src')
                this.src = value;
            setAttribute.call(this, name, value);
        };
    }
    proto.canPlayType = function (type) {
        return /^video\/(mp4|quicktime|x-m4v)\b/i.test(String(type)) ? 'maybe' : '';
    };

    function forward(name, writable) {
        Object.defineProperty(proto, name, {
            configurable: true,
            get: function () {
                return videoOf(this)[name];
            },
            set: writable ? function (value) {
                videoOf(this)[name] = value;
            } : undefined
        });
    }
    forward('currentTime', true);
    forward('volume', true);
    forward('duration', false);
    forward('paused', false);
    forward('loop', true);
    forward('muted', true);
    forward('videoWidth', false);
    forward('videoHeight', false);
    forward('readyState', false);
    forward('width', true);
    forward('height', true);

    // ---- A video's current picture as a texture or drawn into a 2D canvas ----

    function isVideo(source) {
        return source instanceof videoClass;
    }

    // The picture as RGBA bytes, or null while the video has none.
    function pictureOf(element) {
        var video = videoOf(element);
        var data = video.readPicture();
        return data ? { width: video.videoWidth, height: video.videoHeight, data: data } : null;
    }

    var GL_RGB = 0x1907;
    var GL_RGBA = 0x1908;
    var GL_UNSIGNED_BYTE = 0x1401;

    // The bytes for an upload of `format`/`type` (RGBA or RGB of unsigned bytes), or null.
    function uploadBytes(picture, format, type) {
        if (type !== GL_UNSIGNED_BYTE)
            return null;
        if (format === GL_RGBA)
            return picture.data;
        if (format !== GL_RGB)
            return null;
        var count = picture.width * picture.height;
        var rgb = new Uint8Array(count * 3);
        for (var i = 0, j = 0; i < count; i++, j += 4) {
            rgb[i * 3] = picture.data[j];
            rgb[i * 3 + 1] = picture.data[j + 1];
            rgb[i * 3 + 2] = picture.data[j + 2];
        }
        return rgb;
    }

    var GLContext = native.WebGLRenderingContext;
    if (GLContext && GLContext.prototype) {
        var glProto = GLContext.prototype;
        var texImage2D = glProto.texImage2D;
        var texSubImage2D = glProto.texSubImage2D;
        // A video without a picture yet uploads nothing; a format other than RGB or RGBA of
        // unsigned bytes is refused by the upload itself (INVALID_OPERATION), as the data
        // does not match it.
        glProto.texImage2D = function (target, level, internalformat, format, type, source) {
            if (arguments.length !== 6 || !isVideo(source))
                return texImage2D.apply(this, arguments);
            var picture = pictureOf(source);
            if (!picture)
                return undefined;
            var bytes = uploadBytes(picture, format, type) || picture.data;
            return texImage2D.call(this, target, level, internalformat, picture.width, picture.height, 0, format,
                type, bytes);
        };
        glProto.texSubImage2D = function (target, level, x, y, format, type, source) {
            if (arguments.length !== 7 || !isVideo(source))
                return texSubImage2D.apply(this, arguments);
            var picture = pictureOf(source);
            if (!picture)
                return undefined;
            var bytes = uploadBytes(picture, format, type) || picture.data;
            return texSubImage2D.call(this, target, level, x, y, picture.width, picture.height, format, type, bytes);
        };
    }

    // drawImage draws the picture through a canvas of the video's own, refreshed at each draw.
    var Context2D = global.CanvasRenderingContext2D;
    if (Context2D && Context2D.prototype && global.document) {
        var drawImage = Context2D.prototype.drawImage;
        Context2D.prototype.drawImage = function (source) {
            if (!isVideo(source))
                return drawImage.apply(this, arguments);
            var picture = pictureOf(source);
            if (!picture)
                return undefined; // nothing to draw yet, as in a browser
            var state = source._videoState;
            if (!state.canvas)
                state.canvas = global.document.createElement('canvas');
            var canvas = state.canvas;
            if (canvas.width !== picture.width)
                canvas.width = picture.width;
            if (canvas.height !== picture.height)
                canvas.height = picture.height;
            var context = canvas.getContext('2d');
            var image = context.createImageData(picture.width, picture.height);
            image.data.set(picture.data);
            context.putImageData(image, 0, 0);
            var args = Array.prototype.slice.call(arguments);
            args[0] = canvas;
            return drawImage.apply(this, args);
        };
    }

    global.HTMLVideoElement = videoClass;
})(typeof window !== 'undefined' ? window : this, vesko_native);
