/*
 * Rasterizes a small subset of SVG into RGBA8 pixels. A hand-written tag scanner walks the bytes
 * and requires the first element to be <svg>, whose size and viewBox fix the pixel size and the
 * user-unit mapping. Fill paint is inherited through a stack of group styles, and filled rects,
 * circles and ellipses are collected as shapes already mapped to pixels. The shapes then draw in
 * document order, using exact area coverage for rectangles and 4x4 supersampling for ellipses,
 * blended premultiplied over a zeroed canvas that is unpremultiplied at the end. Picture size,
 * group depth, shape count and the total pixels visited are all bounded.
 */
#include "rt2/graphics/SvgImage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/AsciiText.h"
#include "rt2/graphics/ImageCodec.h"

namespace vesko {

namespace {

// Groups nest at most this deep; deeper elements still draw with the innermost kept style.
constexpr size_t kMaxGroups = 256;
// Shapes drawn at most: a document of more draws its first ones.
constexpr size_t kMaxShapes = 100'000;
// The largest picture, in pixels (browsers bound theirs likewise).
constexpr int64_t kMaxPixels = int64_t(1) << 24;
// The pixels that all shapes may visit together: a few layers of the largest picture.
constexpr size_t kMaxVisitedPixels = size_t(1) << 26;

// Straight (not premultiplied) channels in 0..1. A fill of "none" or "transparent" sets `none`,
// and such a fill makes addShape drop the shape.
struct Colour {
    float r { 0 };
    float g { 0 };
    float b { 0 };
    float a { 1 };
    bool none { false };
};

// The paint of an element, inherited from its groups.
struct Style {
    Colour fill;
    // Inherited unchanged by children unless they set their own.
    float fillOpacity { 1 };
    // Holds the group opacities multiplied together. An element's own opacity is applied in
    // addShape, after this value is reset to 1.
    float opacity { 1 };
};

// Views into the document bytes, so they are valid only while those bytes are.
struct Attribute {
    std::string_view name;
    std::string_view value;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// ASCII case folding; the cast to unsigned char keeps tolower defined for bytes above 127.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A number at the start of `text` (its unit, if any, is left in `text`); false without one.
bool readNumber(std::string_view& text, double& out)
{
    text = trim(text);
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    const size_t digitsFrom = at;
    while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.'))
        ++at;
    if (at == digitsFrom)
        return false;
    // An exponent is taken only when a digit follows it. So "2em" reads as 2 and leaves "em" in
    // `text` as the unit.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (exponent < text.size() && text[exponent] >= '0' && text[exponent] <= '9') {
            at = exponent;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                ++at;
        }
    }
    // Copied into a std::string because strtod needs a terminating null, which a view does not
    // have.
    const std::string number(text.substr(0, at));
    out = std::strtod(number.c_str(), nullptr);
    text.remove_prefix(at);
    // An overflowing value such as "1e999" counts as no number, although `text` has already been
    // advanced past it.
    return std::isfinite(out);
}

// A length in user units: a number, optionally in px. Percentages and other units are not taken.
bool readLength(std::string_view text, double& out)
{
    if (!readNumber(text, out))
        return false;
    text = trim(text);
    // "10" and "10px" both give 10. "10%" and "10em" are refused, and callers then use their
    // fallback.
    return text.empty() || text == "px";
}

// https://www.w3.org/TR/css-color-3/: #rgb, #rrggbb, rgb() and rgba(), the basic names.
bool readColour(std::string_view text, Colour& out)
{
    text = trim(text);
    // Case-sensitive, like the "rgb(" prefixes below; only the colour names are matched ignoring
    // case.
    if (text == "none" || text == "transparent") {
        out = Colour {};
        out.none = true;
        return true;
    }
    if (!text.empty() && text[0] == '#') {
        const std::string_view hex = text.substr(1);
        int digits[6];
        if (hex.size() != 3 && hex.size() != 6)
            return false;
        for (size_t i = 0; i < hex.size(); ++i) {
            digits[i] = platform::asciiHexDigit(hex[i]);
            if (digits[i] < 0)
                return false;
        }
        // In short form each digit is repeated: #f80 gives f*17 = 255, 8*17 = 136 and 0. In long
        // form digits are read in pairs.
        auto channel = [&](int i) {
            return hex.size() == 3 ? float(digits[i] * 17) / 255.0f
                                   : float(digits[i * 2] * 16 + digits[i * 2 + 1]) / 255.0f;
        };
        out = Colour { channel(0), channel(1), channel(2), 1, false };
        return true;
    }
    if (text.substr(0, 4) == "rgb(" || text.substr(0, 5) == "rgba(") {
        std::string_view rest = text.substr(text.find('(') + 1);
        double values[4] = { 0, 0, 0, 1 };
        // text[3] is 'a' only for "rgba(", which takes four values; "rgb(" takes three.
        const int count = text[3] == 'a' ? 4 : 3;
        for (int i = 0; i < count; ++i) {
            if (!readNumber(rest, values[i]))
                return false;
            rest = trim(rest);
            if (!rest.empty() && rest[0] == '%') {
                // Scales a percentage to the 0..255 range, so 50% becomes 127.5 before the
                // division by 255 below.
                values[i] *= 2.55;
                rest.remove_prefix(1);
                rest = trim(rest);
            }
            if (i + 1 < count) {
                if (rest.empty() || rest[0] != ',')
                    return false;
                rest.remove_prefix(1);
            }
        }
        // Anything but ")" after the last expected value fails the colour, for example
        // "rgb(1,2,3,4)".
        if (trim(rest) != ")")
            return false;
        // Colour channels are divided by 255 and alpha is used as given, each clamped to 0..1. So
        // rgb(300,0,0) is full red.
        auto clampUnit = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
        out = Colour { clampUnit(values[0] / 255), clampUnit(values[1] / 255), clampUnit(values[2] / 255),
            clampUnit(values[3]), false };
        return true;
    }
    struct Named {
        const char* name;
        unsigned rgb;
    };
    static constexpr Named kNames[]
        = { { "black", 0x000000 }, { "white", 0xffffff }, { "red", 0xff0000 }, { "lime", 0x00ff00 },
              { "green", 0x008000 }, { "blue", 0x0000ff }, { "yellow", 0xffff00 }, { "cyan", 0x00ffff },
              { "aqua", 0x00ffff }, { "magenta", 0xff00ff }, { "fuchsia", 0xff00ff }, { "gray", 0x808080 },
              { "grey", 0x808080 }, { "silver", 0xc0c0c0 }, { "maroon", 0x800000 }, { "olive", 0x808000 },
              { "navy", 0x000080 }, { "purple", 0x800080 }, { "teal", 0x008080 }, { "orange", 0xffa500 } };
    for (const Named& named : kNames) {
        if (equalsIgnoringCase(text, named.name)) {
            out = Colour { float((named.rgb >> 16) & 0xff) / 255.0f, float((named.rgb >> 8) & 0xff) / 255.0f,
                float(named.rgb & 0xff) / 255.0f, 1, false };
            return true;
        }
    }
    // On failure `out` is untouched, and applyPaint then keeps the inherited fill.
    return false;
}

// Anything after the number is ignored. The value is clamped to 0..1, and text with no number
// gives back `fallback`.
float readOpacity(std::string_view text, float fallback)
{
    double value = 0;
    if (!readNumber(text, value))
        return fallback;
    return float(std::clamp(value, 0.0, 1.0));
}

// A presentation attribute, or the same property in the style attribute.
void applyPaint(std::string_view name, std::string_view value, Style& style)
{
    if (name == "fill") {
        Colour colour;
        if (readColour(value, colour))
            style.fill = colour;
    } else if (name == "fill-opacity") {
        style.fillOpacity = readOpacity(value, style.fillOpacity);
    } else if (name == "opacity") {
        // Falls back to 1 rather than the current value, because callers reset opacity to 1 before
        // applying and fold in the inherited opacity themselves.
        style.opacity = readOpacity(value, 1);
    }
}

void applyStyle(const std::vector<Attribute>& attributes, Style& style)
{
    // Presentation attributes are applied first and the style attribute's declarations after. So
    // fill="red" style="fill:blue" fills blue.
    for (const Attribute& attribute : attributes)
        applyPaint(attribute.name, attribute.value, style);
    for (const Attribute& attribute : attributes) {
        if (attribute.name != "style")
            continue;
        std::string_view declarations = attribute.value;
        while (!declarations.empty()) {
            // find gives npos for the last declaration, and min turns that into the end of the
            // text.
            const size_t end = std::min(declarations.find(';'), declarations.size());
            const std::string_view declaration = declarations.substr(0, end);
            const size_t colon = declaration.find(':');
            // A declaration without a colon is skipped.
            if (colon != std::string_view::npos)
                applyPaint(trim(declaration.substr(0, colon)), trim(declaration.substr(colon + 1)), style);
            // Steps past the ';'. min stops at the end when the last declaration had none.
            declarations.remove_prefix(std::min(end + 1, declarations.size()));
        }
    }
}

// The first attribute of that name wins. An absent attribute gives an empty view, which readNumber
// refuses.
std::string_view attributeValue(const std::vector<Attribute>& attributes, std::string_view name)
{
    for (const Attribute& attribute : attributes) {
        if (attribute.name == name)
            return attribute.value;
    }
    return {};
}

double lengthOr(const std::vector<Attribute>& attributes, std::string_view name, double fallback)
{
    double value = 0;
    return readLength(attributeValue(attributes, name), value) ? value : fallback;
}

enum class ShapeKind { Rect, Ellipse };

struct Shape {
    ShapeKind kind;
    // The bounding box in user units; an ellipse fills the box.
    double x;
    double y;
    double width;
    double height;
    // Premultiplied colour with the element's opacities applied.
    float r, g, b, a;
};

// One tag of the document: its name, attributes, and whether it opens, closes or is empty.
struct Tag {
    std::string_view name;
    std::vector<Attribute> attributes;
    bool closing { false };
    bool selfClosing { false };
};

// Reads the tag that starts at `at` (a '<'); false at the end of the bytes or a malformed tag.
bool readTag(std::string_view text, size_t& at, Tag& tag)
{
    // Cleared first, so a failed read never leaves a previous tag's attributes behind.
    tag = Tag {};
    size_t i = at + 1;
    if (i < text.size() && text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const size_t nameFrom = i;
    while (i < text.size() && !isSpace(text[i]) && text[i] != '>' && text[i] != '/')
        ++i;
    tag.name = text.substr(nameFrom, i - nameFrom);
    // Drops a namespace prefix, so "svg:rect" is handled as "rect".
    if (const size_t colon = tag.name.find(':'); colon != std::string_view::npos)
        tag.name.remove_prefix(colon + 1);
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        // Bytes that end inside a tag fail the read.
        if (i >= text.size())
            return false;
        if (text[i] == '>') {
            at = i + 1;
            // An empty name fails. For example, in "< rect>" the name stops at the space and
            // "rect" is read as an attribute.
            return !tag.name.empty();
        }
        if (text[i] == '/') {
            // A '/' anywhere among the attributes marks the tag as empty.
            tag.selfClosing = true;
            ++i;
            continue;
        }
        const size_t attributeFrom = i;
        while (i < text.size() && !isSpace(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/')
            ++i;
        Attribute attribute { text.substr(attributeFrom, i - attributeFrom), {} };
        while (i < text.size() && isSpace(text[i]))
            ++i;
        // An attribute without '=' keeps an empty value.
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && isSpace(text[i]))
                ++i;
            if (i >= text.size())
                return false;
            const char quote = text[i];
            // A quoted value runs to the matching quote, so a '>' inside quotes does not end the
            // tag.
            if (quote == '"' || quote == '\'') {
                const size_t end = text.find(quote, i + 1);
                if (end == std::string_view::npos)
                    return false;
                attribute.value = text.substr(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const size_t valueFrom = i;
                while (i < text.size() && !isSpace(text[i]) && text[i] != '>')
                    ++i;
                attribute.value = text.substr(valueFrom, i - valueFrom);
            }
        }
        // Only a stray '=' can start a nameless attribute. Such an attribute is dropped, and one
        // more byte is stepped over.
        if (attribute.name.empty())
            ++i;
        else
            tag.attributes.push_back(attribute);
    }
    return false;
}

struct Document {
    // 300x150 is used when the root gives no width, no height and no usable viewBox.
    int width { 300 };
    int height { 150 };
    // User units to pixels: scale, then offset.
    double scaleX { 1 };
    double scaleY { 1 };
    double offsetX { 0 };
    double offsetY { 0 };
    std::vector<Shape> shapes;
};

// The root's size and its viewBox's mapping ("xMidYMid meet", the default).
bool readRoot(const std::vector<Attribute>& attributes, Document& document)
{
    double viewBox[4] = { 0, 0, 0, 0 };
    bool hasViewBox = false;
    // The four viewBox numbers may be separated by spaces or by one comma each.
    if (std::string_view box = attributeValue(attributes, "viewBox"); !box.empty()) {
        hasViewBox = true;
        for (double& value : viewBox) {
            box = trim(box);
            if (!box.empty() && box[0] == ',')
                box.remove_prefix(1);
            if (!readNumber(box, value))
                hasViewBox = false;
        }
        hasViewBox = hasViewBox && viewBox[2] > 0 && viewBox[3] > 0;
    }
    double width = 0;
    double height = 0;
    const bool hasWidth = readLength(attributeValue(attributes, "width"), width) && width >= 0;
    const bool hasHeight = readLength(attributeValue(attributes, "height"), height) && height >= 0;
    if (!hasWidth)
        width = hasViewBox ? (hasHeight ? height * viewBox[2] / viewBox[3] : viewBox[2]) : 300;
    if (!hasHeight)
        height = hasViewBox ? (hasWidth ? width * viewBox[3] / viewBox[2] : viewBox[3]) : 150;
    width = std::round(width);
    height = std::round(height);
    // A side below 1 after rounding (width="0.4"), a side over a million or a total over 2^24
    // pixels refuses the document.
    if (!(width >= 1 && height >= 1 && width <= 1e6 && height <= 1e6) || width * height > double(kMaxPixels))
        return false;
    document.width = int(width);
    document.height = int(height);
    if (hasViewBox) {
        // "meet" takes the smaller scale so the whole viewBox fits, and centres it on the other
        // axis. A 400x100 picture with viewBox "0 0 100 100" gets scale 1, offsetX (400-100)/2 =
        // 150 and offsetY 0.
        const double scale = std::min(width / viewBox[2], height / viewBox[3]);
        document.scaleX = scale;
        document.scaleY = scale;
        document.offsetX = (width - viewBox[2] * scale) / 2 - viewBox[0] * scale;
        document.offsetY = (height - viewBox[3] * scale) / 2 - viewBox[1] * scale;
    }
    return true;
}

void addShape(const Tag& tag, const Style& inherited, Document& document)
{
    // Shapes beyond the cap are dropped silently; the parse itself goes on.
    if (document.shapes.size() >= kMaxShapes)
        return;
    Style style = inherited;
    // The element's own opacity starts at 1. The inherited group opacity is multiplied in
    // separately below, so it is not counted twice.
    style.opacity = 1;
    applyStyle(tag.attributes, style);
    if (style.fill.none)
        return;
    // Example: an rgba alpha of 0.5, fill-opacity 0.5, element opacity 1 and group opacity 0.8
    // give 0.5*0.5*1*0.8 = 0.2.
    const float alpha = style.fill.a * style.fillOpacity * style.opacity * inherited.opacity;
    // Colour is premultiplied here, so draw can blend source-over directly.
    Shape shape { ShapeKind::Rect, 0, 0, 0, 0, style.fill.r * alpha, style.fill.g * alpha,
        style.fill.b * alpha, alpha };
    const auto& a = tag.attributes;
    if (tag.name == "rect") {
        shape.x = lengthOr(a, "x", 0);
        shape.y = lengthOr(a, "y", 0);
        shape.width = lengthOr(a, "width", 0);
        shape.height = lengthOr(a, "height", 0);
    } else if (tag.name == "circle" || tag.name == "ellipse") {
        shape.kind = ShapeKind::Ellipse;
        const double r = lengthOr(a, "r", 0);
        // A circle uses r for both radii, while an ellipse ignores r and reads rx and ry.
        const double rx = tag.name == "circle" ? r : lengthOr(a, "rx", 0);
        const double ry = tag.name == "circle" ? r : lengthOr(a, "ry", 0);
        shape.x = lengthOr(a, "cx", 0) - rx;
        shape.y = lengthOr(a, "cy", 0) - ry;
        shape.width = rx * 2;
        shape.height = ry * 2;
    } else {
        // Any other element (path, line, text and so on) draws nothing.
        return;
    }
    // Boxes of zero or negative size and fully transparent fills are dropped before they take a
    // shape slot.
    if (!(shape.width > 0 && shape.height > 0) || alpha <= 0)
        return;
    // Converts from user units into pixels with the root's viewBox mapping.
    shape.x = shape.x * document.scaleX + document.offsetX;
    shape.y = shape.y * document.scaleY + document.offsetY;
    shape.width *= document.scaleX;
    shape.height *= document.scaleY;
    document.shapes.push_back(shape);
}

// The document's root and shapes; false when the bytes hold no <svg> root.
bool parse(const void* bytes, size_t size, Document& document, bool withShapes)
{
    // Null or empty bytes give false, with `document` keeping its defaults.
    if (!bytes || size == 0)
        return false;
    const std::string_view text(static_cast<const char*>(bytes), size);
    // The stack of inherited styles. Its bottom entry is the root's, which is never popped.
    std::vector<Style> groups;
    bool inRoot = false;
    size_t at = 0;
    while (true) {
        at = text.find('<', at);
        // Reaching the end of the bytes succeeds once the root was read, so an unclosed document
        // still draws what came before the end.
        if (at == std::string_view::npos)
            return inRoot;
        // Declarations, comments, processing instructions and character data are skipped.
        if (text.compare(at, 4, "<!--") == 0) {
            const size_t end = text.find("-->", at + 4);
            if (end == std::string_view::npos)
                return inRoot;
            at = end + 3;
            continue;
        }
        // Covers "<?xml ...?>" and "<!DOCTYPE ...>"; the first '>' ends them.
        if (text.compare(at, 2, "<?") == 0 || text.compare(at, 2, "<!") == 0) {
            const size_t end = text.find('>', at + 2);
            if (end == std::string_view::npos)
                return inRoot;
            at = end + 1;
            continue;
        }
        Tag tag;
        // A malformed tag ends the parse, and the shapes read before it are kept.
        if (!readTag(text, at, tag))
            return inRoot;
        if (!inRoot) {
            // The first element is the root: an SVG document has <svg> there.
            if (tag.closing || tag.name != "svg" || !readRoot(tag.attributes, document))
                return false;
            inRoot = true;
            // The size query stops here without reading any shape.
            if (!withShapes)
                return true;
            Style root;
            applyStyle(tag.attributes, root);
            groups.push_back(root);
            // "<svg/>" has no children, so the document is an empty picture of the root's size.
            if (tag.selfClosing)
                return true;
            continue;
        }
        if (tag.closing) {
            // A closing </g> pops only above the root entry, and </svg> ends the parse only at
            // root level. Every other closing tag is ignored.
            if (tag.name == "g" && groups.size() > 1)
                groups.pop_back();
            else if (tag.name == "svg" && groups.size() <= 1)
                return true;
            continue;
        }
        if (tag.name == "g") {
            // A self-closing group has no children, so nothing is pushed and no closing tag will
            // pop.
            if (!tag.selfClosing) {
                Style style = groups.back();
                style.opacity = 1;
                applyStyle(tag.attributes, style);
                // The group's own opacity is multiplied by its parent's. Opacities 0.5 and 0.5
                // nested give 0.25 to the inner group's shapes.
                style.opacity *= groups.back().opacity;
                // Past the bound a group keeps its parent's paint, and its end pops nothing.
                if (groups.size() < kMaxGroups)
                    groups.push_back(style);
            }
            continue;
        }
        // Every other opening tag goes to addShape, which ignores names it does not draw. Children
        // of such elements still draw with the enclosing group's style.
        addShape(tag, groups.back(), document);
    }
}

// The share of the pixel span [from, from + 1) that [start, end) covers.
double overlap(double from, double start, double end)
{
    // Example: pixel 3 and span [2.5, 3.25) give min(4, 3.25) - max(3, 2.5) = 0.25.
    return std::max(0.0, std::min(from + 1, end) - std::max(from, start));
}

// Draws the shape over premultiplied RGBA8 pixels; the pixels it visited.
size_t draw(const Shape& shape, unsigned char* canvas, int width, int height)
{
    // The pixel box is clamped to the canvas, so a shape entirely off the canvas visits no pixels.
    const int x0 = int(std::clamp(std::floor(shape.x), 0.0, double(width)));
    const int y0 = int(std::clamp(std::floor(shape.y), 0.0, double(height)));
    const int x1 = int(std::clamp(std::ceil(shape.x + shape.width), 0.0, double(width)));
    const int y1 = int(std::clamp(std::ceil(shape.y + shape.height), 0.0, double(height)));
    const double cx = shape.x + shape.width / 2;
    const double cy = shape.y + shape.height / 2;
    const double rx = shape.width / 2;
    const double ry = shape.height / 2;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            double coverage = 0;
            if (shape.kind == ShapeKind::Rect) {
                // Rectangles get exact area coverage: the horizontal share times the vertical
                // share.
                coverage = overlap(x, shape.x, shape.x + shape.width)
                    * overlap(y, shape.y, shape.y + shape.height);
            } else {
                // Four by four samples inside the pixel.
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        // Sample points sit at 0.125, 0.375, 0.625 and 0.875 across the pixel,
                        // each normalised against the radii.
                        const double dx = (x + (sx + 0.5) / 4 - cx) / rx;
                        const double dy = (y + (sy + 0.5) / 4 - cy) / ry;
                        inside += dx * dx + dy * dy <= 1;
                    }
                }
                // Example: 12 of the 16 samples inside gives a coverage of 0.75.
                coverage = inside / 16.0;
            }
            if (coverage <= 0)
                continue;
            unsigned char* pixel = &canvas[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const float c = float(coverage);
            // Source-over with premultiplied colour: out = source*c + destination*(1 - a*c).
            const float keep = 1 - shape.a * c;
            const float source[4] = { shape.r, shape.g, shape.b, shape.a };
            for (int i = 0; i < 4; ++i) {
                // Example: a colour premultiplied to r = a = 0.5 at full coverage over a zero
                // pixel gives 127.5. lround rounds half away from zero, giving 128.
                const float value = source[i] * c * 255 + float(pixel[i]) * keep;
                pixel[i] = static_cast<unsigned char>(std::lround(std::clamp(value, 0.0f, 255.0f)));
            }
        }
    }
    // Returns the area of the clamped box, including pixels of zero coverage, because the box is
    // what the visiting budget counts.
    return size_t(std::max(0, x1 - x0)) * size_t(std::max(0, y1 - y0));
}

} // namespace

