#include "rt2/script/native/ResourceLoader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <utility>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/Log.h"
#include "rt2/core/TextUtils.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/net/CacheManager.h"
#include "rt2/net/Network.h"
#include "rt2/net/RequestInfo.h"
#include "rt2/script/InternedNames.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ValueRef.h"

namespace vesko {

namespace {

// What a readResource delivers; filled on a worker for asynchronous reads.
struct ReadResult {
    std::string localPath;
    std::string charset;
    int mode { 0 };
    bool found { false };
    Data bytes;
};

void readFile(ReadResult& result)
{
    FileUtils& files = FileUtils::getInstance();
    result.found = files.isFileExist(result.localPath);
    if (!result.found)
        return;
    // A text too long for the engine's strings cannot be handed over: the read fails, before
    // the file is read.
    struct stat info;
    if (!(result.mode & ResourceLoader::kReadBinary) && ::stat(result.localPath.c_str(), &info) == 0
        && !fitsScriptString(static_cast<size_t>(info.st_size))) {
        result.found = false;
        return;
    }
    if (result.mode & ResourceLoader::kReadBinary)
        result.bytes = files.getFileData(result.localPath, FileUtils::kBinary);
    else
        result.bytes = files.getFileData(
            result.localPath, 0, result.charset.empty() ? nullptr : result.charset.c_str());
}

// An ArrayBuffer of `size` bytes copied once, owned by the engine (the bytes die with the
// request), as a raw value; undefined when no buffer could be made.
ScriptValue ownedArrayBuffer(CoreObject* callback, const void* bytes, size_t size)
{
    JSGlobalContextRef context = callback ? callback->scriptContext() : nullptr;
    if (!context)
        return ScriptValue::fromTypedArray(ScriptValue::ArrayBuffer, bytes, size);
    void* copy = size ? std::malloc(size) : nullptr;
    if (size && !copy)
        return {};
    if (copy)
        std::memcpy(copy, bytes, size);
    JSObjectRef buffer = makeArrayBufferAdopting(context, copy, size);
    return buffer ? ScriptValue::fromRaw(buffer) : ScriptValue {};
}

// An ArrayBuffer of the bytes as a raw value, which takes them over (no copy of a large
// download) where there is a script context; undefined when no buffer could be made.
ScriptValue adoptedArrayBuffer(CoreObject* callback, Data& bytes)
{
    JSGlobalContextRef context = callback->scriptContext();
    if (!context)
        return ScriptValue::fromTypedArray(ScriptValue::ArrayBuffer, bytes.getBytes(), bytes.getSize());
    const size_t size = bytes.getSize();
    JSObjectRef buffer = makeArrayBufferAdopting(context, size ? bytes.release() : nullptr, size);
    return buffer ? ScriptValue::fromRaw(buffer) : ScriptValue {};
}

void deliver(ReadResult& result, CoreObject* callback)
{
    if (!result.found
        || (!(result.mode & ResourceLoader::kReadBinary) && !fitsScriptString(result.bytes.getSize()))) {
        callback->invokeByIndex(NameOnError, std::string_view());
        return;
    }
    ScriptValue argument;
    if (result.mode & ResourceLoader::kReadBinary) {
        argument = adoptedArrayBuffer(callback, result.bytes);
    } else if (result.bytes.isNull()) {
        // A file that reads as no text at all.
        argument = ScriptValue::fromString(nullptr);
    } else {
        // The whole text, NUL bytes included.
        argument
            = ScriptValue::fromString(result.bytes.getChars(), result.bytes.getSize(), ScriptValue::Borrow);
    }
    CoreObject::callScriptMethodByIndex(callback, ScriptValue::Undefined, NameOnSuccess, 1, &argument);
}

// A header line a page may send: a token for its name and a value without CR, LF or NUL,
// which would end the line early and let the page write headers or requests of its own.
bool isSendableHeaderLine(std::string_view line)
{
    size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return false;
    for (char c : line.substr(0, colon)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || std::strchr("\"(),/:;<=>?@[\\]{}", c))
            return false;
    }
    return line.find_first_of(std::string_view("\r\n\0", 3), colon) == std::string_view::npos;
}

} // namespace

// ---- ScriptRequestCallback ----

ScriptRequestCallback::ScriptRequestCallback(CoreObject* callback)
    : m_callback(callback)
{
}

ScriptRequestCallback::~ScriptRequestCallback() = default;

