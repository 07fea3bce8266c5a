#include "rt2/script/runtime/HtmlLoader.h"

#include "rt2/core/Log.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/core/runtime/ExternalInterface.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/net/Network.h"
#include "rt2/net/RequestInfo.h"
#include "rt2/script/ScriptEngine.h"

namespace vesko {

// ---- HtmlLoader ----

HtmlLoader::HtmlLoader(NativeContext* context)
    : m_context(context)
{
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
    auto request = std::make_unique<RequestInfo>();
    request->url = url;
    request->kind = RequestGet;
    network->request(std::move(request), std::make_unique<ScriptDownloadCallback>(std::move(callback)));
}

void HtmlLoader::runScriptFile(const std::string& url)
{
    if (ScriptEngine* engine = m_context ? m_context->scriptEngine() : nullptr)
        engine->evaluateFile(url);
}

void HtmlLoader::evaluateScript(std::string_view code, std::string_view sourceURL, int line)
{
    if (ScriptEngine* engine = m_context ? m_context->scriptEngine() : nullptr)
        engine->evaluateNoResult(code, sourceURL, line);
}

void HtmlLoader::onDocumentLoaded()
{
    if (!m_context)
        return;
    if (CoreObject* native = m_context->nativeObject())
        CoreObject::callScriptMethod(native, ScriptValue::Undefined, "onHtmlLoaded", 0, nullptr);
    m_context->setState(NativeContext::StateStarting, {});
}

void HtmlLoader::logError(const char* format, const char* text)
{
    // The format names where the text goes with one "%s"; it is filled in here rather than
    // handed to printf, so no other directive in it is ever interpreted.
    std::string line = format ? format : "";
    std::string value = text ? text : "";
    size_t at = line.find("%s");
    if (at != std::string::npos)
        line.replace(at, 2, value);
    else if (!value.empty())
        line += " " + value;
    logPrint(LOG_ERROR, "%s", line.c_str());
}

// ---- ScriptDownloadCallback ----

void ScriptDownloadCallback::onLoad(RequestInfo* request, const char* path)
{
    std::string url = request ? request->url : std::string();
    if (m_status != 200) {
        onError(makeUrlResultJson(url, path ? path : "", m_status).c_str());
        return;
    }
    if (m_callback)
        m_callback->onLoaded(url);
}

void ScriptDownloadCallback::onError(const char* resultJson)
{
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

void ScriptDownloadCallback::onAbort()
{
    // Skipped like a failed script, so the parse goes on.
    if (m_callback)
        m_callback->onError();
}

} // namespace vesko
