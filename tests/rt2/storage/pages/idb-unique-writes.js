// Many writes to a store with unique indexes (one of them multi-entry) in one transaction: a
// name frees up when its record is deleted (by key, by range, by a cursor, by clear), renamed
// (put or a cursor's update) or when the write that would have taken it failed; a refused write
// leaves the names as they were. Where the native connection is there (the runtime),
// window.uniqueStoreReads counts the reads of the whole store, which the checks of one
// transaction make once.
window.run = function () {
    return new Promise(function (resolve) {
        var log = [];
        var del = indexedDB.deleteDatabase('unique-writes');
        del.onsuccess = del.onerror = function () {
            var open = indexedDB.open('unique-writes', 1);
            open.onupgradeneeded = function () {
                var store = open.result.createObjectStore('s', { keyPath: 'id' });
                store.createIndex('byName', 'name', { unique: true });
                store.createIndex('byTag', 'tags', { unique: true, multiEntry: true });
            };
            open.onsuccess = function () {
                var db = open.result;
                var native = db._native;
                var kvRecords = native && native.kv_records;
                if (native) {
                    window.uniqueStoreReads = 0;
                    native.kv_records = function () {
                        if (arguments[1] === '' && arguments[2] === '' && arguments[6] === 0)
                            window.uniqueStoreReads++;
                        return kvRecords.apply(native, arguments);
                    };
                }
                var tx = db.transaction('s', 'readwrite');
                var store = tx.objectStore('s');
                function attempt(label, request) {
                    request.onsuccess = function () { log.push(label + ' ok'); };
                    request.onerror = function (e) {
                        log.push(label + ' ' + request.error.name);
                        e.preventDefault();
                    };
                }
                for (var i = 0; i < 40; i++)
                    store.put({ id: i, name: 'n' + i, tags: ['t' + i, 'u' + i] });
                attempt('same name', store.put({ id: 100, name: 'n3' }));
                attempt('same tag', store.put({ id: 101, name: 'm', tags: ['x', 'u7'] }));
                attempt('own names kept', store.put({ id: 5, name: 'n5', tags: ['t5', 'u5', 'v5'] }));
                store['delete'](3);
                attempt('name of a deleted record', store.put({ id: 102, name: 'n3' }));
                store['delete'](IDBKeyRange.bound(10, 12));
                attempt('name of a range deleted', store.put({ id: 103, name: 'n11', tags: ['t12'] }));
                attempt('renamed', store.put({ id: 20, name: 'renamed' }));
                attempt('old name of the renamed', store.put({ id: 104, name: 'n20', tags: ['u20'] }));
                attempt('existing key added', store.add({ id: 21, name: 'fresh' }));
                attempt('name of the refused add', store.put({ id: 105, name: 'fresh' }));
                attempt('same name again', store.put({ id: 106, name: 'fresh' }));
                var cursor = store.openCursor(IDBKeyRange.bound(30, 31));
                cursor.onsuccess = function () {
                    var c = cursor.result;
                    if (!c) {
                        var all = store.index('byName').getAllKeys();
                        all.onsuccess = function () { log.push('names ' + all.result.join(' ')); };
                        store.clear();
                        attempt('after clear', store.put({ id: 110, name: 'n0', tags: ['t0'] }));
                        var count = store.count();
                        count.onsuccess = function () { log.push('count ' + count.result); };
                        return;
                    }
                    if (c.key === 30) {
                        attempt('cursor update', c.update({ id: 30, name: 'cursor name', tags: c.value.tags }));
                        attempt('old name of the cursor update', store.put({ id: 107, name: 'n30' }));
                        attempt('cursor name', store.put({ id: 108, name: 'cursor name' }));
                    } else {
                        attempt('cursor delete', c['delete']());
                        attempt('name of the cursor delete', store.put({ id: 109, name: 'n31', tags: ['t31'] }));
                    }
                    c['continue']();
                };
                tx.oncomplete = function () {
                    if (native)
                        native.kv_records = kvRecords;
                    log.push('complete');
                    db.close();
                    resolve(log.join(', '));
                };
                tx.onabort = function () {
                    log.push('aborted ' + (tx.error && tx.error.name));
                    db.close();
                    resolve(log.join(', '));
                };
            };
        };
    });
};
