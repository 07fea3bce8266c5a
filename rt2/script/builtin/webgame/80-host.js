// The host side of a web game (run mode 0): ExternalInterface with the host, invokeCallback for
// calls from the host, system information, archives, the loading view; and touch delivery to
// the canvases that listen for touches.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var mode = native.mode === undefined ? 0 : native.mode;

    // The game framework's own bridge, when the page brought one.
    function frameworkBridge() {
        // A name still waiting for the 2D part is its own object, which has no bridge.
        if (wg.standsIn && wg.standsIn(global, 'vesko'))
            return null;
        var framework = global.vesko;
        return framework && framework.ExternalInterface ? framework.ExternalInterface : null;
    }

    if (mode === 0) {
        // Callbacks registered without a game framework, by name.
        var callbacks = Object.create(null);

        global.ExternalInterface = {
            call: function (name, value) {
                native.sendInfoToPlugin(JSON.stringify({ functionName: name, value: value }));
            },
            addCallback: function (name, fn) {
                var bridge = frameworkBridge();
                if (bridge && typeof bridge.addCallback === 'function')
                    bridge.addCallback(name, fn);
                else if (typeof fn === 'function')
                    callbacks[String(name)] = fn;
            }
        };

        // A call from the host: {"functionName", "value"}.
        native.invokeCallback = function (json) {
            if (((wg.standsIn && wg.standsIn(global, 'vesko')) || typeof global.vesko !== 'undefined')
                && typeof native.receivedPluginInfo === 'function') {
                native.receivedPluginInfo(json);
                return;
            }
            var message;
            try {
                message = JSON.parse(json);
            } catch (e) {
                wg.logError('invokeCallback: not a JSON message: ' + json);
                return;
            }
            var name = message && message.functionName;
            if (name === 'RTGlobalEvent' && wg.onGlobalEvent)
                wg.onGlobalEvent(message.value);
            var fn = callbacks[name] || global[name];
            if (name === 'RTGlobalEvent' && typeof fn !== 'function')
                return;
            if (typeof fn === 'function')
                fn(message.value);
            else
                wg.logError('window[' + name + '] is undefined!');
        };

        var systemInfoText = native.getSystemInfo;
        var getSystemInfo = function () {
            try {
                return JSON.parse(systemInfoText.call(native));
            } catch (e) {
                return {};
            }
        };
        native.getSystemInfo = getSystemInfo;
        global.getSystemInfo = getSystemInfo;

        global.nativeLoadArchive = function (url, handlers) {
            handlers = handlers || {};
            var status = 200; // a response served from the cache comes without headers
            function failed(code) {
                wg.logError('Downloading ' + url + ' FAILED. errorCode: ' + code);
                if (typeof handlers.error === 'function')
                    handlers.error();
            }
            native.loadResource(String(url), {
                onHeader: function (headers, code) {
                    status = code;
                },
                onSuccess: function (requestUrl, localPath) {
                    if (status !== 200) {
                        failed(status);
                        return;
                    }
                    var handler = native.loadArchive(localPath) ? handlers.success : handlers.error;
                    if (typeof handler === 'function')
                        handler();
                },
                onError: function (json) {
                    var code = -1;
                    try {
                        code = JSON.parse(json).code;
                    } catch (e) {
                        // Not the network manager's JSON.
                    }
                    failed(code);
                },
                onTimeout: function () {
                    failed('timeout');
                }
            }, 'other');
        };

        // Tells the host that the game has taken over from its loading view.
        global.closeLoadingView = function () {
            var bridge = frameworkBridge();
            if (bridge && typeof bridge.call === 'function')
                bridge.call('@veskoCustomGameStarted', '1');
            else
                global.ExternalInterface.call('@veskoCustomGameStarted', '1');
        };
    }

    // ---- Device motion and orientation ----

    // The sensors run once the page listens for "devicemotion" or "deviceorientation" on
    // window, as a browser starts them (https://w3c.github.io/deviceorientation/). Their
    // readings come as the host's global events and go out in the units pages use.
    var kGravity = 9.80665;
    var kDegrees = 180 / Math.PI;
    var kSensorInterval = 20; // ms: the sensors' fastest rate (interval kind 1)
    var sensorsStarted = false;
    var motion = { acceleration: null, rotationRate: null };

    function startSensors() {
        if (sensorsStarted || typeof native.startSensor !== 'function')
            return;
        sensorsStarted = true;
        native.startSensor(1, 1); // accelerometer
        native.startSensor(4, 1); // gyroscope
        native.startSensor(3, 1); // attitude
    }

    var previousMotionHook = wg.onListenerAdded;
    wg.onListenerAdded = function (target, type) {
        if (previousMotionHook)
            previousMotionHook(target, type);
        if (target === global && (type === 'devicemotion' || type === 'deviceorientation'))
            startSensors();
    };
    ['ondevicemotion', 'ondeviceorientation'].forEach(function (name) {
        var handler = null;
        Object.defineProperty(global, name, {
            configurable: true,
            enumerable: true,
            get: function () {
                return handler;
            },
            set: function (value) {
                handler = typeof value === 'function' ? value : null;
                if (handler)
                    startSensors();
            }
        });
    });

    function DeviceMotionEvent(type, init) {
        global.Event.call(this, type, init);
        init = init || {};
        this.acceleration = init.acceleration || null;
        this.accelerationIncludingGravity = init.accelerationIncludingGravity || null;
        this.rotationRate = init.rotationRate || null;
        this.interval = init.interval !== undefined ? Number(init.interval) : 0;
    }
    DeviceMotionEvent.prototype = Object.create(global.Event.prototype);
    DeviceMotionEvent.prototype.constructor = DeviceMotionEvent;
    function DeviceOrientationEvent(type, init) {
        global.Event.call(this, type, init);
        init = init || {};
        this.alpha = init.alpha !== undefined ? init.alpha : null;
        this.beta = init.beta !== undefined ? init.beta : null;
        this.gamma = init.gamma !== undefined ? init.gamma : null;
        this.absolute = !!init.absolute;
    }
    DeviceOrientationEvent.prototype = Object.create(global.Event.prototype);
    DeviceOrientationEvent.prototype.constructor = DeviceOrientationEvent;
    global.DeviceMotionEvent = DeviceMotionEvent;
    global.DeviceOrientationEvent = DeviceOrientationEvent;

    // A reading of the device: the motion sensors read in g (negative towards the ground, a
    // device lying face up reads z = -1) and rad/s about the device's x, y and z; pages read
    // m/s^2 (a device face up reads z = +9.8) and deg/s, alpha about x, beta about y and gamma
    // about z, as browsers give them. The sensors do not tell gravity apart, so "acceleration"
    // has no values.
    function motionChanged(data) {
        var event = new DeviceMotionEvent('devicemotion', {
            acceleration: { x: null, y: null, z: null },
            accelerationIncludingGravity: motion.acceleration,
            rotationRate: motion.rotationRate,
            interval: kSensorInterval
        });
        event.isTrusted = true;
        wg.dispatch(global, event);
    }

    wg.onGlobalEvent = function (text) {
        var message;
        try {
            message = typeof text === 'string' ? JSON.parse(text) : text;
        } catch (e) {
            return;
        }
        var data = message && message.data;
        if (!data)
            return;
        if (message.cmd === 'AccelerometerChange') {
            motion.acceleration = { x: -data.x * kGravity, y: -data.y * kGravity, z: -data.z * kGravity };
            motionChanged();
        } else if (message.cmd === 'GyroscopeChange') {
            motion.rotationRate = { alpha: data.x * kDegrees, beta: data.y * kDegrees, gamma: data.z * kDegrees };
        } else if (message.cmd === 'DeviceMotionChange') {
            var event = new DeviceOrientationEvent('deviceorientation', {
                alpha: ((data.alpha % 360) + 360) % 360,
                beta: data.beta,
                gamma: data.gamma,
                absolute: false
            });
            event.isTrusted = true;
            wg.dispatch(global, event);
        }
    };

    // ---- Touches ----

    var kTouchTypes = ['touchstart', 'touchend', 'touchmove', 'touchcancel'];
    var kClick = 4;

    // Canvases with a listener of a touch type or "click", in the order they registered.
    var touchCanvases = [];
    var canvasClass = native.HTMLCanvasElement;
    var previousHook = wg.onListenerAdded;
    wg.onListenerAdded = function (target, type) {
        if (previousHook)
            previousHook(target, type);
        if (canvasClass && target instanceof canvasClass && (type === 'click' || kTouchTypes.indexOf(type) !== -1)
            && touchCanvases.indexOf(target) === -1)
            touchCanvases.push(target);
    };

    // A canvas that no longer listens for any of these types leaves the list (and can be freed).
    var previousRemovedHook = wg.onListenerRemoved;
    wg.onListenerRemoved = function (target, type) {
        if (previousRemovedHook)
            previousRemovedHook(target, type);
        var index = touchCanvases.indexOf(target);
        if (index === -1)
            return;
        var listening = ['click'].concat(kTouchTypes).some(function (name) {
            return wg.hasListeners(target, name);
        });
        if (!listening)
            touchCanvases.splice(index, 1);
    };

    var activeTouches = [];

    // Touch and TouchEvent as pages test for them ("TouchEvent" in window, instanceof).
    function Touch(init) {
        init = init || {};
        this.identifier = init.identifier;
        this.target = init.target || null;
        var x = init.clientX || 0;
        var y = init.clientY || 0;
        this.screenX = x;
        this.screenY = y;
        this.clientX = x;
        this.clientY = y;
        this.pageX = x;
        this.pageY = y;
        this.radiusX = 2;
        this.radiusY = 2;
        this.rotationAngle = 0;
        this.force = 1;
    }
    var EventClass = global.Event;
    function TouchEvent(type, init) {
        EventClass.call(this, type, init);
        init = init || {};
        this.touches = init.touches || [];
        this.targetTouches = init.targetTouches || [];
        this.changedTouches = init.changedTouches || [];
        this.altKey = this.ctrlKey = this.metaKey = this.shiftKey = false;
    }
    TouchEvent.prototype = Object.create(EventClass.prototype);
    TouchEvent.prototype.constructor = TouchEvent;
    // The event goes from the canvases to the body, the document and the window until a
    // listener stops it.
    TouchEvent.prototype.stopPropagation = function () {
        this._propagationStopped = true;
    };
    TouchEvent.prototype.stopImmediatePropagation = function () {
        this._propagationStopped = true;
        this._stopped = true;
    };
    global.Touch = Touch;
    global.TouchEvent = TouchEvent;
    if (global.navigator)
        global.navigator.maxTouchPoints = 5;
    if (global.document && !('ontouchstart' in global.document))
        global.document.ontouchstart = null;

    function makeTouch(id, x, y, target) {
        return new Touch({ identifier: id, target: target, clientX: x, clientY: y });
    }

    function indexOfTouch(id) {
        for (var i = 0; i < activeTouches.length; i++) {
            if (activeTouches[i].identifier === id)
                return i;
        }
        return -1;
    }

    // The canvases that take touches: those that registered a listener, then those of the
    // document with an on-handler only, in that order.
    function canvasesFor(type) {
        var found = [];
        touchCanvases.forEach(function (canvas) {
            if (wg.hasListeners(canvas, type))
                found.push(canvas);
        });
        var doc = global.document;
        var all = doc && typeof doc.getElementsByTagName === 'function' ? doc.getElementsByTagName('canvas') : [];
        for (var i = 0; i < all.length; i++) {
            if (found.indexOf(all[i]) === -1 && wg.hasListeners(all[i], type))
                found.push(all[i]);
        }
        return found;
    }

    // The element a touch lands on: the first canvas that listens, else the document's last
    // canvas (the one drawn on top), else the body.
    function touchTarget(type) {
        var listening = canvasesFor(type);
        if (listening.length)
            return listening[0];
        var doc = global.document;
        var all = doc && typeof doc.getElementsByTagName === 'function' ? doc.getElementsByTagName('canvas') : [];
        if (all.length)
            return all[all.length - 1];
        return (doc && doc.body) || doc || null;
    }

    // Sends `event` (with `target`) to every canvas listening for its type, then to the body,
    // the document and the window as a browser's bubbling does; the number of canvases reached.
    function dispatchToCanvases(event, target) {
        var current = null;
        try {
            Object.defineProperty(event, 'target', { configurable: true, get: function () { return target; } });
            Object.defineProperty(event, 'srcElement', { configurable: true, get: function () { return target; } });
            Object.defineProperty(event, 'currentTarget', { configurable: true, get: function () { return current; } });
        } catch (e) {
            // A frozen event: its listeners see it as it is.
        }
        var canvases = canvasesFor(event.type);
        var doc = global.document;
        var receivers = canvases.slice();
        if (doc && doc.body && receivers.indexOf(doc.body) === -1)
            receivers.push(doc.body);
        if (doc)
            receivers.push(doc);
        receivers.push(global);
        for (var i = 0; i < receivers.length && !event._propagationStopped; i++) {
            if (!wg.hasListeners(receivers[i], event.type))
                continue;
            current = receivers[i];
            wg.dispatch(receivers[i], event);
        }
        current = null;
        return canvases.length;
    }

    // type: 0 start, 1 end, 2 move, 3 cancel, 4 click; ids, xs, ys: one entry per changed touch.
    native.onTouch = function (type, ids, xs, ys) {
        ids = ids || [];
        xs = xs || [];
        ys = ys || [];
        if (type === kClick) {
            var x = xs[0];
            var y = ys[0];
            var click = wg.makeEvent('click', {
                x: x, clientX: x, pageX: x, y: y, clientY: y, pageY: y
            });
            click.stopPropagation = TouchEvent.prototype.stopPropagation;
            return dispatchToCanvases(click, touchTarget('click'));
        }
        var name = ['touchstart', 'touchend', 'touchmove', 'touchcancel'][type];
        if (!name)
            return 0;
        var count = Math.min(ids.length, xs.length, ys.length);
        var changed = [];
        var target = touchTarget(name);
        for (var i = 0; i < count; i++) {
            // A finger keeps the target it began on.
            var known = indexOfTouch(ids[i]);
            var touch = makeTouch(ids[i], xs[i], ys[i],
                type !== 0 && known !== -1 ? activeTouches[known].target : target);
            changed.push(touch);
            var index = indexOfTouch(touch.identifier);
            if (type === 0 || type === 2) {
                if (index === -1)
                    activeTouches.push(touch);
                else
                    activeTouches[index] = touch;
            } else if (index !== -1) {
                activeTouches.splice(index, 1);
            }
        }
        var event = new TouchEvent(name, {
            bubbles: true,
            cancelable: true,
            touches: activeTouches.slice(),
            targetTouches: activeTouches.slice(),
            changedTouches: changed
        });
        event.pageX = xs[0];
        event.pageY = ys[0];
        return dispatchToCanvases(event, changed.length ? changed[0].target : target);
    };
})(this, vesko_native);
