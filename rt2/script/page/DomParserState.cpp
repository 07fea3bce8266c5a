#include "rt2/script/page/DomParserState.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "rt2/core/Log.h"
#include "rt2/script/ScriptWrappers.h"
#include "rt2/script/html/Node.h"
#include "rt2/script/html/Parser.h"
#include "rt2/script/page/DomNode.h"
#include "rt2/script/page/HTMLCanvasElement.h"
#include "rt2/script/page/ScriptPreloadScanner.h"

namespace vesko {

// ---- ScriptLoadCallback ----

ScriptLoadCallback::ScriptLoadCallback(std::weak_ptr<DomParserState*> state, uint64_t ticket)
    : m_state(std::move(state))
    , m_ticket(ticket)
{
}

DomParserState* ScriptLoadCallback::target() const
{
    std::shared_ptr<DomParserState*> state = m_state.lock();
    return state ? *state : nullptr;
}

void ScriptLoadCallback::onLoaded(const std::string& url)
{
    if (DomParserState* state = target())
        state->onScriptLoaded(m_ticket, url);
}

void ScriptLoadCallback::onError()
{
    if (DomParserState* state = target())
        state->onScriptFailed(m_ticket);
}

void ScriptLoadCallback::onTimeout()
{
    if (DomParserState* state = target())
        state->onScriptFailed(m_ticket);
}

// ---- DomParserState ----

DomParserState::DomParserState()
    : m_self(std::make_shared<DomParserState*>(this))
{
}

DomParserState::~DomParserState()
{
    // Callbacks still held by the network layer find no parser from here on.
    m_self.reset();
    for (html::Node* node : m_wrapped) {
        auto* object = static_cast<Node*>(node->userData());
        if (!object || object->node() != node)
            continue;
        node->setUserData(nullptr);
        object->unlink();
        object->release();
    }
    m_wrapped.clear();
    m_detached.clear();
    m_parser.reset();
    m_document.reset();
}

void DomParserState::begin(std::string_view pageUrl, std::string text, DomParserDelegate* delegate)
{
    if (m_phase != Phase::Empty) {
        logPrint(LOG_ERROR, "DomParser: a page was loaded already; %.*s ignored",
            static_cast<int>(pageUrl.size()), pageUrl.data());
        return;
    }
    m_delegate = delegate;
    m_pageUrl.assign(pageUrl);
    m_pageText = std::move(text);
    m_parser = std::make_unique<html::Parser>();
    m_parser->tokenizer().pushInput(m_pageText);
    m_phase = Phase::Running;
    parseLoop(Loop::Page);
}

html::Node* DomParserState::document() const
{
    return m_parser ? m_parser->document() : m_document.get();
}

html::Node* DomParserState::rootElement() const
{
    html::Node* doc = document();
    if (!doc)
        return nullptr;
    for (html::Node* child = doc->firstChild(); child; child = child->nextSibling()) {
        if (child->isElement())
            return child;
    }
    return nullptr;
}

bool DomParserState::documentContains(const html::Node* node) const
{
    html::Node* root = rootElement();
    return node && root && (node == root || root->isAncestorOf(node));
}

html::Node* DomParserState::adoptDetached(std::unique_ptr<html::Node> node)
{
    html::Node* raw = node.get();
    if (!raw)
        return nullptr;
    if (m_detached.size() >= m_sweepAt)
        freeUnreachableDetached();
    raw->setUserIndex(static_cast<uint32_t>(m_detached.size()));
    m_detached.push_back(std::move(node));
    return raw;
}

std::unique_ptr<html::Node> DomParserState::takeDetached(html::Node* node)
{
    const size_t index = node ? node->userIndex() : SIZE_MAX;
    if (index >= m_detached.size() || m_detached[index].get() != node)
        return nullptr;
    std::unique_ptr<html::Node> taken = std::move(m_detached[index]);
    // The last root moves into the place that was freed.
    if (index + 1 != m_detached.size()) {
        m_detached[index] = std::move(m_detached.back());
        m_detached[index]->setUserIndex(static_cast<uint32_t>(index));
    }
    m_detached.pop_back();
    taken->setUserIndex(UINT32_MAX);
    return taken;
}

namespace {

// Whether a script could reach the node: its object has a script wrapper (alive, or dead but not
// yet finalized), or a holder besides the parser (a script call on the stack, the wrappers handed
// out in the last frames). A canvas with a rendering context is reached through the context's
// `canvas` too, which holds no count on it.
bool reachable(const html::Node* node)
{
    const auto* object = static_cast<const Node*>(node->userData());
    if (!object || object->node() != node)
        return false;
    if (object->refCount() > 1 || object->scriptObject())
        return true;
    const auto* canvas = dynamic_cast<const HTMLCanvasElement*>(object);
    return canvas && canvas->renderingContext();
}

bool subtreeReachable(const html::Node* root)
{
    std::vector<const html::Node*> stack { root };
    while (!stack.empty()) {
        const html::Node* node = stack.back();
        stack.pop_back();
        if (reachable(node))
            return true;
        for (const html::Node* child = node->firstChild(); child; child = child->nextSibling())
            stack.push_back(child);
    }
    return false;
}

} // namespace

size_t DomParserState::freeUnreachableDetached()
{
    if (m_phase != Phase::Finished || m_loopDepth > 0) {
        m_sweepAt = std::max(kFirstSweepAt, m_detached.size() * 2);
        return 0;
    }
    // Wrappers the collector finalized let go of their objects first.
    drainFinalizedWrappers();
    std::vector<std::unique_ptr<html::Node>> unreachable;
    for (size_t i = m_detached.size(); i-- > 0;) {
        if (subtreeReachable(m_detached[i].get()))
            continue;
        unreachable.push_back(takeDetached(m_detached[i].get()));
    }
    m_sweepAt = std::max(kFirstSweepAt, m_detached.size() * 2);
    if (unreachable.empty())
        return 0;
    // The objects of the freed nodes lose their tree nodes and the parser's reference; the
    // parser's list of wrapped nodes forgets them.
    std::unordered_set<const html::Node*> freed;
    for (const auto& root : unreachable) {
        std::vector<html::Node*> stack { root.get() };
        while (!stack.empty()) {
            html::Node* node = stack.back();
            stack.pop_back();
            for (html::Node* child = node->firstChild(); child; child = child->nextSibling())
                stack.push_back(child);
            auto* object = static_cast<Node*>(node->userData());
            if (!object)
                continue;
            freed.insert(node);
            node->setUserData(nullptr);
            if (object->node() == node) {
                object->unlink();
                object->release();
            }
        }
    }
    std::erase_if(m_wrapped, [&freed](html::Node* node) { return freed.contains(node); });
    const size_t count = unreachable.size();
    unreachable.clear();
    return count;
}

std::unique_ptr<html::Node> DomParserState::takeOut(html::Node* node)
{
    if (!node)
        return nullptr;
    if (node->parent())
        return node->detach();
    return takeDetached(node);
}

void DomParserState::write(std::string_view text)
{
    if (m_phase == Phase::Finished) {
        // The tokenizer is gone: nothing could place the text any more.
        logPrint(LOG_WARNING, "DomParser: document.write after the page was parsed, text dropped: (%.*s)",
            static_cast<int>(text.size()), text.data());
        return;
    }
    m_pendingWrite.append(text);
}

void DomParserState::flush()
{
    // Written text can only be placed at the stop of a running parse: while the parse waits for
    // an external script, the text stays pending for the resume that follows the script.
    if (m_pendingWrite.empty() || m_phase != Phase::Running || m_loopDepth == 0)
        return;
    pushPendingWrite();
    parseLoop(Loop::Flush);
}

void DomParserState::startScripts()
{
    if (m_scriptsRunnable)
        return;
    m_scriptsRunnable = true;
    if (m_phase != Phase::Blocked || !m_hasPendingScript)
        return;
    std::string url = std::move(m_pendingScriptUrl);
    m_hasPendingScript = false;
    m_pendingScriptUrl.clear();
    m_phase = Phase::Running;
    ++m_loopDepth;
    m_delegate->runScriptFile(url);
    --m_loopDepth;
    resumeAfterScript();
}

void DomParserState::onScriptLoaded(uint64_t ticket, const std::string& url)
{
    if (m_phase != Phase::Blocked || ticket != m_blockingTicket)
        return;
    if (!m_scriptsRunnable) {
        // Runs at startScripts; the parse stays where it is until then.
        m_pendingScriptUrl = url;
        m_hasPendingScript = true;
        return;
    }
    if (m_inLoadScript) {
        m_syncAnswer = Answer::Loaded;
        m_syncUrl = url;
        return;
    }
    // The script runs as part of the parse: its writes and lookups see a running parser.
    m_phase = Phase::Running;
    ++m_loopDepth;
    m_delegate->runScriptFile(url);
    --m_loopDepth;
    resumeAfterScript();
}

void DomParserState::onScriptFailed(uint64_t ticket)
{
    if (m_phase != Phase::Blocked || ticket != m_blockingTicket)
        return;
    if (m_inLoadScript) {
        m_syncAnswer = Answer::Failed;
        return;
    }
    m_phase = Phase::Running;
    resumeAfterScript();
}

void DomParserState::resumeAfterScript()
{
    m_blockingTicket = 0;
    // A flush inside the script may have stopped at another external script, or reached the end.
    if (m_phase != Phase::Running)
        return;
    pushPendingWrite();
    parseLoop(Loop::Page);
}

void DomParserState::pushPendingWrite()
{
    if (m_pendingWrite.empty())
        return;
    // Lines inside written text count from 0.
    m_parser->tokenizer().pushOwnedInput(std::move(m_pendingWrite), html::Tokenizer::InputEnd::Closed, 0);
    m_pendingWrite.clear();
}

void DomParserState::parseLoop(Loop loop)
{
    ++m_loopDepth;
    const size_t ownChunk = m_parser->tokenizer().inputDepth();
    for (;;) {
        html::Parser::Status status = m_parser->run();
        if (status == html::Parser::Status::ChunkEnded) {
            const bool ownEnded = m_parser->tokenizer().inputDepth() == ownChunk;
            m_parser->tokenizer().popInput();
            // A flush parses its written text and nothing after it; only the page loop goes on
            // into the text below.
            if (loop == Loop::Flush && ownEnded)
                break;
            continue;
        }
        if (status == html::Parser::Status::ScriptEnded) {
            if (!handleScript(m_parser->finishedScript()) || m_phase != Phase::Running)
                break;
            pushPendingWrite();
            continue;
        }
        // Finished; every chunk is closed, so the input never waits for more text.
        finish();
        break;
    }
    --m_loopDepth;
}

namespace {

std::string trimmedLower(std::string_view text)
{
    size_t begin = text.find_first_not_of(" \t\n\f\r");
    size_t end = text.find_last_not_of(" \t\n\f\r");
    std::string out(
        begin == std::string_view::npos ? std::string_view() : text.substr(begin, end - begin + 1));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// How a browser takes a script element by its type: a classic script for no type, an empty one
// or a JavaScript MIME type; a module for "module"; data (an import map, a template, JSON, ...)
// for anything else.
enum class ScriptKind { Classic, Module, Data };

ScriptKind scriptKind(const html::Node* script)
{
    const html::Attribute* type = script->attributeIgnoringCase("type");
    if (!type) {
        const html::Attribute* language = script->attributeIgnoringCase("language");
        if (!language || trimmedLower(language->value).empty())
            return ScriptKind::Classic;
        return trimmedLower(language->value).rfind("javascript", 0) == 0 ? ScriptKind::Classic
                                                                         : ScriptKind::Data;
    }
    const std::string value = trimmedLower(type->value);
    if (value == "module")
        return ScriptKind::Module;
    static const char* const kJavaScriptTypes[] = { "", "application/ecmascript", "application/javascript",
        "application/x-ecmascript", "application/x-javascript", "text/ecmascript", "text/javascript",
        "text/javascript1.0", "text/javascript1.1", "text/javascript1.2", "text/javascript1.3",
        "text/javascript1.4", "text/javascript1.5", "text/jscript", "text/livescript", "text/x-ecmascript",
        "text/x-javascript" };
    for (const char* known : kJavaScriptTypes) {
        if (value == known)
            return ScriptKind::Classic;
    }
    return ScriptKind::Data;
}

} // namespace

bool DomParserState::handleScript(html::Node* script)
{
    if (!script)
        return true;
    switch (scriptKind(script)) {
    case ScriptKind::Classic:
        break;
    case ScriptKind::Module:
        // Module scripts are deferred: the built-in script runs them once the page is parsed.
    case ScriptKind::Data:
        return true;
    }
    if (const html::Attribute* src = script->attributeIgnoringCase("src")) {
        // The inline text of a script with a source is ignored.
        m_phase = Phase::Blocked;
        m_blockingTicket = m_nextTicket++;
        m_syncAnswer = Answer::None;
        m_inLoadScript = true;
        const std::string url = src->value;
        m_delegate->loadScript(url, std::make_unique<ScriptLoadCallback>(m_self, m_blockingTicket));
        m_inLoadScript = false;
        const Answer answer = std::exchange(m_syncAnswer, Answer::None);
        if (answer == Answer::None) {
            preloadAhead();
            return false;
        }
        // Answered at once: this loop goes on, with the script run or skipped.
        m_phase = Phase::Running;
        m_blockingTicket = 0;
        if (answer == Answer::Loaded)
            m_delegate->runScriptFile(std::exchange(m_syncUrl, std::string()));
        return m_phase == Phase::Running;
    }
    // Inline scripts run here, inside the loop: the parse goes on when the script returns.
    for (html::Node* child : script->children()) {
        if (child->type() != html::NodeType::Text && child->type() != html::NodeType::Whitespace)
            continue;
        m_delegate->evaluateScript(child->text(), m_pageUrl, static_cast<int>(child->position().line));
        if (m_phase != Phase::Running)
            return false;
    }
    return true;
}

void DomParserState::preloadAhead()
{
    // Enough to keep the connections busy; each later stop looks further ahead.
    constexpr size_t kScriptsAhead = 8;
    if (!m_preloadScanner) {
        // The scanner starts where the page itself is read next; text written by a script is
        // not scanned (it is parsed right away), so it waits for a stop in the page.
        if (!m_parser || m_parser->tokenizer().inputDepth() != 1)
            return;
        const size_t offset = m_parser->tokenizer().inputPosition().offset;
        m_preloadScanner = std::make_unique<ScriptPreloadScanner>(m_pageText, offset);
    }
    if (m_preloadScanner->atEnd())
        return;
    for (const std::string& url : m_preloadScanner->next(kScriptsAhead))
        m_delegate->preloadScript(url);
}

void DomParserState::finish()
{
    m_document = m_parser->takeDocument();
    if (m_document) {
        html::DocumentType& doctype = m_document->doctype();
        if (!doctype.present) {
            doctype.name.clear();
            doctype.publicId.clear();
            doctype.systemId.clear();
        }
    }
    // The tree stays; the tokenizer, the tree builder and the text they read go.
    m_preloadScanner.reset();
    m_parser.reset();
    m_pageText = std::string();
    m_pendingWrite.clear();
    m_phase = Phase::Finished;
    m_delegate->onDocumentLoaded();
}

} // namespace vesko
