// fetch resolves with every answer (ok false outside 200 to 299) and rejects only when the
// transfer fails; data: URLs answer from their own text, and a bad one fails like a network error.
function run(done) {
    var origin = location.origin;
    var cases = [
        ['200', '/net/text'],
        ['204', '/net/empty'],
        ['301 to 404', '/net/moved'],
        ['404', '/net/missing'],
        ['500', '/net/broken'],
        ['refused', 'http://' + REFUSED + '/x'],
        ['data text', 'data:,Hello%2C%20World%21'],
        ['data base64', 'data:text/plain;base64,SGVsbG8='],
        ['data base64 spaces', 'data:text/plain;base64,SGVs bG8'],
        ['data base64 bad', 'data:text/plain;base64,SGVsbG8=!'],
        ['data base64 one char over', 'data:;base64,SGVsbG8=a'],
        ['data no comma', 'data:text/plain'],
        ['data type', 'data:TEXT/HTML;Charset=UTF-8,<b>x</b>'],
        ['data type only parameter', 'data:;charset=utf-8,x'],
        ['data bad type', 'data:bad,x']
    ];
    var result = {};
    var index = 0;
    function next() {
        if (index === cases.length) {
            abortCase();
            return;
        }
        var c = cases[index++];
        fetch(c[1]).then(function (response) {
            var head = [response.ok, response.status, response.statusText, response.redirected,
                response.url.replace(origin, ''), String(response.headers.get('content-type'))].join('|');
            return response.text().then(function (text) {
                result[c[0]] = head + '|' + JSON.stringify(text);
            });
        }, function (error) {
            result[c[0]] = 'rejects ' + error.name;
        }).then(next);
    }
    function abortCase() {
        var controller = new AbortController();
        fetch('/net/slow', { signal: controller.signal }).then(function () {
            result.abort = 'resolves';
        }, function (error) {
            result.abort = 'rejects ' + error.name;
        }).then(function () {
            done(result);
        });
        controller.abort();
    }
    next();
}
