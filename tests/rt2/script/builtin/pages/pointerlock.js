// Pointer lock and full screen: refused without a tap (a user gesture), granted in a tap's click
// handler; their events on the document (full screen's bubbling from the element), the state
// they leave, and the webkit-prefixed names.
var TAPS = [[100, 100], [140, 130], [60, 200], [100, 100], [140, 130], [60, 200], [100, 100]];

function run(done) {
    var log = [];
    var canvas = document.getElementById('stage');
    function name(node) {
        return node === null ? 'null' : node === undefined ? 'undefined' : node === document ? 'document'
            : node === window ? 'window' : node.nodeName ? node.nodeName.toLowerCase() : String(node);
    }
    function state() {
        return 'lock=' + name(document.pointerLockElement) + ' full=' + name(document.fullscreenElement)
            + ' webkit=' + name(document.webkitFullscreenElement) + '/' + document.webkitIsFullScreen;
    }
    function errorText(e) {
        return [e && e.constructor && e.constructor.name, e && e.name, e && e.message].join('|');
    }
    function settle(label, value) {
        if (value && typeof value.then === 'function') {
            log.push(label + ' returned a promise');
            value.then(function (v) { log.push(label + ' resolved ' + v + ' ' + state()); },
                function (e) { log.push(label + ' rejected ' + errorText(e) + ' ' + state()); });
        } else {
            log.push(label + ' returned ' + value);
        }
    }
    // The handlers first: they run before the listeners added after them.
    document.onpointerlockchange = function () { log.push('onpointerlockchange'); };
    document.onfullscreenchange = function () { log.push('onfullscreenchange'); };
    ['pointerlockchange', 'pointerlockerror', 'fullscreenchange', 'fullscreenerror', 'webkitfullscreenchange',
        'webkitfullscreenerror'].forEach(function (type) {
        [[document, 'document'], [canvas, 'canvas'], [window, 'window']].forEach(function (at) {
            at[0].addEventListener(type, function (e) {
                log.push(type + ' at ' + at[1] + ' target=' + name(e.target) + ' bubbles=' + e.bubbles
                    + ' trusted=' + e.isTrusted + ' ' + (e instanceof Event) + ' ' + state());
            });
        });
    });
    var report = {
        before: state(),
        enabled: [document.fullscreenEnabled, document.webkitFullscreenEnabled].join(),
        handlers: ['onpointerlockchange', 'onpointerlockerror', 'onfullscreenchange', 'onfullscreenerror']
            .map(function (key) { return key + ':' + (key in document) + '/' + (key in canvas); }).join(),
        methods: ['requestPointerLock', 'requestFullscreen', 'webkitRequestFullscreen', 'webkitRequestFullScreen']
            .map(function (key) { return key + ':' + typeof canvas[key]; }).concat(
                ['exitPointerLock', 'exitFullscreen', 'webkitExitFullscreen', 'webkitCancelFullScreen']
                    .map(function (key) { return key + ':' + typeof document[key]; })).join(),
        steps: log
    };

    // Without a gesture: both refused.
    settle('lock without a tap', canvas.requestPointerLock());
    settle('full screen without a tap', canvas.requestFullscreen());
    settle('exit full screen when not in it', document.exitFullscreen());

    // Each tap's click does the next step.
    var tap = 0;
    var steps = [
        function () { settle('lock in a click', canvas.requestPointerLock()); },
        function () { settle('exit lock', document.exitPointerLock()); },
        function () { settle('full screen in a click', canvas.requestFullscreen()); },
        function () { settle('again in a click', canvas.requestFullscreen()); },
        function () { settle('exit full screen', document.exitFullscreen()); },
        function () { settle('webkit full screen in a click', canvas.webkitRequestFullscreen()); },
        function () { settle('webkit exit', document.webkitExitFullscreen()); }
    ];
    canvas.addEventListener('click', function () {
        log.push('tap ' + (tap + 1) + ' ' + state());
        steps[tap++]();
        if (tap === steps.length) {
            setTimeout(function () {
                report.after = state();
                done(report);
            }, 500);
        }
    });
}
