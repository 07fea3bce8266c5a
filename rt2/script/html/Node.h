#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/script/html/Tag.h"
#include "rt2/script/html/Token.h"

namespace vesko::html {

// Whitespace is text made only of tab, line feed, form feed, carriage return and space;
// Template is a template element, whose contents are its children.
enum class NodeType : uint8_t { Document, Element, Text, CData, Comment, Whitespace, Template };

enum class Namespace : uint8_t { Html, Svg, MathMl };

enum class QuirksMode : uint8_t { NoQuirks, Quirks, LimitedQuirks };

// What the document learned from its DOCTYPE token.
struct DocumentType {
    bool present { false };
    std::string name;
    std::string publicId;
    std::string systemId;
    QuirksMode quirksMode { QuirksMode::NoQuirks };
};

// A node of a parsed document. A node owns its children; nodes that are taken out of the
// tree are handed back as unique pointers. Children are a list linked through their siblings,
// so a page that adds or removes nodes one by one pays the same for each whatever the tree's
// width or depth.
class Node {
public:
    static std::unique_ptr<Node> createDocument();
    // name is the local name (lower case, or the adjusted case of foreign elements).
    static std::unique_ptr<Node> createElement(Tag tag, Namespace ns, std::string name);
    static std::unique_ptr<Node> createCharacterData(NodeType type, std::string text);

    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    NodeType type() const { return m_type; }
    bool isElement() const { return m_type == NodeType::Element || m_type == NodeType::Template; }
    bool isText() const { return m_type == NodeType::Text || m_type == NodeType::Whitespace; }
    bool hasChildren() const { return m_firstChild != nullptr; }

    Node* parent() const { return m_parent; }
    // The children in order, copied: a caller may change the tree while it walks them.
    std::vector<Node*> children() const;
    size_t childCount() const { return m_childCount; }
    Node* firstChild() const { return m_firstChild; }
    Node* lastChild() const { return m_lastChild; }
    Node* nextSibling() const { return m_nextSibling; }
    Node* previousSibling() const { return m_previousSibling; }

    // Appends the child (taken out of any parent first is the caller's business).
    Node* appendChild(std::unique_ptr<Node> child);
    // Inserts the child before the reference child; appends it when the reference is null
    // or not a child of this node.
    Node* insertBefore(std::unique_ptr<Node> child, Node* reference);
    // Takes this node out of its parent; null when it has no parent.
    std::unique_ptr<Node> detach();
    // Moves all children of this node to the end of the other node's children.
    void moveChildrenTo(Node& other);
    bool isAncestorOf(const Node* node) const;

    // Elements.
    Tag tag() const { return m_tag; }
    Namespace ns() const { return m_namespace; }
    const std::string& name() const { return m_name; }
    bool is(Tag tag) const { return m_tag == tag && m_namespace == Namespace::Html && isElement(); }
    std::vector<Attribute>& attributes() { return m_attributes; }
    const std::vector<Attribute>& attributes() const { return m_attributes; }
    // The attribute of exactly this (lower-case) name.
    const Attribute* attribute(std::string_view name) const;
    // The attribute whose name equals the name ignoring ASCII case.
    const Attribute* attributeIgnoringCase(std::string_view name) const;
    void setAttribute(std::string_view name, std::string_view value);
    bool removeAttribute(std::string_view name);

    // Text, whitespace, CDATA and comments.
    const std::string& text() const { return m_text; }
    std::string& text() { return m_text; }

    // Where the node's token began (elements made by the parser on its own take the
    // position of the token that caused them).
    const SourcePosition& position() const { return m_position; }
    void setPosition(const SourcePosition& position) { m_position = position; }

    // A slot for the embedder (the page parser keeps a node's script object here).
    void* userData() const { return m_userData; }
    void setUserData(void* data) { m_userData = data; }
    // A second slot for the embedder, a number (the page parser keeps a detached subtree's
    // place in its list of them here, so that taking one back costs no search).
    uint32_t userIndex() const { return m_userIndex; }
    void setUserIndex(uint32_t index) { m_userIndex = index; }

    // Documents only.
    DocumentType& doctype() { return *m_doctype; }
    const DocumentType& doctype() const { return *m_doctype; }

    // An element of the same tag, namespace, name and attributes, without children.
    std::unique_ptr<Node> cloneElement() const;

private:
    explicit Node(NodeType type)
        : m_type(type)
    {
    }
    NodeType m_type;
    Namespace m_namespace { Namespace::Html };
    Tag m_tag { GUMBO_TAG_UNKNOWN };
    Node* m_parent { nullptr };
    Node* m_firstChild { nullptr };
    Node* m_lastChild { nullptr };
    Node* m_previousSibling { nullptr };
    Node* m_nextSibling { nullptr };
    size_t m_childCount { 0 };
    std::string m_name;
    std::vector<Attribute> m_attributes;
    std::string m_text;
    SourcePosition m_position;
    void* m_userData { nullptr };
    uint32_t m_userIndex { UINT32_MAX };
    std::unique_ptr<DocumentType> m_doctype;
};

} // namespace vesko::html
