// Blob, File and FileReader at their edges, object URLs of what is not a Blob, and TextDecoder's
// encodings.
function run(done) {
    var result = {};
    function attempt(name, f) {
        try {
            result[name] = f();
        } catch (e) {
            result[name] = 'throws ' + e.name;
        }
    }
    function bytes(buffer) {
        return Array.from(new Uint8Array(buffer)).join(',');
    }

    // Blob contents, types and slices.
    var lone = new Blob(['\ud800', 'a\udc00b', '\ud83d\ude00']);
    attempt('blob types', function () {
        return [new Blob([], { type: 'Text/Plain' }).type, new Blob([], { type: 'a\u00e9' }).type,
            new Blob([], { type: 'x\u0019' }).type, new Blob().size, new Blob(['ab']).slice(-1).size,
            new Blob(['abcd']).slice(1, 3, 'X/Y').type].join('|');
    });
    attempt('blob of a number', function () { return new Blob(1).size; });
    attempt('blob of a string', function () { return new Blob('ab').size; });
    attempt('blob of null', function () { return new Blob(null).size; });
    attempt('file without a name', function () { return new File(['x']).name; });
    attempt('file', function () {
        var file = new File(['abc'], 'a.txt', { type: 'text/plain', lastModified: 42 });
        return [file.name, file.size, file.type, file.lastModified, file instanceof Blob].join('|');
    });
    attempt('object URL of a string', function () { return URL.createObjectURL('x'); });
    attempt('object URL of nothing', function () { return URL.createObjectURL(); });
    attempt('object URL of an object', function () { return URL.createObjectURL({}); });

    // TextDecoder's encodings.
    var decodings = [
        ['utf-8', [0xe2, 0x82, 0xac, 0xff]],
        ['UTF8', [0xef, 0xbb, 0xbf, 0x41]],
        ['latin1', [0x41, 0xe9, 0x80]],
        ['ascii', [0x41, 0xe9]],
        ['windows-1251', [0xcf, 0xf0, 0xe8]],
        ['shift_jis', [0x82, 0xa0, 0x93, 0xfa]],
        ['sjis', [0x82, 0xa0]],
        ['gbk', [0xc4, 0xe3, 0xba, 0xc3]],
        ['gb18030', [0x81, 0x30, 0x81, 0x30]],
        ['big5', [0xa4, 0x40]],
        ['euc-kr', [0xb0, 0xa1]],
        ['euc-jp', [0xa4, 0xa2]],
        ['utf-16le', [0xff, 0xfe, 0x41, 0x00, 0x3d, 0xd8]],
        ['utf-16be', [0x00, 0x41]],
        ['koi8-r', [0xc1, 0xc2]],
        ['iso-8859-2', [0xa1, 0xb1]],
        ['x-user-defined', [0x41, 0x80, 0xff]],
        // Bad sequences: a trail byte that is ASCII is read again on its own.
        ['big5', [0x81, 0x41, 0xa4, 0x20, 0xff, 0x41, 0xa4], 'bad'],
        ['big5', [0xa4, 0x40, 0x87, 0x40, 0xc8, 0x7f, 0x61], 'bad 2'],
        ['gbk', [0x81, 0x20, 0x80, 0xff, 0x81, 0x30, 0x41, 0x81], 'bad'],
        ['gb18030', [0x81, 0x30, 0x81, 0x41, 0x84, 0x31, 0xa4, 0x39, 0xe3, 0x32, 0x9a, 0x36, 0x81, 0x7f], 'bad'],
        ['shift_jis', [0x82, 0x20, 0x82, 0xff, 0xa0, 0x80, 0xf0, 0x40, 0x81], 'bad'],
        ['euc-jp', [0xa4, 0x20, 0x8e, 0x20, 0x8f, 0xa1, 0x20, 0x8e, 0xe0, 0xa4], 'bad'],
        ['euc-kr', [0xb0, 0x20, 0xc9, 0xa1, 0x81, 0x41, 0x80, 0xb0], 'bad'],
        ['replacement', [0x41]],
        ['unknown-label', [0x41]]
    ];
    decodings.forEach(function (d) {
        attempt('decode ' + d[0] + (d[2] ? ' ' + d[2] : ''), function () {
            var decoder = new TextDecoder(d[0]);
            var text = decoder.decode(new Uint8Array(d[1]));
            return decoder.encoding + ' ' + Array.from(text).map(function (c) {
                return c.codePointAt(0).toString(16);
            }).join(',');
        });
    });
    attempt('decode fatal', function () { return new TextDecoder('utf-8', { fatal: true }).decode(new Uint8Array([0xff])); });
    attempt('decode fatal sjis', function () { return new TextDecoder('shift_jis', { fatal: true }).decode(new Uint8Array([0x82])); });

    // Blob bytes, then the reader's events.
    lone.arrayBuffer().then(function (buffer) {
        result['lone surrogates'] = bytes(buffer);
        readerEvents();
    });

    function watch(reader, list) {
        ['loadstart', 'progress', 'load', 'abort', 'error', 'loadend'].forEach(function (type) {
            reader.addEventListener(type, function (event) {
                list.push(type + ':' + reader.readyState + ':' + (reader.result === null ? 'null' : typeof reader.result)
                    + (type === 'progress' || type === 'load' ? ':' + event.loaded + '/' + event.total : ''));
            });
        });
    }

    function readerEvents() {
        var reader = new FileReader();
        var list = [];
        watch(reader, list);
        reader.readAsText(new Blob(['h\u00e9']));
        list.push('started:' + reader.readyState);
        attempt('second read while reading', function () { reader.readAsArrayBuffer(new Blob(['x'])); return 'no throw'; });
        reader.onloadend = function () {
            setTimeout(function () {
                result['read events'] = list.join(' ');
                result['read text'] = reader.result;
                aborted();
            }, 0);
        };
    }

    function aborted() {
        var reader = new FileReader();
        var list = [];
        watch(reader, list);
        reader.readAsDataURL(new Blob(['abc'], { type: 'text/plain' }));
        reader.abort();
        list.push('after abort:' + reader.readyState);
        reader.abort();
        list.push('second abort:' + reader.readyState);
        setTimeout(function () {
            result['abort events'] = list.join(' ');
            var idle = new FileReader();
            idle.abort();
            result['abort when idle'] = idle.readyState + ':' + idle.result;
            attempt('read of a string', function () { new FileReader().readAsText('x'); return 'no throw'; });
            var again = new FileReader();
            again.onload = function () {
                result['data URL'] = again.result;
                var binary = new FileReader();
                binary.onload = function () {
                    result['binary string'] = JSON.stringify(binary.result);
                    var latin = new FileReader();
                    latin.onload = function () {
                        result['text as windows-1251'] = latin.result;
                        done(result);
                    };
                    latin.readAsText(new Blob([new Uint8Array([0xcf, 0xf0])]), 'windows-1251');
                };
                binary.readAsBinaryString(new Blob([new Uint8Array([0, 255, 65])]));
            };
            again.readAsDataURL(new Blob(['abc'], { type: 'text/plain' }));
        }, 50);
    }
}
