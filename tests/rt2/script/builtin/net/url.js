// URL hosts: IPv6 addresses checked and made canonical, domains mapped by IDNA (full-width
// letters, other dots, case, Punycode labels checked), and long labels refused at once.
function run(done) {
    var inputs = [
        'http://[::1]/', 'http://[0:0:0:0:0:0:0:1]/', 'http://[1:0:0:0:0:0:0:0]/', 'http://[1:0:0:2:0:0:0:3]/',
        'http://[1:0:0:2:0:0:3:4]/', 'http://[::ffff:192.168.0.1]/', 'http://[::127.0.0.1]/', 'http://[ABCD::0001]/',
        'http://[2001:db8::1]:8080/x', 'http://[1:2:3:4:5:6:7:8]/', 'http://[1:2:3:4:5:6:7:8:9]/', 'http://[1::2::3]/',
        'http://[:1]/', 'http://[1:]/', 'http://[12345::]/', 'http://[::1.2.3]/', 'http://[::1.2.3.256]/',
        'http://[::01.2.3.4]/', 'http://[g::1]/', 'http://[::1/', 'http://[]/', 'http://[::1]x/', 'foo://[::1]/',
        'foo://[::ffff:1.2.3.4]/',
        'http://\uff25\uff38\uff21\uff2d\uff30\uff2c\uff25.com/', 'http://example\u3002com/', 'http://EXAMPLE.com/',
        'http://b\u00fccher.de/', 'http://B\u00dcCHER.de/', 'http://fa\u00df.de/', 'http://\u0130stanbul.tr/',
        'http://xn--bcher-kva.de/', 'http://XN--BCHER-KVA.de/', 'http://xn--a.com/', 'http://xn--/', 'http://a\u00ad.com/',
        'http://\u2665.com/', 'http://\ud83d\ude00.test/', 'http://a..b/', 'http://-x-.com/', 'http://\u0661\u0662.com/',
        'http://x\u200dy.com/', 'http://%61.com/', 'http://%E2%99%A5.com/', 'http://a%25b.com/', 'http://\uff05\uff14\uff11.com/',
        'http://\u00e4.\u00e4.1/', 'http://0x\uff11\uff10.1/', 'http://\u2488.com/', 'http://\u0000x.com/'
    ];
    var result = {};
    inputs.forEach(function (input) {
        try {
            result[input] = new URL(input).href;
        } catch (e) {
            result[input] = 'throws ' + e.name;
        }
    });
    [[1000, '\u00e4'], [1001, '\u00e4'], [63, '\u00e4'], [32000, '\u00e4'], [1000, '\u4e00'], [40000, 'a']].forEach(function (c) {
        var name = c[0] + ' x U+' + c[1].charCodeAt(0).toString(16);
        try {
            result[name] = new URL('http://' + c[1].repeat(c[0]) + '/').host.length;
        } catch (e) {
            result[name] = 'throws ' + e.name;
        }
    });
    var mixed = '';
    for (var i = 0; i < 32000; i++)
        mixed += String.fromCharCode(0x4e00 + i % 20000);
    try {
        result['32000 distinct'] = new URL('http://' + mixed + '/').host.length;
    } catch (e) {
        result['32000 distinct'] = 'throws ' + e.name;
    }
    var u = new URL('http://h.test/');
    u.hostname = '[::1]';
    result['hostname setter ipv6'] = u.href;
    u.hostname = 'B\u00dcCHER';
    result['hostname setter idna'] = u.href;
    u.host = '[0::0]:81';
    result['host setter ipv6'] = u.href;
    done(result);
}
