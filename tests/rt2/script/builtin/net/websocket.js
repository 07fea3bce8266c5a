// WebSocket messages, closes and failures: Blobs by default and ArrayBuffers on request, Blobs
// sent, the event classes and their values, and what a dropped and a refused connection report.
function run(done) {
    var result = {};
    result.classes = [typeof MessageEvent, typeof CloseEvent, typeof Event].join(',');
    var made = new MessageEvent('message', { data: 1, origin: 'o' });
    result.madeMessage = [made.type, made.data, made.origin, made.lastEventId, made.source, made instanceof Event].join(',');
    var madeClose = new CloseEvent('close', { code: 4000, reason: 'r', wasClean: true });
    result.madeClose = [madeClose.type, madeClose.code, madeClose.reason, madeClose.wasClean, madeClose instanceof Event].join(',');
    var blank = new CloseEvent('close');
    result.blankClose = [blank.code, JSON.stringify(blank.reason), blank.wasClean].join(',');

    function log(socket, list) {
        ['open', 'message', 'error', 'close'].forEach(function (type) {
            socket.addEventListener(type, function (event) {
                var line = type + ':' + socket.readyState;
                if (type === 'message')
                    line += ':' + (typeof event.data === 'string' ? 'text ' + event.data : event.data instanceof Blob ? 'Blob ' + event.data.size
                        : event.data instanceof ArrayBuffer ? 'ArrayBuffer ' + event.data.byteLength : typeof event.data)
                        + ':' + (event instanceof MessageEvent) + ':' + (event.origin === WS) + ':' + JSON.stringify(event.lastEventId);
                if (type === 'close')
                    line += ':' + event.code + ':' + JSON.stringify(event.reason) + ':' + event.wasClean + ':' + (event instanceof CloseEvent);
                if (type === 'error')
                    line += ':' + (event.constructor === Event);
                list.push(line);
            });
        });
    }

    var steps = [echo, bye, drop, closeDrop, refused];
    function next() {
        var step = steps.shift();
        if (step)
            step();
        else
            done(result);
    }

    function echo() {
        var socket = new WebSocket(WS + '/echo');
        var list = [];
        result.binaryType = socket.binaryType;
        socket.binaryType = 'nonsense';
        result.binaryTypeAfterBadValue = socket.binaryType;
        log(socket, list);
        var replies = 0;
        // Each step waits for the listeners of the event before it acts.
        socket.onopen = function () {
            setTimeout(function () {
                socket.send(new Blob(['blob ', new Uint8Array([65, 66])]));
            }, 0);
        };
        socket.onmessage = function (event) {
            replies++;
            var data = event.data;
            setTimeout(function () {
                if (replies === 1) {
                    data.text().then(function (text) {
                        result.blobText = text;
                        socket.send(new Uint8Array([1, 2, 3]).buffer);
                    });
                } else if (replies === 2) {
                    socket.binaryType = 'arraybuffer';
                    socket.send(new Blob([new Uint8Array([9, 8, 7, 6])]));
                } else if (replies === 3) {
                    result.arrayBufferBytes = Array.from(new Uint8Array(data)).join(',');
                    socket.send('text');
                } else if (replies === 4) {
                    socket.close(1000, 'done');
                }
            }, 0);
        };
        socket.onclose = function () {
            setTimeout(function () {
                result.echo = list.join(' ');
                next();
            }, 0);
        };
    }

    function bye() {
        var socket = new WebSocket(WS + '/bye');
        var list = [];
        log(socket, list);
        socket.onclose = function () {
            setTimeout(function () {
                result.bye = list.join(' ');
                next();
            }, 0);
        };
    }

    function drop() {
        var socket = new WebSocket(WS + '/drop');
        var list = [];
        log(socket, list);
        socket.onclose = function () {
            setTimeout(function () {
                result.drop = list.join(' ');
                next();
            }, 0);
        };
    }

    // A close frame, then the connection dropped before the answer: the frame's code and reason.
    function closeDrop() {
        var socket = new WebSocket(WS + '/closedrop');
        var list = [];
        log(socket, list);
        socket.onclose = function () {
            setTimeout(function () {
                result.closeDrop = list.join(' ');
                next();
            }, 0);
        };
    }

    function refused() {
        var socket = new WebSocket('ws://' + REFUSED + '/');
        var list = [];
        log(socket, list);
        socket.onclose = function () {
            setTimeout(function () {
                result.refused = list.join(' ');
                next();
            }, 0);
        };
    }
    next();
}
