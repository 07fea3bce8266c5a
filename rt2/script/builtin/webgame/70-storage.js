// localStorage and sessionStorage (https://html.spec.whatwg.org/multipage/webstorage.html) over
// the runtime's storage functions: the game's persistent store and the session map. Both answer
// length and key(), and their stored pairs read and write as properties (storage.x = 'v',
// storage['x'], delete storage.x, Object.keys(storage)), as a browser's do.
(function (global, native) {
    'use strict';

    function quotaError(key) {
        var message = "Failed to execute 'setItem' on 'Storage': Setting the value of '" + key + "' exceeded the quota.";
        if (typeof global.DOMException === 'function') {
            try {
                return new global.DOMException(message, 'QuotaExceededError');
            } catch (e) {
                // Not constructible: made below.
            }
        }
        var error = new Error(message);
        error.name = 'QuotaExceededError';
        error.code = 22;
        return error;
    }

    // The persistent store answers its keys as JSON {"keys": [...], ...}.
    function localKeys() {
        try {
            var list = JSON.parse(native.localStorageGetItemKeyList());
            return list && Array.isArray(list.keys) ? list.keys.map(String) : [];
        } catch (e) {
            return [];
        }
    }

    function Storage() {
        throw new TypeError('Illegal constructor');
    }

    function makeStorage(backend) {
        var methods = Object.create(Storage.prototype);
        methods.getItem = function (key) {
            var value = backend.get(String(key));
            return value === undefined || value === null ? null : value;
        };
        methods.setItem = function (key, value) {
            key = String(key);
            if (backend.set(key, String(value)) === false)
                throw quotaError(key);
        };
        methods.removeItem = function (key) {
            backend.remove(String(key));
        };
        methods.clear = function () {
            backend.clear();
        };
        methods.key = function (index) {
            var keys = backend.keys();
            index = Number(index);
            return index >= 0 && index < keys.length ? keys[Math.floor(index)] : null;
        };
        Object.defineProperty(methods, 'length', {
            get: function () {
                return backend.keys().length;
            },
            configurable: true
        });
        if (typeof Proxy !== 'function')
            return methods;
        // Own members (the methods, length) win over stored pairs of the same name, as in a
        // browser; every other name is a stored pair.
        function isMember(name) {
            return typeof name !== 'string' || name in methods;
        }
        return new Proxy(methods, {
            get: function (target, name, receiver) {
                if (isMember(name))
                    return Reflect.get(target, name, receiver);
                var value = backend.get(name);
                return value === undefined || value === null ? undefined : value;
            },
            set: function (target, name, value) {
                if (typeof name !== 'string' || Object.prototype.hasOwnProperty.call(target, name))
                    return Reflect.set(target, name, value);
                methods.setItem(name, value);
                return true;
            },
            has: function (target, name) {
                if (isMember(name))
                    return name in target;
                var value = backend.get(name);
                return value !== undefined && value !== null;
            },
            deleteProperty: function (target, name) {
                if (isMember(name))
                    return true;
                backend.remove(name);
                return true;
            },
            ownKeys: function () {
                return backend.keys();
            },
            getOwnPropertyDescriptor: function (target, name) {
                if (isMember(name))
                    return undefined;
                var value = backend.get(name);
                if (value === undefined || value === null)
                    return undefined;
                return { value: value, writable: true, enumerable: true, configurable: true };
            },
            defineProperty: function (target, name, descriptor) {
                if (typeof name !== 'string')
                    return false;
                methods.setItem(name, descriptor.value);
                return true;
            }
        });
    }

    var localStorage = makeStorage({
        get: function (key) {
            return native.localStorageGetItem(key);
        },
        set: function (key, value) {
            return native.localStorageSetItem(key, value);
        },
        remove: function (key) {
            native.localStorageRemoveItem(key);
        },
        clear: function () {
            native.localStorageClear();
        },
        keys: localKeys
    });

    // The session map has no key list of its own on the native side: its keys are kept here.
    var sessionKeys = [];
    var sessionStorage = makeStorage({
        get: function (key) {
            return native.sessionStorageGetItem(key);
        },
        set: function (key, value) {
            native.sessionStorageSetItem(key, value);
            if (sessionKeys.indexOf(key) === -1)
                sessionKeys.push(key);
            return true;
        },
        remove: function (key) {
            native.sessionStorageRemoveItem(key);
            var index = sessionKeys.indexOf(key);
            if (index !== -1)
                sessionKeys.splice(index, 1);
        },
        clear: function () {
            native.sessionStorageClear();
            sessionKeys = [];
        },
        keys: function () {
            return sessionKeys.slice();
        }
    });

    global.Storage = Storage;
    global.localStorage = localStorage;
    global.sessionStorage = sessionStorage;
})(this, vesko_native);
