/*
 * Serves the page parser: page scripts are fetched through the network manager, and early
 * downloads (preloadScript) are kept by resolved URL so that the parse's later request for the
 * same script takes over that download instead of starting another. A PreloadedScript is shared
 * between the map and the download's PreloadCallback. It records the status and the end while
 * nobody waits, and forwards events once loadScript has set a ScriptDownloadCallback as its
 * listener. Page scripts run through the script engine between the beforePageScript and
 * afterPageScript calls. ScriptDownloadCallback turns a download's result into the parser
 * callback's onLoaded, onError or onTimeout.
 */
#include "rt2/script/runtime/HtmlLoader.h"

#include "rt2/core/Log.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/core/runtime/ExternalInterface.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/net/CacheManager.h"
#include "rt2/net/Network.h"
#include "rt2/net/RequestInfo.h"
#include "rt2/script/ScriptEngine.h"

namespace vesko {

// ---- Early downloads ----

// A page script whose download started before the parse reached it. Its events are kept until
// the parse asks for the script and then handed, in the order they came, to that request's
// listener; once it waits, later events go to it directly. Main thread only.
struct PreloadedScript {
    // None means the download is still going; each other value records which final event came.
    enum class End : uint8_t { None, Loaded, Error, Timeout, Abort };

    // Kept apart from status because ScriptDownloadCallback treats a download that never had a
    // status like a failing one, so a replay must not invent one.
    bool hasStatus { false };
    long status { 0 };
    End end { End::None };
    // The URL that answered (after redirects) and the local path, or the result JSON.
    std::string url;
    std::string text;
    // Set by loadScript while the download is still going; moved out when the end is delivered, so
    // each listener hears the end once.
    std::unique_ptr<ScriptDownloadCallback> waiting;

    // The headers JSON is not kept, so the header is replayed with an empty one. The status must
    // come before the end because ScriptDownloadCallback::onLoad checks the status that onHeader
    // stored: a kept 404 with a Loaded end becomes onHeader("", 404) and then onLoad, which turns
    // into onError.
    void replayTo(ScriptDownloadCallback& listener) const
    {
        if (hasStatus)
            listener.onHeader("", status);
        switch (end) {
        case End::Loaded: {
            // A fresh request with only the answering URL, which is all that
            // ScriptDownloadCallback::onLoad reads from it.
            RequestInfo request;
            request.url = url;
            listener.onLoad(&request, text.c_str());
            break;
        }
        case End::Error:
            listener.onError(text.c_str());
            break;
        case End::Timeout:
            listener.onTimeout(text.c_str());
            break;
        case End::Abort:
            listener.onAbort();
            break;
        case End::None:
            break;
        }
    }
};

namespace {

// The network's listener for an early download; its shared reference keeps the entry alive after
// loadScript removes it from m_preloads.
class PreloadCallback final : public IRequestCallback {
public:
    explicit PreloadCallback(std::shared_ptr<PreloadedScript> entry)
        : m_entry(std::move(entry))
    {
    }

    void onHeader(const char* headersJson, long status) override
    {
        // The status is recorded even when a listener waits, and the headers are forwarded to it
        // as they come.
        m_entry->hasStatus = true;
        m_entry->status = status;
        if (m_entry->waiting)
            m_entry->waiting->onHeader(headersJson, status);
    }
    void onLoad(RequestInfo* request, const char* path) override
    {
        // With a listener waiting, the entry has already left m_preloads, so the load goes
        // straight through and nothing is recorded.
        if (auto listener = std::move(m_entry->waiting)) {
            listener->onLoad(request, path);
            return;
        }
        m_entry->end = PreloadedScript::End::Loaded;
        m_entry->url = request ? request->url : std::string();
        m_entry->text = path ? path : "";
    }
    void onError(const char* resultJson) override { end(PreloadedScript::End::Error, resultJson); }
    void onTimeout(const char* resultJson) override { end(PreloadedScript::End::Timeout, resultJson); }
    void onAbort() override { end(PreloadedScript::End::Abort, ""); }

private:
    // A waiting listener already got the status (here or in loadScript), so a temporary entry
    // without a status replays just the end.
    void end(PreloadedScript::End how, const char* text)
    {
        if (auto listener = std::move(m_entry->waiting)) {
            PreloadedScript ended;
            ended.end = how;
            ended.text = text ? text : "";
            ended.replayTo(*listener);
            return;
        }
        m_entry->end = how;
        m_entry->text = text ? text : "";
    }

