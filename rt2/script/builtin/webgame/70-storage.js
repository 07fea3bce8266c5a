// localStorage and sessionStorage (https://html.spec.whatwg.org/multipage/webstorage.html) over
// the runtime's storage functions: the game's persistent store and the session map.
(function (global, native) {
    'use strict';

    // The persistent store answers its keys as JSON {"keys": [...], ...}.
    function localKeys() {
        try {
            var list = JSON.parse(native.localStorageGetItemKeyList());
            return list && Array.isArray(list.keys) ? list.keys.map(String) : [];
        } catch (e) {
            return [];
        }
    }

    var localStorage = {
        getItem: function (key) {
            var value = native.localStorageGetItem(String(key));
            return value === undefined ? null : value;
        },
        setItem: function (key, value) {
            native.localStorageSetItem(String(key), String(value));
        },
        removeItem: function (key) {
            native.localStorageRemoveItem(String(key));
        },
        clear: function () {
            native.localStorageClear();
        },
        key: function (index) {
            var keys = localKeys();
            return index >= 0 && index < keys.length ? keys[index] : null;
        }
    };
    Object.defineProperty(localStorage, 'length', {
        get: function () {
            return localKeys().length;
        }
    });

    // The session map has no key list of its own on the native side: its keys are kept here.
    var sessionKeys = [];
    var sessionStorage = {
        getItem: function (key) {
            var value = native.sessionStorageGetItem(String(key));
            return value === undefined ? null : value;
        },
        setItem: function (key, value) {
            key = String(key);
            native.sessionStorageSetItem(key, String(value));
            if (sessionKeys.indexOf(key) === -1)
                sessionKeys.push(key);
        },
        removeItem: function (key) {
            key = String(key);
            native.sessionStorageRemoveItem(key);
            var index = sessionKeys.indexOf(key);
            if (index !== -1)
                sessionKeys.splice(index, 1);
        },
        clear: function () {
            native.sessionStorageClear();
            sessionKeys = [];
        },
        key: function (index) {
            return index >= 0 && index < sessionKeys.length ? sessionKeys[index] : null;
        }
    };
    Object.defineProperty(sessionStorage, 'length', {
        get: function () {
            return sessionKeys.length;
        }
    });

    global.localStorage = localStorage;
    global.sessionStorage = sessionStorage;
})(this, vesko_native);
