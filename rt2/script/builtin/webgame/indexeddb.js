// indexedDB (https://www.w3.org/TR/IndexedDB/) over the native indexedDB class's record layer:
// databases, versions, transactions, object stores, indexes, requests and cursors.
//
// Values are stored as the bytes of the page's structured clone (clone.js, the format messages to
// workers use: Blobs and Files, array holes, binary data as bytes); records written before that
// hold a JSON text with tagged entries, which is still read. Keys are texts whose byte order is
// the key order (numbers < dates < strings < binary < arrays). Each transaction is one
// native (SQLite) transaction: its writes land together at "complete" or not at all. The
// transactions of a connection run one after the other; a transaction runs its requests in
// order on a later task than the calls that made them, and fires every request's event before
// it commits. Indexes are evaluated over the store's records when they are read.
//
// The connection's own thread does the heavy part: a value's large binary parts are packed into
// its bytes natively, once; the records of put, get, getAll, getKey, getAllKeys, count, delete,
// clear, cursors (a page of records at a time) and index reads are written and read there (a small record at once on the page's thread while the
// connection's thread is idle, as the round trip would cost more than the work), and so is the
// commit, each request's event coming as a task of its own once its answer is back (outside upgrades, such requests go to the thread a
// few ahead of their events, see _pipeline). Everything else the script asks of the connection
// first waits for the work given before, so the order stays the order of the calls.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var NativeDB = native.indexedDB;
    if (!NativeDB || typeof NativeDB.open !== 'function')
        return;

    var exceptionCodes = { NotFoundError: 8, InvalidStateError: 11, SyntaxError: 12, InvalidAccessError: 15,
        TransactionInactiveError: 0, ReadOnlyError: 0, DataError: 0, DataCloneError: 25, ConstraintError: 0,
        AbortError: 20, VersionError: 0, UnknownError: 0, QuotaExceededError: 22 };

    function DOMException(name, message) {
        if (typeof global.DOMException === 'function') {
            try {
                return new global.DOMException(message || name, name);
            } catch (e) {
                // Not constructible: made below.
            }
        }
        var error = new Error(message || name);
        error.name = name;
        error.code = exceptionCodes[name] || 0;
        return error;
    }

    function later(fn) {
        setTimeout(fn, 0);
    }

    // ---- Bytes ----

    var hexDigits = '0123456789abcdef';

    function bytesToHex(bytes) {
        var out = '';
        for (var i = 0; i < bytes.length; i++)
            out += hexDigits.charAt(bytes[i] >> 4) + hexDigits.charAt(bytes[i] & 15);
        return out;
    }

    function hexToBytes(text) {
        var bytes = new Uint8Array(text.length >> 1);
        for (var i = 0; i < bytes.length; i++)
            bytes[i] = parseInt(text.substr(i * 2, 2), 16);
        return bytes;
    }

    function viewBytes(view) {
        return new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
    }

    // ---- Values ----

    // A value's stored form: its structured-clone bytes.
    function encodeValue(value) {
        return wg.serialize(value, undefined, 'put', NativeDB.packClone).bytes;
    }

    // A stored value: clone bytes (packed natively or not), or the JSON text of a record written
    // before them. The large binary parts of a record as read take its memory, not a copy, the
    // first time the record is read (sharePart).
    function decodeValue(stored) {
        if (typeof stored === 'string')
            return decodeJsonValue(stored);
        if (stored instanceof Uint8Array)
            return wg.deserialize(stored, undefined, NativeDB.sharePart);
        return wg.deserialize(NativeDB.unpackClone(stored));
    }

    function setField(object, name, value) {
        Object.defineProperty(object, name, { value: value, writable: true, enumerable: true, configurable: true });
    }

    // The older stored form, still read: JSON with tagged entries.
    function decodeJsonValue(text) {
        var objects = [];
        function fields(source, target) {
            objects.push(target);
            for (var name in source) {
                if (Object.prototype.hasOwnProperty.call(source, name))
                    setField(target, name, decode(source[name]));
            }
            return target;
        }
        function decode(x) {
            if (x === null || typeof x !== 'object')
                return x;
            if (Array.isArray(x)) {
                var array = [];
                objects.push(array);
                for (var i = 0; i < x.length; i++)
                    array[i] = decode(x[i]);
                return array;
            }
            if (typeof x.$ !== 'string')
                return fields(x, {});
            var made;
            switch (x.$) {
            case 'u':
                return undefined;
            case 'n':
                return Number(x.v);
            case 'bi':
                return typeof BigInt === 'function' ? BigInt(x.v) : Number(x.v);
            case 'p':
                return objects[x.v];
            case 'd':
                made = new Date(Number(x.v));
                break;
            case 're':
                made = new RegExp(x.s, x.f);
                break;
            case 'ab':
                made = hexToBytes(x.v).buffer;
                break;
            case 'dv':
                made = new DataView(hexToBytes(x.v).buffer);
                break;
            case 'ta': {
                var type = global[x.t];
                var bytes = hexToBytes(x.v);
                made = typeof type === 'function' ? new type(bytes.buffer) : bytes;
                break;
            }
            case 'id':
                made = new global.ImageData(new Uint8ClampedArray(hexToBytes(x.v).buffer), x.w, x.h);
                break;
            case 'e':
                made = new Error(x.m);
                made.name = x.n;
                break;
            case 'm':
                made = new Map();
                objects.push(made);
                x.v.forEach(function (pair) {
                    var key = decode(pair[0]);
                    made.set(key, decode(pair[1]));
                });
                return made;
            case 's':
                made = new Set();
                objects.push(made);
                x.v.forEach(function (item) {
                    made.add(decode(item));
                });
                return made;
            case 'o':
                return fields(x.v, {});
            default:
                return fields(x, {});
            }
            objects.push(made);
            return made;
        }
        return decode(JSON.parse(text));
    }

    // ---- Keys ----

    var numberView = new DataView(new ArrayBuffer(8));

    // 16 hex digits whose text order is the numbers' order.
    function numberText(n) {
        numberView.setFloat64(0, n === 0 ? 0 : n);
        var bytes = new Uint8Array(numberView.buffer);
        var out = new Uint8Array(8);
        var negative = bytes[0] & 0x80;
        for (var i = 0; i < 8; i++)
            out[i] = negative ? 255 - bytes[i] : bytes[i];
        if (!negative)
            out[0] |= 0x80;
        return bytesToHex(out);
    }

    function textNumber(text) {
        var bytes = hexToBytes(text);
        var positive = bytes[0] & 0x80;
        for (var i = 0; i < 8; i++) {
            if (!positive)
                bytes[i] = 255 - bytes[i];
        }
        if (positive)
            bytes[0] &= 0x7f;
        for (var j = 0; j < 8; j++)
            numberView.setUint8(j, bytes[j]);
        return numberView.getFloat64(0);
    }

    function keyError(message) {
        return DOMException('DataError', message || 'The parameter is not a valid key.');
    }

    // The key text of a valid key; throws DataError for anything else.
    function encodeKey(key, seen) {
        if (typeof key === 'number') {
            if (key !== key)
                throw keyError();
            return '1' + numberText(key);
        }
        if (typeof key === 'string') {
            var units = '3';
            for (var i = 0; i < key.length; i++) {
                var unit = key.charCodeAt(i);
                units += hexDigits.charAt(unit >> 12) + hexDigits.charAt((unit >> 8) & 15) + hexDigits.charAt((unit >> 4) & 15)
                    + hexDigits.charAt(unit & 15);
            }
            return units + '-';
        }
        if (key instanceof Date) {
            var time = key.getTime();
            if (time !== time)
                throw keyError();
            return '2' + numberText(time);
        }
        if (key instanceof ArrayBuffer)
            return '4' + bytesToHex(new Uint8Array(key)) + '-';
        if (ArrayBuffer.isView(key))
            return '4' + bytesToHex(viewBytes(key)) + '-';
        if (Array.isArray(key)) {
            seen = seen || [];
            if (seen.indexOf(key) !== -1)
                throw keyError();
            seen.push(key);
            var text = '5';
            for (var k = 0; k < key.length; k++) {
                if (!(k in key))
                    throw keyError();
                text += encodeKey(key[k], seen);
            }
            seen.pop();
            return text + '-';
        }
        throw keyError();
    }

    function decodeKey(text) {
        var at = 0;
        function read() {
            var kind = text.charAt(at++);
            var start;
            switch (kind) {
            case '1':
                at += 16;
                return textNumber(text.substr(at - 16, 16));
            case '2':
                at += 16;
                return new Date(textNumber(text.substr(at - 16, 16)));
            case '3': {
                var out = '';
                while (text.charAt(at) !== '-') {
                    out += String.fromCharCode(parseInt(text.substr(at, 4), 16));
                    at += 4;
                }
                at++;
                return out;
            }
            case '4':
                start = at;
                while (text.charAt(at) !== '-')
                    at += 2;
                at++;
                return hexToBytes(text.slice(start, at - 1)).buffer;
            case '5': {
                var items = [];
                while (text.charAt(at) !== '-')
                    items.push(read());
                at++;
                return items;
            }
            }
            throw keyError('a stored key is damaged');
        }
        return read();
    }

    function compareKeys(a, b) {
        var ta = encodeKey(a);
        var tb = encodeKey(b);
        return ta < tb ? -1 : ta > tb ? 1 : 0;
    }

    function validKeyPath(keyPath) {
        function identifierPath(path) {
            return path === '' || /^[A-Za-z_$][\w$]*(\.[A-Za-z_$][\w$]*)*$/.test(path);
        }
        if (Array.isArray(keyPath))
            return keyPath.length > 0 && keyPath.every(function (p) { return typeof p === 'string' && identifierPath(p); });
        return typeof keyPath === 'string' && identifierPath(keyPath);
    }

    // The value at `keyPath` (undefined when missing).
    function evaluateKeyPath(value, keyPath) {
        if (Array.isArray(keyPath)) {
            var keys = [];
            for (var i = 0; i < keyPath.length; i++) {
                var key = evaluateKeyPath(value, keyPath[i]);
                if (key === undefined)
                    return undefined;
                keys.push(key);
            }
            return keys;
        }
        if (keyPath === '')
            return value;
        var parts = keyPath.split('.');
        for (var p = 0; p < parts.length; p++) {
            if (value === null || value === undefined)
                return undefined;
            if (typeof value === 'string' && parts[p] === 'length')
                value = value.length;
            else if (typeof value !== 'object' || !Object.prototype.hasOwnProperty.call(value, parts[p]))
                return typeof value === 'object' && Array.isArray(value) && parts[p] === 'length' ? value.length : undefined;
            else
                value = value[parts[p]];
        }
        return value;
    }

    function injectKey(value, keyPath, key) {
        var parts = keyPath.split('.');
        for (var p = 0; p < parts.length - 1; p++) {
            if (!Object.prototype.hasOwnProperty.call(value, parts[p]))
                setField(value, parts[p], {});
            value = value[parts[p]];
            if (value === null || typeof value !== 'object')
                throw keyError('the generated key cannot be written into the value');
        }
        setField(value, parts[parts.length - 1], key);
    }

    // ---- Key ranges ----

    function IDBKeyRange(lower, upper, lowerOpen, upperOpen) {
        this.lower = lower;
        this.upper = upper;
        this.lowerOpen = !!lowerOpen;
        this.upperOpen = !!upperOpen;
    }
    IDBKeyRange.only = function (value) {
        encodeKey(value);
        return new IDBKeyRange(value, value, false, false);
    };
    IDBKeyRange.lowerBound = function (lower, open) {
        encodeKey(lower);
        return new IDBKeyRange(lower, undefined, open, true);
    };
    IDBKeyRange.upperBound = function (upper, open) {
        encodeKey(upper);
        return new IDBKeyRange(undefined, upper, true, open);
    };
    IDBKeyRange.bound = function (lower, upper, lowerOpen, upperOpen) {
        var order = compareKeys(lower, upper);
        if (order > 0 || (order === 0 && (lowerOpen || upperOpen)))
            throw keyError('The lower key is greater than the upper key.');
        return new IDBKeyRange(lower, upper, lowerOpen, upperOpen);
    };
    IDBKeyRange.prototype.includes = function (key) {
        return rangeIncludes(toRange(this), encodeKey(key));
    };

    // {lower, upper, lowerOpen, upperOpen} over key texts ('' for no bound).
    function toRange(query) {
        if (query === undefined || query === null)
            return { lower: '', upper: '', lowerOpen: false, upperOpen: false };
        if (query instanceof IDBKeyRange) {
            return {
                lower: query.lower === undefined ? '' : encodeKey(query.lower),
                upper: query.upper === undefined ? '' : encodeKey(query.upper),
                lowerOpen: query.lower !== undefined && query.lowerOpen,
                upperOpen: query.upper !== undefined && query.upperOpen
            };
        }
        var text = encodeKey(query);
        return { lower: text, upper: text, lowerOpen: false, upperOpen: false };
    }

    function rangeIncludes(range, text) {
        if (range.lower !== '' && (text < range.lower || (range.lowerOpen && text === range.lower)))
            return false;
        if (range.upper !== '' && (text > range.upper || (range.upperOpen && text === range.upper)))
            return false;
        return true;
    }

    // ---- String lists ----

    function stringList(names) {
        var list = names.slice().sort();
        list.item = function (i) {
            return i >= 0 && i < list.length ? list[i] : null;
        };
        list.contains = function (name) {
            return list.indexOf(String(name)) !== -1;
        };
        return list;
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
        request.error = null;
        wg.dispatch(request, wg.makeEvent('success'));
    }

    // Fires the error event; true when a handler prevented its default (the transaction goes on).
    function fail(request, error) {
        request.readyState = 'done';
        request.result = undefined;
        request.error = error;
        var prevented = false;
        var event = wg.makeEvent('error', { cancelable: true });
        event.preventDefault = function () {
            prevented = true;
            event.defaultPrevented = true;
        };
        wg.dispatch(request, event);
        if (request.transaction && !prevented)
            wg.dispatch(request.transaction, event);
        return prevented;
    }

    // ---- Transactions ----

    // A request's work that the connection's thread does: `start(answer, after)` hands the
    // native call its two functions; it calls `answer(outcome)` with a function that gives the
    // request's result or throws its error, then `after` as a call of its own.
    function Later(start) {
        this.start = start;
    }

    // The records of a store in `range`, read on the connection's thread; the request's result
    // is what `then` makes of them.
    function readRecords(db, store, range, reverse, limit, keysOnly, then) {
        return new Later(function (answer, after) {
            db._native.kv_records(store, range.lower, range.upper, range.lowerOpen, range.upperOpen, !!reverse,
                limit || 0, !!keysOnly, function (records) {
                    answer(function () {
                        if (!records)
                            throw DOMException('UnknownError', 'The database could not read the records.');
                        return then(records);
                    });
                }, after);
        });
    }

    // A task of its own, then `after` as another once the first task's promise reactions have
    // run. The native queue runs between frames; timers are the fallback.
    function queueTask(fire, after) {
        var task = function () {
            wg.beginTask();
            fire();
        };
        if (typeof NativeDB.queueTask === 'function' && NativeDB.queueTask(task, after))
            return;
        setTimeout(function () {
            fire();
            if (after)
                setTimeout(after, 0);
        }, 0);
    }

    // Transactions made in the running task: inactive once another task begins (a timer, a
    // frame, a request's event) or the task queued when they were made runs, whichever is first.
    var freshTransactions = [];
    var otherTaskStart = wg.beginTask;
    wg.beginTask = function () {
        if (otherTaskStart)
            otherTaskStart();
        if (!freshTransactions.length)
            return;
        var list = freshTransactions;
        freshTransactions = [];
        list.forEach(function (transaction) {
            transaction._endFirstTask();
        });
    };

    // The lifetime of https://w3c.github.io/IndexedDB/#transaction-lifetime: a transaction takes
    // requests while it is active, that is during the task that made it and during each of its
    // requests' events, with the promise reactions those start. Its requests run in order, one
    // task each; it commits once none is left after the task that ran the last one, so that a
    // request made after `await` on the previous one still belongs to it.
    function IDBTransaction(db, storeNames, mode) {
        this.db = db;
        this.mode = mode;
        this.error = null;
        this.objectStoreNames = stringList(storeNames);
        this.oncomplete = null;
        this.onerror = null;
        this.onabort = null;
        this.durability = 'default';
        this._queue = [];
        this._state = 'waiting'; // waiting, running, finished
        this._active = true;
        this._aborted = false;
        this._busy = false; // a request's task is queued or running, or its answer awaited
        this._inflight = []; // requests whose work the connection's thread has, in order
        this._answered = []; // of those, the ones answered after an abort, in order
        this._began = false;
        this._fresh = true;
        freshTransactions.push(this);
        var transaction = this;
        queueTask(function () {
            transaction._endFirstTask();
        });
    }
    wg.addEventMethods(IDBTransaction.prototype);

    IDBTransaction.prototype._endFirstTask = function () {
        if (!this._fresh)
            return;
        this._fresh = false;
        this._active = false;
        this._advance();
    };

    IDBTransaction.prototype._checkActive = function () {
        if (this._state === 'finished' || this._aborted || !this._active)
            throw DOMException('TransactionInactiveError', 'The transaction is not active.');
    };
    IDBTransaction.prototype._checkWritable = function () {
        this._checkActive();
        if (this.mode === 'readonly')
            throw DOMException('ReadOnlyError', 'The transaction is read-only.');
    };
    // Queues `op` (run at its turn; its return value is the result, a thrown exception the error).
    // A `pipelined` op ('read' or 'write') only hands work to the connection's thread (a Later)
    // and reads no state an earlier request's handlers could change: it may start while earlier
    // requests' answers are still awaited, their events still coming first.
    IDBTransaction.prototype._request = function (source, op, request, pipelined) {
        this._checkActive();
        request = request || new IDBRequest(source, this);
        request.readyState = 'pending';
        this._queue.push({ request: request, op: op, pipelined: this.mode !== 'versionchange' && pipelined });
        this._advance();
        return request;
    };
    // Called by the connection when the transactions before this one have finished.
    IDBTransaction.prototype._start = function () {
        if (this._state !== 'waiting')
            return;
        if (this._aborted) {
            this._finishAbort();
            return;
        }
        if (!this._began) {
            if (!this.db._native.kv_begin()) {
                // Another connection writes: try again on a later task.
                var transaction = this;
                later(function () {
                    transaction._start();
                });
                return;
            }
            this._began = true;
        }
        this._state = 'running';
        this._advance();
    };
    // Moves the transaction on: the next request, the abort, or the commit once it is inactive
    // with nothing left to run.
    IDBTransaction.prototype._advance = function () {
        if (this._state !== 'running' || this._busy)
            return;
        if (this._aborted) {
            this._finishAbort();
            return;
        }
        if (this._queue.length) {
            this._runNext();
            return;
        }
        if (!this._active)
            this._commit();
    };
    IDBTransaction.prototype._runNext = function () {
        var transaction = this;
        var later = false;
        this._busy = true;
        queueTask(function () {
            if (transaction._state !== 'running' || transaction._aborted || !transaction._queue.length)
                return;
            var item = transaction._queue.shift();
            var result;
            var error = null;
            try {
                result = item.op();
            } catch (e) {
                error = e;
            }
            if (!error && result instanceof Later) {
                later = true;
                transaction._startLater(item, result);
                transaction._pipeline();
                return;
            }
            transaction._settle(item, error, result);
        }, function () {
            if (!later)
                transaction._endTurn();
        });
    };
    IDBTransaction.prototype._settle = function (item, error, result) {
        this._active = true;
        if (error) {
            if (!fail(item.request, error) && !this._aborted)
                this._abortWith(error);
        } else {
            succeed(item.request, result);
        }
    };
    // After a request's event and its promise reactions: the transaction is inactive again, and
    // moves on once no answer is awaited.
    IDBTransaction.prototype._endTurn = function () {
        this._active = false;
        if (!this._aborted)
            this._pipeline();
        this._busy = this._inflight.length > 0;
        this._advance();
    };
    // Hands the request's work to the connection's thread; its answer is its event.
    IDBTransaction.prototype._startLater = function (item, later) {
        var transaction = this;
        item.exclusive = !!later.exclusive;
        this._inflight.push(item);
        later.start(function (outcome) {
            wg.beginTask();
            transaction._inflight.splice(transaction._inflight.indexOf(item), 1);
            if (transaction._aborted) {
                // Aborted while the thread worked: the request ends with the others.
                transaction._answered.push(item);
                return;
            }
            var value;
            var failure = null;
            try {
                value = outcome();
            } catch (e) {
                failure = e;
            }
            transaction._settle(item, failure, value);
        }, function () {
            transaction._endTurn();
        });
    };
    // Starts the pipelined requests at the front of the queue while answers are awaited, so the
    // connection's thread goes from one to the next without waiting for the page's thread. A
    // write's answer is a key, a read's may bring megabytes to the page's thread: many writes
    // but only a few reads are under way at once, so the answers that arrive together stay
    // cheap.
    var kPipelineWeight = 64;
    var kReadWeight = 16;
    IDBTransaction.prototype._inflightWeight = function () {
        var weight = 0;
        for (var i = 0; i < this._inflight.length; i++)
            weight += this._inflight[i].pipelined === 'write' ? 1 : kReadWeight;
        return weight;
    };
    IDBTransaction.prototype._pipeline = function () {
        for (var i = 0; i < this._inflight.length; i++) {
            if (this._inflight[i].exclusive)
                return;
        }
        while (this._inflight.length && this._queue.length && this._queue[0].pipelined && this._state === 'running'
            && this._inflightWeight() + (this._queue[0].pipelined === 'write' ? 1 : kReadWeight) <= kPipelineWeight) {
            var item = this._queue[0];
            var result;
            try {
                result = item.op();
            } catch (e) {
                return; // it runs at its own turn, and fails then
            }
            if (!(result instanceof Later))
                return;
            this._queue.shift();
            this._startLater(item, result);
        }
    };
    // The commit is written on the connection's thread; "complete" (or the abort) comes as a
    // task of its own. Nothing moves the transaction meanwhile, and it can no longer be aborted.
    IDBTransaction.prototype._commit = function () {
        var transaction = this;
        this._busy = true;
        this._writing = true;
        this.db._native.kv_commit(function (committed) {
            wg.beginTask();
            transaction._busy = false;
            transaction._writing = false;
            if (committed !== 1) {
                transaction._abortWith(committed === -1
                    ? DOMException('QuotaExceededError', 'The database has exceeded its quota.')
                    : DOMException('UnknownError', 'The transaction could not be written.'));
                transaction._finishAbort();
                return;
            }
            transaction._state = 'finished';
            transaction.db._transactionDone(transaction);
            wg.dispatch(transaction, wg.makeEvent('complete'));
            if (transaction._onFinish)
                transaction._onFinish(true);
        });
    };
    IDBTransaction.prototype._abortWith = function (error) {
        if (this._aborted || this._state === 'finished')
            return;
        this._aborted = true;
        this._active = false;
        this.error = error;
        if (!this._busy) {
            var transaction = this;
            queueTask(function () {
                transaction._finishAbort();
            });
        }
    };
    IDBTransaction.prototype._finishAbort = function () {
        if (this._state === 'finished')
            return;
        this._state = 'finished';
        if (this._began)
            this.db._native.kv_rollback();
        this.db._reloadStores();
        var pending = this._answered.concat(this._queue);
        this._answered = [];
        this._queue = [];
        pending.forEach(function (item) {
            item.request.readyState = 'done';
            item.request.error = DOMException('AbortError', 'The transaction was aborted.');
            wg.dispatch(item.request, wg.makeEvent('error', { cancelable: true }));
        });
        this.db._transactionDone(this);
        wg.dispatch(this, wg.makeEvent('abort'));
        if (this._onFinish)
            this._onFinish(false);
    };
    // The unique index keys kept for a store's writes (see UniqueKeys) follow its deletes, and
    // are read again after a write that failed or a change of its indexes.
    IDBTransaction.prototype._forgetUniqueKeys = function (name) {
        if (this._uniqueKeys)
            delete this._uniqueKeys[name];
    };
    IDBTransaction.prototype._recordsDeleted = function (name, range) {
        var keys = this._uniqueKeys && this._uniqueKeys[name];
        if (keys)
            keys.removeRange(range);
    };
    IDBTransaction.prototype.abort = function () {
        if (this._state === 'finished' || this._aborted || this._writing)
            throw DOMException('InvalidStateError', 'The transaction has finished.');
        this._abortWith(DOMException('AbortError', 'The transaction was aborted.'));
        this.error = null;
    };
    IDBTransaction.prototype.commit = function () {
        if (this._state === 'finished' || this._aborted)
            throw DOMException('InvalidStateError', 'The transaction has finished.');
        this._checkActive();
        this._active = false;
        this._committing = true;
        this._advance();
    };
    IDBTransaction.prototype.objectStore = function (name) {
        name = String(name);
        if (this._state === 'finished' || this._committing)
            throw DOMException('InvalidStateError', 'The transaction has finished.');
        if (!this.objectStoreNames.contains(name) || !this.db._stores[name])
            throw DOMException('NotFoundError', 'No object store named ' + name + ' was found.');
        return new IDBObjectStore(this.db, name, this);
    };

    // ---- Reading stores ----

    var pageSize = 128;

    // The entries of an index over a store's records ([key text, value] pairs): {key: key text,
    // primary: key text, value: the stored value} in index order (then primary key order).
    function entriesOf(records, index, range) {
        var entries = [];
        records.forEach(function (record) {
            var value = decodeValue(record[1]);
            var key = evaluateKeyPath(value, index.keyPath);
            var keys = index.multiEntry && Array.isArray(key) ? key : [key];
            var added = {};
            keys.forEach(function (k) {
                var text;
                try {
                    text = encodeKey(k);
                } catch (e) {
                    return;
                }
                if (added[text] || !rangeIncludes(range, text))
                    return;
                added[text] = true;
                entries.push({ key: text, primary: record[0], value: record[1] });
            });
        });
        entries.sort(function (a, b) {
            return a.key < b.key ? -1 : a.key > b.key ? 1 : a.primary < b.primary ? -1 : a.primary > b.primary ? 1 : 0;
        });
        return entries;
    }

    // The entries of an index with the store's records read on the connection's thread; the
    // request's result is what `then` makes of them.
    function readIndexEntries(db, store, index, range, then) {
        return readRecords(db, store, toRange(null), false, 0, false, function (records) {
            return then(entriesOf(records, index, range));
        });
    }

    // ---- Cursors ----

    // A store cursor reads its records a page at a time; an index cursor walks the entries it
    // gathered when opened.
    function IDBCursor(source, request, direction, range, keysOnly) {
        this.source = source;
        this.request = request;
        this.direction = direction;
        this.key = undefined;
        this.primaryKey = undefined;
        this._range = range;
        this._keysOnly = keysOnly;
        this._page = [];
        this._done = false;
        this._position = null; // key text of the current record
        this._entries = null;
        this._entryIndex = -1;
        this._gotValue = false;
    }

    function IDBCursorWithValue(source, request, direction, range) {
        IDBCursor.call(this, source, request, direction, range, false);
        this.value = undefined;
    }

    IDBCursor.prototype._store = function () {
        return this.source instanceof IDBIndex ? this.source.objectStore : this.source;
    };
    IDBCursor.prototype._reverse = function () {
        return this.direction === 'prev' || this.direction === 'prevunique';
    };
    // Moves to the next record (skipping `skip` more); the request's result, or the reading of
    // the records it needs on the connection's thread (a Later) whose answer is that result.
    IDBCursor.prototype._step = function (skip, target) {
        var store = this._store();
        var cursor = this;
        if (this.source instanceof IDBIndex) {
            if (this._entries)
                return this._stepEntries(skip, target);
            return readIndexEntries(store._db, store.name, store._meta().indexes[this.source.name], this._range,
                function (entries) {
                    cursor._entries = entries;
                    return cursor._stepEntries(skip, target);
                });
        }
        var found = this._stepPage(skip);
        if (found !== undefined)
            return found;
        skip = this._skipLeft;
        var reverse = this._reverse();
        var range = {
            lower: this._range.lower,
            upper: this._range.upper,
            lowerOpen: this._range.lowerOpen,
            upperOpen: this._range.upperOpen
        };
        var from = target !== undefined ? target : this._position;
        var open = target === undefined;
        if (from !== null && from !== undefined) {
            if (reverse && (range.upper === '' || from < range.upper || (from === range.upper && open))) {
                range.upper = from;
                range.upperOpen = open;
            } else if (!reverse && (range.lower === '' || from > range.lower || (from === range.lower && open))) {
                range.lower = from;
                range.lowerOpen = open;
            }
        }
        // Enough records for the skip in one reading: fewer than asked means the range ends.
        return readRecords(store._db, store.name, range, reverse, Math.max(pageSize, skip + 1), this._keysOnly,
            function (records) {
                cursor._page = records;
                var next = cursor._stepPage(skip);
                if (next !== undefined)
                    return next;
                cursor._done = true;
                return null;
            });
    };
    // The next record of the page read (skipping `skip`); undefined when the page ran out, with
    // the skip left in _skipLeft.
    IDBCursor.prototype._stepPage = function (skip) {
        while (this._page.length) {
            var record = this._page.shift();
            var keyText = this._keysOnly ? record : record[0];
            this._position = keyText;
            if (skip > 0) {
                skip--;
                continue;
            }
            this.key = decodeKey(keyText);
            this.primaryKey = this.key;
            if (this instanceof IDBCursorWithValue)
                this.value = decodeValue(record[1]);
            this._gotValue = true;
            return this;
        }
        this._skipLeft = skip;
        return undefined;
    };
    IDBCursor.prototype._stepEntries = function (skip, target) {
        var reverse = this._reverse();
        if (reverse && this._entryIndex === -1)
            this._entryIndex = this._entries.length;
        var unique = this.direction === 'nextunique' || this.direction === 'prevunique';
        while (true) {
            var previous = this._entries[this._entryIndex];
            this._entryIndex += reverse ? -1 : 1;
            var entry = this._entries[this._entryIndex];
            if (!entry)
                break;
            if (unique && previous && previous.key === entry.key)
                continue;
            if (target !== undefined && (reverse ? entry.key > target : entry.key < target))
                continue;
            if (skip > 0) {
                skip--;
                continue;
            }
            this.key = decodeKey(entry.key);
            this.primaryKey = decodeKey(entry.primary);
            if (this instanceof IDBCursorWithValue)
                this.value = decodeValue(entry.value);
            this._gotValue = true;
            return this;
        }
        this._done = true;
        return null;
    };
    IDBCursor.prototype._advance = function (skip, target) {
        if (!this._gotValue || this._done)
            throw DOMException('InvalidStateError', 'The cursor is being iterated or has iterated past its end.');
        var transaction = this._store().transaction;
        transaction._checkActive();
        this._gotValue = false;
        var cursor = this;
        if (target !== undefined)
            this._page = [];
        transaction._request(this.source, function () {
            return cursor._step(skip, target);
        }, this.request);
    };
    IDBCursor.prototype.advance = function (count) {
        count = Math.floor(Number(count));
        if (!(count > 0))
            throw new TypeError("Failed to execute 'advance' on 'IDBCursor': A count argument with value 0 (zero) was supplied, must be greater than 0.");
        this._advance(count - 1);
    };
    IDBCursor.prototype['continue'] = function (key) {
        var target;
        if (key !== undefined) {
            target = encodeKey(key);
            var current = this.source instanceof IDBIndex ? encodeKey(this.key) : this._position;
            if (this._reverse() ? target >= current : target <= current)
                throw keyError('The key does not lie beyond the cursor.');
        }
        this._advance(0, target);
    };
    IDBCursor.prototype.update = function (value) {
        var store = this._store();
        store.transaction._checkWritable();
        if (this._keysOnly || !this._gotValue)
            throw DOMException('InvalidStateError', 'The cursor has no value.');
        if (store.keyPath !== null && compareKeys(evaluateKeyPath(value, store.keyPath), this.primaryKey) !== 0)
            throw keyError('The effective key of the new value does not match the cursor.');
        return store._write(value, store.keyPath === null ? this.primaryKey : undefined, false, this);
    };
    IDBCursor.prototype['delete'] = function () {
        var store = this._store();
        store.transaction._checkWritable();
        if (this._keysOnly || !this._gotValue)
            throw DOMException('InvalidStateError', 'The cursor has no value.');
        var text = encodeKey(this.primaryKey);
        var db = store._db;
        var transaction = store.transaction;
        return transaction._request(this, function () {
            db._native.kv_delete(store.name, text, text, false, false);
            transaction._recordsDeleted(store.name, { lower: text, upper: text, lowerOpen: false, upperOpen: false });
            return undefined;
        });
    };
    IDBCursorWithValue.prototype = Object.create(IDBCursor.prototype);
    IDBCursorWithValue.prototype.constructor = IDBCursorWithValue;

    function openCursor(source, store, query, direction, keysOnly) {
        direction = direction === undefined ? 'next' : String(direction);
        if (['next', 'nextunique', 'prev', 'prevunique'].indexOf(direction) === -1)
            throw new TypeError("Failed to execute 'openCursor': The direction '" + direction + "' is not valid.");
        var range = toRange(query);
        var request = new IDBRequest(source, store.transaction);
        var cursor = keysOnly ? new IDBCursor(source, request, direction, range, true)
                              : new IDBCursorWithValue(source, request, direction, range);
        return store.transaction._request(source, function () {
            return cursor._step(0);
        }, request);
    }

    // ---- Indexes ----

    function IDBIndex(store, name) {
        var meta = store._meta().indexes[name];
        this.objectStore = store;
        this.name = name;
        this.keyPath = meta.keyPath;
        this.unique = !!meta.unique;
        this.multiEntry = !!meta.multiEntry;
    }

    // A read of the index's entries in `query`: checked now, the store's records read on the
    // connection's thread at the request's turn, the result what `then` makes of the entries.
    IDBIndex.prototype._read = function (query, then) {
        var range = toRange(query);
        var index = this;
        var store = this.objectStore;
        var transaction = store.transaction;
        transaction._checkActive();
        return transaction._request(this, function () {
            return readIndexEntries(store._db, store.name, store._meta().indexes[index.name], range, then);
        });
    };
    IDBIndex.prototype.get = function (query) {
        return this._read(query, function (entries) {
            return entries.length ? decodeValue(entries[0].value) : undefined;
        });
    };
    IDBIndex.prototype.getKey = function (query) {
        return this._read(query, function (entries) {
            return entries.length ? decodeKey(entries[0].primary) : undefined;
        });
    };
    IDBIndex.prototype.getAll = function (query, count) {
        return this._read(query, function (entries) {
            return entries.slice(0, count > 0 ? count : entries.length).map(function (e) { return decodeValue(e.value); });
        });
    };
    IDBIndex.prototype.getAllKeys = function (query, count) {
        return this._read(query, function (entries) {
            return entries.slice(0, count > 0 ? count : entries.length).map(function (e) { return decodeKey(e.primary); });
        });
    };
    IDBIndex.prototype.count = function (query) {
        return this._read(query, function (entries) {
            return entries.length;
        });
    };
    IDBIndex.prototype.openCursor = function (query, direction) {
        this.objectStore.transaction._checkActive();
        return openCursor(this, this.objectStore, query, direction, false);
    };
    IDBIndex.prototype.openKeyCursor = function (query, direction) {
        this.objectStore.transaction._checkActive();
        return openCursor(this, this.objectStore, query, direction, true);
    };

    // ---- Object stores ----

    function IDBObjectStore(db, name, transaction) {
        var meta = db._stores[name];
        this.name = name;
        this.transaction = transaction;
        this.keyPath = meta.keyPath;
        this.autoIncrement = !!meta.autoIncrement;
        this._db = db;
        this.indexNames = stringList(Object.keys(meta.indexes));
    }

    IDBObjectStore.prototype._meta = function () {
        var meta = this._db._stores[this.name];
        if (!meta)
            throw DOMException('InvalidStateError', 'The object store has been deleted.');
        return meta;
    };

    // put, add and cursor updates: checks and clones now, writes at the request's turn.
    IDBObjectStore.prototype._write = function (value, key, noOverwrite, source) {
        var transaction = this.transaction;
        transaction._checkWritable();
        var meta = this._meta();
        var store = this;
        var db = this._db;
        var keyPath = meta.keyPath;
        if (keyPath !== null && key !== undefined)
            throw keyError('The object store uses in-line keys and the key parameter was provided.');
        var text = encodeValue(value);
        var generate = false;
        if (keyPath !== null) {
            key = evaluateKeyPath(value, keyPath);
            if (key === undefined) {
                if (!meta.autoIncrement || Array.isArray(keyPath))
                    throw keyError('Evaluating the object store\'s key path did not yield a value.');
                if (value === null || typeof value !== 'object')
                    throw keyError('The generated key cannot be written into the value.');
                generate = true;
            } else {
                encodeKey(key);
            }
        } else if (key === undefined) {
            if (!meta.autoIncrement)
                throw keyError('The object store uses out-of-line keys and has no key generator and the key parameter was not provided.');
            generate = true;
        } else {
            encodeKey(key);
        }
        return transaction._request(source || this, function () {
            var current = store._meta();
            if (generate) {
                if (current.next > 9007199254740992)
                    throw DOMException('ConstraintError', 'The key generator has reached its maximum.');
                key = current.next;
                if (keyPath !== null) {
                    var clone = decodeValue(text);
                    injectKey(clone, keyPath, key);
                    text = encodeValue(clone);
                }
                current.next = key + 1;
                db._saveStore(store.name);
            } else if (current.autoIncrement && typeof key === 'number' && key >= current.next) {
                current.next = Math.floor(key) + 1;
                db._saveStore(store.name);
            }
            var keyText = encodeKey(key);
            var put = function (answer, after) {
                db._native.kv_put(store.name, keyText, text, noOverwrite, function (written) {
                    answer(function () {
                        if (written === 0)
                            throw DOMException('ConstraintError', 'Key already exists in the object store.');
                        if (written < 0)
                            throw DOMException('UnknownError', 'The record could not be written.');
                        return key;
                    });
                }, after);
            };
            if (!hasUniqueIndex(current))
                return new Later(put);
            // The unique indexes' keys of the store's records are read once per transaction
            // (uniqueKeys) and kept up to date with its writes, so each write is checked
            // against them without reading or decoding the records again.
            var written = function (answer, after) {
                put(function (outcome) {
                    answer(function () {
                        var result;
                        try {
                            result = outcome();
                        } catch (e) {
                            if (e.name !== 'ConstraintError')
                                transaction._forgetUniqueKeys(store.name);
                            throw e;
                        }
                        var keys = transaction._uniqueKeys && transaction._uniqueKeys[store.name];
                        if (keys)
                            keys.set(keyText, stored);
                        return result;
                    });
                }, after);
            };
            var stored = null;
            var known = transaction._uniqueKeys && transaction._uniqueKeys[store.name];
            if (known) {
                stored = store._checkUnique(known, keyText, text);
                return new Later(written);
            }
            // The store's records are read on the connection's thread; the write follows from
            // their answer, or the request fails with it. No other request of the transaction
            // starts in between (exclusive), so the order of the requests stays the order of
            // the calls.
            var checked = new Later(function (answer, after) {
                var answered = false;
                db._native.kv_records(store.name, '', '', false, false, false, 0, false, function (records) {
                    var failure = null;
                    try {
                        if (!records)
                            throw DOMException('UnknownError', 'The database could not read the records.');
                        var keys = new UniqueKeys(current, records);
                        transaction._uniqueKeys = transaction._uniqueKeys || {};
                        transaction._uniqueKeys[store.name] = keys;
                        stored = store._checkUnique(keys, keyText, text);
                    } catch (e) {
                        failure = e;
                    }
                    if (failure || transaction._aborted) {
                        answered = true;
                        answer(function () {
                            if (failure)
                                throw failure;
                            return key;
                        });
                        return;
                    }
                    written(answer, after);
                }, function () {
                    if (answered)
                        after();
                });
            });
            checked.exclusive = true;
            return checked;
        }, null, !meta.autoIncrement && !hasUniqueIndex(meta) && 'write');
    };
    // A write to such a store reads and writes its description (key generator, unique
    // indexes) at its turn: it waits for the answers before it.
    function hasUniqueIndex(meta) {
        return Object.keys(meta.indexes).some(function (name) {
            return meta.indexes[name].unique;
        });
    }
    // The keys the unique indexes of a store (as `meta` describes it) give each of its records,
    // from `records` as read ([key text, value] pairs): each record decoded once.
    function UniqueKeys(meta, records) {
        this.indexes = Object.keys(meta.indexes).filter(function (name) {
            return meta.indexes[name].unique;
        }).map(function (name) {
            return { name: name, index: meta.indexes[name] };
        });
        this.byRecord = new Map(); // key text -> [index name + '\u0000' + index key text]
        this.owners = new Map(); // index name + '\u0000' + index key text -> Set of key texts
        for (var i = 0; i < records.length; i++)
            this.set(records[i][0], this.keysOf(decodeValue(records[i][1])));
    }
    // The entries a value gives the unique indexes (invalid keys give none).
    UniqueKeys.prototype.keysOf = function (value) {
        var entries = [];
        this.indexes.forEach(function (unique) {
            var key = evaluateKeyPath(value, unique.index.keyPath);
            var keys = unique.index.multiEntry && Array.isArray(key) ? key : [key];
            for (var k = 0; k < keys.length; k++) {
                var text;
                try {
                    text = encodeKey(keys[k]);
                } catch (e) {
                    continue;
                }
                var entry = unique.name + '\u0000' + text;
                if (entries.indexOf(entry) === -1)
                    entries.push(entry);
            }
        });
        return entries;
    };
    UniqueKeys.prototype.remove = function (keyText) {
        var entries = this.byRecord.get(keyText);
        if (!entries)
            return;
        this.byRecord['delete'](keyText);
        var owners = this.owners;
        entries.forEach(function (entry) {
            var set = owners.get(entry);
            if (set) {
                set['delete'](keyText);
                if (!set.size)
                    owners['delete'](entry);
            }
        });
    };
    // The record `keyText` now gives `entries`.
    UniqueKeys.prototype.set = function (keyText, entries) {
        this.remove(keyText);
        this.byRecord.set(keyText, entries);
        var owners = this.owners;
        entries.forEach(function (entry) {
            var set = owners.get(entry);
            if (!set)
                owners.set(entry, set = new Set());
            set.add(keyText);
        });
    };
    // The records in `range` are gone.
    UniqueKeys.prototype.removeRange = function (range) {
        var gone = [];
        this.byRecord.forEach(function (entries, keyText) {
            if (rangeIncludes(range, keyText))
                gone.push(keyText);
        });
        gone.forEach(this.remove, this);
    };
    // Throws ConstraintError when the value `stored` would give a unique index of the store a
    // key that a record other than `keyText` has (`keys`, the store's); else the entries it gives.
    IDBObjectStore.prototype._checkUnique = function (keys, keyText, stored) {
        var entries = keys.keysOf(decodeValue(stored));
        for (var i = 0; i < entries.length; i++) {
            var owners = keys.owners.get(entries[i]);
            if (!owners)
                continue;
            var clash = false;
            owners.forEach(function (owner) {
                if (owner !== keyText)
                    clash = true;
            });
            if (clash) {
                var name = entries[i].slice(0, entries[i].indexOf('\u0000'));
                throw DOMException('ConstraintError', 'The index ' + name + ' requires its keys to be unique.');
            }
        }
        return entries;
    };
    function deleteRecords(store, range) {
        var transaction = store.transaction;
        return new Later(function (answer, after) {
            store._db._native.kv_delete(store.name, range.lower, range.upper, range.lowerOpen, range.upperOpen,
                function (deleted) {
                    answer(function () {
                        if (!deleted) {
                            transaction._forgetUniqueKeys(store.name);
                            throw DOMException('UnknownError', 'The records could not be deleted.');
                        }
                        transaction._recordsDeleted(store.name, range);
                        return undefined;
                    });
                }, after);
        });
    }

    IDBObjectStore.prototype.put = function (value, key) {
        return this._write(value, key, false);
    };
    IDBObjectStore.prototype.add = function (value, key) {
        return this._write(value, key, true);
    };
    IDBObjectStore.prototype._read = function (query, op) {
        this.transaction._checkActive();
        var range = toRange(query);
        var store = this;
        this._meta();
        return this.transaction._request(this, function () {
            return op(store, range);
        }, null, 'read');
    };
    IDBObjectStore.prototype.get = function (query) {
        if (query === undefined || query === null)
            throw keyError('No key or key range specified.');
        return this._read(query, function (store, range) {
            return readRecords(store._db, store.name, range, false, 1, false, function (records) {
                return records.length ? decodeValue(records[0][1]) : undefined;
            });
        });
    };
    IDBObjectStore.prototype.getKey = function (query) {
        return this._read(query, function (store, range) {
            return readRecords(store._db, store.name, range, false, 1, true, function (keys) {
                return keys.length ? decodeKey(keys[0]) : undefined;
            });
        });
    };
    IDBObjectStore.prototype.getAll = function (query, count) {
        return this._read(query, function (store, range) {
            return readRecords(store._db, store.name, range, false, count > 0 ? count : 0, false, function (records) {
                return records.map(function (record) {
                    return decodeValue(record[1]);
                });
            });
        });
    };
    IDBObjectStore.prototype.getAllKeys = function (query, count) {
        return this._read(query, function (store, range) {
            return readRecords(store._db, store.name, range, false, count > 0 ? count : 0, true, function (keys) {
                return keys.map(decodeKey);
            });
        });
    };
    IDBObjectStore.prototype.count = function (query) {
        return this._read(query, function (store, range) {
            return new Later(function (answer, after) {
                store._db._native.kv_count(store.name, range.lower, range.upper, range.lowerOpen, range.upperOpen,
                    function (count) {
                        answer(function () {
                            if (count < 0)
                                throw DOMException('UnknownError', 'The records could not be counted.');
                            return count;
                        });
                    }, after);
            });
        });
    };
    IDBObjectStore.prototype['delete'] = function (query) {
        this.transaction._checkWritable();
        if (query === undefined || query === null)
            throw keyError('No key or key range specified.');
        return this._read(query, function (store, range) {
            return deleteRecords(store, range);
        });
    };
    IDBObjectStore.prototype.clear = function () {
        this.transaction._checkWritable();
        return this._read(null, function (store, range) {
            return deleteRecords(store, range);
        });
    };
    IDBObjectStore.prototype.openCursor = function (query, direction) {
        this.transaction._checkActive();
        return openCursor(this, this, query, direction, false);
    };
    IDBObjectStore.prototype.openKeyCursor = function (query, direction) {
        this.transaction._checkActive();
        return openCursor(this, this, query, direction, true);
    };
    IDBObjectStore.prototype.createIndex = function (name, keyPath, options) {
        name = String(name);
        if (this.transaction.mode !== 'versionchange')
            throw DOMException('InvalidStateError', 'Indexes are made while the database is upgraded.');
        var meta = this._meta();
        if (Object.prototype.hasOwnProperty.call(meta.indexes, name))
            throw DOMException('ConstraintError', 'An index named ' + name + ' already exists.');
        if (!validKeyPath(keyPath))
            throw DOMException('SyntaxError', 'The key path is not valid.');
        var multiEntry = !!(options && options.multiEntry);
        if (multiEntry && Array.isArray(keyPath))
            throw DOMException('InvalidAccessError', 'A multi-entry index cannot have an array key path.');
        meta.indexes[name] = { keyPath: keyPath, unique: !!(options && options.unique), multiEntry: multiEntry };
        this.transaction._forgetUniqueKeys(this.name);
        this._db._saveStore(this.name);
        this.indexNames = stringList(Object.keys(meta.indexes));
        return new IDBIndex(this, name);
    };
    IDBObjectStore.prototype.deleteIndex = function (name) {
        name = String(name);
        if (this.transaction.mode !== 'versionchange')
            throw DOMException('InvalidStateError', 'Indexes are deleted while the database is upgraded.');
        var meta = this._meta();
        if (!Object.prototype.hasOwnProperty.call(meta.indexes, name))
            throw DOMException('NotFoundError', 'No index named ' + name + ' was found.');
        delete meta.indexes[name];
        this.transaction._forgetUniqueKeys(this.name);
        this._db._saveStore(this.name);
        this.indexNames = stringList(Object.keys(meta.indexes));
    };
    IDBObjectStore.prototype.index = function (name) {
        name = String(name);
        if (this.transaction._state === 'finished')
            throw DOMException('InvalidStateError', 'The transaction has finished.');
        if (!Object.prototype.hasOwnProperty.call(this._meta().indexes, name))
            throw DOMException('NotFoundError', 'No index named ' + name + ' was found.');
        return new IDBIndex(this, name);
    };

    // ---- Databases ----

    function IDBDatabase(connection, name) {
        this.name = name;
        this.version = 0;
        this.onversionchange = null;
        this.onclose = null;
        this.onabort = null;
        this.onerror = null;
        this._backing = connection;
        this._native = connection.native;
        this._stores = {};
        this._closed = false;
        this._upgrade = null;
        this._reloadStores();
    }
    wg.addEventMethods(IDBDatabase.prototype);
    // The transaction running on the native connection and those waiting for it, shared by every
    // connection of the database.
    Object.defineProperty(IDBDatabase.prototype, '_running', {
        get: function () { return this._backing.running; },
        set: function (transaction) { this._backing.running = transaction; }
    });
    Object.defineProperty(IDBDatabase.prototype, '_waiting', {
        get: function () { return this._backing.waiting; }
    });

    Object.defineProperty(IDBDatabase.prototype, 'objectStoreNames', {
        get: function () {
            return stringList(Object.keys(this._stores));
        },
        enumerable: true,
        configurable: true
    });

    IDBDatabase.prototype._reloadStores = function () {
        var stores = {};
        var rows = [];
        try {
            rows = JSON.parse(this._native.kv_stores());
        } catch (e) {
            rows = [];
        }
        rows.forEach(function (row) {
            try {
                var meta = JSON.parse(row.meta);
                meta.indexes = meta.indexes || {};
                stores[row.name] = meta;
            } catch (e) {
                // A description that does not read leaves its store out.
            }
        });
        this._stores = stores;
    };
    IDBDatabase.prototype._saveStore = function (name) {
        if (!this._native.kv_setStore(name, JSON.stringify(this._stores[name])))
            throw DOMException('UnknownError', 'The object store could not be written.');
    };
    IDBDatabase.prototype._enqueue = function (transaction) {
        this._waiting.push(transaction);
        this._next();
    };
    IDBDatabase.prototype._next = function () {
        if (this._running || !this._waiting.length)
            return;
        var transaction = this._running = this._waiting.shift();
        queueTask(function () {
            transaction._start();
        });
    };
    IDBDatabase.prototype._transactionDone = function (transaction) {
        if (this._running === transaction)
            this._running = null;
        var waiting = this._waiting.indexOf(transaction);
        if (waiting !== -1)
            this._waiting.splice(waiting, 1);
        this._next();
    };
    // Stores made before the record layer: their rows become records, each column a field.
    IDBDatabase.prototype._migrateLegacy = function () {
        var legacy;
        try {
            legacy = JSON.parse(this._native.kv_legacy());
        } catch (e) {
            return;
        }
        if (!legacy.length || !this._native.kv_begin())
            return;
        var db = this;
        try {
            legacy.forEach(function (table) {
                var indexes = {};
                table.indexes.forEach(function (index) {
                    indexes[index.name] = { keyPath: index.column, unique: !!index.unique, multiEntry: false };
                });
                db._stores[table.name] = { keyPath: table.keyPath, autoIncrement: false, next: 1, indexes: indexes };
                db._saveStore(table.name);
                table.rows.forEach(function (row) {
                    var record = {};
                    for (var field in row) {
                        if (row[field] !== null)
                            setField(record, field, row[field]);
                    }
                    var key = record[table.keyPath];
                    var keyText;
                    try {
                        keyText = encodeKey(key);
                    } catch (e) {
                        return; // a row without a usable key was never reachable
                    }
                    if (db._native.kv_put(table.name, keyText, encodeValue(record), false) < 0)
                        throw DOMException('UnknownError', 'a record could not be moved');
                });
                if (!db._native.kv_dropLegacy(table.name))
                    throw DOMException('UnknownError', 'an old table could not be dropped');
            });
            if (this._native.kv_commit() !== 1)
                throw DOMException('UnknownError', 'the move could not be written');
        } catch (e) {
            this._native.kv_rollback();
        }
        this._reloadStores();
    };

    IDBDatabase.prototype.createObjectStore = function (name, options) {
        name = String(name);
        var upgrade = this._upgrade;
        if (!upgrade || upgrade._state === 'finished')
            throw DOMException('InvalidStateError', 'Object stores are made while the database is upgraded.');
        upgrade._checkActive();
        if (Object.prototype.hasOwnProperty.call(this._stores, name))
            throw DOMException('ConstraintError', 'An object store named ' + name + ' already exists.');
        var keyPath = options && options.keyPath !== undefined && options.keyPath !== null ? options.keyPath : null;
        if (keyPath !== null && !validKeyPath(keyPath))
            throw DOMException('SyntaxError', 'The key path is not valid.');
        var autoIncrement = !!(options && options.autoIncrement);
        if (autoIncrement && (keyPath === '' || Array.isArray(keyPath)))
            throw DOMException('InvalidAccessError', 'A store with a key generator needs a non-empty, non-array key path.');
        this._stores[name] = { keyPath: keyPath, autoIncrement: autoIncrement, next: 1, indexes: {} };
        try {
            this._saveStore(name);
        } catch (e) {
            delete this._stores[name];
            throw e;
        }
        if (upgrade.objectStoreNames.indexOf(name) === -1)
            upgrade.objectStoreNames = stringList(upgrade.objectStoreNames.concat([name]));
        return new IDBObjectStore(this, name, upgrade);
    };
    IDBDatabase.prototype.deleteObjectStore = function (name) {
        name = String(name);
        var upgrade = this._upgrade;
        if (!upgrade || upgrade._state === 'finished')
            throw DOMException('InvalidStateError', 'Object stores are deleted while the database is upgraded.');
        if (!Object.prototype.hasOwnProperty.call(this._stores, name))
            throw DOMException('NotFoundError', 'No object store named ' + name + ' was found.');
        if (!this._native.kv_deleteStore(name))
            throw DOMException('UnknownError', 'The object store could not be deleted.');
        delete this._stores[name];
        upgrade._forgetUniqueKeys(name);
    };
    IDBDatabase.prototype.transaction = function (storeNames, mode) {
        if (this._closed)
            throw DOMException('InvalidStateError', 'The database connection is closing.');
        if (this._upgrade && this._upgrade._state !== 'finished')
            throw DOMException('InvalidStateError', 'A version change transaction is running.');
        mode = mode === undefined ? 'readonly' : String(mode);
        if (mode !== 'readonly' && mode !== 'readwrite')
            throw new TypeError("Failed to execute 'transaction' on 'IDBDatabase': The provided value '" + mode
                + "' is not a valid enum value of type IDBTransactionMode.");
        var names = typeof storeNames === 'string' ? [storeNames] : Array.prototype.slice.call(storeNames || []).map(String);
        if (!names.length)
            throw DOMException('InvalidAccessError', 'The storeNames parameter was empty.');
        for (var i = 0; i < names.length; i++) {
            if (!Object.prototype.hasOwnProperty.call(this._stores, names[i]))
                throw DOMException('NotFoundError', 'One of the specified object stores was not found.');
        }
        var transaction = new IDBTransaction(this, names, mode);
        this._enqueue(transaction);
        return transaction;
    };
    IDBDatabase.prototype.close = function () {
        if (this._closed)
            return;
        this._closed = true;
        var db = this;
        // Transactions already made finish first.
        (function closeWhenIdle() {
            var own = function (transaction) { return transaction && transaction.db === db; };
            if (own(db._running) || db._waiting.some(own)) {
                later(closeWhenIdle);
                return;
            }
            releaseBacking(db._backing);
            connectionClosed(db);
        })();
    };

    // Connections of one database share one native connection (one SQLite handle and the thread
    // its work runs on), kept while any of them is open: thousands of connections cost what one
    // does, and their transactions take turns on it.
    var backings = Object.create(null); // name -> { native, name, count, running, waiting }

    function takeBacking(name, opened) {
        var backing = backings[name];
        if (!backing) {
            backing = backings[name] = { native: opened, name: name, count: 0, running: null, waiting: [] };
        }
        backing.count++;
        return backing;
    }

    function releaseBacking(backing) {
        if (--backing.count > 0)
            return;
        backing.native.db_close();
        if (backings[backing.name] === backing)
            delete backings[backing.name];
    }

    // ---- The connection queues ----

    // https://w3c.github.io/IndexedDB/#connection-queues: the opens and deletes of one database
    // run one at a time, in the order the page made them, however many it makes at once. An open
    // of a higher version and a delete first ask every other open connection of the database to
    // close ("versionchange"), tell the request when one stays open ("blocked"), and go on once
    // all have closed.
    var connectionQueues = Object.create(null); // name -> steps waiting, the first one running
    var openConnections = Object.create(null); // name -> connections not yet closed
    var closeWaiters = Object.create(null); // name -> functions to call when one closes

    function enqueueConnectionStep(name, step) {
        var queue = connectionQueues[name] || (connectionQueues[name] = []);
        queue.push(step);
        if (queue.length === 1)
            runConnectionStep(name);
    }

    function runConnectionStep(name) {
        var queue = connectionQueues[name];
        var finished = false;
        queue[0](function done() {
            if (finished)
                return;
            finished = true;
            queue.shift();
            if (queue.length)
                runConnectionStep(name);
            else
                delete connectionQueues[name];
        });
    }

    function addConnection(db) {
        (openConnections[db.name] || (openConnections[db.name] = [])).push(db);
    }

    function connectionClosed(db) {
        var list = openConnections[db.name];
        var at = list ? list.indexOf(db) : -1;
        if (at === -1)
            return;
        list.splice(at, 1);
        if (!list.length)
            delete openConnections[db.name];
        var waiters = closeWaiters[db.name];
        if (waiters) {
            delete closeWaiters[db.name];
            waiters.forEach(function (waiter) { waiter(); });
        }
    }

    // The version change steps before an upgrade (`connection` the one upgrading) or a delete
    // (no connection, newVersion null): `then` runs once every other connection has closed.
    function closeOtherConnections(name, connection, oldVersion, newVersion, request, then) {
        var others = (openConnections[name] || []).filter(function (db) { return db !== connection; });
        others.forEach(function (db) {
            if (!db._closed)
                wg.dispatch(db, wg.makeEvent('versionchange', { oldVersion: oldVersion, newVersion: newVersion }));
        });
        if (others.some(function (db) { return !db._closed; }))
            wg.dispatch(request, wg.makeEvent('blocked', { oldVersion: oldVersion, newVersion: newVersion }));
        (function whenClosed() {
            var left = (openConnections[name] || []).filter(function (db) { return others.indexOf(db) !== -1; });
            if (!left.length) {
                then();
                return;
            }
            (closeWaiters[name] || (closeWaiters[name] = [])).push(whenClosed);
        })();
    }

    // ---- The factory ----

    function openRequest(name, requested) {
        var request = new IDBOpenDBRequest();
        enqueueConnectionStep(name, function (done) {
            openConnection(request, name, requested, done);
        });
        return request;
    }

    function openConnection(request, name, requested, done) {
        function opened(backing, fresh) {
            var db = new IDBDatabase(backing, name);
            if (fresh)
                db._migrateLegacy();
            var current = backing.native.kv_version();
            var target = requested === undefined ? Math.max(current, 1) : requested;
            if (target < current) {
                releaseBacking(backing);
                fail(request, DOMException('VersionError', 'The requested version (' + target
                    + ') is less than the existing version (' + current + ').'));
                done();
                return;
            }
            db.version = current;
            addConnection(db);
            if (target === current) {
                succeed(request, db);
                done();
                return;
            }
            closeOtherConnections(name, db, current, target, request, function () {
                upgradeConnection(request, db, current, target, done);
            });
        }
        // The database is open already: its connection answers in a task of its own.
        if (backings[name]) {
            var backing = takeBacking(name);
            queueTask(function () {
                opened(backing, false);
            });
            return;
        }
        NativeDB.open(name, 0, {
            onSuccess: function (connection) {
                opened(takeBacking(name, connection), true);
            },
            onError: function (reason) {
                fail(request, reason === 'QuotaExceededError'
                    ? DOMException('QuotaExceededError', 'The origin has no room for another database.')
                    : DOMException('UnknownError', 'The database ' + name + ' could not be opened.'));
                done();
            }
        });
    }

    function upgradeConnection(request, db, current, target, done) {
        var connection = db._native;
        // The page may have closed the connection while it waited for the others.
        if (db._closed) {
            fail(request, DOMException('AbortError', 'The connection was closed.'));
            done();
            return;
        }
        db._reloadStores();
        var upgrade = new IDBTransaction(db, Object.keys(db._stores), 'versionchange');
        if (!connection.kv_begin() || !connection.kv_setVersion(target)) {
            connection.kv_rollback();
            db._closed = true;
            releaseBacking(db._backing);
            connectionClosed(db);
            fail(request, DOMException('UnknownError', 'The database could not be upgraded.'));
            done();
            return;
        }
        upgrade._began = true;
        upgrade._state = 'running';
        db._upgrade = upgrade;
        db._running = upgrade;
        db.version = target;
        upgrade._onFinish = function (committed) {
            request.transaction = null;
            db._upgrade = null;
            if (committed) {
                succeed(request, db);
                done();
                return;
            }
            db.version = current;
            db._closed = true;
            releaseBacking(db._backing);
            connectionClosed(db);
            fail(request, DOMException('AbortError', 'The version change transaction was aborted.'));
            done();
        };
        request.result = db;
        request.transaction = upgrade;
        request.readyState = 'done';
        wg.dispatch(request, wg.makeEvent('upgradeneeded', { oldVersion: current, newVersion: target }));
        upgrade._advance();
    }

    var indexedDB = {
        open: function (name, version) {
            name = String(name);
            var requested;
            if (version !== undefined) {
                requested = Number(version);
                if (!(requested >= 1 && requested <= 9007199254740991) || Math.floor(requested) !== requested)
                    throw new TypeError("Failed to execute 'open' on 'IDBFactory': The version provided must not be 0.");
            }
            return openRequest(name, requested);
        },
        deleteDatabase: function (name) {
            var request = new IDBOpenDBRequest();
            name = String(name);
            enqueueConnectionStep(name, function (done) {
                var open = openConnections[name] || [];
                var version = open.reduce(function (highest, db) { return Math.max(highest, db.version); }, 0);
                closeOtherConnections(name, null, version, null, request, function () {
                    NativeDB.deleteDatabase(name);
                    later(function () {
                        succeed(request, undefined);
                        done();
                    });
                });
            });
            return request;
        },
        cmp: function (a, b) {
            return compareKeys(a, b);
        },
        // https://w3c.github.io/IndexedDB/#dom-idbfactory-databases: the origin's databases with
        // their versions, answered on a later task.
        databases: function () {
            return new Promise(function (resolve) {
                queueTask(function () {
                    var list;
                    try {
                        list = JSON.parse(NativeDB.databases());
                    } catch (e) {
                        list = [];
                    }
                    resolve(list.map(function (entry) {
                        return { name: String(entry.name), version: Number(entry.version) };
                    }));
                });
            });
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
    global.IDBCursorWithValue = IDBCursorWithValue;
})(this, vesko_native);
