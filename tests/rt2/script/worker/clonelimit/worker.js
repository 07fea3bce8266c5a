// Counts what reaches it, answers with sizes, and tries to send the page a copy past the bound.
var received = 0;
onmessage = function (e) {
    var data = e.data;
    if (data === 'count') {
        postMessage('received ' + received);
        return;
    }
    if (typeof data === 'string' && data.indexOf('send ') === 0) {
        var buffer = new ArrayBuffer(Number(data.slice(5)));
        var answer;
        try {
            postMessage(buffer);
            answer = 'sent';
        } catch (error) {
            answer = error.name + ': ' + String(error.message).replace(/^Failed to execute '[^']*' on '[^']*': /, '')
                + ' (kept ' + (buffer.byteLength === Number(data.slice(5))) + ')';
        }
        postMessage(answer);
        return;
    }
    received++;
    postMessage('got ' + data.byteLength);
};
