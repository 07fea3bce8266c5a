// A game's start: its loads (a picture, a decoded sound, a JSON file, a request), gathered by
// Promise.all, and the frame loop asked for in the promise's callback, that is from a microtask,
// with no tap ever. Every animation frame asked for from a load's callback or a microtask after
// it runs, and the loop runs frames of its own.
function run(done) {
    var asked = [];
    var ran = {};
    function frameFrom(name) {
        asked.push(name);
        requestAnimationFrame(function () { ran[name] = true; });
    }
    function microtaskThenFrame(name) {
        Promise.resolve().then(function () { frameFrom(name); });
    }
    // A 1x1 PNG and a short silent WAV, as blobs, so that the page needs no files beside it.
    var png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='),
        function (c) { return c.charCodeAt(0); });
    var samples = 2205;
    var wav = new DataView(new ArrayBuffer(44 + samples * 2));
    [[0, 0x52494646], [8, 0x57415645], [12, 0x666d7420], [36, 0x64617461]].forEach(function (w) { wav.setUint32(w[0], w[1]); });
    wav.setUint32(4, 36 + samples * 2, true);
    wav.setUint32(16, 16, true);
    wav.setUint16(20, 1, true);
    wav.setUint16(22, 1, true);
    wav.setUint32(24, 22050, true);
    wav.setUint32(28, 44100, true);
    wav.setUint16(32, 2, true);
    wav.setUint16(34, 16, true);
    wav.setUint32(40, samples * 2, true);
    var pictureUrl = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
    var levelUrl = URL.createObjectURL(new Blob(['{"name":"one"}'], { type: 'application/json' }));

    var picture = new Promise(function (resolve, reject) {
        var image = new Image();
        image.onload = function () { microtaskThenFrame('image'); resolve(); };
        image.onerror = reject;
        image.src = pictureUrl;
    });
    // The sound decoded as Web Audio decodes it, which game libraries use.
    var sound = new AudioContext().decodeAudioData(wav.buffer).then(function () { microtaskThenFrame('sound'); });
    var level = fetch(levelUrl).then(function (response) { return response.json(); });
    var request = new Promise(function (resolve) {
        var xhr = new XMLHttpRequest();
        xhr.open('GET', levelUrl);
        xhr.onload = function () { microtaskThenFrame('xhr'); resolve(); };
        xhr.onerror = function () { resolve(); };
        xhr.send();
    });
    var loopFrames = 0;
    Promise.all([picture, sound, level, request]).then(function (loaded) {
        frameFrom('all');
        (function loop() {
            if (++loopFrames < 10)
                requestAnimationFrame(loop);
        })();
        // Long enough for every frame asked for to have run many times over.
        setTimeout(function () {
            done({ level: loaded[2].name, asked: asked.sort(), ran: Object.keys(ran).sort(), loopFrames: loopFrames });
        }, 1000);
    }, function (error) {
        done({ error: String(error) });
    });
}
