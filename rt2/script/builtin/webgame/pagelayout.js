// The document layout: a page run with the pageLayout option set to document is shown as a
// browser window shows it rather than as a game view. Each frame the page's boxes are laid out
// in its flow (blocks stacked with their margins, borders and padding; inline content, canvases
// and images on lines that wrap; inline blocks, flex rows and grids shrunk to their content;
// boxes placed by position), the page's own layer is painted with what is not a canvas (the
// page's background, the boxes' backgrounds, borders and outlines, images as object-fit and
// object-position place them, text in its font and colour), and the canvases are handed to the
// runtime to be composited over that layer at their content boxes. The layer is painted every
// frame: each frame is then one of the screen's own, which shows the canvases' newest pictures
// whenever they drew.
(function (global, native) {
    'use strict';

    var wg = native._webgame;
    if (!wg || !wg.documentLayout || !wg.pageStyle)
        return;
    var css = wg.pageStyle;

    var kSkipped = /^(head|script|style|title|meta|link|template|noscript|base|param|source|track|area|map)$/;
    var kReplaced = /^(canvas|img|video|iframe|svg|embed|object)$/;
    var kInlineByDefault = /^(canvas|img|video|iframe|svg|embed|object|input|button|select|textarea|br|wbr)$/;
    // The user agent's margins of blocks (in em of the element's font) and its heading sizes.
    var kBlockMargins = {
        p: 1, blockquote: 1, figure: 1, ul: 1, ol: 1, dl: 1, pre: 1, h1: 0.67, h2: 0.83, h3: 1, h4: 1.33, h5: 1.67,
        h6: 2.33
    };
    var kHeadingSizes = { h1: 2, h2: 1.5, h3: 1.17, h4: 1, h5: 0.83, h6: 0.67 };
    // Whole pages are small: a deeper tree than this is cut, so a hostile page cannot run the
    // layout's recursion out of stack.
    var kMaxDepth = 64;
    // However large the page, a frame's layout lays out at most this many boxes and leaves out
    // the rest.
    var kMaxBoxes = 20000;
    var boxesLeft = 0;
    // The content of each shrink-to-fit box measured unbroken, once per frame's layout: nested
    // boxes measure their own content once, not once for every box around them.
    var measuredContent = null;

    function tagOf(node) {
        return typeof node.localName === 'string' ? node.localName.toLowerCase() : '';
    }

    function isElement(node) {
        return !!native.HTMLElement && node instanceof native.HTMLElement;
    }

    function isText(node) {
        return !!native.Text && node instanceof native.Text;
    }

    function styleOf(element) {
        return wg.declaredStyle(element);
    }

    function displayOf(element, style) {
        var tag = tagOf(element);
        if (kSkipped.test(tag))
            return 'none';
        var display = String(style.display || '').trim().toLowerCase();
        if (display && display !== 'initial' && display !== 'unset' && display !== 'inherit')
            return display;
        if (kInlineByDefault.test(tag))
            return 'inline';
        if (tag === 'li')
            return 'block';
        return css.display(element);
    }

    function fontSizeOf(element) {
        var style = element ? styleOf(element) : {};
        var heading = kHeadingSizes[tagOf(element || {})];
        if (heading && (style.fontSize === undefined || style.fontSize === ''))
            return heading * fontSizeOf(element.parentNode && isElement(element.parentNode) ? element.parentNode : null);
        return element ? css.fontSize(element) : 16;
    }

    // A length in CSS pixels: px, em, rem, %, vw and vh; `unset` for auto, none or nothing.
    function length(value, element, whole, unset) {
        if (value === undefined || value === null)
            return unset;
        var text = String(value).trim().toLowerCase();
        if (text === '' || text === 'auto' || text === 'none' || text === 'normal')
            return unset;
        if (text === '0')
            return 0;
        var number = parseFloat(text);
        if (!isFinite(number))
            return unset;
        if (/%$/.test(text))
            return isFinite(whole) ? number * whole / 100 : unset;
        if (/rem$/.test(text))
            return number * 16;
        if (/em$/.test(text))
            return number * fontSizeOf(element);
        if (/vw$/.test(text))
            return number * global.innerWidth / 100;
        if (/vh$/.test(text))
            return number * global.innerHeight / 100;
        if (/pt$/.test(text))
            return number * 4 / 3;
        return number;
    }

    // The four sides of a shorthand (top, right, bottom, left) with the longhands over it.
    function sides(style, name, suffix) {
        var parts = String(style[name + (suffix || '')] || '').trim().split(/\s+/).filter(Boolean);
        if (!parts.length)
            parts = [undefined];
        var top = parts[0];
        var right = parts.length > 1 ? parts[1] : top;
        var bottom = parts.length > 2 ? parts[2] : top;
        var left = parts.length > 3 ? parts[3] : right;
        var result = [top, right, bottom, left];
        ['Top', 'Right', 'Bottom', 'Left'].forEach(function (side, i) {
            var own = style[name + side + (suffix || '')];
            if (own !== undefined && own !== '')
                result[i] = own;
        });
        return result;
    }

    function colourOf(value) {
        if (value === undefined || value === '' || !wg.cssColour)
            return 0;
        var colour = wg.cssColour(String(value));
        return colour === null || colour === undefined ? 0 : colour >>> 0;
    }

    function colourText(colour) {
        return 'rgba(' + (colour >>> 24) + ',' + ((colour >>> 16) & 255) + ',' + ((colour >>> 8) & 255) + ','
            + (colour & 255) / 255 + ')';
    }

    // One border or outline side's shorthand: { width, colour } of a solid line, or null.
    function lineOf(text, element) {
        var width = 3, colour = colourOf(css.inherited(element, 'color') || 'black') || 0x000000ff, shown = false;
        String(text || '').trim().split(/\s+(?![^(]*\))/).forEach(function (word) {
            var lower = word.toLowerCase();
            if (/^(solid|double|dotted|dashed|groove|ridge|inset|outset)$/.test(lower))
                shown = true;
            else if (/^(thin|medium|thick)$/.test(lower))
                width = { thin: 1, medium: 3, thick: 5 }[lower];
            else if (/^[-+\d.]/.test(lower))
                width = length(word, element, NaN, 0);
            else if (lower && lower !== 'none' && lower !== 'hidden')
                colour = colourOf(word) || colour;
        });
        return shown && width > 0 ? { width: width, colour: colour } : null;
    }

    function bordersOf(style, element) {
        var all = style.border;
        return ['Top', 'Right', 'Bottom', 'Left'].map(function (side) {
            var own = style['border' + side];
            var line = lineOf(own !== undefined && own !== '' ? own : all, element);
            var width = style['border' + side + 'Width'] || (style.borderWidth ? sides(style, 'border', 'Width')[['Top', 'Right', 'Bottom', 'Left'].indexOf(side)] : undefined);
            var kind = style['border' + side + 'Style'] || style.borderStyle;
            if (!line && kind && !/^(none|hidden)$/i.test(String(kind).trim()))
                line = { width: 3, colour: colourOf(css.inherited(element, 'color') || 'black') || 0x000000ff };
            if (line && width !== undefined)
                line.width = length(width, element, NaN, line.width);
            var colour = style['border' + side + 'Color'] || style.borderColor;
            if (line && colour)
                line.colour = colourOf(colour) || line.colour;
            return line;
        });
    }

    // The box model of an element in a container `whole` wide: margins (NaN for auto),
    // borders, padding, and its specified content width and height (NaN for auto).
    function boxOf(element, style, whole, wholeHeight) {
        var tag = tagOf(element);
        var margins = sides(style, 'margin').map(function (value, i) {
            if (value === undefined) {
                if (tag === 'body')
                    return 8;
                var em = kBlockMargins[tag];
                return em && i % 2 === 0 ? em * fontSizeOf(element) : 0;
            }
            return /^auto$/i.test(String(value).trim()) ? NaN : length(value, element, whole, 0);
        });
        var padding = sides(style, 'padding').map(function (value, i) {
            if (value === undefined)
                return (tag === 'ul' || tag === 'ol') && i === 3 ? 40 : 0;
            return Math.max(0, length(value, element, whole, 0));
        });
        var borders = bordersOf(style, element);
        var border = borders.map(function (line) {
            return line ? line.width : 0;
        });
        var width = length(style.width, element, whole, NaN);
        var height = length(style.height, element, wholeHeight, NaN);
        if (String(style.boxSizing || '').trim().toLowerCase() === 'border-box') {
            if (isFinite(width))
                width = Math.max(0, width - padding[1] - padding[3] - border[1] - border[3]);
            if (isFinite(height))
                height = Math.max(0, height - padding[0] - padding[2] - border[0] - border[2]);
        }
        return { margins: margins, padding: padding, border: border, borders: borders, width: width, height: height };
    }

    // A replaced element's content size: its style's, else its attributes' or its natural one,
    // a missing side following the natural aspect ratio.
    function replacedSize(element, style, box) {
        var tag = tagOf(element);
        var natural = [0, 0];
        if (tag === 'canvas')
            natural = [element.width, element.height];
        else if (tag === 'img')
            natural = element.complete && element.naturalWidth ? [element.naturalWidth, element.naturalHeight] : [0, 0];
        else if (tag === 'video' || tag === 'iframe' || tag === 'embed' || tag === 'object')
            natural = [tag === 'iframe' ? 300 : 300, 150];
        var attributeWidth = tag === 'img' && element.getAttribute ? parseFloat(element.getAttribute('width')) : NaN;
        var attributeHeight = tag === 'img' && element.getAttribute ? parseFloat(element.getAttribute('height')) : NaN;
        var width = isFinite(box.width) ? box.width : attributeWidth;
        var height = isFinite(box.height) ? box.height : attributeHeight;
        if (!isFinite(width) && !isFinite(height)) {
            width = natural[0];
            height = natural[1];
        } else if (!isFinite(width)) {
            width = natural[1] ? height * natural[0] / natural[1] : 0;
        } else if (!isFinite(height)) {
            height = natural[0] ? width * natural[1] / natural[0] : 0;
        }
        return [Math.max(0, width || 0), Math.max(0, height || 0)];
    }

    // ---- Fragments: what a box paints, at positions from its own top-left corner ----

    function shifted(paints, dx, dy, into) {
        paints.forEach(function (paint) {
            var copy = Object.create(null);
            Object.keys(paint).forEach(function (key) {
                copy[key] = paint[key];
            });
            if (!paint.fixed) {
                copy.x += dx;
                copy.y += dy;
            }
            into.push(copy);
        });
        return into;
    }

    function decorate(element, style, box, width, height, paints) {
        var x = 0, y = 0;
        var background = colourOf(style.backgroundColor || backgroundShorthandColour(style.background));
        if (background & 255)
            paints.push({ kind: 'fill', x: x, y: y, w: width, h: height, colour: background });
        var gradient = conicGradientOf(style.backgroundImage || style.background, element, width, height);
        if (gradient)
            paints.push({ kind: 'conic', x: x, y: y, w: width, h: height, gradient: gradient });
        var b = box.border;
        box.borders.forEach(function (line, i) {
            if (!line || !(line.colour & 255) || !(b[i] > 0))
                return;
            var rect = [[x, y, width, b[0]], [x + width - b[1], y, b[1], height], [x, y + height - b[2], width, b[2]],
                [x, y, b[3], height]][i];
            paints.push({ kind: 'fill', x: rect[0], y: rect[1], w: rect[2], h: rect[3], colour: line.colour });
        });
        var outline = lineOf(style.outline, element);
        if (style.outlineStyle && /^(none|hidden)$/i.test(String(style.outlineStyle).trim()))
            outline = null;
        if (outline && (outline.colour & 255)) {
            var o = outline.width;
            var offset = length(style.outlineOffset, element, NaN, 0);
            var ox = x - o - offset, oy = y - o - offset, ow = width + 2 * (o + offset), oh = height + 2 * (o + offset);
            [[ox, oy, ow, o], [ox + ow - o, oy, o, oh], [ox, oy + oh - o, ow, o], [ox, oy, o, oh]].forEach(function (r) {
                paints.push({ kind: 'fill', x: r[0], y: r[1], w: r[2], h: r[3], colour: outline.colour, over: true });
            });
        }
    }

    // The parts of a function's arguments between its top-level commas.
    function splitArguments(text) {
        var parts = [], level = 0, start = 0;
        for (var i = 0; i < text.length; i++) {
            var c = text[i];
            if (c === '(')
                level++;
            else if (c === ')')
                level--;
            else if (c === ',' && level === 0) {
                parts.push(text.slice(start, i).trim());
                start = i + 1;
            }
        }
        parts.push(text.slice(start).trim());
        return parts;
    }

    var kAngleUnits = { deg: 1 / 360, grad: 1 / 400, rad: 1 / (2 * Math.PI), turn: 1 };

    // An angle as a fraction of a turn; NaN if it is not one.
    function turnsOf(text) {
        var match = /^(-?[\d.]+(?:e-?\d+)?)(deg|grad|rad|turn|%)?$/i.exec(String(text).trim());
        if (!match)
            return NaN;
        var unit = (match[2] || '').toLowerCase();
        if (!unit)
            return parseFloat(match[1]) === 0 ? 0 : NaN;
        return parseFloat(match[1]) * (unit === '%' ? 0.01 : kAngleUnits[unit]);
    }

    // https://drafts.csswg.org/css-images-4/#conic-gradients
    // A background's conic-gradient() in a box w x h: { from (radians, from the top clockwise),
    // x, y (its centre from the box's corner), stops: [[offset, colour text]] }, or null.
    function conicGradientOf(text, element, w, h) {
        var match = /(?:^|[\s,])conic-gradient\(/i.exec(String(text || ''));
        if (!match)
            return null;
        var open = match.index + match[0].length, level = 1, end = open;
        for (; end < text.length && level > 0; end++)
            level += text[end] === '(' ? 1 : text[end] === ')' ? -1 : 0;
        if (level)
            return null;
        var parts = splitArguments(text.slice(open, end - 1));
        var from = 0, centre = ['50%', '50%'];
        var head = /^(?:from\s+(\S+))?\s*(?:at\s+(.+))?$/i.exec(parts[0]);
        if (head && (head[1] || head[2])) {
            parts.shift();
            if (head[1]) {
                from = turnsOf(head[1]);
                if (!isFinite(from))
                    return null;
            }
            if (head[2]) {
                var words = head[2].trim().toLowerCase().split(/\s+/);
                if (words[0] === 'top' || words[0] === 'bottom' || words[1] === 'left' || words[1] === 'right')
                    words.reverse();
                var keyword = { left: '0%', top: '0%', center: '50%', right: '100%', bottom: '100%' };
                centre = [keyword[words[0]] || words[0], keyword[words[1]] || words[1] || '50%'];
            }
        }
        // Each stop is a colour with none, one or two positions; positions left out are spread
        // evenly between the ones given, and none goes back before the one before it.
        var stops = [];
        for (var i = 0; i < parts.length; i++) {
            var words = parts[i].split(/\s+(?![^(]*\))/);
            if (!words[0] || words.length > 3)
                return null;
            var positions = words.slice(1).map(turnsOf);
            if (positions.some(function (position) {
                    return !isFinite(position);
                }))
                return null;
            if (!positions.length)
                positions = [NaN];
            positions.forEach(function (position) {
                stops.push([position, words[0]]);
            });
        }
        if (stops.length < 2 || stops.length > 256)
            return null;
        if (!isFinite(stops[0][0]))
            stops[0][0] = 0;
        if (!isFinite(stops[stops.length - 1][0]))
            stops[stops.length - 1][0] = 1;
        var last = stops[0][0];
        for (var k = 1; k < stops.length; k++) {
            if (isFinite(stops[k][0])) {
                stops[k][0] = Math.max(stops[k][0], last);
                last = stops[k][0];
                continue;
            }
            var next = k + 1;
            while (!isFinite(stops[next][0]))
                next++;
            var to = Math.max(stops[next][0], last);
            for (var j = k; j < next; j++)
                stops[j][0] = last + (to - last) * (j - k + 1) / (next - k + 1);
        }
        // AD-HOC: the canvas's gradients take offsets in 0..1 only: stops beyond are cut there.
        stops.forEach(function (stop) {
            stop[0] = Math.min(1, Math.max(0, stop[0]));
        });
        var cx = length(centre[0], element, w, NaN), cy = length(centre[1], element, h, NaN);
        if (!isFinite(cx) || !isFinite(cy))
            return null;
        return { from: from * 2 * Math.PI, x: cx, y: cy, stops: stops };
    }

    function backgroundShorthandColour(text) {
        if (!text)
            return undefined;
        var words = String(text).trim().split(/\s+(?![^(]*\))/);
        for (var i = words.length - 1; i >= 0; i--) {
            if (colourOf(words[i]))
                return words[i];
        }
        return undefined;
    }

    // Lays out a block-level element `available` wide (its margin box): { width, height of the
    // border box, margins, paints, intrinsic (its margin box's max-content width) }. `shrink`
    // fits an auto width to the content (inline blocks, floats, flex and grid items); `stretch`
    // is the height of the margin box an auto height is stretched to (grid and flex items).
    function layoutBlock(element, style, available, shrink, depth, stretch) {
        if (--boxesLeft < 0)
            return { width: 0, height: 0, margins: [0, 0, 0, 0], paints: [], intrinsic: 0, style: style };
        var box = boxOf(element, style, available, NaN);
        var m = box.margins.map(function (value) {
            return isFinite(value) ? value : 0;
        });
        var sideExtra = box.padding[1] + box.padding[3] + box.border[1] + box.border[3];
        var tag = tagOf(element);
        var contentWidth;
        var content;
        var display = displayOf(element, style);
        if (kReplaced.test(tag)) {
            var size = replacedSize(element, style, box);
            contentWidth = size[0];
            content = { height: size[1], paints: [], intrinsic: size[0] };
        } else {
            if (isFinite(box.width)) {
                contentWidth = box.width;
            } else if (shrink) {
                var measured = measuredContent && measuredContent.get(element);
                if (!measured) {
                    measured = layoutContent(element, style, display, Infinity, depth);
                    if (measuredContent)
                        measuredContent.set(element, measured);
                }
                contentWidth = Math.min(measured.intrinsic, Math.max(0, available - m[1] - m[3] - sideExtra));
            } else {
                contentWidth = Math.max(0, available - m[1] - m[3] - sideExtra);
            }
            content = layoutContent(element, style, display, contentWidth, depth);
        }
        var maxWidth = length(style.maxWidth, element, available, NaN);
        if (isFinite(maxWidth) && contentWidth > maxWidth && !kReplaced.test(tag))
            contentWidth = maxWidth;
        var width = contentWidth + sideExtra;
        // Auto side margins centre a block of a set width, or take what is left on one side.
        if (!shrink && isFinite(available)) {
            var left = box.margins[3], right = box.margins[1];
            var free = available - width - (isFinite(left) ? left : 0) - (isFinite(right) ? right : 0);
            if (!isFinite(left) && !isFinite(right))
                m[3] = Math.max(0, free / 2);
            else if (!isFinite(left))
                m[3] = Math.max(0, free);
        }
        var contentHeight = isFinite(box.height) && !kReplaced.test(tag) ? box.height : content.height;
        var selfAlign = String(style.alignSelf || 'auto').trim().toLowerCase();
        if (isFinite(stretch) && !isFinite(box.height) && !kReplaced.test(tag) && /^(auto|normal|stretch)$/.test(selfAlign)) {
            contentHeight = Math.max(contentHeight, stretch - m[0] - m[2] - box.padding[0] - box.padding[2] - box.border[0]
                - box.border[2]);
        }
        var minHeight = length(style.minHeight, element, NaN, 0);
        contentHeight = Math.max(contentHeight, minHeight);
        var height = contentHeight + box.padding[0] + box.padding[2] + box.border[0] + box.border[2];
        var paints = [];
        var hidden = /^(hidden|collapse)$/i.test(String(css.inherited(element, 'visibility') || ''));
        if (!hidden)
            decorate(element, style, box, width, height, paints);
        var cx = box.border[3] + box.padding[3], cy = box.border[0] + box.padding[0];
        if (!hidden && kReplaced.test(tag))
            replacedPaint(element, style, cx, cy, contentWidth, contentHeight, paints);
        var clip = /^(hidden|clip|scroll|auto)$/i.test(String(style.overflow || '').trim());
        if (clip)
            paints.push({ kind: 'save', x: cx, y: cy, w: contentWidth + box.padding[1] + box.padding[3], h: contentHeight + box.padding[0] + box.padding[2] });
        shifted(content.paints, cx, cy, paints);
        if (clip)
            paints.push({ kind: 'restore', x: 0, y: 0 });
        // https://drafts.csswg.org/css-color/#transparency: the box and its content are drawn as
        // one group, then laid over what is below at the box's opacity.
        var opacity = parseFloat(style.opacity) / (/%\s*$/.test(String(style.opacity)) ? 100 : 1);
        if (isFinite(opacity) && opacity < 1 && paints.length) {
            paints.unshift({ kind: 'group', x: 0, y: 0, alpha: Math.max(0, opacity) });
            paints.push({ kind: 'ungroup', x: 0, y: 0 });
        }
        var intrinsic = (isFinite(box.width) ? box.width : content.intrinsic) + sideExtra
            + (isFinite(box.margins[1]) ? box.margins[1] : 0) + (isFinite(box.margins[3]) ? box.margins[3] : 0);
        return { width: width, height: height, margins: m, paints: paints, intrinsic: intrinsic, style: style };
    }

    function replacedPaint(element, style, x, y, width, height, paints) {
        var tag = tagOf(element);
        if (tag === 'canvas') {
            paints.push({ kind: 'canvas', x: x, y: y, w: width, h: height, canvas: element,
                pixelated: css.pixelated(style.imageRendering) });
        } else if (tag === 'img' && element.complete && element.naturalWidth) {
            paints.push({ kind: 'image', x: x, y: y, w: width, h: height, image: element,
                fit: String(style.objectFit || 'fill').trim().toLowerCase(),
                position: String(style.objectPosition || '50% 50%').trim().toLowerCase(),
                smooth: !css.pixelated(style.imageRendering) });
        }
    }

    // The content of a block container `width` wide: { height, paints, intrinsic }.
    function layoutContent(element, style, display, width, depth) {
        if (depth > kMaxDepth)
            return { height: 0, paints: [], intrinsic: 0 };
        if (/^(inline-)?flex$/.test(display))
            return layoutFlex(element, style, width, depth);
        if (/^(inline-)?grid$/.test(display))
            return layoutGrid(element, style, width, depth);
        return layoutFlow(element, width, depth);
    }

    // Blocks stacked with their vertical margins collapsed, and runs of inline content on lines.
    function layoutFlow(element, width, depth) {
        var paints = [];
        var y = 0, pendingMargin = 0, intrinsic = 0;
        var run = [];
        function flushRun() {
            if (!run.length)
                return;
            var lines = layoutLines(element, run, width, depth);
            run = [];
            if (!lines.height && !lines.paints.length)
                return;
            y += pendingMargin;
            pendingMargin = 0;
            shifted(lines.paints, 0, y, paints);
            y += lines.height;
            intrinsic = Math.max(intrinsic, lines.intrinsic);
        }
        var children = element.childNodes || [];
        for (var i = 0; i < children.length; i++) {
            var child = children[i];
            if (isText(child)) {
                run.push(child);
                continue;
            }
            if (!isElement(child))
                continue;
            var style = styleOf(child);
            var display = displayOf(child, style);
            if (display === 'none')
                continue;
            var position = String(style.position || '').trim().toLowerCase();
            if (position === 'absolute' || position === 'fixed') {
                flushRun();
                placeOutOfFlow(child, style, y + pendingMargin, width, paints, depth);
                continue;
            }
            var floating = String(style.float || style.cssFloat || '').trim().toLowerCase();
            if (/^(inline|inline-block|inline-flex|inline-grid|inline-table)$/.test(display)
                || floating === 'left' || floating === 'right') {
                run.push(child);
                continue;
            }
            flushRun();
            var block = layoutBlock(child, style, width, display === 'table', depth + 1);
            var top = block.margins[0];
            var margin = pendingMargin >= 0 && top >= 0 ? Math.max(pendingMargin, top)
                : pendingMargin < 0 && top < 0 ? Math.min(pendingMargin, top) : pendingMargin + top;
            y += margin;
            var dx = relativeShift(child, style, 'left', width), dy = relativeShift(child, style, 'top', NaN);
            shifted(block.paints, block.margins[3] + dx, y + dy, paints);
            y += block.height;
            pendingMargin = block.margins[2];
            intrinsic = Math.max(intrinsic, block.intrinsic);
        }
        flushRun();
        return { height: y, paints: paints, intrinsic: intrinsic };
    }

    function relativeShift(element, style, side, whole) {
        if (String(style.position || '').trim().toLowerCase() !== 'relative')
            return 0;
        var value = length(style[side], element, whole, NaN);
        if (isFinite(value))
            return value;
        var opposite = length(style[side === 'left' ? 'right' : 'bottom'], element, whole, NaN);
        return isFinite(opposite) ? -opposite : 0;
    }

    // A box placed by position absolute or fixed: at its left and top from the page's corner
    // (the window's for both: the pages shown are not scrolled), else where it would have been.
    function placeOutOfFlow(element, style, staticTop, width, paints, depth) {
        var viewWidth = global.innerWidth, viewHeight = global.innerHeight;
        var block = layoutBlock(element, style, isFinite(width) ? width : viewWidth, true, depth + 1);
        var left = length(style.left, element, viewWidth, NaN);
        var top = length(style.top, element, viewHeight, NaN);
        var right = length(style.right, element, viewWidth, NaN);
        var bottom = length(style.bottom, element, viewHeight, NaN);
        var fixed = isFinite(left) || isFinite(top) || isFinite(right) || isFinite(bottom);
        var x = isFinite(left) ? left + block.margins[3] : isFinite(right) ? viewWidth - right - block.width - block.margins[1] : 0;
        var y = isFinite(top) ? top + block.margins[0] : isFinite(bottom) ? viewHeight - bottom - block.height - block.margins[2]
            : staticTop + block.margins[0];
        if (!fixed) {
            shifted(block.paints, x + block.margins[3], y, paints);
            return;
        }
        shifted(block.paints, x, y, []).forEach(function (paint) {
            paint.fixed = true;
            paints.push(paint);
        });
    }

    // Inline content on lines `width` wide: words, and boxes (replaced elements, inline blocks)
    // sitting on the baseline. { height, paints, intrinsic: the widest line unbroken }.
    function layoutLines(container, nodes, width, depth) {
        var items = [];
        var space = false;
        function addText(text, owner) {
            var words = String(text).split(/[ \t\n\r\f]+/);
            words.forEach(function (word, i) {
                if (i > 0)
                    space = true;
                if (word === '')
                    return;
                items.push({ kind: 'word', text: word, owner: owner, space: space && items.length > 0 });
                space = false;
            });
        }
        function collect(node, owner, level) {
            if (level > kMaxDepth)
                return;
            if (isText(node)) {
                addText(node.nodeValue, owner);
                return;
            }
            if (!isElement(node))
                return;
            var style = styleOf(node);
            var display = displayOf(node, style);
            if (display === 'none')
                return;
            if (tagOf(node) === 'br') {
                items.push({ kind: 'break' });
                space = false;
                return;
            }
            if (display === 'inline' && !kReplaced.test(tagOf(node))) {
                var children = node.childNodes || [];
                for (var i = 0; i < children.length; i++)
                    collect(children[i], node, level + 1);
                return;
            }
            var block = layoutBlock(node, style, width, !kReplaced.test(tagOf(node)), depth + 1);
            var floating = /^(left|right)$/.test(String(style.float || style.cssFloat || '').trim().toLowerCase());
            items.push({ kind: 'box', block: block, space: space && items.length > 0, node: node,
                width: block.width + block.margins[1] + block.margins[3],
                height: block.height + block.margins[0] + block.margins[2], floating: floating,
                clear: floating && /^(left|right|both)$/.test(String(style.clear || '').trim().toLowerCase()) });
            space = false;
        }
        nodes.forEach(function (node) {
            collect(node, container, depth);
        });
        if (!items.length)
            return { height: 0, paints: [], intrinsic: 0 };
        var strut = css.fontMetrics(container, '') || { above: 14, below: 4 };
        var align = String(css.inherited(container, 'textAlign') || 'start').toLowerCase();
        var lines = [];
        var line = null;
        var intrinsic = 0, unbroken = 0;
        items.forEach(function (item) {
            if (item.kind === 'word') {
                var m = css.fontMetrics(item.owner, item.text) || { width: item.text.length * 8, ascent: 12, descent: 4, above: 14, below: 4 };
                item.metrics = m;
                item.width = m.width;
                item.above = m.above;
                item.below = m.below;
                item.gap = item.space ? (css.fontMetrics(item.owner, ' ') || { width: 4 }).width : 0;
            } else if (item.kind === 'box') {
                item.above = item.height;
                item.below = 0;
                // Floats are out of the line's text: the white space beside them takes no room.
                item.gap = item.space && !item.floating ? (css.fontMetrics(container, ' ') || { width: 4 }).width : 0;
            }
            if (item.kind === 'break') {
                line = null;
                unbroken = 0;
                return;
            }
            unbroken += item.gap + item.width;
            intrinsic = Math.max(intrinsic, unbroken);
            // AD-HOC: floats sit on lines as inline boxes do; a cleared one starts a line below
            // what came before it, as it starts below the floats before it.
            if (!line || (line.items.length && (item.clear || line.width + item.gap + item.width > width + 0.01))) {
                line = { items: [], width: 0, above: strut.above, below: strut.below };
                lines.push(line);
                item.gap = 0;
            }
            item.left = line.width + item.gap;
            line.width = item.left + item.width;
            line.above = Math.max(line.above, item.above);
            line.below = Math.max(line.below, item.below);
            line.items.push(item);
        });
        var paints = [];
        var y = 0;
        lines.forEach(function (line) {
            var shift = 0;
            if (isFinite(width) && (align === 'center' || align === '-webkit-center'))
                shift = (width - line.width) / 2;
            else if (isFinite(width) && (align === 'right' || align === 'end'))
                shift = width - line.width;
            line.items.forEach(function (item) {
                var x = item.left + shift;
                if (item.kind === 'word') {
                    paints.push({ kind: 'text', x: x, y: y + line.above, text: item.text, owner: item.owner });
                } else {
                    var block = item.block;
                    // A float's top is the line's; other boxes sit on its baseline.
                    var top = item.floating ? y : y + line.above - item.height;
                    shifted(block.paints, x + block.margins[3], top + block.margins[0], paints);
                }
            });
            // A line of floats alone makes no line box of its own: it is as tall as its floats.
            var floatsOnly = line.items.every(function (item) {
                return item.floating;
            });
            y += floatsOnly ? Math.max.apply(null, line.items.map(function (item) {
                return item.height;
            })) : line.above + line.below;
        });
        return { height: y, paints: paints, intrinsic: intrinsic };
    }

    function gapOf(style, element, name) {
        var own = style[name];
        if (own !== undefined && own !== '')
            return length(own, element, NaN, 0);
        var parts = String(style.gap || '').trim().split(/\s+/).filter(Boolean);
        if (!parts.length)
            return 0;
        return length(name === 'rowGap' ? parts[0] : parts[parts.length - 1], element, NaN, 0);
    }

    function flowItems(element) {
        var result = [];
        var children = element.childNodes || [];
        for (var i = 0; i < children.length; i++) {
            var child = children[i];
            if (!isElement(child))
                continue;
            var style = styleOf(child);
            if (displayOf(child, style) === 'none')
                continue;
            result.push({ node: child, style: style });
        }
        return result;
    }

    // A flex container's items in one row (or column), each shrunk to its content.
    function layoutFlex(element, style, width, depth) {
        var column = /^column/.test(String(style.flexDirection || '').trim().toLowerCase());
        var gap = gapOf(style, element, column ? 'rowGap' : 'columnGap');
        var paints = [];
        var main = 0, cross = 0;
        var items = flowItems(element);
        // A row's items are stretched to the tallest of them (a set height of the row's own first).
        var lineHeight = length(style.height, element, NaN, NaN);
        if (!column && !isFinite(lineHeight)) {
            lineHeight = 0;
            items.forEach(function (item) {
                var block = layoutBlock(item.node, item.style, width, true, depth + 1);
                lineHeight = Math.max(lineHeight, block.height + block.margins[0] + block.margins[2]);
            });
        }
        var stretch = !column && /^(|normal|stretch)$/.test(String(style.alignItems || '').trim().toLowerCase())
            ? lineHeight : NaN;
        items.forEach(function (item, i) {
            var block = layoutBlock(item.node, item.style, width, !column, depth + 1, stretch);
            if (i > 0)
                main += gap;
            var x = column ? block.margins[3] : main + block.margins[3];
            var y = column ? main + block.margins[0] : block.margins[0];
            shifted(block.paints, x, y, paints);
            var outerWidth = block.width + block.margins[1] + block.margins[3];
            var outerHeight = block.height + block.margins[0] + block.margins[2];
            main += column ? outerHeight : outerWidth;
            cross = Math.max(cross, column ? outerWidth : outerHeight);
        });
        return column ? { height: main, paints: paints, intrinsic: cross } : { height: cross, paints: paints, intrinsic: main };
    }

    // The number of columns of grid-template-columns: repeat(N, ...) or its list of tracks;
    // a custom property in it is read from the element's own style attribute.
    function columnCount(element, style) {
        var text = String(style.gridTemplateColumns || '').trim();
        text = text.replace(/var\(\s*(--[\w-]+)\s*(?:,([^)]*))?\)/g, function (all, name, fallback) {
            var value = customProperty(element, name);
            return value !== undefined ? value : fallback || '';
        });
        var repeat = /^repeat\(\s*(\d+)\s*,/.exec(text);
        if (repeat)
            return Math.max(1, Math.min(1000, parseInt(repeat[1], 10)));
        var tracks = text.replace(/\([^)]*\)/g, '').split(/\s+/).filter(Boolean);
        return Math.max(1, tracks.length);
    }

    function customProperty(element, name) {
        for (var node = element; node && isElement(node); node = node.parentNode) {
            var attribute = node.getAttribute ? node.getAttribute('style') : null;
            if (!attribute)
                continue;
            var found = new RegExp('(?:^|;)\\s*' + name.replace(/[-]/g, '\\-') + '\\s*:\\s*([^;]*)').exec(attribute);
            if (found)
                return found[1].trim();
        }
        return undefined;
    }

    // A grid of max-content columns, its items placed in order row by row.
    function layoutGrid(element, style, width, depth) {
        var columns = columnCount(element, style);
        var columnGap = gapOf(style, element, 'columnGap'), rowGap = gapOf(style, element, 'rowGap');
        var cells = flowItems(element).map(function (item) {
            var block = layoutBlock(item.node, item.style, Infinity, true, depth + 1);
            return { item: item, width: block.intrinsic };
        });
        var widths = [];
        cells.forEach(function (cell, i) {
            var c = i % columns;
            widths[c] = Math.max(widths[c] || 0, cell.width);
        });
        // Each row is as tall as its tallest item, and the items are stretched to it.
        var heights = [];
        cells.forEach(function (cell, i) {
            var block = layoutBlock(cell.item.node, cell.item.style, widths[i % columns], false, depth + 1);
            var row = Math.floor(i / columns);
            heights[row] = Math.max(heights[row] || 0, block.height + block.margins[0] + block.margins[2]);
        });
        var paints = [];
        var y = 0, intrinsic = 0;
        var x = 0;
        cells.forEach(function (cell, i) {
            var c = i % columns;
            var row = Math.floor(i / columns);
            if (c === 0 && i > 0) {
                y += heights[row - 1] + rowGap;
                x = 0;
            }
            var block = layoutBlock(cell.item.node, cell.item.style, widths[c], false, depth + 1, heights[row]);
            shifted(block.paints, x + block.margins[3], y + block.margins[0], paints);
            x += widths[c] + columnGap;
            intrinsic = Math.max(intrinsic, x - columnGap);
        });
        if (cells.length)
            y += heights[heights.length - 1];
        return { height: y, paints: paints, intrinsic: intrinsic };
    }

    // ---- Linked style sheets ----

    // The text of each <link rel=stylesheet>, by address: loaded once, empty until it came (or
    // when it failed), so that the page is laid out again with it once it is there.
    var sheets = Object.create(null);

    function linkedSheets() {
        var document = global.document;
        if (!document || typeof document.getElementsByTagName !== 'function')
            return [];
        var links = Array.prototype.slice.call(document.getElementsByTagName('link'));
        return links.filter(function (link) {
            var rel = String(link.getAttribute && link.getAttribute('rel') || '').toLowerCase().split(/\s+/);
            return rel.indexOf('stylesheet') !== -1 && rel.indexOf('alternate') === -1 && link.getAttribute('href');
        }).map(function (link) {
            var address;
            try {
                address = new global.URL(String(link.getAttribute('href')), global.location.href).href;
            } catch (e) {
                return '';
            }
            if (!(address in sheets)) {
                sheets[address] = '';
                loadSheet(address);
            }
            return address;
        });
    }

    function loadSheet(address) {
        if (typeof global.XMLHttpRequest !== 'function')
            return;
        var request = new global.XMLHttpRequest();
        request.onload = function () {
            if (request.status >= 200 && request.status < 300)
                sheets[address] = String(request.responseText || '');
        };
        try {
            request.open('GET', address);
            request.send();
        } catch (e) {
            // A sheet that cannot be asked for is left out, as a browser leaves out one that fails.
        }
    }

    wg.linkedSheetText = function () {
        return linkedSheets().map(function (address) {
            return sheets[address] || '';
        }).join('\n');
    };

    // ---- Painting ----

    function pageBackground() {
        var document = global.document;
        var root = document && document.documentElement;
        var colour = root ? colourOf(styleOf(root).backgroundColor || backgroundShorthandColour(styleOf(root).background)) : 0;
        if (!(colour & 255) && document && document.body)
            colour = colourOf(styleOf(document.body).backgroundColor || backgroundShorthandColour(styleOf(document.body).background));
        return colour & 255 ? colour : 0xffffffff;
    }

    function fontOf(element) {
        var style = css.inherited(element, 'fontStyle') || 'normal';
        var weight = css.inherited(element, 'fontWeight') || 'normal';
        var family = css.inherited(element, 'fontFamily') || 'serif';
        return (style !== 'normal' ? style + ' ' : '') + (weight !== 'normal' ? weight + ' ' : '') + fontSizeOf(element)
            + 'px ' + family;
    }

    // Where object-fit and object-position put an image of natural size nw x nh in a w x h box:
    // [x, y, width, height] from the box's corner.
    function fitted(paint, nw, nh) {
        var w = paint.w, h = paint.h;
        var dw = w, dh = h;
        var fit = paint.fit;
        if (fit === 'none') {
            dw = nw;
            dh = nh;
        } else if (fit === 'contain' || fit === 'cover' || fit === 'scale-down') {
            var scale = fit === 'cover' ? Math.max(w / nw, h / nh) : Math.min(w / nw, h / nh);
            if (fit === 'scale-down')
                scale = Math.min(scale, 1);
            dw = nw * scale;
            dh = nh * scale;
        }
        var words = paint.position.split(/\s+/).filter(Boolean);
        function place(word, free) {
            if (word === undefined || word === 'center')
                return free / 2;
            if (word === 'left' || word === 'top')
                return 0;
            if (word === 'right' || word === 'bottom')
                return free;
            var number = parseFloat(word);
            if (!isFinite(number))
                return free / 2;
            return /%$/.test(word) ? free * number / 100 : number;
        }
        var horizontal = words[0], vertical = words[1];
        if (horizontal === 'top' || horizontal === 'bottom') {
            var swap = horizontal;
            horizontal = vertical;
            vertical = swap;
        }
        return [place(horizontal, w - dw), place(vertical, h - dh), dw, dh];
    }

    function paintLayer(layer, paints, background) {
        var context = layer.getContext('2d');
        if (!context)
            return;
        context.setTransform(1, 0, 0, 1, 0, 0);
        context.globalAlpha = 1;
        context.globalCompositeOperation = 'copy';
        context.fillStyle = colourText(background);
        context.fillRect(0, 0, layer.width, layer.height);
        context.globalCompositeOperation = 'source-over';
        var ordered = paints.filter(function (paint) {
            return !paint.over;
        }).concat(paints.filter(function (paint) {
            return paint.over;
        }));
        ordered.forEach(function (paint) {
            // Boxes land on whole pixels, as browsers snap them.
            var x = Math.round(paint.x), y = Math.round(paint.y);
            var w = Math.round(paint.x + (paint.w || 0)) - x, h = Math.round(paint.y + (paint.h || 0)) - y;
            if (paint.kind === 'fill') {
                context.fillStyle = colourText(paint.colour);
                context.fillRect(x, y, w, h);
            } else if (paint.kind === 'conic' && w > 0 && h > 0) {
                // The canvas's angles start from the right where CSS's start from the top.
                var g = paint.gradient;
                var gradient = context.createConicGradient(g.from - Math.PI / 2, paint.x + g.x, paint.y + g.y);
                try {
                    g.stops.forEach(function (stop) {
                        gradient.addColorStop(stop[0], stop[1]);
                    });
                } catch (e) {
                    // A stop whose colour does not parse leaves the background out.
                    return;
                }
                context.fillStyle = gradient;
                context.fillRect(x, y, w, h);
            } else if (paint.kind === 'save') {
                context.save();
                context.beginPath();
                context.rect(x, y, w, h);
                context.clip();
            } else if (paint.kind === 'restore') {
                context.restore();
            } else if (paint.kind === 'group') {
                context.globalAlpha = paint.alpha;
                context.beginLayer();
                context.globalAlpha = 1;
            } else if (paint.kind === 'ungroup') {
                context.endLayer();
            } else if (paint.kind === 'text') {
                context.font = fontOf(paint.owner);
                context.fillStyle = css.inherited(paint.owner, 'color') || 'black';
                context.textBaseline = 'alphabetic';
                context.textAlign = 'left';
                context.fillText(paint.text, paint.x, Math.round(paint.y));
            } else if (paint.kind === 'image' && w > 0 && h > 0) {
                var image = paint.image;
                var place = fitted({ w: w, h: h, fit: paint.fit, position: paint.position }, image.naturalWidth,
                    image.naturalHeight);
                context.save();
                context.beginPath();
                context.rect(x, y, w, h);
                context.clip();
                context.imageSmoothingEnabled = paint.smooth;
                try {
                    context.drawImage(image, x + place[0], y + place[1], place[2], place[3]);
                } catch (e) {
                    // An image that cannot be drawn (broken, still decoding) is left out.
                }
                context.restore();
            }
        });
    }

    // Lays the page out on `layer` (the screen-sized main canvas) and paints it; returns the
    // canvases to show over it, [{ canvas, box: [left, top, width, height], pixelated }].
    wg.layoutDocument = function (layer) {
        var document = global.document;
        var root = document && document.documentElement;
        if (!root || !isElement(root))
            return [];
        var viewWidth = global.innerWidth;
        wg.holdStyles(true);
        boxesLeft = kMaxBoxes;
        measuredContent = typeof Map === 'function' ? new Map() : null;
        try {
            return layOut(layer, root, viewWidth);
        } finally {
            wg.holdStyles(false);
            measuredContent = null;
        }
    };

    function layOut(layer, root, viewWidth) {
        var block = layoutBlock(root, styleOf(root), viewWidth, false, 0);
        var paints = shifted(block.paints, block.margins[3], block.margins[0], []);
        var canvases = [];
        paints.forEach(function (paint) {
            if (paint.kind !== 'canvas' || paint.canvas === layer || !wg.stateOf(paint.canvas).context)
                return;
            var x = Math.round(paint.x), y = Math.round(paint.y);
            var state = wg.stateOf(paint.canvas);
            // A 2D canvas made without alpha (bit 1 of its context bits) is shown opaque.
            var opaque = state.contextType === 0 && (state.contextBits & 1) === 0;
            canvases.push({ canvas: paint.canvas, pixelated: paint.pixelated, opaque: opaque,
                box: [x, y, Math.round(paint.x + paint.w) - x, Math.round(paint.y + paint.h) - y] });
        });
        paintLayer(layer, paints.filter(function (paint) {
            return paint.kind !== 'canvas';
        }), pageBackground());
        return canvases;
    }
})(this, vesko_native);
