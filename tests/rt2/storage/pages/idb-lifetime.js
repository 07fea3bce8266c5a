// A transaction stays alive across `await` on its own requests, commits only once nothing is
// left after a task and its promise reactions, and takes no request once it is inactive; a
// promise wrapper written the usual way drives it.
window.run = async function () {
    var log = [];

    // The usual wrapper: each request a promise, a transaction's end a promise made up front.
    function promised(request) {
        return new Promise(function (resolve, reject) {
            request.onsuccess = function () { resolve(request.result); };
            request.onerror = function () { reject(request.error); };
        });
    }
    function finished(tx) {
        return new Promise(function (resolve, reject) {
            tx.addEventListener('complete', function () { resolve('complete'); });
            tx.addEventListener('abort', function () { reject(tx.error || new Error('aborted')); });
        });
    }
    function wrap(db) {
        return {
            store: function (name, mode) {
                var tx = db.transaction(name, mode);
                var store = tx.objectStore(name);
                return {
                    done: finished(tx),
                    put: function (value, key) { return promised(store.put(value, key)); },
                    get: function (key) { return promised(store.get(key)); },
                    getAll: function () { return promised(store.getAll()); },
                    cursor: function () { return promised(store.openCursor()); },
                    raw: store,
                    tx: tx
                };
            }
        };
    }
    function name(f) {
        try { f(); return 'no error'; } catch (e) { return e.name; }
    }

    await promised(indexedDB.deleteDatabase('lifetime'));
    var open = indexedDB.open('lifetime', 1);
    open.onupgradeneeded = function () { open.result.createObjectStore('s'); };
    var db = wrap(await promised(open));
    var raw = open.result;

    // Requests after each await, then oncomplete set from a continuation.
    var tx = raw.transaction('s', 'readwrite');
    var s = tx.objectStore('s');
    await promised(s.put(1, 'a'));
    await Promise.resolve();
    await promised(s.put(2, 'b'));
    log.push('get ' + await promised(s.get('a')));
    log.push(await new Promise(function (resolve) {
        tx.oncomplete = function () { resolve('complete from continuation'); };
    }));

    // The wrapper: a loop of awaited puts, an awaited cursor walk, then the end.
    var w = db.store('s', 'readwrite');
    for (var i = 0; i < 5; i++)
        await w.put(i * 10, 'k' + i);
    var sum = 0;
    var cursor = await w.cursor();
    while (cursor) {
        sum += cursor.value;
        cursor.continue();
        cursor = await promised(cursor.request);
    }
    log.push('cursor sum ' + sum);
    log.push('all ' + (await w.getAll()).join(','));
    log.push(await w.done);

    // Events in order, with a request made from a promise reaction of the first one.
    var order = [];
    var tx3 = raw.transaction('s', 'readwrite');
    var s3 = tx3.objectStore('s');
    s3.put('x', 'o1').onsuccess = function () {
        order.push('r1');
        Promise.resolve().then(function () {
            order.push('r1 reaction');
            s3.put('z', 'o3').onsuccess = function () { order.push('r3'); };
        });
    };
    s3.put('y', 'o2').onsuccess = function () { order.push('r2'); };
    await finished(tx3);
    log.push(order.join(' > '));

    // A transaction left idle for a task commits by itself; it then takes nothing.
    var idle = raw.transaction('s', 'readwrite');
    var idleStore = idle.objectStore('s');
    var idleEnd = finished(idle);
    await new Promise(function (resolve) { setTimeout(resolve, 0); });
    log.push('idle put ' + name(function () { idleStore.put(1, 'late'); }));
    log.push('idle ' + await idleEnd);
    log.push('finished objectStore ' + name(function () { idle.objectStore('s'); }));

    // A request from a timer inside a running transaction is refused; one from its events is not.
    var busy = raw.transaction('s', 'readwrite');
    var busyStore = busy.objectStore('s');
    var fromTimer = 'not run';
    busyStore.put(1, 't1').onsuccess = function () {
        setTimeout(function () { fromTimer = name(function () { busyStore.put(2, 't2'); }); }, 0);
    };
    await finished(busy);
    await new Promise(function (resolve) { setTimeout(resolve, 0); });
    log.push('from timer ' + fromTimer);

    // commit() ends it early; abort() from a continuation rolls it back.
    var early = raw.transaction('s', 'readwrite');
    early.objectStore('s').put('c', 'committed');
    early.commit();
    log.push('after commit ' + name(function () { early.objectStore('s').put(1, 'x'); }));
    log.push('commit ' + await finished(early));
    var undone = raw.transaction('s', 'readwrite');
    var undoneStore = undone.objectStore('s');
    var undoneEnd = finished(undone).then(function () { return 'complete'; }, function (e) { return 'abort ' + e.name; });
    await promised(undoneStore.put('gone', 'rolled'));
    undone.abort();
    log.push(await undoneEnd);
    var check = db.store('s');
    log.push('rolled back ' + await check.get('rolled') + ', committed ' + await check.get('committed'));
    raw.close();
    return log.join('\n');
};
