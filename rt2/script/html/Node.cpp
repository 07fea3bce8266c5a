#include "rt2/script/html/Node.h"

#include <algorithm>

#include "rt2/script/html/AsciiCase.h"

namespace vesko::html {

std::unique_ptr<Node> Node::createDocument()
{
    std::unique_ptr<Node> node(new Node(NodeType::Document));
    node->m_doctype = std::make_unique<DocumentType>();
    return node;
}

std::unique_ptr<Node> Node::createElement(Tag tag, Namespace ns, std::string name)
{
    bool isTemplate = tag == GUMBO_TAG_TEMPLATE && ns == Namespace::Html;
    std::unique_ptr<Node> node(new Node(isTemplate ? NodeType::Template : NodeType::Element));
    node->m_tag = tag;
    node->m_namespace = ns;
    node->m_name = std::move(name);
    return node;
}

std::unique_ptr<Node> Node::createCharacterData(NodeType type, std::string text)
{
    std::unique_ptr<Node> node(new Node(type));
    node->m_text = std::move(text);
    return node;
}

Node::~Node()
{
    // Iteratively, so a deeply nested tree cannot exhaust the stack.
    std::vector<Node*> pending;
    pending.swap(m_children);
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), node->m_children.begin(), node->m_children.end());
        node->m_children.clear();
        delete node;
    }
}

void Node::reindexFrom(size_t index)
{
    for (size_t i = index; i < m_children.size(); ++i)
        m_children[i]->m_index = i;
}

Node* Node::appendChild(std::unique_ptr<Node> child)
{
    Node* node = child.release();
    node->m_parent = this;
    node->m_index = m_children.size();
    m_children.push_back(node);
    return node;
}

Node* Node::insertBefore(std::unique_ptr<Node> child, Node* reference)
{
    if (!reference || reference->m_parent != this)
        return appendChild(std::move(child));
    Node* node = child.release();
    size_t index = reference->m_index;
    node->m_parent = this;
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), node);
    reindexFrom(index);
    return node;
}

std::unique_ptr<Node> Node::detach()
{
    Node* parent = m_parent;
    if (!parent)
        return nullptr;
    size_t index = m_index;
    parent->m_children.erase(parent->m_children.begin() + static_cast<std::ptrdiff_t>(index));
    parent->reindexFrom(index);
    m_parent = nullptr;
    m_index = 0;
    return std::unique_ptr<Node>(this);
}

void Node::moveChildrenTo(Node& other)
{
    for (Node* child : m_children) {
        child->m_parent = &other;
        child->m_index = other.m_children.size();
        other.m_children.push_back(child);
    }
    m_children.clear();
}

bool Node::isAncestorOf(const Node* node) const
{
    for (const Node* parent = node ? node->m_parent : nullptr; parent; parent = parent->m_parent) {
        if (parent == this)
            return true;
    }
    return false;
}

const Attribute* Node::attribute(std::string_view name) const
{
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
    auto it = std::find_if(m_attributes.begin(), m_attributes.end(),
        [&](const Attribute& attribute) { return attribute.name == name; });
    if (it == m_attributes.end())
        return false;
    m_attributes.erase(it);
    return true;
}

std::unique_ptr<Node> Node::cloneElement() const
{
    std::unique_ptr<Node> clone(new Node(m_type));
    clone->m_tag = m_tag;
    clone->m_namespace = m_namespace;
    clone->m_name = m_name;
    clone->m_attributes = m_attributes;
    clone->m_position = m_position;
    return clone;
}

} // namespace vesko::html
