// Sound for games: the browser's Audio (and the element document.createElement('audio') makes)
// over the runtime's NativeAudio. Part of the built-in WebGame script.
//
// Setting src downloads the file into the on-disk cache through vesko_native.loadResource and
// loads the cached file by path; a failed download calls onLoadError, which reports "error".
// The native object's callbacks become the element's events.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var NativeAudio = native.NativeAudio;
    if (!NativeAudio)
        return;

    // The native callback methods and the events they become.
    var eventNames = {
        onCanplay: 'canplaythrough',
        onPlay: 'play',
        onPause: 'pause',
        onStop: 'stop',
        onEnd: 'ended',
        onTimeUpdate: 'timeupdate',
        onError: 'error',
        onWaiting: 'waiting',
        onSeeking: 'seeking',
        onSeeked: 'seeked'
    };

    function downloadCode(json) {
        try {
            return JSON.parse(json).code;
        } catch (e) {
            return -1;
        }
    }

    function Audio(src) {
        var self = this;
        Object.defineProperty(this, '_native', { value: new NativeAudio() });
        this._src = '';
        this._request = 0;
        var callbacks = {};
        Object.keys(eventNames).forEach(function (method) {
            callbacks[method] = function () {
                wg.dispatch(self, wg.makeEvent(eventNames[method]));
            };
        });
        this._native.setCallbackObject(callbacks);
        if (src !== undefined)
            this.src = src;
    }

    var proto = Audio.prototype;
    proto.tagName = 'AUDIO';
    proto.nodeName = 'AUDIO';
    proto.nodeType = 1;
    wg.addEventMethods(proto);

    // Time-update events cost a call per step: the native object sends them only while someone
    // listens.
    var addListener = proto.addEventListener;
    var removeListener = proto.removeEventListener;
    proto.addEventListener = function (type, listener) {
        var before = wg.hasListeners(this, 'timeupdate');
        addListener.call(this, type, listener);
        if (String(type) === 'timeupdate' && !before && wg.hasListeners(this, 'timeupdate'))
            this._native.onSetTimeCallback(true);
    };
    proto.removeEventListener = function (type, listener) {
        var before = wg.hasListeners(this, 'timeupdate');
        removeListener.call(this, type, listener);
        if (String(type) === 'timeupdate' && before && !wg.hasListeners(this, 'timeupdate'))
            this._native.onSetTimeCallback(false);
    };
    Object.defineProperty(proto, 'ontimeupdate', {
        configurable: true,
        get: function () {
            return this._ontimeupdate || null;
        },
        set: function (handler) {
            var before = wg.hasListeners(this, 'timeupdate');
            Object.defineProperty(this, '_ontimeupdate', { value: handler, writable: true, configurable: true });
            var after = wg.hasListeners(this, 'timeupdate');
            if (before !== after)
                this._native.onSetTimeCallback(after);
        }
    });

    function startLoad(audio, url) {
        var request = ++audio._request;
        // A response served from the cache may come without headers: no status means success.
        var status = 200;
        function current() {
            return audio._request === request;
        }
        function fail(code) {
            console.error('Downloading ' + url + ' FAILED. errorCode: ' + code);
            if (current())
                audio._native.onLoadError();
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
                if (current())
                    audio._native.load(localPath);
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
            return this._src;
        },
        set: function (value) {
            value = value === undefined || value === null ? '' : String(value);
            this._src = value;
            if (value !== '')
                startLoad(this, value);
        }
    });

    proto.load = function () {
        if (this._src !== '')
            startLoad(this, this._src);
    };
    // Games chain on the promise a browser returns; events tell what really happened.
    proto.play = function () {
        this._native.play();
        return typeof global.Promise === 'function' ? global.Promise.resolve() : undefined;
    };
    proto.pause = function () {
        this._native.pause();
    };
    proto.stop = function () {
        this._native.stop();
    };
    // Frees the sound now, without waiting for the collector.
    proto.destroy = function () {
        this._request++;
        this._native.destroy();
    };
    proto.canPlayType = function (type) {
        return /^audio\/(mpeg|mp3|mp4|aac|x-m4a|wav|x-wav|wave|aiff|x-aiff|x-caf)\b/i.test(String(type)) ? 'maybe' : '';
    };
    proto.setAttribute = function (name, value) {
        if (String(name).toLowerCase() === 'src')
            this.src = value;
    };

    function forward(name, writable) {
        Object.defineProperty(proto, name, {
            configurable: true,
            get: function () {
                return this._native[name];
            },
            set: writable ? function (value) {
                this._native[name] = value;
            } : undefined
        });
    }
    forward('currentTime', true);
    forward('volume', true);
    forward('autoplay', true);
    forward('loop', true);
    forward('duration', false);
    forward('paused', false);

    // A muted sound keeps its volume for when it is unmuted.
    Object.defineProperty(proto, 'muted', {
        configurable: true,
        get: function () {
            return !!this._muted;
        },
        set: function (value) {
            value = !!value;
            if (value === !!this._muted)
                return;
            if (value) {
                this._volumeBeforeMute = this._native.volume;
                this._native.volume = 0;
            } else {
                this._native.volume = this._volumeBeforeMute === undefined ? 1 : this._volumeBeforeMute;
            }
            this._muted = value;
        }
    });

    global.Audio = Audio;
    global.HTMLAudioElement = Audio;
})(typeof window !== 'undefined' ? window : this, vesko_native);
