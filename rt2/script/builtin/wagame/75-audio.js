// The mini-game sound object of wx.createInnerAudioContext(), straight over the runtime's
// NativeAudio: run mode 1 has no Audio element to build on, and run mode 2 gets the same object.
//
// src is a file of the game (in its package, or a user or temporary file) or an http(s) URL.
// Files are handed to the native object by their disk path; URLs are downloaded through the HTTP
// cache first, so that a sound made again and again is fetched once. Every src gets a native
// object of its own: a sound that failed, or was replaced while it loaded, leaves no state behind
// that could keep the next one from playing.
(function (global, native) {
    'use strict';

    var wa = native._wagame;
    var wx = wa.wx;
    var NativeAudio = native.NativeAudio;

    // The native callback methods and the context's events they become.
    var EVENTS = {
        onCanplay: 'Canplay',
        onPlay: 'Play',
        onPause: 'Pause',
        onStop: 'Stop',
        onEnd: 'Ended',
        onTimeUpdate: 'TimeUpdate',
        onError: 'Error',
        onWaiting: 'Waiting',
        onSeeking: 'Seeking',
        onSeeked: 'Seeked'
    };
    var EVENT_NAMES = Object.keys(EVENTS).map(function (method) {
        return EVENTS[method];
    });

    // The native event code of "onStop".
    var STOP_EVENT = 6;

    var ERROR_NETWORK = 10002;
    var ERROR_FILE = 10003;
    var ERROR_FORMAT = 10004;

    function isUrl(src) {
        return /^https?:\/\//i.test(src);
    }

    function downloadCode(json) {
        try {
            return JSON.parse(json).code;
        } catch (e) {
            return -1;
        }
    }

    // Finds a local file for src: done(disk path) or failed(code, text), possibly inside the call.
    function fetchSound(src, done, failed) {
        if (isUrl(src)) {
            // A response served from the cache may come without headers: no status means success.
            var status = 200;
            native.loadResource(src, {
                onHeader: function (headers, code) {
                    status = code;
                },
                onSuccess: function (url, path) {
                    if (status !== 200)
                        failed(ERROR_NETWORK, 'download failed with status ' + status);
                    else
                        done(String(path));
                },
                onError: function (json) {
                    failed(ERROR_NETWORK, 'download failed: ' + downloadCode(json));
                },
                onTimeout: function () {
                    failed(ERROR_NETWORK, 'download timed out');
                },
                onAbort: function () {
                    failed(ERROR_NETWORK, 'download aborted');
                }
            });
            return;
        }
        native.fs.loadFileWithSrc(src, {
            onSuccess: function (path) {
                done(String(path));
            },
            onError: function () {
                failed(ERROR_FILE, 'no such file');
            }
        }, true);
    }

    // Stops a native object's sound and lets its callbacks go: they hold the context, and the
    // native object holds them until it is told otherwise.
    function release(audio) {
        audio.setCallbackObject(null);
        audio.destroy();
    }

    function InnerAudioContext() {
        this._src = '';
        this._startTime = 0;
        this._autoplay = false;
        this._loop = false;
        this._volume = 1;
        this._obeyMuteSwitch = true;
        this._listeners = {};
        // Counts the srcs set: the answer of a fetch for an earlier one is dropped.
        this._fetch = 0;
        // The disk path of the current src, once found.
        this._path = null;
        this._loaded = false;
        this._playRequested = false;
        this._error = null;
        this._destroyed = false;
        this._native = null;
        this._renew();
    }

    var proto = InnerAudioContext.prototype;

    proto._emit = function (event, payload) {
        var list = this._listeners[event] ? this._listeners[event].slice() : [];
        for (var i = 0; i < list.length; i++)
            wa.call(list[i], payload === undefined ? [] : [payload]);
    };

    // A fresh native object with the context's settings; the previous one is let go silently.
    proto._renew = function () {
        var self = this;
        if (this._native)
            release(this._native);
        var audio = new NativeAudio();
        this._native = audio;
        this._loaded = false;
        this._playRequested = false;
        // Native events still to come that the game must not hear, by name.
        this._skip = {};
        var callbacks = {};
        Object.keys(EVENTS).forEach(function (method) {
            callbacks[method] = function () {
                if (self._native !== audio || self._destroyed)
                    return;
                if (method === 'onCanplay')
                    self._loaded = true;
                if (method === 'onError')
                    self._playRequested = false;
                if (self._skip[EVENTS[method]] > 0) {
                    self._skip[EVENTS[method]]--;
                    return;
                }
                var payload;
                if (method === 'onError') {
                    payload = self._error || { errMsg: 'InnerAudioContext:fail cannot play ' + self._src, errCode: ERROR_FORMAT };
                    self._error = null;
                }
                self._emit(EVENTS[method], payload);
            };
        });
        audio.setCallbackObject(callbacks);
        audio.autoplay = this._autoplay;
        audio.loop = this._loop;
        // No player yet: this only sets where the first play starts. (The volume waits for the
        // player: one stored now would override any set before the first play.)
        audio.currentTime = this._startTime;
        if (this._listeners.TimeUpdate && this._listeners.TimeUpdate.length)
            audio.onSetTimeCallback(true);
    };

    // Loads the file into the current native object, at the context's volume.
    proto._loadPath = function (path) {
        this._path = path;
        this._native.load(path);
        this._native.volume = this._volume;
    };

    // Starts the load of the current src into the current native object.
    proto._start = function () {
        var self = this;
        var fetch = ++this._fetch;
        var src = this._src;
        this._path = null;
        fetchSound(src, function (path) {
            if (self._fetch !== fetch || self._destroyed)
                return;
            self._loadPath(path);
        }, function (code, text) {
            if (self._fetch !== fetch || self._destroyed)
                return;
            console.error('InnerAudioContext: ' + src + ': ' + text);
            self._error = { errMsg: 'InnerAudioContext:fail ' + text, errCode: code };
            self._playRequested = false;
            self._native.onLoadError();
        });
    };

    // Forgets a play asked for before the sound was loaded: the native object would start it
    // once loaded whatever came since, so a new one takes the same file.
    proto._cancelPendingPlay = function () {
        if (this._loaded || !this._playRequested)
            return false;
        this._renew();
        if (this._path !== null)
            this._loadPath(this._path);
        return true;
    };

    Object.defineProperty(proto, 'src', {
        configurable: true,
        get: function () {
            return this._src;
        },
        set: function (value) {
            if (this._destroyed)
                return;
            value = value === undefined || value === null ? '' : String(value);
            this._src = value;
            this._fetch++;
            this._path = null;
            this._renew();
            if (value !== '')
                this._start();
        }
    });

    function numberProperty(name, check) {
        Object.defineProperty(proto, name, {
            configurable: true,
            get: function () {
                return this['_' + name];
            },
            set: function (value) {
                var number = Number(value);
                if (this._destroyed || !isFinite(number))
                    return;
                number = check(number);
                this['_' + name] = number;
                if (name === 'volume')
                    this._native.volume = number;
            }
        });
    }
    numberProperty('volume', function (v) {
        return Math.min(1, Math.max(0, v));
    });
    // Where the next load starts playing.
    numberProperty('startTime', function (t) {
        return Math.max(0, t);
    });

    function flagProperty(name, forward) {
        Object.defineProperty(proto, name, {
            configurable: true,
            get: function () {
                return this['_' + name];
            },
            set: function (value) {
                if (this._destroyed)
                    return;
                this['_' + name] = !!value;
                if (forward)
                    this._native[name] = !!value;
            }
        });
    }
    flagProperty('autoplay', true);
    flagProperty('loop', true);
    // Kept for games that set it; the runtime's audio session decides.
    flagProperty('obeyMuteSwitch', false);

    function readOnly(name, fallback) {
        Object.defineProperty(proto, name, {
            configurable: true,
            get: function () {
                return this._destroyed ? fallback : this._native[name];
            },
            set: function () {}
        });
    }
    readOnly('duration', 0);
    readOnly('currentTime', 0);
    readOnly('paused', true);
    readOnly('buffered', 0);

    proto.play = function () {
        if (this._destroyed || this._src === '')
            return;
        if (!this._loaded)
            this._playRequested = true;
        this._native.play();
    };

    proto.pause = function () {
        if (this._destroyed || this._cancelPendingPlay())
            return;
        this._native.pause();
    };

    // The native events are queued for the next frame: the next of each named one is dropped.
    proto._skipNext = function (names) {
        var skip = this._skip;
        names.forEach(function (name) {
            skip[name] = (skip[name] || 0) + 1;
        });
    };

    // Back to the start: the next play begins at 0, whether the sound was playing or paused.
    proto.stop = function () {
        if (this._destroyed || this._cancelPendingPlay())
            return;
        var audio = this._native;
        if (audio.paused) {
            if (!(audio.currentTime > 0))
                return;
            this._skipNext(['Seeking', 'Seeked']);
            audio.currentTime = 0;
            // Queued after the seek's events, so that it comes in order with the rest.
            audio.queueEvent(STOP_EVENT);
            return;
        }
        // The native stop reports its way back to 0 as a seek and a new canplay, and starts an
        // autoplay sound again: for the game, stop only stops.
        audio.autoplay = false;
        this._skipNext(['Seeking', 'Seeked', 'Canplay']);
        audio.stop();
        if (this._native === audio)
            audio.autoplay = this._autoplay;
    };

    proto.seek = function (position) {
        var seconds = Number(position);
        if (this._destroyed || !isFinite(seconds) || seconds < 0)
            return;
        this._native.currentTime = seconds;
    };

    proto.destroy = function () {
        if (this._destroyed)
            return;
        this._fetch++;
        release(this._native);
        this._destroyed = true;
        this._listeners = {};
    };

    EVENT_NAMES.forEach(function (event) {
        proto['on' + event] = function (fn) {
            if (this._destroyed || typeof fn !== 'function')
                return;
            var list = this._listeners[event] || (this._listeners[event] = []);
            if (list.indexOf(fn) !== -1)
                return;
            list.push(fn);
            // Time updates cost a call per step: the native object sends them only while
            // someone listens.
            if (event === 'TimeUpdate' && list.length === 1)
                this._native.onSetTimeCallback(true);
        };
        proto['off' + event] = function (fn) {
            var list = this._listeners[event];
            if (!list || !list.length)
                return;
            if (fn === undefined)
                list.length = 0;
            else if (list.indexOf(fn) !== -1)
                list.splice(list.indexOf(fn), 1);
            if (event === 'TimeUpdate' && !list.length && !this._destroyed)
                this._native.onSetTimeCallback(false);
        };
    });

    wx.createInnerAudioContext = function () {
        // A runtime built without audio has no NativeAudio class.
        if (!NativeAudio)
            return null;
        return new InnerAudioContext();
    };
})(this, vesko_native);
