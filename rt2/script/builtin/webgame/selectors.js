// Selectors (https://dom.spec.whatwg.org/#scope-match-a-selectors-string) over the node tree:
// querySelector and querySelectorAll on elements (and, through them, on fragments), matches and
// closest, and the document's own for selectors beyond an id, a tag or one class.
// AD-HOC: the selectors games and engines write: type and universal selectors, ids, classes,
// attribute tests ([a], =, ~=, |=, ^=, $=, *=, with an "i" flag), :first-child, :last-child,
// :only-child, :not() of a compound selector, the four combinators, and lists. Anything else is a
// SyntaxError, as for a selector a browser does not know.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    var NativeElement = native.HTMLElement;
    if (!NativeElement)
        return;

    function syntaxError(method, owner, selector) {
        return wg.domException('SyntaxError', "Failed to execute '" + method + "' on '" + owner + "': '" + selector
            + "' is not a valid selector.");
    }

    // ---- Parsing: a list of complex selectors, each compounds joined by combinators ----

    var IDENT = /^-?(?:[A-Za-z_\u0080-\uffff]|\\.)(?:[\w\-\u0080-\uffff]|\\.)*/;

    function unescape(text) {
        return text.replace(/\\([0-9a-fA-F]{1,6}\s?|[\s\S])/g, function (whole, escaped) {
            if (/^[0-9a-fA-F]/.test(escaped)) {
                var code = parseInt(escaped, 16);
                return code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) ? String.fromCodePoint(code)
                                                                                          : '\ufffd';
            }
            return escaped;
        });
    }

    // Returns [[compound, combinator, compound, ...], ...] or null when the text is no selector.
    function parse(text) {
        var at = 0;
        function skipSpace() {
            var start = at;
            while (at < text.length && /[\t\n\f\r ]/.test(text.charAt(at)))
                at++;
            return at > start;
        }
        function ident() {
            var match = IDENT.exec(text.substring(at));
            if (!match)
                return null;
            at += match[0].length;
            return unescape(match[0]);
        }
        function compound(nested) {
            var parts = [];
            var start = at;
            if (text.charAt(at) === '*') {
                at++;
            } else {
                var tag = ident();
                if (tag !== null)
                    parts.push({ kind: 'tag', name: tag.toLowerCase() });
            }
            for (;;) {
                var c = text.charAt(at);
                if (c === '#') {
                    at++;
                    var id = ident();
                    if (id === null)
                        return null;
                    parts.push({ kind: 'id', name: id });
                } else if (c === '.') {
                    at++;
                    var name = ident();
                    if (name === null)
                        return null;
                    parts.push({ kind: 'class', name: name });
                } else if (c === '[') {
                    at++;
                    skipSpace();
                    var attribute = ident();
                    if (attribute === null)
                        return null;
                    skipSpace();
                    var test = { kind: 'attribute', name: attribute.toLowerCase(), op: '', value: '', fold: false };
                    var op = /^([~|^$*]?=)/.exec(text.substring(at));
                    if (op) {
                        at += op[0].length;
                        skipSpace();
                        test.op = op[1];
                        var quote = text.charAt(at);
                        if (quote === '"' || quote === "'") {
                            var end = at + 1;
                            while (end < text.length && text.charAt(end) !== quote)
                                end += text.charAt(end) === '\\' ? 2 : 1;
                            if (end >= text.length)
                                return null;
                            test.value = unescape(text.substring(at + 1, end));
                            at = end + 1;
                        } else {
                            var bare = ident();
                            if (bare === null) {
                                var number = /^-?\d[\w-]*/.exec(text.substring(at));
                                if (!number)
                                    return null;
                                at += number[0].length;
                                bare = number[0];
                            }
                            test.value = bare;
                        }
                        skipSpace();
                        if (/^[iIsS](?![\w-])/.test(text.substring(at))) {
                            test.fold = text.charAt(at) === 'i' || text.charAt(at) === 'I';
                            at++;
                            skipSpace();
                        }
                    }
                    if (text.charAt(at) !== ']')
                        return null;
                    at++;
                    parts.push(test);
                } else if (c === ':' && text.charAt(at + 1) !== ':') {
                    at++;
                    var pseudo = ident();
                    if (pseudo === null)
                        return null;
                    pseudo = pseudo.toLowerCase();
                    if (pseudo === 'not' && text.charAt(at) === '(' && !nested) {
                        at++;
                        skipSpace();
                        var inner = compound(true);
                        skipSpace();
                        if (!inner || text.charAt(at) !== ')')
                            return null;
                        at++;
                        parts.push({ kind: 'not', compound: inner });
                    } else if (pseudo === 'first-child' || pseudo === 'last-child' || pseudo === 'only-child') {
                        parts.push({ kind: pseudo });
                    } else {
                        return null;
                    }
                } else {
                    break;
                }
            }
            return at > start ? parts : null;
        }
        var list = [];
        skipSpace();
        for (;;) {
            var complex = [];
            var first = compound(false);
            if (!first)
                return null;
            complex.push(first);
            for (;;) {
                var spaced = skipSpace();
                var c = text.charAt(at);
                var combinator;
                if (c === '>' || c === '+' || c === '~') {
                    combinator = c;
                    at++;
                    skipSpace();
                } else if (spaced && at < text.length && c !== ',') {
                    combinator = ' ';
                } else {
                    break;
                }
                var next = compound(false);
                if (!next)
                    return null;
                complex.push(combinator, next);
            }
            list.push(complex);
            if (at >= text.length)
                return list;
            if (text.charAt(at) !== ',')
                return null;
            at++;
            skipSpace();
        }
    }

    // ---- Matching ----

    function isElement(node) {
        return node !== null && typeof node === 'object' && node.nodeType === 1;
    }
    function parentElementOf(node) {
        var parent = node.parentNode;
        return isElement(parent) ? parent : null;
    }
    function elementSiblings(node) {
        var parent = node.parentNode;
        var list = parent && parent.childNodes ? Array.prototype.filter.call(parent.childNodes, isElement) : [node];
        return list;
    }
    function localName(element) {
        return String(element.localName || element.tagName || element.nodeName || '').toLowerCase();
    }

    function attributeMatches(element, test) {
        var value = element.getAttribute ? element.getAttribute(test.name) : null;
        if (value === null || value === undefined)
            return false;
        if (!test.op)
            return true;
        value = String(value);
        var wanted = test.value;
        if (test.fold) {
            value = value.toLowerCase();
            wanted = wanted.toLowerCase();
        }
        switch (test.op) {
        case '=':
            return value === wanted;
        case '~=':
            return wanted !== '' && !/\s/.test(wanted) && value.split(/[\t\n\f\r ]+/).indexOf(wanted) !== -1;
        case '|=':
            return value === wanted || value.indexOf(wanted + '-') === 0;
        case '^=':
            return wanted !== '' && value.indexOf(wanted) === 0;
        case '$=':
            return wanted !== '' && value.length >= wanted.length && value.lastIndexOf(wanted) === value.length - wanted.length;
        case '*=':
            return wanted !== '' && value.indexOf(wanted) !== -1;
        }
        return false;
    }

    function compoundMatches(element, parts) {
        for (var i = 0; i < parts.length; i++) {
            var part = parts[i];
            switch (part.kind) {
            case 'tag':
                if (localName(element) !== part.name)
                    return false;
                break;
            case 'id':
                if (!element.getAttribute || element.getAttribute('id') !== part.name)
                    return false;
                break;
            case 'class':
                var classes = element.getAttribute ? element.getAttribute('class') : null;
                if (classes === null || String(classes).split(/[\t\n\f\r ]+/).indexOf(part.name) === -1)
                    return false;
                break;
            case 'attribute':
                if (!attributeMatches(element, part))
                    return false;
                break;
            case 'not':
                if (compoundMatches(element, part.compound))
                    return false;
                break;
            default:
                var siblings = elementSiblings(element);
                if (part.kind !== 'last-child' && siblings[0] !== element)
                    return false;
                if (part.kind !== 'first-child' && siblings[siblings.length - 1] !== element)
                    return false;
            }
        }
        return true;
    }

    // Matches the complex selector's parts up to `index` (right to left) at `element`; `scope`
    // bounds the ancestors looked at (null: the whole tree).
    function complexMatches(element, complex, index, scope) {
        if (!compoundMatches(element, complex[index]))
            return false;
        if (index === 0)
            return true;
        var combinator = complex[index - 1];
        var candidate;
        if (combinator === '>' || combinator === ' ') {
            for (candidate = parentElementOf(element); candidate; candidate = parentElementOf(candidate)) {
                if (candidate === scope)
                    return false;
                if (complexMatches(candidate, complex, index - 2, scope))
                    return true;
                if (combinator === '>')
                    return false;
            }
            return false;
        }
        var siblings = elementSiblings(element);
        for (var at = siblings.indexOf(element) - 1; at >= 0; at--) {
            if (complexMatches(siblings[at], complex, index - 2, scope))
                return true;
            if (combinator === '+')
                return false;
        }
        return false;
    }

    function listMatches(element, list, scope) {
        for (var i = 0; i < list.length; i++) {
            if (complexMatches(element, list[i], list[i].length - 1, scope))
                return true;
        }
        return false;
    }

    // The elements under `root` (not itself) that match, in tree order; the first one only when
    // `firstOnly`. Browsers match against the whole tree, not only the part under the root.
    function select(root, list, firstOnly) {
        var found = [];
        (function walk(node) {
            var children = node.childNodes || [];
            for (var i = 0; i < children.length; i++) {
                var child = children[i];
                if (!isElement(child))
                    continue;
                if (listMatches(child, list, null)) {
                    found.push(child);
                    if (firstOnly)
                        return true;
                }
                if (walk(child))
                    return true;
            }
            return false;
        })(root);
        return found;
    }

    function parsed(selector, method, owner) {
        var text = String(selector);
        var list = parse(text);
        if (!list)
            throw syntaxError(method, owner, text);
        return list;
    }

    wg.selectorMatches = function (element, selector) {
        var list = parse(String(selector));
        return !!list && listMatches(element, list, null);
    };
    wg.selectAll = function (root, selector, method, owner) {
        return select(root, parsed(selector, method, owner), false);
    };

    var Element = global.Element || NativeElement;
    var proto = Element.prototype;
    proto.querySelectorAll = function querySelectorAll(selector) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'querySelectorAll' on 'Element': 1 argument required, but only 0 present.");
        return select(this, parsed(selector, 'querySelectorAll', 'Element'), false);
    };
    proto.querySelector = function querySelector(selector) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'querySelector' on 'Element': 1 argument required, but only 0 present.");
        return select(this, parsed(selector, 'querySelector', 'Element'), true)[0] || null;
    };
    proto.matches = function matches(selector) {
        return listMatches(this, parsed(selector, 'matches', 'Element'), null);
    };
    proto.closest = function closest(selector) {
        var list = parsed(selector, 'closest', 'Element');
        for (var node = this; node; node = parentElementOf(node)) {
            if (listMatches(node, list, null))
                return node;
        }
        return null;
    };

    // The document's: ids, tags and one class stay with the page parser's quick searches; the
    // rest walks the tree from the root element.
    var document = global.document;
    if (document && typeof document.querySelector === 'function') {
        var quickAll = document.querySelectorAll;
        var quickOne = document.querySelector;
        var quick = /^\s*(#[\w-]+|\.[\w-]+|a|audio|body|button|canvas|div|form|h[1-6]|head|html|iframe|img|input|label|li|link|main|meta|p|script|section|span|style|table|td|textarea|title|tr|ul|video)\s*$/i;
        document.querySelectorAll = function querySelectorAll(selector) {
            if (quick.test(String(selector)))
                return quickAll.call(document, selector);
            var list = parsed(selector, 'querySelectorAll', 'Document');
            var root = document.documentElement;
            if (!root)
                return [];
            var found = select(root, list, false);
            if (listMatches(root, list, null))
                found.unshift(root);
            return found;
        };
        document.querySelector = function querySelector(selector) {
            if (quick.test(String(selector)))
                return quickOne.call(document, selector);
            var list = parsed(selector, 'querySelector', 'Document');
            var root = document.documentElement;
            if (!root)
                return null;
            return listMatches(root, list, null) ? root : select(root, list, true)[0] || null;
        };
    }
})(this, vesko_native);
