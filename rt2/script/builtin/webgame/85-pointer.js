// Pointer events and mouse compatibility events made from touches, as a touch screen browser
// sends them: for each touch "pointerdown", "pointermove", "pointerup" or "pointercancel"
// (pointerType "touch") before the touch event; and when the primary touch was a tap (it ended
// where it began, give or take a few points) "mousemove", "mousedown" and "mouseup" after its
// "touchend", unless a listener cancelled its "pointerdown", "touchstart" or "touchend". Each
// event targets the canvas under the touch and bubbles to the document and the window. A
// desktop window's mouse wheel gives "wheel" events the same way.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var canvasClass = native.HTMLCanvasElement;
    var nodeClass = native.Node;

    var kPointerTypes = ['pointerdown', 'pointerup', 'pointermove', 'pointercancel'];
    // How far a tap may wander, in points.
    var kTapSlop = 10;
    var kTouchTypes = ['touchstart', 'touchend', 'touchmove', 'touchcancel'];

    function PointerEvent(type, init) {
        MouseEvent.call(this, type, init);
        init = init || {};
        this.pointerId = init.pointerId !== undefined ? init.pointerId : 0;
        this.pointerType = init.pointerType !== undefined ? String(init.pointerType) : '';
        this.isPrimary = !!init.isPrimary;
        this.width = init.width !== undefined ? init.width : 1;
        this.height = init.height !== undefined ? init.height : 1;
        this.pressure = init.pressure !== undefined ? init.pressure : 0;
        this.tangentialPressure = 0;
        this.tiltX = 0;
        this.tiltY = 0;
        this.twist = 0;
    }
    function MouseEvent(type, init) {
        Event.call(this, type, init);
        init = init || {};
        var names = ['screenX', 'screenY', 'clientX', 'clientY', 'button', 'buttons', 'movementX', 'movementY'];
        for (var i = 0; i < names.length; i++)
            this[names[i]] = init[names[i]] !== undefined ? Number(init[names[i]]) : 0;
        this.pageX = this.x = this.clientX;
        this.pageY = this.y = this.clientY;
        this.offsetX = init.offsetX !== undefined ? init.offsetX : this.clientX;
        this.offsetY = init.offsetY !== undefined ? init.offsetY : this.clientY;
        this.ctrlKey = !!init.ctrlKey;
        this.shiftKey = !!init.shiftKey;
        this.altKey = !!init.altKey;
        this.metaKey = !!init.metaKey;
        this.relatedTarget = init.relatedTarget || null;
        this.detail = init.detail || 0;
    }
    MouseEvent.prototype = Object.create(Event.prototype);
    MouseEvent.prototype.constructor = MouseEvent;
    MouseEvent.prototype.getModifierState = function () {
        return false;
    };
    PointerEvent.prototype = Object.create(MouseEvent.prototype);
    PointerEvent.prototype.constructor = PointerEvent;
    PointerEvent.prototype.getCoalescedEvents = function () {
        return [this];
    };
    PointerEvent.prototype.getPredictedEvents = function () {
        return [];
    };
    function WheelEvent(type, init) {
        MouseEvent.call(this, type, init);
        init = init || {};
        this.deltaX = init.deltaX !== undefined ? Number(init.deltaX) : 0;
        this.deltaY = init.deltaY !== undefined ? Number(init.deltaY) : 0;
        this.deltaZ = init.deltaZ !== undefined ? Number(init.deltaZ) : 0;
        this.deltaMode = init.deltaMode !== undefined ? Number(init.deltaMode) : 0;
    }
    WheelEvent.prototype = Object.create(MouseEvent.prototype);
    WheelEvent.prototype.constructor = WheelEvent;
    WheelEvent.DOM_DELTA_PIXEL = WheelEvent.prototype.DOM_DELTA_PIXEL = 0;
    WheelEvent.DOM_DELTA_LINE = WheelEvent.prototype.DOM_DELTA_LINE = 1;
    WheelEvent.DOM_DELTA_PAGE = WheelEvent.prototype.DOM_DELTA_PAGE = 2;
    global.MouseEvent = MouseEvent;
    global.PointerEvent = PointerEvent;
    global.WheelEvent = WheelEvent;
    if (!global.TouchEvent) {
        var TouchEvent = function (type, init) {
            Event.call(this, type, init);
        };
        TouchEvent.prototype = Object.create(Event.prototype);
        TouchEvent.prototype.constructor = TouchEvent;
        global.TouchEvent = TouchEvent;
    }
    if (!('maxTouchPoints' in global.navigator))
        global.navigator.maxTouchPoints = 5;

    // Elements with a listener of a pointer or mouse type, in the order they registered.
    var listeningElements = [];
    var previousAdded = wg.onListenerAdded;
    wg.onListenerAdded = function (target, type) {
        if (previousAdded)
            previousAdded(target, type);
        if (nodeClass && target instanceof nodeClass && /^(pointer|mouse)/.test(type)
            && listeningElements.indexOf(target) === -1)
            listeningElements.push(target);
    };

    // The element a touch lands on: a canvas listening for pointer or mouse events, else the
    // main canvas (the first in the document), else the document.
    function targetElement() {
        for (var i = 0; i < listeningElements.length; i++) {
            if (canvasClass && listeningElements[i] instanceof canvasClass)
                return listeningElements[i];
        }
        var document = global.document;
        var canvases = document && document.getElementsByTagName ? document.getElementsByTagName('canvas') : [];
        return canvases[0] || listeningElements[0] || document;
    }

    // Dispatches `event` at `target`, then at the document and the window while it bubbles;
    // event.target stays `target`. True when no listener cancelled it.
    function dispatchBubbling(target, event) {
        Object.defineProperty(event, 'target', {
            configurable: true,
            get: function () {
                return target;
            },
            set: function () {}
        });
        event.srcElement = target;
        var path = [target];
        if (target !== global.document)
            path.push(global.document);
        path.push(global);
        var stop = false;
        event.stopPropagation = function () {
            stop = true;
        };
        event.composedPath = function () {
            return path.slice();
        };
        for (var i = 0; i < path.length && !stop && !event._stopped; i++) {
            if (path[i])
                wg.dispatch(path[i], event);
        }
        return !event.defaultPrevented;
    }
    wg.dispatchBubbling = dispatchBubbling;

    // Whether the script runs inside the handling of a person's input (a touch, a tap's click,
    // a key): requests a browser grants only in a user gesture check it (full screen, pointer
    // lock).
    var gestureDepth = 0;
    wg.inUserGesture = function () {
        return gestureDepth > 0;
    };
    wg.asUserGesture = function (fn, self, args) {
        gestureDepth++;
        try {
            return fn.apply(self, args);
        } finally {
            gestureDepth--;
        }
    };

    // Where the last mouse event was, for the movement of the next (movementX and movementY: 0
    // for the first).
    var lastMouse = null;
    wg.lastMousePosition = function () {
        return lastMouse ? { x: lastMouse.x, y: lastMouse.y } : { x: 0, y: 0 };
    };

    function hasListeners(target, type) {
        return wg.hasListeners(target, type) || wg.hasListeners(global.document, type) || wg.hasListeners(global, type);
    }

    // Active touches: id -> {pointerId, primary, mouse (false once a listener cancelled),
    // click (false once a listener cancelled its "touchstart" or "touchend")}.
    var active = Object.create(null);
    // Touches that ended, id -> whether their tap may still give a "click".
    var ended = Object.create(null);
    var activeCount = 0;
    var nextPointerId = 2;

    function fields(target, x, y, extra) {
        var rect = target && typeof target.getBoundingClientRect === 'function' ? target.getBoundingClientRect() : null;
        var result = {
            bubbles: true, cancelable: true, clientX: x, clientY: y, screenX: x, screenY: y,
            offsetX: rect ? x - (rect.left || 0) : x, offsetY: rect ? y - (rect.top || 0) : y
        };
        for (var key in extra)
            result[key] = extra[key];
        return result;
    }

    // A desktop's mouse wheel at (x, y) in points: one "wheel" event of pixel deltas at the
    // element a touch there would reach, bubbling and cancelable as a browser's. True when no
    // listener cancelled it.
    native.onWheel = function (x, y, deltaX, deltaY) {
        var target = targetElement();
        var wheel = new WheelEvent('wheel', fields(target, Number(x) || 0, Number(y) || 0, {
            deltaX: Number(deltaX) || 0, deltaY: Number(deltaY) || 0, deltaMode: 0
        }));
        wheel.isTrusted = true;
        return dispatchBubbling(target, wheel);
    };

    var previousTouch = native.onTouch;
    native.onTouch = function () {
        return wg.asUserGesture(handleTouch, this, arguments);
    };
    function handleTouch(type, ids, xs, ys) {
        // The tap of a touch whose "touchstart" or "touchend" a listener cancelled gives no
        // "click", as a browser's (a cancelled "pointerdown" stops the mouse events only).
        if (type === 4 && ids && ids.length) {
            var clicks = ended[ids[0]];
            delete ended[ids[0]];
            if (clicks === false)
                return 0;
        }
        if (type < 0 || type > 3 || !ids || !xs || !ys)
            return previousTouch ? previousTouch.apply(native, arguments) : 0;
        var target = targetElement();
        var count = Math.min(ids.length, xs.length, ys.length);
        var touches = [];
        var reached = 0;
        for (var i = 0; i < count; i++) {
            var id = ids[i];
            var touch = active[id];
            if (type === 0 && !touch) {
                touch = active[id] = {
                    pointerId: nextPointerId++, primary: activeCount === 0, mouse: true, click: true,
                    x: xs[i], y: ys[i], lastX: xs[i], lastY: ys[i]
                };
                delete ended[id];
                activeCount++;
            }
            if (!touch)
                continue;
            if (Math.abs(xs[i] - touch.x) > kTapSlop || Math.abs(ys[i] - touch.y) > kTapSlop)
                touch.mouse = false;
            var down = type === 0 || type === 2;
            var pointer = new PointerEvent(kPointerTypes[type], fields(target, xs[i], ys[i], {
                pointerId: touch.pointerId, pointerType: 'touch', isPrimary: touch.primary,
                button: type === 2 ? -1 : 0, buttons: down ? 1 : 0, pressure: down ? 0.5 : 0,
                width: 1, height: 1, movementX: xs[i] - touch.lastX, movementY: ys[i] - touch.lastY
            }));
            touch.lastX = xs[i];
            touch.lastY = ys[i];
            pointer.isTrusted = true;
            if (hasListeners(target, pointer.type))
                reached++;
            if (!dispatchBubbling(target, pointer) && type === 0)
                touch.mouse = false;
            touches.push({ touch: touch, id: id, x: xs[i], y: ys[i] });
            if (type === 1 || type === 3) {
                delete active[id];
                activeCount--;
            }
        }
        // The touch events: cancelable, as a browser sends them. A cancelled touchstart or touchend
        // also stops the mouse events of its touch.
        var touchEvent = null;
        var dispatch = wg.dispatch;
        wg.dispatch = function (at, event) {
            if (event && event.type === kTouchTypes[type]) {
                if (!touchEvent)
                    touchEvent = event;
                try {
                    event.cancelable = true;
                } catch (e) {
                    // A frozen event.
                }
            }
            return dispatch.apply(this, arguments);
        };
        try {
            if (previousTouch)
                reached += previousTouch.apply(native, arguments) || 0;
        } finally {
            wg.dispatch = dispatch;
        }
        var cancelled = touchEvent && touchEvent.defaultPrevented;
        touches.forEach(function (entry) {
            if (cancelled) {
                entry.touch.mouse = false;
                if (type === 0 || type === 1)
                    entry.touch.click = false;
            }
            if (type === 1)
                ended[entry.id] = entry.touch.click;
            if (type !== 1 || !entry.touch.primary || !entry.touch.mouse)
                return;
            ['mousemove', 'mousedown', 'mouseup'].forEach(function (mouseType) {
                var mouse = new MouseEvent(mouseType, fields(target, entry.x, entry.y, {
                    button: 0, buttons: mouseType === 'mousedown' ? 1 : 0, detail: mouseType === 'mousemove' ? 0 : 1,
                    movementX: lastMouse ? entry.x - lastMouse.x : 0, movementY: lastMouse ? entry.y - lastMouse.y : 0
                }));
                lastMouse = { x: entry.x, y: entry.y };
                mouse.isTrusted = true;
                dispatchBubbling(target, mouse);
            });
        });
        return reached;
    }
})(this, vesko_native);
