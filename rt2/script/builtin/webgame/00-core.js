// WebGame core: the script global becomes `window`, and the event machinery that every other
// part builds on (Event, CustomEvent, listener lists on window, document and the DOM classes).
//
// Parts share their internals through one hidden object, vesko_native._webgame ("wg" in every
// part): it is not enumerable, so games that walk vesko_native do not see it.
(function (global, native) {
    'use strict';

    global.window = global;

    var wg = {};
    Object.defineProperty(native, '_webgame', { value: wg });
    wg.global = global;
    wg.native = native;

    // The runtime's own log lines (a download that failed, a call it does not support): they go
    // to the native log, apart from the page's console lines, as a browser keeps its own
    // messages apart from what the page logs.
    function runtimeLog(level, text, fallback) {
        if (typeof native.log === 'function')
            native.log(level, String(text), true);
        else if (typeof global.console === 'object' && typeof global.console[fallback] === 'function')
            global.console[fallback](String(text));
    }
    wg.logInfo = function (text) {
        runtimeLog(1, text, 'log');
    };
    wg.logWarning = function (text) {
        runtimeLog(2, text, 'warn');
    };
    wg.logError = function (text) {
        runtimeLog(3, text, 'error');
    };

    // Runs `fn` and reports an exception as an uncaught error of its own later, so that one
    // failing callback does not stop the others of the same batch. The rethrow happens in a
    // timer callback, whose exception the runtime reports like any other uncaught error.
    wg.reportLater = function (error) {
        native.addTimer(function () {
            throw error;
        }, 0, false);
    };

    // Events (https://dom.spec.whatwg.org/#interface-event), without capture or bubbling: the
    // runtime's documents are flat, and every event is dispatched to its target only.
    function Event(type, init) {
        init = init || {};
        this.type = String(type);
        this.bubbles = !!init.bubbles;
        this.cancelable = !!init.cancelable;
        this.defaultPrevented = false;
        this.target = null;
        this.currentTarget = null;
        this.timeStamp = native.performanceNow ? native.performanceNow() : Date.now();
        this.isTrusted = false;
        this._stopped = false;
    }
    Event.prototype.preventDefault = function () {
        if (this.cancelable)
            this.defaultPrevented = true;
    };
    Event.prototype.stopPropagation = function () {};
    Event.prototype.stopImmediatePropagation = function () {
        this._stopped = true;
    };
    Event.prototype.initEvent = function (type, bubbles, cancelable) {
        this.type = String(type);
        this.bubbles = !!bubbles;
        this.cancelable = !!cancelable;
    };

    function CustomEvent(type, init) {
        Event.call(this, type, init);
        this.detail = init && init.detail !== undefined ? init.detail : null;
    }
    CustomEvent.prototype = Object.create(Event.prototype);
    CustomEvent.prototype.constructor = CustomEvent;
    CustomEvent.prototype.initCustomEvent = function (type, bubbles, cancelable, detail) {
        this.initEvent(type, bubbles, cancelable);
        this.detail = detail;
    };

    // https://html.spec.whatwg.org/multipage/comms.html#messageevent: what WebSockets and
    // postMessage deliver. One class for both, so that `instanceof MessageEvent` holds for each.
    function MessageEvent(type, init) {
        if (arguments.length < 1)
            throw new TypeError("Failed to construct 'MessageEvent': 1 argument required, but only 0 present.");
        Event.call(this, type, init);
        init = init || {};
        this.data = init.data === undefined ? null : init.data;
        this.origin = init.origin === undefined ? '' : String(init.origin);
        this.lastEventId = init.lastEventId === undefined ? '' : String(init.lastEventId);
        this.source = init.source === undefined ? null : init.source;
        this.ports = Object.freeze(init.ports ? Array.from(init.ports) : []);
    }
    MessageEvent.prototype = Object.create(Event.prototype);
    MessageEvent.prototype.constructor = MessageEvent;
    MessageEvent.prototype.initMessageEvent = function (type, bubbles, cancelable, data, origin, lastEventId, source, ports) {
        this.initEvent(type, bubbles, cancelable);
        this.data = data === undefined ? null : data;
        this.origin = origin === undefined ? '' : String(origin);
        this.lastEventId = lastEventId === undefined ? '' : String(lastEventId);
        this.source = source === undefined ? null : source;
        this.ports = Object.freeze(ports ? Array.from(ports) : []);
    };

    global.Event = Event;
    global.CustomEvent = CustomEvent;
    global.MessageEvent = MessageEvent;

    // Makes an Event of `type` carrying the members of `fields`.
    wg.makeEvent = function (type, fields) {
        var event = new Event(type);
        if (fields) {
            for (var key in fields)
                event[key] = fields[key];
        }
        return event;
    };

    // A map kept in the hidden property `key` of a target (its own, not one inherited); made
    // when `create` asks for it, null otherwise.
    function hiddenMapOf(target, key, create) {
        var map = target[key];
        if (!map || !Object.prototype.hasOwnProperty.call(target, key)) {
            if (!create)
                return null;
            map = Object.create(null);
            Object.defineProperty(target, key, { value: map, writable: true });
        }
        return map;
    }

    // Listener lists live in a hidden property of their target, type -> [listener].
    function listenersOf(target, create) {
        return hiddenMapOf(target, '_listeners', create);
    }

    // The listener methods called bare (`addEventListener(...)`, `this` undefined) act on
    // window, as they do in a browser.
    function targetOf(self) {
        return self === undefined || self === null ? global : self;
    }

    // The listeners added with {once: true}, type -> [listener], beside the lists.
    function onceListenersOf(target, create) {
        return hiddenMapOf(target, '_onceListeners', create);
    }

    function addEventListener(type, listener, options) {
        if (typeof listener !== 'function' && !(listener && typeof listener.handleEvent === 'function'))
            return;
        var target = targetOf(this);
        var map = listenersOf(target, true);
        var list = map[type] || (map[type] = []);
        if (list.indexOf(listener) === -1) {
            list.push(listener);
            // A listener a child window's script adds runs as that window's script.
            if (wg.incumbentWindow && wg.listenerWindows)
                wg.listenerWindows.set(listener, wg.incumbentWindow);
            if (options && typeof options === 'object' && options.once) {
                var once = onceListenersOf(target, true);
                (once[type] || (once[type] = [])).push(listener);
            }
        }
        if (wg.onListenerAdded)
            wg.onListenerAdded(target, String(type));
    }

    function removeEventListener(type, listener) {
        var target = targetOf(this);
        var map = listenersOf(target, false);
        var list = map && map[type];
        var index = list ? list.indexOf(listener) : -1;
        if (index === -1)
            return;
        list.splice(index, 1);
        var once = onceListenersOf(target, false);
        if (once && once[type]) {
            var at = once[type].indexOf(listener);
            if (at !== -1)
                once[type].splice(at, 1);
        }
        if (wg.onListenerRemoved)
            wg.onListenerRemoved(target, String(type));
    }

    // True when `target` has a listener or an on-handler for `type`.
    wg.hasListeners = function (target, type) {
        var map = listenersOf(target, false);
        return !!(map && map[type] && map[type].length) || typeof target['on' + type] === 'function';
    };

    // Dispatches `event` at `target`: its on-handler first, then the listeners present when the
    // dispatch began and not removed since, in the order they were added. A throwing listener
    // does not stop the rest.
    wg.dispatch = function (target, event) {
        try {
            event.target = target;
            event.currentTarget = target;
        } catch (e) {
            // A frozen event object: dispatch it as it is.
        }
        var handler = target['on' + event.type];
        if (typeof handler === 'function')
            callListener(target, handler, event);
        var map = listenersOf(target, false);
        var type = event.type;
        var list = map && map[type] ? map[type].slice() : [];
        for (var i = 0; i < list.length && !event._stopped; i++) {
            var listener = list[i];
            // One removed by an earlier listener of this dispatch is not called; one added with
            // {once: true} is removed before its call.
            if (!map[type] || map[type].indexOf(listener) === -1)
                continue;
            var once = onceListenersOf(target, false);
            if (once && once[type] && once[type].indexOf(listener) !== -1) {
                // Through the target's own method, which may count its listeners.
                if (typeof target.removeEventListener === 'function')
                    target.removeEventListener(type, listener);
                if (map[type] && map[type].indexOf(listener) !== -1)
                    removeEventListener.call(target, type, listener);
            }
            callListener(target, listener, event);
        }
        return !event.defaultPrevented;
    };

    // Listeners of a child window's script (wg.listenerWindows, made by iframe.js with the first
    // frame) run as its script, and what they throw is that window's error.
    wg.listenerWindows = null;
    function callListener(target, listener, event) {
        var owner = wg.listenerWindows ? wg.listenerWindows.get(listener) : undefined;
        if (owner && owner !== wg.incumbentWindow && wg.withIncumbentWindow) {
            wg.withIncumbentWindow(owner, function () {
                callListener(target, listener, event);
            });
            return;
        }
        try {
            if (typeof listener === 'function')
                listener.call(target, event);
            else
                listener.handleEvent(event);
        } catch (e) {
            if (wg.reportListenerError)
                wg.reportListenerError(e, target, owner);
            else
                wg.reportLater(e);
        }
    }

    // The base URL of the running script's document: a child window's while its script runs.
    wg.scriptBaseURL = function () {
        var win = wg.incumbentWindow;
        var document = win && win.document ? win.document : global.document;
        if (document && document.baseURI)
            return document.baseURI;
        return global.location ? global.location.href : undefined;
    };

    function dispatchEvent(event) {
        if (!event || event.type === undefined)
            return false;
        return wg.dispatch(targetOf(this), event);
    }

    // Gives `object` (a prototype or a single object such as window) the listener methods.
    wg.addEventMethods = function (object) {
        object.addEventListener = addEventListener;
        object.removeEventListener = removeEventListener;
        object.dispatchEvent = dispatchEvent;
    };

    wg.addEventMethods(global);
})(this, vesko_native);
