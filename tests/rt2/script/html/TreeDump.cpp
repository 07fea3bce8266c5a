/*
 * Writes a parsed tree as indented text lines, either the project's Node tree or a gumbo tree, in
 * one shared form so a test can compare the two parsers by string equality. Each dumper writes one
 * line for a node and then recurses into its children one level deeper. Shared helpers lower-case
 * names, quote and escape text, and turn numeric namespace and text-kind codes into the same
 * prefixes. Our enum values are cast to int and passed through the same tables as gumbo's, so
 * those tables fix how the two sides line up.
 */
#include "tests/rt2/script/html/TreeDump.h"

#include <cstring>

namespace vesko::html::test {

namespace {

// Only ASCII A–Z are lowered; every other byte, UTF-8 included, passes through unchanged.
std::string lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 0x20);
    }
    return text;
}

// Escapes newline, tab, double quote and backslash so each node stays on one output line. Other
// control bytes are copied as they are.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out + "\"";
}

// Codes 1 and 2 give a prefix ending in a space; any other value gives no prefix.
const char* namespaceName(int ns)
{
    switch (ns) {
    case 1:
        return "svg ";
    case 2:
        return "math ";
    default:
        return "";
    }
}

// Codes 1 to 3 give a prefix ending in a colon; any other value gives none.
const char* attributeNamespaceName(int ns)
{
    switch (ns) {
    case 1:
        return "xlink:";
    case 2:
        return "xml:";
    case 3:
        return "xmlns:";
    default:
        return "";
    }
}

// Codes 2 to 5 match gumbo's node type values, which dumpGumbo passes straight in. dumpOurs first
// maps its own text-like types onto these numbers.
const char* textTypeName(int type)
{
    switch (type) {
    case 2:
        return "text";
    case 3:
        return "cdata";
    case 4:
        return "comment";
    case 5:
        return "whitespace";
    default:
        return "?";
    }
}

void line(std::string& out, int depth, const std::string& text)
{
    // Two spaces per level, so depth 3 indents by six spaces.
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += text;
    out += '\n';
}

void dumpOurs(const Node& node, int depth, std::string& out)
{
    switch (node.type()) {
    case NodeType::Document: {
        const DocumentType& doctype = node.doctype();
        // The doctype appears only when present. The quirks mode is printed as an integer so both
        // sides compare by number.
        line(out, depth,
            "#document"
                + (doctype.present ? " <!DOCTYPE " + doctype.name + " " + quoted(doctype.publicId) + " "
                            + quoted(doctype.systemId) + ">"
                                   : std::string())
                + " quirks=" + std::to_string(static_cast<int>(doctype.quirksMode)));
        break;
    }
    case NodeType::Element:
    case NodeType::Template: {
        std::string text = std::string(node.type() == NodeType::Template ? "template " : "element ") + "<"
            + namespaceName(static_cast<int>(node.ns())) + lower(node.name()) + ">";
        for (const Attribute& attribute : node.attributes())
            text += " " + std::string(attributeNamespaceName(static_cast<int>(attribute.ns))) + attribute.name
                + "=" + quoted(attribute.value);
        // Only the start line is compared, not the column.
        text += " @" + std::to_string(node.position().line);
        line(out, depth, text);
        break;
    }
    default: {
        // Any node type other than document, element or template is treated as text-like. A type
        // that is not Text, CData or Comment falls to 5 and prints as whitespace.
        int type = node.type() == NodeType::Text ? 2
            : node.type() == NodeType::CData     ? 3
            : node.type() == NodeType::Comment   ? 4
                                                 : 5;
        line(out, depth,
            std::string(textTypeName(type)) + " " + quoted(node.text()) + " @"
                + std::to_string(node.position().line));
        break;
    }
    }
    // Children print in their stored order, one level deeper.
    for (const Node* child : node.children())
        dumpOurs(*child, depth + 1, out);
}

std::string gumboElementName(const GumboElement& element)
{
    // Known tags use gumbo's normalized name. Unknown ones take the original source text, which
    // gumbo_tag_from_original_text trims to the bare name, and are then lowered.
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(element.tag);
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return lower(std::string(piece.data, piece.length));
}

void dumpGumbo(const GumboNode& node, int depth, std::string& out)
{
    const GumboVector* children = nullptr;
    switch (node.type) {
    case GUMBO_NODE_DOCUMENT: {
        const GumboDocument& document = node.v.document;
        line(out, depth,
            "#document"
                + (document.has_doctype ? std::string(" <!DOCTYPE ") + document.name + " "
                            + quoted(document.public_identifier) + " " + quoted(document.system_identifier)
                            + ">"
                                        : std::string())
                + " quirks=" + std::to_string(static_cast<int>(document.doc_type_quirks_mode)));
        // Only document and element nodes set children. Text-like nodes leave it null, so the
        // recursion ends there.
        children = &document.children;
        break;
    }
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement& element = node.v.element;
        std::string text = std::string(node.type == GUMBO_NODE_TEMPLATE ? "template " : "element ") + "<"
            + namespaceName(element.tag_namespace) + gumboElementName(element) + ">";
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            // Gumbo vectors hold void pointers, so each entry is cast back to its element type.
            const GumboAttribute* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            text += " " + std::string(attributeNamespaceName(attribute->attr_namespace)) + attribute->name
                + "=" + quoted(attribute->value);
        }
        text += " @" + std::to_string(element.start_pos.line);
        line(out, depth, text);
        children = &element.children;
        break;
    }
    default:
        line(out, depth,
            std::string(textTypeName(node.type)) + " " + quoted(node.v.text.text) + " @"
                + std::to_string(node.v.text.start_pos.line));
        break;
    }
    if (children) {
        for (unsigned i = 0; i < children->length; ++i)
            dumpGumbo(*static_cast<const GumboNode*>(children->data[i]), depth + 1, out);
    }
}

} // namespace

std::string dumpTree(const Node& document)
{
    std::string out;
    dumpOurs(document, 0, out);
    return out;
}

std::string dumpGumboTree(const GumboNode& document)
{
    std::string out;
    dumpGumbo(document, 0, out);
    return out;
}

} // namespace vesko::html::test
