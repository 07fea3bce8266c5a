/*
 * Implements the canvas element on top of process-wide hooks kept in one function-local static:
 * context factories per type, a blank-image encoder and the host that takes main-canvas offers and
 * size changes. A size set from script goes through assignSize, which writes the attribute;
 * sizeAttributeChanged parses it back and hands it to setWidth or setHeight, which store it and
 * tell the host and the context. getContext makes at most one context, adopting the factory's
 * reference, and pins the script wrapper once the canvas has one; unlink drops that pin and cuts
 * the context loose.
 */
#include "rt2/script/page/HTMLCanvasElement.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "rt2/core/Log.h"
#include "rt2/script/html/Node.h"
#include "rt2/script/page/DomParser.h"

namespace vesko {

namespace {

struct CanvasHooks {
    std::map<CanvasContext::Type, HTMLCanvasElement::ContextFactory> factories;
    HTMLCanvasElement::BlankImageEncoder blankEncoder;
    HTMLCanvasElement::Host host;
};

// Installed once at start, read on the main thread.
CanvasHooks& hooks()
{
    static CanvasHooks instance;
    return instance;
}

constexpr const char* kEmptyDataUrl = "data:,";

} // namespace

// A null factory erases the entry, so getContext returns null for that type afterwards.
void HTMLCanvasElement::setContextFactory(CanvasContext::Type type, ContextFactory factory)
{
    if (factory)
        hooks().factories[type] = std::move(factory);
    else
        hooks().factories.erase(type);
}

void HTMLCanvasElement::setBlankImageEncoder(BlankImageEncoder encoder)
{
    hooks().blankEncoder = std::move(encoder);
}

void HTMLCanvasElement::setHost(Host host)
{
    hooks().host = std::move(host);
}

HTMLCanvasElement::HTMLCanvasElement(DomParser* owner, html::Node* node)
    : HTMLElement(owner, node)
{
    // With no tree node given, the canvas makes and owns its own canvas element node.
    if (!node)
        ownNode(html::Node::createElement(
            GUMBO_TAG_CANVAS, html::Namespace::Html, html::tagName(GUMBO_TAG_CANVAS)));
}

HTMLCanvasElement::~HTMLCanvasElement()
{
    // A context still held elsewhere (a draw in progress) must not reach a dead canvas.
    if (m_context)
        m_context->canvasGone();
}

void HTMLCanvasElement::setWidth(int width)
{
    // The equality check keeps the host and the context from being told about a size that did not
    // change.
    if (width < 0 || width == m_width)
        return;
    // For example, a width of 20000 is logged and dropped, and m_width keeps its old value.
    if (width > kMaxDimension) {
        logPrint(LOG_WARNING, "HTMLCanvasElement: width %d is larger than %d, ignored", width, kMaxDimension);
        return;
    }
    m_width = width;
    // Only the main canvas reports its size to the host.
    if (m_isMainCanvas && hooks().host.setCanvasWidth)
        hooks().host.setCanvasWidth(width);
    if (m_context)
        m_context->resize(m_width, m_height);
}

void HTMLCanvasElement::setHeight(int height)
{
    if (height < 0 || height == m_height)
        return;
    if (height > kMaxDimension) {
        logPrint(
            LOG_WARNING, "HTMLCanvasElement: height %d is larger than %d, ignored", height, kMaxDimension);
        return;
    }
    m_height = height;
    if (m_isMainCanvas && hooks().host.setCanvasHeight)
        hooks().host.setCanvasHeight(height);
    if (m_context)
        m_context->resize(m_width, m_height);
}

std::optional<int64_t> HTMLCanvasElement::parseSize(std::string_view text)
{
    size_t at = 0;
    // "  +42px" skips two spaces and the '+', reads 42 and stops at 'p'; "-5" fails because '-' is
    // not a digit.
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    while (at < text.size() && isSpace(text[at]))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return std::nullopt;
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // Checked after every digit, so the value never passes 10 × kMaxReflected + 9, which still
        // fits in int64.
        if (value > kMaxReflected)
            return std::nullopt;
    }
    return value;
}

namespace {

const char* sideName(HTMLCanvasElement::Side side)
{
    return side == HTMLCanvasElement::Side::Width ? "width" : "height";
}

int64_t defaultSize(HTMLCanvasElement::Side side)
{
    return side == HTMLCanvasElement::Side::Width ? HTMLCanvasElement::kDefaultWidth
                                                  : HTMLCanvasElement::kDefaultHeight;
}

} // namespace

int64_t HTMLCanvasElement::reflectedSize(Side side) const
{
    const html::Attribute* attribute = node() ? node()->attribute(sideName(side)) : nullptr;
    // With no attribute this reads the bitmap's current size; an attribute that does not parse
    // ("abc") reads as the default, 300 for the width.
    if (!attribute)
        return side == Side::Width ? m_width : m_height;
    return parseSize(attribute->value).value_or(defaultSize(side));
}

