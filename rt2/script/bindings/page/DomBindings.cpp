#include "rt2/script/bindings/page/DomBindings.h"

#include <string>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/InternedNames.h"
#include "rt2/script/ValueRef.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/html/Node.h"
#include "rt2/script/page/DomNode.h"
#include "rt2/script/page/DomParser.h"
#include "rt2/script/page/HTMLCanvasElement.h"

namespace vesko {

namespace {

constexpr unsigned kFunctionAttributes = kJSPropertyAttributeNone;

std::string lowerAscii(std::string name)
{
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

JSValueRef resultNodes(JSContextRef context, const std::vector<Node*>& nodes)
{
    return resultObjectList(context, std::vector<CoreObject*>(nodes.begin(), nodes.end()));
}

// ---- DomParser ----

DomParser* thisParser(JSContextRef context, JSObjectRef object)
{
    return nativeThis<DomParser>(context, object, domParserClass());
}

template <std::vector<Node*> (DomParser::*Search)(std::string_view)>
JSValueRef parserSearch(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    DomParser* parser = thisParser(context, thisObject);
    if (!parser)
        return noValue();
    // Keeps the parser while scripts run inside the flush.
    ObjectRef<DomParser> keep(parser);
    return resultNodes(context, (parser->*Search)(argText(context, argc, argv, 0)));
}

template <Node* (DomParser::*Find)(std::string_view)>
JSValueRef parserFind(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    DomParser* parser = thisParser(context, thisObject);
    if (!parser)
        return noValue();
    ObjectRef<DomParser> keep(parser);
    return resultObject(context, (parser->*Find)(argText(context, argc, argv, 0)));
}

// The root element, the head and the body as values without arguments: pages read
// document.body in their loops, and a getter with no text to convert costs them the least.
template <int Which>
JSValueRef parserRootChild(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    DomParser* parser = thisParser(context, object);
    if (!parser)
        return resultNull(context);
    ObjectRef<DomParser> keep(parser);
    static constexpr std::string_view kTags[] = { "", "head", "body" };
    Node* found = parser->rootChild(kTags[Which]);
    return found ? resultObject(context, found) : resultNull(context);
}

JSValueRef parserWrite(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (DomParser* parser = thisParser(context, thisObject))
        parser->write(argText(context, argc, argv, 0));
    return noValue();
}

// Whether the node (any node object, in the tree or not) was made by this parser: the page's
// script tells the nodes of a child frame's document from its own by it.
JSValueRef parserOwnsNode(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    DomParser* parser = thisParser(context, thisObject);
    Node* node = argc > 0 ? argObject<Node>(context, argc, argv, 0, nodeClass()) : nullptr;
    return resultBool(context, parser && node && node->owner() == parser);
}

const JSStaticFunction kDomParserFunctions[] = {
    { "getElementsByTagName", parserSearch<&DomParser::getElementsByTagName>, kFunctionAttributes },
    { "getElementsByName", parserSearch<&DomParser::getElementsByName>, kFunctionAttributes },
    { "getElementsByClassName", parserSearch<&DomParser::getElementsByClassName>, kFunctionAttributes },
    { "querySelectorAll", parserSearch<&DomParser::querySelectorAll>, kFunctionAttributes },
    { "querySelector", parserFind<&DomParser::querySelector>, kFunctionAttributes },
    { "getElementById", parserFind<&DomParser::getElementById>, kFunctionAttributes },
    { "rootChild", parserFind<&DomParser::rootChild>, kFunctionAttributes },
    { "write", parserWrite, kFunctionAttributes },
    { "createElement", parserFind<&DomParser::createElement>, kFunctionAttributes },
    { "createTextNode", parserFind<&DomParser::createTextNode>, kFunctionAttributes },
    { "createComment", parserFind<&DomParser::createComment>, kFunctionAttributes },
    { "ownsNode", parserOwnsNode, kFunctionAttributes },
    { nullptr, nullptr, 0 },
};

const JSStaticValue kDomParserValues[] = {
    { "_root", parserRootChild<0>, nullptr, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum },
    { "_head", parserRootChild<1>, nullptr, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum },
    { "_body", parserRootChild<2>, nullptr, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum },
    { nullptr, nullptr, nullptr, 0 },
};

const ScriptClassInfo kDomParserInfo { "DomParser", nullptr, kDomParserValues, kDomParserFunctions };

// ---- Node ----

// The node of `this` with its tree node, pending written text parsed first; null when the node
// has no tree node any more. A canvas that no parser has adopted yet has a tree node of its own
// and no owner: its attributes work, the tree operations do not.
Node* thisNode(JSContextRef context, JSObjectRef object)
{
    Node* node = nativeThis<Node>(context, object, nodeClass());
    if (!node || !node->node())
        return nullptr;
    if (node->owner())
        node->owner()->flush();
    // The flush may run scripts, but never frees tree nodes while the parser lives.
    return node->node() ? node : nullptr;
}

// The node of `this` for operations on the parser's tree: it must belong to a parser.
Node* thisTreeNode(JSContextRef context, JSObjectRef object)
{
    Node* node = thisNode(context, object);
    return node && node->owner() ? node : nullptr;
}

Node* argNode(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    return argObject<Node>(context, argc, argv, i, nodeClass());
}

JSValueRef nodeAppendChild(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    Node* node = thisTreeNode(context, thisObject);
    Node* child = argNode(context, argc, argv, 0);
    if (node && child) {
        ObjectRef<DomParser> keep(node->owner());
        node->owner()->appendChild(node, child);
    }
    return noValue();
}

JSValueRef nodeInsertBefore(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    Node* node = thisTreeNode(context, thisObject);
    Node* child = argNode(context, argc, argv, 0);
    if (node && child) {
        ObjectRef<DomParser> keep(node->owner());
        node->owner()->insertBefore(node, child, argNode(context, argc, argv, 1));
    }
    return noValue();
}

JSValueRef nodeRemoveChild(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    // Says whether the child was taken out: the script layer looks for the error (a child of
    // another parent) only when it was not, so a removal costs one call into native code.
    Node* node = thisTreeNode(context, thisObject);
    Node* child = argNode(context, argc, argv, 0);
    return resultBool(context, node && child && node->owner()->removeChild(node, child));
}

JSValueRef nodeContains(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    Node* node = thisTreeNode(context, thisObject);
    Node* other = argNode(context, argc, argv, 0);
    return resultBool(context, node && other && node->owner()->contains(node, other));
}

// Elements and text only: comments and other node kinds are left out of what scripts see.
bool isScriptChild(const html::Node* node)
{
    return node->type() == html::NodeType::Element || node->type() == html::NodeType::Text;
}

JSValueRef nodeChildNodes(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = thisNode(context, object);
    if (!node)
        return noValue();
    std::vector<Node*> children;
    if (node->owner() && node->node()->isElement()) {
        children.reserve(node->node()->childCount());
        for (html::Node* child = node->node()->firstChild(); child; child = child->nextSibling()) {
            if (!isScriptChild(child))
                continue;
            if (Node* childObject = node->owner()->makeNodeObject(child))
                children.push_back(childObject);
        }
    }
    return resultNodes(context, children);
}

// A neighbour of the node in the tree (a child or a sibling) that scripts see, found by
// following `step` from `start`; null when there is none. One step per node skipped, so walks
// over the tree cost what they visit.
template <html::Node* (html::Node::*Step)() const>
JSValueRef nearestScriptNode(JSContextRef context, Node* node, html::Node* start)
{
    for (html::Node* at = start; at; at = (at->*Step)()) {
        if (isScriptChild(at)) {
            Node* found = node->owner()->makeNodeObject(at);
            return found ? resultObject(context, found) : resultNull(context);
        }
    }
    return resultNull(context);
}

JSValueRef nodeFirstChild(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = thisTreeNode(context, object);
    if (!node)
        return nativeThis<Node>(context, object, nodeClass()) ? resultNull(context) : noValue();
    if (!node->node()->isElement())
        return resultNull(context);
    return nearestScriptNode<&html::Node::nextSibling>(context, node, node->node()->firstChild());
}

JSValueRef nodeLastChild(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = thisTreeNode(context, object);
    if (!node)
        return nativeThis<Node>(context, object, nodeClass()) ? resultNull(context) : noValue();
    if (!node->node()->isElement())
        return resultNull(context);
    return nearestScriptNode<&html::Node::previousSibling>(context, node, node->node()->lastChild());
}

JSValueRef nodeNextSibling(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = thisTreeNode(context, object);
    if (!node)
        return nativeThis<Node>(context, object, nodeClass()) ? resultNull(context) : noValue();
    // Only children of an element are siblings: the document's own children are not scripts'.
    const html::Node* parent = node->node()->parent();
    if (!parent || !parent->isElement())
        return resultNull(context);
    return nearestScriptNode<&html::Node::nextSibling>(context, node, node->node()->nextSibling());
}

JSValueRef nodePreviousSibling(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = thisTreeNode(context, object);
    if (!node)
        return nativeThis<Node>(context, object, nodeClass()) ? resultNull(context) : noValue();
    const html::Node* parent = node->node()->parent();
    if (!parent || !parent->isElement())
        return resultNull(context);
    return nearestScriptNode<&html::Node::previousSibling>(context, node, node->node()->previousSibling());
}

// Whether the node is in its parser's document (under its root element).
JSValueRef nodeIsConnected(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = thisTreeNode(context, object);
    if (!node)
        return nativeThis<Node>(context, object, nodeClass()) ? resultBool(context, false) : noValue();
    return resultBool(context, node->owner()->documentContains(node));
}

JSValueRef nodeInnerText(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = thisNode(context, object);
    if (!node)
        return noValue();
    for (html::Node* child = node->node()->firstChild(); child; child = child->nextSibling()) {
        if (child->type() == html::NodeType::Text)
            return resultText(context, child->text());
    }
    return resultNull(context);
}

JSValueRef nodeContent(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = thisNode(context, object);
    if (!node)
        return noValue();
    const html::Attribute* content = node->node()->isElement() ? node->node()->attribute("content") : nullptr;
    return content ? resultText(context, content->value) : resultNull(context);
}

JSValueRef nodeValue(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = thisNode(context, object);
    if (!node)
        return noValue();
    const html::NodeType type = node->node()->type();
    return type == html::NodeType::Text || type == html::NodeType::Comment
        ? resultText(context, node->node()->text())
        : resultNull(context);
}

// Null for a node without a parent (made by a script and not added, or taken out), as in
// browsers.
JSValueRef nodeParentNode(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = thisTreeNode(context, object);
    if (!node)
        return nativeThis<Node>(context, object, nodeClass()) ? resultNull(context) : noValue();
    Node* parent = node->owner()->makeNodeObject(node->node()->parent());
    return parent ? resultObject(context, parent) : resultNull(context);
}

const JSStaticValue kNodeValues[] = {
    { "childNodes", nodeChildNodes, nullptr, kJSPropertyAttributeReadOnly },
    { "innerText", nodeInnerText, nullptr, kJSPropertyAttributeReadOnly },
    { "content", nodeContent, nullptr, kJSPropertyAttributeReadOnly },
    { "nodeValue", nodeValue, nullptr, kJSPropertyAttributeReadOnly },
    { "parentNode", nodeParentNode, nullptr, kJSPropertyAttributeReadOnly },
    { "_firstChild", nodeFirstChild, nullptr, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum },
    { "_lastChild", nodeLastChild, nullptr, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum },
    { "_nextSibling", nodeNextSibling, nullptr, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum },
    { "_previousSibling", nodePreviousSibling, nullptr,
        kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum },
    { "_isConnected", nodeIsConnected, nullptr, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum },
    { nullptr, nullptr, nullptr, 0 },
};

const JSStaticFunction kNodeFunctions[] = {
    { "appendChild", nodeAppendChild, kFunctionAttributes },
    { "insertBefore", nodeInsertBefore, kFunctionAttributes },
    { "removeChild", nodeRemoveChild, kFunctionAttributes },
    { "contains", nodeContains, kFunctionAttributes },
    { nullptr, nullptr, 0 },
};

// ---- HTMLElement ----

html::Node* thisElement(JSContextRef context, JSObjectRef object)
{
    Node* node = thisNode(context, object);
    return node && node->node()->isElement() ? node->node() : nullptr;
}

JSValueRef elementGetAttribute(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    html::Node* element = thisElement(context, thisObject);
    if (!element)
        return noValue();
    const html::Attribute* attribute = element->attributeIgnoringCase(argText(context, argc, argv, 0));
    return attribute ? resultText(context, attribute->value) : resultNull(context);
}

void canvasAttributeChanged(JSContextRef context, JSObjectRef object, std::string_view name);

JSValueRef elementSetAttribute(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (html::Node* element = thisElement(context, thisObject)) {
        const std::string name = lowerAscii(argText(context, argc, argv, 0));
        element->setAttribute(name, argText(context, argc, argv, 1));
        canvasAttributeChanged(context, thisObject, name);
    }
    return noValue();
}

JSValueRef elementRemoveAttribute(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (html::Node* element = thisElement(context, thisObject)) {
        const std::string name = lowerAscii(argText(context, argc, argv, 0));
        if (element->removeAttribute(name))
            canvasAttributeChanged(context, thisObject, name);
    }
    return noValue();
}

JSValueRef elementBoundingClientRect(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    // Every element reports the whole view; no flush is needed for that.
    Node* node = nativeThis<Node>(context, thisObject, nodeClass());
    if (!node || !node->node())
        return noValue();
    const double width = ScreenMetrics::getWindowInnerWidth();
    const double height = ScreenMetrics::getWindowInnerHeight();
    JSObjectRef rect = makePlainObject(context);
    const std::pair<int, double> fields[] = {
        { NameX, 0 },
        { NameY, 0 },
        { NameWidth, width },
        { NameHeight, height },
        { NameLeft, 0 },
        { NameTop, 0 },
        { NameRight, width },
        { NameBottom, height },
    };
    for (const auto& [name, value] : fields)
        JSObjectSetProperty(context, rect, internedName(name), resultNumber(context, value),
            kJSPropertyAttributeNone, nullptr);
    return rect;
}

JSValueRef elementAttributes(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    html::Node* element = thisElement(context, object);
    if (!element)
        return noValue();
    std::vector<JSValueRef> items;
    items.reserve(element->attributes().size());
    for (const html::Attribute& attribute : element->attributes()) {
        JSObjectRef item = makePlainObject(context);
        setProperty(context, item, "nodeName", resultText(context, attribute.name));
        setProperty(context, item, "nodeValue", resultText(context, attribute.value));
        items.push_back(item);
    }
    return JSObjectMakeArray(context, items.size(), items.data(), nullptr);
}

// The element's tag name in lower case, as the page wrote it ("div").
JSValueRef elementLocalName(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    html::Node* element = thisElement(context, object);
    return element ? resultText(context, element->name()) : noValue();
}

const JSStaticValue kElementValues[] = {
    { "attributes", elementAttributes, nullptr, kJSPropertyAttributeReadOnly },
    { "localName", elementLocalName, nullptr, kJSPropertyAttributeReadOnly },
    { nullptr, nullptr, nullptr, 0 },
};

const JSStaticFunction kElementFunctions[] = {
    { "getAttribute", elementGetAttribute, kFunctionAttributes },
    { "setAttribute", elementSetAttribute, kFunctionAttributes },
    { "removeAttribute", elementRemoveAttribute, kFunctionAttributes },
    { "getBoundingClientRect", elementBoundingClientRect, kFunctionAttributes },
    { nullptr, nullptr, 0 },
};

// ---- HTMLCanvasElement ----

HTMLCanvasElement* thisCanvas(JSContextRef context, JSObjectRef object)
{
    return nativeThis<HTMLCanvasElement>(context, object, findScriptClass("HTMLCanvasElement"));
}

JSValueRef canvasGetWidth(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    HTMLCanvasElement* canvas = thisCanvas(context, object);
    return canvas ? resultNumber(context, double(canvas->reflectedSize(HTMLCanvasElement::Side::Width)))
                  : noValue();
}

JSValueRef canvasGetHeight(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    HTMLCanvasElement* canvas = thisCanvas(context, object);
    return canvas ? resultNumber(context, double(canvas->reflectedSize(HTMLCanvasElement::Side::Height)))
                  : noValue();
}

// Any assignment of a canvas's size, even the size it has, resets its 2D context: the script
// layer's `_sizeAssigned` of the context does it (other contexts have none).
void sizeAssigned(JSContextRef context, HTMLCanvasElement* canvas)
{
    CanvasContext* rendering = canvas->renderingContext();
    if (rendering && rendering->scriptObject())
        ValueRef(context, rendering->scriptObject()).callMethod("_sizeAssigned", 0, nullptr);
}

// A canvas's width or height attribute set (even to the value it had) or removed resizes its
// bitmap and resets its 2D context, as assigning the size does.
void canvasAttributeChanged(JSContextRef context, JSObjectRef object, std::string_view name)
{
    if (name != "width" && name != "height")
        return;
    HTMLCanvasElement* canvas = thisCanvas(context, object);
    if (!canvas)
        return;
    canvas->sizeAttributeChanged(
        name == "width" ? HTMLCanvasElement::Side::Width : HTMLCanvasElement::Side::Height);
    sizeAssigned(context, canvas);
}

// A canvas whose script layer reads its sizes (an OffscreenCanvas: a size that is no whole
// number in range throws there, where an element's wraps) has `_sizeFromScript(value, side)`,
// which gives the size to take or throws. False when it threw: the exception is the setter's.
bool sizeFromScript(
    JSContextRef context, JSObjectRef object, int side, JSValueRef& value, JSValueRef* exception)
{
    ValueRef self(context, object);
    if (!ValueRef(context, self.get("_sizeFromScript")).isFunction())
        return true;
    JSValueRef args[2] = { value, JSValueMakeNumber(context, side) };
    JSValueRef thrown = nullptr;
    JSValueRef checked = self.callMethod("_sizeFromScript", 2, args, &thrown);
    if (thrown) {
        if (exception)
            *exception = thrown;
        return false;
    }
    value = checked;
    return true;
}

bool canvasSetWidth(
    JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef* exception)
{
    HTMLCanvasElement* canvas = thisCanvas(context, object);
    if (!canvas)
        return false;
    if (!sizeFromScript(context, object, 0, value, exception))
        return true;
    // An unsigned long: the number wrapped modulo 2^32, as WebIDL converts it.
    canvas->assignSize(HTMLCanvasElement::Side::Width, int64_t(uint32_t(argInt(context, 1, &value, 0))));
    sizeAssigned(context, canvas);
    return true;
}

bool canvasSetHeight(
    JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef* exception)
{
    HTMLCanvasElement* canvas = thisCanvas(context, object);
    if (!canvas)
        return false;
    if (!sizeFromScript(context, object, 1, value, exception))
        return true;
    canvas->assignSize(HTMLCanvasElement::Side::Height, int64_t(uint32_t(argInt(context, 1, &value, 0))));
    sizeAssigned(context, canvas);
    return true;
}

JSValueRef canvasToDataURL(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    HTMLCanvasElement* canvas = thisCanvas(context, thisObject);
    if (!canvas)
        return noValue();
    const std::string type
        = argc > 0 && !JSValueIsUndefined(context, argv[0]) ? argText(context, argc, argv, 0) : "";
    // A quality that is no number is the default (-1 asks for it).
    const float quality = argc > 1 && JSValueIsNumber(context, argv[1])
        ? static_cast<float>(argNumber(context, argc, argv, 1))
        : -1.0f;
    return resultText(context, canvas->toDataURL(type, quality));
}

const JSStaticValue kCanvasValues[] = {
    { "width", canvasGetWidth, canvasSetWidth, kJSPropertyAttributeNone },
    { "height", canvasGetHeight, canvasSetHeight, kJSPropertyAttributeNone },
    { nullptr, nullptr, nullptr, 0 },
};

const JSStaticFunction kCanvasFunctions[] = {
    { "toDataURL", canvasToDataURL, kFunctionAttributes },
    { nullptr, nullptr, 0 },
};

const ScriptClassInfo kNodeInfos[] = {
    { "Node", nullptr, kNodeValues, kNodeFunctions },
    { "Text", "Node" },
    { "Comment", "Node" },
    { "HTMLElement", "Node", kElementValues, kElementFunctions },
    { "HTMLAnchorElement", "HTMLElement" },
    { "HTMLCanvasElement", "HTMLElement", kCanvasValues, kCanvasFunctions },
    { "HTMLVideoElement", "HTMLElement" },
    { "HTMLInputElement", "HTMLElement" },
    { "HTMLTextAreaElement", "HTMLElement" },
    { "HTMLScriptElement", "HTMLElement" },
};

} // namespace

JSClassRef domParserClass()
{
    return defineScriptClass(kDomParserInfo);
}

JSClassRef nodeClass()
{
    return defineScriptClass(kNodeInfos[0]);
}

void registerDomParserBinding(JSContextRef context, JSObjectRef target)
{
    registerScriptClass(context, target, kDomParserInfo);
}

void registerDomNodeBindings(JSContextRef context, JSObjectRef target)
{
    for (const ScriptClassInfo& info : kNodeInfos)
        registerScriptClass(context, target, info);
}

void addDomBindingHooks()
{
    BindingRegistry::add(BindingSlot::DomParser, "dom.parser",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerDomParserBinding(context, target);
        });
    BindingRegistry::add(BindingSlot::DomNodes, "dom.nodes",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerDomNodeBindings(context, target);
        });
}

} // namespace vesko
