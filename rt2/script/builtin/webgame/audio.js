// Sound for games: the browser's Audio (and the element document.createElement('audio') makes)
// over the runtime's NativeAudio. Part of the built-in WebGame script.
//
// Setting src downloads the file into the on-disk cache through vesko_native.loadResource and
// loads the cached file by path; a failed download calls onLoadError, which reports "error".
// The native object's callbacks become the element's events.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    // Runs `task` after the script that asked for it, as an event a browser queues.
    function later(task) {
        if (typeof global.setTimeout === 'function')
            global.setTimeout(task, 0);
        else
            global.Promise.resolve().then(task);
    }
    wg.mediaLater = later;

    // The files of data: URLs live as long as the elements whose source they are: each element
    // holds one (shared by elements of the same bytes), lets it go for its next source, and a
    // collected element lets go of its own.
    var dataFileHolders = typeof global.FinalizationRegistry === 'function'
        ? new global.FinalizationRegistry(function (holder) {
            wg.releaseMediaData(holder.path);
        }) : null;
    wg.releaseMediaData = function (path) {
        if (path && native.NativeAudio)
            mediaProbe().releaseDataFile(path);
    };
    wg.holdMediaData = function (element, state, path) {
        var holder = state.dataFileHolder;
        if (!holder) {
            if (!path)
                return;
            holder = state.dataFileHolder = { path: '' };
            if (dataFileHolders)
                dataFileHolders.register(element, holder);
        }
        var previous = holder.path;
        holder.path = path;
        wg.releaseMediaData(previous);
    };

    // Loads `url` as the players read it, a local file, through `callbacks` (those of
    // vesko_native.loadResource): downloaded into the cache, or for a data: URL its bytes
    // written to a file of their own, answered after the calling script.
    wg.loadMediaResource = function (url, callbacks, initiator) {
        if (!/^data:/i.test(url)) {
            native.loadResource(url, callbacks, initiator);
            return;
        }
        later(function () {
            var parsed = wg.readDataUrl ? wg.readDataUrl(url) : null;
            var path = parsed && parsed.bytes.length && native.NativeAudio ? mediaProbe().dataFile(new Uint8Array(parsed.bytes)) : '';
            if (path)
                callbacks.onSuccess(url, path);
            else
                callbacks.onError(JSON.stringify({ code: 0, url: String(url).substring(0, 64) }));
        });
    };

    // The settings audio and video elements share: preload and the playback rates.
    wg.addMediaSettings = function (proto, missingPreload) {
        // How much a game asks to download ahead: the attribute's value, read back as one of
        // the three keywords (an unknown one reads "metadata", an empty one "auto").
        Object.defineProperty(proto, 'preload', {
            configurable: true,
            get: function () {
                var value = typeof this.getAttribute === 'function' ? this.getAttribute('preload') : this._preload;
                if (value === undefined || value === null)
                    return missingPreload;
                value = String(value).toLowerCase();
                if (value === '')
                    return 'auto';
                return value === 'none' || value === 'metadata' || value === 'auto' ? value : 'metadata';
            },
            set: function (value) {
                if (typeof this.getAttribute === 'function')
                    this.setAttribute('preload', String(value));
                else
                    this._preload = String(value);
            }
        });

        // The playback rate is kept, reported ("ratechange") and applied to a sound's playback
        // (faster and higher, as a source's pitch); rates a browser refuses throw.
        function checkedRate(value) {
            value = Number(value);
            if (!isFinite(value))
                throw new TypeError("Failed to set the 'playbackRate' property on 'HTMLMediaElement': The provided double value is non-finite.");
            return value;
        }
        function rateSupported(value) {
            return value === 0 || (value >= 0.0625 && value <= 16);
        }
        function rateChanged(element) {
            later(function () {
                wg.dispatch(element, wg.makeEvent('ratechange'));
            });
        }
        Object.defineProperty(proto, 'playbackRate', {
            configurable: true,
            get: function () {
                return this._playbackRate === undefined ? 1 : this._playbackRate;
            },
            set: function (value) {
                value = checkedRate(value);
                if (!rateSupported(value)) {
                    throw wg.domException('NotSupportedError',
                        'The provided playback rate (' + value + ') is not in the supported playback range.');
                }
                if (value === this.playbackRate)
                    return;
                Object.defineProperty(this, '_playbackRate', { value: value, writable: true, configurable: true });
                if (this._native && typeof this._native.playbackRate === 'number')
                    this._native.playbackRate = value;
                rateChanged(this);
            }
        });
        // An unsupported default rate is ignored, as a browser does.
        Object.defineProperty(proto, 'defaultPlaybackRate', {
            configurable: true,
            get: function () {
                return this._defaultPlaybackRate === undefined ? 1 : this._defaultPlaybackRate;
            },
            set: function (value) {
                value = checkedRate(value);
                if (!rateSupported(value) || value === this.defaultPlaybackRate)
                    return;
                Object.defineProperty(this, '_defaultPlaybackRate', { value: value, writable: true, configurable: true });
                rateChanged(this);
            }
        });
    };

    // A media element's load of `url`, as headless Chromium runs it for a whole local file, for
    // audio and video elements alike. `io.state` holds the element's load (`request`, counted up
    // by every load so that an older one's answers are dropped, and `networkState`); `previous`
    // is the network state the load replaced: a load that was under way or done is aborted, and
    // any source the element had is emptied, before the new "loadstart". The downloaded file
    // goes to `io.loaded(path)`; a failed download to `io.failed()` (after "loadstart").
    var MEDIA_NETWORK_EMPTY = 0, MEDIA_NETWORK_IDLE = 1, MEDIA_NETWORK_LOADING = 2, MEDIA_NETWORK_NO_SOURCE = 3;
    wg.startMediaLoad = function (element, url, previous, io) {
        var state = io.state;
        var request = ++state.request;
        // Until the load starts, the element has no source it works on.
        state.networkState = MEDIA_NETWORK_NO_SOURCE;
        // A response served from the cache may come without headers: no status means success.
        var status = 200;
        var started = false;
        function current() {
            return state.request === request;
        }
        function fire(type) {
            wg.dispatch(element, wg.makeEvent(type));
        }
        // "loadstart" comes first, whether the timer or the download comes back first.
        function start() {
            if (started || !current())
                return;
            started = true;
            if (previous === MEDIA_NETWORK_LOADING || previous === MEDIA_NETWORK_IDLE)
                fire('abort');
            if (previous !== undefined && previous !== MEDIA_NETWORK_EMPTY && current())
                fire('emptied');
            if (!current())
                return;
            state.networkState = MEDIA_NETWORK_LOADING;
            fire('loadstart');
        }
        later(start);
        function fail(code) {
            wg.logError('Downloading ' + String(url).substring(0, 100) + ' FAILED. errorCode: ' + code);
            start();
            if (current())
                io.failed();
        }
        function downloadCode(json) {
            try {
                return JSON.parse(json).code;
            } catch (e) {
                return -1;
            }
        }
        wg.loadMediaResource(url, {
            onHeader: function (headers, code) {
                status = code;
            },
            onSuccess: function (requestUrl, localPath) {
                var dataFile = /^data:/i.test(url);
                if (status !== 200) {
                    if (dataFile)
                        wg.releaseMediaData(localPath);
                    fail(status);
                    return;
                }
                start();
                if (!current()) {
                    if (dataFile)
                        wg.releaseMediaData(localPath);
                    return;
                }
                // The element holds its data: URL's file until it loads another source or goes.
                wg.holdMediaData(element, state, dataFile ? localPath : '');
                // The whole file is here: the network is idle until the next load.
                state.networkState = MEDIA_NETWORK_IDLE;
                fire('progress');
                if (current())
                    fire('suspend');
                if (current())
                    io.loaded(localPath);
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
        }, io.initiator);
    };

    // Settles play() promises: each resolves, or rejects with `error`.
    wg.settleMediaPlays = function (plays, error) {
        plays.forEach(function (play) {
            if (error)
                play.reject(error);
            else
                play.resolve();
        });
    };

    // HTMLMediaElement, the interface audio and video elements share, under HTMLElement. Its
    // prototype holds what both kinds have, as a browser's does: a page may call or wrap
    // HTMLMediaElement.prototype.play for every element at once. Each kind keeps its own
    // implementation (audio.js, video.js) and registers it here.
    var elementFace = global.HTMLElement;
    var mediaProto = Object.create(elementFace && elementFace.prototype && typeof elementFace.prototype === 'object'
        ? elementFace.prototype : Object.prototype);
    function makeFace(name, proto) {
        var face = function () {
            throw new TypeError('Illegal constructor');
        };
        Object.defineProperty(face, 'name', { value: name });
        face.prototype = proto;
        Object.defineProperty(proto, 'constructor', { configurable: true, writable: true, value: face });
        Object.defineProperty(proto, Symbol.toStringTag, { configurable: true, value: name });
        return face;
    }
    wg.makeMediaFace = makeFace;
    var HTMLMediaElement = makeFace('HTMLMediaElement', mediaProto);
    [['NETWORK_EMPTY', 0], ['NETWORK_IDLE', 1], ['NETWORK_LOADING', 2], ['NETWORK_NO_SOURCE', 3], ['HAVE_NOTHING', 0],
        ['HAVE_METADATA', 1], ['HAVE_CURRENT_DATA', 2], ['HAVE_FUTURE_DATA', 3], ['HAVE_ENOUGH_DATA', 4]].forEach(function (constant) {
        Object.defineProperty(HTMLMediaElement, constant[0], { enumerable: true, value: constant[1] });
        Object.defineProperty(mediaProto, constant[0], { enumerable: true, value: constant[1] });
    });
    global.HTMLMediaElement = HTMLMediaElement;
    wg.mediaPrototype = mediaProto;

    // https://html.spec.whatwg.org/multipage/media.html#time-ranges: the ranges of a media
    // element, read-only, made by the runtime only.
    var makingRanges = false;
    function TimeRanges() {
        if (!makingRanges)
            throw new TypeError('Illegal constructor');
    }
    function timeRanges(list) {
        makingRanges = true;
        var ranges = new TimeRanges();
        makingRanges = false;
        Object.defineProperty(ranges, '_ranges', { value: list });
        return ranges;
    }
    Object.defineProperty(TimeRanges.prototype, 'length', {
        configurable: true,
        get: function () {
            return this._ranges ? this._ranges.length : 0;
        }
    });
    ['start', 'end'].forEach(function (name, side) {
        TimeRanges.prototype[name] = function (index) {
            var list = this._ranges || [];
            var at = Number(index) >>> 0;
            if (arguments.length < 1 || at >= list.length) {
                throw wg.domException('IndexSizeError', "Failed to execute '" + name + "' on 'TimeRanges': The index provided ("
                    + at + ') is greater than or equal to the maximum bound (' + list.length + ').');
            }
            return list[at][side];
        };
    });
    Object.defineProperty(TimeRanges.prototype, Symbol.toStringTag, { configurable: true, value: 'TimeRanges' });
    global.TimeRanges = TimeRanges;

    // What an element's state tells of its playback: the whole file is at hand once its length
    // is known (the runtime plays files it has downloaded), what was played is what lies before
    // the position, and it has ended at its end unless it loops.
    function knownDuration(element) {
        var duration = Number(element.duration);
        return isFinite(duration) && duration > 0 ? duration : 0;
    }
    var stateMembers = {
        ended: function () {
            if (this._endedAt)
                return !this.loop;
            var duration = knownDuration(this);
            return !!duration && !this.loop && Number(this.currentTime) >= duration - 1e-6;
        },
        seeking: function () {
            return !!this._seeking;
        },
        buffered: function () {
            var duration = knownDuration(this);
            return timeRanges(duration ? [[0, duration]] : []);
        },
        seekable: function () {
            var duration = knownDuration(this);
            return timeRanges(duration ? [[0, duration]] : []);
        },
        played: function () {
            var position = Math.max(Number(this.currentTime) || 0, this._playedTo || 0);
            return timeRanges(isFinite(position) && position > 0 ? [[0, position]] : []);
        }
    };
    Object.keys(stateMembers).forEach(function (name) {
        Object.defineProperty(mediaProto, name, { configurable: true, enumerable: true, get: stateMembers[name] });
    });
    // Kept as the page sets it, and given to a sound's player: with it (the default) a changed
    // rate keeps the sound's pitch, without it the pitch follows the rate.
    Object.defineProperty(mediaProto, 'preservesPitch', {
        configurable: true,
        enumerable: true,
        get: function () {
            return this._preservesPitch === undefined ? true : this._preservesPitch;
        },
        set: function (value) {
            Object.defineProperty(this, '_preservesPitch', { value: !!value, writable: true, configurable: true });
            if (this._native && typeof this._native.preservesPitch === 'boolean')
                this._native.preservesPitch = !!value;
        }
    });

    // The kinds' own members, by prototype.
    var mediaKinds = [];
    function kindOf(element, name) {
        for (var i = 0; i < mediaKinds.length; i++) {
            if (element !== mediaKinds[i].proto && mediaKinds[i].proto.isPrototypeOf(element)
                && Object.prototype.hasOwnProperty.call(mediaKinds[i].members, name))
                return mediaKinds[i].members[name];
        }
        throw new TypeError('Illegal invocation');
    }
    // Puts `names` of a kind's prototype (which must inherit from HTMLMediaElement's) on
    // HTMLMediaElement's, where each calls the kind's own for the element it is used on.
    wg.hoistMediaMembers = function (kindProto, names) {
        var kind = { proto: kindProto, members: {} };
        mediaKinds.push(kind);
        names.forEach(function (name) {
            var own = Object.getOwnPropertyDescriptor(kindProto, name);
            if (!own)
                return;
            kind.members[name] = own;
            // Methods live on HTMLMediaElement's prototype alone, so that wrapping one there
            // reaches every element; accessors stay on the kind's too (later parts wrap them).
            if ('value' in own)
                delete kindProto[name];
            if (Object.prototype.hasOwnProperty.call(mediaProto, name))
                return;
            if ('value' in own) {
                var method = function () {
                    // As in a browser, play() on something else rejects rather than throws.
                    if (name === 'play' && typeof global.Promise === 'function') {
                        try {
                            kindOf(this, name);
                        } catch (e) {
                            return global.Promise.reject(e);
                        }
                    }
                    return kindOf(this, name).value.apply(this, arguments);
                };
                Object.defineProperty(method, 'name', { value: name });
                Object.defineProperty(mediaProto, name, { configurable: true, enumerable: true, writable: true, value: method });
                return;
            }
            Object.defineProperty(mediaProto, name, {
                configurable: true,
                enumerable: true,
                get: function () {
                    var member = kindOf(this, name);
                    return member.get ? member.get.call(this) : undefined;
                },
                set: function (value) {
                    var member = kindOf(this, name);
                    if (member.set)
                        member.set.call(this, value);
                }
            });
        });
    };
    // The source an element of the page's markup loads: its src attribute, else the first of
    // its <source> children with a src whose type (if it names one) the decoders read, as a
    // browser's resource selection picks it. '' when there is none.
    wg.chooseMediaSource = function (element) {
        var nativeGet = elementFace && elementFace.prototype && elementFace.prototype.getAttribute;
        function attribute(node, name) {
            var value = nativeGet ? nativeGet.call(node, name) : node.getAttribute(name);
            return value === undefined ? null : value;
        }
        var src = attribute(element, 'src');
        if (src !== null)
            return String(src);
        var children = element.childNodes || [];
        for (var i = 0; i < children.length; i++) {
            var child = children[i];
            if (!child || String(child.nodeName).toUpperCase() !== 'SOURCE')
                continue;
            var url = attribute(child, 'src');
            if (url === null || url === '')
                continue;
            var type = attribute(child, 'type');
            if (type !== null && type !== '' && wg.canPlayMediaType && wg.canPlayMediaType(type) === '')
                continue;
            return String(url);
        }
        return '';
    };
    // The media elements of the page's markup, once it is parsed: `adopt` each of tag `tag`.
    wg.adoptMarkupMedia = function (tag, adopt) {
        var previous = native.onHtmlLoaded;
        native.onHtmlLoaded = function () {
            var document = global.document;
            var found = document && typeof document.getElementsByTagName === 'function'
                ? document.getElementsByTagName(tag) : [];
            for (var i = 0; i < found.length; i++)
                adopt(found[i]);
            if (typeof previous === 'function')
                return previous.apply(this, arguments);
        };
    };

    // What audio and video elements both have.
    wg.mediaMemberNames = ['load', 'play', 'pause', 'canPlayType', 'src', 'currentTime', 'duration', 'paused',
        'autoplay', 'loop', 'muted', 'volume', 'readyState', 'networkState', 'error', 'preload', 'playbackRate',
        'defaultPlaybackRate'];

    var NativeAudio = native.NativeAudio;
    if (!NativeAudio)
        return;
    // A native audio object that never loads, for what needs none of its own.
    var probe = null;
    function mediaProbe() {
        if (!probe)
            probe = new NativeAudio();
        return probe;
    }

    // The native callback methods and the events they become, in a browser's order.
    var eventNames = {
        onLoadedmetadata: ['durationchange', 'loadedmetadata', 'loadeddata', 'canplay'],
        onCanplay: ['canplaythrough'],
        onPlay: ['play'],
        onPlaying: ['playing'],
        onPause: ['pause'],
        onStop: ['stop'],
        // A sound that reaches its end is paused there: "pause" comes first, settling nothing.
        onEnd: ['pause at end', 'ended'],
        onTimeUpdate: ['timeupdate'],
        onError: ['error'],
        onWaiting: ['waiting'],
        onSeeking: ['seeking'],
        onSeeked: ['seeked']
    };

    // readyState values.
    var HAVE_NOTHING = 0;
    var HAVE_METADATA = 1;
    var HAVE_ENOUGH_DATA = 4;
    // networkState values.
    var NETWORK_EMPTY = 0;
    var NETWORK_IDLE = 1;
    var NETWORK_LOADING = 2;
    var NETWORK_NO_SOURCE = 3;

    function domError(name, message) {
        if (typeof global.DOMException === 'function')
            return new global.DOMException(message, name);
        var error = new Error(message);
        error.name = name;
        return error;
    }

    // Takes the promises of earlier play() calls: those still waiting, or with `key` those a
    // pause() took.
    function takePlays(audio, key) {
        key = key || '_plays';
        var plays = audio[key];
        audio[key] = [];
        return plays;
    }

    var settle = wg.settleMediaPlays;

    // What an event changes on the element before its listeners run. The whole file is decoded
    // when its metadata is known, so the state reads "enough data" from "loadeddata" on, as a
    // browser's does for a file it has whole.
    function beforeEvent(audio, type) {
        if (type === 'seeking' || type === 'seeked')
            Object.defineProperty(audio, '_seeking', { value: type === 'seeking', writable: true, configurable: true });
        // Whether it ended, and how far it played, as the state members report them.
        if (type === 'ended' || type === 'play' || type === 'seeking' || type === 'loadstart' || type === 'emptied')
            Object.defineProperty(audio, '_endedAt', { value: type === 'ended', writable: true, configurable: true });
        var reached = type === 'ended' ? Number(audio.duration) : Number(audio.currentTime);
        if (isFinite(reached) && reached > (audio._playedTo || 0))
            Object.defineProperty(audio, '_playedTo', { value: reached, writable: true, configurable: true });
        if (type === 'durationchange' || type === 'loadedmetadata')
            audio._readyState = HAVE_METADATA;
        else if (type === 'loadeddata' || type === 'canplay' || type === 'canplaythrough')
            audio._readyState = HAVE_ENOUGH_DATA;
        else if (type === 'error') {
            audio._readyState = HAVE_NOTHING;
            audio._loading.networkState = NETWORK_NO_SOURCE;
            audio._error = { code: 4, message: 'the sound cannot be played', MEDIA_ERR_SRC_NOT_SUPPORTED: 4 };
        }
    }

    // The play() promises an event settles, taken before its listeners run (a pause() there is
    // a new request) and settled after them: they resolve once the sound is heard (or it ended
    // at once) and reject when it cannot play or was paused first.
    function playsSettledBy(audio, type) {
        if (type === 'playing' || type === 'ended')
            return { plays: takePlays(audio, '_startedPlays').concat(takePlays(audio)), error: null };
        if (type === 'pause') {
            // Those a pause() took; all that wait when nothing asked to play again since (the
            // runtime paused the sound).
            var plays = takePlays(audio, '_pausedPlays');
            if (audio._native.paused)
                plays = plays.concat(takePlays(audio));
            return { plays: plays, error: domError('AbortError', 'The play() request was interrupted by a call to pause().') };
        }
        if (type === 'error')
            return { plays: takePlays(audio), error: domError('NotSupportedError', 'The element has no supported sources.') };
        return null;
    }

    // Elements that load or play, held until they are idle again: a browser keeps a sound nobody
    // refers to while it plays.
    var busy = typeof global.Set === 'function' ? new global.Set() : null;
    // Taken now: a page's own WeakRef (or none) must not decide whether its sounds are heard.
    var WeakRefClass = typeof global.WeakRef === 'function' ? global.WeakRef : null;

    function markBusy(audio) {
        if (busy)
            busy.add(audio);
    }

    function updateBusy(audio) {
        if (busy && audio._native.paused
            && (audio._readyState === HAVE_ENOUGH_DATA || audio._error || audio._src === '')
            && !audio._plays.length && !audio._pausedPlays.length && !audio._startedPlays.length)
            busy.delete(audio);
    }

    function strongRef(audio) {
        return {
            deref: function () {
                return audio;
            }
        };
    }

    // The native object's callbacks. The native object holds them for as long as it lives, so
    // they reach the element through a weak reference where the engine has one: an idle element
    // nobody refers to is then collected, and its native sound with it.
    function callbacksFor(ref) {
        var callbacks = {};
        Object.keys(eventNames).forEach(function (method) {
            callbacks[method] = function () {
                var audio = ref.deref();
                if (!audio)
                    return;
                eventNames[method].forEach(function (type) {
                    if (type === 'pause at end') {
                        wg.dispatch(audio, wg.makeEvent('pause'));
                        return;
                    }
                    beforeEvent(audio, type);
                    var settled = playsSettledBy(audio, type);
                    wg.dispatch(audio, wg.makeEvent(type));
                    if (settled)
                        settle(settled.plays, settled.error);
                });
                updateBusy(audio);
            };
        });
        return callbacks;
    }

    function Audio(src) {
        Object.defineProperty(this, '_native', { value: new NativeAudio() });
        this._src = '';
        Object.defineProperty(this, '_loading', { value: { request: 0, networkState: NETWORK_EMPTY } });
        // play() promises: waiting for the sound, taken by a pause() before it was heard, and
        // those of a loaded sound (which resolve whatever follows).
        this._plays = [];
        this._pausedPlays = [];
        this._startedPlays = [];
        this._readyState = HAVE_NOTHING;
        this._error = null;
        this._native.setCallbackObject(callbacksFor(WeakRefClass ? new WeakRefClass(this) : strongRef(this)));
        if (src !== undefined)
            this.src = src;
    }

    var proto = Audio.prototype;
    proto.tagName = 'AUDIO';
    proto.nodeName = 'AUDIO';
    proto.nodeType = 1;
    wg.addEventMethods(proto);
    wg.addMediaSettings(proto, 'auto');

    // Time-update events cost a call per step: the native object sends them only while someone
    // listens.
    var addListener = proto.addEventListener;
    var removeListener = proto.removeEventListener;
    proto.addEventListener = function (type, listener, options) {
        var before = wg.hasListeners(this, 'timeupdate');
        addListener.call(this, type, listener, options);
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

    // `previous` is the network state the load replaced: a load that was under way or done is
    // aborted, and any source the element had is emptied, before the new "loadstart".
    function startLoad(audio, url, previous) {
        markBusy(audio);
        wg.startMediaLoad(audio, url, previous, {
            state: audio._loading,
            initiator: 'audio',
            loaded: function (path) {
                audio._native.load(path);
            },
            failed: function () {
                audio._native.onLoadError();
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
            var previous = reset(this);
            if (value !== '')
                startLoad(this, value, previous);
            else
                updateBusy(this);
        }
    });

    // A new source drops the sound that was there at once, as a browser's load does: a play()
    // right after it waits for the new sound.
    // Returns the network state it leaves.
    function reset(audio) {
        var previous = audio._loading.networkState;
        audio._native.abort();
        audio._readyState = HAVE_NOTHING;
        audio._loading.networkState = NETWORK_EMPTY;
        audio._error = null;
        settle(takePlays(audio, '_startedPlays'), null);
        settle(takePlays(audio, '_pausedPlays').concat(takePlays(audio)),
            domError('AbortError', 'The play() request was interrupted by a new load request.'));
        return previous;
    }

    proto.load = function () {
        var previous = reset(this);
        if (this._src !== '')
            startLoad(this, this._src, previous);
        else
            updateBusy(this);
    };
    // The promise resolves when the sound is heard and rejects when it cannot play.
    proto.play = function () {
        var Promise = global.Promise;
        if (this._error) {
            var error = domError('NotSupportedError', 'The element has no supported sources.');
            return typeof Promise === 'function' ? Promise.reject(error) : undefined;
        }
        var wasPlaying = !this._native.paused;
        this._native.play();
        markBusy(this);
        if (typeof Promise !== 'function')
            return undefined;
        if (wasPlaying)
            return Promise.resolve();
        // A loaded sound starts at once: a pause() that follows does not undo its promise.
        var plays = this._readyState === HAVE_ENOUGH_DATA ? this._startedPlays : this._plays;
        return new Promise(function (resolve, reject) {
            plays.push({ resolve: resolve, reject: reject });
        });
    };
    // The play() promises of a sound not heard yet reject with its "pause"; a play() right after
    // it is a new request that settles on its own.
    proto.pause = function () {
        if (!this._native.paused) {
            this._pausedPlays = this._pausedPlays.concat(this._plays);
            this._plays = [];
        }
        this._native.pause();
    };
    proto.stop = function () {
        this._native.stop();
    };
    // Frees the sound now, without waiting for the collector.
    proto.destroy = function () {
        this._loading.request++;
        this._native.destroy();
        if (busy)
            busy.delete(this);
    };
    // From the decoders the runtime has: "probably", "maybe" or "". Video elements answer alike.
    proto.canPlayType = function (type) {
        return this._native.canPlayType(String(type));
    };
    wg.canPlayMediaType = function (type) {
        return mediaProbe().canPlayType(String(type));
    };
    // A new element with the source and the flags a browser copies (its attributes: not the
    // volume, muted or position), loading on its own: games clone a sound for each shot of it.
    proto.cloneNode = function () {
        var copy = new Audio();
        copy.loop = this.loop;
        copy.autoplay = this.autoplay;
        var preload = this.getAttribute('preload');
        if (preload !== null)
            copy.setAttribute('preload', preload);
        if (this._src !== '')
            copy.src = this._src;
        return copy;
    };
    // An audio object keeps its attributes itself (it is no node of the page's tree): the
    // source and the flags read through them as an element's do.
    function attributesOf(audio) {
        if (!Object.prototype.hasOwnProperty.call(audio, '_attributes'))
            Object.defineProperty(audio, '_attributes', { value: Object.create(null) });
        return audio._attributes;
    }
    var booleanAttributes = { autoplay: true, loop: true, muted: true };
    // An <audio> of the page's markup is a node of the tree: its other attributes are the node's.
    var nodeAttributes = elementFace && elementFace.prototype;
    proto.setAttribute = function (name, value) {
        name = String(name).toLowerCase();
        value = String(value);
        if (this._markup && name !== 'src' && !booleanAttributes[name]) {
            nodeAttributes.setAttribute.call(this, name, value);
            return;
        }
        if (name === 'src') {
            this.src = value;
            return;
        }
        if (booleanAttributes[name]) {
            this[name] = true;
            return;
        }
        attributesOf(this)[name] = value;
    };
    proto.getAttribute = function (name) {
        name = String(name).toLowerCase();
        if (name === 'src')
            return this._src === '' ? null : this._src;
        if (booleanAttributes[name])
            return this[name] ? '' : null;
        if (this._markup)
            return nodeAttributes.getAttribute.call(this, name);
        var attributes = attributesOf(this);
        return name in attributes ? attributes[name] : null;
    };
    proto.hasAttribute = function (name) {
        return this.getAttribute(name) !== null;
    };
    proto.removeAttribute = function (name) {
        name = String(name).toLowerCase();
        if (name === 'src')
            this._src = '';
        else if (booleanAttributes[name])
            this[name] = false;
        else if (this._markup)
            nodeAttributes.removeAttribute.call(this, name);
        else
            delete attributesOf(this)[name];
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
    forward('autoplay', true);
    forward('loop', true);
    forward('duration', false);
    forward('paused', false);

    Object.defineProperty(proto, 'readyState', {
        configurable: true,
        get: function () {
            return this._readyState;
        }
    });
    Object.defineProperty(proto, 'networkState', {
        configurable: true,
        get: function () {
            return this._loading.networkState;
        }
    });
    Object.defineProperty(proto, 'error', {
        configurable: true,
        get: function () {
            return this._error;
        }
    });

    // The volume reads what was set; outside [0, 1] it throws as in a browser. A muted sound
    // plays silently and keeps its volume for when it is unmuted.
    Object.defineProperty(proto, 'volume', {
        configurable: true,
        get: function () {
            return this._volume === undefined ? 1 : this._volume;
        },
        set: function (value) {
            value = Number(value);
            if (!isFinite(value))
                throw new TypeError("Failed to set the 'volume' property on 'HTMLMediaElement': The provided double value is non-finite.");
            if (value < 0 || value > 1)
                throw domError('IndexSizeError', 'The volume provided (' + value + ') is outside the range [0, 1].');
            var changed = value !== this.volume;
            this._volume = value;
            // A sound routed through an audio graph is heard there alone.
            this._native.volume = this._routedTo ? 0 : value;
            if (changed)
                volumeChanged(this);
        }
    });
    Object.defineProperty(proto, 'muted', {
        configurable: true,
        get: function () {
            return this._native.muted;
        },
        set: function (value) {
            var changed = !!value !== this._native.muted;
            this._native.muted = !!value;
            if (changed)
                volumeChanged(this);
        }
    });
    function volumeChanged(audio) {
        later(function () {
            wg.dispatch(audio, wg.makeEvent('volumechange'));
        });
    }
    // createMediaElementSource took the sound: the element's own output falls silent.
    proto._updateRouting = function () {
        this._native.volume = this._routedTo ? 0 : this.volume;
    };

    // An <audio> of the page's markup becomes an audio element in place (the page holds the
    // node): its flags and its chosen source load as a script's would.
    wg.adoptMarkupMedia('audio', function (node) {
        if (Object.prototype.hasOwnProperty.call(node, '_native'))
            return;
        var get = nodeAttributes.getAttribute;
        var flags = {};
        ['autoplay', 'loop', 'muted'].forEach(function (name) {
            flags[name] = get.call(node, name) !== null;
        });
        var src = wg.chooseMediaSource(node);
        Object.setPrototypeOf(node, proto);
        Audio.call(node);
        Object.defineProperty(node, '_markup', { value: true });
        node.loop = flags.loop;
        node.muted = flags.muted;
        node.autoplay = flags.autoplay;
        if (src !== '')
            node.src = src;
    });

    // new Audio() makes an HTMLAudioElement; the interface object itself cannot be called.
    Object.setPrototypeOf(proto, mediaProto);
    wg.hoistMediaMembers(proto, wg.mediaMemberNames);
    global.Audio = Audio;
    global.HTMLAudioElement = makeFace('HTMLAudioElement', proto);
})(typeof window !== 'undefined' ? window : this, vesko_native);