void ScriptRequestCallback::onLoad(RequestInfo* request, const char* path)
{
    // The game may now name this file (a resource of another host included).
    if (path && *path)
        FileUtils::getInstance().allowGamePath(path);
    m_callback->invokeByIndex(NameOnSuccess, std::string_view(request->url), path ? path : "");
}

void ScriptRequestCallback::onLoadBody(
    RequestInfo* request, const char* path, Data& body, const char* charset)
{
    std::string_view text = body.view();
    if (!request->binary) {
        // Text that needs decoding (another charset, a byte-order mark) or is empty is read from
        // its file as before, where the file utilities take care of it.
        std::string_view name(charset ? charset : "");
        bool utf8 = name.empty() || equalsIgnoringCase(name, "utf-8") || equalsIgnoringCase(name, "utf8");
        bool marked = text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFF\xFE")
            || text.starts_with("\xFE\xFF");
        if (!utf8 || marked || text.empty()) {
            onLoad(request, path);
            return;
        }
    }
    JSGlobalContextRef context = m_callback->scriptContext();
    ScriptValue arguments[3];
    arguments[0] = ScriptValue::fromString(request->url.data(), request->url.size(), ScriptValue::Borrow);
    arguments[1] = ScriptValue::fromString(path ? path : "");
    if (request->binary) {
        arguments[2] = adoptedArrayBuffer(m_callback.get(), body);
    } else if (!context) {
        arguments[2] = ScriptValue::fromString(text.data(), text.size(), ScriptValue::Borrow);
    } else {
        // The text is made once, the quick way: the page is waiting for it.
        ScriptString string(ScriptString::adopt(createScriptStringQuickly(text)));
        arguments[2] = ScriptValue::fromRaw(JSValueMakeString(context, string));
    }
    CoreObject::callScriptMethodByIndex(
        m_callback.get(), ScriptValue::Undefined, NameOnSuccess, 3, arguments);
}

void ScriptRequestCallback::onData(RequestInfo* request, const uint8_t* bytes, size_t size, int32_t binary)
{
    ScriptValue arguments[2];
    arguments[0] = ScriptValue::fromString(request->url.data(), request->url.size(), ScriptValue::Borrow);
    const char* chars = bytes ? reinterpret_cast<const char*>(bytes) : "";
    if (!bytes)
        size = 0;
    if (!binary && !fitsScriptString(size)) {
        onError(makeUrlResultJson(request->url, "", 0).c_str());
        return;
    }
    arguments[1] = binary ? ownedArrayBuffer(m_callback.get(), chars, size)
                          : ScriptValue::fromString(chars, size, ScriptValue::Borrow);
    CoreObject::callScriptMethodByIndex(
        m_callback.get(), ScriptValue::Undefined, NameOnSuccess, 2, arguments);
}

void ScriptRequestCallback::onDataBody(RequestInfo* request, Data& body, int32_t binary)
{
    if (!binary) {
        onData(request, body.getBytes(), body.getSize(), binary);
        return;
    }
    ScriptValue arguments[2];
    arguments[0] = ScriptValue::fromString(request->url.data(), request->url.size(), ScriptValue::Borrow);
    arguments[1] = adoptedArrayBuffer(m_callback.get(), body);
    CoreObject::callScriptMethodByIndex(
        m_callback.get(), ScriptValue::Undefined, NameOnSuccess, 2, arguments);
}

void ScriptRequestCallback::onError(const char* resultJson)
{
    m_callback->invokeByIndex(NameOnError, resultJson ? resultJson : "");
}

void ScriptRequestCallback::onTimeout(const char* resultJson)
{
    m_callback->invoke("onTimeout", resultJson ? resultJson : "");
}

void ScriptRequestCallback::onHeader(const char* headersJson, long status)
{
    m_callback->invoke("onHeader", headersJson ? headersJson : "", static_cast<double>(status));
}

void ScriptRequestCallback::onAbort()
{
    m_callback->invoke("onAbort");
}

// ---- Requests ----

int32_t ResourceLoader::methodCode(std::string_view method)
{
    if (equalsIgnoringCase(method, "get"))
        return RequestGet;
    if (equalsIgnoringCase(method, "head"))
        return RequestHead;
    if (equalsIgnoringCase(method, "post"))
        return RequestPost;
    if (equalsIgnoringCase(method, "put"))
        return RequestPut;
    return RequestOther;
}