void HTMLCanvasElement::assignSize(Side side, int64_t size)
{
    // -1 for the width is stored as 300.
    if (size < 0 || size > kMaxReflected)
        size = defaultSize(side);
    if (node())
        node()->setAttribute(sideName(side), std::to_string(size));
    // The bitmap takes its size from the attribute as re-parsed, by the same path a markup change
    // takes.
    sizeAttributeChanged(side);
}

void HTMLCanvasElement::sizeAttributeChanged(Side side)
{
    const html::Attribute* attribute = node() ? node()->attribute(sideName(side)) : nullptr;
    // A removed attribute gives the default here, unlike reflectedSize, which falls back on the
    // bitmap's size.
    const int64_t size
        = attribute ? parseSize(attribute->value).value_or(defaultSize(side)) : defaultSize(side);
    // AD-HOC: a size past kMaxDimension reads back as set but leaves the bitmap as it was: no
    // bitmap that large is made.
    if (size > kMaxDimension) {
        logPrint(LOG_WARNING, "HTMLCanvasElement: %s %lld is larger than %d, the bitmap keeps its size",
            sideName(side), static_cast<long long>(size), kMaxDimension);
        return;
    }
    if (side == Side::Width)
        setWidth(static_cast<int>(size));
    else
        setHeight(static_cast<int>(size));
}

CanvasContext* HTMLCanvasElement::getContext(CanvasContext::Type type, int attributes)
{
    // Until onAddToDocument has run, every call repeats the offer; the kind depends on whether the
    // owner's tree holds this canvas right now.
    if (!m_attached) {
        const bool inDocument = owner() && owner()->documentContains(this);
        offerAsMainCanvas(inDocument ? MainCanvasOffer::InDocument : MainCanvasOffer::ContextRequest);
    }
    // One context per canvas: asking for another type gives null, not a second context.
    if (m_context)
        return m_context->type() == type ? m_context.get() : nullptr;
    auto it = hooks().factories.find(type);
    if (it == hooks().factories.end() || !it->second)
        return nullptr;
    m_context = ObjectRef<CanvasContext>::adopt(it->second(this, attributes));
    if (m_context) {
        m_context->ownedByCanvas();
        // Only a canvas that has a context gets its wrapper pinned.
        holdWrapperInTree();
    }
    return m_context.get();
}

std::string HTMLCanvasElement::toDataURL(std::string_view type, float quality)
{
    if (m_context) {
        constexpr std::string_view jpeg = "image/jpeg";
        // Only the requested type is lowercased, since the literal is already lowercase, so
        // "IMAGE/JPEG" matches.
        const bool wantsJpeg = type.size() == jpeg.size()
            && std::equal(type.begin(), type.end(), jpeg.begin(),
                [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        if (wantsJpeg) {
            std::string url = m_context->toJpegDataURL(quality);
            // An empty JPEG result falls back to the context's PNG URL.
            if (!url.empty())
                return url;
        }
        return m_context->toDataURL();
    }
    // Checked before anything is allocated for the pixels.
    if (m_width <= 0 || m_height <= 0)
        return kEmptyDataUrl;
    // Widened before multiplying; 16384 × 16384 exceeds 8192 × 8192 and is refused.
    if (int64_t(m_width) * m_height > kMaxDataUrlPixels) {
        logPrint(LOG_WARNING, "HTMLCanvasElement.toDataURL: %dx%d is too large", m_width, m_height);
        return kEmptyDataUrl;
    }
    if (!hooks().blankEncoder)
        return kEmptyDataUrl;
    std::string url = hooks().blankEncoder(m_width, m_height);
    return url.empty() ? kEmptyDataUrl : url;
}

void HTMLCanvasElement::onAddToDocument()
{
    invoke("onAddToDocument");
    offerAsMainCanvas(MainCanvasOffer::InDocument);
    m_attached = true;
    holdWrapperInTree();
}

void HTMLCanvasElement::holdWrapperInTree()
{
    // Each hold is taken once, and only for a canvas with a context and an owner; dropWrapperHold
    // releases it once.
    if (m_wrapperHeld || !m_context || !owner())
        return;
    m_wrapperHeld = true;
    scriptRetain();
}

void HTMLCanvasElement::dropWrapperHold()
{
    if (!m_wrapperHeld)
        return;
    m_wrapperHeld = false;
    scriptRelease();
}

void HTMLCanvasElement::offerAsMainCanvas(MainCanvasOffer offer)
{
    // The host marks the canvas when it becomes the main one: with the native renderer on,
    // the offer is taken without making any canvas main.
    if (hooks().host.offerMainCanvas)
        hooks().host.offerMainCanvas(this, offer);
}

void HTMLCanvasElement::unlink()
{
    // The parser still holds its reference here: dropping the hold cannot delete the canvas.
    dropWrapperHold();
    // The hold is dropped before the base unlink, and the context is told before its reference
    // goes, so it stops pointing back at this canvas.
    HTMLElement::unlink();
    if (m_context) {
        m_context->canvasGone();
        m_context = nullptr;
    }
}

GLContextUser* HTMLCanvasElement::renderingContextUser() const
{
    return m_context ? m_context->glContextUser() : nullptr;
}

} // namespace vesko