    std::shared_ptr<PreloadedScript> m_entry;
};

} // namespace

// ---- HtmlLoader ----

HtmlLoader::HtmlLoader(NativeContext* context)
    : m_context(context)
{
}

HtmlLoader::~HtmlLoader() = default;

// preloadScript and loadScript both key m_preloads by this, so they match only when it gives the
// same string. Without a network the URL is used as given.
std::string HtmlLoader::resolved(const std::string& url) const
{
    Network* network = m_context ? m_context->network() : nullptr;
    return network ? network->cacheManager().resolveUrl(url) : url;
}

void HtmlLoader::loadScript(const std::string& url, std::unique_ptr<ScriptLoadCallback> callback)
{
    Network* network = m_context ? m_context->network() : nullptr;
    if (!network) {
        // Without a network the script can never arrive: skip it rather than stop the page.
        logPrint(LOG_ERROR, "HtmlLoader: no network for %s", url.c_str());
        if (callback)
            callback->onError();
        return;
    }
    auto listener = std::make_unique<ScriptDownloadCallback>(std::move(callback));
    // The entry leaves the map whether or not it has finished, so a second loadScript of the same
    // URL starts a download of its own.
    if (auto found = m_preloads.find(resolved(url)); found != m_preloads.end()) {
        std::shared_ptr<PreloadedScript> entry = std::move(found->second);
        m_preloads.erase(found);
        if (entry->end == PreloadedScript::End::None) {
            // Still downloading: a status that already came is given now, and the rest comes
            // through PreloadCallback to the waiting listener.
            if (entry->hasStatus)
                listener->onHeader("", entry->status);
            entry->waiting = std::move(listener);
        } else {
            // Finished: everything is replayed at once, and the listener is destroyed when this
            // returns.
            entry->replayTo(*listener);
        }
        return;
    }
    auto request = std::make_unique<RequestInfo>();
    // The request carries the URL as given; resolving it is left to the network layer.
    request->url = url;
    request->kind = RequestGet;
    request->initiator = "script";
    network->request(std::move(request), std::move(listener));
}

void HtmlLoader::preloadScript(const std::string& url)
{
    Network* network = m_context ? m_context->network() : nullptr;
    if (!network || url.empty())
        return;
    std::string key = resolved(url);
    // A second preload of a URL whose entry is still kept is ignored, so the URL is downloaded
    // only once.
    if (m_preloads.count(key))
        return;
    auto entry = std::make_shared<PreloadedScript>();
    m_preloads.emplace(std::move(key), entry);
    auto request = std::make_unique<RequestInfo>();
    request->url = url;
    request->kind = RequestGet;
    request->initiator = "script";
    network->request(std::move(request), std::make_unique<PreloadCallback>(std::move(entry)));
}

void HtmlLoader::beforePageScript()
{
    // The built-in script gives the window what the page parsed so far that a script may name
    // (element ids as globals).
    if (CoreObject* native = m_context ? m_context->nativeObject() : nullptr)
        CoreObject::callScriptMethod(native, ScriptValue::Undefined, "beforePageScript", 0, nullptr);
}

void HtmlLoader::afterPageScript()
{
    // The script that ran is no longer the document's current script.
    if (CoreObject* native = m_context ? m_context->nativeObject() : nullptr)
        CoreObject::callScriptMethod(native, ScriptValue::Undefined, "afterPageScript", 0, nullptr);
}

void HtmlLoader::runScriptFile(const std::string& url)
{
    // Without a script engine nothing runs and neither hook is called.
    if (ScriptEngine* engine = m_context ? m_context->scriptEngine() : nullptr) {
        beforePageScript();
        engine->evaluateFile(url);
        afterPageScript();
    }
}

void HtmlLoader::evaluateScript(std::string_view code, std::string_view sourceURL, int line)
{
    if (ScriptEngine* engine = m_context ? m_context->scriptEngine() : nullptr) {
        beforePageScript();
        engine->evaluateNoResult(code, sourceURL, line);
        afterPageScript();
    }
}

void HtmlLoader::onDocumentLoaded()
{
    if (!m_context)
        return;
    // The game hears "onHtmlLoaded" before the host sees the state change; without a native object
    // only the state changes.
    if (CoreObject* native = m_context->nativeObject())
        CoreObject::callScriptMethod(native, ScriptValue::Undefined, "onHtmlLoaded", 0, nullptr);
    m_context->setState(NativeContext::State::Starting, {});
}

// ---- ScriptDownloadCallback ----

void ScriptDownloadCallback::onLoad(RequestInfo* request, const char* path)
{
    std::string url = request ? request->url : std::string();
    // Without a header m_status stays 0, so a load with no status also becomes an error, reported
    // with the URL, the path and the status.
    if (m_status != 200) {
        onError(makeUrlResultJson(url, path ? path : "", m_status).c_str());
        return;
    }
    if (m_callback)
        m_callback->onLoaded(url);
}

void ScriptDownloadCallback::onError(const char* resultJson)
{
    // The host hears of the failure before the parser skips the script.
    ExternalInterface::reportLoadError(resultJson ? resultJson : "");
    if (m_callback)
        m_callback->onError();
}

void ScriptDownloadCallback::onTimeout(const char* resultJson)
{
    ExternalInterface::reportLoadError(resultJson ? resultJson : "");
    if (m_callback)
        m_callback->onTimeout();
}

// Unlike an error or a time-out, an abort is not reported to the host.
void ScriptDownloadCallback::onAbort()
{
    // Skipped like a failed script, so the parse goes on.
    if (m_callback)
        m_callback->onError();
}

} // namespace vesko
