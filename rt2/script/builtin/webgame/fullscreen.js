// Pointer lock (https://w3c.github.io/pointerlock/) and full screen
// (https://fullscreen.spec.whatwg.org/), as compiled games use them for mouse capture: the
// requests, the state on the document, the change and error events, and the webkit-prefixed
// names Chromium still has. As in Chromium, a request outside a user gesture (here: a touch,
// a tap's click or a key being handled) is refused. The screen is the whole screen already, so
// entering and leaving full screen only changes the state; the desktop window follows both
// (relative mouse motion while locked, onMouseMotion below).
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var document = global.document;
    var NativeElement = native.HTMLElement;
    if (!document || !NativeElement)
        return;
    var elementProto = NativeElement.prototype;

    var lockElement = null;
    var fullElement = null;

    // Requests are answered together in the next frame, then their events follow in a task of
    // their own; full screen's answers and events come before pointer lock's, in the order
    // Chromium gives them.
    var fullscreenAnswers = [];
    var lockAnswers = [];
    var fullscreenEvents = [];
    var lockEvents = [];
    var answerFrame = 0;
    function answerLater(queue, answer) {
        queue.push(answer);
        if (!answerFrame)
            answerFrame = global.requestAnimationFrame(answerAll);
    }
    function answerAll() {
        answerFrame = 0;
        var batch = fullscreenAnswers.concat(lockAnswers);
        fullscreenAnswers = [];
        lockAnswers = [];
        batch.forEach(function (answer) {
            answer();
        });
        global.setTimeout(fireEvents, 0);
    }
    function fireEvents() {
        var batch = fullscreenEvents.concat(lockEvents);
        fullscreenEvents = [];
        lockEvents = [];
        batch.forEach(function (fire) {
            fire();
        });
    }

    function trustedEvent(type, bubbles) {
        var event = wg.makeEvent(type);
        event.bubbles = bubbles;
        event.isTrusted = true;
        return event;
    }
    function isConnected(element) {
        if (typeof element.isConnected === 'boolean')
            return element.isConnected;
        for (var node = element; node; node = node.parentNode) {
            if (node === document)
                return true;
        }
        return false;
    }
    function deferred() {
        var parts = {};
        parts.promise = new Promise(function (resolve, reject) {
            parts.resolve = resolve;
            parts.reject = reject;
        });
        return parts;
    }

    // ---- Pointer lock ----

    function queueLockEvent(type) {
        lockEvents.push(function () {
            wg.dispatch(document, trustedEvent(type, false));
        });
    }

    Object.defineProperty(elementProto, 'requestPointerLock', {
        value: function requestPointerLock() {
            var element = this;
            var answer = deferred();
            var error = null;
            // Moving the lock to another element needs no new gesture.
            if (lockElement === null && !wg.inUserGesture())
                error = wg.domException('NotAllowedError', 'A user gesture is required to request Pointer Lock.');
            else if (!isConnected(element))
                error = wg.domException('WrongDocumentError', 'Target Element removed from DOM');
            answerLater(lockAnswers, function () {
                if (error) {
                    answer.reject(error);
                    queueLockEvent('pointerlockerror');
                    return;
                }
                var changed = lockElement !== element;
                lockElement = element;
                answer.resolve(undefined);
                if (changed)
                    queueLockEvent('pointerlockchange');
            });
            return answer.promise;
        },
        writable: true,
        configurable: true
    });

    function exitPointerLock() {
        answerLater(lockAnswers, function () {
            if (lockElement === null)
                return;
            lockElement = null;
            queueLockEvent('pointerlockchange');
        });
    }

    // ---- Full screen ----

    // `prefixed`: asked for through the webkit names, whose events alone it fires.
    function queueFullscreenEvent(type, element, prefixed) {
        fullscreenEvents.push(function () {
            wg.dispatchBubbling(element, trustedEvent((prefixed ? 'webkit' : '') + type, true));
        });
    }

    function requestFullscreen(element, prefixed) {
        var answer = deferred();
        var error = null;
        if (!wg.inUserGesture())
            error = new TypeError('Permissions check failed');
        else if (!isConnected(element))
            error = new TypeError('Permissions check failed');
        answerLater(fullscreenAnswers, function () {
            if (error) {
                answer.reject(error);
                queueFullscreenEvent('fullscreenerror', element, prefixed);
                return;
            }
            var changed = fullElement !== element;
            fullElement = element;
            answer.resolve(undefined);
            if (changed)
                queueFullscreenEvent('fullscreenchange', element, prefixed);
        });
        return answer.promise;
    }

    function exitFullscreen(prefixed) {
        if (fullElement === null)
            return Promise.reject(new TypeError("Failed to execute 'exitFullscreen' on 'Document': Document not active"));
        var answer = deferred();
        answerLater(fullscreenAnswers, function () {
            var element = fullElement;
            fullElement = null;
            answer.resolve(undefined);
            if (element)
                queueFullscreenEvent('fullscreenchange', element, prefixed);
        });
        return answer.promise;
    }

    function method(object, name, fn) {
        Object.defineProperty(object, name, { value: fn, writable: true, configurable: true });
    }
    function getter(object, name, get) {
        Object.defineProperty(object, name, { get: get, enumerable: true, configurable: true });
    }

    method(elementProto, 'requestFullscreen', function requestFullscreenMethod() {
        return requestFullscreen(this, false);
    });
    ['webkitRequestFullscreen', 'webkitRequestFullScreen'].forEach(function (name) {
        method(elementProto, name, function () {
            requestFullscreen(this, true).catch(function () {});
        });
    });
    method(document, 'exitPointerLock', exitPointerLock);
    method(document, 'exitFullscreen', function exitFullscreenMethod() {
        return exitFullscreen(false);
    });
    ['webkitExitFullscreen', 'webkitCancelFullScreen'].forEach(function (name) {
        method(document, name, function () {
            if (fullElement !== null)
                exitFullscreen(true);
        });
    });
    getter(document, 'pointerLockElement', function () {
        return lockElement;
    });
    ['fullscreenElement', 'webkitFullscreenElement', 'webkitCurrentFullScreenElement'].forEach(function (name) {
        getter(document, name, function () {
            return fullElement;
        });
    });
    ['fullscreen', 'webkitIsFullScreen'].forEach(function (name) {
        getter(document, name, function () {
            return fullElement !== null;
        });
    });
    ['fullscreenEnabled', 'webkitFullscreenEnabled'].forEach(function (name) {
        getter(document, name, function () {
            return true;
        });
    });
    ['onpointerlockchange', 'onpointerlockerror', 'onfullscreenchange', 'onfullscreenerror',
        'onwebkitfullscreenchange', 'onwebkitfullscreenerror'].forEach(function (name) {
        if (!(name in document))
            document[name] = null;
    });
    ['onfullscreenchange', 'onfullscreenerror', 'onwebkitfullscreenchange', 'onwebkitfullscreenerror'].forEach(function (name) {
        if (!(name in elementProto))
            Object.defineProperty(elementProto, name, { value: null, writable: true, configurable: true });
    });

    // The desktop window's mouse moved by (dx, dy) while the pointer is locked: "pointermove"
    // and "mousemove" at the locked element with the movement, the position held where it was.
    native.onMouseMotion = function (dx, dy) {
        var target = lockElement;
        if (!target)
            return;
        dx = Number(dx) || 0;
        dy = Number(dy) || 0;
        var at = wg.lastMousePosition ? wg.lastMousePosition() : { x: 0, y: 0 };
        var init = {
            bubbles: true, cancelable: true, clientX: at.x, clientY: at.y, screenX: at.x, screenY: at.y,
            movementX: dx, movementY: dy, pointerId: 1, pointerType: 'mouse', isPrimary: true
        };
        var pointer = new global.PointerEvent('pointermove', init);
        pointer.isTrusted = true;
        wg.dispatchBubbling(target, pointer);
        var mouse = new global.MouseEvent('mousemove', init);
        mouse.isTrusted = true;
        wg.dispatchBubbling(target, mouse);
    };

    // What the desktop window follows: 1 while the pointer is locked, 2 while in full screen.
    native.pointerCaptureState = function () {
        return (lockElement ? 1 : 0) | (fullElement ? 2 : 0);
    };
    // The desktop's Escape key: leaves pointer lock and full screen, as a browser's does.
    native.onEscape = function () {
        var left = false;
        if (lockElement) {
            exitPointerLock();
            left = true;
        }
        if (fullElement) {
            exitFullscreen(false);
            left = true;
        }
        return left;
    };
})(this, vesko_native);
