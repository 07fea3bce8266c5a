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

    // The native stores keep UTF-8 text, which has no lone surrogates, yet a browser keeps a
    // key or value with one as it was given. Such a text (and one that begins with the mark, so
    // that no stored text is mistaken for an encoded one) is stored as the mark followed by its
    // JSON, where each lone surrogate is a \u escape; every other text is stored as it is.
    var MARK = '\ufdd0';
    var LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?:^|[^\ud800-\udbff])[\udc00-\udfff]/;

    function wellFormed(text) {
        return typeof text.isWellFormed === 'function' ? text.isWellFormed() : !LONE_SURROGATE.test(text);
    }

    function encodeText(text) {
        return text.charAt(0) === MARK || !wellFormed(text) ? MARK + JSON.stringify(text) : text;
    }

    function decodeText(text) {
        if (typeof text === 'string' && text.charAt(0) === MARK) {
            try {
                var decoded = JSON.parse(text.slice(1));
                if (typeof decoded === 'string')
                    return decoded;
            } catch (e) {
                // Not an encoded text: a stored text that begins with the mark, kept as it is.
            }
        }
        return text;
    }

    // The persistent store answers its keys as JSON {"keys": [...], ...}.
    function localKeys() {
        try {
            var list = JSON.parse(native.localStorageGetItemKeyList());
            return list && Array.isArray(list.keys) ? list.keys.map(function (key) {
                return decodeText(String(key));
            }) : [];
        } catch (e) {
            return [];
        }
    }

    function Storage() {
        throw new TypeError('Illegal constructor');
    }

    // The store behind each storage object (the proxy a page sees and its target).
    var backends = new WeakMap();

    function backendOf(object) {
        var backend = backends.get(object);
        if (!backend)
            throw new TypeError('Illegal invocation');
        return backend;
    }

    function needArguments(method, count, given) {
        if (given < count)
            throw new TypeError("Failed to execute '" + method + "' on 'Storage': " + count + ' argument'
                + (count > 1 ? 's' : '') + ' required, but only ' + given + ' present.');
    }

    // The methods live on Storage.prototype, as a browser's do; each one works on the store of
    // the storage object it is called on.
    function defineMethod(name, body) {
        Object.defineProperty(Storage.prototype, name, {
            value: body,
            writable: true,
            enumerable: true,
            configurable: true
        });
    }
    defineMethod('getItem', function getItem(key) {
        var backend = backendOf(this);
        needArguments('getItem', 1, arguments.length);
        var value = backend.get(String(key));
        return value === undefined || value === null ? null : value;
    });
    defineMethod('setItem', function setItem(key, value) {
        var backend = backendOf(this);
        needArguments('setItem', 2, arguments.length);
        key = String(key);
        if (backend.set(key, String(value)) === false)
            throw quotaError(key);
    });
    defineMethod('removeItem', function removeItem(key) {
        var backend = backendOf(this);
        needArguments('removeItem', 1, arguments.length);
        backend.remove(String(key));
    });
    defineMethod('clear', function clear() {
        backendOf(this).clear();
    });
    defineMethod('key', function key(index) {
        var backend = backendOf(this);
        needArguments('key', 1, arguments.length);
        // An unsigned long: wraps modulo 2^32 as WebIDL converts it.
        index = Number(index);
        index = isFinite(index) ? (index < 0 ? Math.ceil(index) : Math.floor(index)) % 4294967296 : 0;
        if (index < 0)
            index += 4294967296;
        var keys = backend.keys();
        return index < keys.length ? keys[index] : null;
    });
    Object.defineProperty(Storage.prototype, 'length', {
        get: function () {
            return backendOf(this).keys().length;
        },
        enumerable: true,
        configurable: true
    });
    if (typeof Symbol === 'function' && Symbol.toStringTag)
        Object.defineProperty(Storage.prototype, Symbol.toStringTag, { value: 'Storage', configurable: true });

    function makeStorage(backend) {
        var target = Object.create(Storage.prototype);
        backends.set(target, backend);
        if (typeof Proxy !== 'function')
            return target;
        // Members of Storage.prototype (the methods, length) win over stored pairs of the same
        // name when read, as in a browser; every other name is a stored pair.
        function isMember(name) {
            return typeof name !== 'string' || name in target;
        }
        var proxy = new Proxy(target, {
            get: function (target, name, receiver) {
                if (isMember(name))
                    return Reflect.get(target, name, receiver);
                var value = backend.get(name);
                return value === undefined || value === null ? undefined : value;
            },
            // Assigning to a member's name makes an own property of the object that hides
            // the member, as in a browser; it is not a stored pair.
            set: function (target, name, value) {
                if (isMember(name))
                    return Reflect.set(target, name, value);
                proxy.setItem(name, value);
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
                    return Reflect.deleteProperty(target, name);
                backend.remove(name);
                return true;
            },
            ownKeys: function (target) {
                var names = backend.keys().slice();
                Reflect.ownKeys(target).forEach(function (name) {
                    if (names.indexOf(name) === -1)
                        names.push(name);
                });
                return names;
            },
            getOwnPropertyDescriptor: function (target, name) {
                if (isMember(name))
                    return Reflect.getOwnPropertyDescriptor(target, name);
                var value = backend.get(name);
                if (value === undefined || value === null)
                    return undefined;
                return { value: value, writable: true, enumerable: true, configurable: true };
            },
            defineProperty: function (target, name, descriptor) {
                if (typeof name !== 'string')
                    return false;
                proxy.setItem(name, descriptor.value);
                return true;
            }
        });
        backends.set(proxy, backend);
        return proxy;
    }

    // The key list of the persistent store, fetched once and kept until a key comes or goes, so
    // that key(i) and length cost no native call in a loop.
    var localKeyCache = null;
    var localKeySet = null;

    function cachedLocalKeys() {
        if (!localKeyCache) {
            localKeyCache = localKeys();
            localKeySet = new Set(localKeyCache);
        }
        return localKeyCache;
    }

    function forgetLocalKeys() {
        localKeyCache = null;
        localKeySet = null;
    }

    var localStorage = makeStorage({
        get: function (key) {
            return decodeText(native.localStorageGetItem(encodeText(key)));
        },
        set: function (key, value) {
            var stored = native.localStorageSetItem(encodeText(key), encodeText(value));
            if (stored !== false && localKeySet && !localKeySet.has(key))
                forgetLocalKeys();
            return stored;
        },
        remove: function (key) {
            native.localStorageRemoveItem(encodeText(key));
            if (!localKeySet || localKeySet.has(key))
                forgetLocalKeys();
        },
        clear: function () {
            native.localStorageClear();
            forgetLocalKeys();
        },
        keys: cachedLocalKeys
    });

    // The session map has no key list of its own on the native side: its keys are kept here.
    var sessionKeys = [];
    var sessionStorage = makeStorage({
        get: function (key) {
            return decodeText(native.sessionStorageGetItem(encodeText(key)));
        },
        set: function (key, value) {
            native.sessionStorageSetItem(encodeText(key), encodeText(value));
            if (sessionKeys.indexOf(key) === -1)
                sessionKeys.push(key);
            return true;
        },
        remove: function (key) {
            native.sessionStorageRemoveItem(encodeText(key));
            var index = sessionKeys.indexOf(key);
            if (index !== -1)
                sessionKeys.splice(index, 1);
        },
        clear: function () {
            native.sessionStorageClear();
            sessionKeys = [];
        },
        keys: function () {
            return sessionKeys;
        }
    });

    global.Storage = Storage;
    global.localStorage = localStorage;
    global.sessionStorage = sessionStorage;
})(this, vesko_native);
