onmessage = function (e) { postMessage(e.data, [e.data]); };
