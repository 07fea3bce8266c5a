#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rt2/core/Data.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptRef.h"
#include "rt2/net/IRequestCallback.h"

namespace vesko {

class CacheManager;
class Network;
struct RequestInfo;

// The listener of every request a script makes through vesko_native: it turns the network
// manager's events into calls of "onHeader", "onSuccess", "onError", "onTimeout" and "onAbort"
// on the script's callback object, which it keeps alive until the request's final event.
// Main thread (or the requesting thread of a synchronous request).
class ScriptRequestCallback final : public IRequestCallback {
public:
    explicit ScriptRequestCallback(CoreObject* callback);
    ~ScriptRequestCallback() override;

    void onLoad(RequestInfo* request, const char* path) override;
    void onLoadBody(RequestInfo* request, const char* path, Data& body, const char* charset) override;
    void onData(RequestInfo* request, const uint8_t* bytes, size_t size, int32_t binary) override;
    // A binary body becomes the ArrayBuffer's memory: a large download is not copied on the
    // page's thread.
    void onDataBody(RequestInfo* request, Data& body, int32_t binary) override;
    void onError(const char* resultJson) override;
    void onTimeout(const char* resultJson) override;
    void onHeader(const char* headersJson, long status) override;
    void onAbort() override;
    // Scripts are told of the whole answer only.
    bool wantsProgress() const override { return false; }

private:
    ScriptRef<CoreObject> m_callback;
};

// The request functions of vesko_native over the network manager.
namespace ResourceLoader {

// How a request waits for its answer.
enum class Mode { Async, Sync };

// The request kind of a method text, compared without regard to case: "get" 0, "head" 3,
// "post" 4, "put" 6, anything else 7.
int32_t methodCode(std::string_view method);

// The body of a script value: a string's UTF-8 bytes, an ArrayBuffer's bytes, a typed array's
// view; anything else gives none.
Data requestBody(JSContextRef context, JSValueRef value);

// Whether the URL, once resolved against the game's base URL, is one the network layer serves
// (http and https only).
bool isServedUrl(const CacheManager& cache, std::string_view url);

// The parameters of one script request.
struct ScriptRequest {
    std::string url;
    int32_t method { 0 };
    std::string headers; // JSON object text of name to value
    Data body;
    bool binary { false };
    uint32_t timeout { 0 }; // milliseconds; 0 for the manager's default
    // A GET whose body, when small, comes to "onSuccess" as a third argument besides its cache
    // file: text, or an ArrayBuffer when binary. A body the file alone holds comes without it.
    bool bodyInMemory { false };
    // What asked (RequestInfo::initiator).
    std::string initiator;
};

// The largest body a bodyInMemory request hands over in memory; larger ones are read from
// their file as before.
inline constexpr size_t kInMemoryBodyLimit = 2 * 1024 * 1024;

// Sends the request with a listener for `callback`. The task id of an asynchronous request
// that went out, else -1 (answered at once, refused, or no network or callback).
int send(Network* network, ScriptRequest request, CoreObject* callback, Mode mode);

// readResource: the file of the path's cache record, as bytes (mode bit 1) or as text in the
// recorded charset, handed to callback.onSuccess; callback.onError("") when there is no file.
// With mode bit 2 it reads the body of the last error answer for the URL instead, which the
// download keeps beside the record's file (never over it).
inline constexpr int kReadBinary = 1;
inline constexpr int kReadErrorAnswer = 2;
// Async reads the file on a worker and calls back from the main-thread queue.
void readResource(Network* network, std::string_view path, CoreObject* callback, int mode, Mode async);

} // namespace ResourceLoader

} // namespace vesko
