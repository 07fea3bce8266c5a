// System information, the game's life cycle (show, hide, errors, resize, touches), sensors,
// the keyboard and the device functions of `wx`.
(function (global, native) {
    'use strict';

    var wa = native._wagame;
    var wx = wa.wx;

    function parseJson(text, fallback) {
        if (typeof text !== 'string' || text === '')
            return fallback;
        try {
            var value = JSON.parse(text);
            return value === null || value === undefined ? fallback : value;
        } catch (e) {
            return fallback;
        }
    }
    wa.parseJson = parseJson;

    // ---- System information ----

    wx.getSystemInfoSync = function () {
        var device = parseJson(native.getSystemInfo(), {});
        var width = native.getWindowInnerWidth();
        var height = native.getWindowInnerHeight();
        var ratio = native.getDevicePixelRatio();
        return {
            statusBarHeight: 0,
            language: device.language,
            version: native.getOption('app.verName'),
            fontSizeSetting: '',
            SDKVersion: '2.6.2',
            benchmarkLevel: 100,
            battery: 100,
            wifiSignal: 0,
            vendor: 'vesko',
            brand: device.brand,
            model: device.model,
            system: device.system,
            platform: device.platform,
            pixelRatio: ratio,
            devicePixelRatio: ratio,
            screenWidth: width,
            windowWidth: width,
            screenHeight: height,
            windowHeight: height
        };
    };
    wx.getSystemInfo = function (options) {
        wa.succeed(options, wx.getSystemInfoSync());
    };

    function launchOptions() {
        return parseJson(native.getOption('wx.launchOptions'), {});
    }
    wx.getLaunchOptionsSync = launchOptions;

    wx.exitMiniProgram = function (options) {
        wa.succeed(options, {});
        wa.sendToHost('exitRuntime', '');
    };

    // ---- Life cycle ----

    wa.addEventPair('Show', 'show');
    wa.addEventPair('Hide', 'hide');
    wa.addEventPair('Error', 'error');
    wa.addEventPair('UnhandledRejection', 'unhandledRejection');
    wa.addEventPair('WindowResize', 'windowResize');
    wa.addEventPair('MemoryWarning', 'memoryWarning');

    // Events that the host sends as "RTGlobalEvent" commands.
    function addGlobalEventPair(suffix, command) {
        wx['on' + suffix] = function (fn) {
            wa.onGlobalEvent(command, fn);
        };
        wx['off' + suffix] = function (fn) {
            wa.offGlobalEvent(command, fn);
        };
    }
    addGlobalEventPair('AudioInterruptionBegin', 'AudioInterruptionBegin');
    addGlobalEventPair('AudioInterruptionEnd', 'AudioInterruptionEnd');
    addGlobalEventPair('AccelerometerChange', 'AccelerometerChange');
    addGlobalEventPair('CompassChange', 'CompassChange');
    addGlobalEventPair('DeviceMotionChange', 'DeviceMotionChange');
    addGlobalEventPair('GyroscopeChange', 'GyroscopeChange');
    wa.addGlobalEventPair = addGlobalEventPair;

    wa.wrapCallback('onResume', function () {
        wa.emit('show', [launchOptions()]);
    });
    wa.wrapCallback('onPause', function () {
        wa.emit('hide', [{}]);
    });
    wa.wrapCallback('onError', function (error) {
        var message = error && error.message !== undefined ? String(error.message) : String(error);
        var stack = error && error.stack !== undefined ? String(error.stack) : '';
        wa.emit('error', [{ message: message, stack: stack }]);
    });
    wa.wrapCallback('onUncaughtReject', function (promise, reason) {
        wa.emit('unhandledRejection', [{ promise: promise, reason: reason }]);
    });
    wa.wrapCallback('onResize', function (width, height) {
        wa.emit('windowResize', [{ windowWidth: width, windowHeight: height }]);
    });

    // ---- Touches ----

    var touchNames = ['touchStart', 'touchEnd', 'touchMove', 'touchCancel'];
    touchNames.forEach(function (name) {
        wa.addEventPair(name.charAt(0).toUpperCase() + name.slice(1), name);
    });

    var activeTouches = [];

    function makeTouch(id, x, y) {
        return { identifier: id, clientX: x, clientY: y, pageX: x, pageY: y };
    }

    function findTouch(id) {
        for (var i = 0; i < activeTouches.length; i++) {
            if (activeTouches[i].identifier === id)
                return i;
        }
        return -1;
    }

    // onTouch(type, ids, xs, ys): type 0 start, 1 end, 2 move, 3 cancel, 4 a click (not ours).
    wa.wrapCallback('onTouch', function (type, ids, xs, ys, earlierResult) {
        if (earlierResult > 0 || type === 4 || !(type >= 0 && type <= 3))
            return;
        if (!ids || typeof ids.length !== 'number' || !xs || !ys)
            return;
        var count = Math.min(ids.length >>> 0, xs.length >>> 0, ys.length >>> 0);
        var changed = [];
        for (var i = 0; i < count; i++) {
            var touch = makeTouch(ids[i], Number(xs[i]), Number(ys[i]));
            changed.push(touch);
            var index = findTouch(touch.identifier);
            if (type === 0 || type === 2) {
                if (index === -1)
                    activeTouches.push(touch);
                else
                    activeTouches[index] = touch;
            } else if (index !== -1) {
                activeTouches.splice(index, 1);
            }
        }
        var name = touchNames[type];
        if (!wa.hasListeners(name))
            return;
        wa.emit(name, [{
            type: name,
            touches: activeTouches.slice(),
            changedTouches: changed,
            timeStamp: Date.now() - wa.startTime
        }]);
    });

    // ---- Sensors ----

    function sensorInterval(name) {
        if (name === 'game')
            return 1;
        if (name === 'ui')
            return 2;
        return 3;
    }

    function addSensor(startName, stopName, type, fixedInterval) {
        wx[startName] = function (options) {
            var interval = fixedInterval || sensorInterval(options && options.interval);
            native.startSensor(type, interval);
            wa.succeed(options, {});
        };
        wx[stopName] = function (options) {
            native.stopSensor(type);
            wa.succeed(options, {});
        };
    }
    addSensor('startAccelerometer', 'stopAccelerometer', 1);
    addSensor('startCompass', 'stopCompass', 2, 3);
    addSensor('startDeviceMotionListening', 'stopDeviceMotionListening', 3);
    addSensor('startGyroscope', 'stopGyroscope', 4);

    // ---- Keyboard ----

    wa.addEventPair('KeyboardConfirm', 'keyboardConfirm');
    wa.addEventPair('KeyboardInput', 'keyboardInput');
    wa.addEventPair('KeyboardComplete', 'keyboardComplete');

    var keyboardHeight = 0;
    var pendingShows = [];

    wx.showKeyboard = function (options) {
        if (keyboardHeight > 0 && pendingShows.length === 0) {
            wa.succeed(options, { height: keyboardHeight });
            return;
        }
        pendingShows.push(options || {});
        if (native.textInput)
            native.textInput.show(3, -1, JSON.stringify(wa.plainData(options)));
    };
    wx.hideKeyboard = function (options) {
        if (native.textInput)
            native.textInput.hide();
        wa.succeed(options, {});
    };
    wx.updateKeyboard = function (options) {
        var value = options && options.value !== undefined ? String(options.value) : '';
        if (native.textInput)
            native.textInput.setText(value, 0);
        wa.succeed(options, {});
    };

    // The native text input reports: 1 the keyboard's height, 2 input, 3 confirm, 4 complete.
    function onKeyboardNotify(kind, value) {
        if (kind === 1) {
            keyboardHeight = Number(value) || 0;
            var waiting = pendingShows;
            pendingShows = [];
            for (var i = 0; i < waiting.length; i++) {
                if (keyboardHeight > 0)
                    wa.succeed(waiting[i], { height: keyboardHeight });
                else
                    wa.fail(waiting[i], { errMsg: 'showKeyboard:fail' });
            }
        } else if (kind === 2) {
            wa.emit('keyboardInput', [{ value: value }]);
        } else if (kind === 3) {
            wa.emit('keyboardConfirm', [{ value: value, inputId: 0 }]);
        } else if (kind === 4) {
            wa.emit('keyboardComplete', [{ value: value }]);
        }
    }
    if (native.textInput)
        native.textInput.wxnotify = onKeyboardNotify;

    // ---- Device ----

    wx.triggerGC = function () {
        native.gc();
    };
    wx.getPerformance = function () {
        return { now: function () { return native.performanceNow(); } };
    };
    wx.setPreferredFramesPerSecond = function (fps) {
        native.setFrameRate(Number(fps) | 0);
    };
    wx.vibrateShort = function (options) {
        native.vibrate(15);
        wa.succeed(options, {});
    };
    wx.vibrateLong = function (options) {
        native.vibrate(400);
        wa.succeed(options, {});
    };

    wx.getBatteryInfoSync = function () {
        var info = { level: 100, isCharging: false };
        native.getBatteryInfo({
            onSuccess: function (json) {
                info = parseJson(json, info);
            }
        });
        return info;
    };
    wx.getBatteryInfo = function (options) {
        wa.succeed(options, wx.getBatteryInfoSync());
    };

    wx.setClipboardData = function (options) {
        var data = options && options.data !== undefined ? String(options.data) : '';
        if (native.setClipboardData(data))
            wa.succeed(options, {});
        else
            wa.fail(options, { errMsg: 'setClipboardData:fail' });
    };
    wx.getClipboardData = function (options) {
        wa.succeed(options, { data: native.getClipboardData() });
    };

    var networkWatched = false;
    wx.onNetworkStatusChange = function (fn) {
        wa.listen('networkStatusChange', fn);
        if (networkWatched)
            return;
        networkWatched = true;
        native.onNetworkStatusChange({
            onChange: function (isConnected, networkType) {
                wa.emit('networkStatusChange', [{ isConnected: !!isConnected, networkType: networkType }]);
            }
        });
    };
    wx.offNetworkStatusChange = function (fn) {
        wa.unlisten('networkStatusChange', fn);
    };
    wx.getNetworkType = function (options) {
        wa.succeed(options, { networkType: native.getNetworkType() || 'unknown' });
    };

    wx.setKeepScreenOn = function (options) {
        native.setKeepScreenOn(!!(options && options.keepScreenOn));
        wa.succeed(options, {});
    };
    wx.setScreenBrightness = function (options) {
        native.setScreenBrightness(Number(options && options.value) || 0);
        wa.succeed(options, {});
    };
    wx.getScreenBrightness = function (options) {
        wa.succeed(options, { value: native.getScreenBrightness() });
    };

    // ---- Canvases and fonts ----

    // The first canvas is the screen's, as large as the window in points (where touches land);
    // GameGlobal.sharedCanvas names it after launch.
    wa.mainCanvas = null;
    wa.getMainCanvas = function () {
        if (!wa.mainCanvas) {
            wa.mainCanvas = native.createCanvas(true);
            var width = native.getWindowInnerWidth() | 0;
            var height = native.getWindowInnerHeight() | 0;
            if (width > 0 && height > 0) {
                wa.mainCanvas.width = width;
                wa.mainCanvas.height = height;
            }
        }
        return wa.mainCanvas;
    };
    var mainCanvasHandedOut = false;
    wx.createCanvas = function () {
        if (!mainCanvasHandedOut) {
            mainCanvasHandedOut = true;
            return wa.getMainCanvas();
        }
        return native.createCanvas(false);
    };
    wx.createImage = function () {
        return typeof global.Image === 'function' ? new global.Image() : null;
    };

    var fontPaths = Object.create(null);
    wx.loadFont = function (path) {
        var font = parseJson(native.gameLoadFont(String(path)), {});
        if (typeof font.name !== 'string' || font.name === '')
            return null;
        fontPaths[font.name] = String(path);
        return font.name;
    };
    wx.getTextLineHeight = function (options) {
        options = options || {};
        var family = options.fontFamily ? String(options.fontFamily) : 'Arial';
        var font = Object.prototype.hasOwnProperty.call(fontPaths, family) ? fontPaths[family] : family;
        return native.getTextHeight(font, String(options.text === undefined ? '' : options.text),
            Number(options.fontSize) || 19, options.fontWeight === 'bold', options.fontStyle === 'italic');
    };
})(this, vesko_native);
