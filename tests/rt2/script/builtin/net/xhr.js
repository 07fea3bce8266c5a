// XMLHttpRequest answers by status and failure: the events with the state seen in each, and the
// values at the end. An HTTP error status is an answer (load), only a failed transfer is not.
function run(done) {
    var origin = location.origin;
    var refused = 'http://' + REFUSED + '/x';
    // [name, method, url, async, responseType, set-up]
    var cases = [
        ['200', 'GET', '/net/text', true, ''],
        ['204', 'GET', '/net/empty', true, ''],
        ['301 to 404', 'GET', '/net/moved', true, ''],
        ['404', 'GET', '/net/missing', true, ''],
        ['404 arraybuffer', 'GET', '/net/missing', true, 'arraybuffer'],
        ['500 json', 'GET', '/net/broken', true, 'json'],
        ['404 POST', 'POST', '/net/missing', true, ''],
        ['404 HEAD', 'HEAD', '/net/missing', true, ''],
        ['refused', 'GET', refused, true, ''],
        ['refused json', 'GET', refused, true, 'json'],
        ['abort', 'GET', '/net/text', true, '', function (xhr) { xhr.abort(); }],
        ['timeout', 'GET', '/net/slow', true, '', function (xhr) { xhr.timeout = 100; }, true],
        ['200 sync', 'GET', '/net/text', false, ''],
        ['404 sync', 'GET', '/net/missing', false, ''],
        ['refused sync', 'GET', refused, false, '']
    ];
    var result = {};
    function describe(xhr, type) {
        return type + ':' + xhr.readyState + ':' + xhr.status + ':' + xhr.statusText;
    }
    function summary(xhr) {
        var response = xhr.response;
        var shown = response instanceof ArrayBuffer ? 'bytes ' + response.byteLength
            : response === null ? 'null' : typeof response === 'object' ? JSON.stringify(response) : JSON.stringify(String(response));
        return [xhr.readyState, xhr.status, xhr.statusText, JSON.stringify(xhr.responseType === '' || xhr.responseType === 'text' ? xhr.responseText : ''),
            shown, xhr.responseURL.replace(origin, ''), String(xhr.getResponseHeader('content-type'))].join('|');
    }
    var index = 0;
    function next() {
        if (index === cases.length) {
            done(result);
            return;
        }
        var c = cases[index++];
        var xhr = new XMLHttpRequest();
        var log = [];
        ['loadstart', 'readystatechange', 'progress', 'load', 'error', 'abort', 'timeout', 'loadend'].forEach(function (type) {
            xhr.addEventListener(type, function (event) {
                log.push(describe(xhr, type) + (type === 'progress' || type === 'load' || type === 'loadend' ? ':' + event.loaded : ''));
            });
        });
        xhr.open(c[1], c[2], c[3]);
        if (c[3])
            xhr.responseType = c[4];
        var finished = false;
        function finish() {
            if (finished)
                return;
            finished = true;
            result[c[0]] = { events: log.join(' '), end: summary(xhr) };
            setTimeout(next, 0);
        }
        xhr.addEventListener('loadend', finish);
        try {
            if (c[5] && !c[6])
                xhr.send(c[1] === 'POST' ? 'body' : undefined), c[5](xhr);
            else {
                if (c[5])
                    c[5](xhr);
                xhr.send(c[1] === 'POST' ? 'body' : undefined);
            }
        } catch (e) {
            log.push('throws ' + e.name);
        }
        if (!c[3])
            finish();
    }
    next();
}
