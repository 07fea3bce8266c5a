#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vesko {

class DomParserState;

// Handed to the delegate with each external script: the delegate reports how the download
// ended, and the parser runs the script (once scripts are runnable) and goes on with the page.
// A callback that outlives its parser, or whose script no longer blocks the parse, does
// nothing. Main thread only.
class ScriptLoadCallback {
public:
    ScriptLoadCallback(std::weak_ptr<DomParserState*> state, uint64_t ticket);
    virtual ~ScriptLoadCallback() = default;

    // The script's file is in the cache under this URL.
    virtual void onLoaded(const std::string& url);
    // The script could not be fetched: the parse goes on without it.
    virtual void onError();
    virtual void onTimeout();

private:
    DomParserState* target() const;

    std::weak_ptr<DomParserState*> m_state;
    uint64_t m_ticket;
};

// How the page parser has the page's scripts fetched, run and reported. Implemented by the
// runtime (HtmlLoader) and by tests.
class DomParserDelegate {
public:
    virtual ~DomParserDelegate() = default;

    // Fetches the script at `url` (as written in the page; relative URLs are resolved by the
    // network layer) and reports to `callback`, later, on the main thread.
    virtual void loadScript(const std::string& url, std::unique_ptr<ScriptLoadCallback> callback) = 0;
    // A script further down the page, seen while the parse waits for an earlier one: its
    // download may start now, for the loadScript of the same URL to take over later. Scripts
    // still run only through loadScript, in document order.
    virtual void preloadScript(const std::string& url) { }
    // Runs the fetched script of `url`.
    virtual void runScriptFile(const std::string& url) = 0;
    // Runs an inline script; `line` is where its text begins in the page.
    virtual void evaluateScript(std::string_view code, std::string_view sourceURL, int line) = 0;
    // The whole page has been parsed and its scripts have run.
    virtual void onDocumentLoaded() = 0;
    // An error of the parse, in the runtime's log: `format` names where `text` goes with one "%s".
    virtual void logError(const char* format, const char* text);
};

} // namespace vesko
