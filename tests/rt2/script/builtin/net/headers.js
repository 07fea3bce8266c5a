// Request headers a page sets: the forbidden ones never reach the server (from XHR and from
// fetch), others do; names and values that cannot be sent throw.
function run(done) {
    var names = ['Accept-Charset', 'Accept-Encoding', 'Access-Control-Request-Headers', 'Access-Control-Request-Method',
        'Connection', 'Content-Length', 'Cookie', 'Cookie2', 'Date', 'DNT', 'Expect', 'Host', 'Keep-Alive', 'Origin',
        'Referer', 'Set-Cookie', 'TE', 'Trailer', 'Transfer-Encoding', 'Upgrade', 'Via', 'Proxy-Authorization',
        'proxy-x', 'Sec-Fetch-Mode', 'sec-x', 'X-HTTP-Method-Override', 'X-Method-Override', 'X-Game', 'Authorization'];
    var values = { 'X-HTTP-Method-Override': 'TRACE', 'X-Method-Override': 'PUT' };
    var result = {};
    function valueOf(name) {
        return values[name] || 'page-' + name.toLowerCase();
    }
    function sentBy(seen) {
        return names.filter(function (name) {
            return seen[name.toLowerCase()] === valueOf(name);
        }).join(',');
    }
    var xhr = new XMLHttpRequest();
    xhr.open('GET', '/net/headers?xhr');
    names.forEach(function (name) {
        try {
            xhr.setRequestHeader(name, valueOf(name));
        } catch (e) {
            result['throws ' + name] = e.name;
        }
    });
    // [name, value]: what setRequestHeader and Headers do with it.
    var odd = [['X-A', 'a\r\nInjected: 1'], ['X-B', 'b\n'], ['X-C', ' \t padded \t '], ['X-D', 'nul\u0000'],
        ['Bad Name', 'x'], ['X-E', '\u00e9'], ['', 'x']];
    odd.forEach(function (pair) {
        var probe = new XMLHttpRequest();
        probe.open('GET', '/net/headers');
        try {
            probe.setRequestHeader(pair[0], pair[1]);
            result['xhr ' + JSON.stringify(pair)] = 'set';
        } catch (e) {
            result['xhr ' + JSON.stringify(pair)] = e.name;
        }
        try {
            var headers = new Headers();
            headers.append(pair[0], pair[1]);
            result['Headers ' + JSON.stringify(pair)] = JSON.stringify(headers.get(pair[0]));
        } catch (e) {
            result['Headers ' + JSON.stringify(pair)] = e.name;
        }
    });
    xhr.onload = function () {
        result.xhr = sentBy(JSON.parse(xhr.responseText));
        var init = {};
        names.forEach(function (name) {
            init[name] = valueOf(name);
        });
        fetch('/net/headers?fetch', { headers: init }).then(function (response) {
            return response.json();
        }).then(function (seen) {
            result.fetch = sentBy(seen);
            var standalone = new Headers(init);
            result['Headers keep'] = Array.from(standalone.keys()).length;
            done(result);
        }, function (error) {
            result.fetch = 'rejects ' + error.name;
            done(result);
        });
    };
    xhr.send();
}
