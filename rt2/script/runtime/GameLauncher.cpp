/*
 * Starts the game by requesting the start page named by the "Entry" option, with the configured
 * loading timeout. The request's callback first receives the response headers. From them it keeps
 * the status and whether the page is cross-origin isolated. On load it checks the status and then
 * calls the native object's script "launch" with the URL and that flag. Next it points the cache
 * at the game URL, opens storage, and hands the downloaded file and its charset to the page
 * parser. A bad status, an error or a timeout puts the context into the LoadFailed state with the
 * result JSON.
 */
#include "rt2/script/runtime/GameLauncher.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "platform/foundation/Json.h"
#include "rt2/core/Log.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/net/CacheManager.h"
#include "rt2/net/Network.h"
#include "rt2/net/RequestInfo.h"
#include "rt2/script/page/DomParser.h"
#include "rt2/storage/StorageManager.h"

namespace vesko {

bool launchGame(NativeContext& context)
{
    std::string entry = NativeContext::getOption("Entry");
    if (entry.empty()) {
        logPrint(LOG_ERROR, "launchGame: no start page (option \"Entry\" is empty)");
        return false;
    }
    Network* network = context.network();
    if (!network) {
        logPrint(LOG_ERROR, "launchGame: no network manager");
        return false;
    }
    auto request = std::make_unique<RequestInfo>();
    request->url = entry;
    request->kind = RequestGet;
    int timeout = RuntimeOptions::integer(option::loadingTimeout);
    // A zero or negative option value is sent as a timeout of 0.
    request->timeout = timeout > 0 ? static_cast<uint32_t>(timeout) : 0;
    // The callback keeps a pointer to `context` and uses it in every later callback.
    network->request(std::move(request), std::make_unique<LaunchCallback>(&context));
    return true;
}

namespace {

// A structured header's token: the value before any parameter, without spaces, in lower case.
std::string policyToken(const std::string& value)
{
    // `" Same-Origin ; report-to=x"` becomes `"same-origin"`; with no `;`, the whole value is
    // kept.
    std::string token = value.substr(0, value.find(';'));
    token.erase(std::remove_if(token.begin(), token.end(), [](unsigned char c) { return std::isspace(c); }),
        token.end());
    std::transform(
        token.begin(), token.end(), token.begin(), [](unsigned char c) { return std::tolower(c); });
    return token;
}

// A byte-wise ASCII comparison that ignores case; strings of different lengths never match.
bool sameName(const std::string& a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
            [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace

bool isCrossOriginIsolated(const char* headersJson)
{
    // A null pointer is parsed as empty text; anything that does not parse to a JSON object gives
    // false.
    auto headers = platform::JsonValue::parse(headersJson ? headersJson : "");
    if (!headers || !headers->isObject())
        return false;
    std::string opener;
    std::string embedder;
    // When a name appears more than once, in any case, the last occurrence wins.
    for (const auto& [name, value] : headers->members()) {
        if (sameName(name, "cross-origin-opener-policy"))
            opener = policyToken(value.asString());
        else if (sameName(name, "cross-origin-embedder-policy"))
            embedder = policyToken(value.asString());
    }
    // Both headers are needed: opener "same-origin" with embedder "credentialless" gives true,
    // while the opener alone gives false.
    return opener == "same-origin" && (embedder == "require-corp" || embedder == "credentialless");
}

void LaunchCallback::onHeader(const char* headersJson, long status)
{
    // `onLoad` decides by this status, so the headers must come before the load.
    m_status = static_cast<uint32_t>(status);
    m_crossOriginIsolated = isCrossOriginIsolated(headersJson);
}

void LaunchCallback::onLoad(RequestInfo* request, const char* path)
{
    std::string url = request ? request->url : std::string();
    std::string localPath = path ? path : "";
    // Any status but 200, such as 304 or 404, goes to `onError` with JSON built from the URL, the
    // local path and the status.
    if (m_status != 200) {
        onError(makeUrlResultJson(url, localPath, m_status).c_str());
        return;
    }
    if (CoreObject* native = m_context->nativeObject()) {
        ScriptValue arguments[2]
            = { ScriptValue::fromString(url), ScriptValue::fromBool(m_crossOriginIsolated) };
        // Script learns of the launch before the cache, storage and parse below are set up.
        CoreObject::callScriptMethod(native, ScriptValue::Undefined, "launch", 2, arguments);
    }
    if (m_context->isDebug())
        logPrint(LOG_INFO, "game url: %s", url.c_str());
    // The page's directory becomes the game root, and the game's storage opens.
    std::string charset;
    if (CacheManager* cache = m_context->getCacheManager()) {
        cache->setGameUrl(url);
        // The charset stays empty when there is no cache manager, and the parser is given an empty
        // charset.
        charset = cache->getCharset(url);
    }
    StorageManager::init(url);
    if (DomParser* parser = m_context->domParser())
        parser->load(url, localPath, charset);
}

void LaunchCallback::onError(const char* resultJson)
{
    std::string json = resultJson ? resultJson : "";
    std::string url;
    long code = 0;
    // Malformed JSON leaves the URL empty and the code 0, but the state is still set with the raw
    // text.
    if (auto data = platform::JsonValue::parse(json); data && data->isObject()) {
        url = (*data)["url"].asString();
        code = static_cast<long>((*data)["code"].asInt());
    }
    logPrint(LOG_ERROR, "Downloading %s FAILED. errorCode: %d", url.c_str(), static_cast<int>(code));
    m_context->setState(NativeContext::State::LoadFailed, json);
}

void LaunchCallback::onTimeout(const char* resultJson)
{
    // Unlike `onError`, a timeout logs nothing.
    m_context->setState(NativeContext::State::LoadFailed, resultJson ? resultJson : "");
}

} // namespace vesko
