/*
 * Implements the page document's operations on top of DomParserState. Loading hands the page text
 * to the state, and searches walk the element tree depth-first and wrap the matches. Tree changes
 * move tree nodes between the document and the state's detached nodes through takeOut and
 * adoptDetached. makeNodeObject builds the script-facing object for a tree node once and stores it
 * in the node's user data. Every entry point checks m_state, which destroy resets, so a destroyed
 * parser gives empty lists, nulls or false.
 */
#include "rt2/script/page/DomParser.h"

#include "rt2/core/FileUtils.h"
#include "rt2/core/Log.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/html/Node.h"
#include "rt2/script/html/Tag.h"
#include "rt2/script/page/DomNode.h"
#include "rt2/script/page/HTMLCanvasElement.h"

namespace vesko {

namespace {

// url() returns this by reference after destroy, so it must outlive every caller; a
// namespace-scope constant does.
const std::string kNoUrl;

// Lowers only A-Z, so bytes outside ASCII pass through unchanged; "MyWidget" becomes "mywidget".
std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Exact, case-sensitive comparison of the whole value, so an element with class="a b" does not
// match "a"; a missing attribute never matches.
bool attributeEquals(const html::Node* node, std::string_view name, std::string_view value)
{
    const html::Attribute* attribute = node->attribute(name);
    return attribute && attribute->value == value;
}

} // namespace

DomParser::DomParser(DomParserDelegate* delegate)
    : m_state(std::make_unique<DomParserState>())
    , m_delegate(delegate)
{
}

DomParser::~DomParser()
{
    destroy();
}

void DomParser::createScriptObject(JSContextRef context)
{
    if (JSClassRef scriptClass = findScriptClass("DomParser"))
        makeScriptWrapper(context, scriptClass, this);
}

bool DomParser::load(const std::string& url, const std::string& localPath, const std::string& charset)
{
    Data data
        = FileUtils::getInstance().getFileData(localPath, 0, charset.empty() ? nullptr : charset.c_str());
    // A null read fails only when the file is also missing; an existing file that reads as null
    // still goes on to loadText.
    if (data.isNull() && !FileUtils::getInstance().isFileExist(localPath)) {
        logPrint(LOG_ERROR, "DomParser: cannot read the page %s from %s", url.c_str(), localPath.c_str());
        return false;
    }
    loadText(url, std::string(data.view()));
    return true;
}

void DomParser::loadText(std::string_view url, std::string text)
{
    // Without a delegate the page's scripts could not run, so nothing is parsed; this also covers
    // calls after destroy.
    if (!m_state || !m_delegate)
        return;
    m_state->begin(url, std::move(text), m_delegate);
}

void DomParser::startScripts()
{
    if (m_state)
        m_state->startScripts();
}

void DomParser::destroy()
{
    // The delegate pointer is cleared because its owner may free it once the parser is destroyed.
    m_state.reset();
    m_delegate = nullptr;
}

const std::string& DomParser::url() const
{
    return m_state ? m_state->pageUrl() : kNoUrl;
}

void DomParser::write(std::string_view text)
{
    logPrint(LOG_INFO, "write:> (%.*s)", static_cast<int>(text.size()), text.data());
    if (m_state)
        m_state->write(text);
}

void DomParser::flush()
{
    if (m_state)
        m_state->flush();
}

// ---- Searches ----

// Walks the elements below the root element in document order.
template <typename Match> std::vector<Node*> DomParser::collect(Match match, bool firstOnly)
{
    // Flushing first lets a search find the elements that document.write text added.
    flush();
    std::vector<Node*> found;
    html::Node* root = m_state ? m_state->rootElement() : nullptr;
    if (!root)
        return found;
    std::vector<html::Node*> stack;
    // Children are pushed last-first so they pop in document order, giving a preorder walk: for
    // root children A and B, where A has child A1, the visits are A, A1, B.
    const auto pushChildren = [&stack](const html::Node* node) {
        for (html::Node* child = node->lastChild(); child; child = child->previousSibling())
            stack.push_back(child);
    };
    pushChildren(root);
    while (!stack.empty()) {
        html::Node* node = stack.back();
        stack.pop_back();
        // Text and comment nodes are skipped without pushing anything below them.
        if (!node->isElement())
            continue;
        if (match(node)) {
            // An element that makeNodeObject cannot wrap is neither returned nor counted for
            // firstOnly, and its children are still walked.
            if (Node* object = makeNodeObject(node)) {
                found.push_back(object);
                if (firstOnly)
                    break;
            }
        }
        pushChildren(node);
    }
    return found;
}

std::vector<Node*> DomParser::getElementsByTagName(std::string_view name)
{
    html::Tag tag = html::lookupTag(name);
    return collect([tag](html::Node* node) { return node->tag() == tag; }, false);
}

std::vector<Node*> DomParser::getElementsByName(std::string_view name)
{
    return collect([name](html::Node* node) { return attributeEquals(node, "name", name); }, false);
}

std::vector<Node*> DomParser::getElementsByClassName(std::string_view name)
{
    return collect([name](html::Node* node) { return attributeEquals(node, "class", name); }, false);
}

std::vector<Node*> DomParser::querySelectorAll(std::string_view selector)
{
    // Only the leading dot is checked: ".a.b" looks for the literal class text "a.b".
    if (selector.empty() || selector.front() != '.') {
        logPrint(LOG_ERROR, "DomParser::querySelectorAll: selectors [%.*s] not support",
            static_cast<int>(selector.size()), selector.data());
        return {};
    }
    return getElementsByClassName(selector.substr(1));
}

Node* DomParser::querySelector(std::string_view text)
{
    return getElementById(text);
}

Node* DomParser::getElementById(std::string_view id)
{
    std::vector<Node*> found
        = collect([id](html::Node* node) { return attributeEquals(node, "id", id); }, true);
    return found.empty() ? nullptr : found.front();
}

Node* DomParser::rootChild(std::string_view tag)
{
    flush();
    html::Node* root = m_state ? m_state->rootElement() : nullptr;
    // Only a root element that is <html> has head and body children to give.
    if (!root || !root->is(GUMBO_TAG_HTML))
        return nullptr;
    if (tag.empty())
        return makeNodeObject(root);
    const html::Tag wanted = html::lookupTag(tag);
    for (html::Node* child = root->firstChild(); child; child = child->nextSibling()) {
        if (child->is(wanted))
            return makeNodeObject(child);
    }
    return nullptr;
}

Node* DomParser::createElement(std::string_view name)
{
    if (!m_state)
        return nullptr;
    html::Tag tag = html::lookupTag(name);
    // Known tags take their canonical name from tagName; unknown ones keep the script's name
    // lowercased.
    std::string localName = tag == GUMBO_TAG_UNKNOWN ? lowerAscii(name) : html::tagName(tag);
    // adoptDetached keeps the new node in the state, outside the document, and returns its pointer
    // for wrapping.
    html::Node* node
        = m_state->adoptDetached(html::Node::createElement(tag, html::Namespace::Html, localName));
    return makeNodeObject(node);
}

Node* DomParser::createTextNode(std::string_view text)
{
    if (!m_state)
        return nullptr;
    html::Node* node
        = m_state->adoptDetached(html::Node::createCharacterData(html::NodeType::Text, std::string(text)));
    return makeNodeObject(node);
}

Node* DomParser::createComment(std::string_view text)
{
    if (!m_state)
        return nullptr;
    html::Node* node
        = m_state->adoptDetached(html::Node::createCharacterData(html::NodeType::Comment, std::string(text)));
    return makeNodeObject(node);
}

// ---- Tree changes ----

bool DomParser::canTake(Node* node) const
{
    // A node passes only while it is linked to this parser and the state exists, so after destroy
    // every node fails here.
    return node && node->owner() == this && node->node() && m_state;
}

bool DomParser::appendChild(Node* parent, Node* child)
{
    return insertBefore(parent, child, nullptr);
}

bool DomParser::insertBefore(Node* parent, Node* child, Node* reference)
{
    flush();
    // A parserless child is adopted before the checks, and only when the parent passes; it stays
    // adopted even if a later check fails.
    if (canTake(parent) && child && !child->owner())
        adoptFreeNode(child);
    if (!canTake(parent) || !canTake(child))
        return false;
    html::Node* parentNode = parent->node();
    html::Node* childNode = child->node();
    // A node cannot become its own child or the child of one of its descendants.
    if (childNode == parentNode || childNode->isAncestorOf(parentNode))
        return false;
    html::Node* referenceNode = nullptr;
    // A reference that is not a child of the parent, or that is the child itself, is ignored, and
    // the child goes to the end instead of the call failing.
    if (reference && canTake(reference) && reference->node()->parent() == parentNode && reference != child)
        referenceNode = reference->node();
    // The child is first taken out of wherever the state holds it; a null result leaves the tree
    // unchanged.
    std::unique_ptr<html::Node> taken = m_state->takeOut(childNode);
    if (!taken)
        return false;
    parentNode->insertBefore(std::move(taken), referenceNode);
    // The object may go away in the script the call runs.
    ObjectRef<Node> keep(child);
    child->onAddToDocument();
    return true;
}

bool DomParser::removeChild(Node* parent, Node* child)
{
    flush();
    // Only a direct child can be removed; a deeper descendant fails.
    if (!canTake(parent) || !canTake(child) || child->node()->parent() != parent->node())
        return false;
    // The removed subtree goes back to the state as a detached node, so its objects stay linked
    // and it can be inserted again.
    m_state->adoptDetached(child->node()->detach());
    return true;
}

bool DomParser::contains(Node* parent, Node* other)
{
    flush();
    if (!canTake(parent) || !canTake(other))
        return false;
    // A node counts as containing itself.
    return other == parent || parent->node()->isAncestorOf(other->node());
}

bool DomParser::documentContains(Node* node)
{
    flush();
    return canTake(node) && m_state->documentContains(node->node());
}

void DomParser::adoptFreeNode(Node* object)
{
    // Only canvases are made outside the parser (document.createElement("canvas") makes them
    // through vesko_native.createCanvas); games append them to the body like any element.
    auto* canvas = dynamic_cast<HTMLCanvasElement*>(object);
    // Any other object is left unlinked, and insertBefore's canTake check then fails on it.
    if (!canvas || !m_state)
        return;
    // The canvas's own node carries what the page set on it before (id, class, attributes).
    std::unique_ptr<html::Node> own = object->releaseOwnNode();
    // A canvas that owns no node gets a fresh, empty <canvas> element.
    if (!own)
        own = html::Node::createElement(
            GUMBO_TAG_CANVAS, html::Namespace::Html, html::tagName(GUMBO_TAG_CANVAS));
    html::Node* node = m_state->adoptDetached(std::move(own));
    object->link(this, node);
    // The parser holds a reference on every node object of its tree, as for the ones it made.
    object->retain();
    // The back-pointer lets makeNodeObject hand back this canvas instead of making a second object
    // for the node.
    node->setUserData(object);
    m_state->addWrapped(node);
}

Node* DomParser::makeNodeObject(html::Node* node)
{
    if (!node || !m_state)
        return nullptr;
    // Once a tree node is wrapped, its user data holds the object, so each tree node gets at most
    // one object.
    if (auto* existing = static_cast<Node*>(node->userData()))
        return existing;
    Node* object = nullptr;
    switch (node->type()) {
    case html::NodeType::Text:
        object = new Text(this, node);
        break;
    case html::NodeType::Comment:
        object = new Comment(this, node);
        break;
    case html::NodeType::Element:
        // Elements outside the HTML namespace get a plain HTMLElement, whatever their tag.
        if (node->ns() != html::Namespace::Html) {
            object = new HTMLElement(this, node);
            break;
        }
        switch (node->tag()) {
        case GUMBO_TAG_SCRIPT:
            object = new HTMLScriptElement(this, node);
            break;
        case GUMBO_TAG_A:
            object = new HTMLAnchorElement(this, node);
            break;
        case GUMBO_TAG_VIDEO:
            object = new HTMLVideoElement(this, node);
            break;
        case GUMBO_TAG_CANVAS:
            object = new HTMLCanvasElement(this, node);
            break;
        case GUMBO_TAG_INPUT:
            object = new HTMLInputElement(this, node);
            break;
        case GUMBO_TAG_TEXTAREA:
            object = new HTMLTextAreaElement(this, node);
            break;
        default:
            object = new HTMLElement(this, node);
            break;
        }
        break;
    // Any other node type gets no object, and nothing is recorded for it.
    default:
        return nullptr;
    }
    // The parser keeps the object's first reference until it goes.
    node->setUserData(object);
    m_state->addWrapped(node);
    return object;
}

void DomParserDelegate::logError(const char* format, const char* text)
{
    // The format names where the text goes with one "%s"; it is filled in here rather than
    // handed to printf, so no other directive in it is ever interpreted.
    std::string line = format ? format : "";
    // A null format or text counts as empty.
    std::string value = text ? text : "";
    size_t at = line.find("%s");
    // Only the first "%s" is replaced: format "bad %s at %s" with text "x" gives "bad x at %s".
    // Without a "%s", a non-empty text follows after a space, so "parse error" with "eof" gives
    // "parse error eof".
    if (at != std::string::npos)
        line.replace(at, 2, value);
    else if (!value.empty())
        line += " " + value;
    // The line is passed as an argument, so any '%' in it is printed literally.
    logPrint(LOG_ERROR, "%s", line.c_str());
}

} // namespace vesko
