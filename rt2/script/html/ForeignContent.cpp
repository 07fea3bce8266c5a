/*
 * Restores the case and namespaces that SVG and MathML content needs after the tokenizer has
 * lowered every tag and attribute name. Mixed-case SVG tag and attribute names come back from two
 * lookup tables keyed by the lowered spelling. A fixed list of prefixed attribute names is split
 * into a local name and a namespace. Both case tables are built once, on first use, as
 * function-local statics. Each adjust function changes its string or vector in place and leaves
 * any name it does not know untouched.
 */
#include "rt2/script/html/ForeignContent.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace vesko::html {

namespace {

using CaseTable = std::unordered_map<std::string, std::string>;

// Maps each name's lower-case spelling to the name as written, for example "clippath" to
// "clipPath". Only A to Z are folded, the same folding the tokenizer applies to names, so a
// token's name matches a key byte for byte.
CaseTable makeCaseTable(std::initializer_list<const char*> names)
{
    CaseTable table;
    for (const char* name : names) {
        // The copy is lowered so the key can be built; the original spelling stays in `name` as
        // the value.
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(),
            [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; });
        // Names in one list are distinct after lowering, so emplace never meets an existing key
        // here.
        table.emplace(std::move(lower), name);
    }
    return table;
}

const CaseTable& svgTagNames()
{
    // Built on the first call only; later calls return the same table. The language makes that
    // first construction thread-safe.
    static const CaseTable table = makeCaseTable(
        { "altGlyph", "altGlyphDef", "altGlyphItem", "animateColor", "animateMotion", "animateTransform",
            "clipPath", "feBlend", "feColorMatrix", "feComponentTransfer", "feComposite", "feConvolveMatrix",
            "feDiffuseLighting", "feDisplacementMap", "feDistantLight", "feDropShadow", "feFlood", "feFuncA",
            "feFuncB", "feFuncG", "feFuncR", "feGaussianBlur", "feImage", "feMerge", "feMergeNode",
            "feMorphology", "feOffset", "fePointLight", "feSpecularLighting", "feSpotLight", "feTile",
            "feTurbulence", "foreignObject", "glyphRef", "linearGradient", "radialGradient", "textPath" });
    return table;
}

const CaseTable& svgAttributeNames()
{
    // Same scheme as the tag table. "glyphRef" is in both lists because it serves both as a tag
    // name and as an attribute name.
    static const CaseTable table = makeCaseTable({ "attributeName", "attributeType", "baseFrequency",
        "baseProfile", "calcMode", "clipPathUnits", "diffuseConstant", "edgeMode", "filterUnits", "glyphRef",
        "gradientTransform", "gradientUnits", "kernelMatrix", "kernelUnitLength", "keyPoints", "keySplines",
        "keyTimes", "lengthAdjust", "limitingConeAngle", "markerHeight", "markerUnits", "markerWidth",
        "maskContentUnits", "maskUnits", "numOctaves", "pathLength", "patternContentUnits",
        "patternTransform", "patternUnits", "pointsAtX", "pointsAtY", "pointsAtZ", "preserveAlpha",
        "preserveAspectRatio", "primitiveUnits", "refX", "refY", "repeatCount", "repeatDur",
        "requiredExtensions", "requiredFeatures", "specularConstant", "specularExponent", "spreadMethod",
        "startOffset", "stdDeviation", "stitchTiles", "surfaceScale", "systemLanguage", "tableValues",
        "targetX", "targetY", "textLength", "viewBox", "viewTarget", "xChannelSelector", "yChannelSelector",
        "zoomAndPan" });
    return table;
}

// One prefixed attribute: the name as the tokenizer delivers it (lower case, with its prefix), the
// name left once the attribute is moved into its namespace, and that namespace.
struct ForeignAttribute {
    const char* qualifiedName;
    const char* localName;
    AttributeNamespace ns;
};

// Searched front to back by adjustForeignAttributes. "xmlns" keeps its name and only gets the
// Xmlns namespace.
const ForeignAttribute kForeignAttributes[] = {
    { "xlink:actuate", "actuate", AttributeNamespace::XLink },
    { "xlink:arcrole", "arcrole", AttributeNamespace::XLink },
    { "xlink:href", "href", AttributeNamespace::XLink },
    { "xlink:role", "role", AttributeNamespace::XLink },
    { "xlink:show", "show", AttributeNamespace::XLink },
    { "xlink:title", "title", AttributeNamespace::XLink },
    { "xlink:type", "type", AttributeNamespace::XLink },
    { "xml:lang", "lang", AttributeNamespace::Xml },
    { "xml:space", "space", AttributeNamespace::Xml },
    { "xmlns", "xmlns", AttributeNamespace::Xmlns },
    { "xmlns:xlink", "xlink", AttributeNamespace::Xmlns },
};

} // namespace

void adjustSvgTagName(std::string& name)
{
    const CaseTable& table = svgTagNames();
    // An exact lookup against lower-case keys, so the name must already be lowered:
    // "foreignobject" becomes "foreignObject", while a name already in mixed case or not listed is
    // left as it is.
    auto it = table.find(name);
    if (it != table.end())
        name = it->second;
}

// Each attribute is looked up on its own; order, values and namespaces are not changed.
void adjustSvgAttributes(std::vector<Attribute>& attributes)
{
    const CaseTable& table = svgAttributeNames();
    for (Attribute& attribute : attributes) {
        auto it = table.find(attribute.name);
        if (it != table.end())
            attribute.name = it->second;
    }
}

void adjustMathMlAttributes(std::vector<Attribute>& attributes)
{
    for (Attribute& attribute : attributes) {
        // MathML has only this one attribute whose case is restored.
        if (attribute.name == "definitionurl")
            attribute.name = "definitionURL";
    }
}

void adjustForeignAttributes(std::vector<Attribute>& attributes)
{
    for (Attribute& attribute : attributes) {
        // A linear scan over eleven entries per attribute. The break stops at the first entry
        // whose qualified name matches exactly.
        for (const ForeignAttribute& foreign : kForeignAttributes) {
            if (attribute.name == foreign.qualifiedName) {
                attribute.name = foreign.localName;
                // From here on, for example, "xlink:href" is stored as "href" in the XLink
                // namespace, so code that looks attributes up by name sees the local name.
                attribute.ns = foreign.ns;
                break;
            }
        }
    }
}

} // namespace vesko::html
