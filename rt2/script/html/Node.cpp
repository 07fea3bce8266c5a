/*
 * Builds and edits the parse tree. The factory functions make nodes. insertBefore, detach and
 * moveChildrenTo keep every parent's first and last child, the sibling links and the child count
 * in step. Ownership moves into the tree with unique_ptr::release and back out through detach,
 * which wraps `this` again, so at any time a node is owned by one parent or by one caller.
 * Deleting a node deletes its whole subtree without recursion.
 */
#include "rt2/script/html/Node.h"

#include <algorithm>

#include "rt2/script/html/AsciiCase.h"

namespace vesko::html {

std::unique_ptr<Node> Node::createDocument()
{
    // The constructor is private, so the factories use new here instead of make_unique.
    std::unique_ptr<Node> node(new Node(NodeType::Document));
    // Only documents are given a DocumentType; the other factories leave m_doctype empty.
    node->m_doctype = std::make_unique<DocumentType>();
    return node;
}

std::unique_ptr<Node> Node::createElement(Tag tag, Namespace ns, std::string name)
{
    // Only a template in the HTML namespace becomes a Template node. A foreign element that
    // happens to have the same tag stays an Element.
    bool isTemplate = tag == GUMBO_TAG_TEMPLATE && ns == Namespace::Html;
    std::unique_ptr<Node> node(new Node(isTemplate ? NodeType::Template : NodeType::Element));
    node->m_tag = tag;
    node->m_namespace = ns;
    node->m_name = std::move(name);
    return node;
}

std::unique_ptr<Node> Node::createCharacterData(NodeType type, std::string text)
{
    // Used for Text, Whitespace, CData and Comment nodes alike; the caller picks the type.
    std::unique_ptr<Node> node(new Node(type));
    node->m_text = std::move(text);
    return node;
}

Node::~Node()
{
    // Iteratively, so a deeply nested tree cannot exhaust the stack: each child's own children
    // are spliced in after it before it is freed.
    Node* node = m_firstChild;
    // The list is cut off first, so this node ends up with no children while the loop frees them.
    m_firstChild = m_lastChild = nullptr;
    while (node) {
        // Trace for children B (with children C, D) and E: B's children are spliced in after B,
        // giving B, C, D, E. B now has no children, so its own destructor frees nothing more. Each
        // node deleted is childless, so the call depth stays at one whatever the tree's depth.
        if (node->m_lastChild) {
            // C, D's last sibling link now points on to E, keeping the rest of the list reachable.
            node->m_lastChild->m_nextSibling = node->m_nextSibling;
            node->m_nextSibling = node->m_firstChild;
            node->m_firstChild = node->m_lastChild = nullptr;
        }
        // Read before the delete, because the node's fields are gone after it.
        Node* next = node->m_nextSibling;
        delete node;
        node = next;
    }
}

std::vector<Node*> Node::children() const
{
    std::vector<Node*> children;
    // m_childCount is kept exact by every edit, so one allocation is enough.
    children.reserve(m_childCount);
    for (Node* child = m_firstChild; child; child = child->m_nextSibling)
        children.push_back(child);
    return children;
}

Node* Node::appendChild(std::unique_ptr<Node> child)
{
    // A null reference means "at the end", which insertBefore handles.
    return insertBefore(std::move(child), nullptr);
}

Node* Node::insertBefore(std::unique_ptr<Node> child, Node* reference)
{
    // A reference that is not a child of this node is treated like null, so the child is appended
    // instead of being linked into another parent's list.
    if (reference && reference->m_parent != this)
        reference = nullptr;
    // From here the tree owns the node; it is freed by this node's destructor or handed back out
    // by detach.
    Node* node = child.release();
    node->m_parent = this;
    node->m_nextSibling = reference;
    // Appending links after the current last child; inserting links after the reference's previous
    // sibling. When that is null, the new node becomes the first child.
    node->m_previousSibling = reference ? reference->m_previousSibling : m_lastChild;
    if (node->m_previousSibling)
        node->m_previousSibling->m_nextSibling = node;
    else
        m_firstChild = node;
    if (reference)
        reference->m_previousSibling = node;
    else
        m_lastChild = node;
    // The count changes only here, in detach and in moveChildrenTo, so childCount() and children()
    // stay consistent.
    ++m_childCount;
    return node;
}

std::unique_ptr<Node> Node::detach()
{
    // A root node or one already detached has no parent: nothing changes and the result is null.
    Node* parent = m_parent;
    if (!parent)
        return nullptr;
    if (m_previousSibling)
        m_previousSibling->m_nextSibling = m_nextSibling;
    else
        parent->m_firstChild = m_nextSibling;
    if (m_nextSibling)
        m_nextSibling->m_previousSibling = m_previousSibling;
    else
        parent->m_lastChild = m_previousSibling;
    --parent->m_childCount;
    // All links are cleared so the detached node is a standalone root whose own children stay with
    // it.
    m_parent = m_previousSibling = m_nextSibling = nullptr;
    // The caller now owns the node and its subtree. Dropping the pointer frees them.
    return std::unique_ptr<Node>(this);
}

void Node::moveChildrenTo(Node& other)
{
    // Nothing to move, or the move is onto itself: splicing a list onto itself would form a cycle,
    // so it returns at once.
    if (!m_firstChild || &other == this)
        return;
    // Only the parent pointers need a walk; the sibling list itself is spliced below in constant
    // time.
    for (Node* child = m_firstChild; child; child = child->m_nextSibling)
        child->m_parent = &other;
    // The first moved child links back to the other node's old last child, or to nothing when the
    // other node has no children.
    m_firstChild->m_previousSibling = other.m_lastChild;
    if (other.m_lastChild)
        other.m_lastChild->m_nextSibling = m_firstChild;
    else
        other.m_firstChild = m_firstChild;
    // The moved children keep their order after any children the other node already had.
    other.m_lastChild = m_lastChild;
    other.m_childCount += m_childCount;
    m_firstChild = m_lastChild = nullptr;
    m_childCount = 0;
}

bool Node::isAncestorOf(const Node* node) const
{
    // A node without children is nobody's ancestor: the common case of a new node added to a deep
    // tree asks no walk up that tree.
    if (!m_firstChild)
        return false;
    // The walk starts at the node's parent, so a node is never its own ancestor, and a null node
    // has none.
    for (const Node* parent = node ? node->m_parent : nullptr; parent; parent = parent->m_parent) {
        if (parent == this)
            return true;
    }
    return false;
}

const Attribute* Node::attribute(std::string_view name) const
{
    // An exact, case-sensitive match; the first attribute of that name wins.
    for (const Attribute& attribute : m_attributes) {
        if (attribute.name == name)
            return &attribute;
    }
    return nullptr;
}

const Attribute* Node::attributeIgnoringCase(std::string_view name) const
{
    for (const Attribute& attribute : m_attributes) {
        if (equalsIgnoringAsciiCase(attribute.name, name))
            return &attribute;
    }
    return nullptr;
}

void Node::setAttribute(std::string_view name, std::string_view value)
{
    // An existing attribute keeps its place and namespace and only gets the new value. Otherwise
    // the attribute is appended with no namespace.
    for (Attribute& attribute : m_attributes) {
        if (attribute.name == name) {
            attribute.value.assign(value);
            return;
        }
    }
    m_attributes.push_back(Attribute { std::string(name), std::string(value) });
}

bool Node::removeAttribute(std::string_view name)
{
    // Only the first attribute of that name is removed; the others keep their order.
    auto it = std::find_if(m_attributes.begin(), m_attributes.end(),
        [&](const Attribute& attribute) { return attribute.name == name; });
    if (it == m_attributes.end())
        return false;
    m_attributes.erase(it);
    return true;
}

std::unique_ptr<Node> Node::cloneElement() const
{
    // m_type is copied, so a clone of a template is again a Template node.
    std::unique_ptr<Node> clone(new Node(m_type));
    clone->m_tag = m_tag;
    clone->m_namespace = m_namespace;
    clone->m_name = m_name;
    // Attributes and source position are copied. Children, text, the two user slots and the
    // document type are not.
    clone->m_attributes = m_attributes;
    clone->m_position = m_position;
    return clone;
}

} // namespace vesko::html
