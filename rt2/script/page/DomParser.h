#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/core/object/CoreObject.h"
#include "rt2/script/page/DomParserDelegate.h"
#include "rt2/script/page/DomParserState.h"

namespace vesko {

namespace html {
class Node;
} // namespace html

class Node;

// The page parser and its node tree: the object scripts see as vesko_native.DomParser (the
// page's document). It parses the start page, has the page's scripts run in document order
// through its delegate, takes document.write text, and answers the node operations of the DOM
// classes. One per native context; main thread only.
//
// Every operation except write and createElement first parses pending written text (flush), so
// a script that writes and then looks its elements up finds them.
class DomParser : public CoreObject {
public:
    // The delegate belongs to the native context, which keeps it until the parser is destroyed.
    explicit DomParser(DomParserDelegate* delegate);
    ~DomParser() override;

    void createScriptObject(JSContextRef context) override;

    // Reads the downloaded page at `localPath` in `charset` (the one the HTTP cache recorded for
    // `url`; empty: detected from the bytes) and starts parsing it; false (logged) when the file
    // cannot be read.
    bool load(const std::string& url, const std::string& localPath, const std::string& charset = "");
    // Starts parsing a page given as text.
    void loadText(std::string_view url, std::string text);
    // Scripts may run from now on (the built-in scripts have been evaluated).
    void startScripts();
    void allowScripts() { startScripts(); }
    bool scriptsAllowed() const { return m_state && m_state->scriptsRunnable(); }
    // Drops the tree, the node objects' links and the delegate; the parser answers nothing after.
    void destroy();

    // ---- document.write ----
    void write(std::string_view text);
    void flush();

    DomParserState* state() const { return m_state.get(); }
    // The document of an <iframe>'s child browsing context: its canvases are never the screen's.
    void setFrameDocument(bool on) { m_frameDocument = on; }
    bool isFrameDocument() const { return m_frameDocument; }
    const std::string& url() const;

    // ---- Node operations (the DOM classes' script functions) ----
    std::vector<Node*> getElementsByTagName(std::string_view name);
    std::vector<Node*> getElementsByName(std::string_view name);
    std::vector<Node*> getElementsByClassName(std::string_view name);
    // Only ".class" selectors; anything else is logged and matches nothing.
    std::vector<Node*> querySelectorAll(std::string_view selector);
    // The first element whose "id" is the whole text (no selector syntax).
    Node* querySelector(std::string_view text);
    Node* getElementById(std::string_view id);
    // The root element when `tag` is empty, else the root element's first child of that tag (the
    // document's head and body): no walk over the tree.
    Node* rootChild(std::string_view tag);
    // A new element, not in the document.
    Node* createElement(std::string_view name);
    // A new text node, not in the document (whitespace-only text too).
    Node* createTextNode(std::string_view text);
    Node* createComment(std::string_view text);

    // False (nothing changed) for a node of another parser, an unlinked node, or a child that is
    // the parent itself or one of its ancestors.
    bool appendChild(Node* parent, Node* child);
    bool insertBefore(Node* parent, Node* child, Node* reference);
    // Takes `child` out of `parent`; false (nothing changed) when it is not a child of it.
    bool removeChild(Node* parent, Node* child);
    bool contains(Node* parent, Node* other);
    // Whether the document holds the node (it is the root element or below it).
    bool documentContains(Node* node);

    // The node object of a tree node, made on first use; null for documents, templates,
    // comments, whitespace-only text and other nodes scripts do not see.
    Node* makeNodeObject(html::Node* node);

private:
    template <typename Match> std::vector<Node*> collect(Match match, bool firstOnly);
    bool canTake(Node* node) const;
    // Gives a canvas made outside the parser a detached tree node of this parser.
    void adoptFreeNode(Node* object);

    std::unique_ptr<DomParserState> m_state;
    DomParserDelegate* m_delegate;
    bool m_frameDocument { false };
};

} // namespace vesko
