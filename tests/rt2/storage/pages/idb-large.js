// Values with large binary parts (buffers, views, Blobs, pixels) are stored as they were when
// put() was called, come back whole through get, getAll, cursors and indexes, and keep the
// requests' order and the transaction's events, the writes and reads being done away from the
// page's thread.
window.run = async function () {
    function promised(request) {
        return new Promise(function (resolve, reject) {
            request.onsuccess = function () { resolve(request.result); };
            request.onerror = function () { reject(request.error); };
        });
    }
    function filled(size, seed) {
        var bytes = new Uint8Array(size);
        for (var i = 0; i < size; i++)
            bytes[i] = (i * 31 + seed) & 255;
        return bytes;
    }
    // A short digest of the bytes, so that a misplaced byte shows.
    function digest(view) {
        var bytes = new Uint8Array(view.buffer || view, view.byteOffset || 0, view.byteLength);
        var h = 0;
        for (var i = 0; i < bytes.length; i++)
            h = (h * 33 + bytes[i] + i) >>> 0;
        return bytes.length + ':' + h.toString(16);
    }
    await promised(indexedDB.deleteDatabase('large'));
    var open = indexedDB.open('large', 1);
    open.onupgradeneeded = function () {
        open.result.createObjectStore('files', { keyPath: 'id' }).createIndex('byTag', 'tag');
    };
    var db = await promised(open);

    var out = [];
    var big = filled(300 * 1024, 1);
    var shared = filled(128 * 1024, 2).buffer;
    var pixels = new ImageData(200, 100);
    pixels.data.set(filled(200 * 100 * 4, 3));
    var record = {
        id: 'a',
        tag: 't',
        head: 'before the parts',
        big: big,
        left: new Uint8Array(shared, 0, 65536),
        right: new Uint16Array(shared, 65536, 32768),
        blob: new Blob([filled(100 * 1024, 4), 'tail'], { type: 'application/x-save' }),
        pixels: pixels,
        small: new Uint8Array([7, 8, 9]),
        after: 'after the parts'
    };
    var expected = [digest(big), digest(shared), digest(await record.blob.arrayBuffer()),
        digest(pixels.data)].join(' ');
    var tx = db.transaction('files', 'readwrite');
    var store = tx.objectStore('files');
    var events = [];
    store.put(record).onsuccess = function (e) { events.push('put ' + e.target.result); };
    // What put() was given is stored, not what the page writes into it afterwards.
    big[0] = 99;
    new Uint8Array(shared)[70000] = 99;
    pixels.data[5] = 99;
    store.put({ id: 'b', tag: 't', big: filled(70000, 5) }).onsuccess = function (e) { events.push('put ' + e.target.result); };
    store.add({ id: 'a' }).onerror = function (e) {
        events.push('add ' + e.target.error.name);
        e.preventDefault();
    };
    store.count().onsuccess = function (e) { events.push('count ' + e.target.result); };
    store.get('a').onsuccess = function (e) {
        var v = e.target.result;
        events.push('get ' + [digest(v.big), digest(v.left.buffer), v.right.buffer === v.left.buffer, v.blob.type,
            v.blob.size, digest(v.pixels.data), v.pixels.width, Array.from(v.small).join('.'), v.head, v.after].join(' '));
    };
    await new Promise(function (resolve) { tx.oncomplete = function () { events.push('complete'); resolve(); }; });
    out.push(events.join('\n'));
    out.push('expected ' + expected);

    var read = db.transaction('files');
    var all = await promised(read.objectStore('files').getAll());
    out.push('getAll ' + all.map(function (v) { return v.id + ' ' + digest(v.big); }).join(', '));
    var viaIndex = await promised(read.objectStore('files').index('byTag').getAll('t'));
    out.push('index ' + viaIndex.map(function (v) { return v.id + ' ' + digest(v.big); }).join(', '));
    var cursorIds = [];
    await new Promise(function (resolve) {
        read.objectStore('files').openCursor(null, 'prev').onsuccess = function (e) {
            var cursor = e.target.result;
            if (!cursor)
                return resolve();
            cursorIds.push(cursor.key + ' ' + digest(cursor.value.big));
            cursor.continue();
        };
    });
    out.push('cursor ' + cursorIds.join(', '));
    var blob = all[0].blob;
    out.push('blob ' + digest(await blob.arrayBuffer()) + ' ' + (await blob.slice(blob.size - 4).text()));

    // Deleting and clearing, then an aborted transaction that leaves nothing behind.
    var write = db.transaction('files', 'readwrite');
    write.objectStore('files').delete('b');
    var left = await promised(write.objectStore('files').getAllKeys());
    write.objectStore('files').clear();
    var count = await promised(write.objectStore('files').count());
    out.push('after delete ' + left.join(',') + ', after clear ' + count);
    await new Promise(function (resolve) { write.oncomplete = resolve; });
    // Aborted from the first request's event while the later ones are under way: they end with
    // AbortError, in order.
    var aborted = db.transaction('files', 'readwrite');
    var ends = [];
    aborted.objectStore('files').put({ id: 'c', big: filled(90000, 6) }).onsuccess = function () {
        ends.push('c ok');
        aborted.abort();
    };
    ['d', 'e', 'f'].forEach(function (id, i) {
        var request = id === 'f' ? aborted.objectStore('files').count() : aborted.objectStore('files').put({ id: id, big: filled(90000, 7 + i) });
        request.onsuccess = function () { ends.push(id + ' ok'); };
        request.onerror = function (e) { ends.push(id + ' ' + e.target.error.name); };
    });
    await new Promise(function (resolve) { aborted.onabort = resolve; });
    out.push('aborted ' + (aborted.error === null) + ' ' + ends.join(', ') + ' left '
        + (await promised(db.transaction('files').objectStore('files').count())));
    db.close();
    return out.join('\n');
};