// Reads only the root tag. The outputs are left untouched on failure.
bool svg_image_size(const void* bytes, size_t size, int* width, int* height)
{
    Document document;
    if (!parse(bytes, size, document, false))
        return false;
    *width = document.width;
    *height = document.height;
    return true;
}

unsigned char* decode_svg_image(const void* bytes, size_t size, int* width, int* height)
{
    Document document;
    if (!parse(bytes, size, document, true))
        return nullptr;
    // readRoot bounds the picture to 2^24 pixels, so this product and calloc's size cannot
    // overflow.
    const size_t pixels = size_t(document.width) * size_t(document.height);
    // calloc zeroes the canvas, so it starts as transparent black.
    auto* out = static_cast<unsigned char*>(std::calloc(pixels, 4));
    if (!out)
        return nullptr;
    // The shapes' pixels together are bounded: past the bound the rest draw nothing.
    size_t visited = 0;
    for (const Shape& shape : document.shapes) {
        // The bound is checked before each shape, so the last shape drawn may take `visited` past
        // it.
        if (visited > kMaxVisitedPixels)
            break;
        visited += draw(shape, out, document.width, document.height);
    }
    // Drawing works in premultiplied colour. The result is handed back with straight alpha.
    unpremultiply_alpha(out, document.width, document.height);
    *width = document.width;
    *height = document.height;
    return out;
}

} // namespace vesko
