#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <memory>

#include "rt2/core/object/CoreObject.h"

namespace vesko {

namespace html {
class Node;
} // namespace html

class DomParser;

// The native object behind a script node (vesko_native.Node and its subclasses). It points at
// its parser and at the parser's tree node, whose user data points back at it. The parser holds
// one reference on every node object it made; when the parser goes, both links are cut and the
// object (which scripts may still hold) answers nothing any more.
//
// A node made without a parser (a canvas made by vesko_native.createCanvas) owns a tree node of
// its own until a script first puts it into the document, so that what a page sets on it before
// (id, class, attributes) is kept; the parser then takes that node over.
class Node : public CoreObject {
public:
    Node(DomParser* owner, html::Node* node);
    // Clears the tree node's link back to this object.
    ~Node() override;

    void createScriptObject(JSContextRef context) override;
    // Runs when the node is appended or inserted by a script; nothing by default.
    virtual void onAddToDocument() { }

    DomParser* owner() const { return m_owner; }
    html::Node* node() const { return m_node; }
    // Cuts both links (the parser is going away).
    virtual void unlink();
    // Links an object made without a parser to `owner` and its tree node when a script first
    // puts it into the document.
    void link(DomParser* owner, html::Node* node);
    // Hands the tree node that a node without a parser owns to the parser that adopts it; null
    // for a node that owns none.
    std::unique_ptr<html::Node> releaseOwnNode();

protected:
    // The script class of the object's wrapper.
    virtual const char* scriptClassName() const { return "Node"; }
    // Gives a node made without a parser a tree node of its own.
    void ownNode(std::unique_ptr<html::Node> node);

private:
    DomParser* m_owner;
    html::Node* m_node;
    // Declared after m_node: freed after the destructor has cleared the node's link back.
    std::unique_ptr<html::Node> m_ownNode;
};

class Text : public Node {
public:
    using Node::Node;

protected:
    const char* scriptClassName() const override { return "Text"; }
};

class Comment : public Node {
public:
    using Node::Node;

protected:
    const char* scriptClassName() const override { return "Comment"; }
};

class HTMLElement : public Node {
public:
    using Node::Node;

protected:
    const char* scriptClassName() const override { return "HTMLElement"; }
};

class HTMLAnchorElement : public HTMLElement {
public:
    using HTMLElement::HTMLElement;

protected:
    const char* scriptClassName() const override { return "HTMLAnchorElement"; }
};

class HTMLVideoElement : public HTMLElement {
public:
    using HTMLElement::HTMLElement;

protected:
    const char* scriptClassName() const override { return "HTMLVideoElement"; }
};

class HTMLInputElement : public HTMLElement {
public:
    using HTMLElement::HTMLElement;

protected:
    const char* scriptClassName() const override { return "HTMLInputElement"; }
};

class HTMLTextAreaElement : public HTMLElement {
public:
    using HTMLElement::HTMLElement;

protected:
    const char* scriptClassName() const override { return "HTMLTextAreaElement"; }
};

// Scripts that a game adds to the document are loaded by the built-in script, which learns of
// them through the wrapper's "onAddToDocument".
class HTMLScriptElement : public HTMLElement {
public:
    using HTMLElement::HTMLElement;
    void onAddToDocument() override;

protected:
    const char* scriptClassName() const override { return "HTMLScriptElement"; }
};

} // namespace vesko
