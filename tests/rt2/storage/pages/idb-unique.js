// Writes to a store with a unique index: the requests after one (a read made in the same call, a
// request made after awaiting it) see the writes in the order they were made, a clash fails
// only its own request, and renaming a record frees its old name. Where the native connection is
// there (the runtime), window.uniqueReadsAtOnce counts the store reads made at once on the page's
// thread, which the check must not make.
window.run = function () {
    return new Promise(function (resolve) {
        var log = [];
        var del = indexedDB.deleteDatabase('unique');
        del.onsuccess = del.onerror = function () {
            var open = indexedDB.open('unique', 1);
            open.onupgradeneeded = function () {
                open.result.createObjectStore('s', { keyPath: 'id' }).createIndex('byName', 'name', { unique: true });
            };
            open.onsuccess = function () {
                var db = open.result;
                var native = db._native;
                var kvRecords = native && native.kv_records;
                if (native) {
                    window.uniqueReadsAtOnce = 0;
                    native.kv_records = function () {
                        if (typeof arguments[8] !== 'function')
                            window.uniqueReadsAtOnce++;
                        return kvRecords.apply(native, arguments);
                    };
                }
                function wrap(request) {
                    return new Promise(function (resolve, reject) {
                        request.onsuccess = function () { resolve(request.result); };
                        request.onerror = function (e) { e.preventDefault(); reject(request.error); };
                    });
                }
                var tx = db.transaction('s', 'readwrite');
                var store = tx.objectStore('s');
                for (var i = 0; i < 50; i++)
                    store.put({ id: 100 + i, name: 'filler' + i });
                store.put({ id: 1, name: 'a' }).onsuccess = function (e) { log.push('put ' + e.target.result); };
                store.get(1).onsuccess = function (e) { log.push('get ' + e.target.result.name); };
                var clash = store.add({ id: 2, name: 'a' });
                clash.onsuccess = function () { log.push('clash written'); };
                clash.onerror = function (e) { log.push('clash ' + clash.error.name); e.preventDefault(); };
                store.put({ id: 1, name: 'b' });
                (async function () {
                    var key = await wrap(store.put({ id: 3, name: 'a' }));
                    log.push('after await ' + key);
                    var again = await wrap(store.put({ id: 4, name: 'b' })).catch(function (error) { return error.name; });
                    log.push('again ' + again);
                    var all = await wrap(store.index('byName').getAll(IDBKeyRange.bound('a', 'b')));
                    log.push('by name ' + all.map(function (v) { return v.id + ':' + v.name; }).join(' '));
                    var count = await wrap(store.count());
                    log.push('count ' + count);
                })();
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
