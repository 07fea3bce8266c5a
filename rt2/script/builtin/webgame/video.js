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

    // readyState and networkState values.
    var HAVE_NOTHING = 0;
    var HAVE_METADATA = 1;
    var HAVE_ENOUGH_DATA = 4;
    var NETWORK_EMPTY = 0;
    var NETWORK_NO_SOURCE = 3;
    if (wg.addMediaSettings)
        wg.addMediaSettings(proto, 'metadata');

    function domError(name, message) {
        if (typeof global.DOMException === 'function')
            return new global.DOMException(message, name);
        var error = new Error(message);
        error.name = name;
        return error;
    }

    var later = wg.mediaLater || function (task) {
        global.setTimeout(task, 0);
    };

    function fire(element, type) {
        wg.dispatch(element, wg.makeEvent(type));
    }

    // Settles the play() promises that wait for the picture to move.
    function settlePlays(state, error) {
        var plays = state.plays;
        state.plays = [];
        wg.settleMediaPlays(plays, error);
    }

    // The native video's events, as the element's. Its "canplay" means the whole file is open:
    // the element goes through a browser's load events, and a play() that waited starts.
    function onNativeEvent(element, type) {
        var state = element._videoState;
        if (type === 'canplay') {
            state.failed = false;
            if (state.readyState < HAVE_ENOUGH_DATA) {
                state.readyState = HAVE_METADATA;
                fire(element, 'durationchange');
                fire(element, 'loadedmetadata');
                state.readyState = HAVE_ENOUGH_DATA;
                fire(element, 'loadeddata');
                fire(element, 'canplay');
                fire(element, 'canplaythrough');
            } else {
                fire(element, 'canplay');
            }
            if (state.wantsPlay && element._video.paused)
                element._video.play();
            else if (element.autoplay && element._video.paused && !state.autoplayed) {
                // Autoplay starts a video once, when it first can play.
                state.autoplayed = true;
                element.play();
            }
            return;
        }
        if (type === 'play' && state.playAnnounced) {
            // Already reported when play() was called, before the video could start.
            state.playAnnounced = false;
            return;
        }
        if (type === 'error') {
            state.failed = true;
            state.wantsPlay = false;
            state.readyState = HAVE_NOTHING;
            state.networkState = NETWORK_NO_SOURCE;
            fire(element, 'error');
            settlePlays(state, domError('NotSupportedError', 'The element has no supported sources.'));
            return;
        }
        if (type === 'playing')
            state.wantsPlay = false;
        fire(element, type);
        if (type === 'playing' || type === 'ended')
            settlePlays(state, null);
    }

    function videoOf(element) {
        if (!Object.prototype.hasOwnProperty.call(element, '_video')) {
            var video = new NativeVideo();
            Object.defineProperty(element, '_video', { value: video });
            Object.defineProperty(element, '_videoState', {
                value: {
                    src: '',
                    request: 0,
                    failed: false,
                    readyState: HAVE_NOTHING,
                    networkState: NETWORK_EMPTY,
                    // play() promises waiting for "playing"; a play() asked before the video
                    // could start, and whether its "play" event was sent already.
                    plays: [],
                    wantsPlay: false,
                    playAnnounced: false,
                    // The last picture read, and its serial.
                    picture: null,
                    pictureSerial: 0
                }
            });
            ['canplay', 'ended', 'error', 'play', 'pause', 'playing', 'timeupdate'].forEach(function (type) {
                video.addEventListener(type, function () {
                    onNativeEvent(element, type);
                });
            });
            // A video of the page markup takes its flags from its attributes and loads the
            // source its src attribute or its first playable <source> child names.
            if (typeof element.getAttribute === 'function') {
                if (element.getAttribute('loop') !== null)
                    video.loop = true;
                if (element.getAttribute('muted') !== null)
                    video.muted = true;
            }
            var markup = wg.chooseMediaSource ? wg.chooseMediaSource(element)
                : (typeof element.getAttribute === 'function' ? element.getAttribute('src') : null);
            if (typeof markup === 'string' && markup !== '') {
                element._videoState.src = markup;
                startLoad(element, markup);
            }
        }
        return element._video;
    }

    // A new source drops what the old one loaded, and the play() requests that waited for it.
    // Returns the network state it leaves.
    function reset(element) {
        var state = element._videoState;
        var previous = state.networkState;
        state.failed = false;
        state.picture = null;
        state.readyState = HAVE_NOTHING;
        state.networkState = NETWORK_EMPTY;
        if (state.wantsPlay) {
            state.wantsPlay = false;
            state.playAnnounced = false;
            settlePlays(state, domError('AbortError', 'The play() request was interrupted by a new load request.'));
        }
        return previous;
    }

    // The load of `url` as audio elements run it (wg.startMediaLoad).
    function startLoad(element, url, previous) {
        var video = videoOf(element);
        wg.startMediaLoad(element, url, previous, {
            state: element._videoState,
            initiator: 'video',
            loaded: function (path) {
                video.src = path;
                video.load();
            },
            failed: function () {
                onNativeEvent(element, 'error');
            }
        });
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
            var previous = reset(this);
            if (value !== '')
                startLoad(this, value, previous);
        }
    });

    proto.load = function () {
        videoOf(this);
        var previous = reset(this);
        if (this._videoState.src !== '')
            startLoad(this, this._videoState.src, previous);
    };
    // A video whose source failed cannot play: its promise rejects, as a browser's does. One
    // still loading reports "play" and "waiting" now and starts once it can; the promise
    // resolves when the picture moves ("playing").
    proto.play = function () {
        var video = videoOf(this);
        var state = this._videoState;
        var Promise = global.Promise;
        if (state.failed) {
            var error = domError('NotSupportedError', 'The element has no supported sources.');
            return typeof Promise === 'function' ? Promise.reject(error) : undefined;
        }
        var wasPaused = this.paused;
        var promise;
        if (typeof Promise === 'function' && wasPaused) {
            promise = new Promise(function (resolve, reject) {
                state.plays.push({ resolve: resolve, reject: reject });
            });
        }
        if (state.readyState >= HAVE_ENOUGH_DATA) {
            video.play();
            // Nothing to start (no player): nothing will report "playing" either.
            if (video.paused)
                settlePlays(state, null);
        } else if (wasPaused) {
            state.wantsPlay = true;
            state.playAnnounced = true;
            var element = this;
            later(function () {
                if (!state.wantsPlay)
                    return;
                fire(element, 'play');
                if (state.wantsPlay)
                    fire(element, 'waiting');
            });
        }
        if (typeof Promise !== 'function')
            return undefined;
        return promise || Promise.resolve();
    };
    proto.pause = function () {
        var state = this._videoState || (videoOf(this), this._videoState);
        if (state.wantsPlay) {
            // Asked to play but not started yet: paused again, and the request is interrupted.
            state.wantsPlay = false;
            state.playAnnounced = false;
            var element = this;
            later(function () {
                fire(element, 'pause');
            });
            settlePlays(state, domError('AbortError', 'The play() request was interrupted by a call to pause().'));
            return;
        }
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
    // From the decoders the runtime has, as audio elements answer.
    proto.canPlayType = function (type) {
        return wg.canPlayMediaType ? wg.canPlayMediaType(type) : '';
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
    forward('loop', true);
    forward('muted', true);
    forward('videoWidth', false);
    forward('videoHeight', false);
    // Paused until play() is called, even while the video cannot start yet.
    Object.defineProperty(proto, 'paused', {
        configurable: true,
        get: function () {
            return videoOf(this).paused && !this._videoState.wantsPlay;
        }
    });
    // The failure of the last load, as a MediaError's fields; null while nothing failed.
    Object.defineProperty(proto, 'error', {
        configurable: true,
        get: function () {
            videoOf(this);
            return this._videoState.failed
                ? { code: 4, message: 'the video cannot be played', MEDIA_ERR_SRC_NOT_SUPPORTED: 4 }
                : null;
        }
    });
    ['readyState', 'networkState'].forEach(function (name) {
        Object.defineProperty(proto, name, {
            configurable: true,
            get: function () {
                videoOf(this);
                return this._videoState[name];
            }
        });
    });
    forward('width', true);
    forward('height', true);

    // ---- A video's current picture as a texture or drawn into a 2D canvas ----

    function isVideo(source) {
        return source instanceof videoClass;
    }

    // The picture as RGBA bytes (not premultiplied, top row first), or null while the video has
    // none. A picture is converted once: uploads and draws of the same one share its bytes, which
    // nothing writes to.
    function pictureOf(element) {
        var video = videoOf(element);
        var state = element._videoState;
        var serial = video.pictureSerial;
        if (state.picture && serial !== 0 && serial === state.pictureSerial)
            return state.picture;
        var data = video.readPicture();
        state.picture = data ? { width: video.videoWidth, height: video.videoHeight, data: data } : null;
        state.pictureSerial = serial;
        return state.picture;
    }

    // WebGL 2's uploads (webgl2.js) take the picture as image data: undefined for what is no
    // video, null for a video without a picture yet.
    wg.videoPicture = function (source) {
        return isVideo(source) ? pictureOf(source) : undefined;
    };

    // The contexts' parts may wait for their first use: their prototypes are wrapped once made.
    var whenMade = wg.whenMade || function (object, name, fn) {
        fn();
    };
    whenMade(global, 'WebGLRenderingContext', function () {
        var GLContext = native.WebGLRenderingContext;
        if (GLContext && GLContext.prototype) {
            var glProto = GLContext.prototype;
            var texImage2D = glProto.texImage2D;
            var texSubImage2D = glProto.texSubImage2D;
            // The picture goes to the texture as image data does: packed for the upload's format and
            // type, with the unpack settings applied. A video without a picture yet uploads nothing.
            glProto.texImage2D = function (target, level, internalformat, format, type, source) {
                if (arguments.length !== 6 || !isVideo(source))
                    return texImage2D.apply(this, arguments);
                var picture = pictureOf(source);
                if (!picture)
                    return undefined;
                return texImage2D.call(this, target, level, internalformat, format, type, picture);
            };
            glProto.texSubImage2D = function (target, level, x, y, format, type, source) {
                if (arguments.length !== 7 || !isVideo(source))
                    return texSubImage2D.apply(this, arguments);
                var picture = pictureOf(source);
                if (!picture)
                    return undefined;
                return texSubImage2D.call(this, target, level, x, y, format, type, picture);
            };
        }
    });

    // drawImage draws the picture through a canvas of the video's own, refreshed at each draw.
    whenMade(global, 'CanvasRenderingContext2D', function () {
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
    });

    // autoplay reflects its attribute.
    Object.defineProperty(proto, 'autoplay', {
        configurable: true,
        get: function () {
            return typeof this.getAttribute === 'function' && this.getAttribute('autoplay') !== null;
        },
        set: function (value) {
            if (value)
                this.setAttribute('autoplay', '');
            else
                this.removeAttribute('autoplay');
        }
    });
    // A video of the markup starts loading once the page is parsed, without a script's help.
    if (wg.adoptMarkupMedia) {
        wg.adoptMarkupMedia('video', function (element) {
            videoOf(element);
        });
    }
    // A video element is an HTMLMediaElement: the methods both kinds have are on its prototype.
    if (wg.mediaPrototype && Object.getPrototypeOf(proto) !== wg.mediaPrototype) {
        Object.setPrototypeOf(proto, wg.mediaPrototype);
        wg.hoistMediaMembers(proto, wg.mediaMemberNames);
    }
    // The interface object is a function that cannot be called, as nodes.js made it; the
    // native class stays behind it.
    if (typeof global.HTMLVideoElement !== 'function' || global.HTMLVideoElement.prototype !== proto)
        global.HTMLVideoElement = wg.makeMediaFace ? wg.makeMediaFace('HTMLVideoElement', proto) : videoClass;
})(typeof window !== 'undefined' ? window : this, vesko_native);
