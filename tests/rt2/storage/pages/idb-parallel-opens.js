// Twenty indexedDB.open calls of one new database at once, versions 1 to 3 mixed: each request
// waits its turn in the database's connection queue; an open of a higher version upgrades once
// every other connection closed (one of them stays open through its "versionchange", so the
// upgrade is "blocked" until the page closes it); a lower version fails with VersionError. Then
// many opens at once of the version the database has, all answered and kept open together.
window.run = async function () {
    var name = 'parallel-opens';
    function settled(request) {
        return new Promise(function (resolve) {
            request.onsuccess = request.onerror = function () { resolve(); };
        });
    }
    await settled(indexedDB.deleteDatabase(name));
    var log = [];
    var versions = [1, 2, 3, 1, 2, 3, 1, 1, 2, 3, 3, 2, 1, 2, 3, 1, 2, 3, 2, 1];
    var kept = null;
    var connections = [];
    var opens = versions.map(function (version, i) {
        return new Promise(function (resolve) {
            var request = indexedDB.open(name, version);
            request.onupgradeneeded = function (e) {
                log.push(i + ' upgradeneeded ' + e.oldVersion + '->' + e.newVersion);
                request.result.createObjectStore('store' + e.newVersion);
            };
            request.onblocked = function (e) {
                log.push(i + ' blocked ' + e.oldVersion + '->' + e.newVersion);
                // The connection that stayed open goes, and the upgrade can run.
                setTimeout(function () {
                    if (kept) {
                        log.push('kept connection closes');
                        kept.close();
                        kept = null;
                    }
                }, 0);
            };
            request.onsuccess = function () {
                var db = request.result;
                log.push(i + ' success v' + db.version + ' [' + Array.prototype.slice.call(db.objectStoreNames).join(',') + ']');
                connections.push(db);
                if (i === 0)
                    kept = db;
                db.onversionchange = function (e) {
                    log.push(i + ' versionchange ' + e.oldVersion + '->' + e.newVersion + (db === kept ? ' stays open' : ' closes'));
                    if (db !== kept)
                        db.close();
                };
                resolve();
            };
            request.onerror = function (e) {
                log.push(i + ' error ' + (request.error && request.error.name));
                e.preventDefault();
                resolve();
            };
        });
    });
    await Promise.all(opens);
    connections.forEach(function (db) { db.close(); });

    // Kept open until every one has answered.
    var many = 1000;
    var answers = { success: 0, error: 0 };
    var all = [];
    var open = [];
    for (var k = 0; k < many; k++) {
        all.push(new Promise(function (resolve) {
            var request = indexedDB.open(name);
            request.onsuccess = function () {
                answers.success++;
                open.push(request.result);
                resolve();
            };
            request.onerror = function (e) {
                answers.error++;
                e.preventDefault();
                resolve();
            };
        }));
    }
    await Promise.all(all);
    log.push(many + ' opens at once: ' + answers.success + ' success, ' + answers.error + ' error, '
        + open.filter(function (db) { return db.version === 3; }).length + ' of version 3');
    open.forEach(function (db) { db.close(); });
    await settled(indexedDB.deleteDatabase(name));
    return log.join('\n');
};
