#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "rt2/net/IRequestCallback.h"
#include "rt2/script/page/DomParserDelegate.h"

namespace vesko {

class NativeContext;
struct PreloadedScript;

// The native context's side of the page parser: page scripts are downloaded through its network
// manager and run by its script engine, and the end of the page is told to the game
// ("onHtmlLoaded") and to the host (state "starting"). Main thread only.
class HtmlLoader : public DomParserDelegate {
public:
    // Also installs the canvas element's host: the first canvas offered becomes the current
    // context's main canvas, whose size goes to the screen metrics, and blank canvases export
    // through the PNG encoder.
    explicit HtmlLoader(NativeContext* context);
    ~HtmlLoader() override;

    // A script whose download started early (preloadScript) is handed over when the parse
    // reaches it: at once when it has arrived, else when it does.
    void loadScript(const std::string& url, std::unique_ptr<ScriptLoadCallback> callback) override;
    void preloadScript(const std::string& url) override;
    void runScriptFile(const std::string& url) override;
    void evaluateScript(std::string_view code, std::string_view sourceURL, int line) override;
    void onDocumentLoaded() override;

private:
    // Tells the built-in script that a script of the page is about to run.
    void beforePageScript();
    // Tells it that the script has run.
    void afterPageScript();
    // The URL as the network layer will ask for it.
    std::string resolved(const std::string& url) const;

    NativeContext* m_context;
    // Early downloads by resolved URL, until the parse asks for them.
    std::unordered_map<std::string, std::shared_ptr<PreloadedScript>> m_preloads;
};

// Listens to one page script's download (default time-out) and hands the result to the parser's
// callback. Status 200 runs the script; any other status (also none at all), an error or a
// time-out is reported to the host ("@onError") and the script is skipped; an abort skips it
// silently, so that the page never stays stopped.
class ScriptDownloadCallback : public IRequestCallback {
public:
    explicit ScriptDownloadCallback(std::unique_ptr<ScriptLoadCallback> callback)
        : m_callback(std::move(callback))
    {
    }

    void onLoad(RequestInfo* request, const char* path) override;
    void onError(const char* resultJson) override;
    void onTimeout(const char* resultJson) override;
    void onHeader(const char* headersJson, long status) override { m_status = static_cast<uint32_t>(status); }
    void onAbort() override;

private:
    std::unique_ptr<ScriptLoadCallback> m_callback;
    uint32_t m_status { 0 };
};

} // namespace vesko
