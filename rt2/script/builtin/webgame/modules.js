// Module scripts (https://html.spec.whatwg.org/#module-script): `<script type="module">`, static
// import and export, dynamic import(), import.meta.url and an import map. The engine runs
// classic scripts only, so each module's text is rewritten into an async generator function of
// its own, made once its whole graph is fetched. Started, it runs to its first yield and hands
// over a getter per export, closures over its own bindings: a function is there at once, a `let`,
// `const` or class binding read before the module ran throws (its temporal dead zone), as in a
// cycle in a browser. Resumed, it runs the module's code. An import reads the exporting
// module's namespace: a binding that can change (the exporter assigns it, or the modules are in
// a cycle) is read live through a scope object of getters; one that cannot is read once, when
// the module starts, after everything it imports ran. import() and import.meta go to the
// loader. The rewriter's own names are chosen per module among names its text does not use, so
// a module can neither see nor shadow them. Modules are fetched through fetch, so through the
// runtime's HTTP stack and cache, each URL once.
//
// Module scripts of the page run in document order after it has been parsed, before
// "DOMContentLoaded", as deferred scripts do. A module worker's global runs this part too
// (rt2/script/worker/PARTS), with the worker's fetch behind wg.fetchAs.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    // ---- The rewriter ----

    var kRegexAfter = /^(return|typeof|instanceof|in|of|new|delete|void|throw|case|do|else|yield|await)$/;

    // Splits `src` into tokens {t: type, v: text, s: start, e: end, nl: a line break before}.
    // Types: "n" name, "p" punctuator, "s" string, "q" template, "r" regex, "d" number.
    function tokenize(src) {
        var tokens = [];
        var i = 0;
        var n = src.length;
        var newline = false;

        function last() {
            return tokens.length ? tokens[tokens.length - 1] : null;
        }
        function regexAllowed() {
            var prev = last();
            if (!prev)
                return true;
            if (prev.t === 'p')
                return prev.v !== ')' && prev.v !== ']' && prev.v !== '}';
            if (prev.t === 'n')
                return kRegexAfter.test(prev.v);
            return false;
        }
        function push(type, start, end) {
            tokens.push({ t: type, v: src.substring(start, end), s: start, e: end, nl: newline });
            newline = false;
        }
        // Skips a string quoted by src[i]; returns the index after it.
        function skipString(at) {
            var quote = src.charAt(at);
            var j = at + 1;
            while (j < n) {
                var c = src.charAt(j);
                if (c === '\\')
                    j += 2;
                else if (c === quote)
                    return j + 1;
                else if (c === '\n' && quote !== '`')
                    return j;
                else
                    j++;
            }
            return n;
        }
        // Skips a template literal starting at `at`, with its ${} parts; returns the index after.
        function skipTemplate(at) {
            var j = at + 1;
            while (j < n) {
                var c = src.charAt(j);
                if (c === '\\') {
                    j += 2;
                } else if (c === '`') {
                    return j + 1;
                } else if (c === '$' && src.charAt(j + 1) === '{') {
                    j = skipExpression(j + 2);
                } else {
                    j++;
                }
            }
            return n;
        }
        // Skips the expression of a ${} up to and past its closing brace.
        function skipExpression(at) {
            var inner = tokenizeFrom(at, true);
            return inner;
        }
        function tokenizeFrom(start, untilBrace) {
            var saved = tokens;
            var savedNewline = newline;
            if (untilBrace)
                tokens = [];
            i = start;
            var depth = 0;
            while (i < n) {
                var c = src.charAt(i);
                var code = src.charCodeAt(i);
                if (c === '\n' || c === '\r' || code === 0x2028 || code === 0x2029) {
                    newline = true;
                    i++;
                } else if (c === ' ' || c === '\t' || code === 0xfeff || code === 0xa0 || code === 0x0b || code === 0x0c) {
                    i++;
                } else if (c === '/' && src.charAt(i + 1) === '/') {
                    while (i < n && src.charAt(i) !== '\n')
                        i++;
                } else if (c === '/' && src.charAt(i + 1) === '*') {
                    var close = src.indexOf('*/', i + 2);
                    var end = close === -1 ? n : close + 2;
                    if (src.substring(i, end).indexOf('\n') !== -1)
                        newline = true;
                    i = end;
                } else if (c === '"' || c === "'") {
                    var s = i;
                    i = skipString(i);
                    push('s', s, i);
                } else if (c === '`') {
                    var t = i;
                    var savedTokens = tokens;
                    var here = i;
                    i = skipTemplate(here);
                    tokens = savedTokens;
                    push('q', t, i);
                } else if (c === '/' && regexAllowed()) {
                    var r = i;
                    var j = i + 1;
                    var inClass = false;
                    while (j < n) {
                        var ch = src.charAt(j);
                        if (ch === '\\')
                            j += 2;
                        else if (ch === '[')
                            inClass = true, j++;
                        else if (ch === ']')
                            inClass = false, j++;
                        else if (ch === '/' && !inClass)
                            break;
                        else if (ch === '\n')
                            break;
                        else
                            j++;
                    }
                    j++;
                    while (j < n && /[a-z]/i.test(src.charAt(j)))
                        j++;
                    i = j;
                    push('r', r, i);
                } else if (/[0-9]/.test(c) || (c === '.' && /[0-9]/.test(src.charAt(i + 1)))) {
                    var d = i;
                    while (i < n && /[0-9a-zA-Z_.]/.test(src.charAt(i))) {
                        if ((src.charAt(i) === 'e' || src.charAt(i) === 'E') && /[+-]/.test(src.charAt(i + 1))
                            && !/^0[xXbBoO]/.test(src.substring(d, d + 2)))
                            i++;
                        i++;
                    }
                    push('d', d, i);
                } else if (/[A-Za-z_$\\]/.test(c) || code > 0x7f) {
                    var a = i;
                    while (i < n) {
                        var k = src.charAt(i);
                        var kc = src.charCodeAt(i);
                        if (/[A-Za-z0-9_$]/.test(k) || (kc > 0x7f && kc !== 0x2028 && kc !== 0x2029 && kc !== 0xa0 && kc !== 0xfeff))
                            i++;
                        else if (k === '\\')
                            i += 2;
                        else
                            break;
                    }
                    push('n', a, i);
                } else {
                    var p = i;
                    var three = src.substr(i, 4);
                    var m = /^(>>>=|\.\.\.|===|!==|\*\*=|<<=|>>=|>>>|&&=|\|\|=|\?\?=|=>|==|!=|<=|>=|&&|\|\||\?\?|\?\.|\+\+|--|\+=|-=|\*=|\/=|%=|&=|\|=|\^=|\*\*|<<|>>)/.exec(three);
                    i += m ? m[0].length : 1;
                    var v = src.substring(p, i);
                    if (untilBrace) {
                        if (v === '{')
                            depth++;
                        else if (v === '}') {
                            if (depth === 0) {
                                tokens = saved;
                                newline = savedNewline;
                                return i;
                            }
                            depth--;
                        }
                    }
                    push('p', p, i);
                }
            }
            if (untilBrace) {
                tokens = saved;
                newline = savedNewline;
            }
            return i;
        }
        tokenizeFrom(0, false);
        return tokens;
    }

    function stringValue(token) {
        // A module specifier is a plain string literal: its escapes are those of JSON, mostly.
        var text = token.v;
        var body = text.substring(1, text.length - 1);
        try {
            return JSON.parse('"' + body.replace(/\\'/g, "'").replace(/"/g, '\\"').replace(/\\\\"/g, '\\"') + '"');
        } catch (e) {
            return body;
        }
    }

    function syntaxError(message, url) {
        return new SyntaxError(message + ' (' + url + ')');
    }

    // An identifier's text with its \u escapes decoded.
    function identifierName(text) {
        if (text.indexOf('\\') === -1)
            return text;
        return text.replace(/\\u(?:\{([0-9a-fA-F]+)\}|([0-9a-fA-F]{4}))/g, function (all, braced, four) {
            var code = parseInt(braced || four, 16);
            return code <= 0x10ffff ? String.fromCodePoint(code) : all;
        });
    }

    // Names for the rewriter's own bindings that the module's text never mentions, escaped or
    // not, so that it can neither read nor redeclare them.
    function hiddenNames(src, tokens) {
        var used = Object.create(null);
        tokens.forEach(function (token) {
            if (token.t === 'n')
                used[identifierName(token.v)] = true;
        });
        var names = {};
        ['exports', 'dynamicImport', 'meta', 'read', 'scope', 'default'].forEach(function (role) {
            var name = '$vesko_' + role;
            for (var n = 1; used[name] || src.indexOf(name) !== -1; n++)
                name = '$vesko_' + role + n;
            used[name] = true;
            names[role] = name;
        });
        return names;
    }

    var kAssignment = /^(=|\+=|-=|\*=|\/=|%=|\*\*=|<<=|>>=|>>>=|&=|\|=|\^=|&&=|\|\|=|\?\?=)$/;

    // Reads the module text `src` of `url`: {body (the text with its import and export
    // statements cut), requests: [specifier], imports: [{local, request, name ('*' for the
    // namespace)}], exports: [{exported, local}], reexports: [{request, name ('*' all),
    // exported}], assigned: the names the text assigns anywhere, names: the hidden names}.
    // generate() makes the code.
    function rewrite(src, url) {
        var tokens = tokenize(src);
        var hidden = hiddenNames(src, tokens);
        var cuts = []; // [start, end, replacement]
        var requests = [];
        var imports = [];
        var exports = [];
        var reexports = [];
        // Names assigned anywhere in the text (but in the first declarator of a declaration),
        // whatever binding they name: an export of one of them can change after its module ran.
        var assigned = Object.create(null);
        var depth = 0;

        function request(specifier) {
            var index = requests.indexOf(specifier);
            if (index === -1) {
                requests.push(specifier);
                index = requests.length - 1;
            }
            return index;
        }
        function cut(start, end, replacement) {
            cuts.push([start, end, replacement]);
        }
        function is(k, type, value) {
            var token = tokens[k];
            return !!token && token.t === type && (value === undefined || token.v === value);
        }
        // The end of a statement that ends at token k: past a following ";".
        function statementEnd(k) {
            return is(k + 1, 'p', ';') ? k + 1 : k;
        }
        // Skips an import attributes clause ("with {...}" or "assert {...}") after token k.
        function skipAttributes(k) {
            if ((is(k + 1, 'n', 'with') || is(k + 1, 'n', 'assert')) && is(k + 2, 'p', '{') && !tokens[k + 1].nl) {
                var j = k + 3;
                while (j < tokens.length && !is(j, 'p', '}'))
                    j++;
                return j;
            }
            return k;
        }
        // Reads "{ a, b as c, default as d, 'str' as e }" from token k ("{"); calls add(name, alias);
        // returns the index of "}".
        function readList(k, add) {
            var j = k + 1;
            while (j < tokens.length && !is(j, 'p', '}')) {
                if (is(j, 'p', ',')) {
                    j++;
                    continue;
                }
                var name = tokens[j].t === 's' ? stringValue(tokens[j]) : tokens[j].v;
                var alias = name;
                if (is(j + 1, 'n', 'as')) {
                    alias = tokens[j + 2].t === 's' ? stringValue(tokens[j + 2]) : tokens[j + 2].v;
                    j += 3;
                } else {
                    j++;
                }
                add(name, alias);
            }
            return j;
        }
        // Names bound by a declaration's binding pattern starting at token k; returns the index
        // after the pattern.
        function readPattern(k, names) {
            if (is(k, 'n')) {
                names.push(tokens[k].v);
                return k + 1;
            }
            var open = tokens[k].v;
            var close = open === '{' ? '}' : ']';
            var j = k + 1;
            while (j < tokens.length && !is(j, 'p', close)) {
                if (is(j, 'p', '{') || is(j, 'p', '[')) {
                    j = readPattern(j, names);
                    continue;
                }
                if (is(j, 'n') && (is(j + 1, 'p', ',') || is(j + 1, 'p', close) || is(j + 1, 'p', '='))
                    && !is(j - 1, 'p', '.')) {
                    names.push(tokens[j].v);
                }
                if (is(j, 'p', '=')) {
                    // Skips a default value.
                    var level = 0;
                    j++;
                    while (j < tokens.length) {
                        var v = tokens[j].t === 'p' ? tokens[j].v : '';
                        if (level === 0 && (v === ',' || v === close))
                            break;
                        if (v === '(' || v === '[' || v === '{')
                            level++;
                        else if (v === ')' || v === ']' || v === '}')
                            level--;
                        j++;
                    }
                    continue;
                }
                j++;
            }
            return j + 1;
        }
        // The declarators of "const a = 1, {b} = c" from token k (after the keyword); returns
        // the index of the last token of the declaration.
        function readDeclarators(k, names) {
            var j = k;
            for (;;) {
                j = readPattern(j, names);
                if (!is(j, 'p', '='))
                    return j - 1;
                j++;
                var level = 0;
                while (j < tokens.length) {
                    var token = tokens[j];
                    var v = token.t === 'p' ? token.v : '';
                    if (level === 0 && (v === ',' || v === ';'))
                        break;
                    if (level === 0 && token.nl && j > k && token.t === 'n'
                        && /^(export|import|const|let|var|function|class|async)$/.test(token.v)
                        && !(tokens[j - 1].t === 'p' && /^[=+\-*\/%&|^!~?:,(\[{.<>]/.test(tokens[j - 1].v)))
                        return j - 1;
                    if (level === 0 && v === '}')
                        return j - 1;
                    if (v === '(' || v === '[' || v === '{')
                        level++;
                    else if (v === ')' || v === ']' || v === '}')
                        level--;
                    j++;
                }
                if (!is(j, 'p', ','))
                    return j - 1;
                j++;
            }
        }

        for (var k = 0; k < tokens.length; k++) {
            var token = tokens[k];
            if (token.t === 'p') {
                if (token.v === '{' || token.v === '(' || token.v === '[')
                    depth++;
                else if (token.v === '}' || token.v === ')' || token.v === ']')
                    depth--;
                continue;
            }
            if (token.t !== 'n')
                continue;
            var afterDot = k > 0 && is(k - 1, 'p', '.') || is(k - 1, 'p', '?.');
            if (!afterDot) {
                var following = tokens[k + 1];
                var before = tokens[k - 1];
                if (following && following.t === 'p'
                    && (following.v === '++' || following.v === '--'
                        || (kAssignment.test(following.v)
                            && !(before && before.t === 'n' && /^(const|let|var)$/.test(before.v))))
                    || before && before.t === 'p' && (before.v === '++' || before.v === '--'))
                    assigned[identifierName(token.v)] = true;
            }
            if (token.v === 'import' && !afterDot) {
                if (is(k + 1, 'p', '(')) {
                    cut(token.s, token.e, hidden.dynamicImport);
                    continue;
                }
                if (is(k + 1, 'p', '.') && is(k + 2, 'n', 'meta')) {
                    cut(token.s, tokens[k + 2].e, hidden.meta);
                    k += 2;
                    continue;
                }
                if (depth !== 0)
                    continue;
                // A static import.
                var j = k + 1;
                var bindings = [];
                if (is(j, 's')) {
                    request(stringValue(tokens[j]));
                    j = skipAttributes(j);
                    cut(token.s, tokens[statementEnd(j)].e, '');
                    k = statementEnd(j);
                    continue;
                }
                if (is(j, 'n') && tokens[j].v !== 'from' || (is(j, 'n', 'from') && is(j + 1, 'n', 'from'))) {
                    bindings.push({ local: tokens[j].v, name: 'default' });
                    j++;
                    if (is(j, 'p', ','))
                        j++;
                }
                if (is(j, 'p', '*') && is(j + 1, 'n', 'as')) {
                    bindings.push({ local: tokens[j + 2].v, name: '*' });
                    j += 3;
                } else if (is(j, 'p', '{')) {
                    j = readList(j, function (name, alias) {
                        bindings.push({ local: alias, name: name });
                    }) + 1;
                }
                if (!is(j, 'n', 'from') || !is(j + 1, 's'))
                    throw syntaxError('Unexpected import', url);
                var index = request(stringValue(tokens[j + 1]));
                bindings.forEach(function (binding) {
                    imports.push({ local: binding.local, request: index, name: binding.name });
                });
                j = skipAttributes(j + 1);
                cut(token.s, tokens[statementEnd(j)].e, '');
                k = statementEnd(j);
                continue;
            }
            if (token.v !== 'export' || depth !== 0 || afterDot)
                continue;
            var next = tokens[k + 1];
            if (!next)
                throw syntaxError('Unexpected end after export', url);
            if (next.t === 'n' && next.v === 'default') {
                var what = tokens[k + 2];
                var isAsync = what && what.v === 'async' && is(k + 3, 'n', 'function') && !tokens[k + 3].nl;
                var declaration = what && what.t === 'n' && (what.v === 'function' || what.v === 'class' || isAsync);
                if (declaration) {
                    var nameAt = k + 3 + (isAsync ? 1 : 0);
                    if (is(nameAt, 'p', '*'))
                        nameAt++;
                    if (is(nameAt, 'n') && !(what.v === 'class' && tokens[nameAt].v === 'extends')) {
                        cut(token.s, what.s, '');
                        exports.push({ exported: 'default', local: tokens[nameAt].v });
                        k++;
                        continue;
                    }
                }
                // A binding of its own, in its dead zone until the statement runs.
                cut(token.s, next.e, 'let ' + hidden['default'] + ' =');
                exports.push({ exported: 'default', local: hidden['default'], anonymous: true });
                k++;
                continue;
            }
            if (next.t === 'p' && next.v === '{') {
                var listed = [];
                var end = readList(k + 1, function (name, alias) {
                    listed.push({ name: name, alias: alias });
                });
                if (is(end + 1, 'n', 'from') && is(end + 2, 's')) {
                    var from = request(stringValue(tokens[end + 2]));
                    listed.forEach(function (item) {
                        reexports.push({ request: from, name: item.name, exported: item.alias });
                    });
                    end = skipAttributes(end + 2);
                } else {
                    listed.forEach(function (item) {
                        exports.push({ exported: item.alias, local: item.name });
                    });
                }
                cut(token.s, tokens[statementEnd(end)].e, '');
                k = statementEnd(end);
                continue;
            }
            if (next.t === 'p' && next.v === '*') {
                var exported = null;
                var at = k + 2;
                if (is(at, 'n', 'as')) {
                    exported = tokens[at + 1].t === 's' ? stringValue(tokens[at + 1]) : tokens[at + 1].v;
                    at += 2;
                }
                if (!is(at, 'n', 'from') || !is(at + 1, 's'))
                    throw syntaxError('Unexpected export *', url);
                reexports.push({ request: request(stringValue(tokens[at + 1])), name: '*', exported: exported });
                var stop = skipAttributes(at + 1);
                cut(token.s, tokens[statementEnd(stop)].e, '');
                k = statementEnd(stop);
                continue;
            }
            if (next.t === 'n' && (next.v === 'const' || next.v === 'let' || next.v === 'var')) {
                var names = [];
                readDeclarators(k + 2, names);
                names.forEach(function (name) {
                    exports.push({ exported: name, local: name });
                });
                cut(token.s, next.s, '');
                continue;
            }
            if (next.t === 'n' && (next.v === 'function' || next.v === 'class' || next.v === 'async')) {
                var at2 = k + 2 + (next.v === 'async' ? 1 : 0);
                if (is(at2, 'p', '*'))
                    at2++;
                if (!is(at2, 'n'))
                    throw syntaxError('Unexpected export', url);
                exports.push({ exported: tokens[at2].v, local: tokens[at2].v });
                cut(token.s, next.s, '');
                continue;
            }
            throw syntaxError('Unexpected token after export', url);
        }

        // Rebuilds the text: each cut keeps the line breaks it removes, so lines stay where
        // they were.
        cuts.sort(function (a, b) {
            return a[0] - b[0];
        });
        var out = '';
        var position = 0;
        cuts.forEach(function (item) {
            out += src.substring(position, item[0]) + item[2];
            out += src.substring(item[0], item[1]).replace(/[^\n]/g, '');
            position = item[1];
        });
        out += src.substring(position);

        return {
            body: out, requests: requests, imports: imports, exports: exports, reexports: reexports,
            assigned: assigned, names: hidden
        };
    }

    // The code of a module read by rewrite(): an expression whose value, called with the
    // loader's functions, is the module's async generator function. `live(binding)` tells the
    // imports read through the scope object from those read once.
    function generate(rewritten, live) {
        var names = rewritten.names;
        var getters = rewritten.exports.map(function (e) {
            return JSON.stringify(e.exported) + ': function () { return ' + e.local + '; }';
        });
        var once = '';
        var anyLive = false;
        rewritten.imports.forEach(function (binding) {
            if (live(binding))
                anyLive = true;
            else
                once += 'const ' + binding.local + ' = ' + names.read + '(' + binding.request + ', '
                    + JSON.stringify(binding.name) + ');';
        });
        // The scope object only when some import is live: names looked up through it cost more.
        // Everything up to the module's own text stays on its first line.
        return '(function (' + [names.exports, names.dynamicImport, names.meta, names.read, names.scope].join(', ')
            + ') { ' + (anyLive ? 'with (' + names.scope + ') ' : '') + '{ return async function* () { \'use strict\'; '
            + names.exports + '({' + getters.join(', ') + '}); yield; ' + once + rewritten.body + '\n}; } })';
    }

    // ---- Import maps and resolution ----

    var importMap = { imports: {}, scopes: {} };
    var importMapRead = false;

    function readImportMaps() {
        if (importMapRead)
            return;
        importMapRead = true;
        // A worker has no document, so no import map.
        if (!global.document)
            return;
        var scripts = global.document.getElementsByTagName('script');
        for (var i = 0; i < scripts.length; i++) {
            var type = scripts[i].getAttribute('type');
            if (type === null || String(type).trim().toLowerCase() !== 'importmap')
                continue;
            var text = scripts[i].innerText || '';
            var parsed;
            try {
                parsed = JSON.parse(text);
            } catch (e) {
                wg.reportLater(new SyntaxError('The import map is not valid JSON: ' + e.message));
                continue;
            }
            var base = global.document.baseURI;
            addMappings(importMap.imports, parsed && parsed.imports, base);
            var scopes = parsed && parsed.scopes;
            if (scopes && typeof scopes === 'object') {
                Object.keys(scopes).forEach(function (scope) {
                    var scopeUrl;
                    try {
                        scopeUrl = new global.URL(scope, base).href;
                    } catch (e) {
                        return;
                    }
                    importMap.scopes[scopeUrl] = importMap.scopes[scopeUrl] || {};
                    addMappings(importMap.scopes[scopeUrl], scopes[scope], base);
                });
            }
        }
    }

    function addMappings(target, mappings, base) {
        if (!mappings || typeof mappings !== 'object')
            return;
        Object.keys(mappings).forEach(function (key) {
            var value = mappings[key];
            if (typeof value !== 'string')
                return;
            try {
                var address = new global.URL(value, base).href;
                if (key.charAt(key.length - 1) === '/' && address.charAt(address.length - 1) !== '/')
                    return;
                target[normalKey(key, base)] = address;
            } catch (e) {
                // A mapping to no URL is left out.
            }
        });
    }

    function urlLike(specifier) {
        return /^(\/|\.\/|\.\.\/)/.test(specifier);
    }

    function normalKey(key, base) {
        if (urlLike(key)) {
            try {
                return new global.URL(key, base).href;
            } catch (e) {
                return key;
            }
        }
        return key;
    }

    function matchMap(map, key) {
        if (Object.prototype.hasOwnProperty.call(map, key))
            return map[key];
        var best = null;
        Object.keys(map).forEach(function (prefix) {
            if (prefix.charAt(prefix.length - 1) === '/' && key.indexOf(prefix) === 0
                && (best === null || prefix.length > best.length))
                best = prefix;
        });
        return best === null ? null : map[best] + key.substring(best.length);
    }

    function resolve(specifier, referrer) {
        readImportMaps();
        specifier = String(specifier);
        var key = specifier;
        var asUrl = null;
        if (urlLike(specifier)) {
            asUrl = new global.URL(specifier, referrer).href;
            key = asUrl;
        } else {
            try {
                asUrl = new global.URL(specifier).href;
                key = asUrl;
            } catch (e) {
                // A bare name: only the import map knows it.
            }
        }
        var scopes = Object.keys(importMap.scopes).filter(function (scope) {
            return referrer.indexOf(scope) === 0;
        }).sort(function (a, b) {
            return b.length - a.length;
        });
        for (var i = 0; i < scopes.length; i++) {
            var scoped = matchMap(importMap.scopes[scopes[i]], key);
            if (scoped !== null)
                return scoped;
        }
        var mapped = matchMap(importMap.imports, key);
        if (mapped !== null)
            return mapped;
        if (asUrl !== null)
            return asUrl;
        throw new TypeError('Failed to resolve module specifier "' + specifier
            + '". Relative references must start with either "/", "./", or "../".');
    }

    // ---- The loader ----

    // URL -> module record {url, namespace, ready (promise of the record with its
    // dependencies loaded), evaluated (promise), state}.
    var modules = Object.create(null);

    function makeNamespace() {
        var namespace = Object.create(null);
        if (typeof Symbol === 'function' && Symbol.toStringTag)
            Object.defineProperty(namespace, Symbol.toStringTag, { value: 'Module' });
        return namespace;
    }

    function exportOn(namespace, name, getter) {
        Object.defineProperty(namespace, name, { enumerable: true, configurable: true, get: getter });
    }

    // Through the runtime's own fetch: a page that wraps window.fetch does not see the
    // loader's requests.
    function fetchText(url) {
        return wg.fetchAs('script', url).then(function (response) {
            if (!response.ok)
                throw new TypeError('Failed to fetch the module ' + url + ' (status ' + response.status + ')');
            return response.text();
        });
    }

    // Fetches and reads the module at `url` (or of `text` for an inline module); the promise
    // gives its record once its own text is read, without waiting for its imports.
    function fetchModule(url, text) {
        var existing = modules[url];
        if (existing)
            return existing.fetched;
        var record = { url: url, namespace: makeNamespace(), deps: [], reexports: [], getters: null, state: 'fetching' };
        modules[url] = record;
        var source = text !== undefined ? Promise.resolve(text) : fetchText(url);
        record.fetched = source.then(function (src) {
            var rewritten = rewrite(src, url);
            record.rewritten = rewritten;
            rewritten.exports.forEach(function (e) {
                exportOn(record.namespace, e.exported, function () {
                    // Before the module is made there is no binding yet.
                    var value = record.getters ? record.getters[e.exported]() : undefined;
                    // An anonymous default function or class is named "default", not by the
                    // binding that holds it.
                    if (e.anonymous && typeof value === 'function' && value.name === e.local)
                        Object.defineProperty(value, 'name', { value: 'default', configurable: true });
                    return value;
                });
            });
            record.deps = rewritten.requests.map(function (specifier) {
                return resolve(specifier, url);
            });
            record.reexports = rewritten.reexports;
            record.state = 'fetched';
            return record;
        }, function (error) {
            // A module that failed can be asked for again.
            delete modules[url];
            throw error;
        });
        return record.fetched;
    }

    // Fetches the module with everything it imports, then links the graph (re-exports first,
    // imported modules first) and makes every module of it not made yet.
    function load(url, text) {
        var seen = Object.create(null);
        function walk(target, body) {
            if (seen[target])
                return Promise.resolve();
            seen[target] = true;
            return fetchModule(target, body).then(function (record) {
                return Promise.all(record.deps.map(function (dep) {
                    return walk(dep);
                }));
            });
        }
        return walk(url, text).then(function () {
            var linked = Object.create(null);
            var order = [];
            (function linkAll(target) {
                if (linked[target])
                    return;
                linked[target] = true;
                var record = modules[target];
                record.deps.forEach(linkAll);
                if (!record.linked) {
                    record.linked = true;
                    link(record);
                }
                order.push(record);
            })(url);
            var cyclic = modulesInCycles(order);
            order.forEach(function (record) {
                if (record.error)
                    throw record.error;
                if (!record.generator) {
                    try {
                        instantiate(record, cyclic);
                    } catch (e) {
                        record.error = e;
                        throw e;
                    }
                }
            });
            return modules[url];
        });
    }

    // The modules of `records` that are part of a cycle of imports (a module importing itself
    // too), by URL: Tarjan's strongly connected components.
    function modulesInCycles(records) {
        var index = 0;
        var state = Object.create(null);
        var stack = [];
        var cyclic = Object.create(null);
        function visit(record) {
            var mine = { index: index, low: index, onStack: true };
            index++;
            state[record.url] = mine;
            stack.push(record);
            record.deps.forEach(function (dep) {
                var other = state[dep];
                if (!other) {
                    visit(modules[dep]);
                    mine.low = Math.min(mine.low, state[dep].low);
                } else if (other.onStack) {
                    mine.low = Math.min(mine.low, other.index);
                }
                if (dep === record.url)
                    cyclic[record.url] = true;
            });
            if (mine.low === mine.index) {
                var component = [];
                var member;
                do {
                    member = stack.pop();
                    state[member.url].onStack = false;
                    component.push(member);
                } while (member !== record);
                if (component.length > 1) {
                    component.forEach(function (m) {
                        cyclic[m.url] = true;
                    });
                }
            }
        }
        records.forEach(function (record) {
            if (!state[record.url])
                visit(record);
        });
        return cyclic;
    }

    // Whether the binding `name` exported by `record` may change after the module ran: a local
    // binding the module's text assigns, or one it imports or re-exports from such a binding.
    function exportMayChange(record, name, seen) {
        seen = seen || [];
        var key = record.url + '\n' + name;
        if (seen.indexOf(key) !== -1)
            return true;
        seen.push(key);
        var rewritten = record.rewritten;
        var own = rewritten.exports.filter(function (e) {
            return e.exported === name;
        })[0];
        if (own) {
            var imported = rewritten.imports.filter(function (binding) {
                return binding.local === own.local;
            })[0];
            if (!imported)
                return !!rewritten.assigned[own.local];
            return imported.name !== '*' && exportMayChange(modules[record.deps[imported.request]], imported.name, seen);
        }
        var named = rewritten.reexports.filter(function (item) {
            return item.exported === name;
        })[0];
        if (named)
            return named.name !== '*' && exportMayChange(modules[record.deps[named.request]], named.name, seen);
        if (name !== 'default') {
            var stars = rewritten.reexports.filter(function (item) {
                return item.name === '*' && item.exported === null;
            });
            for (var i = 0; i < stars.length; i++) {
                var dep = modules[record.deps[stars[i].request]];
                if (Object.prototype.hasOwnProperty.call(dep.namespace, name))
                    return exportMayChange(dep, name, seen);
            }
        }
        return true;
    }

    // Gives the namespace of `record` the names it re-exports from the modules it imports.
    function link(record) {
        record.reexports.forEach(function (item) {
            var dep = modules[record.deps[item.request]];
            if (item.name === '*' && item.exported === null) {
                // Every name but "default", unless the module has its own.
                Object.keys(dep.namespace).forEach(function (name) {
                    if (name !== 'default' && !Object.prototype.hasOwnProperty.call(record.namespace, name)) {
                        exportOn(record.namespace, name, function () {
                            return dep.namespace[name];
                        });
                    }
                });
                return;
            }
            exportOn(record.namespace, item.exported, item.name === '*' ? function () {
                return dep.namespace;
            } : function () {
                return dep.namespace[item.name];
            });
        });
    }

    // Makes the module's function and starts it: its exports' getters are there from now on,
    // before any module of the graph runs. `cyclic` names the modules in cycles: all their
    // imports are live, since other modules of the cycle may call into them before the modules
    // they import ran.
    function instantiate(record, cyclic) {
        var rewritten = record.rewritten;
        var url = record.url;
        function read(index, name) {
            var dep = modules[record.deps[index]];
            return name === '*' ? dep.namespace : dep.namespace[name];
        }
        var scope = Object.create(null);
        function live(binding) {
            return !!cyclic[url] || (binding.name !== '*'
                && exportMayChange(modules[record.deps[binding.request]], binding.name));
        }
        rewritten.imports.forEach(function (binding) {
            var dep = modules[record.deps[binding.request]];
            if (binding.name !== '*' && !(binding.name in dep.namespace))
                throw new SyntaxError("The requested module '" + record.deps[binding.request]
                    + "' does not provide an export named '" + binding.name + "'");
            if (live(binding)) {
                Object.defineProperty(scope, binding.local, {
                    get: function () {
                        return read(binding.request, binding.name);
                    }
                });
            }
        });
        var factory = (0, eval)(generate(rewritten, live) + '\n//# sourceURL=' + url);
        var body = factory(function (getters) {
            record.getters = getters;
        }, function (specifier) {
            return importModule(specifier, url);
        }, { url: url, resolve: function (specifier) {
            return resolve(specifier, url);
        } }, read, scope);
        record.generator = body();
        // Runs to the first yield: the getters are handed over.
        record.generator.next();
        record.state = 'linked';
    }

    // Runs the module after the modules it imports; each module runs once. A module met again
    // among the modules whose imports are running (a cycle) counts as run. `path` holds those.
    function evaluate(record, path) {
        path = path || [];
        if (path.indexOf(record) !== -1)
            return Promise.resolve();
        if (record.evaluated)
            return record.evaluated;
        var inner = path.concat([record]);
        var chain = Promise.resolve();
        record.deps.forEach(function (dep) {
            chain = chain.then(function () {
                return evaluate(modules[dep], inner);
            });
        });
        record.evaluated = chain.then(function () {
            return record.generator.next();
        });
        return record.evaluated;
    }

    function importModule(specifier, referrer) {
        var url;
        try {
            url = resolve(specifier, referrer);
        } catch (e) {
            return Promise.reject(e);
        }
        return load(url).then(function (record) {
            return evaluate(record).then(function () {
                return record.namespace;
            });
        });
    }

    var inlineCount = 0;

    // Runs one module script element; the promise settles when it has run or failed.
    // `src` and `text` are what a script set on an element it made, if anything.
    function runModuleScript(element, src, text) {
        // A child window's module script resolves against its own document.
        var frameDocument = wg.frameDocumentOf ? wg.frameDocumentOf(element) : null;
        var base = (frameDocument || global.document).baseURI;
        if (src === undefined || src === null || src === '')
            src = element.getAttribute('src');
        var started;
        if (src !== null) {
            try {
                started = importModule(new global.URL(src, base).href, base);
            } catch (e) {
                started = Promise.reject(e);
            }
        } else {
            inlineCount++;
            var url = base.replace(/#.*$/, '') + '#module-' + inlineCount;
            started = load(url, text !== undefined ? text : element.innerText || '').then(evaluate);
        }
        return started.then(function () {
            if (src !== null)
                wg.dispatch(element, new Event('load'));
        }, function (error) {
            wg.reportLater(error);
            if (src !== null)
                wg.dispatch(element, new Event('error'));
        });
    }

    wg.importModule = importModule;

    // import() in a classic script: the engine's own rejects every one, so the runtime hands a
    // classic script whose text may hold one (a quick look natively) to this rewrite first. Each
    // `import(` becomes a call of the loader with the script's URL as the referrer; the script's
    // other text, and its lines, stay as they are. Null when there is nothing to rewrite.
    var kClassicImport = '$vesko_import';
    Object.defineProperty(global, kClassicImport, {
        value: function (referrer) {
            return function (specifier) {
                try {
                    return importModule(String(specifier), referrer);
                } catch (e) {
                    return Promise.reject(e);
                }
            };
        }
    });
    // Whether the parenthesis at `open` closes into a body: `import(t) { ... }` is a method of a
    // class or an object named import, not a call.
    function definesMethod(tokens, open) {
        var depth = 0;
        for (var k = open; k < tokens.length; k++) {
            if (tokens[k].t !== 'p')
                continue;
            if (tokens[k].v === '(')
                ++depth;
            else if (tokens[k].v === ')' && --depth === 0) {
                var next = tokens[k + 1];
                return !!next && next.t === 'p' && next.v === '{';
            }
        }
        return false;
    }
    native.rewriteClassicImports = function (src, url) {
        src = String(src);
        // A script a page added inline has no URL of its own: it imports from the document's.
        var referrer = String(url);
        if (!/^[a-z][a-z0-9+.\-]*:/i.test(referrer))
            referrer = (global.document && global.document.baseURI) || global.location.href;
        var tokens = tokenize(src);
        var out = '';
        var from = 0;
        for (var k = 0; k + 1 < tokens.length; k++) {
            var token = tokens[k];
            if (token.t !== 'n' || token.v !== 'import' || tokens[k + 1].t !== 'p' || tokens[k + 1].v !== '(')
                continue;
            var before = tokens[k - 1];
            if (before && before.t === 'p' && (before.v === '.' || before.v === '?.'))
                continue;
            if (definesMethod(tokens, k + 1))
                continue;
            out += src.substring(from, token.s) + kClassicImport + '(' + JSON.stringify(referrer) + ')';
            from = token.e;
        }
        return from ? out + src.substring(from) : null;
    };
    // A module worker's entry: the module of `text` at `url` with its graph, fetched and made
    // (wg.loadModule), then run (wg.evaluateModule).
    wg.loadModule = load;
    wg.evaluateModule = function (record) {
        return evaluate(record);
    };
    // The rewriter as a whole, for tests: the reading and the code with every import read
    // once and with every import live.
    wg.rewriteModule = function (src, url) {
        var rewritten = rewrite(src, url);
        rewritten.code = generate(rewritten, function () {
            return false;
        });
        rewritten.liveCode = generate(rewritten, function () {
            return true;
        });
        return rewritten;
    };

    // The page's module scripts, then the events of the end of the parse.
    var onHtmlLoaded = native.onHtmlLoaded;
    native.onHtmlLoaded = function () {
        var document = global.document;
        var scripts = document.getElementsByTagName('script').filter(function (element) {
            var type = element.getAttribute('type');
            return type !== null && String(type).trim().toLowerCase() === 'module';
        });
        if (!scripts.length) {
            onHtmlLoaded.apply(native, arguments);
            return;
        }
        document.readyState = 'interactive';
        var chain = Promise.resolve();
        scripts.forEach(function (element) {
            chain = chain.then(function () {
                return runModuleScript(element);
            });
        });
        chain.then(function () {
            onHtmlLoaded.call(native);
        });
    };

    // A module script a page adds runs when it joins the document.
    wg.runModuleScript = runModuleScript;
})(this, vesko_native);
