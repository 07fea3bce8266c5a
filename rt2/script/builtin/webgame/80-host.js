// The host side of a web game (run mode 0): ExternalInterface with the host, invokeCallback for
// calls from the host, system information, archives, the loading view; and touch delivery to
// the canvases that listen for touches.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var mode = native.mode === undefined ? 0 : native.mode;

    // The game framework's own bridge, when the page brought one.
    function frameworkBridge() {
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
            if (typeof global.vesko !== 'undefined' && typeof native.receivedPluginInfo === 'function') {
                native.receivedPluginInfo(json);
                return;
            }
            var message;
            try {
                message = JSON.parse(json);
            } catch (e) {
                console.error('invokeCallback: not a JSON message: ' + json);
                return;
            }
            var name = message && message.functionName;
            var fn = callbacks[name] || global[name];
            if (typeof fn === 'function')
                fn(message.value);
            else
                console.error('window[' + name + '] is undefined!');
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
                console.error('Downloading ' + url + ' FAILED. errorCode: ' + code);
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
            });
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

    function makeTouch(id, x, y) {
        return {
            identifier: id,
            screenX: x, screenY: y,
            clientX: x, clientY: y,
            pageX: x, pageY: y,
            radiusX: 2, radiusY: 2,
            rotationAngle: 0,
            force: 1
        };
    }

    function indexOfTouch(id) {
        for (var i = 0; i < activeTouches.length; i++) {
            if (activeTouches[i].identifier === id)
                return i;
        }
        return -1;
    }

    // Sends `event` to every canvas listening for its type; the number of canvases reached.
    function dispatchToCanvases(event) {
        var reached = 0;
        touchCanvases.slice().forEach(function (canvas) {
            if (!wg.hasListeners(canvas, event.type))
                return;
            reached++;
            wg.dispatch(canvas, event);
        });
        return reached;
    }

    // type: 0 start, 1 end, 2 move, 3 cancel, 4 click; ids, xs, ys: one entry per changed touch.
    native.onTouch = function (type, ids, xs, ys) {
        ids = ids || [];
        xs = xs || [];
        ys = ys || [];
        if (type === kClick) {
            var x = xs[0];
            var y = ys[0];
            return dispatchToCanvases(wg.makeEvent('click', {
                x: x, clientX: x, pageX: x, y: y, clientY: y, pageY: y
            }));
        }
        var name = ['touchstart', 'touchend', 'touchmove', 'touchcancel'][type];
        if (!name)
            return 0;
        var count = Math.min(ids.length, xs.length, ys.length);
        var changed = [];
        for (var i = 0; i < count; i++) {
            var touch = makeTouch(ids[i], xs[i], ys[i]);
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
        var event = wg.makeEvent(name, {
            touches: activeTouches.slice(),
            targetTouches: activeTouches.slice(),
            changedTouches: changed,
            pageX: xs[0],
            pageY: ys[0]
        });
        return dispatchToCanvases(event);
    };
})(this, vesko_native);
