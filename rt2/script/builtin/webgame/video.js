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
            Object.defineProperty(element, '_videoState', { value: { src: '', request: 0 } });
            ['canplay', 'ended', 'error', 'play', 'pause', 'playing', 'timeupdate'].forEach(function (type) {
                video.addEventListener(type, function () {
                    wg.dispatch(element, wg.makeEvent(type));
                });
            });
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
            console.error('Downloading ' + url + ' FAILED. errorCode: ' + code);
            if (state.request === request)
                wg.dispatch(element, wg.makeEvent('error'));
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
            if (value !== '')
                startLoad(this, value);
        }
    });

    proto.load = function () {
        videoOf(this);
        if (this._videoState.src !== '')
            startLoad(this, this._videoState.src);
    };
    proto.play = function () {
        videoOf(this).play();
        return typeof global.Promise === 'function' ? global.Promise.resolve() : undefined;
    };
    proto.pause = function () {
        videoOf(this).pause();
    };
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

    global.HTMLVideoElement = videoClass;
})(typeof window !== 'undefined' ? window : this, vesko_native);
