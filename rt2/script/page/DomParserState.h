#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/script/page/DomParserDelegate.h"

namespace vesko {

namespace html {
class Node;
class Parser;
} // namespace html

class Node;
class ScriptPreloadScanner;

// The resumable parse of one page: it drives our tokenizer and tree builder token by token,
// stops after every script element to have the script run, and parses document.write text in
// place, right after the script that wrote it.
//
// The parse is in one of four phases:
//   Empty    no page yet;
//   Running  a parse loop is on the stack (the page is being read or a script it stopped for
//            is running);
//   Blocked  waiting for an external script (its download, or scripts becoming runnable);
//   Finished the tree is complete and the tokenizer is gone.
// Only the loop that resumes the page moves on past written text; a flush of written text (the
// node operations do it) parses that text and nothing after it. While Blocked, only the callback
// of the blocking script resumes; after Finished nothing does. Inline scripts run inside the loop
// that met them, which goes on when they return, so a page of many scripts nests no calls.
// Main thread only.
class DomParserState {
public:
    enum class Phase : uint8_t { Empty, Running, Blocked, Finished };

    DomParserState();
    // Unlinks every node object from its node and drops the parser's reference on it, then
    // frees the detached nodes and the document.
    ~DomParserState();
    DomParserState(const DomParserState&) = delete;
    DomParserState& operator=(const DomParserState&) = delete;

    // Starts parsing `text` (lines count from 1) and runs until the first stop.
    void begin(std::string_view pageUrl, std::string text, DomParserDelegate* delegate);

    // Appends document.write text; it is parsed at the next resume or flush. Dropped (with a
    // warning) once the parse has finished.
    void write(std::string_view text);
    // Parses pending written text now, up to its end, without going on with the page.
    void flush();
    // Lets external scripts run; one that arrived early runs now and the parse goes on.
    void startScripts();

    Phase phase() const { return m_phase; }
    bool scriptsRunnable() const { return m_scriptsRunnable; }
    const std::string& pageUrl() const { return m_pageUrl; }
    bool hasPendingWrite() const { return !m_pendingWrite.empty(); }

    // ---- The tree ----
    // The document node (null before begin).
    html::Node* document() const;
    // The document's first element (the html element), or null.
    html::Node* rootElement() const;
    // Whether the node is the root element or below it.
    bool documentContains(const html::Node* node) const;

    // Nodes made by createElement or taken out by removeChild. A detached subtree that scripts
    // can no longer reach is freed by a later sweep once the page is parsed (see
    // freeUnreachableDetached); the others go with the parser.
    html::Node* adoptDetached(std::unique_ptr<html::Node> node);
    // Takes the node out of the detached set (null when it is not there).
    std::unique_ptr<html::Node> takeDetached(html::Node* node);
    // Takes a node out of wherever it is: its parent, or the detached set.
    std::unique_ptr<html::Node> takeOut(html::Node* node);
    // Records a node that got a native object.
    void addWrapped(html::Node* node) { m_wrapped.push_back(node); }
    size_t detachedCount() const { return m_detached.size(); }
    // Frees the detached subtrees no script can reach any more: none of their nodes has a script
    // wrapper or a native holder besides this parser. Only once the parse has finished (the tree
    // builder keeps pointers into the tree until then). Returns how many subtrees went.
    size_t freeUnreachableDetached();

    // ---- For ScriptLoadCallback ----
    void onScriptLoaded(uint64_t ticket, const std::string& url);
    void onScriptFailed(uint64_t ticket);

private:
    enum class Loop : uint8_t { Page, Flush };

    // Pushes the pending written text as a new input chunk over the current one.
    void pushPendingWrite();
    // The parse loop, from the top input chunk on. Page mode goes on until the page ends or an
    // external script blocks; Flush mode stops when the chunk it was started on is used up.
    // Written text is pushed by the callers (text written before the page arrived waits for the
    // page's first stop).
    void parseLoop(Loop loop);
    // Runs the script element whose end tag stopped the parse; false when the parse now waits
    // for an external script.
    bool handleScript(html::Node* script);
    // Resumes the page after the blocking script was run or skipped.
    void resumeAfterScript();
    // While the parse waits for an external script: hands the sources of the next scripts in
    // the page to the delegate, so that their downloads overlap this one and the scripts before.
    void preloadAhead();
    void finish();

    std::shared_ptr<DomParserState*> m_self;
    DomParserDelegate* m_delegate { nullptr };
    std::unique_ptr<html::Parser> m_parser;
    std::unique_ptr<html::Node> m_document;
    Phase m_phase { Phase::Empty };
    bool m_scriptsRunnable { false };
    // The loops on the stack (a page loop, and flushes nested inside the scripts it runs).
    int m_loopDepth { 0 };
    // The external script the parse waits for.
    uint64_t m_blockingTicket { 0 };
    // A delegate may answer inside loadScript: the answer is then taken by the loop that asked,
    // instead of starting a second loop inside it.
    enum class Answer : uint8_t { None, Loaded, Failed };
    bool m_inLoadScript { false };
    Answer m_syncAnswer { Answer::None };
    std::string m_syncUrl;
    uint64_t m_nextTicket { 1 };
    // An external script that arrived before scripts were runnable.
    std::string m_pendingScriptUrl;
    bool m_hasPendingScript { false };
    std::string m_pageUrl;
    // The tokenizer reads the page in place (written chunks own their text).
    std::string m_pageText;
    std::string m_pendingWrite;
    // The detached subtrees the parser owns: a page may hold many at once (nodes it made and has
    // not appended yet, nodes it took out) and takes any of them back. Each root keeps its index
    // here in its user index, so adding and taking one back is a step each, with no search and
    // no allocation of its own.
    std::vector<std::unique_ptr<html::Node>> m_detached;
    // The sweep runs when this many subtrees are detached: twice what the last one kept, so its
    // walks cost each removal a constant share.
    size_t m_sweepAt { kFirstSweepAt };
    static constexpr size_t kFirstSweepAt = 1024;
    std::vector<html::Node*> m_wrapped;
    // Reads ahead in the page text from the first external script on.
    std::unique_ptr<ScriptPreloadScanner> m_preloadScanner;
};

} // namespace vesko
