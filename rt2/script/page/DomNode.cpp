/*
 * Implements a node object's two links, to its parser and to its tree node. link and unlink set or
 * cut both links, and ownNode gives a parserless node a tree node of its own. The destructor
 * clears the tree node's back-pointer.
 */
#include "rt2/script/page/DomNode.h"

#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/html/Node.h"

namespace vesko {

Node::Node(DomParser* owner, html::Node* node)
    : m_owner(owner)
    , m_node(node)
{
}

Node::~Node()
{
    if (m_node && m_node->userData() == this)
        m_node->setUserData(nullptr);
}

void Node::createScriptObject(JSContextRef context)
{
    if (JSClassRef scriptClass = findScriptClass(scriptClassName()))
        makeScriptWrapper(context, scriptClass, this);
}

void Node::unlink()
{
    m_owner = nullptr;
    m_node = nullptr;
}

void Node::link(DomParser* owner, html::Node* node)
{
    m_owner = owner;
    m_node = node;
}

void Node::ownNode(std::unique_ptr<html::Node> node)
{
    m_ownNode = std::move(node);
    m_node = m_ownNode.get();
    if (m_node)
        m_node->setUserData(this);
}

std::unique_ptr<html::Node> Node::releaseOwnNode()
{
    // m_node still points at the released tree node; adoptFreeNode relinks it with link right
    // after taking it.
    return std::move(m_ownNode);
}

void HTMLScriptElement::onAddToDocument()
{
    invoke("onAddToDocument");
}

} // namespace vesko
