// The page's style sheets as far as games size their elements with them: the rules of its
// <style> elements (selectors of tags, ids, classes, attributes, the universal selector, with
// descendant and child combinators; @media blocks), the declarations that apply to an element
// by cascade, matchMedia, and ResizeObserver.
(function (global, native) {
    'use strict';

    var wg = native._webgame;

    // ---- Media queries ----

    function lengthInPixels(text) {
        var match = /^(-?[\d.]+)\s*(px|em|rem)?$/.exec(String(text).trim());
        if (!match)
            return NaN;
        var number = parseFloat(match[1]);
        return match[2] === 'em' || match[2] === 'rem' ? number * 16 : number;
    }

    function resolutionInDppx(text) {
        var match = /^([\d.]+)\s*(dppx|x|dpi|dpcm)?$/.exec(String(text).trim());
        if (!match)
            return NaN;
        var number = parseFloat(match[1]);
        if (match[2] === 'dpi')
            return number / 96;
        if (match[2] === 'dpcm')
            return number * 2.54 / 96;
        return number;
    }

    // One "(feature: value)" of a query; unknown features match nothing, as in browsers.
    function featureMatches(feature) {
        var colon = feature.indexOf(':');
        var name = (colon === -1 ? feature : feature.substring(0, colon)).trim().toLowerCase();
        var value = colon === -1 ? null : feature.substring(colon + 1).trim().toLowerCase();
        var width = global.innerWidth, height = global.innerHeight;
        var ratio = global.devicePixelRatio || 1;
        switch (name) {
        case 'width': return lengthInPixels(value) === width;
        case 'min-width': return width >= lengthInPixels(value);
        case 'max-width': return width <= lengthInPixels(value);
        case 'height': return lengthInPixels(value) === height;
        case 'min-height': return height >= lengthInPixels(value);
        case 'max-height': return height <= lengthInPixels(value);
        case 'orientation':
            return value === null || value === (height >= width ? 'portrait' : 'landscape');
        case 'resolution': return resolutionInDppx(value) === ratio;
        case 'min-resolution': return ratio >= resolutionInDppx(value);
        case 'max-resolution': return ratio <= resolutionInDppx(value);
        case '-webkit-device-pixel-ratio': return parseFloat(value) === ratio;
        case '-webkit-min-device-pixel-ratio': return ratio >= parseFloat(value);
        case '-webkit-max-device-pixel-ratio': return ratio <= parseFloat(value);
        case 'prefers-color-scheme': return value === 'light';
        case 'prefers-reduced-motion':
        case 'prefers-reduced-transparency':
        case 'forced-colors':
        case 'inverted-colors':
            return value === 'no-preference' || value === 'none';
        case 'hover':
        case 'any-hover':
            return value === 'none';
        case 'pointer':
        case 'any-pointer':
            return value === 'coarse';
        case 'display-mode': return value === 'fullscreen';
        case 'color': return true;
        case 'monochrome': return false;
        default: return false;
        }
    }

    // A media query list ("screen and (min-width: 600px), print"): true when any query matches.
    function mediaMatches(text) {
        text = String(text).trim();
        if (text === '')
            return true;
        return text.split(',').some(function (query) {
            var words = query.trim().toLowerCase();
            var negate = false;
            if (/^not\s/.test(words)) {
                negate = true;
                words = words.substring(4);
            }
            words = words.replace(/^only\s+/, '');
            var matches = words.split(/\s+and\s+/).every(function (part) {
                part = part.trim();
                if (part.charAt(0) === '(' && part.charAt(part.length - 1) === ')')
                    return featureMatches(part.substring(1, part.length - 1));
                return part === 'all' || part === 'screen';
            });
            return negate ? !matches : matches;
        });
    }
    wg.mediaMatches = mediaMatches;

    // MediaQueryList: `matches` now, and "change" when a resize changes it.
    function MediaQueryList(media) {
        this.media = String(media);
        this.onchange = null;
        this._matches = mediaMatches(this.media);
    }
    wg.addEventMethods(MediaQueryList.prototype);
    Object.defineProperty(MediaQueryList.prototype, 'matches', {
        configurable: true,
        get: function () {
            return mediaMatches(this.media);
        }
    });
    MediaQueryList.prototype.addListener = function (listener) {
        this.addEventListener('change', listener);
    };
    MediaQueryList.prototype.removeListener = function (listener) {
        this.removeEventListener('change', listener);
    };
    global.MediaQueryList = MediaQueryList;

    var mediaLists = [];
    global.matchMedia = function (media) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'matchMedia' on 'Window': 1 argument required, but only 0 present.");
        var list = new MediaQueryList(media);
        // Only lists that can change are kept, as long as the page runs (like a browser's, they
        // fire while the page holds them; here they are few and made once).
        if (/\(/.test(list.media) && mediaLists.length < 256)
            mediaLists.push(list);
        return list;
    };

    function checkMediaLists() {
        mediaLists.forEach(function (list) {
            var now = mediaMatches(list.media);
            if (now === list._matches)
                return;
            list._matches = now;
            var event = new Event('change');
            Object.defineProperty(event, 'matches', { value: now });
            Object.defineProperty(event, 'media', { value: list.media });
            wg.dispatch(list, event);
        });
    }

    // ---- Style sheets ----

    // A selector as a list of compound parts, rightmost last, each with the combinator that
    // joins it to the one before (' ' or '>'); null for a selector this cascade cannot match
    // (pseudo-elements, sibling combinators, unknown pseudo-classes).
    function parseSelector(text) {
        var parts = [];
        var rest = String(text).trim().replace(/\s*([>+~])\s*/g, ' $1 ');
        var tokens = rest.split(/\s+/);
        var combinator = ' ';
        var a = 0, b = 0, c = 0;
        for (var i = 0; i < tokens.length; i++) {
            var token = tokens[i];
            if (token === '>' || token === ' ') {
                combinator = token;
                continue;
            }
            if (token === '+' || token === '~' || token === '')
                return null;
            var part = { combinator: combinator, tag: null, id: null, classes: [], attributes: [], root: false };
            var re = /([#.]?)(-?[_a-zA-Z\u00a0-\uffff][-\w\u00a0-\uffff]*)|\*|\[\s*([-\w]+)\s*(?:([~|^$*]?=)\s*(?:"([^"]*)"|'([^']*)'|([^\]\s]*))\s*)?\]|:(:?)([-\w]+)(\([^)]*\))?/g;
            var consumed = 0;
            var match;
            while ((match = re.exec(token)) !== null) {
                if (match.index !== consumed)
                    return null;
                consumed = re.lastIndex;
                if (match[0] === '*')
                    continue;
                if (match[2] !== undefined) {
                    if (match[1] === '#') {
                        part.id = match[2];
                        a++;
                    } else if (match[1] === '.') {
                        part.classes.push(match[2]);
                        b++;
                    } else {
                        part.tag = match[2].toLowerCase();
                        c++;
                    }
                } else if (match[3] !== undefined) {
                    var value = match[5] !== undefined ? match[5] : match[6] !== undefined ? match[6] : match[7];
                    part.attributes.push({ name: match[3].toLowerCase(), op: match[4] || null, value: value });
                    b++;
                } else {
                    // Pseudo-elements never match an element; of the pseudo-classes only :root
                    // and the ones that are true of an element at rest are known.
                    var pseudo = match[9].toLowerCase();
                    if (match[8] || match[10])
                        return null;
                    if (pseudo === 'root')
                        part.root = true;
                    else if (pseudo !== 'link' && pseudo !== 'any-link')
                        return null;
                    b++;
                }
            }
            if (consumed !== token.length)
                return null;
            parts.push(part);
            combinator = ' ';
        }
        if (!parts.length)
            return null;
        return { parts: parts, specificity: a * 65536 + b * 256 + c };
    }

    function attributeMatches(element, test) {
        var value = element.getAttribute(test.name);
        if (value === null)
            return false;
        switch (test.op) {
        case null: return true;
        case '=': return value === test.value;
        case '~=': return value.split(/\s+/).indexOf(test.value) !== -1;
        case '|=': return value === test.value || value.indexOf(test.value + '-') === 0;
        case '^=': return test.value !== '' && value.indexOf(test.value) === 0;
        case '$=': return test.value !== '' && value.slice(-test.value.length) === test.value;
        case '*=': return test.value !== '' && value.indexOf(test.value) !== -1;
        }
        return false;
    }

    function isElement(node) {
        return node && typeof node.getAttribute === 'function' && typeof node.localName === 'string';
    }

    function partMatches(element, part) {
        if (part.tag && String(element.localName).toLowerCase() !== part.tag)
            return false;
        if (part.root && element !== global.document.documentElement)
            return false;
        if (part.id !== null && element.getAttribute('id') !== part.id)
            return false;
        if (part.classes.length) {
            var classes = String(element.getAttribute('class') || '').split(/\s+/);
            for (var i = 0; i < part.classes.length; i++) {
                if (classes.indexOf(part.classes[i]) === -1)
                    return false;
            }
        }
        for (var k = 0; k < part.attributes.length; k++) {
            if (!attributeMatches(element, part.attributes[k]))
                return false;
        }
        return true;
    }

    function selectorMatches(element, parts, index) {
        var part = parts[index];
        if (!partMatches(element, part))
            return false;
        if (index === 0)
            return true;
        var parent = element.parentNode;
        if (part.combinator === '>')
            return isElement(parent) && selectorMatches(parent, parts, index - 1);
        for (; isElement(parent); parent = parent.parentNode) {
            if (selectorMatches(parent, parts, index - 1))
                return true;
        }
        return false;
    }

    // "background-color" -> "backgroundColor".
    function cssName(name) {
        return String(name).trim().toLowerCase().replace(/^-webkit-/, 'webkit-').replace(/-([a-z])/g,
            function (match, letter) {
                return letter.toUpperCase();
            });
    }

    function parseDeclarations(text) {
        var declarations = [];
        String(text).split(';').forEach(function (item) {
            var colon = item.indexOf(':');
            if (colon <= 0)
                return;
            var value = item.substring(colon + 1).trim();
            var important = /!\s*important$/i.test(value);
            if (important)
                value = value.replace(/!\s*important$/i, '').trim();
            if (value === '')
                return;
            var name = cssName(item.substring(0, colon));
            declarations.push({ name: name, value: value, important: important });
            // A shorthand sets its longhands where it stands in the block: a later longhand
            // still wins over it.
            expandShorthand(name, value).forEach(function (longhand) {
                declarations.push({ name: longhand[0], value: longhand[1], important: important });
            });
        });
        return declarations;
    }

    // ---- Shorthands ----
    // The longhands a shorthand property sets, as [name, value] pairs; none for a longhand or a
    // value the shorthand does not take. A longhand the value leaves out is reset to its initial
    // value ("initial"), as browsers' declarations read it.

    // The value's words, split at white space outside parentheses ("rgb(1, 2, 3) url(a b)").
    function words(text) {
        var result = [];
        var depth = 0, word = '';
        for (var i = 0; i < text.length; i++) {
            var ch = text.charAt(i);
            if (ch === '(')
                depth++;
            else if (ch === ')')
                depth = Math.max(0, depth - 1);
            if (depth === 0 && /\s/.test(ch)) {
                if (word)
                    result.push(word);
                word = '';
            } else {
                word += ch;
            }
        }
        if (word)
            result.push(word);
        return result;
    }

    function isColour(word) {
        if (/^(transparent|currentcolor)$/i.test(word))
            return true;
        return wg.cssColour ? wg.cssColour(word) !== null : /^(#|rgba?\(|hsla?\()/i.test(word);
    }

    var kGlobalValues = /^(inherit|initial|unset|revert)$/i;
    var kSides = ['Top', 'Right', 'Bottom', 'Left'];

    // margin: 1 2 3 4 -> the four sides, each taken from the value as CSS repeats them.
    function fourSides(values, name) {
        if (values.length < 1 || values.length > 4)
            return [];
        var picks = [[0, 0, 0, 0], [0, 1, 0, 1], [0, 1, 2, 1], [0, 1, 2, 3]][values.length - 1];
        return kSides.map(function (side, index) {
            return [name(side), values[picks[index]]];
        });
    }

    var kBorderStyles = /^(none|hidden|dotted|dashed|solid|double|groove|ridge|inset|outset)$/i;
    var kLength = /^([-+]?[\d.]+(px|em|rem|%|vw|vh|pt|ex|ch|vmin|vmax|cm|mm|in|pc)?|thin|medium|thick)$/i;

    var shorthands = {
        margin: function (value) {
            return fourSides(words(value), function (side) {
                return 'margin' + side;
            });
        },
        padding: function (value) {
            return fourSides(words(value), function (side) {
                return 'padding' + side;
            });
        },
        inset: function (value) {
            return fourSides(words(value), function (side) {
                return side.toLowerCase();
            });
        },
        borderWidth: function (value) {
            return fourSides(words(value), function (side) {
                return 'border' + side + 'Width';
            });
        },
        borderStyle: function (value) {
            return fourSides(words(value), function (side) {
                return 'border' + side + 'Style';
            });
        },
        borderColor: function (value) {
            return fourSides(words(value), function (side) {
                return 'border' + side + 'Color';
            });
        },
        border: function (value) {
            var parts = { Width: 'initial', Style: 'initial', Color: 'initial' };
            var ok = words(value).every(function (word) {
                if (kBorderStyles.test(word))
                    parts.Style = word;
                else if (kLength.test(word))
                    parts.Width = word;
                else if (isColour(word))
                    parts.Color = word;
                else
                    return false;
                return true;
            });
            if (!ok)
                return [];
            var result = [];
            Object.keys(parts).forEach(function (part) {
                result.push(['border' + part, parts[part]]);
                kSides.forEach(function (side) {
                    result.push(['border' + side + part, parts[part]]);
                });
            });
            return result;
        },
        overflow: function (value) {
            var list = words(value);
            if (list.length < 1 || list.length > 2)
                return [];
            return [['overflowX', list[0]], ['overflowY', list[list.length - 1]]];
        },
        // The colour of the last layer, and the image of the first one that has one; the other
        // parts (position, size, repeat) are kept whole in backgroundPosition and friends only
        // when given alone, which games rarely do.
        background: function (value) {
            var colour = 'initial', image = 'initial';
            // Layers are split at the commas outside parentheses: a gradient's own commas, and
            // those of a colour function in it, stay inside its layer.
            var layers = [''], depth = 0;
            String(value).split('').forEach(function (ch) {
                if (ch === '(')
                    depth++;
                else if (ch === ')')
                    depth = Math.max(0, depth - 1);
                if (ch === ',' && depth === 0)
                    layers.push('');
                else
                    layers[layers.length - 1] += ch;
            });
            words(layers[layers.length - 1]).forEach(function (word) {
                if (isColour(word))
                    colour = word;
            });
            layers.some(function (layer) {
                var found = /(?:url|(?:repeating-)?(?:linear|radial|conic)-gradient)\([^()]*(?:\([^()]*\)[^()]*)*\)/i.exec(layer);
                // A URL reads back quoted, as browsers give it.
                if (found)
                    image = found[0].replace(/^url\(\s*['"]?([^'")]*)['"]?\s*\)$/i, 'url("$1")');
                return !!found;
            });
            return [['backgroundColor', colour], ['backgroundImage', image]];
        },
        // [style] [variant] [weight] size[/line-height] family
        font: function (value) {
            var match = /^\s*((?:(?:normal|italic|oblique|small-caps|bold|bolder|lighter|[1-9]00)\s+)*)([\d.]+(?:px|pt|em|rem|%)|xx-small|x-small|small|medium|large|x-large|xx-large|smaller|larger)(?:\s*\/\s*([^\s]+))?\s+(.+)$/i.exec(value);
            if (!match)
                return [];
            var result = [['fontStyle', 'normal'], ['fontVariant', 'normal'], ['fontWeight', 'normal']];
            words(match[1]).forEach(function (word) {
                if (/^(italic|oblique)$/i.test(word))
                    result[0][1] = word;
                else if (/^small-caps$/i.test(word))
                    result[1][1] = word;
                else if (/^(bold|bolder|lighter|[1-9]00)$/i.test(word))
                    result[2][1] = word;
            });
            result.push(['fontSize', match[2]], ['lineHeight', match[3] || 'normal'], ['fontFamily', match[4].trim()]);
            return result;
        }
    };

    function expandShorthand(name, value) {
        if (!Object.prototype.hasOwnProperty.call(shorthands, name))
            return [];
        value = String(value).trim();
        if (value === '')
            return [];
        // A global keyword goes to every longhand; a value a shorthand cannot read sets none.
        if (kGlobalValues.test(value)) {
            return shorthands[name](name === 'font' ? '16px a' : name === 'border' ? 'none' : '0').map(function (longhand) {
                return [longhand[0], value];
            });
        }
        return shorthands[name](value);
    }
    wg.expandShorthand = expandShorthand;
    wg.parseDeclarations = parseDeclarations;

    // The rules of a sheet's text, in order: { selector, declarations, media } (media: the
    // condition of the @media block around the rule, or null).
    function parseSheet(text, rules, media) {
        text = String(text).replace(/\/\*[\s\S]*?\*\//g, '');
        var at = 0;
        while (at < text.length) {
            var open = text.indexOf('{', at);
            if (open === -1)
                break;
            var prelude = text.substring(at, open).trim();
            // The matching brace of the block.
            var depth = 1, close = open + 1;
            for (; close < text.length && depth > 0; close++) {
                var ch = text.charAt(close);
                if (ch === '{')
                    depth++;
                else if (ch === '}')
                    depth--;
            }
            var body = text.substring(open + 1, depth === 0 ? close - 1 : close);
            at = close;
            // A statement at-rule before the block (@import, @charset) ends at its semicolon.
            prelude = prelude.replace(/^(@[^;{]*;\s*)+/, '');
            if (prelude.charAt(0) === '@') {
                var media = /^@media\s+(.*)$/i.exec(prelude);
                if (media)
                    parseSheet(body, rules, media[1]);
                continue;
            }
            var declarations = parseDeclarations(body);
            prelude.split(',').forEach(function (selectorText) {
                var selector = parseSelector(selectorText);
                if (selector)
                    rules.push({ selector: selector, declarations: declarations, media: media || null });
            });
        }
        return rules;
    }

    // ---- CSSStyleSheet ----
    // https://drafts.csswg.org/cssom/#the-cssstylesheet-interface
    // A <style> element's sheet holds its rules as text, one entry a rule; insertRule and
    // deleteRule change that list, and the cascade reads the list instead of the element's text
    // from then on, as browsers do (the element's text stays as it was). A new text in the
    // element makes a new sheet of it.

    // The top-level rules of a sheet's text, each as its own text ("a { b: c }", "@media x { ... }").
    function splitRules(text) {
        text = String(text).replace(/\/\*[\s\S]*?\*\//g, '');
        var rules = [];
        var at = 0;
        while (at < text.length) {
            var open = text.indexOf('{', at);
            var semicolon = text.indexOf(';', at);
            if (semicolon !== -1 && (open === -1 || semicolon < open) && /^\s*@/.test(text.substring(at, semicolon))) {
                rules.push(text.substring(at, semicolon + 1).trim());
                at = semicolon + 1;
                continue;
            }
            if (open === -1)
                break;
            var depth = 1, close = open + 1;
            for (; close < text.length && depth > 0; close++) {
                var ch = text.charAt(close);
                if (ch === '{')
                    depth++;
                else if (ch === '}')
                    depth--;
            }
            var prelude = text.substring(at, open).trim();
            if (prelude !== '')
                rules.push(prelude + ' {' + text.substring(open + 1, depth === 0 ? close - 1 : close) + '}');
            at = close;
        }
        return rules;
    }

    function ruleParts(text) {
        var open = text.indexOf('{');
        return {
            prelude: (open === -1 ? text : text.substring(0, open)).trim().replace(/\s+/g, ' '),
            body: open === -1 ? '' : text.substring(open + 1, text.lastIndexOf('}')).trim()
        };
    }

    function makeRuleStyle(body) {
        var style = {};
        var declarations = parseDeclarations(body);
        declarations.forEach(function (declaration) {
            style[declaration.name] = declaration.value;
        });
        var text = body.split(';').map(function (item) {
            return item.trim().replace(/\s*:\s*/, ': ');
        }).filter(function (item) {
            return item.indexOf(':') > 0;
        });
        Object.defineProperty(style, 'cssText', { value: text.length ? text.join('; ') + ';' : '' });
        Object.defineProperty(style, 'length', { value: text.length });
        Object.defineProperty(style, 'getPropertyValue', {
            value: function (name) {
                var key = String(name).trim().toLowerCase().replace(/-([a-z])/g, function (all, letter) {
                    return letter.toUpperCase();
                });
                return Object.prototype.hasOwnProperty.call(style, key) ? String(style[key]) : '';
            }
        });
        return style;
    }

    function CSSRule() {
        throw new TypeError('Illegal constructor');
    }
    function CSSStyleRule() {
        throw new TypeError('Illegal constructor');
    }
    function CSSMediaRule() {
        throw new TypeError('Illegal constructor');
    }
    CSSStyleRule.prototype = Object.create(CSSRule.prototype);
    CSSMediaRule.prototype = Object.create(CSSRule.prototype);
    [[CSSStyleRule, 'CSSStyleRule'], [CSSMediaRule, 'CSSMediaRule']].forEach(function (kind) {
        Object.defineProperty(kind[0].prototype, 'constructor', { configurable: true, writable: true, value: kind[0] });
    });

    // A rule object of a rule's text; null for one the cascade does not read.
    function makeRule(text, sheet, parentRule) {
        var parts = ruleParts(text);
        var rule;
        var media = /^@media\s+(.*)$/i.exec(parts.prelude);
        if (media) {
            rule = Object.create(CSSMediaRule.prototype);
            var inner = splitRules(parts.body);
            rule.type = 4;
            rule.conditionText = media[1];
            rule.media = { mediaText: media[1], length: 1 };
            rule.cssRules = inner.map(function (innerText) {
                return makeRule(innerText, sheet, rule);
            }).filter(Boolean);
            rule.cssText = '@media ' + media[1] + ' {\n' + rule.cssRules.map(function (innerRule) {
                return '  ' + innerRule.cssText;
            }).join('\n') + (rule.cssRules.length ? '\n' : '') + '}';
        } else if (parts.prelude.charAt(0) === '@') {
            rule = Object.create(CSSRule.prototype);
            rule.type = 0;
            rule.cssText = text;
        } else {
            rule = Object.create(CSSStyleRule.prototype);
            rule.type = 1;
            rule.selectorText = parts.prelude.split(',').map(function (part) {
                return part.trim();
            }).join(', ');
            rule.style = makeRuleStyle(parts.body);
            rule.cssText = rule.selectorText + ' { ' + (rule.style.cssText ? rule.style.cssText + ' ' : '') + '}';
        }
        rule.parentStyleSheet = sheet;
        rule.parentRule = parentRule || null;
        return rule;
    }

    function CSSStyleSheet() {
        throw new TypeError('Illegal constructor');
    }
    function sheetError(name, method, message) {
        return wg.domException ? wg.domException(name, "Failed to execute '" + method + "' on 'CSSStyleSheet': " + message)
            : new Error(message);
    }
    Object.defineProperty(CSSStyleSheet.prototype, 'cssRules', {
        configurable: true,
        get: function () {
            var sheet = this;
            return sheet._texts.map(function (text) {
                return makeRule(text, sheet, null);
            });
        }
    });
    Object.defineProperty(CSSStyleSheet.prototype, 'rules', {
        configurable: true,
        get: function () {
            return this.cssRules;
        }
    });
    CSSStyleSheet.prototype.insertRule = function (rule, index) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'insertRule' on 'CSSStyleSheet': 1 argument required, but only 0 present.");
        index = index === undefined ? 0 : Number(index) >>> 0;
        var texts = splitRules(rule);
        if (texts.length !== 1 || !/\{[\s\S]*\}\s*$/.test(texts[0]))
            throw sheetError('SyntaxError', 'insertRule', "Failed to parse the rule '" + String(rule) + "'.");
        if (index > this._texts.length)
            throw sheetError('IndexSizeError', 'insertRule', 'The index provided (' + index
                + ') is larger than the maximum index (' + this._texts.length + ').');
        this._texts.splice(index, 0, texts[0]);
        this._changed = true;
        return index;
    };
    CSSStyleSheet.prototype.deleteRule = function (index) {
        if (arguments.length < 1)
            throw new TypeError("Failed to execute 'deleteRule' on 'CSSStyleSheet': 1 argument required, but only 0 present.");
        index = Number(index) >>> 0;
        if (index >= this._texts.length)
            throw sheetError('IndexSizeError', 'deleteRule', 'The index provided (' + index
                + ') is larger than the maximum index (' + (this._texts.length - 1) + ').');
        this._texts.splice(index, 1);
        this._changed = true;
    };
    CSSStyleSheet.prototype.addRule = function (selector, style, index) {
        var at = index === undefined ? this._texts.length : index;
        this.insertRule(String(selector) + ' { ' + String(style === undefined ? '' : style) + ' }', at);
        return -1;
    };
    CSSStyleSheet.prototype.removeRule = function (index) {
        this.deleteRule(index === undefined ? 0 : index);
    };
    global.CSSStyleSheet = CSSStyleSheet;
    global.CSSRule = CSSRule;
    global.CSSStyleRule = CSSStyleRule;
    global.CSSMediaRule = CSSMediaRule;

    // The sheet of each <style> element, made when first asked for or changed.
    var sheets = new WeakMap();
    function styleText(element) {
        return element.textContent || '';
    }
    function sheetOf(element) {
        var text = styleText(element);
        var sheet = sheets.get(element);
        if (!sheet || sheet._source !== text) {
            sheet = Object.create(CSSStyleSheet.prototype);
            Object.defineProperty(sheet, '_texts', { value: splitRules(text) });
            Object.defineProperty(sheet, '_source', { value: text });
            Object.defineProperty(sheet, '_changed', { writable: true, value: false });
            sheet.ownerNode = element;
            sheet.type = 'text/css';
            sheet.disabled = false;
            sheet.href = null;
            sheet.title = element.getAttribute('title');
            sheet.media = { mediaText: element.getAttribute('media') || '', length: element.getAttribute('media') ? 1 : 0 };
            sheet.parentStyleSheet = null;
            sheet.ownerRule = null;
            sheets.set(element, sheet);
        }
        return sheet;
    }
    // The text the cascade reads for a <style> element: its sheet's rules once a script changed
    // them, else its own text.
    function cascadeText(element) {
        var sheet = sheets.get(element);
        var text = styleText(element);
        return sheet && sheet._changed && sheet._source === text ? sheet._texts.join('\n') : text;
    }
    wg.styleSheetOf = function (element) {
        if (!isElement(element) || String(element.localName).toLowerCase() !== 'style' || !element.isConnected)
            return null;
        return sheetOf(element);
    };
    var elementClass = native.HTMLElement;
    if (elementClass && elementClass.prototype) {
        Object.defineProperty(elementClass.prototype, 'sheet', {
            configurable: true,
            get: function () {
                return String(this.localName).toLowerCase() === 'style' ? wg.styleSheetOf(this) : undefined;
            }
        });
    }

    // The rules of the page's <style> elements, parsed again when their text or sheets change.
    var cachedText = null;
    var cachedRules = [];
    function pageRules() {
        var document = global.document;
        if (!document || typeof document.getElementsByTagName !== 'function')
            return [];
        var text = document.getElementsByTagName('style').map(cascadeText).join('\n');
        // The linked sheets a document layout loads (pagelayout.js) come before the page's own.
        if (wg.linkedSheetText)
            text = wg.linkedSheetText() + '\n' + text;
        if (text !== cachedText) {
            cachedText = text;
            cachedRules = parseSheet(text, [], null);
        }
        return cachedRules;
    }

    // The declarations the sheets give `element`, by cascade: name -> value.
    wg.sheetStyle = function (element) {
        var result = {};
        if (!isElement(element))
            return result;
        var matched = [];
        pageRules().forEach(function (rule, order) {
            if (rule.media !== null && !mediaMatches(rule.media))
                return;
            if (selectorMatches(element, rule.selector.parts, rule.selector.parts.length - 1))
                matched.push({ rule: rule, order: order });
        });
        matched.sort(function (x, y) {
            return x.rule.selector.specificity - y.rule.selector.specificity || x.order - y.order;
        });
        var important = {};
        matched.forEach(function (item) {
            item.rule.declarations.forEach(function (declaration) {
                if (important[declaration.name] && !declaration.important)
                    return;
                result[declaration.name] = declaration.value;
                if (declaration.important)
                    important[declaration.name] = true;
            });
        });
        return result;
    };

    wg.styleSheets = function () {
        var document = global.document;
        return document.getElementsByTagName('style').map(sheetOf);
    };

    // ---- ResizeObserver ----

    // Observed elements are measured after each frame's callbacks; an entry is delivered at
    // once for a new target and whenever a size changes, as browsers do before they paint.
    var observers = [];

    function sizeOf(element) {
        if (element && typeof element.getBoundingClientRect === 'function') {
            var width = element.clientWidth, height = element.clientHeight;
            if (typeof width === 'number' && typeof height === 'number')
                return { width: width, height: height };
            var rect = element.getBoundingClientRect();
            return { width: rect.width, height: rect.height };
        }
        return { width: 0, height: 0 };
    }

    function makeEntry(element, size) {
        var ratio = global.devicePixelRatio || 1;
        var box = [{ inlineSize: size.width, blockSize: size.height }];
        return {
            target: element,
            contentRect: typeof global.DOMRectReadOnly === 'function'
                ? new global.DOMRectReadOnly(0, 0, size.width, size.height)
                : { x: 0, y: 0, top: 0, left: 0, width: size.width, height: size.height, right: size.width,
                    bottom: size.height },
            contentBoxSize: box,
            borderBoxSize: box,
            devicePixelContentBoxSize: [{
                inlineSize: Math.round(size.width * ratio), blockSize: Math.round(size.height * ratio)
            }]
        };
    }

    function ResizeObserver(callback) {
        if (!(this instanceof ResizeObserver))
            throw new TypeError("Failed to construct 'ResizeObserver': Please use the 'new' operator.");
        if (typeof callback !== 'function')
            throw new TypeError("Failed to construct 'ResizeObserver': parameter 1 is not of type 'Function'.");
        Object.defineProperty(this, '_callback', { value: callback });
        Object.defineProperty(this, '_targets', { value: [] });
    }
    ResizeObserver.prototype.observe = function (target) {
        if (target === null || typeof target !== 'object')
            throw new TypeError("Failed to execute 'observe' on 'ResizeObserver': parameter 1 is not of type 'Element'.");
        for (var i = 0; i < this._targets.length; i++) {
            if (this._targets[i].element === target)
                return;
        }
        this._targets.push({ element: target, size: null });
        if (observers.indexOf(this) === -1)
            observers.push(this);
        scheduleCheck();
    };
    ResizeObserver.prototype.unobserve = function (target) {
        var targets = this._targets;
        for (var i = 0; i < targets.length; i++) {
            if (targets[i].element === target) {
                targets.splice(i, 1);
                break;
            }
        }
    };
    ResizeObserver.prototype.disconnect = function () {
        this._targets.length = 0;
        var index = observers.indexOf(this);
        if (index !== -1)
            observers.splice(index, 1);
    };
    global.ResizeObserver = ResizeObserver;

    function checkObservers() {
        observers.slice().forEach(function (observer) {
            var entries = [];
            observer._targets.forEach(function (target) {
                var size = sizeOf(target.element);
                if (target.size && target.size.width === size.width && target.size.height === size.height)
                    return;
                target.size = size;
                entries.push(makeEntry(target.element, size));
            });
            if (!entries.length)
                return;
            try {
                observer._callback.call(observer, entries, observer);
            } catch (error) {
                wg.reportLater(error);
            }
        });
    }

    // Sizes are checked on the frame after a change may have happened: while there are
    // observers, once a frame.
    var checkScheduled = false;
    function scheduleCheck() {
        if (checkScheduled || typeof global.requestAnimationFrame !== 'function')
            return;
        checkScheduled = true;
        global.requestAnimationFrame(function () {
            checkScheduled = false;
            checkObservers();
            if (observers.some(function (observer) {
                return observer._targets.length > 0;
            }))
                scheduleCheck();
        });
    }

    global.addEventListener('resize', function () {
        checkMediaLists();
    });
})(this, vesko_native);
