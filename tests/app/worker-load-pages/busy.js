setInterval(function () {
    var s = 0;
    for (var i = 0; i < 100000; i++)
        s += i;
    postMessage(s);
}, 20);
