#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <memory>
#include <string>
#include <string_view>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/script/page/DomParserDelegate.h"

namespace vesko {

class DomParser;
class NativeContext;

// The native side of an <iframe>'s child browsing context (the script class NativeFrame, made by
// vesko_native.frameCreate): a window global of its own in the page's context group, so that
// objects pass between the windows as they do in a browser, and a document parsed by a page
// parser of its own, whose scripts run in that global. The built-in script of the page (iframe.js)
// gives the child global its window members and its document over `parser`.
//
// The script callbacks on the wrapper: "beforeScript" and "afterScript" around every script of
// the child document, "onDocumentLoaded" once the document was parsed and its scripts ran.
//
// destroy() (also on finalisation) drops the document (its canvases let go of their rendering
// contexts) and the global; a script of the child document running at that moment finishes
// first, and the parser goes when the parse has unwound. Main thread only.
class ChildFrame final : public CoreObject, public DomParserDelegate {
public:
    ChildFrame(NativeContext* context, std::string url);
    ~ChildFrame() override;

    void createScriptObject(JSContextRef context) override;

    const std::string& url() const { return m_url; }
    bool isLive() const { return m_global != nullptr; }
    // The child window's global object; null once destroyed.
    JSObjectRef window() const;
    DomParser* parser() const { return m_parser.get(); }

    // Parses the downloaded document at `localPath`; false when it cannot be read.
    bool load(const std::string& localPath);
    // Parses `text` as the document (an empty text is an empty document).
    void loadText(std::string text);
    void destroy();

    // ---- DomParserDelegate ----
    void loadScript(const std::string& url, std::unique_ptr<ScriptLoadCallback> callback) override;
    void runScriptFile(const std::string& url) override;
    void evaluateScript(std::string_view code, std::string_view sourceURL, int line) override;
    void onDocumentLoaded() override;

    // Adds vesko_native.frameCreate (node bindings slot).
    static void addBindingHook();

private:
    // A URL of the child document resolved against the document's own URL.
    std::string resolved(std::string_view url) const;
    void evaluate(std::string_view code, std::string_view sourceURL, int line);
    // Drops the parser now, or once no call of the parser is on the stack any more.
    void releaseParser();
    // The bytes the drawing buffers of the document's canvases hold, roughly.
    static size_t renderingMemory(DomParser& parser);
    // The end of a call of the parser into this delegate.
    void leaveParserCall();

    NativeContext* m_context;
    std::string m_url;
    JSGlobalContextRef m_global { nullptr };
    ObjectRef<DomParser> m_parser;
    // How many of the parser's calls into this delegate are running.
    int m_depth { 0 };
    bool m_parserReleasePending { false };
};

} // namespace vesko
