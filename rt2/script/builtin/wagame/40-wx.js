// The mini-game environment's core: the global `wx`, its event lists, and the host-object
// protocol over the ExternalInterface bridge, through which the host application implements
// toasts, dialogs, ads, login, payment and the like.
//
// Parts share their internals through one hidden object, vesko_native._wagame ("wa" in every
// part); each part keeps `native` in its closure, since the global name vesko_native goes away
// at launch in run mode 1.
(function (global, native) {
    'use strict';

    var wa = {};
    Object.defineProperty(native, '_wagame', { value: wa });
    wa.native = native;
    wa.global = global;
    wa.startTime = Date.now();

    global.GameGlobal = global;
    var wx = {};
    wx.env = { USER_DATA_PATH: 'user://user' };
    global.wx = wx;
    wa.wx = wx;

    // Reports an exception of a game callback without stopping its caller's other callbacks.
    wa.reportLater = function (error) {
        native.addTimer(function () {
            throw error;
        }, 0, false);
    };

    // Calls `fn` with `args` when it is a function; an exception is reported, not thrown.
    wa.call = function (fn, args) {
        if (typeof fn !== 'function')
            return undefined;
        try {
            return fn.apply(null, args || []);
        } catch (e) {
            wa.reportLater(e);
            return undefined;
        }
    };

    // Answers a call's options object: success or fail, then complete.
    wa.succeed = function (options, result) {
        options = options || {};
        wa.call(options.success, [result]);
        wa.call(options.complete, [result]);
    };
    wa.fail = function (options, result) {
        options = options || {};
        wa.call(options.fail, [result]);
        wa.call(options.complete, [result]);
    };

    // Named listener lists of `wx` (show, hide, error, touchStart, ...).
    var lists = Object.create(null);
    wa.listen = function (name, fn) {
        if (typeof fn !== 'function')
            return;
        var list = lists[name] || (lists[name] = []);
        if (list.indexOf(fn) === -1)
            list.push(fn);
    };
    // Without a function, every listener of `name` goes.
    wa.unlisten = function (name, fn) {
        var list = lists[name];
        if (!list)
            return;
        if (fn === undefined) {
            list.length = 0;
            return;
        }
        var index = list.indexOf(fn);
        if (index !== -1)
            list.splice(index, 1);
    };
    wa.hasListeners = function (name) {
        return !!(lists[name] && lists[name].length);
    };
    // Calls the listeners present when the emit began; returns their results.
    wa.emit = function (name, args) {
        var list = lists[name] ? lists[name].slice() : [];
        var results = [];
        for (var i = 0; i < list.length; i++)
            results.push(wa.call(list[i], args));
        return results;
    };
    // Adds wx.on<Name> and wx.off<Name> for the list `name`.
    wa.addEventPair = function (suffix, name) {
        wx['on' + suffix] = function (fn) {
            wa.listen(name, fn);
        };
        wx['off' + suffix] = function (fn) {
            wa.unlisten(name, fn);
        };
    };

    // ---- The host-object protocol ----

    function sendToHost(functionName, value) {
        native.sendInfoToPlugin(JSON.stringify({ functionName: functionName, value: value }));
    }
    wa.sendToHost = sendToHost;

    var objects = Object.create(null);
    var lastObjectId = 0;

    // A host object of `type`: made at once on the host with `data`; its messages go to the
    // handler `onMessage(cmd, data)`.
    function HostObject(type, data, onMessage) {
        lastObjectId += 1;
        this.type = type;
        this.obj = lastObjectId;
        this.onMessage = onMessage;
        this.destroyed = false;
        objects[this.obj] = this;
        sendToHost('RTObjCreate', JSON.stringify({ type: type, obj: this.obj, data: data === undefined ? {} : data }));
    }
    HostObject.prototype.send = function (cmd, data) {
        if (this.destroyed)
            return;
        sendToHost('RTObjMsg', JSON.stringify({ obj: this.obj, cmd: cmd, data: data === undefined ? {} : data }));
    };
    HostObject.prototype.destroy = function () {
        if (this.destroyed)
            return;
        this.destroyed = true;
        delete objects[this.obj];
        sendToHost('RTObjDestroy', JSON.stringify({ obj: this.obj }));
    };
    wa.HostObject = HostObject;

    // A one-shot call: the object's first "success" or "fail" answers the call and ends it.
    wa.hostCall = function (type, options, data) {
        options = options || {};
        new HostObject(type, data === undefined ? options : data, function (cmd, result) {
            if (cmd !== 'success' && cmd !== 'fail')
                return;
            this.destroy();
            if (cmd === 'success')
                wa.succeed(options, result);
            else
                wa.fail(options, result);
        });
    };
    // A wx function that is one host call of `type`. Functions are not sent to the host.
    wa.hostFunction = function (type) {
        return function (options) {
            wa.hostCall(type, options, plainData(options));
        };
    };

    function plainData(options) {
        var data = {};
        if (options && typeof options === 'object') {
            for (var key in options) {
                if (typeof options[key] !== 'function')
                    data[key] = options[key];
            }
        }
        return data;
    }
    wa.plainData = plainData;

    // A lasting host object (update manager, buttons, ads): events from the host go to the
    // listeners the game adds with on<Event>/off<Event>; commands go out with send.
    wa.makeLastingObject = function (type, data, events) {
        var listeners = Object.create(null);
        var host = new HostObject(type, data, function (cmd, payload) {
            var list = listeners[cmd] ? listeners[cmd].slice() : [];
            for (var i = 0; i < list.length; i++)
                wa.call(list[i], [payload]);
        });
        var object = {};
        events.forEach(function (event) {
            var suffix = event.charAt(0).toUpperCase() + event.slice(1);
            object['on' + suffix] = function (fn) {
                if (typeof fn !== 'function')
                    return;
                var list = listeners[event] || (listeners[event] = []);
                if (list.indexOf(fn) === -1)
                    list.push(fn);
            };
            object['off' + suffix] = function (fn) {
                var list = listeners[event];
                if (!list)
                    return;
                if (fn === undefined)
                    list.length = 0;
                else if (list.indexOf(fn) !== -1)
                    list.splice(list.indexOf(fn), 1);
            };
        });
        object._host = host;
        Object.defineProperty(object, '_host', { enumerable: false });
        return object;
    };

    // Host messages: {"functionName", "value"}, the value being the JSON text of the message.
    function parseValue(value) {
        if (typeof value !== 'string')
            return value;
        try {
            return JSON.parse(value);
        } catch (e) {
            return null;
        }
    }

    function onObjectMessage(message) {
        if (!message || typeof message !== 'object')
            return;
        var object = objects[message.obj];
        if (!object || !Object.prototype.hasOwnProperty.call(objects, message.obj))
            return;
        try {
            object.onMessage.call(object, String(message.cmd), message.data);
        } catch (e) {
            wa.reportLater(e);
        }
    }

    function onGlobalEvent(message) {
        if (!message || typeof message !== 'object' || message.cmd === undefined)
            return;
        var cmd = String(message.cmd);
        var results = wa.emit('global:' + cmd, [message.data]);
        if (message.id !== undefined && message.id !== null)
            sendToHost('RTGlobalCallback', JSON.stringify({ cmd: cmd, id: message.id, ret: results }));
    }
    wa.onGlobalEvent = function (cmd, fn) {
        wa.listen('global:' + cmd, fn);
    };
    wa.offGlobalEvent = function (cmd, fn) {
        wa.unlisten('global:' + cmd, fn);
    };

    var previousInvoke = native.invokeCallback;
    native.invokeCallback = function (json) {
        var message = parseValue(json);
        var name = message && message.functionName;
        if (name === 'RTObjMsg')
            onObjectMessage(parseValue(message.value));
        else if (name === 'RTGlobalEvent')
            onGlobalEvent(parseValue(message.value));
        else if (typeof previousInvoke === 'function')
            previousInvoke.call(native, json);
        else if (name && typeof global[name] === 'function')
            wa.call(global[name], [message.value]);
    };

    // The callbacks of the runtime: an earlier definition (WebGame.js in run mode 2) runs first.
    wa.wrapCallback = function (name, after) {
        var previous = native[name];
        native[name] = function () {
            var result;
            if (typeof previous === 'function')
                result = previous.apply(native, arguments);
            var args = Array.prototype.slice.call(arguments);
            args.push(result);
            after.apply(null, args);
            return result;
        };
    };

    if (native.mode === 1) {
        // WebGame.js does this in run mode 2.
        native.tickPendingReject = function () {
            var wg = native._webgame;
            if (wg && wg.tickPendingReject)
                wg.tickPendingReject();
        };
    }
})(this, vesko_native);
