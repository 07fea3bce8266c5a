// indexedDB (https://www.w3.org/TR/IndexedDB/) over the native indexedDB class: databases,
// transactions, object stores, indexes, requests and cursors.
//
// AD-HOC: the native side runs every statement at once and commits it on its own, so a
// transaction only groups requests and reports "complete" once they have all answered; abort()
// cannot take back what already ran. Native answers arrive on a later frame, through the
// onSuccess/onError methods of the plain request object handed to each native call.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var NativeDB = native.indexedDB;
    if (!NativeDB || typeof NativeDB.open !== 'function')
        return;

    function DOMException(name, message) {
        var error = new Error(message || name);
        error.name = name;
        return error;
    }

    // ---- Key ranges ----

    function IDBKeyRange(lower, upper, lowerOpen, upperOpen) {
        this.lower = lower;
        this.upper = upper;
        this.lowerOpen = !!lowerOpen;
        this.upperOpen = !!upperOpen;
    }
    IDBKeyRange.only = function (value) {
        return new IDBKeyRange(value, value, false, false);
    };
    IDBKeyRange.lowerBound = function (lower, open) {
        return new IDBKeyRange(lower, undefined, open, true);
    };
    IDBKeyRange.upperBound = function (upper, open) {
        return new IDBKeyRange(undefined, upper, true, open);
    };
    IDBKeyRange.bound = function (lower, upper, lowerOpen, upperOpen) {
        return new IDBKeyRange(lower, upper, lowerOpen, upperOpen);
    };
    IDBKeyRange.prototype.includes = function (key) {
        if (this.lower !== undefined) {
            var low = compareKeys(key, this.lower);
            if (low < 0 || (low === 0 && this.lowerOpen))
                return false;
        }
        if (this.upper !== undefined) {
            var high = compareKeys(key, this.upper);
            if (high > 0 || (high === 0 && this.upperOpen))
                return false;
        }
        return true;
    };

    // Numbers sort before strings, as keys do; texts compare by their code units.
    function compareKeys(a, b) {
        var ta = typeof a === 'number' ? 0 : 1;
        var tb = typeof b === 'number' ? 0 : 1;
        if (ta !== tb)
            return ta - tb;
        if (ta === 1) {
            a = String(a);
            b = String(b);
        }
        return a < b ? -1 : a > b ? 1 : 0;
    }

    function matchesQuery(query, key) {
        if (query === undefined || query === null)
            return true;
        if (query instanceof IDBKeyRange)
            return query.includes(key);
        return compareKeys(key, query) === 0;
    }

    // A row of the native answer: the record's columns, without those it never had (null).
    function recordOf(row) {
        var record = {};
        for (var name in row) {
            if (row[name] !== null)
                record[name] = row[name];
        }
        return record;
    }

    function parseRows(text) {
        try {
            var rows = JSON.parse(text);
            return Array.isArray(rows) ? rows : [];
        } catch (e) {
            return [];
        }
    }

    // ---- Requests ----

    function IDBRequest(source, transaction) {
        this.result = undefined;
        this.error = null;
        this.source = source || null;
        this.transaction = transaction || null;
        this.readyState = 'pending';
        this.onsuccess = null;
        this.onerror = null;
    }
    wg.addEventMethods(IDBRequest.prototype);

    function IDBOpenDBRequest() {
        IDBRequest.call(this, null, null);
        this.onupgradeneeded = null;
        this.onblocked = null;
    }
    IDBOpenDBRequest.prototype = Object.create(IDBRequest.prototype);
    IDBOpenDBRequest.prototype.constructor = IDBOpenDBRequest;

    function succeed(request, result) {
        request.readyState = 'done';
        request.result = result;
        wg.dispatch(request, wg.makeEvent('success'));
    }

    function fail(request, error) {
        request.readyState = 'done';
        request.error = error || DOMException('UnknownError', 'the database refused the request');
        var event = wg.makeEvent('error', { cancelable: true });
        wg.dispatch(request, event);
        if (request.transaction)
            request.transaction._failed(request.error);
    }

    // The plain object the native side answers: `convert` turns the payload into the result.
    function nativeRequest(request, convert) {
        var transaction = request.transaction;
        if (transaction)
            transaction._pending++;
        return {
            onSuccess: function (payload) {
                try {
                    succeed(request, convert ? convert(payload) : undefined);
                } finally {
                    if (transaction)
                        transaction._settle();
                }
            },
            onError: function () {
                try {
                    fail(request);
                } finally {
                    if (transaction)
                        transaction._settle();
                }
            }
        };
    }

    // ---- Cursors ----

    // A cursor walks rows the native side gave at once; each step answers on a later turn.
    function IDBCursor(request, source, rows, keyOf, withValue) {
        this.source = source;
        this.direction = 'next';
        this.key = undefined;
        this.primaryKey = undefined;
        this._request = request;
        this._rows = rows;
        this._keyOf = keyOf;
        this._withValue = withValue;
        this._index = -1;
    }
    IDBCursor.prototype._show = function () {
        var request = this._request;
        var row = this._rows[this._index];
        if (!row) {
            succeed(request, null);
            return;
        }
        var record = recordOf(row);
        this.key = this._keyOf(record);
        this.primaryKey = record[this._primaryKeyPath];
        if (this._withValue)
            this.value = record;
        succeed(request, this);
    };
    IDBCursor.prototype.advance = function (count) {
        count = Math.floor(Number(count));
        if (!(count > 0))
            throw new TypeError('advance: the count must be positive');
        var cursor = this;
        var transaction = this._request.transaction;
        if (transaction)
            transaction._pending++;
        this._request.readyState = 'pending';
        setTimeout(function () {
            cursor._index += count;
            try {
                cursor._show();
            } finally {
                if (transaction)
                    transaction._settle();
            }
        }, 0);
    };
    IDBCursor.prototype['continue'] = function () {
        this.advance(1);
    };

    // Runs a native cursor query and answers `request` with a cursor over the rows that match.
    function openCursorOn(store, request, useKeyColumnOnly, keyPath, query, direction, withValue) {
        var primaryKeyPath = store.keyPath;
        var keyOf = function (record) {
            return record[keyPath];
        };
        var answer = nativeRequest(request, function (text) {
            var rows = parseRows(text).filter(function (row) {
                return matchesQuery(query, row[keyPath]);
            });
            rows.sort(function (a, b) {
                return compareKeys(a[keyPath], b[keyPath]);
            });
            if (direction === 'prev' || direction === 'prevunique')
                rows.reverse();
            var cursor = new IDBCursor(request, request.source, rows, keyOf, withValue);
            cursor.direction = direction || 'next';
            cursor._primaryKeyPath = primaryKeyPath;
            cursor._index = 0;
            var row = rows[0];
            if (!row)
                return null;
            var record = recordOf(row);
            cursor.key = keyOf(record);
            cursor.primaryKey = record[primaryKeyPath];
            if (withValue)
                cursor.value = record;
            return cursor;
        });
        if (useKeyColumnOnly)
            store._db._native.store_openKeyCursor(store.name, answer, keyPath);
        else
            store._db._native.store_openCursor(store.name, answer);
        return request;
    }

    // ---- Indexes ----

    function IDBIndex(store, name, keyPath, unique) {
        this.objectStore = store;
        this.name = name;
        this.keyPath = keyPath;
        this.unique = !!unique;
        this.multiEntry = false;
    }
    IDBIndex.prototype.get = function (key) {
        var request = new IDBRequest(this, this.objectStore.transaction);
        this.objectStore._db._native.store_get(this.objectStore.name,
            nativeRequest(request, recordOrUndefined), this.keyPath, key);
        return request;
    };
    IDBIndex.prototype.openCursor = function (query, direction) {
        var request = new IDBRequest(this, this.objectStore.transaction);
        return openCursorOn(this.objectStore, request, false, this.keyPath, query, direction, true);
    };
    IDBIndex.prototype.openKeyCursor = function (query, direction) {
        var request = new IDBRequest(this, this.objectStore.transaction);
        return openCursorOn(this.objectStore, request, false, this.keyPath, query, direction, false);
    };
    IDBIndex.prototype.count = function (query) {
        var request = new IDBRequest(this, this.objectStore.transaction);
        var keyPath = this.keyPath;
        this.objectStore._db._native.store_openCursor(this.objectStore.name, nativeRequest(request, function (text) {
            return parseRows(text).filter(function (row) {
                return row[keyPath] !== null && matchesQuery(query, row[keyPath]);
            }).length;
        }));
        return request;
    };

    function recordOrUndefined(text) {
        if (!text)
            return undefined;
        try {
            return recordOf(JSON.parse(text));
        } catch (e) {
            return undefined;
        }
    }

    // ---- Object stores ----

    function IDBObjectStore(db, name, transaction) {
        this.name = name;
        this.transaction = transaction;
        this.autoIncrement = false;
        this._db = db;
        this.keyPath = db._native.store_getKeyPath(name);
        this.indexNames = {
            contains: function (indexName) {
                return db._indexKeyPath(name, indexName) !== undefined;
            }
        };
    }

    // The native side answers nothing for a record without fields, which would leave the
    // request and its transaction pending for good.
    function checkRecord(value) {
        if (value === null || typeof value !== 'object' || Object.keys(value).length === 0)
            throw DOMException('DataError', 'records of this store are objects with fields');
    }

    IDBObjectStore.prototype.add = function (value, key) {
        checkRecord(value);
        var request = new IDBRequest(this, this.transaction);
        this._db._native.store_add(this.name, nativeRequest(request, function () {
            return value[this.keyPath];
        }.bind(this)), value, key === undefined ? '' : String(key));
        return request;
    };
    IDBObjectStore.prototype.put = function (value, key) {
        checkRecord(value);
        var request = new IDBRequest(this, this.transaction);
        this._db._native.store_put(this.name, nativeRequest(request, function () {
            return value[this.keyPath];
        }.bind(this)), this.keyPath, value, key === undefined ? '' : String(key));
        return request;
    };
    IDBObjectStore.prototype.get = function (key) {
        var request = new IDBRequest(this, this.transaction);
        this._db._native.store_get(this.name, nativeRequest(request, recordOrUndefined), this.keyPath, key);
        return request;
    };
    IDBObjectStore.prototype['delete'] = function (key) {
        var request = new IDBRequest(this, this.transaction);
        this._db._native.store_delete(this.name, nativeRequest(request), key);
        return request;
    };
    IDBObjectStore.prototype.clear = function () {
        var request = new IDBRequest(this, this.transaction);
        this._db._native.store_clear(this.name, nativeRequest(request));
        return request;
    };
    IDBObjectStore.prototype.count = function (key) {
        var request = new IDBRequest(this, this.transaction);
        this._db._native.store_count(this.name, nativeRequest(request, Number),
            key === undefined || key === null ? '' : String(key));
        return request;
    };
    IDBObjectStore.prototype.openCursor = function (query, direction) {
        var request = new IDBRequest(this, this.transaction);
        return openCursorOn(this, request, false, this.keyPath, query, direction, true);
    };
    IDBObjectStore.prototype.openKeyCursor = function (query, direction) {
        var request = new IDBRequest(this, this.transaction);
        return openCursorOn(this, request, true, this.keyPath, query, direction, false);
    };
    IDBObjectStore.prototype.createIndex = function (name, keyPath, options) {
        name = String(name);
        keyPath = String(keyPath);
        var unique = !!(options && options.unique);
        this._db._native.store_createIndex(this.name, name, keyPath, unique);
        this._db._rememberIndex(this.name, name, keyPath);
        return new IDBIndex(this, name, keyPath, unique);
    };
    IDBObjectStore.prototype.deleteIndex = function (name) {
        name = String(name);
        this._db._native.store_deleteIndex(this.name, name);
        this._db._forgetIndex(this.name, name);
    };
    // The native side does not tell an index's key path: an index made in this process keeps
    // the one it was made with, any other is taken to be named after its key path.
    IDBObjectStore.prototype.index = function (name) {
        name = String(name);
        var keyPath = this._db._indexKeyPath(this.name, name);
        return new IDBIndex(this, name, keyPath === undefined ? name : keyPath, false);
    };

    // ---- Transactions ----

    function IDBTransaction(db, storeNames, mode) {
        this.db = db;
        this.mode = mode || 'readonly';
        this.error = null;
        this.objectStoreNames = storeNames;
        this.oncomplete = null;
        this.onerror = null;
        this.onabort = null;
        this._pending = 0;
        this._finished = false;
        // Without requests a transaction completes on its own, on a later turn.
        this._pending++;
        var transaction = this;
        setTimeout(function () {
            transaction._settle();
        }, 0);
    }
    wg.addEventMethods(IDBTransaction.prototype);

    IDBTransaction.prototype.objectStore = function (name) {
        name = String(name);
        if (!this.db._native.trans_objectStore(name))
            throw DOMException('NotFoundError', 'no object store named ' + name);
        return new IDBObjectStore(this.db, name, this);
    };
    IDBTransaction.prototype.abort = function () {
        if (this._finished)
            return;
        this._finished = true;
        this.error = DOMException('AbortError', 'the transaction was aborted');
        wg.dispatch(this, wg.makeEvent('abort'));
    };
    IDBTransaction.prototype._failed = function (error) {
        if (this._finished)
            return;
        this.error = error;
        wg.dispatch(this, wg.makeEvent('error'));
    };
    // One request has answered; the last one (after the callbacks it ran) completes.
    IDBTransaction.prototype._settle = function () {
        if (--this._pending > 0 || this._finished)
            return;
        var transaction = this;
        setTimeout(function () {
            if (transaction._pending > 0 || transaction._finished)
                return;
            transaction._finished = true;
            wg.dispatch(transaction, wg.makeEvent('complete'));
        }, 0);
    };

    // ---- Databases ----

    function IDBDatabase(connection, name, version) {
        this.name = name;
        this.version = version;
        this.onversionchange = null;
        this.onclose = null;
        this._native = connection;
        this._indexes = {};
        this.objectStoreNames = {
            contains: function (storeName) {
                return !!connection.trans_objectStore(String(storeName));
            }
        };
    }
    wg.addEventMethods(IDBDatabase.prototype);

    IDBDatabase.prototype.createObjectStore = function (name, options) {
        name = String(name);
        var settings = {};
        if (options && typeof options.keyPath === 'string')
            settings.keyPath = options.keyPath;
        if (options && options.autoIncrement)
            settings.autoIncrement = true;
        this._native.db_createObjectStore(name, settings);
        return new IDBObjectStore(this, name, this._upgrade || null);
    };
    IDBDatabase.prototype.deleteObjectStore = function (name) {
        this._native.db_deleteObjectStore(String(name));
    };
    IDBDatabase.prototype.transaction = function (storeNames, mode) {
        var names = Array.isArray(storeNames) ? storeNames.map(String) : [String(storeNames)];
        return new IDBTransaction(this, names, mode);
    };
    IDBDatabase.prototype.close = function () {
        this._native.db_close();
    };
    IDBDatabase.prototype._rememberIndex = function (store, name, keyPath) {
        this._indexes[store + '\u0000' + name] = keyPath;
    };
    IDBDatabase.prototype._forgetIndex = function (store, name) {
        delete this._indexes[store + '\u0000' + name];
    };
    IDBDatabase.prototype._indexKeyPath = function (store, name) {
        var key = store + '\u0000' + name;
        return Object.prototype.hasOwnProperty.call(this._indexes, key) ? this._indexes[key] : undefined;
    };

    // ---- The factory ----

    var indexedDB = {
        open: function (name, version) {
            name = String(name);
            var requested = version === undefined ? 0 : Math.floor(Number(version)) || 0;
            var request = new IDBOpenDBRequest();
            var db = null;
            function database(connection) {
                if (!db)
                    db = new IDBDatabase(connection, name, requested);
                return db;
            }
            NativeDB.open(name, requested, {
                onUpgradeNeeded: function (connection) {
                    var upgrade = database(connection);
                    var transaction = new IDBTransaction(upgrade, [], 'versionchange');
                    upgrade._upgrade = transaction;
                    request.result = upgrade;
                    request.transaction = transaction;
                    request.readyState = 'done';
                    // The native side does not tell the version it raised.
                    wg.dispatch(request, wg.makeEvent('upgradeneeded', { oldVersion: 0, newVersion: requested }));
                },
                onSuccess: function (connection) {
                    var opened = database(connection);
                    opened._upgrade = null;
                    request.transaction = null;
                    succeed(request, opened);
                },
                onError: function () {
                    fail(request, DOMException('UnknownError', 'cannot open database ' + name));
                }
            });
            return request;
        },
        deleteDatabase: function (name) {
            var request = new IDBOpenDBRequest();
            NativeDB.deleteDatabase(String(name));
            setTimeout(function () {
                succeed(request, undefined);
            }, 0);
            return request;
        },
        cmp: function (a, b) {
            return NativeDB.cmp(String(a), String(b));
        }
    };

    global.indexedDB = indexedDB;
    global.IDBKeyRange = IDBKeyRange;
    global.IDBRequest = IDBRequest;
    global.IDBOpenDBRequest = IDBOpenDBRequest;
    global.IDBDatabase = IDBDatabase;
    global.IDBTransaction = IDBTransaction;
    global.IDBObjectStore = IDBObjectStore;
    global.IDBIndex = IDBIndex;
    global.IDBCursor = IDBCursor;
})(this, vesko_native);