Data ResourceLoader::requestBody(JSContextRef context, JSValueRef value)
{
    Data body;
    if (!value)
        return body;
    if (JSValueIsString(context, value)) {
        JSStringRef string = JSValueToStringCopy(context, value, nullptr);
        if (!string)
            return body;
        ScriptString text = ScriptString::adopt(string);
        // Every byte of the text: a NUL inside a body is data, not its end.
        std::string utf8 = text.utf8();
        body.copy(utf8.data(), utf8.size());
        return body;
    }
    if (!JSValueIsObject(context, value))
        return body;
    auto object = const_cast<JSObjectRef>(value);
    JSTypedArrayType type = JSValueGetTypedArrayType(context, value, nullptr);
    if (type == kJSTypedArrayTypeArrayBuffer) {
        void* bytes = JSObjectGetArrayBufferBytesPtr(context, object, nullptr);
        size_t size = JSObjectGetArrayBufferByteLength(context, object, nullptr);
        if (bytes && size)
            body.copy(bytes, size);
    } else if (type != kJSTypedArrayTypeNone) {
        auto* bytes = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(context, object, nullptr));
        size_t offset = JSObjectGetTypedArrayByteOffset(context, object, nullptr);
        size_t size = JSObjectGetTypedArrayByteLength(context, object, nullptr);
        if (bytes && size)
            body.copy(bytes + offset, size);
    }
    return body;
}

bool ResourceLoader::isServedUrl(const CacheManager& cache, std::string_view url)
{
    std::string resolved = cache.resolveUrl(url);
    return startsWithIgnoringCase(resolved, "http://") || startsWithIgnoringCase(resolved, "https://");
}

int ResourceLoader::send(Network* network, ScriptRequest request, CoreObject* callback, Mode mode)
{
    if (!callback || !network)
        return Network::kNoHandle;
    auto listener = std::make_unique<ScriptRequestCallback>(callback);
    if (!isServedUrl(network->cacheManager(), request.url)) {
        // Only the web's own schemes reach the network: a game cannot make the runtime read
        // local files or other protocols through a request.
        logPrint(LOG_ERROR, "VeskoNative: refused request for %s (only http and https are served)",
            request.url.c_str());
        std::string result = makeUrlResultJson(request.url, "", 0);
        if (mode == Mode::Sync) {
            listener->onError(result.c_str());
        } else {
            AsyncTaskSystem::postToMainLoop(
                [listener = std::shared_ptr<ScriptRequestCallback>(std::move(listener)), result] {
                    listener->onError(result.c_str());
                });
        }
        return Network::kNoHandle;
    }

    auto info = std::make_unique<RequestInfo>();
    info->url = std::move(request.url);
    info->kind = request.method;
    if (!request.headers.empty()) {
        info->setHeaders(request.headers);
        std::erase_if(info->headers, [](const std::string& line) { return !isSendableHeaderLine(line); });
    }
    info->body = std::move(request.body);
    info->binary = request.binary ? 1 : 0;
    info->timeout = request.timeout;
    info->initiator = std::move(request.initiator);
    if (request.bodyInMemory && info->kind == RequestGet)
        info->memoryLimit = kInMemoryBodyLimit;
    if (mode == Mode::Sync)
        return network->requestSync(std::move(info), std::move(listener));
    return network->request(std::move(info), std::move(listener));
}

// ---- readResource ----

void ResourceLoader::readResource(
    Network* network, std::string_view path, CoreObject* callback, int mode, Mode async)
{
    if (!callback)
        return;
    auto result = std::make_shared<ReadResult>();
    result->mode = mode;
    if (network) {
        CacheManager& cache = network->cacheManager();
        CacheRecord record;
        if (cache.getCacheRecord(path, &record)) {
            result->localPath = record.path;
            // An error answer's body lies beside the download's file; its charset is not the
            // stored copy's, so its text is read as UTF-8.
            if (mode & kReadErrorAnswer) {
                if (record.state == CacheStateDownload || record.state == CacheStateValid)
                    result->localPath += "#error";
                else
                    result->localPath.clear();
            } else {
                result->charset = cache.getCharset(record.url);
            }
        }
    }

    if (async == Mode::Sync) {
        readFile(*result);
        deliver(*result, callback);
        return;
    }
    // Only the file utilities are touched on the worker; the script is called back on the
    // main thread, which also holds the only reference to the callback object. The page waits
    // for the body: the read is not left to the processor's idle time.
    AsyncTaskSystem::runAsyncWaited([result] { readFile(*result); },
        [result, held = ScriptRef<CoreObject>(callback)] { deliver(*result, held.get()); });
}

} // namespace vesko
