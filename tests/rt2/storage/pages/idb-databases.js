// indexedDB.databases(): every database of the origin with its version, names as given.
window.run = async function () {
    function promised(request) {
        return new Promise(function (resolve, reject) {
            request.onsuccess = function () { resolve(request.result); };
            request.onerror = function () { reject(request.error); };
        });
    }
    var names = ['plain', 'with space:and?marks%41', '\u00e9t\u00e9 \ud83c\udfae', 'x'.repeat(300), 'saves/../../slot 1',
        '..', '/', 'aborted'];
    for (var i = 0; i < names.length; i++)
        await promised(indexedDB.deleteDatabase(names[i]));
    var before = (await indexedDB.databases()).filter(function (d) { return names.indexOf(d.name) !== -1; });
    var open = indexedDB.open(names[0], 3);
    open.onupgradeneeded = function () { open.result.createObjectStore('s'); };
    (await promised(open)).close();
    for (var j = 1; j < 7; j++)
        (await promised(indexedDB.open(names[j]))).close();
    // An upgrade that aborts leaves no database of a version behind.
    var aborted = indexedDB.open('aborted', 2);
    aborted.onupgradeneeded = function () { aborted.transaction.abort(); };
    await promised(aborted).catch(function () {});
    var pending = indexedDB.databases();
    var kind = Object.prototype.toString.call(pending);
    var list = (await pending).filter(function (d) { return names.indexOf(d.name) !== -1; });
    list.sort(function (a, b) { return names.indexOf(a.name) - names.indexOf(b.name); });
    var out = [kind, 'before ' + before.length];
    list.forEach(function (d) {
        out.push((d.name.length > 40 ? d.name.length + ' chars' : JSON.stringify(d.name)) + ' v' + d.version + ' '
            + Object.keys(d).sort().join(','));
    });
    await promised(indexedDB.deleteDatabase(names[1]));
    var after = (await indexedDB.databases()).filter(function (d) { return names.indexOf(d.name) !== -1; });
    out.push('after delete ' + after.length);
    return out.join('\n');
};
