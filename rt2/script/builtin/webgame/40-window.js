// The window's own values: location, navigator, sizes, screen, URL, alert, performance, history,
// btoa/atob; and the runtime callbacks that concern the window as a whole (launch, onResize,
// onPause, onResume, onError, tickPendingReject, onUncaughtReject).
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    // location: the page URL taken apart. Changing it reloads the game with the new URL.
    // https://url.spec.whatwg.org/#urlutils-members (parsing only as far as games read it)
    var kUrlPattern = /^([a-zA-Z][a-zA-Z0-9+.\-]*:)?(?:\/\/([^\/?#]*))?([^?#]*)(\?[^#]*)?(#.*)?$/;

    function parseUrl(href) {
        var match = kUrlPattern.exec(String(href)) || [];
        var host = match[2] || '';
        var at = host.lastIndexOf('@');
        if (at !== -1)
            host = host.substring(at + 1);
        var colon = host.lastIndexOf(':');
        var hostname = host;
        var port = '';
        if (colon !== -1 && host.indexOf(']', colon) === -1) {
            hostname = host.substring(0, colon);
            port = host.substring(colon + 1);
        }
        var protocol = (match[1] || '').toLowerCase();
        return {
            protocol: protocol,
            host: host,
            hostname: hostname,
            port: port,
            pathname: match[3] || (host ? '/' : ''),
            search: match[4] && match[4] !== '?' ? match[4] : '',
            hash: match[5] && match[5] !== '#' ? match[5] : ''
        };
    }

    function Location(href) {
        this._parts = parseUrl(href);
    }

    function buildHref(parts) {
        var authority = parts.host ? '//' + parts.host : '';
        return parts.protocol + authority + parts.pathname + parts.search + parts.hash;
    }

    Object.defineProperty(Location.prototype, 'href', {
        get: function () {
            return buildHref(this._parts);
        },
        // The page navigates as a whole: the runtime starts again with the new URL, resolved
        // against the current one. Another fragment of the same document stays in it.
        set: function (value) {
            var from = buildHref(this._parts);
            var to = String(value);
            if (typeof global.URL === 'function' && from) {
                try {
                    to = new global.URL(to, from).href;
                } catch (e) {
                    throw wg.domException ? wg.domException('SyntaxError', "Failed to set the 'href' property on "
                        + "'Location': '" + to + "' is not a valid URL.") : e;
                }
                var same = to.split('#')[0] === from.split('#')[0];
                if (same && to.indexOf('#') !== -1) {
                    this._parts = parseUrl(to);
                    if (this === location && to !== from && wg.queueTask && wg.dispatch && wg.makeEvent)
                        wg.queueTask(function () {
                            wg.dispatch(global, wg.makeEvent('hashchange', { oldURL: from, newURL: to }));
                        });
                    return;
                }
            }
            native.reload(to);
        }
    });
    Object.defineProperty(Location.prototype, 'origin', {
        get: function () {
            return this._parts.host ? this._parts.protocol + '//' + this._parts.host : 'null';
        }
    });

    // The other members rebuild href from the changed part, which reloads.
    ['protocol', 'host', 'hostname', 'port', 'pathname', 'search', 'hash'].forEach(function (name) {
        Object.defineProperty(Location.prototype, name, {
            get: function () {
                return this._parts[name];
            },
            set: function (value) {
                var parts = {};
                for (var key in this._parts)
                    parts[key] = this._parts[key];
                value = String(value);
                if (name === 'protocol' && value && value.charAt(value.length - 1) !== ':')
                    value += ':';
                if (name === 'search' && value && value.charAt(0) !== '?')
                    value = '?' + value;
                if (name === 'hash' && value && value.charAt(0) !== '#')
                    value = '#' + value;
                parts[name] = value;
                if (name === 'hostname' || name === 'port')
                    parts.host = parts.hostname + (parts.port ? ':' + parts.port : '');
                this.href = buildHref(parts);
            }
        });
    });

    Location.prototype.reload = function () {
        native.reload('');
    };
    Location.prototype.assign = Location.prototype.replace = function (url) {
        this.href = url;
    };
    Location.prototype.toString = function () {
        return this.href;
    };

    var location = new Location('');
    Object.defineProperty(global, 'location', {
        configurable: true,
        get: function () {
            return location;
        },
        set: function (value) {
            location.href = value;
        }
    });
    wg.parseUrl = parseUrl;
    // An <iframe>'s window has a location of its own (iframe.js).
    wg.Location = Location;

    // `isolated`: the start page's headers make it cross-origin isolated (clone.js).
    native.launch = function (url, isolated) {
        location = new Location(url === undefined ? '' : url);
        if (wg.setCrossOriginIsolated)
            wg.setCrossOriginIsolated(isolated === true);
    };

    // navigator
    var userAgent = String(native.getUserAgent());
    var slash = userAgent.indexOf('/');
    global.navigator = {
        vendor: 'Vesko',
        language: 'zh-CN',
        userAgent: userAgent,
        platform: String(native.getPlatform()),
        appVersion: slash === -1 ? '' : userAgent.substring(slash + 1),
        // No game controllers are connected: a new array of empty slots on each call, as
        // browsers answer when none is (engines poll it every frame).
        getGamepads: function () {
            return [null, null, null, null, null, null, null, null];
        }
    };
    // The user's languages, the first one navigator.language, then its base language, as
    // browsers list them; one frozen array, the same object on every read.
    var languages = [global.navigator.language];
    var baseLanguage = global.navigator.language.split('-')[0];
    if (baseLanguage !== global.navigator.language)
        languages.push(baseLanguage);
    global.navigator.languages = Object.freeze(languages);

    // Sizes and the rest of the window's values.
    global.innerWidth = native.getWindowInnerWidth();
    global.innerHeight = native.getWindowInnerHeight();
    global.pageXOffset = 0;
    global.pageYOffset = 0;
    global.clientLeft = 0;
    global.clientTop = 0;
    global.screen = {};
    Object.defineProperty(global.screen, 'availWidth', {
        enumerable: true,
        get: function () {
            return global.innerWidth;
        }
    });
    Object.defineProperty(global.screen, 'availHeight', {
        enumerable: true,
        get: function () {
            return global.innerHeight;
        }
    });
    // The screen is the window's size: the runtime's window fills it. Turning the device swaps
    // its sides; the orientation follows them
    // (https://w3c.github.io/screen-orientation/): 'portrait-primary' at 0 degrees,
    // 'landscape-primary' at 90, and the older window.orientation with "orientationchange".
    Object.defineProperty(global.screen, 'width', {
        enumerable: true,
        get: function () {
            return global.innerWidth;
        }
    });
    Object.defineProperty(global.screen, 'height', {
        enumerable: true,
        get: function () {
            return global.innerHeight;
        }
    });
    function orientationAngle() {
        return global.innerWidth > global.innerHeight ? 90 : 0;
    }
    var screenOrientation = { onchange: null };
    wg.addEventMethods(screenOrientation);
    Object.defineProperty(screenOrientation, 'angle', { enumerable: true, get: orientationAngle });
    Object.defineProperty(screenOrientation, 'type', {
        enumerable: true,
        get: function () {
            return orientationAngle() === 90 ? 'landscape-primary' : 'portrait-primary';
        }
    });
    screenOrientation.lock = function () {
        return Promise.reject(new global.DOMException('The device does not lock its orientation for pages.',
            'NotSupportedError'));
    };
    screenOrientation.unlock = function () {};
    global.screen.orientation = screenOrientation;
    global.orientation = orientationAngle();
    global.onorientationchange = null;
    global.devicePixelRatio = native.getDevicePixelRatio();
    // The browsing context's name: "" for a page nobody named. Strict-mode scripts that assign
    // an undeclared `name` reach this property, as in a browser, instead of throwing.
    if (!("name" in global))
        global.name = "";
    global.alert = function (text) {
        wg.logInfo('alert ' + text);
        native.alert(String(text));
    };
    global.scrollTo = function () {};
    global.focus = function () {};
    global.ontouchstart = null;
    global.self = global;
    global.parent = global;
    global.top = global;
    global.frames = global;
    global.performance = makePerformance();
    global.history = {};
    global.btoa = function (text) {
        return native.btoa_atob(String(text), true);
    };
    global.atob = function (text) {
        return native.btoa_atob(String(text), false);
    };

    native.onResize = function (width, height) {
        var angle = orientationAngle();
        global.innerWidth = width;
        global.innerHeight = height;
        // A turn is told before the resize it brings, as browsers tell it.
        if (orientationAngle() !== angle) {
            global.orientation = orientationAngle();
            wg.dispatch(global, new Event('orientationchange'));
            wg.dispatch(screenOrientation, new Event('change'));
        }
        wg.dispatch(global, new Event('resize'));
    };
    // Going to the background hides the document, coming back shows it again: "visibilitychange"
    // reaches the document and then the window, as it bubbles in a browser.
    function setHidden(hidden) {
        var document = global.document;
        if (!document || document.hidden === hidden)
            return;
        document.hidden = hidden;
        document.visibilityState = hidden ? 'hidden' : 'visible';
        var event = wg.makeEvent('visibilitychange', { bubbles: true });
        wg.dispatch(document, event);
        if (!event._stopped)
            wg.dispatch(global, event);
    }
    native.onPause = function () {
        wg.dispatch(global, new Event('blur'));
        setHidden(true);
    };
    native.onResume = function () {
        setHidden(false);
        wg.dispatch(global, new Event('focus'));
    };

    // performance: now, and the user timing marks and measures
    // (https://w3c.github.io/user-timing/) kept in one timeline.
    function makePerformance() {
        var entries = [];
        function now() {
            return native.performanceNow();
        }
        function entry(name, type, startTime, duration, detail) {
            return {
                name: name, entryType: type, startTime: startTime, duration: duration,
                detail: detail === undefined ? null : detail,
                toJSON: function () {
                    return { name: name, entryType: type, startTime: startTime, duration: duration };
                }
            };
        }
        // A mark's time: the latest mark of that name, or a number.
        function timeOf(mark, method) {
            if (typeof mark === 'number')
                return mark;
            for (var i = entries.length - 1; i >= 0; i--) {
                if (entries[i].entryType === 'mark' && entries[i].name === mark)
                    return entries[i].startTime;
            }
            throw new SyntaxError("Failed to execute '" + method + "' on 'Performance': The mark '" + mark
                + "' does not exist.");
        }
        function list(filter) {
            return entries.filter(filter).sort(function (a, b) {
                return a.startTime - b.startTime;
            });
        }
        function clear(type, name) {
            entries = entries.filter(function (item) {
                return item.entryType !== type || (name !== undefined && item.name !== String(name));
            });
        }
        var timeOrigin = Date.now() - now();
        return {
            timeOrigin: timeOrigin,
            now: now,
            mark: function (name, options) {
                if (name === undefined)
                    throw new TypeError("Failed to execute 'mark' on 'Performance': 1 argument required.");
                options = options || {};
                var start = options.startTime !== undefined ? Number(options.startTime) : now();
                var mark = entry(String(name), 'mark', start, 0, options.detail);
                entries.push(mark);
                return mark;
            },
            measure: function (name, start, end) {
                var detail;
                var from = 0;
                var to = now();
                if (start !== null && typeof start === 'object') {
                    detail = start.detail;
                    if (start.start !== undefined)
                        from = timeOf(start.start, 'measure');
                    if (start.end !== undefined)
                        to = timeOf(start.end, 'measure');
                    if (start.duration !== undefined) {
                        if (start.start !== undefined)
                            to = from + Number(start.duration);
                        else
                            from = to - Number(start.duration);
                    }
                } else {
                    if (start !== undefined)
                        from = timeOf(String(start), 'measure');
                    if (end !== undefined)
                        to = timeOf(String(end), 'measure');
                }
                var measure = entry(String(name), 'measure', from, to - from, detail);
                entries.push(measure);
                return measure;
            },
            clearMarks: function (name) {
                clear('mark', name);
            },
            clearMeasures: function (name) {
                clear('measure', name);
            },
            getEntries: function () {
                return list(function () {
                    return true;
                });
            },
            getEntriesByType: function (type) {
                return list(function (item) {
                    return item.entryType === String(type);
                });
            },
            getEntriesByName: function (name, type) {
                return list(function (item) {
                    return item.name === String(name) && (type === undefined || item.entryType === String(type));
                });
            }
        };
    }

    // An uncaught error: window.onerror(message, source, line, column, error), then "error"
    // listeners of the window.
    native.onError = function (error) {
        var isObject = error !== null && typeof error === 'object';
        var message = isObject && error.message !== undefined ? String(error.message) : String(error);
        var filename = isObject && error.sourceURL !== undefined ? error.sourceURL : '';
        var lineno = isObject && error.line !== undefined ? error.line : 0;
        var colno = isObject && error.column !== undefined ? error.column : 0;
        var handled = false;
        if (typeof global.onerror === 'function') {
            handled = true;
            global.onerror(message, filename, lineno, colno, error);
        }
        if (wg.hasListeners(global, 'error')) {
            handled = true;
            // onerror was called above with its own arguments; only the listeners get the event.
            var onerror = global.onerror;
            global.onerror = null;
            try {
                wg.dispatch(global, wg.makeEvent('error', {
                    message: message, filename: filename, lineno: lineno, colno: colno, error: error
                }));
            } finally {
                global.onerror = onerror;
            }
        }
        if (!handled)
            wg.logError('unhandled error event');
    };

    native.tickPendingReject = function () {
        if (wg.tickPendingReject)
            wg.tickPendingReject();
    };

    native.onUncaughtReject = function (promise, reason) {
        var event = wg.makeEvent('unhandledrejection', { promise: promise, reason: reason, cancelable: true });
        wg.dispatch(global, event);
        return event;
    };
})(this, vesko_native);
