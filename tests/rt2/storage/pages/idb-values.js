// Values come back as the structured clone of what was stored: Blobs and Files as Blobs with
// their bytes, array holes as holes, binary data as bytes of its own kind.
window.run = async function () {
    function promised(request) {
        return new Promise(function (resolve, reject) {
            request.onsuccess = function () { resolve(request.result); };
            request.onerror = function () { reject(request.error); };
        });
    }
    function kind(v) {
        return v.constructor.name;
    }
    function bytes(view) {
        return Array.from(new Uint8Array(view.buffer || view, view.byteOffset || 0, view.byteLength)).join('.');
    }
    await promised(indexedDB.deleteDatabase('values'));
    var open = indexedDB.open('values', 1);
    open.onupgradeneeded = function () { open.result.createObjectStore('v'); };
    var db = await promised(open);

    var holes = [1, , 3];
    holes[6] = 'x';
    holes.extra = 'named';
    var shared = new ArrayBuffer(8);
    new Uint8Array(shared).set([1, 2, 3, 4, 5, 6, 7, 8]);
    var value = {
        blob: new Blob(['h\u00e9', new Uint8Array([0, 255])], { type: 'text/plain' }),
        file: new File(['file body'], 'save.dat', { type: 'application/octet-stream', lastModified: 1234 }),
        holes: holes,
        empty: new Array(3),
        buffer: shared,
        f32: new Float32Array([1.5, -2]),
        view: new DataView(shared, 2, 4),
        sub: new Uint16Array(shared, 2, 2),
        i64: new BigInt64Array([-5n]),
        clamped: new Uint8ClampedArray([300, -1]),
        nested: [{ when: new Date(86400000), re: /a+/gi, m: new Map([[1, new Set(['s'])]]) }],
        big: 12345678901234567890n,
        weird: [NaN, -0, Infinity, undefined, null],
        boxed: [new String('s'), new Number(2), new Boolean(false)]
    };
    value.self = value;
    var tx = db.transaction('v', 'readwrite');
    tx.objectStore('v').put(value, 'all');
    var errors = [];
    [function () {}, Symbol('s'), new WeakMap(), document.createElement('div')].forEach(function (bad) {
        try {
            tx.objectStore('v').put({ bad: bad }, 'bad');
            errors.push('stored');
        } catch (e) {
            errors.push(e.name);
        }
    });
    await new Promise(function (resolve) { tx.oncomplete = resolve; });

    var v = await promised(db.transaction('v').objectStore('v').get('all'));
    var out = [];
    out.push('blob ' + kind(v.blob) + ' ' + (v.blob instanceof Blob) + ' ' + v.blob.type + ' ' + v.blob.size + ' '
        + bytes(await v.blob.arrayBuffer()));
    out.push('file ' + kind(v.file) + ' ' + (v.file instanceof File) + ' ' + v.file.name + ' ' + v.file.lastModified
        + ' ' + await v.file.text());
    out.push('holes ' + v.holes.length + ' ' + Object.keys(v.holes).join(',') + ' ' + (1 in v.holes) + ' ' + (5 in v.holes));
    out.push('empty ' + v.empty.length + ' ' + Object.keys(v.empty).length);
    out.push('buffer ' + kind(v.buffer) + ' ' + bytes(v.buffer));
    out.push('f32 ' + kind(v.f32) + ' ' + Array.from(v.f32).join(','));
    out.push('view ' + kind(v.view) + ' ' + v.view.byteOffset + ' ' + v.view.byteLength + ' shared '
        + (v.view.buffer === v.buffer) + ' ' + (v.sub.buffer === v.buffer));
    out.push('sub ' + Array.from(v.sub).join(',') + ' ' + v.sub.byteOffset);
    out.push('i64 ' + kind(v.i64) + ' ' + v.i64[0]);
    out.push('clamped ' + Array.from(v.clamped).join(','));
    out.push('nested ' + v.nested[0].when.toISOString() + ' ' + v.nested[0].re + ' ' + kind(v.nested[0].m.get(1))
        + ' ' + v.nested[0].m.get(1).has('s'));
    out.push('big ' + typeof v.big + ' ' + v.big);
    out.push('weird ' + v.weird.map(function (x) { return Object.is(x, -0) ? '-0' : String(x); }).join(','));
    out.push('boxed ' + v.boxed.map(kind).join(','));
    out.push('self ' + (v.self === v));
    out.push('tags ' + [value.blob, value.file, v.blob, v.file].map(function (x) {
        return Object.prototype.toString.call(x);
    }).join(','));
    out.push('errors ' + errors.join(','));
    db.close();
    return out.join('\n');
};
